// The phone link's message framing: a tag and fields, each ended by ";", in
// 8-bit text without length or escaping. One UDP datagram or one TCP receive
// of at most 1024 bytes is one whole message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes read per message; receive buffers hold one more so the text ends.
const size_t PHONE_MESSAGE_MAX = 1024;

// Reads a received message: its tag, then one field per NextField.
class clPhoneMessageReader {
 public:
  // The text is the bytes up to the first NUL or their end.
  clPhoneMessageReader(const char* bytes, size_t count);
  // The text before the first ";"; empty when there is no ";" at all.
  const std::string& Tag() const { return tag_; }
  // The next field, removed with its ";"; empty once no ";" is left.
  std::string NextField();
  // What is left after the fields read so far.
  std::string Rest() const;

 private:
  std::string text_;
  std::string tag_;
  size_t pos_ = 0;
};

// tag;field1;field2;...; with every field as given.
std::string BuildPhoneMessage(const std::string& tag, const std::vector<std::string>& fields);

// Copies text into a fixed field of size characters (NUL included), cutting
// what does not fit.
void CopyToTextField(char* field, size_t size, const std::string& text);

// Decimal whole numbers with an optional sign, nothing else; false on any
// other text and on overflow.
bool ParseInt64Text(const std::string& text, int64_t* value);
bool ParseInt32Text(const std::string& text, int32_t* value);
