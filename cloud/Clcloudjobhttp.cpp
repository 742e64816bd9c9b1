#include "cloud/Clcloudjobhttp.h"

#include "foundation/Filesysdllfun.h"
#include "foundation/Strutil.h"
#include "foundation/Webutil.h"
#include "foundation/Winhttpdllfun.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const wchar_t kUserAgent[] = L"CloudHTTP Vexo/1.0";
constexpr DWORD kMemoryChunk = 2048;
constexpr DWORD kFileChunk = 65536;

}  // namespace

// ---- clCloudJobHttpClient ----

clCloudJobHttpClient::~clCloudJobHttpClient() { CloseHandles(); }

bool clCloudJobHttpClient::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudJobHttpClient") || clCloudJob::IsKindOf(className);
}

void clCloudJobHttpClient::SetEndpoint(const CLOUD_ENDPOINT& endpoint) {
  Host = endpoint.Host;
  Port = endpoint.Port;
  Secure = endpoint.Secure;
}

void clCloudJobHttpClient::SetBody(const char* text) { SetBody(text, text ? DWORD(std::strlen(text)) : 0); }

void clCloudJobHttpClient::SetBody(const void* data, DWORD length) {
  body_ = data;
  bodyLength_ = data ? length : 0;
}

DWORD clCloudJobHttpClient::Execute() { return RunPipeline(); }

DWORD clCloudJobHttpClient::RunPipeline() {
  ClearCancel();
  StartClock();
  DWORD result = BeginReceive();
  if (result == 0) {
    readBuffer_ = static_cast<BYTE*>(std::malloc(readChunkSize_ ? readChunkSize_ : 1));
    if (!readBuffer_) result = ERROR_INSUFFICIENT_BUFFER;
  }
  if (result == 0) result = OpenSession();
  if (result == 0) result = Connect();
  if (result == 0) result = OpenRequest();
  if (result == 0) result = IsCancelled() ? ERROR_CANCELLED : SendRequest();
  if (result == 0) result = ReceiveBody();
  // WinHTTP's own time-outs end a call with its code or the socket's.
  if (result == ERROR_WINHTTP_TIMEOUT || result == WSAETIMEDOUT) timedOut_ = true;
  // A call broken off by a cancel fails with whatever the closed handle gave.
  if (result && timedOut_.load()) {
    result = kCloudRequestTimedOut;
  } else if (result && IsCancelled()) {
    result = ERROR_CANCELLED;
  }
  deadline_ = 0;
  EndReceive(result);
  CloseHandles();
  return result;
}

void clCloudJobHttpClient::StartClock() {
  timing_ = GetCloudRequestTiming();
  const uint64_t rate = timing_.MinBytesPerSecond ? timing_.MinBytesPerSecond : 1;
  const uint64_t known = uint64_t(bodyLength_) + ExpectedReplyBytes();
  // Sizes come from outside: the time they need must not wrap into a short
  // deadline.
  const uint64_t whole = known / rate;
  const uint64_t needMs = whole > UINT64_MAX / 4000 ? UINT64_MAX / 4 : whole * 1000 + (known % rate) * 1000 / rate;
  const ULONGLONG now = GetTickCount64();
  const uint64_t span = timing_.DeadlineMs + needMs;
  windowNeed_ = rate * timing_.RateWindowMs / 1000;
  if (windowNeed_ == 0) windowNeed_ = 1;
  windowBytes_ = 0;
  timedOut_ = false;
  heldSince_ = 0;
  windowStart_ = 0;
  deadline_ = span > UINT64_MAX - now ? UINT64_MAX : now + span;
}

void clCloudJobHttpClient::StartPace() {
  windowBytes_ = 0;
  windowStart_ = GetTickCount64();
}

// A window that brought its bytes in full starts the next one.
void clCloudJobHttpClient::CountReceived(DWORD count) {
  windowBytes_ += count;
  if (windowBytes_ < windowNeed_) return;
  windowBytes_ = 0;
  windowStart_ = GetTickCount64();
}

void clCloudJobHttpClient::HoldClock(bool held) {
  const ULONGLONG now = GetTickCount64();
  if (held) {
    heldSince_ = now;
    return;
  }
  const ULONGLONG since = heldSince_.load();
  if (!since) return;
  const ULONGLONG deadline = deadline_.load();
  if (deadline) deadline_ = deadline > UINT64_MAX - (now - since) ? UINT64_MAX : deadline + (now - since);
  if (windowStart_.load()) StartPace();
  heldSince_ = 0;
}

bool clCloudJobHttpClient::IsOutOfTime(ULONGLONG now) const {
  const ULONGLONG deadline = deadline_.load();
  if (!deadline || heldSince_.load()) return false;
  if (now >= deadline) return true;
  const ULONGLONG window = windowStart_.load();
  return timing_.RateWindowMs && window && now > window && now - window >= timing_.RateWindowMs;
}

bool clCloudJobHttpClient::CheckTime(ULONGLONG now) {
  if (!IsOutOfTime(now)) return false;
  timedOut_ = true;
  Cancel();
  return true;
}

void clCloudJobHttpClient::OnCancel() {
  std::lock_guard<std::mutex> hold(requestLock_);
  request_.Close();
}

HINTERNET clCloudJobHttpClient::Request() {
  std::lock_guard<std::mutex> hold(requestLock_);
  return request_.Get();
}

// The request goes first: it belongs to the connection, which belongs to the
// session.
void clCloudJobHttpClient::CloseHandles() {
  {
    std::lock_guard<std::mutex> hold(requestLock_);
    request_.Close();
  }
  connection_.Close();
  session_.Close();
  std::free(readBuffer_);
  readBuffer_ = nullptr;
}

// WinHTTP's own time-outs bound each step (name, connection, each send and
// each wait for bytes) by the pace's window, beside the job's own clock.
DWORD clCloudJobHttpClient::OpenSession() {
  session_.Reset(
      DynWinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session_) return GetLastError();
  const int window = timing_.RateWindowMs > INT_MAX ? INT_MAX : int(timing_.RateWindowMs);
  if (window > 0 && !DynWinHttpSetTimeouts(session_.Get(), window, window, window, window)) return GetLastError();
  return 0;
}

DWORD clCloudJobHttpClient::Connect() {
  connection_.Reset(DynWinHttpConnect(session_.Get(), Host, Port, 0));
  return connection_ ? 0 : GetLastError();
}

// Redirects are never followed: a bearer header must not travel to a host
// the request did not name.
DWORD clCloudJobHttpClient::OpenRequest() {
  HINTERNET opened = DynWinHttpOpenRequest(connection_.Get(), Verb, ObjectPath, nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, Secure ? WINHTTP_FLAG_SECURE : 0);
  if (!opened) return GetLastError();
  {
    std::lock_guard<std::mutex> hold(requestLock_);
    request_.Reset(opened);
  }
  DWORD disable = WINHTTP_DISABLE_REDIRECTS;
  if (!DynWinHttpSetOption(Request(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable))) {
    return GetLastError();
  }
  // The wait for the reply's head has its own time-out; a WinHTTP that does
  // not know the option still has the job's clock.
  DWORD window = timing_.RateWindowMs;
  if (window) DynWinHttpSetOption(Request(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &window, sizeof(window));
  return 0;
}

DWORD clCloudJobHttpClient::SendRequest() {
  DWORD headersLength = Headers ? DWORD(std::wcslen(Headers)) : 0;
  HINTERNET request = Request();
  if (!DynWinHttpSendRequest(request, Headers ? Headers : WINHTTP_NO_ADDITIONAL_HEADERS, headersLength,
                             const_cast<void*>(body_), bodyLength_, bodyLength_, 0)) {
    return GetLastError();
  }
  StartPace();
  DWORD result = DynWinHttpReceiveResponse(request, nullptr) ? 0 : GetLastError();
  DWORD statusResult = QueryHttpStatusCode(request, &statusCode_);
  return result ? result : statusResult;
}

// A body that ends before its announced length is a failure, not a reply.
DWORD clCloudJobHttpClient::ReceiveBody() {
  // Read as text: a number query would stop at 4 GiB.
  DWORD error = 0;
  wchar_t* lengthText = QueryHttpHeaderText(Request(), WINHTTP_QUERY_CONTENT_LENGTH, &error);
  bool hasLength = lengthText != nullptr;
  uint64_t announced = hasLength ? DecimalStringToUInt64W(lengthText) : 0;
  std::free(lengthText);
  uint64_t received = 0;
  for (;;) {
    if (IsCancelled()) return ERROR_CANCELLED;
    if (IsOutOfTime(GetTickCount64())) {
      timedOut_ = true;
      return kCloudRequestTimedOut;
    }
    DWORD available = 0;
    // Asked for anew at each call: a cancel closes the request in between.
    if (!DynWinHttpQueryDataAvailable(Request(), &available)) return GetLastError();
    if (available == 0) return hasLength && received != announced ? ERROR_HANDLE_EOF : 0;
    DWORD read = 0;
    DWORD wanted = available < readChunkSize_ ? available : readChunkSize_;
    if (!DynWinHttpReadData(Request(), readBuffer_, wanted, &read)) return GetLastError();
    if (read == 0) return hasLength && received != announced ? ERROR_HANDLE_EOF : 0;
    received += read;
    CountReceived(read);
    if (DWORD result = OnData(read)) return result;
  }
}

// ---- clCloudJobHttpBuffer ----

clCloudJobHttpBuffer::~clCloudJobHttpBuffer() { std::free(buffer_); }

bool clCloudJobHttpBuffer::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudJobHttpBuffer") || clCloudJobHttpClient::IsKindOf(className);
}

BYTE* clCloudJobHttpBuffer::DetachData() {
  BYTE* data = buffer_;
  buffer_ = nullptr;
  capacity_ = dataLength_ = 0;
  return data;
}

DWORD clCloudJobHttpBuffer::Execute() {
  readChunkSize_ = kMemoryChunk;
  if (InitialCapacity && !buffer_) {
    buffer_ = static_cast<BYTE*>(std::malloc(InitialCapacity));
    if (!buffer_) return ERROR_INSUFFICIENT_BUFFER;
    capacity_ = InitialCapacity;
  }
  dataLength_ = 0;
  growths_ = 0;
  return RunPipeline();
}

DWORD clCloudJobHttpBuffer::BeginReceive() {
  dataLength_ = 0;
  return 0;
}

// Grows to twice its size (at least to what the data needs, at most to the
// cap and its terminator), so a long reply is moved only a few times and
// reaching the cap costs time in proportion to the bytes. One byte always
// stays free behind the data for the terminator.
DWORD clCloudJobHttpBuffer::OnData(DWORD count) {
  if (uint64_t(dataLength_) + count > MaxBodyBytes) return ERROR_INSUFFICIENT_BUFFER;
  const uint64_t needed = uint64_t(dataLength_) + count + 1;
  if (needed > capacity_) {
    const uint64_t ceiling = uint64_t(MaxBodyBytes) + 1;
    uint64_t wanted = uint64_t(capacity_) * 2;
    if (wanted < needed) wanted = needed;
    if (wanted < kMemoryChunk) wanted = kMemoryChunk;
    if (wanted > ceiling) wanted = ceiling;
    BYTE* grown = static_cast<BYTE*>(std::realloc(buffer_, size_t(wanted)));
    if (!grown) return ERROR_INSUFFICIENT_BUFFER;
    buffer_ = grown;
    capacity_ = DWORD(wanted);
    ++growths_;
  }
  std::memcpy(buffer_ + dataLength_, readBuffer_, count);
  dataLength_ += count;
  return 0;
}

// ---- clCloudJobHttpGetData ----

bool clCloudJobHttpGetData::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudJobHttpGetData") || clCloudJobHttpClient::IsKindOf(className);
}

DWORD clCloudJobHttpGetData::Execute() {
  readChunkSize_ = kMemoryChunk;
  return RunPipeline();
}

DWORD clCloudJobHttpGetData::BeginReceive() {
  receivedLength_ = 0;
  return 0;
}

DWORD clCloudJobHttpGetData::OnData(DWORD count) {
  if (uint64_t(receivedLength_) + count > DestinationCapacity) return DWORD(NTE_BUFFER_TOO_SMALL);
  std::memcpy(static_cast<BYTE*>(Destination) + receivedLength_, readBuffer_, count);
  receivedLength_ += count;
  return 0;
}

// ---- clCloudJobHttpGetFile ----

clCloudJobHttpGetFile::~clCloudJobHttpGetFile() { EndReceive(0); }

bool clCloudJobHttpGetFile::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudJobHttpGetFile") || clCloudJobHttpClient::IsKindOf(className);
}

DWORD clCloudJobHttpGetFile::Execute() {
  readChunkSize_ = kFileChunk;
  return RunPipeline();
}

DWORD clCloudJobHttpGetFile::BeginReceive() {
  file_.Reset(FsCreateFileW(LocalPath, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE));
  if (!file_) return GetLastError();
  written_ = 0;
  return 0;
}

void clCloudJobHttpGetFile::EndReceive(DWORD) { file_.Close(); }

// A body longer than the size the caller announced is refused: the file
// would no longer be the item that was listed. A write that takes fewer
// bytes than it was given (a disk that filled up) fails the download too.
DWORD clCloudJobHttpGetFile::OnData(DWORD count) {
  if (TotalSize && written_.load() + count > TotalSize) return ERROR_FILE_TOO_LARGE;
  DWORD done = 0;
  if (!FsWriteFile(file_.Get(), readBuffer_, count, &done)) return GetLastError();
  if (done != count) return ERROR_HANDLE_DISK_FULL;
  written_ += count;
  if (Progress) {
    HoldClock(true);
    Progress(ProgressUser, written_.load(), TotalSize);
    HoldClock(false);
  }
  return 0;
}
