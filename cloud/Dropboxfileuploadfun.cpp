// Uploads to Dropbox: a buffer in one request, a local file in one request
// up to 1 MiB and through an upload session in 1 MiB chunks above it.
#include "cloud/Dropboxfilepropertyfun.h"
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>

namespace {

// UploadData refuses any length above this with TYPE_E_SIZETOOBIG before it builds a request.
constexpr uint32_t kLargestUpload = 157286400;
// UploadFile sends files up to this size through UploadData and larger ones in chunks of this
// size. A 2621440-byte file goes as 1048576, 1048576 and 524288 bytes.
constexpr uint64_t kSessionChunk = 1048576;
const char kOctetStream[] = "Content-type: application/octet-stream";

// The upload reply as a file record for the caller (or freed).
DWORD TakeUploadedEntry(char* reply, CLOUD_ITEM_INFO** item) {
  // The reply is always freed here. The record, or null when parsing fails, goes to
  // HandOverDropboxItem, and the result is ReadDropboxEntry's, such as 13 for a reply that lacks
  // required members.
  DWORD result = 0;
  CLOUD_ITEM_INFO* record = ReadDropboxEntry(reply, DROPBOX_ENTRY_FILE, &result);
  std::free(reply);
  HandOverDropboxItem(record, item);
  return result;
}

std::string SessionCursor(const std::string& sessionId, uint64_t offset) {
  // The outer object is left open so that each caller appends its own members and the closing
  // brace. For session s at offset 1048576, an append adds ,"close": false} and gives
  // {"cursor":{"session_id": "s","offset": 1048576},"close": false}.
  return "{\"cursor\":{\"session_id\": \"" + sessionId + "\",\"offset\": " + std::to_string(offset) + "}";
}

// One chunk of the session: the start (which gives the session id) or an append.
DWORD SendSessionChunk(clCloudDrive* drive, std::string* sessionId, uint64_t offset, const BYTE* chunk, DWORD length) {
  const CLOUD_ENDPOINT& content = GetCloudEndpoints().DropboxContent;
  DWORD result = 0;
  // An empty id means no chunk has been sent yet, so this chunk opens the session at offset 0 and
  // the offset argument is not used.
  if (sessionId->empty()) {
    std::wstring headers =
        JoinDropboxHeaderLines({kOctetStream, DropboxBearerLine(drive), DropboxArgLine("{\"close\": false}")});
    char* reply = DropboxPost(drive, content, L"/2/files/upload_session/start", headers, chunk, length, &result);
    if (!reply) return result ? result : 1;
    char* id = JsonGetString(reply, "session_id");
    std::free(reply);
    // A start reply without a non-empty session_id yields 1 and leaves *sessionId empty.
    if (!id || !*id) {
      std::free(id);
      return 1;
    }
    *sessionId = id;
    std::free(id);
    return 0;
  }
  std::wstring headers =
      JoinDropboxHeaderLines({kOctetStream, DropboxBearerLine(drive),
                              DropboxArgLine(SessionCursor(*sessionId, offset) + ",\"close\": false}")});
  char* reply = DropboxPost(drive, content, L"/2/files/upload_session/append_v2", headers, chunk, length, &result);
  // The append reply body is discarded; a null reply with result 0 (an empty body) counts as
  // success.
  std::free(reply);
  return result;
}

DWORD FinishSession(clCloudDrive* drive, const std::string& sessionId, uint64_t size, const std::string& escapedPath,
                    CLOUD_ITEM_INFO** item) {
  // The cursor offset is the whole file size, which is the count of bytes the chunks delivered.
  // The commit adds the file and renames it on a name clash.
  std::string arg = SessionCursor(sessionId, size) + ",\"commit\": {\"path\": \"" + escapedPath +
                    "\",\"mode\": \"add\",\"autorename\": true,\"mute\": false}}";
  std::wstring headers = JoinDropboxHeaderLines({kOctetStream, DropboxBearerLine(drive), DropboxArgLine(arg)});
  DWORD result = 0;
  char* reply = DropboxPost(drive, GetCloudEndpoints().DropboxContent, L"/2/files/upload_session/finish", headers, "",
                            0, &result);
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  return TakeUploadedEntry(reply, item);
}

// The chunks of a file above 1 MiB; the drive's cancel request is seen between them.
DWORD UploadInSession(clCloudDrive* drive, HANDLE file, uint64_t size, const std::string& escapedPath,
                      CLOUD_ITEM_INFO** item, CLOUD_DRIVE_PROGRESS progress) {
  BYTE* buffer = static_cast<BYTE*>(std::malloc(kSessionChunk));
  if (!buffer) return ERROR_INSUFFICIENT_BUFFER;
  std::string sessionId;
  DWORD result = 0;
  for (uint64_t offset = 0; offset < size && result == 0;) {
    // Cancellation is checked before every chunk; a cancelled upload stops without finishing the
    // session.
    if (drive->IsCancelRequested()) {
      result = ERROR_CANCELLED;
      break;
    }
    DWORD chunk = DWORD(size - offset < kSessionChunk ? size - offset : kSessionChunk);
    DWORD got = 0;
    // Each chunk is read after seeking to its own offset. A short read, as when the file shrank
    // after its size was taken, ends the upload with ERROR_HANDLE_EOF.
    result = SeekFileFromStart(file, offset);
    if (result == 0 && !FsReadFile(file, buffer, chunk, &got)) result = GetLastError();
    if (result == 0 && got != chunk) result = ERROR_HANDLE_EOF;
    if (result == 0) result = SendSessionChunk(drive, &sessionId, offset, buffer, chunk);
    if (result == 0) {
      // The offset advances, and progress is reported, only after the chunk was accepted.
      offset += chunk;
      if (progress) progress(drive, offset, size);
    }
  }
  std::free(buffer);
  // Finish runs only when every chunk was sent.
  if (result == 0) result = FinishSession(drive, sessionId, size, escapedPath, item);
  return result;
}

}  // namespace

DWORD clDropboxDrive::UploadData(const wchar_t* path, const void* data, uint32_t length, CLOUD_ITEM_INFO** item) {
  if (length > kLargestUpload) return DWORD(TYPE_E_SIZETOOBIG);
  std::string escaped = EscapeDropboxPath(path);
  if (escaped.empty()) return ERROR_INSUFFICIENT_BUFFER;
  std::string arg = "{\"path\": \"" + escaped + "\",\"mode\": \"overwrite\",\"autorename\": false,\"mute\": false}";
  std::wstring headers = JoinDropboxHeaderLines({kOctetStream, DropboxBearerLine(this), DropboxArgLine(arg)});
  DWORD result = 0;
  char* reply =
      DropboxPost(this, GetCloudEndpoints().DropboxContent, L"/2/files/upload", headers, data, length, &result);
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  return TakeUploadedEntry(reply, item);
}

DWORD clDropboxDrive::UploadFile(const wchar_t* localPath, const wchar_t* remotePath, CLOUD_ITEM_INFO** item,
                                 CLOUD_DRIVE_PROGRESS progress) {
  std::string escaped = EscapeDropboxPath(remotePath);
  if (escaped.empty()) return ERROR_INSUFFICIENT_BUFFER;
  clFileHandle file(FsCreateFileW(localPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!file) return GetLastError();
  int64_t size = GetFileSize64(file.Get());
  if (size < 0) return GetLastError();
  if (progress) progress(this, 0, uint64_t(size));
  DWORD result = 0;
  // Files of at most 1048576 bytes, empty ones included, go through UploadData. The handle is
  // closed first, and the file is read again by its path.
  if (uint64_t(size) <= kSessionChunk) {
    file.Close();
    DWORD length = 0;
    BYTE* data = ReadFileToBufferW(localPath, &length);
    if (!data) return ERROR_INSUFFICIENT_BUFFER;
    result = UploadData(remotePath, data, length, item);
    std::free(data);
  } else {
    result = UploadInSession(this, file.Get(), uint64_t(size), escaped, item, progress);
  }
  if (result == 0 && progress) progress(this, uint64_t(size), uint64_t(size));
  return result;
}
