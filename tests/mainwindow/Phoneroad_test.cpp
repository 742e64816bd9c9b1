// The phone's whole road through the main window, as a user goes it: the
// simulated phone answers a search, the user picks it and it agrees to the
// code shown, it joins the device column, its page's Backup button queues it,
// the scheduler starts the run, the phone uploads a small tree and the target
// drive holds exactly that tree with its times and the version's ledgers.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Winfolderutil.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonesocketutil.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/mainwindow/Phonelinkfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simphonepeer.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// A search ends at its third one-second tick and a run moves over loopback:
// generous on a loaded machine.
bool PumpRoadUntil(const std::function<bool()>& done) {
  PumpUntil(60000, done);
  return done();
}

SIM_UPLOAD_FILE Entry(const std::string& path, const std::string& content, const std::vector<std::string>& time) {
  SIM_UPLOAD_FILE f;
  f.Path = path;
  f.Content = content;
  f.Time = time;
  return f;
}

// The file's last-write time in local time, as the phone gave it.
bool LocalWriteTime(const std::wstring& path, SYSTEMTIME* local) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME localTime;
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
         FileTimeToLocalFileTime(&data.ftLastWriteTime, &localTime) && FileTimeToSystemTime(&localTime, local);
}

std::vector<int> DateOf(const SYSTEMTIME& t) { return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}; }

std::string FileBytesOr(const std::wstring& path, const char* missing) {
  std::string bytes;
  return ReadTestFile(path, bytes) ? bytes : std::string(missing);
}

class PhoneRoad : public MainWinPhoneLinkFixture {
 protected:
  void SetUp() override {
    MainWinPhoneLinkFixture::SetUp();
    ASSERT_TRUE(drive_.Ok());
    peer_.reset(new clSimPhonePeer(PeerPortsFor(GetPhoneLinkPorts())));
    ASSERT_TRUE(peer_->Start());
  }
  void TearDown() override {
    peer_.reset();
    MainWinPhoneLinkFixture::TearDown();
  }

  const UI_DEVICE_PANEL_LISTITEM* PhoneItem() const {
    for (const auto& item : form_->Device_Panels_List) {
      if (item->Info_Name_Label->Caption() == L"Pixel 7 ") return item.get();
    }
    return nullptr;
  }
  bool SearchOver() const { return !form_->PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled(); }

  TempDrive drive_;
  std::unique_ptr<clSimPhonePeer> peer_;
};

TEST_F(PhoneRoad, APhoneFoundPairedAndBackedUpThroughTheWindowLandsItsTreeOnTheTarget) {
  TMainForm& f = *form_;
  // Only the Backup button queues the phone here; the run goes to the drive.
  f.Mobile_StartOnCharge = f.Mobile_StartOnConnect = 0;
  f.Mobile_Backup_Target = drive_.Root();
  const std::wstring queue = GetMobilePlanQueuePath(false);
  DeleteFileW(queue.c_str());
  peer_->SetPairingReply("Yes");
  const std::string photo = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20000, '\0') + "JFIF end";
  const std::string notes = "three\r\nlines\nhere";
  SIM_UPLOAD_SCRIPT script;
  // A phone uploads into the folder of its own name.
  script.First = "Pixel 7";
  script.Second = "V20240229";
  SIM_UPLOAD_FILE folder = Entry("DCIM", "", {"2023", "7", "3", "5", "9", "4", "0"});
  folder.Attributes = "16";
  script.Files = {folder,
                  Entry("DCIM/\xC3\x89t\xC3\xA9 \xC3\xA0 Paris.jpg", photo, {"2023", "7", "3", "5", "9", "4", "0"}),
                  Entry("notes.txt", notes, {"2024", "2", "4", "29", "23", "59", "58"})};
  peer_->SetUploadScript(script);

  // The add-a-mobile entry searches; the phone answers as unpaired.
  f.Add_Mobile_Btn_Label->Click();
  ASSERT_TRUE(f.Action_AddMobile_Panel->Visible());
  ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && f.PhoneSearch_Page->Mobile_Items_List.size() == 1u; }));
  // Refresh searches again and finds it again.
  f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Click();
  EXPECT_TRUE(f.PhoneSearch_Page->Mobile_Items_List.empty());
  ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && f.PhoneSearch_Page->Mobile_Items_List.size() == 1u; }));
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List[0]->Name_Label->Caption(), L"Pixel 7");
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List[0]->IP_Label->Caption(), L"127.0.0.1");
  EXPECT_EQ(PhoneItem(), nullptr);

  // Picked: the code shows, the phone gets it and says yes.
  f.PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
  ASSERT_TRUE(f.PhoneSearch_Page->Pair_Info_Panel->Visible());
  const std::string digits = ShownPairingCode(f);
  ASSERT_TRUE(PumpRoadUntil([&] { return !f.PhoneSearch_Page->Pair_Mobile_Panel->Visible(); }));
  std::vector<std::string> commands = peer_->Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].compare(0, 21, "Request_PairToDevice;"), 0) << commands[0];
  EXPECT_NE(commands[0].find(digits + ";"), std::string::npos) << commands[0];

  // The search after the yes finds it paired: it leaves the found list and
  // joins the device column beside the disk.
  ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && PhoneItem() != nullptr; }));
  EXPECT_TRUE(f.PhoneSearch_Page->Mobile_Items_List.empty());
  const auto phone =
      std::find_if(f.External_Storage_List.begin(), f.External_Storage_List.end(),
                   [](const EXTERNAL_STORAGE_INFO_LISTITEM* d) { return d->Kind == STORAGE_ITEM_PHONE; });
  ASSERT_NE(phone, f.External_Storage_List.end());
  EXPECT_EQ((*phone)->PhoneId, "a1b2c3d4");
  EXPECT_EQ(FileBytesOr(queue, "<missing>"), "<missing>");

  // Its page; Backup queues it once and says so.
  PhoneItem()->Info_Btn_Label->Click();
  ASSERT_TRUE(f.Action_MobilePhone_Panel->Visible());
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Name_Label->Caption(), L"Mobile : Pixel 7");
  {
    BoxAnswerer ok(true);
    f.Phone_Page->Mobile_Func_Backup_Btn_Label->Click();
    ASSERT_EQ(ok.Texts.size(), 1u);
    EXPECT_EQ(ok.Texts[0], L"The backup plan is established successfully");
  }
  EXPECT_EQ(FileBytesOr(queue, "<missing>"), "00000000000000001\r\nPixel 7\r\n16777343\r\na1b2c3d4\r\n- - - - -\r\n");

  // The scheduler's tick, on as the window's activation turns it, starts the
  // run; the phone is told and uploads; the run ends by itself.
  f.Schedule_Timer->SetEnabled(true);
  ASSERT_TRUE(PumpRoadUntil([&] { return f.Phone_Run.Mobile_Run_Plan != nullptr; }));
  EXPECT_EQ(f.Run.Idle_Flag, 0);
  ASSERT_TRUE(PumpRoadUntil([&] { return peer_->UploadFinished() && f.Run.Idle_Flag == 1; }));
  f.Schedule_Timer->SetEnabled(false);
  EXPECT_EQ(f.Phone_Run.Mobile_Run_Plan, nullptr);
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
  const SIM_UPLOAD_RESULT result = peer_->UploadResult();
  EXPECT_EQ(result.Announcement, "Continue");
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue", "Continue+Finish", "Continue+Finish"}));
  commands = peer_->Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].compare(0, 31, "Request_Request_Backup_Android;"), 0) << commands[1];

  // The version folder holds exactly the tree and the ledgers.
  const std::wstring version = drive_.Folder() + L"\\Backup_Brelt\\Pixel 7\\BackupData\\V20240229";
  const std::wstring photoName = L"DCIM\\\u00C9t\u00E9 \u00E0 Paris.jpg";
  EXPECT_EQ(ListTestFilesBelow(version), (std::set<std::wstring>{photoName, L"notes.txt", L"CopiedFiles.ini",
                                                                 L"DuplicateFiles.ini", L"FileList_Repeat.ini"}));
  const DWORD folderAttributes = GetFileAttributesW((version + L"\\DCIM").c_str());
  ASSERT_NE(folderAttributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(folderAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(FileBytesOr(version + L"\\" + photoName, "<missing>"), photo);
  EXPECT_EQ(FileBytesOr(version + L"\\notes.txt", "<missing>"), notes);
  SYSTEMTIME written;
  ASSERT_TRUE(LocalWriteTime(version + L"\\" + photoName, &written));
  EXPECT_EQ(DateOf(written), (std::vector<int>{2023, 7, 5, 9, 4, 0}));
  ASSERT_TRUE(LocalWriteTime(version + L"\\notes.txt", &written));
  EXPECT_EQ(DateOf(written), (std::vector<int>{2024, 2, 29, 23, 59, 58}));
  std::vector<std::string> copied;
  ASSERT_TRUE(ReadCrLfLines(version + L"\\CopiedFiles.ini", &copied));
  EXPECT_EQ(copied, (std::vector<std::string>{"DCIM/\xC3\x89t\xC3\xA9 \xC3\xA0 Paris.jpg     202375_940     20012     ",
                                              "notes.txt     2024229_235958     17     "}));
  EXPECT_EQ(FileBytesOr(version + L"\\DuplicateFiles.ini", "<missing>"), "");
  EXPECT_EQ(FileBytesOr(version + L"\\FileList_Repeat.ini", "<missing>"), "");
  EXPECT_EQ(ListTestFolder(drive_.Folder() + L"\\Backup_Brelt\\Pixel 7\\BackupData"),
            (std::vector<std::wstring>{L"V20240229"}));

  // The queue record is gone.
  std::vector<std::string> queued;
  ReadCrLfLines(queue, &queued);
  EXPECT_EQ(std::find(queued.begin(), queued.end(), "a1b2c3d4"), queued.end());
}

// A phone's name goes through the road as the bytes it sends (UTF-8): found,
// paired, queued and asked, the phone uploads into the folder of its own name
// whatever its letters, and also when it writes it in another letter case (the
// same folder to Windows). An upload into any other name is refused at once:
// the run ends as failed and its alert names the phone and why.
TEST_F(PhoneRoad, APhoneUploadsIntoItsOwnNameInAnyLettersAndAnotherNameIsRefusedAndTold) {
  TMainForm& f = *form_;
  f.Mobile_StartOnCharge = f.Mobile_StartOnConnect = 0;
  f.Mobile_Backup_Target = drive_.Root();
  peer_->SetPairingReply("Yes");
  const struct {
    const char* id;
    std::string name;     // as the phone gives it on the LAN
    std::wstring shown;   // as the window shows it
    std::string folder;   // the first name of its upload
    std::wstring landed;  // where the version lands; empty: refused
  } cases[] = {
      {"latin", "Zoë's phone", L"Zoë's phone", "Zoë's phone", L"Zoë's phone"},
      {"cyrillic", "Телефон Ивана", L"Телефон Ивана", "Телефон Ивана", L"Телефон Ивана"},
      {"cjk", "小米 12", L"小米 12", "小米 12", L"小米 12"},
      {"case", "Pixel 7", L"Pixel 7", "pIXEL 7", L"pIXEL 7"},
      {"other", "Pixel 8", L"Pixel 8", "Pixel 9", L""},
  };
  const std::wstring store = drive_.Folder() + L"\\Backup_Brelt";
  for (const auto& c : cases) {
    SIM_PHONE_PROFILE profile;
    profile.Name = c.name;
    profile.Id = c.id;
    peer_->SetProfile(profile);
    SIM_UPLOAD_SCRIPT script;
    script.First = c.folder;
    script.Second = "V1";
    SIM_UPLOAD_FILE file;
    file.Path = "a.txt";
    file.Content = c.id;
    script.Files = {file};
    // Each backup command starts this case's upload.
    peer_->SetUploadScriptSource([script] { return script; });
    auto foundItem = [&]() -> UI_MOBILE_PHONE_LISTITEM* {
      for (const auto& item : f.PhoneSearch_Page->Mobile_Items_List)
        if (item->Name_Label->Caption() == c.shown) return item.get();
      return nullptr;
    };
    auto deviceItem = [&]() -> const UI_DEVICE_PANEL_LISTITEM* {
      for (const auto& item : f.Device_Panels_List)
        if (item->Info_Name_Label->Caption() == c.shown + L" ") return item.get();
      return nullptr;
    };
    // Found under its name, paired, listed under its name.
    f.Add_Mobile_Btn_Label->Click();
    ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && foundItem() != nullptr; })) << c.id;
    foundItem()->Btn_Label->Click();
    ASSERT_TRUE(PumpRoadUntil([&] { return !f.PhoneSearch_Page->Pair_Mobile_Panel->Visible(); })) << c.id;
    ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && deviceItem() != nullptr; })) << c.id;
    deviceItem()->Info_Btn_Label->Click();
    EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Name_Label->Caption(), L"Mobile : " + c.shown) << c.id;
    BoxAnswerer boxes(true);
    f.Phone_Page->Mobile_Func_Backup_Btn_Label->Click();
    // The queue keeps the name's bytes, where the ANSI code page the queue is
    // written in holds them; the run takes the name of the phone's answer.
    std::vector<std::string> queued;
    ASSERT_TRUE(ReadCrLfLines(GetMobilePlanQueuePath(false), &queued)) << c.id;
    if (SurvivesAnsiCodePage(c.name)) {
      EXPECT_NE(std::find(queued.begin(), queued.end(), c.name), queued.end()) << c.id;
    }
    // Asked by the scheduler; it uploads and the run ends, at once also when refused.
    f.Schedule_Timer->SetEnabled(true);
    ASSERT_TRUE(PumpRoadUntil([&] { return f.Phone_Run.Mobile_Run_Plan != nullptr; })) << c.id;
    ASSERT_TRUE(PumpRoadUntil([&] { return peer_->UploadFinished() && f.Run.Idle_Flag == 1; })) << c.id;
    f.Schedule_Timer->SetEnabled(false);
    const std::vector<std::wstring> failures = FailureTexts(boxes.Texts);
    const std::wstring asked = Utf8ToWide(c.folder);
    if (c.landed.empty()) {
      EXPECT_EQ(peer_->UploadResult().Announcement, "Cancel") << c.id;
      EXPECT_FALSE(PathExists(store + L"\\" + asked)) << c.id;
      EXPECT_EQ(failures, (std::vector<std::wstring>{L"Failed: 1\r\n" + c.shown + L": " + drive_.Root() +
                                                     L"Backup_Brelt\\" + asked + L"\\BackupData\\V1     ErrorCode : " +
                                                     std::to_wstring(ERROR_INVALID_NAME)}))
          << c.id;
      continue;
    }
    EXPECT_EQ(peer_->UploadResult().Answers, (std::vector<std::string>{"Continue+Finish"})) << c.id;
    EXPECT_TRUE(failures.empty()) << c.id;
    EXPECT_EQ(ListTestFolder(store + L"\\" + c.landed + L"\\BackupData"), (std::vector<std::wstring>{L"V1"})) << c.id;
    EXPECT_EQ(FileBytesOr(store + L"\\" + c.landed + L"\\BackupData\\V1\\a.txt", "<missing>"), c.id) << c.id;
  }
}

// A paired phone renamed on the LAN ("Pixel A" becomes "Pixel B") and found
// again by Refresh: the device column and its page show the new name, and its
// backup lands in the folder of the new name. An upload into the name it had
// before, or into one it never gave, is refused, writes nothing and is told
// with the name it is known by now.
TEST_F(PhoneRoad, APairedPhoneRenamedOnTheLanBacksUpIntoItsNewName) {
  TMainForm& f = *form_;
  f.Mobile_StartOnCharge = f.Mobile_StartOnConnect = 0;
  f.Mobile_Backup_Target = drive_.Root();
  peer_->SetPairingReply("Yes");
  SIM_PHONE_PROFILE profile;
  profile.Name = "Pixel A";
  profile.Id = "renamed";
  peer_->SetProfile(profile);
  auto deviceItem = [&](const std::wstring& shown) -> const UI_DEVICE_PANEL_LISTITEM* {
    for (const auto& item : f.Device_Panels_List)
      if (item->Info_Name_Label->Caption() == shown + L" ") return item.get();
    return nullptr;
  };
  // Found, paired and listed under its first name.
  f.Add_Mobile_Btn_Label->Click();
  ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && f.PhoneSearch_Page->Mobile_Items_List.size() == 1u; }));
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List[0]->Name_Label->Caption(), L"Pixel A");
  f.PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
  ASSERT_TRUE(PumpRoadUntil([&] { return !f.PhoneSearch_Page->Pair_Mobile_Panel->Visible(); }));
  ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && deviceItem(L"Pixel A") != nullptr; }));

  // Renamed on the phone, which stays paired; Refresh finds it again.
  profile.Name = "Pixel B";
  profile.PairedWord = "Yes";
  peer_->SetProfile(profile);
  f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Click();
  ASSERT_TRUE(PumpRoadUntil([&] { return SearchOver() && deviceItem(L"Pixel B") != nullptr; }));
  EXPECT_EQ(deviceItem(L"Pixel A"), nullptr);
  EXPECT_EQ(std::count_if(f.External_Storage_List.begin(), f.External_Storage_List.end(),
                          [](const EXTERNAL_STORAGE_INFO_LISTITEM* d) { return d->Kind == STORAGE_ITEM_PHONE; }),
            1);
  deviceItem(L"Pixel B")->Info_Btn_Label->Click();
  ASSERT_TRUE(f.Action_MobilePhone_Panel->Visible());
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Name_Label->Caption(), L"Mobile : Pixel B");

  const std::wstring store = drive_.Folder() + L"\\Backup_Brelt";
  const struct {
    std::string folder;  // the first name of its upload
    bool lands;
  } cases[] = {{"Pixel B", true}, {"Pixel A", false}, {"Pixel C", false}};
  int n = 0;
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    script.First = c.folder;
    script.Second = "V" + std::to_string(n++);
    SIM_UPLOAD_FILE file;
    file.Path = "a.txt";
    file.Content = c.folder;
    script.Files = {file};
    peer_->SetUploadScriptSource([script] { return script; });
    // Its page's Backup button queues it; the scheduler asks it.
    BoxAnswerer boxes(true);
    f.Phone_Page->Mobile_Func_Backup_Btn_Label->Click();
    f.Schedule_Timer->SetEnabled(true);
    ASSERT_TRUE(PumpRoadUntil([&] { return f.Phone_Run.Mobile_Run_Plan != nullptr; })) << c.folder;
    ASSERT_TRUE(PumpRoadUntil([&] { return peer_->UploadFinished() && f.Run.Idle_Flag == 1; })) << c.folder;
    f.Schedule_Timer->SetEnabled(false);
    const std::vector<std::wstring> failures = FailureTexts(boxes.Texts);
    const std::wstring asked(c.folder.begin(), c.folder.end());
    const std::wstring version(script.Second.begin(), script.Second.end());
    if (!c.lands) {
      EXPECT_EQ(peer_->UploadResult().Announcement, "Cancel") << c.folder;
      EXPECT_FALSE(PathExists(store + L"\\" + asked)) << c.folder;
      EXPECT_EQ(failures, (std::vector<std::wstring>{L"Failed: 1\r\nPixel B: " + drive_.Root() + L"Backup_Brelt\\" +
                                                     asked + L"\\BackupData\\" + version + L"     ErrorCode : " +
                                                     std::to_wstring(ERROR_INVALID_NAME)}))
          << c.folder;
      continue;
    }
    EXPECT_EQ(peer_->UploadResult().Answers, (std::vector<std::string>{"Continue+Finish"})) << c.folder;
    EXPECT_TRUE(failures.empty()) << c.folder;
    EXPECT_EQ(FileBytesOr(store + L"\\Pixel B\\BackupData\\" + version + L"\\a.txt", "<missing>"), c.folder);
  }
  // Only the new name's folder was made.
  EXPECT_EQ(ListTestFolder(store), (std::vector<std::wstring>{L"Pixel B"}));
}

}  // namespace
