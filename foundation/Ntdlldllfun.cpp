/*
 * Loads the native layer library by name into a process-wide table on first use and builds two
 * things on top of it: the true version numbers, and CreateFileW-style opens relative to an open
 * folder handle. Both look up entries through FindDllEntry with LoadNtDllApiTable as the loader,
 * so a failed load is tried again on the next call. DynCreateFileInFolder maps CreateFileW's
 * disposition and flags onto the native open. It then maps the native status back to CreateFileW's
 * last errors.
 */
#include "foundation/Ntdlldllfun.h"

#include "foundation/Dllfunutil.h"

namespace {

const char* const kNtDllLibrary = "NtDll.DLL";

NTDLL_API_TABLE* g_Table = nullptr;  // set once, never freed
const char* g_NtDllLibrary = kNtDllLibrary;

}  // namespace

bool LoadNtDllApiTable() {
  if (g_Table) return true;
  NTDLL_API_TABLE* table = AllocateDllTable<NTDLL_API_TABLE>();
  if (!table) return false;
  table->hNtDll = LoadSystemLibrary(g_NtDllLibrary);
  if (!table->hNtDll) {
    delete table;  // no table: the next call tries again
    return false;
  }
  ResolveDllEntry(table->hNtDll, "RtlGetNtVersionNumbers", table->pRtlGetNtVersionNumbers);
  ResolveDllEntry(table->hNtDll, "NtCreateFile", table->pNtCreateFile);
  ResolveDllEntry(table->hNtDll, "RtlNtStatusToDosError", table->pRtlNtStatusToDosError);
  // Published only after every lookup, so a table in place always has its module loaded.
  g_Table = table;
  return true;
}

void DynRtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  // Starts at zero so that a missing entry yields 0, 0, 0 in every requested output.
  DWORD numbers[3] = {0, 0, 0};
  auto entry = FindDllEntry(&LoadNtDllApiTable, g_Table, &NTDLL_API_TABLE::pRtlGetNtVersionNumbers);
  if (entry) {
    entry(&numbers[0], &numbers[1], &numbers[2]);
    // For example, a raw build of 0xF0001DB1 leaves 0x1DB1.
    numbers[2] &= 0xFFFF;  // the high bits carry the checked/free build flags
  }
  if (major) *major = numbers[0];
  if (minor) *minor = numbers[1];
  if (build) *build = numbers[2];
}

namespace {

// The native open's options for CreateFileW's flags (a file, never a folder).
const DWORD kValidFileAttributes = 0x7FB7;  // the attribute bits a create may set

ULONG NativeOpenOptions(DWORD flags) {
  // Always a non-directory open, and synchronous unless the caller asked for overlapped I/O, as
  // CreateFileW does.
  ULONG options = FILE_NON_DIRECTORY_FILE;
  if (!(flags & FILE_FLAG_OVERLAPPED)) options |= FILE_SYNCHRONOUS_IO_NONALERT;
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) options |= FILE_SEQUENTIAL_ONLY;
  if (flags & FILE_FLAG_RANDOM_ACCESS) options |= FILE_RANDOM_ACCESS;
  if (flags & FILE_FLAG_WRITE_THROUGH) options |= FILE_WRITE_THROUGH;
  if (flags & FILE_FLAG_NO_BUFFERING) options |= FILE_NO_INTERMEDIATE_BUFFERING;
  return options;
}

}  // namespace

HANDLE DynCreateFileInFolder(HANDLE folder, LPCWSTR name, DWORD access, DWORD share, DWORD disposition,
                             DWORD flagsAndAttributes) {
  // CREATE_NEW .. TRUNCATE_EXISTING as the native dispositions.
  static const ULONG kDisposition[5] = {FILE_CREATE, FILE_OVERWRITE_IF, FILE_OPEN, FILE_OPEN_IF, FILE_OVERWRITE};
  // Both lookups run before the arguments are checked, so even a call that is refused may load the
  // table.
  auto open = FindDllEntry(&LoadNtDllApiTable, g_Table, &NTDLL_API_TABLE::pNtCreateFile);
  auto toError = FindDllEntry(&LoadNtDllApiTable, g_Table, &NTDLL_API_TABLE::pRtlNtStatusToDosError);
  const size_t length = name ? wcslen(name) : 0;
  // 32767 characters are 65534 bytes, which still fits the USHORT length below. The disposition
  // range check keeps the index into kDisposition between 0 and 4.
  if (!open || !toError || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || length == 0 ||
      length > 32767 || (flagsAndAttributes & (FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE))) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name);
  text.Length = text.MaximumLength = static_cast<USHORT>(length * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  // The name is resolved against the folder handle as its root and matched without regard to case.
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE file = INVALID_HANDLE_VALUE;
  // SYNCHRONIZE is required by the synchronous option. The disposition indexes the table:
  // OPEN_ALWAYS (4) minus CREATE_NEW (1) is 3, giving FILE_OPEN_IF.
  const NTSTATUS status = open(&file, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
                               flagsAndAttributes & kValidFileAttributes, share, kDisposition[disposition - CREATE_NEW],
                               NativeOpenOptions(flagsAndAttributes), nullptr, 0);
  if (status != 0) {
    // CreateFileW's own answer for CREATE_NEW on a name that exists.
    const NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
    SetLastError(status == kNameCollision ? ERROR_FILE_EXISTS : toError(status));
    return INVALID_HANDLE_VALUE;
  }
  // Only these two dispositions report a prior file, through the native outcome in io.Information.
  const bool existed = (disposition == CREATE_ALWAYS && io.Information == FILE_OVERWRITTEN) ||
                       (disposition == OPEN_ALWAYS && io.Information == FILE_OPENED);
  // Otherwise the last error is cleared to 0, so callers can test it after every success as with
  // CreateFileW.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return file;
}

NTDLL_API_TABLE* GetNtDllApiTableForTest() { return g_Table; }

NTDLL_API_TABLE* InstallEmptyNtDllApiTableForTest() {
  // Resetting first deletes any old table and restores the default library name.
  ResetNtDllApiTableForTest();
  g_Table = AllocateDllTable<NTDLL_API_TABLE>();
  return g_Table;
}

void ResetNtDllApiTableForTest(const char* libraryName) {
  // The table is deleted but its module stays loaded.
  delete g_Table;
  g_Table = nullptr;
  g_NtDllLibrary = libraryName ? libraryName : kNtDllLibrary;
}
