/*
 * Builds the reply pages the sign-in listener sends to the browser, each as a new malloc'd,
 * null-terminated copy. The drive's kind picks the page: the Dropbox page is read from a file in
 * the program's folder, or is a built-in line when that file is unreadable or empty; the Google
 * page is built in.
 */
#include "cloud/Cloudsigninpage.h"

#include "cloud/Clclouddrive.h"
#include "foundation/Fileutil.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kDropboxPageFile[] = L"success_dropbox_cht.htm";
const char kDropboxPageFallback[] = "Success! Backup Brelt is connected to your Dropbox";
const char kGooglePage[] =
    "<html><head><meta http-equiv=\"refresh\" content=\"10;url=https://www.google.com/drive/\"></head>"
    "<body>Please return to the app.</body></html>";

// Adds the terminator, so file bytes with no null at their end become a usable C text; null when
// malloc fails.
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// The page file sits beside the program; the current folder is wherever the
// program was started from and may hold anyone's file.
std::wstring ProgramFolderFile(const wchar_t* name) {
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  // A result of zero is a failure, and a result of MAX_PATH means the path was cut, so no page
  // path is built.
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  std::wstring path(module, n);
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::wstring();
  return path.substr(0, slash + 1) + name;
}

}  // namespace

char* GetDropboxSignInPage() {
  std::vector<BYTE> bytes;
  std::wstring path = ProgramFolderFile(kDropboxPageFile);
  if (path.empty() || ReadFileToVector(path.c_str(), bytes) != 0 || bytes.empty()) {
    return CopyText(kDropboxPageFallback, std::strlen(kDropboxPageFallback));
  }
  return CopyText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

char* GetGoogleSignInPage() { return CopyText(kGooglePage, std::strlen(kGooglePage)); }

// A null drive, or a drive of neither kind, gives null.
char* GetSignInReplyPage(const clCloudDrive* drive) {
  if (!drive) return nullptr;
  if (drive->IsKindOf("clDropboxDrive")) return GetDropboxSignInPage();
  if (drive->IsKindOf("clGoogleDrive")) return GetGoogleSignInPage();
  return nullptr;
}
