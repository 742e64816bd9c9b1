// The phone backup run of the main window: started for a queued phone plan
// into a target drive (a temporary folder mapped to a letter), the simulated
// phone uploads after the backup command, the progress timer ends the run,
// and the phone's queue record goes; also the run's cancel, its wait that
// ends, the progress display and its paused clock.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "engine/Planrecordfile.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Planitemutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonepairedutil.h"
#include "phonelink/Phonequeueutil.h"
#include "phonelink/Phonesocketutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Versionbrowseutil.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/mainwindow/Phonelinkfixture.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Runroomcases.h"
#include "tests/support/Simphonepeer.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

const char kPhoneId[] = "p1";

// A run over the simulated phone can take long on a loaded machine.
bool PumpRunUntil(const std::function<bool()>& done) {
  PumpUntil(30000, done);
  return done();
}

SIM_UPLOAD_FILE File(const std::string& path, const std::string& content) {
  SIM_UPLOAD_FILE f;
  f.Path = path;
  f.Content = content;
  return f;
}

class MainWinPhoneRun : public MainWinPhoneLinkFixture {
 protected:
  void SetUp() override {
    MainWinPhoneLinkFixture::SetUp();
    ports_ = GetPhoneLinkPorts();
    peer_.reset(new clSimPhonePeer(PeerPortsFor(ports_)));
    ASSERT_TRUE(peer_->Start());
    ASSERT_TRUE(drive_.Ok());
    form_->Mobile_Backup_Target = drive_.Root();
    // Paired by this PC.
    ASSERT_EQ(AddPairedPhoneId(kPhoneId), 0u);
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    plan_.Source = PLAN_SOURCE_PLAN_FILE;
    plan_.DeviceKind = PLAN_DEVICE_PHONE;
    plan_.Snapshot = 1;
    plan_.PlanId = L"p1";
    // The name it was queued under, which names its folder on the target.
    plan_.SourcePath = L"Phone";
    plan_.PhoneAddress = LoopbackAddress(1);
  }
  void TearDown() override {
    peer_.reset();
    form_->StopPhoneLink();
    SetPhoneLinkPorts(ports_);
    MainWinPhoneLinkFixture::TearDown();
  }

  std::wstring Version(const std::string& name) const {
    return drive_.Folder() + L"\\Backup_Brelt\\Phone\\BackupData\\" + std::wstring(name.begin(), name.end());
  }
  // The phone's plan as the schedule reads it from the queue.
  BACKUP_PLAN QueuedPlan() const { return QueuedPlanOf(plan_); }
  bool RecordQueued() const {
    std::vector<std::string> lines;
    ReadCrLfLines(GetMobilePlanQueuePath(false), &lines);
    return std::find(lines.begin(), lines.end(), kPhoneId) != lines.end();
  }
  // Starts the run and pumps until it has ended. The run holds the run gate
  // from its start until its upload has ended: no run and no box's hold gets
  // in meanwhile.
  void RunToTheEnd() {
    TMainForm& f = *form_;
    f.StartPhonePlanRun(-1, &plan_);
    ASSERT_EQ(f.Run.Idle_Flag, 0);
    ASSERT_TRUE(f.Phone_Run.Mobile_Run_Lease);
    EXPECT_TRUE(f.Network_Progress_Timer->Enabled());
    EXPECT_TRUE(f.Schedule_Page->Processing_Event_Panel->Visible());
    int secondStarts = 0;
    ASSERT_TRUE(PumpRunUntil([&] {
      if (f.Phone_Run.Mobile_Run_Lease && (f.Run_Gate.BeginRun() || f.Run_Gate.HoldRuns())) ++secondStarts;
      return f.Run.Idle_Flag == 1;
    }));
    EXPECT_EQ(secondStarts, 0);
    EXPECT_FALSE(f.Phone_Run.Mobile_Run_Lease);
    EXPECT_FALSE(f.Network_Progress_Timer->Enabled());
    EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
    EXPECT_EQ(f.Phone_Run.Mobile_Run_Plan, nullptr);
  }

  // One search answer as a host on the LAN sends it, from the address.
  void HearAnswer(const std::string& name, const std::string& id, ULONG address) {
    const std::string answer = "Vexo_BackupBrelt2_Reply_PassPrecursor;" + name + ";Android;" + id + ";Yes;8;4;8 B;4 B;";
    form_->Lan_Listener->HandleDatagram(answer.data(), answer.size(), address);
  }
  // Lists the phone under the name, as the device column does; replaces its entry.
  void ListPhone(const char* id, const std::string& name) {
    EXTERNAL_STORAGE_LIST& list = form_->External_Storage_List;
    for (size_t i = list.size(); i-- > 0;) {
      if (list[i]->Kind == STORAGE_ITEM_PHONE && list[i]->PhoneId == id) {
        delete list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    EXTERNAL_STORAGE_INFO_LISTITEM* phone = MakeTestPhone(id);
    phone->PhoneName = name;
    list.push_back(phone);
  }
  // A search's merge that finds the phone answering under the name, beside
  // the drive and the other listed phones as they are.
  void RefreshWith(const char* id, const std::string& name) {
    EXTERNAL_STORAGE_LIST scanned;
    for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : form_->External_Storage_List) {
      scanned.push_back(new EXTERNAL_STORAGE_INFO_LISTITEM(*d));
      if (d->Kind == STORAGE_ITEM_PHONE && d->PhoneId == id) {
        scanned.back()->PhoneName = name;
        scanned.back()->Manufacturer = PhoneNameToWide(name);
      }
    }
    if (!std::any_of(scanned.begin(), scanned.end(),
                     [&](const EXTERNAL_STORAGE_INFO_LISTITEM* d) { return d->PhoneId == id; })) {
      scanned.push_back(MakeTestPhone(id));
      scanned.back()->PhoneName = name;
    }
    form_->MergeDeviceList(form_->External_Storage_List, scanned, false);
  }
  std::string ListedName(const char* id) const {
    std::string name;
    return FindListedPhoneName(*form_, id, &name) ? name : std::string("<not listed>");
  }
  // Queues the phone under the name, runs its plan while the phone uploads
  // the script, and pumps until the run has ended.
  SIM_UPLOAD_RESULT QueueAndUpload(const char* id, const std::string& queuedName, const SIM_UPLOAD_SCRIPT& script) {
    bool appended = false;
    EXPECT_EQ(QueuePhoneBackupRecord(queuedName, LoopbackAddress(1), id, &appended), 0u);
    BACKUP_PLAN plan = plan_;
    plan.PlanId = std::wstring(id, id + strlen(id));
    plan = QueuedPlanOf(plan);
    form_->StartPhonePlanRun(-1, &plan);
    EXPECT_EQ(form_->Run.Idle_Flag, 0) << queuedName;
    const SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
    EXPECT_TRUE(PumpRunUntil([&] { return form_->Run.Idle_Flag == 1; })) << queuedName;
    return result;
  }
  // The plan of the same id as the schedule reads it from the queue.
  BACKUP_PLAN QueuedPlanOf(const BACKUP_PLAN& of) const {
    std::vector<PLAN_RECORD> records;
    EXPECT_EQ(ReadPlanRecords(GetMobilePlanQueuePath(false), &records), 0u);
    BACKUP_PLAN plan = of;
    for (const PLAN_RECORD& record : records) {
      if (record.PlanId == plan.PlanId) plan.SourcePath = record.SourceLine;
    }
    return plan;
  }
  // The window made anew, as at a restart.
  void Restart() {
    form_ = RestartMainFormOnSamePorts(form_);
    form_->Mobile_Backup_Target = drive_.Root();
  }

  PHONE_LINK_PORTS ports_;
  std::unique_ptr<clSimPhonePeer> peer_;
  TempDrive drive_;
  BACKUP_PLAN plan_;
};

TEST_F(MainWinPhoneRun, AnUploadOfNoFilesGivesThreeEmptyLedgersAndRemovesTheRecord) {
  SIM_UPLOAD_SCRIPT script;
  script.Second = "V0";
  peer_->SetUploadScript(script);
  ASSERT_TRUE(RecordQueued());
  RunToTheEnd();
  ASSERT_TRUE(peer_->UploadFinished());
  EXPECT_EQ(peer_->UploadResult().Announcement, "Continue");
  std::vector<std::string> commands = peer_->Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].compare(0, 31, "Request_Request_Backup_Android;"), 0);
  EXPECT_EQ(ListTestFilesBelow(Version("V0")),
            (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}));
  for (const wchar_t* ledger : {L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}) {
    std::string bytes = "<missing>";
    ReadTestFile(Version("V0") + L"\\" + ledger, bytes);
    EXPECT_EQ(bytes, "") << Narrow(ledger);
  }
  EXPECT_EQ(form_->Phone_Run.Mobile_Transfer_State.load(), 4);
  EXPECT_FALSE(RecordQueued());
}

TEST_F(MainWinPhoneRun, FilesArriveOnTheTargetDriveAndCountAsDone) {
  SIM_UPLOAD_SCRIPT script;
  script.Second = "V1";
  script.Files = {File("DCIM/a.jpg", std::string(30000, 'a')), File("b.txt", "bee")};
  peer_->SetUploadScript(script);
  RunToTheEnd();
  EXPECT_EQ(peer_->UploadResult().Answers, (std::vector<std::string>(2, "Continue+Finish")));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(Version("V1") + L"\\DCIM\\a.jpg", bytes));
  EXPECT_EQ(bytes, script.Files[0].Content);
  std::vector<std::string> copied;
  ASSERT_TRUE(ReadCrLfLines(Version("V1") + L"\\CopiedFiles.ini", &copied));
  EXPECT_EQ(copied,
            (std::vector<std::string>{"DCIM/a.jpg     202375_940     30000     ", "b.txt     202375_940     3     "}));
  EXPECT_EQ(form_->Phone_Run.Mobile_Done_Bytes.load(), 30003u);
  EXPECT_EQ(form_->Phone_Run.Mobile_Total_Bytes.load(), 30003u);
  EXPECT_FALSE(RecordQueued());
}

TEST_F(MainWinPhoneRun, ACancelDuringTheFifthFileDeletesTheVersionAndRemovesTheRecord) {
  SIM_UPLOAD_SCRIPT script;
  script.Second = "V2";
  for (int i = 1; i <= 4; ++i) script.Files.push_back(File(std::to_string(i) + ".txt", std::string(i, 'x')));
  SIM_UPLOAD_FILE fifth = File("5.bin", std::string(60000, '5'));
  fifth.Bytes = SIM_UPLOAD_FILE::CALL_AFTER_HALF;
  script.Files.push_back(fifth);
  script.Files.push_back(File("6.txt", "6"));
  TMainForm* form = form_;
  // The user's cancel, as the cancel button sets it.
  script.MidFile = [form] { form->Phone_Run.Mobile_Stop_Flag = 1; };
  peer_->SetUploadScript(script);
  RunToTheEnd();
  ASSERT_TRUE(peer_->UploadFinished());
  const SIM_UPLOAD_RESULT result = peer_->UploadResult();
  ASSERT_EQ(result.Answers.size(), 5u);
  EXPECT_EQ(result.Answers[4], "Continue+Cancel");
  EXPECT_EQ(form_->Phone_Run.Mobile_Transfer_State.load(), 5);
  EXPECT_FALSE(PathExists(Version("V2")));
  EXPECT_FALSE(RecordQueued());
}

TEST_F(MainWinPhoneRun, ARunWhosePhoneNeverUploadsEndsOnCancelOrAfterItsWait) {
  struct {
    const char* name;
    bool cancel;
  } cases[] = {{"cancelled", true}, {"wait ran out", false}};
  for (const auto& c : cases) {
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Pixel", LoopbackAddress(1), kPhoneId, &appended), 0u);
    PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
    ports.RunWaitTimeoutMs = c.cancel ? 600000 : 500;
    SetPhoneLinkPorts(ports);
    TMainForm& f = *form_;
    // A wait that ran out is told; the user's cancel is not.
    BoxAnswerer boxes(true);
    f.StartPhonePlanRun(-1, &plan_);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << c.name;
    ASSERT_TRUE(PumpRunUntil([&] { return peer_->Commands().size() >= 1; })) << c.name;
    if (c.cancel) f.Phone_Run.Mobile_Stop_Flag = 1;
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    EXPECT_EQ(FailureTexts(boxes.Texts).size(), c.cancel ? 0u : 1u) << c.name;
    EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible()) << c.name;
    EXPECT_FALSE(RecordQueued()) << c.name;
    EXPECT_FALSE(PathExists(drive_.Folder() + L"\\Backup_Brelt\\Phone")) << c.name;
    // The phone that uploads now is too late.
    SIM_UPLOAD_SCRIPT late;
    EXPECT_EQ(peer_->RunUpload(late).Announcement, "Cancel") << c.name;
  }
}

// A run that ends with no finished upload is told once at its end, with the
// phone's name as the schedule shows it, so that it never looks like a
// backup that was made: the wait that runs out, also after a stranger's
// announcement (refused, and no news to this run). The user's cancel from
// the run panel is no failure; an honest upload shows none and makes its
// version; a refused upload is told by its refusal alone.
TEST_F(MainWinPhoneRun, ARunThatReceivedNothingIsToldOnceAtItsEnd) {
  TMainForm& f = *form_;
  enum PHONE { SILENT, STRANGER_ANNOUNCES, UPLOADS, ANNOUNCES_ANOTHER_FOLDER };
  enum TOLD { NOTHING, TIMED_OUT, REFUSAL };
  const struct {
    const char* name;
    PHONE phone;
    bool cancel;  // the run panel's stop, answered yes
    TOLD told;
    bool version;  // a version of the run is on the target
  } cases[] = {
      {"the wait ran out", SILENT, false, TIMED_OUT, false},
      {"a stranger announced, then the wait ran out", STRANGER_ANNOUNCES, false, TIMED_OUT, false},
      {"the user cancelled", SILENT, true, NOTHING, false},
      {"the user cancelled after a stranger announced", STRANGER_ANNOUNCES, true, NOTHING, false},
      {"an honest upload", UPLOADS, false, NOTHING, true},
      {"a refused upload", ANNOUNCES_ANOTHER_FOLDER, false, REFUSAL, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    // Nothing ends the wait by itself until the phone has had its say.
    PHONE_LINK_PORTS ports = ports_;
    ports.RunWaitTimeoutMs = 600000;
    SetPhoneLinkPorts(ports);
    SIM_UPLOAD_SCRIPT script;
    script.First = c.phone == ANNOUNCES_ANOTHER_FOLDER ? "Newcomer" : "Phone";
    script.Second = "T" + std::to_string(n++);
    script.Files = {File("a.txt", "a")};
    script.Files[0].Time[6] = std::to_string(n);
    const size_t commands = peer_->Commands().size();
    BoxAnswerer boxes(true);
    f.StartPhonePlanRun(-1, &plan_);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << c.name;
    ASSERT_TRUE(PumpRunUntil([&] { return peer_->Commands().size() > commands; })) << c.name;
    if (c.phone == STRANGER_ANNOUNCES) {
      // Another host announces an upload into the phone's folder.
      SOCKET s = peer_->ConnectToPc(LoopbackAddress(5));
      ASSERT_NE(s, INVALID_SOCKET) << c.name;
      ASSERT_TRUE(clSimPhonePeer::SendAll(s, "Request_Upload_Files_Info;1;1;Phone;" + script.Second + ";"));
      EXPECT_EQ(clSimPhonePeer::ReceiveSome(s, 30000), "Vexo_BackupBrelt2_SocketMsg_Cancel;\n") << c.name;
      closesocket(s);
    } else if (c.phone != SILENT) {
      const SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
      EXPECT_EQ(result.Announcement, c.phone == UPLOADS ? "Continue" : "Cancel") << c.name;
    }
    if (c.cancel) {
      f.Schedule_Page->Processing_Event_Btn1_Label->Click();
    } else if (c.phone == SILENT || c.phone == STRANGER_ANNOUNCES) {
      // The wait runs out now.
      ports.RunWaitTimeoutMs = 1;
      SetPhoneLinkPorts(ports);
    }
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    std::vector<std::wstring> told;
    if (c.told == TIMED_OUT) told.push_back(L"Failed: 1\r\nPhone     ErrorCode : " + std::to_wstring(ERROR_TIMEOUT));
    if (c.told == REFUSAL) {
      told.push_back(L"Failed: 1\r\nPhone: " + drive_.Root() + L"Backup_Brelt\\Newcomer\\BackupData\\" +
                     Utf8ToWide(script.Second) + L"     ErrorCode : " + std::to_wstring(ERROR_INVALID_NAME));
    }
    EXPECT_EQ(FailureTexts(boxes.Texts), told) << c.name;
    EXPECT_EQ(PathExists(Version(script.Second) + L"\\a.txt"), c.version) << c.name;
    EXPECT_FALSE(RecordQueued()) << c.name;
  }
}

// A backup the phone's charge started (its notice, the poll that queues it,
// the scheduler that runs it) is told like any other when the phone never
// uploads.
TEST_F(MainWinPhoneRun, ARunQueuedByTheChargePollWhosePhoneNeverUploadsIsTold) {
  TMainForm& f = *form_;
  DeleteFileW(GetMobilePlanQueuePath(false).c_str());
  ListPhone(kPhoneId, "Phone");
  f.Mobile_StartOnCharge = 1;
  PHONE_LINK_PORTS ports = ports_;
  ports.RunWaitTimeoutMs = 600000;
  SetPhoneLinkPorts(ports);
  BoxAnswerer boxes(true);
  // The phone's notice, as the request server hands it on from its thread.
  std::thread([] { GetPhoneLinkHost()->StartMobileChargingPoll("95", kPhoneId); }).join();
  f.Schedule_Timer->SetEnabled(true);
  ASSERT_TRUE(PumpRunUntil([&] { return f.Phone_Run.Mobile_Run_Plan != nullptr; }));
  f.Schedule_Timer->SetEnabled(false);
  ASSERT_TRUE(PumpRunUntil([&] { return peer_->Commands().size() >= 1; }));
  ports.RunWaitTimeoutMs = 1;
  SetPhoneLinkPorts(ports);
  ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; }));
  EXPECT_EQ(FailureTexts(boxes.Texts),
            (std::vector<std::wstring>{L"Failed: 1\r\nPhone     ErrorCode : " + std::to_wstring(ERROR_TIMEOUT)}));
  EXPECT_FALSE(RecordQueued());
}

// The window's close stops the run, then the phone link: a run still waiting
// for its phone ends without a box. The link stopping under a run that
// nobody stopped leaves it with nothing received: told, with why.
TEST_F(MainWinPhoneRun, ARunWhosePhoneLinkStopsIsToldUnlessTheWindowCloses) {
  const struct {
    const char* name;
    bool closes;
    std::vector<std::wstring> told;
  } cases[] = {
      {"the window closes", true, {}},
      {"the link stops", false, {L"Failed: 1\r\nPhone     ErrorCode : " + std::to_wstring(ERROR_CONNECTION_ABORTED)}},
  };
  for (const auto& c : cases) {
    TMainForm& f = *form_;
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    const size_t commands = peer_->Commands().size();
    BoxAnswerer boxes(true);
    f.StartPhonePlanRun(-1, &plan_);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << c.name;
    ASSERT_TRUE(PumpRunUntil([&] { return peer_->Commands().size() > commands; })) << c.name;
    // The close ends the window's use of sockets, which the simulated phone
    // shares: they stay up until the next window has taken them.
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    if (c.closes) {
      TCloseAction action = caHide;
      f.OnClose(&f, action);
    } else {
      f.StopPhoneLink();
    }
    EXPECT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    EXPECT_EQ(FailureTexts(boxes.Texts), c.told) << c.name;
    EXPECT_FALSE(RecordQueued()) << c.name;
    Restart();
    WSACleanup();
  }
}

// The run's target: the saved one, else the settings list's choice; with
// neither the plan is not started and stays queued.
TEST_F(MainWinPhoneRun, TheTargetFallsBackToTheSettingsListChoice) {
  TMainForm& f = *form_;
  const std::wstring root = drive_.Root();
  struct {
    const char* name;
    std::wstring saved;
    std::vector<std::wstring> items;
    int chosen;
    bool starts;
  } cases[] = {
      {"saved target wins", root, {L"Q:\\", root}, 0, true},
      {"list choice when none is saved", L"", {L"Q:\\", root}, 1, true},
      {"nothing chosen in the list", L"", {root}, -1, false},
      {"empty list", L"", {}, -1, false},
  };
  for (const auto& c : cases) {
    TComboBox* combo = f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox;
    combo->Items().Clear();
    for (const std::wstring& item : c.items) combo->Items().Add(item);
    combo->SetItemIndex(c.chosen);
    f.Mobile_Backup_Target = c.saved;
    f.Lan_Server->SetReceiveFolder(L"");
    f.StartPhonePlanRun(-1, &plan_);
    EXPECT_EQ(f.Run.Idle_Flag, c.starts ? 0 : 1) << c.name;
    EXPECT_EQ(f.Network_Progress_Timer->Enabled(), c.starts) << c.name;
    EXPECT_EQ(f.Lan_Server->GetReceiveFolder(), c.starts ? root + L"Backup_Brelt" : L"") << c.name;
    EXPECT_EQ(f.Mobile_Backup_Target, c.saved) << c.name;
    if (!c.starts) {
      EXPECT_TRUE(RecordQueued()) << c.name;
      continue;
    }
    // The phone does not upload: the user's cancel ends the waiting run.
    f.Phone_Run.Mobile_Stop_Flag = 1;
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    EXPECT_FALSE(RecordQueued()) << c.name;
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Pixel", LoopbackAddress(1), kPhoneId, &appended), 0u);
  }
}

// The run of phone "Phone" takes an upload only into that phone's own
// folder: announcements from its address naming a cloud account's folder,
// another paired phone's folder, this computer's folder or a name new to the
// drive are refused and write nothing, and each ends its run at once as
// failed, told with the phone's name and why; the phone's own upload lands,
// also with its name in another letter case.
TEST_F(MainWinPhoneRun, AnUploadLandsOnlyInTheFolderOfThePhoneTheRunAsked) {
  TMainForm& f = *form_;
  const std::wstring store = drive_.Folder() + L"\\Backup_Brelt";
  const std::wstring computer = GetComputerFolderName();
  ASSERT_FALSE(computer.empty());
  ASSERT_EQ(AddPairedPhoneId("bob-id"), 0u);
  for (const wchar_t* earlier :
       {L"\\(Dropbox) ann@example.com\\BackupData\\20240101_000000", L"\\Galaxy of Bob\\BackupData\\20240101_000000"}) {
    CreateFolderChain(store + earlier);
    ASSERT_TRUE(WriteTestFile(store + earlier + L"\\a.txt", "earlier"));
  }
  const std::set<std::wstring> before = ListTestFilesBelow(store);
  // This computer's folder, a cloud account's, another phone's, a new name.
  const struct {
    std::string name;
    DWORD error;
  } refused[] = {{std::string(computer.begin(), computer.end()), DWORD(ERROR_ACCESS_DENIED)},
                 {"(Dropbox) ann@example.com", DWORD(ERROR_INVALID_NAME)},
                 {"(Google Drive) bob@example.com", DWORD(ERROR_INVALID_NAME)},
                 {"Galaxy of Bob", DWORD(ERROR_INVALID_NAME)},
                 {"Newcomer", DWORD(ERROR_INVALID_NAME)}};
  // The run waits the whole default time: only the refusal ends it early.
  ASSERT_GE(GetPhoneLinkPorts().RunWaitTimeoutMs, 180000u);
  for (const auto& c : refused) {
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    BoxAnswerer boxes(true);
    // No script: the backup command starts nothing, the run waits.
    f.StartPhonePlanRun(-1, &plan_);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << c.name;
    SIM_UPLOAD_SCRIPT script;
    script.First = c.name;
    script.Second = "99991231_235959";
    script.Files = {File("a.txt", "planted")};
    const SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
    EXPECT_EQ(result.Announcement, "Cancel") << c.name;
    EXPECT_TRUE(result.Answers.empty()) << c.name;
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    EXPECT_EQ(ListTestFilesBelow(store), before) << c.name;
    EXPECT_FALSE(RecordQueued()) << c.name;
    EXPECT_EQ(boxes.Texts,
              (std::vector<std::wstring>{L"Failed: 1\r\nPhone: " + drive_.Root() + L"Backup_Brelt\\" +
                                         std::wstring(c.name.begin(), c.name.end()) +
                                         L"\\BackupData\\99991231_235959     ErrorCode : " + std::to_wstring(c.error)}))
        << c.name;
  }
  // Its own name, also in another letter case (the same folder to Windows).
  std::set<std::wstring> after = before;
  int n = 0;
  for (const char* name : {"Phone", "pHONE"}) {
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    BoxAnswerer boxes(true);
    f.StartPhonePlanRun(-1, &plan_);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << name;
    SIM_UPLOAD_SCRIPT own;
    own.First = name;
    own.Files = {File("a.txt", name)};
    // A time of its own, so the earlier version does not hold it.
    own.Files[0].Time[6] = std::to_string(n);
    own.Second = "V" + std::to_string(n++);
    const SIM_UPLOAD_RESULT result = peer_->RunUpload(own);
    EXPECT_EQ(result.Announcement, "Continue") << name;
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish"})) << name;
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << name;
    EXPECT_TRUE(boxes.Texts.empty()) << name;
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(Version(own.Second) + L"\\a.txt", bytes)) << name;
    EXPECT_EQ(bytes, name);
    const std::wstring version = L"Phone\\BackupData\\" + std::wstring(own.Second.begin(), own.Second.end());
    for (const wchar_t* added : {L"\\a.txt", L"\\CopiedFiles.ini", L"\\DuplicateFiles.ini", L"\\FileList_Repeat.ini"})
      after.insert(version + added);
  }
  EXPECT_EQ(ListTestFilesBelow(store), after);
}

// An upload cut in the middle of a file (it brings too little over its pace
// window, the phone falls silent or closes) ends the run as failed: the alert
// names its version folder and why, and the version keeps only the file
// answered Finish before, listed in its ledger, and its unfinished mark;
// nothing of the cut file.
TEST_F(MainWinPhoneRun, AnUploadCutInAFileEndsTheRunAsFailedAndKeepsOnlyTheFilesFinishedBefore) {
  const struct {
    const char* Name;
    SIM_UPLOAD_FILE::BYTES_MODE Bytes;
    const char* Answer;  // to the cut file
    int32_t State;       // at the run's end
    DWORD Error;
  } cases[] = {
      {"below its pace", SIM_UPLOAD_FILE::TRICKLE, "Continue+Cancel", 6, DWORD(ERROR_TIMEOUT)},
      {"silent", SIM_UPLOAD_FILE::STALL_AFTER_HALF, "Continue+Terminate", 4, DWORD(ERROR_TIMEOUT)},
      {"closed", SIM_UPLOAD_FILE::CLOSE_AFTER_HALF, "Continue+Terminate", 4, DWORD(ERROR_CONNECTION_ABORTED)},
  };
  int n = 0;
  for (const auto& c : cases) {
    PHONE_LINK_PORTS ports = ports_;
    // A minute's pace window is never over in the other cases.
    if (c.Bytes == SIM_UPLOAD_FILE::TRICKLE) {
      ports.UploadPaceWindowMs = 1500;
      ports.UploadPaceMinBytes = 1000;
    }
    ports.UploadStallTimeoutMs = 2000;
    SetPhoneLinkPorts(ports);
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    SIM_UPLOAD_SCRIPT script;
    script.Second = "Cut" + std::to_string(n++);
    SIM_UPLOAD_FILE cut = File("DCIM/cut.bin", std::string(c.Bytes == SIM_UPLOAD_FILE::TRICKLE ? 300 : 40000, 's'));
    cut.Bytes = c.Bytes;
    // Each case's a.txt has its own time, so none is held from the one before.
    SIM_UPLOAD_FILE first = File("a.txt", "a");
    first.Time[6] = std::to_string(n);
    script.Files = {first, cut, File("c.txt", "c")};
    // Each case's backup command starts this case's upload.
    peer_->SetUploadScriptSource([script] { return script; });
    BoxAnswerer boxes(true);
    RunToTheEnd();
    ASSERT_TRUE(PumpRunUntil([&] { return peer_->UploadFinished(); })) << c.Name;
    EXPECT_EQ(peer_->UploadResult().Answers, (std::vector<std::string>{"Continue+Finish", c.Answer})) << c.Name;
    EXPECT_EQ(form_->Phone_Run.Mobile_Transfer_State.load(), c.State) << c.Name;
    // The version as the run named it, on the target's letter.
    const std::wstring version =
        drive_.Root() + L"Backup_Brelt\\Phone\\BackupData\\" + std::wstring(script.Second.begin(), script.Second.end());
    EXPECT_EQ(boxes.Texts,
              (std::vector<std::wstring>{L"Failed: 1\r\n" + version + L"     ErrorCode : " + std::to_wstring(c.Error)}))
        << c.Name;
    // Its unfinished mark stays beside the ledgers.
    EXPECT_EQ(ListTestFilesBelow(Version(script.Second)),
              (std::set<std::wstring>{L"a.txt", L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini",
                                      kUploadUnfinishedMarkName}))
        << c.Name;
    EXPECT_FALSE(IsVersionComplete(Version(script.Second))) << c.Name;
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(Version(script.Second) + L"\\a.txt", bytes)) << c.Name;
    EXPECT_EQ(bytes, "a") << c.Name;
    std::vector<std::string> copied;
    ASSERT_TRUE(ReadCrLfLines(Version(script.Second) + L"\\CopiedFiles.ini", &copied)) << c.Name;
    EXPECT_EQ(copied, (std::vector<std::string>{"a.txt     202375_94" + std::to_string(n) + "     1     "})) << c.Name;
    EXPECT_FALSE(RecordQueued()) << c.Name;
  }
}

// A refused upload names the phone as the window shows it, on every code
// page: the schedule shows a queued phone by its name, and the alert says
// that name, also when the bytes the phone was queued under do not come back
// whole from this PC's ANSI code page (a code page of two-byte characters
// turns some UTF-8 into other bytes) or are no UTF-8 at all. Once a search
// has heard the phone, its run takes the name of that answer: the phone's
// own upload lands in the folder of its name whatever the queue's code page
// made of it.
TEST_F(MainWinPhoneRun, ARefusalNamesThePhoneAsTheWindowShowsItOnEveryCodePage) {
  TMainForm& f = *form_;
  const struct {
    std::string name;    // as the phone gives it on the LAN
    std::wstring shown;  // as the window shows it; empty: no UTF-8
  } cases[] = {
      {"Pixel", L"Pixel"},
      {"Zo\xC3\xAB's phone", L"Zo\u00EB's phone"},
      {"\xD0\xA2\xD0\xB5\xD0\xBB\xD0\xB5\xD1\x84\xD0\xBE\xD0\xBD \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB0",
       L"\u0422\u0435\u043B\u0435\u0444\u043E\u043D \u0418\u0432\u0430\u043D\u0430"},
      {"\xE5\xB0\x8F 1", L"\u5C0F 1"},
      {"\xC9t\xE9", L""},
  };
  int n = 0;
  for (const auto& c : cases) {
    DeleteFileW(GetMobilePlanQueuePath(false).c_str());
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord(c.name, LoopbackAddress(1), kPhoneId, &appended), 0u);
    BACKUP_PLAN plan = QueuedPlan();
    const std::wstring scheduled = FormatPlanSourceText(f, plan);
    EXPECT_FALSE(scheduled.empty()) << c.name;
    // Bytes the code page keeps show as the phone's name.
    if (SurvivesAnsiCodePage(c.name)) {
      EXPECT_EQ(scheduled, c.shown.empty() ? FromAnsi(c.name) : c.shown) << c.name;
    }
    BoxAnswerer boxes(true);
    f.StartPhonePlanRun(-1, &plan);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << c.name;
    SIM_UPLOAD_SCRIPT script;
    script.First = "Newcomer";
    script.Second = "R" + std::to_string(n++);
    script.Files = {File("a.txt", "a")};
    EXPECT_EQ(peer_->RunUpload(script).Announcement, "Cancel") << c.name;
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{L"Failed: 1\r\n" + scheduled + L": " + drive_.Root() +
                                                      L"Backup_Brelt\\Newcomer\\BackupData\\" +
                                                      std::wstring(script.Second.begin(), script.Second.end()) +
                                                      L"     ErrorCode : " + std::to_wstring(ERROR_INVALID_NAME)}))
        << c.name;
  }

  // Heard by a search (not listed in the device column): its own upload lands.
  for (const auto& c : cases) {
    if (c.shown.empty()) continue;
    SIM_PHONE_PROFILE profile;
    profile.Name = c.name;
    profile.Id = kPhoneId;
    profile.PairedWord = "Yes";
    peer_->SetProfile(profile);
    f.Lan_Searcher->StartSweep();
    ASSERT_TRUE(PumpRunUntil([&] {
      for (const FOUND_PHONE_HOST& host : f.CopyFoundHosts())
        if (host.Id == kPhoneId && host.Name == c.name) return true;
      return false;
    })) << c.name;
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord(c.name, LoopbackAddress(1), kPhoneId, &appended), 0u);
    BACKUP_PLAN plan = QueuedPlan();
    BoxAnswerer boxes(true);
    f.StartPhonePlanRun(-1, &plan);
    ASSERT_EQ(f.Run.Idle_Flag, 0) << c.name;
    SIM_UPLOAD_SCRIPT own;
    own.First = c.name;
    own.Second = "F" + std::to_string(n++);
    own.Files = {File("a.txt", c.name)};
    const SIM_UPLOAD_RESULT result = peer_->RunUpload(own);
    EXPECT_EQ(result.Announcement, "Continue") << c.name;
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish"})) << c.name;
    ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.name;
    EXPECT_TRUE(boxes.Texts.empty()) << c.name;
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(drive_.Folder() + L"\\Backup_Brelt\\" + c.shown + L"\\BackupData\\" +
                                 std::wstring(own.Second.begin(), own.Second.end()) + L"\\a.txt",
                             bytes))
        << c.name;
    EXPECT_EQ(bytes, c.name);
  }
}

TEST_F(MainWinPhoneRun, AnUploadWithoutAPhoneRunIsCancelled) {
  SIM_UPLOAD_SCRIPT script;
  SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
  EXPECT_EQ(result.Announcement, "Cancel");
  EXPECT_TRUE(result.Closed);
  // No run waits: the refused announcement leaves the state alone.
  EXPECT_EQ(form_->Phone_Run.Mobile_Transfer_State.load(), 0);
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
}

TEST_F(MainWinPhoneRun, TheProgressShowsTheDoneShareOfTheTotal) {
  TMainForm& f = *form_;
  struct {
    uint64_t done, total;
    const wchar_t* percent;
    uint64_t doneAfter;
  } cases[] = {
      {0, 0, L"0", 0},
      {250, 1000, L"25", 250},
      {999, 1000, L"99", 999},
      {1500, 1000, L"100", 1000},
  };
  f.Phone_Run.Mobile_Transfer_State = 3;
  for (const auto& c : cases) {
    f.Phone_Run.Mobile_Done_Bytes = c.done;
    f.Phone_Run.Mobile_Total_Bytes = c.total;
    f.Phone_Run.UpdateNetworkProgress();
    EXPECT_EQ(f.Schedule_Page->Processing_Event_PercentValue_Label->Caption(), c.percent);
    EXPECT_EQ(f.Restore_Page->Restore_PercentValue_Label->Caption(), std::wstring(c.percent) + L" %");
    EXPECT_EQ(f.Phone_Run.Mobile_Done_Bytes.load(), c.doneAfter);
    const int full = f.Schedule_Page->Processing_Event_Progress_BK_Label->Width();
    EXPECT_EQ(f.Schedule_Page->Processing_Event_Progress_Bar_Label->Width(),
              c.total ? static_cast<int>(full * static_cast<double>(c.doneAfter) / c.total) : 0);
  }
  EXPECT_EQ(f.Run.Idle_Flag, 1);  // a transfer under way does not end anything
}

TEST_F(MainWinPhoneRun, PausedTimeDoesNotCountForTheRemainingTime) {
  TMainForm& f = *form_;
  f.Phone_Run.Mobile_Transfer_State = 3;
  f.Phone_Run.Mobile_Total_Bytes = 100000000;
  f.Phone_Run.Mobile_Done_Bytes = 10000000;
  f.Phone_Run.Mobile_Elapsed_Seconds = 4;
  f.Phone_Run.Mobile_Last_Tick = GetTickCount() - 5000;
  f.Phone_Run.UpdateNetworkProgress();
  // The fifth second: 2,000,000 bytes a second, 45 seconds left.
  EXPECT_EQ(f.Phone_Run.Mobile_Elapsed_Seconds, 5u);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_TargetDrive_Label->Caption(), L"45 seconds remaining");
  // A minute paused: the clock does not move.
  f.Phone_Run.Mobile_Pause_Flag = 1;
  f.Phone_Run.Mobile_Last_Tick = GetTickCount() - 60000;
  f.Phone_Run.UpdateNetworkProgress();
  EXPECT_EQ(f.Phone_Run.Mobile_Elapsed_Seconds, 5u);
  EXPECT_LT(GetTickCount() - f.Phone_Run.Mobile_Last_Tick, 60000u);
  // Resumed: counting goes on from the seconds before the pause.
  f.Phone_Run.Mobile_Pause_Flag = 0;
  f.Phone_Run.Mobile_Last_Tick = GetTickCount() - 1000;
  f.Phone_Run.Mobile_Done_Bytes = 12000000;
  f.Phone_Run.UpdateNetworkProgress();
  EXPECT_EQ(f.Phone_Run.Mobile_Elapsed_Seconds, 6u);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_TargetDrive_Label->Caption(), L"44 seconds remaining");
}

// A PC plan's start button on the schedule page works again as soon as a
// phone run has ended.
TEST_F(MainWinPhoneRun, ThePcPlansStartButtonIsOnAgainOnceAPhoneRunEnds) {
  TMainForm& f = *form_;
  auto* drive = new EXTERNAL_STORAGE_INFO_LISTITEM();
  drive->Kind = STORAGE_ITEM_DRIVE;
  drive->UsbDevInst = 77;
  drive->LetterCount = 1;
  drive->Letters[0] = static_cast<uint8_t>(drive_.Letter());
  drive->DriveTypes[0] = DRIVE_FIXED;
  drive->LettersText = std::wstring(1, drive_.Letter()) + L":";
  f.External_Storage_List.push_back(drive);
  const std::wstring planId = L"{30000000-2222-3333-4444-555555555555}";
  ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(drive_.Root(), true),
                              {L"01000000000001000", drive_.Root() + L"docs", L"0;3;0;0;0;0;1;", planId, L"- - - - -"}),
            0u);
  f.RebuildScheduleTable();
  f.RebuildScheduleList();
  auto startButtonOfPcPlan = [&]() -> const UI_SCHEDULE_PANEL_LISTITEM* {
    for (size_t i = 0;
         i < f.Schedule_Table.Scheduled_Plans_List.size() && i < f.Schedule_Page->Schedule_Items_List.size(); ++i) {
      if (f.Schedule_Table.Scheduled_Plans_List[i]->PlanId == planId)
        return f.Schedule_Page->Schedule_Items_List[i].get();
    }
    return nullptr;
  };
  ASSERT_NE(startButtonOfPcPlan(), nullptr);
  EXPECT_TRUE(startButtonOfPcPlan()->Btn1_Label->Enabled());
  SIM_UPLOAD_SCRIPT script;
  script.Second = "V7";
  script.Files = {File("a.txt", "a")};
  peer_->SetUploadScript(script);
  RunToTheEnd();
  EXPECT_FALSE(RecordQueued());
  const UI_SCHEDULE_PANEL_LISTITEM* item = startButtonOfPcPlan();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Btn1_Label->Enabled());
  EXPECT_EQ(item->Btn1_BK_Shape->BrushColor(), f.Theme_Colors[0]);
}

// Only a phone that this PC paired is asked for a backup; the run asks it
// where the last search found it, not where it was when it was queued.
TEST_F(MainWinPhoneRun, OnlyAPhonePairedHereIsBackedUpAtTheAddressItWasLastFound) {
  TMainForm& f = *form_;
  ASSERT_EQ(RemovePairedPhoneId(kPhoneId), 0u);
  f.StartPhonePlanRun(-1, &plan_);
  EXPECT_EQ(f.Run.Idle_Flag, 1);
  EXPECT_FALSE(f.Network_Progress_Timer->Enabled());
  EXPECT_TRUE(RecordQueued());

  ASSERT_EQ(AddPairedPhoneId(kPhoneId), 0u);
  // Queued while the phone was elsewhere; found at 127.0.0.1 since.
  plan_.PhoneAddress = LoopbackAddress(9);
  EXTERNAL_STORAGE_INFO_LISTITEM* found = MakeTestPhone(kPhoneId);
  // The name it gives on the LAN, which names its folder.
  found->PhoneName = "Phone";
  f.External_Storage_List.push_back(found);
  SIM_UPLOAD_SCRIPT script;
  script.Second = "V8";
  script.Files = {File("a.txt", "a")};
  peer_->SetUploadScript(script);
  RunToTheEnd();
  ASSERT_TRUE(peer_->UploadFinished());
  EXPECT_EQ(peer_->UploadResult().Announcement, "Continue");
  EXPECT_TRUE(PathExists(Version("V8") + L"\\a.txt"));
}

}  // namespace

TEST_F(MainWinPhoneRun, TargetRoomIsCheckedByTheOneRuleOfEveryRun) {
  TMainForm& f = *form_;
  const std::wstring root = drive_.Root();
  ASSERT_FALSE(f.LangText(LANG_TEXT_INSUFFICIENT_SPACE).empty());
  for (const ROOM_CASE_ROW& row : RoomCases()) {
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Pixel", LoopbackAddress(1), kPhoneId, &appended), 0u);
    f.Lan_Server->SetReceiveFolder(L"");
    BoxAnswerer boxes(false);
    {
      clFaultyFileSystem fs;
      StageRoomCase(fs, root, row.Case);
      f.StartPhonePlanRun(-1, &plan_);
    }
    const bool started = f.Network_Progress_Timer->Enabled();
    EXPECT_EQ(f.Lan_Server->GetReceiveFolder(), started ? root + L"Backup_Brelt" : L"") << row.Name;
    EXPECT_EQ(ReadRoomAnswer(boxes.Texts, f.LangText(LANG_TEXT_INSUFFICIENT_SPACE), root, started), row.Answer)
        << row.Name;
    if (started) {
      // The phone does not upload: the user's cancel ends the waiting run.
      f.Phone_Run.Mobile_Stop_Flag = 1;
      ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << row.Name;
    }
    EXPECT_EQ(f.Run.Idle_Flag, 1) << row.Name;
    // A refused plan is settled as a drive plan is: the scheduler does not ask again.
    EXPECT_FALSE(RecordQueued()) << row.Name;
  }
}

namespace {

// A host on the LAN answers as paired phone p1 (queued and listed as "Phone")
// from its address under a name whose folder is another source's: another
// paired phone's (with earlier versions in the store, in any letter case) or
// of a cloud account folder's form (held by the store or not). The answer
// renames the phone neither on its own nor once a search's merge has heard
// it; its upload into that folder is refused, writes nothing and is told
// once with the phone's name as the window shows it; the other phone's next
// backup then receives its own bytes.
TEST_F(MainWinPhoneRun, AnAnswerNamingAnotherSourcesFolderNeitherRenamesThePhoneNorLeadsItsUpload) {
  TMainForm& f = *form_;
  const std::wstring store = drive_.Folder() + L"\\Backup_Brelt";
  PairHere(f, kPhoneId);
  PairHere(f, "p2");
  ListPhone(kPhoneId, "Phone");
  ListPhone("p2", "Second phone");
  // The other phone's own backup of one file, which lands whole.
  const auto backUpSecondPhone = [&](const char* version, const char* path, const char* content) {
    SIM_UPLOAD_SCRIPT own;
    own.First = "Second phone";
    own.Second = version;
    own.Files = {File(path, content)};
    BoxAnswerer boxes(true);
    EXPECT_EQ(QueueAndUpload("p2", "Second phone", own).Answers, (std::vector<std::string>{"Continue+Finish"}))
        << version;
    EXPECT_TRUE(boxes.Texts.empty()) << version;
  };
  // The other phone's earlier version, and a cloud account's.
  backUpSecondPhone("P2old", "DCIM/a.jpg", "p2-old!!");
  CreateFolderChain(store + L"\\(Dropbox) user@example.com\\BackupData\\20240101_000000");
  ASSERT_TRUE(WriteTestFile(store + L"\\(Dropbox) user@example.com\\BackupData\\20240101_000000\\b.jpg", "cloud"));
  const std::set<std::wstring> before = ListTestFilesBelow(store);
  const char* hostile[] = {"Second phone", "sECOND PHONE", "(Dropbox) user@example.com", "(dropbox) USER@example.com",
                           "(Google Drive) user@example.com"};
  int n = 0;
  for (const bool refresh : {false, true}) {
    for (const char* name : hostile) {
      const std::string what = std::string(name) + (refresh ? " after a refresh" : "");
      HearAnswer(name, kPhoneId, LoopbackAddress(1));
      if (refresh) RefreshWith(kPhoneId, name);
      EXPECT_EQ(ListedName(kPhoneId), "Phone") << what;
      SIM_UPLOAD_SCRIPT planted;
      planted.First = name;
      planted.Second = "H" + std::to_string(n++);
      planted.Files = {File("DCIM/b.jpg", "planted!")};
      BoxAnswerer boxes(true);
      const SIM_UPLOAD_RESULT result = QueueAndUpload(kPhoneId, "Phone", planted);
      EXPECT_EQ(result.Announcement, "Cancel") << what;
      EXPECT_TRUE(result.Answers.empty()) << what;
      EXPECT_EQ(ListTestFilesBelow(store), before) << what;
      EXPECT_EQ(boxes.Texts,
                (std::vector<std::wstring>{L"Failed: 1\r\nPhone: " + drive_.Root() + L"Backup_Brelt\\" +
                                           Utf8ToWide(name) + L"\\BackupData\\" + Utf8ToWide(planted.Second) +
                                           L"     ErrorCode : " + std::to_wstring(ERROR_INVALID_NAME)}))
          << what;
      EXPECT_EQ(ListedName(kPhoneId), "Phone") << what;
    }
  }
  // The other phone's next backup: a file of the planted one's path, date
  // and size, other bytes, is received whole.
  backUpSecondPhone("P2new", "DCIM/b.jpg", "p2-new!!");
  std::string bytes;
  EXPECT_TRUE(ReadTestFile(store + L"\\Second phone\\BackupData\\P2new\\DCIM\\b.jpg", bytes));
  EXPECT_EQ(bytes, "p2-new!!");
}

// Honest renames keep working: "Phone" renamed to names the store does not
// hold, beyond ASCII, backs up under each in turn, and after a restart the
// name it backed up under before is its own again although its folder is in
// the store by then; every earlier version stays as it was.
TEST_F(MainWinPhoneRun, ARenamedPhoneBacksUpUnderEachNameAndUnderAnOldOneAfterARestart) {
  PairHere(*form_, kPhoneId);
  ListPhone(kPhoneId, "Phone");
  DeleteFileW(GetMobilePlanQueuePath(false).c_str());
  const std::string names[] = {"Phone", "T\xC3\xA9l\xC3\xA9phone \xC3\xBC", "\xE9\x9B\xBB\xE8\xA9\xB1", "Phone"};
  const std::wstring store = drive_.Folder() + L"\\Backup_Brelt";
  std::map<std::wstring, std::string> written;
  int n = 0;
  for (const std::string& name : names) {
    // Back to its first name: after a restart, whose list starts empty.
    if (n == 3) {
      Restart();
      PairHere(*form_, kPhoneId);
      HearAnswer(names[2], kPhoneId, LoopbackAddress(1));
      RefreshWith(kPhoneId, names[2]);
      EXPECT_EQ(ListedName(kPhoneId), names[2]);
    }
    HearAnswer(name, kPhoneId, LoopbackAddress(1));
    RefreshWith(kPhoneId, name);
    EXPECT_EQ(ListedName(kPhoneId), name) << n;
    SIM_UPLOAD_SCRIPT own;
    own.First = name;
    own.Second = "R" + std::to_string(n);
    own.Files = {File("a.txt", name)};
    own.Files[0].Time[6] = std::to_string(n);
    BoxAnswerer boxes(true);
    // Queued as the phone page's button queues it: under its listed name.
    const SIM_UPLOAD_RESULT result = QueueAndUpload(kPhoneId, ListedName(kPhoneId), own);
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish"})) << n;
    EXPECT_TRUE(boxes.Texts.empty()) << n;
    const std::wstring file = store + L"\\" + Utf8ToWide(name) + L"\\BackupData\\R" + std::to_wstring(n) + L"\\a.txt";
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(file, bytes)) << n;
    EXPECT_EQ(bytes, name) << n;
    written[file] = name;
    ++n;
  }
  for (const auto& w : written) {
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(w.first, bytes));
    EXPECT_EQ(bytes, w.second);
  }
}

// An upload that ends early (cut in its first file, or after two finished
// files) leaves a version the restore page marks incomplete, like a run that
// did not complete; its finished files stay listed in its ledgers and
// restore byte for byte, the mark itself is no file of the version. A whole
// upload's version is complete.
TEST_F(MainWinPhoneRun, AnUploadThatEndedEarlyIsListedIncompleteAndItsFinishedFilesRestore) {
  PHONE_LINK_PORTS ports = ports_;
  ports.UploadStallTimeoutMs = 2000;
  SetPhoneLinkPorts(ports);
  SIM_UPLOAD_FILE cut = File("DCIM/cut.bin", std::string(40000, 's'));
  cut.Bytes = SIM_UPLOAD_FILE::CLOSE_AFTER_HALF;
  SIM_UPLOAD_FILE a = File("a.txt", "first file");
  SIM_UPLOAD_FILE b = File("DCIM/b.jpg", "second file");
  a.Time[6] = "1";
  b.Time[6] = "2";
  const struct {
    const char* Second;
    std::vector<SIM_UPLOAD_FILE> Files;
    bool Complete;
    std::vector<std::string> Restored;  // relative paths, "\" between names
  } cases[] = {
      {"CutFirst", {cut}, false, {}},
      {"CutThird", {a, b, cut}, false, {"a.txt", "DCIM\\b.jpg"}},
      {"Whole", {File("c.txt", "whole")}, true, {"c.txt"}},
  };
  const std::wstring root = drive_.Folder() + L"\\Backup_Brelt\\Phone\\BackupData";
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    script.Second = c.Second;
    script.Files = c.Files;
    peer_->SetUploadScriptSource([script] { return script; });
    BoxAnswerer boxes(true);
    RunToTheEnd();
    ASSERT_TRUE(PumpRunUntil([&] { return peer_->UploadFinished(); })) << c.Second;
    const std::wstring version = Version(c.Second);
    EXPECT_EQ(IsVersionComplete(version), c.Complete) << c.Second;
    std::vector<BROWSE_ROW> rows;
    ASSERT_TRUE(ListBackupFileRows(root, root, rows)) << c.Second;
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const BROWSE_ROW& r) { return r.Caption == Utf8ToWide(c.Second); });
    ASSERT_NE(row, rows.end()) << c.Second;
    EXPECT_EQ(row->Incomplete, !c.Complete) << c.Second;
    std::vector<std::string> copied;
    ASSERT_TRUE(ReadCrLfLines(version + L"\\CopiedFiles.ini", &copied)) << c.Second;
    EXPECT_EQ(copied.size(), c.Restored.size()) << c.Second;
    // The whole version dragged out to a folder: exactly its finished files.
    TempFolder out;
    EXPECT_EQ(
        RunRestoreItem(form_->Engine_Host, drive_.Root() + L"Backup_Brelt\\Phone\\BackupData\\" + Utf8ToWide(c.Second),
                       RESTORE_KIND_DRAG_OUT, out.Path()),
        0u)
        << c.Second;
    std::set<std::wstring> expected;
    for (const std::string& path : c.Restored) expected.insert(Utf8ToWide(c.Second) + L"\\" + Utf8ToWide(path));
    EXPECT_EQ(ListTestFilesBelow(out.Path()), expected) << c.Second;
    for (const SIM_UPLOAD_FILE& file : c.Files) {
      std::string bytes;
      std::string path = file.Path;
      std::replace(path.begin(), path.end(), '/', '\\');
      if (std::find(c.Restored.begin(), c.Restored.end(), path) == c.Restored.end()) continue;
      EXPECT_TRUE(ReadTestFile(out.Path() + L"\\" + Utf8ToWide(c.Second) + L"\\" + Utf8ToWide(path), bytes));
      EXPECT_EQ(bytes, file.Content) << path;
    }
  }
}

// A drive letter no drive answers to now, as a target whose drive is away.
std::wstring AbsentDriveRoot() {
  for (wchar_t letter = L'B'; letter <= L'O'; ++letter) {
    const std::wstring root = std::wstring(1, letter) + L":\\";
    if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return root;
  }
  return std::wstring();
}

// Phones "Phone" (p1) and "Second phone" (p2) were paired and backed up here;
// p2 is off the LAN. A host answers as p1 under p2's name, in any letter case,
// from p1's address or another, while no store can be looked at (no target
// set, or the target's drive away), when p1 is already listed or as its first
// answer after a restart. The drive comes back and p1 is queued by its page's
// button or by the charge poll: the listed name stays p1's own, the upload
// into p2's folder is refused and told once, nothing changes in the store,
// and p2's next backup of a file of the planted one's path, date and size
// receives its own bytes, which its restore gives back.
TEST_F(MainWinPhoneRun, AnotherPhonesNameHeardWhileNoStoreCanBeCheckedNeverLeadsAnUpload) {
  const std::wstring store = drive_.Folder() + L"\\Backup_Brelt";
  const std::wstring absent = AbsentDriveRoot();
  ASSERT_FALSE(absent.empty());
  PairHere(*form_, kPhoneId);
  PairHere(*form_, "p2");
  const auto backUp = [&](const char* id, const char* name, const char* version, const char* path,
                          const char* content) {
    SIM_UPLOAD_SCRIPT own;
    own.First = name;
    own.Second = version;
    own.Files = {File(path, content)};
    BoxAnswerer boxes(true);
    EXPECT_EQ(QueueAndUpload(id, name, own).Answers, (std::vector<std::string>{"Continue+Finish"})) << version;
    EXPECT_TRUE(boxes.Texts.empty()) << version;
  };
  backUp("p2", "Second phone", "P2old", "DCIM/a.jpg", "p2-old!!");
  backUp(kPhoneId, "Phone", "P1old", "DCIM/b.jpg", "p1-old!!");
  ListPhone(kPhoneId, "Phone");
  const std::set<std::wstring> before = ListTestFilesBelow(store);
  enum TARGET { NO_TARGET, ABSENT_DRIVE };
  enum QUEUE { BUTTON, CHARGE_POLL };
  const struct {
    const char* name;
    TARGET target;
    bool restart;  // heard as p1's first answer after a restart
    ULONG from;
    QUEUE queue;
  } cases[] = {
      {"Second phone", NO_TARGET, false, LoopbackAddress(1), BUTTON},
      {"sECOND PHONE", ABSENT_DRIVE, false, LoopbackAddress(1), CHARGE_POLL},
      {"Second phone", ABSENT_DRIVE, false, LoopbackAddress(5), BUTTON},
      {"SECOND phone", NO_TARGET, false, LoopbackAddress(5), CHARGE_POLL},
      {"Second phone", NO_TARGET, true, LoopbackAddress(1), CHARGE_POLL},
      {"sECOND PHONE", ABSENT_DRIVE, true, LoopbackAddress(1), BUTTON},
      {"Second phone", ABSENT_DRIVE, true, LoopbackAddress(5), CHARGE_POLL},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string what = std::string(c.name) +
                             (c.target == NO_TARGET ? " with no target" : " with the drive away") +
                             (c.restart ? " after a restart" : "") + (c.queue == BUTTON ? ", button" : ", charge poll");
    if (c.restart) Restart();
    TComboBox* combo = form_->Phone_Page->Mobile_Settings_BackupTarget_ComboBox;
    combo->Items().Clear();
    combo->SetItemIndex(-1);
    form_->Mobile_Backup_Target = c.target == NO_TARGET ? std::wstring() : absent;
    HearAnswer(c.name, kPhoneId, c.from);
    RefreshWith(kPhoneId, c.name);
    EXPECT_EQ(ListedName(kPhoneId), "Phone") << what;
    // The drive is back; p1 is queued as the user or its charge queues it.
    form_->Mobile_Backup_Target = drive_.Root();
    BoxAnswerer boxes(true);
    if (c.queue == BUTTON) {
      for (size_t i = 0; i < form_->External_Storage_List.size(); ++i) {
        if (form_->External_Storage_List[i]->PhoneId == kPhoneId)
          form_->Plan_Runner.Selected_Device_Index = static_cast<int>(i);
      }
      form_->Phone_Page->Mobile_Func_Backup_Btn_Label->Click();
    } else {
      form_->OnMobileChargingNotice(kPhoneId);
      form_->Lan_Get_MobileCharging_TimerTimer(nullptr);
    }
    ASSERT_TRUE(RecordQueued()) << what;
    BACKUP_PLAN plan = QueuedPlan();
    form_->StartPhonePlanRun(-1, &plan);
    ASSERT_EQ(form_->Run.Idle_Flag, 0) << what;
    SIM_UPLOAD_SCRIPT planted;
    planted.First = c.name;
    planted.Second = "H" + std::to_string(n++);
    planted.Files = {File("DCIM/b.jpg", "planted!")};
    const SIM_UPLOAD_RESULT result = peer_->RunUpload(planted);
    EXPECT_EQ(result.Announcement, "Cancel") << what;
    EXPECT_TRUE(result.Answers.empty()) << what;
    ASSERT_TRUE(PumpRunUntil([&] { return form_->Run.Idle_Flag == 1; })) << what;
    const std::vector<std::wstring> failures = FailureTexts(boxes.Texts);
    EXPECT_EQ(failures, (std::vector<std::wstring>{L"Failed: 1\r\nPhone: " + drive_.Root() + L"Backup_Brelt\\" +
                                                   Utf8ToWide(c.name) + L"\\BackupData\\" + Utf8ToWide(planted.Second) +
                                                   L"     ErrorCode : " + std::to_wstring(ERROR_INVALID_NAME)}))
        << what;
    EXPECT_EQ(ListTestFilesBelow(store), before) << what;
    EXPECT_FALSE(RecordQueued()) << what;
  }
  // p2 back on the LAN: its own file, not one planted under its name.
  backUp("p2", "Second phone", "P2new", "DCIM/b.jpg", "p2-new!!");
  std::string bytes;
  EXPECT_TRUE(ReadTestFile(store + L"\\Second phone\\BackupData\\P2new\\DCIM\\b.jpg", bytes));
  EXPECT_EQ(bytes, "p2-new!!");
  TempFolder out;
  ASSERT_EQ(RunRestoreItem(form_->Engine_Host, drive_.Root() + L"Backup_Brelt\\Second phone\\BackupData\\P2new",
                           RESTORE_KIND_DRAG_OUT, out.Path()),
            0u);
  EXPECT_TRUE(ReadTestFile(out.Path() + L"\\P2new\\DCIM\\b.jpg", bytes));
  EXPECT_EQ(bytes, "p2-new!!");
}

// An upload whose version cannot be made (its folder, or its unfinished
// mark) is refused like any other: answered Cancel, nothing left of it, and
// the run that waited for it ends at once, told once with the phone's name,
// the version asked for and why.
TEST_F(MainWinPhoneRun, AnUploadWhoseVersionCannotBeMadeEndsItsRunAtOnceAndIsTold) {
  TMainForm& f = *form_;
  const std::wstring phoneFolder = drive_.Root() + L"Backup_Brelt\\Phone";
  const struct {
    const char* what;
    const char* second;
    std::wstring failing;  // the path that cannot be made
    DWORD error;
  } cases[] = {
      {"the version folder", "NoFolder", phoneFolder + L"\\BackupData\\NoFolder", DWORD(ERROR_ACCESS_DENIED)},
      {"its unfinished mark", "NoMark", phoneFolder + L"\\BackupData\\NoMark\\" + kUploadUnfinishedMarkName,
       DWORD(ERROR_WRITE_PROTECT)},
  };
  // The run waits the whole default time: only the refusal ends it early.
  ASSERT_GE(GetPhoneLinkPorts().RunWaitTimeoutMs, 180000u);
  for (const auto& c : cases) {
    bool appended = false;
    ASSERT_EQ(QueuePhoneBackupRecord("Phone", LoopbackAddress(1), kPhoneId, &appended), 0u);
    BoxAnswerer boxes(true);
    SIM_UPLOAD_RESULT result;
    {
      clFaultyFileSystem fs;
      fs.Vanish(c.failing, c.error);
      f.StartPhonePlanRun(-1, &plan_);
      ASSERT_EQ(f.Run.Idle_Flag, 0) << c.what;
      SIM_UPLOAD_SCRIPT script;
      script.Second = c.second;
      script.Files = {File("a.txt", "a")};
      result = peer_->RunUpload(script);
      ASSERT_TRUE(PumpRunUntil([&] { return f.Run.Idle_Flag == 1; })) << c.what;
    }
    EXPECT_EQ(result.Announcement, "Cancel") << c.what;
    EXPECT_TRUE(result.Answers.empty()) << c.what;
    EXPECT_FALSE(PathExists(Version(c.second))) << c.what;
    EXPECT_EQ(boxes.Texts,
              (std::vector<std::wstring>{L"Failed: 1\r\nPhone: " + phoneFolder + L"\\BackupData\\" +
                                         Utf8ToWide(c.second) + L"     ErrorCode : " + std::to_wstring(c.error)}))
        << c.what;
    EXPECT_FALSE(RecordQueued()) << c.what;
  }
}

}  // namespace
