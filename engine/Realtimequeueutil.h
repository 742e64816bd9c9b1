// The real-time change queue's texts and rules, without any window: the
// entry format, which plans a changed path concerns, which changes are never
// queued, how shell events become queue events, and the tick logic of the
// two timers that serve and renew the queue. The main window applies them to
// its own lists and timers.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct ENGINE_RUN_STATE;

extern const wchar_t kRealTimeFieldSeparator[];  // "<?>"

// Events of queue entries.
const LONG REALTIME_EVENT_ITEM_CREATED = 2;
const LONG REALTIME_EVENT_FOLDER_CHANGED = 0x1000;  // also the full pass
const LONG REALTIME_EVENT_ITEM_CHANGED = 0x2000;

// Shell change notification of the main window.
const UINT REALTIME_SHELL_MESSAGE = 0xB7A;
const int REALTIME_SHELL_SOURCES = 0xFF;
const LONG REALTIME_SHELL_EVENTS = 0x2381F;

// "event<?>path<?>second path".
std::wstring FormatRealTimeChangeEntry(LONG event, const std::wstring& path, const std::wstring& secondPath);
// The decimal event before the first "<?>"; false when it is not a number.
bool ParseRealTimeChangeEvent(const std::wstring& entry, LONG* event);
// 1, 2, 4, 8, 16, 4096, 8192 and 0x20000 start a pass; anything else does not.
bool IsAcceptedRealTimeEvent(LONG event);

// What the matching reads of one plan.
struct REALTIME_WATCH {
  BYTE Realtime = 0;
  BYTE BasicFolder = 0, SpecifyFolder = 0;
  BYTE AllData = 0, UserData = 0, Documents = 0, Music = 0, Pictures = 0, Videos = 0, Downloads = 0, Desktop = 0;
  std::wstring SourcePath;  // the chosen folder of a SpecifyFolder plan
};

// The user folders the matching compares with; FromSystem builds them anew.
struct REALTIME_WATCH_FOLDERS {
  std::wstring Desktop, UserProfile, Documents, Music, Pictures, Videos, Downloads;
  static REALTIME_WATCH_FOLDERS FromSystem();
};

// Whether a change of path (event) concerns the plan: a full pass (folder
// event for the desktop folder itself) concerns every real-time plan; else
// the plan's sources must begin the path, compared exactly.
bool RealTimePlanWantsChange(const REALTIME_WATCH& plan, LONG event, const std::wstring& path,
                             const REALTIME_WATCH_FOLDERS& folders);

// Changes inside the application's data folder or inside any drive's backup
// store ("X:\Backup_Brelt") are never queued: every pass writes there, so
// each would queue the next pass for ever. Compared without regard to case.
bool IsIgnoredRealTimeChange(const std::wstring& path, const std::wstring& dataFolder);

// Appends one entry unless one is already waiting: every entry makes a pass
// over every real-time plan, so a second waiting entry adds nothing. True
// when the entry was appended.
bool AppendCoalescedRealTimeChange(std::vector<std::wstring>& queue, const std::wstring& entry);

// What the main window does with a shell event.
enum REALTIME_SHELL_ACTION {
  SHELL_ACTION_NONE,
  SHELL_ACTION_QUEUE,      // queue *queueEvent for the item's path
  SHELL_ACTION_DROP_TEST,  // a drag-out may have been dropped here
};
REALTIME_SHELL_ACTION TranslateShellEvent(LONG shellEvent, bool dragOutActive, LONG* queueEvent);

// Letters of the set bits of a volume unit mask, "A" for bit 0, ascending.
std::wstring GetDriveLettersOfUnitMask(DWORD mask);

// RealTimeBackup_Timer: true when this tick takes the first queue entry
// (the fourth qualifying tick); RealTime_Ready is then cleared.
bool RealTimeQueueTick(ENGINE_RUN_STATE& run, bool queueEmpty, int& tickCount);

// Renew_RealTimeMonitor_Timer: halts passes (the caller empties the queue on
// every tick); true at the fifth tick, when the caller turns the timer off
// and queues a full pass.
bool RenewRealTimeMonitorTick(ENGINE_RUN_STATE& run, int& renewTickCount);

// Registers window for the shell's change notifications of the whole
// desktop namespace (recursive) as REALTIME_SHELL_MESSAGE; the id, or 0.
// The shell library table must be loaded.
ULONG RegisterRealTimeShellNotify(HWND window);
// The two paths of a notification's item list pair (empty when an item has
// no file-system path); false for a null pair.
bool ReadShellNotifyPaths(const void* pair, std::wstring* path, std::wstring* secondPath);
