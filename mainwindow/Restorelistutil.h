// The restore page's lists: the computer folders of a store folder (this
// computer's selected when present), the entries of a folder below a
// "BackupData" root (version folders newest first at the root, incomplete
// ones marked), and the unchanged files a version records for the folder.
#pragma once

#include <string>

#include "classlib/Vclcontrols.h"

void FillComputerFolderList(TComboBox* combo, const std::wstring& storeFolder);
// Both answer false when the rows stopped at what a page can show.
bool FillBackupFileList(TListView* list, const std::wstring& folder, const std::wstring& root);
bool OpenVersionSubfolder(TListView* list, const std::wstring& folder, const std::wstring& root);
// The entry name of a file-list row (a marked row's caption carries the mark).
std::wstring BackupFileRowName(const TListItem* row);
extern const wchar_t kIncompleteVersionMark[];
