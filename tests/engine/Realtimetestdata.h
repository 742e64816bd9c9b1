// The real-time tests keep their lists and computer id in a data folder of
// their own, so they neither touch the prefix's data folder nor depend on the
// shell answering for it after other tests changed the prefix's drives.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "foundation/Winfolderutil.h"

class RealtimeTestDataFolder {
 public:
  RealtimeTestDataFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"bbt_rt_appdata_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, folder);
  }
  ~RealtimeTestDataFolder() { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring()); }
  RealtimeTestDataFolder(const RealtimeTestDataFolder&) = delete;
  RealtimeTestDataFolder& operator=(const RealtimeTestDataFolder&) = delete;
};
