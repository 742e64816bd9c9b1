#include "tests/support/Tempdrive.h"

#include <vector>

namespace {

// Runs a Unix program of the host (Wine starts ELF files as they are) and
// answers its exit code, or -1 when it could not run.
int RunHostProgram(const char* program, const std::string& commandLine) {
  std::string windowsPath = std::string("Z:") + program;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  std::vector<char> cmd(commandLine.begin(), commandLine.end());
  cmd.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(windowsPath.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  DWORD code = 1;
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &code))
    code = 1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

std::string UnixPathOf(const std::wstring& path) {
  typedef char*(CDECL * UnixNameFn)(LPCWSTR);
  const auto fn = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return std::string();
  char* unixName = fn(path.c_str());
  if (!unixName) return std::string();
  std::string out = unixName;
  HeapFree(GetProcessHeap(), 0, unixName);
  return out;
}

}  // namespace

TempDrive::TempDrive() {
  char prefix[1024];
  const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  const std::string target = UnixPathOf(folder_.Path());
  if (n == 0 || n >= sizeof prefix || target.empty()) return;
  // Test programs run side by side in one prefix: take the first letter that
  // is free, and let "ln" (which never replaces a link) settle any race.
  for (wchar_t letter = L'P'; letter <= L'Y'; ++letter) {
    const wchar_t root[] = {letter, L':', L'\\', 0};
    if (GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) continue;
    const std::string link = std::string(prefix) + "/dosdevices/" + static_cast<char>(letter + 32) + ":";
    if (RunHostProgram("/bin/ln", "ln -sn \"" + target + "\" \"" + link + "\"") != 0) continue;
    link_ = link;
    letter_ = letter;
    return;
  }
}

TempDrive::~TempDrive() {
  if (!link_.empty()) RunHostProgram("/bin/rm", "rm -f \"" + link_ + "\"");
}
