// The copies of earlier versions a snapshot run compares with, kept small:
// a run of a million files holds one for nearly every file. A copy keeps its
// version by number, its folder (relative to the version) by number, each
// folder's text once, and its name once in blocks of names; the copies of
// one path are chained, newest version first.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum EARLIER_COPY_STATE : uint8_t {
  EARLIER_COPY_UNREAD,   // named by a version's lists; size and time not read yet
  EARLIER_COPY_KNOWN,    // size and time known
  EARLIER_COPY_GONE,     // matched already, missing, or not a copy a walk would list
  EARLIER_COPY_PENDING,  // a size line of the version being read, not yet paired
};

struct EARLIER_COPY {
  ULONGLONG Size = 0;
  FILETIME Last_Write = {0, 0};
  uint32_t Folder = 0;   // its folder's number
  uint32_t Name = 0;     // where its name starts in the blocks of names
  uint32_t Next = 0;     // the next copy of the same path, or kNoCopy
  uint32_t Version = 0;  // its version's number
  uint8_t State = EARLIER_COPY_UNREAD;
};

class clEarlierCopyStore {
 public:
  static constexpr uint32_t kNoCopy = 0xFFFFFFFFu;
  // Longer than any name a file system gives a file.
  static constexpr size_t kMaxName = 32767;

  // The version folders, newest first; a version's number is its place.
  void SetVersions(std::vector<std::wstring> versions) { versions_ = std::move(versions); }
  const std::wstring& VersionFolder(uint32_t version) const { return versions_[version]; }
  size_t VersionCount() const { return versions_.size(); }

  // Adds a copy of path relative to its version ("folder\name"); kNoCopy for
  // a path without a folder or with a name longer than any.
  uint32_t Add(uint32_t version, std::wstring_view relative, EARLIER_COPY_STATE state);
  // The first copy of the relative path, or kNoCopy.
  uint32_t Find(std::wstring_view relative);
  EARLIER_COPY& Copy(uint32_t index) { return copies_[index]; }
  const EARLIER_COPY& Copy(uint32_t index) const { return copies_[index]; }
  size_t Size() const { return copies_.size(); }
  std::wstring_view Name(const EARLIER_COPY& copy) const;
  const std::wstring& FolderPath(uint32_t folder) const { return *folder_paths_[folder]; }
  // The copy's full path, into out's buffer.
  void FullPath(const EARLIER_COPY& copy, std::wstring& out) const;
  // Chains newest version first, each copy once; answers how many went.
  size_t SortChains();

 private:
  uint32_t FolderNumber(std::wstring_view folder, bool make);
  uint32_t* Slot(uint32_t folder, std::wstring_view name);
  void Grow();
  uint32_t StoreName(std::wstring_view name);

  std::vector<std::wstring> versions_;
  std::deque<EARLIER_COPY> copies_;
  std::unordered_map<std::wstring, uint32_t> folder_numbers_;
  std::vector<const std::wstring*> folder_paths_;  // the map's own keys
  std::wstring last_folder_;
  uint32_t last_folder_number_ = kNoCopy;
  // Names, each ended by a zero, in blocks that never move.
  std::vector<std::unique_ptr<wchar_t[]>> name_blocks_;
  size_t name_used_ = 0;  // in the last block
  // The first copy of each path by its folder and name, open addressing.
  std::vector<uint32_t> slots_;
  size_t paths_ = 0;
};
