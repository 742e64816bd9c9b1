// The restore page's lists: computer folders, a folder's entries and a
// version's unchanged files, each row carrying its path.
#include "mainwindow/Restorelistutil.h"

#include <algorithm>
#include <vector>

#include "engine/Versionbrowseutil.h"
#include "foundation/Winfolderutil.h"

const wchar_t kIncompleteVersionMark[] = L"  (!)";

namespace {

// Rows of an incomplete version carry this tag as their data.
int kIncompleteTag = 0;

void AddRows(TListView* list, const std::vector<BROWSE_ROW>& rows) {
  for (const BROWSE_ROW& r : rows) {
    TListItem* item = list->AddItem(r.Incomplete ? r.Caption + kIncompleteVersionMark : r.Caption);
    item->SetImageIndex(r.Image_Index);
    item->AddSubItem(r.Path);
    if (r.Incomplete) item->SetData(&kIncompleteTag);
  }
}

}  // namespace

void FillComputerFolderList(TComboBox* combo, const std::wstring& storeFolder) {
  if (!combo) return;
  combo->Items().Clear();
  combo->SetItemIndex(-1);
  if (storeFolder.empty()) return;
  std::vector<std::wstring> names;
  int selected = -1;
  ListComputerFolders(storeFolder, GetComputerFolderName(), names, &selected);
  for (const std::wstring& name : names) combo->Items().Add(name);
  combo->SetItemIndex(selected);
}

bool FillBackupFileList(TListView* list, const std::wstring& folder, const std::wstring& root) {
  if (!list) return true;
  list->ClearItems();
  if (folder.empty() || root.empty()) return true;
  std::vector<BROWSE_ROW> rows;
  const bool whole = ListBackupFileRows(folder, root, rows);
  // The version folders are named by their start time: newest first, the
  // "Realtime" mirror ahead of them.
  if (folder == root) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BROWSE_ROW& a, const BROWSE_ROW& b) { return a.Caption > b.Caption; });
  }
  AddRows(list, rows);
  return whole;
}

bool OpenVersionSubfolder(TListView* list, const std::wstring& folder, const std::wstring& root) {
  if (!list || folder.empty() || root.empty()) return true;
  std::vector<BROWSE_ROW> rows;
  const bool whole = AppendRepeatedFileRows(folder, root, rows);
  AddRows(list, rows);
  return whole;
}

std::wstring BackupFileRowName(const TListItem* row) {
  if (!row) return std::wstring();
  if (row->Data() == &kIncompleteTag) return GetLastPathComponent(row->SubItems(0));
  return row->Caption();
}
