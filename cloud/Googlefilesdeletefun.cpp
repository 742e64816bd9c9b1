/*
 * Deletes Google Drive items by id, or by name within a parent folder, with one DELETE request run
 * through RetryAfterGoogleRefresh.
 */
#include "cloud/Googlefilesdeletefun.h"

#include "cloud/Clouddriveexecutil.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Googlefileslistfun.h"
#include "cloud/Googlerequestutil.h"

#include <cstdlib>

namespace {

constexpr DWORD kHttpOk = 200;
constexpr DWORD kHttpNoContent = 204;

DWORD SendDelete(clGoogleDrive* drive, const std::wstring& path) {
  std::wstring headers = BuildGoogleHeaders(GOOGLE_HEADERS::Json, drive->GetAccessToken());
  clCloudJobHttpBuffer job;
  job.SetEndpoint(GetCloudEndpoints().GoogleApi);
  job.Verb = L"DELETE";
  job.ObjectPath = path.c_str();
  job.Headers = headers.c_str();
  // The header text holding the token is wiped before any result is returned. A job failure
  // returns its own result; otherwise 200 and 204 give 0 and every other status gives 1.
  DWORD result = ExecuteCloudJob(drive, &job);
  WipeText(headers);
  if (result) return result;
  return job.StatusCode() == kHttpOk || job.StatusCode() == kHttpNoContent ? 0 : 1;
}

}  // namespace

// The service answers a deletion with 204; a repeated request after a
// renewal reports its own outcome, so a deletion that failed is not success.
DWORD DeleteGoogleFileById(clGoogleDrive* drive, const char* id) {
  std::wstring path = WidenAscii(std::string("/drive/v3/files/") + id);
  return RetryAfterGoogleRefresh(drive, [&] { return SendDelete(drive, path); });
}

DWORD DeleteGoogleFileByName(clGoogleDrive* drive, const char* parentId, const wchar_t* name) {
  DWORD result = 0;
  char* id = FindGoogleChildId(drive, parentId, name, GOOGLE_ITEM_KIND::Any, &result);
  // When no child of that name is found, 0 is returned and no request is sent.
  if (!id) return 0;
  result = DeleteGoogleFileById(drive, id);
  std::free(id);
  return result;
}
