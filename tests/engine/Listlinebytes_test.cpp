// The snapshot's list lines as bytes: the same UTF-8 the text-lines writer
// gives for the same lines, and no line at all for text UTF-8 cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Snapshotrunutil.h"
#include "foundation/Textlinesutil.h"

namespace {

TEST(ListLineBytes, MatchTheTextLinesWriterOrRefuseTheLine) {
  struct CASE {
    const char* name;
    std::wstring path;
    ULONGLONG size;
    bool encodable;
  };
  const std::vector<CASE> cases = {
      {"ascii", L"T:\\Backup_Brelt\\BackupData\\20240101_000000\\C\\docs\\a.txt", 0, true},
      {"accents", L"T:\\v\\C\\caf\u00e9\\r\u00e9sum\u00e9.doc", 1234567, true},
      {"ascii then wide", L"T:\\v\\C\\docs\\\u4e2d\u6587.txt", 18446744073709551615ULL, true},
      {"pair of surrogates", L"T:\\v\\C\\\xD83D\xDE00.png", 42, true},
      {"lone surrogate", L"T:\\v\\C\\bad\xD800name.txt", 7, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "kept\r\n";
    const std::string before = bytes;
    const std::wstring sizeLine = c.path + L"   " + std::to_wstring(c.size);
    ASSERT_EQ(AppendSizeLine(bytes, c.path, c.size), c.encodable);
    ASSERT_EQ(AppendListLine(bytes, c.path.data(), c.path.size()), c.encodable);
    if (!c.encodable) {
      EXPECT_EQ(bytes, before);  // nothing of a refused line is left
      continue;
    }
    std::string expected;
    ASSERT_EQ(EncodeTextLines({L"kept", sizeLine, c.path}, TEXT_ENCODING::Utf8, expected), 0u);
    EXPECT_EQ(bytes, expected);
  }
}

}  // namespace
