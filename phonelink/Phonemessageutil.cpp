/*
 * Splits and builds the phone link's semicolon-ended messages and converts their text. A reader
 * takes the tag in its constructor, then hands out fields one by one from a saved position. The
 * free functions build a message, fill a fixed text field and parse whole numbers strictly.
 */
#include "phonelink/Phonemessageutil.h"

#include <cstring>
#include <limits>

clPhoneMessageReader::clPhoneMessageReader(const char* bytes, size_t count) {
  if (bytes) text_.assign(bytes, strnlen(bytes, count));
  size_t end = text_.find(';');
  if (end == std::string::npos) {
    pos_ = text_.size();
    return;
  }
  tag_ = text_.substr(0, end);
  pos_ = end + 1;
}

std::string clPhoneMessageReader::NextField() {
  size_t end = text_.find(';', pos_);
  if (end == std::string::npos) {
    // Moving to the end also drops an unended tail from Rest: for "T;a;xyz" the second call
    // returns empty and Rest then gives "", so call Rest before that call.
    pos_ = text_.size();
    return std::string();
  }
  std::string field = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  return field;
}

std::string clPhoneMessageReader::Rest() const { return text_.substr(pos_); }

std::string BuildPhoneMessage(const std::string& tag, const std::vector<std::string>& fields) {
  std::string message = tag + ";";
  for (const std::string& field : fields) message += field + ";";
  return message;
}

void CopyToTextField(char* field, size_t size, const std::string& text) {
  if (!field || size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), n);
  // The rest of the field, terminator included, is zeroed: size 4 and "hello" leave "hel" and one
  // NUL.
  memset(field + n, 0, size - n);
}

bool ParseInt64Text(const std::string& text, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  // Accumulate as a negative number so that the lowest value fits too.
  int64_t result = 0;
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    int digit = text[i] - '0';
    // Tests result * 10 - digit >= lowest without overflowing; division truncates toward zero, so
    // the negative bound is rounded up as the integer comparison needs.
    if (result < (lowest + digit) / 10) return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    // "9223372036854775808" accumulates to exactly lowest, which has no positive form; with "-" in
    // front it is kept.
    if (result == lowest) return false;
    result = -result;
  }
  *value = result;
  return true;
}

bool ParseInt32Text(const std::string& text, int32_t* value) {
  int64_t wide = 0;
  if (!ParseInt64Text(text, &wide)) return false;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
  *value = static_cast<int32_t>(wide);
  return true;
}
