#include "foundation/Shellopenutil.h"

#include <shellapi.h>

namespace {

SHELL_OPEN_FUNCTION gShellOpenForTests = nullptr;

// The error of a failed start: the last error, or the shell's own code
// where the shell set none (its low codes are the Windows errors of the
// same numbers; the others mean that no program takes the file).
DWORD ShellStartError(const SHELLEXECUTEINFOW& info) {
  const DWORD last = GetLastError();
  if (last) return last;
  const UINT_PTR code = reinterpret_cast<UINT_PTR>(info.hInstApp);
  if (code == SE_ERR_FNF || code == SE_ERR_PNF || code == SE_ERR_ACCESSDENIED || code == SE_ERR_OOM) {
    return static_cast<DWORD>(code);
  }
  return ERROR_NO_ASSOCIATION;
}

}  // namespace

DWORD ShellOpenPath(HWND owner, const std::wstring& path, const std::wstring& folder, int show) {
  if (gShellOpenForTests) return gShellOpenForTests(owner, path, folder, show);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = owner;
  info.lpVerb = L"open";
  info.lpFile = path.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = show;
  SetLastError(0);
  if (ShellExecuteExW(&info)) return 0;
  return ShellStartError(info);
}

void SetShellOpenFunctionForTests(SHELL_OPEN_FUNCTION function) { gShellOpenForTests = function; }
