#pragma once
// UTF-16 <-> UTF-8 conversion and the "\u" escapes of JSON strings, for the
// cloud drives' requests and replies. Every returned text is new and freed
// by the caller with free().

#include <cstddef>
#include <cstdint>

// Writes the UTF-8 form of a code point (1 to 6 bytes, the 31-bit
// scheme of RFC 2279) into out; the number of bytes, or 0 when room is not
// positive, the sequence does not fit, or the value is 0x80000000 or above.
int EncodeUtf8CodePoint(uint32_t codePoint, char* out, int room);

// UTF-8 text of byteCount bytes of UTF-16. Surrogate pairs become one
// four-byte sequence; a lone surrogate is kept as its own three-byte form.
// outLength (may be null) gets the length without the NUL, 0 on failure.
char* Utf16ToUtf8(const wchar_t* units, size_t byteCount, size_t* outLength);

// Sequence length announced by a lead byte: 1-6, or 0 for a continuation
// byte and for 0xFE and 0xFF.
int GetUtf8SequenceLength(unsigned char lead);

// Code point of the sequence at bytes and its length; 0 and length 0 for an
// invalid lead byte or a following byte that is not 0x80-0xBF. Reads at most
// the announced length, stopping at the first bad byte (a NUL included).
uint32_t DecodeUtf8Sequence(const unsigned char* bytes, int* sequenceLength);

// UTF-16 text of length bytes of UTF-8, decoded up to the first NUL, invalid
// or cut-short sequence, or code point beyond U+10FFFF; characters above
// U+FFFF become surrogate pairs. outByteCount (may be null) gets the byte
// count of the result without its NUL; null (count 0) when memory runs out.
wchar_t* Utf8ToUtf16(const void* bytes, size_t length, size_t* outByteCount);

// ASCII-only JSON string content of a UTF-16 text: every unit above 127 as
// "\u" and four lower-case hex digits (so characters beyond the BMP become
// an escaped surrogate pair), and the double quote, the backslash and the
// control characters escaped as JSON requires. Safe inside an HTTP header
// value too. Null for a null or empty text or when memory runs out.
char* JsEscapeString(const wchar_t* text);

// UTF-16 text of the content of a JSON string: "\u" with four hex digits
// becomes that unit (escaped surrogate pairs thus stay pairs), the JSON
// two-character escapes (\" \\ \/ \b \f \n \r \t) their character, and every
// other byte the unit of the same value (0-255). An escape cut short or
// malformed is kept as it stands. Null for a null or empty text or when
// memory runs out.
wchar_t* JsUnescapeString(const char* text);
// The same for service text, which JSON carries as UTF-8: a well-formed raw
// UTF-8 sequence becomes its character (a surrogate pair beyond U+FFFF); a
// byte of no such sequence is widened as above.
wchar_t* JsUnescapeUtf8String(const char* text);
