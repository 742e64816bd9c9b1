/*
 * Serves local HTTP requests on a job through the HTTP Server API. Execute makes the completion
 * event and the request queue, registers the URL (AddUrl), runs Serve, then unregisters and closes
 * in reverse order. Serve takes one request at a time into one heap buffer, which grows when a
 * request does not fit, and hands it to Dispatch until stop_ is set. Senders that are not loopback
 * get 403, GET goes to OnGet, and other verbs go to OnOther.
 */
#include "cloud/Clcloudjoblistener.h"

#include <ws2ipdef.h>

#include "foundation/Httpapidllfun.h"
#include "foundation/Webutil.h"

#include <cstring>

namespace {

constexpr DWORD kFirstBufferSize = 2520;
constexpr DWORD kMaxBufferSize = 32768;
constexpr DWORD kWaitStepMs = 1000;
constexpr USHORT kForbidden = 403;
constexpr USHORT kNotImplemented = 501;
constexpr USHORT kOk = 200;

}  // namespace

clCloudJobHttpListener::~clCloudJobHttpListener() {
  if (buffer_) HeapFree(GetProcessHeap(), 0, buffer_);
}

bool clCloudJobHttpListener::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudJobHttpListener") || clCloudJob::IsKindOf(className);
}

bool clCloudJobHttpListener::IsLoopbackAddress(const SOCKADDR* address) {
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const unsigned char* bytes = v6->sin6_addr.s6_addr;
    // An IPv6 address counts when it equals loopback byte for byte, or starts with mappedPrefix
    // and its 13th byte is 127.
    if (std::memcmp(bytes, loopback, 16) == 0) return true;
    return std::memcmp(bytes, mappedPrefix, 12) == 0 && bytes[12] == 127;
  }
  return false;
}

DWORD clCloudJobHttpListener::Execute() {
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!overlapped_.hEvent) return GetLastError();
  DWORD result = HttpServerCreateHandle(&queue_);
  if (result == 0) {
    result = AddUrl();
    if (result == 0) {
      // RemoveUrl runs only when AddUrl succeeded, and always before the queue is closed.
      result = Serve();
      RemoveUrl();
    }
    CloseHandle(queue_);
    queue_ = nullptr;
  }
  CloseHandle(overlapped_.hEvent);
  overlapped_.hEvent = nullptr;
  return result;
}

DWORD clCloudJobHttpListener::Serve() {
  DWORD result = 0;
  stop_ = false;
  while (!stop_) {
    // ReplaceBuffer answers 0 on success, so nonzero here ends the loop. buffer_ is null here only
    // before the first request.
    if (!buffer_ && ReplaceBuffer(kFirstBufferSize)) {
      result = ERROR_NOT_ENOUGH_MEMORY;
      break;
    }
    DWORD bytes = 0;
    DWORD received = ReceiveOne(&bytes);
    if (received) {
      // A failed receive does not end the loop by itself: OnError decides.
      OnError(received);
    } else {
      Dispatch(bytes);
    }
  }
  // A receive still running is ended before the buffer it writes into is freed.
  EndPendingReceive();
  if (buffer_) HeapFree(GetProcessHeap(), 0, buffer_);
  buffer_ = nullptr;
  bufferSize_ = 0;
  return result;
}

// A receive given up on (time-out, cancel) is broken off and its end waited
// for: until then the system may still write into the buffer.
void clCloudJobHttpListener::EndPendingReceive() {
  if (!IsReceivePending()) return;
  // CancelIoEx only asks for the end. The waiting GetOverlappedResult blocks until the system no
  // longer uses buffer_ and overlapped_.
  CancelIoEx(queue_, &overlapped_);
  DWORD got = 0;
  GetOverlappedResult(queue_, &overlapped_, &got, TRUE);
}

DWORD clCloudJobHttpListener::ReceiveOne(DWORD* bytes) {
  ULONG got = 0;
  DWORD result = HttpServerReceiveRequest(queue_, HTTP_NULL_ID, buffer_, bufferSize_, &got, &overlapped_);
  if (result == ERROR_IO_PENDING)
    result = WaitForRequest(bytes);
  else
    *bytes = got;
  // When the request did not fit, the byte count just returned becomes the new buffer's size.
  if (result == ERROR_MORE_DATA) return ReceiveLarger(*bytes, bytes);
  return result;
}

// Waits in one-second steps so that a cancel or the time-out limit is seen.
DWORD clCloudJobHttpListener::WaitForRequest(DWORD* bytes) {
  waitCount_ = 0;
  for (;;) {
    if (IsCancelled()) {
      EndPendingReceive();
      return ERROR_CANCELLED;
    }
    if (WaitForSingleObject(overlapped_.hEvent, kWaitStepMs) == WAIT_OBJECT_0) {
      DWORD got = 0;
      DWORD result = GetOverlappedResult(queue_, &overlapped_, &got, FALSE) ? 0 : GetLastError();
      *bytes = got;
      return result;
    }
    ++waitCount_;
    // TimeoutLimit counts one-second steps: 30 gives up after about 30 empty waits, and 0 or less
    // waits only for a cancel.
    if (TimeoutLimit > 0 && waitCount_ >= uint32_t(TimeoutLimit)) {
      EndPendingReceive();
      return ERROR_TIMEOUT;
    }
  }
}

DWORD clCloudJobHttpListener::ReceiveLarger(DWORD size, DWORD* bytes) {
  // The id is read before ReplaceBuffer frees the old buffer. The second receive asks for that
  // same request, synchronously, into the larger buffer.
  HTTP_REQUEST_ID id = buffer_->RequestId;
  if (DWORD result = ReplaceBuffer(size)) return result;
  ULONG got = 0;
  DWORD result = HttpServerReceiveRequest(queue_, id, buffer_, bufferSize_, &got, nullptr);
  *bytes = got;
  return result;
}

DWORD clCloudJobHttpListener::ReplaceBuffer(DWORD size) {
  // The old buffer is freed only once the new one exists, so on failure buffer_ still holds the
  // old one.
  if (size > kMaxBufferSize) return ERROR_NOT_ENOUGH_MEMORY;
  void* fresh = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  if (!fresh) return ERROR_NOT_ENOUGH_MEMORY;
  if (buffer_) HeapFree(GetProcessHeap(), 0, buffer_);
  buffer_ = static_cast<HTTP_REQUEST*>(fresh);
  bufferSize_ = size;
  return 0;
}

void clCloudJobHttpListener::Dispatch(DWORD) {
  // A request from a non-loopback sender only ever gets 403.
  if (!IsLoopbackAddress(buffer_->Address.pRemoteAddress)) {
    SendResponse(buffer_->RequestId, kForbidden, nullptr);
    return;
  }
  if (buffer_->Verb == HttpVerbGET) {
    OnGet(buffer_->RequestId, buffer_->pRawUrl ? buffer_->pRawUrl : "");
  } else {
    OnOther(buffer_->RequestId);
  }
}

void clCloudJobHttpListener::OnGet(HTTP_REQUEST_ID requestId, const char*) { SendResponse(requestId, kOk, nullptr); }

void clCloudJobHttpListener::OnOther(HTTP_REQUEST_ID requestId) { SendResponse(requestId, kNotImplemented, nullptr); }

DWORD clCloudJobHttpListener::SendResponse(HTTP_REQUEST_ID requestId, USHORT status, const char* page) {
  HTTP_RESPONSE response = {};
  response.StatusCode = status;
  const char* reason = GetHttpReasonPhrase(status);
  response.pReason = reason;
  response.ReasonLength = USHORT(std::strlen(reason));
  const char contentType[] = "text/html";
  response.Headers.KnownHeaders[HttpHeaderContentType].pRawValue = contentType;
  response.Headers.KnownHeaders[HttpHeaderContentType].RawValueLength = USHORT(sizeof(contentType) - 1);
  HTTP_DATA_CHUNK chunk = {};
  // With no page the reply has no body, only status, reason and the text/html type.
  if (page) {
    chunk.DataChunkType = HttpDataChunkFromMemory;
    chunk.FromMemory.pBuffer = const_cast<char*>(page);
    chunk.FromMemory.BufferLength = ULONG(std::strlen(page));
    response.EntityChunkCount = 1;
    response.pEntityChunks = &chunk;
  }
  ULONG sent = 0;
  return HttpServerSendResponse(queue_, requestId, &response, &sent);
}

// ---- clCloudJobAuthListener ----

bool clCloudJobAuthListener::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudJobAuthListener") || clCloudJobHttpListener::IsKindOf(className);
}

void clCloudJobAuthListener::OnError(DWORD) { SetStop(); }

void clCloudJobAuthListener::OnOther(HTTP_REQUEST_ID requestId) {
  clCloudJobHttpListener::OnOther(requestId);
  // The first request that is not GET is answered 501 and ends the listener.
  SetStop();
}

DWORD clCloudJobAuthListener::AddUrl() { return HttpServerAddUrl(Queue(), UrlPrefix.c_str()); }

void clCloudJobAuthListener::RemoveUrl() { HttpServerRemoveUrl(Queue(), UrlPrefix.c_str()); }
