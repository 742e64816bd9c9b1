// The options dialog: its component tree, the account rows, storing a signed-in
// account, and the whole road from the main window's options picture (language
// applied and saved, Startup link created and removed, cancel changes nothing).
#include <winsock2.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <shlobj.h>

#include <functional>
#include <memory>

#include "cloud/Cloudaccountinfo.h"
#include "dialogs/Settingswin.h"
#include "foundation/Fileutil.h"
#include "foundation/Startuplinkutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Msgwin.h"
#include "tests/dialogs/Testwindowhost.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Vclprobe.h"

namespace {

// German's LCID as LoadLanguageTable and Current_Lcid take it, and as written, "1031", into the
// language setting file.
const int GERMAN_LCID = 1031;
const int GERMAN_COMBO_INDEX = 5;  // place of German in the language list

// Returns the raw bytes, line ends included. When ReadFileToVector returns nonzero it returns
// "<missing>", so a missing file fails comparisons with a readable value.
std::string ReadWholeFile(const std::wstring& path) {
  std::vector<BYTE> bytes;
  if (ReadFileToVector(path.c_str(), bytes) != 0) return std::string("<missing>");
  return std::string(bytes.begin(), bytes.end());
}

// The options dialog now shown modally, or null.
TSettingsForm* FindModalSettingsForm() {
  for (int i = 0; i < Application->ComponentCount(); ++i) {
    auto* form = dynamic_cast<TSettingsForm*>(Application->Components(i));
    if (form && form->IsModal()) return form;
  }
  return nullptr;
}

// Builds an account with a fixed access token and the given service, id and e-mail; Display_Name
// is left as constructed.
std::unique_ptr<CLOUD_USERACCOUNT_INFO> MakeAccount(const wchar_t* service, const char* id, const char* email) {
  auto account = std::make_unique<CLOUD_USERACCOUNT_INFO>();
  account->Service = service;
  account->Access_Token = "token";
  account->Account_Id = id;
  account->Email = email;
  return account;
}

// Redirects app data, the Startup folder and both Program Files folders into temporary places, so
// links and setting files are made and checked there. Plain fixture tests build the dialog over
// host_; SettingsDialogRoad tests also get an English main window.
class SettingsDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    // OleInitialize is paired with the OleUninitialize at the end of TearDown.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    startup_ = folders_.Sub(L"Startup");
    programs_ = folders_.Sub(L"Programs");
    ASSERT_TRUE(CreateDirectoryW(startup_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(programs_.c_str(), nullptr));
    // Startup and both Program Files folders resolve to the two temporary subfolders, so the
    // Startup link and its target folder land under folders_.
    SetSpecialFolderOverrideForTests(CSIDL_STARTUP, startup_);
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, programs_);
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, programs_);
    ASSERT_EQ(LoadLanguageTable(&host_.Lang_Text_StringList, LANG_ENGLISH_LCID), 0u);
    // use_main_window_ is set by the derived fixture's constructor, which runs before SetUp, so
    // only SettingsDialogRoad tests build the main window below.
    if (!use_main_window_) return;
    main_ = new TMainForm(Application);
    // The weak reference lets TearDown see whether the main form still exists before freeing it,
    // so a form destroyed during the test is not freed again.
    mainRef_ = std::make_unique<TComponent::TWeakRef>(main_);
    main_->Current_Lcid = LANG_ENGLISH_LCID;
    ASSERT_EQ(LoadLanguageTable(&main_->Lang_Text_StringList, LANG_ENGLISH_LCID), 0u);
    // ApplyLanguageTexts puts the English captions on the main window, which the road tests
    // compare against after the dialog closes.
    main_->ApplyLanguageTexts();
  }

  void TearDown() override {
    if (mainRef_ && mainRef_->Alive()) {
      main_->Free();
    }
    // The overrides and OLE are undone after the application's forms are reset, in reverse of
    // SetUp.
    Application->ResetForTests();
    SetSpecialFolderOverrideForTests(CSIDL_STARTUP, L"");
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, L"");
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, L"");
    OleUninitialize();
  }

  // Clicks the main window's options picture; `act` runs on the dialog once
  // it is up in its modal loop.
  void RunFromOptionsPicture(const std::function<void(TSettingsForm*)>& act) {
    // Main_Options_ImageClick shows the dialog modally and returns only when it closes, so the
    // test acts from a timer that fires inside that modal loop. The timer polls every 30 ms and
    // disables itself before calling act, so act runs once; act must close the dialog, or the
    // click never returns. If the click returns without a modal dialog ever being found, seen
    // stays false and the test fails.
    bool seen = false;
    std::unique_ptr<TTimer> timer(new TTimer(nullptr));
    timer->SetInterval(30);
    timer->OnTimer = [&](TObject*) {
      TSettingsForm* dialog = FindModalSettingsForm();
      if (!dialog) return;
      timer->SetEnabled(false);
      seen = true;
      act(dialog);
    };
    timer->SetEnabled(true);
    main_->Main_Options_ImageClick(main_->Main_Options_Image);
    // Disabled again for the case where no dialog was ever found and the timer was still running.
    timer->SetEnabled(false);
    EXPECT_TRUE(seen) << "the dialog was not shown";
  }

  // The Startup link is expected under this name in the redirected Startup folder.
  std::wstring Link() const { return startup_ + L"\\Backup Brelt.lnk"; }
  std::wstring LangSetPath() const { return GetLangSetIniPath(false); }

  AppDataRedirect appData_;
  TempFolder folders_;
  std::wstring startup_, programs_;
  clTestWindowHost host_;      // the dialog's host unless the main window opens it
  TMainForm* main_ = nullptr;  // only in the tests of the main window's side
  std::unique_ptr<TComponent::TWeakRef> mainRef_;
  bool use_main_window_ = false;
};

// The dialog opened from the main window's options picture.
class SettingsDialogRoad : public SettingsDialog {
 protected:
  SettingsDialogRoad() { use_main_window_ = true; }
};

// DoCreate runs the form's creation handler without showing the form, so sizes, captions and
// colours can be checked before display.
TEST_F(SettingsDialog, LayoutAndTextsAtOpening) {
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->DoCreate();
  EXPECT_EQ(f->Width(), 800);
  EXPECT_EQ(f->Height(), 600);
  EXPECT_EQ(f->Color(), 0xDEB685u);
  EXPECT_EQ(f->Position(), poMainFormCenter);
  // Created and never shown, so not visible.
  EXPECT_FALSE(f->Visible());
  ExpectBounds(f->Title_Image, 10, 10, 31, 31);
  ExpectBounds(f->Title_Label, 46, 10, 500, 31);
  EXPECT_EQ(f->Title_Label->Caption(), L"Settings");
  EXPECT_EQ(f->Title_Label->Font().Height(), 24);
  EXPECT_EQ(f->Title_Label->Font().Color(), 0xFFFFFFu);
  ExpectBounds(f->Close_Image, 759, 10, 31, 31);
  EXPECT_EQ(f->Close_Image->Cursor(), crHandPoint);
  ExpectBounds(f->Settings_Panel, 10, 51, 780, 499);
  EXPECT_EQ(f->Settings_Panel->Color(), 0xFFFFFFu);
  ExpectBounds(f->Settings_ScrollBox, 0, 0, 780, 499);
  EXPECT_FALSE(f->Settings_ScrollBox->HorzScrollBar().Visible());

  ExpectBounds(f->Language_Img, 20, 10, 31, 31);
  // Combo boxes keep the height the system gives a closed box of their font.
  ExpectBounds(f->Language_ComboBox, 61, 14, 220, f->Language_ComboBox->Height());
  EXPECT_GE(f->Language_ComboBox->Height(), 22);
  ExpectBounds(f->Startup_Windlows_CheckBox_Image, 20, 66, 31, 31);
  ExpectBounds(f->Startup_Windlows_CheckBox_Label, 66, 72, 699, 20);
  EXPECT_EQ(f->Startup_Windlows_CheckBox_Label->Caption(), L"Launch Backup Brelt after logging into Windows.");
  ExpectBounds(f->BackupSettings_Separate_Label, 20, 122, 750, 1);
  EXPECT_EQ(f->BackupSettings_Separate_Label->Color(), 0xC0C0C0u);
  ExpectBounds(f->Cloud_Image, 20, 148, 31, 31);
  ExpectBounds(f->CloudType_ComboBox, 61, 152, 220, f->CloudType_ComboBox->Height());
  EXPECT_GE(f->CloudType_ComboBox->Height(), 22);
  EXPECT_EQ(f->CloudType_ComboBox->ItemHeight(), 18);
  ExpectBounds(f->CloudAccount_Add_Btn_Image, 291, 148, 31, 31);
  ExpectBounds(f->CloudAccount_LoginDes_Label, 327, 148, 438, 31);
  EXPECT_EQ(f->CloudAccount_LoginDes_Label->Caption(), L"(Please log in to cloud service.)");
  ExpectBounds(f->Cloud_Accounts_List_BK_Label, 20, 204, 740, 285);
  EXPECT_EQ(f->Cloud_Accounts_List_BK_Label->Color(), 0xFFF9F4u);
  EXPECT_EQ(f->Cloud_Accounts_List_BK_Label->ZIndex(), 0);  // behind the rows
  ExpectBounds(f->CloudService_Sample_Panel, 25, 214, 350, 40);
  // The sample row stays hidden. Account rows built later are checked against the same inner
  // bounds (46,4 and 51,9) in AccountRowsTwoToALine.
  EXPECT_FALSE(f->CloudService_Sample_Panel->Visible());
  ExpectBounds(f->CloudService_Sample_Image, 0, 4, 36, 31);
  ExpectBounds(f->CloudService_Sample_Email_BK_Label, 46, 4, 270, 32);
  ExpectBounds(f->CloudService_Sample_Email_Edit, 51, 9, 260, 22);
  EXPECT_TRUE(f->CloudService_Sample_Email_Edit->ReadOnly());
  EXPECT_EQ(f->CloudService_Sample_Email_Edit->Text(), L"E-Mail Address");
  ExpectBounds(f->CloudService_Sample_Delete_Image, 326, 9, 21, 21);

  ExpectBounds(f->Left_Btn_BK_Shape, 690, 558, 100, 32);
  ExpectBounds(f->Left_Btn_Label, 690, 558, 100, 32);
  EXPECT_EQ(f->Left_Btn_Label->Caption(), L"OK");
  EXPECT_EQ(f->Left_Btn_Label->Cursor(), crHandPoint);
  EXPECT_EQ(f->Left_Btn_BK_Shape->BrushColor(), 0xC58332u);
  // Only OK is shown at opening. The cancel and centre buttons exist but are hidden, and tests
  // below still click them.
  for (TControl* hidden : std::initializer_list<TControl*>{f->Right_Btn_BK_Shape, f->Right_Btn_Label,
                                                           f->Center_Btn_BK_Shape, f->Center_Btn_Lab}) {
    EXPECT_FALSE(hidden->Visible()) << Narrow(hidden->Name());
  }
  EXPECT_EQ(f->Right_Btn_Label->Caption(), L"Cancel");

  // FormCreate: languages with the current one chosen, one cloud service.
  EXPECT_GE(f->Language_ComboBox->Items().Count(), 13);
  // The host's language is English, the first list entry.
  EXPECT_EQ(f->Language_ComboBox->ItemIndex(), 0);
  ASSERT_EQ(f->CloudType_ComboBox->Items().Count(), 1);
  EXPECT_EQ(f->CloudType_ComboBox->Text(), L"Dropbox");
  // The host has no accounts, so there are no rows; the redirected Startup folder has no link, so
  // the box is unticked.
  EXPECT_TRUE(host_.Cloud_Account_Panels.empty());
  EXPECT_FALSE(f->Settings_Result);
  EXPECT_FALSE(f->Startup_Windows_Flag);
  EXPECT_EQ(f->Startup_Windlows_CheckBox_Image->PictureId(), SETTINGS_PICTURE_EMPTY);
  f->Free();
}

TEST_F(SettingsDialog, OpensWithTheCurrentLanguageChosen) {
  // With German current and its table loaded, the list opens on German's entry and the captions
  // are German.
  host_.Current_Lcid = GERMAN_LCID;
  ASSERT_EQ(LoadLanguageTable(&host_.Lang_Text_StringList, GERMAN_LCID), 0u);
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->DoCreate();
  EXPECT_EQ(f->Language_ComboBox->ItemIndex(), GERMAN_COMBO_INDEX);
  EXPECT_EQ(f->Title_Label->Caption(), L"Einstellungen");
  f->Free();
}

TEST_F(SettingsDialog, StartupCheckFollowsTheLinkAndToggles) {
  // The flag is read at construction, before DoCreate, from whether the link exists. Clicking
  // flips only the flag and picture; the link is still there after Free.
  ASSERT_EQ(CreateUserStartupShortcut(), S_OK);
  TSettingsForm* f = new TSettingsForm(Application, host_);
  EXPECT_TRUE(f->Startup_Windows_Flag);
  EXPECT_EQ(f->Startup_Windlows_CheckBox_Image->PictureId(), SETTINGS_PICTURE_TICKED);
  f->Startup_Windlows_CheckBox_Image->Click();
  EXPECT_FALSE(f->Startup_Windows_Flag);
  EXPECT_EQ(f->Startup_Windlows_CheckBox_Image->PictureId(), SETTINGS_PICTURE_EMPTY);
  f->Startup_Windlows_CheckBox_Image->Click();
  EXPECT_TRUE(f->Startup_Windows_Flag);
  EXPECT_EQ(f->Startup_Windlows_CheckBox_Image->PictureId(), SETTINGS_PICTURE_TICKED);
  f->Free();
  EXPECT_TRUE(UserStartupShortcutExists()) << "the dialog itself never touches the link";
}

TEST_F(SettingsDialogRoad, OkAppliesAndSavesTheChosenLanguage) {
  // The English baseline is checked first, so the German caption after OK shows the texts were
  // reapplied.
  ASSERT_EQ(main_->NoDevice_Label->Caption(), L"No device were found. Make sure the device is connected.");
  RunFromOptionsPicture([](TSettingsForm* dialog) {
    dialog->Language_ComboBox->SetItemIndex(GERMAN_COMBO_INDEX);
    dialog->Left_Btn_Label->Click();
  });
  // OK sets the main window's LCID, writes it with CR LF to the language setting file, and
  // reapplies texts to labels and the tray menu.
  EXPECT_EQ(main_->Current_Lcid, GERMAN_LCID);
  EXPECT_EQ(ReadWholeFile(LangSetPath()), "1031\r\n");
  EXPECT_EQ(main_->LangText(20034), L"Einstellungen");
  EXPECT_EQ(main_->NoDevice_Label->Caption(),
            L"Kein Ger\u00e4t gefunden. Vergewissern Sie sich, dass das Ger\u00e4t verbunden ist.");
  EXPECT_EQ(main_->Add_Mobile_Label->Caption(), L"Mobilger\u00e4t hinzuf\u00fcgen");
  EXPECT_EQ(main_->Tray_Exit_MenuItem->Caption(), L"Backup Brelt beenden");
  // The dialog's rows are listed in the main window while the dialog is open and cleared when it
  // closes.
  EXPECT_TRUE(main_->Cloud_Account_Panels_List.empty()) << "the dialog's rows go with it";
}

TEST_F(SettingsDialogRoad, CloseAndHiddenCancelChangeNothing) {
  // The link exists first, so an applied untick would remove it and fail the check.
  ASSERT_EQ(CreateUserStartupShortcut(), S_OK);
  struct CASE {
    const char* Name;
    std::function<void(TSettingsForm*)> Close;
  };
  const CASE cases[] = {
      {"close picture", [](TSettingsForm* d) { d->Close_Image->Click(); }},
      {"cancel button", [](TSettingsForm* d) { d->Right_Btn_Label->Click(); }},
  };
  // Both ways out discard the new language and the untick: the LCID and texts stay English, no
  // language file is written, and the link remains. Both cases share one main window, so the
  // second case also shows the first left nothing behind.
  for (const CASE& c : cases) {
    RunFromOptionsPicture([&](TSettingsForm* dialog) {
      dialog->Language_ComboBox->SetItemIndex(GERMAN_COMBO_INDEX);
      dialog->Startup_Windlows_CheckBox_Image->Click();  // untick
      c.Close(dialog);
    });
    EXPECT_EQ(main_->Current_Lcid, LANG_ENGLISH_LCID) << c.Name;
    EXPECT_EQ(main_->LangText(20034), L"Settings") << c.Name;
    EXPECT_EQ(main_->Add_Mobile_Label->Caption(), L"Add a mobile") << c.Name;
    EXPECT_FALSE(PathExists(LangSetPath())) << c.Name;
    EXPECT_TRUE(UserStartupShortcutExists()) << c.Name;
  }
}

// No link exists at the start. The hidden centre button applies the tick, creating the link, but
// drops the language choice: the LCID stays English and the file gets the current 1033.
TEST_F(SettingsDialogRoad, HiddenCentreButtonConfirmsWithoutTakingTheLanguage) {
  RunFromOptionsPicture([](TSettingsForm* dialog) {
    dialog->Language_ComboBox->SetItemIndex(GERMAN_COMBO_INDEX);
    dialog->Startup_Windlows_CheckBox_Image->Click();
    dialog->Center_Btn_Lab->Click();
  });
  EXPECT_EQ(main_->Current_Lcid, LANG_ENGLISH_LCID);
  EXPECT_EQ(ReadWholeFile(LangSetPath()), "1033\r\n");
  EXPECT_TRUE(UserStartupShortcutExists());
}

TEST_F(SettingsDialogRoad, StartWithWindowsCreatesAndRemovesTheLink) {
  // The first run ticks and confirms, creating the link and its target folder under the redirected
  // Program Files. The second run finds the box ticked, unticks and confirms, removing the link.
  // The language is never changed, so the file holds 1033.
  ASSERT_FALSE(UserStartupShortcutExists());
  RunFromOptionsPicture([](TSettingsForm* dialog) {
    EXPECT_FALSE(dialog->Startup_Windows_Flag);
    dialog->Startup_Windlows_CheckBox_Image->Click();
    dialog->Left_Btn_Label->Click();
  });
  EXPECT_TRUE(IsExistingFile(Link().c_str()));
  EXPECT_TRUE(IsExistingFolder(programs_ + L"\\Backup Brelt")) << "the link's target folder is made";

  RunFromOptionsPicture([](TSettingsForm* dialog) {
    EXPECT_TRUE(dialog->Startup_Windows_Flag);
    EXPECT_EQ(dialog->Startup_Windlows_CheckBox_Image->PictureId(), SETTINGS_PICTURE_TICKED);
    dialog->Startup_Windlows_CheckBox_Image->Click();
    dialog->Left_Btn_Label->Click();
  });
  EXPECT_FALSE(PathExists(Link()));
  EXPECT_EQ(ReadWholeFile(LangSetPath()), "1033\r\n");
}

TEST_F(SettingsDialogRoad, OptionsPictureDoesNothingDuringARun) {
  // Idle_Flag 0 marks a run in progress, so the click must return at once without a modal dialog.
  // The timer closes any dialog that does appear so the test cannot hang, and shown records it.
  // Idle_Flag is set back to 1 afterwards.
  main_->Run.Idle_Flag = 0;
  bool shown = false;
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(20);
  timer->OnTimer = [&](TObject*) {
    if (TSettingsForm* d = FindModalSettingsForm()) {
      shown = true;
      d->Close_Image->Click();
    }
  };
  timer->SetEnabled(true);
  main_->Main_Options_ImageClick(main_->Main_Options_Image);
  timer->SetEnabled(false);
  main_->Run.Idle_Flag = 1;
  EXPECT_FALSE(shown);
}

// With host_.Idle false the add button does nothing: no Internet probe, no alert, no schedule
// change. The comparison of panel pointers shows the existing row was not rebuilt.
TEST_F(SettingsDialog, AddAccountDoesNothingWhileARunIsInProgress) {
  host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, "acc01", "one@example.com"));
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->DoCreate();
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 1u);
  TPanel* row = host_.Cloud_Account_Panels[0]->Panel;
  host_.Idle = false;
  f->CloudAccount_Add_Btn_Image->Click();
  host_.Idle = true;
  EXPECT_TRUE(host_.Probes.empty()) << "the Internet probe did not run";
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_EQ(host_.Schedule_Changes, 0u);
  EXPECT_EQ(host_.Cloud_Accounts.size(), 1u);
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 1u);
  EXPECT_EQ(host_.Cloud_Account_Panels[0]->Panel, row) << "rows were not rebuilt";
  f->Free();
}

TEST_F(SettingsDialog, AccountRowsTwoToALine) {
  host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, "acc01", "one@example.com"));
  host_.Cloud_Accounts.push_back(MakeAccount(kGoogleDriveServiceWord, "perm02", "two@example.com"));
  host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, "acc03", "thr\xc3\xa9\x65@example.com"));
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->DoCreate();
  const CLOUD_ACCOUNT_PANEL_LIST& rows = host_.Cloud_Account_Panels;
  ASSERT_EQ(rows.size(), 3u);
  struct EXPECTED {
    int Left, Top, Picture;
    const wchar_t* Email;
  };
  const EXPECTED expected[] = {{25, 214, SETTINGS_PICTURE_DROPBOX, L"one@example.com"},
                               {395, 214, SETTINGS_PICTURE_GOOGLE_DRIVE, L"two@example.com"},
                               {25, 259, SETTINGS_PICTURE_DROPBOX, L"thr\u00e9e@example.com"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    const UI_CLOUD_ACCOUNT_PANEL_LISTITEM* r = rows[i].get();
    const EXPECTED& e = expected[i];
    ExpectBounds(r->Panel, e.Left, e.Top, 350, 40);
    // Each row's panel is named after its index and carries that index as its Hint.
    EXPECT_EQ(r->Panel->Name(), L"CloudAccount_" + std::to_wstring(i) + L"_Panel");
    EXPECT_EQ(r->Panel->Hint(), std::to_wstring(i));
    EXPECT_EQ(r->Panel->Parent(), f->Settings_ScrollBox);
    EXPECT_TRUE(r->Panel->Visible());
    EXPECT_EQ(r->Panel->Color(), 0xFFF9F4u);
    EXPECT_EQ(r->Service_Image->PictureId(), e.Picture);
    ExpectBounds(r->Email_BK_Label, 46, 4, 270, 32);
    EXPECT_EQ(r->Email_BK_Label->Color(), 0xFFECDFu);
    ExpectBounds(r->Email_Edit, 51, 9, 260, 22);
    EXPECT_EQ(r->Email_Edit->Text(), e.Email);
    EXPECT_TRUE(r->Email_Edit->ReadOnly());
    EXPECT_EQ(r->Email_Edit->Font().Color(), 0x808080u);
    EXPECT_EQ(r->Delete_Image->PictureId(), SETTINGS_PICTURE_DELETE);
    EXPECT_FALSE(r->Delete_Image->Visible());
  }
  // Few rows: the list reaches to the panel's bottom, no vertical scrolling.
  EXPECT_EQ(f->Cloud_Accounts_List_BK_Label->Height(), 285);
  EXPECT_EQ(f->Settings_ScrollBox->VertScrollBar().Range(), 499);
  f->Free();
  // Free takes the rows with it and empties host_'s row list, while the accounts stay in host_.
  EXPECT_TRUE(rows.empty()) << "rows are freed with the dialog";
  EXPECT_EQ(host_.Cloud_Accounts.size(), 3u) << "the accounts stay";
}

TEST_F(SettingsDialog, ManyAccountRowsGrowTheScrollRange) {
  for (int i = 0; i < 15; ++i) {
    std::string id = "acc" + std::to_string(i);
    host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, id.c_str(), "x@example.com"));
  }
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->DoCreate();
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 15u);
  // Seven full lines and one row on the eighth: h = 40 + 45 * 7 + 224.
  const int h = 40 + 45 * 7 + 224;
  EXPECT_EQ(f->Settings_ScrollBox->VertScrollBar().Range(), h);
  EXPECT_EQ(f->Cloud_Accounts_List_BK_Label->Height(), h - 214);
  ExpectBounds(host_.Cloud_Account_Panels[14]->Panel, 25, 214 + 45 * 7, 350, 40);
  EXPECT_EQ(f->Cloud_Accounts_List_BK_Label->Top() + f->Cloud_Accounts_List_BK_Label->Height(),
            host_.Cloud_Account_Panels[14]->Panel->Top() + 40);
  f->Free();
}

TEST_F(SettingsDialog, RowBuilderRefusesReentryWhileItPumpsMessages) {
  for (int i = 0; i < 4; ++i) {
    std::string id = "acc" + std::to_string(i);
    host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, id.c_str(), "x@example.com"));
  }
  TSettingsForm* f = new TSettingsForm(Application, host_);
  // kPoke is posted before DoCreate and delivered by the row builder's first message pump, after
  // the first row exists.
  const UINT kPoke = WM_APP + 77;
  int pokes = 0;
  bool storeAccepted = true;
  size_t rowsSeen = 0;
  // Delivered by the builder's first message pump, after its first row.
  f->OnMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg != kPoke) return false;
    ++pokes;
    rowsSeen = host_.Cloud_Account_Panels.size();
    f->BuildCloudAccountPanels();
    f->FreeCloudAccountPanels();
    CLOUD_USERACCOUNT_INFO other;
    other.Service = kDropboxServiceWord;
    other.Account_Id = "late";
    storeAccepted = f->StoreCloudAccount(other);
    result = 0;
    return true;
  };
  ASSERT_TRUE(PostMessageW(f->Handle(), kPoke, 0, 0));
  f->DoCreate();
  EXPECT_EQ(pokes, 1);
  EXPECT_EQ(rowsSeen, 1u);
  EXPECT_FALSE(storeAccepted);
  EXPECT_EQ(host_.Cloud_Accounts.size(), 4u);
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 4u) << "one row per account, none freed under the builder";
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(host_.Cloud_Account_Panels[i]->Panel->Hint(), std::to_wstring(i));
  }
  // Once built, the rows can be rebuilt again.
  CLOUD_USERACCOUNT_INFO later;
  later.Service = kDropboxServiceWord;
  later.Account_Id = "later";
  // Once the builder has finished, a store is accepted again and rebuilds the rows, making five.
  EXPECT_TRUE(f->StoreCloudAccount(later));
  EXPECT_EQ(host_.Cloud_Account_Panels.size(), 5u);
  f->Free();
}

TEST_F(SettingsDialog, StoringAnAccountAddsItOnceAndWritesItsEmailFile) {
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->DoCreate();
  CLOUD_USERACCOUNT_INFO first;
  first.Service = kDropboxServiceWord;
  first.Access_Token = "t1";
  first.Account_Id = "AbCdEfGh";
  first.Display_Name = L"One";
  first.Email = "one@example.com";
  // The e-mail file name is a service prefix (DB for Dropbox, GD for Google Drive), then "_InAc_"
  // and the account id, under CldIn in app data. Its content is the e-mail followed by CR LF.
  ASSERT_TRUE(f->StoreCloudAccount(first));
  ASSERT_EQ(host_.Cloud_Accounts.size(), 1u);
  EXPECT_EQ(host_.Cloud_Accounts[0]->Account_Id, "AbCdEfGh");
  EXPECT_EQ(host_.Cloud_Accounts[0]->Display_Name, L"One");
  const std::wstring file = appData_.Path() + L"\\Backup_Brelt\\CldIn\\DB_InAc_AbCdEfGh.ini";
  EXPECT_EQ(ReadWholeFile(file), "one@example.com\r\n");
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 1u);
  EXPECT_EQ(host_.Cloud_Account_Panels[0]->Email_Edit->Text(), L"one@example.com");

  // The same account again (its e-mail changed meanwhile): still one entry,
  // the file written again from the listed entry, the rows left as they are.
  TPanel* row = host_.Cloud_Account_Panels[0]->Panel;
  ASSERT_TRUE(DeleteFileW(file.c_str()));
  // The same service and id with a changed e-mail counts as the same account. The list keeps one
  // entry, the file is rewritten with the listed entry's e-mail, and the row panel is the same
  // object.
  CLOUD_USERACCOUNT_INFO again = first;
  again.Email = "new@example.com";
  ASSERT_TRUE(f->StoreCloudAccount(again));
  EXPECT_EQ(host_.Cloud_Accounts.size(), 1u);
  EXPECT_EQ(ReadWholeFile(file), "one@example.com\r\n");
  EXPECT_EQ(host_.Cloud_Account_Panels[0]->Panel, row);

  CLOUD_USERACCOUNT_INFO google;
  google.Service = kGoogleDriveServiceWord;
  google.Account_Id = "perm9";
  google.Email = "g@example.com";
  ASSERT_TRUE(f->StoreCloudAccount(google));
  EXPECT_EQ(host_.Cloud_Accounts.size(), 2u);
  EXPECT_EQ(ReadWholeFile(appData_.Path() + L"\\Backup_Brelt\\CldIn\\GD_InAc_perm9.ini"), "g@example.com\r\n");
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 2u);
  EXPECT_EQ(host_.Cloud_Account_Panels[1]->Service_Image->PictureId(), SETTINGS_PICTURE_GOOGLE_DRIVE);

  // An id that cannot name a file is listed but writes nothing outside "CldIn".
  CLOUD_USERACCOUNT_INFO odd;
  odd.Service = kDropboxServiceWord;
  // The id holds ".." and backslashes. The checks cover both the folder it would climb to and the
  // literal joined name inside CldIn.
  odd.Account_Id = "..\\..\\Ini\\x";
  odd.Email = "odd@example.com";
  ASSERT_TRUE(f->StoreCloudAccount(odd));
  EXPECT_EQ(host_.Cloud_Accounts.size(), 3u);
  EXPECT_FALSE(PathExists(appData_.Path() + L"\\Backup_Brelt\\Ini\\x.ini"));
  EXPECT_FALSE(PathExists(appData_.Path() + L"\\Backup_Brelt\\CldIn\\DB_InAc_..\\..\\Ini\\x.ini"));
  f->Free();
}

// Bitmaps go to BB_SCREENSHOT_DIR, whose path WinePathOf converts.
std::wstring ShotPath(const wchar_t* name) { return WinePathOf(BB_SCREENSHOT_DIR) + L"\\" + name; }

TEST_F(SettingsDialog, Screenshot) {
  // The link and three accounts give a ticked box and two lines of rows. Pixel checks use
  // RenderControl's drawing of the form, where offsets 10 and 51 are the settings panel's left and
  // top.
  ASSERT_EQ(CreateUserStartupShortcut(), S_OK);
  host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, "acc01", "one@example.com"));
  host_.Cloud_Accounts.push_back(MakeAccount(kGoogleDriveServiceWord, "perm02", "two@example.com"));
  host_.Cloud_Accounts.push_back(MakeAccount(kDropboxServiceWord, "acc03", "three@example.com"));
  TSettingsForm* f = new TSettingsForm(Application, host_);
  f->Show();
  MoveToTestCorner(f);
  Pump(300);
  BitmapProbe screen(f->Width(), f->Height());
  ASSERT_TRUE(screen.CaptureScreen(f->Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath(L"settingsdialog.bmp")));
  auto rendered = RenderControl(f);
  EXPECT_EQ(rendered->Pixel(3, 300), 0xDEB685u);                          // frame
  EXPECT_EQ(rendered->Pixel(400, 100), 0xFFFFFFu);                        // settings panel
  EXPECT_EQ(rendered->Pixel(10 + 100, 51 + 122), 0xC0C0C0u);              // separator
  EXPECT_EQ(rendered->Pixel(10 + 600, 51 + 300), 0xFFF9F4u);              // list background
  EXPECT_EQ(rendered->Pixel(10 + 25 + 48, 51 + 214 + 6), 0xFFECDFu);      // first row's e-mail field
  EXPECT_EQ(rendered->Pixel(10 + 395 + 48, 51 + 214 + 6), 0xFFECDFu);     // second row beside it
  EXPECT_EQ(rendered->Pixel(10 + 25 + 48, 51 + 259 + 6), 0xFFECDFu);      // third row below
  // The second line has only one row, so list background shows beside it.
  EXPECT_EQ(rendered->Pixel(10 + 395 + 48, 51 + 259 + 6), 0xFFF9F4u);     // nothing beside it
  EXPECT_EQ(rendered->Pixel(695, 574), 0xC58332u);                        // OK button
  EXPECT_GT(rendered->CountColor(RECT{46, 10, 300, 41}, 0xFFFFFFu), 30);  // title text
  f->Free();
}

}  // namespace
