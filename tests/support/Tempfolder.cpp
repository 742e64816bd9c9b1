/*
 * Creates a uniquely named folder under the system's temporary folder, deletes it with its whole
 * tree, and gives the tests plain file writes, reads, listings and CR LF line splits. Full drive
 * paths pass through LongForm before each file call, so trees deeper than MAX_PATH can still be
 * read and deleted. DeleteTreeForTests and ListTestFilesBelow both recurse through ListTestFolder,
 * and ReadTestTree combines ListTestFilesBelow with ReadTestFile.
 */
#include "tests/support/Tempfolder.h"

#include <atomic>
#include <cwchar>

namespace {

// "\\?\" before a full drive path, so no length limit applies. The system takes such a
// path as it stands, so one that needs tidying (doubled separators, "/", "." or "..")
// is made full first.
std::wstring LongForm(const std::wstring& path) {
  // Only paths beginning with a drive and a separator get the prefix; relative and UNC paths come
  // back unchanged.
  if (path.size() < 3 || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/')) return path;
  std::wstring p = path;
  // "\\." also catches ".." segments; GetFullPathNameW resolves them, so "C:\a\.\b" becomes
  // "C:\a\b".
  if (p.find(L'/') != std::wstring::npos || p.find(L"\\\\") != std::wstring::npos ||
      p.find(L"\\.") != std::wstring::npos) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    p.assign(n, L'\0');
    // The first call's length counts the terminator and the second call's does not, so the resize
    // drops it.
    p.resize(GetFullPathNameW(path.c_str(), n, &p[0], nullptr));
  }
  return L"\\\\?\\" + p;
}

bool WriteWhole(const std::wstring& path, const void* data, size_t size) {
  HANDLE h =
      CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    DWORD n = 0;
    // A write of zero bytes counts as failure, which keeps the loop from spinning; empty data
    // skips the loop and leaves an empty file.
    ok = WriteFile(h, p + done, static_cast<DWORD>(size - done), &n, nullptr) != 0 && n > 0;
    done += n;
  }
  CloseHandle(h);
  return ok;
}

template <typename Bytes>
bool ReadWhole(const std::wstring& path, Bytes& bytes) {
  // On a read failure, bytes keeps what was read before it.
  bytes.clear();
  HANDLE h = CreateFileW(LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof(buffer), &got, nullptr) != 0) && got > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(h);
  return ok;
}

void AddFilesBelow(const std::wstring& folder, const std::wstring& prefix, std::set<std::wstring>* out) {
  for (const std::wstring& f : ListTestFolder(folder, TEST_ENTRIES_FILES)) out->insert(prefix + f);
  for (const std::wstring& d : ListTestFolder(folder, TEST_ENTRIES_FOLDERS))
    AddFilesBelow(folder + L"\\" + d, prefix + d + L"\\", out);
}

}  // namespace

TempFolder::TempFolder() {
  // The process id, the counter and the tick count keep names apart across threads and test
  // programs; if all 100 tries fail, path_ stays empty and the destructor deletes nothing.
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    swprintf(name, 64, L"bbt_%lu_%u_%lu", static_cast<unsigned long>(GetCurrentProcessId()), counter.fetch_add(1),
             static_cast<unsigned long>(GetTickCount()));
    std::wstring candidate = std::wstring(temp) + name;
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
}

TempFolder::~TempFolder() {
  if (!path_.empty()) DeleteTreeForTests(path_);
}

bool DeleteTreeForTests(const std::wstring& path) {
  const std::wstring item = LongForm(path);
  DWORD attributes = GetFileAttributesW(item.c_str());
  // A path that is already gone counts as deleted.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // Clearing the attributes lets read-only items be deleted.
  SetFileAttributesW(item.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A link is removed itself, never what it points at.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(item.c_str()) != 0;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Failures below are not reported here; RemoveDirectoryW then fails on whatever is left, and
    // that gives false.
    for (const std::wstring& name : ListTestFolder(path)) DeleteTreeForTests(path + L"\\" + name);
  }
  return RemoveDirectoryW(item.c_str()) != 0;
}

bool WriteTestFile(const std::wstring& path, const std::string& bytes) {
  return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteTestFile(const std::wstring& path, const std::vector<BYTE>& bytes) {
  return WriteWhole(path, bytes.data(), bytes.size());
}

bool ReadTestFile(const std::wstring& path, std::string& bytes) { return ReadWhole(path, bytes); }

bool ReadTestFile(const std::wstring& path, std::vector<BYTE>& bytes) { return ReadWhole(path, bytes); }

bool ReadCrLfLines(const std::wstring& path, std::vector<std::string>* lines) {
  lines->clear();
  std::string bytes;
  if (!ReadTestFile(path, bytes)) return false;
  size_t start = 0;
  // An empty file gives true with no lines; "a\r\nb" keeps "a" and gives false.
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) return false;
    lines->push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return true;
}

std::vector<std::wstring> ListTestFolder(const std::wstring& folder, TEST_ENTRY_KIND kind) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(LongForm(folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // TEST_ENTRIES_FILES keeps the entries that are not folders, and TEST_ENTRIES_FOLDERS keeps
    // only the folders.
    if (kind == TEST_ENTRIES_ALL || isFolder == (kind == TEST_ENTRIES_FOLDERS)) names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::set<std::wstring> ListTestFilesBelow(const std::wstring& folder) {
  std::set<std::wstring> files;
  AddFilesBelow(folder, L"", &files);
  return files;
}

bool ReadTestTree(const std::wstring& folder, TEST_TREE* tree) {
  bool ok = true;
  // The tree is not cleared first: entries are added or overwritten, and an unreadable file is
  // skipped and makes the result false.
  for (const std::wstring& relative : ListTestFilesBelow(folder)) {
    std::vector<BYTE> bytes;
    if (ReadTestFile(folder + L"\\" + relative, bytes))
      (*tree)[relative] = bytes;
    else
      ok = false;
  }
  return ok;
}
