// A temporary folder that also appears as a drive letter of the test's Wine
// prefix (a symbolic link in its "dosdevices" folder), so that code which
// builds paths from a drive root ("X:\") runs on real files. Wine reports
// such a drive as fixed (type 3). The link and the folder go away with the
// object.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/Tempfolder.h"

class TempDrive {
 public:
  // Takes the first free letter from first to last, never skip.
  explicit TempDrive(wchar_t first = L'P', wchar_t last = L'Y', wchar_t skip = 0);
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  bool Ok() const { return letter_ != 0; }
  wchar_t Letter() const { return letter_; }
  std::wstring Root() const { return std::wstring(1, letter_) + L":\\"; }  // "X:\"
  const std::wstring& Folder() const { return folder_.Path(); }             // the same place

 private:
  TempFolder folder_;
  wchar_t letter_ = 0;
  std::string link_;  // Unix path of the link
};
