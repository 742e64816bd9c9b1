/*
 * Converts between hex text and byte vectors for known-answer tests. HexToBytes reads pairs of
 * digits in either case and ignores a trailing odd digit. BytesToHex writes lowercase digits.
 */
#pragma once
// Hex helpers for known-answer tests.
#include <string>
#include <vector>

inline std::vector<unsigned char> HexToBytes(const std::string& hex) {
  std::vector<unsigned char> out;
  auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(nib(hex[i]) * 16 + nib(hex[i + 1])));
  return out;
}

inline std::string BytesToHex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
