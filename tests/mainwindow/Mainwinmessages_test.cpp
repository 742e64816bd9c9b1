// The main window's system messages and the real-time change queue: one
// shell registration however often the window is activated, changes matched
// against the real-time plans as one waiting entry, synthesised shell, power
// and volume messages, the monitor renewal, and an announced change that
// reaches the real-time mirror through the window's queue and timers.
#include <winsock2.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>
#include <memory>

#include "device/Devicelistutil.h"
#include "device/Proxydriverutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Realtimequeueutil.h"
#include "engine/Realtimerunutil.h"
#include "foundation/Platformutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Formtestutil.h"

namespace {

const wchar_t kRealtimeId[] = L"{30000000-2222-3333-4444-555555555555}";
const wchar_t kRealtimeFlags[] = L"01000000000100000";  // chosen folder, real time

bool FileExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

class MainWindowMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    form_ = new TMainForm(Application);
    ref_ = std::make_unique<TComponent::TWeakRef>(form_);
  }
  void TearDown() override {
    if (ref_->Alive()) {
      form_->StopShellMonitor();
      form_->Schedule_Table.Scheduled_Plans_List.clear();
      form_->Schedule_Table.Backup_Plans_List.clear();
      FreeMainFormForTest(form_);
    }
    Application->ResetForTests();
  }
  BACKUP_PLAN* AddPlan(const std::wstring& folder, BYTE realtime) {
    auto plan = std::make_unique<BACKUP_PLAN>();
    plan->SpecifyFolder = 1;
    plan->Realtime = realtime;
    plan->SourcePath = folder;
    plan->DeviceRoot = L"K:\\";
    BACKUP_PLAN* p = plan.get();
    form_->Schedule_Table.Backup_Plans_List.push_back(std::move(plan));
    form_->Schedule_Table.Scheduled_Plans_List.push_back(p);
    return p;
  }
  LRESULT Send(UINT msg, WPARAM w, LPARAM l) { return SendMessageW(form_->Handle(), msg, w, l); }

  AppDataRedirect appData_;
  TMainForm* form_ = nullptr;
  std::unique_ptr<TComponent::TWeakRef> ref_;
};

}  // namespace

TEST_F(MainWindowMessages, ChangesBecomeOneWaitingEntryForMatchingPlans) {
  AddPlan(L"D:\\Photos", 0);
  AddPlan(L"D:\\Data", 1);
  TStringList& queue = form_->RealTime_Change_StringList;
  form_->QueueRealTimeChange(2, L"D:\\Photos\\a.jpg", L"");  // only a plan without real time
  EXPECT_EQ(queue.Count(), 0);
  form_->QueueRealTimeChange(2, L"", L"");
  EXPECT_EQ(queue.Count(), 0);
  form_->QueueRealTimeChange(2, L"K:\\Backup_Brelt\\x\\BackupData\\Realtime\\D\\Data\\a.txt", L"");
  EXPECT_EQ(queue.Count(), 0);
  form_->QueueRealTimeChange(2, GetDataFolder(false) + L"\\Ini\\RTBac_Manual_1.ini", L"");
  EXPECT_EQ(queue.Count(), 0);
  form_->QueueRealTimeChange(2, L"d:\\data\\new.txt", L"");  // the prefix is compared exactly
  EXPECT_EQ(queue.Count(), 0);
  form_->QueueRealTimeChange(2, L"D:\\Data2\\new.txt", L"");  // a prefix without separator test
  ASSERT_EQ(queue.Count(), 1);
  EXPECT_EQ(queue[0], L"2<?>D:\\Data2\\new.txt<?>");
  queue.Clear();
  form_->QueueRealTimeChange(2, L"D:\\Data\\new.txt", L"");
  ASSERT_EQ(queue.Count(), 1);
  EXPECT_EQ(queue[0], L"2<?>D:\\Data\\new.txt<?>");
  form_->QueueRealTimeChange(8192, L"D:\\Data\\other.txt", L"");
  EXPECT_EQ(queue.Count(), 1);  // a pass is already waiting
  queue.Clear();
  form_->QueueRealTimeChange(4096, GetDesktopFolder(), L"");  // the full pass
  ASSERT_EQ(queue.Count(), 1);
  EXPECT_EQ(queue[0], L"4096<?>" + GetDesktopFolder() + L"<?>");
}

TEST_F(MainWindowMessages, ActivationsHoldOneShellRegistration) {
  form_->StartShellMonitor();
  ASSERT_EQ(form_->Shell_Monitor_Registered, 1);
  const ULONG id = form_->Shell_Notify_Id;
  EXPECT_NE(id, 0u);
  for (int i = 0; i < 3; ++i) form_->StartShellMonitor();
  EXPECT_EQ(form_->Shell_Notify_Id, id);
  form_->StopShellMonitor();
  EXPECT_EQ(form_->Shell_Monitor_Registered, 0);
  EXPECT_EQ(form_->Shell_Monitor_Wanted, 0);
  EXPECT_EQ(form_->Shell_Notify_Id, 0u);
}

TEST_F(MainWindowMessages, SynthesisedShellMessagesQueueByEvent) {
  TempFolder watched;
  const std::wstring file = watched.Sub(L"a.txt");
  ASSERT_TRUE(WriteTestFile(file, "x"));
  AddPlan(watched.Path(), 1);
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str());
  ASSERT_NE(item, nullptr);
  PIDLIST_ABSOLUTE pair[2] = {item, nullptr};
  const WPARAM w = reinterpret_cast<WPARAM>(pair);
  TStringList& queue = form_->RealTime_Change_StringList;
  struct {
    LONG shellEvent;
    BYTE dragOut;
    std::wstring entry;  // empty: nothing queued
  } const cases[] = {
      {SHCNE_CREATE, 0, L"2<?>" + file + L"<?>"},
      {SHCNE_DELETE, 0, L"8192<?>" + file + L"<?>"},
      {SHCNE_MKDIR, 0, L"4096<?>" + file + L"<?>"},
      {SHCNE_RMDIR, 0, L"4096<?>" + file + L"<?>"},
      {SHCNE_UPDATEDIR, 0, L"4096<?>" + file + L"<?>"},
      {SHCNE_UPDATEITEM, 0, L"8192<?>" + file + L"<?>"},
      {SHCNE_RENAMEITEM, 0, L""},
      {SHCNE_ATTRIBUTES, 0, L""},
      {SHCNE_RENAMEFOLDER, 0, L""},
      // During a drag-out, creations go to the drop test only.
      {SHCNE_CREATE, 1, L""},
      {SHCNE_UPDATEITEM, 1, L""},
      {SHCNE_DELETE, 1, L"8192<?>" + file + L"<?>"},
  };
  for (const auto& c : cases) {
    queue.Clear();
    form_->Restore_Page->Restore_Runner.Drag_Out_Active = c.dragOut;
    Send(REALTIME_SHELL_MESSAGE, w, c.shellEvent);
    if (c.entry.empty()) {
      EXPECT_EQ(queue.Count(), 0) << std::hex << c.shellEvent;
    } else {
      ASSERT_EQ(queue.Count(), 1) << std::hex << c.shellEvent;
      EXPECT_EQ(queue[0], c.entry);
    }
  }
  form_->Restore_Page->Restore_Runner.Drag_Out_Active = 0;
  queue.Clear();
  Send(REALTIME_SHELL_MESSAGE, 0, SHCNE_CREATE);  // no item list: nothing
  EXPECT_EQ(queue.Count(), 0);
  ILFree(item);
}

TEST_F(MainWindowMessages, DropOfTheDragOutPlaceholderIsFound) {
  TempFolder drop;
  const std::wstring placeholder = GetRestoreTempFolder(true);
  const std::wstring dropped = drop.Sub(GetLastPathComponent(placeholder));
  ASSERT_TRUE(CreateDirectoryW(dropped.c_str(), nullptr));
  const std::wstring other = drop.Sub(L"other");
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  form_->Restore_Page->Restore_Runner.Drag_Out_Active = 1;
  for (const std::wstring& path : {placeholder, other}) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
    ASSERT_NE(item, nullptr);
    PIDLIST_ABSOLUTE pair[2] = {item, nullptr};
    Send(REALTIME_SHELL_MESSAGE, reinterpret_cast<WPARAM>(pair), SHCNE_MKDIR);
    ILFree(item);
    EXPECT_EQ(form_->Restore_Page->Restore_Runner.Drag_Out_Active, 1);
  }
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(dropped.c_str());
  ASSERT_NE(item, nullptr);
  PIDLIST_ABSOLUTE pair[2] = {item, nullptr};
  Send(REALTIME_SHELL_MESSAGE, reinterpret_cast<WPARAM>(pair), SHCNE_MKDIR);
  ILFree(item);
  EXPECT_EQ(form_->Restore_Page->Restore_Runner.Drag_Out_Active, 0);
  EXPECT_EQ(form_->Restore_Page->Restore_Runner.Restore_Target_Path, drop.Path());
  EXPECT_EQ(form_->Restore_Page->Restore_Runner.DragOut_Dropped_Path, dropped);
  EXPECT_TRUE(form_->Restore_Page->Restore_Timer->Enabled());  // the restore follows on its ticks
  form_->Restore_Page->Restore_Timer->SetEnabled(false);
  DeleteTreeForTests(placeholder);
}

TEST_F(MainWindowMessages, PowerEventsTurnTheSchedulerOffAndOn) {
  TTimer* timer = form_->Schedule_Timer;
  struct {
    WPARAM event;
    bool enabledBefore;
    bool enabledAfter;
  } const cases[] = {
      {4, true, false},     // suspend
      {5, true, false},     // standby
      {7, false, true},     // resume from suspend
      {8, false, true},     // resume from standby
      {0x12, false, true},  // automatic resume (unattended wake)
      {0xA, false, false},  // power status change: nothing
      {0xA, true, true},
  };
  for (const auto& c : cases) {
    timer->SetEnabled(c.enabledBefore);
    Send(WM_POWERBROADCAST, c.event, 0);
    EXPECT_EQ(timer->Enabled(), c.enabledAfter) << c.event;
  }
}

TEST_F(MainWindowMessages, RenewalHaltsPassesThenQueuesAFullPass) {
  AddPlan(L"D:\\Data", 1);
  form_->Renew_Tick_Count = 3;
  form_->Renew_RealTimeMonitor_Timer->SetEnabled(false);
  form_->RestartRealTimeMonitor();
  EXPECT_EQ(form_->Renew_Tick_Count, 0);
  EXPECT_TRUE(form_->Renew_RealTimeMonitor_Timer->Enabled());
  for (int tick = 1; tick <= 4; ++tick) {
    form_->RealTime_Change_StringList.Add(L"2<?>D:\\Data\\a<?>");
    form_->Renew_RealTimeMonitor_Timer->DoTimer();
    EXPECT_EQ(form_->Run.RealTime_Stop_Flag, 1);
    EXPECT_EQ(form_->Run.RealTime_Ready, 0);
    EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 0);
  }
  form_->Renew_RealTimeMonitor_Timer->DoTimer();
  EXPECT_FALSE(form_->Renew_RealTimeMonitor_Timer->Enabled());
  EXPECT_EQ(form_->Run.RealTime_Stop_Flag, 0);
  EXPECT_EQ(form_->Run.RealTime_Ready, 1);
  ASSERT_EQ(form_->RealTime_Change_StringList.Count(), 1);
  EXPECT_EQ(form_->RealTime_Change_StringList[0], L"4096<?>" + GetDesktopFolder() + L"<?>");
}

// Volume messages over a simulated machine: internal disks C: and D:, a USB
// disk with E: and G:.
TEST_F(MainWindowMessages, VolumeArrivalAndRemoval) {
  SimDeviceWorld world;
  world.Install();
  SetWin10PlatformForTest();
  BuildSimMachine(world, SIM_PRESET());
  GetInternalDriveLetters(&form_->Local_Drive_Roots);
  ASSERT_TRUE(IsDriveInList(&form_->Local_Drive_Roots, L"C:\\"));
  TTimer* arrival = form_->WinMsg_DeviceArrival_Timer;
  TTimer* renew = form_->Renew_RealTimeMonitor_Timer;
  DevBroadcast b;

  // An internal drive arms nothing.
  MakeVolumeBroadcast(&b, 1u << ('C' - 'A'), 0);
  Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, b.Param());
  EXPECT_FALSE(arrival->Enabled());
  // The USB drive arms the arrival timer with a fresh count.
  form_->DeviceArrival_Tick_Count = 4;
  MakeVolumeBroadcast(&b, 1u << ('E' - 'A'), 0);
  Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, b.Param());
  EXPECT_TRUE(arrival->Enabled());
  EXPECT_EQ(form_->DeviceArrival_Tick_Count, 0);
  arrival->SetEnabled(false);
  // Other device types and events are not volume arrivals.
  MakeDevNodeBroadcast(&b, 1);
  Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, b.Param());
  MakeVolumeBroadcast(&b, 1u << ('E' - 'A'), 0);
  Send(WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, b.Param());
  EXPECT_FALSE(arrival->Enabled());

  // Removing an internal drive changes nothing.
  MakeVolumeBroadcast(&b, 1u << ('D' - 'A'), 0);
  Send(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  EXPECT_FALSE(renew->Enabled());
  EXPECT_TRUE(form_->External_Storage_List.empty());
  // Removing an external one refreshes the device list at once and renews the monitor.
  MakeVolumeBroadcast(&b, 1u << ('G' - 'A'), 0);
  Send(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  EXPECT_TRUE(renew->Enabled());
  EXPECT_EQ(form_->External_Storage_List.size(), 1u);

  StopDiskLists();
  SetDiskViewHooks(nullptr);
  world.Uninstall();
  ResetPlatformStateForTest();
  DetectPlatform();
}

namespace {

// A real-time plan of a folder, stored on a drive the window lists, with the
// shell watched.
class MainWindowRealTime : public MainWindowMessages {
 protected:
  void SetUp() override {
    MainWindowMessages::SetUp();
    if (!target_.Ok()) GTEST_SKIP() << "no drive letter in this prefix";
    ASSERT_FALSE(GetComputerId().empty());
    T = target_.Root();
    auto* drive = new EXTERNAL_STORAGE_INFO_LISTITEM();
    drive->Kind = STORAGE_ITEM_DRIVE;
    drive->LetterCount = 1;
    drive->Letters[0] = static_cast<uint8_t>(T[0]);
    drive->DriveTypes[0] = DRIVE_FIXED;
    form_->External_Storage_List.push_back(drive);
    ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(T, true),
                                {kRealtimeFlags, src.Path(), L"0;0;0;0;0;0;0;", kRealtimeId, L"- - - - -"}),
              0u);
    form_->RebuildScheduleTable();
    ASSERT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 1u);
    form_->StartShellMonitor();
    ASSERT_EQ(form_->Shell_Monitor_Registered, 1);
  }

  // A file written in the watched folder and announced to the shell: its
  // change waits in the queue.
  void AnnounceNewFile(const std::wstring& file, const char* text) {
    ASSERT_TRUE(WriteTestFile(file, text));
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
    PumpUntil(3000, [&] { return form_->RealTime_Change_StringList.Count() > 0; });
    ASSERT_EQ(form_->RealTime_Change_StringList.Count(), 1);
  }

  TempDrive target_{L'S', L'U'};
  TempFolder src;
  std::wstring T;
};

}  // namespace

// A file written in a watched folder and announced to the shell reaches the
// mirror through the registration, the queue and RealTimeBackup_Timer; its
// deletion, announced the same way, removes the mirror copy.
TEST_F(MainWindowRealTime, AnAnnouncedChangeReachesTheRealTimeMirror) {
  const std::wstring file = src.Sub(L"note.txt");
  AnnounceNewFile(file, "written while watched");

  // The fourth tick takes the entry and runs the pass.
  const std::wstring mirrorFile = RealTimeMirrorPathOf(GetRealtimeBackupFolder(T, false), file);
  for (int tick = 1; tick <= 3; ++tick) form_->RealTimeBackup_Timer->DoTimer();
  EXPECT_FALSE(FileExists(mirrorFile));
  form_->RealTimeBackup_Timer->DoTimer();
  EXPECT_TRUE(FileExists(mirrorFile));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(mirrorFile, bytes));
  EXPECT_EQ(bytes, "written while watched");
  EXPECT_EQ(form_->Last_RealTime_Pass.Result, REALTIME_PASS_DONE);
  EXPECT_TRUE(FileExists(GetRealtimeListPath(kRealtimeId, false)));
  EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 0);
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
  EXPECT_EQ(form_->Run.RealTime_Ready, 1);
  EXPECT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 1u);

  ASSERT_TRUE(DeleteFileW(file.c_str()));
  SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
  PumpUntil(3000, [&] { return form_->RealTime_Change_StringList.Count() > 0; });
  ASSERT_EQ(form_->RealTime_Change_StringList.Count(), 1);
  for (int tick = 1; tick <= 4; ++tick) form_->RealTimeBackup_Timer->DoTimer();
  EXPECT_FALSE(FileExists(mirrorFile));
  form_->StopShellMonitor();
}

TEST_F(MainWindowMessages, QueueWithoutARealTimePlanStaysOpen) {
  // The plan that queued the entry left the table before the pass.
  form_->RealTime_Change_StringList.Add(L"2<?>D:\\Data\\a<?>");
  for (int tick = 1; tick <= 4; ++tick) form_->RealTimeBackup_Timer->DoTimer();
  EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 0);
  EXPECT_EQ(form_->Run.RealTime_Ready, 1) << "later changes must still be served";
}

// While Windows asks to end the session no pass runs, and a change announced
// then, or taken by the pass the session end held back, is kept: once the
// session goes on after all, it reaches the mirror.
TEST_F(MainWindowRealTime, AChangeWaitsWhileTheSessionEndsAndIsMirroredIfItGoesOn) {
  const struct {
    const char* Name;
    const wchar_t* File;
    bool AsThePassBegins;  // the question comes inside the pass's first pump
  } kCases[] = {
      {"asked before the change is taken", L"late.txt", false},
      {"asked as the pass begins", L"later.txt", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const std::wstring file = src.Sub(c.File);
    if (!c.AsThePassBegins) {
      EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE);
    }
    AnnounceNewFile(file, "written as the session ends");
    const std::wstring mirrorFile = RealTimeMirrorPathOf(GetRealtimeBackupFolder(T, false), file);
    for (int tick = 1; tick <= 3; ++tick) form_->RealTimeBackup_Timer->DoTimer();
    if (c.AsThePassBegins) PostMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, 0);
    for (int tick = 4; tick <= 8; ++tick) form_->RealTimeBackup_Timer->DoTimer();
    EXPECT_FALSE(FileExists(mirrorFile));
    EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 1);

    Send(WM_ENDSESSION, FALSE, 0);
    for (int tick = 1; tick <= 4; ++tick) form_->RealTimeBackup_Timer->DoTimer();
    EXPECT_TRUE(FileExists(mirrorFile));
    EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 0);
    EXPECT_EQ(form_->Run.RealTime_Ready, 1);
  }
  form_->StopShellMonitor();
}
