// The system's small-icon list, whose pictures the restore page's file list
// shows by the shell's icon index.
#pragma once

#include <string>

class TImageList;

// The root ("X:\") of the drive that holds the system folder, which need not
// be C:; empty when the system folder is unknown.
std::wstring GetSystemDriveRoot();
// Binds list to the system's small-icon list, asked of the system drive's
// root. False, with the list left as it was, when the shell gives no list.
bool FillSystemIconList(TImageList* list);
// The same, asked of the given drive root.
bool FillSystemIconListOf(TImageList* list, const std::wstring& root);
