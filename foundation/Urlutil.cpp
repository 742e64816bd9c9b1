/*
 * Percent-encodes and decodes bytes for URL components. UrlEncode sizes its output for the worst
 * case, where every byte becomes three characters. UrlDecode never grows the text, so its output
 * needs at most the input's byte count.
 */
#include "foundation/Urlutil.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Strutil.h"

bool IsUrlUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Returns a new malloc'd, NUL-terminated text, or null. A length of 0 means "measure up to the
// NUL", so an empty input gives an empty result.
char* UrlEncode(const char* text, size_t length) {
  if (text == nullptr) return nullptr;
  if (length == 0) length = std::strlen(text);
  // Keeps 3 * length + 1 from wrapping around the size_t range before the malloc.
  if (length > (static_cast<size_t>(-1) - 1) / 3) return nullptr;
  char* out = static_cast<char*>(std::malloc(3 * length + 1));
  if (out == nullptr) return nullptr;
  static const char digits[] = "0123456789ABCDEF";
  char* p = out;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsUrlUnreserved(static_cast<char>(c))) {
      *p++ = static_cast<char>(c);
    } else {
      *p++ = '%';
      *p++ = digits[c >> 4];
      *p++ = digits[c & 15];
    }
  }
  *p = '\0';
  return out;
}

// Each input byte or "%xx" group yields exactly one output byte, so length + 1 bytes always
// suffice. Embedded NULs are copied like any other byte.
char* UrlDecode(const char* text, size_t length) {
  // The length + 1 allocation would wrap to 0 at the maximum size_t value, so that length is
  // refused.
  if (text == nullptr || length == static_cast<size_t>(-1)) return nullptr;
  char* out = static_cast<char*>(std::malloc(length + 1));
  if (out == nullptr) return nullptr;
  char* p = out;
  size_t i = 0;
  while (i < length) {
    if (text[i] != '%') {
      *p++ = text[i++];
      continue;
    }
    // Up to two hex digits, stopping at the first other character and
    // at the end of the given bytes.
    const size_t digits = length - i - 1 < 2 ? length - i - 1 : 2;
    *p++ = static_cast<char>(HexTextToUInt64A(text + i + 1, digits));
    // A "%" with fewer than two bytes after it uses up the rest of the input. With length 5 and i
    // = 3, i jumps to 5 and the loop ends.
    i = length - i < 3 ? length : i + 3;
  }
  *p = '\0';
  return out;
}
