// The read-ahead pool on its own, and the snapshot run's threads (the
// earlier copies read ahead, the folder thread) on drives that answer
// slowly, stop answering or change while the run is paused: the run's
// thread never waits without pumping, a stop drops queued work, and an
// answer read before a pause is never used after it.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <type_traits>
#include <vector>

#include "engine/Earlierversionindex.h"
#include "engine/Enginehost.h"
#include "engine/Readaheadutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Snapshotrunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/engine/Snapshotdrivetest.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Testdatetime.h"

using namespace enginetest;

namespace {

// ---------------------------------------------------------------- the pool

// What the workers wrote for each item, and in which round of readings.
struct POOL_READS {
  explicit POOL_READS(size_t n) : value(n), round(n), reads(n) {
    for (size_t i = 0; i < n; ++i) {
      value[i] = 0;
      round[i] = 0;
      reads[i] = 0;
    }
  }
  std::vector<std::atomic<size_t>> value;
  std::vector<std::atomic<unsigned>> round;
  std::vector<std::atomic<unsigned>> reads;
  std::atomic<unsigned> now{1};  // the round a reading now belongs to
};

size_t Answer(size_t item) { return item * 3 + 1; }

TEST(ReadAheadPool, AnswersOnlyWhatAWorkerReadInTheCallersRound) {
  struct CASE {
    const char* name;
    std::vector<size_t> ends;  // the units
    enum { IN_ORDER, BACKWARDS, STOP_EARLY, RESUMED } order;
  };
  const std::vector<CASE> cases = {
      {"units of one", clReadAheadPool::EvenUnits(40, 1), CASE::IN_ORDER},
      {"units of 7, the last shorter", clReadAheadPool::EvenUnits(100, 7), CASE::IN_ORDER},
      {"uneven units", {1, 2, 50, 51, 300, 301, 302, 700}, CASE::IN_ORDER},
      {"many units of 64", clReadAheadPool::EvenUnits(64 * 40 + 5, 64), CASE::IN_ORDER},
      {"asked backwards", clReadAheadPool::EvenUnits(64 * 20, 64), CASE::BACKWARDS},
      {"stopped half way", clReadAheadPool::EvenUnits(64 * 20, 64), CASE::STOP_EARLY},
      {"resumed after the workers read", clReadAheadPool::EvenUnits(64 * 20, 64), CASE::RESUMED},
  };
  for (const CASE& c : cases)
    for (unsigned threads = 1; threads <= 4; ++threads) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(threads);
      const size_t n = c.ends.back();
      POOL_READS r(n);
      clReadAheadPool pool;
      ASSERT_TRUE(pool.Start(c.ends, threads, [&](size_t first, size_t end) {
        for (size_t i = first; i < end && !pool.Leaving(); ++i) {
          r.value[i] = Answer(i);
          r.round[i] = r.now.load();
          ++r.reads[i];
        }
      }));
      // Before any question the workers read the units near the start, and
      // no further than their lead.
      pool.WaitForWorkersForTests();
      for (size_t u = clReadAheadPool::kLeadUnits + threads + 1; u < c.ends.size(); ++u) {
        SCOPED_TRACE(u);
        EXPECT_EQ(r.reads[c.ends[u - 1]].load(), 0u);
      }
      if (c.order == CASE::RESUMED) {
        r.now = 2;
        pool.Pause();
        pool.Resume();
      }
      std::vector<size_t> order(n);
      for (size_t i = 0; i < n; ++i) order[i] = c.order == CASE::BACKWARDS ? n - 1 - i : i;
      size_t answered = 0;
      for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (c.order == CASE::STOP_EARLY && k == n / 2) pool.Stop();
        const bool took = pool.Take(i);
        if (c.order == CASE::STOP_EARLY && k >= n / 2) {
          EXPECT_FALSE(took) << i;
          continue;
        }
        if (!took) continue;
        ++answered;
        ASSERT_EQ(r.value[i].load(), Answer(i)) << i;
        // Never an answer of the round before the caller resumed.
        ASSERT_EQ(r.round[i].load(), r.now.load()) << i;
      }
      // Asked in order, the workers answer most; asked backwards or after a
      // resume, the answers they give are right (above) however many.
      if (c.order == CASE::IN_ORDER && c.ends.size() > 2 * (clReadAheadPool::kLeadUnits + 4)) {
        EXPECT_GT(answered, 0u);
      }
      pool.Stop();
      // Once stopped, every item is the caller's.
      for (size_t i = 0; i < n; i += 7) EXPECT_FALSE(pool.Take(i)) << i;
      // No item was read twice but across a resume.
      for (size_t i = 0; i < n; ++i) EXPECT_LE(r.reads[i].load(), c.order == CASE::RESUMED ? 2u : 1u) << i;
    }
}

// A caller going through its items in order wakes the sleeping workers once
// they have used half their lead, not at every unit it comes to (each wake
// costs the caller's thread calls it would rather spend on its own walk),
// and the workers still answer every unit before the caller comes to it.
TEST(ReadAheadPool, TheCallerWakesTheWorkersOncePerHalfTheirLead) {
  const size_t units = 40, per = 16;
  for (unsigned threads = 1; threads <= 3; ++threads) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<unsigned>> reads(units * per);
    for (auto& r : reads) r = 0;
    clReadAheadPool pool;
    ASSERT_TRUE(pool.Start(clReadAheadPool::EvenUnits(units * per, per), threads, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) ++reads[i];
    }));
    const unsigned before = clReadAheadPool::WakesForTests();
    for (size_t i = 0; i < units * per; ++i) {
      // The workers asleep whenever the caller comes to a unit.
      if (i % per == 0) pool.WaitForWorkersForTests();
      ASSERT_TRUE(pool.Take(i)) << i;
      EXPECT_EQ(reads[i].load(), 1u) << i;
    }
    const unsigned wakes = clReadAheadPool::WakesForTests() - before;
    EXPECT_GE(wakes, 1u);
    EXPECT_LE(wakes, units / (clReadAheadPool::kLeadUnits / 2) + 1);
  }
}

// A worker that does not come back from its read: the caller's wait calls
// the hook (the run's pump) all along, the hook may end the wait, and a stop
// waits pumping too.
TEST(ReadAheadPool, TheCallerPumpsWhileAWorkerIsBlocked) {
  for (const bool endWait : {false, true}) {
    SCOPED_TRACE(endWait ? "the hook ends the wait" : "the hook lets the worker go on");
    clFileHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> blocked{false};
    std::atomic<unsigned> hooks{0};
    clReadAheadPool pool;
    const auto hook = [&] {
      ++hooks;
      if (hooks >= 3) SetEvent(release.Get());
      return !endWait;
    };
    ASSERT_TRUE(pool.Start(
        {10, 20}, 1,
        [&](size_t first, size_t) {
          if (first != 0) return;
          blocked = true;
          WaitForSingleObject(release.Get(), 60000);
        },
        hook));
    while (!blocked) Sleep(1);
    // Unit 0 is in the worker's hand until the hook lets it go.
    EXPECT_EQ(pool.Take(0), !endWait);
    EXPECT_GE(hooks.load(), 1u);
    if (endWait) {
      // Still blocked until the third hook: the stop waits, pumping.
      pool.Stop();
      EXPECT_GE(hooks.load(), 3u);
    }
  }
}

TEST(ReadAheadPool, TheThresholdIsSetWhileItsObjectLives) {
  const size_t own = ReadAheadFrom();
  {
    const clReadAheadFromForTests outer(5);
    EXPECT_EQ(ReadAheadFrom(), 5u);
    {
      const clReadAheadFromForTests inner(~static_cast<size_t>(0));
      EXPECT_EQ(ReadAheadFrom(), ~static_cast<size_t>(0));
    }
    EXPECT_EQ(ReadAheadFrom(), 5u);
  }
  EXPECT_EQ(ReadAheadFrom(), own);
}

// The index's read-ahead points into its own copies: the index can be
// neither moved nor copied (a moved index would leave its workers reading
// copies that are gone), only cleared.
TEST(EarlierIndexShape, TheIndexIsNeverMovedOrCopied) {
  EXPECT_FALSE(std::is_move_assignable<EARLIER_VERSION_INDEX>::value);
  EXPECT_FALSE(std::is_move_constructible<EARLIER_VERSION_INDEX>::value);
  EXPECT_FALSE(std::is_copy_assignable<EARLIER_VERSION_INDEX>::value);
  EXPECT_FALSE(std::is_copy_constructible<EARLIER_VERSION_INDEX>::value);
}

// ---------------------------------------------------------------- runs

class RunThreadsTest : public SnapshotDriveTest {
 public:
  std::wstring Rel(int folder, int file) const {
    return L"docs\\d" + std::to_wstring(folder) + L"\\f" + std::to_wstring(file) + L".txt";
  }
  void MakeTree(int folders, int files) {
    for (int d = 0; d < folders; ++d)
      for (int f = 0; f < files; ++f)
        WriteSourceFile(S, Rel(d, f), Bytes(static_cast<size_t>(10 + (d * files + f) % 50), 'a'));
  }
  SNAPSHOT_RESULT Run(const SYSTEMTIME& start) {
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
    host_.Run.Run_Done_Bytes = 0;
    host_.Run.Run_Total_Bytes = ~0ULL;
    host_.Run.Stop_Flag = 0;
    host_.Run.Pause_Flag = 0;
    host_.Last_Run_File.clear();
    PLAN_SOURCE_LIST sources;
    AllocPlanSources(sources, 1);
    FillPlanSources({S + L"docs"}, sources);
    return BackupToNewVersion(host_, start, sources, T);
  }
  // The copy of rel in a version (the source drive's letter below it).
  std::wstring InVersion(const std::wstring& version, const std::wstring& rel) const {
    return version + L"\\" + std::wstring(1, S[0]) + L"\\" + rel;
  }
  // In the version of a tree of MakeTree(6, 40): the copy of d5\f39 deleted,
  // that of d5\f38 shortened (its time kept), the folder d4 deleted.
  void ChangeEarlierCopies(const std::wstring& version) {
    ASSERT_TRUE(DeleteFileW(Lp(InVersion(version, Rel(5, 39))).c_str()));
    const std::wstring shortened = InVersion(version, Rel(5, 38));
    const ULONGLONG time = WriteTime(shortened);
    ASSERT_TRUE(WriteTestFile(shortened, Bytes(3, 's')));
    ASSERT_TRUE(SetWriteTime(shortened, time));
    ASSERT_TRUE(DeletePathTree(nullptr, InVersion(version, L"docs\\d4")));
  }
  // The files ChangeEarlierCopies changed, which a run after it copies again.
  std::set<std::wstring> ChangedFiles() const {
    std::set<std::wstring> changed = {Rel(5, 38), Rel(5, 39)};
    for (int f = 0; f < 40; ++f) changed.insert(Rel(4, f));
    return changed;
  }
  // The version of a run over a tree of files holds a copy of exactly the
  // expected ones, and every pointer it wrote leads to a copy of its
  // source's size in the older version.
  void ExpectCopied(const std::wstring& version, const std::wstring& older, const std::set<std::wstring>& expected,
                    size_t files) {
    std::set<std::wstring> copied;
    for (const auto& file : TreeOf(version + L"\\" + std::wstring(1, S[0]))) copied.insert(file.first);
    EXPECT_EQ(copied, expected);
    std::vector<std::wstring> lines;
    ASSERT_EQ(LoadTextLines(GetRepeatListPath(version), lines), 0u);
    EXPECT_EQ(lines.size(), files - expected.size());
    for (const std::wstring& line : lines) {
      const std::wstring copy = T.substr(0, 3) + line;
      const std::wstring rel = copy.substr(InVersion(older, L"").size());
      SCOPED_TRACE(std::string(rel.begin(), rel.end()));
      WIN32_FILE_ATTRIBUTE_DATA a, s;
      ASSERT_TRUE(GetFileAttributesExW(Lp(copy).c_str(), GetFileExInfoStandard, &a));
      ASSERT_TRUE(GetFileAttributesExW(Lp(S + rel).c_str(), GetFileExInfoStandard, &s));
      EXPECT_EQ(a.nFileSizeLow, s.nFileSizeLow);
    }
  }
  // The day 2 run over the tree of version v1, whose pump hook changes the
  // earlier copies (and sets changed): it completes, copies exactly the
  // changed files again and points every other one to a copy of its size.
  void RunAfterTheChange(const std::wstring& v1, const bool& changed, size_t files) {
    const SNAPSHOT_RESULT second = Run(Day(2));
    host_.OnPump = nullptr;
    ASSERT_TRUE(changed);
    ASSERT_TRUE(second.Completed);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    ExpectCopied(second.Version_Folder, v1, ChangedFiles(), files);
  }
};

// Copies of the earlier version deleted, shortened (their time kept) and
// a whole folder of them deleted while the run is paused, after the
// workers read them: the run copies those files again, and every pointer it
// writes leads to a copy of the file's size.
TEST_F(RunThreadsTest, CopiesChangedWhileThePauseLastsAreReadAgain) {
  MakeTree(6, 40);
  const SNAPSHOT_RESULT first = Run(Day(1));
  ASSERT_TRUE(first.Completed);
  const std::wstring v1 = first.Version_Folder;
  const size_t copies = 240;

  clFaultyFileSystem fs;
  const clReadAheadFromForTests ahead(1);
  bool paused = false, changed = false;
  host_.OnPump = [&] {
    // Paused at the walk's first file, after the workers started.
    if (!paused && !host_.Last_Run_File.empty()) {
      paused = true;
      host_.Run.Pause_Flag = 1;
      return;
    }
    if (!paused || changed || !host_.Run.Pause_Flag) return;
    changed = true;
    // Workers that go on while the run is paused read every copy by now.
    const DWORD start = GetTickCount();
    while (fs.CallsNow("GetFileAttributesExW") < copies && GetTickCount() - start < 3000) Sleep(1);
    ChangeEarlierCopies(v1);
    host_.Run.Pause_Flag = 0;
  };
  ASSERT_NO_FATAL_FAILURE(RunAfterTheChange(v1, changed, copies));
}

// Every answer about an earlier copy read before a pause is read again
// after it: those the workers read ahead, those of a version a killed run
// left (walked once as the index is built) and those of an index walked
// whole because a version's lists are damaged; whether the run waited in
// the pause or the pause was set and cleared inside one of its pumps, as the
// cancel button's question does.
TEST_F(RunThreadsTest, EveryAnswerReadBeforeAPauseIsReadAgain) {
  enum EARLIER { LISTED, KILLED_RUN, DAMAGED_LISTS };
  struct CASE {
    const char* name;
    EARLIER earlier;
    bool insideOnePump;
  };
  const CASE cases[] = {
      {"listed copies, paused inside one pump", LISTED, true},
      {"a killed run's version, paused", KILLED_RUN, false},
      {"a killed run's version, paused inside one pump", KILLED_RUN, true},
      {"damaged lists, paused", DAMAGED_LISTS, false},
      {"damaged lists, paused inside one pump", DAMAGED_LISTS, true},
  };
  MakeTree(6, 40);
  const size_t copies = 240;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePathTree(nullptr, B);
    CreateFolderChain(B);
    const SNAPSHOT_RESULT first = Run(Day(1));
    ASSERT_TRUE(first.Completed);
    const std::wstring v1 = first.Version_Folder;
    if (c.earlier == KILLED_RUN) {
      ASSERT_TRUE(DeleteFileW(Lp(GetRecordPath(v1)).c_str()));
    }
    if (c.earlier == DAMAGED_LISTS) {
      std::string sizes;
      ASSERT_TRUE(ReadTestFile(GetOriginalSizePath(v1), sizes));
      ASSERT_TRUE(WriteTestFile(GetOriginalSizePath(v1), sizes + "not a size line\r\n"));
    }

    clFaultyFileSystem fs;
    const clReadAheadFromForTests ahead(1);
    bool paused = false, changed = false;
    host_.OnPump = [&] {
      if (changed) return;
      if (!paused && !host_.Last_Run_File.empty()) {
        // At the walk's first file: the workers read every listed copy.
        paused = true;
        const DWORD start = GetTickCount();
        while (c.earlier == LISTED && fs.CallsNow("GetFileAttributesExW") < copies && GetTickCount() - start < 20000)
          Sleep(1);
        host_.RunGate().SetPaused(true);
        if (!c.insideOnePump) return;
      }
      if (!host_.Run.Pause_Flag) return;
      changed = true;
      ChangeEarlierCopies(v1);
      host_.RunGate().SetPaused(false);
    };
    ASSERT_NO_FATAL_FAILURE(RunAfterTheChange(v1, changed, copies));
  }
}

// A no-change run copies one changed file per folder. The first copy is
// held until the workers have read the other folders' copies ahead: a copy
// that is only slow leaves those answers in place (every earlier copy is
// asked for once), while one that waits in a pause, during which copies of
// the last folder are deleted and shortened, has them read again and copied.
TEST_F(RunThreadsTest, OnlyACopyThatWaitedInAPauseHasTheCopiesReadAgain) {
  const int folders = 8, files = 64;
  const unsigned copies = folders * files;
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "a copy held in a pause" : "a slow copy");
    DeletePathTree(nullptr, B);
    DeletePathTree(nullptr, S + L"docs");
    CreateFolderChain(B);
    MakeTree(folders, files);
    const SNAPSHOT_RESULT first = Run(Day(1));
    ASSERT_TRUE(first.Completed);
    // The folders in the order the walk takes them (the lists' order).
    std::vector<std::wstring> order;
    {
      WIN32_FIND_DATAW d;
      HANDLE h = FindFirstFileW(Lp(S + L"docs\\*").c_str(), &d);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      do {
        if (d.cFileName[0] != L'.') order.push_back(d.cFileName);
      } while (FindNextFileW(h, &d));
      FindClose(h);
    }
    ASSERT_EQ(order.size(), static_cast<size_t>(folders));
    for (int d = 0; d < folders; ++d) {
      const std::wstring file = S + Rel(d, 0);
      const ULONGLONG later = WriteTime(file) + 600000000ULL;
      WriteSourceFile(S, Rel(d, 0), Bytes(77, 'c'));
      ASSERT_TRUE(SetWriteTime(file, later));
    }
    const std::wstring last = L"docs\\" + order.back() + L"\\";

    clFaultyFileSystem fs;
    const clReadAheadFromForTests ahead(1);
    std::atomic<bool> opened{false};
    bool held = false, changed = false;
    // Called under the table's lock, which the workers' calls need too: it
    // only notes that the first copy has begun.
    fs.OnOpen = [&](const std::wstring& path) {
      const std::wstring p = path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
      if (p.size() > 7 && BeginsWithPathNoCase(p, S) && p.compare(p.size() - 7, 7, L"\\f0.txt") == 0) opened = true;
    };
    host_.OnPump = [&] {
      if (opened && !held) {
        // The copy's first progress report: the workers read every folder's
        // copies but the first's (the run's own unit) ahead of the walk, and
        // one attribute query is the source's.
        held = true;
        const DWORD start = GetTickCount();
        while (fs.CallsNow("GetFileAttributesExW") < copies - files + 1 && GetTickCount() - start < 20000) Sleep(1);
        if (pause) host_.Run.Pause_Flag = 1;
        return;
      }
      if (!host_.Run.Pause_Flag || changed) return;
      changed = true;
      ASSERT_TRUE(DeleteFileW(Lp(InVersion(first.Version_Folder, last + L"f39.txt")).c_str()));
      const std::wstring shortened = InVersion(first.Version_Folder, last + L"f38.txt");
      const ULONGLONG time = WriteTime(shortened);
      ASSERT_TRUE(WriteTestFile(shortened, Bytes(3, 's')));
      ASSERT_TRUE(SetWriteTime(shortened, time));
      host_.Run.Pause_Flag = 0;
    };
    const SNAPSHOT_RESULT second = Run(Day(2));
    fs.OnOpen = nullptr;
    host_.OnPump = nullptr;
    ASSERT_TRUE(held);
    EXPECT_EQ(changed, pause);
    ASSERT_TRUE(second.Completed);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());

    std::set<std::wstring> expected;
    for (int d = 0; d < folders; ++d) expected.insert(Rel(d, 0));
    if (pause) expected.insert({last + L"f38.txt", last + L"f39.txt"});
    std::set<std::wstring> copied;
    for (const auto& file : TreeOf(second.Version_Folder + L"\\" + std::wstring(1, S[0]))) copied.insert(file.first);
    EXPECT_EQ(copied, expected);
    if (!pause) {
      EXPECT_LE(fs.CallsNow("GetFileAttributesExW"), copies + 1);
    }
  }
}

// The earlier copies' drive stops answering the workers: the run's thread,
// waiting for a unit a worker has in hand, pumps meanwhile, and a stop
// given then ends the run, pumping while the worker is still held.
TEST_F(RunThreadsTest, TheRunPumpsWhileAWorkerWaitsForTheDrive) {
  MakeTree(10, 64);
  const SNAPSHOT_RESULT first = Run(Day(1));
  ASSERT_TRUE(first.Completed);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped while held" : "released while held");
    clFaultyFileSystem fs;
    const clReadAheadFromForTests ahead(1);
    fs.HoldOtherThreads(first.Version_Folder, 20000);
    unsigned pumpsWhileHeld = 0;
    bool held = false;
    host_.OnPump = [&] {
      // At the walk's first file, before the run asked for any copy, the
      // workers are held on the first units.
      if (!held && !host_.Last_Run_File.empty()) held = fs.WaitUntilHeld(1, 20000);
      if (fs.Holding_Now == 0) return;
      ++pumpsWhileHeld;
      if (stop) host_.Run.Stop_Flag = 1;
      if (pumpsWhileHeld >= 3) fs.Release();
    };
    const SNAPSHOT_RESULT r = Run(Day(stop ? 3 : 2));
    host_.OnPump = nullptr;
    EXPECT_GE(pumpsWhileHeld, 3u);
    EXPECT_GE(fs.Held_Calls.load(), 1u);
    EXPECT_EQ(r.Stopped, stop);
    EXPECT_EQ(r.Completed, !stop);
    if (stop) {
      EXPECT_FALSE(Exists(r.Version_Folder));
    } else {
      EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 640u);
      EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
      // Nothing copied: every file recorded against the first version.
      EXPECT_TRUE(TreeOf(r.Version_Folder + L"\\" + std::wstring(1, S[0])).empty());
    }
  }
}

// The drive takes the folder thread's calls and does not answer: a copied
// file waits for its own folder alone (made by the run when the thread has
// not come to it), pumping while it waits; a stop drops the queued folders
// instead of making them before the version goes.
TEST_F(RunThreadsTest, AFileWaitsForItsOwnFolderAndAStopDropsTheQueue) {
  MakeTree(30, 2);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "a no-change run stopped" : "a first run");
    DeletePathTree(nullptr, B);
    CreateFolderChain(B);
    if (stop) {
      ASSERT_TRUE(Run(Day(1)).Completed);
    }
    clFaultyFileSystem fs;
    fs.HoldOtherThreads(B, 20000);
    unsigned pumpsWhileHeld = 0, made = 0;
    bool stopped = false, held = false;
    host_.OnPump = [&] {
      // Once the walk is at its first file, the folder thread is held on
      // the first folder it makes (it was asked for one by then).
      if (!held && !host_.Last_Run_File.empty()) held = fs.WaitUntilHeld(1, 20000);
      if (fs.Holding_Now == 0) return;
      ++pumpsWhileHeld;
      // The walk queued about 20 folders behind the one held.
      if (stop && !stopped && pumpsWhileHeld >= 45) {
        stopped = true;
        host_.Run.Stop_Flag = 1;
        made = fs.CallsNow("CreateDirectoryW");
      }
      if (pumpsWhileHeld >= (stop ? 48u : 3u)) fs.Release();
    };
    const SNAPSHOT_RESULT r = Run(Day(2));
    host_.OnPump = nullptr;
    EXPECT_GE(pumpsWhileHeld, 3u);
    EXPECT_EQ(r.Stopped, stop);
    if (stop) {
      ASSERT_TRUE(stopped);
      EXPECT_FALSE(Exists(r.Version_Folder));
      // The folder in hand at the most, none of those queued.
      EXPECT_LE(fs.CallsNow("CreateDirectoryW") - made, 2u);
    } else {
      ASSERT_TRUE(r.Completed);
      EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
      EXPECT_EQ(TreeOf(r.Version_Folder + L"\\" + std::wstring(1, S[0])).size(), 60u);
    }
  }
}

// A stop while the run waits for its folder thread at the end (the drive
// holds the thread's calls) is a stop like any other: the version goes,
// rather than stay, marked complete, without the folders still queued.
TEST_F(RunThreadsTest, AStopWhileTheFolderThreadEndsIsAStop) {
  MakeTree(30, 1);
  const SNAPSHOT_RESULT first = Run(Day(1));
  ASSERT_TRUE(first.Completed);
  // No workers: the only calls of another thread on the target are the
  // folder thread's.
  const clReadAheadFromForTests ahead(~static_cast<size_t>(0));
  clFaultyFileSystem fs;
  fs.HoldOtherThreads(T, 20000);
  bool stopped = false;
  host_.OnPump = [&] {
    // Every file is recorded (nothing changed, nothing copied): the run
    // waits for the folder thread, held on the first folder it makes.
    if (stopped || host_.Run.Run_Copied_StringList.size() < 30 || fs.Holding_Now == 0) return;
    stopped = true;
    host_.Run.Stop_Flag = 1;
    fs.Release();
  };
  const SNAPSHOT_RESULT second = Run(Day(2));
  host_.OnPump = nullptr;
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(second.Stopped);
  EXPECT_FALSE(second.Completed);
  EXPECT_FALSE(Exists(second.Version_Folder));
  // The earlier version is untouched, complete with every file.
  EXPECT_TRUE(Exists(GetRecordPath(first.Version_Folder)));
  EXPECT_EQ(TreeOf(InVersion(first.Version_Folder, L"docs")).size(), 30u);
}

// A stop while the run builds its index of earlier copies starts no worker.
TEST_F(RunThreadsTest, AStopDuringTheIndexBuildStartsNoWorkers) {
  MakeTree(4, 30);
  const SNAPSHOT_RESULT first = Run(Day(1));
  ASSERT_TRUE(first.Completed);
  const clReadAheadFromForTests ahead(1);
  std::wstring newest;
  {
    // Without a stop, this run reads ahead.
    const unsigned before = clReadAheadPool::StartedForTests();
    const SNAPSHOT_RESULT second = Run(Day(2));
    ASSERT_TRUE(second.Completed);
    EXPECT_EQ(clReadAheadPool::StartedForTests(), before + 1);
    newest = second.Version_Folder;
  }
  clFaultyFileSystem fs;
  std::wstring repeatList = GetRepeatListPath(newest);
  CharUpperBuffW(&repeatList[0], static_cast<DWORD>(repeatList.size()));
  // Stopped as the index reads the newest version's repeat list.
  fs.OnOpen = [&](const std::wstring& path) {
    std::wstring p = path;
    CharUpperBuffW(&p[0], static_cast<DWORD>(p.size()));
    if (p.size() >= repeatList.size() && p.compare(p.size() - repeatList.size(), repeatList.size(), repeatList) == 0)
      host_.Run.Stop_Flag = 1;
  };
  const unsigned before = clReadAheadPool::StartedForTests();
  host_.Run.Run_Copied_StringList.clear();
  host_.Run.Run_Failed_StringList.clear();
  PLAN_SOURCE_LIST sources;
  AllocPlanSources(sources, 1);
  FillPlanSources({S + L"docs"}, sources);
  host_.Run.Stop_Flag = 0;
  const SNAPSHOT_RESULT r = BackupToNewVersion(host_, Day(3), sources, T);
  fs.OnOpen = nullptr;
  EXPECT_TRUE(r.Stopped);
  EXPECT_FALSE(Exists(r.Version_Folder));
  EXPECT_EQ(clReadAheadPool::StartedForTests(), before);
}

// The temporary lists of a run killed while it wrote them are no backed-up
// files: browsing the version does not list them, restoring it does not
// restore them, and the next run on the drive removes them (and nothing
// else of that shape).
TEST_F(RunThreadsTest, TemporaryListsOfAKilledRunPassForNoFiles) {
  MakeTree(2, 3);
  const SNAPSHOT_RESULT first = Run(Day(1));
  ASSERT_TRUE(first.Completed);
  const std::wstring v1 = first.Version_Folder;
  // What a run killed before its lists took their names leaves.
  const std::vector<std::wstring> dead = {L"OriSize.ini.~1A2B3C4D.tmp", L"FileList_Repeat.ini.~0000ABCD.tmp",
                                          L"Record.ini.~12345678.tmp"};
  for (const std::wstring& name : dead) ASSERT_TRUE(WriteTestFile(v1 + L"\\" + name, std::string("C:\\x   5\r\n")));
  ASSERT_TRUE(DeleteFileW(GetRecordPath(v1).c_str()));
  // Of the same shape but no list's: the user's files.
  const std::wstring own = v1 + L"\\notes.txt.~12345678.tmp";
  const std::wstring deep = InVersion(v1, L"docs\\d0\\OriSize.ini.~12345678.tmp");
  ASSERT_TRUE(WriteTestFile(own, std::string("mine")));
  ASSERT_TRUE(WriteTestFile(deep, std::string("mine too")));

  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(v1, B, rows);
  std::set<std::wstring> captions;
  for (const BROWSE_ROW& row : rows) captions.insert(row.Caption);
  for (const std::wstring& name : dead) EXPECT_EQ(captions.count(name), 0u) << std::string(name.begin(), name.end());
  EXPECT_EQ(captions.count(L"notes.txt.~12345678.tmp"), 1u);

  TempFolder out;
  host_.Run.Run_Failed_StringList.clear();
  EXPECT_TRUE(RestoreVersion(host_, {v1}, B, out.Path(), RESTORE_KIND_DRAG_OUT));
  std::set<std::wstring> restored;
  for (const auto& file : TreeOf(out.Path())) restored.insert(GetLastPathComponent(file.first));
  for (const std::wstring& name : dead) EXPECT_EQ(restored.count(name), 0u) << std::string(name.begin(), name.end());
  EXPECT_EQ(restored.count(L"notes.txt.~12345678.tmp"), 1u);
  EXPECT_EQ(restored.count(L"OriSize.ini.~12345678.tmp"), 1u);

  ASSERT_TRUE(Run(Day(2)).Completed);
  for (const std::wstring& name : dead)
    EXPECT_FALSE(Exists(v1 + L"\\" + name)) << std::string(name.begin(), name.end());
  EXPECT_TRUE(Exists(own));
  EXPECT_TRUE(Exists(deep));
}

}  // namespace
