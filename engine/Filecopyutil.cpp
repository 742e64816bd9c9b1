#include "engine/Filecopyutil.h"

#include <memory>
#include <new>
#include <vector>

#include "engine/Enginehost.h"
#include "foundation/Filesysdllfun.h"

namespace {

const DWORD kCopyChunk = 256 * 1024;  // larger chunks were slower under Wine

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.compare(0, wcslen(prefix), prefix) == 0; }

// True when the path can take the "\\?\" prefix as it is: no forward
// slashes, no doubled separators, no "." or ".." parts (the prefix turns off
// the system's own clean-up of those).
bool IsCleanFullPath(const std::wstring& p, size_t rootLength) {
  if (p.find(L'/') != std::wstring::npos) return false;
  size_t start = rootLength;
  while (start <= p.size()) {
    size_t end = p.find(L'\\', start);
    if (end == std::wstring::npos) end = p.size();
    const std::wstring part = p.substr(start, end - start);
    if (part == L"." || part == L"..") return false;
    if (part.empty() && end != p.size()) return false;
    start = end + 1;
  }
  return true;
}

std::wstring FullPathOf(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, &out[0], nullptr);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return out;
}

bool IsDriveFull(const std::wstring& p) {
  return p.size() >= 3 && p[1] == L':' && p[2] == L'\\' &&
         ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
}

bool IsUncFull(const std::wstring& p) { return p.size() > 2 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'\\'; }

// A fresh name in the target's folder for the temporary copy. Short and
// independent of the target's own name, so a long target name cannot push
// it over the component limit.
std::wstring TempNameBeside(const std::wstring& longTarget) {
  static DWORD counter = 0;
  const size_t slash = longTarget.rfind(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : longTarget.substr(0, slash + 1);
  for (int tries = 0;; ++tries) {
    wchar_t name[64];
    wsprintfW(name, L"~bbcopy%lX_%lX_%lX.tmp", GetCurrentProcessId(), GetTickCount(), ++counter);
    std::wstring candidate = folder + name;
    // A missing or unreadable folder makes the copy itself fail with its error.
    if (FsGetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES || tries == 100) return candidate;
  }
}

// Plain copy in chunks with the observable behaviour of CopyFileExW and a
// progress routine: progress before the first byte and after every chunk,
// PROGRESS_CANCEL ends with 1235, any failure removes the partial target,
// the last-write time is carried over. Chunks of our own because Wine's
// CopyFileExW never calls its progress routine and so can neither show
// progress nor be paused or stopped.
// attributes: the target's final attribute mask (0 normal), or -1 to keep
// what the system gives a new file. It is set through the open handle with
// the time, which saves two calls by path per file.
bool CopyFileInChunks(clEngineHost* host, bool useProgress, const std::wstring& source, const std::wstring& target,
                      int attributes, DWORD* error) {
  clFileHandle in(
      FsCreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in.Valid()) {
    *error = GetLastError();
    return false;
  }
  LARGE_INTEGER size;
  FILETIME lastWrite;
  if (!FsGetFileSizeEx(in.Get(), &size) || !FsGetFileTime(in.Get(), nullptr, nullptr, &lastWrite)) {
    *error = GetLastError();
    return false;
  }
  const ULONGLONG total = static_cast<ULONGLONG>(size.QuadPart);
  const DWORD bufferSize = total < kCopyChunk ? (total == 0 ? 1 : static_cast<DWORD>(total)) : kCopyChunk;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[bufferSize]);
  if (!buffer) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  clFileHandle out(FsCreateFileW(target.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
  if (!out.Valid()) {
    *error = GetLastError();
    return false;
  }
  DWORD failure = 0;
  ULONGLONG done = 0;
  if (useProgress && CopyFileProgressStep(host, total, 0) == PROGRESS_CANCEL) failure = ERROR_REQUEST_ABORTED;
  // Until the end of the file, not its first size: a file that grows while
  // it is copied is copied whole, as the system copy does.
  while (failure == 0) {
    DWORD got = 0;
    if (!FsReadFile(in.Get(), buffer.get(), bufferSize, &got)) {
      failure = GetLastError();
      break;
    }
    if (got == 0) break;
    for (DWORD put = 0; put < got;) {
      DWORD wrote = 0;
      if (!FsWriteFile(out.Get(), buffer.get() + put, got - put, &wrote) || wrote == 0) {
        failure = GetLastError();
        if (failure == 0) failure = ERROR_WRITE_FAULT;
        break;
      }
      put += wrote;
    }
    if (failure != 0) break;
    done += got;
    if (useProgress && CopyFileProgressStep(host, total, done) == PROGRESS_CANCEL) failure = ERROR_REQUEST_ABORTED;
  }
  if (failure == 0) {
    FILE_BASIC_INFO basic = {};  // zero times and attributes are left as they are
    basic.LastWriteTime.LowPart = lastWrite.dwLowDateTime;
    basic.LastWriteTime.HighPart = static_cast<LONG>(lastWrite.dwHighDateTime);
    if (attributes != -1)
      basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : static_cast<DWORD>(attributes);
    if (!FsSetFileInformationByHandle(out.Get(), FileBasicInfo, &basic, sizeof(basic))) failure = GetLastError();
  }
  out.Close();
  if (failure != 0) {
    FsDeleteFileW(target.c_str());
    *error = failure;
    return false;
  }
  *error = 0;
  return true;
}

// Moves a complete temporary copy over the target. The target's read-only
// and hidden attributes are cleared for the replace; targetMask receives
// them (-1 when there was no target), and they are put back when the
// replace fails.
bool ReplaceWithTemp(const std::wstring& temp, const std::wstring& target, int* targetMask, DWORD* error) {
  *targetMask = ClearFileAttributes(target);
  if (!FsMoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = GetLastError();
    RestoreFileAttributes(target, *targetMask);
    FsSetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // it may already carry read-only
    FsDeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool KeepsTargetMask(int mask) { return mask != 0 && mask != -1; }

bool CopyPlain(COPY_FILE_REQUEST& r, const std::wstring& source, const std::wstring& target, int sourceMask) {
  if (r.New_Target_Folder && !r.Replace_Via_Temp) {
    if (CopyFileInChunks(r.Host, r.Use_Progress, source, target, sourceMask, &r.Error)) return true;
    // A read-only file of that name after all (a source named twice).
    if (r.Error != ERROR_ACCESS_DENIED) return false;
  }
  int targetMask;
  if (r.Replace_Via_Temp) {
    const DWORD existing = FsGetFileAttributesW(target.c_str());
    targetMask = existing == INVALID_FILE_ATTRIBUTES ? -1 : AttributeMaskOf(existing);
  } else {
    // An existing read-only or hidden target could not be overwritten.
    targetMask = ClearFileAttributes(target);
  }
  const int wanted = KeepsTargetMask(targetMask) ? targetMask : sourceMask;
  if (!r.Replace_Via_Temp) {
    const bool ok = CopyFileInChunks(r.Host, r.Use_Progress, source, target, wanted, &r.Error);
    if (!ok && KeepsTargetMask(targetMask))
      RestoreFileAttributes(target, targetMask);  // the old file, when it is still there
    return ok;
  }
  const std::wstring temp = TempNameBeside(target);
  int cleared = -1;
  return CopyFileInChunks(r.Host, r.Use_Progress, source, temp, wanted, &r.Error) &&
         ReplaceWithTemp(temp, target, &cleared, &r.Error);
}

// Modes 3 and 4: the packed-file operation writes target (or a temporary
// copy of it), then the source's last-write time is carried over.
bool CopyPacked(COPY_FILE_REQUEST& r, const std::wstring& source, const std::wstring& target) {
  int targetMask = -1;
  std::wstring out = target;
  if (r.Replace_Via_Temp)
    out = TempNameBeside(target);
  else if (r.Mode == COPY_MODE_UNPACK)
    targetMask = ClearFileAttributes(target);
  r.Error = r.Mode == COPY_MODE_PACK ? PackFile(source, out, r.Key, 3, r.Progress)
                                     : UnpackFile(source, out, r.Key, r.Progress);
  bool ok = r.Error == 0;
  // As for a plain copy: a copy without its source's time is no copy (the
  // unchanged test and the restored file both rely on it).
  if (ok && !CopyFileTimes(source, out)) {
    r.Error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    FsDeleteFileW(out.c_str());
    ok = false;
  }
  if (ok && r.Replace_Via_Temp) ok = ReplaceWithTemp(out, target, &targetMask, &r.Error);
  if (KeepsTargetMask(targetMask)) RestoreFileAttributes(target, targetMask);
  return ok;
}

}  // namespace

std::wstring ToLongPath(const std::wstring& path) {
  if (path.empty() || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  std::wstring p = path;
  if (!((IsDriveFull(p) && IsCleanFullPath(p, 3)) || (IsUncFull(p) && IsCleanFullPath(p, 2)))) p = FullPathOf(p);
  if (IsDriveFull(p)) return L"\\\\?\\" + p;
  if (IsUncFull(p)) return L"\\\\?\\UNC\\" + p.substr(2);
  return p;
}

void CreateLongFolderChain(const std::wstring& folder) {
  const std::wstring longPath = ToLongPath(folder);
  if (FsCreateDirectoryW(longPath.c_str()) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  const size_t slash = folder.rfind(L'\\');
  if (slash == std::wstring::npos || slash < 3) return;
  CreateLongFolderChain(folder.substr(0, slash));
  FsCreateDirectoryW(longPath.c_str());
}

DWORD CopyFileProgressStep(clEngineHost* host, ULONGLONG totalSize, ULONGLONG transferred) {
  (void)totalSize;
  if (host == nullptr) return PROGRESS_CONTINUE;
  ENGINE_RUN_STATE& run = host->State();
  if (transferred == 0) run.File_Done_Bytes = 0;
  run.Run_Done_Bytes += transferred - run.File_Done_Bytes;
  run.File_Done_Bytes = transferred;
  if (IsRunReportDue(*host)) {
    host->PumpMessages();
    host->UpdateRunProgress();
  }
  while (run.Pause_Flag && !run.Stop_Flag) {
    host->PumpMessages();
    if (run.Pause_Flag) Sleep(10);  // a paused run must not spin the processor
  }
  return run.Stop_Flag ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

DWORD CALLBACK CopyFileProgressRoutine(LARGE_INTEGER totalSize, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                                       DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
  return CopyFileProgressStep(static_cast<clEngineHost*>(data), static_cast<ULONGLONG>(totalSize.QuadPart),
                              static_cast<ULONGLONG>(transferred.QuadPart));
}

int AttributeMaskOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) return FILE_ATTRIBUTE_READONLY;
  if (attributes & FILE_ATTRIBUTE_HIDDEN) return FILE_ATTRIBUTE_HIDDEN;
  return 0;
}

int ClearFileAttributes(const std::wstring& path) {
  const std::wstring p = ToLongPath(path);
  DWORD attributes = FsGetFileAttributesW(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  int mask = 0;
  if ((attributes & FILE_ATTRIBUTE_READONLY) && FsSetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL))
    mask |= FILE_ATTRIBUTE_READONLY;
  attributes = FsGetFileAttributesW(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) &&
      FsSetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL))
    mask |= FILE_ATTRIBUTE_HIDDEN;
  return mask;
}

void RestoreFileAttributes(const std::wstring& path, int mask) {
  if (mask == -1) return;
  const std::wstring p = ToLongPath(path);
  if (FsGetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  FsSetFileAttributesW(p.c_str(), mask == 0 ? FILE_ATTRIBUTE_NORMAL : static_cast<DWORD>(mask));
}

bool CopyFileTimes(const std::wstring& source, const std::wstring& target) {
  clFileHandle in(FsCreateFileW(ToLongPath(source).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!in.Valid()) return false;
  // Attribute access is enough to set a time and also works on a read-only target.
  clFileHandle out(
      FsCreateFileW(ToLongPath(target).c_str(), FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE));
  if (!out.Valid()) return false;
  FILETIME lastWrite;
  return FsGetFileTime(in.Get(), nullptr, nullptr, &lastWrite) &&
         FsSetFileTime(out.Get(), nullptr, nullptr, &lastWrite);
}

bool CopyOneFile(COPY_FILE_REQUEST& r) {
  const std::wstring source = ToLongPath(r.Source);
  const std::wstring target = ToLongPath(r.Target);
  // The source is only read: its attributes are never changed.
  const DWORD sourceAttributes =
      r.Source_Attributes != INVALID_FILE_ATTRIBUTES ? r.Source_Attributes : FsGetFileAttributesW(source.c_str());
  const int sourceMask = sourceAttributes == INVALID_FILE_ATTRIBUTES ? -1 : AttributeMaskOf(sourceAttributes);
  switch (r.Mode) {
    case COPY_MODE_PLAIN:
      return CopyPlain(r, source, target, sourceMask);
    case COPY_MODE_PACK:
      if (!InitPackCodec()) return false;
      return CopyPacked(r, source, target);
    case COPY_MODE_UNPACK: {
      if (!InitPackCodec()) return false;
      ULONGLONG unpackedSize = 0;
      int keyType = 0;
      if (ProbePackedFile(source, &unpackedSize, &keyType) != 0) return CopyPlain(r, source, target, sourceMask);
      return CopyPacked(r, source, target);
    }
    default:
      r.Error = ERROR_INVALID_PARAMETER;
      return false;
  }
}

// ---- Local date-time text ----
// The user's short date and long time patterns, written with numbers only
// and a four-digit year (names and two-digit years could not be read back
// to the same day), so that the text reads back to the same second.

namespace {

std::wstring LocaleText(LCTYPE type, const wchar_t* fallback) {
  wchar_t buf[128];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buf, 128);
  return n > 1 ? std::wstring(buf, n - 1) : std::wstring(fallback);
}

struct TIME_FIELD_TOKEN {
  wchar_t letter;  // d M y h H m s t, or 0 for literal text
  int count;
  std::wstring literal;
};

std::vector<TIME_FIELD_TOKEN> Tokenize(const std::wstring& pattern) {
  std::vector<TIME_FIELD_TOKEN> out;
  for (size_t i = 0; i < pattern.size();) {
    const wchar_t c = pattern[i];
    if (c == L'\'') {
      const size_t end = pattern.find(L'\'', i + 1);
      const size_t stop = end == std::wstring::npos ? pattern.size() : end;
      out.push_back({0, 0, pattern.substr(i + 1, stop - i - 1)});
      i = stop + 1;
      continue;
    }
    if (wcschr(L"dMyhHmstg", c) != nullptr) {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      out.push_back({c, static_cast<int>(j - i), std::wstring()});
      i = j;
      continue;
    }
    out.push_back({0, 0, std::wstring(1, c)});
    ++i;
  }
  return out;
}

std::vector<TIME_FIELD_TOKEN> LocalPattern() {
  std::vector<TIME_FIELD_TOKEN> tokens = Tokenize(LocaleText(LOCALE_SSHORTDATE, L"yyyy/MM/dd"));
  tokens.push_back({0, 0, L" "});
  const std::vector<TIME_FIELD_TOKEN> time = Tokenize(LocaleText(LOCALE_STIMEFORMAT, L"HH:mm:ss"));
  tokens.insert(tokens.end(), time.begin(), time.end());
  return tokens;
}

void AppendNumber(std::wstring& out, unsigned value, int width) {
  std::wstring digits = std::to_wstring(value);
  if (digits.size() < static_cast<size_t>(width)) digits.insert(0, width - digits.size(), L'0');
  out += digits;
}

}  // namespace

std::wstring FileTimeToLocalText(const FILETIME& time) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st)) return std::wstring();
  const std::wstring am = LocaleText(LOCALE_S1159, L"AM"), pm = LocaleText(LOCALE_S2359, L"PM");
  std::wstring out;
  for (const TIME_FIELD_TOKEN& t : LocalPattern()) {
    const int w = t.count >= 2 ? 2 : 1;
    switch (t.letter) {
      case 0:
        out += t.literal;
        break;
      case L'd':
        if (t.count <= 2) AppendNumber(out, st.wDay, w);
        break;  // weekday names are left out
      case L'M':
        AppendNumber(out, st.wMonth, t.count >= 2 ? 2 : 1);
        break;
      case L'y':
        AppendNumber(out, st.wYear, 4);
        break;
      case L'H':
        AppendNumber(out, st.wHour, w);
        break;
      case L'h':
        AppendNumber(out, st.wHour % 12 == 0 ? 12 : st.wHour % 12, w);
        break;
      case L'm':
        AppendNumber(out, st.wMinute, w);
        break;
      case L's':
        AppendNumber(out, st.wSecond, w);
        break;
      case L't':
        out += st.wHour < 12 ? am : pm;
        break;
      default:
        break;  // era
    }
  }
  return out;
}

bool LocalTextToDateTime(const std::wstring& text, double* dateTime) {
  // Fields in pattern order; the numbers of the text are taken in the same order.
  std::vector<wchar_t> order;
  bool twelveHour = false;
  for (const TIME_FIELD_TOKEN& t : LocalPattern()) {
    if (t.letter == L'd' && t.count > 2) continue;
    if (wcschr(L"dMyhHms", t.letter) == nullptr || t.letter == 0) continue;
    if (t.letter == L'h') twelveHour = true;
    order.push_back(t.letter);
  }
  unsigned values[128] = {};
  size_t found = 0;
  for (size_t i = 0; i < text.size() && found < order.size();) {
    if (text[i] < L'0' || text[i] > L'9') {
      ++i;
      continue;
    }
    unsigned v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) v = v > 100000 ? v : v * 10 + (text[i] - L'0');
    values[found++] = v;
  }
  if (found != order.size()) return false;
  SYSTEMTIME st = {};
  for (size_t k = 0; k < order.size(); ++k) {
    switch (order[k]) {
      case L'd':
        st.wDay = static_cast<WORD>(values[k]);
        break;
      case L'M':
        st.wMonth = static_cast<WORD>(values[k]);
        break;
      case L'y':
        st.wYear = static_cast<WORD>(values[k]);
        break;
      case L'h':
      case L'H':
        st.wHour = static_cast<WORD>(values[k]);
        break;
      case L'm':
        st.wMinute = static_cast<WORD>(values[k]);
        break;
      case L's':
        st.wSecond = static_cast<WORD>(values[k]);
        break;
      default:
        break;
    }
  }
  if (twelveHour) {
    const std::wstring pm = LocaleText(LOCALE_S2359, L"PM");
    const bool isPm = !pm.empty() && text.find(pm) != std::wstring::npos;
    if (st.wHour > 12 || st.wHour == 0) return false;
    st.wHour = static_cast<WORD>(st.wHour % 12 + (isPm ? 12 : 0));
  }
  if (st.wYear < 1601 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59)
    return false;
  // Day of month checked against the real calendar.
  FILETIME check;
  if (!SystemTimeToFileTime(&st, &check)) return false;
  *dateTime = SystemTimeToDateTime(st);
  return true;
}
