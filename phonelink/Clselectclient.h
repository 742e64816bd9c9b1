// The PC's commands to a phone: each opens its own connection to the phone,
// sends one message on a short thread of its own and closes it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

class clSelectClient {
 public:
  clSelectClient() = default;
  virtual ~clSelectClient() = default;
  clSelectClient(const clSelectClient&) = delete;
  clSelectClient& operator=(const clSelectClient&) = delete;

  // Each returns once its thread runs; the caller learns nothing more.
  void SendPairToDevice(ULONG address, int digit1, int digit2, int digit3, int digit4);
  void SendCancelPairDevice(ULONG address);
  void SendUnpair(ULONG address);
  void SendCheckChargeStatus(ULONG address);
  // A path longer than 259 characters is cut to them.
  void SendBrowseMobileFiles(ULONG address, const std::wstring& path);
  void SendBackupAndroid(ULONG address);

  // A connected socket to the phone's command port, or INVALID_SOCKET.
  static SOCKET OpenConnection(ULONG address);
  static bool ConnectSocket(SOCKET socket, const sockaddr_in& address);
  static void CloseConnection(SOCKET* socket);
};
