#include "engine/Runprologueutil.h"

#include "engine/Enginehost.h"
#include "engine/Runhistoryutil.h"
#include "engine/Scheduletable.h"
#include "foundation/Filesysdllfun.h"

DWORD CheckRunRoom(const std::wstring& root, ULONGLONG needed) {
  if (root.empty()) return ERROR_INVALID_NAME;
  ULARGE_INTEGER freeBytes;
  freeBytes.QuadPart = 0;
  if (!FsGetDiskFreeSpaceExW(root.c_str(), nullptr, nullptr, &freeBytes)) {
    const DWORD error = GetLastError();
    // A failure must never read as room.
    return error != 0 ? error : ERROR_GEN_FAILURE;
  }
  return freeBytes.QuadPart < needed ? static_cast<DWORD>(ERROR_DISK_FULL) : 0;
}

DWORD ConfirmRunRoom(clEngineHost& host, const std::vector<RUN_ROOM_NEED>& needs, int noSpaceTextId) {
  bool tooLittle = false;
  for (const RUN_ROOM_NEED& need : needs) {
    const DWORD answer = CheckRunRoom(need.Root, need.Bytes);
    if (answer == ERROR_DISK_FULL) {
      tooLittle = true;
    } else if (answer != 0) {
      ShowRunFailureAlert(host, {FormatFailedItem(need.Root, answer)});
      return answer;
    }
  }
  if (!tooLittle) return 0;
  host.ShowAlertMessage(host.LangText(noSpaceTextId));
  return ERROR_DISK_FULL;
}

RUN_START LogRunStart(clEngineHost& host, const BACKUP_PLAN& entry) {
  RUN_START start;
  start.Start = host.NowDateTime();
  DateTimeToSystemTime(start.Start, &start.Start_Time);
  start.Logged = LogRunHistory(host, entry, RUN_STATE_START, start.Start) == 0;
  return start;
}
