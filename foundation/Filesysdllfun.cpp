/*
 * Routes file-system calls through one swappable table of function pointers: the Fs wrappers read
 * CurrentTable on each call and fill in the arguments they always pass as null or fixed.
 * SystemTable points at the system functions, except that four wide-character calls go through the
 * kernel table's Dyn wrappers and the relative open gets a whole-path fallback.
 * SetFileSystemApiTable lets another table stand in, and null brings SystemTable back.
 */
#include "foundation/Filesysdllfun.h"

#include "foundation/Kernel32dllfun.h"
#include "foundation/Ntdlldllfun.h"

namespace {

// The four calls that the older family takes from its Unicode layer go
// through the kernel table's wrappers, as they always did.
HANDLE WINAPI SystemCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
  return DynCreateFileW(name, access, share, security, disposition, flags, templateFile);
}
DWORD WINAPI SystemGetFileAttributesW(LPCWSTR path) { return DynGetFileAttributesW(path); }
BOOL WINAPI SystemSetFileAttributesW(LPCWSTR path, DWORD attributes) { return DynSetFileAttributesW(path, attributes); }
BOOL WINAPI SystemCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  return DynCreateDirectoryW(path, security);
}

// Systems without the relative open take the whole path.
HANDLE WINAPI SystemCreateFileInFolder(HANDLE folder, LPCWSTR path, DWORD access, DWORD share, DWORD disposition,
                                       DWORD flags) {
  // Only the name after the last backslash is opened relative to folder; a path without a
  // backslash goes straight to the whole-path open.
  const wchar_t* slash = wcsrchr(path, L'\\');
  if (slash) {
    HANDLE h = DynCreateFileInFolder(folder, slash + 1, access, share, disposition, flags);
    // Any result other than ERROR_CALL_NOT_IMPLEMENTED, success or failure, is final; only that
    // error retries with the whole path.
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return h;
  }
  // Calls the kernel wrapper directly, not through CurrentTable.
  return SystemCreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

// Aggregate initialization fills fields in declaration order, so this list must follow the field
// order of FILE_SYSTEM_API_TABLE.
const FILE_SYSTEM_API_TABLE SystemTable = {
    SystemCreateFileW,
    ::ReadFile,
    ::WriteFile,
    ::SetFilePointerEx,
    ::SetEndOfFile,
    ::FlushFileBuffers,
    ::GetFileSizeEx,
    ::GetFileTime,
    ::SetFileTime,
    ::SetFileInformationByHandle,
    SystemGetFileAttributesW,
    ::GetFileAttributesExW,
    SystemSetFileAttributesW,
    SystemCreateDirectoryW,
    ::RemoveDirectoryW,
    ::DeleteFileW,
    ::MoveFileExW,
    ::FindFirstFileExW,
    ::FindNextFileW,
    ::GetDiskFreeSpaceExW,
    ::GetVolumePathNameW,
    SystemCreateFileInFolder,
};

// Every Fs wrapper reads this on each call, so a swap takes effect from the next call on.
const FILE_SYSTEM_API_TABLE* CurrentTable = &SystemTable;

}  // namespace

const FILE_SYSTEM_API_TABLE* GetFileSystemApiTable() { return CurrentTable; }
const FILE_SYSTEM_API_TABLE* GetSystemFileSystemApiTable() { return &SystemTable; }
// Null restores the system table; any other table must stay alive while installed, since only the
// pointer is kept.
void SetFileSystemApiTable(const FILE_SYSTEM_API_TABLE* table) { CurrentTable = table ? table : &SystemTable; }

HANDLE FsCreateFileW(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  // Security attributes and template file are always null here.
  return CurrentTable->CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

HANDLE FsCreateFileInFolder(HANDLE folder, LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  // Without a folder handle the path is opened whole, through the current table's CreateFileW.
  if (folder == nullptr || folder == INVALID_HANDLE_VALUE)
    return CurrentTable->CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  return CurrentTable->CreateFileInFolder(folder, path, access, share, disposition, flags);
}

BOOL FsReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done) {
  // The OVERLAPPED argument is always null here and in FsWriteFile.
  return CurrentTable->ReadFile(file, buffer, size, done, nullptr);
}

BOOL FsWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done) {
  return CurrentTable->WriteFile(file, buffer, size, done, nullptr);
}

BOOL FsSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
  return CurrentTable->SetFilePointerEx(file, distance, position, method);
}

BOOL FsSetEndOfFile(HANDLE file) { return CurrentTable->SetEndOfFile(file); }
BOOL FsFlushFileBuffers(HANDLE file) { return CurrentTable->FlushFileBuffers(file); }
BOOL FsGetFileSizeEx(HANDLE file, PLARGE_INTEGER size) { return CurrentTable->GetFileSizeEx(file, size); }

BOOL FsGetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME lastWrite) {
  return CurrentTable->GetFileTime(file, creation, access, lastWrite);
}

BOOL FsSetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* lastWrite) {
  return CurrentTable->SetFileTime(file, creation, access, lastWrite);
}

BOOL FsSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  return CurrentTable->SetFileInformationByHandle(file, kind, info, size);
}

DWORD FsGetFileAttributesW(LPCWSTR path) { return CurrentTable->GetFileAttributesW(path); }

BOOL FsGetFileAttributesExW(LPCWSTR path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  // Always the standard attribute data level.
  return CurrentTable->GetFileAttributesExW(path, GetFileExInfoStandard, data);
}

BOOL FsSetFileAttributesW(LPCWSTR path, DWORD attributes) { return CurrentTable->SetFileAttributesW(path, attributes); }

BOOL FsCreateDirectoryW(LPCWSTR path) { return CurrentTable->CreateDirectoryW(path, nullptr); }
BOOL FsRemoveDirectoryW(LPCWSTR path) { return CurrentTable->RemoveDirectoryW(path); }
BOOL FsDeleteFileW(LPCWSTR path) { return CurrentTable->DeleteFileW(path); }
BOOL FsMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) { return CurrentTable->MoveFileExW(from, to, flags); }

HANDLE FsFindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  // FindExInfoBasic leaves the short name out of the results; name matching and no flags give the
  // plain FindFirstFileW search.
  return CurrentTable->FindFirstFileExW(pattern, FindExInfoBasic, data, FindExSearchNameMatch, nullptr, 0);
}

BOOL FsFindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) { return CurrentTable->FindNextFileW(find, data); }

BOOL FsGetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total, PULARGE_INTEGER totalFree) {
  return CurrentTable->GetDiskFreeSpaceExW(root, callerFree, total, totalFree);
}

BOOL FsGetVolumePathNameW(LPCWSTR path, LPWSTR root, DWORD size) {
  // size is the capacity of root in characters.
  return CurrentTable->GetVolumePathNameW(path, root, size);
}
