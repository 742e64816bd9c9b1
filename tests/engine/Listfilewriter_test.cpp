// A list written while a run builds it: the file holds exactly the bytes
// appended, takes its name only when finished, and a list that failed or was
// given up leaves nothing beside it.
#include <gtest/gtest.h>

#include <string>

#include "engine/Snapshotlistutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

enum class END { FINISH, WRITES_FAIL_AFTER_FIRST_CHUNK, ABANDON };

struct WRITER_CASE {
  const char* name;
  size_t lines;
  bool oldReadOnlyFile;  // a file of the list's name is there before
  END end;
  DWORD error;  // what Finish answers
};

const WRITER_CASE kWriterCases[] = {
    {"one short list", 3, false, END::FINISH, 0},
    {"many chunks", 6000, false, END::FINISH, 0},
    {"an old read-only file is replaced", 6000, true, END::FINISH, 0},
    {"writes fail once a chunk is out", 6000, false, END::WRITES_FAIL_AFTER_FIRST_CHUNK, ERROR_DISK_FULL},
    {"given up", 6000, false, END::ABANDON, 0},
};

TEST(ListFileWriter, HoldsTheBytesAppendedOrLeavesNothing) {
  for (const WRITER_CASE& c : kWriterCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::wstring path = folder.Sub(L"OriSize.ini");
    const std::string old = "old list\r\n";
    if (c.oldReadOnlyFile) {
      ASSERT_TRUE(WriteTestFile(path, old));
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    clFaultyFileSystem fs;
    clListFileWriter writer;
    writer.Open(path);
    std::string expected;
    bool failing = false;
    for (size_t i = 0; i < c.lines; ++i) {
      const std::string line = "T:\\Backup\\20240101_000000\\C\\docs\\file number " + std::to_string(i) + "   " +
                               std::to_string(i * 7919) + "\r\n";
      writer.Bytes() += line;
      expected += line;
      const size_t writesBefore = fs.CallsOf("WriteFile");
      writer.Written();
      if (c.end == END::WRITES_FAIL_AFTER_FIRST_CHUNK && !failing && fs.CallsOf("WriteFile") > writesBefore) {
        fs.FailWrites(folder.Path(), ERROR_DISK_FULL);
        failing = true;
      }
      // Only a chunk at a time waits in memory.
      ASSERT_LT(writer.Bytes().size(), clListFileWriter::kChunkBytes + line.size());
    }
    // Nothing carries the list's name before it is finished.
    if (!c.oldReadOnlyFile) EXPECT_FALSE(Exists(path));
    if (c.end == END::ABANDON) {
      writer.Abandon();
    } else {
      EXPECT_EQ(writer.Finish(), c.error);
    }
    fs.Clear();
    if (c.end == END::FINISH) {
      std::string written;
      ASSERT_TRUE(ReadTestFile(path, written));
      EXPECT_EQ(written, expected);
      EXPECT_EQ(ListTestFolder(folder.Path()), std::vector<std::wstring>{L"OriSize.ini"});
    } else {
      EXPECT_TRUE(ListTestFolder(folder.Path()).empty());
    }
  }
}

// A list whose temporary file cannot be made fails when it is finished, and
// leaves nothing.
TEST(ListFileWriter, AListThatCannotBeStartedFailsAtItsEnd) {
  TempFolder folder;
  clFaultyFileSystem fs;
  fs.Vanish(folder.Path(), ERROR_NOT_READY);
  clListFileWriter writer;
  writer.Open(folder.Sub(L"FileList_Repeat.ini"));
  writer.Bytes() += "line\r\n";
  writer.Written();
  EXPECT_EQ(writer.Finish(), static_cast<DWORD>(ERROR_NOT_READY));
  fs.Clear();
  EXPECT_TRUE(ListTestFolder(folder.Path()).empty());
}

}  // namespace
