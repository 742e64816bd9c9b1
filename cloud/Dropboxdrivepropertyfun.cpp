// Space of the Dropbox account.
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>

// Either output may be null; both are written only once the reply holds the used count and the
// allocated count, so a partial reply leaves them untouched and returns ERROR_INVALID_DATA.
DWORD clDropboxDrive::GetSpaceUsage(uint64_t* allocated, uint64_t* used) {
  DWORD result = 0;
  char* reply = DropboxPostText(this, GetCloudEndpoints().DropboxApi, L"/2/users/get_space_usage",
                                DropboxRpcHeaders(this), "null", &result);
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  uint64_t usedBytes = 0;
  uint64_t allocatedBytes = 0;
  int allocation = JsonGetObject(reply, "allocation");
  // The allocated count is read inside the allocation object, found at its offset in the reply,
  // not at the reply's top level.
  bool complete = JsonGetUInt64(reply, "used", &usedBytes) && allocation >= 0 &&
                  JsonGetUInt64(reply + allocation, "allocated", &allocatedBytes);
  std::free(reply);
  if (!complete) return ERROR_INVALID_DATA;
  if (used) *used = usedBytes;
  if (allocated) *allocated = allocatedBytes;
  return 0;
}
