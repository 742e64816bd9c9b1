#include "engine/Folderwalkutil.h"

#include "engine/Filecopyutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"

namespace {

// An empty folder (no target given) stays empty.
std::wstring WithBackslash(const std::wstring& p) { return p.empty() ? p : AddTrailingBackslash(p); }

// 1 when the entry at path is a link, 0 when it is none, -1 when it is missing.
int LinkState(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  clFindHandle find(FsFindFirstFileW(ToLongPath(RemoveTrailingBackslashes(path)).c_str(), &data));
  if (!find.Valid()) return -1;
  return IsLinkEntry(data) ? 1 : 0;
}

}  // namespace

bool IsLinkEntry(const WIN32_FIND_DATAW& data) {
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
}

bool IsLinkPath(const std::wstring& path) { return LinkState(path) == 1; }

bool PassesThroughLink(const std::wstring& root, const std::wstring& path) {
  const std::wstring base = AddTrailingBackslash(RemoveTrailingBackslashes(root));
  if (!BeginsWithPathNoCase(path, base)) return false;
  for (size_t at = base.size(); at < path.size(); ++at) {
    at = path.find(L'\\', at);
    if (at == std::wstring::npos) at = path.size();
    const int state = LinkState(path.substr(0, at));
    if (state != 0) return state == 1;  // nothing exists below a missing level
  }
  return false;
}

DWORD clFolderWalk::Open(const std::wstring& folder, const std::wstring& target, bool descended) {
  const std::wstring f = WithBackslash(folder);
  WIN32_FIND_DATAW first;
  clFindHandle find(FsFindFirstFileW(ToLongPath(f + pattern_).c_str(), &first));
  if (!find.Valid()) {
    const DWORD e = GetLastError();
    return (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) ? 0 : e;
  }
  data_ = first;
  stack_.push_back(FRAME{std::move(find), f, WithBackslash(target), true, descended});
  return 0;
}

DWORD clFolderWalk::Enter(const std::wstring& folder, const std::wstring& target) {
  return Open(folder, target, false);
}

DWORD clFolderWalk::Descend() { return IsLink() ? kLinkNotFollowedError : Open(path_, target_, true); }

clFolderWalk::Event clFolderWalk::Pop(DWORD error) {
  const bool descended = stack_.back().Descended;
  folder_ = RemoveTrailingBackslashes(stack_.back().Folder);
  error_ = error;
  stack_.pop_back();
  if (error != 0) return BROKEN;
  return descended ? LEAVE : END;
}

clFolderWalk::Event clFolderWalk::Next() {
  while (!stack_.empty()) {
    FRAME& f = stack_.back();
    if (!f.First && !FsFindNextFileW(f.Find.Get(), &data_)) {
      const DWORD e = GetLastError();
      const Event left = Pop(e == ERROR_NO_MORE_FILES ? 0 : e);
      if (left != END) return left;
      continue;  // a folder of Enter(): the walk goes on with the one below, if any
    }
    f.First = false;
    if (IsDotEntry(data_.cFileName)) continue;
    // Assigned in place: the texts keep their buffers from entry to entry.
    path_.assign(f.Folder).append(data_.cFileName);
    if (f.Target.empty())
      target_.clear();
    else
      target_.assign(f.Target).append(data_.cFileName);
    return ENTRY;
  }
  return END;
}
