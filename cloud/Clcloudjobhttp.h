// Request jobs: one synchronous WinHTTP request per job, run on a drive's
// worker through a fixed pipeline of steps; the subclasses differ only in
// where the response body goes. Every text and the body are borrowed: the
// caller keeps them alive until the job has ended.
#pragma once

#include "cloud/Clcloudjob.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Cloudrequesttiming.h"
#include "foundation/Handleowner.h"

#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class clCloudJobHttpClient : public clCloudJob {
 public:
  ~clCloudJobHttpClient() override;

  bool IsKindOf(const char* className) const override;
  DWORD Execute() override;

  // Host, port and TLS from one endpoint record.
  void SetEndpoint(const CLOUD_ENDPOINT& endpoint);
  // A zero-terminated narrow text as the body (null: no body).
  void SetBody(const char* text);
  void SetBody(const void* data, DWORD length);

  DWORD StatusCode() const { return statusCode_; }

  // Past its deadline, or below its pace once sent: the request is broken
  // off and the job ends with kCloudRequestTimedOut (CLOUD_REQUEST_TIMING).
  bool CheckTime(ULONGLONG now) override;

  const wchar_t* Verb = L"GET";
  INTERNET_PORT Port = 0;
  bool Secure = true;  // a request goes out in the clear only when asked to
  const wchar_t* Host = nullptr;
  const wchar_t* ObjectPath = nullptr;
  const wchar_t* Headers = nullptr;

 protected:
  virtual DWORD OpenSession();
  virtual DWORD Connect();
  virtual DWORD OpenRequest();
  virtual DWORD SendRequest();
  virtual DWORD ReceiveBody();
  virtual DWORD BeginReceive() { return 0; }
  virtual void EndReceive(DWORD /*result*/) {}
  virtual DWORD OnData(DWORD /*count*/) { return 0; }
  // Bytes the reply is known to bring (a download's announced size): the
  // deadline grows by the time they need at the minimum pace.
  virtual uint64_t ExpectedReplyBytes() const { return 0; }

  // Worker: time spent inside a call that may hold the job on purpose (a
  // progress report that waits while the run is paused) does not count
  // against the deadline or the pace.
  void HoldClock(bool held);

  DWORD RunPipeline();
  void CloseHandles();
  // Closing the request breaks off a call that waits for the service.
  void OnCancel() override;
  // The request now open (null once closed); read under the lock a cancel
  // closes it with.
  HINTERNET Request();

  clWinHttpHandle session_;
  clWinHttpHandle connection_;
  BYTE* readBuffer_ = nullptr;
  DWORD readChunkSize_ = 0;
  DWORD statusCode_ = 0;
  const void* body_ = nullptr;
  DWORD bodyLength_ = 0;

 private:
  void StartClock();
  // The reply has begun: the pace is measured from here on.
  void StartPace();
  void CountReceived(DWORD count);
  bool IsOutOfTime(ULONGLONG now) const;

  std::mutex requestLock_;  // request_ between the worker and a cancel
  clWinHttpHandle request_;

  // The clock of one run of the pipeline; read by the waiting thread too.
  CLOUD_REQUEST_TIMING timing_ = {};
  std::atomic<ULONGLONG> deadline_{0};     // 0: no request running
  std::atomic<ULONGLONG> windowStart_{0};  // 0: not yet sent
  std::atomic<ULONGLONG> heldSince_{0};    // 0: not held
  std::atomic<bool> timedOut_{false};
  uint64_t windowBytes_ = 0;  // worker only
  uint64_t windowNeed_ = 0;
};

// The body in a growing memory buffer (a spare byte always stays free behind
// it for a terminator).
class clCloudJobHttpBuffer : public clCloudJobHttpClient {
 public:
  ~clCloudJobHttpBuffer() override;
  bool IsKindOf(const char* className) const override;
  DWORD Execute() override;

  BYTE* Data() const { return buffer_; }
  DWORD DataLength() const { return dataLength_; }
  DWORD Capacity() const { return capacity_; }
  // How often the body moved to a larger buffer during the last request.
  DWORD Growths() const { return growths_; }
  // Hands the buffer to the caller (free()); the job no longer frees it.
  BYTE* DetachData();

  DWORD InitialCapacity = 2048;
  // A longer reply fails with 122 instead of taking the machine's memory.
  DWORD MaxBodyBytes = 64u * 1024 * 1024;

 protected:
  DWORD BeginReceive() override;
  DWORD OnData(DWORD count) override;

 private:
  DWORD dataLength_ = 0;
  DWORD capacity_ = 0;
  DWORD growths_ = 0;
  BYTE* buffer_ = nullptr;
};

// The body into a buffer the caller supplies.
class clCloudJobHttpGetData : public clCloudJobHttpClient {
 public:
  bool IsKindOf(const char* className) const override;
  DWORD Execute() override;

  void* Destination = nullptr;
  DWORD DestinationCapacity = 0;
  DWORD ReceivedLength() const { return receivedLength_; }

 protected:
  DWORD BeginReceive() override;
  DWORD OnData(DWORD count) override;
  uint64_t ExpectedReplyBytes() const override { return DestinationCapacity; }

 private:
  DWORD receivedLength_ = 0;
};

// Progress of a download: the user value, bytes written so far, total.
typedef void (*CLOUD_PROGRESS_CALLBACK)(void* user, uint64_t done, uint64_t total);

// The body into a local file, with progress reports on the worker thread.
class clCloudJobHttpGetFile : public clCloudJobHttpClient {
 public:
  ~clCloudJobHttpGetFile() override;
  bool IsKindOf(const char* className) const override;
  DWORD Execute() override;

  uint64_t WrittenBytes() const { return written_.load(); }

  void* ProgressUser = nullptr;
  const wchar_t* LocalPath = nullptr;
  uint64_t TotalSize = 0;  // 0: not announced
  CLOUD_PROGRESS_CALLBACK Progress = nullptr;

 protected:
  DWORD BeginReceive() override;
  void EndReceive(DWORD result) override;
  DWORD OnData(DWORD count) override;
  uint64_t ExpectedReplyBytes() const override { return TotalSize; }

 private:
  std::atomic<uint64_t> written_{0};
  clFileHandle file_;
};
