// A fresh folder under the temporary folder for one test, deleted with everything in it
// (read-only and hidden items included) when the object goes away.
#pragma once

#include <windows.h>

#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& Path() const { return path_; }
  // Path() + "\" + relative.
  std::wstring Sub(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring path_;
};

// Deletes a file or a whole folder tree; true when nothing is left.
bool DeleteTreeForTests(const std::wstring& path);
// Writes bytes to a file directly (no helper of ours involved); true on success.
bool WriteTestFile(const std::wstring& path, const std::string& bytes);
// Reads a whole file directly; false when it cannot be read.
bool ReadTestFile(const std::wstring& path, std::string& bytes);
