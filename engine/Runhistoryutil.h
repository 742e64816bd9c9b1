// The two traces a run leaves in the "BacConRec" folder of its target drive:
// the history log (one line per run start and end; the scheduler reads its
// last line so as not to start a plan twice within 2 minutes) and the HTML
// run report, which grows by one collapsible section per run.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Scheduletable.h"

class clEngineHost;

const DWORD RUN_STATE_START = 1;
const DWORD RUN_STATE_END = 2;

// Key of a drive plan's log and report: "Snapshot" for one-time plans,
// "Realtime" for real-time plans, else the plan id.
std::wstring GetRunLogKey(const BACKUP_PLAN& entry);

// "yyyymmdd_hhnnss": digits only. Empty for a time that is no date.
std::wstring FormatRunStamp(double dateTime);
// "yyyy/mm/dd hh:nn:ss" with the given date and time separators.
std::wstring FormatRunTime(double dateTime, wchar_t dateSeparator, wchar_t timeSeparator);
// The user's locale separators ("/" and ":" when the locale gives none).
void GetRunTimeSeparators(wchar_t* dateSeparator, wchar_t* timeSeparator);
// A failed file as the report lists it: path, "     ErrorCode : ", number.
std::wstring FormatFailedItem(const std::wstring& path, DWORD error);

// Lines a history entry adds: a start (state 1) is "- - - - -" and
// "stamp;start time;1;"; any other state is "stamp;now;state;".
std::vector<std::wstring> BuildRunHistoryLines(DWORD state, double start, double now, wchar_t dateSeparator,
                                               wchar_t timeSeparator);

// The report's nine header lines, one run's section, and the four closing lines.
std::vector<std::wstring> BuildRunReportHeader();
// Hands the section's lines to emit one by one (a run may list millions of
// files), or appends them to lines.
void EmitRunReportSection(const std::wstring& stamp, const std::wstring& startTime,
                          const std::vector<std::wstring>& copied, const std::vector<std::wstring>& failed,
                          const std::function<void(const std::wstring&)>& emit);
void AppendRunReportSection(std::vector<std::wstring>& lines, const std::wstring& stamp, const std::wstring& startTime,
                            const std::vector<std::wstring>& copied, const std::vector<std::wstring>& failed);
std::vector<std::wstring> BuildRunReportClosing();

// Where an existing report's closing lines are, found from its end: the last
// line holding "</html>" and the last other line holding "</body>". tail is
// the file's last bytes, starting at file offset tailOffset (0: the whole
// file). Answers false when the tail is too short to decide, unless lastTry
// asks to decide on the tail alone. On true, *cut is
// the file offset from which the file is rewritten and *kept the bytes after
// it that stay (everything but the two closing lines); with neither line
// found *cut is the file's end and nothing is removed.
bool FindReportClosingLines(const std::string& tail, ULONGLONG tailOffset, bool lastTry, ULONGLONG* cut,
                            std::string* kept);

// Appends a start entry (state 1, after its separator line) or an end entry
// (any other state, stamped with the host's clock) to the entry's history log.
// 0 or a Windows error; only drive entries (device kind 1) are logged.
[[nodiscard]] DWORD AppendRunHistory(clEngineHost& host, const BACKUP_PLAN& entry, DWORD state, double start);

// Appends one run section (the run's copied and failed lists) to the entry's
// report, creating the report when missing. The closing lines are replaced in
// place, so a run costs the same however long the report has grown.
// 0 or a Windows error; only drive entries (device kind 1) are reported.
[[nodiscard]] DWORD WriteRunReport(clEngineHost& host, const BACKUP_PLAN& entry, double start);

// The runners' way to the two files: a file that cannot be written becomes a
// failed item of the run (its path and error), so the report names a failed
// start entry and the run's failed list holds every such failure. Entries
// that keep no files (not on a drive) are left alone.
// Both answer the write's result (0, or the error that was listed).
DWORD LogRunHistory(clEngineHost& host, const BACKUP_PLAN& entry, DWORD state, double start);
DWORD LogRunReport(clEngineHost& host, const BACKUP_PLAN& entry, double start);

// What the user is told about a run that did not complete: the report's word
// "Failed", the number of failed items and the first of them; leftOut
// failed items that were counted but not kept are in the number and told.
std::wstring BuildRunFailureText(const std::vector<std::wstring>& failed, ULONGLONG leftOut = 0);
// Shows such a text in the alert box with runs held back (clRunGate::HoldRuns),
// so no run starts from a timer while the box waits for the user.
void ShowRunFailureAlert(clEngineHost& host, const std::vector<std::wstring>& failed);
