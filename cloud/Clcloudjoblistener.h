// Listener jobs: serve HTTP requests on a loopback URL through the HTTP
// Server API on a drive's worker, for the browser's sign-in redirect.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <http.h>

#include "cloud/Clcloudjob.h"

#include <atomic>
#include <cstdint>
#include <string>

class clCloudJobHttpListener : public clCloudJob {
 public:
  ~clCloudJobHttpListener() override;

  bool IsKindOf(const char* className) const override;
  DWORD Execute() override;

  // One-second waits for a request before giving up with 1460; 0: no limit.
  int32_t TimeoutLimit = 60;

  // Requests from anywhere but this machine are refused.
  static bool IsLoopbackAddress(const SOCKADDR* address);

 protected:
  virtual void OnError(DWORD /*error*/) {}
  virtual void Dispatch(DWORD bytes);
  virtual void OnGet(HTTP_REQUEST_ID requestId, const char* rawUrl);
  virtual void OnOther(HTTP_REQUEST_ID requestId);
  virtual DWORD SendResponse(HTTP_REQUEST_ID requestId, USHORT status, const char* page);
  virtual DWORD AddUrl() { return 1; }
  virtual void RemoveUrl() {}

  void SetStop() { stop_ = true; }
  HANDLE Queue() const { return queue_; }
  // True while a receive the system may still write into is under way.
  bool IsReceivePending() const { return overlapped_.hEvent && !HasOverlappedIoCompleted(&overlapped_); }

 private:
  DWORD Serve();
  DWORD ReceiveOne(DWORD* bytes);
  DWORD WaitForRequest(DWORD* bytes);
  DWORD ReceiveLarger(DWORD size, DWORD* bytes);
  DWORD ReplaceBuffer(DWORD size);
  void EndPendingReceive();

  HANDLE queue_ = nullptr;
  DWORD bufferSize_ = 0;
  HTTP_REQUEST* buffer_ = nullptr;
  OVERLAPPED overlapped_ = {};
  std::atomic<bool> stop_{false};
  uint32_t waitCount_ = 0;
};

// The sign-in listener: a URL prefix, the page shown after the redirect, and
// the rule that a failure or another verb than GET ends the loop.
class clCloudJobAuthListener : public clCloudJobHttpListener {
 public:
  bool IsKindOf(const char* className) const override;

  uint16_t Port = 0;
  const char* ReplyPage = nullptr;  // borrowed
  std::wstring UrlPrefix;

 protected:
  void OnError(DWORD error) override;
  void OnOther(HTTP_REQUEST_ID requestId) override;
  DWORD AddUrl() override;
  void RemoveUrl() override;
};
