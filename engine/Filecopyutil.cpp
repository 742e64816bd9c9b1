#include "engine/Filecopyutil.h"

#include <algorithm>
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

// The source of a copy, opened once: the packed-header probe, the copy and
// the time carried over all use this one open.
struct COPY_SOURCE {
  clFileHandle Handle;
  ULONGLONG Size = 0;
  FILETIME Last_Write = {};
  BYTE* Buffer = nullptr;  // the caller's, or Own
  std::unique_ptr<BYTE[]> Own;
  DWORD Buffer_Size = 0;
  DWORD Pending = 0;  // bytes at the start of Buffer read by the probe, not yet written
};

DWORD OpenCopySource(const std::wstring& path, clCopyBuffer* buffer, COPY_SOURCE* in) {
  in->Handle.Reset(
      FsCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in->Handle.Valid()) return GetLastError();
  LARGE_INTEGER size;
  if (!FsGetFileSizeEx(in->Handle.Get(), &size) || !FsGetFileTime(in->Handle.Get(), nullptr, nullptr, &in->Last_Write))
    return GetLastError();
  in->Size = static_cast<ULONGLONG>(size.QuadPart);
  in->Buffer_Size = in->Size < kCopyChunk ? (in->Size == 0 ? 1 : static_cast<DWORD>(in->Size)) : kCopyChunk;
  in->Buffer = buffer ? buffer->Get() : nullptr;
  if (in->Buffer == nullptr) {
    in->Own.reset(new (std::nothrow) BYTE[in->Buffer_Size]);
    in->Buffer = in->Own.get();
  }
  return in->Buffer ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

DWORD ReadChunk(COPY_SOURCE& in, DWORD* got) {
  *got = 0;
  return FsReadFile(in.Handle.Get(), in.Buffer, in.Buffer_Size, got) ? 0 : GetLastError();
}

enum class PROBE { PLAIN, PACKED, FAILED };

// Unpack mode: reads the first chunk and, when it begins with a packed
// header, checks the size table and the recorded size. A file that is not
// unpacked is copied plainly from that same open, the chunk first.
PROBE ProbeCopySource(const COPY_FILE_REQUEST& r, COPY_SOURCE& in, PACKED_SOURCE* packed, DWORD* error) {
  *error = ReadChunk(in, &in.Pending);
  if (*error != 0) return PROBE::FAILED;
  PACKED_HEADER header;
  if (in.Pending < PACK_HEADER_SIZE || !ParsePackedHeader(in.Buffer, &header)) return PROBE::PLAIN;
  if (CheckPackedSource(in.Handle.Get(), header, packed) == 0 &&
      (!r.Unpack_Size_Known || r.Unpack_Size == header.Unpacked_Size)) {
    *error = PackedKeyError(header, r.Key);
    return *error == 0 ? PROBE::PACKED : PROBE::FAILED;
  }
  LARGE_INTEGER next;
  next.QuadPart = in.Pending;
  if (FsSetFilePointerEx(in.Handle.Get(), next, nullptr, FILE_BEGIN)) return PROBE::PLAIN;
  *error = GetLastError();
  return PROBE::FAILED;
}

// What a copy writes: the target itself, or a temporary file beside it that
// replaces the target once complete.
struct COPY_OUTPUT {
  clFileHandle Handle;
  std::wstring Path;
  bool Via_Temp = false;
  int Target_Mask = -1;  // read-only or hidden of the target that was there; -1 when there was none
};

// A target that does not exist yet is created directly: there is nothing to
// protect, and that saves its attribute checks, a temporary name and the
// move. An existing one is replaced through a temporary file
// (Replace_Via_Temp), or overwritten after its read-only and hidden
// attributes are cleared (not in pack mode).
DWORD OpenCopyOutput(const COPY_FILE_REQUEST& r, const std::wstring& target, DWORD flags, COPY_OUTPUT* out) {
  out->Path = target;
  HANDLE folder = r.Target_Folder ? r.Target_Folder->For(target) : nullptr;
  out->Handle.Reset(FsCreateFileInFolder(folder, target.c_str(), GENERIC_WRITE, 0, CREATE_NEW, flags));
  if (out->Handle.Valid()) return 0;
  DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  if (r.Replace_Via_Temp) {
    const DWORD existing = FsGetFileAttributesW(target.c_str());
    out->Target_Mask = existing == INVALID_FILE_ATTRIBUTES ? -1 : AttributeMaskOf(existing);
    out->Path = TempNameBeside(target);
    out->Via_Temp = true;
  } else if (r.Mode != COPY_MODE_PACK) {
    out->Target_Mask = ClearFileAttributes(target);  // else a read-only or hidden target could not be overwritten
  }
  out->Handle.Reset(FsCreateFileW(out->Path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, flags));
  if (out->Handle.Valid()) return 0;
  error = GetLastError();
  if (!out->Via_Temp && KeepsTargetMask(out->Target_Mask)) RestoreFileAttributes(target, out->Target_Mask);
  return error;
}

// Sets the source's last-write time and the attribute set (0: as created)
// through the handle that wrote the file, which saves opening it again, and
// puts the result in place. Any failure removes what was written.
bool FinishCopyOutput(COPY_FILE_REQUEST& r, COPY_OUTPUT& out, const std::wstring& target, const FILETIME& lastWrite,
                      DWORD attributes, DWORD error) {
  if (error == 0) {
    FILE_BASIC_INFO basic = {};  // zero times and attributes are left as they are
    basic.LastWriteTime.LowPart = lastWrite.dwLowDateTime;
    basic.LastWriteTime.HighPart = static_cast<LONG>(lastWrite.dwHighDateTime);
    basic.FileAttributes = attributes;
    if (!FsSetFileInformationByHandle(out.Handle.Get(), FileBasicInfo, &basic, sizeof(basic)))
      error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
  }
  out.Handle.Close();
  if (error != 0) {
    FsDeleteFileW(out.Path.c_str());
    r.Error = error;
    return false;
  }
  r.Error = 0;
  int cleared = -1;
  return !out.Via_Temp || ReplaceWithTemp(out.Path, target, &cleared, &r.Error);
}

// Plain copy in chunks with the observable behaviour of CopyFileExW and a
// progress routine: progress before the first byte and after every chunk,
// PROGRESS_CANCEL ends with 1235. Chunks of our own because Wine's
// CopyFileExW never calls its progress routine and so can neither show
// progress nor be paused or stopped.
DWORD CopyChunks(clEngineHost* host, bool useProgress, COPY_SOURCE& in, HANDLE out) {
  if (useProgress && CopyFileProgressStep(host, in.Size, 0) == PROGRESS_CANCEL) return ERROR_REQUEST_ABORTED;
  ULONGLONG done = 0;
  // Until the end of the file, not its first size: a file that grows while
  // it is copied is copied whole, as the system copy does.
  for (;;) {
    DWORD got = in.Pending;
    in.Pending = 0;
    if (got == 0) {
      if (const DWORD error = ReadChunk(in, &got)) return error;
      if (got == 0) return 0;
    }
    for (DWORD put = 0; put < got;) {
      DWORD wrote = 0;
      if (!FsWriteFile(out, in.Buffer + put, got - put, &wrote) || wrote == 0)
        return GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
      put += wrote;
    }
    done += got;
    if (useProgress && CopyFileProgressStep(host, in.Size, done) == PROGRESS_CANCEL) return ERROR_REQUEST_ABORTED;
  }
}

// sourceMask: the source's read-only or hidden attribute (-1 unknown), which
// the target gets unless it keeps its own.
bool CopyPlain(COPY_FILE_REQUEST& r, COPY_SOURCE& in, const std::wstring& target, int sourceMask) {
  COPY_OUTPUT out;
  DWORD error = OpenCopyOutput(r, target, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, &out);
  if (error != 0) {
    r.Error = error;
    return false;
  }
  const int wanted = KeepsTargetMask(out.Target_Mask) ? out.Target_Mask : sourceMask;
  const DWORD attributes = wanted == -1 ? 0 : wanted == 0 ? FILE_ATTRIBUTE_NORMAL : static_cast<DWORD>(wanted);
  error = CopyChunks(r.Host, r.Use_Progress, in, out.Handle.Get());
  in.Handle.Close();  // a replace must not meet the source still open
  return FinishCopyOutput(r, out, target, in.Last_Write, attributes, error);
}

// Modes 3 and 4: packs in, or unpacks the checked packed file in; the
// source's last-write time is carried over.
bool CopyPacked(COPY_FILE_REQUEST& r, COPY_SOURCE& in, const PACKED_SOURCE* packed, const std::wstring& target) {
  COPY_OUTPUT out;
  if (OpenCopyOutput(r, target, FILE_ATTRIBUTE_ARCHIVE, &out) != 0) {
    r.Error = ERROR_CANNOT_MAKE;
    return false;
  }
  const DWORD error = packed ? UnpackPackedSource(in.Handle.Get(), *packed, r.Key, out.Handle.Get(), r.Progress)
                             : PackOpenFile(in.Handle.Get(), in.Size, out.Handle.Get(), r.Key, 3, r.Progress);
  in.Handle.Close();
  const DWORD attributes = KeepsTargetMask(out.Target_Mask) ? static_cast<DWORD>(out.Target_Mask) : 0;
  return FinishCopyOutput(r, out, target, in.Last_Write, attributes, error);
}

int SourceMaskOf(const COPY_FILE_REQUEST& r, const std::wstring& source) {
  const DWORD attributes =
      r.Source_Attributes != INVALID_FILE_ATTRIBUTES ? r.Source_Attributes : FsGetFileAttributesW(source.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? -1 : AttributeMaskOf(attributes);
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

std::wstring ToCleanFullPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring p = path;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  if (StartsWith(p, L"\\\\?\\UNC\\"))
    p.erase(2, 6);
  else if (StartsWith(p, L"\\\\?\\") && IsDriveFull(p.substr(4)))
    p.erase(0, 4);
  // A volume or a device names no folder to write into.
  if (StartsWith(p, L"\\\\?\\") || StartsWith(p, L"\\\\.\\")) return std::wstring();
  size_t rootLength = 0;  // of "X:\" or "\\server\share"
  if (IsDriveFull(p)) {
    rootLength = 3;
  } else if (IsUncFull(p)) {
    const size_t server = p.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return std::wstring();
    rootLength = std::min(p.find(L'\\', server + 1), p.size());
    if (rootLength == server + 1) return std::wstring();
  } else if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') {
    return std::wstring();  // no server
  } else {
    // Relative to the current folder ("a"), to the current folder of a drive
    // ("X:a") or to the current drive's root ("\a"): only that start is the
    // system's to name; the rest keeps its names.
    const bool onDrive = p.size() >= 2 && p[1] == L':';
    const size_t startLength = onDrive ? 2 : (!p.empty() && p[0] == L'\\' ? 1 : 0);
    const std::wstring start = FullPathOf(startLength == 0 ? std::wstring(L".") : p.substr(0, startLength));
    if (!IsDriveFull(start) && !IsUncFull(start)) return std::wstring();
    return ToCleanFullPath(start + L"\\" + p.substr(startLength));
  }
  std::vector<std::wstring> parts;
  for (size_t at = rootLength; at < p.size();) {
    size_t end = p.find(L'\\', at);
    if (end == std::wstring::npos) end = p.size();
    const std::wstring part = p.substr(at, end - at);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();  // nothing lies above a root
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::wstring out = p.substr(0, rootLength);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || out.back() != L'\\') out += L'\\';
    out += parts[i];
  }
  return out;
}

void ToLongPathInPlace(std::wstring& path) {
  if (IsDriveFull(path) && IsCleanFullPath(path, 3))
    path.insert(0, L"\\\\?\\");
  else
    path = ToLongPath(path);
}

std::wstring RootOfCleanPath(const std::wstring& cleanPath) {
  if (IsDriveFull(cleanPath)) return cleanPath.substr(0, 3);
  if (!IsUncFull(cleanPath)) return std::wstring();
  const size_t server = cleanPath.find(L'\\', 2);
  if (server == std::wstring::npos) return std::wstring();
  const size_t share = cleanPath.find(L'\\', server + 1);
  return share == std::wstring::npos ? cleanPath + L"\\" : cleanPath.substr(0, share + 1);
}

namespace {

// No access asked: only the name and the identity of what is opened are read.
HANDLE OpenToName(const std::wstring& path) {
  return FsCreateFileW(ToLongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

bool GetHandleIdentity(HANDLE h, FILE_IDENTITY* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  identity->Volume = info.dwVolumeSerialNumber;
  identity->IndexHigh = info.nFileIndexHigh;
  identity->IndexLow = info.nFileIndexLow;
  return true;
}

bool IsSameFileOrFolder(HANDLE a, HANDLE b) {
  FILE_IDENTITY x, y;
  return GetHandleIdentity(a, &x) && GetHandleIdentity(b, &y) && x == y;
}

// The final path of one existing file or folder in its plain form; "" when
// it cannot be opened, has no plain form (a volume without a letter) or the
// name given back leads to something else (*misnamed is then true: Wine
// names a folder by the drive letters it read up to a second ago, and drops
// a trailing dot).
std::wstring FinalPathOfLevel(const std::wstring& level, bool* misnamed) {
  *misnamed = false;
  clFileHandle h(OpenToName(level));
  if (!h.Valid()) return std::wstring();
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h.Get(), &final[0], static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  if (n >= final.size()) {
    final.resize(n);
    n = GetFinalPathNameByHandleW(h.Get(), &final[0], static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  }
  if (n == 0 || n >= final.size()) return std::wstring();
  final.resize(n);
  final = ToCleanFullPath(final);
  const clFileHandle named(final.empty() ? INVALID_HANDLE_VALUE : OpenToName(final));
  if (named.Valid() && IsSameFileOrFolder(h.Get(), named.Get())) return final;
  *misnamed = true;
  return std::wstring();
}

// Long enough for Wine to read its drive letters anew; the run may be on the
// window's thread, whose messages are handled meanwhile.
void WaitForDriveLetters(clEngineHost& host) {
  const DWORD kDriveLettersRenewMs = 1100;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kDriveLettersRenewMs) {
    host.PumpMessages();
    Sleep(20);
  }
}

}  // namespace

bool GetFileIdentity(const std::wstring& path, FILE_IDENTITY* identity) {
  const clFileHandle h(OpenToName(path));
  return h.Valid() && GetHandleIdentity(h.Get(), identity);
}

bool HasLevelAmong(const std::wstring& cleanPath, const std::vector<FILE_IDENTITY>& folders) {
  const std::wstring root = RootOfCleanPath(cleanPath);
  if (root.empty() || folders.empty()) return false;
  for (size_t end = cleanPath.size(); end >= root.size(); end = cleanPath.rfind(L'\\', end - 1)) {
    FILE_IDENTITY level;
    if (GetFileIdentity(cleanPath.substr(0, end), &level) &&
        std::find(folders.begin(), folders.end(), level) != folders.end())
      return true;
    if (end == root.size()) break;
  }
  return false;
}

std::wstring ToFinalPath(clEngineHost& host, const std::wstring& cleanPath) {
  const std::wstring root = RootOfCleanPath(cleanPath);
  if (root.empty()) return cleanPath;
  // From the whole path up to its root: a level that is not there yet is
  // looked for no further, and the deepest one that is there tells where
  // everything below it will be. A name given back that leads elsewhere is
  // asked for once more, once the drive letters are read anew: a level given
  // up would lose where a link above it leads.
  bool retried = false;
  for (size_t end = cleanPath.size(); end != std::wstring::npos; end = cleanPath.rfind(L'\\', end - 1)) {
    const bool isRoot = end < root.size();
    const std::wstring level = isRoot ? root : cleanPath.substr(0, end);
    bool misnamed = false;
    std::wstring final = FinalPathOfLevel(level, &misnamed);
    if (misnamed && !retried) {
      retried = true;
      WaitForDriveLetters(host);
      final = FinalPathOfLevel(level, &misnamed);
    }
    if (!final.empty()) {
      if (end + 1 >= cleanPath.size()) return final;
      return (final.back() == L'\\' ? final : final + L'\\') + cleanPath.substr(end + 1);
    }
    if (isRoot) break;
  }
  return cleanPath;
}

namespace {

// Where the first folder below the root of a long path begins: after
// "\\?\X:\" or after the share of "\\?\UNC\server\share\".
size_t FirstLevelOf(const std::wstring& longPath) {
  if (StartsWith(longPath, L"\\\\?\\UNC\\")) {
    size_t at = longPath.find(L'\\', 8);
    if (at != std::wstring::npos) at = longPath.find(L'\\', at + 1);
    return at == std::wstring::npos ? longPath.size() : at + 1;
  }
  if (StartsWith(longPath, L"\\\\?\\")) return longPath.size() < 7 ? longPath.size() : 7;
  return 0;
}

}  // namespace

void CreateLongFolderChain(const std::wstring& folder) {
  // A path from a list on a drive may have thousands of levels: the chain is
  // made in a loop, never by recursion, and nothing longer than a path can
  // be is tried.
  const size_t kMaxPath = 32767;
  std::wstring longPath = ToLongPath(folder);
  if (longPath.size() > kMaxPath) return;
  if (FsCreateDirectoryW(longPath.c_str()) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  // Some level above is missing: each is made from the top down, up to the
  // first that can be neither made nor found.
  for (size_t at = longPath.find(L'\\', FirstLevelOf(longPath)); at != std::wstring::npos;
       at = longPath.find(L'\\', at + 1)) {
    longPath[at] = L'\0';
    const bool there = FsCreateDirectoryW(longPath.c_str()) || GetLastError() == ERROR_ALREADY_EXISTS;
    longPath[at] = L'\\';
    if (!there) return;
  }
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
  WaitWhileRunPaused(*host);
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

BYTE* clCopyBuffer::Get() {
  if (!bytes_) bytes_.reset(new (std::nothrow) BYTE[kCopyChunk]);
  return bytes_.get();
}

HANDLE clTargetFolder::For(const std::wstring& longTarget) {
  size_t slash = longTarget.rfind(L'\\');
  if (slash == std::wstring::npos) return nullptr;
  // A drive's root folder keeps its separator: "\\?\X:" alone names the
  // volume, not the folder the target is made in.
  if (slash == 6 && StartsWith(longTarget, L"\\\\?\\") && longTarget[5] == L':') ++slash;
  if (longTarget.compare(0, slash, path_) != 0 || path_.size() != slash) {
    path_ = longTarget.substr(0, slash);
    // Opened for nothing but as the root of the opens in it; every sharing
    // allowed, so it stands in nobody's way.
    handle_.Reset(FsCreateFileW(path_.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  }
  return handle_.Valid() ? handle_.Get() : nullptr;
}

void clTargetFolder::Release() {
  handle_.Close();
  path_.clear();
}

bool CopyOneFile(COPY_FILE_REQUEST& r) {
  if (r.Mode != COPY_MODE_PLAIN && r.Mode != COPY_MODE_PACK && r.Mode != COPY_MODE_UNPACK) {
    r.Error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (r.Mode != COPY_MODE_PLAIN && !InitPackCodec()) return false;
  const std::wstring source = ToLongPath(r.Source);
  const std::wstring target = ToLongPath(r.Target);
  // The source is only read: its attributes are never changed.
  COPY_SOURCE in;
  DWORD error = OpenCopySource(source, r.Buffer, &in);
  if (error != 0) {
    r.Error = r.Mode == COPY_MODE_PACK && !in.Handle.Valid() ? ERROR_FILE_NOT_FOUND : error;
    return false;
  }
  if (r.Mode == COPY_MODE_PACK) return CopyPacked(r, in, nullptr, target);
  if (r.Mode == COPY_MODE_UNPACK) {
    PACKED_SOURCE packed;
    const PROBE probe = ProbeCopySource(r, in, &packed, &error);
    if (probe == PROBE::FAILED) {
      r.Error = error;
      return false;
    }
    if (probe == PROBE::PACKED) return CopyPacked(r, in, &packed, target);
  }
  return CopyPlain(r, in, target, SourceMaskOf(r, source));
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

// The real-time pass writes a time per file: the digits go straight in.
void AppendNumber(std::wstring& out, unsigned value, int width) {
  wchar_t digits[16];
  wchar_t* first = digits + 16;
  do {
    *--first = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int n = static_cast<int>(digits + 16 - first); n < width; ++n) out += L'0';
  out.append(first, digits + 16);
}

}  // namespace

clLocalTimeFormat::clLocalTimeFormat()
    : tokens_(Tokenize(LocaleText(LOCALE_SSHORTDATE, L"yyyy/MM/dd"))),
      am_(LocaleText(LOCALE_S1159, L"AM")),
      pm_(LocaleText(LOCALE_S2359, L"PM")) {
  tokens_.push_back({0, 0, L" "});
  const std::vector<TIME_FIELD_TOKEN> time = Tokenize(LocaleText(LOCALE_STIMEFORMAT, L"HH:mm:ss"));
  tokens_.insert(tokens_.end(), time.begin(), time.end());
}

std::wstring FileTimeToLocalText(const FILETIME& time) { return clLocalTimeFormat().Text(time); }

bool LocalTextToDateTime(const std::wstring& text, double* dateTime) {
  return clLocalTimeFormat().ToDateTime(text, dateTime);
}

std::wstring clLocalTimeFormat::Text(const FILETIME& time) const {
  std::wstring out;
  TextInto(time, out);
  return out;
}

void clLocalTimeFormat::TextInto(const FILETIME& time, std::wstring& out) const {
  out.clear();
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st)) return;
  if (out.capacity() < 32) out.reserve(32);
  for (const TIME_FIELD_TOKEN& t : tokens_) {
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
        out += st.wHour < 12 ? am_ : pm_;
        break;
      default:
        break;  // era
    }
  }
}

bool clLocalTimeFormat::ToDateTime(const std::wstring& text, double* dateTime) const {
  // Fields in pattern order; the numbers of the text are taken in the same order.
  // Held on the stack: the real-time pass compares a time per file.
  wchar_t order[128];
  size_t fields = 0;
  bool twelveHour = false;
  for (const TIME_FIELD_TOKEN& t : tokens_) {
    if (t.letter == L'd' && t.count > 2) continue;
    if (wcschr(L"dMyhHms", t.letter) == nullptr || t.letter == 0) continue;
    if (t.letter == L'h') twelveHour = true;
    if (fields == 128) return false;
    order[fields++] = t.letter;
  }
  unsigned values[128] = {};
  size_t found = 0;
  for (size_t i = 0; i < text.size() && found < fields;) {
    if (text[i] < L'0' || text[i] > L'9') {
      ++i;
      continue;
    }
    unsigned v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) v = v > 100000 ? v : v * 10 + (text[i] - L'0');
    values[found++] = v;
  }
  if (found != fields) return false;
  SYSTEMTIME st = {};
  for (size_t k = 0; k < fields; ++k) {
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
    const bool isPm = !pm_.empty() && text.find(pm_) != std::wstring::npos;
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
