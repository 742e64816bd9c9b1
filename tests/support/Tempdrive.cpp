#include "tests/support/Tempdrive.h"

#include <vector>

namespace {

// Starts a Unix program of the host (Wine starts ELF files as they are). Wine
// hands back no usable process handle for such a program, so callers watch
// for its effect instead of waiting for its exit.
bool StartHostProgram(const char* program, const std::string& commandLine) {
  std::string windowsPath = std::string("Z:") + program;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  std::vector<char> cmd(commandLine.begin(), commandLine.end());
  cmd.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(windowsPath.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

template <typename Condition>
bool WaitFor(Condition done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(25);
  }
  return done();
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

// The Unix path as Windows sees it through drive Z:.
std::wstring ThroughDriveZ(const std::string& unixPath) {
  std::wstring out = L"Z:";
  for (char c : unixPath) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TempDrive::TempDrive(wchar_t first, wchar_t last, wchar_t skip) {
  char prefix[1024];
  const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  const std::string target = UnixPathOf(folder_.Path());
  if (n == 0 || n >= sizeof prefix || target.empty()) return;
  // A marker in the folder tells our link from one another test program made
  // at the same moment: test programs run side by side in one prefix.
  const std::wstring marker = L"tempdrive." + std::to_wstring(GetCurrentProcessId());
  if (!WriteTestFile(folder_.Sub(marker), "")) return;
  for (wchar_t letter = first; letter <= last && !letter_; ++letter) {
    if (letter == skip) continue;
    const wchar_t root[] = {letter, L':', L'\\', 0};
    if (GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) continue;
    const std::string link = std::string(prefix) + "/dosdevices/" + static_cast<char>(letter + 32) + ":";
    // "ln" never replaces a link that is already there.
    if (!StartHostProgram("/bin/ln", "ln -sn \"" + target + "\" \"" + link + "\"")) break;
    if (!WaitFor([&] { return Exists(ThroughDriveZ(link)); })) continue;
    if (!WaitFor([&] { return Exists(root + marker); })) continue;
    link_ = link;
    letter_ = letter;
  }
  DeleteFileW(folder_.Sub(marker).c_str());
}

TempDrive::~TempDrive() {
  if (link_.empty()) return;
  if (StartHostProgram("/bin/rm", "rm -f \"" + link_ + "\"")) WaitFor([&] { return !Exists(ThroughDriveZ(link_)); });
}
