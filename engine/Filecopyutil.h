// The engine's file layer: the copy of one file (plain, packed, unpacked),
// the attributes and times around it, the deletion of a file or tree, the
// walks that total a tree before a run, and the packed backup file format.
// Every path the layer hands to the file system is in the long-path form, so
// trees deeper than MAX_PATH are copied, counted and deleted like any other.
// Main thread only: the packed-file codec and the cipher key are process-wide.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Handleowner.h"

class clEngineHost;

enum : int {
  COPY_MODE_PLAIN = 0,
  COPY_MODE_PACK = 3,
  COPY_MODE_UNPACK = 4,
};

// Progress and cancel record of the packed-file operations. A set cancel
// flag ends the operation with 1235 at its next block.
// The run's switches are read after every block; its messages are pumped
// on the run's report clock (IsRunReportDue).
struct PACK_PROGRESS {
  BYTE Cancel_Flag = 0;
  clEngineHost* Host = nullptr;  // counters, switches and pump of the run
};

// The open folder of a run's recent targets: a new target in that folder is
// created by its name relative to the open folder, so the system does not
// resolve the whole (long) path again for every file. Owned by the caller;
// release it before the folder may be deleted.
class clTargetFolder {
 public:
  // The open folder of target's folder (opened when it differs from the
  // last one), or null when it cannot be opened.
  HANDLE For(const std::wstring& longTarget);
  void Release();

 private:
  std::wstring path_;
  clFileHandle handle_;
};

// The chunk buffer of a run's copies, kept from copy to copy. A buffer of
// each file's own size, made and freed for every file between the run's
// lasting allocations (the lists of what it did), left the heap slow to
// serve: a restore of many small files among large ones took three times as
// long as copying the same files with CopyFileExW. The caller owns it and
// hands it to one copy at a time.
class clCopyBuffer {
 public:
  // The chunk buffer (made on first use), or null without the memory.
  BYTE* Get();

 private:
  std::unique_ptr<BYTE[]> bytes_;
};

struct COPY_FILE_REQUEST {
  std::wstring Source;  // full path of the file to read
  std::wstring Target;  // full path of the file to write; its folder must exist
  int Mode = COPY_MODE_PLAIN;
  const BYTE* Key = nullptr;  // 32 key bytes for packed files, or null
  PACK_PROGRESS* Progress = nullptr;
  DWORD Error = 0;  // out: why the copy failed; 0 after success
  // Plain copies: count bytes into the run, pump, honour pause and stop.
  bool Use_Progress = false;
  // Write to a temporary file beside the target and replace the target only
  // when that is complete, so a failed or stopped copy leaves the old file.
  bool Replace_Via_Temp = false;
  clEngineHost* Host = nullptr;  // needed when Use_Progress is set
  // The source's attributes when the caller has them from a listing (saves
  // asking again); INVALID_FILE_ATTRIBUTES when unknown.
  DWORD Source_Attributes = INVALID_FILE_ATTRIBUTES;
  // Unpack mode with Unpack_Size_Known: a packed file is unpacked only when
  // its header's size is Unpack_Size (the size recorded before packing).
  bool Unpack_Size_Known = false;
  ULONGLONG Unpack_Size = 0;
  // A new target is created relative to this open folder (optional).
  clTargetFolder* Target_Folder = nullptr;
  // The copy reads and writes through this buffer (optional; else it makes
  // one of its own).
  clCopyBuffer* Buffer = nullptr;
};

// Copies, packs or unpacks one file; true on success, else Error says why.
[[nodiscard]] bool CopyOneFile(COPY_FILE_REQUEST& request);

// The progress step of a plain copy (the contract of a CopyFileExW progress
// routine): counts transferred bytes into the run and answers
// PROGRESS_CONTINUE or PROGRESS_CANCEL.
DWORD CopyFileProgressStep(clEngineHost* host, ULONGLONG totalSize, ULONGLONG transferred);
// The same step as a CopyFileExW progress routine; data is the clEngineHost.
DWORD CALLBACK CopyFileProgressRoutine(LARGE_INTEGER totalSize, LARGE_INTEGER transferred, LARGE_INTEGER streamSize,
                                       LARGE_INTEGER streamTransferred, DWORD streamNumber, DWORD reason, HANDLE source,
                                       HANDLE target, LPVOID data);

// Mask of the attributes a copy keeps: 1 read-only, else 2 hidden, else 0.
int AttributeMaskOf(DWORD attributes);
// Clears read-only and hidden; answers the mask found, -1 when the path is missing.
int ClearFileAttributes(const std::wstring& path);
// Writes the mask back as the attribute set; nothing for -1 or a missing path.
void RestoreFileAttributes(const std::wstring& path, int mask);
// Copies source's last-write time onto target; true when it was set.
[[nodiscard]] bool CopyFileTimes(const std::wstring& source, const std::wstring& target);
// Deletes a file or a whole tree; false when the path does not exist. Links
// (junctions, symbolic links) are removed themselves, never walked into.
bool DeletePathTree(clEngineHost* host, const std::wstring& path);

// Local time of a file time in the user's locale, and back; the two agree on
// the format so that the text read back gives the same second.
std::wstring FileTimeToLocalText(const FILETIME& time);
bool LocalTextToDateTime(const std::wstring& text, double* dateTime);

// One field of the locale's date and time patterns.
struct TIME_FIELD_TOKEN {
  wchar_t letter;  // d M y h H m s t, or 0 for literal text
  int count;
  std::wstring literal;
};

// The same two conversions with the locale's patterns read once: a run that
// converts a time per file makes one object (asking the locale is far
// slower than the conversion itself).
class clLocalTimeFormat {
 public:
  clLocalTimeFormat();
  std::wstring Text(const FILETIME& time) const;
  // The same text written into out, whose buffer is kept from call to call.
  void TextInto(const FILETIME& time, std::wstring& out) const;
  bool ToDateTime(const std::wstring& text, double* dateTime) const;

 private:
  std::vector<TIME_FIELD_TOKEN> tokens_;
  std::wstring am_, pm_;
};

// Adds the size and count of the files of folder\name (a file or a tree),
// skipping hidden and system entries and the Windows folder; ends early, with
// the totals so far, when Stop_Flag is set.
void SumTreeSize(clEngineHost* host, ULONGLONG& bytes, ULONGLONG& files, const std::wstring& folder,
                 const std::wstring& name, const std::wstring& pattern);
// The same count for the real-time mirror; RealTime_Stop_Flag zeroes both totals.
void CountMirrorTree(clEngineHost* host, ULONGLONG& bytes, ULONGLONG& files, const std::wstring& folder,
                     const std::wstring& name, const std::wstring& pattern);
// The real-time pass's total of what still has to be copied: files that
// isUnchanged answers true for are skipped when checkList is set; firstSize
// receives the size of the first counted file that is not empty.
using REALTIME_UNCHANGED_FN = std::function<bool(const std::wstring& path, const FILETIME& lastWrite, ULONGLONG size)>;
void SumPendingRealTimeBytes(clEngineHost* host, ULONGLONG& bytes, ULONGLONG& files, ULONGLONG& firstSize,
                             const std::wstring& folder, const std::wstring& name, const std::wstring& pattern,
                             const REALTIME_UNCHANGED_FN& isUnchanged, bool checkList);

// "\\?\" form of a full path (UNC paths become "\\?\UNC\..."); relative paths
// and paths with "." or ".." parts are made full first.
std::wstring ToLongPath(const std::wstring& path);
// The full, clean form of a folder as a user or the shell names it: "/" read
// as "\", doubled and trailing separators dropped (a drive root keeps its
// one), "." and ".." parts resolved, a relative path taken from the current
// folder, "\\?\" dropped. Unlike GetFullPathNameW it keeps every name as it
// is, a trailing dot or blank included, so that ToLongPath of this folder
// joined with plain names takes them as they are. "" when it names no
// folder of a drive or a share (a device, a server without a share).
std::wstring ToCleanFullPath(const std::wstring& path);
// The same in place, mostly without a new buffer (the read-ahead workers ask
// for many paths in a row).
void ToLongPathInPlace(std::wstring& path);
// Where a clean full path (ToCleanFullPath) really is: the final path of its
// deepest level that can be opened and named (the name given back must lead
// to the same file or folder), every link on the way followed to its
// end and every name as the file system keeps it (no short form, its own
// letter case), with the levels below it joined as given; in the plain form
// ("X:\..." or "\\server\share\..."). The path as given when no level can be
// opened (a missing drive). A name given back that leads elsewhere is asked
// for once more after a wait, during which the host's window is kept alive.
std::wstring ToFinalPath(clEngineHost& host, const std::wstring& cleanPath);
// The root of a clean full path: "X:\" or "\\server\share\"; "" for anything else.
std::wstring RootOfCleanPath(const std::wstring& cleanPath);
// What an existing file or folder is, whatever name reaches it (another
// drive letter, a link, a short name): its volume's serial number and its
// index on that volume.
struct FILE_IDENTITY {
  DWORD Volume = 0;
  DWORD IndexHigh = 0;
  DWORD IndexLow = 0;
  bool operator==(const FILE_IDENTITY& o) const {
    return Volume == o.Volume && IndexHigh == o.IndexHigh && IndexLow == o.IndexLow;
  }
};
// The identity of what the path opens, links followed; false when it cannot
// be opened.
bool GetFileIdentity(const std::wstring& path, FILE_IDENTITY* identity);
// Some level of the clean full path that exists, from the whole path up to
// its root, is one of the folders.
bool HasLevelAmong(const std::wstring& cleanPath, const std::vector<FILE_IDENTITY>& folders);
// Every missing level of a folder path, each made through its long-path form,
// so trees deeper than MAX_PATH are restored and mirrored like any other.
void CreateLongFolderChain(const std::wstring& folder);

// ---- Packed backup file ----

constexpr DWORD PACK_HEADER_SIZE = 24;
constexpr DWORD PACK_BLOCK_SIZE = 65536;
constexpr DWORD PACK_WORK_SIZE = 65536 + 65536 / 64 + 16 + 3;  // largest LZO1X output of one block
constexpr DWORD PACK_ERROR_NOT_PACKED = 11;                    // ERROR_BAD_FORMAT
constexpr DWORD PACK_ERROR_NO_KEY = 6002;                      // ERROR_FILE_ENCRYPTED

struct PACKED_HEADER {
  BYTE Key_Type = 0;
  DWORD Block_Size = 0;
  ULONGLONG Unpacked_Size = 0;
};

// The 24 header bytes, little-endian at their offsets.
void BuildPackedHeader(BYTE out[PACK_HEADER_SIZE], int keyType, ULONGLONG unpackedSize);
bool ParsePackedHeader(const BYTE in[PACK_HEADER_SIZE], PACKED_HEADER* header);

bool InitPackCodec();
// The codec's two process-wide buffers (null before InitPackCodec): the block
// buffer of PACK_BLOCK_SIZE bytes and the work buffer of PACK_WORK_SIZE bytes.
BYTE* PackBlockBuffer();
BYTE* PackWorkBuffer();
[[nodiscard]] DWORD PackFile(const std::wstring& source, const std::wstring& target, const BYTE* key, int keyType,
                             PACK_PROGRESS* progress);
[[nodiscard]] DWORD UnpackFile(const std::wstring& source, const std::wstring& target, const BYTE* key,
                               PACK_PROGRESS* progress);
DWORD ProbePackedFile(const std::wstring& path, ULONGLONG* unpackedSize, int* keyType);
DWORD ReadPackedHeader(HANDLE file, PACKED_HEADER* header);
// A packed file checked up to its size table, ready to unpack.
struct PACKED_SOURCE {
  PACKED_HEADER Header;
  std::unique_ptr<WORD[]> Table;
  ULONGLONG Blocks = 0;
};
// file is open for reading and its first bytes parsed as header: checks the
// room for and the sum of the size table. 0, 11 or the read error.
DWORD CheckPackedSource(HANDLE file, const PACKED_HEADER& header, PACKED_SOURCE* packed);
// 6002 for a header that names a cipher when there is no key, else 0.
DWORD PackedKeyError(const PACKED_HEADER& header, const BYTE* key);
// The work of UnpackFile and PackFile on files the caller opened (the copy
// shares its opens with them): out is empty and open for writing; the pack
// reads size bytes of in from where it stands.
[[nodiscard]] DWORD UnpackPackedSource(HANDLE in, const PACKED_SOURCE& packed, const BYTE* key, HANDLE out,
                                       PACK_PROGRESS* progress);
[[nodiscard]] DWORD PackOpenFile(HANDLE in, ULONGLONG size, HANDLE out, const BYTE* key, int keyType,
                                 PACK_PROGRESS* progress);
DWORD CheckPackedSizeTable(HANDLE file, const PACKED_HEADER& header, bool padded, WORD* table, ULONGLONG n);
WORD* AllocBlockSizeTable(ULONGLONG unpackedSize, ULONGLONG* n);
DWORD CompressBlock(DWORD length);
bool DecompressBlock(DWORD storedLength, DWORD expectedLength);
bool ReportPackProgress(PACK_PROGRESS* progress, ULONGLONG done, ULONGLONG total);
// The run's handling of a packed-file progress report (counters, pause, stop).
void PackProgressCallback(PACK_PROGRESS* progress, ULONGLONG done, ULONGLONG size);
