// The signed-in Dropbox user: e-mail, account id and display name.
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>

namespace {

wchar_t* ReadDisplayName(const char* reply) {
  int name = JsonGetObject(reply, "name");
  if (name < 0) return nullptr;
  char* raw = JsonGetString(reply + name, "display_name");
  wchar_t* display = raw && *raw ? JsUnescapeUtf8String(raw) : nullptr;
  std::free(raw);
  return display;
}

}  // namespace

// The id names the account's files, so only a safe one is taken.
DWORD clDropboxDrive::GetAccountInfo() {
  DWORD result = 0;
  char* reply = DropboxPostText(this, GetCloudEndpoints().DropboxApi, L"/2/users/get_current_account",
                                DropboxRpcHeaders(this), "null", &result);
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  char* email = JsonGetString(reply, "email");
  char* accountId = JsonGetString(reply, "account_id");
  wchar_t* display = ReadDisplayName(reply);
  std::free(reply);
  bool stored =
      email && accountId && display && IsSafeCloudAccountId(accountId) && SetAccountInfo(email, accountId, display);
  if (!stored) ClearAccountInfo();
  std::free(email);
  std::free(accountId);
  std::free(display);
  return stored ? 0 : ERROR_INVALID_DATA;
}
