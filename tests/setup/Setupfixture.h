// A throwaway world for the setup routines: every special folder they use
// points into a fresh temporary folder, the setup keys lie under a fresh key
// of the current user, and the processor and WOW64 answers are the test's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setup/core/Setupplatformutil.h"
#include "tests/support/Tempfolder.h"

class SetupWorld {
 public:
  explicit SetupWorld(WORD processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64, bool wow64 = true);
  ~SetupWorld();
  SetupWorld(const SetupWorld&) = delete;
  SetupWorld& operator=(const SetupWorld&) = delete;

  void SetPlatform(WORD processorArchitecture, bool wow64);
  const std::wstring& Root() const { return temp_.Path(); }
  std::wstring Sub(const std::wstring& relative) const { return temp_.Sub(relative); }
  // The key standing in for HKEY_LOCAL_MACHINE.
  HKEY Machine() const { return machine_; }
  const std::wstring& MachinePath() const { return machinePath_; }

 private:
  TempFolder temp_;
  HKEY machine_ = nullptr;
  std::wstring machinePath_;
};

// Joins the world another process made, from its root folder and the path of
// its registry key under the current user: the same folders, registry root
// and the world's default platform (x64, this process under WOW64). False
// when the key does not open.
bool JoinSetupWorld(const std::wstring& root, const std::wstring& machinePath);
// Both program files folders of the world (or of a joined world) at another
// full path, made when missing: an install folder with any characters.
void UseWorldProgramFiles(const std::wstring& folder);
// True when the text has a character the ANSI code page cannot hold.
bool IsOutsideAnsiCodePage(const std::wstring& text);

// A Linux path as this Wine program names it (drive Z:).
std::wstring LinuxPathInWine(const std::wstring& linuxPath);
// Fixture folder made from the Linux side (a tree with a symbolic link).
std::wstring SetupFixturePath(const std::wstring& sub);

// Registry reads for the checks.
bool ReadRegText(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* text);
bool ReadRegNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* number);
bool RegKeyExists(HKEY root, const std::wstring& key);

// The system's list of renames and deletes left for the next start of Windows
// (PendingFileRenameOperations). Tests that add to it take it away while they
// run and put it back afterwards.
class SavedRestartOperations {
 public:
  SavedRestartOperations();
  ~SavedRestartOperations();
  SavedRestartOperations(const SavedRestartOperations&) = delete;
  SavedRestartOperations& operator=(const SavedRestartOperations&) = delete;

  // The list as it was (empty: none).
  const std::vector<BYTE>& Before() const { return before_; }

 private:
  std::vector<BYTE> before_;
};
// The list's raw value, and the names it deletes (without the "\??\" the
// system writes before them), in its order.
std::vector<BYTE> PendingRestartOperations();
std::vector<std::wstring> PendingRestartDeletes();
