// A list file of a snapshot run written while the run builds it: its lines
// go to a temporary file beside it a chunk at a time, and the file takes the
// list's name only once every byte is written and flushed, as a list saved
// whole does. A run of a million files so holds a chunk of each list, never
// the list, and a run that fails or stops leaves no list behind.
#pragma once
#include <windows.h>

#include <string>

#include "foundation/Handleowner.h"

// The temporary file of a list is the list's name and ".~XXXXXXXX.tmp"
// (eight hexadecimal digits); true for a name of that shape.
const size_t kListTemporarySuffixLength = 14;
bool IsListTemporaryName(const std::wstring& name);

class clListFileWriter {
 public:
  // Bytes are written once this many wait.
  static constexpr size_t kChunkBytes = 64 * 1024;

  clListFileWriter() = default;
  clListFileWriter(const clListFileWriter&) = delete;
  clListFileWriter& operator=(const clListFileWriter&) = delete;
  ~clListFileWriter() { Abandon(); }

  // Starts the temporary file beside path; a failure is kept for Finish.
  void Open(const std::wstring& path);
  // Where lines are appended; Written() after each line writes a full chunk.
  std::string& Bytes() { return bytes_; }
  void Written();
  // The rest written, flushed, and the file renamed to the list's name: 0, or
  // the first failure (the temporary file is then gone).
  [[nodiscard]] DWORD Finish();
  // The temporary file deleted, nothing renamed.
  void Abandon();
  DWORD Error() const { return error_; }

 private:
  void WriteBytes();

  std::wstring path_, temp_;
  clFileHandle file_;
  std::string bytes_;
  DWORD error_ = 0;
};
