// The message framing: tag and ";"-ended fields, missing and extra fields,
// the 1024-byte receive, cut text fields and the whole-number conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phonelink/Phonemessageutil.h"

namespace {

// One framing case: the raw bytes handed to the reader, the tag it must report and the fields
// NextField must return in turn; listing more fields than the bytes hold checks that reads past
// the end come back empty.
struct FRAMING_CASE {
  const char* name;
  std::string bytes;
  std::string tag;
  std::vector<std::string> fields;  // read in order; further reads are empty
};

TEST(PhoneMessage, ReadsTagsAndFieldsAsFramed) {
  const std::vector<FRAMING_CASE> cases = {
      {"whole", "Tag;a;b;c;", "Tag", {"a", "b", "c"}},
      {"missing fields read empty", "Tag;a;", "Tag", {"a", "", ""}},
      {"last field without ; is not a field", "Tag;a;b", "Tag", {"a", "", ""}},
      {"extra fields are left", "Tag;a;b;c;d;e;", "Tag", {"a", "b"}},
      {"empty fields", "Tag;;;x;", "Tag", {"", "", "x"}},
      {"no ; at all has no tag", "Request_Get_BackupState", "", {"", ""}},
      {"text ends at the first NUL", std::string("Tag;a\0b;c;", 10), "Tag", {"", ""}},
      {"empty", "", "", {""}},
  };
  // Each case gets a fresh reader over all c.bytes.size() bytes, so the NUL case passes its full
  // 10 bytes and still reads only "Tag;a": "a" has no closing ; and both field reads are empty.
  for (const FRAMING_CASE& c : cases) {
    clPhoneMessageReader r(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.Tag(), c.tag) << c.name;
    for (const std::string& f : c.fields) EXPECT_EQ(r.NextField(), f) << c.name;
  }
}

// Tag() gives the text before the first ; as sent, so this all-lowercase tag must not equal the
// mixed-case name.
TEST(PhoneMessage, TagsCompareWithCase) {
  const std::string bytes = "vexo_backupbrelt2_broadcastprecursor;x;";
  clPhoneMessageReader r(bytes.data(), bytes.size());
  EXPECT_NE(r.Tag(), "Vexo_BackupBrelt2_BroadcastPrecursor");
}

// After NextField has taken n and id, Rest returns everything still unread, the comma, space and
// closing ; included.
TEST(PhoneMessage, RestIsTheTextBehindTheFieldsRead) {
  const std::string bytes = "Request_Reply_PairedResult;n;id;Yes, paired;";
  clPhoneMessageReader r(bytes.data(), bytes.size());
  r.NextField();
  r.NextField();
  EXPECT_EQ(r.Rest(), "Yes, paired;");
}

TEST(PhoneMessage, AMessageOfTheWholeReceiveIsReadToItsEnd) {
  // 1023 bytes: the tag and one long field; and a full 1024-byte receive.
  for (size_t total : {size_t(1023), PHONE_MESSAGE_MAX}) {
    // "Tag;" takes 4 bytes and the closing ; one more, so a field of total - 5 bytes makes the
    // message exactly total long: 1018 x's for 1023.
    std::string field(total - 5, 'x');
    std::string bytes = "Tag;" + field + ";";
    ASSERT_EQ(bytes.size(), total);
    clPhoneMessageReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.Tag(), "Tag");
    EXPECT_EQ(r.NextField(), field);
  }
}

// Every field, empty ones too, ends with its own ;, so an empty field shows as ;; and a message
// with no fields keeps the tag's ;.
TEST(PhoneMessage, BuildsTagAndFieldsEachEndedBySemicolon) {
  EXPECT_EQ(BuildPhoneMessage("T", {"a", "", "c"}), "T;a;;c;");
  EXPECT_EQ(BuildPhoneMessage("T", {}), "T;");
}

TEST(PhoneMessage, TextFieldsAreCutToTheirSize) {
  char field[8];
  // The buffer starts as all z, so a passing check shows CopyToTextField wrote its own NUL: ten
  // letters into 8 bytes keep 7 plus the terminator.
  memset(field, 'z', sizeof(field));
  CopyToTextField(field, sizeof(field), "abcdefghij");
  EXPECT_STREQ(field, "abcdefg");
  CopyToTextField(field, sizeof(field), "ab");
  EXPECT_STREQ(field, "ab");
  EXPECT_EQ(field[7], '\0');
}

// Accepted text is an optional sign and then digits only, over the whole int64 range; empty text,
// a lone sign, letters, a leading space, a decimal point or INT64_MAX + 1 all fail.
TEST(PhoneMessage, WholeNumbers) {
  struct {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"1234567890123", true, 1234567890123LL},
      {"-5", true, -5},
      {"+7", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {" 12", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    // The value starts at 99, so a success that left it untouched would show; after a failure it
    // is not checked.
    int64_t value = 99;
    EXPECT_EQ(ParseInt64Text(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // ParseInt32Text keeps the same rule at 32 bits: INT32_MIN parses, while INT32_MAX + 1 fails.
  int32_t small = 0;
  EXPECT_TRUE(ParseInt32Text("-2147483648", &small));
  EXPECT_EQ(small, INT32_MIN);
  EXPECT_FALSE(ParseInt32Text("2147483648", &small));
}

}  // namespace
