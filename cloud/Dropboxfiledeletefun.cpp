// Deletion of a Dropbox item; an item that cannot be found is left alone.
#include "cloud/Dropboxfilepropertyfun.h"
#include "cloud/Dropboxrequestutil.h"

#include <cstdlib>

DWORD clDropboxDrive::DeleteItem(const wchar_t* path) {
  if (EscapeDropboxPath(path).empty()) return ERROR_INSUFFICIENT_BUFFER;  // never the whole account
  DWORD result = 0;
  char* metadata = RequestDropboxMetadata(this, path, &result);
  if (!metadata) return 0;
  std::free(metadata);
  return DropboxPostStatus(this, GetCloudEndpoints().DropboxApi, L"/2/files/delete_v2", DropboxRpcHeaders(this),
                           "{\"path\": \"" + EscapeDropboxPath(path) + "\"}");
}
