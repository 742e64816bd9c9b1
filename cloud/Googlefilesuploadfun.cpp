/*
 * Uploads to Google Drive in two ways. In-memory data up to 5 MiB, and local files up to 1 MiB, go
 * in one PATCH media request to an item found or created first. A larger local file goes through a
 * resumable session: StartGoogleResumableUpload posts the metadata and takes the session address
 * from the Location header through clGoogleJobResumableUploadInitial. OpenGoogleUploadSession
 * checks the address and allocates the chunk buffer. SendChunks then reads and PUTs the file while
 * GOOGLE_UPLOAD_SESSION keeps the offset, and the item id from the last reply is fetched as a
 * record.
 */
#include "cloud/Googlefilesuploadfun.h"

#include "cloud/Clouddriveexecutil.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Googlefilescreatefun.h"
#include "cloud/Googlefilesdeletefun.h"
#include "cloud/Googlefilesgetfun.h"
#include "cloud/Googlefileslistfun.h"
#include "cloud/Googlerequestutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Jsonutil.h"
#include "foundation/Strutil.h"
#include "foundation/Webutil.h"

#include <cstdlib>
#include <cwchar>

namespace {

constexpr DWORD kHttpOk = 200;
// The status the session gives every chunk before the last.
constexpr DWORD kHttpResumeIncomplete = 308;

std::wstring StartHeaders(const char* token, size_t bodyLength, uint64_t total) {
  // The JSON metadata is the body; X-Upload-Content-Length announces the whole size, which each
  // chunk's Content-Range then repeats.
  return BuildGoogleHeaders(GOOGLE_HEADERS::Media, token) + L"\r\nContent-type: application/json\r\nContent-Length: " +
         std::to_wstring(bodyLength) +
         L"\r\nX-Upload-Content-Type:application/octet-stream\r\nX-Upload-Content-Length: " + std::to_wstring(total);
}

// One try at the session start: 0 with the address, else the failure.
DWORD SendStart(clGoogleDrive* drive, const std::string& json, uint64_t total, wchar_t** address) {
  std::wstring headers = StartHeaders(drive->GetAccessToken(), json.size(), total);
  clGoogleJobResumableUploadInitial job;
  job.SetEndpoint(GetCloudEndpoints().GoogleApi);
  job.Verb = L"POST";
  job.ObjectPath = L"/upload/drive/v3/files?uploadType=resumable";
  job.Headers = headers.c_str();
  job.SetBody(json.data(), DWORD(json.size()));
  DWORD result = ExecuteHttpStatusJob(drive, &job);
  WipeText(headers);
  *address = job.TakeSessionAddress();
  if (result == 0 && !*address) result = ERROR_INVALID_DATA;
  return result;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  size_t length = std::wcslen(prefix);
  return std::wcslen(text) >= length && _wcsnicmp(text, prefix, length) == 0;
}

// Reads the chunk at the session's offset into its buffer.
DWORD ReadChunk(HANDLE file, GOOGLE_UPLOAD_SESSION* session) {
  uint64_t rest = session->Total - session->Offset;
  // At most one chunk: a total of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB.
  DWORD wanted = rest < kGoogleUploadChunk ? DWORD(rest) : kGoogleUploadChunk;
  // Seeking to the session's offset each time starts the read exactly at the next byte the service
  // expects.
  if (DWORD result = SeekFileFromStart(file, session->Offset)) return result;
  DWORD read = 0;
  if (!FsReadFile(file, session->Buffer, wanted, &read)) return GetLastError();
  if (read == 0) return ERROR_HANDLE_EOF;  // the file became shorter than announced
  // A short read makes a short chunk, and the offset later advances only by what was read.
  session->ChunkLength = read;
  return 0;
}

DWORD SendChunks(clGoogleDrive* drive, HANDLE file, GOOGLE_UPLOAD_SESSION* session, CLOUD_DRIVE_PROGRESS progress) {
  while (session->Offset < session->Total) {
    // Cancelling is checked between chunks, never in the middle of one.
    if (drive->IsCancelRequested()) return ERROR_CANCELLED;
    if (DWORD result = ReadChunk(file, session)) return result;
    if (DWORD result = PutGoogleUploadChunk(drive, session)) return result;
    session->Offset += session->ChunkLength;
    if (progress) progress(drive, session->Offset, session->Total);
  }
  return 0;
}

// A record goes to the caller's output, or is freed when none is given.
void HandOverRecord(CLOUD_ITEM_INFO* record, CLOUD_ITEM_INFO** item) {
  if (item)
    *item = record;
  else
    std::free(record);
}

}  // namespace

// ---- clGoogleJobResumableUploadInitial ----

clGoogleJobResumableUploadInitial::~clGoogleJobResumableUploadInitial() { std::free(sessionAddress_); }

wchar_t* clGoogleJobResumableUploadInitial::TakeSessionAddress() {
  wchar_t* address = sessionAddress_;
  sessionAddress_ = nullptr;
  return address;
}

DWORD clGoogleJobResumableUploadInitial::SendRequest() {
  if (DWORD result = clCloudJobHttpBuffer::SendRequest()) return result;
  DWORD error = 0;
  // A second send replaces the earlier address instead of leaking it; a reply without Location
  // fails with QueryHttpLocation's error.
  std::free(sessionAddress_);
  sessionAddress_ = QueryHttpLocation(Request(), &error);
  return sessionAddress_ ? 0 : error;
}

// ---- session ----

void ReleaseGoogleUploadSession(GOOGLE_UPLOAD_SESSION* session) {
  // Zeroing the whole struct afterwards makes a second release free nothing.
  std::free(session->Host);
  std::free(session->Path);
  std::free(session->Buffer);
  std::free(session->FileId);
  *session = GOOGLE_UPLOAD_SESSION{};
}

DWORD OpenGoogleUploadSession(const wchar_t* address, GOOGLE_UPLOAD_SESSION* session) {
  // Host and Path may be allocated here even when a later check fails, so the caller releases the
  // session whatever the result.
  if (DWORD result = CrackHttpUrl(address, &session->Port, &session->Host, &session->Path)) return result;
  const CLOUD_ENDPOINT& api = GetCloudEndpoints().GoogleApi;
  bool secure = StartsWithNoCase(address, L"https://");
  // Only http and https addresses can pass.
  if (!secure && !StartsWithNoCase(address, L"http://")) return ERROR_ACCESS_DENIED;
  if (secure != api.Secure || session->Port != api.Port || !EqualNoCaseW(session->Host, api.Host)) {
    return ERROR_ACCESS_DENIED;
  }
  session->Secure = secure;
  session->Buffer = static_cast<BYTE*>(std::malloc(kGoogleUploadChunk));
  return session->Buffer ? 0 : ERROR_INSUFFICIENT_BUFFER;
}

// ---- requests ----

DWORD UploadGoogleMedia(clGoogleDrive* drive, const char* id, const void* data, uint32_t length,
                        CLOUD_ITEM_INFO** item) {
  if (length > kGoogleMediaUploadLimit) return DWORD(TYPE_E_SIZETOOBIG);
  GOOGLE_REQUEST request;
  request.Verb = L"PATCH";
  request.Path =
      WidenAscii(std::string("/upload/drive/v3/files/") + id + "?uploadType=media&fields=" + kGoogleItemFields);
  // The lambda captures length, so on a second try the headers are rebuilt with the renewed token.
  request.Headers = [length](const char* token) {
    return BuildGoogleHeaders(GOOGLE_HEADERS::Media, token) +
           L"\r\nContent-type: application/octet-stream\r\nContent-Length: " + std::to_wstring(length);
  };
  request.Body = data;
  request.BodyLength = length;
  DWORD result = 0;
  char* body = RunGoogleRequest(drive, request, &result);
  if (!body) return result;
  CLOUD_ITEM_INFO* record = nullptr;
  result = ParseGoogleFile(body, &record);
  std::free(body);
  // After a failed parse the record is null, so *item becomes null.
  HandOverRecord(record, item);
  return result;
}

wchar_t* StartGoogleResumableUpload(clGoogleDrive* drive, const char* parentId, const wchar_t* name, uint64_t total,
                                    DWORD* result) {
  std::string json;
  if (!BuildGoogleItemMetadata(parentId, name, kGoogleFileType, json)) {
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  wchar_t* address = nullptr;
  *result = RetryAfterGoogleRefresh(drive, [&] {
    // A second try frees the first try's address before SendStart overwrites it.
    std::free(address);
    return SendStart(drive, json, total, &address);
  });
  if (*result) {
    std::free(address);
    address = nullptr;
  }
  return address;
}

DWORD PutGoogleUploadChunk(clGoogleDrive* drive, GOOGLE_UPLOAD_SESSION* session) {
  // Content-Range ends are inclusive: offset 1048576, chunk 1048576 and total 2621440 give bytes
  // 1048576-2097151/2621440.
  uint64_t last = session->Offset + session->ChunkLength - 1;
  std::wstring headers = BuildGoogleHeaders(GOOGLE_HEADERS::Media, drive->GetAccessToken()) +
                         L"\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_wstring(session->ChunkLength) + L"\r\nContent-Range: bytes " +
                         std::to_wstring(session->Offset) + L"-" + std::to_wstring(last) + L"/" +
                         std::to_wstring(session->Total);
  clCloudJobHttpBuffer job;
  job.Host = session->Host;
  job.Port = session->Port;
  job.Secure = session->Secure;
  job.Verb = L"PUT";
  job.ObjectPath = session->Path;
  job.Headers = headers.c_str();
  job.SetBody(session->Buffer, session->ChunkLength);
  DWORD result = ExecuteCloudJob(drive, &job);
  WipeText(headers);
  if (result) return result;
  if (job.StatusCode() == kHttpResumeIncomplete) return 0;
  // Any status other than 308 and 200 is 1.
  if (job.StatusCode() != kHttpOk) return 1;
  // Only the reply to the last chunk describes the new item; its id is kept for the record fetched
  // afterwards.
  if (job.Data() && session->Offset + session->ChunkLength >= session->Total) {
    job.Data()[job.DataLength()] = 0;  // the buffer always keeps this byte free
    std::free(session->FileId);
    session->FileId = JsonGetString(reinterpret_cast<char*>(job.Data()), "id");
  }
  return 0;
}

DWORD UploadGoogleResumable(clGoogleDrive* drive, HANDLE file, const char* parentId, const wchar_t* name,
                            uint64_t total, CLOUD_ITEM_INFO** item, CLOUD_DRIVE_PROGRESS progress) {
  // The session always creates a new item, so an item of that name in the folder is deleted first.
  if (DWORD result = DeleteGoogleFileByName(drive, parentId, name)) return result;
  DWORD result = 0;
  wchar_t* address = StartGoogleResumableUpload(drive, parentId, name, total, &result);
  if (!address) return result;
  GOOGLE_UPLOAD_SESSION session = {};
  session.Total = total;
  result = OpenGoogleUploadSession(address, &session);
  std::free(address);
  if (result == 0) result = SendChunks(drive, file, &session, progress);
  CLOUD_ITEM_INFO* record = nullptr;
  // A completed upload whose last reply named no id is 13.
  if (result == 0) result = session.FileId ? GetGoogleFileById(drive, session.FileId, &record) : ERROR_INVALID_DATA;
  ReleaseGoogleUploadSession(&session);
  HandOverRecord(record, item);
  return result;
}

// ---- slots ----

DWORD clGoogleDrive::UploadData(const wchar_t* path, const void* data, uint32_t length, CLOUD_ITEM_INFO** item) {
  CLOUD_ITEM_INFO* target = nullptr;
  if (DWORD result = CreateGoogleItemAtPath(this, path ? path : L"", kGoogleFileType, &target)) return result;
  // A folder at the path cannot take data, and a target without an id is 13.
  DWORD result = target->IsFolder ? ERROR_FILE_EXISTS
                 : target->Id     ? UploadGoogleMedia(this, target->Id, data, length, item)
                                  : ERROR_INVALID_DATA;
  std::free(target);
  return result;
}

DWORD clGoogleDrive::UploadFile(const wchar_t* localPath, const wchar_t* remotePath, CLOUD_ITEM_INFO** item,
                                CLOUD_DRIVE_PROGRESS progress) {
  std::wstring parent, name;
  SplitGooglePath(remotePath ? remotePath : L"", &parent, &name);
  DWORD result = 0;
  char* parentId = ResolveGooglePath(this, parent, GOOGLE_ITEM_KIND::Folder, &result);
  if (!parentId) return result;
  // The file is opened to learn its size and, for a large file, to be read chunk by chunk.
  clFileHandle file(FsCreateFileW(localPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  int64_t size = file ? GetFileSize64(file.Get()) : -1;
  if (size < 0) result = GetLastError();
  if (result == 0 && progress) progress(this, 0, uint64_t(size));
  // Files up to 1 MiB are read whole by path, after the handle is closed, and sent in one media
  // request.
  if (result == 0 && uint64_t(size) <= kGoogleUploadChunk) {
    file.Close();
    DWORD length = 0;
    BYTE* data = ReadFileToBufferW(localPath, &length);
    CLOUD_ITEM_INFO* target = nullptr;
    result = data ? FindOrCreateGoogleFile(this, parentId, name.c_str(), kGoogleFileType, &target)
                  : ERROR_INSUFFICIENT_BUFFER;
    if (result == 0) result = target->Id ? UploadGoogleMedia(this, target->Id, data, length, item) : ERROR_INVALID_DATA;
    std::free(target);
    std::free(data);
  } else if (result == 0) {
    // Larger files, e.g. 3 MiB, go through a session in three chunks with progress after each.
    result = UploadGoogleResumable(this, file.Get(), parentId, name.c_str(), uint64_t(size), item, progress);
  }
  std::free(parentId);
  // Progress starts at 0 and reaches the full size only on success.
  if (result == 0 && progress) progress(this, uint64_t(size), uint64_t(size));
  return result;
}
