/*
 * Downloads Google Drive items by id from their media address: a byte range into the caller's
 * buffer, a whole item into a new memory buffer, or a whole item into a local file. Each function
 * builds its job inside a lambda run by RetryAfterGoogleRefresh, so a second try gets a fresh job
 * and headers carrying the renewed token. SendMedia sends every job, and PROGRESS_BRIDGE carries
 * the drive and the caller's callback through the job's untyped user pointer.
 */
#include "cloud/Googlefilesdownloadfun.h"

#include "cloud/Clouddriveexecutil.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Googlerequestutil.h"

#include <cstdlib>

namespace {

constexpr DWORD kHttpOk = 200;
constexpr DWORD kHttpPartial = 206;

std::wstring MediaPath(const char* id) { return WidenAscii(std::string("/drive/v3/files/") + id + "?alt=media"); }

// Sends a media request made ready by the caller, with the current token.
DWORD SendMedia(clGoogleDrive* drive, clCloudJobHttpClient& job, const std::wstring& path, const std::wstring& prefix) {
  // The prefix goes before the Authorization line, so a non-empty prefix must end in CR LF. The
  // job keeps only pointers to path and headers, so both must live until the job has run.
  std::wstring headers = prefix + BuildGoogleHeaders(GOOGLE_HEADERS::Media, drive->GetAccessToken());
  job.SetEndpoint(GetCloudEndpoints().GoogleApi);
  job.ObjectPath = path.c_str();
  job.Headers = headers.c_str();
  DWORD result = ExecuteCloudJob(drive, &job);
  WipeText(headers);
  return result;
}

struct PROGRESS_BRIDGE {
  clGoogleDrive* Drive;
  CLOUD_DRIVE_PROGRESS Progress;
};

void ReportFileProgress(void* user, uint64_t done, uint64_t total) {
  PROGRESS_BRIDGE* bridge = static_cast<PROGRESS_BRIDGE*>(user);
  bridge->Progress(bridge->Drive, done, total);
}

}  // namespace

DWORD DownloadGoogleRange(clGoogleDrive* drive, const char* id, uint64_t offset, void* buffer, uint32_t length,
                          uint32_t* received) {
  if (length == 0) {  // no byte range can name nothing
    *received = 0;
    return 0;
  }
  std::wstring path = MediaPath(id);
  // Both ends are inclusive: offset 100 and length 50 ask for bytes=100-149.
  std::wstring range =
      L"Range: bytes=" + std::to_wstring(offset) + L"-" + std::to_wstring(offset + length - 1) + L"\r\n";
  return RetryAfterGoogleRefresh(drive, [&] {
    clCloudJobHttpGetData job;
    job.Destination = buffer;
    job.DestinationCapacity = length;
    DWORD result = SendMedia(drive, job, path, range);
    if (result) return result;
    // A 200 and a 206 both count; any other status is 1.
    if (job.StatusCode() != kHttpOk && job.StatusCode() != kHttpPartial) return DWORD(1);
    *received = job.ReceivedLength();
    return DWORD(0);
  });
}

DWORD DownloadGoogleToMemory(clGoogleDrive* drive, const char* id, uint32_t size, void** buffer) {
  // At least one byte is allocated, so a zero-size item still gets a buffer and null means only
  // that memory ran out.
  void* data = std::malloc(size ? size : 1);
  if (!data) return ERROR_INSUFFICIENT_BUFFER;
  std::wstring path = MediaPath(id);
  DWORD result = RetryAfterGoogleRefresh(drive, [&] {
    clCloudJobHttpGetData job;
    job.Destination = data;
    job.DestinationCapacity = size;
    DWORD sent = SendMedia(drive, job, path, L"");
    if (sent) return sent;
    // Anything but a 200 with exactly size bytes is 1.
    return job.StatusCode() == kHttpOk && job.ReceivedLength() == size ? DWORD(0) : DWORD(1);
  });
  if (result) {
    std::free(data);
    return result;
  }
  *buffer = data;
  return 0;
}

DWORD DownloadGoogleToFile(clGoogleDrive* drive, const char* id, uint64_t size, const wchar_t* localPath,
                           CLOUD_DRIVE_PROGRESS progress) {
  std::wstring path = MediaPath(id);
  PROGRESS_BRIDGE bridge = {drive, progress};
  uint64_t written = 0;
  DWORD result = RetryAfterGoogleRefresh(drive, [&] {
    clCloudJobHttpGetFile job;
    job.LocalPath = localPath;
    job.TotalSize = size;
    job.ProgressUser = &bridge;
    job.Progress = progress ? ReportFileProgress : nullptr;
    DWORD sent = SendMedia(drive, job, path, L"");
    // Read before the error check, so written holds the count of the last try even when it failed.
    written = job.WrittenBytes();
    if (sent) return sent;
    return job.StatusCode() == kHttpOk ? DWORD(0) : DWORD(1);
  });
  // A body that ends before the listed size is not the item.
  if (result == 0 && written != size) result = ERROR_HANDLE_EOF;
  return result;
}
