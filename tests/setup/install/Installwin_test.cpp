// The installer's window on the component tree: wizard transitions by
// clicks, the licence box and Next, languages with their charsets and the
// right-to-left arrangement, the step geometry, the install routine's window
// side with stand-in writers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Firewallfake.h"
#include "Setupboxplayer.h"
#include "Setupfixture.h"
#include "setup/core/Installwizardutil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Payloadutil.h"
#include "setup/core/Setupmsgwin.h"
#include "setup/core/Setuppathutil.h"
#include "setup/install/Mainwin.h"
#include "tests/support/Bitmapprobe.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Textfitprobe.h"

using namespace setup;

namespace {

class InstallWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override { form_ = new TMainForm(nullptr); }
  void TearDown() override {
    if (form_) form_->Free();
    Application->ResetForTests();
  }
  // A fresh window (after the platform or the destination changed).
  TMainForm* Remake() {
    form_->Free();
    form_ = new TMainForm(nullptr);
    return form_;
  }
  // Counts the window's closings, its own handler still running.
  void CountClosings() {
    auto own = form_->OnClose;
    form_->OnClose = [this, own](TObject* sender, TCloseAction& action) {
      ++closings_;
      own(sender, action);
    };
  }
  // Arabic as the constructor takes it from a user's default language (the
  // list has no Arabic row).
  void UseArabic() {
    form_->Lang_Id = 1025;
    setup::LoadSetupLanguageTable(&form_->Lang_Table, 1025);
    form_->ApplyLanguage(1025);
    form_->LayoutRightToLeft();
  }
  void ChooseLanguageRow(int row) {
    form_->Lang_CBox->SetItemIndex(row);
    form_->Lang_CBoxChange(form_->Lang_CBox);
  }
  // Writers that only record.
  void FakeWriters(bool spaceEnough) {
    INSTALL_WRITERS& w = form_->Writers;
    auto note = [this](const wchar_t* call) { calls_.push_back(call); };
    w.CloseRunningApplication = [=] { note(L"close"); };
    w.HasEnoughSystemDiskSpace = [=] { return spaceEnough; };
    w.StartProxyDriver = [] { return DWORD(ERROR_SERVICE_DOES_NOT_EXIST); };
    w.WriteDriverFile = [=] {
      note(L"driver");
      return true;
    };
    w.DriverFileExists = [] { return false; };
    w.DeleteDriverFile = [=] { note(L"driver removed"); };
    w.WriteSslLibraries = [](const std::wstring&) { return true; };
    w.ExtractAppFiles = [=](const std::wstring& d) {
      destination_ = d;
      return true;
    };
    w.WriteUninstallEntry = [=](int lcid) {
      lcid_ = lcid;
      return true;
    };
    w.SaveLanguage = [](int) { return true; };
    w.WriteDriverUsage = [] { return true; };
    w.InstallDriverService = [] { return DWORD(0); };
    w.CreateDesktopShortcut = [=] { note(L"desktop"); };
    w.CreateStartupShortcut = [=] { note(L"startup"); };
    w.CreateStartMenuShortcuts = [=] { note(L"start menu"); };
  }
  SetupWorld world_;
  TMainForm* form_ = nullptr;
  std::vector<std::wstring> calls_;
  std::wstring destination_;
  int lcid_ = 0;
  int closings_ = 0;
};

}  // namespace

TEST_F(InstallWindow, StartPageAndStepGeometry) {
  TMainForm* f = form_;
  EXPECT_EQ(f->Wizard_State, 3);
  EXPECT_EQ(f->Width(), 500);
  EXPECT_TRUE(f->Start_Pan->Visible());
  EXPECT_FALSE(f->Options_Pan->Visible());
  EXPECT_FALSE(f->License_Memo->Visible());
  EXPECT_EQ(f->Step_Pan[0]->Left(), 60);
  EXPECT_EQ(f->Step_Pan[1]->Left(), 138);
  EXPECT_EQ(f->Step_Pan[2]->Left(), 216);
  EXPECT_FALSE(f->Step_Pan[3]->Visible());
  EXPECT_EQ(f->Step_Arrow_Img[0]->Left(), 104);
  EXPECT_EQ(f->Step_Arrow_Img[1]->Left(), 182);
  EXPECT_FALSE(f->Step_Arrow_Img[2]->Visible());
  EXPECT_EQ(f->Step_Arrow_Img[0]->PictureId(), 21030);
  EXPECT_EQ(f->Step_Pan[0]->Color(), f->Step_On_Color);
  EXPECT_EQ(f->Main_Pan->Top(), 65);
  EXPECT_EQ(f->Main_Pan->Height(), 303);
  EXPECT_EQ(f->Start_Pan->Top(), 199);
  EXPECT_EQ(f->Options_Pan->Height(), f->Main_Pan->Height() - f->Start_Pan->Top());
  EXPECT_EQ(f->Progress_Pan->Top() + f->Progress_Pan->Height(), f->Main_Pan->Height());
  EXPECT_EQ(f->QuitBtn_BK_Lab->Left(), 386);
  EXPECT_EQ(f->NextBtn_BK_Lab->Left(), 277);
  EXPECT_EQ(f->BackBtn_BK_Lab->Left(), 16);
  EXPECT_EQ(f->Top_Title_Lab->Caption(), L"Backup Brelt    ver 1.00.16");
  EXPECT_TRUE(f->SavePath_Edit->ReadOnly());
  EXPECT_EQ(f->SavePath_Edit->Text(), world_.Sub(L"Program Files (x86)\\Backup Brelt"));
  EXPECT_TRUE(PathExists(f->SavePath_Edit->Text()));  // made when the options page is built
}

TEST_F(InstallWindow, LicenceBoxEnablesNext) {
  TMainForm* f = form_;
  EXPECT_FALSE(f->NextBtn_Lab->Enabled());
  EXPECT_EQ(f->NextBtn_BK_Lab->Color(), 0x808080u);
  f->NextBtn_Lab->OnMouseMove(f->NextBtn_Lab, 0, 5, 5);
  EXPECT_EQ(f->NextBtn_BK_Lab->Color(), 0x808080u);  // no hover colour while disabled
  f->Lic_Check_Img->Click();
  EXPECT_TRUE(f->License_Ticked);
  EXPECT_TRUE(f->NextBtn_Lab->Enabled());
  EXPECT_EQ(f->NextBtn_BK_Lab->Color(), clBlack);
  EXPECT_EQ(f->Lic_Check_Img->PictureId(), 21004);
  f->NextBtn_Lab->OnMouseMove(f->NextBtn_Lab, 0, 5, 5);
  EXPECT_EQ(f->NextBtn_BK_Lab->Color(), f->Hover_Color);
  f->NextBtn_Lab->OnMouseLeave(f->NextBtn_Lab);
  EXPECT_EQ(f->NextBtn_BK_Lab->Color(), clBlack);
  f->Lic_Check_Img->Click();
  EXPECT_FALSE(f->NextBtn_Lab->Enabled());
  EXPECT_EQ(f->Lic_Check_Img->PictureId(), 21002);
}

TEST_F(InstallWindow, BackReadsOptionsAndReturns) {
  TMainForm* f = form_;
  ChooseLanguageRow(0);
  EXPECT_EQ(f->BackBtn_Lab->Caption(), L"Options");
  f->BackBtn_Lab->Click();
  EXPECT_EQ(f->Wizard_State, 2);
  EXPECT_TRUE(f->Options_Pan->Visible());
  EXPECT_FALSE(f->Start_Pan->Visible());
  EXPECT_FALSE(f->NextBtn_Lab->Visible());
  EXPECT_FALSE(f->QuitBtn_Lab->Visible());
  EXPECT_EQ(f->BackBtn_Lab->Caption(), L"< Back");
  EXPECT_EQ(f->Main_Title_Lab->Caption(), L"Options");
  f->Shortcut_Check_Img->Click();
  EXPECT_FALSE(f->Desktop_Shortcut_Flag);
  f->BackBtn_Lab->Click();
  EXPECT_EQ(f->Wizard_State, 3);
  f->Lic_Link_Lab->Click();
  EXPECT_EQ(f->Wizard_State, 1);
  EXPECT_TRUE(f->License_Memo->Visible());
  EXPECT_FALSE(f->Main_Pan->Visible());
  EXPECT_EQ(f->Main_Title_Lab->Caption(), L"Licensing Agreement of Backup Brelt ");
  EXPECT_EQ(f->License_Memo->Lines().Strings(0), L"Backup Brelt - Licensing Agreement");
}

TEST_F(InstallWindow, NextInstallsAndEndsOnTheDonePage) {
  TMainForm* f = form_;
  ChooseLanguageRow(5);  // Deutsch
  f->Shortcut_Check_Img->Click();
  FakeWriters(true);
  f->Lic_Check_Img->Click();
  f->NextBtn_Lab->Click();
  EXPECT_EQ(f->Wizard_State, 5);
  EXPECT_EQ(destination_, f->SavePath_Edit->Text());
  EXPECT_EQ(lcid_, 1031);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), L"desktop"), 0);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), L"startup"), 1);
  EXPECT_EQ(f->Progress_Percent_Lab->Caption(), L"100 %");
  EXPECT_EQ(f->Progress_Bar->Position(), 10);
  EXPECT_EQ(f->Main_Title_Lab->Caption(), L"Die Installation ist abgeschlossen !");
  EXPECT_EQ(f->QuitBtn_Lab->Caption(), L"Schließen");
  EXPECT_TRUE(f->QuitBtn_Lab->Visible());
  EXPECT_FALSE(f->BackBtn_Lab->Visible());
  EXPECT_EQ(f->Step_Pan[2]->Color(), f->Step_On_Color);
  EXPECT_EQ(f->Step_Pan[0]->Color(), f->Step_Off_Color);
}

TEST_F(InstallWindow, TooLittleSpaceShowsTheErrorAndWritesNothing) {
  TMainForm* f = form_;
  ChooseLanguageRow(0);
  FakeWriters(false);
  SetupBoxPlayer player(false);
  f->Lic_Check_Img->Click();
  f->NextBtn_Lab->Click();
  ASSERT_EQ(player.Texts().size(), 1u);
  const std::wstring shown = player.Texts()[0];
  EXPECT_EQ(shown.substr(0, 35), L"The system disk space is not enough");
  EXPECT_EQ(calls_, std::vector<std::wstring>{L"close"});
  EXPECT_EQ(f->Wizard_State, 4);
}

// The real program writer over an old program that still runs (its file
// locked): the install ends with its failure text, before the entry and the
// links would name a program that was not written.
TEST_F(InstallWindow, ProgramThatCannotBeWrittenFailsTheInstall) {
  FIREWALL_RECORD firewall;
  UseFakeFirewall(&firewall);
  TMainForm* f = form_;
  ChooseLanguageRow(0);
  FakeWriters(true);
  f->Writers.ExtractAppFiles = setup::ExtractAppFiles;
  const std::wstring app = f->SavePath_Edit->Text() + L"\\Backup Brelt.exe";
  ASSERT_TRUE(WriteTestFile(app, std::string("running old program")));
  HANDLE running = CreateFileW(app.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  CountClosings();
  SetupBoxPlayer player(false);
  f->Lic_Check_Img->Click();
  f->NextBtn_Lab->Click();
  CloseHandle(running);
  UseFakeFirewall(nullptr);
  EXPECT_EQ(player.Texts(), std::vector<std::wstring>{L"Installation failed !"});
  EXPECT_EQ(closings_, 1);
  EXPECT_EQ(f->Wizard_State, 4);
  EXPECT_EQ(lcid_, 0) << "no uninstall entry";
  // The driver file it wrote is taken back.
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"close", L"driver", L"driver removed"}));
  EXPECT_TRUE(firewall.Calls.empty());
}

TEST_F(InstallWindow, ArabicMirrorsAndSwitchingBackKeepsTheSteps) {
  TMainForm* f = form_;
  UseArabic();
  EXPECT_EQ(f->Font_Charset, 178);
  EXPECT_EQ(f->Top_Title_Lab->Caption(), L"ver 1.00.16    Backup Brelt");
  EXPECT_EQ(f->Top_Title_Lab->Alignment(), taRightJustify);
  EXPECT_TRUE(f->Main_Title_Lab->RightToLeftReading());
  EXPECT_EQ(f->Logo_Product_Img->Left(), 500 - 47 - 52);
  EXPECT_EQ(f->QuitBtn_BK_Lab->Left(), 17);
  EXPECT_EQ(f->NextBtn_BK_Lab->Left(), 17 + 97 + 12);
  EXPECT_EQ(f->BackBtn_BK_Lab->Left(), 500 - 97 - 16);
  const int first = f->Logo_Product_Img->Left() - 31 - 10;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f->Step_Pan[i]->Left(), first - 47 * i);
  EXPECT_EQ(f->Step_Arrow_Img[0]->Left(), first - 21 - 5);
  EXPECT_EQ(f->Step_Arrow_Img[1]->Left(), first - 21 - 5 - 47);
  EXPECT_EQ(f->Step_Arrow_Img[0]->PictureId(), 21031);
  EXPECT_EQ(f->Lic_Check_Lab->Left(), 60);
  EXPECT_EQ(f->Shortcut_Check_Lab->Left(), 16);
  if (f->Lang_CBox->HandleAllocated()) {
    EXPECT_EQ(GetWindowLongA(f->Lang_CBox->Handle(), GWL_EXSTYLE) & 0x7000, 0x7000);
    EXPECT_EQ(GetWindowLongA(f->License_Memo->Handle(), GWL_EXSTYLE) & 0x502000, 0x502000);
    EXPECT_EQ(GetWindowLongA(f->SavePath_Edit->Handle(), GWL_EXSTYLE) & 0x1000, 0x1000);
  }
  // Any row of the list is a left-to-right language again.
  ChooseLanguageRow(0);
  EXPECT_EQ(f->Lang_Id, 1033);
  EXPECT_EQ(f->Top_Title_Lab->Alignment(), taLeftJustify);
  EXPECT_FALSE(f->Main_Title_Lab->RightToLeftReading());
  EXPECT_EQ(f->Logo_Product_Img->Left(), 52);
  EXPECT_EQ(f->QuitBtn_BK_Lab->Left(), 386);
  EXPECT_EQ(f->Step_Pan[0]->Left(), first);  // the steps keep their mirrored places
  EXPECT_EQ(f->Step_Arrow_Img[0]->PictureId(), 21031);
  if (f->Lang_CBox->HandleAllocated()) {
    EXPECT_EQ(GetWindowLongA(f->Lang_CBox->Handle(), GWL_EXSTYLE) & 0x7000, 0);
    EXPECT_EQ(GetWindowLongA(f->License_Memo->Handle(), GWL_EXSTYLE) & 0x502000, 0);
  }
}

TEST_F(InstallWindow, LanguageRowsGiveTheirCharsets) {
  TMainForm* f = form_;
  const struct {
    int Row;
    int Lcid;
    BYTE Charset;
    const wchar_t* Next;
  } cases[] = {{7, 1041, 128, nullptr}, {1, 2052, 134, nullptr}, {10, 1049, 204, nullptr}, {5, 1031, 1, L"Weiter >"}};
  for (const auto& c : cases) {
    ChooseLanguageRow(c.Row);
    EXPECT_EQ(f->Lang_Id, c.Lcid);
    EXPECT_EQ(f->Font_Charset, c.Charset);
    EXPECT_EQ(f->Main_Title_Lab->Font().Charset(), c.Charset);
    EXPECT_EQ(f->Lang_CBox->Font().Charset(), 129);
    if (c.Next) {
      EXPECT_EQ(f->NextBtn_Lab->Caption(), c.Next);
    }
  }
}

// Every page rendered as a person sees it (saved beside the test program to
// look at): the frame, title bar, header band and the step that is on.
TEST_F(InstallWindow, PagesRenderWithTheirColours) {
  TMainForm* f = form_;
  ChooseLanguageRow(0);
  FakeWriters(true);
  struct SHOT {
    const wchar_t* Name;
    std::function<void()> Go;
  };
  const SHOT shots[] = {
      {L"start", [] {}},
      {L"licence", [f] { f->Lic_Link_Lab->Click(); }},
      {L"options",
       [f] {
         f->BackBtn_Lab->Click();
         f->BackBtn_Lab->Click();
       }},
      {L"done",
       [f] {
         f->BackBtn_Lab->Click();
         f->Lic_Check_Img->Click();
         f->NextBtn_Lab->Click();
       }},
  };
  f->Show();
  for (const SHOT& shot : shots) {
    shot.Go();
    BitmapProbe probe(f->Width(), f->Height());
    f->PaintTo(probe.Dc(), 0, 0);
    EXPECT_TRUE(probe.SaveBmp(LinuxPathInWine(BB_SETUP_SHOTS) + L"\\install_" + shot.Name + L".bmp"));
    EXPECT_EQ(probe.Pixel(0, 0), 0u) << shot.Name;                   // black frame
    EXPECT_EQ(probe.Pixel(250, 5), f->Title_Color) << shot.Name;     // title bar
    EXPECT_EQ(probe.Pixel(5, 40), f->Header_Color) << shot.Name;     // header band
    EXPECT_EQ(probe.Pixel(250, 385), f->Header_Color) << shot.Name;  // footer band
  }
  // The done page lights step 3.
  BitmapProbe done(f->Width(), f->Height());
  f->PaintTo(done.Dc(), 0, 0);
  EXPECT_EQ(done.Pixel(1 + 216 + 3, 65 + 17 + 15), f->Step_On_Color);
  EXPECT_EQ(done.Pixel(1 + 60 + 3, 65 + 17 + 15), f->Step_Off_Color);
  f->Hide();
}

// The checks of the window's first activation, a fresh window each: the
// processor, then the version already in the destination.
TEST_F(InstallWindow, FirstActivationChecksTheProcessorAndTheInstalledVersion) {
  const std::wstring ia64 = L"Backup Brelt does not support IA64 !";
  const std::wstring replace =
      L"Backup Brelt version %s is already installed. Do you want to replace it with version 1.0.16 ?";
  const struct {
    WORD Architecture;
    const wchar_t* Installed;  // the program lying in the destination, or none
    const wchar_t* Version;    // its version in the question
    bool AnswerYes;
    bool Ia64Box;
    bool Closed;
  } cases[] = {
      {PROCESSOR_ARCHITECTURE_IA64, nullptr, nullptr, true, true, true},
      {PROCESSOR_ARCHITECTURE_IA64, BB_VERSION_1_0_15, nullptr, true, true, true},  // no question after the error
      {PROCESSOR_ARCHITECTURE_AMD64, nullptr, nullptr, false, false, false},
      {PROCESSOR_ARCHITECTURE_AMD64, BB_VERSION_1_0_16, L"1.0.16", false, false, true},
      {PROCESSOR_ARCHITECTURE_AMD64, BB_VERSION_1_0_15, L"1.0.15", true, false, false},
      {PROCESSOR_ARCHITECTURE_AMD64, BB_VERSION_1_1_0, L"1.1.0", false, false, true},
      {PROCESSOR_ARCHITECTURE_INTEL, BB_VERSION_1_1_0, L"1.1.0", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Architecture << " " << (c.Version ? c.Version : L"none"));
    world_.SetPlatform(c.Architecture, true);
    TMainForm* f = Remake();
    ChooseLanguageRow(0);
    const std::wstring program = f->SavePath_Edit->Text() + L"\\Backup Brelt.exe";
    DeleteFileW(program.c_str());
    if (c.Installed) {
      ASSERT_TRUE(CopyFileW(LinuxPathInWine(c.Installed).c_str(), program.c_str(), FALSE));
    }
    closings_ = 0;
    CountClosings();
    SetupBoxPlayer player(c.AnswerYes);
    f->OnActivate(f);
    std::vector<std::wstring> expected;
    if (c.Ia64Box) expected.push_back(ia64);
    if (c.Version) expected.push_back(FormatTextWithString(replace, c.Version));
    EXPECT_EQ(player.Texts(), expected);
    if (c.Ia64Box) {
      EXPECT_EQ(player.RightButtons(), std::vector<std::wstring>{L"OK"});
    }
    EXPECT_EQ(closings_, c.Closed ? 1 : 0);
    EXPECT_EQ(f->Lang_Table.Count() == 0, c.Closed) << "the closing empties the language table";
    EXPECT_EQ(f->Wizard_State, 3);
    // A later activation (a box of its own closing) asks nothing again.
    f->OnActivate(f);
    EXPECT_EQ(player.Texts().size(), expected.size());
    EXPECT_EQ(closings_, c.Closed ? 1 : 0);
    f->Hide();
  }
}

// The hidden link to the user notice: the page beside the setup program, else
// the page the installer writes into the data folder, else the English page
// beside the setup program.
TEST_F(InstallWindow, UserNoticeLinkOpensThePageBesideTheSetupElseTheWrittenOne) {
  TMainForm* f = form_;
  ChooseLanguageRow(5);  // Deutsch
  EXPECT_FALSE(f->UserNotice_Link_Lab->Visible());
  EXPECT_EQ(f->UserNotice_Link_Lab->Caption(), L"Softwareübersicht und Hinweise");
  EXPECT_TRUE(f->UserNotice_Link_Lab->Font().Underline());
  EXPECT_TRUE(f->Lic_Link_Lab->Font().Underline());
  EXPECT_EQ(f->UserNotice_Link_Lab->Font().Color(), 0xFF0000u);
  EXPECT_EQ(f->UserNotice_Link_Lab->Top(), f->Lic_Link_Lab->Top() + f->Lic_Link_Lab->Height());
  std::vector<std::wstring> opened;
  f->ShellOpen = [&](const std::wstring& file, const std::wstring& folder) {
    EXPECT_EQ(folder, L"");
    opened.push_back(file);
  };
  TempFolder setupFolder;
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(setupFolder.Path().c_str()));
  const std::wstring written = world_.Sub(L"AppData\\Backup_Brelt\\Temp\\User Notice\\Introduction_DEU.html");
  const std::wstring beside = setupFolder.Sub(L"User Notice\\Introduction_DEU.html");

  f->UserNotice_Link_Lab->Click();  // nothing beside the setup program: the written page
  std::string page;
  EXPECT_TRUE(ReadTestFile(written, page));
  EXPECT_NE(page.find("<html"), std::string::npos);
  CreateDirectoryW(setupFolder.Sub(L"User Notice").c_str(), nullptr);
  ASSERT_TRUE(WriteTestFile(beside, std::string("<html>beside</html>")));
  f->UserNotice_Link_Lab->Click();
  // Neither: a data folder whose Temp is a file cannot take the page.
  DeleteFileW(beside.c_str());
  ASSERT_TRUE(DeleteTreeForTests(world_.Sub(L"AppData\\Backup_Brelt\\Temp")));
  ASSERT_TRUE(WriteTestFile(world_.Sub(L"AppData\\Backup_Brelt\\Temp"), std::string("x")));
  f->UserNotice_Link_Lab->Click();
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(opened,
            (std::vector<std::wstring>{written, beside, setupFolder.Sub(L"User Notice\\Introduction_ENG.html")}));
}

// Close on the done page starts the installed program from its folder.
TEST_F(InstallWindow, CloseOnTheDonePageStartsTheProgramWithoutAQuestion) {
  TMainForm* f = form_;
  ChooseLanguageRow(0);
  FakeWriters(true);
  std::vector<std::wstring> opened;
  f->ShellOpen = [&](const std::wstring& file, const std::wstring& folder) { opened = {file, folder}; };
  f->Lic_Check_Img->Click();
  f->NextBtn_Lab->Click();
  ASSERT_EQ(f->Wizard_State, 5);
  CountClosings();
  SetupBoxPlayer player(false);
  f->QuitBtn_Lab->Click();
  const std::wstring folder = f->SavePath_Edit->Text() + L"\\";
  EXPECT_EQ(opened, (std::vector<std::wstring>{folder + L"Backup Brelt.exe", folder}));
  EXPECT_EQ(closings_, 1);
  EXPECT_TRUE(player.Texts().empty());
}

// The buttons' own hover handlers: the frame under the mouse, black again
// when it leaves.
TEST_F(InstallWindow, HoverHandlersColourTheFrameOfTheirButton) {
  TMainForm* f = form_;
  f->Lic_Check_Img->Click();
  const struct {
    TLabel* Label;
    TLabel* Frame;
  } buttons[] = {
      {f->BackBtn_Lab, f->BackBtn_BK_Lab}, {f->NextBtn_Lab, f->NextBtn_BK_Lab}, {f->QuitBtn_Lab, f->QuitBtn_BK_Lab}};
  for (const auto& b : buttons) {
    b.Label->OnMouseMove(b.Label, 0, 3, 3);
    for (const auto& other : buttons) {
      EXPECT_EQ(other.Frame->Color(), other.Frame == b.Frame ? f->Hover_Color : clBlack) << Narrow(other.Frame->Name());
    }
    b.Label->OnMouseLeave(b.Label);
    EXPECT_EQ(b.Frame->Color(), clBlack);
  }
}

// The start and options pages in Arabic as a person sees them, mirrored.
TEST_F(InstallWindow, ArabicPagesRenderMirrored) {
  TMainForm* f = form_;
  UseArabic();
  f->Show();
  const struct {
    const wchar_t* Name;
    int Clicks;  // of Back ("Options" on the start page)
  } shots[] = {{L"start", 0}, {L"options", 1}};
  for (const auto& shot : shots) {
    for (int i = 0; i < shot.Clicks; ++i) f->BackBtn_Lab->Click();
    BitmapProbe probe(f->Width(), f->Height());
    f->PaintTo(probe.Dc(), 0, 0);
    EXPECT_TRUE(probe.SaveBmp(LinuxPathInWine(BB_SETUP_SHOTS) + L"\\install_arabic_" + shot.Name + L".bmp"));
    EXPECT_EQ(probe.Pixel(0, 0), 0u) << shot.Name;
    EXPECT_EQ(probe.Pixel(250, 5), f->Title_Color) << shot.Name;
    // The steps run from the right: step 1 is lit beside the logo, nothing at the left-to-right place.
    const int stepOne = 1 + f->Logo_Product_Img->Left() - 31 - 10;
    EXPECT_EQ(probe.Pixel(stepOne + 3, 65 + 17 + 15), f->Step_On_Color) << shot.Name;
    EXPECT_EQ(probe.Pixel(1 + 60 + 3, 65 + 17 + 15), clWhite) << shot.Name;
    // Back at the right, its black frame.
    EXPECT_EQ(probe.Pixel(500 - 97 - 16, 385), 0u) << shot.Name;
  }
  f->Hide();
}

// Every text of the start, licence, options, installing and done pages can be
// read whole in each language of the list and in Arabic: it fits its box, or
// ends in "..." with the whole text as its tooltip.
TEST_F(InstallWindow, EveryTextFitsOnEveryPageInEachLanguage) {
  const int rows = form_->Lang_CBox->Items().Count();
  ASSERT_EQ(rows, 13);
  for (int row = 0; row <= rows; ++row) {
    TMainForm* f = Remake();
    if (row < rows) {
      ChooseLanguageRow(row);
    } else {
      UseArabic();
    }
    SCOPED_TRACE(f->Lang_Id);
    const struct {
      int State;
      const char* Page;
    } pages[] = {{WIZARD_START, "start"}, {WIZARD_LICENSE, "licence"}, {WIZARD_OPTIONS, "options"}};
    for (const auto& page : pages) {
      f->Wizard_State = page.State;
      f->ShowWizardPage();
      std::vector<CUT_TEXT> cut = FindCutTexts(f);
      EXPECT_TRUE(cut.empty()) << page.Page << " page:\n" << DescribeCutTexts(cut);
    }
    f->Wizard_State = WIZARD_START;
    f->ShowWizardPage();
    FakeWriters(true);
    std::vector<CUT_TEXT> during;
    auto usage = f->Writers.WriteDriverUsage;
    f->Writers.WriteDriverUsage = [&] {
      during = FindCutTexts(f);
      return usage();
    };
    f->Lic_Check_Img->Click();
    f->NextBtn_Lab->Click();
    ASSERT_EQ(f->Wizard_State, WIZARD_DONE);
    EXPECT_TRUE(during.empty()) << "installing page:\n" << DescribeCutTexts(during);
    std::vector<CUT_TEXT> cut = FindCutTexts(f);
    EXPECT_TRUE(cut.empty()) << "done page:\n" << DescribeCutTexts(cut);
  }
}
