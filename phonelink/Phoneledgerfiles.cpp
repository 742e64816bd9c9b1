/*
 * Tracks, for each of three ledger files in a version folder, how many lines and bytes it was last
 * left with and whether that is still believed. Update passes each list to UpdateFile, which
 * appends only the new tail when the file is unchanged and the list has not shrunk, and otherwise
 * writes the whole file. A failed write clears Written, so the next Update rewrites that file
 * whole.
 */
#include "phonelink/Phoneledgerfiles.h"

#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"

clPhoneLedgerFiles::clPhoneLedgerFiles(const std::wstring& versionFolder) {
  // This order must match the lists in Update: copied, then duplicate, then repeat.
  const wchar_t* names[] = {kCopiedFilesName, kDuplicateFilesName, GetRepeatListFileName()};
  for (int i = 0; i < 3; ++i) files_[i].Path = JoinPath(versionFolder, names[i]);
}

DWORD clPhoneLedgerFiles::Update(const VERSION_LEDGERS& ledgers) {
  const std::vector<std::wstring>* lists[] = {&ledgers.CopiedLines, &ledgers.DuplicateLines, &ledgers.RepeatLines};
  DWORD firstError = 0;
  for (int i = 0; i < 3; ++i) {
    const DWORD error = UpdateFile(files_[i], *lists[i]);
    // The first nonzero error is kept, and the later files are still updated.
    if (!firstError) firstError = error;
  }
  return firstError;
}

DWORD clPhoneLedgerFiles::UpdateFile(LEDGER_FILE& file, const std::vector<std::wstring>& lines) {
  // Lists only grow during an upload; anything else is written whole.
  if (file.Written && file.Lines <= lines.size() && AppendLines(file, lines) == 0) return 0;
  return WriteWhole(file, lines);
}

DWORD clPhoneLedgerFiles::AppendLines(LEDGER_FILE& file, const std::vector<std::wstring>& lines) {
  // Written is cleared first, so every early return leaves the file marked for a whole write.
  file.Written = false;
  clFileHandle handle(FsCreateFileW(file.Path.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!handle) return GetLastError();
  // A file that is not as it was left (a received file of the same name, an
  // earlier write that stopped part way) is not added to.
  LARGE_INTEGER size;
  // A size that differs from Bytes gives ERROR_INVALID_DATA, which UpdateFile turns into a whole
  // write.
  if (!FsGetFileSizeEx(handle.Get(), &size) || static_cast<ULONGLONG>(size.QuadPart) != file.Bytes)
    return ERROR_INVALID_DATA;
  if (file.Lines == lines.size()) {
    file.Written = true;
    return 0;
  }
  std::string bytes;
  const std::vector<std::wstring> added(lines.begin() + static_cast<std::ptrdiff_t>(file.Lines), lines.end());
  if (const DWORD error = EncodeTextLines(added, TEXT_ENCODING::Utf8, bytes)) return error;
  LARGE_INTEGER zero = {};
  if (!FsSetFilePointerEx(handle.Get(), zero, nullptr, FILE_END)) return GetLastError();
  if (const DWORD error = WriteAllToFile(handle.Get(), bytes.data(), bytes.size())) return error;
  file.Lines = lines.size();
  // Bytes grows by what was appended, so the next size check matches the file.
  file.Bytes += bytes.size();
  file.Written = true;
  return 0;
}

DWORD clPhoneLedgerFiles::WriteWhole(LEDGER_FILE& file, const std::vector<std::wstring>& lines) {
  file.Written = false;
  // A version folder that is gone is not made again for its ledger.
  const DWORD folder = FsGetFileAttributesW(GetParentFolder(file.Path).c_str());
  if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
  std::string bytes;
  if (const DWORD error = EncodeTextLines(lines, TEXT_ENCODING::Utf8, bytes)) return error;
  if (const DWORD error = WriteBufferToFileEx(file.Path.c_str(), bytes.data(), bytes.size(), WRITE_FILE_NO_USERS_GRANT))
    return error;
  file.Lines = lines.size();
  file.Bytes = bytes.size();
  file.Written = true;
  return 0;
}
