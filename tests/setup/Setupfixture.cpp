/*
 * Builds a setup world for tests in a temporary folder: the special folders point into it, a fresh
 * key under HKEY_CURRENT_USER serves as the setup routines' registry root, and the processor and
 * WOW64 answers are set by the test. SetupWorld sets all of this up in its constructor and undoes
 * it in its destructor. JoinSetupWorld lets another process attach to an existing world's folders
 * and key. The remaining helpers read registry values strictly, turn Linux fixture paths into Wine
 * paths on Z:, test text against the ANSI code page, and save, clear and restore the system's
 * pending restart file operations around a test.
 */
#include "Setupfixture.h"

#include <shlobj.h>

#include "foundation/Platformutil.h"
#include "foundation/Winfolderutil.h"
#include "setup/core/Setupregutil.h"

namespace {

// Read by the probes below, so SetPlatform changes what the setup routines hear.
WORD g_architecture = PROCESSOR_ARCHITECTURE_AMD64;
bool g_wow64 = true;
WORD FakeArchitecture() { return g_architecture; }
bool FakeWow64() { return g_wow64; }
const setup::SETUP_PLATFORM_PROBES kFakeProbes = {FakeArchitecture, FakeWow64};

struct FOLDER {
  int Csidl;
  const wchar_t* Relative;
};
// Each special folder the routines ask for, mapped to a path under the world's root.
const FOLDER kFolders[] = {
    {CSIDL_APPDATA, L"AppData"},
    {CSIDL_PROGRAM_FILES, L"Program Files"},
    {CSIDL_PROGRAM_FILESX86, L"Program Files (x86)"},
    {CSIDL_COMMON_PROGRAMS, L"Common\\Programs"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, L"Common\\Desktop"},
    {CSIDL_COMMON_STARTUP, L"Common\\Startup"},
    {CSIDL_DESKTOPDIRECTORY, L"User\\Desktop"},
    {CSIDL_WINDOWS, L"Windows"},
    {CSIDL_SYSTEM, L"Windows\\System32"},
};
// Folders made up front: the parents of Common and User, both drivers folders and Windows\Temp.
const wchar_t* const kMadeFolders[] = {L"Common", L"User", L"Windows\\System32\\drivers", L"Windows\\SysWOW64\\drivers",
                                       L"Windows\\Temp"};

// Counts worlds in this process so each gets its own registry key.
int g_worldCount = 0;

// The setup routines ask both the setup probes and the application's platform
// detection (program files): both hear the world's processor.
void UsePlatform(WORD processorArchitecture, bool wow64) {
  g_architecture = processorArchitecture;
  g_wow64 = wow64;
  setup::SetSetupPlatformProbesForTest(&kFakeProbes);
  // Zero-filled, then set to Windows 10 with the world's processor.
  PLATFORM_STATE state = {};
  state.OsVersionCode = OS_WIN10;
  state.ProcessorCode = GetProcessorCode(processorArchitecture);
  state.Major = 10;
  SetPlatformStateForTest(state);
}

// Every special folder the setup routines use, pointed into the world.
void UseWorldFolders(const std::wstring& root) {
  for (const FOLDER& f : kFolders) SetSpecialFolderOverrideForTests(f.Csidl, root + L"\\" + f.Relative);
}

}  // namespace

SetupWorld::SetupWorld(WORD processorArchitecture, bool wow64) {
  UseWorldFolders(temp_.Path());
  for (const wchar_t* folder : kMadeFolders) {
    SHCreateDirectoryExW(nullptr, temp_.Sub(folder).c_str(), nullptr);
  }
  for (const FOLDER& f : kFolders) {
    if (f.Csidl != CSIDL_APPDATA && f.Csidl != CSIDL_PROGRAM_FILES && f.Csidl != CSIDL_PROGRAM_FILESX86) {
      SHCreateDirectoryExW(nullptr, temp_.Sub(f.Relative).c_str(), nullptr);
    }
  }
  CreateDirectoryW(temp_.Sub(L"AppData").c_str(), nullptr);
  CreateDirectoryW(temp_.Sub(L"Program Files").c_str(), nullptr);
  CreateDirectoryW(temp_.Sub(L"Program Files (x86)").c_str(), nullptr);
  SetPlatform(processorArchitecture, wow64);
  // Process id plus count keeps keys apart across processes and successive worlds; the third world
  // of process 4120 ends in "4120_3".
  machinePath_ =
      L"Software\\BBSetupTests\\" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++g_worldCount);
  RegCreateKeyExW(HKEY_CURRENT_USER, machinePath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine_, nullptr);
  // Every registry access of the setup routines now goes under this key.
  setup::SetSetupRegistryRootForTest(machine_);
}

SetupWorld::~SetupWorld() {
  // The root is cleared before its handle is closed, so the routines never hold a closed key;
  // RegDeleteTreeW then removes all values written.
  setup::SetSetupRegistryRootForTest(nullptr);
  if (machine_) RegCloseKey(machine_);
  RegDeleteTreeW(HKEY_CURRENT_USER, machinePath_.c_str());
  setup::SetSetupPlatformProbesForTest(nullptr);
  ResetPlatformStateForTest();
  // An empty path ends each folder override.
  for (const FOLDER& f : kFolders) SetSpecialFolderOverrideForTests(f.Csidl, std::wstring());
}

void SetupWorld::SetPlatform(WORD processorArchitecture, bool wow64) { UsePlatform(processorArchitecture, wow64); }

// Returns false with nothing changed when the key cannot be opened; the platform is fixed at AMD64
// with WOW64.
bool JoinSetupWorld(const std::wstring& root, const std::wstring& machinePath) {
  HKEY machine = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, machinePath.c_str(), 0, KEY_ALL_ACCESS, &machine) != ERROR_SUCCESS) return false;
  UseWorldFolders(root);
  UsePlatform(PROCESSOR_ARCHITECTURE_AMD64, true);
  setup::SetSetupRegistryRootForTest(machine);  // open for the rest of the process
  return true;
}

// Both program files folders point to the same place, created with its parents.
void UseWorldProgramFiles(const std::wstring& folder) {
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, folder);
  SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, folder);
}

bool IsOutsideAnsiCodePage(const std::wstring& text) {
  // Under UTF-8 as the ANSI code page no text is outside.
  if (GetACP() == CP_UTF8) return false;  // holds every character
  BOOL usedDefault = FALSE;
  char buffer[1024];
  // WC_NO_BEST_FIT_CHARS stops a lookalike substitute from hiding an unmapped character, so
  // usedDefault reports it.
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), buffer,
                                   sizeof(buffer), nullptr, &usedDefault);
  // A failed conversion also counts as outside, for example text needing more than the 1024 bytes
  // of buffer.
  return length <= 0 || usedDefault;
}

// "/tmp/fx" becomes "Z:\tmp\fx".
std::wstring LinuxPathInWine(const std::wstring& linuxPath) {
  std::wstring p = L"Z:" + linuxPath;
  for (wchar_t& c : p) {
    if (c == L'/') c = L'\\';
  }
  return p;
}

std::wstring SetupFixturePath(const std::wstring& sub) {
  return LinuxPathInWine(std::wstring(BB_SETUP_FIXTURE) + L"/" + sub);
}

bool ReadRegText(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* text) {
  wchar_t buffer[1024] = {};
  // One wchar_t is kept back, so the zeroed buffer always ends in a null.
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  // RRF_NOEXPAND and the REG_SZ check accept only a plain string value.
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // Stored with its terminating null: the data ends in one.
  if (bytes < sizeof(wchar_t) || buffer[bytes / sizeof(wchar_t) - 1] != 0) return false;
  *text = buffer;
  return true;
}

bool ReadRegNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* number) {
  DWORD bytes = sizeof(*number);
  DWORD type = 0;
  // bytes holds 4, so a value larger than a DWORD fails the read; any type but REG_DWORD is
  // refused.
  return RegGetValueW(root, key.c_str(), name, RRF_RT_ANY, &type, number, &bytes) == ERROR_SUCCESS && type == REG_DWORD;
}

bool RegKeyExists(HKEY root, const std::wstring& key) {
  HKEY h = nullptr;
  // Opened only to prove the key is there, then closed at once.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

namespace {

const wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Session Manager's list of file renames and deletes carried out at the next restart.
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

void SetPendingRestartOperations(const std::vector<BYTE>& value) {
  HKEY key = nullptr;
  // Silently does nothing if the key cannot be opened for writing.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  // An empty value deletes the entry rather than writing an empty list.
  if (value.empty()) {
    RegDeleteValueW(key, kPendingValue);
  } else {
    RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ, value.data(), static_cast<DWORD>(value.size()));
  }
  RegCloseKey(key);
}

}  // namespace

std::vector<BYTE> PendingRestartOperations() {
  // 256 KiB of room; a missing value or a failed read gives an empty vector.
  std::vector<BYTE> data(256 * 1024);
  DWORD size = static_cast<DWORD>(data.size());
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ, nullptr, data.data(),
                   &size) != ERROR_SUCCESS) {
    return std::vector<BYTE>();
  }
  // Trimmed to the bytes actually read.
  data.resize(size);
  return data;
}

std::vector<std::wstring> PendingRestartDeletes() {
  const std::vector<BYTE> data = PendingRestartOperations();
  const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  // Pairs of names, each ended by a null: the source, then the target (empty to delete).
  std::vector<std::wstring> deletes;
  auto next = [&](size_t* at, std::wstring* name) {
    const size_t end = text.find(L'\0', *at);
    if (end == std::wstring::npos) return false;
    *name = text.substr(*at, end - *at);
    *at = end + 1;
    return true;
  };
  size_t at = 0;
  std::wstring source, target;
  // Stops at the empty name that ends the list, or where a name has no null.
  while (at < text.size() && text[at] && next(&at, &source) && next(&at, &target)) {
    // A non-empty target is a rename, not a delete.
    if (!target.empty()) continue;
    if (source.compare(0, 4, L"\\??\\") == 0) source = source.substr(4);
    deletes.push_back(source);
  }
  return deletes;
}

SavedRestartOperations::SavedRestartOperations() : before_(PendingRestartOperations()) {
  // The pending list is saved, then cleared so the test sees only its own entries.
  SetPendingRestartOperations(std::vector<BYTE>());
}

// Puts back the saved list; if there was none, before_ is empty and the value is deleted.
SavedRestartOperations::~SavedRestartOperations() { SetPendingRestartOperations(before_); }
