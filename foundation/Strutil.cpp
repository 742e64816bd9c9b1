/*
 * Parses digits, compares and searches texts with case folding, duplicates strings into malloc
 * blocks, manages one shared scratch block and converts between UTF-16 and the ANSI code page or
 * UTF-8. Narrow comparers fold ASCII letters through UpperAsciiByte; wide ones also fold Greek and
 * full-width letters through ToUpperFoldW. GetWindowsDirectoryScratch and GetWindowsDriveLetter
 * use the scratch block, so their text lasts only until the next GetScratchBuffer call. Every
 * conversion goes through two helpers that size the output with a first API call and fill it with
 * a second.
 */
#include "foundation/Strutil.h"

#include <climits>
#include <cstdlib>
#include <cstring>

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int DecimalDigitValue(int c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

uint64_t HexTextToUInt64A(const char* text, size_t length) {
  uint64_t value = 0;
  if (!text) return 0;
  // Example "1A": 1, then 1*16+10 = 26; a non-hex character, or a NUL inside length, ends the
  // number early.
  for (size_t i = 0; i < length; ++i) {
    int d = HexDigitValue(static_cast<unsigned char>(text[i]));
    if (d < 0) break;
    value = (value << 4) + static_cast<uint64_t>(d);  // shifts the oldest digits out past 16
  }
  return value;
}

uint64_t DecimalTextToUInt64A(const char* text, size_t length) {
  uint64_t value = 0;
  if (!text) return 0;
  for (size_t i = 0; i < length; ++i) {
    int d = DecimalDigitValue(static_cast<unsigned char>(text[i]));
    if (d < 0) break;
    value = value * 10 + static_cast<uint64_t>(d);
  }
  return value;
}

uint64_t DecimalStringToUInt64A(const char* text) {
  if (!text) return 0;
  return DecimalTextToUInt64A(text, strlen(text));
}

uint64_t DecimalStringToUInt64W(const wchar_t* text) {
  uint64_t value = 0;
  if (!text) return 0;
  for (; *text; ++text) {
    int d = DecimalDigitValue(*text);
    if (d < 0) break;
    value = value * 10 + static_cast<uint64_t>(d);
  }
  return value;
}

char* TrimTrailingBlanksA(char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  while (n > 0) {
    char c = text[n - 1];
    // Scans back from the end, overwriting each trailing blank or tab with NUL; an empty text, or
    // one of only blanks, returns null with its buffer now all NULs.
    if (c != ' ' && c != '\t') return text;
    text[--n] = '\0';
  }
  return nullptr;
}

static unsigned char UpperAsciiByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

bool EqualNoCaseBytes(const void* a, const void* b, size_t n) {
  const unsigned char* pa = static_cast<const unsigned char*>(a);
  const unsigned char* pb = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (UpperAsciiByte(pa[i]) != UpperAsciiByte(pb[i])) return false;
  }
  return true;
}

bool EqualNoCaseA(const char* a, const char* b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  // The folded bytes are compared first, so reaching a NUL in a with no mismatch means b ends at
  // the same place.
  for (;; ++a, ++b) {
    if (UpperAsciiByte(static_cast<unsigned char>(*a)) != UpperAsciiByte(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

int FindNoCaseA(const char* text, const char* pattern) {
  if (!text || !pattern) return -1;
  size_t tn = strlen(text), pn = strlen(pattern);
  // An empty pattern matches at 0; otherwise "Hello" and "LL" match at 2.
  if (pn == 0) return 0;
  for (size_t p = 0; p + pn <= tn; ++p) {
    if (EqualNoCaseBytes(text + p, pattern, pn)) return p > INT_MAX ? -1 : static_cast<int>(p);
  }
  return -1;
}

char* DuplicateStringA(const char* text) {
  if (!text || !*text) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

size_t StringLengthW(const wchar_t* text) { return text ? wcslen(text) : 0; }

const wchar_t* SkipLeadingBlanksW(const wchar_t* text) {
  if (!text) return nullptr;
  while (*text == L' ' || *text == L'\t') ++text;
  return *text ? text : nullptr;
}

wchar_t ToUpperFoldW(wchar_t unit) {
  // Subtracting 32 maps each range onto its capitals: a-z to A-Z, U+03B1-U+03C9 to U+0391-U+03A9,
  // U+FF41-U+FF5A to U+FF21-U+FF3A.
  if ((unit >= 0x0061 && unit <= 0x007A) || (unit >= 0x03B1 && unit <= 0x03C9) || (unit >= 0xFF41 && unit <= 0xFF5A))
    return static_cast<wchar_t>(unit - 32);
  return unit;
}

int FindMismatchNoCaseW(const wchar_t* a, const wchar_t* b) {
  // Two nulls count as equal (-1); one null mismatches at index 0.
  if (!a || !b) return (a == b) ? -1 : 0;
  for (int i = 0;; ++i) {
    if (ToUpperFoldW(a[i]) != ToUpperFoldW(b[i])) return i;
    if (a[i] == L'\0') return -1;
  }
}

bool EqualNoCaseW(const wchar_t* a, const wchar_t* b) {
  // Unlike EqualNoCaseA, any null argument, even both, gives false.
  if (!a || !b) return false;
  return FindMismatchNoCaseW(a, b) == -1;
}

wchar_t* DuplicateStringW(const wchar_t* text) {
  if (!text || !*text) return nullptr;
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  wchar_t* copy = static_cast<wchar_t*>(malloc(bytes));
  if (copy) memcpy(copy, text, bytes);
  return copy;
}

// Shared and unlocked by design: only main-thread code uses it.
static void* g_scratch = nullptr;
static size_t g_scratchCapacity = 0;

void* GetScratchBuffer(size_t size) {
  if (size == 0) return nullptr;
  if (g_scratchCapacity < size) {
    free(g_scratch);
    g_scratch = nullptr;
    g_scratchCapacity = 0;
    // Rounds up to the next multiple of 256 above size/256 whole blocks: 100 gives 256, 256 gives
    // 512, 300 gives 512. The old block is freed first, so a failed grow leaves no block at all.
    size_t capacity = (size / 256 + 1) * 256;
    if (capacity < size) return nullptr;  // wrapped
    g_scratch = calloc(1, capacity);
    if (!g_scratch) return nullptr;
    g_scratchCapacity = capacity;
  } else {
    // A reused block is zeroed only over the requested size; bytes beyond it keep earlier
    // contents.
    memset(g_scratch, 0, size);
  }
  return g_scratch;
}

void FreeScratchBuffer() {
  free(g_scratch);
  g_scratch = nullptr;
  g_scratchCapacity = 0;
}

char* GetWindowsDirectoryScratch() {
  char* buffer = static_cast<char*>(GetScratchBuffer(1024));
  if (!buffer) return nullptr;
  // Allows at most 512 characters; a zero result is failure, and 512 or more is the size the
  // folder would need, so both give null.
  UINT n = GetWindowsDirectoryA(buffer, 512);
  if (n == 0 || n >= 512) return nullptr;
  return buffer;
}

char GetWindowsDriveLetter() {
  const char* dir = GetWindowsDirectoryScratch();
  if (!dir || !dir[0]) return 0;
  // Takes the folder's first character, upper-cased: "c:\..." gives 'C'.
  return static_cast<char>(UpperAsciiByte(static_cast<unsigned char>(dir[0])));
}

void DeleteStringChars(std::wstring& text, int position, int count) {
  // Example: "abcdef" with position 2 and count 3 becomes "aef"; position 0, a count of 0 or less,
  // or a start past the end changes nothing.
  if (position < 1 || count <= 0) return;
  size_t start = static_cast<size_t>(position) - 1;
  if (start >= text.size()) return;
  text.erase(start, static_cast<size_t>(count));  // erase clamps a count past the end
}

// --- Conversions ---------------------------------------------------------------

static bool WideToCodePage(UINT codePage, DWORD flags, const wchar_t* text, size_t count, std::string& out,
                           bool checkDefault) {
  out.clear();
  if (count == 0) return true;
  // The API takes an int count, so a longer text fails instead of being cut.
  if (count > INT_MAX) return false;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultPtr = checkDefault ? &usedDefault : nullptr;
  // The first call only measures; the second writes into out sized to that result. usedDefault
  // stays FALSE when checkDefault is off, so only callers that ask for the check fail on a default
  // character.
  int n = WideCharToMultiByte(codePage, flags, text, static_cast<int>(count), nullptr, 0, nullptr, usedDefaultPtr);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<size_t>(n));
  n = WideCharToMultiByte(codePage, flags, text, static_cast<int>(count), &out[0], n, nullptr, usedDefaultPtr);
  if (n <= 0 || usedDefault) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return true;
}

bool WideToAnsiChecked(const wchar_t* text, size_t count, std::string& out) {
  UINT acp = GetACP();
  // A UTF-8 system code page is converted as UTF-8 with invalid characters rejected, skipping the
  // default-character check.
  if (acp == CP_UTF8) return WideToCodePage(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, out, false);
  if (!WideToCodePage(CP_ACP, WC_NO_BEST_FIT_CHARS, text, count, out, true)) return false;
  // The round trip catches any mapping that is not exact, whatever the flags above did.
  std::wstring back = AnsiToWide(out.data(), out.size());
  if (back.size() != count || (count && wmemcmp(back.data(), text, count) != 0)) {
    out.clear();
    return false;
  }
  return true;
}

bool WideToAnsiChecked(const std::wstring& text, std::string& out) {
  return WideToAnsiChecked(text.data(), text.size(), out);
}

static std::wstring CodePageToWide(UINT codePage, DWORD flags, const char* text, size_t count, bool* ok) {
  std::wstring out;
  *ok = true;
  if (count == 0) return out;
  if (count > INT_MAX) {
    *ok = false;
    return out;
  }
  int n = MultiByteToWideChar(codePage, flags, text, static_cast<int>(count), nullptr, 0);
  if (n <= 0) {
    *ok = false;
    return out;
  }
  out.resize(static_cast<size_t>(n));
  n = MultiByteToWideChar(codePage, flags, text, static_cast<int>(count), &out[0], n);
  if (n <= 0) {
    *ok = false;
    out.clear();
    return out;
  }
  out.resize(static_cast<size_t>(n));
  return out;
}

std::wstring AnsiToWide(const char* text, size_t count) {
  bool ok;
  // The success flag is dropped, so a failed conversion gives the same empty string as empty
  // input.
  return CodePageToWide(CP_ACP, 0, text, count, &ok);
}

std::wstring AnsiToWide(const std::string& text) { return AnsiToWide(text.data(), text.size()); }

bool Utf8ToWideChecked(const char* text, size_t count, std::wstring& out) {
  bool ok;
  out = CodePageToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text, count, &ok);
  if (!ok) out.clear();
  return ok;
}

bool WideToUtf8Checked(const std::wstring& text, std::string& out) {
  return WideToCodePage(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), text.size(), out, false);
}
