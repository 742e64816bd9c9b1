// The start every run shares (drive plans, cloud plans, phone backups and
// restores): its counters reset (ResetRunCounters), the room on its target
// checked by one rule, its start entry logged where the run keeps a history.
//
// The rule for room: a target whose free space cannot be read is no target
// to write to. The run is refused and the user sees the root with the
// Windows error, as a failed item of a run is shown; a target with too few
// free bytes refuses the run with the run's own "not enough space" text.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class clEngineHost;
struct BACKUP_PLAN;

// One target volume and the bytes the run will write there.
struct RUN_ROOM_NEED {
  std::wstring Root;
  ULONGLONG Bytes = 0;
};

// 0 when the volume at root has needed bytes free (its total free bytes, not
// the caller's quota); ERROR_DISK_FULL when it has fewer; else the error of
// the query (an empty root: ERROR_INVALID_NAME).
DWORD CheckRunRoom(const std::wstring& root, ULONGLONG needed);

// Checks every need; on the first refusal the user is told (a failed query
// before a short volume) and its answer is returned: ERROR_DISK_FULL with
// noSpaceTextId's language text shown, or the query's error shown with its
// root. 0 when every volume has room.
DWORD ConfirmRunRoom(clEngineHost& host, const std::vector<RUN_ROOM_NEED>& needs, int noSpaceTextId);

// The start entry of the entry's history (drive entries; others keep none),
// stamped with the host's clock. A start that cannot be written is a failed
// item of the run (LogRunHistory).
struct RUN_START {
  double Start = 0;
  SYSTEMTIME Start_Time = {};
  bool Logged = false;
};
RUN_START LogRunStart(clEngineHost& host, const BACKUP_PLAN& entry);
