#include "engine/Planrecordfile.h"

#include "engine/Filecopyutil.h"
#include "engine/Restorerunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Strutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Webutil.h"
#include "foundation/Winfolderutil.h"

const wchar_t kPlanRecordSeparator[] = L"- - - - -";

namespace {

DWORD CheckPlanToSave(const std::wstring& root) { return IsDriveRoot(root) ? 0 : ERROR_BAD_PATHNAME; }

// The history log is appended to by the runs in the ANSI code page, line by
// line; it is written whole only empty or as moved, and keeps that form.
DWORD SavePlanLogLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  if (path.empty()) return ERROR_INVALID_NAME;
  return SaveTextLines(path, lines, TEXT_ENCODING::Ansi);
}

DWORD LoadIfPresent(const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.clear();
  if (path.empty()) return ERROR_INVALID_NAME;
  return PathExists(path) ? LoadPlanTextLines(path, lines) : 0;
}

// The checks of a save, then the plan file of root (its folders made) and
// its lines; a file that cannot be read is never replaced.
DWORD LoadPlanFileToSave(const std::wstring& root, std::wstring* path, std::vector<std::wstring>* lines) {
  const DWORD e = CheckPlanToSave(root);
  if (e) return e;
  *path = GetPlanFilePath(root, true);
  return LoadIfPresent(*path, *lines);
}

void EraseRecordAt(std::vector<std::wstring>& lines, int r) {
  lines.erase(lines.begin() + r, lines.begin() + r + PLAN_RECORD_LINES);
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
  for (std::wstring& line : FormatPlanRecordLines(record, id)) lines.push_back(std::move(line));
}

// Carries the old log's text over to the new drive, then deletes the old log.
DWORD MovePlanLog(const std::wstring& oldLog, const std::wstring& newLog) {
  if (oldLog.empty() || newLog.empty()) return ERROR_INVALID_NAME;
  if (!PathExists(oldLog)) return 0;
  std::vector<std::wstring> lines;
  DWORD e = LoadTextLines(oldLog, lines, TEXT_ENCODING::Ansi);
  if (!e) e = SavePlanLogLines(newLog, lines);
  if (e) return e;  // the old log stays where it was
  return FsDeleteFileW(oldLog.c_str()) ? 0 : GetLastError();
}

// Removes the first complete record with the id from the file, its lines
// read and written by load and save.
DWORD RemoveRecordFromFile(const std::wstring& path, const std::wstring& planId, PLAN_LINES_LOADER load,
                           DWORD (*save)(const std::wstring&, const std::vector<std::wstring>&)) {
  if (path.empty()) return ERROR_INVALID_NAME;
  if (!PathExists(path)) return ERROR_FILE_NOT_FOUND;
  std::vector<std::wstring> lines;
  const DWORD e = load(path, lines);
  if (e) return e;
  const int r = FindPlanRecord(lines, planId);
  if (r < 0) return ERROR_NOT_FOUND;
  EraseRecordAt(lines, r);
  return save(path, lines);
}

// The phone queue's own writer reads and writes it in the ANSI code page
// only: a removal keeps it in that form.
DWORD LoadAnsiLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  return LoadTextLines(path, lines, TEXT_ENCODING::Ansi);
}
DWORD SaveAnsiLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  return SaveTextLines(path, lines, TEXT_ENCODING::Ansi);
}

// "Nothing to remove" is no failure of a clean-up.
DWORD IgnoreMissing(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_NOT_FOUND ? 0 : e; }

DWORD RemoveOneTimeDrivePlan(clEngineHost* host, const BACKUP_PLAN& entry) {
  const DWORD e = IgnoreMissing(RemovePlanRecordFromFile(GetPlanFilePath(entry.DeviceRoot, true), entry.PlanId));
  if (e) return e;
  const std::wstring log = GetPlanTimeLogPath(entry.DeviceRoot, entry.PlanId, false);
  if (log.empty() || !PathExists(log)) return 0;
  return DeletePathTree(host, log) ? 0 : ERROR_ACCESS_DENIED;
}

}  // namespace

// ---- Records as lines ----

size_t CountCompletePlanRecords(const std::vector<std::wstring>& lines) { return lines.size() / PLAN_RECORD_LINES; }

int FindPlanRecord(const std::vector<std::wstring>& lines, const std::wstring& planId) {
  const size_t records = CountCompletePlanRecords(lines);
  for (size_t n = 0; n < records; ++n) {
    const size_t r = n * PLAN_RECORD_LINES;
    if (lines[r + 3] == planId) return static_cast<int>(r);
  }
  return -1;
}

std::vector<PLAN_RECORD> ParsePlanRecords(const std::vector<std::wstring>& lines) {
  std::vector<PLAN_RECORD> records(CountCompletePlanRecords(lines));
  for (size_t n = 0; n < records.size(); ++n) {
    const size_t r = n * PLAN_RECORD_LINES;
    records[n].FlagsLine = lines[r];
    records[n].SourceLine = lines[r + 1];
    records[n].ScheduleLine = lines[r + 2];
    records[n].PlanId = lines[r + 3];
  }
  return records;
}

std::vector<std::wstring> FormatPlanRecordLines(const PLAN_RECORD_TEXT& text, const std::wstring& planId) {
  return {text.FlagsLine, text.SourceLine, text.ScheduleLine, planId, kPlanRecordSeparator};
}

void ParsePlanFlagsLine(const std::wstring& line, BACKUP_PLAN* plan) {
  for (int i = 0; i < PLAN_FLAG_COUNT; ++i)
    PlanFlagAt(*plan, i) = static_cast<size_t>(i) < line.size() && line[i] == L'1' ? 1 : 0;
}

std::wstring FormatPlanFlagsLine(const BACKUP_PLAN& plan) {
  std::wstring line;
  for (int i = 0; i < PLAN_FLAG_COUNT; ++i) line += PlanFlagAt(plan, i) ? L'1' : L'0';
  return line;
}

void SplitScheduleLine(const std::wstring& line, std::wstring (&fields)[SCHEDULE_FIELD_COUNT]) {
  size_t pos = 0;
  bool cut = true;
  for (int k = 0; k < SCHEDULE_FIELD_COUNT; ++k) {
    const size_t semi = cut ? line.find(L';', pos) : std::wstring::npos;
    if (semi == std::wstring::npos) {
      cut = false;
      fields[k].clear();
      continue;
    }
    fields[k] = line.substr(pos, semi - pos);
    pos = semi + 1;
  }
}

std::wstring FormatScheduleLine(const std::wstring (&fields)[SCHEDULE_FIELD_COUNT]) {
  std::wstring line;
  for (int k = 0; k < SCHEDULE_FIELD_COUNT; ++k) line += fields[k] + L";";
  return line;
}

// ---- Files ----

DWORD LoadPlanTextLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.clear();
  if (path.empty()) return ERROR_INVALID_NAME;  // the builder refused a name
  return LoadTextLines(path, lines, TEXT_ENCODING::AnsiOrUtf16);
}

DWORD SavePlanTextLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  if (path.empty()) return ERROR_INVALID_NAME;
  return SaveTextLines(path, lines, TEXT_ENCODING::AnsiOrUtf16);
}

DWORD ReadPlanRecords(const std::wstring& path, std::vector<PLAN_RECORD>* records, PLAN_LINES_LOADER load) {
  records->clear();
  if (path.empty()) return ERROR_INVALID_NAME;
  if (!PathExists(path)) return ERROR_FILE_NOT_FOUND;
  std::vector<std::wstring> lines;
  const DWORD e = load(path, lines);
  if (!e) *records = ParsePlanRecords(lines);
  return e;
}

DWORD RemovePlanRecordFromFile(const std::wstring& path, const std::wstring& planId) {
  return RemoveRecordFromFile(path, planId, LoadPlanTextLines, SavePlanTextLines);
}

// ---- Plans of a drive ----

DWORD AddPlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, std::wstring* planId) {
  std::wstring path;
  std::vector<std::wstring> lines;
  DWORD e = LoadPlanFileToSave(root, &path, &lines);
  if (e) return e;
  const std::wstring id = CreateGuidText();
  if (id.empty()) return ERROR_GEN_FAILURE;
  // The empty log comes first: when it cannot be made nothing is saved, so a
  // second try of the wizard cannot leave the plan twice in the file.
  e = SavePlanLogLines(GetPlanTimeLogPath(root, id, true), {});
  if (e) return e;
  PutRecord(lines, record, id);
  e = SavePlanTextLines(path, lines);
  if (!e && planId) *planId = id;
  return e;
}

DWORD ChangePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, const std::wstring& planId) {
  std::wstring path;
  std::vector<std::wstring> lines;
  const DWORD e = LoadPlanFileToSave(root, &path, &lines);
  if (e) return e;
  if (FindPlanRecord(lines, planId) < 0) return ERROR_NOT_FOUND;  // deleted meanwhile
  PutRecord(lines, record, planId);
  return SavePlanTextLines(path, lines);
}

DWORD MovePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, const std::wstring& oldRoot,
                     const std::wstring& planId) {
  // The new record is written first: a failure later leaves the plan on both
  // drives, never on none.
  std::wstring newPath;
  std::vector<std::wstring> lines;
  DWORD e = LoadPlanFileToSave(root, &newPath, &lines);
  if (e) return e;
  const std::wstring newLog = GetPlanTimeLogPath(root, planId, true);
  if (newLog.empty()) return ERROR_INVALID_NAME;
  PutRecord(lines, record, planId);
  e = SavePlanTextLines(newPath, lines);
  if (e) return e;

  const std::wstring oldPath = GetPlanFilePath(oldRoot, false);
  if (!PathExists(oldPath)) return 0;
  e = LoadPlanTextLines(oldPath, lines);
  if (e) return e;
  const int r = FindPlanRecord(lines, planId);
  if (r < 0) return 0;  // the record stands alone on the new drive; no log moves
  EraseRecordAt(lines, r);
  e = SavePlanTextLines(oldPath, lines);
  if (e) return e;
  return MovePlanLog(GetPlanTimeLogPath(oldRoot, planId, false), newLog);
}

DWORD SavePlanRecord(const std::wstring& root, const PLAN_RECORD_TEXT& record, int addPlanMode,
                     const std::wstring& editedRoot, const std::wstring& editedId, std::wstring* planId) {
  const bool edit = addPlanMode == ADDPLAN_MODE_EDIT_FROM_SCHEDULE || addPlanMode == ADDPLAN_MODE_EDIT_FROM_PLAN;
  if (!edit) return AddPlanRecord(root, record, planId);
  const DWORD e = CheckPlanToSave(root);
  if (e) return e;
  if (planId) *planId = editedId;
  if (root == editedRoot) return ChangePlanRecord(root, record, editedId);
  return MovePlanRecord(root, record, editedRoot, editedId);
}

DWORD DeletePlanRecord(const std::wstring& root, const std::wstring& planId) {
  const DWORD e = RemovePlanRecordFromFile(GetPlanFilePath(root, false), planId);
  if (e) return e;
  const std::wstring log = GetPlanTimeLogPath(root, planId, false);
  if (log.empty() || !PathExists(log)) return 0;
  return FsDeleteFileW(log.c_str()) ? 0 : GetLastError();
}

// ---- One-time entries ----

DWORD RemoveOneTimeRecord(clEngineHost* host, const BACKUP_PLAN& entry) {
  if (entry.Source == PLAN_SOURCE_RESTORE)
    return IgnoreMissing(RemoveRestoreRequest(GetRestoreQueuePath(false), entry.SourcePath, entry.PlanId));
  if (entry.Source != PLAN_SOURCE_PLAN_FILE) return 0;
  if (entry.DeviceKind == PLAN_DEVICE_PHONE)
    return IgnoreMissing(
        RemoveRecordFromFile(GetMobilePlanQueuePath(true), entry.PlanId, LoadAnsiLines, SaveAnsiLines));
  if (entry.DeviceKind == PLAN_DEVICE_DRIVE && entry.Snapshot) return RemoveOneTimeDrivePlan(host, entry);
  return 0;
}
