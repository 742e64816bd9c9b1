// The one place that names every folder and data file of the application: the install
// folder, the per-user data folder and its files, the backup store on a target drive,
// version folder names, the computer id, the user's special folders, and the path-text
// helpers everybody uses to cut and join paths.
//
// Builders compute their path anew on each call. A builder with a create flag creates,
// when asked, every folder level it and its base builders append; creation failures are
// silent (callers find out when they open files there). Folder paths carry no trailing
// backslash.
//
// Names that come from outside the program (a phone id from the LAN, a plan id read from
// a drive, a cloud account id, a computer folder name picked from a drive) go through
// IsSafeNameComponent; a builder given a refused name returns the empty text and sets
// the last error to ERROR_INVALID_NAME, so no path can leave its intended folder.
#pragma once

#include <windows.h>

#include <string>

// ---- Path texts (no file system access unless stated) ----
void CreateFolderIfAbsent(const std::wstring& path);  // one level, only for "X:..." paths
void CreateFolderChain(const std::wstring& path);     // every level from the drive root on
bool PathExists(const std::wstring& path);            // file or folder
bool IsExistingFolder(const std::wstring& path);
std::wstring AddTrailingBackslash(const std::wstring& path);
std::wstring AddTrailingSlash(const std::wstring& path);
std::wstring GetParentFolder(const std::wstring& path);
std::wstring GetCloudParentFolder(const std::wstring& path);
std::wstring GetLastPathComponent(const std::wstring& path);
std::wstring GetLastCloudPathComponent(const std::wstring& path);
std::wstring GetFirstCloudPathComponent(const std::wstring& path);
std::wstring ConvertSlashesToBackslashes(const std::wstring& path);
std::wstring ConvertBackslashesToSlashes(const std::wstring& path);
std::wstring StripDriveRoot(const std::wstring& path);
// folder\name; the name alone when folder is empty.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// Trailing backslashes removed down to three characters, so a drive root keeps its own.
std::wstring RemoveTrailingBackslashes(const std::wstring& path);
bool IsDriveRoot(const std::wstring& path);      // exactly a letter, ":" and "\"
bool IsDriveRootPath(const std::wstring& path);  // ends with ":\"
bool IsDotEntry(const wchar_t* name);            // "." or ".." of a folder listing
// Ordinal comparisons without regard to case, as the file system compares names (every
// letter folded, unlike EqualNoCaseW).
bool EqualPathNoCase(const std::wstring& a, const std::wstring& b);
bool BeginsWithPathNoCase(const std::wstring& text, const std::wstring& prefix);

// The check for outside names that become (part of) a file or folder name: refuses the
// empty text, path separators, ":", wildcard and quote characters, control characters,
// the components "." and ".." (not names that merely hold two dots), a trailing dot or
// blank, reserved device names (CON, NUL, COM1, LPT1, ... with or without an extension)
// and names longer than kMaxOutsideNameLength.
// Names that a folder listing or a list file of a drive gives may be as long as the file
// system allows (kMaxListedNameLength).
constexpr size_t kMaxOutsideNameLength = 200;
constexpr size_t kMaxListedNameLength = 255;
bool IsSafeNameComponent(const std::wstring& name, size_t maxLength = kMaxOutsideNameLength);
// Every backslash-separated component of relative passes IsSafeNameComponent (so no empty
// component, no "..", no drive); the empty text does not.
bool IsSafeRelativePath(const std::wstring& relative, size_t maxLength = kMaxListedNameLength);
// The same checks for names that are only ever used through the long-path form ("\\?\"),
// where Windows strips nothing: a trailing dot or blank is kept as it is, so such a name
// is allowed; everything else IsSafeNameComponent refuses stays refused.
bool IsLongFormNameComponent(const std::wstring& name, size_t maxLength = kMaxListedNameLength);
bool IsLongFormRelativePath(const std::wstring& relative, size_t maxLength = kMaxListedNameLength);

// ---- Special and system folders (empty text when the shell cannot give them) ----
// Any CSIDL folder as SHGetSpecialFolderPathW gives it (no owner, no creation).
std::wstring GetSpecialFolderPath(int csidl);
// The test override of a CSIDL when one is set (production never sets one).
bool GetSpecialFolderOverride(int csidl, std::wstring& path);
std::wstring GetWindowsFolder();
std::wstring GetStartupFolder();
std::wstring GetProgramFilesFolder();  // the 32-bit one on a 64-bit Windows
std::wstring GetDesktopFolder();
std::wstring GetDocumentsFolder();
std::wstring GetPicturesFolder();
std::wstring GetMusicFolder();
std::wstring GetVideosFolder();
std::wstring GetAppDataFolder();  // roaming
// The user's profile folder, found from the application-data folder: its
// parent, or on profiles that keep it inside "AppData", the folder above.
std::wstring GetUserProfileFolder();
std::wstring GetDownloadsFolder();

// ---- Name words ----
const wchar_t* GetInstallFolderName();       // "Backup Brelt"
const wchar_t* GetProgramFileName();         // "Backup Brelt.exe"
const wchar_t* GetRealtimeFolderName();      // "Realtime"
const wchar_t* GetBackupConfigFolderName();  // "BacConRec"
const wchar_t* GetBackupDataFolderName();    // "BackupData"
const wchar_t* GetHelpFolderName();          // "Help"
const wchar_t* GetRepeatListFileName();      // "FileList_Repeat.ini"
const wchar_t* GetOriginalSizeFileName();    // "OriSize.ini"
const wchar_t* GetRecordFileName();          // "Record.ini"
const wchar_t* GetLangSetFileName();         // "LangSet.ini"
const wchar_t* GetPlanFileName();            // "BacPlns.ini"

// ---- Install and data folders ----
std::wstring GetInstallFolder(bool create);
std::wstring GetDataFolder(bool create);  // application-data folder\"Backup_Brelt"
std::wstring GetIniFolder(bool create);
std::wstring GetMobileConfigFolder(bool create);
std::wstring GetCloudTokenFolder(bool create);
std::wstring GetCloudAccountInfoFolder(bool create);
std::wstring GetComputerIdFilePath(bool create);
std::wstring GetHiddenMarkerFolder(bool create);  // data folder\U+007F, hidden when created
std::wstring GetTempFolderFilePath(const std::wstring& name, bool create);
std::wstring GetRestoreTempFolder(bool create);  // ...\"TempFolder"\"RestoreTemp" U+007F, hidden

// ---- Data files of the data folder (create applies to the folders only) ----
std::wstring GetLangSetIniPath(bool create);
std::wstring GetLastBackupTimePath(bool create);
std::wstring GetAbnormalEndMarkerPath(bool create);
std::wstring GetRestoreQueuePath(bool create);
std::wstring GetRealtimeListPath(const std::wstring& planId, bool create);
std::wstring GetMobileSettingsPath(bool create);
std::wstring GetMobilePlanQueuePath(bool create);
std::wstring GetMobileTimeLogPath(const std::wstring& phoneId, bool create);
// An empty account id names the service's plain file ("DB_Acn.ini" ...). The account id
// comes first: a call with the flag first does not compile.
std::wstring GetDropboxTokenPath(const std::wstring& accountId, bool create);
std::wstring GetGoogleDriveTokenPath(const std::wstring& accountId, bool create);
std::wstring GetDropboxAccountInfoPath(const std::wstring& accountId, bool create);
std::wstring GetGoogleDriveAccountInfoPath(const std::wstring& accountId, bool create);

// ---- Backup store on a target root (a drive root such as "E:\" or any folder) ----
std::wstring GetStoreFolder(const std::wstring& root, bool create);  // never hidden
// Reading never creates it: a drive's store shows this computer's folder name only after
// a run of this computer wrote there.
std::wstring GetComputerStoreFolder(const std::wstring& root, bool create);
std::wstring GetBackupDataFolder(const std::wstring& root, bool create);
std::wstring GetBackupConfigFolder(const std::wstring& root, bool create);
std::wstring GetRealtimeBackupFolder(const std::wstring& root, bool create);
std::wstring GetOtherComputerBackupDataFolder(const std::wstring& root, const std::wstring& computerFolderName,
                                              bool create);
std::wstring GetPlanFilePath(const std::wstring& root, bool create);
std::wstring GetPlanTimeLogPath(const std::wstring& root, const std::wstring& key, bool create);
std::wstring GetPlanRecordLogPath(const std::wstring& root, const std::wstring& key, bool create);

// ---- Version folders and per-version files ----
std::wstring FormatTimestampFolderName(const SYSTEMTIME& time);  // "yyyymmdd_hhnnss"
std::wstring FormatDateFolderName(const SYSTEMTIME& time);       // "yyyymmdd"
// The root comes first and the time is a SYSTEMTIME: a swapped call does not compile.
std::wstring AppendTimestampFolder(const std::wstring& root, const SYSTEMTIME& time, bool create);
std::wstring AppendTimestampFolderEx(const std::wstring& root, const SYSTEMTIME& time, bool create);
std::wstring AppendDateFolder(const std::wstring& root, const SYSTEMTIME& time, bool create);
std::wstring GetRecordPath(const std::wstring& versionFolder);
std::wstring GetOriginalSizePath(const std::wstring& versionFolder);
std::wstring GetRepeatListPath(const std::wstring& versionFolder);

// ---- Computer identity ----
// Line 1 of "ComRecGuid.ini" in the data folder, created on first use. Never empty unless
// no id could be made at all; creation is serialised between threads and never overwrites
// an id another process stored first.
std::wstring GetComputerId();
std::wstring GetComputerFolderName();  // computer name + session user name + "_" + id

// ---- Test-only: production never calls these. ----
// Replaces what the shell answers for a CSIDL (or kDownloadsFolderTestId) until cleared
// with an empty path; used to run the builders under a temporary folder.
constexpr int kDownloadsFolderTestId = 0x100;
void SetSpecialFolderOverrideForTests(int csidl, const std::wstring& path);
