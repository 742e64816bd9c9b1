/*
 * Finds the root of the system drive and binds an image list to the shell's small-icon list,
 * fetched through that root, so file rows can show the shell's icon index.
 */
#include "mainwindow/Systemiconutil.h"

#include <windows.h>

#include <shellapi.h>

#include "classlib/Vclcontrols.h"

std::wstring GetSystemDriveRoot() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // A result below 3 cannot hold "X:\", and one of MAX_PATH or more is the size needed, not a
  // path; "C:\Windows\system32" gives 19 and keeps "C:\".
  if (n < 3 || n >= MAX_PATH) return std::wstring();
  return std::wstring(folder, 3);
}

bool FillSystemIconList(TImageList* list) { return FillSystemIconListOf(list, GetSystemDriveRoot()); }

bool FillSystemIconListOf(TImageList* list, const std::wstring& root) {
  if (!list || root.empty()) return false;
  SHFILEINFOW info = {};
  HIMAGELIST sys = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(root.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (!sys) return false;
  list->SetHandle(sys, true);  // the system's own list: never destroyed here
  return true;
}
