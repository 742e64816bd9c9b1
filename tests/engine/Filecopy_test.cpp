// One-file copy: contents, times, attributes, long paths, failures, and the
// run switches acting through the progress steps.
#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempdrive.h"

using namespace enginetest;

namespace {

// Use_Progress follows whether a host is given, so a request built without a host copies without
// any progress steps.
COPY_FILE_REQUEST Request(const std::wstring& s, const std::wstring& t, clEngineHost* host = nullptr) {
  COPY_FILE_REQUEST r;
  r.Source = s;
  r.Target = t;
  r.Host = host;
  r.Use_Progress = host != nullptr;
  return r;
}

}  // namespace

TEST(CopyOneFile, PlainCopyOverSizesKeepsBytesAndTimeAndCountsProgress) {
  // The sizes are empty, one byte, just below, at and just above 65536, and over three megabytes.
  // Each size seeds its own noise, so no two files match.
  const size_t sizes[] = {0, 1, 65535, 65536, 65537, 3 * 1024 * 1024 + 17};
  for (size_t size : sizes) {
    TempFolder dir;
    const Bytes data = NoiseBytes(size, static_cast<unsigned>(size));
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), data));
    const ULONGLONG stamp = 132000000000000000ULL;  // 2019
    ASSERT_TRUE(SetWriteTime(dir.Sub(L"src.bin"), stamp));
    clHeadlessEngineHost host;
    // The total is far above any size, so the clamp to the total never lowers the expected counts.
    host.Run.Run_Total_Bytes = 1ULL << 40;
    host.Run.Run_Done_Bytes = 1000;  // earlier files of the run
    // The expectation below is File_Done_Bytes == size, not 77 + size, so the copy must restart
    // the per-file count at zero.
    host.Run.File_Done_Bytes = 77;   // left over from the previous file
    COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
    ASSERT_TRUE(CopyOneFile(r)) << size << " error " << r.Error;
    EXPECT_EQ(r.Error, 0u);
    Bytes back;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.bin"), back));
    EXPECT_TRUE(back == data) << size;
    EXPECT_EQ(WriteTime(dir.Sub(L"dst.bin")), stamp);
    // Bytes are added once to what earlier files left: a 65536-byte file gives 1000 + 65536 =
    // 66536, and an empty file leaves 1000.
    EXPECT_EQ(host.Run.Run_Done_Bytes, 1000 + size) << size;
    EXPECT_EQ(host.Run.File_Done_Bytes, size);
    EXPECT_GE(host.Progress_Count, 1u);
    // Every progress step pumps messages at least once, so pumps can never lag behind progress
    // calls.
    EXPECT_GE(host.Pump_Count, host.Progress_Count);
  }
}

// One buffer serves every copy of a run: a small file after a large one, an
// empty one, a packed one unpacked between plain ones, and files that unpack
// mode probes and copies as they are, each get their own bytes and time,
// whatever the copy before left in the buffer.
TEST(CopyOneFile, ACopyBufferSharedByARunsCopiesGivesEachFileItsOwnBytes) {
  struct CASE {
    size_t size;
    int mode;
    bool packed;  // the source is a packed copy of the data
  } cases[] = {
      {3 * 1024 * 1024 + 17, COPY_MODE_PLAIN, false},
      {1, COPY_MODE_PLAIN, false},
      {0, COPY_MODE_PLAIN, false},
      {262145, COPY_MODE_UNPACK, true},
      {5, COPY_MODE_UNPACK, false},
      {262143, COPY_MODE_UNPACK, false},
      {400000, COPY_MODE_UNPACK, true},
      {65536, COPY_MODE_PLAIN, false},
  };
  TempFolder dir;
  clHeadlessEngineHost host;
  // The one buffer is handed to every request through r.Buffer, so each copy starts with whatever
  // the previous one left in it.
  clCopyBuffer buffer;
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.packed ? " packed" : ""));
    const std::wstring name = std::to_wstring(n++);
    // Packed cases need data that compresses, so they use TextBytes; the others use noise seeded
    // by n, which is already incremented and differs per file.
    const Bytes data = c.packed ? TextBytes(c.size) : NoiseBytes(c.size, static_cast<unsigned>(n));
    // FILETIME counts 100-nanosecond units, so 10000000 is one second. The files' stamps differ by
    // a second each, so a time left from the previous copy would show.
    const ULONGLONG stamp = 132000000000000000ULL + static_cast<ULONGLONG>(n) * 10000000ULL;
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"data" + name), data));
    ASSERT_TRUE(SetWriteTime(dir.Sub(L"data" + name), stamp));
    std::wstring source = dir.Sub(L"data" + name);
    // The packed source is made by a plain pack request with no host, so only the unpacking copy
    // runs with progress and the shared buffer.
    if (c.packed) {
      COPY_FILE_REQUEST pack = Request(source, dir.Sub(L"packed" + name));
      pack.Mode = COPY_MODE_PACK;
      ASSERT_TRUE(CopyOneFile(pack)) << pack.Error;
      source = dir.Sub(L"packed" + name);
    }
    COPY_FILE_REQUEST r = Request(source, dir.Sub(L"out" + name), &host);
    r.Mode = c.mode;
    r.Buffer = &buffer;
    ASSERT_TRUE(CopyOneFile(r)) << r.Error;
    Bytes back;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"out" + name), back));
    EXPECT_TRUE(back == data);
    EXPECT_EQ(WriteTime(dir.Sub(L"out" + name)), stamp);
  }
}

// Per the table, SYSTEM never reaches the target and READONLY always does. HIDDEN reaches it alone
// or with SYSTEM, but with READONLY only READONLY is expected.
TEST(CopyOneFile, AttributesOfTargetFollowTheMaskAndSourceKeepsItsOwn) {
  struct Case {
    DWORD source;
    DWORD expectTarget;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL},
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
      {FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_NORMAL},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.txt"), TextBytes(100)));
    ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"src.txt").c_str(), c.source));
    const DWORD before = Attributes(dir.Sub(L"src.txt"));
    COPY_FILE_REQUEST r = Request(dir.Sub(L"src.txt"), dir.Sub(L"dst.txt"));
    ASSERT_TRUE(CopyOneFile(r)) << std::hex << c.source << " error " << r.Error;
    // FILE_ATTRIBUTE_NORMAL is not among the masked bits, so a case expecting it is compared as 0.
    const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // Wine reports the archive attribute on every file, so it is not compared.
    EXPECT_EQ(Attributes(dir.Sub(L"dst.txt")) & mask, c.expectTarget == FILE_ATTRIBUTE_NORMAL ? 0u : c.expectTarget)
        << std::hex << c.source;
    // The source's attributes must stay as they were, so the copy may not clear its read-only or
    // hidden bit and leave it off.
    EXPECT_EQ(Attributes(dir.Sub(L"src.txt")), before) << std::hex << c.source;
    // DeleteFile refuses read-only files, so the target is made normal before the temporary folder
    // goes out of scope.
    SetFileAttributesW(dir.Sub(L"dst.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The target exists with one attribute and the source has none; the expectation is the source's
// bytes with the old target's attribute still set.
TEST(CopyOneFile, ExistingHiddenOrReadOnlyTargetIsOverwrittenAndKeepsItsAttribute) {
  for (DWORD existing : {static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)}) {
    TempFolder dir;
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.txt"), TextBytes(5000)));
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"dst.txt"), NoiseBytes(10)));
    ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"dst.txt").c_str(), existing));
    COPY_FILE_REQUEST r = Request(dir.Sub(L"src.txt"), dir.Sub(L"dst.txt"));
    ASSERT_TRUE(CopyOneFile(r)) << r.Error;
    Bytes back;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.txt"), back));
    EXPECT_TRUE(back == TextBytes(5000));
    EXPECT_EQ(Attributes(dir.Sub(L"dst.txt")) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), existing);
    SetFileAttributesW(dir.Sub(L"dst.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A caller that knows the source's attributes from its listing hands them
// over; the copy is the same, also where the copy of a source named twice is
// already there.
TEST(CopyOneFile, KnownSourceAttributesGiveTheSameCopy) {
  struct Case {
    DWORD source;    // the source's attributes, handed over as they are
    DWORD existing;  // a target already there (0: none)
    DWORD expectTarget;
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, 0, 0},
      {FILE_ATTRIBUTE_READONLY, 0, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 0},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    // The seed is the sum of the two attribute values, which differs per case: 32, 1, 2 and 64.
    const Bytes data = NoiseBytes(70000, c.source + c.existing);
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), data));
    ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"src.bin").c_str(), c.source));
    if (c.existing != 0) {
      ASSERT_TRUE(WriteTestFile(dir.Sub(L"dst.bin"), TextBytes(10)));
      ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"dst.bin").c_str(), c.existing));
    }
    clHeadlessEngineHost host;
    host.Run.Run_Total_Bytes = 1 << 30;
    COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
    // The attributes are read back after setting them, so the request carries exactly what a
    // folder listing would report.
    r.Source_Attributes = Attributes(dir.Sub(L"src.bin"));
    ASSERT_TRUE(CopyOneFile(r)) << std::hex << c.source << " " << c.existing << " error " << std::dec << r.Error;
    Bytes back;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.bin"), back));
    EXPECT_TRUE(back == data);
    // The target takes the source's write time, whatever it is, including where an old target was
    // overwritten.
    EXPECT_EQ(WriteTime(dir.Sub(L"dst.bin")), WriteTime(dir.Sub(L"src.bin")));
    EXPECT_EQ(Attributes(dir.Sub(L"dst.bin")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), c.expectTarget);
    EXPECT_EQ(host.Run.Run_Done_Bytes, data.size());  // counted once, also after a retry
    SetFileAttributesW(dir.Sub(L"dst.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(dir.Sub(L"src.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A run that holds its target folder open creates each new target by its
// name in that folder; the copies are the same as by path, a target that is
// already there included, and the folder is opened again only on a change.
TEST(CopyOneFile, TargetsMadeInTheOpenTargetFolderAreTheSameCopies) {
  // The targets go a, a, b, b, a, so the open folder changes twice, plus the first open: three
  // folder opens in all.
  struct Case {
    const wchar_t* target;
    DWORD existing;  // attributes of a target already there (0: none)
    DWORD expectTarget;
  } cases[] = {
      {L"a\\one.bin", 0, 0},
      {L"a\\two.bin", 0, 0},
      {L"b\\three.bin", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {L"b\\four.bin", 0, 0},
      {L"a\\five.bin", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
  };
  TempFolder dir;
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"b").c_str(), nullptr));
  const Bytes data = NoiseBytes(70000, 7);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), data));
  ASSERT_TRUE(SetWriteTime(dir.Sub(L"src.bin"), 132000000000000000ULL));
  for (const Case& c : cases) {
    // Only cases with attributes get a target made beforehand; the others must be created fresh.
    if (c.existing == 0) continue;
    ASSERT_TRUE(WriteTestFile(dir.Sub(c.target), TextBytes(10)));
    ASSERT_TRUE(SetFileAttributesW(dir.Sub(c.target).c_str(), c.existing));
  }
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  // One clTargetFolder is shared by every request, so it holds the folder of the previous target
  // between copies.
  clTargetFolder folder;
  // fs records the file-system calls made while it exists, counted by name with CallsOf below.
  clFaultyFileSystem fs;
  for (const Case& c : cases) {
    COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(c.target), &host);
    r.Target_Folder = &folder;
    ASSERT_TRUE(CopyOneFile(r)) << c.target << " error " << r.Error;
    Bytes back;
    ASSERT_TRUE(ReadTestFile(dir.Sub(c.target), back));
    EXPECT_TRUE(back == data) << c.target;
    EXPECT_EQ(WriteTime(dir.Sub(c.target)), 132000000000000000ULL) << c.target;
    EXPECT_EQ(Attributes(dir.Sub(c.target)) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), c.expectTarget)
        << c.target;
  }
  // The held folder is released before the counts are checked.
  folder.Release();
  // Every target was first tried by its name; the two that were there went on by path.
  EXPECT_EQ(fs.CallsOf("CreateFileInFolder"), 5u);
  // Five source opens, three folder opens (a, b, a again), two opens of an existing target.
  EXPECT_EQ(fs.CallsOf("CreateFileW"), 10u);
  // Each of the five copies counts its bytes once: 5 × 70000 = 350000.
  EXPECT_EQ(host.Run.Run_Done_Bytes, 5 * data.size());
  for (const Case& c : cases) SetFileAttributesW(dir.Sub(c.target).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(CopyOneFile, PathsDeeperThanMaxPathAreCopied) {
  TempFolder dir;
  std::wstring deep = dir.Path();
  // Levels are added until the path passes 330 characters, well beyond MAX_PATH. Each name ends
  // with the path's length at that moment, so no two names match.
  while (deep.size() < 330) {
    deep += L"\\folder_with_a_rather_long_name_" + std::to_wstring(deep.size());
    ASSERT_TRUE(MakeDir(deep)) << GetLastError();
  }
  const std::wstring source = deep + L"\\source file.bin";
  const std::wstring target = deep + L"\\target file.bin";
  // This guards that the case really needs the long form; a shallow temporary folder would
  // otherwise fall short.
  ASSERT_GT(source.size(), static_cast<size_t>(MAX_PATH));
  ASSERT_TRUE(WriteTestFile(source, NoiseBytes(70000)));
  // Plain Win32 path calls are limited to MAX_PATH, so this call and the helpers go through the
  // long form.
  ASSERT_TRUE(SetFileAttributesW(Lp(source).c_str(), FILE_ATTRIBUTE_READONLY));
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  COPY_FILE_REQUEST r = Request(source, target, &host);
  ASSERT_TRUE(CopyOneFile(r)) << r.Error;
  Bytes back;
  ASSERT_TRUE(ReadTestFile(target, back));
  EXPECT_TRUE(back == NoiseBytes(70000));
  EXPECT_EQ(Attributes(target) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Attributes(source) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // The first level's name ended with the length of dir.Path(), so this rebuilds it and removes
  // the whole deep tree from its top.
  EXPECT_TRUE(
      DeletePathTree(nullptr, dir.Sub(L"folder_with_a_rather_long_name_") + std::to_wstring(dir.Path().size())));
  EXPECT_FALSE(Exists(source));
}

TEST(CopyOneFile, FailuresGiveTheSystemErrorAndLeaveNoTarget) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), NoiseBytes(100000)));

  COPY_FILE_REQUEST missing = Request(dir.Sub(L"nothing.bin"), dir.Sub(L"dst.bin"));
  EXPECT_FALSE(CopyOneFile(missing));
  EXPECT_EQ(missing.Error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The folder "no" does not exist, so creating the target fails with the path error rather than
  // file-not-found.
  COPY_FILE_REQUEST noFolder = Request(dir.Sub(L"src.bin"), dir.Sub(L"no\\dst.bin"));
  EXPECT_FALSE(CopyOneFile(noFolder));
  EXPECT_EQ(noFolder.Error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // A source another program holds without sharing.
  clFileHandle lock(
      CreateFileW(dir.Sub(L"src.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // The handle is opened with share mode 0, so any other open of the source fails with a sharing
  // violation.
  ASSERT_TRUE(lock.Valid());
  COPY_FILE_REQUEST locked = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"));
  EXPECT_FALSE(CopyOneFile(locked));
  EXPECT_EQ(locked.Error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(Exists(dir.Sub(L"dst.bin")));
  // The lock is closed so the remaining cases can read the source.
  lock.Close();

  // A file copied onto itself must not be truncated.
  COPY_FILE_REQUEST self = Request(dir.Sub(L"src.bin"), dir.Sub(L"src.bin"));
  EXPECT_FALSE(CopyOneFile(self));
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"src.bin"), back));
  EXPECT_TRUE(back == NoiseBytes(100000));

  COPY_FILE_REQUEST badMode = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"));
  // An unknown mode value is refused before any file is touched, and the error is set to
  // ERROR_INVALID_PARAMETER.
  badMode.Mode = 1;
  EXPECT_FALSE(CopyOneFile(badMode));
  EXPECT_EQ(badMode.Error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Stop is only set once bytes of this file are done, so the copy is cut off part way. The bytes
// counted by then stay counted, which the bounds check.
TEST(CopyOneFile, StopFromProgressCancelsWith1235AndRemovesTarget) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), NoiseBytes(5 * 1024 * 1024)));
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  host.OnProgress = [&] {
    if (host.Run.File_Done_Bytes > 0) host.Run.Stop_Flag = 1;
  };
  COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
  EXPECT_FALSE(CopyOneFile(r));
  EXPECT_EQ(r.Error, static_cast<DWORD>(ERROR_REQUEST_ABORTED));
  EXPECT_FALSE(Exists(dir.Sub(L"dst.bin")));
  EXPECT_GT(host.Run.Run_Done_Bytes, 0u);
  EXPECT_LT(host.Run.Run_Done_Bytes, 5u * 1024 * 1024);
}

TEST(CopyOneFile, PauseHoldsTheCopyUntilReleasedAndThenFinishes) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), NoiseBytes(3 * 1024 * 1024)));
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  ULONGLONG heldAt = 0;
  unsigned pumpsWhilePaused = 0;
  host.OnProgress = [&] {
    // Pause is set once, at the first progress step with bytes done, and the position is recorded
    // so the pump hook can check that nothing moves.
    if (heldAt == 0 && host.Run.File_Done_Bytes > 0) {
      host.Run.Pause_Flag = 1;
      heldAt = host.Run.File_Done_Bytes;
    }
  };
  host.OnPump = [&] {
    // While paused the copy keeps pumping instead of returning; the fifth pump clears the pause
    // and the copy goes on to the end.
    if (!host.Run.Pause_Flag) return;
    EXPECT_EQ(host.Run.File_Done_Bytes, heldAt);  // nothing moves while paused
    if (++pumpsWhilePaused == 5) host.Run.Pause_Flag = 0;
  };
  COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
  ASSERT_TRUE(CopyOneFile(r)) << r.Error;
  EXPECT_EQ(pumpsWhilePaused, 5u);
  EXPECT_EQ(host.Run.Run_Done_Bytes, 3u * 1024 * 1024);
}

// Stop and pause are both set from the start, yet with Use_Progress off the copy never looks at
// them.
TEST(CopyOneFile, WithoutProgressFlagSwitchesAreIgnored) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), NoiseBytes(2 * 1024 * 1024)));
  clHeadlessEngineHost host;
  host.Run.Stop_Flag = 1;
  host.Run.Pause_Flag = 1;
  COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
  r.Use_Progress = false;
  ASSERT_TRUE(CopyOneFile(r)) << r.Error;
  // Without progress steps there are no pumps and no counting, so Run_Done_Bytes stays at 0 even
  // after 2 MiB are copied.
  EXPECT_EQ(host.Pump_Count, 0u);
  EXPECT_EQ(host.Run.Run_Done_Bytes, 0u);
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.bin"), back));
  EXPECT_EQ(back.size(), 2u * 1024 * 1024);
}

// With Replace_Via_Temp the old read-only target must survive a stop and a failed source. Only a
// finished copy replaces it, and it keeps the read-only bit. At every point the folder holds just
// src.bin and dst.bin.
TEST(CopyOneFile, ReplaceViaTempKeepsOldFileWhenStoppedAndReplacesWhenDone) {
  TempFolder dir;
  const Bytes old = TextBytes(1234);
  const Bytes fresh = NoiseBytes(4 * 1024 * 1024);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), fresh));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"dst.bin"), old));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"dst.bin").c_str(), FILE_ATTRIBUTE_READONLY));

  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  host.OnProgress = [&] {
    if (host.Run.File_Done_Bytes > 0) host.Run.Stop_Flag = 1;
  };
  COPY_FILE_REQUEST stopped = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
  stopped.Replace_Via_Temp = true;
  EXPECT_FALSE(CopyOneFile(stopped));
  EXPECT_EQ(stopped.Error, static_cast<DWORD>(ERROR_REQUEST_ABORTED));
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.bin"), back));
  EXPECT_TRUE(back == old);
  EXPECT_EQ(Attributes(dir.Sub(L"dst.bin")) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // Two entries, src.bin and dst.bin, show that no temporary file was left behind.
  EXPECT_EQ(ListTestFolder(dir.Path()).size(), 2u);  // no temporary file left

  // The stop flag and the hook are cleared so the second copy runs to the end.
  host.Run.Stop_Flag = 0;
  host.OnProgress = nullptr;
  COPY_FILE_REQUEST done = Request(dir.Sub(L"src.bin"), dir.Sub(L"dst.bin"), &host);
  done.Replace_Via_Temp = true;
  ASSERT_TRUE(CopyOneFile(done)) << done.Error;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.bin"), back));
  EXPECT_TRUE(back == fresh);
  EXPECT_EQ(Attributes(dir.Sub(L"dst.bin")) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ListTestFolder(dir.Path()).size(), 2u);

  // A failing source leaves the old file too.
  COPY_FILE_REQUEST missing = Request(dir.Sub(L"gone.bin"), dir.Sub(L"dst.bin"));
  // The source is missing, so the copy fails before the existing target is touched.
  missing.Replace_Via_Temp = true;
  EXPECT_FALSE(CopyOneFile(missing));
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst.bin"), back));
  EXPECT_TRUE(back == fresh);
  EXPECT_EQ(ListTestFolder(dir.Path()).size(), 2u);
  SetFileAttributesW(dir.Sub(L"dst.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Where no target exists, the copy through a temporary file still ends with only the new file,
// carrying the source's hidden bit.
TEST(CopyOneFile, ReplaceViaTempCreatesANewTarget) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src.bin"), TextBytes(300000)));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"src.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));
  COPY_FILE_REQUEST r = Request(dir.Sub(L"src.bin"), dir.Sub(L"new.bin"));
  r.Replace_Via_Temp = true;
  ASSERT_TRUE(CopyOneFile(r)) << r.Error;
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"new.bin"), back));
  EXPECT_TRUE(back == TextBytes(300000));
  EXPECT_EQ(Attributes(dir.Sub(L"new.bin")) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ListTestFolder(dir.Path()).size(), 2u);
}

// ClearFileAttributes returns -1 for a missing file. Otherwise it returns the bits it cleared: 1
// for read-only, 2 for hidden, and for both only 1. After clearing, both bits are off every time.
TEST(FileAttributes, ClearAndRestoreMasks) {
  TempFolder dir;
  const std::wstring f = dir.Sub(L"f.txt");
  EXPECT_EQ(ClearFileAttributes(f), -1);
  ASSERT_TRUE(WriteTestFile(f, TextBytes(10)));
  struct Case {
    DWORD set;
    int mask;
  } cases[] = {{FILE_ATTRIBUTE_NORMAL, 0},
               {FILE_ATTRIBUTE_ARCHIVE, 0},
               {FILE_ATTRIBUTE_READONLY, 1},
               {FILE_ATTRIBUTE_HIDDEN, 2},
               {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFileAttributesW(f.c_str(), c.set));
    EXPECT_EQ(ClearFileAttributes(f), c.mask) << std::hex << c.set;
    EXPECT_EQ(Attributes(f) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    RestoreFileAttributes(f, c.mask);
    // The mask is compared straight with the attributes because FILE_ATTRIBUTE_READONLY is 1 and
    // FILE_ATTRIBUTE_HIDDEN is 2. Restoring 1 on a file that was read-only and hidden brings back
    // read-only alone.
    EXPECT_EQ(Attributes(f) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), static_cast<DWORD>(c.mask));
  }
  RestoreFileAttributes(dir.Sub(L"none.txt"), 1);  // a missing path is left alone
  EXPECT_FALSE(Exists(dir.Sub(L"none.txt")));
}

TEST(FileTimes, CopyFileTimesSetsLastWriteEvenOnReadOnlyTarget) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"a"), TextBytes(10)));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"b"), TextBytes(10)));
  ASSERT_TRUE(SetWriteTime(dir.Sub(L"a"), 130000000000000000ULL));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"b").c_str(), FILE_ATTRIBUTE_READONLY));
  // b is read-only, yet its write time is still set.
  EXPECT_TRUE(CopyFileTimes(dir.Sub(L"a"), dir.Sub(L"b")));
  EXPECT_EQ(WriteTime(dir.Sub(L"b")), 130000000000000000ULL);
  // A missing target returns false.
  EXPECT_FALSE(CopyFileTimes(dir.Sub(L"a"), dir.Sub(L"missing")));
  SetFileAttributesW(dir.Sub(L"b").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(LongPath, Forms) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\Users\\a.txt", L"\\\\?\\C:\\Users\\a.txt"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\\\server\\share\\f", L"\\\\?\\UNC\\server\\share\\f"},
      {L"C:\\a\\.\\b\\..\\c", L"\\\\?\\C:\\a\\c"},
      {L"C:/a/b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\a\\\\b", L"\\\\?\\C:\\a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToLongPath(c.in), c.out) << c.in;
}

// A folder as a user or the shell may give it, made full and clean once:
// separators and "." and ".." parts tidied, relative forms taken from the
// current folder, but every name kept as it is, so that a name joined to it
// keeps its trailing dot or blank in the long-path form too.
TEST(LongPath, CleanFullFormsKeepEveryName) {
  TempFolder here;
  wchar_t before[MAX_PATH + 1] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, before), 0u);
  // Relative cases resolve against the current folder, so it is moved into the temporary folder
  // and restored at the end.
  ASSERT_TRUE(SetCurrentDirectoryW(here.Path().c_str()));
  const std::wstring h = here.Path();
  // These are the drive letter and colon of the temporary folder; "C:rel" style cases resolve
  // against the current folder on that drive.
  const std::wstring drive = h.substr(0, 2);
  const struct {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {L"C:\\Users\\a", L"C:\\Users\\a"},
      {L"C:\\", L"C:\\"},
      {L"C:\\\\", L"C:\\"},
      {L"C:/", L"C:\\"},
      {L"C:\\out\\", L"C:\\out"},
      {L"C:\\out\\\\\\", L"C:\\out"},
      {L"C:/a//b/", L"C:\\a\\b"},
      {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
      {L"C:\\..\\..\\x", L"C:\\x"},
      {L"C:\\mine. \\", L"C:\\mine. "},
      {L"C:\\dot.\\..\\twin.", L"C:\\twin."},
      {L"C:\\a. \\b \\c.", L"C:\\a. \\b \\c."},
      {L"C:\\...\\x", L"C:\\...\\x"},
      {L"\\\\?\\C:\\x.\\", L"C:\\x."},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"//server/share/d. /", L"\\\\server\\share\\d. "},
      {L"\\\\server\\share\\..\\x", L"\\\\server\\share\\x"},
      {L"\\\\?\\UNC\\server\\share\\x ", L"\\\\server\\share\\x "},
      {L"rel. \\x", h + L"\\rel. \\x"},
      {L".", h},
      {L"sub\\..\\", h},
      {drive + L"rel", h + L"\\rel"},
      {L"\\top.", drive + L"\\top."},
      {L"", L""},
      {L"\\\\server", L""},
      {L"\\\\server\\", L""},
      {L"\\\\\\x", L""},
      {L"\\\\.\\C:", L""},
      {L"\\\\?\\Volume{0}\\x", L""},
  };
  for (const auto& c : cases) {
    const std::wstring out = ToCleanFullPath(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    // Cleaning a clean path must give it back unchanged.
    EXPECT_EQ(ToCleanFullPath(out), out) << c.in;
    if (out.empty()) continue;
    const std::wstring joined = JoinPath(out, L"twin. ");
    const std::wstring longForm = joined[1] == L':' ? L"\\\\?\\" + joined : L"\\\\?\\UNC\\" + joined.substr(2);
    EXPECT_EQ(ToLongPath(joined), longForm) << c.in;
  }
  EXPECT_TRUE(SetCurrentDirectoryW(before));
}

TEST(LocalTimeText, ReadsBackTheSameSecond) {
  // SYSTEMTIME fields run year, month, weekday, day, hour, minute, second, milliseconds, so the
  // first entry is 15 March 2024 at 21:30:05 with weekday 5.
  const SYSTEMTIME times[] = {
      {2024, 3, 5, 15, 21, 30, 5, 0},  // afternoon
      {2024, 12, 0, 31, 0, 15, 0, 0},  // a quarter past midnight
      {2023, 7, 0, 1, 12, 0, 59, 0},   // noon
      {1999, 1, 0, 9, 9, 5, 7, 0},     // single-digit fields
  };
  for (const SYSTEMTIME& st : times) {
    FILETIME local, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
    // The values are local times; FileTimeToLocalText takes UTC, so they are turned into UTC
    // first.
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    const std::wstring text = FileTimeToLocalText(utc);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(std::to_wstring(st.wYear)), std::wstring::npos) << text;
    double dt = 0;
    ASSERT_TRUE(LocalTextToDateTime(text, &dt)) << text;
    SYSTEMTIME plain = st;
    plain.wDayOfWeek = 0;
    // A half-second tolerance means the text must read back as the same second.
    EXPECT_NEAR(dt, SystemTimeToDateTime(plain), 0.5 / 86400.0) << text;
  }
  double dt = 0;
  EXPECT_FALSE(LocalTextToDateTime(L"not a time", &dt));
  EXPECT_FALSE(LocalTextToDateTime(L"", &dt));
}

// The host arrives as the routine's last argument. A stream switch resets File_Done_Bytes to 0.
// Each chunk adds the growth since the last step to Run_Done_Bytes: 50 + 200 = 250, then 250 + 100
// = 350. With Stop_Flag set, the routine returns PROGRESS_CANCEL but still counts the chunk. Each
// of the three calls pumps and reports progress once.
TEST(CopyProgress, RoutineCountsEachFileFromZeroAndAnswersTheStopSwitch) {
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1000000;
  host.Run.Run_Done_Bytes = 50;
  host.Run.File_Done_Bytes = 999;  // from an earlier file
  LARGE_INTEGER total, done, zero;
  total.QuadPart = 300;
  zero.QuadPart = 0;
  done.QuadPart = 0;
  EXPECT_EQ(CopyFileProgressRoutine(total, done, zero, zero, 1, CALLBACK_STREAM_SWITCH, nullptr, nullptr, &host),
            static_cast<DWORD>(PROGRESS_CONTINUE));
  EXPECT_EQ(host.Run.File_Done_Bytes, 0u);
  done.QuadPart = 200;
  CopyFileProgressRoutine(total, done, zero, zero, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, &host);
  EXPECT_EQ(host.Run.Run_Done_Bytes, 250u);
  host.Run.Stop_Flag = 1;
  done.QuadPart = 300;
  EXPECT_EQ(CopyFileProgressRoutine(total, done, zero, zero, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, &host),
            static_cast<DWORD>(PROGRESS_CANCEL));
  EXPECT_EQ(host.Run.Run_Done_Bytes, 350u);
  EXPECT_EQ(host.Pump_Count, 3u);
  EXPECT_EQ(host.Progress_Count, 3u);
}

TEST(LocalTimeText, FormatReadOnceGivesTheSameTextsAsTheLocale) {
  // The format is built once and used for every time, and each result is compared with the
  // function that asks the locale on each call.
  const clLocalTimeFormat format;
  const ULONGLONG times[] = {131000000000000000ULL, 133500000000000000ULL, 125911584000000000ULL,
                             133600000123456789ULL};
  // One buffer for every text, as a pass keeps it: each text is whole, with
  // nothing left of a longer one before it.
  std::wstring reused = L"a text longer than any time text the locale makes";
  for (ULONGLONG t : times) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    const std::wstring text = format.Text(ft);
    EXPECT_EQ(text, FileTimeToLocalText(ft));
    format.TextInto(ft, reused);
    EXPECT_EQ(reused, text);
    double once = 0, each = 0;
    ASSERT_TRUE(format.ToDateTime(text, &once)) << text;
    ASSERT_TRUE(LocalTextToDateTime(text, &each)) << text;
    EXPECT_EQ(once, each) << text;
  }
  double dt = 0;
  // A lone number is not read as a time.
  EXPECT_FALSE(format.ToDateTime(L"31", &dt));
  // A time the system cannot convert has no text, in a used buffer too.
  const FILETIME beyond = {0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(format.Text(beyond), L"");
  format.TextInto(beyond, reused);
  EXPECT_EQ(reused, L"");
}

// A folder is known by what it is, not by its name: a level of a path counts
// as the folder also when the path reaches it through another drive letter,
// a short name or other letter case; a folder whose name only begins with
// its name, or a missing path, does not.
TEST(FileIdentity, ALevelOfAPathIsFoundWhateverNameReachesIt) {
  // Root() and Folder() reach the same place, one through the drive letter and one as a folder
  // path, as the found cases below show.
  TempDrive drive;
  ASSERT_TRUE(drive.Ok()) << "no drive letter";
  const std::wstring r = drive.Root(), f = drive.Folder();
  CreateFolderChain(r + L"Backup_Brelt\\some folder\\deeper");
  CreateFolderChain(r + L"Backup_Brelt2\\x");
  // The identity is taken once for Backup_Brelt; each case path is then checked for a level that
  // matches it.
  FILE_IDENTITY store;
  ASSERT_TRUE(GetFileIdentity(r + L"Backup_Brelt", &store));
  wchar_t shortForm[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW((r + L"Backup_Brelt\\some folder").c_str(), shortForm, MAX_PATH), 0u);
  const struct {
    std::wstring path;
    bool found;
  } cases[] = {
      {r + L"Backup_Brelt", true},
      {r + L"Backup_Brelt\\some folder\\deeper\\not yet\\made", true},
      {f + L"\\Backup_Brelt\\some folder", true},
      {r + L"BACKUP_BRELT\\Some Folder", true},
      {std::wstring(shortForm) + L"\\new", true},
      {r + L"Backup_Brelt2\\x", false},
      {f + L"\\Backup_Brelt2", false},
      {r, false},
      {r + L"missing\\Backup_Brelt", false},
  };
  // Each path is cleaned first, as a caller would pass it.
  for (const auto& c : cases) EXPECT_EQ(HasLevelAmong(ToCleanFullPath(c.path), {store}), c.found) << c.path;
  // An empty list of identities matches nothing, even the folder itself.
  EXPECT_FALSE(HasLevelAmong(r + L"Backup_Brelt", {}));
}
