// Load and save a text file as a list of lines.
// Loading detects the encoding: a UTF-16LE byte-order mark, a UTF-8 byte-order mark,
// text that is valid UTF-8 without a mark, otherwise the ANSI code page. Lines end at
// CR LF, CR or LF; a last line without a break still counts.
// Saving writes every line followed by CR LF (the last one too) through
// WriteBufferToFileEx, so a failed save keeps the old file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/Fileutil.h"

enum class TEXT_ENCODING {
  Detect,       // loading only
  Ansi,         // the ANSI code page, no mark
  Utf8,         // UTF-8; loading skips a mark, saving writes none
  Utf16Le,      // UTF-16 little-endian; saving writes the mark FF FE
  AnsiOrUtf16,  // see below
};

// AnsiOrUtf16 keeps a file that other programs and older installs read as
// ANSI in that form for as long as it can: saving writes the ANSI code page
// while every character fits it, and UTF-16 with its mark only when one does
// not; loading takes UTF-16 only when the file starts with the mark, and ANSI
// otherwise (no guess at unmarked bytes). A file holding such text must
// never start with the bytes FF FE in its ANSI form.

// Splits decoded text into lines.
std::vector<std::wstring> SplitTextLines(const std::wstring& text);

// Decodes file bytes into lines. With a forced encoding: Utf8 fails with
// ERROR_NO_UNICODE_TRANSLATION on invalid UTF-8, Utf16Le with ERROR_INVALID_DATA on an odd
// byte count. `found` (may be null) receives the encoding used.
DWORD DecodeTextLines(const BYTE* data, size_t size, TEXT_ENCODING encoding, std::vector<std::wstring>& lines,
                      TEXT_ENCODING* found = nullptr);
// 0 or a Windows error (ERROR_FILE_NOT_FOUND for a missing file); lines emptied on failure.
DWORD LoadTextLines(const std::wstring& path, std::vector<std::wstring>& lines,
                    TEXT_ENCODING encoding = TEXT_ENCODING::Detect, TEXT_ENCODING* found = nullptr);

// Encodes the lines, each followed by CR LF. Ansi fails with ERROR_NO_UNICODE_TRANSLATION
// when a character has no form in the ANSI code page (nothing is replaced by "?").
DWORD EncodeTextLines(const std::vector<std::wstring>& lines, TEXT_ENCODING encoding, std::string& bytes);
// Replaces the file; writeFlags go to WriteBufferToFileEx (by default the file keeps
// the access it inherits from its folder).
DWORD SaveTextLines(const std::wstring& path, const std::vector<std::wstring>& lines, TEXT_ENCODING encoding,
                    DWORD writeFlags = WRITE_FILE_NO_USERS_GRANT);
