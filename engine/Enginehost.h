// The engine's only way out to the rest of the program. Runs read their
// switches and counters from ENGINE_RUN_STATE and report through clEngineHost;
// they never touch a window themselves. TMainForm owns one state and adapts
// the host to its panels, message loop and language table; tests and the
// benchmarks use clHeadlessEngineHost, which has no window at all.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Rungateutil.h"

struct PACK_PROGRESS;

// Switches and counters of the current run. All bytes are used as booleans.
// Main thread only: the switches are set by handlers that run inside the
// engine's message pumps, and the engine reads them right after pumping.
struct ENGINE_RUN_STATE {
  BYTE Idle_Flag = 1;           // no run in progress; written by clRunGate only
  BYTE Pause_Flag = 0;          // the user paused the run
  BYTE Stop_Flag = 0;           // the user cancelled the run or the window closes
  BYTE RealTime_Stop_Flag = 0;  // stop request of the real-time pass
  BYTE RealTime_Ready = 1;      // the real-time queue may be served
  BYTE RealTime_Enabled = 1;
  BYTE Schedule_Enabled = 1;
  BYTE Pack_Backups = 0;        // packed copies instead of plain ones
  BYTE Hide_Store_Folders = 0;  // hidden flag for new backup store folders

  // Packed-copy key (32 bytes) and progress record; null when not used.
  const BYTE* Pack_Key = nullptr;
  PACK_PROGRESS* Pack_Progress = nullptr;

  ULONGLONG Run_Done_Bytes = 0;   // handled so far (copied, unchanged or failed)
  ULONGLONG Run_Total_Bytes = 0;  // to handle in this run
  ULONGLONG File_Done_Bytes = 0;  // of the current file, already in Run_Done_Bytes

  std::vector<std::wstring> Run_Copied_StringList;  // files copied by the run
  std::vector<std::wstring> Run_Failed_StringList;  // "path     ErrorCode : n"
  ULONGLONG Run_Failed_Left_Out = 0;                // failed items counted but not kept in the list

  std::wstring Data_File_Suffix;  // suffix of the engine's data-file names

  // The run's clock for progress reports and message pumps: a run reports
  // at most once in this many milliseconds, whatever number of files and
  // blocks it handles (0: at every file and block).
  DWORD Report_Interval_Ms = 50;
  DWORD Last_Report_Tick = 0;  // 0: nothing reported yet in this run

  // Pauses the run has been held in so far: each one the gate set (a
  // question box sets and clears one inside a single pump of the run) and
  // each wait in WaitWhileRunPaused. A step that compares the count before
  // and after it knows whether it was held in one; never reset.
  DWORD Pause_Waits = 0;
};

class clEngineHost {
 public:
  clEngineHost() = default;
  clEngineHost(const clEngineHost&) = delete;
  clEngineHost& operator=(const clEngineHost&) = delete;
  virtual ~clEngineHost() = default;

  virtual ENGINE_RUN_STATE& State() = 0;
  // The owner of State's run flag and switches: runs begin and end through it.
  virtual clRunGate& RunGate() = 0;

  // Lets the window repaint and its buttons set the switches; no-op headless.
  virtual void PumpMessages() = 0;
  // The hourglass over the window while a wait without progress goes on
  // (on), the cursor from before once the last such wait is over (off).
  // Calls pair up and may nest.
  virtual void ShowBusyCursor(bool on) = 0;

  // Progress sink: the byte counters changed (bars, percentage, time left).
  virtual void UpdateRunProgress() = 0;
  // The file the run is handling now (path label of the run panel).
  virtual void ShowRunFile(const std::wstring& path) = 0;

  // Local wall-clock time as days since 1899-12-30 00:00, with milliseconds.
  virtual double NowDateTime() = 0;
  // Milliseconds of the system tick counter (remaining-time estimate).
  virtual DWORD TickCount() = 0;

  // The language text of a five-digit id; the alert box with a red cross.
  virtual std::wstring LangText(int id) = 0;
  virtual void ShowAlertMessage(const std::wstring& text) = 0;

  // Folders the engine must know but does not own: the Windows folder is
  // never walked, the data folder holds the engine's own lists.
  virtual std::wstring WindowsFolder() = 0;
  virtual std::wstring DataFolder() = 0;
};

// True when the run's last report lies an interval back (or there was none);
// the report's time is then taken. Pause and stop are read at every file
// and block all the same: only the reports and pumps go by this clock.
bool IsRunReportDue(clEngineHost& host);

// Holds the run while it is paused and not stopped, pumping meanwhile (a
// paused run must not spin the processor). True when it waited; each wait
// counts in Pause_Waits.
bool WaitWhileRunPaused(clEngineHost& host);

// Days since 1899-12-30 of a calendar time (local or not, as given), and back.
double SystemTimeToDateTime(const SYSTEMTIME& st);
bool DateTimeToSystemTime(double dt, SYSTEMTIME* st);
// Local "now" as such a number, with milliseconds.
double LocalNowDateTime();
// Tests only: a clock that LocalNowDateTime answers instead of the system's
// (an empty function gives the system's back).
void SetLocalClockForTests(std::function<double()> clock);

// A host without a window: no pump, real clock unless fixed, alerts kept in a
// list; the run reports at every file and block unless the interval is set. Tests hook the pump and the progress sink
// to act in the middle of a run (set Stop_Flag from a progress report, release a pause after some pumps) and read what
// the run reported.
class clHeadlessEngineHost : public clEngineHost {
 public:
  clHeadlessEngineHost();

  ENGINE_RUN_STATE& State() override { return Run; }
  clRunGate& RunGate() override { return Gate; }
  void PumpMessages() override;
  void ShowBusyCursor(bool on) override;
  void UpdateRunProgress() override;
  void ShowRunFile(const std::wstring& path) override;
  double NowDateTime() override;
  DWORD TickCount() override;
  std::wstring LangText(int id) override;
  void ShowAlertMessage(const std::wstring& text) override;
  std::wstring WindowsFolder() override { return Windows_Folder; }
  std::wstring DataFolder() override { return Data_Folder; }

  ENGINE_RUN_STATE Run;
  clRunGate Gate{Run};

  std::function<void()> OnPump;      // called by every pump
  std::function<void()> OnProgress;  // called by every progress report
  unsigned Pump_Count = 0;
  unsigned Progress_Count = 0;
  unsigned Busy_Depth = 0;  // busy-cursor waits now open
  unsigned Busy_Count = 0;  // busy-cursor waits begun so far

  double Fixed_Now = -1;  // >= 0: the clock answers this
  DWORD Fixed_Tick = 0;   // != 0: the tick counter answers this

  std::map<int, std::wstring> Lang_Texts;  // missing ids answer "[id]"
  std::vector<std::wstring> Alerts;
  std::wstring Last_Run_File;

  std::wstring Windows_Folder;  // from the system unless a test changes it
  std::wstring Data_Folder;     // empty unless a test sets it
};
