#include "engine/Snapshotrunutil.h"

#include <algorithm>
#include <cwchar>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"

namespace {

ULONGLONG SizeOf(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

std::wstring FailedItem(const std::wstring& path, DWORD error) {
  return path + L"     ErrorCode : " + std::to_wstring(error);
}

void ReportFailure(clEngineHost& host, const std::wstring& path, DWORD error) {
  host.State().Run_Failed_StringList.push_back(FailedItem(path, error));
}

// The run's report on its clock: the file it handles (when one is given),
// the byte counters, and a pump that lets the window repaint and its
// buttons set the switches. The run's first file is shown at once, however
// recently the run reported, so that even a short run names what it does.
void ReportWhenDue(clEngineHost& host, SNAPSHOT_LISTS& lists, const std::wstring* file) {
  const bool firstFile = file && !lists.File_Shown;
  if (!IsRunReportDue(host) && !firstFile) return;
  if (file) {
    host.ShowRunFile(*file);
    lists.File_Shown = true;
  }
  host.UpdateRunProgress();
  host.PumpMessages();
}

// The counters as the run ended, whenever its last report was, and a pump
// so the window shows them.
void ReportRunEnd(clEngineHost& host) {
  host.UpdateRunProgress();
  host.PumpMessages();
}

// Holds the walk while the run is paused; false when the run is stopped.
// The earlier copies are not read ahead meanwhile, and what was read of them
// before is read again: they may change while the run waits.
bool WaitWhilePausedAndGoOn(clEngineHost& host, SNAPSHOT_LISTS& lists) {
  ENGINE_RUN_STATE& run = host.State();
  if (!run.Pause_Flag || run.Stop_Flag) return !run.Stop_Flag;
  PauseEarlierReadAhead(lists.Earlier);
  WaitWhileRunPaused(host);
  ResumeEarlierReadAhead(lists.Earlier);
  return !run.Stop_Flag;
}

bool IsListFileName(const wchar_t* name) {
  return wcscmp(name, GetRepeatListFileName()) == 0 || wcscmp(name, GetOriginalSizeFileName()) == 0 ||
         wcscmp(name, GetRecordFileName()) == 0;
}

void AddSizeLine(SNAPSHOT_LISTS& lists, const std::wstring& target, ULONGLONG size) {
  if (!AppendSizeLine(lists.Size_List.Bytes(), target, size)) lists.Unencodable = true;
  lists.Size_List.Written();
}

// One file of a source: recorded when an earlier version holds it, else copied.
// folder: the open folder of the walk's targets, or null.
void BackupOneFile(clEngineHost& host, SNAPSHOT_LISTS& lists, const std::wstring& source, const std::wstring& target,
                   ULONGLONG size, const FILETIME& lastWrite, DWORD attributes, clTargetFolder* folder) {
  ENGINE_RUN_STATE& run = host.State();
  ReportWhenDue(host, lists, &source);
  lists.Relative_Path.assign(target, lists.Version_Folder.size() + 1, std::wstring::npos);
  if (FindInEarlierVersions(lists.Earlier, lists.Repeat_Found, lists.Relative_Path, size, lastWrite)) {
    run.Run_Copied_StringList.push_back(source);
    run.Run_Done_Bytes += size;
    const std::wstring& line = lists.Repeat_Found.back();
    if (!AppendListLine(lists.Repeat_List.Bytes(), line.data(), line.size())) lists.Unencodable = true;
    lists.Repeat_List.Written();
    lists.Repeat_Found.clear();
    AddSizeLine(lists, target, size);
    return;
  }
  lists.Folders.WaitUntilMade(target.substr(0, target.rfind(L'\\')));  // the file's folder, asked for by the walk
  COPY_FILE_REQUEST request;
  request.Source = source;
  request.Target = target;
  request.Mode = lists.Copy_Mode;
  request.Key = run.Pack_Key;
  request.Progress = run.Pack_Progress;
  request.Use_Progress = true;
  request.Host = &host;
  request.Source_Attributes = attributes;
  request.Target_Folder = folder;
  request.Buffer = &lists.Copy_Buffer;
  const ULONGLONG doneBefore = run.Run_Done_Bytes;
  // A copy held in a pause (counted in Pause_Waits) has the earlier copies
  // read again at the next question about them; any other copy, however
  // long, leaves the answers read ahead as they are.
  if (CopyOneFile(request)) {
    run.Run_Copied_StringList.push_back(source);
    AddSizeLine(lists, target, size);
    return;
  }
  run.Run_Failed_StringList.push_back(FailedItem(source, request.Error));
  // The copy may have counted part of the file already; the file counts once.
  run.Run_Done_Bytes = doneBefore + size;
}

// The folder walk of one source: false when the run was stopped inside it.
bool CopyFolderToVersion(clEngineHost& host, SNAPSHOT_LISTS& lists, const std::wstring& source,
                         const std::wstring& target) {
  const std::wstring windows = RemoveTrailingBackslashes(host.WindowsFolder());
  CreateLongFolderChain(target);
  // Closed when the walk ends, before a stopped run deletes its version.
  clTargetFolder targetFolder;
  clFolderWalk walk;
  if (const DWORD e = walk.Enter(source, target)) ReportFailure(host, source, e);
  for (;;) {
    const clFolderWalk::Event event = walk.Next();
    if (event == clFolderWalk::END) break;
    // A listing that broke off (a source drive pulled, a network folder
    // gone) would leave files out of the version unseen.
    if (event == clFolderWalk::BROKEN) ReportFailure(host, walk.Folder(), walk.Error());
    if (event != clFolderWalk::ENTRY) continue;
    if (!WaitWhilePausedAndGoOn(host, lists)) return false;
    const WIN32_FIND_DATAW& d = walk.Data();
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) || walk.IsFolder())
      ReportWhenDue(host, lists, nullptr);
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (walk.IsFolder()) {
      const std::wstring& folder = walk.Path();
      if (EqualPathNoCase(folder, windows) || IsInsideAnyStore(folder)) continue;
      if (walk.IsLink()) {
        ReportFailure(host, folder, kLinkNotFollowedError);
        continue;
      }
      lists.Folders.Make(walk.Target());
      if (const DWORD e = walk.Descend()) ReportFailure(host, folder, e);
      continue;
    }
    BackupOneFile(host, lists, walk.Path(), walk.Target(), walk.Size(), d.ftLastWriteTime, d.dwFileAttributes,
                  &targetFolder);
  }
  return !host.State().Stop_Flag;
}

// The temporary lists a killed run left in its version (a list file's name
// and ".~XXXXXXXX.tmp", directly in the version folder) go: they are nothing
// a restore may offer. Only versions older than this run's, and no folder or
// file that is a link, are looked at.
void RemoveListsOfDeadRuns(clEngineHost& host, const std::wstring& backupDataFolder, const std::wstring& current) {
  clFolderWalk versions;
  versions.Enter(backupDataFolder);
  while (versions.Next() == clFolderWalk::ENTRY) {
    if (IsRunReportDue(host)) host.PumpMessages();
    if (!versions.IsFolder() || versions.IsLink() || !IsVersionStampName(versions.Data().cFileName) ||
        !(versions.Path() < current))
      continue;
    WIN32_FIND_DATAW d;
    const std::wstring folder = versions.Path() + L"\\";
    clFindHandle find(FsFindFirstFileW(ToLongPath(folder + L"*.~*.tmp").c_str(), &d));
    if (!find.Valid()) continue;
    do {
      if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      const std::wstring name = d.cFileName;
      if (IsListTemporaryName(name) && IsListFileName(name.substr(0, name.size() - kListTemporarySuffixLength).c_str()))
        FsDeleteFileW(ToLongPath(folder + name).c_str());
    } while (FsFindNextFileW(find.Get(), &d));
  }
}

DWORD SaveListFile(const std::wstring& path, const std::vector<std::wstring>& lines) {
  if (path.empty()) return ERROR_INVALID_NAME;
  return SaveTextLines(path, lines, TEXT_ENCODING::Utf8);
}

// The two lists the run wrote as it went take their names, the size list
// first; a list with a line UTF-8 cannot hold is not written at all. 0, or
// the failure and the list it hit.
DWORD FinishLists(SNAPSHOT_LISTS& lists, std::wstring& failedPath) {
  failedPath = GetOriginalSizePath(lists.Version_Folder);
  DWORD e = lists.Unencodable ? ERROR_NO_UNICODE_TRANSLATION : lists.Size_List.Finish();
  if (e == 0) {
    failedPath = GetRepeatListPath(lists.Version_Folder);
    e = lists.Repeat_List.Finish();
  }
  lists.Size_List.Abandon();
  lists.Repeat_List.Abandon();
  return e;
}

std::wstring MarkerPath(clEngineHost& host, std::wstring (*builder)(bool));
DWORD SaveLastBackupTime(clEngineHost& host, const std::wstring& path);
DWORD SaveAbnormalEndMarker(const std::wstring& path, int runKind, double start);
bool DeleteMarkerFile(const std::wstring& path);

// The two markers of one run, their paths found once.
struct RUN_MARKERS {
  std::wstring Last_Backup_Time;
  std::wstring Abnormal_End;
};

RUN_MARKERS FindRunMarkers(clEngineHost& host) {
  return RUN_MARKERS{MarkerPath(host, GetLastBackupTimePath), MarkerPath(host, GetAbnormalEndMarkerPath)};
}

// No part of the program reads the two markers, but a data folder that
// cannot take them is worth the user's notice: the failure becomes a failed
// item of the run.
void CheckMarker(clEngineHost& host, DWORD error, const std::wstring& path) {
  if (error != 0) ReportFailure(host, path, error);
}

void WriteMarkersOfRun(clEngineHost& host, const RUN_MARKERS& markers, double start) {
  CheckMarker(host, SaveLastBackupTime(host, markers.Last_Backup_Time), markers.Last_Backup_Time);
  CheckMarker(host, SaveAbnormalEndMarker(markers.Abnormal_End, 0, start), markers.Abnormal_End);
}

void DeleteMarkerOfRun(clEngineHost& host, const RUN_MARKERS& markers) {
  if (DeleteMarkerFile(markers.Abnormal_End)) return;
  const DWORD error = GetLastError();
  CheckMarker(host, error == 0 ? ERROR_ACCESS_DENIED : error, markers.Abnormal_End);
}

// Room for the copied files of a run in which nothing changed, so that the
// list grows in place instead of moving to twice its size.
void ReserveCopiedRoom(clEngineHost& host, const SNAPSHOT_LISTS& lists) {
  std::vector<std::wstring>& copied = host.State().Run_Copied_StringList;
  copied.reserve(copied.size() + lists.Earlier.File_Count);
}

}  // namespace

bool IsVersionStampName(const std::wstring& name) {
  if (name.size() != 15 || name[8] != L'_') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (i != 8 && (name[i] < L'0' || name[i] > L'9')) return false;
  return true;
}

bool AppendListLine(std::string& bytes, const wchar_t* text, size_t length) {
  const size_t at = bytes.size();
  // Most paths are ASCII: their bytes are their characters.
  size_t i = 0;
  bytes.resize(at + length);
  for (; i < length && text[i] < 0x80; ++i) bytes[at + i] = static_cast<char>(text[i]);
  if (i < length) {
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text + i, static_cast<int>(length - i), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) {
      bytes.resize(at);
      return false;
    }
    bytes.resize(at + i + static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text + i, static_cast<int>(length - i), &bytes[at + i], n,
                        nullptr, nullptr);
  }
  bytes.append("\r\n", 2);
  return true;
}

bool AppendSizeLine(std::string& bytes, const std::wstring& path, ULONGLONG size) {
  char digits[24];
  char* first = digits + 24;
  do {
    *--first = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  if (!AppendListLine(bytes, path.data(), path.size())) return false;
  bytes.resize(bytes.size() - 2);  // the size goes before the line's end
  bytes.append("   ", 3).append(first, digits + 24).append("\r\n", 2);
  return true;
}

std::vector<std::wstring> BuildVersionRecordLines(const PLAN_SOURCE_LIST& sources) {
  std::vector<std::wstring> lines;
  lines.push_back(std::to_wstring(sources.Count));
  for (DWORD i = 0; i < sources.Count; ++i) lines.push_back(sources.Full_Paths[i]);
  for (DWORD i = 0; i < sources.Count; ++i) lines.push_back(sources.Last_Components[i]);
  for (DWORD i = 0; i < sources.Count; ++i) lines.push_back(sources.Store_Forms[i]);
  return lines;
}

DWORD WriteVersionRecord(const std::wstring& versionFolder, const PLAN_SOURCE_LIST& sources) {
  return SaveListFile(GetRecordPath(versionFolder), BuildVersionRecordLines(sources));
}

std::wstring CreateNewVersionFolder(const std::wstring& backupDataFolder, const SYSTEMTIME& start) {
  if (backupDataFolder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::wstring();
  }
  double when = SystemTimeToDateTime(start);
  // A day of taken seconds is far more than any drive holds.
  for (int tries = 0; tries < 86400; ++tries, when += 1.0 / 86400.0) {
    SYSTEMTIME t;
    if (!DateTimeToSystemTime(when, &t)) break;
    const std::wstring folder = AppendTimestampFolder(backupDataFolder, t, false);
    if (FsCreateDirectoryW(ToLongPath(folder).c_str())) return folder;
    const DWORD e = GetLastError();
    if (e != ERROR_ALREADY_EXISTS) {
      SetLastError(e);
      return std::wstring();
    }
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return std::wstring();
}

std::vector<std::wstring> ListLowerVersionFolders(clEngineHost& host, const std::wstring& backupDataFolder,
                                                  const std::wstring& current) {
  std::vector<std::wstring> found;
  clFolderWalk walk;
  walk.Enter(backupDataFolder);
  while (walk.Next() == clFolderWalk::ENTRY) {
    if (IsRunReportDue(host)) host.PumpMessages();
    // Only version folders: a copied "20240101_120000 - Copy" or any other
    // folder that merely sorts low is no version to record files against.
    if (walk.IsFolder() && IsVersionStampName(walk.Data().cFileName) && walk.Path() < current)
      found.push_back(walk.Path());
  }
  std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) { return b < a; });
  return found;
}

std::wstring FindNextLowerVersionFolder(clEngineHost& host, const std::wstring& backupDataFolder,
                                        const std::wstring& current) {
  const std::vector<std::wstring> lower = ListLowerVersionFolders(host, backupDataFolder, current);
  return lower.empty() ? std::wstring() : lower.front();
}

void ForEachVersionFile(clEngineHost& host, const std::wstring& versionFolder, const VERSION_FILE_VISIT& visit) {
  clFolderWalk walk;
  walk.Enter(versionFolder);
  unsigned entries = 0;
  for (;;) {
    const clFolderWalk::Event event = walk.Next();
    if (event == clFolderWalk::END) break;
    if (event != clFolderWalk::ENTRY) continue;
    if (++entries % 50 == 0) host.PumpMessages();
    if (host.State().Stop_Flag) return;
    const WIN32_FIND_DATAW& d = walk.Data();
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (walk.IsFolder()) {
      walk.Descend();
      continue;
    }
    if (IsListFileName(d.cFileName)) continue;
    visit(walk);
  }
}

void ListVersionFiles(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& versionFolder) {
  const size_t prefix = versionFolder.size() + 1;
  ForEachVersionFile(host, versionFolder, [&](const clFolderWalk& walk) {
    AddEarlierFile(index, prefix, EARLIER_FILE{walk.Path(), walk.Size(), walk.Data().ftLastWriteTime});
  });
}

void GatherEarlierVersionFiles(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                               const std::wstring& versionFolder) {
  for (const std::wstring& version : ListLowerVersionFolders(host, backupDataFolder, versionFolder)) {
    if (host.State().Stop_Flag) return;
    host.PumpMessages();
    ListVersionFiles(host, index, version);
  }
}

bool CopyTreeToVersion(clEngineHost& host, SNAPSHOT_LISTS& lists, const std::wstring& parent, const std::wstring& name,
                       const std::wstring& storeForm) {
  const std::wstring source = JoinPath(parent, name);
  const std::wstring target = lists.Version_Folder + L"\\" + storeForm;
  if (IsDriveRootPath(source)) return CopyFolderToVersion(host, lists, source, target);
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!FsGetFileAttributesExW(ToLongPath(source).c_str(), &d)) {
    ReportFailure(host, source, GetLastError());
    return false;
  }
  if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    return CopyFolderToVersion(host, lists, source, target);
  // A single file as a source: its folder in the version is made first.
  const size_t slash = target.rfind(L'\\');
  if (slash != std::wstring::npos) CreateLongFolderChain(target.substr(0, slash));
  BackupOneFile(host, lists, source, target, SizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.ftLastWriteTime,
                d.dwFileAttributes, nullptr);
  return !host.State().Stop_Flag;
}

SNAPSHOT_RESULT BackupToNewVersion(clEngineHost& host, const SYSTEMTIME& start, const PLAN_SOURCE_LIST& sources,
                                   const std::wstring& targetRoot) {
  SNAPSHOT_RESULT result;
  ENGINE_RUN_STATE& run = host.State();
  // A store level that is a link would put the version where the link points.
  const std::wstring planned = GetBackupDataFolder(targetRoot, false);
  if (!planned.empty() && PassesThroughLink(targetRoot, planned)) {
    result.List_Error = kLinkNotFollowedError;
    ReportFailure(host, planned, result.List_Error);
    return result;
  }
  const std::wstring backupData = GetBackupDataFolder(targetRoot, true);
  SNAPSHOT_LISTS lists;
  lists.Version_Folder = CreateNewVersionFolder(backupData, start);
  if (lists.Version_Folder.empty()) {
    result.List_Error = GetLastError();
    ReportFailure(host, backupData.empty() ? targetRoot : backupData, result.List_Error);
    return result;
  }
  result.Version_Folder = lists.Version_Folder;
  run.Last_Report_Tick = 0;  // the first file of the run is shown at once
  lists.Copy_Mode = run.Pack_Backups ? COPY_MODE_PACK : COPY_MODE_PLAIN;

  const RUN_MARKERS markers = FindRunMarkers(host);
  WriteMarkersOfRun(host, markers, SystemTimeToDateTime(start));
  lists.Size_List.Open(GetOriginalSizePath(lists.Version_Folder));
  lists.Repeat_List.Open(GetRepeatListPath(lists.Version_Folder));
  // Waits for the folders pump as the run does; a stopped run waits for none.
  lists.Folders.SetWaitHook([&host] {
    if (IsRunReportDue(host)) host.PumpMessages();
    return !host.State().Stop_Flag;
  });
  RemoveListsOfDeadRuns(host, backupData, lists.Version_Folder);
  BuildEarlierVersionIndex(host, lists.Earlier, backupData, lists.Version_Folder, sources);
  ReserveCopiedRoom(host, lists);
  StartEarlierReadAhead(host, lists.Earlier);

  const auto endStopped = [&] {
    // Only the folder this run made goes; earlier versions stay untouched.
    lists.Earlier.Read_Ahead.reset();
    lists.Folders.Abandon();
    lists.Size_List.Abandon();
    lists.Repeat_List.Abandon();
    DeletePathTree(&host, lists.Version_Folder);
    DeleteMarkerOfRun(host, markers);
    ReportRunEnd(host);
    result.Stopped = true;
    return result;
  };
  for (DWORD i = 0; i < sources.Count; ++i) {
    if (!run.Stop_Flag) {
      if (const DWORD refused = CheckSourceAllowed(sources.Full_Paths[i], targetRoot)) {
        ReportFailure(host, sources.Full_Paths[i], refused);
      } else {
        CopyTreeToVersion(host, lists, GetSourceParent(sources, i), sources.Last_Components[i], sources.Store_Forms[i]);
      }
    }
    if (run.Stop_Flag) return endStopped();
  }

  // "Record.ini" last: a version without it is known to be incomplete.
  lists.Earlier.Read_Ahead.reset();  // what the walk did not ask for is not read
  lists.Folders.Finish();
  // A stop while the folder thread ended dropped the folders still queued.
  if (run.Stop_Flag) return endStopped();
  std::wstring failedPath;
  DWORD e = FinishLists(lists, failedPath);
  if (e == 0) {
    e = WriteVersionRecord(lists.Version_Folder, sources);
    failedPath = GetRecordPath(lists.Version_Folder);
  }
  if (e != 0) {
    result.List_Error = e;
    ReportFailure(host, failedPath, e);
  }
  result.Completed = e == 0;
  DeleteMarkerOfRun(host, markers);
  ReportRunEnd(host);
  return result;
}

// ---- Marker files of the data folder ----

std::wstring GetEngineIniFilePath(clEngineHost& host, const std::wstring& fileName) {
  const std::wstring data = host.DataFolder();
  if (data.empty()) return std::wstring();
  const std::wstring ini = AddTrailingBackslash(data) + L"Ini";
  CreateLongFolderChain(ini);
  return ini + L"\\" + fileName;
}

namespace {

std::wstring MarkerPath(clEngineHost& host, std::wstring (*builder)(bool)) {
  // Tests and the benchmarks give the host their own data folder.
  const std::wstring own = GetEngineIniFilePath(host, GetLastPathComponent(builder(false)));
  return own.empty() ? builder(true) : own;
}

DWORD SaveAnsiMarker(const std::wstring& path, const std::vector<std::wstring>& lines) {
  if (path.empty()) return ERROR_INVALID_NAME;
  // The writer clears read-only and hidden of the old file; nothing reads a
  // marker back, so it is not flushed.
  return SaveTextLines(path, lines, TEXT_ENCODING::Ansi, WRITE_FILE_NO_USERS_GRANT | WRITE_FILE_NO_FLUSH);
}

DWORD SaveLastBackupTime(clEngineHost& host, const std::wstring& path) {
  return SaveAnsiMarker(path, {FormatDateTimeNumber(host.NowDateTime())});
}

DWORD SaveAbnormalEndMarker(const std::wstring& path, int runKind, double start) {
  return SaveAnsiMarker(path, {std::to_wstring(runKind), FormatDateTimeNumber(start)});
}

// Deleted at once where it can be, as it mostly is; a marker that is not
// there counts as deleted, a read-only one is deleted all the same.
bool DeleteMarkerFile(const std::wstring& path) {
  if (path.empty() || FsDeleteFileW(path.c_str())) return true;
  const DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
  if (FsGetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  FsSetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return FsDeleteFileW(path.c_str()) != 0;
}

}  // namespace

std::wstring FormatDateTimeNumber(double dateTime) {
  wchar_t buf[64];
  swprintf(buf, 64, L"%.15g", dateTime);
  std::wstring text = buf;
  wchar_t sep[8] = L".";
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) < 2) wcscpy(sep, L".");
  const size_t dot = text.find(L'.');
  if (dot != std::wstring::npos) text.replace(dot, 1, sep);
  return text;
}

DWORD WriteLastBackupTime(clEngineHost& host) {
  return SaveLastBackupTime(host, MarkerPath(host, GetLastBackupTimePath));
}

DWORD WriteAbnormalEndMarker(clEngineHost& host, int runKind, double start) {
  return SaveAbnormalEndMarker(MarkerPath(host, GetAbnormalEndMarkerPath), runKind, start);
}

bool DeleteAbnormalEndMarker(clEngineHost& host) {
  return DeleteMarkerFile(MarkerPath(host, GetAbnormalEndMarkerPath));
}
