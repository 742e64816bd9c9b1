#include "dialogs/Planrecordfile.h"

#include <vector>

#include "engine/Scheduletable.h"
#include "foundation/Strutil.h"
#include "foundation/Webutil.h"
#include "foundation/Winfolderutil.h"

namespace {

bool IsDriveRoot(const std::wstring& root) {
  return root.size() == 3 && ((root[0] >= L'A' && root[0] <= L'Z') || (root[0] >= L'a' && root[0] <= L'z')) &&
         root[1] == L':' && root[2] == L'\\';
}

// The plan file refuses what the ANSI code page cannot hold: a lossy "?" in
// a source path would back up the wrong folder.
bool FitsAnsi(const PLAN_RECORD_TEXT& record) {
  std::string ansi;
  return WideToAnsiChecked(record.FlagsLine, ansi) && WideToAnsiChecked(record.SourceLine, ansi) &&
         WideToAnsiChecked(record.ScheduleLine, ansi);
}

DWORD LoadIfPresent(const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.clear();
  if (path.empty()) return ERROR_INVALID_NAME;
  return PathExists(path) ? LoadPlanTextLines(path, lines) : 0;
}

// Writes the record at the end of the file's list, or over the record that
// already carries the id (a repeated move must not make two).
void PutRecord(std::vector<std::wstring>& lines, const PLAN_RECORD_TEXT& record, const std::wstring& id) {
  const int r = FindPlanRecord(lines, id);
  if (r >= 0) {
    lines[r] = record.FlagsLine;
    lines[r + 1] = record.SourceLine;
    lines[r + 2] = record.ScheduleLine;
    return;
  }
  // Lines after the last complete record are the remains of a damaged file
  // that no reader takes; left in place they would shift the new record off
  // the five-line grid.
  lines.resize(CountCompletePlanRecords(lines) * PLAN_RECORD_LINES);
  lines.push_back(record.FlagsLine);
  lines.push_back(record.SourceLine);
  lines.push_back(record.ScheduleLine);
  lines.push_back(id);
  lines.push_back(kPlanRecordSeparator);
}

DWORD SaveNewPlan(const std::wstring& root, const PLAN_RECORD_TEXT& record, std::wstring* planId) {
  const std::wstring path = GetPlanFilePath(root, true);
  std::vector<std::wstring> lines;
  DWORD e = LoadIfPresent(path, lines);
  if (e) return e;
  const std::wstring id = CreateGuidText();
  if (id.empty()) return ERROR_GEN_FAILURE;
  // The empty log comes first: when it cannot be made nothing is saved, so a
  // second try of the wizard cannot leave the plan twice in the file.
  e = SavePlanTextLines(GetPlanTimeLogPath(root, id, true), {});
  if (e) return e;
  PutRecord(lines, record, id);
  e = SavePlanTextLines(path, lines);
  if (!e && planId) *planId = id;
  return e;
}

DWORD SaveChangedPlan(const std::wstring& root, const PLAN_RECORD_TEXT& record, const std::wstring& id) {
  const std::wstring path = GetPlanFilePath(root, true);
  std::vector<std::wstring> lines;
  DWORD e = LoadIfPresent(path, lines);
  if (e) return e;
  if (FindPlanRecord(lines, id) < 0) return ERROR_NOT_FOUND;  // deleted meanwhile
  PutRecord(lines, record, id);
  return SavePlanTextLines(path, lines);
}

// Carries the old log's text over to the new drive, then deletes the old log.
DWORD MovePlanLog(const std::wstring& oldLog, const std::wstring& newLog) {
  if (oldLog.empty() || newLog.empty()) return ERROR_INVALID_NAME;
  if (!PathExists(oldLog)) return 0;
  std::vector<std::wstring> lines;
  DWORD e = LoadPlanTextLines(oldLog, lines);
  if (!e) e = SavePlanTextLines(newLog, lines);
  if (e) return e;  // the old log stays where it was
  return DeleteFileW(oldLog.c_str()) ? 0 : GetLastError();
}

DWORD SaveMovedPlan(const std::wstring& root, const PLAN_RECORD_TEXT& record, const std::wstring& oldRoot,
                    const std::wstring& id) {
  const std::wstring newLog = GetPlanTimeLogPath(root, id, true);
  if (newLog.empty()) return ERROR_INVALID_NAME;
  // The new record is written first: a failure later leaves the plan on both
  // drives, never on none.
  const std::wstring newPath = GetPlanFilePath(root, true);
  std::vector<std::wstring> lines;
  DWORD e = LoadIfPresent(newPath, lines);
  if (e) return e;
  PutRecord(lines, record, id);
  e = SavePlanTextLines(newPath, lines);
  if (e) return e;

  const std::wstring oldPath = GetPlanFilePath(oldRoot, false);
  if (!PathExists(oldPath)) return 0;
  e = LoadPlanTextLines(oldPath, lines);
  if (e) return e;
  const int r = FindPlanRecord(lines, id);
  if (r < 0) return 0;  // the record stands alone on the new drive; no log moves
  lines.erase(lines.begin() + r, lines.begin() + r + PLAN_RECORD_LINES);
  e = SavePlanTextLines(oldPath, lines);
  if (e) return e;
  return MovePlanLog(GetPlanTimeLogPath(oldRoot, id, false), newLog);
}

}  // namespace

DWORD SavePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, int addPlanMode,
                     const std::wstring& editedRoot, const std::wstring& editedId, std::wstring* planId) {
  if (!IsDriveRoot(root)) return ERROR_BAD_PATHNAME;
  if (!FitsAnsi(record)) return ERROR_NO_UNICODE_TRANSLATION;
  const bool edit = addPlanMode == ADDPLAN_MODE_EDIT_FROM_SCHEDULE || addPlanMode == ADDPLAN_MODE_EDIT_FROM_PLAN;
  if (!edit) return SaveNewPlan(root, record, planId);
  if (planId) *planId = editedId;
  if (root == editedRoot) return SaveChangedPlan(root, record, editedId);
  return SaveMovedPlan(root, record, editedRoot, editedId);
}

DWORD DeletePlanRecord(const std::wstring& root, const std::wstring& planId) {
  DWORD e = RemovePlanRecordFromFile(GetPlanFilePath(root, false), planId);
  if (e) return e;
  const std::wstring log = GetPlanTimeLogPath(root, planId, false);
  if (log.empty() || !PathExists(log)) return 0;
  return DeleteFileW(log.c_str()) ? 0 : GetLastError();
}
