#include "foundation/Socketutil.h"

#include <atomic>

// Set between a successful start and the cleanup; the main thread owns both.
static std::atomic<bool> g_winsockStarted{false};

bool StartWinsock() {
  if (g_winsockStarted) return true;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  g_winsockStarted = true;
  return true;
}

void StopWinsock() {
  if (!g_winsockStarted) return;
  WSACleanup();
  g_winsockStarted = false;
}

int CloseSocketGracefully(SOCKET* socketRecord) {
  if (!socketRecord || *socketRecord == INVALID_SOCKET) return 0;
  shutdown(*socketRecord, SD_BOTH);  // a peer that already left makes this fail; the close still counts
  if (closesocket(*socketRecord) != 0) return WSAGetLastError();
  *socketRecord = INVALID_SOCKET;
  return 0;
}

int BindAndListen(SOCKET socket, ULONG address, USHORT port) {
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = address;
  local.sin_port = htons(port);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) return WSAGetLastError();
  if (listen(socket, SOMAXCONN) != 0) return WSAGetLastError();
  return 0;
}
