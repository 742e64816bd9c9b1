// A fresh folder under the temporary folder for one test, deleted with everything in it
// (read-only and hidden items and trees deeper than MAX_PATH included) when the object
// goes away; and the file helpers the tests check results with. They call the system
// directly (no helper of ours involved), in the long-path form for full paths.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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
// Writes bytes to a file; true on success.
bool WriteTestFile(const std::wstring& path, const std::string& bytes);
bool WriteTestFile(const std::wstring& path, const std::vector<BYTE>& bytes);
// Reads a whole file; false when it cannot be read.
bool ReadTestFile(const std::wstring& path, std::string& bytes);
bool ReadTestFile(const std::wstring& path, std::vector<BYTE>& bytes);
// The lines of a file that ends every line with CR LF; false when the file cannot be
// read or a line lacks its CR LF (the lines before it are kept).
bool ReadCrLfLines(const std::wstring& path, std::vector<std::string>* lines);

enum TEST_ENTRY_KIND { TEST_ENTRIES_ALL, TEST_ENTRIES_FILES, TEST_ENTRIES_FOLDERS };
// Names of the entries of a folder in the order the file system gives them, "." and ".."
// left out; empty when the folder cannot be listed.
std::vector<std::wstring> ListTestFolder(const std::wstring& folder, TEST_ENTRY_KIND kind = TEST_ENTRIES_ALL);
// Every file below a folder, at any depth, as a path relative to it.
std::set<std::wstring> ListTestFilesBelow(const std::wstring& folder);
// Every file below a folder as its relative path with its bytes; false when a file
// could not be read (it is left out).
typedef std::map<std::wstring, std::vector<BYTE>> TEST_TREE;
bool ReadTestTree(const std::wstring& folder, TEST_TREE* tree);
