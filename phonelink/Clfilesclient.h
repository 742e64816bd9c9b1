// One connection a phone opened to the PC's server: reads and answers its
// requests (pairing answers, charge notices, state queries, upload
// announcements).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

class clSelectServer;

// The PC's answers during an upload.
extern const char kUploadAnswerContinue[];
extern const char kUploadAnswerFinish[];
extern const char kUploadAnswerCancel[];
extern const char kUploadAnswerTerminate[];

class clFilesClient {
 public:
  clFilesClient(SOCKET socket, ULONG peerAddress, clSelectServer* server);
  virtual ~clFilesClient();
  clFilesClient(const clFilesClient&) = delete;
  clFilesClient& operator=(const clFilesClient&) = delete;

  SOCKET GetSocket() const { return socket_; }
  ULONG GetPeerAddress() const { return peer_address_; }

  // Reads and answers one request: 0 to 6 by the request, 7 when the peer
  // reset the connection, -1 when it closed, failed or was refused.
  int HandleRequest();
  bool AcceptUploadInfo(const std::string& countText, const std::string& totalText, const std::wstring& firstName,
                        const std::wstring& secondName);

 private:
  int HandlePairedResult(const std::string& rest);
  bool IsKnownPhone(const std::string& phoneId);
  int HandleUploadAnnouncement(class clPhoneMessageReader& message);
  bool SendAnswer(const char* answer);

  clSelectServer* server_;
  SOCKET socket_;
  ULONG peer_address_;
  int32_t file_count_ = 0;
  int64_t total_bytes_ = 0;
  std::wstring first_name_;
  std::wstring second_name_;
  CRITICAL_SECTION request_lock_;
};
