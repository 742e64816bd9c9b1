// The three ledgers of a phone version kept on disk while its upload goes on:
// after every exchange each file holds exactly the bytes a whole save of its
// list would write, but only the lines added since the last exchange are
// written, so an upload of many files does not rewrite its ledgers once per
// file.
#pragma once

#include <windows.h>

#include <string>

#include "engine/Versionledgerutil.h"

class clPhoneLedgerFiles {
 public:
  explicit clPhoneLedgerFiles(const std::wstring& versionFolder);

  // Brings the version's three files up to the lists: the new lines are
  // appended to a file that still holds what was written before; any other
  // file (missing, changed, or left short by a failed write) is written whole.
  // 0 or the first Windows error (the other files are still tried).
  DWORD Update(const VERSION_LEDGERS& ledgers);

 private:
  struct LEDGER_FILE {
    std::wstring Path;
    size_t Lines = 0;      // lines the file holds
    ULONGLONG Bytes = 0;   // its size after the last write
    bool Written = false;  // Lines and Bytes describe the file on disk
  };
  DWORD UpdateFile(LEDGER_FILE& file, const std::vector<std::wstring>& lines);
  DWORD AppendLines(LEDGER_FILE& file, const std::vector<std::wstring>& lines);
  DWORD WriteWhole(LEDGER_FILE& file, const std::vector<std::wstring>& lines);

  LEDGER_FILE files_[3];
};
