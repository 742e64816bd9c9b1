/*
 * Turns file bytes into a list of wide lines and back. DecodeTextLines picks an encoding from the
 * caller's choice and the leading mark, decodes the bytes into one wide text and hands it to
 * SplitTextLines. LoadTextLines feeds it the bytes of a file. EncodeTextLines joins the lines with
 * CR LF and encodes them. SaveTextLines writes only after that encoding succeeded.
 */
#include "foundation/Textlinesutil.h"

#include "foundation/Strutil.h"

#include <cstring>

std::vector<std::wstring> SplitTextLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0, i = 0;
  // Example: "a\r\nb\n\nc" gives "a", "b", "" and "c"; a trailing break adds no empty line, and
  // empty text gives no lines.
  while (i < text.size()) {
    wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      lines.push_back(text.substr(start, i - start));
      // A CR directly followed by LF is one break, so the LF is skipped before start moves past
      // it.
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

static bool HasPrefix(const BYTE* data, size_t size, const char* mark, size_t n) {
  return size >= n && memcmp(data, mark, n) == 0;
}

static DWORD DecodeUtf16Le(const BYTE* data, size_t size, std::wstring& text) {
  if (size % 2) return ERROR_INVALID_DATA;
  text.resize(size / 2);
  // Each pair of bytes is low byte first: 41 00 gives 'A'.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return 0;
}

DWORD DecodeTextLines(const BYTE* data, size_t size, TEXT_ENCODING encoding, std::vector<std::wstring>& lines,
                      TEXT_ENCODING* found) {
  lines.clear();
  // Null data is read as empty, which also keeps HasPrefix from reading it.
  if (!data) size = 0;
  const char* chars = reinterpret_cast<const char*>(data);
  std::wstring text;
  bool utf16Mark = HasPrefix(data, size, "\xFF\xFE", 2);
  bool utf8Mark = HasPrefix(data, size, "\xEF\xBB\xBF", 3);
  // Only the mark makes such a file UTF-16; unmarked bytes are never guessed at.
  if (encoding == TEXT_ENCODING::AnsiOrUtf16) encoding = utf16Mark ? TEXT_ENCODING::Utf16Le : TEXT_ENCODING::Ansi;
  TEXT_ENCODING used = encoding;
  switch (encoding) {
    case TEXT_ENCODING::Detect:
      if (utf16Mark) {
        used = TEXT_ENCODING::Utf16Le;
        if (DWORD error = DecodeUtf16Le(data + 2, size - 2, text)) return error;
      } else if (utf8Mark) {
        used = TEXT_ENCODING::Utf8;
        if (!Utf8ToWideChecked(chars + 3, size - 3, text)) return ERROR_NO_UNICODE_TRANSLATION;
      } else if (Utf8ToWideChecked(chars, size, text)) {
        used = TEXT_ENCODING::Utf8;
      } else {
        used = TEXT_ENCODING::Ansi;
        text = AnsiToWide(chars, size);
      }
      break;
    case TEXT_ENCODING::Ansi:
      text = AnsiToWide(chars, size);
      break;
    case TEXT_ENCODING::Utf8: {
      size_t skip = utf8Mark ? 3 : 0;
      if (!Utf8ToWideChecked(chars + skip, size - skip, text)) return ERROR_NO_UNICODE_TRANSLATION;
      break;
    }
    case TEXT_ENCODING::Utf16Le: {
      size_t skip = utf16Mark ? 2 : 0;
      if (DWORD error = DecodeUtf16Le(data + skip, size - skip, text)) return error;
      break;
    }
    case TEXT_ENCODING::AnsiOrUtf16:
      break;  // resolved above
  }
  // Decoding errors return above with lines still empty and found unchanged.
  lines = SplitTextLines(text);
  if (found) *found = used;
  return 0;
}

DWORD LoadTextLines(const std::wstring& path, std::vector<std::wstring>& lines, TEXT_ENCODING encoding,
                    TEXT_ENCODING* found) {
  lines.clear();
  std::vector<BYTE> bytes;
  DWORD error = ReadFileToVector(path.c_str(), bytes);
  if (error) return error;
  return DecodeTextLines(bytes.data(), bytes.size(), encoding, lines, found);
}

DWORD EncodeTextLines(const std::vector<std::wstring>& lines, TEXT_ENCODING encoding, std::string& bytes) {
  bytes.clear();
  std::wstring text;
  for (const std::wstring& line : lines) {
    text += line;
    text += L"\r\n";
  }
  switch (encoding) {
    case TEXT_ENCODING::AnsiOrUtf16:
      if (WideToAnsiChecked(text, bytes)) return 0;
      // A failed ANSI attempt has already emptied bytes; the UTF-16 branch clears it again before
      // writing the mark.
      [[fallthrough]];
    case TEXT_ENCODING::Utf16Le:
      bytes.clear();
      // Each unit is written low byte first after FF FE, so a single line "A" saves as FF FE 41 00
      // 0D 00 0A 00.
      bytes.reserve(2 + text.size() * 2);
      bytes += "\xFF\xFE";
      for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
      }
      return 0;
    case TEXT_ENCODING::Ansi:
      return WideToAnsiChecked(text, bytes) ? 0 : ERROR_NO_UNICODE_TRANSLATION;
    case TEXT_ENCODING::Utf8:
      return WideToUtf8Checked(text, bytes) ? 0 : ERROR_NO_UNICODE_TRANSLATION;
    case TEXT_ENCODING::Detect:
      break;
  }
  // Detect has no saving form and ends here with ERROR_INVALID_PARAMETER.
  return ERROR_INVALID_PARAMETER;
}

DWORD SaveTextLines(const std::wstring& path, const std::vector<std::wstring>& lines, TEXT_ENCODING encoding,
                    DWORD writeFlags) {
  std::string bytes;
  DWORD error = EncodeTextLines(lines, encoding, bytes);
  if (error) return error;
  return WriteBufferToFileEx(path.c_str(), bytes.data(), bytes.size(), writeFlags);
}
