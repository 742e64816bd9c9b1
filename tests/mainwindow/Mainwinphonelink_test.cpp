// The main window's phone link: its four objects made and stopped, the paired
// phones of the found-host list beside a drive, and the heartbeat's aging.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Phonelinkenv.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/mainwindow/Phonelinkfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Simphonepeer.h"

namespace {

// Adds nothing to MainWinPhoneLinkFixture, so these tests share its form, ports and helpers under
// their own suite name.
class MainWinPhoneLink : public MainWinPhoneLinkFixture {};

// Only a found host whose reply flag is 1 and whose id was paired by this PC is appended: "Other"
// is paired but flagged 0, and "Claims" is flagged 1 but never paired.
TEST_F(MainWinPhoneLink, PairedFoundPhonesJoinTheDriveScan) {
  TMainForm& f = *form_;
  ASSERT_NE(f.Lan_Listener, nullptr);
  ASSERT_NE(f.Lan_Searcher, nullptr);
  ASSERT_NE(f.Lan_Server, nullptr);
  ASSERT_NE(f.Lan_Client, nullptr);
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, 0x0100A8C0, 64, 16, "64 B", "16 B");
  f.Lan_Listener->AddOrUpdateHost("Other", "Android", "c3d4", 0, 0x0200A8C0, 1, 1, "", "");
  // Saying "Yes" is not enough: only a phone this PC paired joins.
  f.Lan_Listener->AddOrUpdateHost("Claims", "Android", "e5f6", 1, 0x0300A8C0, 1, 1, "", "");
  PairHere(f, "a1b2");
  PairHere(f, "c3d4");
  // The fixture's list starts with exactly one drive, which the scan copies first so that the
  // phone lands at index 1.
  ASSERT_EQ(f.External_Storage_List.size(), 1u);
  EXTERNAL_STORAGE_LIST scan;
  scan.push_back(new EXTERNAL_STORAGE_INFO_LISTITEM(*f.External_Storage_List[0]));
  f.AddPairedPhonesToList(scan);
  // One drive plus the one qualifying phone; the two others must add nothing.
  ASSERT_EQ(scan.size(), 2u);
  EXPECT_EQ(scan[1]->Kind, static_cast<uint32_t>(STORAGE_ITEM_PHONE));
  EXPECT_EQ(scan[1]->PhoneName, "Pixel 7");
  EXPECT_EQ(scan[1]->PhoneId, "a1b2");
  // The address, sizes and size texts are carried over from the found host unchanged.
  EXPECT_EQ(scan[1]->Address, 0x0100A8C0u);
  EXPECT_EQ(scan[1]->TotalBytes[0], 64u);
  EXPECT_EQ(scan[1]->FreeSizeText, "16 B");
  for (EXTERNAL_STORAGE_INFO_LISTITEM* item : scan) delete item;
}

TEST_F(MainWinPhoneLink, TheHeartbeatAgesTheListAndStopJoinsEverything) {
  TMainForm& f = *form_;
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, 0x0100A8C0, 0, 0, "", "");
  // Ten heartbeat ticks after one AddOrUpdateHost still leave the host listed.
  for (int tick = 0; tick < 10; ++tick) f.Lan_Heartbeat_TimerTimer(nullptr);
  EXPECT_EQ(f.CopyFoundHosts().size(), 1u);
  // The eleventh tick with no new AddOrUpdateHost drops it.
  f.Lan_Heartbeat_TimerTimer(nullptr);
  EXPECT_TRUE(f.CopyFoundHosts().empty());
  // Stopping releases the listener and the server and leaves no found hosts behind.
  f.StopPhoneLink();
  EXPECT_EQ(f.Lan_Listener, nullptr);
  EXPECT_EQ(f.Lan_Server, nullptr);
  EXPECT_TRUE(f.CopyFoundHosts().empty());
}

// A fixed drive on letter E; the caller owns the returned item and must delete it.
EXTERNAL_STORAGE_INFO_LISTITEM* TestDrive() {
  auto* drive = new EXTERNAL_STORAGE_INFO_LISTITEM();
  drive->Kind = STORAGE_ITEM_DRIVE;
  drive->UsbDevInst = 5;
  drive->LetterCount = 1;
  drive->Letters[0] = 'E';
  drive->DriveTypes[0] = DRIVE_FIXED;
  return drive;
}

// What a merge of a scan with a drive and a phone starts, by the initial
// flag, whether the phone is new, whether the shown list was empty and the
// two settings.
TEST_F(MainWinPhoneLink, ANewPhoneInASearchMergeIsQueuedOrAskedForItsCharge) {
  TMainForm& f = *form_;
  clSimPhonePeer peer(PeerPortsFor(GetPhoneLinkPorts()));
  ASSERT_TRUE(peer.Start());
  // Each row gives the merge inputs, then the two expected effects: a queue file together with an
  // armed backup timer, or a charge request sent to the peer.
  struct {
    const char* name;
    bool initial;
    bool known;
    bool emptyShown;
    BYTE onCharge;
    BYTE onConnect;
    bool queued;
    bool chargeAsked;
  } cases[] = {
      {"initial merge starts nothing", true, false, false, 1, 1, false, false},
      {"known phone starts nothing", false, true, false, 1, 1, false, false},
      {"into an empty list: taken over, nothing started", false, false, true, 1, 1, false, false},
      {"both settings: queued, not asked", false, false, false, 1, 1, true, false},
      {"connect only: queued", false, false, false, 0, 1, true, false},
      {"charge only: asked", false, false, false, 1, 0, false, true},
      {"neither: nothing", false, false, false, 0, 0, false, false},
  };
  size_t asked = 0;
  for (const auto& c : cases) {
    // Each case starts with no queue file and a stopped timer, so one case's queueing cannot
    // satisfy the next.
    DeleteFileW(GetMobilePlanQueuePath(false).c_str());
    f.Lan_Start_Mobile_Backup_Timer->SetEnabled(false);
    f.Mobile_StartOnCharge = c.onCharge;
    f.Mobile_StartOnConnect = c.onConnect;
    EXTERNAL_STORAGE_LIST devices;
    if (!c.emptyShown) devices.push_back(TestDrive());
    if (c.known) devices.push_back(MakeTestPhone("p1"));
    // The scan always holds the drive and phone p1; the cases differ only in what the shown list
    // held before the merge.
    EXTERNAL_STORAGE_LIST scanned{TestDrive(), MakeTestPhone("p1")};
    // A merge with a known phone may report no change; every other case must report one.
    EXPECT_TRUE(f.MergeDeviceList(devices, scanned, c.initial) || c.known) << c.name;
    ASSERT_EQ(devices.size(), 2u) << c.name;
    EXPECT_EQ(devices[1]->PhoneId, "p1") << c.name;
    // Queued means both at once: the queue file exists and the start timer runs.
    EXPECT_EQ(GetFileAttributesW(GetMobilePlanQueuePath(false).c_str()) != INVALID_FILE_ATTRIBUTES, c.queued) << c.name;
    EXPECT_EQ(f.Lan_Start_Mobile_Backup_Timer->Enabled(), c.queued) << c.name;
    if (c.chargeAsked) {
      ++asked;
      // The peer's command count is cumulative across cases, so each asked case waits for one more
      // than before.
      ASSERT_TRUE(PumpUntilTrue([&] { return peer.Commands().size() == asked; })) << c.name;
      // 35 is the length of the request prefix, so only the command name is compared, not its
      // arguments.
      EXPECT_EQ(peer.Commands().back().compare(0, 35, "Request_Request_Check_ChargeStatus;"), 0);
    }
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : devices) delete d;
  }
  // No case sent the peer anything beyond the charge requests counted above.
  EXPECT_EQ(peer.Commands().size(), asked);
}

TEST_F(MainWinPhoneLink, QueuedPhonesJoinTheScheduleOneTickLater) {
  TMainForm& f = *form_;
  std::unique_ptr<EXTERNAL_STORAGE_INFO_LISTITEM> phone(MakeTestPhone("p2"));
  ASSERT_EQ(f.QueuePhoneBackup(*phone), 0u);
  // Queueing the same phone twice also returns 0.
  ASSERT_EQ(f.QueuePhoneBackup(*phone), 0u);
  f.StartMobileBackupTimer();
  EXPECT_TRUE(f.Lan_Start_Mobile_Backup_Timer->Enabled());
  // The timer disables itself within ten seconds and leaves the tick count at 0.
  PumpUntil(10000, [&] { return !f.Lan_Start_Mobile_Backup_Timer->Enabled(); });
  EXPECT_FALSE(f.Lan_Start_Mobile_Backup_Timer->Enabled());
  EXPECT_EQ(f.Mobile_Backup_Tick_Count, 0);
}

TEST_F(MainWinPhoneLink, AChargingNoticeQueuesThePhoneOnceNoRunIsInProgress) {
  TMainForm& f = *form_;
  f.External_Storage_List.push_back(MakeTestPhone("p3"));
  f.Mobile_StartOnCharge = 1;
  ASSERT_TRUE(GetPhoneLinkHost()->IsStartOnChargeSet());
  // From another thread, as the server's loop reports it.
  std::thread([] { GetPhoneLinkHost()->StartMobileChargingPoll("95", "p3"); }).join();
  ASSERT_TRUE(PumpUntilTrue([&] { return f.Lan_Get_MobileCharging_Timer->Enabled(); }));
  EXPECT_EQ(f.Charging_Mobile_Id, "p3");
  // A run in progress: the poll waits.
  f.Run.Idle_Flag = 0;
  f.Lan_Get_MobileCharging_TimerTimer(nullptr);
  EXPECT_TRUE(f.Lan_Get_MobileCharging_Timer->Enabled());
  EXPECT_EQ(GetFileAttributesW(GetMobilePlanQueuePath(false).c_str()), INVALID_FILE_ATTRIBUTES);
  f.Run.Idle_Flag = 1;
  // Once idle, the same tick queues the phone, stops the poll and arms the start timer.
  f.Lan_Get_MobileCharging_TimerTimer(nullptr);
  EXPECT_FALSE(f.Lan_Get_MobileCharging_Timer->Enabled());
  EXPECT_NE(GetFileAttributesW(GetMobilePlanQueuePath(false).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(f.Lan_Start_Mobile_Backup_Timer->Enabled());
}

TEST_F(MainWinPhoneLink, SettingsAreReadAtStart) {
  TMainForm& f = *form_;
  CreateDirectoryW(GetMobileConfigFolder(true).c_str(), nullptr);
  HANDLE h = CreateFileW(GetMobileSettingsPath(false).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Three CRLF lines: target, start-on-charge, start-on-connect; sizeof minus one drops the
  // terminating zero.
  const char bytes[] = "E:\\\r\n0\r\n2\r\n";
  DWORD n = 0;
  WriteFile(h, bytes, sizeof(bytes) - 1, &n, nullptr);
  CloseHandle(h);
  f.LoadMobileSettings();
  EXPECT_EQ(f.Mobile_Backup_Target, L"E:\\");
  EXPECT_EQ(f.Mobile_StartOnCharge, 0);
  // The stored 2 is loaded as 1.
  EXPECT_EQ(f.Mobile_StartOnConnect, 1);
  EXPECT_EQ(f.Phone_Page->Mobile_StartOnConnect_Edit, 1);
}

}  // namespace
