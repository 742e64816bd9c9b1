// Checked whole-text numbers. The prefix readers of Strutil stop at the first
// foreign character and wrap on overflow, which suits status lines and escape
// digits; record fields, hints and settings need to know when a text is not a
// number. These fail (false, *value left as it was) on an empty text, a lone
// sign, any character that is not part of the number, and a value that does
// not fit or lies outside the asked range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decimal with an optional "+" or "-", within [low, high].
bool ParseDecimalW(const std::wstring& text, long long low, long long high, long long* value);
bool ParseIntW(const std::wstring& text, int low, int high, int* value);
// Decimal digits only (no sign), at most high.
bool ParseUInt64W(const std::wstring& text, uint64_t high, uint64_t* value);
// Exactly length decimal digits (no sign) that fit 64 bits; a null text fails.
bool ParseUInt64A(const char* text, size_t length, uint64_t* value);
// Exactly length hex digits of either case (no "0x") that fit 64 bits; a null text fails.
bool ParseHexA(const char* text, size_t length, uint64_t* value);
