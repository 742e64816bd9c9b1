// Whole-file read and write for the small state files, folder creation, the grant of
// full access for the built-in Users group, number helpers, and the reader of the
// INI-style UTF-16 text tables (the SMART attribute names).
// Results are Windows error numbers with 0 for success unless said otherwise.
// Buffers returned are allocated with malloc and freed by the caller with free().
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Files and folders ----
int64_t GetFileSize64(HANDLE file);                     // -1 on failure
DWORD SeekFileFromStart(HANDLE file, uint64_t offset);  // 0 or the last error
bool IsExistingFile(const wchar_t* path);               // exists and is not a folder
DWORD CreateFolderTree(const wchar_t* path);            // every missing level; 80 when a file is in the way
DWORD EnsureFolderExists(const wchar_t* path);
DWORD PrepareFileForWrite(const wchar_t* path);  // makes the folder, clears read-only/hidden of the file

// Flags of WriteBufferToFileEx.
constexpr DWORD WRITE_FILE_NO_USERS_GRANT = 0x1;  // leave the file's access as inherited (owner-only files)
constexpr DWORD WRITE_FILE_KEEP_EXISTING = 0x2;   // fail with ERROR_ALREADY_EXISTS when the file exists
// No flush before the file takes its place: for files nothing reads back, whose
// loss in a power cut costs nothing, a flush (a disk round trip each) is wasted.
constexpr DWORD WRITE_FILE_NO_FLUSH = 0x4;

// Replaces the file with the bytes. The bytes go to a temporary file beside it first and
// replace the old file only once they are all written and flushed, so a failed write
// never loses the old file. The new file carries the archive attribute and, on the NT
// family, an allow entry giving the built-in Users group full access.
// 3 for a null path, ERROR_INVALID_NAME for an empty one.
DWORD WriteBufferToFile(const wchar_t* path, const void* data, size_t size);
DWORD WriteBufferToFileEx(const wchar_t* path, const void* data, size_t size, DWORD flags);
// The parts of it for a file written a piece at a time: a new, uniquely named
// file beside path, open for writing (its name into tempPath), and all of
// the bytes written to an open file.
HANDLE CreateTemporarySiblingFile(const wchar_t* path, std::wstring& tempPath);
DWORD WriteAllToFile(HANDLE file, const void* data, size_t size);

// Whole file into a new buffer of exactly its size (no terminating NUL); null when the
// file cannot be opened or read completely, is empty, or is 4 GiB or larger.
BYTE* ReadOpenFileToBuffer(HANDLE file, DWORD* size);
BYTE* ReadFileToBufferA(const char* path, DWORD* size);
BYTE* ReadFileToBufferW(const wchar_t* path, DWORD* size);
// The same into a vector, with the reason on failure; an empty file is no failure.
DWORD ReadFileToVector(const wchar_t* path, std::vector<BYTE>& bytes);

// ---- Security (NT family) ----
// Heap copy (free()) of the file's security descriptor; error set to 0 or the failure.
PSECURITY_DESCRIPTOR GetFileSecurityDescriptorW(const wchar_t* path, SECURITY_INFORMATION information, DWORD* error);
// New ACL (free()): the old explicit entries without those of sid, an allow entry for
// sid, then the old inherited entries; null with the error on failure.
PACL BuildAclWithAllowAce(BOOL hasDacl, PACL dacl, PSID sid, DWORD accessMask, DWORD* error);
// Initialises newDescriptor (absolute) with such a DACL and the old descriptor's DACL
// inheritance control. On success the caller frees the DACL of newDescriptor.
DWORD BuildDaclWithAllowAce(PSECURITY_DESCRIPTOR newDescriptor, PSECURITY_DESCRIPTOR oldDescriptor, PSID sid,
                            DWORD accessMask);
DWORD AddAllowAceToFileW(const wchar_t* path, PSID sid, DWORD accessMask);  // 0 on the older family
DWORD GrantUsersFullAccessW(const wchar_t* path);

// ---- Numbers ----
uint64_t DivideRoundUp64(uint64_t a, uint64_t b);
uint16_t SwapBytes16(uint16_t value);
uint32_t SwapBytes32(uint32_t value);
uint64_t SwapBytes64(uint64_t value);

// ---- UTF-16 text tables ----
// A normalized table: Count units of text, every non-empty source line ended by a NUL.
// One heap block (free()); values handed out point into it.
struct INI_TEXT {
  int32_t Count;
  wchar_t Text[1];
};
INI_TEXT* ParseIniText(const wchar_t* units, int count);  // units[0] must be U+FEFF
int FindIniTextSection(const wchar_t* text, int count, const wchar_t* name);
// text points at a section's header line; the units up to the next "[" line (or count).
int GetIniTextSectionLength(const wchar_t* text, int count, int* longLines);
int FindIniTextKey(const wchar_t* text, int count, const wchar_t* key, int* valueOffset);
int FindIniTextEntry(const wchar_t* text, int count, const wchar_t* section, const wchar_t* key, int* valueOffset);
const wchar_t* GetIniTextValue(const INI_TEXT* table, const wchar_t* section, const wchar_t* key);

// ---- Test-only: production never calls this. ----
// Makes the next data write of WriteBufferToFile fail with the given error (0: off).
void FailNextFileWriteForTests(DWORD error);
