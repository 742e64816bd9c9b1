// The index of earlier copies read from the versions' lists against the one
// a walk of every earlier version gives: for each shape of the drive, every
// file of the next run must be recorded against the same copy (or copied)
// by both, and the run itself must write what the walk's answers say.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/Earlierversionindex.h"
#include "engine/Enginehost.h"
#include "engine/Folderwalkutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Strutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Allocationprobe.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/engine/Snapshotdrivetest.h"
#include "tests/support/Testdatetime.h"

using namespace enginetest;

namespace {

// Each case builds versions through real backup runs of the fixture's source folder S into store
// T; B is the backup data folder that holds the versions.
class EarlierIndexTest : public SnapshotDriveTest {
 public:
  // New content and a last-write time a minute on.
  void Change(const std::wstring& rel, const std::string& text) {
    // FILETIME counts 100 ns, so 600,000,000 is 60 s. The time is read before the write, since the
    // write itself moves it.
    const ULONGLONG later = WriteTime(S + rel) + 600000000ULL;
    Write(rel, text);
    ASSERT_TRUE(SetWriteTime(S + rel, later));
  }

  PLAN_SOURCE_LIST Sources(const std::vector<std::wstring>& folders) {
    std::vector<std::wstring> lines;
    for (const std::wstring& f : folders) lines.push_back(S + f);
    PLAN_SOURCE_LIST list;
    // The list is sized for every folder before it is filled.
    AllocPlanSources(list, lines.size());
    FillPlanSources(lines, list);
    return list;
  }

  // Runs a backup of the folders stamped on the given day and returns its version folder. The run
  // must complete with no failed files.
  std::wstring Run(const std::vector<std::wstring>& folders, int day) {
    host_.Run.Run_Failed_StringList.clear();
    host_.Run.Run_Total_Bytes = ~0ULL;
    const SNAPSHOT_RESULT r = BackupToNewVersion(host_, SystemTimeOf(2024, 3, day, 9, 0, 0), Sources(folders), T);
    EXPECT_TRUE(r.Completed);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    return r.Version_Folder;
  }

  // The folder a run on that day creates below B, named by its timestamp, so a test can name a
  // version before or after it exists.
  std::wstring V(int day) { return B + L"\\" + FormatTimestampFolderName(SystemTimeOf(2024, 3, day, 9, 0, 0)); }
};

// A file of the next run: its source path, its path relative to a version,
// its size and time, in the order the run walks them.
struct RUN_FILE {
  std::wstring Source;
  std::wstring Relative;
  ULONGLONG Size;
  FILETIME Last_Write;
};

// Lists the files a run of these sources would meet, in walk order. Hidden or system entries are
// skipped, so a hidden folder is never entered.
std::vector<RUN_FILE> FilesOfRun(const PLAN_SOURCE_LIST& sources) {
  std::vector<RUN_FILE> files;
  for (DWORD i = 0; i < sources.Count; ++i) {
    clFolderWalk walk;
    walk.Enter(sources.Full_Paths[i], sources.Store_Forms[i]);
    while (true) {
      const clFolderWalk::Event e = walk.Next();
      if (e == clFolderWalk::END) break;
      if (e != clFolderWalk::ENTRY) continue;
      if (walk.Data().dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
      if (walk.IsFolder()) {
        walk.Descend();
        continue;
      }
      // Path is the file's source path; Target is its path relative to a version.
      files.push_back(RUN_FILE{walk.Path(), walk.Target(), walk.Size(), walk.Data().ftLastWriteTime});
    }
  }
  return files;
}

// Copies still UNREAD came from lists and were not yet looked up on disk. A walked index has none,
// so a nonzero count shows the index was read from lists.
size_t UnreadCopies(EARLIER_VERSION_INDEX& index) {
  size_t n = 0;
  for (uint32_t i = 0; i < index.Copies.Size(); ++i) n += index.Copies.Copy(i).State == EARLIER_COPY_UNREAD ? 1 : 0;
  return n;
}

// These helpers check their own success with gtest and return an empty result on failure.
std::vector<std::wstring> ReadLines(const std::wstring& path) {
  std::vector<std::wstring> lines;
  EXPECT_EQ(LoadTextLines(path, lines, TEXT_ENCODING::Utf8), 0u);
  return lines;
}

std::string ReadTestFileText(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(ReadTestFile(path, bytes));
  return bytes;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string bytes;
  EXPECT_TRUE(WideToUtf8Checked(text, bytes));
  return bytes;
}

// An ASSERT here returns only from this helper; the caller's HasFatalFailure check is what stops
// the case.
void WriteLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  ASSERT_EQ(SaveTextLines(path, lines, TEXT_ENCODING::Utf8), 0u);
}

TEST_F(EarlierIndexTest, ListsGiveTheSameCopiesAsAWalkOfEveryVersion) {
  struct CASE {
    const char* name;
    std::vector<std::wstring> runSources;
    // When false, the lists are refused and the index must fall back to a walk.
    bool fromLists;  // the index is read from lists, not walked
    std::function<void(EarlierIndexTest&)> make;
  };
  const std::vector<std::wstring> docs = {L"docs"};
  // Twenty files in one folder, two in sub, one at the top, and a user file in sub that shares a
  // version record's name.
  const auto baseTree = [](EarlierIndexTest& t) {
    for (int i = 0; i < 20; ++i) t.Write(L"docs\\many\\f" + std::to_wstring(i) + L".txt", "file " + std::to_string(i));
    t.Write(L"docs\\a.txt", "alpha");
    t.Write(L"docs\\sub\\b.txt", "bravo");
    t.Write(L"docs\\sub\\c.txt", "charlie");
    t.Write(L"docs\\sub\\Record.ini", "a file of the user's");
  };
  const std::vector<CASE> cases = {
      {"several versions", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         t.Change(L"docs\\a.txt", "alpha two");
         t.Change(L"docs\\many\\f3.txt", "three again");
         t.Run(docs, 2);
         t.Change(L"docs\\sub\\b.txt", "bravo two");
         t.Run(docs, 3);
         // Written after the last run, so it has no earlier copy and the next run must copy it.
         t.Write(L"docs\\new.txt", "new");
       }},
      {"a file changed since", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         t.Run(docs, 2);
         t.Change(L"docs\\sub\\c.txt", "charlie changed");
         // Changed after two runs, so neither file has an earlier copy with its new size and time.
         t.Change(L"docs\\many\\f7.txt", "seven changed");
       }},
      {"newest version without its record", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         t.Change(L"docs\\a.txt", "alpha two");
         const std::wstring v2 = t.Run(docs, 2);
         ASSERT_TRUE(DeleteFileW(GetRecordPath(v2).c_str()));  // a run that never completed
       }},
      {"newest version without its size list", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         ASSERT_TRUE(DeleteFileW(GetOriginalSizePath(v2).c_str()));
       }},
      {"damaged repeat list", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         std::vector<std::wstring> lines = ReadLines(GetRepeatListPath(v2));
         ASSERT_FALSE(lines.empty());
         // Cuts the first repeat line in half so it no longer parses.
         lines[0] = lines[0].substr(0, lines[0].size() / 2);
         WriteLines(GetRepeatListPath(v2), lines);
       }},
      {"pointer into a newer version", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         std::vector<std::wstring> lines = ReadLines(GetRepeatListPath(v2));
         ASSERT_FALSE(lines.empty());
         const std::wstring stamp = GetLastPathComponent(v2);
         // Replaces the first version's stamp in the line with v2's own, so the line points into
         // the list's own version instead of an earlier one.
         lines[0].replace(lines[0].find(GetLastPathComponent(t.V(1))), stamp.size(), stamp);
         WriteLines(GetRepeatListPath(v2), lines);
       }},
      {"damaged size line", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         std::vector<std::wstring> lines = ReadLines(GetOriginalSizePath(v2));
         // A line without a size.
         lines.push_back(L"no size here");
         WriteLines(GetOriginalSizePath(v2), lines);
       }},
      {"pointer into a deleted version", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         t.Change(L"docs\\a.txt", "alpha two");
         t.Run(docs, 2);
         t.Run(docs, 3);
         // Versions 2 and 3 still point at copies in version 1, which is now deleted.
         ASSERT_TRUE(DeletePathTree(nullptr, t.V(1)));
       }},
      {"hidden versions and a hidden copy", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         const std::wstring v1 = t.Run(docs, 1);
         t.Change(L"docs\\a.txt", "alpha two");
         const std::wstring v2 = t.Run(docs, 2);
         // Hides both version folders and one stored copy; the indexes read from lists and from
         // the walk must still agree.
         for (const std::wstring& v : {v1, v2}) ASSERT_TRUE(SetFileAttributesW(v.c_str(), FILE_ATTRIBUTE_HIDDEN));
         const std::wstring copy = v1 + L"\\" + std::wstring(1, t.S[0]) + L"\\docs\\sub\\b.txt";
         ASSERT_TRUE(SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_HIDDEN));
       }},
      {"a copy deleted from its version", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         const std::wstring v1 = t.Run(docs, 1);
         t.Run(docs, 2);
         // Removes one stored copy from version 1; both indexes must give the same answer for that
         // file.
         ASSERT_TRUE(DeleteFileW((v1 + L"\\" + std::wstring(1, t.S[0]) + L"\\docs\\many\\f5.txt").c_str()));
       }},
      {"another plan's versions between",
       {L"docs", L"pics"},
       true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Write(L"pics\\p.jpg", "picture");
         t.Write(L"other\\o.txt", "other plan");
         t.Run(docs, 1);
         // Versions of other sources lie between the docs version and the next run.
         t.Run({L"pics"}, 2);
         t.Run({L"other"}, 3);
         t.Change(L"pics\\p.jpg", "picture two");
       }},
      {"a size list whose last line has no break", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         std::string bytes = ReadTestFileText(GetOriginalSizePath(v2));
         ASSERT_GT(bytes.size(), 2u);
         // Drops the last two bytes so the last line has no break.
         bytes.resize(bytes.size() - 2);
         ASSERT_TRUE(WriteTestFile(GetOriginalSizePath(v2), bytes));
       }},
      {"a repeat list with a mark", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         // Prefixes the UTF-8 byte order mark to the repeat list.
         const std::string bytes = "\xEF\xBB\xBF" + ReadTestFileText(GetRepeatListPath(v2));
         ASSERT_TRUE(WriteTestFile(GetRepeatListPath(v2), bytes));
       }},
      {"a size line longer than any path", docs, false,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         t.Run(docs, 1);
         const std::wstring v2 = t.Run(docs, 2);
         std::vector<std::wstring> lines = ReadLines(GetOriginalSizePath(v2));
         // A line of 40,000 wide characters, longer than any path.
         lines.push_back(v2 + L"\\" + std::wstring(1, t.S[0]) + L"\\docs\\" + std::wstring(40000, L'\u4e2d') + L"   5");
         WriteLines(GetOriginalSizePath(v2), lines);
       }},
      {"an earlier version of a folder inside the source", docs, true,
       [&](EarlierIndexTest& t) {
         baseTree(t);
         // Earlier versions cover only two subfolders of docs, so earlier copies exist for part of
         // the next run's source.
         t.Run({L"docs\\sub"}, 1);
         t.Run({L"docs\\many"}, 2);
       }},
  };

  // Each case with the copies read by the run in turn, and read ahead on a
  // thread of their own as a run of many copies reads them.
  for (const bool readAhead : {false, true})
    for (const CASE& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(readAhead ? "read ahead" : "read in turn");
      // A setting held for this case's scope: 1 in the read-ahead pass, 0 otherwise.
      const clReadAheadFromForTests from(readAhead ? 1 : 0);
      // Each case starts from an empty store and fresh source folders, so earlier cases leave
      // nothing behind; B is then created again.
      DeletePathTree(nullptr, GetStoreFolder(T, false));
      DeletePathTree(nullptr, S + L"docs");
      DeletePathTree(nullptr, S + L"pics");
      DeletePathTree(nullptr, S + L"other");
      B = GetBackupDataFolder(T, true);
      c.make(*this);
      // Ends the whole test on a fatal failure inside make, including a failed ASSERT in a helper.
      if (HasFatalFailure()) return;
      const PLAN_SOURCE_LIST sources = Sources(c.runSources);
      // The run made below for day 20 must create exactly this folder.
      const std::wstring next = V(20);

      EARLIER_VERSION_INDEX walked, listed;
      // walked reads every earlier version on disk; listed is built from the versions' lists for
      // these sources.
      GatherEarlierVersionFiles(host_, walked, B, next);
      BuildEarlierVersionIndex(host_, listed, B, next, sources);
      EXPECT_EQ(UnreadCopies(listed) > 0, c.fromLists);
      StartEarlierReadAhead(host_, listed);
      // Read-ahead starts only for an index read from lists, and only in the read-ahead pass.
      EXPECT_EQ(listed.Read_Ahead != nullptr, readAhead && c.fromLists);
      std::vector<std::wstring> byWalk, byLists;
      std::vector<std::wstring> copied;
      for (const RUN_FILE& f : FilesOfRun(sources)) {
        // Each answer appends to its own repeat list. For every file both indexes must find or
        // both must miss, and the two lists must end equal.
        const bool w = FindInEarlierVersions(walked, byWalk, f.Relative, f.Size, f.Last_Write);
        const bool l = FindInEarlierVersions(listed, byLists, f.Relative, f.Size, f.Last_Write);
        EXPECT_EQ(w, l) << std::string(f.Relative.begin(), f.Relative.end());
        // A file with no earlier copy is one the run must copy into the new version.
        if (!w) copied.push_back(f.Relative);
      }
      EXPECT_EQ(byLists, byWalk);

      // The run writes what the walk's answers say, in its walk order.
      EXPECT_EQ(Run(c.runSources, 20), next);
      // The run's repeat list must hold exactly the walk's entries, in walk order.
      EXPECT_EQ(ReadLines(GetRepeatListPath(next)), byWalk);
      std::vector<std::wstring> inVersion;
      for (const std::wstring& rel : copied) inVersion.push_back(rel);
      // Besides the copied files, a version holds its three list files; sorting puts them in the
      // same order as the set below.
      for (const wchar_t* name : {L"OriSize.ini", L"FileList_Repeat.ini", L"Record.ini"}) inVersion.push_back(name);
      std::sort(inVersion.begin(), inVersion.end());
      const std::set<std::wstring> files = ListTestFilesBelow(next);
      EXPECT_EQ(std::vector<std::wstring>(files.begin(), files.end()), inVersion);
    }
}

// A version's lists are read a chunk and a line at a time: however large a
// list on the drive, the reader never holds it whole, and a line longer than
// any path refuses the list before it is read on.
TEST_F(EarlierIndexTest, ListsAreReadWithoutHoldingThemWhole) {
  const std::wstring v = V(1);
  ASSERT_TRUE(CreateDirectoryW(v.c_str(), nullptr));
  // The limit on any single allocation while a list is read: a quarter of the 4 MB lists.
  const size_t kBound = 1024 * 1024;
  std::string sound;  // a thousand files of long paths, about 4 MB
  for (int i = 0; i < 1000; ++i)
    sound +=
        WideToUtf8(v + L"\\" + std::wstring(1, S[0]) + L"\\docs\\" + std::wstring(4000, L'x') + std::to_wstring(i)) +
        "   " + std::to_string(i) + "\r\n";
  // 4 MB with no line break; the reader must refuse it without holding it whole.
  const std::string unbroken(4 * 1024 * 1024, 'y');  // one line that never ends
  struct CASE {
    const char* name;
    const std::string* sizeList;
    bool read;
    size_t copies;
  };
  for (const CASE& c : {CASE{"many long lines", &sound, true, 1000}, CASE{"a line without end", &unbroken, false, 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTestFile(GetOriginalSizePath(v), *c.sizeList));
    // The repeat list is empty, so only the size list is read.
    ASSERT_TRUE(WriteTestFile(GetRepeatListPath(v), std::string()));
    std::vector<std::wstring> copies;
    // Armed only around the read, so the fixture's own allocations are not counted.
    ArmAllocationProbe();
    const bool read = ReadVersionListEntries(B, v, {GetLastPathComponent(v)}, copies);
    const size_t largest = DisarmAllocationProbe();
    EXPECT_EQ(read, c.read);
    if (read) {
      // One copy for each size line.
      EXPECT_EQ(copies.size(), c.copies);
    }
    // This also holds for the refused list: the reader must give it up before any buffer grows
    // past the bound.
    EXPECT_LT(largest, kBound);
  }
}

// The read-ahead workers answer each copy as the run would read it itself;
// the copies of a folder the run came to before any worker did are left to
// the run, and so is a copy asked for once they were stopped.
TEST_F(EarlierIndexTest, ReadAheadAnswersAsTheRunReadsOrLeavesTheCopyToIt) {
  // Forty files in many, of sizes 0 to 39, and 1200 one-byte files spread 30 to a folder over
  // set0..set39.
  for (int i = 0; i < 40; ++i) Write(L"docs\\many\\f" + std::to_wstring(i) + L".txt", std::string(i, 'm'));
  for (int i = 0; i < 1200; ++i)
    Write(L"docs\\set" + std::to_wstring(i % 40) + L"\\f" + std::to_wstring(i) + L".txt", "l");
  const std::wstring v1 = Run({L"docs"}, 1);
  Change(L"docs\\set3\\f3.txt", "changed");
  Run({L"docs"}, 2);
  // Gone from its version: both readers find no copy.
  ASSERT_TRUE(DeleteFileW((v1 + L"\\" + std::wstring(1, S[0]) + L"\\docs\\many\\f7.txt").c_str()));

  EARLIER_VERSION_INDEX index;
  BuildEarlierVersionIndex(host_, index, B, V(3), Sources({L"docs"}));
  const clEarlierCopyStore& store = index.Copies;
  ASSERT_GT(store.Size(), 1200u);
  // Answers from reading in turn, indexed like the store; only unread copies get one.
  std::vector<std::pair<bool, EARLIER_FILE_DATA>> inTurn(store.Size());
  {
    std::unordered_map<uint64_t, EARLIER_FOLDER> folders;
    // Every folder's unread count is tallied before any read, so each EARLIER_FOLDER starts with
    // its full count.
    for (uint32_t i = 0; i < store.Size(); ++i)
      if (store.Copy(i).State == EARLIER_COPY_UNREAD) ++folders[EarlierFolderKey(store.Copy(i))].Unread;
    std::wstring path;
    for (uint32_t i = 0; i < store.Size(); ++i)
      if (store.Copy(i).State == EARLIER_COPY_UNREAD)
        inTurn[i].first =
            ReadEarlierCopyData(store, store.Copy(i), folders[EarlierFolderKey(store.Copy(i))], path, inTurn[i].second);
  }

  size_t gone = 0;
  // The deleted f7 copy must be the only unread copy that is not found.
  for (uint32_t i = 0; i < store.Size(); ++i) gone += store.Copy(i).State == EARLIER_COPY_UNREAD && !inTurn[i].first;
  EXPECT_EQ(gone, 1u);

  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    clEarlierCopyReadAhead ahead;
    ASSERT_TRUE(ahead.Start(store, threads));
    // The highest index still UNREAD.
    uint32_t last = static_cast<uint32_t>(store.Size() - 1);
    while (store.Copy(last).State != EARLIER_COPY_UNREAD) --last;
    bool found = false;
    EARLIER_FILE_DATA data;
    // Asked for first, the last unit is mostly not yet taken by a worker and
    // becomes the run's; when a worker was quicker, its answer is the run's.
    const bool tookLast = ahead.Take(last, found, data);
    if (tookLast) {
      EXPECT_EQ(found, inTurn[last].first);
    }
    ahead.WaitForWorkersForTests();
    // A unit of copies is the run's own as a whole or not at all; the
    // workers answer every other copy as the run reads it.
    size_t answered = 0;
    // Copies are handed out in units of kUnitCopies consecutive indexes; this is the unit that
    // holds last.
    const size_t runOfLast = last / clEarlierCopyReadAhead::kUnitCopies;
    std::map<size_t, bool> runTaken;
    for (uint32_t i = 0; i < store.Size(); ++i) {
      const size_t run = i / clEarlierCopyReadAhead::kUnitCopies;
      if (store.Copy(i).State != EARLIER_COPY_UNREAD) continue;
      SCOPED_TRACE(i);
      const bool took = ahead.Take(i, found, data);
      // The first Take in a unit records its result, and every later copy of that unit must give
      // the same one.
      const auto known = runTaken.emplace(run, took);
      EXPECT_EQ(known.first->second, took);
      if (run == runOfLast) {
        EXPECT_EQ(took, tookLast);
      }
      if (run != runOfLast) {
        // Every unit the run did not ask for before the wait must have been read by the workers.
        EXPECT_TRUE(took);
      }
      if (!took) continue;
      ++answered;
      // A worker's answer must equal the in-turn read: found, size, attributes and write time.
      EXPECT_EQ(found, inTurn[i].first);
      if (!found) continue;
      EXPECT_EQ(data.Size, inTurn[i].second.Size);
      EXPECT_EQ(data.Attributes, inTurn[i].second.Attributes);
      EXPECT_EQ(CompareFileTime(&data.Last_Write, &inTurn[i].second.Last_Write), 0);
    }
    // Workers must have answered most of the more than 1200 copies.
    EXPECT_GT(answered, 1000u);
    ahead.Stop();
    // After Stop no copy is answered, so the run must read it itself.
    EXPECT_FALSE(ahead.Take(0, found, data));
  }
}

}  // namespace
