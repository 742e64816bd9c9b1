// Kernel, NT and shell library tables: loaders, wrappers, and their missing paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Kernel32dllfun.h"
#include "foundation/Ntdlldllfun.h"
#include "foundation/Platformutil.h"
#include "foundation/Shell32dllfun.h"
#include "tests/support/Windowwait.h"

namespace {

// A library name that never loads, used to drive the loaders and wrappers down their
// missing-library paths.
const char* const kMissingLibrary = "bb_no_such_library.dll";

// Every test leaves the real tables behind (loaded as detection loads them).
class SystemTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  // Platform state is reset before DetectPlatform, so detection runs again and reloads the tables
  // the way it normally does.
  void TearDown() override {
    ResetAll();
    ResetPlatformStateForTest();
    DetectPlatform();
  }
  // Resets all three tables, so each test starts with none loaded.
  static void ResetAll() {
    ResetKernel32ApiTableForTest();
    ResetShell32ApiTableForTest();
    ResetNtDllApiTableForTest();
  }
};

// A fresh folder under the temp folder, removed again at the end.
class TempFolder {
 public:
  // The name joins the process id and a per-process counter, so folders from parallel test
  // processes, or several TempFolders in one test, get different names.
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"bb_dllfun_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  // Deletes the files directly inside the folder, first clearing their attributes so hidden or
  // read-only ones can go. It also removes the subfolders it finds, skipping . and .., and then
  // removes the folder itself.
  ~TempFolder() {
    const std::wstring pattern = path_ + L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring item = path_ + L"\\" + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..")) RemoveDirectoryW(item.c_str());
        } else {
          SetFileAttributesW(item.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(item.c_str());
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring Path(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
  static int counter_;
};
int TempFolder::counter_ = 0;

// Exercises the kernel file wrappers on real files: create a folder, a file in
// it, mark it hidden, read the attributes back.
void ExpectKernelFileWrappersWork() {
  TempFolder temp;
  const std::wstring folder = temp.Path(L"sub");
  // An ASSERT here returns from this helper only, failing the test and leaving the temp folder to
  // the destructor.
  ASSERT_TRUE(DynCreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring file = folder + L"\\a.txt";
  HANDLE handle =
      DynCreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  // Setting HIDDEN and reading it back checks the set and get wrappers against each other on a
  // real file.
  ASSERT_TRUE(DynSetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(DynGetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(DynGetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  char narrow[MAX_PATH];
  // The narrow wrapper needs the path in the ANSI code page.
  WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, narrow, MAX_PATH, nullptr, nullptr);
  handle = DynCreateFileA(narrow, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  // Attributes are reset before deleting, and the subfolder is removed once it is empty.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
}

// Looks up a kernel32 export and casts it, through a plain function pointer type, to the type of a
// table slot so the two can be compared.
template <typename F>
F KernelExport(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// ---- Kernel32 ----

TEST_F(SystemTablesTest, NtKernelLoaderResolvesEveryEntryFromKernel32) {
  // The NT loader fills every slot from kernel32 and loads no Unicode layer.
  ASSERT_TRUE(LoadKernel32ApiTableNt());
  const KERNEL32_API_TABLE* table = GetKernel32ApiTableForTest();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->hKernel32, nullptr);
  EXPECT_EQ(table->hUnicows, nullptr);
  EXPECT_EQ(table->pCreateFileW, KernelExport<decltype(table->pCreateFileW)>("CreateFileW"));
  EXPECT_EQ(table->pCreateFileA, KernelExport<decltype(table->pCreateFileA)>("CreateFileA"));
  EXPECT_NE(table->pGetNativeSystemInfo, nullptr);
  EXPECT_NE(table->pCreateDirectoryW, nullptr);
  EXPECT_NE(table->pSetFileAttributesW, nullptr);
  EXPECT_NE(table->pGetFileAttributesW, nullptr);
  ExpectKernelFileWrappersWork();

  SYSTEM_INFO info = {};
  EXPECT_TRUE(DynGetNativeSystemInfo(&info));
  // The expected architecture assumes the tests run on an x64 machine.
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  // A second load keeps the same table.
  EXPECT_TRUE(LoadKernel32ApiTable9x());
  EXPECT_EQ(GetKernel32ApiTableForTest(), table);
}

TEST_F(SystemTablesTest, OlderFamilyKernelLoaderWithoutUnicowsTakesWideEntriesFromKernel32) {
  // Kernel32 loads as usual, but the Unicode layer does not. The older-family loader then takes
  // the wide entries from kernel32 and leaves GetNativeSystemInfo unresolved.
  ResetKernel32ApiTableForTest(nullptr, kMissingLibrary);
  ASSERT_TRUE(LoadKernel32ApiTable9x());
  const KERNEL32_API_TABLE* table = GetKernel32ApiTableForTest();
  EXPECT_EQ(table->hUnicows, nullptr);
  EXPECT_EQ(table->pCreateFileW, KernelExport<decltype(table->pCreateFileW)>("CreateFileW"));
  EXPECT_EQ(table->pGetNativeSystemInfo, nullptr);

  SYSTEM_INFO info;
  // Filled with 0xAB so the check below shows the failing wrapper wrote nothing to info.
  memset(&info, 0xAB, sizeof(info));
  SetLastError(0);
  EXPECT_FALSE(DynGetNativeSystemInfo(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(info.wProcessorArchitecture, 0xABAB);  // untouched
}

TEST_F(SystemTablesTest, OlderFamilyKernelLoaderTakesWideEntriesFromTheUnicodeLayer) {
  // ntdll stands in for a Unicode layer that exports none of the wide file
  // functions: the wide slots come from it alone, so they stay empty and the
  // wrappers use their static imports.
  ResetKernel32ApiTableForTest(nullptr, "ntdll.dll");
  ASSERT_TRUE(LoadKernel32ApiTable9x());
  const KERNEL32_API_TABLE* table = GetKernel32ApiTableForTest();
  // The module the loader used as its Unicode layer is ntdll itself.
  EXPECT_EQ(table->hUnicows, GetModuleHandleA("ntdll.dll"));
  EXPECT_EQ(table->pCreateFileW, nullptr);
  EXPECT_EQ(table->pGetFileAttributesW, nullptr);
  EXPECT_NE(table->pCreateFileA, nullptr);  // narrow entries always from Kernel32
  ExpectKernelFileWrappersWork();
}

// A kernel32 that does not load makes the first load fail but still leaves an empty table, which a
// second load accepts. The file wrappers then use static imports, and the native-info wrapper
// fails.
TEST_F(SystemTablesTest, MissingKernel32LeavesAnEmptyTableAndStaticFallbacks) {
  ResetKernel32ApiTableForTest(kMissingLibrary);
  EXPECT_FALSE(LoadKernel32ApiTableNt());
  const KERNEL32_API_TABLE* table = GetKernel32ApiTableForTest();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->hKernel32, nullptr);
  EXPECT_EQ(table->pCreateFileW, nullptr);
  EXPECT_TRUE(LoadKernel32ApiTableNt());  // the empty table counts as loaded
  ExpectKernelFileWrappersWork();
  SYSTEM_INFO info = {};
  EXPECT_FALSE(DynGetNativeSystemInfo(&info));
}

// With no table loaded at all, the file wrappers still work and the native-info wrapper fails with
// ERROR_MOD_NOT_FOUND.
TEST_F(SystemTablesTest, KernelWrappersBeforeAnyLoad) {
  ExpectKernelFileWrappersWork();
  SYSTEM_INFO info = {};
  SetLastError(0);
  EXPECT_FALSE(DynGetNativeSystemInfo(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

int g_FakeCreateFileCalls;
// Checks that every argument arrives unchanged and answers a marker handle, which the test expects
// the wrapper to return as it is.
HANDLE WINAPI FakeCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  ++g_FakeCreateFileCalls;
  EXPECT_STREQ(path, L"X:\\fake");
  EXPECT_EQ(access, static_cast<DWORD>(GENERIC_READ));
  EXPECT_EQ(share, static_cast<DWORD>(FILE_SHARE_READ));
  EXPECT_EQ(security, nullptr);
  EXPECT_EQ(disposition, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS));
  EXPECT_EQ(templateFile, nullptr);
  return reinterpret_cast<HANDLE>(0x1234);
}

TEST_F(SystemTablesTest, KernelWrapperPassesArgumentsToTheTableEntry) {
  // A table with only pCreateFileW filled, so the wrapper's call can reach nothing but the fake.
  InstallEmptyKernel32ApiTableForTest()->pCreateFileW = &FakeCreateFileW;
  g_FakeCreateFileCalls = 0;
  HANDLE handle = DynCreateFileW(L"X:\\fake", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_EQ(handle, reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(g_FakeCreateFileCalls, 1);
}

// ---- ntdll ----

TEST_F(SystemTablesTest, NtVersionNumbersFromNtdll) {
  // Calling the wrapper on the real ntdll loads its table. The build must fit in 16 bits, so any
  // flag bits above them are gone.
  DWORD major = 0, minor = 0, build = 0;
  DynRtlGetNtVersionNumbers(&major, &minor, &build);
  EXPECT_GE(major, 6u);
  EXPECT_LE(build, 0xFFFFu);
  EXPECT_NE(GetNtDllApiTableForTest(), nullptr);
}

void WINAPI FakeNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  *major = 10;
  *minor = 0;
  *build = 0xF0004A65;  // the high bits mark a free build
}

TEST_F(SystemTablesTest, NtVersionBuildKeepsItsLow16Bits) {
  InstallEmptyNtDllApiTableForTest()->pRtlGetNtVersionNumbers = &FakeNtVersionNumbers;
  // minor starts at 7 so the 0 checked below shows it was written.
  DWORD major = 0, minor = 7, build = 0;
  DynRtlGetNtVersionNumbers(&major, &minor, &build);
  EXPECT_EQ(major, 10u);
  EXPECT_EQ(minor, 0u);
  // Only the low 16 bits survive: 0xF0004A65 becomes 0x4A65.
  EXPECT_EQ(build, 0x4A65u);
}

// A missing library or a missing entry both zero all three outputs, preset to 9 here, and set the
// matching last error.
TEST_F(SystemTablesTest, NtVersionNumbersAreZeroWhenNtdllOrItsEntryIsMissing) {
  struct {
    const char* name;
    bool emptyTable;
    DWORD error;
  } cases[] = {
      {kMissingLibrary, false, ERROR_MOD_NOT_FOUND},
      {nullptr, true, ERROR_PROC_NOT_FOUND},
  };
  for (const auto& c : cases) {
    ResetNtDllApiTableForTest(c.name);
    if (c.emptyTable) InstallEmptyNtDllApiTableForTest();
    DWORD major = 9, minor = 9, build = 9;
    SetLastError(0);
    DynRtlGetNtVersionNumbers(&major, &minor, &build);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(build, 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Unlike the kernel32 table, a failed ntdll load keeps no table, so after a reset to the default
// name the next load succeeds.
TEST_F(SystemTablesTest, FailedNtdllLoadKeepsNoTableSoTheNextCallTriesAgain) {
  ResetNtDllApiTableForTest(kMissingLibrary);
  EXPECT_FALSE(LoadNtDllApiTable());
  EXPECT_EQ(GetNtDllApiTableForTest(), nullptr);
  ResetNtDllApiTableForTest();
  EXPECT_TRUE(LoadNtDllApiTable());
  EXPECT_NE(GetNtDllApiTableForTest()->pRtlGetNtVersionNumbers, nullptr);
}

// ---- Shell32 ----

TEST_F(SystemTablesTest, NtShellLoaderResolvesTheWrappedEntries) {
  // The NT shell loader loads no Unicode layer and resolves every wrapped entry, and a second load
  // keeps the same table.
  ASSERT_TRUE(LoadShell32ApiTableNt());
  const SHELL32_API_TABLE* table = GetShell32ApiTableForTest();
  EXPECT_NE(table->hShell32, nullptr);
  EXPECT_EQ(table->hUnicows, nullptr);
  EXPECT_NE(table->pSHChangeNotifyRegister, nullptr);
  EXPECT_NE(table->pSHChangeNotifyDeregister, nullptr);
  EXPECT_NE(table->pSHGetSpecialFolderLocation, nullptr);
  EXPECT_NE(table->pSHGetPathFromIDListA, nullptr);
  EXPECT_NE(table->pSHGetPathFromIDListW, nullptr);
  EXPECT_NE(table->pSHCreateDirectoryExW, nullptr);
  EXPECT_NE(table->pSHGetFileInfoA, nullptr);
  EXPECT_TRUE(LoadShell32ApiTableNt());
  EXPECT_EQ(GetShell32ApiTableForTest(), table);
}

TEST_F(SystemTablesTest, ShellLoadersFillEachSlotFromTheFirstModuleThatExportsIt) {
  // comctl32 stands in for a "Shell32" that exports none of the entries.
  const FARPROC real = GetProcAddress(LoadLibraryA("shell32.dll"), "SHCreateDirectoryExW");
  // Reads the SHCreateDirectoryExW slot of the current table as a FARPROC so it compares directly
  // with real.
  auto slot = [] {
    return reinterpret_cast<FARPROC>(
        reinterpret_cast<void (*)(void)>(GetShell32ApiTableForTest()->pSHCreateDirectoryExW));
  };

  // Older family: the Unicode layer is asked first.
  ResetShell32ApiTableForTest("comctl32.dll", kMissingLibrary, "shell32.dll");
  ASSERT_TRUE(LoadShell32ApiTable9x());
  EXPECT_EQ(slot(), real);

  // NT family: no Unicode layer, so nothing fills the slot...
  ResetShell32ApiTableForTest("comctl32.dll", kMissingLibrary);
  ASSERT_TRUE(LoadShell32ApiTableNt());
  EXPECT_EQ(slot(), nullptr);
  EXPECT_EQ(GetShell32ApiTableForTest()->hShFolder, nullptr);

  // ...unless the second module exports the name.
  ResetShell32ApiTableForTest("comctl32.dll", "shell32.dll");
  ASSERT_TRUE(LoadShell32ApiTableNt());
  EXPECT_EQ(slot(), real);
}

// The Windows folder's PIDL must turn into the same path as GetWindowsDirectory, compared without
// case. The path helpers return buffers released with free, the PIDL is released with
// CoTaskMemFree, and a null PIDL gives null.
TEST_F(SystemTablesTest, ShellFolderPathThroughTheWrappers) {
  ASSERT_TRUE(LoadShell32ApiTableNt());
  PIDLIST_ABSOLUTE pidl = nullptr;
  ASSERT_EQ(DynSHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &pidl), S_OK);
  wchar_t* wide = GetPathFromIDListW(pidl);
  char* narrow = GetPathFromIDListA(pidl);
  wchar_t expectedWide[MAX_PATH];
  char expectedNarrow[MAX_PATH];
  GetWindowsDirectoryW(expectedWide, MAX_PATH);
  GetWindowsDirectoryA(expectedNarrow, MAX_PATH);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(_wcsicmp(wide, expectedWide), 0) << wide;
  EXPECT_EQ(_stricmp(narrow, expectedNarrow), 0) << narrow;
  EXPECT_EQ(GetDriveLetterOfIDList(&pidl), 0);  // not a drive root
  free(wide);
  free(narrow);
  CoTaskMemFree(pidl);
  EXPECT_EQ(GetPathFromIDListA(nullptr), nullptr);
  EXPECT_EQ(GetPathFromIDListW(nullptr), nullptr);
}

TEST_F(SystemTablesTest, ShellCreatesAFolderChain) {
  ASSERT_TRUE(LoadShell32ApiTableNt());
  TempFolder temp;
  const std::wstring deep = temp.Path(L"a\\b");
  // SHCreateDirectoryExW makes both missing levels. Removal goes deepest first because
  // RemoveDirectoryW removes only empty folders.
  EXPECT_EQ(DynSHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(DynGetFileAttributesW(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  RemoveDirectoryW(deep.c_str());
  RemoveDirectoryW(temp.Path(L"a").c_str());
}

// Calls of each shell wrapper with what it answers when its entry is missing.
struct ShellCase {
  const char* name;
  // Each lambda answers true when its wrapper returned the failure value listed for a missing
  // entry.
  bool (*callAnswersFailure)();
};
const ShellCase kShellCases[] = {
    {"SHChangeNotifyRegister",
     [] {
       SHChangeNotifyEntry entry = {nullptr, TRUE};
       return DynSHChangeNotifyRegister(nullptr, SHCNRF_ShellLevel, SHCNE_ALLEVENTS, WM_APP, 1, &entry) == 0;
     }},
    {"SHChangeNotifyDeregister", [] { return DynSHChangeNotifyDeregister(5) == FALSE; }},
    {"SHGetSpecialFolderLocation",
     [] {
       PIDLIST_ABSOLUTE pidl = nullptr;
       // The location wrapper answers -1 and must leave the PIDL null.
       return DynSHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &pidl) == -1 && pidl == nullptr;
     }},
    {"SHGetPathFromIDListA",
     [] {
       char path[MAX_PATH] = {};
       // A zeroed buffer serves as both the PIDL and the output path, and the wrapper answers
       // FALSE with no shell entry to call.
       return DynSHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(path), path) == FALSE;
     }},
    {"SHGetPathFromIDListW",
     [] {
       wchar_t path[MAX_PATH] = {};
       return DynSHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(path), path) == FALSE;
     }},
    {"SHCreateDirectoryExW",
     [] { return DynSHCreateDirectoryExW(nullptr, L"C:\\bb_never_made\\x", nullptr) == static_cast<int>(E_FAIL); }},
};

TEST_F(SystemTablesTest, ShellWrappersAnswerTheirFailureValuesWithALastError) {
  struct {
    const char* shell32;
    bool emptyTable;
    DWORD error;
  } setups[] = {
      {kMissingLibrary, false, ERROR_MOD_NOT_FOUND},  // Shell32 does not load: no table
      {nullptr, true, ERROR_PROC_NOT_FOUND},          // table without the entries
  };
  // A Shell32 that does not load makes the NT loader fail and keeps no table. The empty table, by
  // contrast, lacks every entry.
  for (const auto& setup : setups) {
    ResetShell32ApiTableForTest(setup.shell32);
    if (setup.emptyTable)
      InstallEmptyShell32ApiTableForTest();
    else
      EXPECT_FALSE(LoadShell32ApiTableNt());
    for (const ShellCase& c : kShellCases) {
      SetLastError(0);
      EXPECT_TRUE(c.callAnswersFailure()) << c.name;
      EXPECT_EQ(GetLastError(), setup.error) << c.name;
    }
  }
  // The create-directory case must not have made the folder through any fallback.
  EXPECT_EQ(GetFileAttributesW(L"C:\\bb_never_made"), INVALID_FILE_ATTRIBUTES);
}

int g_FakeDeregisterCalls;
BOOL WINAPI FakeDeregister(ULONG) {
  ++g_FakeDeregisterCalls;
  return TRUE;
}

// An id of 0 answers FALSE without calling the entry. A nonzero id is passed on and the entry's
// answer returned.
TEST_F(SystemTablesTest, DeregisterOfIdZeroDoesNotCallTheShell) {
  InstallEmptyShell32ApiTableForTest()->pSHChangeNotifyDeregister = &FakeDeregister;
  g_FakeDeregisterCalls = 0;
  EXPECT_FALSE(DynSHChangeNotifyDeregister(0));
  EXPECT_EQ(g_FakeDeregisterCalls, 0);
  EXPECT_TRUE(DynSHChangeNotifyDeregister(7));
  EXPECT_EQ(g_FakeDeregisterCalls, 1);
}

TEST_F(SystemTablesTest, ShellChangeNotificationRegistersAndDeregisters) {
  ASSERT_TRUE(LoadShell32ApiTableNt());
  std::string why;
  // A message-only static window receives the notifications, and why holds the reason when no
  // window comes back.
  HWND window = WaitForWindow(
      [] { return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }, &why);
  ASSERT_NE(window, nullptr) << why;
  PIDLIST_ABSOLUTE desktop = nullptr;
  ASSERT_EQ(DynSHGetSpecialFolderLocation(window, CSIDL_DESKTOP, &desktop), S_OK);
  SHChangeNotifyEntry entry = {desktop, TRUE};
  const ULONG id =
      DynSHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_InterruptLevel, 0x2381F, 0xB7A, 1, &entry);
  // A nonzero id is required, since the deregister wrapper refuses 0.
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(DynSHChangeNotifyDeregister(id));
  CoTaskMemFree(desktop);
  DestroyWindow(window);
}

// The path the fake shell reports for any PIDL (null: the call fails).
const char* g_FakeShellPath;
// Copies the fake path into the caller's buffer, or fails when none is set.
BOOL WINAPI FakeGetPathFromIDListA(PCIDLIST_ABSOLUTE, LPSTR path) {
  if (!g_FakeShellPath) return FALSE;
  strcpy(path, g_FakeShellPath);
  return TRUE;
}

// Only a path of the form letter, colon, backslash, with nothing more, yields the letter, in its
// own case. The wrapper reads the first PIDL of the array and answers 0 for a null array or a null
// first entry.
TEST_F(SystemTablesTest, DriveLetterOnlyForADriveRoot) {
  InstallEmptyShell32ApiTableForTest()->pSHGetPathFromIDListA = &FakeGetPathFromIDListA;
  struct {
    const char* path;
    char letter;
  } cases[] = {
      {"E:\\", 'E'}, {"c:\\", 'c'}, {"E:", 0}, {"E:\\x", 0}, {"E:/", 0}, {"EE\\", 0}, {"", 0}, {nullptr, 0},
  };
  BYTE fakePidl[4] = {};
  PCIDLIST_ABSOLUTE pair[2] = {reinterpret_cast<PCIDLIST_ABSOLUTE>(fakePidl), nullptr};
  for (const auto& c : cases) {
    g_FakeShellPath = c.path;
    EXPECT_EQ(GetDriveLetterOfIDList(pair), c.letter) << (c.path ? c.path : "(fails)");
  }
  g_FakeShellPath = "E:\\";
  EXPECT_EQ(GetDriveLetterOfIDList(nullptr), 0);
  const PCIDLIST_ABSOLUTE nullFirst[2] = {nullptr, reinterpret_cast<PCIDLIST_ABSOLUTE>(fakePidl)};
  EXPECT_EQ(GetDriveLetterOfIDList(nullFirst), 0);
}

UINT g_FakeFileInfoSize;
bool g_FakeFileInfoWasZeroed;
// Records the size it was given and whether the record arrived all zero, then writes a display
// name.
DWORD_PTR WINAPI FakeGetFileInfoA(LPCSTR, DWORD, SHFILEINFOA* info, UINT size, UINT) {
  g_FakeFileInfoSize = size;
  const SHFILEINFOA zero = {};
  g_FakeFileInfoWasZeroed = memcmp(info, &zero, sizeof(zero)) == 0;
  strcpy(info->szDisplayName, "Fake");
  return 1;
}

TEST_F(SystemTablesTest, FileInfoWrapperZeroesTheRecordAndPassesItsSize) {
  InstallEmptyShell32ApiTableForTest()->pSHGetFileInfoA = &FakeGetFileInfoA;
  SHFILEINFOA info;
  // Filled with 0xCD so the fake can tell whether the wrapper zeroed the record first.
  memset(&info, 0xCD, sizeof(info));
  EXPECT_TRUE(GetDisplayNameA("C:\\", &info));
  EXPECT_EQ(g_FakeFileInfoSize, sizeof(SHFILEINFOA));
  EXPECT_TRUE(g_FakeFileInfoWasZeroed);
  EXPECT_STREQ(info.szDisplayName, "Fake");
  EXPECT_FALSE(GetDisplayNameA(nullptr, &info));
}

TEST_F(SystemTablesTest, FileInfoWrapperFallsBackToTheStaticImport) {
  // No table at all: the display name still comes from the shell.
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  SHFILEINFOA info;
  memset(&info, 0xCD, sizeof(info));
  ASSERT_TRUE(GetDisplayNameA(windows, &info));
  // The name must be nonempty and terminated within szDisplayName.
  EXPECT_GT(strlen(info.szDisplayName), 0u);
  EXPECT_LT(strlen(info.szDisplayName), sizeof(info.szDisplayName));
}

}  // namespace
