// Downloads from Dropbox: a byte range into the caller's buffer, a small
// item into memory, any item into a local file.
#include "cloud/Clouddriveexecutil.h"
#include "cloud/Dropboxfilepropertyfun.h"
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>

namespace {

// This bound is checked against the metadata size before anything is fetched; a larger item makes
// DownloadToMemory return ERROR_INSUFFICIENT_BUFFER.
constexpr uint32_t kLargestMemoryItem = 1048576;
constexpr DWORD kHttpOk = 200;
// Only DownloadRange accepts this status, since its Range header may get a partial answer; the
// whole-item downloads require 200.
constexpr DWORD kHttpPartial = 206;

// The escaped path goes into the argument header beside the bearer line; callers treat an empty
// result as ERROR_INVALID_DATA.
std::wstring DownloadHeaders(const clCloudDrive* drive, const std::string& escapedPath) {
  return JoinDropboxHeaderLines({DropboxBearerLine(drive), DropboxArgLine("{\"path\": \"" + escapedPath + "\"}")});
}

// The item's size from its metadata; 13 without one.
DWORD GetDropboxItemSize(clCloudDrive* drive, const wchar_t* path, uint64_t* size) {
  DWORD result = 0;
  char* reply = RequestDropboxMetadata(drive, path, &result);
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  bool known = JsonGetUInt64(reply, "size", size);
  std::free(reply);
  return known ? 0 : ERROR_INVALID_DATA;
}

// All three downloads use this same GET on the content endpoint; only the headers and the job's
// destination differ.
void AimAtDownload(clCloudJobHttpClient* job, const std::wstring& headers) {
  job->SetEndpoint(GetCloudEndpoints().DropboxContent);
  job->Verb = L"GET";
  job->ObjectPath = L"/2/files/download";
  job->Headers = headers.c_str();
}

// The file job reports to the drive's own callback through this.
struct DOWNLOAD_PROGRESS {
  clCloudDrive* Drive;
  CLOUD_DRIVE_PROGRESS Callback;
};

// This unpacks the pair that DownloadToFile builds on its stack, and hands done and total
// unchanged to the caller's callback together with the drive.
void ForwardProgress(void* user, uint64_t done, uint64_t total) {
  DOWNLOAD_PROGRESS* progress = static_cast<DOWNLOAD_PROGRESS*>(user);
  progress->Callback(progress->Drive, done, total);
}

}  // namespace

DWORD clDropboxDrive::DownloadRange(const wchar_t* path, uint64_t offset, void* buffer, uint32_t length,
                                    uint32_t* received) {
  std::string escaped = EscapeDropboxPath(path);
  if (escaped.empty() || length == 0) return ERROR_INSUFFICIENT_BUFFER;
  // The end of the range is inclusive: offset 100 with length 50 gives "bytes=100-149", which is
  // why a zero length is refused above.
  std::string range = "Range: bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1);
  std::wstring headers =
      JoinDropboxHeaderLines({DropboxBearerLine(this), DropboxArgLine("{\"path\": \"" + escaped + "\"}"), range});
  if (headers.empty()) return ERROR_INVALID_DATA;
  clCloudJobHttpGetData job;
  AimAtDownload(&job, headers);
  job.Destination = buffer;
  job.DestinationCapacity = length;
  DWORD result = ExecuteCloudJob(this, &job);
  if (result) return result;
  // Any other status returns 1, kept apart from the transport errors that ExecuteCloudJob reports.
  if (job.StatusCode() != kHttpOk && job.StatusCode() != kHttpPartial) return 1;
  if (received) *received = job.ReceivedLength();
  return 0;
}

DWORD clDropboxDrive::DownloadToMemory(const wchar_t* path, void** buffer, uint32_t* size) {
  uint64_t itemSize = 0;
  if (DWORD result = GetDropboxItemSize(this, path, &itemSize)) return result;
  if (itemSize > kLargestMemoryItem) return ERROR_INSUFFICIENT_BUFFER;
  std::wstring headers = DownloadHeaders(this, EscapeDropboxPath(path));
  if (headers.empty()) return ERROR_INVALID_DATA;
  // At least one byte is allocated, so an empty item still gets a non-null buffer for the caller
  // to free.
  void* data = std::malloc(itemSize ? size_t(itemSize) : 1);
  if (!data) return ERROR_INSUFFICIENT_BUFFER;
  clCloudJobHttpGetData job;
  AimAtDownload(&job, headers);
  job.Destination = data;
  // This cast cannot lose bits, because itemSize was checked above to be at most
  // kLargestMemoryItem.
  job.DestinationCapacity = DWORD(itemSize);
  DWORD result = ExecuteCloudJob(this, &job);
  // The received length must equal the metadata size exactly; on failure the buffer is freed and
  // neither output is written.
  if (result == 0 && (job.StatusCode() != kHttpOk || job.ReceivedLength() != itemSize)) result = 1;
  if (result) {
    std::free(data);
    return result;
  }
  *buffer = data;
  *size = uint32_t(itemSize);
  return 0;
}

DWORD clDropboxDrive::DownloadToFile(const wchar_t* remotePath, const wchar_t* localPath,
                                     CLOUD_DRIVE_PROGRESS progress) {
  uint64_t itemSize = 0;
  // The metadata size serves both as the job's TotalSize and as the exact byte count the finished
  // file must match.
  if (DWORD result = GetDropboxItemSize(this, remotePath, &itemSize)) return result;
  std::wstring headers = DownloadHeaders(this, EscapeDropboxPath(remotePath));
  if (headers.empty()) return ERROR_INVALID_DATA;
  DOWNLOAD_PROGRESS forward = {this, progress};
  clCloudJobHttpGetFile job;
  AimAtDownload(&job, headers);
  job.LocalPath = localPath;
  job.TotalSize = itemSize;
  // Without a callback no forwarder is installed; forward stays alive on the stack for the whole
  // of ExecuteCloudJob.
  if (progress) {
    job.Progress = &ForwardProgress;
    job.ProgressUser = &forward;
  }
  DWORD result = ExecuteCloudJob(this, &job);
  if (result) return result;
  if (job.StatusCode() != kHttpOk) return 1;
  // A body that ends early is not the item.
  return job.WrittenBytes() == itemSize ? 0 : 1;
}
