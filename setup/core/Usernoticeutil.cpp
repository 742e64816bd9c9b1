/*
 * Takes the installer's current directory as the setup folder and picks a user notice page in
 * three steps. It first tries the language's page in that folder's User Notice subfolder, then the
 * page WriteUserNotice produces, then the English page path, which is returned even when it does
 * not exist.
 */
#include "setup/core/Usernoticeutil.h"

#include <windows.h>

#include <vector>

#include "setup/core/Payloadutil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuppathutil.h"

namespace setup {

namespace {

std::wstring PageBesideSetup(const std::wstring& setupFolder, int lcid) {
  return AddTrailingBackslash(setupFolder) + L"User Notice\\Introduction_" + GetLangCodeOfLcid(lcid) + L".html";
}

}  // namespace

std::wstring GetSetupFolder() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (!length) return std::wstring();
  // The first call returned the size including the terminator, so the buffer has one element to
  // spare.
  std::vector<wchar_t> buffer(length + 1, L'\0');
  DWORD copied = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A directory changed in between to a longer one reports a length, not a copy.
  if (!copied || copied >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), copied);
}

std::wstring ChooseUserNoticePage(const std::wstring& setupFolder, int lcid) {
  std::wstring page = PageBesideSetup(setupFolder, lcid);
  if (PathExists(page)) return page;
  page = WriteUserNotice(lcid);
  if (!page.empty() && PathExists(page)) return page;
  return PageBesideSetup(setupFolder, SETUP_ENGLISH_LCID);
}

}  // namespace setup
