// The wizard's "Cloud Drive" page browsing a signed-in account on the fake
// Dropbox, and a plan it saves run by the main window's scheduler road: the
// first run fills a version, the second downloads nothing.
#include <winsock2.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "cloud/Clouddriveutil.h"
#include "cloud/Cloudsourcerun.h"
#include "dialogs/Addbackupplan_win.h"
#include "foundation/Fileutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// The one token ties together the fake server's account, the encrypted token file written in
// SetUp, the account list entry, and every Put and PutFolder request.
const char kToken[] = "tok-wizard";

// Any nonzero result from ReadFileToVector yields "<missing>", so a missing file shows up as an
// unequal string in the expectation instead of stopping the test.
std::string ReadBytes(const std::wstring& path) {
  std::vector<BYTE> bytes;
  if (ReadFileToVector(path.c_str(), bytes) != 0) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

// Only log entries from index `from` onward are scanned, so a caller that takes the log size just
// before a run counts that run's downloads alone. For example, 10 entries before and 15 after, 3
// of them on the download endpoint, gives 3.
size_t CountDownloads(size_t from) {
  size_t count = 0;
  const std::vector<std::string> log = fakecloud::Log();
  for (size_t i = from; i < log.size(); ++i) count += log[i].find("/2/files/download") != std::string::npos;
  return count;
}

// The captions of a list view, in order.
std::vector<std::wstring> Captions(TListView* list) {
  std::vector<std::wstring> captions;
  for (int i = 0; i < list->ItemCount(); ++i) captions.push_back(list->Item(i)->Caption());
  return captions;
}

// The item is made current before the double click so it is the selected one when the event fires.
// If no caption matches, a non-fatal failure is recorded and the test goes on.
void DoubleClickItem(TListView* list, const std::wstring& caption) {
  for (int i = 0; i < list->ItemCount(); ++i) {
    if (list->Item(i)->Caption() != caption) continue;
    list->SetItemIndex(i);
    list->DblClick();
    return;
  }
  ADD_FAILURE() << "no item " << std::string(caption.begin(), caption.end());
}

// Same search as DoubleClickItem, but a single click, which on this page chooses a folder as the
// source without entering it.
void ClickItem(TListView* list, const std::wstring& caption) {
  for (int i = 0; i < list->ItemCount(); ++i) {
    if (list->Item(i)->Caption() != caption) continue;
    list->SetItemIndex(i);
    list->Click();
    return;
  }
  ADD_FAILURE() << "no item " << std::string(caption.begin(), caption.end());
}

class CloudSourceWizard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    // A port of 0 means the fake server is not up, and every later step would talk to nothing.
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    ASSERT_TRUE(target_.Ok());
    // Application data is redirected into a temporary folder, so the Dropbox token file written
    // below lands there and not in the user's profile.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    // Reset clears the fake server's state and log, which is why the second test can expect a log
    // of size 0.
    fakecloud::Reset();
    fakecloud::AimDropboxAccount(kToken, "wizacct");
    const std::string token = std::string("{\"access_token\": \"") + kToken + "\"}";
    ASSERT_EQ(0u, EncryptTokenFile(GetDropboxTokenPath(L"wizacct", true).c_str(), token.c_str()));

    main_ = new TMainForm(Application);
    ASSERT_EQ(LoadLanguageTable(&main_->Lang_Text_StringList, 1033), 0u);
    // The storage list holds one fixed drive carrying the temporary drive's letter, and it is
    // selected as device 0, so saved plans and backup runs go there. A shift by 30 is one GiB,
    // giving 500 GiB total and 300 GiB free.
    auto* device = new EXTERNAL_STORAGE_INFO_LISTITEM();
    device->Kind = STORAGE_ITEM_DRIVE;
    device->LetterCount = 1;
    device->Letters[0] = static_cast<uint8_t>(target_.Letter());
    device->DriveTypes[0] = DRIVE_FIXED;
    device->TotalBytes[0] = 500ull << 30;
    device->FreeBytes[0] = 300ull << 30;
    device->LettersText = std::wstring(1, target_.Letter()) + L":";
    main_->External_Storage_List.push_back(device);
    main_->Plan_Runner.Selected_Device_Index = 0;
    // The account's email is the caption the page shows at the service root, and its id is the
    // name the token file was saved under.
    main_->Cloud_Accounts_List.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(
        CLOUD_USERACCOUNT_INFO{kDropboxServiceWord, kToken, "wizacct", L"Ann", "ann@example.com"}));
  }
  void TearDown() override {
    // Overrides are undone after the form is freed, leaving the next test a clean application,
    // endpoints and special folder.
    FreeMainFormForTest(main_);
    Application->ResetForTests();
    ResetCloudEndpointsForTest();
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring());
  }

  // The JSON is built by plain concatenation with no escaping, so paths and data must not contain
  // quotes or backslashes. The fixed client_modified stamp is what makes the DuplicateFiles.ini
  // text checked later predictable.
  void Put(const std::string& path, const std::string& data) {
    fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken + "\", \"path\": \"" + path +
                                                  "\", \"data\": \"" + data +
                                                  "\", \"client_modified\": \"2022-11-01T08:30:00Z\"}");
  }
  void PutFolder(const std::string& path) {
    fakecloud::Control("/__fake/dropbox/put",
                       std::string("{\"token\": \"") + kToken + "\", \"path\": \"" + path + "\", \"folder\": true}");
  }

  // The table's entry of the cloud plan, run as the scheduler runs a due plan.
  void RunCloudPlan() {
    // The table and list are rebuilt from the plan files on the drive, so a plan the wizard just
    // saved is included.
    main_->RebuildScheduleTable();
    main_->RebuildScheduleList();
    int index = -1;
    // If several entries are cloud plans, the last one wins. An ASSERT failure below returns only
    // from this helper, not from the test.
    for (size_t i = 0; i < main_->Schedule_Table.Scheduled_Plans_List.size(); ++i) {
      if (main_->Schedule_Table.Scheduled_Plans_List[i]->Cloud) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0) << "the cloud plan is in the table";
    main_->Plan_Runner.RunBackupPlan(index, main_->Schedule_Table.Scheduled_Plans_List[index]);
  }

  TempFolder appData_;
  TempDrive target_;
  TMainForm* main_ = nullptr;
};

TEST_F(CloudSourceWizard, PageBrowsesTheAccountAndItsPlanRunsIntoVersions) {
  Put("/Photos/2020/a.jpg", "picture a");
  Put("/Photos/2020/b.jpg", "picture b");
  Put("/Photos/notes.txt", "notes");
  PutFolder("/Music");
  Put("/top.txt", "top");

  // Every message box text shown while `boxes` lives is collected, and the test later expects
  // none.
  BoxAnswerer boxes(true);
  TAddBackupPlan_Form* w = new TAddBackupPlan_Form(Application, main_->Window_Host);
  w->DoCreate();
  w->Cloud_Label->Click();
  ASSERT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{L"ann@example.com"}));
  EXPECT_EQ(w->Cloud_SrcFiles_ListView->Item(0)->ImageIndex(), 3);

  // Into the account: only its folders are offered.
  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"ann@example.com");
  EXPECT_EQ(w->Cloud_Account_Id, L"wizacct");
  EXPECT_EQ(w->Cloud_SrcPath_Edit->Text(), L"Dropbox/ann@example.com");
  // Only folders are listed, so top.txt at the root is absent. The empty Music folder still
  // appears, and ".." leads back up.
  EXPECT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{L"..", L"Music", L"Photos"}));
  for (int i = 0; i < w->Cloud_SrcFiles_ListView->ItemCount(); ++i) {
    EXPECT_EQ(w->Cloud_SrcFiles_ListView->Item(i)->ImageIndex(), 1);
  }
  // A folder item carries the account id as its only sub-item.
  ASSERT_EQ(w->Cloud_SrcFiles_ListView->Item(1)->SubItemCount(), 1);
  EXPECT_EQ(w->Cloud_SrcFiles_ListView->Item(1)->SubItems(0), L"wizacct");

  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"Photos");
  EXPECT_EQ(w->Cloud_SrcPath_Edit->Text(), L"Dropbox/ann@example.com/Photos");
  EXPECT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{L"..", L"2020"}));
  // A folder of files only shows the way back.
  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"2020");
  EXPECT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{L".."}));
  // The first ".." climbs from 2020 to Photos and the second to the account. The third, below,
  // reaches the service root, where only accounts are listed again.
  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"..");
  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"..");
  EXPECT_EQ(w->Cloud_SrcPath_Edit->Text(), L"Dropbox/ann@example.com");
  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"..");
  EXPECT_EQ(w->Cloud_SrcPath_Edit->Text(), L"Dropbox");
  EXPECT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{L"ann@example.com"}));

  // Down again and choose "Photos" with a single click.
  DoubleClickItem(w->Cloud_SrcFiles_ListView, L"ann@example.com");
  ClickItem(w->Cloud_SrcFiles_ListView, L"Photos");
  EXPECT_EQ(w->Cloud_Source_Path, L"Dropbox/ann@example.com/Photos");
  EXPECT_EQ(w->Selected_Files_Label->Caption(), L"Dropbox/ann@example.com/Photos");
  // The next two steps are passed with their defaults. The daily frequency is then picked before
  // the last Next saves the plan.
  w->Step_Next_Btn_Label->Click();
  ASSERT_EQ(w->CurrentStep(), 2);
  w->Step_Next_Btn_Label->Click();
  ASSERT_EQ(w->CurrentStep(), 3);
  w->Frequency_Choices[FREQ_EVERYDAY].Check_Image->Click();
  w->Step_Next_Btn_Label->Click();
  ASSERT_TRUE(w->Plan_Saved);
  w->Free();
  EXPECT_TRUE(boxes.Texts.empty());

  std::vector<std::string> lines;
  // The plan file sits at the target root and has 5 CRLF lines. The first begins with "001" and
  // the second holds the chosen source path.
  ASSERT_TRUE(ReadCrLfLines(GetPlanFilePath(target_.Root(), false), &lines));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 3), "001");
  EXPECT_EQ(lines[1], "Dropbox/ann@example.com/Photos");

  const size_t before = fakecloud::Log().size();
  RunCloudPlan();
  // Only the three files under Photos are fetched, and the run writes them into a new version
  // folder under the account's BackupData folder.
  EXPECT_EQ(CountDownloads(before), 3u);
  const std::wstring version = main_->Cloud_Run.Last_Version_Folder;
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(GetParentFolder(version), target_.Root() + L"Backup_Brelt\\(Dropbox) ann@example.com\\BackupData");
  EXPECT_EQ(ReadBytes(version + L"\\Photos\\2020\\a.jpg"), "picture a");
  EXPECT_EQ(ReadBytes(version + L"\\Photos\\2020\\b.jpg"), "picture b");
  EXPECT_EQ(ReadBytes(version + L"\\Photos\\notes.txt"), "notes");
  EXPECT_FALSE(PathExists(version + L"\\top.txt"));
  EXPECT_EQ(main_->Run.Idle_Flag, 1);
  EXPECT_TRUE(main_->Run.Run_Failed_StringList.empty());

  // The plan stays (it runs daily); its next run finds everything in the first version.
  const size_t between = fakecloud::Log().size();
  // The second run makes a new version folder but downloads nothing, because each file matches one
  // in the first version. DuplicateFiles.ini records each match as the first version's name plus
  // path, stamp and byte size: "notes" is 5 and "picture a" is 9.
  RunCloudPlan();
  EXPECT_EQ(CountDownloads(between), 0u);
  const std::wstring second = main_->Cloud_Run.Last_Version_Folder;
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, version);
  const std::string firstName = Narrow(GetLastPathComponent(version));
  EXPECT_EQ(ReadBytes(second + L"\\DuplicateFiles.ini"),
            firstName + "/Photos/notes.txt     2022111_8300     5     \r\n" + firstName +
                "/Photos/2020/a.jpg     2022111_8300     9     \r\n" + firstName +
                "/Photos/2020/b.jpg     2022111_8300     9     \r\n");
  // All three files still count as copied in the second run, although none were downloaded.
  EXPECT_EQ(main_->Run.Run_Copied_StringList.size(), 3u);
  EXPECT_TRUE(boxes.Texts.empty());
}

// Without an account of the service the pane tells the user to sign in first,
// rather than staying empty; the hint is no account and clicks on it choose
// nothing, so the first step still refuses to go on.
TEST_F(CloudSourceWizard, PageWithoutAnAccountAsksTheUserToSignIn) {
  // With no account at all, the page can only show the sign-in hint.
  main_->Cloud_Accounts_List.clear();
  BoxAnswerer boxes(true);
  TAddBackupPlan_Form* w = new TAddBackupPlan_Form(Application, main_->Window_Host);
  w->DoCreate();
  w->Cloud_Label->Click();
  const std::wstring hint = main_->LangText(20257);
  ASSERT_EQ(hint, L"Please log in to cloud service.");
  ASSERT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{hint}));
  // The hint has image index -1, which sets it apart from the account items, whose index is 3.
  EXPECT_EQ(w->Cloud_SrcFiles_ListView->Item(0)->ImageIndex(), -1);
  // Neither click chooses the hint or enters it. The source path stays at the service root, and no
  // request reaches the fake server.
  ClickItem(w->Cloud_SrcFiles_ListView, hint);
  DoubleClickItem(w->Cloud_SrcFiles_ListView, hint);
  EXPECT_EQ(w->Cloud_Source_Path, L"Dropbox");
  EXPECT_EQ(w->Cloud_SrcPath_Edit->Text(), L"Dropbox");
  EXPECT_EQ(Captions(w->Cloud_SrcFiles_ListView), (std::vector<std::wstring>{hint}));
  EXPECT_EQ(fakecloud::Log().size(), 0u) << "nothing is asked of the service";
  // Next keeps the wizard on step 1 and shows exactly one box, with the language text 20107.
  w->Step_Next_Btn_Label->Click();
  EXPECT_EQ(w->CurrentStep(), 1);
  EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{main_->LangText(20107)}));
  w->Free();
}

}  // namespace
