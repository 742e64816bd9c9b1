#include "engine/Snapshotlistutil.h"

#include <cwctype>

#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Winfolderutil.h"

bool IsListTemporaryName(const std::wstring& name) {
  if (name.size() <= kListTemporarySuffixLength) return false;
  const size_t at = name.size() - kListTemporarySuffixLength;
  if (name.compare(at, 2, L".~") != 0 || name.compare(name.size() - 4, 4, L".tmp") != 0) return false;
  for (size_t i = at + 2; i < name.size() - 4; ++i)
    if (!iswxdigit(name[i])) return false;
  return true;
}

void clListFileWriter::Open(const std::wstring& path) {
  Abandon();
  path_ = path;
  error_ = 0;
  bytes_.clear();
  bytes_.reserve(kChunkBytes + 4096);
  if (path.empty()) {
    error_ = ERROR_INVALID_NAME;
    return;
  }
  // An old file of the name (none in a new version) must take the rename.
  error_ = PrepareFileForWrite(path.c_str());
  if (error_ != 0) return;
  file_.Reset(CreateTemporarySiblingFile(path.c_str(), temp_));
  if (!file_.Valid()) error_ = GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
}

void clListFileWriter::WriteBytes() {
  // After a failure nothing is kept: the list is lost either way.
  if (error_ == 0 && !bytes_.empty()) error_ = WriteAllToFile(file_.Get(), bytes_.data(), bytes_.size());
  bytes_.clear();
}

void clListFileWriter::Written() {
  if (bytes_.size() >= kChunkBytes) WriteBytes();
}

DWORD clListFileWriter::Finish() {
  WriteBytes();
  if (error_ == 0 && !FsFlushFileBuffers(file_.Get())) error_ = GetLastError();
  file_.Close();
  if (error_ == 0 && !FsMoveFileExW(temp_.c_str(), path_.c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING))
    error_ = GetLastError();
  if (error_ == 0) {
    temp_.clear();
    return 0;
  }
  const DWORD e = error_;
  Abandon();
  error_ = e;
  return e;
}

void clListFileWriter::Abandon() {
  file_.Close();
  if (!temp_.empty()) FsDeleteFileW(temp_.c_str());
  temp_.clear();
  std::string().swap(bytes_);
}
