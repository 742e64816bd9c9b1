#pragma once
// Percent-encoding of URL components (RFC 3986 unreserved characters stay).

#include <cstddef>

// c is A-Z, a-z, 0-9, "-", "_", "." or "~".
bool IsUrlUnreserved(char c);

// New text (free with free()) of length bytes of text (0: up to its NUL) in
// which every byte but the unreserved ones is "%" and two upper-case hex
// digits. Null for a null text or when memory runs out.
char* UrlEncode(const char* text, size_t length);

// New text (free with free()) of length bytes of text with every "%" and the
// hex digits among the two characters behind it turned into one byte (no
// digits give the byte 0); "+" is copied unchanged. Never reads past length.
// Null for a null text or when memory runs out.
char* UrlDecode(const char* text, size_t length);
