/*
 * Fills a list view with the subfolders of one local folder, found by a
 * FindFirstFileW/FindNextFileW enumeration; each row uses picture 1 of the list's image list.
 */
#include "dialogs/Folderlistviewutil.h"

#include <windows.h>

#include "classlib/Vclcontrols.h"
#include "foundation/Winfolderutil.h"

namespace {
const int FOLDER_PICTURE = 1;
}  // namespace

void FillFolderListView(TListView* list, const std::wstring& folder, bool) {
  if (!list) return;
  list->ClearItems();
  const std::wstring base = AddTrailingBackslash(folder);
  // A base of three characters or fewer, such as "C:\", counts as a drive root and gets no ".."
  // row.
  if (base.size() > 3) list->AddItem(L"..")->SetImageIndex(FOLDER_PICTURE);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((base + L"*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) continue;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (name == L"." || name == L"..") continue;
    list->AddItem(name)->SetImageIndex(FOLDER_PICTURE);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}
