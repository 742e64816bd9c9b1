/*
 * Whole-text number parsers built on one digit reader, ReadDigits, which rejects empty input, any
 * non-digit and any value past a caller-given limit. The signed parser strips one sign, picks the
 * largest magnitude a long long holds for that sign, reads the digits, then negates and
 * range-checks; the others call the reader directly with base 10 or 16.
 */
#include "foundation/Numtextutil.h"

#include <climits>

#include "foundation/Strutil.h"

namespace {

// Digits only, at least one, the value at most limit.
template <typename Unit>
bool ReadDigits(const Unit* text, size_t length, unsigned base, uint64_t limit, uint64_t* value) {
  if (length == 0) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    const int d = base == 16 ? HexDigitValue(text[i]) : DecimalDigitValue(text[i]);
    if (d < 0) return false;
    const unsigned digit = static_cast<unsigned>(d);
    // The overflow test runs before multiplying, so v never wraps: with limit 255, v 25 and digit
    // 6, (255-6)/10 = 24 < 25 rejects 256, while digit 5 gives 25, not above 25, and accepts 255.
    if (v > (limit - digit) / base) return false;
    v = v * base + digit;
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseDecimalW(const std::wstring& text, long long low, long long high, long long* value) {
  const bool negative = !text.empty() && text[0] == L'-';
  const size_t start = (!text.empty() && (text[0] == L'-' || text[0] == L'+')) ? 1 : 0;
  // A negative text may reach one past LLONG_MAX, so "-9223372036854775808" passes the digit
  // reader.
  const uint64_t limit = negative ? static_cast<uint64_t>(LLONG_MAX) + 1 : static_cast<uint64_t>(LLONG_MAX);
  uint64_t magnitude = 0;
  if (!ReadDigits(text.c_str() + start, text.size() - start, 10, limit, &magnitude)) return false;
  // Two's complement negation keeps LLONG_MIN exact.
  const long long v = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

bool ParseIntW(const std::wstring& text, int low, int high, int* value) {
  long long v = 0;
  if (!ParseDecimalW(text, low, high, &v)) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseUInt64W(const std::wstring& text, uint64_t high, uint64_t* value) {
  return ReadDigits(text.c_str(), text.size(), 10, high, value);
}

bool ParseUInt64A(const char* text, size_t length, uint64_t* value) {
  return text && ReadDigits(text, length, 10, UINT64_MAX, value);
}

bool ParseHexA(const char* text, size_t length, uint64_t* value) {
  return text && ReadDigits(text, length, 16, UINT64_MAX, value);
}
