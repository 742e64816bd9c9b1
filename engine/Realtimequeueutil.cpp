/*
 * Implements the real-time queue rules: queue entries are built and parsed, a changed path is
 * matched against plans or ignored, shell events are mapped to queue actions, and the two timers'
 * tick counters are stepped. No function keeps state of its own; the caller owns the queue, the
 * tick counters and the run state and passes them in. Plan matching compares path prefixes
 * exactly, case included, while the ignore rules compare without regard to case.
 */
#include "engine/Realtimequeueutil.h"

#include <climits>

#include "engine/Enginehost.h"
#include "foundation/Numtextutil.h"
#include "foundation/Shell32dllfun.h"
#include "foundation/Winfolderutil.h"

const wchar_t kRealTimeFieldSeparator[] = L"<?>";

namespace {

// Case-sensitive prefix test; an empty folder matches nothing, so a user folder the system did not
// report concerns no plan.
bool BeginsWithExactly(const std::wstring& path, const std::wstring& folder) {
  return !folder.empty() && path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// path equals folder or lies below it, without regard to case.
bool IsAtOrBelowNoCase(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || !BeginsWithPathNoCase(path, folder)) return false;
  // With folder "C:\Data": "C:\Data" and "C:\Data\x" match, "C:\Data2" does not; a folder already
  // ending in a backslash needs no boundary check.
  return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

}  // namespace

std::wstring FormatRealTimeChangeEntry(LONG event, const std::wstring& path, const std::wstring& secondPath) {
  return std::to_wstring(event) + kRealTimeFieldSeparator + path + kRealTimeFieldSeparator + secondPath;
}

bool ParseRealTimeChangeEvent(const std::wstring& entry, LONG* event) {
  long long value = 0;
  // Without a separator the whole entry is parsed; the range 0..LONG_MAX rejects negative events.
  if (!ParseDecimalW(entry.substr(0, entry.find(kRealTimeFieldSeparator)), 0, LONG_MAX, &value)) return false;
  *event = static_cast<LONG>(value);
  return true;
}

bool IsAcceptedRealTimeEvent(LONG event) {
  switch (event) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 4096:
    case 8192:
    case 0x20000:
      return true;
    default:
      return false;
  }
}

REALTIME_WATCH_FOLDERS REALTIME_WATCH_FOLDERS::FromSystem() {
  REALTIME_WATCH_FOLDERS f;
  f.Desktop = GetDesktopFolder();
  f.UserProfile = GetUserProfileFolder();
  f.Documents = GetDocumentsFolder();
  f.Music = GetMusicFolder();
  f.Pictures = GetPicturesFolder();
  f.Videos = GetVideosFolder();
  f.Downloads = GetDownloadsFolder();
  return f;
}

bool RealTimePlanWantsChange(const REALTIME_WATCH& plan, LONG event, const std::wstring& path,
                             const REALTIME_WATCH_FOLDERS& folders) {
  if (!plan.Realtime || path.empty()) return false;
  // The folder-changed event on the desktop folder itself is the full pass: it concerns every
  // real-time plan, wherever its sources lie.
  if (event == REALTIME_EVENT_FOLDER_CHANGED && !folders.Desktop.empty() && path == folders.Desktop) return true;
  // BasicFolder is checked before SpecifyFolder; within it AllData wins, then UserData, then any
  // set per-folder flag.
  if (plan.BasicFolder) {
    if (plan.AllData) return true;
    if (plan.UserData) return BeginsWithExactly(path, folders.UserProfile);
    const struct {
      BYTE flag;
      const std::wstring* folder;
    } kinds[] = {{plan.Documents, &folders.Documents}, {plan.Music, &folders.Music},
                 {plan.Pictures, &folders.Pictures},   {plan.Videos, &folders.Videos},
                 {plan.Downloads, &folders.Downloads}, {plan.Desktop, &folders.Desktop}};
    for (const auto& k : kinds)
      if (k.flag && BeginsWithExactly(path, *k.folder)) return true;
    return false;
  }
  if (plan.SpecifyFolder) return BeginsWithExactly(path, plan.SourcePath);
  return false;
}

bool IsIgnoredRealTimeChange(const std::wstring& path, const std::wstring& dataFolder) {
  if (IsAtOrBelowNoCase(path, dataFolder)) return true;
  // "X:\Backup_Brelt" and everything below it.
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
  return IsAtOrBelowNoCase(path, path.substr(0, 3) + L"Backup_Brelt");
}

bool AppendCoalescedRealTimeChange(std::vector<std::wstring>& queue, const std::wstring& entry) {
  // Through this function the queue holds at most one entry; a later entry is dropped and false
  // returned.
  if (!queue.empty()) return false;
  queue.push_back(entry);
  return true;
}

REALTIME_SHELL_ACTION TranslateShellEvent(LONG shellEvent, bool dragOutActive, LONG* queueEvent) {
  LONG e = 0;
  bool dropTestWhileDragging = false;
  switch (shellEvent) {
    case 0x2:
      e = REALTIME_EVENT_ITEM_CREATED;
      dropTestWhileDragging = true;
      break;
    case 0x4:
      e = REALTIME_EVENT_ITEM_CHANGED;
      break;
    case 0x8:
      e = REALTIME_EVENT_FOLDER_CHANGED;
      dropTestWhileDragging = true;
      break;
    case 0x10:
      e = REALTIME_EVENT_FOLDER_CHANGED;
      break;
    case 0x1000:
      e = REALTIME_EVENT_FOLDER_CHANGED;
      break;
    case 0x2000:
      e = REALTIME_EVENT_ITEM_CHANGED;
      dropTestWhileDragging = true;
      break;
    default:
      return SHELL_ACTION_NONE;  // renames, attribute changes and the rest
  }
  // During a drag-out the flagged events become drop tests, and *queueEvent is left untouched.
  if (dragOutActive && dropTestWhileDragging) return SHELL_ACTION_DROP_TEST;
  // queueEvent may be null when only the action is wanted.
  if (queueEvent) *queueEvent = e;
  return SHELL_ACTION_QUEUE;
}

std::wstring GetDriveLettersOfUnitMask(DWORD mask) {
  std::wstring letters;
  // Bits 26 to 31 are ignored; mask 0x5 gives "AC".
  for (int bit = 0; bit < 26; ++bit)
    if (mask & (1u << bit)) letters += static_cast<wchar_t>(L'A' + bit);
  return letters;
}

bool RealTimeQueueTick(ENGINE_RUN_STATE& run, bool queueEmpty, int& tickCount) {
  if (!run.Idle_Flag || !run.RealTime_Enabled || !run.RealTime_Ready || queueEmpty) return false;
  // A tick that fails the gate leaves the count as it is; qualifying ticks count 1, 2, 3 and
  // return false, and the fourth returns true and resets the count.
  if (++tickCount <= 3) return false;
  run.RealTime_Ready = 0;
  tickCount = 0;
  return true;
}

bool RenewRealTimeMonitorTick(ENGINE_RUN_STATE& run, int& renewTickCount) {
  ++renewTickCount;
  // Every tick halts passes first; only when the count reaches 5 are ready and stop restored and
  // the count reset.
  run.RealTime_Stop_Flag = 1;
  run.RealTime_Ready = 0;
  if (renewTickCount < 5) return false;
  renewTickCount = 0;
  run.RealTime_Ready = 1;
  run.RealTime_Stop_Flag = 0;
  return true;
}

ULONG RegisterRealTimeShellNotify(HWND window) {
  PIDLIST_ABSOLUTE desktop = nullptr;
  // A failed lookup or a null item list returns 0, the same as a failed registration.
  if (FAILED(DynSHGetSpecialFolderLocation(window, CSIDL_DESKTOP, &desktop)) || !desktop) return 0;
  SHChangeNotifyEntry entry = {desktop, TRUE};
  const ULONG id = DynSHChangeNotifyRegister(window, REALTIME_SHELL_SOURCES, REALTIME_SHELL_EVENTS,
                                             REALTIME_SHELL_MESSAGE, 1, &entry);
  // Freed whether or not the registration succeeded.
  CoTaskMemFree(desktop);
  return id;
}

bool ReadShellNotifyPaths(const void* pair, std::wstring* path, std::wstring* secondPath) {
  if (!pair) return false;
  // pair is read as two item-list pointers; path and secondPath are dereferenced, so both must be
  // non-null.
  const PCIDLIST_ABSOLUTE* items = static_cast<const PCIDLIST_ABSOLUTE*>(pair);
  for (int i = 0; i < 2; ++i) {
    std::wstring& out = i == 0 ? *path : *secondPath;
    out.clear();
    // A null item, or one without a file-system path, leaves its string empty; the returned text
    // is released with free.
    wchar_t* text = items[i] ? GetPathFromIDListW(items[i]) : nullptr;
    if (text) {
      out = text;
      free(text);
    }
  }
  return true;
}
