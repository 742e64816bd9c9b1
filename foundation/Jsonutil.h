#pragma once
// Small JSON scanner for the cloud services' replies: works in place on the
// NUL-terminated reply text and never builds a tree. It finds a named member
// among the top-level members of the object at text[0] and hands back its
// value as an offset, a raw string copy, a number, a truth value or the
// offsets of an array's elements. Nested objects are read by calling again
// on the text from the nested "{".
//
// Quoted strings are understood everywhere: a comma, brace or bracket inside
// a string never ends a value, and \" inside a string does not end it.
// Nesting deeper than JSON_MAX_NESTING levels is refused, so a crafted reply
// cannot run the scanner out of stack or time.
// All offsets are byte offsets from the start of the text handed to the call.

#include <cstdint>

enum : int { JSON_MAX_NESTING = 128 };

// First character at or after p that is not tab, LF, CR or blank.
const char* JsonSkipBlanks(const char* p);

// Offset of the first closer at or after position on the current nesting
// level (nested objects, arrays and strings skipped); -1 at the NUL or when
// nesting goes deeper than JSON_MAX_NESTING.
int JsonFindClosingBracket(const char* text, int position, char closer);

// True with the value range (first and last character) when a top-level
// member of the object at text[0] has exactly that name (case-sensitive, no
// unescaping); false when text is null, text[0] is not "{", there is no such
// member, or the text is malformed before the member is reached. The first
// member with the name wins.
bool JsonFindMember(const char* text, const char* name, int* valueStart, int* valueEnd);

// Offset of the "{" of the member's object value, or -1.
int JsonGetObject(const char* text, const char* name);

// Offsets of the elements of the member's array value (see
// JsonListArrayElements), or null when the member is missing or its value is
// not an array.
uint32_t* JsonGetArray(const char* text, const char* name);

// New list (free with free()) of the offsets of the elements of the array
// whose "[" is at offset arrayStart, each at the element's first non-blank
// character, ended by a 0 entry. Null when the array has no element or
// memory runs out before the first one. A text that ends inside the array
// gives the elements complete so far.
uint32_t* JsonListArrayElements(const char* text, int arrayStart);

// New text (free with free()): the raw characters of the member's string
// value between its quotes, escapes left as they are. Null when the member
// is missing, its value is not a string, or memory runs out.
char* JsonGetString(const char* text, const char* name);

// True with the value when the member's value, after leading blanks, is a
// run of decimal digits that fits in 64 bits and nothing else.
bool JsonGetUInt64(const char* text, const char* name, uint64_t* value);

// True with 1 when the value (after leading blanks) begins with "true", with
// 0 when it begins with "false"; false otherwise (a quoted "true" included).
bool JsonGetBool(const char* text, const char* name, unsigned char* flag);
