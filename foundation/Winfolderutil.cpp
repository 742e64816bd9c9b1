/*
 * Builds the program's folder and file paths from text helpers, checks outside names before they
 * become path components, and finds shell special folders, with per-CSIDL overrides used only by
 * tests. The data-folder and backup-store getters nest Join and JoinFolder. With create set, each
 * level is created parent-first before its child is appended, and an empty base makes every deeper
 * result empty. Store folders depend on GetComputerFolderName, which reads or creates the computer
 * id file under the data folder and so touches disk even when create is false. The id is read and
 * written under a process-wide mutex, and write flags stop two processes from both creating it.
 */
#include "foundation/Winfolderutil.h"

#include "foundation/Dllfunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Platformutil.h"
#include "foundation/Shell32dllfun.h"
#include "foundation/Strutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Webutil.h"

#include <shlobj.h>
#include <wtsapi32.h>

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------- path texts

void CreateFolderIfAbsent(const std::wstring& path) {
  // Only drive-letter paths are handled; UNC or relative paths are silently left alone. Failures
  // to create the folder are ignored.
  if (path.size() < 2 || path[1] != L':') return;
  if (FsGetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  FsCreateDirectoryW(path.c_str());
}

void CreateFolderChain(const std::wstring& path) {
  for (size_t i = 2; i < path.size(); ++i) {
    if (path[i] == L'\\') CreateFolderIfAbsent(path.substr(0, i));
  }
  if (!path.empty() && path.back() != L'\\') CreateFolderIfAbsent(path);
}

bool PathExists(const std::wstring& path) {
  return !path.empty() && FsGetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsExistingFolder(const std::wstring& path) {
  if (path.empty()) return false;
  WIN32_FIND_DATAW data;
  // Uses the find data's attributes, so a path that names a file returns false.
  clFindHandle find(FsFindFirstFileW(path.c_str(), &data));
  if (!find.Valid()) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

static std::wstring AddTrailingSeparator(const std::wstring& path, wchar_t sep) {
  if (!path.empty() && path.back() == sep) return path;
  return path + sep;
}

std::wstring AddTrailingBackslash(const std::wstring& path) { return AddTrailingSeparator(path, L'\\'); }
std::wstring AddTrailingSlash(const std::wstring& path) { return AddTrailingSeparator(path, L'/'); }

static std::wstring ParentBySeparator(const std::wstring& path, wchar_t sep) {
  std::wstring p = path;
  // The size > 3 guard keeps the backslash of a drive root. "C:\a\" becomes "C:\a", and its parent
  // is then "C:\".
  if (!p.empty() && p.back() == sep && p.size() > 3) p.pop_back();
  size_t at = p.rfind(sep);
  if (at == std::wstring::npos) return std::wstring();
  // Keeps the separator for a root: "C:\x" gives "C:\", and the cloud path "/x" gives "/". A text
  // with no separator gives the empty text.
  if (at <= 2) return p.substr(0, at + 1);  // a drive root stays a root
  return p.substr(0, at);
}

std::wstring GetParentFolder(const std::wstring& path) { return ParentBySeparator(path, L'\\'); }
std::wstring GetCloudParentFolder(const std::wstring& path) { return ParentBySeparator(path, L'/'); }

static std::wstring LastComponentBySeparator(const std::wstring& path, wchar_t sep) {
  std::wstring p = path;
  // Only one trailing separator is dropped. "C:\a\b\" gives "b", and "name" with no separator
  // gives the empty text.
  if (!p.empty() && p.back() == sep) p.pop_back();
  size_t at = p.rfind(sep);
  if (at == std::wstring::npos) return std::wstring();
  return p.substr(at + 1);
}

std::wstring GetLastPathComponent(const std::wstring& path) { return LastComponentBySeparator(path, L'\\'); }
std::wstring GetLastCloudPathComponent(const std::wstring& path) { return LastComponentBySeparator(path, L'/'); }

std::wstring GetFirstCloudPathComponent(const std::wstring& path) {
  size_t at = path.find(L'/');
  return at == std::wstring::npos ? path : path.substr(0, at);
}

static std::wstring ReplaceAll(std::wstring text, wchar_t from, wchar_t to) {
  for (wchar_t& c : text)
    if (c == from) c = to;
  return text;
}

std::wstring ConvertSlashesToBackslashes(const std::wstring& path) { return ReplaceAll(path, L'/', L'\\'); }
std::wstring ConvertBackslashesToSlashes(const std::wstring& path) { return ReplaceAll(path, L'\\', L'/'); }

// Drops a leading "X:\" without checking that it is one. A path of three characters or fewer gives
// the empty text.
std::wstring StripDriveRoot(const std::wstring& path) { return path.size() <= 3 ? std::wstring() : path.substr(3); }

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() ? name : AddTrailingBackslash(folder) + name;
}

std::wstring RemoveTrailingBackslashes(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 3 && p.back() == L'\\') p.pop_back();
  return p;
}

bool IsDriveRoot(const std::wstring& path) {
  return path.size() == 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && path[2] == L'\\';
}

bool IsDriveRootPath(const std::wstring& path) {
  // Accepts any text ending in ":\", for example the "\\?\C:\" form as well as "C:\".
  return path.size() >= 2 && path[path.size() - 1] == L'\\' && path[path.size() - 2] == L':';
}

// name must be non-null and NUL-terminated. Only "." and ".." match.
bool IsDotEntry(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

static bool EqualOrdinalNoCase(const wchar_t* a, const wchar_t* b, size_t n) {
  // Compares code units ordinally with case folding, so it does not depend on the locale.
  // Zero-length prefixes always match.
  return n == 0 || CompareStringOrdinal(a, static_cast<int>(n), b, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

bool EqualPathNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && EqualOrdinalNoCase(a.c_str(), b.c_str(), a.size());
}

bool BeginsWithPathNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && EqualOrdinalNoCase(text.c_str(), prefix.c_str(), prefix.size());
}

// ---------------------------------------------------------------- outside names

static bool IsReservedDeviceName(const std::wstring& name) {
  // The device name is what stands before the first dot, blanks at its end ignored.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  // "con.txt" and "NUL .log" both reduce to a reserved stem and are refused.
  static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* reserved : kPlain)
    if (EqualNoCaseW(stem.c_str(), reserved)) return true;
  if (stem.size() == 4) {
    std::wstring prefix = stem.substr(0, 3);
    wchar_t digit = stem[3];
    // The superscript digits ¹, ² and ³ count as port numbers too, so "COM¹" is reserved.
    bool numbered = (digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    if (numbered && (EqualNoCaseW(prefix.c_str(), L"COM") || EqualNoCaseW(prefix.c_str(), L"LPT"))) return true;
  }
  return false;
}

// Allows names that are valid on Windows but altered by it, such as those with trailing dots or
// spaces. IsSafeNameComponent adds that check.
bool IsLongFormNameComponent(const std::wstring& name, size_t maxLength) {
  if (name.empty() || name.size() > maxLength) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (wcschr(L"\\/:*?\"<>|", c)) return false;
  }
  // Only the components "." and ".." lead elsewhere; "a..b.txt" is a plain name.
  if (name == L"." || name == L"..") return false;
  return !IsReservedDeviceName(name);
}

bool IsSafeNameComponent(const std::wstring& name, size_t maxLength) {
  if (!name.empty() && (name.back() == L'.' || name.back() == L' ')) return false;  // Windows would strip them
  return IsLongFormNameComponent(name, maxLength);
}

// Every backslash-separated component of relative passes the check.
static bool EveryComponentPasses(const std::wstring& relative, size_t maxLength,
                                 bool (*passes)(const std::wstring&, size_t)) {
  size_t start = 0;
  for (;;) {
    const size_t end = relative.find(L'\\', start);
    // An empty component fails the check, so a leading, trailing or doubled backslash, or an empty
    // path, is refused.
    if (!passes(relative.substr(start, end == std::wstring::npos ? end : end - start), maxLength)) return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

bool IsSafeRelativePath(const std::wstring& relative, size_t maxLength) {
  return EveryComponentPasses(relative, maxLength, IsSafeNameComponent);
}

bool IsLongFormRelativePath(const std::wstring& relative, size_t maxLength) {
  return EveryComponentPasses(relative, maxLength, IsLongFormNameComponent);
}

// Sets ERROR_INVALID_NAME so a caller that gets an empty path can tell a refused name from a base
// that could not be found.
static std::wstring RefusedName() {
  SetLastError(ERROR_INVALID_NAME);
  return std::wstring();
}

// ---------------------------------------------------------------- special folders

static const int kOverrideSlots = 0x101;
// g_overridesUsed lets GetSpecialFolderOverride return at once in normal runs. Slots are indexed
// by the CSIDL value, with 0x101 slots in all.
static bool g_overridesUsed = false;
static std::wstring* g_overrides = nullptr;  // test-only, never set in production

void SetSpecialFolderOverrideForTests(int csidl, const std::wstring& path) {
  if (csidl < 0 || csidl >= kOverrideSlots) return;
  // The slot array is allocated on first use and then reused. Setting an empty path turns that
  // slot's override off.
  if (!g_overrides) g_overrides = new std::wstring[kOverrideSlots];
  g_overrides[csidl] = path;
  g_overridesUsed = true;
}

bool GetSpecialFolderOverride(int csidl, std::wstring& path) {
  if (!g_overridesUsed || !g_overrides || csidl < 0 || csidl >= kOverrideSlots) return false;
  if (g_overrides[csidl].empty()) return false;
  path = g_overrides[csidl];
  return true;
}

std::wstring GetSpecialFolderPath(int csidl) {
  std::wstring path;
  if (GetSpecialFolderOverride(csidl, path)) return path;
  wchar_t buffer[MAX_PATH + 1] = {};
  // FALSE asks the shell not to create the folder. Any failure gives the empty text.
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return std::wstring();
  return buffer;
}

std::wstring GetWindowsFolder() {
  std::wstring path;
  if (GetSpecialFolderOverride(CSIDL_WINDOWS, path)) return path;
  DetectPlatform();  // loads the shell table
  PIDLIST_ABSOLUTE pidl = nullptr;
  // Takes the folder's ID list rather than a path text. The list is freed with CoTaskMemFree, and
  // the path text from GetPathFromIDListW with free.
  if (DynSHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &pidl) != S_OK || !pidl) return std::wstring();
  wchar_t* text = GetPathFromIDListW(pidl);
  CoTaskMemFree(pidl);
  if (!text) return std::wstring();
  path = text;
  free(text);
  return path;
}

std::wstring GetStartupFolder() { return GetSpecialFolderPath(CSIDL_STARTUP); }
std::wstring GetProgramFilesFolder() {
  // On a 64-bit processor, this picks the x86 Program Files folder.
  return GetSpecialFolderPath(Is64BitProcessor() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES);
}
std::wstring GetDesktopFolder() { return GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }
std::wstring GetDocumentsFolder() { return GetSpecialFolderPath(CSIDL_PERSONAL); }
std::wstring GetPicturesFolder() { return GetSpecialFolderPath(CSIDL_MYPICTURES); }
std::wstring GetMusicFolder() { return GetSpecialFolderPath(CSIDL_MYMUSIC); }
std::wstring GetVideosFolder() { return GetSpecialFolderPath(CSIDL_MYVIDEO); }
std::wstring GetAppDataFolder() { return GetSpecialFolderPath(CSIDL_APPDATA); }

std::wstring GetUserProfileFolder() {
  const std::wstring appData = GetAppDataFolder();
  if (appData.empty()) return std::wstring();
  const std::wstring parent = GetParentFolder(appData);
  const std::wstring name = GetLastPathComponent(parent);
  if (name.size() == 7 && CompareStringOrdinal(name.c_str(), 7, L"AppData", 7, TRUE) == CSTR_EQUAL)
    return GetParentFolder(parent);
  return parent;
}

std::wstring GetDownloadsFolder() {
  std::wstring path;
  if (GetSpecialFolderOverride(kDownloadsFolderTestId, path)) return path;
  // From Vista on the Downloads folder is a known folder of its own; the folder beside
  // the application-data folder normally does not exist there.
  if (IsVistaOrLater()) {
    PWSTR known = nullptr;
    // A null or empty known-folder path is ignored. CoTaskMemFree accepts null, so the free runs
    // on every path.
    if (DynSHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known) == S_OK && known && *known) path = known;
    CoTaskMemFree(known);
    if (!path.empty()) return path;
  }
  std::wstring appData = GetAppDataFolder();
  if (appData.empty()) return std::wstring();
  // Without a known folder, the result is the AppData parent plus "Downloads", which is not
  // created here.
  return AddTrailingBackslash(GetParentFolder(appData)) + L"Downloads";
}

// ---------------------------------------------------------------- name words

const wchar_t* GetInstallFolderName() { return L"Backup Brelt"; }
const wchar_t* GetProgramFileName() { return L"Backup Brelt.exe"; }
const wchar_t* GetRealtimeFolderName() { return L"Realtime"; }
const wchar_t* GetBackupConfigFolderName() { return L"BacConRec"; }
const wchar_t* GetBackupDataFolderName() { return L"BackupData"; }
const wchar_t* GetHelpFolderName() { return L"Help"; }
const wchar_t* GetRepeatListFileName() { return L"FileList_Repeat.ini"; }
const wchar_t* GetOriginalSizeFileName() { return L"OriSize.ini"; }
const wchar_t* GetRecordFileName() { return L"Record.ini"; }
const wchar_t* GetLangSetFileName() { return L"LangSet.ini"; }
const wchar_t* GetPlanFileName() { return L"BacPlns.ini"; }

// ---------------------------------------------------------------- joining

// base\name. A base that could not be built gives the empty text rather than a path
// that starts at the root of the current drive.
static std::wstring Join(const std::wstring& base, const std::wstring& name) {
  if (base.empty()) return std::wstring();
  return AddTrailingBackslash(base) + name;
}

// Creation happens only for a non-empty folder, so an empty base creates nothing.
static std::wstring JoinFolder(const std::wstring& base, const std::wstring& name, bool create) {
  std::wstring folder = Join(base, name);
  if (create && !folder.empty()) CreateFolderIfAbsent(folder);
  return folder;
}

static void HideFolder(const std::wstring& folder) {
  if (!folder.empty()) FsSetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

// The one-character name U+007F is used directly. It never passes IsSafeNameComponent, which
// rejects 0x7F, so callers cannot make such names from outside input.
static const wchar_t kDel[] = {0x7F, 0};

// ---------------------------------------------------------------- install and data folders

std::wstring GetInstallFolder(bool create) {
  return JoinFolder(GetProgramFilesFolder(), GetInstallFolderName(), create);
}
// The data folder is the application-data folder plus "Backup_Brelt", using the same naming as a
// backup store.
std::wstring GetDataFolder(bool create) { return GetStoreFolder(GetAppDataFolder(), create); }
// The create flag is passed down, so the data folder exists before "Ini" is made inside it.
std::wstring GetIniFolder(bool create) { return JoinFolder(GetDataFolder(create), L"Ini", create); }
std::wstring GetMobileConfigFolder(bool create) { return JoinFolder(GetDataFolder(create), L"MobBacConRec", create); }
std::wstring GetCloudTokenFolder(bool create) { return JoinFolder(GetDataFolder(create), L"Cld", create); }
std::wstring GetCloudAccountInfoFolder(bool create) { return JoinFolder(GetDataFolder(create), L"CldIn", create); }
// Only the folder is created. The file itself is written by GetComputerId.
std::wstring GetComputerIdFilePath(bool create) { return Join(GetDataFolder(create), L"ComRecGuid.ini"); }

std::wstring GetHiddenMarkerFolder(bool create) {
  std::wstring folder = JoinFolder(GetDataFolder(create), kDel, create);
  if (create) HideFolder(folder);
  return folder;
}

std::wstring GetTempFolderFilePath(const std::wstring& name, bool create) {
  // The name is checked before any folder is built, so a refused name creates nothing.
  if (!IsSafeNameComponent(name)) return RefusedName();
  return Join(JoinFolder(GetDataFolder(create), L"TempFolder", create), name);
}

std::wstring GetRestoreTempFolder(bool create) {
  std::wstring temp = JoinFolder(GetDataFolder(create), L"TempFolder", create);
  // This folder sits under TempFolder, named "RestoreTemp" followed by the U+007F character, and
  // is hidden once created.
  std::wstring folder = JoinFolder(temp, std::wstring(L"RestoreTemp") + kDel, create);
  if (create) HideFolder(folder);
  return folder;
}

// ---------------------------------------------------------------- data files

std::wstring GetLangSetIniPath(bool create) { return Join(GetIniFolder(create), GetLangSetFileName()); }
std::wstring GetLastBackupTimePath(bool create) { return Join(GetIniFolder(create), L"LastBackupTime.ini"); }
std::wstring GetAbnormalEndMarkerPath(bool create) { return Join(GetIniFolder(create), L"BacAbnor.ini"); }
std::wstring GetRestoreQueuePath(bool create) { return Join(GetIniFolder(create), L"ResBacPlns.ini"); }

std::wstring GetRealtimeListPath(const std::wstring& planId, bool create) {
  // The plan id becomes part of a file name, so it must be a safe single component.
  if (!IsSafeNameComponent(planId)) return RefusedName();
  return Join(GetIniFolder(create), L"RTBac_Manual_" + planId + L".ini");
}

std::wstring GetMobileSettingsPath(bool create) { return Join(GetMobileConfigFolder(create), L"MobBacSettings.ini"); }
std::wstring GetMobilePlanQueuePath(bool create) { return Join(GetMobileConfigFolder(create), L"MobBacPlns.ini"); }

std::wstring GetMobileTimeLogPath(const std::wstring& phoneId, bool create) {
  if (!IsSafeNameComponent(phoneId)) return RefusedName();
  return Join(GetMobileConfigFolder(create), phoneId + L"_TimeLog");
}

// prefix + "_" + id + ".ini", or prefix + ".ini" for the empty id.
static std::wstring AccountFilePath(const std::wstring& folder, const wchar_t* prefix, const std::wstring& accountId) {
  // An empty id is allowed and gives the plain "prefix.ini". Any other id is checked before it is
  // used in the name.
  if (accountId.empty()) return Join(folder, std::wstring(prefix) + L".ini");
  if (!IsSafeNameComponent(accountId)) return RefusedName();
  return Join(folder, std::wstring(prefix) + L"_" + accountId + L".ini");
}

std::wstring GetDropboxTokenPath(const std::wstring& accountId, bool create) {
  return AccountFilePath(GetCloudTokenFolder(create), L"DB_Acn", accountId);
}
std::wstring GetGoogleDriveTokenPath(const std::wstring& accountId, bool create) {
  return AccountFilePath(GetCloudTokenFolder(create), L"GD_Acn", accountId);
}
std::wstring GetDropboxAccountInfoPath(const std::wstring& accountId, bool create) {
  return AccountFilePath(GetCloudAccountInfoFolder(create), L"DB_InAc", accountId);
}
std::wstring GetGoogleDriveAccountInfoPath(const std::wstring& accountId, bool create) {
  return AccountFilePath(GetCloudAccountInfoFolder(create), L"GD_InAc", accountId);
}

// ---------------------------------------------------------------- backup store

std::wstring GetStoreFolder(const std::wstring& root, bool create) { return JoinFolder(root, L"Backup_Brelt", create); }

std::wstring GetComputerStoreFolder(const std::wstring& root, bool create) {
  std::wstring name = GetComputerFolderName();
  if (name.empty()) return std::wstring();  // no id: never fall back to the store folder itself
  // Reaching this line has already read or created the computer id file under the data folder.
  return JoinFolder(GetStoreFolder(root, create), name, create);
}

std::wstring GetBackupDataFolder(const std::wstring& root, bool create) {
  return JoinFolder(GetComputerStoreFolder(root, create), GetBackupDataFolderName(), create);
}

std::wstring GetBackupConfigFolder(const std::wstring& root, bool create) {
  return JoinFolder(GetComputerStoreFolder(root, create), GetBackupConfigFolderName(), create);
}

std::wstring GetRealtimeBackupFolder(const std::wstring& root, bool create) {
  return JoinFolder(GetBackupDataFolder(root, create), GetRealtimeFolderName(), create);
}

std::wstring GetOtherComputerBackupDataFolder(const std::wstring& root, const std::wstring& computerFolderName,
                                              bool create) {
  // The folder name comes from outside, so it is checked before any folder under the store is
  // created.
  if (!IsSafeNameComponent(computerFolderName)) return RefusedName();
  std::wstring computer = JoinFolder(GetStoreFolder(root, create), computerFolderName, create);
  return JoinFolder(computer, GetBackupDataFolderName(), create);
}

std::wstring GetPlanFilePath(const std::wstring& root, bool create) {
  return Join(GetBackupConfigFolder(root, create), GetPlanFileName());
}

std::wstring GetPlanTimeLogPath(const std::wstring& root, const std::wstring& key, bool create) {
  if (!IsSafeNameComponent(key)) return RefusedName();
  return Join(GetBackupConfigFolder(root, create), key + L"_TimeLog");
}

std::wstring GetPlanRecordLogPath(const std::wstring& root, const std::wstring& key, bool create) {
  if (!IsSafeNameComponent(key)) return RefusedName();
  return Join(GetBackupConfigFolder(root, create), key + L"_RecordLog.html");
}

// ---------------------------------------------------------------- version folders

std::wstring FormatDateFolderName(const SYSTEMTIME& time) {
  wchar_t text[32];
  // The year is not padded and the month and day use two digits each, in the form YYYYMMDD.
  swprintf(text, 32, L"%u%02u%02u", static_cast<unsigned>(time.wYear), static_cast<unsigned>(time.wMonth),
           static_cast<unsigned>(time.wDay));
  return text;
}

std::wstring FormatTimestampFolderName(const SYSTEMTIME& time) {
  wchar_t text[16];
  swprintf(text, 16, L"_%02u%02u%02u", static_cast<unsigned>(time.wHour), static_cast<unsigned>(time.wMinute),
           static_cast<unsigned>(time.wSecond));
  // Appends "_HHMMSS" with two-digit fields, so names sort by time as text.
  return FormatDateFolderName(time) + text;
}

std::wstring AppendTimestampFolder(const std::wstring& root, const SYSTEMTIME& time, bool create) {
  return JoinFolder(root, FormatTimestampFolderName(time), create);
}

std::wstring AppendTimestampFolderEx(const std::wstring& root, const SYSTEMTIME& time, bool create) {
  // Behaves exactly like AppendTimestampFolder.
  return AppendTimestampFolder(root, time, create);
}

std::wstring AppendDateFolder(const std::wstring& root, const SYSTEMTIME& time, bool create) {
  return JoinFolder(root, FormatDateFolderName(time), create);
}

std::wstring GetRecordPath(const std::wstring& versionFolder) { return Join(versionFolder, GetRecordFileName()); }
std::wstring GetOriginalSizePath(const std::wstring& versionFolder) {
  return Join(versionFolder, GetOriginalSizeFileName());
}
std::wstring GetRepeatListPath(const std::wstring& versionFolder) {
  return Join(versionFolder, GetRepeatListFileName());
}

// ---------------------------------------------------------------- computer identity

// A stored id is used as it stands unless it cannot be part of a folder name at all
// (empty, or with separators, a colon, wildcards or control characters, which would
// lead out of the store); such a file is treated as missing.
static bool IsUsableStoredId(const std::wstring& id) {
  if (id.empty()) return false;
  for (wchar_t c : id) {
    if (c < 0x20 || c == 0x7F || wcschr(L"\\/:*?\"<>|", c)) return false;
  }
  return true;
}

// Reads the stored id. 0 with the id, ERROR_FILE_NOT_FOUND when there is none to use
// (missing file, no line, unusable line), or the error that kept the file from being read.
static DWORD ReadStoredComputerId(const std::wstring& path, std::wstring& id, bool& fileExists) {
  std::vector<std::wstring> lines;
  DWORD error = LoadTextLines(path, lines);
  // Tells a file that exists but is empty or unusable apart from a missing file. This decides
  // below whether a write may replace it.
  fileExists = (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND);
  if (error) return error;
  // An unusable first line is reported as missing. Because fileExists stays true, the caller then
  // overwrites that file.
  if (lines.empty() || !IsUsableStoredId(lines[0])) return ERROR_FILE_NOT_FOUND;
  id = lines[0];
  return 0;
}

static std::mutex& ComputerIdMutex() {
  // A function-local static is built on first use, so the mutex exists before any caller locks it.
  static std::mutex mutex;
  return mutex;
}

std::wstring GetComputerId() {
  // Serialises callers within the process. Other processes are handled by WRITE_FILE_KEEP_EXISTING
  // below.
  std::lock_guard<std::mutex> lock(ComputerIdMutex());
  std::wstring path = GetComputerIdFilePath(true);
  if (path.empty()) return std::wstring();
  for (int attempt = 0; attempt < 50; ++attempt) {  // about a second for a file held by a scanner
    std::wstring id;
    bool fileExists = false;
    DWORD error = ReadStoredComputerId(path, id, fileExists);
    if (error == 0) return id;
    if (error != ERROR_FILE_NOT_FOUND) {
      // The file is there but could not be read (another writer holds it): never
      // overwrite an identity we could not see; try again shortly.
      Sleep(20);
      continue;
    }
    id = CreateGuidText();
    if (id.empty()) return std::wstring();
    // A missing file is created only if nobody else (another process) made it meanwhile.
    DWORD flags = WRITE_FILE_NO_USERS_GRANT | (fileExists ? 0 : WRITE_FILE_KEEP_EXISTING);
    DWORD written = SaveTextLines(path, std::vector<std::wstring>{id}, TEXT_ENCODING::Ansi, flags);
    if (written == ERROR_ALREADY_EXISTS || written == ERROR_FILE_EXISTS) continue;  // read theirs
    return id;  // stored, or at least a valid id for this call
  }
  // Every attempt failed to read the file. Returning empty makes every store-folder getter return
  // empty too.
  return std::wstring();
}

// The session library is looked up in the system folder only, when first
// needed: linked in, a copy planted beside the program would load with it.
static std::wstring GetSessionUserName() {
  static decltype(&::WTSQuerySessionInformationW) query = nullptr;
  static decltype(&::WTSFreeMemory) release = nullptr;
  // The lambda runs once, and C++ initialises function-local statics once even under concurrent
  // calls.
  static const bool loaded = [] {
    HMODULE module = LoadSystemLibrary("wtsapi32.dll");
    ResolveDllEntry(module, "WTSQuerySessionInformationW", query);
    ResolveDllEntry(module, "WTSFreeMemory", release);
    // Both entries must resolve. Otherwise every call returns the empty name.
    return query && release;
  }();
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!loaded || !query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSUserName, &buffer, &bytes)) {
    return std::wstring();
  }
  // The buffer from the query may be null, so it is guarded before being copied.
  std::wstring name = buffer ? buffer : L"";
  release(buffer);
  return name;
}

std::wstring GetComputerFolderName() {
  std::wstring id = GetComputerId();
  if (id.empty()) return std::wstring();
  wchar_t computer[260] = {};
  DWORD size = 260;
  // If the computer name cannot be read, that part is left empty.
  if (!GetComputerNameW(computer, &size)) computer[0] = 0;
  // No separator goes between the computer name and the user name. For example, "PC", "user" and
  // the id give "PCuser_{...}".
  return std::wstring(computer) + GetSessionUserName() + L"_" + id;
}
