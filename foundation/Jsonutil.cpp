/*
 * Scans JSON reply text in place by byte offsets, without building any structure. FindStringEnd
 * and FindDelimiter skip quoted strings with their escapes. JsonFindClosingBracket walks nested
 * levels with a fixed stack of expected closers, and SkipCompoundValue picks between these by a
 * value's first character. JsonFindMember uses them to walk the top-level members of the object at
 * text[0] and yields a value's first and last offsets. The typed getters then read, copy or list
 * from those offsets.
 */
#include "foundation/Jsonutil.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Numtextutil.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int SkipBlanksAt(const char* text, int p) {
  while (IsBlank(text[p])) ++p;
  return p;
}

// text[p] is an opening quote: offset of its closing quote, or -1 at the NUL.
int FindStringEnd(const char* text, int p) {
  // Starts past the opening quote, and a backslash skips the next character, so in "a\"b" the
  // escaped quote does not end the string. A backslash right before the NUL gives -1 instead of
  // reading past the end.
  for (++p;; ++p) {
    const char c = text[p];
    if (c == '\0') return -1;
    if (c == '"') return p;
    if (c == '\\') {
      if (text[p + 1] == '\0') return -1;
      ++p;  // the escaped character cannot end the string
    }
  }
}

// First of the two delimiters at or after p outside strings; -1 at the NUL.
int FindDelimiter(const char* text, int p, char a, char b) {
  // Brackets are not tracked here, only strings. Callers therefore search only after a skipped
  // compound value or from inside a scalar.
  for (;; ++p) {
    const char c = text[p];
    if (c == '\0') return -1;
    if (c == a || c == b) return p;
    if (c == '"') {
      // Lands on the closing quote, and the loop's ++p then steps past it, so a delimiter inside a
      // string is never returned.
      p = FindStringEnd(text, p);
      if (p < 0) return -1;
    }
  }
}

// Offset just past the value that starts at p ("{", "[" or a string), or -1.
int SkipCompoundValue(const char* text, int p) {
  const char c = text[p];
  if (c == '{' || c == '[') {
    // Searching from p + 1 keeps the opening bracket from counting as a level; the answer is one
    // past the matching closer.
    const int closer = JsonFindClosingBracket(text, p + 1, c == '{' ? '}' : ']');
    return closer < 0 ? -1 : closer + 1;
  }
  if (c == '"') {
    const int end = FindStringEnd(text, p);
    return end < 0 ? -1 : end + 1;
  }
  return -1;
}

}  // namespace

const char* JsonSkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

int JsonFindClosingBracket(const char* text, int position, char closer) {
  // Closers expected by the levels opened since the start, innermost last.
  char pending[JSON_MAX_NESTING];
  int depth = 0;
  char want = closer;
  for (int p = position;; ++p) {
    const char c = text[p];
    if (c == '\0') return -1;
    if (c == want) {
      // A closer at depth 0 is the one asked for, and a deeper one pops that level's saved closer.
      // A closer that is not the wanted one, such as ']' while '}' is wanted, is passed over like
      // any other character.
      if (depth == 0) return p;
      want = pending[--depth];
    } else if (c == '{' || c == '[') {
      // At most JSON_MAX_NESTING - 1 (127) levels are pushed, which keeps every write inside
      // pending.
      if (depth == JSON_MAX_NESTING - 1) return -1;
      pending[depth++] = want;
      want = c == '{' ? '}' : ']';
    } else if (c == '"') {
      p = FindStringEnd(text, p);
      if (p < 0) return -1;
    }
  }
}

bool JsonFindMember(const char* text, const char* name, int* valueStart, int* valueEnd) {
  // The object must start at text[0] itself; a leading blank makes the call fail.
  if (text == nullptr || name == nullptr || text[0] != '{') return false;
  const size_t nameLength = std::strlen(name);
  int p = 1;
  for (;;) {
    p = SkipBlanksAt(text, p);
    if (text[p] != '"') return false;
    const int nameStart = p + 1;
    const int nameEnd = FindStringEnd(text, p);
    if (nameEnd < 0) return false;
    p = SkipBlanksAt(text, nameEnd + 1);
    if (text[p] != ':') return false;
    const int start = SkipBlanksAt(text, p + 1);
    const char first = text[start];
    int end, memberEnd;
    if (first == '\0') return false;
    if (first == '{' || first == '[' || first == '"') {
      const int after = SkipCompoundValue(text, start);
      if (after < 0) return false;
      if (first == '"') {
        // For a string value, end is the last character before the delimiter, including any blanks
        // after the closing quote.
        memberEnd = FindDelimiter(text, after, ',', '}');
        if (memberEnd < 0) return false;
        end = memberEnd - 1;
      } else {
        end = after - 1;
        memberEnd = SkipBlanksAt(text, after);
        // After an object or array, only blanks may come before the delimiter; any other character
        // ends the search with false.
        if (text[memberEnd] != ',' && text[memberEnd] != '}') return false;
      }
    } else {
      // For a scalar, the first character always belongs to the value. In {"n": 42 } the value
      // starts at offset 6, the delimiter '}' is at 9, and end is 8, the trailing blank.
      memberEnd = FindDelimiter(text, start + 1, ',', '}');
      if (memberEnd < 0) return false;
      end = memberEnd - 1;
    }
    // Names compare as raw bytes between the quotes, so an escaped name matches only the same
    // escape, and a longer or shorter name never matches.
    if (static_cast<size_t>(nameEnd - nameStart) == nameLength &&
        std::memcmp(text + nameStart, name, nameLength) == 0) {
      if (valueStart) *valueStart = start;
      if (valueEnd) *valueEnd = end;
      return true;
    }
    // Reaching the object's '}' without a match ends the search; otherwise it continues after the
    // comma.
    if (text[memberEnd] == '}') return false;  // the object ends here
    p = memberEnd + 1;
  }
}

int JsonGetObject(const char* text, const char* name) {
  int start, end;
  if (!JsonFindMember(text, name, &start, &end) || text[start] != '{') return -1;
  return start;
}

uint32_t* JsonGetArray(const char* text, const char* name) {
  int start, end;
  if (!JsonFindMember(text, name, &start, &end) || text[start] != '[') return nullptr;
  return JsonListArrayElements(text, start);
}

uint32_t* JsonListArrayElements(const char* text, int arrayStart) {
  if (text == nullptr || arrayStart < 0) return nullptr;
  uint32_t* list = nullptr;
  size_t count = 0, capacity = 0;
  int p = arrayStart + 1;
  for (;;) {
    const int s = SkipBlanksAt(text, p);
    // An empty array, or a ']' right after a comma, stops before any allocation, so no element
    // gives null.
    if (text[s] == ']') break;
    int searchFrom;
    if (text[s] == '{' || text[s] == '[' || text[s] == '"') {
      searchFrom = SkipCompoundValue(text, s);
      if (searchFrom < 0) break;
    } else if (text[s] == '\0') {
      break;
    } else {
      searchFrom = s + 1;
    }
    const int delimiter = FindDelimiter(text, searchFrom, ',', ']');
    if (delimiter < 0) break;
    // Growth keeps room for the new offset and the 0 terminator. At count 999 with capacity 1000,
    // 1001 slots are needed, so the block grows to 2000. The copy takes count + 1 entries so the
    // old terminator comes along.
    if (count + 2 > capacity) {
      const size_t grown = capacity + 1000;
      uint32_t* bigger = static_cast<uint32_t*>(std::malloc(grown * sizeof(uint32_t)));
      // On a failed allocation the list built so far is returned, still ended by its 0 entry.
      if (bigger == nullptr) break;
      if (list) {
        std::memcpy(bigger, list, (count + 1) * sizeof(uint32_t));
        std::free(list);
      }
      list = bigger;
      capacity = grown;
    }
    // Every element lies past the '[' at arrayStart >= 0, so no offset is 0 and the terminator
    // cannot be taken for an element.
    list[count] = static_cast<uint32_t>(s);
    list[count + 1] = 0;
    ++count;
    if (text[delimiter] == ']') break;
    p = delimiter + 1;
  }
  return list;
}

char* JsonGetString(const char* text, const char* name) {
  int start, end;
  if (!JsonFindMember(text, name, &start, &end) || text[start] != '"') return nullptr;
  const int close = FindStringEnd(text, start);
  if (close < 0) return nullptr;
  // The copy runs between the quotes: for "ab" at offset 10, close is 13 and the length is 13 - 10
  // - 1 = 2.
  const size_t length = static_cast<size_t>(close - start - 1);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text + start + 1, length);
  copy[length] = '\0';
  return copy;
}

bool JsonGetUInt64(const char* text, const char* name, uint64_t* value) {
  int start, end;
  if (!JsonFindMember(text, name, &start, &end)) return false;
  start = SkipBlanksAt(text, start);
  if (start > end) return false;
  uint64_t v = 0;
  // The range handed over runs to end, so it includes any blanks between the digits and the
  // member's delimiter.
  if (!ParseUInt64A(text + start, static_cast<size_t>(end - start + 1), &v)) return false;
  if (value) *value = v;
  return true;
}

bool JsonGetBool(const char* text, const char* name, unsigned char* flag) {
  int start, end;
  if (!JsonFindMember(text, name, &start, &end)) return false;
  start = SkipBlanksAt(text, start);
  const int length = end - start + 1;
  // The length checks keep strncmp inside the value's range; a one-character value such as t never
  // reads as true.
  if (length >= 4 && std::strncmp(text + start, "true", 4) == 0) {
    if (flag) *flag = 1;
    return true;
  }
  if (length >= 5 && std::strncmp(text + start, "false", 5) == 0) {
    if (flag) *flag = 0;
    return true;
  }
  return false;
}
