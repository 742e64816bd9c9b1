/*
 * Tests the Windows path helpers: text functions on folder and cloud paths, the check on name
 * parts that come from outside, timestamp folder names, and builders that compose data, store and
 * install paths and can create their folders. Tests that touch the disk run under
 * WinfolderutilData. It points the application-data special folder at a fresh temporary folder
 * through SetSpecialFolderOverrideForTests, so each builder's result can be compared with an exact
 * expected path. Builders are called first with the create flag clear, to show nothing appears on
 * disk. They are then called with it set, to show that the folders are made and the file a path
 * names is not. The computer-id tests write, lock and read the id file directly, to pin when
 * GetComputerId reads it, replaces it or refuses it.
 */
#include "foundation/Winfolderutil.h"

#include "foundation/Platformutil.h"
#include "foundation/Strutil.h"
#include "foundation/Textlinesutil.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

// Argument orders that differ between callers must not compile the wrong way round.
static_assert(!std::is_invocable_v<decltype(&GetDropboxTokenPath), bool, const wchar_t*>);
// Each of these argument lists must fail to compile; together they reject the create flag placed
// before the name or base.
static_assert(!std::is_invocable_v<decltype(&GetDropboxTokenPath), bool, std::wstring>);
static_assert(!std::is_invocable_v<decltype(&GetGoogleDriveTokenPath), bool, std::wstring>);
static_assert(!std::is_invocable_v<decltype(&GetDropboxAccountInfoPath), bool, std::wstring>);
static_assert(!std::is_invocable_v<decltype(&GetGoogleDriveAccountInfoPath), bool, std::wstring>);
// The one positive check pins the accepted order, name first and then the flag; without it, the
// negative checks would also pass for a function that could not be called at all.
static_assert(std::is_invocable_v<decltype(&GetDropboxTokenPath), std::wstring, bool>);
// AppendTimestampFolder takes the base folder before the time, as the calls further down do, so a
// call with the time first must not compile.
static_assert(!std::is_invocable_v<decltype(&AppendTimestampFolder), SYSTEMTIME, std::wstring, bool>);
static_assert(!std::is_invocable_v<decltype(&GetStoreFolder), std::wstring, bool, bool>);  // no hide flag
static_assert(!std::is_invocable_v<decltype(&GetPlanFilePath), std::wstring, bool, bool>);

// A one-character, null-terminated wide string; the hidden-folder tests append it to build the
// exact expected marker and restore-temp folder names.
static const wchar_t kDel[] = {0x7F, 0};

TEST(Winfolderutil, PathTextHelpers) {
  using F = std::function<std::wstring(const std::wstring&)>;
  struct {
    const char* name;
    F f;
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {"AddTrailingBackslash", AddTrailingBackslash, L"", L"\\"},
      {"AddTrailingBackslash", AddTrailingBackslash, L"C:", L"C:\\"},
      {"AddTrailingBackslash", AddTrailingBackslash, L"C:\\a\\", L"C:\\a\\"},
      {"AddTrailingSlash", AddTrailingSlash, L"", L"/"},
      {"AddTrailingSlash", AddTrailingSlash, L"a/", L"a/"},
      {"AddTrailingSlash", AddTrailingSlash, L"a", L"a/"},
      {"GetParentFolder", GetParentFolder, L"C:\\a\\b\\", L"C:\\a"},
      {"GetParentFolder", GetParentFolder, L"C:\\a\\b", L"C:\\a"},
      {"GetParentFolder", GetParentFolder, L"C:\\a", L"C:\\"},
      {"GetParentFolder", GetParentFolder, L"C:\\", L"C:\\"},
      {"GetParentFolder", GetParentFolder, L"abc", L""},
      {"GetParentFolder", GetParentFolder, L"", L""},
      {"GetCloudParentFolder", GetCloudParentFolder, L"Dropbox/a@b.c", L"Dropbox"},
      {"GetCloudParentFolder", GetCloudParentFolder, L"Dropbox/a@b.c/Docs/x", L"Dropbox/a@b.c/Docs"},
      {"GetLastPathComponent", GetLastPathComponent, L"C:\\a\\b\\", L"b"},
      {"GetLastPathComponent", GetLastPathComponent, L"C:\\a\\b.txt", L"b.txt"},
      {"GetLastPathComponent", GetLastPathComponent, L"C:\\", L""},
      {"GetLastPathComponent", GetLastPathComponent, L"abc", L""},
      {"GetLastCloudPathComponent", GetLastCloudPathComponent, L"a/b/c/", L"c"},
      {"GetFirstCloudPathComponent", GetFirstCloudPathComponent, L"/a/b", L""},
      {"GetFirstCloudPathComponent", GetFirstCloudPathComponent, L"a/b", L"a"},
      {"GetFirstCloudPathComponent", GetFirstCloudPathComponent, L"a", L"a"},
      {"GetFirstCloudPathComponent", GetFirstCloudPathComponent, L"", L""},
      {"ConvertSlashesToBackslashes", ConvertSlashesToBackslashes, L"/a/b", L"\\a\\b"},
      {"ConvertBackslashesToSlashes", ConvertBackslashesToSlashes, L"C:\\a\\b", L"C:/a/b"},
      {"StripDriveRoot", StripDriveRoot, L"E:\\Users\\bob", L"Users\\bob"},
      {"StripDriveRoot", StripDriveRoot, L"E:\\", L""},
      {"StripDriveRoot", StripDriveRoot, L"E:", L""},
  };
  // The message names the function and its input, since many rows share one function.
  for (const auto& c : cases) EXPECT_EQ(c.f(c.in), c.out) << c.name << "(" << c.in << ")";
}

TEST(Winfolderutil, JoinAndTrimPaths) {
  // JoinPath adds a backslash only when the folder is non-empty and lacks one. An empty folder
  // yields the bare name, and an empty name yields the folder with a trailing backslash.
  struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* out;
  } joins[] = {
      {L"", L"a.txt", L"a.txt"},       {L"C:\\", L"a.txt", L"C:\\a.txt"}, {L"C:\\d", L"a.txt", L"C:\\d\\a.txt"},
      {L"C:\\d\\", L"a", L"C:\\d\\a"}, {L"C:\\d", L"", L"C:\\d\\"},
  };
  for (const auto& c : joins) EXPECT_EQ(JoinPath(c.folder, c.name), c.out) << c.folder << " + " << c.name;
  struct {
    const wchar_t* in;
    const wchar_t* out;
  } trims[] = {
      {L"C:\\a\\", L"C:\\a"}, {L"C:\\a\\\\\\", L"C:\\a"},
      {L"C:\\a", L"C:\\a"},   {L"C:\\", L"C:\\"},
      {L"C:\\\\", L"C:\\"},   {L"", L""},
      {L"\\\\", L"\\\\"},     {L"\\\\srv\\s\\", L"\\\\srv\\s"},
  };
  for (const auto& c : trims) EXPECT_EQ(RemoveTrailingBackslashes(c.in), c.out) << c.in;
}

TEST(Winfolderutil, DriveRootsAndDotEntries) {
  struct {
    const wchar_t* path;
    bool root;
    bool endsAsRoot;
  } cases[] = {
      {L"C:\\", true, true},  {L"z:\\", true, true},     {L"C:", false, false},         {L"C:\\a", false, false},
      {L"1:\\", false, true}, {L":\\", false, true},     {L"\\\\?\\C:\\", false, true}, {L"", false, false},
      {L"C:/", false, false}, {L"C:\\\\", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDriveRoot(c.path), c.root) << c.path;
    EXPECT_EQ(IsDriveRootPath(c.path), c.endsAsRoot) << c.path;
  }
  // IsDotEntry is true for exactly . and ..; longer runs of dots and names that merely start or
  // end with a dot are ordinary names.
  struct {
    const wchar_t* name;
    bool dot;
  } names[] = {
      {L".", true}, {L"..", true}, {L"...", false}, {L".a", false}, {L"..a", false}, {L"a.", false}, {L"", false},
  };
  for (const auto& c : names) EXPECT_EQ(IsDotEntry(c.name), c.dot) << c.name;
}

TEST(Winfolderutil, PathComparisonsIgnoreCaseOfEveryLetter) {
  // Equality is checked both ways round, since the result must not depend on argument order; the
  // prefix test runs one way only, as its arguments have different roles.
  struct {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
    bool begins;
  } cases[] = {
      {L"C:\\Users", L"c:\\users", true, true},
      {L"C:\\Users\\Ann", L"c:\\USERS", false, true},
      {L"C:\\Use", L"C:\\Users", false, false},  // a shorter text never begins with a longer one
      {L"", L"", true, true},
      {L"abc", L"", false, true},
      {L"\u00e9t\u00e9", L"\u00c9T\u00c9", true, true},  // accented letters fold too, unlike EqualNoCaseW
      {L"stra\u00dfe", L"STRASSE", false, false},        // ordinal: no expansion of sharp s
      {L"a\u0301", L"\u00e1", false, false},             // ordinal: no normalisation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualPathNoCase(c.a, c.b), c.equal) << c.a << " = " << c.b;
    EXPECT_EQ(EqualPathNoCase(c.b, c.a), c.equal) << c.b << " = " << c.a;
    // BeginsWithPathNoCase(a, b) asks whether a starts with b, so an empty b is a prefix of any
    // text.
    EXPECT_EQ(BeginsWithPathNoCase(c.a, c.b), c.begins) << c.a << " begins with " << c.b;
  }
}

TEST(Winfolderutil, OutsideNameCheck) {
  // IsSafeNameComponent must accept only a single plain name that cannot reach outside its folder.
  // It refuses empty names, . and .., any slash, backslash or colon, control characters, wildcard,
  // quote and redirection characters, and names ending in a dot or space. It also refuses reserved
  // device names, even with an extension or a space before the dot.
  struct {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", true},
      {L"AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc", true},
      {L"phone id 7", true},
      {L"a.b", true},
      {L"", false},
      {L"..", false},
      {L".", false},
      {L"a..b", true},  // two dots inside a name lead nowhere
      {L"notes...txt", true},
      {L"a..b.txt", true},
      {L"...", false},
      {L".. ", false},
      {L"..\\x", false},
      {L"../x", false},
      {L"..\\..\\Windows", false},
      {L"a\\b", false},
      {L"a/b", false},
      {L"C:x", false},
      {L"dbid:abc", false},
      {L"a\x01"
       L"b",
       false},
      {L"a\tb", false},
      {L"x\x7F", false},
      {L"a*", false},
      {L"a?", false},
      {L"a\"b", false},
      {L"a<b", false},
      {L"a|b", false},
      {L"name.", false},
      {L"name ", false},
      {L"CON", false},
      {L"con", false},
      {L"nul.txt", false},
      {L"Aux .ini", false},
      {L"COM1", false},
      {L"lpt9", false},
      {L"COM\u00b9", false},
      {L"CONIN$", false},
      {L"CONSOLE", true},
      {L"COM10", true},
      {L"LPT", true},
  };
  // Reserved names are matched whole: CONSOLE, COM10 and LPT pass, while COM with a superscript
  // digit and CONIN$ are refused.
  for (const auto& c : cases) EXPECT_EQ(IsSafeNameComponent(c.name), c.safe) << c.name;
  // kMaxOutsideNameLength is an inclusive limit: a name of exactly that many characters passes and
  // one more fails.
  EXPECT_TRUE(IsSafeNameComponent(std::wstring(kMaxOutsideNameLength, L'a')));
  EXPECT_FALSE(IsSafeNameComponent(std::wstring(kMaxOutsideNameLength + 1, L'a')));
}

// Sets milliseconds and weekday to non-zero values, so the expected strings show that neither
// field enters a folder name.
static SYSTEMTIME MakeTime(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t = {};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = 999;
  t.wDayOfWeek = 3;
  return t;
}

TEST(Winfolderutil, VersionFolderNames) {
  struct {
    SYSTEMTIME t;
    const wchar_t* stamp;
    const wchar_t* date;
  } cases[] = {
      {MakeTime(2024, 3, 5, 7, 8, 9), L"20240305_070809", L"20240305"},
      {MakeTime(1999, 12, 31, 23, 59, 59), L"19991231_235959", L"19991231"},
      {MakeTime(2025, 10, 1, 0, 0, 0), L"20251001_000000", L"20251001"},
      {MakeTime(987, 1, 2, 3, 4, 5), L"9870102_030405", L"9870102"},  // the year as a plain number
  };
  // Month, day, hour, minute and second are each padded to two digits, and the year is not padded.
  // For example, 2024-03-05 07:08:09 gives 20240305_070809, and year 987 gives 9870102_030405.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTimestampFolderName(c.t), c.stamp);
    EXPECT_EQ(FormatDateFolderName(c.t), c.date);
    EXPECT_EQ(AppendTimestampFolder(L"E:\\Backup_Brelt\\PC\\BackupData", c.t, false),
              std::wstring(L"E:\\Backup_Brelt\\PC\\BackupData\\") + c.stamp);
    // With or without a trailing backslash on the base, exactly one backslash separates it from
    // the stamp.
    EXPECT_EQ(AppendTimestampFolderEx(L"E:\\B\\", c.t, false), std::wstring(L"E:\\B\\") + c.stamp);
    EXPECT_EQ(AppendDateFolder(L"E:\\B", c.t, false), std::wstring(L"E:\\B\\") + c.date);
  }
  // The per-version file paths join fixed file names to the version folder, whether or not it ends
  // in a backslash.
  EXPECT_EQ(GetRecordPath(L"E:\\v"), L"E:\\v\\Record.ini");
  EXPECT_EQ(GetOriginalSizePath(L"E:\\v"), L"E:\\v\\OriSize.ini");
  EXPECT_EQ(GetRepeatListPath(L"E:\\v\\"), L"E:\\v\\FileList_Repeat.ini");
}

TEST(Winfolderutil, NameWords) {
  // Pins the fixed names the path builders join into their results, such as Record.ini in
  // GetRecordPath.
  EXPECT_STREQ(GetInstallFolderName(), L"Backup Brelt");
  EXPECT_STREQ(GetProgramFileName(), L"Backup Brelt.exe");
  EXPECT_STREQ(GetRealtimeFolderName(), L"Realtime");
  EXPECT_STREQ(GetBackupConfigFolderName(), L"BacConRec");
  EXPECT_STREQ(GetBackupDataFolderName(), L"BackupData");
  EXPECT_STREQ(GetHelpFolderName(), L"Help");
  EXPECT_STREQ(GetRepeatListFileName(), L"FileList_Repeat.ini");
  EXPECT_STREQ(GetOriginalSizeFileName(), L"OriSize.ini");
  EXPECT_STREQ(GetRecordFileName(), L"Record.ini");
  EXPECT_STREQ(GetLangSetFileName(), L"LangSet.ini");
  EXPECT_STREQ(GetPlanFileName(), L"BacPlns.ini");
}

// Runs the builders under a temporary application-data folder.
class WinfolderutilData : public ::testing::Test {
 protected:
  // AppData is created under the temporary folder so the builders find an existing base; Data()
  // below is where they are expected to put the program's own folder.
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    appData_ = tmp_.Sub(L"AppData");
    ASSERT_TRUE(CreateDirectoryW(appData_.c_str(), nullptr));
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_);
  }
  // Undoes SetUp's override so it does not outlive the temporary folder, which TempFolder removes
  // when the fixture is destroyed.
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }
  // Every data builder is expected to put its output under this folder.
  std::wstring Data() const { return appData_ + L"\\Backup_Brelt"; }

  // Declared before appData_ and built with the fixture, so SetUp can use its path.
  TempFolder tmp_;
  std::wstring appData_;
};

// A missing path gives INVALID_FILE_ATTRIBUTES, whose bits include the directory flag, so that
// case is ruled out before the flag is tested.
static bool IsFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(WinfolderutilData, DataFolderBuildersWithAndWithoutCreation) {
  using B = std::function<std::wstring(bool)>;
  // Each row gives a builder, the path it must return relative to Data(), and the deepest folder
  // the create flag must make, where empty means Data() itself. An empty account name drops the
  // underscore and suffix, for example DB_Acn.ini instead of DB_Acn_x1.ini.
  struct {
    const char* name;
    B build;
    std::wstring rel;
    std::wstring folder;
  } cases[] = {
      {"GetDataFolder", GetDataFolder, L"", L""},
      {"GetIniFolder", GetIniFolder, L"\\Ini", L"\\Ini"},
      {"GetMobileConfigFolder", GetMobileConfigFolder, L"\\MobBacConRec", L"\\MobBacConRec"},
      {"GetCloudTokenFolder", GetCloudTokenFolder, L"\\Cld", L"\\Cld"},
      {"GetCloudAccountInfoFolder", GetCloudAccountInfoFolder, L"\\CldIn", L"\\CldIn"},
      {"GetComputerIdFilePath", GetComputerIdFilePath, L"\\ComRecGuid.ini", L""},
      {"GetLangSetIniPath", GetLangSetIniPath, L"\\Ini\\LangSet.ini", L"\\Ini"},
      {"GetLastBackupTimePath", GetLastBackupTimePath, L"\\Ini\\LastBackupTime.ini", L"\\Ini"},
      {"GetAbnormalEndMarkerPath", GetAbnormalEndMarkerPath, L"\\Ini\\BacAbnor.ini", L"\\Ini"},
      {"GetRestoreQueuePath", GetRestoreQueuePath, L"\\Ini\\ResBacPlns.ini", L"\\Ini"},
      {"GetRealtimeListPath", [](bool c) { return GetRealtimeListPath(L"{A-B}", c); }, L"\\Ini\\RTBac_Manual_{A-B}.ini",
       L"\\Ini"},
      {"GetMobileSettingsPath", GetMobileSettingsPath, L"\\MobBacConRec\\MobBacSettings.ini", L"\\MobBacConRec"},
      {"GetMobilePlanQueuePath", GetMobilePlanQueuePath, L"\\MobBacConRec\\MobBacPlns.ini", L"\\MobBacConRec"},
      {"GetMobileTimeLogPath", [](bool c) { return GetMobileTimeLogPath(L"P7", c); }, L"\\MobBacConRec\\P7_TimeLog",
       L"\\MobBacConRec"},
      {"GetDropboxTokenPath", [](bool c) { return GetDropboxTokenPath(L"x1", c); }, L"\\Cld\\DB_Acn_x1.ini", L"\\Cld"},
      {"GetDropboxTokenPath empty", [](bool c) { return GetDropboxTokenPath(L"", c); }, L"\\Cld\\DB_Acn.ini", L"\\Cld"},
      {"GetGoogleDriveTokenPath", [](bool c) { return GetGoogleDriveTokenPath(L"g9", c); }, L"\\Cld\\GD_Acn_g9.ini",
       L"\\Cld"},
      {"GetGoogleDriveTokenPath empty", [](bool c) { return GetGoogleDriveTokenPath(L"", c); }, L"\\Cld\\GD_Acn.ini",
       L"\\Cld"},
      {"GetDropboxAccountInfoPath", [](bool c) { return GetDropboxAccountInfoPath(L"x1", c); },
       L"\\CldIn\\DB_InAc_x1.ini", L"\\CldIn"},
      {"GetDropboxAccountInfoPath empty", [](bool c) { return GetDropboxAccountInfoPath(L"", c); },
       L"\\CldIn\\DB_InAc.ini", L"\\CldIn"},
      {"GetGoogleDriveAccountInfoPath", [](bool c) { return GetGoogleDriveAccountInfoPath(L"g9", c); },
       L"\\CldIn\\GD_InAc_g9.ini", L"\\CldIn"},
      {"GetGoogleDriveAccountInfoPath empty", [](bool c) { return GetGoogleDriveAccountInfoPath(L"", c); },
       L"\\CldIn\\GD_InAc.ini", L"\\CldIn"},
      {"GetTempFolderFilePath", [](bool c) { return GetTempFolderFilePath(L"CopiedFiles.ini", c); },
       L"\\TempFolder\\CopiedFiles.ini", L"\\TempFolder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with no data folder at all. The clear-flag call therefore shows that even
    // the top level is not made, and the set-flag call must build the whole chain.
    ASSERT_TRUE(DeleteTreeForTests(Data()));
    EXPECT_EQ(c.build(false), Data() + c.rel);
    EXPECT_FALSE(PathExists(Data())) << "nothing is created without the flag";
    EXPECT_EQ(c.build(true), Data() + c.rel);
    EXPECT_TRUE(IsFolder(Data() + c.folder));
    if (c.rel != c.folder) {
      EXPECT_FALSE(PathExists(Data() + c.rel)) << "the file itself is never made";
    }
  }
}

TEST_F(WinfolderutilData, HiddenFolders) {
  // The marker is Data() plus a one-character name. With the flag clear the path is only returned;
  // with it set, the folder is made with the hidden attribute.
  std::wstring marker = Data() + L"\\" + kDel;
  EXPECT_EQ(GetHiddenMarkerFolder(false), marker);
  EXPECT_FALSE(PathExists(marker));
  EXPECT_EQ(GetHiddenMarkerFolder(true), marker);
  DWORD a = GetFileAttributesW(marker.c_str());
  ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);

  // The restore folder sits inside TempFolder, and asking for it with the flag clear must not make
  // TempFolder either; with it set, the restore folder is hidden but Data() is not.
  std::wstring restore = Data() + L"\\TempFolder\\RestoreTemp" + kDel;
  EXPECT_EQ(GetRestoreTempFolder(false), restore);
  EXPECT_FALSE(PathExists(Data() + L"\\TempFolder"));
  EXPECT_EQ(GetRestoreTempFolder(true), restore);
  a = GetFileAttributesW(restore.c_str());
  ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
  DWORD dataAttributes = GetFileAttributesW(Data().c_str());
  EXPECT_FALSE(dataAttributes & FILE_ATTRIBUTE_HIDDEN) << "the data folder is never hidden";
}

TEST_F(WinfolderutilData, OutsideNamesNeverLeaveTheirFolder) {
  // Each bad name tries a different way out: climbing with .., a forward slash, a drive path, a
  // reserved device name, or an embedded line break.
  const wchar_t* bad[] = {L"..\\..\\evil", L"..", L"a/b", L"C:\\x", L"CON", L"a\nb"};
  for (const wchar_t* name : bad) {
    SCOPED_TRACE(name);
    // Clearing the last error first shows that the rejection itself sets ERROR_INVALID_NAME, not
    // some earlier call.
    SetLastError(0);
    EXPECT_EQ(GetRealtimeListPath(name, true), L"");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(GetMobileTimeLogPath(name, true), L"");
    EXPECT_EQ(GetDropboxTokenPath(name, true), L"");
    EXPECT_EQ(GetGoogleDriveTokenPath(name, true), L"");
    EXPECT_EQ(GetDropboxAccountInfoPath(name, true), L"");
    EXPECT_EQ(GetGoogleDriveAccountInfoPath(name, true), L"");
    EXPECT_EQ(GetTempFolderFilePath(name, true), L"");
    // The store builders get the temporary folder as their root, so the closing check shows that
    // ..\..\evil made nothing at that level, even with the create flag set.
    EXPECT_EQ(GetPlanTimeLogPath(tmp_.Path(), name, true), L"");
    EXPECT_EQ(GetPlanRecordLogPath(tmp_.Path(), name, true), L"");
    EXPECT_EQ(GetOtherComputerBackupDataFolder(tmp_.Path(), name, true), L"");
  }
  EXPECT_FALSE(PathExists(tmp_.Sub(L"evil")));
}

TEST_F(WinfolderutilData, ComputerIdIsCreatedOnceAndReadBack) {
  std::wstring idFile = Data() + L"\\ComRecGuid.ini";
  // With no id file present, the first call makes a new id of 38 characters in braces, the length
  // of a braced GUID string, and writes it.
  std::wstring first = GetComputerId();
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), L'{');
  EXPECT_EQ(first.back(), L'}');
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(idFile, bytes));
  std::string ansi(first.begin(), first.end());
  EXPECT_EQ(bytes, ansi + "\r\n");  // one ANSI line, CR LF, no mark
  // A second call returns the same id, so it is read back from the file rather than made again.
  EXPECT_EQ(GetComputerId(), first);

  // A stored id is used as it stands, from its first line.
  ASSERT_TRUE(WriteTestFile(idFile, "{11111111-2222-3333-4444-555555555555}\r\nsecond line\r\n"));
  EXPECT_EQ(GetComputerId(), L"{11111111-2222-3333-4444-555555555555}");
  // No check of its form beyond what a folder name can hold.
  ASSERT_TRUE(WriteTestFile(idFile, "my id \r\n"));
  EXPECT_EQ(GetComputerId(), L"my id ");
  // A UTF-16 file with its mark is read too.
  ASSERT_TRUE(WriteTestFile(idFile, std::string("\xFF\xFE{\0A\0}\0\r\0\n\0", 12)));
  EXPECT_EQ(GetComputerId(), L"{A}");
}

TEST_F(WinfolderutilData, EmptyOrUnusableIdFileGetsANewId) {
  std::wstring idFile = Data() + L"\\ComRecGuid.ini";
  ASSERT_TRUE(CreateDirectoryW(Data().c_str(), nullptr));
  // Each content is empty, a bare line end, or a first line a folder name cannot hold (a climb, a
  // drive colon, a tab). Each time, a fresh 38-character id must replace the file's whole content.
  for (const char* content : {"", "\r\n", "..\\..\\x\r\n", "C:x\r\n", "a\tb\r\n"}) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(WriteTestFile(idFile, content));
    std::wstring id = GetComputerId();
    ASSERT_EQ(id.size(), 38u);
    std::string bytes;
    ASSERT_TRUE(ReadTestFile(idFile, bytes));
    EXPECT_EQ(bytes, std::string(id.begin(), id.end()) + "\r\n");
  }
}

TEST_F(WinfolderutilData, AnIdFileThatCannotBeReadIsNeverOverwritten) {
  std::wstring idFile = Data() + L"\\ComRecGuid.ini";
  ASSERT_TRUE(CreateDirectoryW(Data().c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(idFile, "{KEEP-ME}\r\n"));
  // Opening with share mode 0 refuses every other open while the handle is held, so GetComputerId
  // cannot read the file.
  HANDLE lock = CreateFileW(idFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // While the file cannot be read, the id, the folder name built from it and the computer store
  // folder all come back empty; none of them falls back to a new id or to the store itself.
  EXPECT_EQ(GetComputerId(), L"") << "no made-up id while the real one cannot be read";
  EXPECT_EQ(GetComputerFolderName(), L"");
  EXPECT_EQ(GetComputerStoreFolder(tmp_.Path(), true), L"") << "never the store folder itself";
  CloseHandle(lock);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(idFile, bytes));
  EXPECT_EQ(bytes, "{KEEP-ME}\r\n");
  // After the lock is released, the file still holds its original bytes and the id is read from
  // them.
  EXPECT_EQ(GetComputerId(), L"{KEEP-ME}");
}

TEST_F(WinfolderutilData, ComputerIdIsTheSameForThreadsAskingAtOnce) {
  std::vector<std::wstring> ids(8);
  std::vector<std::thread> threads;
  // Eight threads ask at once with no id file present. Each writes only its own slot, so the
  // vector needs no lock, and exactly one distinct id must come out.
  for (size_t i = 0; i < ids.size(); ++i) threads.emplace_back([&ids, i] { ids[i] = GetComputerId(); });
  for (auto& t : threads) t.join();
  std::set<std::wstring> distinct(ids.begin(), ids.end());
  ASSERT_EQ(distinct.size(), 1u);
  EXPECT_EQ(ids[0].size(), 38u);
  EXPECT_EQ(GetComputerId(), ids[0]);
}

TEST_F(WinfolderutilData, ComputerFolderName) {
  wchar_t computer[260] = {};
  DWORD size = 260;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  std::wstring name = GetComputerFolderName();
  std::wstring id = GetComputerId();
  // The computer name comes first and the id last after an underscore, so the whole name must be
  // longer than the id plus one.
  ASSERT_GT(name.size(), id.size() + 1);
  EXPECT_EQ(name.substr(0, wcslen(computer)), computer);
  EXPECT_EQ(name.substr(name.size() - id.size() - 1), L"_" + id);
  // No separator between computer name and user name; the user part is the session's.
  wchar_t user[260] = {};
  size = 260;
  // The exact form is checked only when the user name can be fetched; otherwise only the prefix
  // and suffix are checked.
  if (GetUserNameW(user, &size)) {
    EXPECT_EQ(name, std::wstring(computer) + user + L"_" + id);
  }
}

TEST_F(WinfolderutilData, StoreBuilders) {
  std::wstring root = tmp_.Path() + L"\\";  // stands for a drive root such as "E:\"
  std::wstring store = tmp_.Sub(L"Backup_Brelt");
  // Store builders put Backup_Brelt directly under the root and this computer's folder name inside
  // it; GetOtherComputerBackupDataFolder uses a folder name the caller gives instead.
  std::wstring computer = store + L"\\" + GetComputerFolderName();
  using B = std::function<std::wstring(const std::wstring&, bool)>;
  struct {
    const char* name;
    B build;
    std::wstring path;
    std::wstring folder;
  } cases[] = {
      {"GetBackupDataFolder", GetBackupDataFolder, computer + L"\\BackupData", computer + L"\\BackupData"},
      {"GetBackupConfigFolder", GetBackupConfigFolder, computer + L"\\BacConRec", computer + L"\\BacConRec"},
      {"GetRealtimeBackupFolder", GetRealtimeBackupFolder, computer + L"\\BackupData\\Realtime",
       computer + L"\\BackupData\\Realtime"},
      {"GetPlanFilePath", GetPlanFilePath, computer + L"\\BacConRec\\BacPlns.ini", computer + L"\\BacConRec"},
      {"GetPlanTimeLogPath", [](const std::wstring& r, bool c) { return GetPlanTimeLogPath(r, L"Snapshot", c); },
       computer + L"\\BacConRec\\Snapshot_TimeLog", computer + L"\\BacConRec"},
      {"GetPlanRecordLogPath", [](const std::wstring& r, bool c) { return GetPlanRecordLogPath(r, L"{P-1}", c); },
       computer + L"\\BacConRec\\{P-1}_RecordLog.html", computer + L"\\BacConRec"},
      {"GetOtherComputerBackupDataFolder",
       [](const std::wstring& r, bool c) { return GetOtherComputerBackupDataFolder(r, L"PC9bob_{X}", c); },
       store + L"\\PC9bob_{X}\\BackupData", store + L"\\PC9bob_{X}\\BackupData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the whole store before each row shows that the clear-flag call makes nothing at
    // all, while the set-flag call builds the store, the computer folder and what lies below.
    ASSERT_TRUE(DeleteTreeForTests(store));
    EXPECT_EQ(c.build(root, false), c.path);
    EXPECT_FALSE(PathExists(store)) << "no store: nothing created";
    EXPECT_EQ(c.build(root, true), c.path);
    EXPECT_TRUE(IsFolder(c.folder));
    if (c.path != c.folder) {
      EXPECT_FALSE(PathExists(c.path));
    }
  }
  // The store is the same whether or not the root ends in a backslash.
  EXPECT_EQ(GetStoreFolder(root, false), store);
  EXPECT_EQ(GetStoreFolder(tmp_.Path(), false), store);
  EXPECT_EQ(GetComputerStoreFolder(root, false), computer);
}

TEST_F(WinfolderutilData, ComputerFolderLevelIsMadeOnlyWithTheCreateFlag) {
  std::wstring root = tmp_.Path() + L"\\";
  std::wstring store = tmp_.Sub(L"Backup_Brelt");
  std::wstring computer = store + L"\\" + GetComputerFolderName();
  // Create clear, no store: nothing.
  GetBackupDataFolder(root, false);
  EXPECT_FALSE(PathExists(store));
  // Create set: store, computer folder and BackupData, level by level.
  GetBackupDataFolder(root, true);
  EXPECT_TRUE(IsFolder(computer + L"\\BackupData"));
  DWORD a = GetFileAttributesW(store.c_str());
  // Creating the chain must not hide the store, unlike the marker and restore-temp folders.
  EXPECT_FALSE(a & FILE_ATTRIBUTE_HIDDEN) << "the store is never hidden";
  // Create clear with an existing store (a drive another computer wrote):
  // reading makes nothing there, so this computer's folder name stays unknown.
  ASSERT_TRUE(DeleteTreeForTests(computer));
  EXPECT_EQ(GetBackupDataFolder(root, false), computer + L"\\BackupData");
  EXPECT_EQ(GetPlanFilePath(root, false), computer + L"\\BacConRec\\BacPlns.ini");
  EXPECT_EQ(GetRealtimeBackupFolder(root, false), computer + L"\\BackupData\\Realtime");
  EXPECT_TRUE(IsFolder(store));
  EXPECT_FALSE(PathExists(computer));
}

TEST(Winfolderutil, CreateFolderHelpers) {
  TempFolder tmp;
  std::wstring deep = tmp.Sub(L"a\\b\\c");
  CreateFolderIfAbsent(deep);  // one level only: parents missing
  EXPECT_FALSE(PathExists(deep));
  CreateFolderChain(deep);
  EXPECT_TRUE(IsExistingFolder(deep));
  // A trailing backslash on the chain is accepted and both levels are still made.
  CreateFolderChain(tmp.Sub(L"x\\y\\"));
  EXPECT_TRUE(IsExistingFolder(tmp.Sub(L"x\\y")));
  // A relative path is refused, so nothing appears in the current directory.
  CreateFolderIfAbsent(L"relative_folder_never_made");
  EXPECT_FALSE(PathExists(L"relative_folder_never_made"));
  ASSERT_TRUE(WriteTestFile(tmp.Sub(L"f.txt"), "x"));
  EXPECT_TRUE(PathExists(tmp.Sub(L"f.txt")));
  // An existing file makes PathExists true but IsExistingFolder false.
  EXPECT_FALSE(IsExistingFolder(tmp.Sub(L"f.txt")));
  EXPECT_FALSE(IsExistingFolder(tmp.Sub(L"none")));
  EXPECT_FALSE(PathExists(L""));
}

TEST(Winfolderutil, SpecialFolders) {
  std::wstring appData = GetAppDataFolder();
  ASSERT_FALSE(appData.empty());
  EXPECT_TRUE(IsExistingFolder(appData));
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  EXPECT_TRUE(EqualNoCaseW(GetWindowsFolder().c_str(), windows));
  EXPECT_FALSE(GetStartupFolder().empty());
  EXPECT_FALSE(GetDesktopFolder().empty());
  EXPECT_FALSE(GetDocumentsFolder().empty());
  std::wstring programFiles = GetProgramFilesFolder();
  wchar_t expected[MAX_PATH] = {};
  // On a 64-bit processor the expected folder is the 32-bit program files folder; otherwise it is
  // the plain one.
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, expected,
                                      Is64BitProcessor() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES, FALSE));
  EXPECT_EQ(programFiles, expected);
  // The install folder is the program files folder plus one fixed name, returned without being
  // created.
  EXPECT_EQ(GetInstallFolder(false), programFiles + L"\\Backup Brelt");
  // Downloads: the known folder from Vista on, not the missing folder beside AppData.
  std::wstring downloads = GetDownloadsFolder();
  EXPECT_EQ(GetLastPathComponent(downloads), L"Downloads");
  // From Vista on, the result must equal the known Downloads folder exactly; before that, only its
  // last component is checked here.
  if (IsVistaOrLater()) {
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known), S_OK);
    EXPECT_EQ(downloads, known);
    // The shell allocates the returned string, so it is freed with CoTaskMemFree.
    CoTaskMemFree(known);
  }
}

TEST(Winfolderutil, DownloadsFallsBackBesideTheApplicationDataFolder) {
  // On the older family there is no known folder: one level above application data.
  PLATFORM_STATE xp = {};
  // Faking both the platform state and the application-data folder makes the expected path follow
  // from the input alone: the application-data folder's parent plus Downloads.
  xp.OsVersionCode = OS_WINXP;
  xp.ProcessorCode = PROCESSOR_CODE_X86;
  SetPlatformStateForTest(xp);
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"C:\\Documents and Settings\\bob\\Application Data");
  EXPECT_EQ(GetDownloadsFolder(), L"C:\\Documents and Settings\\bob\\Downloads");
  // Both fakes are undone before the test ends, so later tests see neither.
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
  ResetPlatformStateForTest();
}

TEST(Winfolderutil, InstallFolderWithAndWithoutCreation) {
  TempFolder tmp;
  // Both program files overrides point at the temporary folder, so the result is the same
  // whichever one the processor selects.
  SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, tmp.Path());
  SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, tmp.Path());
  std::wstring install = tmp.Sub(L"Backup Brelt");
  EXPECT_EQ(GetInstallFolder(false), install);
  EXPECT_FALSE(PathExists(install));
  EXPECT_EQ(GetInstallFolder(true), install);
  EXPECT_TRUE(IsExistingFolder(install));
  SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, L"");
  SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, L"");
}

TEST(Winfolderutil, AMissingBaseGivesNoPathRatherThanOneAtTheDriveRoot) {
  // The application-data folder could not be fetched: no builder may fall back to
  // "\Backup_Brelt\..." on the current drive.
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
  EXPECT_EQ(GetStoreFolder(L"", true), L"");
  EXPECT_EQ(GetBackupDataFolder(L"", false), L"");
  // An empty version folder also gives an empty path rather than a bare Record.ini.
  EXPECT_EQ(GetRecordPath(L""), L"");
}
