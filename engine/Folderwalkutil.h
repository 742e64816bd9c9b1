// The engine's one folder walker: depth-first over folder\pattern, through
// the file-system table. It keeps its own stack of open find handles instead
// of recursing, so a very deep tree (or a link loop, which ends at the path
// length limit) cannot overflow the thread's stack; the order of entries is
// the same as a recursive walk's. The caller decides per entry whether to
// go into a folder, so skips (hidden entries, the Windows folder, the stores)
// stay with the caller. A folder that is a junction or a symbolic link is
// never gone into: it may lead back up the tree or out of where the walk
// belongs.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/Handleowner.h"

// What Descend() answers for a folder that is a link; walks list such a
// folder as a skipped item.
const DWORD kLinkNotFollowedError = ERROR_CANT_RESOLVE_FILENAME;

// A folder entry that is a junction or a symbolic link (any name-surrogate
// reparse point; one whose tag is unknown counts too). Cloud placeholders
// are reparse points but no name surrogates: they are plain folders here.
bool IsLinkEntry(const WIN32_FIND_DATAW& data);
// The entry at path is such a link (false when it cannot be read).
bool IsLinkPath(const std::wstring& path);
// A folder or file below root, or one of the folders between them, is a link:
// writing or deleting at path would land where the link points.
bool PassesThroughLink(const std::wstring& root, const std::wstring& path);

class clFolderWalk {
 public:
  enum Event {
    ENTRY,   // Data(), Path() and Target() describe the next entry (never "." or "..")
    LEAVE,   // a folder entered with Descend() is finished: Folder()
    BROKEN,  // the listing of Folder() failed part-way with Error(); the walk goes on with its parent
    END,
  };

  explicit clFolderWalk(const std::wstring& pattern = L"*.*") : pattern_(pattern) {}
  clFolderWalk(const clFolderWalk&) = delete;
  clFolderWalk& operator=(const clFolderWalk&) = delete;

  // Starts listing folder; its entries' targets are target\name (target may
  // be empty when the caller needs none). 0, or the error when the folder
  // cannot be listed; a folder without a matching entry (an empty drive
  // root) is no failure.
  DWORD Enter(const std::wstring& folder, const std::wstring& target = std::wstring());
  // Goes into the entry just answered; its leaving is reported as LEAVE.
  // kLinkNotFollowedError for a link, which is not gone into.
  DWORD Descend();
  Event Next();

  const WIN32_FIND_DATAW& Data() const { return data_; }
  bool IsFolder() const { return (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool IsLink() const { return IsLinkEntry(data_); }
  ULONGLONG Size() const { return (static_cast<ULONGLONG>(data_.nFileSizeHigh) << 32) | data_.nFileSizeLow; }
  // Full path of the entry just answered, in the caller's form (no prefix).
  const std::wstring& Path() const { return path_; }
  const std::wstring& Target() const { return target_; }
  // The folder of the last LEAVE or BROKEN, without a trailing backslash
  // (a drive root keeps its own).
  const std::wstring& Folder() const { return folder_; }
  DWORD Error() const { return error_; }

 private:
  struct FRAME {
    clFindHandle Find;
    std::wstring Folder;  // with a trailing backslash
    std::wstring Target;  // with a trailing backslash, or empty
    bool First;           // data_ holds the folder's first entry, not yet answered
    bool Descended;
  };

  DWORD Open(const std::wstring& folder, const std::wstring& target, bool descended);
  Event Pop(DWORD error);

  std::wstring pattern_;
  std::vector<FRAME> stack_;
  WIN32_FIND_DATAW data_ = {};
  std::wstring path_;
  std::wstring target_;
  std::wstring folder_;
  DWORD error_ = 0;
};
