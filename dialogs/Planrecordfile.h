// The plan record file "BacPlns.ini" of a target drive, as the plan wizard
// writes it: records of exactly five lines (flags, source, the seven schedule
// values, plan id, "- - - - -"), found by their fourth line, in the order they
// were made. Each call loads the whole file, changes it and writes it back.
#pragma once
#include <windows.h>

#include <string>

// AddPlan_Mode values.
const int ADDPLAN_MODE_ADD = 1;
const int ADDPLAN_MODE_EDIT_FROM_SCHEDULE = 2;
const int ADDPLAN_MODE_EDIT_FROM_PLAN = 3;

// The three lines a save writes; the wizard builds them from its state
// (FormatPlanFlagsLine and FormatScheduleLine of engine/Scheduletable.h give
// the first and third).
struct PLAN_RECORD_TEXT {
  std::wstring FlagsLine;     // 17 characters "0" or "1"
  std::wstring SourceLine;    // a folder path, or service "/" e-mail ["/" folder]
  std::wstring ScheduleLine;  // seven values, each followed by ";"
};

// Writes the wizard's plan to the plan file of root (a drive root "X:\").
// - A new plan (mode neither 2 nor 3) gets a new id (returned in *planId) and
//   an empty history log beside the file, made before the record is written.
// - An edit on the same drive replaces the first three lines of the record
//   whose id is editedId; ERROR_NOT_FOUND when that record is gone (nothing
//   is written; the wizard closes without a message).
// - An edit that moves the plan to another drive writes the record (same id)
//   to the new drive first, then removes it from the old drive's file and
//   moves its history log. A repeated move does not add a second record.
// Texts that the ANSI code page cannot hold are refused with
// ERROR_NO_UNICODE_TRANSLATION before anything is written. 0 or a Windows
// error; on an error the wizard stays open.
DWORD SavePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, int addPlanMode,
                     const std::wstring& editedRoot, const std::wstring& editedId, std::wstring* planId);

// Deletes a plan (the plans page's delete): removes the first record with the
// id from the plan file of root and then the plan's history log. The run
// report and the versions stay. 0, ERROR_FILE_NOT_FOUND (no plan file),
// ERROR_NOT_FOUND (no such record; the file is untouched) or a Windows error.
DWORD DeletePlanRecord(const std::wstring& root, const std::wstring& planId);
