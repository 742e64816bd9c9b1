// One per-file message of a phone upload taken apart and checked, the file's
// ledger line, and where the file may land: only below the version folder,
// by names that pass the application's name check and through no link.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern const char kUploadFileTag[];  // "Request_Upload_Utf8_FileName_Attributes"

// Read-only, hidden, system, folder and archive: the attributes a phone may set.
const DWORD UPLOAD_ATTRIBUTE_MASK = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

struct UPLOAD_FILE_ENTRY {
  std::wstring FirstName;     // the phone's backup folder
  std::wstring SecondName;    // the version folder
  std::wstring RelativePath;  // below the version folder, "\" between names
  std::string SizeText;       // as received
  int64_t Size = 0;
  DWORD Attributes = 0;  // masked
  bool IsFolder = false;
  bool HasTime = false;       // the time fields make a date
  SYSTEMTIME LastWrite = {};  // the phone's local time
  std::wstring DateText;      // year, month, day, "_", hour, minute, second as received
};

enum class UPLOAD_MESSAGE { FILE_ENTRY, OTHER_TAG, UNREADABLE };

// The message as received (up to its first NUL): FILE_ENTRY with the entry
// filled, OTHER_TAG for any other tag, UNREADABLE when a number is not a
// whole number, the size is negative or the path is not a safe relative path.
UPLOAD_MESSAGE ParseUploadFileMessage(const char* bytes, size_t count, UPLOAD_FILE_ENTRY* entry);

// The entry's "CopiedFiles.ini" line: path with "/", date text and size text,
// each followed by five blanks.
std::wstring BuildUploadLedgerLine(const UPLOAD_FILE_ENTRY& entry);

// True when storeFolder or an existing folder of path below it is a link, or
// path does not lie below storeFolder.
bool HasLinkBelowStore(const std::wstring& storeFolder, const std::wstring& path);

// versionFolder\relative when that stays inside the version folder once made
// canonical and no existing folder on the way (from the store folder down) is
// a link; else the empty text.
std::wstring BuildUploadTargetPath(const std::wstring& storeFolder, const std::wstring& versionFolder,
                                   const std::wstring& relative);
