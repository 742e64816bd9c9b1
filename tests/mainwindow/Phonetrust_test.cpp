// What the window trusts of the network: a phone counts as paired only when
// this PC paired it and the phone still says so, also after a restart; a
// crafted answer neither adds a paired phone nor moves a known one during a
// run; however many answers come, the found list and its redraw stay bounded.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/Winfolderutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonepairedutil.h"
#include "phonelink/Phonesocketutil.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/mainwindow/Phonelinkfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simphonepeer.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// A search ends at its third one-second tick: generous on a loaded machine.
bool PumpSearchUntil(const std::function<bool()>& done) {
  PumpUntil(60000, done);
  return done();
}

std::string Answer(const std::string& name, const std::string& id, const std::string& paired) {
  return "Vexo_BackupBrelt2_Reply_PassPrecursor;" + name + ";Android;" + id + ";" + paired + ";8;4;8 B;4 B;";
}

class PhoneTrust : public MainWinPhoneLinkFixture {
 protected:
  void SetUp() override {
    MainWinPhoneLinkFixture::SetUp();
    peer_.reset(new clSimPhonePeer(PeerPortsFor(GetPhoneLinkPorts())));
    ASSERT_TRUE(peer_->Start());
  }
  void TearDown() override {
    peer_.reset();
    MainWinPhoneLinkFixture::TearDown();
  }

  bool SearchOver() const { return !form_->PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled(); }
  const EXTERNAL_STORAGE_INFO_LISTITEM* ListedPhone(const std::string& id) const {
    for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : form_->External_Storage_List) {
      if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId == id) return d;
    }
    return nullptr;
  }
  bool FoundItemNamed(const std::wstring& name) const {
    for (const auto& item : form_->PhoneSearch_Page->Mobile_Items_List) {
      if (item && item->Name_Label->Caption() == name) return true;
    }
    return false;
  }
  // The phone, found by a search (not yet listed nor paired), is paired
  // from this PC: it agrees at the address asked. The settings start no run.
  void PairThroughTheWindow(const SIM_PHONE_PROFILE& profile) {
    peer_->SetProfile(profile);
    peer_->SetPairingReply("Yes");
    form_->Mobile_StartOnCharge = form_->Mobile_StartOnConnect = 0;
    form_->Add_Mobile_Btn_Label->Click();
    const std::wstring name(profile.Name.begin(), profile.Name.end());
    ASSERT_TRUE(PumpSearchUntil([&] { return SearchOver() && FoundItemNamed(name); }));
    EXPECT_EQ(ListedPhone(profile.Id), nullptr);
    EXPECT_FALSE(IsPairedPhoneId(profile.Id));
    form_->PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
    ASSERT_TRUE(PumpSearchUntil([&] { return !form_->PhoneSearch_Page->Pair_Mobile_Panel->Visible(); }));
    ASSERT_TRUE(IsPairedPhoneId(profile.Id));
  }
  // The window made anew over the same data folder, as at a restart.
  void Restart() { form_ = RestartMainFormOnSamePorts(form_); }
  // A search that ends with the phone listed under the name.
  bool SearchUntilListedAs(const std::string& id, const std::string& name) {
    form_->Add_Mobile_Btn_Label->Click();
    if (!PumpSearchUntil([&] { return SearchOver(); })) return false;
    form_->PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Click();
    return PumpSearchUntil([&] { return SearchOver() && ListedPhone(id) && ListedPhone(id)->PhoneName == name; });
  }
  // The listed phone's page (its device item's info button), as the user opens it.
  void OpenPhonePage(const std::string& id) {
    for (size_t i = 0; i < form_->External_Storage_List.size(); ++i) {
      if (form_->External_Storage_List[i]->PhoneId != id) continue;
      // Device 0 shows on the template, device i on run-time item i - 1.
      const UI_DEVICE_PANEL_LISTITEM* item = i == 0 ? &form_->Device_00 : form_->Device_Panels_List[i - 1].get();
      item->Info_Btn_Label->Click();
    }
    ASSERT_TRUE(form_->Action_MobilePhone_Panel->Visible());
  }
  // The listed phone's page's Backup button queues it and the scheduler
  // asks it; the phone uploads the script. The texts of the failure boxes.
  std::vector<std::wstring> BackUpFromItsPage(const std::string& id, const SIM_UPLOAD_SCRIPT& script) {
    peer_->SetUploadScriptSource([script] { return script; });
    BoxAnswerer boxes(true);
    OpenPhonePage(id);
    form_->Phone_Page->Mobile_Func_Backup_Btn_Label->Click();
    form_->Schedule_Timer->SetEnabled(true);
    EXPECT_TRUE(PumpSearchUntil([&] { return form_->Phone_Run.Mobile_Run_Plan != nullptr; })) << script.Second;
    EXPECT_TRUE(PumpSearchUntil([&] { return peer_->UploadFinished() && form_->Run.Idle_Flag == 1; })) << script.Second;
    form_->Schedule_Timer->SetEnabled(false);
    return FailureTexts(boxes.Texts);
  }

  std::unique_ptr<clSimPhonePeer> peer_;
};

// One datagram, with no search going, claims a paired phone: it is found,
// not paired, and starts nothing, whatever the settings.
TEST_F(PhoneTrust, OneDatagramClaimingPairedMakesNoPairedPhone) {
  TMainForm& f = *form_;
  f.Mobile_StartOnConnect = 1;
  f.Mobile_StartOnCharge = 1;
  peer_->SetAnswerSearches(false);
  f.Lan_Start_Mobile_Backup_Timer->SetEnabled(false);
  ASSERT_TRUE(peer_->SendDatagramToPc(Answer("Intruder", "intruder-id", "Yes")));
  ASSERT_TRUE(PumpUntilTrue([&] { return f.CopyFoundHosts().size() == 1u; }));
  // The merge at the end of a search or a heartbeat.
  f.PhoneSearch_Page->MergeSearchedDevices();
  EXPECT_EQ(ListedPhone("intruder-id"), nullptr);
  EXPECT_EQ(f.External_Storage_List.size(), 1u);
  EXPECT_FALSE(PathExists(GetMobilePlanQueuePath(false)));
  EXPECT_FALSE(f.Lan_Start_Mobile_Backup_Timer->Enabled());
  // Shown as found, so it can be paired as usual.
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  EXPECT_TRUE(FoundItemNamed(L"Intruder"));
  // No charge query went out either: a marker sent after the merge arrives alone.
  f.Lan_Client->SendUnpair(LoopbackAddress(1));
  ASSERT_TRUE(PumpUntilTrue([&] {
    for (const std::string& c : peer_->Commands())
      if (c.compare(0, 23, "Request_Request_Unpair;") == 0) return true;
    return false;
  }));
  EXPECT_EQ(peer_->Commands().size(), 1u);
}

// A phone that says it is paired (to some PC) is paired here only through
// this PC's own pairing; a restart keeps it while it still says so.
TEST_F(PhoneTrust, ARestartKeepsAPhonePairedWhileItSaysSoAndThisPcPairedIt) {
  SIM_PHONE_PROFILE profile;
  profile.PairedWord = "Yes";
  ASSERT_NO_FATAL_FAILURE(PairThroughTheWindow(profile));
  ASSERT_TRUE(PumpSearchUntil([&] { return SearchOver() && ListedPhone(profile.Id) != nullptr; }));

  Restart();
  form_->Add_Mobile_Btn_Label->Click();
  ASSERT_TRUE(PumpSearchUntil([&] { return SearchOver() && ListedPhone(profile.Id) != nullptr; }));
  EXPECT_FALSE(FoundItemNamed(L"Pixel 7"));
  EXPECT_EQ(ListedPhone(profile.Id)->Address, LoopbackAddress(1));

  // The phone forgot the pairing: after a restart it is only found.
  profile.PairedWord = "No";
  peer_->SetProfile(profile);
  Restart();
  form_->Add_Mobile_Btn_Label->Click();
  ASSERT_TRUE(PumpSearchUntil([&] { return SearchOver() && FoundItemNamed(L"Pixel 7"); }));
  EXPECT_EQ(ListedPhone(profile.Id), nullptr);
}

// The name a phone was paired under here is one this PC knows it by: after
// a restart, an answer heard first under another source's folder name (a
// cloud account's, another phone's held by the store) lists the phone under
// its paired name, while a rename to a free name is taken.
TEST_F(PhoneTrust, APhonePairedHereKeepsItsPairedNameAgainstAnotherSourcesFolderAfterARestart) {
  SIM_PHONE_PROFILE profile;
  profile.PairedWord = "Yes";
  ASSERT_NO_FATAL_FAILURE(PairThroughTheWindow(profile));
  TempFolder target;
  const std::wstring targetRoot = target.Path() + L"\\";
  CreateFolderChain(GetStoreFolder(targetRoot, false) + L"\\Second phone\\BackupData\\20240101_000000");
  const struct {
    const char* answer;
    const char* listed;
  } cases[] = {{"(Google Drive) me@example.com", "Pixel 7"},
               {"(dropbox) ME@example.com", "Pixel 7"},
               {"Second phone", "Pixel 7"},
               {"Pixel 8", "Pixel 8"}};
  for (const auto& c : cases) {
    profile.Name = c.answer;
    peer_->SetProfile(profile);
    Restart();
    form_->Mobile_StartOnCharge = form_->Mobile_StartOnConnect = 0;
    form_->Mobile_Backup_Target = targetRoot;
    form_->Add_Mobile_Btn_Label->Click();
    ASSERT_TRUE(PumpSearchUntil([&] { return SearchOver() && ListedPhone(profile.Id) != nullptr; })) << c.answer;
    EXPECT_EQ(ListedPhone(profile.Id)->PhoneName, c.listed) << c.answer;
  }
}

// A new PC over a drive whose store already holds the phone's folder (backed
// up from another PC): the phone paired here under that name is known by it
// and backs up into that folder at once. Renamed and back to its first name in one session, or after a restart, or
// unpaired and paired anew under it, it backs up under each name; every
// earlier version stays as it was. A host answering first after a restart
// under a folder name the store holds does not rename it: its upload there
// is refused and told.
TEST_F(PhoneTrust, APhonePairedOverItsExistingFolderBacksUpUnderEachOfItsNames) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::wstring store = drive.Folder() + L"\\Backup_Brelt";
  std::map<std::wstring, std::string> written;
  const auto earlier = [&](const std::string& folder) {
    const std::wstring path = store + L"\\" + Utf8ToWide(folder) + L"\\BackupData\\20240101_000000\\old.txt";
    CreateFolderChain(store + L"\\" + Utf8ToWide(folder) + L"\\BackupData\\20240101_000000");
    ASSERT_TRUE(WriteTestFile(path, "from the old PC: " + folder));
    written[path] = "from the old PC: " + folder;
  };
  earlier("Second phone");
  enum STEP { STAY, RENAME, RESTART, PAIR_ANEW, HOSTILE_AFTER_RESTART };
  const struct {
    const char* id;
    const char* first;   // its name on the old PC, paired under it here
    const char* second;  // the name it is renamed to
    std::vector<STEP> steps;
  } cases[] = {
      {"first-backup", "Sony 1", "Sony 2", {STAY, RENAME, RENAME}},
      {"one-session", "Pixel 7", "Pixel 8", {RENAME, RENAME}},
      {"restart", "Galaxy A", "Galaxy B", {RENAME, RESTART}},
      {"pair-anew", "Moto X", "Moto Y", {RENAME, PAIR_ANEW}},
      {"hostile", "Nokia 1", "Nokia 2", {HOSTILE_AFTER_RESTART, RESTART, RENAME}},
  };
  int n = 0;
  for (const auto& c : cases) {
    earlier(c.first);
    form_->Mobile_Backup_Target = drive.Root();
    SIM_PHONE_PROFILE profile;
    profile.Id = c.id;
    profile.Name = c.first;
    profile.PairedWord = "Yes";
    ASSERT_NO_FATAL_FAILURE(PairThroughTheWindow(profile)) << c.id;
    std::string name = c.first;
    for (const STEP step : c.steps) {
      const std::string what = std::string(c.id) + " step " + std::to_string(n);
      std::string answer = name == c.first ? c.second : c.first;
      if (step == STAY) answer = name;
      if (step == HOSTILE_AFTER_RESTART) answer = "Second phone";
      profile.Name = answer;
      peer_->SetProfile(profile);
      if (step == RESTART || step == HOSTILE_AFTER_RESTART) {
        Restart();
        // The store can be looked at when the first answer is heard.
        form_->Mobile_Backup_Target = drive.Root();
      }
      if (step == PAIR_ANEW) {
        OpenPhonePage(c.id);
        BoxAnswerer yes(true);
        form_->Phone_Page->Mobile_Func_Unpair_Btn_Label->Click();
        ASSERT_FALSE(IsPairedPhoneId(c.id)) << what;
        // Paired anew with the drive at hand (the unpair reads the saved settings again).
        form_->Mobile_Backup_Target = drive.Root();
        ASSERT_NO_FATAL_FAILURE(PairThroughTheWindow(profile)) << what;
      }
      if (step != HOSTILE_AFTER_RESTART) name = answer;
      ASSERT_TRUE(SearchUntilListedAs(c.id, name)) << what;
      SIM_UPLOAD_SCRIPT script;
      script.First = answer;
      script.Second = "V" + std::to_string(n++);
      SIM_UPLOAD_FILE file;
      file.Path = "a.txt";
      file.Content = what;
      file.Time[6] = std::to_string(n);
      script.Files = {file};
      // The target as the test set it (the unpair reads the saved settings again).
      form_->Mobile_Backup_Target = drive.Root();
      const std::vector<std::wstring> failures = BackUpFromItsPage(c.id, script);
      const std::wstring version =
          store + L"\\" + Utf8ToWide(answer) + L"\\BackupData\\" + Utf8ToWide(script.Second) + L"\\a.txt";
      if (step == HOSTILE_AFTER_RESTART) {
        EXPECT_EQ(peer_->UploadResult().Announcement, "Cancel") << what;
        EXPECT_EQ(failures, (std::vector<std::wstring>{L"Failed: 1\r\n" + Utf8ToWide(name) + L": " + drive.Root() +
                                                       L"Backup_Brelt\\" + Utf8ToWide(answer) + L"\\BackupData\\" +
                                                       Utf8ToWide(script.Second) + L"     ErrorCode : " +
                                                       std::to_wstring(ERROR_INVALID_NAME)}))
            << what;
        EXPECT_FALSE(PathExists(version)) << what;
        continue;
      }
      EXPECT_EQ(peer_->UploadResult().Answers, (std::vector<std::string>{"Continue+Finish"})) << what;
      EXPECT_EQ(failures, std::vector<std::wstring>{}) << what;
      std::string bytes;
      EXPECT_TRUE(ReadTestFile(version, bytes)) << what;
      EXPECT_EQ(bytes, what);
      written[version] = what;
    }
  }
  for (const auto& w : written) {
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(w.first, bytes)) << std::string(w.first.begin(), w.first.end());
    EXPECT_EQ(bytes, w.second);
  }
}

// The simulated phone program that scripts/run starts beside the
// application, on the application's port block, keeping its pairing in a
// file; ended with the object.
class clSimPhoneProgram {
 public:
  clSimPhoneProgram(USHORT base, const std::wstring& pairingFile) {
    std::wstring command =
        L"\"" + std::wstring(BB_SIMPHONE_EXE) + L"\" " + std::to_wstring(base) + L" \"" + pairingFile + L"\"";
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    started_ = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process_);
  }
  ~clSimPhoneProgram() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 30000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  clSimPhoneProgram(const clSimPhoneProgram&) = delete;
  clSimPhoneProgram& operator=(const clSimPhoneProgram&) = delete;
  bool Started() const { return started_ != 0; }

 private:
  PROCESS_INFORMATION process_ = {};
  BOOL started_ = FALSE;
};

// What a user of scripts/run does: the simulated phone is paired through the
// window, then the application and the phone are both ended and started
// again. The phone still says it is paired, so it comes back paired (in the
// device column, not among the unpaired finds) without a new pairing.
TEST_F(PhoneTrust, APhonePairedThroughTheWindowIsStillPairedWhenItAndTheApplicationStartAgain) {
  const std::string id = "51a0b0c0";
  const std::wstring name = L"Simulated Pixel";
  // The program takes the ports the in-process phone holds.
  peer_.reset();
  TempFolder phoneData;
  const std::wstring pairing = phoneData.Path() + L"\\Pairing.txt";
  const USHORT base = GetPhoneLinkPorts().DiscoveryPort;
  form_->Mobile_StartOnCharge = form_->Mobile_StartOnConnect = 0;
  // Searches (again, while the program may still be starting) until a
  // search has ended with done holding.
  auto searchUntil = [&](const std::function<bool()>& done) {
    form_->Add_Mobile_Btn_Label->Click();
    for (int tries = 0; tries < 6; ++tries) {
      PumpUntil(15000, [&] { return SearchOver() && done(); });
      if (SearchOver() && done()) return true;
      form_->PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Click();
    }
    return false;
  };
  {
    clSimPhoneProgram phone(base, pairing);
    ASSERT_TRUE(phone.Started());
    ASSERT_TRUE(searchUntil([&] { return FoundItemNamed(name); }));
    for (const auto& item : form_->PhoneSearch_Page->Mobile_Items_List) {
      if (item && item->Name_Label->Caption() == name) {
        item->Btn_Label->Click();
        break;
      }
    }
    ASSERT_TRUE(PumpSearchUntil([&] { return !form_->PhoneSearch_Page->Pair_Mobile_Panel->Visible(); }));
    EXPECT_TRUE(IsPairedPhoneId(id));
    ASSERT_TRUE(PumpSearchUntil([&] { return SearchOver() && ListedPhone(id) != nullptr; }));
  }
  clSimPhoneProgram phone(base, pairing);
  ASSERT_TRUE(phone.Started());
  Restart();
  ASSERT_TRUE(searchUntil([&] { return ListedPhone(id) != nullptr || FoundItemNamed(name); }));
  EXPECT_NE(ListedPhone(id), nullptr);
  EXPECT_FALSE(FoundItemNamed(name));
}

// A known phone keeps its entry; only its address (a phone may be given a
// new one) and its name (its owner may rename it) follow the search, and not
// while a run is going: the merge tells a new name, which the column shows.
TEST_F(PhoneTrust, AKnownPhoneTakesANewAddressAndNameOnlyWhileNoRunIsGoing) {
  TMainForm& f = *form_;
  struct {
    const char* name;
    BYTE idle;
    ULONG address;
    const char* phoneName;
  } cases[] = {{"a run is going", 0, LoopbackAddress(1), "Pixel 7"}, {"idle", 1, LoopbackAddress(9), "Renamed"}};
  for (const auto& c : cases) {
    EXTERNAL_STORAGE_LIST shown{new EXTERNAL_STORAGE_INFO_LISTITEM(*f.External_Storage_List[0]),
                                MakeTestPhone("p1", 64, 16)};
    EXTERNAL_STORAGE_INFO_LISTITEM* moved = MakeTestPhone("p1", 1, 1);
    moved->Address = LoopbackAddress(9);
    moved->PhoneName = "Renamed";
    EXTERNAL_STORAGE_LIST scanned{new EXTERNAL_STORAGE_INFO_LISTITEM(*f.External_Storage_List[0]), moved};
    const BYTE idle = f.Run.Idle_Flag;
    f.Run.Idle_Flag = c.idle;
    EXPECT_EQ(f.MergeDeviceList(shown, scanned, false), c.idle != 0) << c.name;
    f.Run.Idle_Flag = idle;
    ASSERT_EQ(shown.size(), 2u) << c.name;
    EXPECT_EQ(shown[1]->Address, c.address) << c.name;
    EXPECT_EQ(shown[1]->PhoneName, c.phoneName) << c.name;
    EXPECT_EQ(shown[1]->TotalBytes[0], 64u) << c.name;
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : shown) delete d;
  }
}

// A paired phone renamed and given a new address at once answers from there
// while its older record waits to age out: the device list takes only its
// latest answer, once, whichever record the found list holds first.
TEST_F(PhoneTrust, APhoneRenamedAtANewAddressIsListedOnceByItsLatestAnswer) {
  TMainForm& f = *form_;
  PairHere(f, "mine");
  const struct {
    const char* name;
    ULONG address;
  } answers[] = {{"Pixel A", LoopbackAddress(5)}, {"Pixel B", LoopbackAddress(6)}, {"Pixel C", LoopbackAddress(5)}};
  for (const auto& a : answers) {
    const std::string answer = Answer(a.name, "mine", "Yes");
    f.Lan_Listener->HandleDatagram(answer.data(), answer.size(), a.address);
    // Phones are listed beside a drive.
    EXTERNAL_STORAGE_LIST scanned{new EXTERNAL_STORAGE_INFO_LISTITEM(*f.External_Storage_List[0])};
    f.AddPairedPhonesToList(scanned);
    std::vector<std::string> phones;
    for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : scanned) {
      if (d->Kind == STORAGE_ITEM_PHONE) phones.push_back(d->PhoneName + "@" + std::to_string(d->Address));
    }
    EXPECT_EQ(phones, (std::vector<std::string>{std::string(a.name) + "@" + std::to_string(a.address)})) << a.name;
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : scanned) delete d;
  }
}

// However many answers come, the found list keeps a bounded number of
// hosts, the phone this PC paired among them, and the redraw shows no more.
TEST_F(PhoneTrust, SpoofedAnswersKeepTheFoundListAndItsRedrawBounded) {
  TMainForm& f = *form_;
  PairHere(f, "mine");
  const std::string mine = Answer("Mine", "mine", "Yes");
  f.Lan_Listener->HandleDatagram(mine.data(), mine.size(), LoopbackAddress(1));
  for (int i = 0; i < 1000; ++i) {
    const std::string spoof = Answer("Spoof " + std::to_string(i), "s-" + std::to_string(i), "No");
    f.Lan_Listener->HandleDatagram(spoof.data(), spoof.size(), htonl(0x0A000001u + static_cast<ULONG>(i)));
  }
  EXPECT_EQ(f.CopyFoundHosts().size(), FOUND_HOSTS_MAX);
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), FOUND_HOSTS_MAX - 1);
  EXPECT_TRUE(FoundItemNamed(L"Spoof 999"));
  EXPECT_FALSE(FoundItemNamed(L"Spoof 0"));
  EXPECT_FALSE(FoundItemNamed(L"Mine"));
  f.PhoneSearch_Page->MergeSearchedDevices();
  ASSERT_NE(ListedPhone("mine"), nullptr);
  EXPECT_EQ(ListedPhone("mine")->Address, LoopbackAddress(1));
}

}  // namespace
