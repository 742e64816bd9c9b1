#pragma once
// The one door of the engine and of the file helpers to the file system:
// every open, read, write, attribute and time change, folder walk, move,
// deletion and free-space query goes through this table. It points at the
// real functions; tests install a table of their own to make a disk fill up,
// a drive vanish or a write fail at a chosen moment, on any machine.
//
// Entries that open something answer real handles (a test table wraps the
// real entries), so the handle owners close them with the system's calls.
#include <windows.h>

struct FILE_SYSTEM_API_TABLE {
  HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* SetFilePointerEx)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD);
  BOOL(WINAPI* SetEndOfFile)(HANDLE);
  BOOL(WINAPI* FlushFileBuffers)(HANDLE);
  BOOL(WINAPI* GetFileSizeEx)(HANDLE, PLARGE_INTEGER);
  BOOL(WINAPI* GetFileTime)(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME);
  BOOL(WINAPI* SetFileTime)(HANDLE, const FILETIME*, const FILETIME*, const FILETIME*);
  BOOL(WINAPI* SetFileInformationByHandle)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  DWORD(WINAPI* GetFileAttributesW)(LPCWSTR);
  BOOL(WINAPI* GetFileAttributesExW)(LPCWSTR, GET_FILEEX_INFO_LEVELS, LPVOID);
  BOOL(WINAPI* SetFileAttributesW)(LPCWSTR, DWORD);
  BOOL(WINAPI* CreateDirectoryW)(LPCWSTR, LPSECURITY_ATTRIBUTES);
  BOOL(WINAPI* RemoveDirectoryW)(LPCWSTR);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR);
  BOOL(WINAPI* MoveFileExW)(LPCWSTR, LPCWSTR, DWORD);
  HANDLE(WINAPI* FindFirstFileExW)(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID, DWORD);
  BOOL(WINAPI* FindNextFileW)(HANDLE, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* GetDiskFreeSpaceExW)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  BOOL(WINAPI* GetVolumePathNameW)(LPCWSTR, LPWSTR, DWORD);
  // CreateFileW of a path whose folder the caller holds open: the system
  // opens the last component relative to that folder.
  HANDLE(WINAPI* CreateFileInFolder)
  (HANDLE folder, LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
};

// The table in use (never null) and the one of the real system.
const FILE_SYSTEM_API_TABLE* GetFileSystemApiTable();
const FILE_SYSTEM_API_TABLE* GetSystemFileSystemApiTable();
// Installs another table (null restores the system one). Only tests call this.
void SetFileSystemApiTable(const FILE_SYSTEM_API_TABLE* table);

// Wrappers: the system function's arguments, passed on unchanged (no
// security attributes, template or overlapped record: nobody uses them).
HANDLE FsCreateFileW(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// The same open of path, given an open handle of its folder (a file created
// there only needs its own name resolved); a null or invalid folder opens by
// the path alone.
HANDLE FsCreateFileInFolder(HANDLE folder, LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL FsReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done);
BOOL FsWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done);
BOOL FsSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
BOOL FsSetEndOfFile(HANDLE file);
BOOL FsFlushFileBuffers(HANDLE file);
BOOL FsGetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL FsGetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME lastWrite);
BOOL FsSetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* lastWrite);
BOOL FsSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
DWORD FsGetFileAttributesW(LPCWSTR path);
BOOL FsGetFileAttributesExW(LPCWSTR path, WIN32_FILE_ATTRIBUTE_DATA* data);
BOOL FsSetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL FsCreateDirectoryW(LPCWSTR path);
BOOL FsRemoveDirectoryW(LPCWSTR path);
BOOL FsDeleteFileW(LPCWSTR path);
BOOL FsMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// The basic find data (no short names), entries in the order the system gives.
HANDLE FsFindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FsFindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FsGetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total, PULARGE_INTEGER totalFree);
BOOL FsGetVolumePathNameW(LPCWSTR path, LPWSTR root, DWORD size);
