#include "engine/Folderwalkutil.h"

#include "engine/Filecopyutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"

namespace {

// An empty folder (no target given) stays empty.
std::wstring WithBackslash(const std::wstring& p) { return p.empty() ? p : AddTrailingBackslash(p); }

}  // namespace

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

DWORD clFolderWalk::Descend() { return Open(path_, target_, true); }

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
    path_ = f.Folder + data_.cFileName;
    target_ = f.Target.empty() ? std::wstring() : f.Target + data_.cFileName;
    return ENTRY;
  }
  return END;
}
