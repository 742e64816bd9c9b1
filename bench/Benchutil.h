// Small pieces both benchmarks need: a seconds clock and writing a test file.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

inline double Seconds() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

inline bool WriteAllBytes(const std::wstring& path, const std::vector<BYTE>& data) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
  CloseHandle(h);
  return ok;
}

// Text-like bytes (words and numbers in lines, as in documents and logs):
// LZO1X-1 packs them to about a third. seed varies the text.
inline std::vector<BYTE> TextLikeData(size_t n, unsigned seed) {
  static const char* const kWords[] = {
      "backup",  "version", "folder", "the",    "file", "drive",  "copy",   "of",      "and",      "report", "user",
      "restore", "changed", "plan",   "time",   "size", "is",     "to",     "network", "external", "when",   "a",
      "record",  "each",    "second", "window", "list", "packed", "source", "target",  "daily",    "weekly"};
  std::vector<BYTE> b;
  b.reserve(n + 32);
  unsigned long long x = 0x9E3779B97F4A7C15ULL ^ (seed * 0x100000001B3ULL + 1);
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  int column = 0;
  while (b.size() < n) {
    const unsigned long long r = next();
    std::string word = (r % 11 == 0) ? std::to_string((r >> 8) % 1000) : kWords[(r >> 20) % 32];
    // Two words in five bring their usual follower, as phrases recur in text.
    if (r % 5 < 2) word = word + " " + kWords[((r >> 20) + 7) % 32];
    for (char c : word) b.push_back(static_cast<BYTE>(c));
    column += static_cast<int>(word.size()) + 1;
    if (column > 72) {
      b.push_back('\r');
      b.push_back('\n');
      column = 0;
    } else {
      b.push_back(' ');
    }
  }
  b.resize(n);
  return b;
}

// Bytes that do not pack (xorshift noise).
inline std::vector<BYTE> NoiseData(size_t n, unsigned seed) {
  std::vector<BYTE> b(n);
  unsigned long long x = 0x9E3779B97F4A7C15ULL ^ seed;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b[i] = static_cast<BYTE>(x >> 24);
  }
  return b;
}
