// Plan records: the five-line record and the files that hold it. A drive's
// "BacPlns.ini" holds its plans; the phone queue and the restore queue use the
// same frame. A record is the 17 flag characters, the source, the seven
// schedule values each followed by ";", the id, and "- - - - -"; it is found
// by its id (fourth line) and only complete records count. Files are lists of
// lines, each ended by CR LF; every change loads the whole file, changes it
// and writes it back, keeping the old file when the write fails. A plan file
// or the restore queue stays in the ANSI code page, as other installs read
// it, while every line fits that code page; a line beyond it (a folder named
// in Japanese on a Western system, an emoji anywhere) makes the file UTF-16
// with its mark, until no such line is left. A file's first line is a flags
// line, so no ANSI file of records starts with the mark's bytes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "engine/Scheduletable.h"

class clEngineHost;

// Lines of one plan record; a record is always exactly this many lines.
const int PLAN_RECORD_LINES = 5;
extern const wchar_t kPlanRecordSeparator[];  // "- - - - -"

// AddPlan_Mode values.
const int ADDPLAN_MODE_ADD = 1;
const int ADDPLAN_MODE_EDIT_FROM_SCHEDULE = 2;
const int ADDPLAN_MODE_EDIT_FROM_PLAN = 3;

// The three lines a save writes; the wizard builds them from its state
// (FormatPlanFlagsLine and FormatScheduleLine give the first and third).
struct PLAN_RECORD_TEXT {
  std::wstring FlagsLine;     // 17 characters "0" or "1"
  std::wstring SourceLine;    // a folder path, or service "/" e-mail ["/" folder]
  std::wstring ScheduleLine;  // seven values, each followed by ";"
};

// One complete record as read: its first four lines.
struct PLAN_RECORD : PLAN_RECORD_TEXT {
  std::wstring PlanId;
};

// ---- Records as lines ----

// Number of complete five-line records; a trailing incomplete record is
// never read.
size_t CountCompletePlanRecords(const std::vector<std::wstring>& lines);
// Line index of the first complete record whose fourth line equals the id
// exactly, or -1.
int FindPlanRecord(const std::vector<std::wstring>& lines, const std::wstring& planId);
// The complete records of a list of lines, in their order.
std::vector<PLAN_RECORD> ParsePlanRecords(const std::vector<std::wstring>& lines);
// The five lines of a record.
std::vector<std::wstring> FormatPlanRecordLines(const PLAN_RECORD_TEXT& text, const std::wstring& planId);
// Sets the 17 flags from a record's first line: a flag is set only by "1".
void ParsePlanFlagsLine(const std::wstring& line, BACKUP_PLAN* plan);
// The first line of a record for the plan's flags.
std::wstring FormatPlanFlagsLine(const BACKUP_PLAN& plan);
// Cuts a record's third line at each ";" into the seven schedule values; a
// missing ";" leaves the value and all later ones empty.
void SplitScheduleLine(const std::wstring& line, std::wstring (&fields)[SCHEDULE_FIELD_COUNT]);
// The third line of a record: the seven values, each followed by ";".
std::wstring FormatScheduleLine(const std::wstring (&fields)[SCHEDULE_FIELD_COUNT]);

// ---- Files ----

// 0 or a Windows error (ERROR_INVALID_NAME for the empty path a builder gives
// for a refused name). Loading takes UTF-16 only after its mark, else ANSI;
// saving writes ANSI unless a line does not fit it, then UTF-16 with its
// mark, and keeps the old file on failure.
DWORD LoadPlanTextLines(const std::wstring& path, std::vector<std::wstring>& lines);
[[nodiscard]] DWORD SavePlanTextLines(const std::wstring& path, const std::vector<std::wstring>& lines);
typedef DWORD (*PLAN_LINES_LOADER)(const std::wstring& path, std::vector<std::wstring>& lines);
// The complete records of a plan or queue file, its lines read by load;
// creates nothing. 0, ERROR_FILE_NOT_FOUND without the file, or the error of
// reading; no records unless 0.
DWORD ReadPlanRecords(const std::wstring& path, std::vector<PLAN_RECORD>* records,
                      PLAN_LINES_LOADER load = LoadPlanTextLines);

// Removes the first complete record whose plan id matches from the file at
// path. 0 when removed, ERROR_FILE_NOT_FOUND without the file, ERROR_NOT_FOUND
// without such a record (the file is untouched), else the Windows error of
// reading or writing.
[[nodiscard]] DWORD RemovePlanRecordFromFile(const std::wstring& path, const std::wstring& planId);

// ---- Plans of a drive (root "X:\") ----
// A root that is no drive root is refused with ERROR_BAD_PATHNAME before
// anything is written. A plan's history log beside the file is always ANSI:
// the runs append their lines to it in that form.

// A new plan: a new id (returned in *planId) and an empty history log beside
// the file, made before the record is appended.
[[nodiscard]] DWORD AddPlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, std::wstring* planId);
// Replaces the first three lines of the record with the id, in place;
// ERROR_NOT_FOUND when that record is gone (nothing is written).
[[nodiscard]] DWORD ChangePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record,
                                     const std::wstring& planId);
// Moves the plan from oldRoot to root: the record (same id) is written to the
// new drive first, then removed from the old drive's file, then its history
// log moves. A repeated move does not add a second record; without the old
// record the new one stands alone and no log is made.
[[nodiscard]] DWORD MovePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record,
                                   const std::wstring& oldRoot, const std::wstring& planId);
// The wizard's save by AddPlan_Mode: neither 2 nor 3 adds; an edit changes
// the record in place on the same drive and moves it to another one.
[[nodiscard]] DWORD SavePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, int addPlanMode,
                                   const std::wstring& editedRoot, const std::wstring& editedId, std::wstring* planId);
// Deletes a plan (the plans page's delete): removes the first record with the
// id from the plan file of root and then the plan's history log. The run
// report and the versions stay. 0, ERROR_FILE_NOT_FOUND (no plan file),
// ERROR_NOT_FOUND (no such record; the file is untouched) or a Windows error.
[[nodiscard]] DWORD DeletePlanRecord(const std::wstring& root, const std::wstring& planId);

// ---- One-time entries ----

// The clean-up's removal after the run of a one-time entry of the schedule
// table: a one-time drive plan loses its record and its history log, a phone
// backup its record of the phone queue, a restore request its own record of
// the restore queue. Other entries keep theirs. 0 when removed or when there
// was nothing to remove (no file, no record, not one-time); else the error,
// and the record stays.
[[nodiscard]] DWORD RemoveOneTimeRecord(clEngineHost* host, const BACKUP_PLAN& entry);
