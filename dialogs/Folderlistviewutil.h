// Lists the subfolders of a local folder into a list view (the plan wizard's
// one-folder page).
#pragma once

#include <string>

class TListView;

// Empties the list; adds ".." (picture 1) unless the folder is a drive root;
// then one entry per subfolder (picture 1) in the order the file system
// enumerates them, skipping system entries, files, "." and "..". A folder
// that cannot be enumerated adds nothing more. The flag is not used.
void FillFolderListView(TListView* list, const std::wstring& folder, bool flag);
