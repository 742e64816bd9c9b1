/*
 * Tests the JSON scanner on plain text. Members are found by exact name among the top-level
 * members of an object, and string values come back raw, with escapes kept, in buffers released
 * through FreePtr. Numbers and booleans are accepted only in exact forms, and arrays are listed as
 * zero-terminated lists of element offsets. Truncated or very deeply nested text yields nothing
 * rather than a damaged value. Small helpers turn the results into strings so table-driven cases
 * can compare them.
 */
#include "foundation/Jsonutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Utf8util.h"
#include "tests/foundation/Freeptr.h"

namespace {

// A null result becomes "<null>", so table rows can state a failed lookup as an ordinary expected
// string.
std::string GetString(const std::string& text, const char* name) {
  FreePtr<char> s(JsonGetString(text.c_str(), name));
  return s ? std::string(s.get()) : std::string("<null>");
}

// JsonGetArray gives offsets into text that end with a zero entry. Each element is shown as up to
// 12 characters from its offset.
std::vector<std::string> Elements(const std::string& text, const char* name) {
  std::vector<std::string> out;
  FreePtr<uint32_t> list(JsonGetArray(text.c_str(), name));
  if (!list) return out;
  for (const uint32_t* p = list.get(); *p; ++p) out.push_back(text.substr(*p, 12));
  return out;
}

// Each reply is looked up for one member; expected is the raw string value,
// or "<null>" when the lookup must fail.
struct StringCase {
  const char* reply;
  const char* name;
  const char* expected;
};

// The rows cover commas, braces, brackets and escaped quotes inside strings, and members of nested
// objects that must not match. They also cover exact case-sensitive names, non-string values, the
// first of two duplicates winning, and text after the closing brace that is never searched.
const StringCase kStringCases[] = {
    {R"({"a":"x","b":"y"})", "b", "y"},
    {R"({ "a" : "x" , "b" :	"y" })", "b", "y"},
    {R"({"name":"a, b.txt","id":"id:1"})", "id", "id:1"},
    {R"({"name":"a, b.txt","id":"id:1"})", "name", "a, b.txt"},
    {R"({"name":"x}y{z","id":"id:2"})", "id", "id:2"},
    {R"({"name":"[1,2]","id":"id:3"})", "id", "id:3"},
    {R"({"name":"say \"hi\", ok","id":"id:4"})", "name", R"(say \"hi\", ok)"},
    {R"({"name":"say \"hi\", ok","id":"id:4"})", "id", "id:4"},
    {R"({"name":"back\\","id":"id:5"})", "name", R"(back\\)"},
    {R"({"name":"back\\","id":"id:5"})", "id", "id:5"},
    {R"({"name":"caf\u00e9 \ud83d\ude00"})", "name", R"(caf\u00e9 \ud83d\ude00)"},
    {R"({"meta":{"name":"inner"},"name":"outer"})", "name", "outer"},
    {R"({"meta":{"id":"inner"}})", "id", "<null>"},
    {R"({"list":[{"id":"1"},"a,b]"],"id":"top"})", "id", "top"},
    {R"({"Name":"x"})", "name", "<null>"},
    {R"({"nam":"x","namex":"y"})", "name", "<null>"},
    {R"({"a,b":"x","b":"y"})", "b", "y"},
    {R"({"a:b":"x","b":"y"})", "b", "y"},
    {R"({"n":7})", "n", "<null>"},
    {R"({"dup":"first","dup":"second"})", "dup", "first"},
    {R"({"a":"x"} , "b":"y"})", "b", "<null>"},  // b is outside the object
    {R"(["a","b"])", "a", "<null>"},
    {R"({"a":"unterminated)", "a", "<null>"},
    {R"({"a":1,"b)", "b", "<null>"},
    {"", "a", "<null>"},
};

TEST(JsonGetString, TableOfReplies) {
  for (const auto& c : kStringCases) EXPECT_EQ(GetString(c.reply, c.name), c.expected) << c.reply << " / " << c.name;
  EXPECT_EQ(JsonGetString(nullptr, "a"), nullptr);
}

TEST(JsonGetString, EscapedNameDecodesToTheOriginalCharacters) {
  const std::string reply = R"({"name":"R\u00e9sum\u00e9 \"v2\" \ud83d\ude00.txt","size":3})";
  FreePtr<char> raw(JsonGetString(reply.c_str(), "name"));
  ASSERT_NE(raw, nullptr);
  FreePtr<wchar_t> name(JsUnescapeString(raw.get()));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::wstring(name.get()), L"R\u00e9sum\u00e9 \"v2\" \xd83d\xde00.txt");
}

// start and end are inclusive offsets of the value. A string's range runs on to the blank before
// the comma, while a number ends at its last digit.
TEST(JsonFindMember, ValueRangesOfEachKind) {
  const std::string t = R"({"s" : "ab" ,"n":12,"o":{"x":[1]} ,"a":[ ],"t":true})";
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{"s", "\"ab\" "}, {"n", "12"}, {"o", "{\"x\":[1]}"}, {"a", "[ ]"}, {"t", "true"}};
  for (const auto& c : cases) {
    int start = -1, end = -1;
    ASSERT_TRUE(JsonFindMember(t.c_str(), c.name, &start, &end)) << c.name;
    EXPECT_EQ(t.substr(start, end - start + 1), c.value);
  }
  int s, e;
  EXPECT_FALSE(JsonFindMember(t.c_str(), "missing", &s, &e));
  EXPECT_FALSE(JsonFindMember(" {\"a\":1}", "a", &s, &e));  // must start with "{"
  EXPECT_FALSE(JsonFindMember(R"({"a" 1})", "a", &s, &e));
  // Text after a nested value that is neither a comma nor the closing brace makes every later
  // member unreachable.
  EXPECT_FALSE(JsonFindMember(R"({"a":{"b":1} x,"c":2})", "c", &s, &e));
}

TEST(JsonGetObject, NestedObjectsAreReachedFromTheirBrace) {
  const std::string t = R"({"a":1,"b":{"c":"v, {w}","d":{"e":5}}})";
  EXPECT_EQ(JsonGetObject(t.c_str(), "c"), -1);
  // JsonGetObject answers the offset of the value's opening brace relative to the text it was
  // given, or -1. Nested lookups therefore add offsets: b, then b + d.
  const int b = JsonGetObject(t.c_str(), "b");
  ASSERT_GT(b, 0);
  EXPECT_EQ(t[b], '{');
  EXPECT_EQ(GetString(t.c_str() + b, "c"), "v, {w}");
  const int d = JsonGetObject(t.c_str() + b, "d");
  ASSERT_GT(d, 0);
  uint64_t v = 0;
  EXPECT_TRUE(JsonGetUInt64(t.c_str() + b + d, "e", &v));
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(JsonGetObject(t.c_str(), "a"), -1);  // not an object
  EXPECT_EQ(JsonGetObject("[]", "a"), -1);
}

// Only plain digits that fit in 64 bits and are followed directly by a comma or brace are
// accepted. UINT64_MAX passes and one more fails, and so do signs, fractions, quotes, null and a
// trailing blank.
TEST(JsonGetUInt64, OnlyPlainDigitsThatFit) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {R"({"v":42})", true, 42},
      {R"({"v": 42,"w":1})", true, 42},
      {R"({"v":18446744073709551615})", true, UINT64_MAX},
      {R"({"v":18446744073709551616})", false, 0},
      {R"({"v":-1})", false, 0},
      {R"({"v":4.5})", false, 0},
      {R"({"v":"7"})", false, 0},
      {R"({"v":42 })", false, 0},
      {R"({"v":null})", false, 0},
      {R"({"w":1})", false, 0},
      {R"({"name":"x,\"v\":9","v":3})", true, 3},
  };
  for (const auto& c : cases) {
    uint64_t v = 999;
    EXPECT_EQ(JsonGetUInt64(c.text, "v", &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Only the bare literals true and false are accepted, stored as 1 and 0. A quoted literal, a
// cut-short literal and null all fail.
TEST(JsonGetBool, LiteralsOnly) {
  struct Case {
    const char* text;
    bool ok;
    unsigned char flag;
  } cases[] = {
      {R"({"has_more":true})", true, 1},    {R"({"has_more": false,"x":1})", true, 0},
      {R"({"has_more":"true"})", false, 0}, {R"({"has_more":tru})", false, 0},
      {R"({"has_more":null})", false, 0},
  };
  for (const auto& c : cases) {
    unsigned char f = 7;
    EXPECT_EQ(JsonGetBool(c.text, "has_more", &f), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(f, c.flag) << c.text;
    }
  }
}

// Elements may be objects, numbers, strings or arrays, and commas or brackets inside strings do
// not split them. An empty array and a non-array member both give no list.
TEST(JsonGetArray, ElementsOfObjectsScalarsStringsAndArrays) {
  const std::string t = R"({"entries": [ {"name":"a, b]"} , {"name":"c"}],"nums":[1, 22 ,333],)"
                        R"("strs":["x,y","z]"],"nested":[[1,2],[3]],"empty":[ ],"obj":{}})";
  EXPECT_EQ(Elements(t, "entries"),
            (std::vector<std::string>{t.substr(t.find("{\"name\":\"a"), 12), t.substr(t.find("{\"name\":\"c"), 12)}));
  auto nums = Elements(t, "nums");
  ASSERT_EQ(nums.size(), 3u);
  EXPECT_EQ(nums[1].substr(0, 3), "22 ");
  auto strs = Elements(t, "strs");
  ASSERT_EQ(strs.size(), 2u);
  EXPECT_EQ(strs[0].substr(0, 5), "\"x,y\"");
  EXPECT_EQ(strs[1].substr(0, 4), "\"z]\"");
  auto nested = Elements(t, "nested");
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[1].substr(0, 3), "[3]");
  EXPECT_TRUE(Elements(t, "empty").empty());
  EXPECT_EQ(JsonGetArray(t.c_str(), "empty"), nullptr);
  EXPECT_EQ(JsonGetArray(t.c_str(), "obj"), nullptr);
  EXPECT_EQ(JsonGetArray(t.c_str(), "missing"), nullptr);
}

// 2001 numbers force the offset list past a thousand entries, and index 1000 must point at the
// number 1001.
TEST(JsonListArrayElements, GrowsPastAThousandEntries) {
  std::string t = "[";
  for (int i = 1; i <= 2001; ++i) t += std::to_string(i) + (i < 2001 ? "," : "]");
  FreePtr<uint32_t> list(JsonListArrayElements(t.c_str(), 0));
  ASSERT_NE(list, nullptr);
  size_t n = 0;
  while (list.get()[n]) ++n;
  EXPECT_EQ(n, 2001u);
  EXPECT_EQ(t.substr(list.get()[0], 2), "1,");
  EXPECT_EQ(t.substr(list.get()[1000], 5), "1001,");
  EXPECT_EQ(t.substr(list.get()[2000], 5), "2001]");
}

// The text ends inside the third object, so only the two complete ones are listed, at offsets 1
// and 9, followed by the zero end mark.
TEST(JsonListArrayElements, TextEndingInsideTheArrayKeepsCompleteElements) {
  const std::string t = R"([{"a":1},{"b":2},{"c":)";
  FreePtr<uint32_t> list(JsonListArrayElements(t.c_str(), 0));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list.get()[0], 1u);
  EXPECT_EQ(list.get()[1], 9u);
  EXPECT_EQ(list.get()[2], 0u);
}

// A realistic folder listing, cut at every length: a member is found only
// once the text holds all of it up to the comma or brace that ends it, and
// no cut may crash or yield a damaged value.
TEST(JsonScanner, TruncatedRepliesNeverYieldValuesPastTheCut) {
  const std::string full = R"({"entries": [{".tag": "file", "name": "a, b {c}.txt", "id": "id:A", "size": 1234},)"
                           R"( {".tag": "folder", "name": "Sub]dir \"q\"", "id": "id:B"}],)"
                           R"( "cursor": "AAF,x}", "has_more": false})";
  // The array counts only once the comma after its closing bracket is in the text, and the cursor
  // only once the comma after its closing quote is.
  const size_t entriesComplete = full.find("}],") + 3;
  const size_t cursorComplete = full.find("\", \"has_more") + 2;
  for (size_t n = 0; n <= full.size(); ++n) {
    const std::string cut = full.substr(0, n);
    FreePtr<uint32_t> entries(JsonGetArray(cut.c_str(), "entries"));
    FreePtr<char> cursor(JsonGetString(cut.c_str(), "cursor"));
    unsigned char more = 9;
    const bool gotMore = JsonGetBool(cut.c_str(), "has_more", &more);
    EXPECT_EQ(entries != nullptr, n >= entriesComplete) << n;
    EXPECT_EQ(cursor != nullptr, n >= cursorComplete) << n;
    // has_more is the last member, so only the full text, with its final closing brace, yields it.
    EXPECT_EQ(gotMore, n == full.size()) << n;
    if (entries) {
      EXPECT_NE(entries.get()[1], 0u);
      EXPECT_EQ(entries.get()[2], 0u);
      // Offsets are relative to the cut text, so the second entry's members are looked up from
      // that point.
      const char* second = cut.c_str() + entries.get()[1];
      EXPECT_EQ(GetString(second, "name"), R"(Sub]dir \"q\")");
      uint64_t size = 0;
      EXPECT_TRUE(JsonGetUInt64(cut.c_str() + entries.get()[0], "size", &size));
      EXPECT_EQ(size, 1234u);
    }
    if (cursor) {
      EXPECT_STREQ(cursor.get(), "AAF,x}");
    }
    if (gotMore) {
      EXPECT_EQ(more, 0);
    }
  }
}

TEST(JsonFindClosingBracket, SkipsNestingAndStrings) {
  const std::string t = R"({"a":[1,{"b":"}]"}],"c":"\"}"})";
  // The start index is just past the opening bracket, and the answer is the index of the matching
  // closer. A mismatched closer, such as the brace in {[1,2}, answers -1.
  EXPECT_EQ(JsonFindClosingBracket(t.c_str(), 1, '}'), static_cast<int>(t.size()) - 1);
  EXPECT_EQ(JsonFindClosingBracket(t.c_str(), 6, ']'), static_cast<int>(t.find("],")));
  EXPECT_EQ(JsonFindClosingBracket("{[1,2}", 1, '}'), -1);
}

TEST(JsonScanner, DeepNestingIsRefusedWithoutRecursion) {
  const int levels = 200000;
  // 200000 levels are refused: neither the array nor the member after it can be read, and the scan
  // must not recurse per level. 100 levels still work.
  std::string deep = R"({"a":)" + std::string(levels, '[') + std::string(levels, ']') + R"(,"b":"ok"})";
  EXPECT_EQ(JsonGetArray(deep.c_str(), "a"), nullptr);
  EXPECT_EQ(GetString(deep, "b"), "<null>");

  std::string fine = R"({"a":)" + std::string(100, '[') + std::string(100, ']') + R"(,"b":"ok"})";
  EXPECT_EQ(GetString(fine, "b"), "ok");
  FreePtr<uint32_t> list(JsonGetArray(fine.c_str(), "a"));
  ASSERT_NE(list, nullptr);
  // The outer array holds one element, the nested one, so the list ends at index 1.
  EXPECT_EQ(list.get()[1], 0u);
}

TEST(JsonSkipBlanks, SkipsOnlyJsonWhitespace) {
  const char* t = " \t\r\n x";
  // Space, tab, carriage return and line feed are skipped. The vertical tab is not JSON whitespace
  // and stops the scan.
  EXPECT_EQ(JsonSkipBlanks(t), t + 5);
  const char* v = "\vx";
  EXPECT_EQ(JsonSkipBlanks(v), v);
}

}  // namespace
