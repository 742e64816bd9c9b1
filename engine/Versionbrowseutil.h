// The rows of the browsing lists: the subfolders of a folder (plan wizard),
// the computer folders of a drive's backup store, and the entries of a folder
// below a "BackupData" folder together with the unchanged files a version
// records for it, so that each version reads as the complete snapshot it
// stands for. The window turns rows into list items; nothing here touches a
// control. What cannot be read is simply not listed.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct BROWSE_ROW {
  std::wstring Caption;  // entry name, or ".."
  int Image_Index = 0;   // picture of the row
  std::wstring Path;     // full path ("" for ".."); an unchanged file: its older physical copy
  bool Is_Folder = false;
  bool Incomplete = false;  // a version folder whose run never completed
};

// The first path component below root ("" when path is root).
std::wstring GetFirstRelativeComponent(const std::wstring& path, const std::wstring& root);

// Index of the entry's icon in the system small-icon list; 0 when unknown.
int GetSystemSmallIconIndex(const std::wstring& path);

// A phone upload's mark, directly in its version folder (hidden and system,
// so no listing, restore or earlier-version scan takes it for a file of the
// phone): made with the version, removed once every announced file has
// arrived and the ledgers are written.
extern const wchar_t kUploadUnfinishedMarkName[];  // "UploadUnfinished.ini"

// A version folder is complete when its run wrote its list ("Record.ini" for
// drive runs, which write it last; the cloud and phone runs' own lists) and
// it carries no unfinished upload's mark.
bool IsVersionComplete(const std::wstring& versionFolder);

// Subfolders of folder (".." first unless folder is a drive root), picture 1.
void ListSubfolderRows(const std::wstring& folder, std::vector<BROWSE_ROW>& rows);

// Folder names of a store folder (drive root + "Backup_Brelt"); selected
// receives the index of thisComputer's folder, or -1.
void ListComputerFolders(const std::wstring& storeFolder, const std::wstring& thisComputer,
                         std::vector<std::wstring>& names, int* selected);

// Entries of folder below root (a "BackupData" folder): ".." first unless
// folder is root; the version's own list files are left out only directly
// inside a version folder; "BacConRec" is never listed. At root the version
// folders that are not complete (IsVersionComplete) are marked incomplete.
// A folder or a list may name more entries than a page can show: rows stop
// at this many, and the listing answers false (the page says so).
const size_t kMaxBrowseRows = 5000;
bool ListBackupFileRows(const std::wstring& folder, const std::wstring& root, std::vector<BROWSE_ROW>& rows);

// Appends the unchanged files the version records directly in folder (none
// inside "Realtime" or at root).
// The list is read line by line; false when the rows reached kMaxBrowseRows.
bool AppendRepeatedFileRows(const std::wstring& folder, const std::wstring& root, std::vector<BROWSE_ROW>& rows);
// The same from already loaded lines of "FileList_Repeat.ini"; versionFolder
// ends with a backslash. Lines that leave the store are skipped.
bool AddRepeatedFileRows(const std::vector<std::wstring>& lines, const std::wstring& folder,
                         const std::wstring& versionFolder, const std::wstring& root, std::vector<BROWSE_ROW>& rows);
