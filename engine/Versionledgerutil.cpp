/*
 * Builds and reads the three ledgers of a cloud or phone version, and matches files against
 * earlier versions. ScanPreviousBackups walks each version folder of a backup folder and indexes
 * its CopiedFiles lines by path. Each line whose file lies on disk with the listed size moves into
 * a shared pool as "version/line". RecordEarlierVersionFile then takes one pool line per file of
 * the new run and appends the matching lines to all three VERSION_LEDGERS lists.
 * SaveVersionLedgers writes those lists through temporary working copies. SplitLedgerLine cuts
 * fields from the end of a line, so a path may hold any text.
 */
#include "engine/Versionledgerutil.h"

#include <unordered_map>

#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Numtextutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"

const wchar_t kCopiedFilesName[] = L"CopiedFiles.ini";
const wchar_t kDuplicateFilesName[] = L"DuplicateFiles.ini";
const wchar_t kLedgerSeparator[] = L"     ";

namespace {

// Must equal the length of kLedgerSeparator; the trailing-separator check and every cut count on
// it.
const size_t kSeparatorLength = 5;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool ParseSizeText(const std::wstring& text, uint64_t* size) { return ParseUInt64W(text, UINT64_MAX, size); }

// Digits, one "_", digits.
bool IsDateText(const std::wstring& text) {
  // Exactly one "_" with digits on both sides: "2021_35" passes, while "_35", "2021_" and
  // "20_21_3" fail, the last because its second "_" is not a digit.
  size_t mark = text.find(L'_');
  if (mark == 0 || mark == std::wstring::npos || mark + 1 == text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != mark && !IsDigit(text[i])) return false;
  }
  return true;
}

// The text after the last separator of text[0, end), which becomes the new end.
bool CutLastField(const std::wstring& text, size_t* end, std::wstring* field) {
  // The search starts five before end, so the separator it finds lies wholly inside [0, end) and
  // the field between it and end is what remains.
  if (*end < kSeparatorLength) return false;
  size_t at = text.rfind(kLedgerSeparator, *end - kSeparatorLength);
  if (at == std::wstring::npos) return false;
  *field = text.substr(at + kSeparatorLength, *end - at - kSeparatorLength);
  *end = at;
  return true;
}

// Names are compared exactly, case included; a file with one of these names is skipped by the walk
// and never matched.
bool IsLedgerFileName(const wchar_t* name) {
  static const wchar_t* const kNames[] = {L"FileList_Repeat.ini", L"OriSize.ini", L"Record.ini", kCopiedFilesName,
                                          kDuplicateFilesName};
  for (const wchar_t* ledger : kNames) {
    if (wcscmp(name, ledger) == 0) return true;
  }
  return false;
}

// The lines of one version's CopiedFiles list, indexed by their path (with "\"); each
// line serves one file.
struct VERSION_LINE_INDEX {
  std::vector<std::wstring>* Lines;
  // Parallel to the lines; a line SplitLedgerLine rejects keeps an empty path and size 0.
  std::vector<LEDGER_LINE_FIELDS> Fields;
  // Set when the line's file was found, so the line leaves the CopiedFiles list and becomes a pool
  // line.
  std::vector<bool> Taken;
  // For each path, the lowest line index not yet taken; MatchOneFile moves it forward after a
  // take.
  std::unordered_map<std::wstring, size_t> FirstByPath;
};

void BuildLineIndex(std::vector<std::wstring>& lines, VERSION_LINE_INDEX* index) {
  index->Lines = &lines;
  index->Fields.resize(lines.size());
  index->Taken.assign(lines.size(), false);
  for (size_t i = lines.size(); i-- > 0;) {
    LEDGER_LINE_FIELDS& fields = index->Fields[i];
    if (!SplitLedgerLine(lines[i], &fields)) continue;
    fields.Path = ConvertSlashesToBackslashes(fields.Path);
    if (IsSafeRelativePath(fields.Path)) {
      index->FirstByPath[fields.Path] = i;
    } else {
      fields.Path.clear();  // never matches a file
    }
  }
}

// The first line whose path is relative decides: it is taken when its size is the
// file's size on disk.
void MatchOneFile(const std::wstring& relative, uint64_t sizeOnDisk, const std::wstring& versionName,
                  VERSION_LINE_INDEX& index, std::vector<std::wstring>& pool) {
  auto found = index.FirstByPath.find(relative);
  if (found == index.FirstByPath.end()) return;
  size_t i = found->second;
  const LEDGER_LINE_FIELDS& fields = index.Fields[i];
  // Only the first open line for a path is compared; when its size differs, the file counts as not
  // held and later lines with that path are not tried.
  if (fields.Size != sizeOnDisk) return;
  // The CopiedFiles line is rebuilt from its parsed fields with "/" between names, in the form
  // FormatCopiedFilesLine gives. This lets TakeEarlierVersionCopy compare it as one whole string.
  pool.push_back(ConvertBackslashesToSlashes(versionName + L"\\" + fields.Path) + kLedgerSeparator + fields.DateText +
                 kLedgerSeparator + std::to_wstring(fields.Size) + kLedgerSeparator);
  index.Taken[i] = true;
  index.FirstByPath.erase(found);
  // The next untaken line with the same path becomes the one a later lookup of that path finds.
  for (size_t next = i + 1; next < index.Fields.size(); ++next) {
    if (!index.Taken[next] && index.Fields[next].Path == relative) {
      index.FirstByPath[relative] = next;
      break;
    }
  }
}

// Depth first in listing order; relative is the folder's path below the version folder
// ("" for the version folder, else ending with "\"). Links are not followed, so the walk
// stays inside the version and ends.
void WalkVersionFolder(const std::wstring& folder, const std::wstring& relative, const std::wstring& versionName,
                       VERSION_LINE_INDEX& index, std::vector<std::wstring>& pool) {
  WIN32_FIND_DATAW entry;
  clFindHandle find(FsFindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return;
  do {
    // Hidden and system entries are left out of the comparison, in folders and files alike.
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      WalkVersionFolder(folder + L"\\" + entry.cFileName, relative + entry.cFileName + L"\\", versionName, index, pool);
    } else if (!IsLedgerFileName(entry.cFileName)) {
      // The two 32-bit halves give the 64-bit size that is compared with the ledger's size.
      uint64_t size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
      MatchOneFile(relative + entry.cFileName, size, versionName, index, pool);
    }
  } while (FsFindNextFileW(find.Get(), &entry));
}

// The working copy over the version's ledger. The ledger takes its place
// only once it is whole, so a failed copy leaves the one before it; its
// access stays what the version folder gives.
DWORD CopyLedgerFile(const std::wstring& working, const std::wstring& ledger) {
  // A version folder that is gone is not made again for its ledger.
  const DWORD folder = FsGetFileAttributesW(GetParentFolder(ledger).c_str());
  if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
  std::vector<BYTE> bytes;
  // A read error is returned as is, before the ledger in the version folder is touched.
  if (const DWORD error = ReadFileToVector(working.c_str(), bytes)) return error;
  return WriteBufferToFileEx(ledger.c_str(), bytes.data(), bytes.size(), WRITE_FILE_NO_USERS_GRANT);
}

}  // namespace

std::wstring FormatLedgerDateText(const SYSTEMTIME& time) {
  return std::to_wstring(time.wYear) + std::to_wstring(time.wMonth) + std::to_wstring(time.wDay) + L"_" +
         std::to_wstring(time.wHour) + std::to_wstring(time.wMinute) + std::to_wstring(time.wSecond);
}

std::wstring FormatCopiedFilesLine(const std::wstring& relativePath, const std::wstring& dateText, uint64_t size) {
  // ("a/b.txt", "2021_35", 12) gives "a/b.txt", five blanks, "2021_35", five blanks, "12", five
  // blanks.
  return relativePath + kLedgerSeparator + dateText + kLedgerSeparator + std::to_wstring(size) + kLedgerSeparator;
}

bool SplitLedgerLine(const std::wstring& line, LEDGER_LINE_FIELDS* fields) {
  // A line must end with the separator; a line without it is rejected before any cut.
  if (line.size() < kSeparatorLength ||
      line.compare(line.size() - kSeparatorLength, kSeparatorLength, kLedgerSeparator) != 0) {
    return false;
  }
  // Trace "a     2021_35     12     " (25 characters): end 20; the separator at 13 gives "12" and
  // end 13; the one at 1 gives "2021_35" and end 1, leaving the path "a".
  size_t end = line.size() - kSeparatorLength;
  std::wstring sizeText, dateText;
  uint64_t size = 0;
  if (!CutLastField(line, &end, &sizeText) || !ParseSizeText(sizeText, &size)) return false;
  // end == 0 rejects a line whose path is empty.
  if (!CutLastField(line, &end, &dateText) || !IsDateText(dateText) || end == 0) return false;
  fields->Path = line.substr(0, end);
  fields->DateText = dateText;
  fields->Size = size;
  return true;
}

void MatchPreviousBackupFiles(std::vector<std::wstring>& pool, const std::wstring& versionName,
                              std::vector<std::wstring>& lines, const std::wstring& versionFolder) {
  VERSION_LINE_INDEX index;
  BuildLineIndex(lines, &index);
  WalkVersionFolder(versionFolder, std::wstring(), versionName, index, pool);
  std::vector<std::wstring> remaining;
  // Untaken lines are moved, keeping their order, into a new vector that replaces lines, so on
  // return lines holds only the files this version did not show to be on disk.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!index.Taken[i]) remaining.push_back(std::move(lines[i]));
  }
  lines.swap(remaining);
}

void ScanPreviousBackups(const std::wstring& backupFolder, std::vector<std::wstring>& pool,
                         const std::function<void()>& pump) {
  WIN32_FIND_DATAW entry;
  clFindHandle find(FsFindFirstFileW((backupFolder + L"\\*").c_str(), &entry));
  if (!find) return;
  do {
    // pump runs before each entry is judged, so files and dot entries count too.
    if (pump) pump();
    const DWORD attributes = entry.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (IsDotEntry(entry.cFileName)) continue;
    const std::wstring versionFolder = backupFolder + L"\\" + entry.cFileName;
    std::vector<std::wstring> lines;
    // A version whose CopiedFiles list cannot be loaded adds nothing to the pool.
    if (LoadTextLines(versionFolder + L"\\" + kCopiedFilesName, lines, TEXT_ENCODING::Utf8) != 0) continue;
    MatchPreviousBackupFiles(pool, entry.cFileName, lines, versionFolder);
  } while (FsFindNextFileW(find.Get(), &entry));
}

bool TakeEarlierVersionCopy(std::vector<std::wstring>& pool, const std::wstring& copiedLine,
                            std::wstring* versionName) {
  for (auto line = pool.begin(); line != pool.end(); ++line) {
    size_t slash = line->find(L'/');
    // The text before the first "/" is taken as the version name, and the rest must equal
    // copiedLine exactly: "V1/a/b.txt     2021_35     12     " serves "a/b.txt     2021_35     12
    // " and gives the name "V1".
    if (slash == std::wstring::npos || line->compare(slash + 1, std::wstring::npos, copiedLine) != 0) continue;
    std::wstring name = line->substr(0, slash);
    // A pool line whose name fails the check is passed over and stays in the pool.
    if (!IsSafeNameComponent(name, kMaxListedNameLength)) continue;
    *versionName = name;
    // Erasing the match keeps one earlier copy from serving two files of the run.
    pool.erase(line);
    return true;
  }
  return false;
}

bool RecordEarlierVersionFile(VERSION_LEDGERS& ledgers, std::vector<std::wstring>& pool,
                              const std::wstring& backupFolder, const std::wstring& copiedLine) {
  LEDGER_LINE_FIELDS fields;
  // The line is parsed and its path checked before the pool is touched, so a malformed line uses
  // up no earlier copy.
  if (!SplitLedgerLine(copiedLine, &fields)) return false;
  const std::wstring relative = ConvertSlashesToBackslashes(fields.Path);
  if (!IsSafeRelativePath(relative)) return false;
  std::wstring versionName;
  if (!TakeEarlierVersionCopy(pool, copiedLine, &versionName)) return false;
  // The three lists grow together, one line each, so the same index names the same file in all of
  // them.
  ledgers.CopiedLines.push_back(copiedLine);
  ledgers.DuplicateLines.push_back(versionName + L"/" + copiedLine);
  ledgers.RepeatLines.push_back(StripDriveRoot(JoinPath(JoinPath(backupFolder, versionName), relative)));
  return true;
}

DWORD SaveVersionLedgers(const VERSION_LEDGERS& ledgers, const std::wstring& versionFolder) {
  const struct {
    const wchar_t* Name;
    const std::vector<std::wstring>* Lines;
  } files[] = {{kCopiedFilesName, &ledgers.CopiedLines},
               {kDuplicateFilesName, &ledgers.DuplicateLines},
               {GetRepeatListFileName(), &ledgers.RepeatLines}};
  DWORD firstError = 0;
  for (const auto& file : files) {
    // Each list is saved to a working file in the temporary folder, and only then copied over the
    // ledger in the version folder.
    const std::wstring working = GetTempFolderFilePath(file.Name, true);
    DWORD error = SaveTextLines(working, *file.Lines, TEXT_ENCODING::Utf8);
    if (!error) error = CopyLedgerFile(working, JoinPath(versionFolder, file.Name));
    // Only the first failure is kept; the remaining lists are still written.
    if (!firstError) firstError = error;
  }
  return firstError;
}
