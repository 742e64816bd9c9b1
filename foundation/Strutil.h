// Small helpers on NUL-terminated texts shared by the whole application,
// plus the checked conversions between UTF-16 and the ANSI code page / UTF-8.
// A helper suffixed A works on 8-bit texts, W on UTF-16 texts.
// Heap results are allocated with malloc and freed by the caller with free().
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Digits and numbers. Numbers wrap silently on overflow.
int HexDigitValue(int c);                                        // 0-15, or -1 when c is not a hex digit
int DecimalDigitValue(int c);                                    // 0-9, or -1
uint64_t HexTextToUInt64A(const char* text, size_t length);      // stops at the first non-hex char
uint64_t DecimalTextToUInt64A(const char* text, size_t length);  // stops at the first non-digit
uint64_t DecimalStringToUInt64A(const char* text);               // 0 for null
uint64_t DecimalStringToUInt64W(const wchar_t* text);            // 0 for null

// Narrow texts.
char* TrimTrailingBlanksA(char* text);                          // in place; null when nothing but blanks/tabs remain
bool EqualNoCaseBytes(const void* a, const void* b, size_t n);  // ASCII letters folded, byte by byte
bool EqualNoCaseA(const char* a, const char* b);
int FindNoCaseA(const char* text, const char* pattern);  // index or -1
char* DuplicateStringA(const char* text);                // null for null/empty text or no memory

// Wide texts.
size_t StringLengthW(const wchar_t* text);
const wchar_t* SkipLeadingBlanksW(const wchar_t* text);       // null when only blanks/tabs remain
wchar_t ToUpperFoldW(wchar_t unit);                           // a-z, Greek small letters, full-width a-z
int FindMismatchNoCaseW(const wchar_t* a, const wchar_t* b);  // -1 when equal
bool EqualNoCaseW(const wchar_t* a, const wchar_t* b);
wchar_t* DuplicateStringW(const wchar_t* text);  // null for null/empty text or no memory

// One process-wide scratch block, main thread only; valid until the next call.
void* GetScratchBuffer(size_t size);
void FreeScratchBuffer();
char* GetWindowsDirectoryScratch();  // the Windows folder (ANSI) in the scratch block, or null
char GetWindowsDriveLetter();        // upper-case letter, 0 on failure

// Removes count characters from the 1-based position; out-of-range requests do nothing.
void DeleteStringChars(std::wstring& text, int position, int count);

// Conversions at file and network boundaries.
// WideToAnsiChecked fails (false, out emptied) when a character has no exact form in the
// ANSI code page: no best-fit replacement and no "?" is ever written in its place.
bool WideToAnsiChecked(const wchar_t* text, size_t count, std::string& out);
bool WideToAnsiChecked(const std::wstring& text, std::string& out);
std::wstring AnsiToWide(const char* text, size_t count);
std::wstring AnsiToWide(const std::string& text);
// UTF-8: both fail on invalid input (bad sequences, lone surrogates).
bool Utf8ToWideChecked(const char* text, size_t count, std::wstring& out);
bool WideToUtf8Checked(const std::wstring& text, std::string& out);
