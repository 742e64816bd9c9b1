// Small file helpers of the engine tests: a private scratch folder per test,
// whole-file read and write through the long-path form, test data.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/Filecopyutil.h"

namespace enginetest {

using Bytes = std::vector<BYTE>;

inline std::wstring Lp(const std::wstring& p) { return ToLongPath(p); }

inline bool WriteBytes(const std::wstring& path, const Bytes& data) {
  clFileHandle h(CreateFileW(Lp(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) return false;
  DWORD done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    if (!WriteFile(h.Get(), data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr)) return false;
    done += n;
  }
  return true;
}

inline bool ReadBytes(const std::wstring& path, Bytes* out) {
  clFileHandle h(CreateFileW(Lp(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h.Valid()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h.Get(), &size)) return false;
  out->assign(static_cast<size_t>(size.QuadPart), 0);
  DWORD done = 0;
  while (done < out->size()) {
    DWORD n = 0;
    if (!ReadFile(h.Get(), out->data() + done, static_cast<DWORD>(out->size() - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return true;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(Lp(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
inline DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(Lp(path).c_str()); }
inline bool MakeDir(const std::wstring& path) { return CreateDirectoryW(Lp(path).c_str(), nullptr) != 0; }

// Deterministic data that LZO cannot shrink.
inline Bytes NoiseBytes(size_t n, unsigned seed = 1) {
  Bytes b(n);
  unsigned long long x = 0x9E3779B97F4A7C15ULL ^ seed;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b[i] = static_cast<BYTE>(x >> 24);
  }
  return b;
}

// Text-like data that compresses well.
inline Bytes TextBytes(size_t n) {
  static const char kText[] = "Backup Brelt keeps every version of the user's files on the external drive. ";
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(kText[(i * 7 / 5) % (sizeof(kText) - 1)] + (i / 4096) % 3);
  return b;
}

inline ULONGLONG WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Lp(path).c_str(), GetFileExInfoStandard, &d)) return 0;
  return (static_cast<ULONGLONG>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}

inline bool SetWriteTime(const std::wstring& path, ULONGLONG t) {
  clFileHandle h(CreateFileW(Lp(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  return h.Valid() && SetFileTime(h.Get(), nullptr, nullptr, &ft);
}

// Names of the entries of a folder, "." and ".." left out.
inline std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(Lp(folder + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring n = d.cFileName;
    if (n != L"." && n != L"..") names.push_back(n);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return names;
}

typedef std::map<std::wstring, Bytes> TREE;  // relative path -> content

// Every file below folder, as relative paths with their bytes.
inline void ReadTree(const std::wstring& folder, const std::wstring& prefix, TREE& out) {
  for (const std::wstring& name : ListFolder(folder)) {
    const std::wstring p = folder + L"\\" + name;
    if (Attributes(p) & FILE_ATTRIBUTE_DIRECTORY) {
      ReadTree(p, prefix + name + L"\\", out);
    } else {
      Bytes b;
      EXPECT_TRUE(ReadBytes(p, &b));
      out[prefix + name] = b;
    }
  }
}

inline TREE TreeOf(const std::wstring& folder) {
  TREE t;
  ReadTree(folder, L"", t);
  return t;
}

// A fresh scratch folder under the temp folder, removed by the destructor.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static unsigned counter = 0;
    path_ = std::wstring(temp) + L"bbengine_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter);
    DeletePathTree(nullptr, path_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { DeletePathTree(nullptr, path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

}  // namespace enginetest
