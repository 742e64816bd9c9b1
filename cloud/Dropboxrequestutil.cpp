/*
 * Builds the header text and escaped paths of Dropbox requests and posts each request as an HTTP
 * job on the drive, either for its reply body or for its status alone. Header sets are made with
 * JoinDropboxHeaderLines. A refused set, the empty text, makes both post functions return
 * ERROR_INVALID_DATA without running a job.
 */
#include "cloud/Dropboxrequestutil.h"

#include "cloud/Clouddriveexecutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>

namespace {

bool CarriesLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Lines are joined with CRLF: WinHTTP (Wine's included) splits the extra
// header text at CRLF, so a bare LF would stay inside the previous value.
std::wstring JoinDropboxHeaderLines(std::initializer_list<std::string> lines) {
  std::wstring joined;
  for (const std::string& line : lines) {
    // An empty line refuses the whole set, so a drive without an access token, whose bearer line
    // is empty, sends no request at all.
    if (line.empty() || CarriesLineBreak(line)) return std::wstring();
    if (!joined.empty()) joined += L"\r\n";
    // Each byte becomes the wide character of the same value, so text above ASCII is not converted
    // from UTF-8.
    for (char c : line) joined += wchar_t(static_cast<unsigned char>(c));
  }
  return joined;
}

std::string DropboxBearerLine(const clCloudDrive* drive) {
  const char* token = drive->GetAccessToken();
  if (!token || !*token) return std::string();
  return std::string("Authorization: Bearer ") + token;
}

std::string DropboxArgLine(const std::string& json) { return "Dropbox-API-Arg: " + json; }

std::wstring DropboxRpcHeaders(const clCloudDrive* drive) {
  return JoinDropboxHeaderLines({"Content-type: application/json", DropboxBearerLine(drive)});
}

std::string EscapeDropboxPath(const wchar_t* path) {
  char* escaped = JsEscapeString(path);
  if (!escaped) return std::string();
  std::string text = escaped;
  std::free(escaped);
  return text;
}

char* DropboxPost(clCloudDrive* drive, const CLOUD_ENDPOINT& host, const wchar_t* objectPath,
                  const std::wstring& headers, const void* body, DWORD length, DWORD* result) {
  if (headers.empty()) {
    *result = ERROR_INVALID_DATA;
    return nullptr;
  }
  clCloudJobHttpBuffer job;
  job.SetEndpoint(host);
  job.Verb = L"POST";
  job.ObjectPath = objectPath;
  // The job holds a pointer into headers, which lives for the whole call in which the job runs.
  job.Headers = headers.c_str();
  job.SetBody(body, length);
  return ExecuteHttpBufferJob(drive, &job, result);
}

char* DropboxPostText(clCloudDrive* drive, const CLOUD_ENDPOINT& host, const wchar_t* objectPath,
                      const std::wstring& headers, const std::string& body, DWORD* result) {
  return DropboxPost(drive, host, objectPath, headers, body.data(), DWORD(body.size()), result);
}

DWORD DropboxPostStatus(clCloudDrive* drive, const CLOUD_ENDPOINT& host, const wchar_t* objectPath,
                        const std::wstring& headers, const std::string& body) {
  if (headers.empty()) return ERROR_INVALID_DATA;
  clCloudJobHttpBuffer job;
  job.SetEndpoint(host);
  job.Verb = L"POST";
  job.ObjectPath = objectPath;
  job.Headers = headers.c_str();
  job.SetBody(body.data(), DWORD(body.size()));
  return ExecuteHttpStatusJob(drive, &job);
}
