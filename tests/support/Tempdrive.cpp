#include "tests/support/Tempdrive.h"

#include <vector>

namespace {

// $1 target folder, $2 link, $3 lock file, $4 "make" or "remove". Makes the
// link, first removing a dangling one there; removes it only while it still
// points at the target. Deletes itself when done, which is what the caller
// waits for.
const char kLinkScript[] =
    "exec 9>\"$3\"\n"
    "/usr/bin/flock 9\n"
    "if [ \"$4\" = remove ]; then\n"
    "  if [ \"$(/bin/readlink \"$2\")\" = \"$1\" ]; then /bin/rm -f \"$2\"; fi\n"
    "else\n"
    "  if [ -L \"$2\" ] && [ ! -e \"$2\" ]; then /bin/rm -f \"$2\"; fi\n"
    "  /bin/ln -sn \"$1\" \"$2\"\n"
    "fi\n"
    "/bin/rm -f \"$0\"\n";

// $1 folder, $2 where it moves, $3 the link's target. Deletes itself when
// done, which is what the caller waits for.
const char kSwapScript[] =
    "/bin/mv \"$1\" \"$2\" && /bin/ln -sn \"$3\" \"$1\"\n"
    "/bin/rm -f \"$0\"\n";

// Starts a Unix program of the host (Wine starts ELF files as they are). Wine
// hands back no usable process handle for such a program, so callers watch
// for its effect instead of waiting for its exit. What it leaves in the
// handle fields is whatever its stack held: closing those values closed
// other handles of the test (its standard output among them), so only
// handles that name the started process and thread are closed.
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
  if (pi.hThread && pi.dwThreadId != 0 && GetThreadId(pi.hThread) == pi.dwThreadId) CloseHandle(pi.hThread);
  if (pi.hProcess && pi.dwProcessId != 0 && GetProcessId(pi.hProcess) == pi.dwProcessId) CloseHandle(pi.hProcess);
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

// Runs the link script, written beside the drive's folder (not in it: the
// drive's contents are the test's), and waits until it has done its work.
bool RunLinkScript(const std::wstring& scriptPath, const std::string& target, const std::string& link,
                   const std::string& lock, const char* mode) {
  const std::string script = UnixPathOf(scriptPath);
  if (script.empty() || !WriteTestFile(scriptPath, kLinkScript)) return false;
  const bool started =
      StartHostProgram("/bin/sh", "sh \"" + script + "\" \"" + target + "\" \"" + link + "\" \"" + lock + "\" " + mode);
  const bool done = started && WaitFor([&] { return !Exists(scriptPath); });
  DeleteFileW(scriptPath.c_str());
  return done;
}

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
  // A run killed by a timeout leaves its links behind, and their folders may
  // be gone since: such a dangling link is taken back. A link whose target
  // exists is never touched, and the lock keeps two programs of the run from
  // taking back the same letter at once.
  lock_ = std::string(prefix) + "/tempdrive.lock";
  for (wchar_t letter = first; letter <= last && !letter_; ++letter) {
    if (letter == skip) continue;
    const wchar_t root[] = {letter, L':', L'\\', 0};
    if (GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) continue;
    const std::string link = std::string(prefix) + "/dosdevices/" + static_cast<char>(letter + 32) + ":";
    if (!RunLinkScript(ScriptPath(), target, link, lock_, "make")) continue;
    if (!WaitFor([&] { return Exists(ThroughDriveZ(link)); })) continue;
    if (!WaitFor([&] { return Exists(root + marker); })) continue;
    target_ = target;
    link_ = link;
    letter_ = letter;
  }
  DeleteFileW(folder_.Sub(marker).c_str());
}

TempDrive::~TempDrive() {
  if (link_.empty()) return;
  // Only our own link goes: once the folder is gone, another drive may have
  // taken the letter back.
  RunLinkScript(ScriptPath(), target_, link_, lock_, "remove");
}

TestFolderLink::TestFolderLink(const std::wstring& link, const std::wstring& target) {
  const size_t slash = link.rfind(L'\\');
  if (slash == std::wstring::npos) return;
  const std::wstring parent = link.substr(0, slash);
  const std::string unixParent = UnixPathOf(parent);
  target_ = target == L"." ? std::string(".") : UnixPathOf(target);
  if (unixParent.empty() || target_.empty()) return;
  link_ = unixParent + "/";
  for (wchar_t c : link.substr(slash + 1)) link_ += static_cast<char>(c);  // an ASCII name
  script_ = parent + L".link" + std::to_wstring(GetCurrentProcessId()) + L".sh";
  ok_ = Run("make") && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TestFolderLink::~TestFolderLink() {
  if (!link_.empty()) Run("remove");
}

bool TestFolderLink::Run(const char* mode) const {
  char prefix[1024];
  const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  if (n == 0 || n >= sizeof prefix) return false;
  return RunLinkScript(script_, target_, link_, std::string(prefix) + "/tempdrive.lock", mode);
}

bool SwapFolderForLinkOnHost(const std::wstring& folder, const std::wstring& movedTo, const std::wstring& target) {
  const std::wstring scriptPath = folder + L".swap" + std::to_wstring(GetCurrentProcessId()) + L".sh";
  const std::string script = UnixPathOf(scriptPath);
  const std::string from = UnixPathOf(folder);
  const std::string to = UnixPathOf(movedTo);
  const std::string linked = UnixPathOf(target);
  if (script.empty() || from.empty() || to.empty() || linked.empty() || !WriteTestFile(scriptPath, kSwapScript))
    return false;
  const bool started =
      StartHostProgram("/bin/sh", "sh \"" + script + "\" \"" + from + "\" \"" + to + "\" \"" + linked + "\"");
  const bool done = started && WaitFor([&] { return !Exists(scriptPath); });
  DeleteFileW(scriptPath.c_str());
  const DWORD link = GetFileAttributesW(folder.c_str());
  return done && Exists(movedTo) && link != INVALID_FILE_ATTRIBUTES && (link & FILE_ATTRIBUTE_REPARSE_POINT);
}
