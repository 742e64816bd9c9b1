// A temporary folder that also appears as a drive letter of the test's Wine
// prefix (a symbolic link in its "dosdevices" folder), so that code which
// builds paths from a drive root ("X:\") runs on real files. Wine reports
// such a drive as fixed (type 3). The link and the folder go away with the
// object; a letter whose link a killed run left pointing at a folder that is
// gone is taken back.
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
  const std::wstring& Folder() const { return folder_.Path(); }            // the same place

 private:
  std::wstring ScriptPath() const { return folder_.Path() + L".link.sh"; }

  TempFolder folder_;
  wchar_t letter_ = 0;
  std::string target_;  // Unix path of the folder
  std::string link_;    // Unix path of the link
  std::string lock_;    // Unix path of the lock file the links are made under
};

// A Unix symbolic link at link (a path under a test folder) to target as
// given ("." or a Windows path, turned into its Unix path), which Wine shows
// as a link; removed with the object (Wine itself cannot remove it).
class TestFolderLink {
 public:
  TestFolderLink(const std::wstring& link, const std::wstring& target);
  ~TestFolderLink();
  TestFolderLink(const TestFolderLink&) = delete;
  TestFolderLink& operator=(const TestFolderLink&) = delete;

  bool Ok() const { return ok_; }

 private:
  bool Run(const char* mode) const;

  std::wstring script_;
  std::string target_;  // Unix
  std::string link_;    // Unix
  bool ok_ = false;
};

// Moves folder to movedTo and puts a Unix symbolic link to target (a Windows
// path) in its place, as the host's own programs do: also while a file in
// it is open, which Windows programs cannot do. True once both are in place.
// The link goes with the test folder that holds it.
bool SwapFolderForLinkOnHost(const std::wstring& folder, const std::wstring& movedTo, const std::wstring& target);
