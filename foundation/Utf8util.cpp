/*
 * Converts between UTF-16 wchar_t text and UTF-8, and escapes or unescapes UTF-16 text as JSON
 * string content. EncodeUtf8CodePoint, GetUtf8SequenceLength and DecodeUtf8Sequence are the
 * byte-level pieces; Utf16ToUtf8 and Utf8ToUtf16 loop over them. JsEscapeString emits plain ASCII.
 * The two public unescape functions share UnescapeJsonContent, which can also take raw UTF-8
 * sequences through DecodeWellFormedUtf8. Every output buffer is sized for the worst case up
 * front, so the loops never grow it.
 */
#include "foundation/Utf8util.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Numtextutil.h"

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Builds the lead byte from the count marker plus the top payload bits, then writes 6-bit
// continuation bytes from high to low.
int EncodeUtf8CodePoint(uint32_t cp, char* out, int room) {
  if (room <= 0) return 0;
  int count;
  unsigned char lead;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  } else if (cp < 0x800) {
    count = 2;
    lead = 0xC0;
  } else if (cp < 0x10000) {
    count = 3;
    lead = 0xE0;
  } else if (cp <= 0x1FFFFF) {
    count = 4;
    lead = 0xF0;
  } else if (cp <= 0x3FFFFFF) {
    count = 5;
    lead = 0xF8;
  } else if (cp <= 0x7FFFFFFF) {
    count = 6;
    lead = 0xFC;
  } else {
    return 0;
  }
  if (room < count) return 0;
  // For U+00E9, count is 2: the lead is 0xC0 | (0xE9 >> 6) = 0xC3, and the continuation byte is
  // 0x80 | 0x29 = 0xA9.
  out[0] = static_cast<char>(lead | (cp >> (6 * (count - 1))));
  for (int i = 1; i < count; ++i) out[i] = static_cast<char>(0x80 | ((cp >> (6 * (count - 1 - i))) & 0x3F));
  return count;
}

// Sizes the output at three bytes per UTF-16 unit. A surrogate pair is two units that become four
// bytes, under the six allowed, so the buffer cannot overflow.
char* Utf16ToUtf8(const wchar_t* units, size_t byteCount, size_t* outLength) {
  if (outLength) *outLength = 0;
  // An odd trailing byte is ignored.
  const size_t n = byteCount / 2;
  if (units == nullptr && n != 0) return nullptr;
  if (n > (static_cast<size_t>(-1) - 1) / 3) return nullptr;
  const size_t capacity = 3 * n + 1;
  char* out = static_cast<char*>(std::calloc(capacity, 1));
  if (out == nullptr) return nullptr;
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    // Widening through uint16_t stops a signed or wider wchar_t from sign-extending the value.
    uint32_t cp = static_cast<uint16_t>(units[i]);
    if (IsHighSurrogate(cp) && i + 1 < n && IsLowSurrogate(static_cast<uint16_t>(units[i + 1]))) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint16_t>(units[i + 1]) - 0xDC00);
      ++i;
    }
    // Room left excludes the terminating NUL.
    const int written =
        EncodeUtf8CodePoint(cp, out + used, static_cast<int>(capacity - 1 - used > 8 ? 8 : capacity - 1 - used));
    if (written == 0) {
      std::free(out);
      return nullptr;
    }
    used += static_cast<size_t>(written);
  }
  if (outLength) *outLength = used;
  return out;
}

// The thresholds follow the RFC 2279 lead-byte ranges. 0x80-0xBF are continuation bytes and get 0.
int GetUtf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 0;
}

uint32_t DecodeUtf8Sequence(const unsigned char* bytes, int* sequenceLength) {
  const int count = GetUtf8SequenceLength(bytes[0]);
  if (count == 0) {
    if (sequenceLength) *sequenceLength = 0;
    return 0;
  }
  // The mask is indexed by the sequence length and keeps the payload bits of the lead byte. For a
  // 3-byte lead, 0x0F keeps its low four bits.
  static const unsigned char kPayloadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  uint32_t value = bytes[0] & kPayloadMask[count];
  for (int i = 1; i < count; ++i) {
    // A NUL or any non-continuation byte ends the decode here, so reading never goes past a
    // terminator.
    if ((bytes[i] & 0xC0) != 0x80) {
      if (sequenceLength) *sequenceLength = 0;
      return 0;
    }
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  if (sequenceLength) *sequenceLength = count;
  return value;
}

// Every UTF-8 byte yields at most one UTF-16 unit, and four bytes yield two. So length + 1 units,
// with the calloc zeroes, always hold the result and its terminator.
wchar_t* Utf8ToUtf16(const void* bytes, size_t length, size_t* outByteCount) {
  if (outByteCount) *outByteCount = 0;
  if (bytes == nullptr && length != 0) return nullptr;
  if (length > (static_cast<size_t>(-1) - 2) / 2) return nullptr;
  wchar_t* out = static_cast<wchar_t*>(std::calloc(length + 1, sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  size_t pos = 0, units = 0;
  while (pos < length) {
    const int announced = GetUtf8SequenceLength(p[pos]);
    // Checking the announced length against the bytes left keeps DecodeUtf8Sequence inside the
    // given range.
    if (announced == 0 || static_cast<size_t>(announced) > length - pos) break;
    int used = 0;
    const uint32_t cp = DecodeUtf8Sequence(p + pos, &used);
    // A zero code point stands both for a decoded NUL and for a failed decode, so both stop the
    // conversion.
    if (cp == 0 || cp > 0x10FFFF) break;
    if (cp >= 0x10000) {
      out[units++] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      out[units++] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[units++] = static_cast<wchar_t>(cp);
    }
    pos += static_cast<size_t>(used);
  }
  if (outByteCount) *outByteCount = units * sizeof(wchar_t);
  return out;
}

char* JsEscapeString(const wchar_t* text) {
  if (text == nullptr || text[0] == 0) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  if (n > (static_cast<size_t>(-1) - 1) / 6) return nullptr;
  char* out = static_cast<char*>(std::malloc(6 * n + 1));
  if (out == nullptr) return nullptr;
  static const char hex[] = "0123456789abcdef";
  char* p = out;
  for (size_t i = 0; i < n; ++i) {
    const unsigned u = static_cast<uint16_t>(text[i]);
    char shortForm = 0;
    switch (u) {
      case '"':
        shortForm = '"';
        break;
      case '\\':
        shortForm = '\\';
        break;
      case '\b':
        shortForm = 'b';
        break;
      case '\f':
        shortForm = 'f';
        break;
      case '\n':
        shortForm = 'n';
        break;
      case '\r':
        shortForm = 'r';
        break;
      case '\t':
        shortForm = 't';
        break;
      default:
        break;
    }
    if (shortForm) {
      *p++ = '\\';
      *p++ = shortForm;
    } else if (u < 0x20 || u >= 0x7F) {
      *p++ = '\\';
      *p++ = 'u';
      *p++ = hex[(u >> 12) & 15];
      *p++ = hex[(u >> 8) & 15];
      *p++ = hex[(u >> 4) & 15];
      *p++ = hex[u & 15];
    } else {
      *p++ = static_cast<char>(u);
    }
  }
  *p = '\0';
  return out;
}

namespace {

// The UTF-16 units of one well-formed UTF-8 sequence (2 to 4 bytes, no
// overlong form, no surrogate) at text[i], n bytes in all; 0 when there is none.
int DecodeWellFormedUtf8(const char* text, size_t i, size_t n, wchar_t* out) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text + i);
  int used = 0;
  const uint32_t cp = DecodeUtf8Sequence(bytes, &used);
  // kSmallest gives the lowest code point each length may encode, so overlong forms are rejected.
  // For example, C0 80 decodes to 0, which is below 0x80.
  static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The length check runs after the decode. It is still bounded, because the NUL at text[n] is not
  // a continuation byte.
  if (used < 2 || used > 4 || static_cast<size_t>(used) > n - i) return 0;
  if (cp < kSmallest[used] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp < 0x10000) {
    out[0] = static_cast<wchar_t>(cp);
    return used;
  }
  out[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return used;
}

// Forward-declared so the two public wrappers below can call it.
wchar_t* UnescapeJsonContent(const char* text, bool rawUtf8);

}  // namespace

wchar_t* JsUnescapeString(const char* text) { return UnescapeJsonContent(text, false); }

wchar_t* JsUnescapeUtf8String(const char* text) { return UnescapeJsonContent(text, true); }

namespace {

// The output holds at most n units. Each escape turns two or six bytes into one unit, and a raw
// sequence turns two to four bytes into at most two units.
wchar_t* UnescapeJsonContent(const char* text, bool rawUtf8) {
  if (text == nullptr || text[0] == 0) return nullptr;
  const size_t n = std::strlen(text);
  wchar_t* out = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  wchar_t* p = out;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < n) {
      const char e = text[i + 1];
      if (e == 'u' && n - i >= 6) {
        uint64_t value = 0;
        if (ParseHexA(text + i + 2, 4, &value)) {
          *p++ = static_cast<wchar_t>(value);
          i += 6;
          continue;
        }
      } else {
        wchar_t decoded = 0;
        switch (e) {
          case '"':
            decoded = L'"';
            break;
          case '\\':
            decoded = L'\\';
            break;
          case '/':
            decoded = L'/';
            break;
          case 'b':
            decoded = L'\b';
            break;
          case 'f':
            decoded = L'\f';
            break;
          case 'n':
            decoded = L'\n';
            break;
          case 'r':
            decoded = L'\r';
            break;
          case 't':
            decoded = L'\t';
            break;
          default:
            break;
        }
        if (decoded) {
          *p++ = decoded;
          i += 2;
          continue;
        }
      }
    }
    // Only bytes 0xC0 and above can start a multi-byte sequence. A rejected sequence leaves its
    // lead byte to be widened alone below.
    if (rawUtf8 && c >= 0xC0) {
      wchar_t units[2] = {0, 0};
      if (const int used = DecodeWellFormedUtf8(text, i, n, units)) {
        *p++ = units[0];
        // units[1] is nonzero only when the sequence produced a surrogate pair.
        if (units[1]) *p++ = units[1];
        i += static_cast<size_t>(used);
        continue;
      }
    }
    *p++ = static_cast<wchar_t>(c);
    ++i;
  }
  *p = 0;
  return out;
}

}  // namespace
