// The run of one plan of the schedule table from start to end: its sources
// from its flags, the free-space test, the history entries around the
// snapshot run, the run report, and the clean-up after any run (a one-time
// plan's record and a finished queue entry removed, the table rebuilt).
//
// A run works on its own copy of the entry: the table may be rebuilt while
// the run pumps messages (a device came or went) without touching it.
// Rebuilds asked for through RequestScheduleRebuild while a run is in
// progress are held: the clean-up rebuilds anyway, and a run that ends
// without one leaves it to RunHeldRebuild at the next scheduler step.
//
// The runner owns the run state (its sources, the device it selected, the
// held rebuild); the window shows it and reads it from here.
//
// The window's share (progress panel, schedule and plan pages, the table
// rebuild) goes through the virtual members; the defaults do what a run
// without a window needs, so the scheduler can run plans headless.
#pragma once
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Planrunutil.h"
#include "engine/Scheduletable.h"
#include "engine/Snapshotrunutil.h"

class clEngineHost;

const int LANG_TEXT_INSUFFICIENT_SPACE = 20134;

// The run's source lines from the plan's flags, the first rule that applies:
// the chosen folder (or cloud path); all local drive roots; the user's
// profile folder; the chosen user folders in their fixed order. False when
// the plan names no kind of source at all (the run then ends at once).
bool BuildPlanSourceLines(const BACKUP_PLAN& entry, const std::vector<std::wstring>& localDriveRoots,
                          std::vector<std::wstring>* lines);

class clPlanRunner : public clScheduleRunner {
 public:
  explicit clPlanRunner(clEngineHost& host) : host_(host) {}

  // clScheduleRunner: runs a copy of the entry; the phone and restore starts
  // belong to the window.
  void RunBackupPlan(int index, BACKUP_PLAN* entry) override;
  // clScheduleRunner: passes by a one-time record that names no kind of
  // source (the user is told once) and one whose run is over but whose
  // record stayed (NoteOneTimeCleanup).
  bool SkipOneTimeEntry(const BACKUP_PLAN& entry) override;

  // The steps, callable on their own.
  void RunPlan(int index, BACKUP_PLAN entry);
  void RunDriveBackup(const BACKUP_PLAN& entry, const std::vector<std::wstring>& lines);
  // The one bracket of a run of a schedule entry (a plan or a restore
  // request): running mark and run panel shown, body, panel hidden, then the
  // clean-up of FinishPlanRun. body begins and ends the run through the run
  // gate itself; it answers false when the run was turned away, and the
  // entry's one-time record then stays. Nothing while the gate is not free.
  void RunBracketed(int index, BACKUP_PLAN entry, const std::function<bool(const BACKUP_PLAN&)>& body);
  void FinishPlanRun(const BACKUP_PLAN& entry);
  // Rebuilds the table now, or after the run when one is in progress (a plan
  // run, or anything else that holds the run gate).
  void RequestScheduleRebuild();
  // The held rebuild once no run is in progress; true when it was done.
  bool RunHeldRebuild();
  bool IsPlanRunActive() const { return run_active_; }
  bool IsRunInProgress() const;
  const BYTE& RebuildPending() const { return rebuild_pending_; }
  // Run_Source_StringList := the entry's sources; false when it names none.
  bool BuildRunSources(const BACKUP_PLAN& entry);
  // The clean-up result of a one-time entry's run (a plan or a restore
  // request): a record that could not be removed (a full or write-protected
  // drive) must not make the scheduler run it again on every tick; the user
  // is told once.
  void NoteOneTimeCleanup(const BACKUP_PLAN& entry, DWORD error);
  // History end entries that could not be written because the target was
  // gone are written once it is back. Called by the scheduler's step.
  void WritePendingHistoryEnds();
  size_t PendingHistoryEnds() const { return pending_ends_.size(); }

  // ---- The window's share; headless defaults ----
  // The run's counters and switches are reset by the gate when it begins.
  virtual void ShowRunProgress(int index, const BACKUP_PLAN& entry);
  virtual void HideRunProgress(int index, const BACKUP_PLAN& entry, bool showItem);
  virtual void ArrangeScheduleItems() {}
  virtual void RunCloudBackupPlan(const BACKUP_PLAN& entry, const std::vector<std::wstring>& lines);
  // Reads the table again now; RequestScheduleRebuild decides when.
  virtual void RebuildScheduleTable() = 0;
  virtual void RebuildScheduleList() {}
  virtual int FindDeviceIndexOfPlan(const BACKUP_PLAN& entry);
  virtual void RebuildPlanList(int deviceIndex);
  // "C:\" ... the local fixed and removable drives, as the device column has
  // them now (a plan with AllData backs them up).
  virtual std::vector<std::wstring> LocalDriveRoots() { return {}; }

  // The state of the run in progress (or of the latest one).
  std::vector<std::wstring> Run_Source_StringList;
  PLAN_SOURCE_LIST Run_Sources;
  int Selected_Device_Index = -1;
  SNAPSHOT_RESULT Last_Snapshot;  // of the latest drive run
  // Why the latest clean-up left its one-time record in place (0: removed or
  // nothing to remove). The plan then stays in the table; no text tells it.
  DWORD Last_Cleanup_Error = 0;

 protected:
  clEngineHost& host_;

 private:
  // Tells the user why a run did not complete: "Failed" and its items.
  void ReportIncompleteRun();
  // FinishPlanRun; the one-time record is removed only when settled.
  void FinishRun(const BACKUP_PLAN& entry, bool settled);

  bool run_active_ = false;
  BYTE rebuild_pending_ = 0;
  std::set<std::wstring> settled_records_;                    // one-time entries run whose record stayed
  std::set<std::wstring> damaged_records_;                    // one-time records told about as damaged
  std::vector<std::pair<BACKUP_PLAN, double>> pending_ends_;  // entry, run start
};
