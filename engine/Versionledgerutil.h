// The three ledgers of a cloud or phone version folder and the pool of files that
// earlier versions of the same account hold.
//
// "CopiedFiles.ini" lists every file of the version (relative path with "/", date
// text, size, each followed by five blanks); "DuplicateFiles.ini" lists the files the
// version takes from an earlier version (that version's name and "/" in front);
// "FileList_Repeat.ini" names where those earlier copies lie (their full path without
// the drive root, "\" between names). All three are UTF-8 without a mark, CR LF after
// every line.
//
// A file counts as held by an earlier version when that version lists it with the same
// path, date text and size, and the file lies there with that size on disk. Names read
// from a ledger are used only when they pass the application's name check.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern const wchar_t kCopiedFilesName[];     // "CopiedFiles.ini"
extern const wchar_t kDuplicateFilesName[];  // "DuplicateFiles.ini"
extern const wchar_t kLedgerSeparator[];     // five blanks

// The three lists of a version in the order the run found its files.
struct VERSION_LEDGERS {
  std::vector<std::wstring> CopiedLines;
  std::vector<std::wstring> DuplicateLines;
  std::vector<std::wstring> RepeatLines;
};

// Year, month, day, "_", hour, minute, second as decimal numbers without leading zeros
// (5 March 2021 09:07:03 gives "202135_973").
// Milliseconds and the weekday are not part of it.
std::wstring FormatLedgerDateText(const SYSTEMTIME& time);

// relative path, S, date text, S, size, S (S = five blanks).
std::wstring FormatCopiedFilesLine(const std::wstring& relativePath, const std::wstring& dateText, uint64_t size);

// One ledger line taken apart: the path (as written), the date text and the size. The
// fields are cut from the end, where only digits and "_" stand, so blanks, ";" or the
// separator itself inside the path cannot shift them. False for a line of another form.
struct LEDGER_LINE_FIELDS {
  std::wstring Path;
  std::wstring DateText;
  uint64_t Size;
};
bool SplitLedgerLine(const std::wstring& line, LEDGER_LINE_FIELDS* fields);

// Appends to the pool the DuplicateFiles lines of every earlier version in the backup
// folder (hidden version folders included) whose file is present there. pump (may be
// empty) runs once per entry of the backup folder so a window stays responsive.
void ScanPreviousBackups(const std::wstring& backupFolder, std::vector<std::wstring>& pool,
                         const std::function<void()>& pump);

// Walks one version folder and moves each line of its CopiedFiles list whose file lies
// there, with the listed size, from lines into the pool (as the version name, "/" and
// the line). Hidden and system entries and the ledger files are not compared.
void MatchPreviousBackupFiles(std::vector<std::wstring>& pool, const std::wstring& versionName,
                              std::vector<std::wstring>& lines, const std::wstring& versionFolder);

// Looks the new version's CopiedFiles line up in the pool. On a match the pool line is
// removed (each earlier copy serves one file), the earlier version's name is returned
// in versionName and true is returned.
bool TakeEarlierVersionCopy(std::vector<std::wstring>& pool, const std::wstring& copiedLine, std::wstring* versionName);

// Records a file of the run that an earlier version holds: looks it up in the pool and,
// when found, adds its lines to all three lists (the repeat line names the copy in
// backupFolder\version). False, lists untouched, when no earlier version holds it.
bool RecordEarlierVersionFile(VERSION_LEDGERS& ledgers, std::vector<std::wstring>& pool,
                              const std::wstring& backupFolder, const std::wstring& copiedLine);

// Saves the three lists to their working copies in the application's temporary folder
// and copies each over the file of the same name in the version folder. 0 or the first
// Windows error (the remaining files are still tried).
DWORD SaveVersionLedgers(const VERSION_LEDGERS& ledgers, const std::wstring& versionFolder);
