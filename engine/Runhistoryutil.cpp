#include "engine/Runhistoryutil.h"

#include <algorithm>
#include <cstdio>

#include "engine/Enginehost.h"
#include "engine/Planrecordfile.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"

namespace {

const char kCrLf[] = "\r\n";

// Appends a line in UTF-8 and CR LF. A report is for reading: a path with a
// lone surrogate shows U+FFFD rather than losing the whole report.
void AppendLineUtf8(std::string& out, const std::wstring& line) {
  if (!line.empty()) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &out[at], n, nullptr, nullptr);
  }
  out += kCrLf;
}

// The closing lines are searched in a growing tail; a damaged report (no
// closing lines) is not read beyond this much.
const size_t kMaxReportTail = 64u << 20;

DWORD SeekTo(HANDLE h, ULONGLONG offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  return FsSetFilePointerEx(h, li, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

DWORD WriteAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!FsWriteFile(h, bytes.data() + done, chunk, &written)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return 0;
}

DWORD ReadAt(HANDLE h, ULONGLONG offset, size_t count, std::string* out) {
  out->assign(count, '\0');
  DWORD e = SeekTo(h, offset);
  if (e) return e;
  size_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!FsReadFile(h, &(*out)[done], static_cast<DWORD>(count - done), &got)) return GetLastError();
    if (got == 0) return ERROR_HANDLE_EOF;
    done += got;
  }
  return 0;
}

DWORD FileSizeOf(HANDLE h, ULONGLONG* size) {
  LARGE_INTEGER li;
  if (!FsGetFileSizeEx(h, &li)) return GetLastError();
  *size = static_cast<ULONGLONG>(li.QuadPart);
  return 0;
}

// Opens (or creates) a run file for reading and writing; *created tells
// whether it was new.
DWORD OpenRunFile(const std::wstring& path, clFileHandle* file, bool* created) {
  if (path.empty()) return ERROR_INVALID_NAME;  // the builder refused the key
  file->Reset(
      FsCreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
  if (!file->Valid()) return GetLastError();
  *created = GetLastError() != ERROR_ALREADY_EXISTS;
  return 0;
}

// Adds bytes at the end of a text file, first ending its last line when the
// file does not end with a line break.
DWORD AppendToTextFile(HANDLE h, const std::string& bytes) {
  ULONGLONG size = 0;
  DWORD e = FileSizeOf(h, &size);
  if (e) return e;
  std::string data;
  if (size > 0) {
    std::string last;
    e = ReadAt(h, size - 1, 1, &last);
    if (e) return e;
    if (last[0] != '\n') data = kCrLf;
  }
  data += bytes;
  e = SeekTo(h, size);
  return e ? e : WriteAll(h, data);
}

std::wstring TwoDigits(unsigned v) {
  wchar_t buf[8];
  swprintf(buf, 8, L"%02u", v % 100);
  return buf;
}

bool BreakDown(double dateTime, SYSTEMTIME* st) { return dateTime >= 0 && DateTimeToSystemTime(dateTime, st); }

// A file name may hold "<" or "&": the report opens in a browser, so every
// name and text is written as text, never as markup.
std::wstring HtmlText(const std::wstring& text) {
  if (text.find_first_of(L"&<>\"'") == std::wstring::npos) return text;
  std::wstring out;
  out.reserve(text.size() + 16);
  for (const wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::wstring GetRunLogKey(const BACKUP_PLAN& entry) {
  if (entry.Snapshot) return L"Snapshot";
  if (entry.Realtime) return L"Realtime";
  return entry.PlanId;
}

std::wstring FormatRunStamp(double dateTime) {
  SYSTEMTIME st;
  if (!BreakDown(dateTime, &st)) return std::wstring();
  wchar_t year[8];
  swprintf(year, 8, L"%04u", st.wYear);
  return year + TwoDigits(st.wMonth) + TwoDigits(st.wDay) + L"_" + TwoDigits(st.wHour) + TwoDigits(st.wMinute) +
         TwoDigits(st.wSecond);
}

std::wstring FormatRunTime(double dateTime, wchar_t dateSeparator, wchar_t timeSeparator) {
  SYSTEMTIME st;
  if (!BreakDown(dateTime, &st)) return std::wstring();
  wchar_t year[8];
  swprintf(year, 8, L"%04u", st.wYear);
  return year + (dateSeparator + TwoDigits(st.wMonth)) + (dateSeparator + TwoDigits(st.wDay)) + L" " +
         TwoDigits(st.wHour) + (timeSeparator + TwoDigits(st.wMinute)) + (timeSeparator + TwoDigits(st.wSecond));
}

void GetRunTimeSeparators(wchar_t* dateSeparator, wchar_t* timeSeparator) {
  wchar_t buf[8] = {};
  *dateSeparator = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, buf, 8) > 1 ? buf[0] : L'/';
  buf[0] = 0;
  *timeSeparator = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, buf, 8) > 1 ? buf[0] : L':';
}

std::wstring FormatFailedItem(const std::wstring& path, DWORD error) {
  return path + L"     ErrorCode : " + std::to_wstring(error);
}

std::vector<std::wstring> BuildRunHistoryLines(DWORD state, double start, double now, wchar_t dateSeparator,
                                               wchar_t timeSeparator) {
  const std::wstring stamp = FormatRunStamp(start);
  const std::wstring time = FormatRunTime(state == RUN_STATE_START ? start : now, dateSeparator, timeSeparator);
  if (stamp.empty() || time.empty()) return {};
  std::vector<std::wstring> lines;
  if (state == RUN_STATE_START) lines.push_back(kPlanRecordSeparator);
  lines.push_back(stamp + L";" + time + L";" + std::to_wstring(state) + L";");
  return lines;
}

std::vector<std::wstring> BuildRunReportHeader() {
  return {L"<!DOCTYPE html>",
          L"",
          L"<head>",
          L"   <meta charset=\"UTF-8\">",
          L"   <title>Backup Record</title>",
          L"</head>",
          L"",
          L"<body>",
          L""};
}

void EmitRunReportSection(const std::wstring& stamp, const std::wstring& startTime,
                          const std::vector<std::wstring>& copied, const std::vector<std::wstring>& failed,
                          const std::function<void(const std::wstring&)>& emit) {
  auto part = [&emit](const wchar_t* colour, const wchar_t* title, const std::vector<std::wstring>& items) {
    emit(L"      <blockquote> <font style=\"line-height:20%\">");
    emit(L"         <details>");
    emit(std::wstring(L"            <summary> <font color=\"") + colour + L"\">" + title + L"</font> </summary>");
    emit(L"");
    emit(std::wstring(L"            <blockquote> <font color=\"") + colour + L"\">");
    for (const std::wstring& item : items) emit(L"               <p>" + HtmlText(item) + L"</p>");
    emit(L"               <p>   </p>");
    emit(L"            </font> </blockquote>");
    emit(L"         </details>");
    emit(L"      </font></blockquote>");
  };
  emit(L"   <details>");
  emit(L"      <summary> <font size=\"4\">" + HtmlText(stamp) + L" ( " + HtmlText(startTime) +
       L" ) </font> </summary>");
  emit(L"");
  part(L"blue", L"Complete", copied);
  emit(L"");
  part(L"red", L"Failed", failed);
  emit(L"   </details>");
}

void AppendRunReportSection(std::vector<std::wstring>& lines, const std::wstring& stamp, const std::wstring& startTime,
                            const std::vector<std::wstring>& copied, const std::vector<std::wstring>& failed) {
  EmitRunReportSection(stamp, startTime, copied, failed, [&lines](const std::wstring& l) { lines.push_back(l); });
}

std::vector<std::wstring> BuildRunReportClosing() { return {L"", L"", L"</body>", L"</html>"}; }

bool FindReportClosingLines(const std::string& tail, ULONGLONG tailOffset, bool lastTry, ULONGLONG* cut,
                            std::string* kept) {
  // Complete lines of the tail as [begin, end) including their line break;
  // the first one is partial unless the tail starts the file.
  struct Line {
    size_t begin, end;
    bool removed;
  };
  std::vector<Line> lines;
  size_t begin = 0;
  if (tailOffset != 0) {
    const size_t lf = tail.find('\n');
    begin = lf == std::string::npos ? tail.size() : lf + 1;
  }
  while (begin < tail.size()) {
    const size_t lf = tail.find('\n', begin);
    const size_t end = lf == std::string::npos ? tail.size() : lf + 1;
    lines.push_back({begin, end, false});
    begin = end;
  }
  bool html = false, body = false;
  for (size_t i = lines.size(); i-- > 0 && !(html && body);) {
    const std::string text = tail.substr(lines[i].begin, lines[i].end - lines[i].begin);
    if (!html && text.find("</html>") != std::string::npos) {
      lines[i].removed = html = true;
    } else if (!body && text.find("</body>") != std::string::npos) {
      lines[i].removed = body = true;
    }
  }
  if (!(html && body) && tailOffset != 0 && !lastTry) return false;  // may lie further back
  size_t first = tail.size();
  for (const Line& l : lines)
    if (l.removed && l.begin < first) first = l.begin;
  kept->clear();
  for (const Line& l : lines)
    if (l.begin >= first && !l.removed) kept->append(tail, l.begin, l.end - l.begin);
  *cut = tailOffset + first;
  return true;
}

DWORD AppendRunHistory(clEngineHost& host, const BACKUP_PLAN& entry, DWORD state, double start) {
  if (entry.DeviceKind != PLAN_DEVICE_DRIVE) return ERROR_NOT_SUPPORTED;
  wchar_t dateSep, timeSep;
  GetRunTimeSeparators(&dateSep, &timeSep);
  const std::vector<std::wstring> lines = BuildRunHistoryLines(state, start, host.NowDateTime(), dateSep, timeSep);
  if (lines.empty()) return ERROR_INVALID_PARAMETER;
  std::string bytes;
  for (const std::wstring& line : lines) {
    std::string ansi;
    if (!WideToAnsiChecked(line, ansi)) return ERROR_NO_UNICODE_TRANSLATION;
    bytes += ansi + kCrLf;
  }
  clFileHandle file;
  bool created = false;
  DWORD e = OpenRunFile(GetPlanTimeLogPath(entry.DeviceRoot, GetRunLogKey(entry), true), &file, &created);
  if (e) return e;
  return AppendToTextFile(file.Get(), bytes);
}

DWORD WriteRunReport(clEngineHost& host, const BACKUP_PLAN& entry, double start) {
  if (entry.DeviceKind != PLAN_DEVICE_DRIVE) return ERROR_NOT_SUPPORTED;
  wchar_t dateSep, timeSep;
  GetRunTimeSeparators(&dateSep, &timeSep);
  const std::wstring stamp = FormatRunStamp(start);
  if (stamp.empty()) return ERROR_INVALID_PARAMETER;
  clFileHandle file;
  bool created = false;
  DWORD e = OpenRunFile(GetPlanRecordLogPath(entry.DeviceRoot, GetRunLogKey(entry), true), &file, &created);
  if (e) return e;

  ULONGLONG size = 0;
  e = FileSizeOf(file.Get(), &size);
  if (e) return e;
  // Look for the closing lines in a growing tail of the file: normally they
  // are in its last few hundred bytes, so a run costs the same however long
  // the report has grown.
  ULONGLONG cut = size;
  std::string kept;
  for (size_t want = 4096;; want *= 4) {
    const bool lastTry = want >= kMaxReportTail;
    const ULONGLONG offset = size > want ? size - want : 0;
    std::string tail;
    e = ReadAt(file.Get(), offset, static_cast<size_t>(size - offset), &tail);
    if (e) return e;
    if (FindReportClosingLines(tail, offset, lastTry, &cut, &kept)) break;
  }
  std::string bytes = kept;
  if (cut == size && size > 0) {
    std::string last;
    e = ReadAt(file.Get(), size - 1, 1, &last);
    if (e) return e;
    if (last[0] != '\n') bytes = kCrLf;
  } else if (!bytes.empty() && bytes.back() != '\n') {
    bytes += kCrLf;
  }
  e = SeekTo(file.Get(), cut);
  if (e) return e;

  // The new lines go out in pieces of about a megabyte.
  auto emit = [&](const std::wstring& line) {
    if (e) return;
    AppendLineUtf8(bytes, line);
    if (bytes.size() >= (1u << 20)) {
      e = WriteAll(file.Get(), bytes);
      bytes.clear();
    }
  };
  if (created)
    for (const std::wstring& line : BuildRunReportHeader()) emit(line);
  const ENGINE_RUN_STATE& run = host.State();
  EmitRunReportSection(stamp, FormatRunTime(start, dateSep, timeSep), run.Run_Copied_StringList,
                       run.Run_Failed_StringList, emit);
  for (const std::wstring& line : BuildRunReportClosing()) emit(line);
  if (!e) e = WriteAll(file.Get(), bytes);
  if (!e && !FsSetEndOfFile(file.Get())) e = GetLastError();
  return e;
}

namespace {

void AddRunFileFailure(clEngineHost& host, const std::wstring& path, DWORD error) {
  if (error != 0 && error != ERROR_NOT_SUPPORTED)
    host.State().Run_Failed_StringList.push_back(FormatFailedItem(path, error));
}

}  // namespace

DWORD LogRunHistory(clEngineHost& host, const BACKUP_PLAN& entry, DWORD state, double start) {
  const DWORD e = AppendRunHistory(host, entry, state, start);
  AddRunFileFailure(host, GetPlanTimeLogPath(entry.DeviceRoot, GetRunLogKey(entry), false), e);
  return e == ERROR_NOT_SUPPORTED ? 0 : e;
}

DWORD LogRunReport(clEngineHost& host, const BACKUP_PLAN& entry, double start) {
  const DWORD e = WriteRunReport(host, entry, start);
  AddRunFileFailure(host, GetPlanRecordLogPath(entry.DeviceRoot, GetRunLogKey(entry), false), e);
  return e == ERROR_NOT_SUPPORTED ? 0 : e;
}

void ShowRunFailureAlert(clEngineHost& host, const std::vector<std::wstring>& failed) {
  ENGINE_RUN_STATE& run = host.State();
  const clRunLease hold = host.RunGate().HoldRuns();
  host.ShowAlertMessage(
      BuildRunFailureText(failed, &failed == &run.Run_Failed_StringList ? run.Run_Failed_Left_Out : 0));
}

std::wstring BuildRunFailureText(const std::vector<std::wstring>& failed, ULONGLONG leftOut) {
  // A message box holds a few lines; the report holds them all.
  const size_t kShown = 10;
  std::wstring text = L"Failed: " + std::to_wstring(failed.size() + leftOut);
  for (size_t i = 0; i < failed.size() && i < kShown; ++i) text += L"\r\n" + failed[i];
  if (failed.size() > kShown || leftOut > 0) text += L"\r\n...";
  if (leftOut > 0) text += L"\r\n(" + std::to_wstring(leftOut) + L" not listed)";
  return text;
}
