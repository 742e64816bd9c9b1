// The real-time queue's rules as tables: entry texts, accepted events, which
// plans a changed path concerns, changes never queued, shell events, unit
// masks, and the two timers' tick logic.
#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "engine/Realtimequeueutil.h"

#include <shlobj.h>

#include "foundation/Winfolderutil.h"

namespace {

// Checks the real-time queue's helpers with table-driven cases: entry texts, accepted events, plan
// matching, ignored paths, coalescing, shell translation, unit masks and the two timer ticks.
// TestFolders fixes the profile folders so plan matching does not depend on the machine. Basic and
// Chosen build the two plan kinds the matcher tells apart: standard folders chosen by flags, or
// one chosen folder. The two timer tests drive one ENGINE_RUN_STATE and one tick counter call by
// call, checking the flags and the count after each step. The last test reads the folders from the
// system through an application-data override instead.
REALTIME_WATCH_FOLDERS TestFolders() {
  REALTIME_WATCH_FOLDERS f;
  f.Desktop = L"C:\\Users\\ann\\Desktop";
  f.UserProfile = L"C:\\Users\\ann";
  f.Documents = L"C:\\Users\\ann\\Documents";
  f.Music = L"C:\\Users\\ann\\Music";
  f.Pictures = L"C:\\Users\\ann\\Pictures";
  f.Videos = L"C:\\Users\\ann\\Videos";
  f.Downloads = L"C:\\Users\\ann\\Downloads";
  return f;
}

// Builds a real-time plan over the standard folders; flag is a pointer to one BYTE member to set
// to 1, and null sets none, as docsAndDesktop shows by adding a second flag afterwards.
REALTIME_WATCH Basic(BYTE REALTIME_WATCH::*flag) {
  REALTIME_WATCH w;
  w.Realtime = 1;
  w.BasicFolder = 1;
  if (flag) w.*flag = 1;
  return w;
}

// Builds a real-time plan over one chosen folder; SourcePath is the prefix the matcher compares
// changed paths against, case-sensitively per the table below.
REALTIME_WATCH Chosen(const std::wstring& folder) {
  REALTIME_WATCH w;
  w.Realtime = 1;
  w.SpecifyFolder = 1;
  w.SourcePath = folder;
  return w;
}

}  // namespace

// The formatted entry is event, separator, path, separator, extra text, and the closing separator
// is kept even when the extra text is empty. Parsing needs only a leading unsigned number:
// "131072" alone parses, while a missing number, a letter inside it, a minus sign, empty text and
// 9999999999 (beyond LONG's 2147483647) all fail.
TEST(RealtimeQueue, EntryTextRoundTrip) {
  EXPECT_EQ(FormatRealTimeChangeEntry(4096, L"C:\\Users\\ann\\Desktop", L""), L"4096<?>C:\\Users\\ann\\Desktop<?>");
  EXPECT_EQ(FormatRealTimeChangeEntry(2, L"D:\\a.txt", L"x"), L"2<?>D:\\a.txt<?>x");
  struct {
    const wchar_t* text;
    bool parses;
    LONG event;
  } cases[] = {
      {L"8192<?>D:\\a<?>", true, 8192},
      {L"2<?><?>", true, 2},
      {L"131072", true, 131072},
      {L"<?>D:\\a<?>", false, 0},
      {L"12a<?>x<?>", false, 0},
      {L"-4<?>x<?>", false, 0},
      {L"", false, 0},
      {L"9999999999<?>", false, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1, which no expected event equals, a parse that reports success without writing
    // the event fails the comparison.
    LONG e = -1;
    EXPECT_EQ(ParseRealTimeChangeEvent(c.text, &e), c.parses) << c.text;
    if (c.parses) {
      EXPECT_EQ(e, c.event) << c.text;
    }
  }
}

TEST(RealtimeQueue, AcceptedEvents) {
  // Acceptance is by exact value, not by bits: 3 is refused although it is 1|2, both accepted, and
  // so is -1 with every bit set.
  for (LONG e : {1, 2, 4, 8, 16, 4096, 8192, 0x20000}) EXPECT_TRUE(IsAcceptedRealTimeEvent(e)) << e;
  for (LONG e : {0, 3, 32, 0x800, 0x4000, 0x10000, 0x40000, -1}) EXPECT_FALSE(IsAcceptedRealTimeEvent(e)) << e;
}

TEST(RealtimeQueue, MatchingOfChangedPathsAgainstPlans) {
  const REALTIME_WATCH_FOLDERS f = TestFolders();
  REALTIME_WATCH notRealtime = Chosen(L"D:\\Data");
  notRealtime.Realtime = 0;
  REALTIME_WATCH docsAndDesktop = Basic(&REALTIME_WATCH::Documents);
  docsAndDesktop.Desktop = 1;
  // The cloud plan sets neither BasicFolder nor SpecifyFolder; the table shows it answers only the
  // 4096 change on the desktop path, the full-pass request every real-time plan takes.
  REALTIME_WATCH cloud;
  cloud.Realtime = 1;
  struct {
    const char* name;
    REALTIME_WATCH plan;
    LONG event;
    const wchar_t* path;
    bool wanted;
  } cases[] = {
      {"full pass reaches any real-time plan", Chosen(L"D:\\Data"), 4096, L"C:\\Users\\ann\\Desktop", true},
      {"full pass reaches a cloud plan too", cloud, 4096, L"C:\\Users\\ann\\Desktop", true},
      {"desktop path with another event is no full pass", Chosen(L"D:\\Data"), 2, L"C:\\Users\\ann\\Desktop", false},
      {"plans without the real-time flag never", notRealtime, 4096, L"C:\\Users\\ann\\Desktop", false},
      {"all data takes any path", Basic(&REALTIME_WATCH::AllData), 2, L"Q:\\x\\y", true},
      {"user data under the profile", Basic(&REALTIME_WATCH::UserData), 2, L"C:\\Users\\ann\\AppData\\a", true},
      {"user data: a document of the profile", Basic(&REALTIME_WATCH::UserData), 2, L"C:\\Users\\ann\\Documents\\n.txt",
       true},
      {"user data outside the profile", Basic(&REALTIME_WATCH::UserData), 2, L"C:\\Temp\\a", false},
      {"music file", Basic(&REALTIME_WATCH::Music), 8192, L"C:\\Users\\ann\\Music\\a.mp3", true},
      {"music plan, picture file", Basic(&REALTIME_WATCH::Music), 8192, L"C:\\Users\\ann\\Pictures\\a.png", false},
      {"later folder in the order still matches", docsAndDesktop, 2, L"C:\\Users\\ann\\Desktop\\n.txt", true},
      {"earlier folder matches", docsAndDesktop, 2, L"C:\\Users\\ann\\Documents\\n.txt", true},
      {"neither of the plan's folders", docsAndDesktop, 2, L"C:\\Users\\ann\\Videos\\n.avi", false},
      {"downloads", Basic(&REALTIME_WATCH::Downloads), 4096, L"C:\\Users\\ann\\Downloads\\sub", true},
      {"chosen folder itself", Chosen(L"D:\\Data"), 4096, L"D:\\Data", true},
      {"chosen folder below", Chosen(L"D:\\Data"), 2, L"D:\\Data\\a.txt", true},
      {"prefix without separator matches", Chosen(L"D:\\Data"), 2, L"D:\\Data2\\a.txt", true},
      {"other case does not match", Chosen(L"D:\\Data"), 2, L"d:\\data\\a.txt", false},
      {"shorter than the folder", Chosen(L"D:\\Data"), 2, L"D:\\Dat", false},
      {"cloud plan ignores ordinary changes", cloud, 2, L"C:\\Users\\ann\\Desktop\\a", false},
      {"empty path", Basic(&REALTIME_WATCH::AllData), 2, L"", false},
  };
  // Chosen-folder matching is a plain case-sensitive prefix test, as the D:\Data2 and lower-case
  // rows show, and an empty path never matches, not even for AllData.
  for (const auto& c : cases) EXPECT_EQ(RealTimePlanWantsChange(c.plan, c.event, c.path, f), c.wanted) << c.name;
}

// A change is ignored when it lies in the data folder, compared without regard to case, or in a
// folder of that store name placed directly at a drive root. A longer name such as _old or 2 does
// not count, nor does the same name deeper down such as K:\Data\....
TEST(RealtimeQueue, ChangesTheRunsMakeThemselvesAreNeverQueued) {
  const std::wstring data = L"C:\\Users\\ann\\AppData\\Roaming\\Backup_Brelt";
  struct {
    const wchar_t* path;
    bool ignored;
  } cases[] = {
      {L"C:\\Users\\ann\\AppData\\Roaming\\Backup_Brelt", true},
      {L"C:\\Users\\ann\\AppData\\Roaming\\Backup_Brelt\\Ini\\RTBac_Manual_1.ini", true},
      {L"c:\\users\\ANN\\appdata\\roaming\\backup_brelt\\ini", true},
      {L"C:\\Users\\ann\\AppData\\Roaming\\Backup_Brelt2\\x", false},
      {L"K:\\Backup_Brelt", true},
      {L"K:\\Backup_Brelt\\PC_ann_1\\BackupData\\Realtime\\C\\a.txt", true},
      {L"k:\\backup_brelt\\x", true},
      {L"K:\\Backup_Brelt_old\\x", false},
      {L"K:\\Data\\Backup_Brelt\\x", false},
      {L"C:\\Users\\ann\\Documents\\a.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIgnoredRealTimeChange(c.path, data), c.ignored) << c.path;
  // With no data folder given, only the drive-root rule is left, and C:\a matches neither rule.
  EXPECT_FALSE(IsIgnoredRealTimeChange(L"C:\\a", L""));
}

// Appending succeeds only into an empty queue, so at most one entry waits; a later change is
// dropped, not merged, until a pass takes the pending one.
TEST(RealtimeQueue, OnePendingEntryAtATime) {
  std::vector<std::wstring> queue;
  EXPECT_TRUE(AppendCoalescedRealTimeChange(queue, L"2<?>C:\\a<?>"));
  EXPECT_FALSE(AppendCoalescedRealTimeChange(queue, L"8192<?>C:\\b<?>"));
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0], L"2<?>C:\\a<?>");
  queue.erase(queue.begin());  // taken by a pass: the next change queues again
  EXPECT_TRUE(AppendCoalescedRealTimeChange(queue, L"8192<?>C:\\b<?>"));
  EXPECT_EQ(queue.size(), 1u);
}

// Each shell code is translated twice: idle, and while dragging. Dragging turns 0x2, 0x8 and
// 0x2000 into a drop test instead of a queue entry. Whenever either state queues, the event is the
// same, for example 0x4 gives 0x2000, and 0x8 and 0x10 give 0x1000.
TEST(RealtimeQueue, ShellEventsAsTable) {
  struct {
    LONG shell;
    REALTIME_SHELL_ACTION idle;
    LONG idleEvent;
    REALTIME_SHELL_ACTION dragging;
  } cases[] = {
      {0x1, SHELL_ACTION_NONE, 0, SHELL_ACTION_NONE},
      {0x2, SHELL_ACTION_QUEUE, 2, SHELL_ACTION_DROP_TEST},
      {0x4, SHELL_ACTION_QUEUE, 0x2000, SHELL_ACTION_QUEUE},
      {0x8, SHELL_ACTION_QUEUE, 0x1000, SHELL_ACTION_DROP_TEST},
      {0x10, SHELL_ACTION_QUEUE, 0x1000, SHELL_ACTION_QUEUE},
      {0x800, SHELL_ACTION_NONE, 0, SHELL_ACTION_NONE},
      {0x1000, SHELL_ACTION_QUEUE, 0x1000, SHELL_ACTION_QUEUE},
      {0x2000, SHELL_ACTION_QUEUE, 0x2000, SHELL_ACTION_DROP_TEST},
      {0x20000, SHELL_ACTION_NONE, 0, SHELL_ACTION_NONE},
      {0x40000, SHELL_ACTION_NONE, 0, SHELL_ACTION_NONE},
  };
  for (const auto& c : cases) {
    // The event is compared only when the action is QUEUE, so its value after NONE or DROP_TEST is
    // left open.
    LONG e = 0;
    EXPECT_EQ(TranslateShellEvent(c.shell, false, &e), c.idle) << c.shell;
    if (c.idle == SHELL_ACTION_QUEUE) {
      EXPECT_EQ(e, c.idleEvent) << c.shell;
    }
    LONG d = 0;
    const REALTIME_SHELL_ACTION a = TranslateShellEvent(c.shell, true, &d);
    EXPECT_EQ(a, c.dragging) << c.shell;
    if (a == SHELL_ACTION_QUEUE) {
      EXPECT_EQ(d, c.idleEvent) << c.shell;
    }
  }
}

// Bit n gives letter 'A'+n: 0x14 has bits 2 and 4, so "CE"; 0x02000000 is bit 25, "Z"; bits 26 to
// 31 (0xFC000000) give nothing, so all 32 bits yield just the 26 letters.
TEST(RealtimeQueue, DriveLettersOfUnitMask) {
  EXPECT_EQ(GetDriveLettersOfUnitMask(0x14), L"CE");
  EXPECT_EQ(GetDriveLettersOfUnitMask(0x30), L"EF");
  EXPECT_EQ(GetDriveLettersOfUnitMask(0), L"");
  EXPECT_EQ(GetDriveLettersOfUnitMask(1), L"A");
  EXPECT_EQ(GetDriveLettersOfUnitMask(0x02000000), L"Z");
  EXPECT_EQ(GetDriveLettersOfUnitMask(0xFC000000), L"");
  EXPECT_EQ(GetDriveLettersOfUnitMask(0xFFFFFFFF), L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// A tick counts only when the queue has an entry and Idle_Flag, RealTime_Enabled and
// RealTime_Ready are all set. Each failed gate leaves the count at 0. Once all hold, ticks one to
// three return false, and the fourth returns true, resets the count and clears RealTime_Ready.
TEST(RealtimeQueue, AnEntryIsTakenOnTheFourthQualifyingTick) {
  ENGINE_RUN_STATE run;
  int ticks = 0;
  // The second argument is true for an empty queue.
  EXPECT_FALSE(RealTimeQueueTick(run, true, ticks));  // empty queue: no count
  EXPECT_EQ(ticks, 0);
  run.Idle_Flag = 0;
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));  // a run is going on
  run.Idle_Flag = 1;
  run.RealTime_Enabled = 0;
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));
  run.RealTime_Enabled = 1;
  run.RealTime_Ready = 0;
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));
  run.RealTime_Ready = 1;
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));
  EXPECT_TRUE(RealTimeQueueTick(run, false, ticks));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(run.RealTime_Ready, 0);
  // With RealTime_Ready cleared by the taking tick, later ticks neither count nor fire until
  // something sets it again.
  EXPECT_FALSE(RealTimeQueueTick(run, false, ticks));  // gate closed until a pass ends
  EXPECT_EQ(ticks, 0);
}

// Ticks one to four each set RealTime_Stop_Flag and clear RealTime_Ready, which holds passes off.
// The fifth returns true, resets the count and reverses both flags.
TEST(RealtimeQueue, RenewalHaltsFiveTicksThenReopens) {
  ENGINE_RUN_STATE run;
  int ticks = 0;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(RenewRealTimeMonitorTick(run, ticks)) << i;
    EXPECT_EQ(run.RealTime_Stop_Flag, 1);
    EXPECT_EQ(run.RealTime_Ready, 0);
  }
  EXPECT_TRUE(RenewRealTimeMonitorTick(run, ticks));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(run.RealTime_Stop_Flag, 0);
  EXPECT_EQ(run.RealTime_Ready, 1);
}

TEST(RealtimeQueue, PersonalFilesWatchTheWholeProfile) {
  // The application-data folder as current and older profiles place it.
  const struct {
    const wchar_t* appData;
    const wchar_t* changed;
    bool wanted;
  } cases[] = {
      {L"C:\\Users\\ann\\AppData\\Roaming", L"C:\\Users\\ann\\Documents\\n.txt", true},
      {L"C:\\Users\\ann\\AppData\\Roaming", L"C:\\Users\\ann\\Desktop\\n.txt", true},
      {L"C:\\Users\\ann\\AppData\\Roaming", L"C:\\Users\\ann\\AppData\\Local\\x", true},
      {L"C:\\Users\\ann\\AppData\\Roaming", L"C:\\Users\\bob\\Documents\\n.txt", false},
      {L"C:\\Documents and Settings\\ann\\Application Data", L"C:\\Documents and Settings\\ann\\My Documents\\n.txt",
       true},
      {L"C:\\Documents and Settings\\ann\\Application Data", L"C:\\Documents and Settings\\bob\\n.txt", false},
  };
  for (const auto& c : cases) {
    // The profile is found from the overridden application-data folder: the rows require
    // C:\Users\<user> for the Roaming layout and the folder above Application Data for the older
    // layout, and another user's folder never matches.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, c.appData);
    EXPECT_EQ(
        RealTimePlanWantsChange(Basic(&REALTIME_WATCH::UserData), 2, c.changed, REALTIME_WATCH_FOLDERS::FromSystem()),
        c.wanted)
        << c.changed;
  }
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
}
