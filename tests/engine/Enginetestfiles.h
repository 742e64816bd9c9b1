// Small file helpers of the engine tests: paths in the long-path form, file
// times, test data; temporary folders and whole files come from Tempfolder.h.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Filecopyutil.h"
#include "tests/support/Tempfolder.h"

namespace enginetest {

using Bytes = std::vector<BYTE>;

inline std::wstring Lp(const std::wstring& p) { return ToLongPath(p); }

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

// Every file below folder with its bytes; a file that cannot be read fails the test.
inline TEST_TREE TreeOf(const std::wstring& folder) {
  TEST_TREE tree;
  EXPECT_TRUE(ReadTestTree(folder, &tree)) << "a file below the folder cannot be read";
  return tree;
}

}  // namespace enginetest
