// The schedule table: every plan stored on the attached drives, every queued
// phone backup and every queued restore request, each one BACKUP_PLAN entry,
// with its next run time, in run order; and the scheduler's step that starts
// what is due. The table is never edited in place: any change of plans,
// devices, queues or runs throws it away and reads the files again.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class clEngineHost;

// Positions of the plan flags in the first line of a plan record (0-based).
enum PLAN_FLAG_INDEX {
  PLAN_FLAG_BASICFOLDER = 0,
  PLAN_FLAG_SPECIFYFOLDER,
  PLAN_FLAG_CLOUD,
  PLAN_FLAG_ALLDATA,
  PLAN_FLAG_USERDATA,
  PLAN_FLAG_DOCUMENTS,
  PLAN_FLAG_MUSIC,
  PLAN_FLAG_PICTURES,
  PLAN_FLAG_VIDEOS,
  PLAN_FLAG_DOWNLOADS,
  PLAN_FLAG_DESKTOP,
  PLAN_FLAG_REALTIME,
  PLAN_FLAG_EVERYHOUR,
  PLAN_FLAG_EVERYDAY,
  PLAN_FLAG_EVERYWEEK,
  PLAN_FLAG_EVERYMONTH,
  PLAN_FLAG_SNAPSHOT,
  PLAN_FLAG_COUNT
};

// Positions of the seven schedule values of a record's third line.
enum PLAN_SCHEDULE_FIELD {
  SCHEDULE_HOUR_MINUTE = 0,
  SCHEDULE_DAY_HOUR,
  SCHEDULE_DAY_MINUTE,
  SCHEDULE_WEEK_DAY,
  SCHEDULE_WEEK_HOUR,
  SCHEDULE_WEEK_MINUTE,
  SCHEDULE_MONTH_DAY,
  SCHEDULE_FIELD_COUNT
};

const DWORD PLAN_DEVICE_DRIVE = 1;
const DWORD PLAN_DEVICE_PHONE = 2;
const DWORD PLAN_SOURCE_PLAN_FILE = 1;  // a plan file or the phone queue
const DWORD PLAN_SOURCE_RESTORE = 2;    // a restore request

struct BACKUP_PLAN {
  DWORD DeviceKind = PLAN_DEVICE_DRIVE;
  // Drive plan: the root of the partition holding the record; phone backup:
  // the phone backup target; restore request: the "Original Location" text.
  std::wstring DeviceRoot;
  BYTE Running = 0;
  // The 17 plan flags in record order, each 0 or 1.
  BYTE BasicFolder = 0, SpecifyFolder = 0, Cloud = 0, AllData = 0, UserData = 0, Documents = 0, Music = 0, Pictures = 0,
       Videos = 0, Downloads = 0, Desktop = 0, Realtime = 0, EveryHour = 0, EveryDay = 0, EveryWeek = 0, EveryMonth = 0,
       Snapshot = 0;
  std::wstring ScheduleFields[SCHEDULE_FIELD_COUNT];
  std::wstring SourcePath;
  std::wstring PlanId;
  double NextRun = 0;  // days since 1899-12-30 local; 0 without a periodic schedule
  DWORD PhoneAddress = 0;
  DWORD Source = PLAN_SOURCE_PLAN_FILE;
};

// The flag at a record position (PLAN_FLAG_INDEX).
BYTE& PlanFlagAt(BACKUP_PLAN& plan, int index);
BYTE PlanFlagAt(const BACKUP_PLAN& plan, int index);

// Backup_Plans_List owns the entries in load order; Scheduled_Plans_List
// points at the same entries in run order.
typedef std::vector<std::unique_ptr<BACKUP_PLAN>> BACKUP_PLAN_LIST;
typedef std::vector<BACKUP_PLAN*> SCHEDULED_PLAN_LIST;

struct SCHEDULE_TABLE {
  BACKUP_PLAN_LIST Backup_Plans_List;
  SCHEDULED_PLAN_LIST Scheduled_Plans_List;
  // Copies of the periodic entries the timer step has started, each at the
  // due time it served. They outlive rebuilds; the step forgets each once
  // its due window has passed, so a rebuild never hands a served due time back and a plan
  // starts at most once per due time, whether or not its run wrote a log.
  std::vector<BACKUP_PLAN> Started_Due_Times;
  // Copies of the periodic entries whose due window a timer step reached
  // while they had not started for it, each at that due time. Runs go one at
  // a time: a plan due while another run (or a box) holds the gate waits
  // here, past its window, until the gate is free, and the rebuilds keep its
  // due time meanwhile. One per plan; gone when it starts, when its plan
  // leaves the table or stops being periodic, and while the schedule is off.
  std::vector<BACKUP_PLAN> Waiting_Due_Times;
};

// Plan records and their files: engine/Planrecordfile.h.

// ---- Times ----

// Next run of an entry at the local time now (days since 1899-12-30): the
// first set flag of EveryHour, EveryDay, EveryWeek, EveryMonth decides. 0 when
// none is set or a value it needs is not an integer in its range (minute 0-59,
// hour 0-23, week day 0-6, month day 0-31, where 0 means the 1st): such an
// entry is never due.
double ComputeNextRun(const BACKUP_PLAN& plan, double now);

// Now is at or past the next run by less than 2 minutes.
bool IsWithinDueWindow(double nextRun, double now);
// The history log's last line carries a run start stamp ("yyyymmdd_hhnnss")
// at most 2 minutes before now (not after it).
bool IsRecentRunStartLine(const std::wstring& lastLine, double now);
// Due: in the due window and not started for it (HasPlanRunSince). A time
// no timer step reached (the program was not running, the PC slept) is not
// caught up: AdvancePassedDueTimes gives the plan its next period.
bool IsPlanDue(const BACKUP_PLAN& plan, double now);
// The history log's last line carries a run start stamp from 2 minutes
// before the due time on, up to now: a start by hand served that due time.
// Creates nothing; an unreadable log never blocks a run.
bool HasPlanRunSince(const BACKUP_PLAN& plan, double dueTime, double now);
// Notes in Waiting_Due_Times every periodic drive plan that is due now and
// has neither started for this due time (by the timer step, or by hand from
// 2 minutes before it on) nor is running (a due time that
// passes while the plan's own run goes on needs no second run). The timer
// step calls it at every tick, also while the gate is held.
void NoteReachedDueTimes(SCHEDULE_TABLE& table, double now);
// The waiting due time of the entry's plan, or null.
const BACKUP_PLAN* FindWaitingDueTime(const SCHEDULE_TABLE& table, const BACKUP_PLAN& entry);
// Gives every periodic drive plan whose due window has passed (missed, or
// served without a rebuild since) and that does not wait for its turn its
// next period from now, and puts the table in run order again. True when an
// entry moved.
bool AdvancePassedDueTimes(SCHEDULE_TABLE& table, double now);

// ---- Building the table ----

// One attached device as the schedule needs it: kind (1 drive, 2 phone) and
// the drive letters with their drive types, in the device's order.
struct SCHEDULE_DEVICE {
  DWORD Kind = 1;
  std::vector<std::pair<wchar_t, UINT>> Letters;  // letter, GetDriveType value
};

// A signed-in cloud account: a cloud plan enters the table only when one
// matches its service word and e-mail address and has an account id.
struct SCHEDULE_CLOUD_ACCOUNT {
  std::wstring Service;  // "Dropbox" or "Google Drive"
  std::wstring Email;
  bool HasAccountId = false;
};

// What a rebuild reads besides the files.
struct SCHEDULE_INPUTS {
  std::vector<SCHEDULE_DEVICE> Devices;               // External_Storage_List
  std::vector<SCHEDULE_CLOUD_ACCOUNT> CloudAccounts;  // Cloud_Accounts_List
  std::wstring PhoneBackupTarget;                     // Mobile_Backup_Target, else the target combo's text
  std::wstring RestoreRootText;                       // language text 20453 ("Original Location")
  double Now = 0;                                     // local time for the next runs
};

void FreeBackupPlanList(BACKUP_PLAN_LIST& list);  // frees from the last to the first
// A folder plan's source is a path on a drive of this computer ("X:\...",
// no "." or ".." component, no share); other plans name no path.
bool IsLocalPlanSource(const BACKUP_PLAN& plan);
// Appends the entries of every complete record of every plan file on the
// device's fixed and removable partitions (at most 20 letters); a record
// whose id or source would lead elsewhere is left out and never runs.
void LoadDrivePlans(SCHEDULE_TABLE& table, const SCHEDULE_DEVICE& device, const SCHEDULE_INPUTS& in);
// Appends one entry per record of the phone queue.
void LoadPhonePlans(SCHEDULE_TABLE& table, const SCHEDULE_DEVICE& device, const SCHEDULE_INPUTS& in);
// Appends one entry per record of the restore queue.
void LoadRestoreRequests(SCHEDULE_TABLE& table, const SCHEDULE_INPUTS& in);
// Scheduled_Plans_List := one-time entries, then real-time ones (both in
// load order), then the rest by next run, earliest first, ties in load order.
void SortScheduleTable(SCHEDULE_TABLE& table);
// Throws the table away and reads every plan file and queue again. A plan
// whose due time has not yet passed its due window keeps that time (when its
// schedule is unchanged and the new one is later) unless the timer step has
// already started it for that time, so a rebuild never skips a due run and
// a run's own rebuild gives its plan the next period. A plan waiting for its
// turn keeps its waiting due time; a waiting due time whose plan is gone, or
// no longer periodic, is dropped. A plan started by hand from 2 minutes
// before its due time on has served it and gets its next period.
void RebuildScheduleTable(SCHEDULE_TABLE& table, const SCHEDULE_INPUTS& in);

// ---- The scheduler's step ----

// What the walk starts; each call returns when its run has ended (the phone
// start returns at once). A run may rebuild the table.
class clScheduleRunner {
 public:
  clScheduleRunner() = default;
  clScheduleRunner(const clScheduleRunner&) = delete;
  clScheduleRunner& operator=(const clScheduleRunner&) = delete;
  virtual ~clScheduleRunner() = default;
  virtual void RunBackupPlan(int index, BACKUP_PLAN* entry) = 0;
  virtual void StartPhonePlanRun(int index, BACKUP_PLAN* entry) = 0;
  virtual void RunRestoreRequest(int index, BACKUP_PLAN* entry) = 0;
  // A one-time entry (drive plan or restore request) the walk passes by and
  // goes on: a record that names nothing to run, or one whose run is over
  // but whose record could not be removed.
  virtual bool SkipOneTimeEntry(const BACKUP_PLAN& /*entry*/) { return false; }
  // The step gave entries new next runs and sorted the table again: lists
  // shown from it are out of date.
  virtual void DueTimesMoved() {}
};

// The Schedule_Timer step. At every tick, also while the gate is held (runs
// pump messages), notes the due times it reaches (NoteReachedDueTimes).
// While the gate is free it moves passed due times on
// (AdvancePassedDueTimes), then, when Schedule_Enabled is set, walks
// Scheduled_Plans_List by index, re-reading its length each time, for the
// one-time, phone and restore entries; then starts the waiting periodic
// plans one by one, each time the first in run order (earliest due time,
// then table order), for as long as the gate is free. A plan is noted in
// Started_Due_Times before its run. Once the program or the session is
// ending (the gate's RequestEnd) nothing starts; what waits stays noted, for
// a session end that is called off.
void RunDuePlans(SCHEDULE_TABLE& table, clEngineHost& host, clScheduleRunner& runner);
