#include "engine/Clplanrunner.h"

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Restorerunutil.h"
#include "engine/Runhistoryutil.h"
#include "engine/Runprogressutil.h"
#include "engine/Runprologueutil.h"
#include "foundation/Winfolderutil.h"

bool BuildPlanSourceLines(const BACKUP_PLAN& entry, const std::vector<std::wstring>& localDriveRoots,
                          std::vector<std::wstring>* lines) {
  lines->clear();
  if (!entry.BasicFolder) {
    if (!entry.SpecifyFolder && !entry.Cloud) return false;
    lines->push_back(entry.SourcePath);
    return true;
  }
  if (entry.AllData) {
    *lines = localDriveRoots;
    return true;
  }
  if (entry.UserData) {
    // The whole profile: Documents, Desktop and the rest, not only AppData.
    const std::wstring profile = GetUserProfileFolder();
    if (!profile.empty()) lines->push_back(profile);
    return true;
  }
  struct {
    BYTE flag;
    std::wstring (*folder)();
  } const kUserFolders[] = {
      {entry.Documents, GetDocumentsFolder}, {entry.Music, GetMusicFolder},         {entry.Pictures, GetPicturesFolder},
      {entry.Videos, GetVideosFolder},       {entry.Downloads, GetDownloadsFolder}, {entry.Desktop, GetDesktopFolder},
  };
  for (const auto& f : kUserFolders) {
    if (!f.flag) continue;
    const std::wstring folder = f.folder();
    if (!folder.empty()) lines->push_back(folder);
  }
  return true;
}

namespace {

// One-time entries are told apart by where their record lives and its id.
std::wstring OneTimeKey(const BACKUP_PLAN& entry) {
  return std::to_wstring(entry.Source) + L"|" + std::to_wstring(entry.DeviceKind) + L"|" + entry.DeviceRoot + L"|" +
         entry.SourcePath + L"|" + entry.PlanId;
}

// A drive plan record whose flags name no kind of source at all.
bool NamesNoSource(const BACKUP_PLAN& entry) {
  return entry.Source == PLAN_SOURCE_PLAN_FILE && entry.DeviceKind == PLAN_DEVICE_DRIVE && !entry.BasicFolder &&
         !entry.SpecifyFolder && !entry.Cloud;
}

}  // namespace

bool clPlanRunner::SkipOneTimeEntry(const BACKUP_PLAN& entry) {
  const std::wstring key = OneTimeKey(entry);
  if (settled_records_.count(key)) return true;
  if (!NamesNoSource(entry)) return false;
  if (damaged_records_.insert(key).second)
    ShowRunFailureAlert(
        host_, {FormatFailedItem(GetPlanFilePath(entry.DeviceRoot, false) + L" " + entry.PlanId, ERROR_INVALID_DATA)});
  return true;
}

void clPlanRunner::NoteOneTimeCleanup(const BACKUP_PLAN& entry, DWORD error) {
  Last_Cleanup_Error = error;
  if (error == 0) return;
  if (!settled_records_.insert(OneTimeKey(entry)).second) return;
  const std::wstring file =
      entry.Source == PLAN_SOURCE_RESTORE ? GetRestoreQueuePath(false) : GetPlanFilePath(entry.DeviceRoot, false);
  ShowRunFailureAlert(host_, {FormatFailedItem(file + L" " + entry.PlanId, error)});
}

void clPlanRunner::WritePendingHistoryEnds() {
  std::vector<std::pair<BACKUP_PLAN, double>> left;
  for (const auto& end : pending_ends_) {
    // Nothing is made on a drive that is not there (yet).
    if (!PathExists(end.first.DeviceRoot) || AppendRunHistory(host_, end.first, RUN_STATE_END, end.second) != 0)
      left.push_back(end);
  }
  pending_ends_.swap(left);
}

void clPlanRunner::ReportIncompleteRun() { ShowRunFailureAlert(host_, host_.State().Run_Failed_StringList); }

void clPlanRunner::RunBackupPlan(int index, BACKUP_PLAN* entry) {
  if (!entry) return;
  // The table's entry shows the mark until the clean-up rebuilds the table.
  entry->Running = 1;
  RunPlan(index, *entry);
}

void clPlanRunner::RunPlan(int index, BACKUP_PLAN entry) {
  // One run at a time: a plan started while another runs would otherwise
  // reach the clean-up, and a one-time plan would lose its record unrun.
  if (!host_.RunGate().IsFree()) return;
  if (!BuildRunSources(entry)) return;
  WritePendingHistoryEnds();
  RunBracketed(index, entry, [this](const BACKUP_PLAN& running) {
    if (running.Cloud)
      RunCloudBackupPlan(running, Run_Source_StringList);
    else
      RunDriveBackup(running, Run_Source_StringList);
    return true;
  });
}

void clPlanRunner::RunBracketed(int index, BACKUP_PLAN entry, const std::function<bool(const BACKUP_PLAN&)>& body) {
  if (!host_.RunGate().IsFree()) return;
  run_active_ = true;
  entry.Running = 1;
  ShowRunProgress(index, entry);
  ArrangeScheduleItems();
  const bool settled = body(entry);
  entry.Running = 0;
  // A one-time plan's item is about to disappear.
  HideRunProgress(index, entry, !entry.Snapshot);
  ArrangeScheduleItems();
  run_active_ = false;
  FinishRun(entry, settled);
}

void clPlanRunner::RunDriveBackup(const BACKUP_PLAN& entry, const std::vector<std::wstring>& lines) {
  ENGINE_RUN_STATE& run = host_.State();
  if (!host_.RunGate().IsFree() || entry.DeviceRoot.empty()) return;
  const clRunLease lease = host_.RunGate().BeginRun();
  if (lines.empty()) return;
  const std::wstring root = entry.DeviceRoot;
  AllocPlanSources(Run_Sources, lines.size());
  FillPlanSources(lines, Run_Sources);
  ULONGLONG files = 0;
  CountSnapshotBytes(host_, run.Run_Total_Bytes, files, Run_Sources, root);

  if (ConfirmRunRoom(host_, {{root, run.Run_Total_Bytes}}, LANG_TEXT_INSUFFICIENT_SPACE) != 0) return;

  const RUN_START begun = LogRunStart(host_, entry);
  const double start = begun.Start;
  const bool started = begun.Logged;
  bool whole = started;
  Last_Snapshot = SNAPSHOT_RESULT();
  if (!run.Stop_Flag) Last_Snapshot = BackupToNewVersion(host_, begun.Start_Time, Run_Sources, root);
  const bool stopped = run.Stop_Flag != 0;
  whole = whole && Last_Snapshot.Completed;
  // A stopped run gets no report; its end is logged either way.
  if (!stopped && LogRunReport(host_, entry, start) != 0) whole = false;
  if (LogRunHistory(host_, entry, RUN_STATE_END, start) != 0) {
    // The target went away: the end is written when it is back.
    if (started) pending_ends_.push_back({entry, start});
    whole = false;
  }
  if (!stopped && !whole) ReportIncompleteRun();
}

void clPlanRunner::FinishPlanRun(const BACKUP_PLAN& entry) { FinishRun(entry, true); }

void clPlanRunner::FinishRun(const BACKUP_PLAN& entry, bool settled) {
  // Read first: the entry may belong to the table that is rebuilt below.
  const DWORD kind = entry.DeviceKind;
  const DWORD source = entry.Source;
  if (source == PLAN_SOURCE_PLAN_FILE && kind == PLAN_DEVICE_DRIVE && entry.Snapshot)
    Selected_Device_Index = FindDeviceIndexOfPlan(entry);
  // Only this entry's record goes (a restore request's own, not the queue);
  // one that cannot be removed stays, and Last_Cleanup_Error says why. A run
  // turned away by another leaves its record queued.
  if (settled) NoteOneTimeCleanup(entry, RemoveOneTimeRecord(&host_, entry));
  rebuild_pending_ = 0;  // the rebuild below is the one that was held
  RebuildScheduleTable();
  RebuildScheduleList();
  if (kind == PLAN_DEVICE_DRIVE && Selected_Device_Index >= 0) RebuildPlanList(Selected_Device_Index);
}

bool clPlanRunner::BuildRunSources(const BACKUP_PLAN& entry) {
  return BuildPlanSourceLines(entry, LocalDriveRoots(), &Run_Source_StringList);
}

bool clPlanRunner::IsRunInProgress() const { return run_active_ || !host_.RunGate().IsFree(); }

void clPlanRunner::RequestScheduleRebuild() {
  // A run holds the table (schedule items address its entries by index).
  if (IsRunInProgress()) {
    rebuild_pending_ = 1;
    return;
  }
  rebuild_pending_ = 0;
  RebuildScheduleTable();
}

bool clPlanRunner::RunHeldRebuild() {
  if (!rebuild_pending_ || IsRunInProgress()) return false;
  rebuild_pending_ = 0;
  RebuildScheduleTable();
  return true;
}

void clPlanRunner::ShowRunProgress(int, const BACKUP_PLAN&) {}
void clPlanRunner::HideRunProgress(int, const BACKUP_PLAN&, bool) {}
// The cloud run belongs to the cloud drives; without it a cloud plan copies nothing.
void clPlanRunner::RunCloudBackupPlan(const BACKUP_PLAN&, const std::vector<std::wstring>&) {}
int clPlanRunner::FindDeviceIndexOfPlan(const BACKUP_PLAN&) { return -1; }
void clPlanRunner::RebuildPlanList(int) {}
