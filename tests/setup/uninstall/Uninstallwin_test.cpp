// The uninstaller's window: the question page in the saved language, the
// Arabic mirror, the removal with stand-in removers and its progress, the
// done page, the batch at the end, and the failure box.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Setupboxplayer.h"
#include "Setupfixture.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setupregutil.h"
#include "setup/uninstall/Mainwin.h"
#include "tests/support/Bitmapprobe.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Textfitprobe.h"

using namespace setup;

namespace {

class UninstallWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void TearDown() override {
    if (form_) form_->Free();
    Application->ResetForTests();
  }
  TMainForm* Make() {
    form_ = new TMainForm(nullptr);
    SELF_DELETE_STEPS& d = form_->SelfDelete;
    d.PrepareBatch = [this](const std::wstring& install) {
      selfDelete_.push_back(L"prepare " + install);
      return batchPrepared_ ? std::wstring(L"C:\\T\\B_1") : std::wstring();
    };
    d.StartBatch = [this](const std::wstring& batch, const std::wstring& install) {
      selfDelete_.push_back(L"start " + batch + L" " + install);
      return batchStarts_;
    };
    d.DiscardBatch = [this](const std::wstring& batch) { selfDelete_.push_back(L"discard " + batch); };
    d.DeleteAtRestart = [this](const std::wstring& install) {
      selfDelete_.push_back(L"at restart " + install);
      return restartMarks_;
    };
    return form_;
  }
  // Removers that only record; the program file is deleted unless told.
  void FakeRemovers(bool programDeleted) {
    UNINSTALL_REMOVERS& r = form_->Removers;
    auto note = [this](const wchar_t* call) { calls_.push_back(call); };
    r.CloseRunningApplication = [=] { note(L"close"); };
    r.DeleteProgramFile = [=] {
      note(L"program");
      return programDeleted;
    };
    r.DeleteFolderTree = [=](const std::wstring&) { note(L"tree"); };
    r.GetInstallFolder = [] { return std::wstring(L"C:\\PF\\Backup Brelt"); };
    r.GetDataFolder = [] { return std::wstring(L"C:\\AD\\Backup_Brelt"); };
    r.DeleteUninstallEntry = [=] { note(L"entry"); };
    r.DeleteDriverUsage = [=] { note(L"usage"); };
    r.HasDriverUsers = [] { return false; };
    r.RemoveDriver = [=] { note(L"driver"); };
    r.DeleteDriverKeys = [=] { note(L"driver keys"); };
    r.HasMakerSubkeys = [] { return false; };
    r.DeleteMakerKey = [=] { note(L"maker key"); };
    r.DeleteDesktopShortcut = [=] { note(L"desktop link"); };
    r.DeleteStartupShortcut = [=] { note(L"startup link"); };
    r.DeleteStartMenuFolder = [=] { note(L"start menu"); };
    r.HasLeftovers = [this] { return leftovers_; };
  }
  SetupWorld world_;
  TMainForm* form_ = nullptr;
  std::vector<std::wstring> calls_;
  // The stand-in self-delete: what it was asked, and how it answers.
  std::vector<std::wstring> selfDelete_;
  bool batchPrepared_ = true, batchStarts_ = true, restartMarks_ = true, leftovers_ = false;
};

}  // namespace

TEST_F(UninstallWindow, QuestionPageInEnglish) {
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  TMainForm* f = Make();
  EXPECT_EQ(f->Width(), 500);
  EXPECT_EQ(f->Height(), 400);
  EXPECT_EQ(f->Wizard_State, 3);
  EXPECT_EQ(f->Top_Title_Lab->Caption(), L"Backup Brelt    ver 1.00.16");
  EXPECT_EQ(f->Main_Title_Lab->Caption(), L"Do you want to uninstall Backup Brelt ?");
  EXPECT_EQ(f->MainMsg_Lab->Caption(), L"Do you want to uninstall Backup Brelt ?");
  EXPECT_EQ(f->NextBtn_Lab->Caption(), L"Yes");
  EXPECT_EQ(f->QuitBtn_Lab->Caption(), L"No");
  EXPECT_EQ(f->NextBtn_BK_Lab->Left(), 277);
  EXPECT_EQ(f->NextBtn_Lab->Left(), 278);
  EXPECT_EQ(f->QuitBtn_BK_Lab->Left(), 386);
  EXPECT_EQ(f->Step_1_Img->PictureId(), 21025);
  EXPECT_EQ(f->Step_2_Img->PictureId(), 21026);
  EXPECT_EQ(f->Step_3_Img->PictureId(), 21028);
  EXPECT_EQ(f->Step_Arrow_0_Img->Left(), 104);
  EXPECT_EQ(f->Step_Arrow_0_Img->PictureId(), 21030);
  EXPECT_FALSE(f->Progress_Pan->Visible());
  EXPECT_EQ(f->Progress_Bar->Max(), 8);
  EXPECT_FALSE(f->Main_Title_Lab->RightToLeftReading());
}

TEST_F(UninstallWindow, LanguageFromTheFileThenTheEntryElseEnglish) {
  const struct {
    int LangSet;  // 0: no file
    int LangVer;  // 0: no entry
    const wchar_t* Yes;
  } cases[] = {{1041, 0, L"はい"}, {0, 1049, L"Да"}, {1034, 0, L"Yes"}, {1041, 1049, L"はい"}};
  for (const auto& c : cases) {
    DeleteTreeForTests(world_.Sub(L"AppData\\Backup_Brelt"));
    DeleteUninstallEntry();
    if (c.LangSet) {
      ASSERT_TRUE(setup::SaveSetupLanguage(c.LangSet));
    }
    if (c.LangVer) {
      ASSERT_TRUE(WriteUninstallEntry(c.LangVer));
    }
    TMainForm* f = Make();
    EXPECT_EQ(f->NextBtn_Lab->Caption(), c.Yes) << c.LangSet << " " << c.LangVer;
    EXPECT_EQ(f->Lang_Id, c.LangSet ? c.LangSet : c.LangVer);
    f->Free();
    form_ = nullptr;
  }
}

TEST_F(UninstallWindow, ArabicIsMirrored) {
  ASSERT_TRUE(setup::SaveSetupLanguage(1025));
  TMainForm* f = Make();
  EXPECT_EQ(f->Font_Charset, 178);
  EXPECT_EQ(f->Top_Title_Lab->Caption(), L"ver 1.00.16    Backup Brelt");
  EXPECT_EQ(f->Top_Title_Lab->Alignment(), taRightJustify);
  EXPECT_TRUE(f->Main_Title_Lab->RightToLeftReading());
  EXPECT_TRUE(f->NextBtn_Lab->RightToLeftReading());
  EXPECT_EQ(f->Logo_Product_Img->Left(), 401);
  EXPECT_EQ(f->Main_Title_Lab->Left(), 1);
  EXPECT_EQ(f->Main_Title_Lab->Width(), 398);
  EXPECT_EQ(f->QuitBtn_BK_Lab->Left(), 17);
  EXPECT_EQ(f->QuitBtn_Lab->Left(), 18);
  EXPECT_EQ(f->NextBtn_BK_Lab->Left(), 126);
  EXPECT_EQ(f->NextBtn_Lab->Left(), 127);
  EXPECT_EQ(f->Step_1_Img->Left(), 360);
  EXPECT_EQ(f->Step_2_Img->Left(), 313);
  EXPECT_EQ(f->Step_3_Img->Left(), 266);
  EXPECT_EQ(f->Step_Arrow_0_Img->Left(), 334);
  EXPECT_EQ(f->Step_Arrow_1_Img->Left(), 287);
  EXPECT_EQ(f->Step_Arrow_1_Img->PictureId(), 21031);
}

TEST_F(UninstallWindow, YesRemovesAndEndsOnTheDonePage) {
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  TMainForm* f = Make();
  FakeRemovers(true);
  f->NextBtn_Lab->Click();
  EXPECT_EQ(f->Wizard_State, 5);
  EXPECT_TRUE(f->Uninstall_Done);
  EXPECT_EQ(calls_.front(), L"close");
  EXPECT_EQ(calls_.back(), L"start menu");
  EXPECT_EQ(f->Progress_Percent_Lab->Caption(), L"100 %");
  EXPECT_EQ(f->Progress_BK_Bar_Lab->Width(), 398);
  EXPECT_EQ(f->Progress_Bar->Position(), 8);  // full from the eighth step on
  EXPECT_EQ(f->Main_Title_Lab->Caption(), L"Uninstall is completed !");
  EXPECT_FALSE(f->NextBtn_Lab->Visible());
  EXPECT_TRUE(f->QuitBtn_Lab->Visible());
  EXPECT_EQ(f->QuitBtn_Lab->Caption(), L"Close");
  EXPECT_FALSE(f->Progress_Pan->Visible());
  EXPECT_EQ(f->Step_1_Img->PictureId(), 21024);
  EXPECT_EQ(f->Step_3_Img->PictureId(), 21029);
  // The batch is written before the done page and started when the window goes.
  EXPECT_EQ(selfDelete_, std::vector<std::wstring>{L"prepare C:\\PF\\Backup Brelt"});
  f->Free();
  form_ = nullptr;
  EXPECT_EQ(selfDelete_,
            (std::vector<std::wstring>{L"prepare C:\\PF\\Backup Brelt", L"start C:\\T\\B_1 C:\\PF\\Backup Brelt"}));
}

// The done page says "completed" only when nothing is left: anything the
// removal could not remove, or an uninstaller that neither a batch nor the
// next start of Windows will remove, is said; so is one that goes only at
// the restart. A batch that does not start leaves the uninstaller to the restart.
TEST_F(UninstallWindow, TheDonePageSaysWhatIsLeft) {
  const struct {
    const char* Name;
    bool Leftovers, Prepared, Starts, Restart;
    const wchar_t* Done;
    std::vector<std::wstring> SelfDelete;  // after the window has gone
  } cases[] = {
      {"all gone",
       false,
       true,
       true,
       true,
       L"Uninstall is completed !",
       {L"prepare C:\\PF\\Backup Brelt", L"start C:\\T\\B_1 C:\\PF\\Backup Brelt"}},
      {"files in use",
       true,
       true,
       true,
       true,
       L"Some files could not be removed !",
       {L"prepare C:\\PF\\Backup Brelt", L"start C:\\T\\B_1 C:\\PF\\Backup Brelt"}},
      {"no batch",
       false,
       false,
       true,
       true,
       L"Some files will be removed on restart !",
       {L"prepare C:\\PF\\Backup Brelt", L"at restart C:\\PF\\Backup Brelt"}},
      {"no batch, no restart",
       false,
       false,
       true,
       false,
       L"Some files could not be removed !",
       {L"prepare C:\\PF\\Backup Brelt", L"at restart C:\\PF\\Backup Brelt"}},
      {"batch does not start",
       false,
       true,
       false,
       true,
       L"Uninstall is completed !",
       {L"prepare C:\\PF\\Backup Brelt", L"start C:\\T\\B_1 C:\\PF\\Backup Brelt", L"at restart C:\\PF\\Backup Brelt"}},
  };
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    selfDelete_.clear();
    leftovers_ = c.Leftovers;
    batchPrepared_ = c.Prepared;
    batchStarts_ = c.Starts;
    restartMarks_ = c.Restart;
    TMainForm* f = Make();
    FakeRemovers(true);
    f->NextBtn_Lab->Click();
    ASSERT_EQ(f->Wizard_State, 5);
    EXPECT_EQ(f->Main_Title_Lab->Caption(), c.Done);
    EXPECT_EQ(f->MainMsg_Lab->Caption(), c.Done);
    f->Free();
    form_ = nullptr;
    EXPECT_EQ(selfDelete_, c.SelfDelete);
  }
}

// The session may end with the done page open: the program is then ended
// without its window being destroyed. The last step is taken as the session
// ends, once: a batch started then would be ended with the session, so the
// prepared one goes and the restart takes the uninstaller. A query alone, or
// an end that was called off, changes nothing; nor does the end of a session
// before the removal, or after the restart was already told.
TEST_F(UninstallWindow, TheSessionsEndTakesTheLastStep) {
  const std::wstring prepare = L"prepare C:\\PF\\Backup Brelt", atRestart = L"at restart C:\\PF\\Backup Brelt";
  const struct {
    const char* Name;
    bool Removed, Prepared;
    std::vector<std::wstring> AtEnd;  // after the session's end
  } cases[] = {
      {"done page, batch prepared", true, true, {prepare, L"discard C:\\T\\B_1", atRestart}},
      {"done page, restart told", true, false, {prepare, atRestart}},
      {"question page", false, true, {}},
  };
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    selfDelete_.clear();
    batchPrepared_ = c.Prepared;
    TMainForm* f = Make();
    FakeRemovers(true);
    if (c.Removed) {
      f->NextBtn_Lab->Click();
      ASSERT_EQ(f->Wizard_State, 5);
    }
    const std::vector<std::wstring> before = selfDelete_;
    EXPECT_EQ(SendMessageW(f->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE) << "the uninstaller never holds the session";
    SendMessageW(f->Handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(selfDelete_, before) << "the end was called off";
    SendMessageW(f->Handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(selfDelete_, c.AtEnd);
    SendMessageW(f->Handle(), WM_ENDSESSION, TRUE, 0);
    f->Free();
    form_ = nullptr;
    EXPECT_EQ(selfDelete_, c.AtEnd) << "once";
  }
}

TEST_F(UninstallWindow, NoRemovesNothingAndWritesNoBatch) {
  TMainForm* f = Make();
  FakeRemovers(true);
  f->QuitBtn_Lab->Click();
  EXPECT_TRUE(calls_.empty());
  f->Free();
  form_ = nullptr;
  EXPECT_TRUE(selfDelete_.empty());
}

TEST_F(UninstallWindow, ProgramFileThatStaysShowsTheFailure) {
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  TMainForm* f = Make();
  FakeRemovers(false);
  SetupBoxPlayer player(false);
  f->NextBtn_Lab->Click();
  ASSERT_EQ(player.Texts().size(), 1u);
  const std::wstring shown = player.Texts()[0] + L"|" + player.RightButtons()[0];
  EXPECT_EQ(shown, L"Uninstall failed !|OK");
  EXPECT_FALSE(f->Uninstall_Done);
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"close", L"program"}));
  f->Free();
  form_ = nullptr;
  EXPECT_TRUE(selfDelete_.empty());
}

// The installer's language choice and licence text are in the form too, and
// hidden on every page.
TEST_F(UninstallWindow, LanguageChoiceAndLicenceAreThereButNeverShown) {
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  TMainForm* f = Make();
  FakeRemovers(true);
  const struct {
    TControl* Control;
    const wchar_t* Name;
    TControl* Parent;
  } hidden[] = {{f->Start_Pan, L"Start_Pan", f->Main_Pan},
                {f->Lang_Lab, L"Lang_Lab", f->Start_Pan},
                {f->Lang_CBox, L"Lang_CBox", f->Start_Pan},
                {f->License_Memo, L"License_Memo", f}};
  auto check = [&](const char* page) {
    for (const auto& h : hidden) {
      ASSERT_NE(h.Control, nullptr) << Narrow(h.Name);
      EXPECT_EQ(h.Control->Name(), h.Name);
      EXPECT_EQ(f->FindComponent(h.Name), h.Control) << Narrow(h.Name);
      EXPECT_EQ(h.Control->Parent(), h.Parent) << Narrow(h.Name);
      EXPECT_FALSE(h.Control->Visible()) << Narrow(h.Name) << " on the " << page << " page";
    }
  };
  f->Show();
  check("question");
  f->NextBtn_Lab->Click();
  ASSERT_EQ(f->Wizard_State, 5);
  check("done");
  f->Hide();
}

// The pages as a person sees them (saved beside the test program to look
// at): frame, title bar, header and footer bands, the buttons' frames.
TEST_F(UninstallWindow, PagesRenderWithTheirColours) {
  const struct {
    int Lcid;
    const wchar_t* Name;
    bool Remove;      // Yes clicked: the done page
    int ButtonFrame;  // left of a shown button's frame
  } shots[] = {{1033, L"question", false, 277},
               {1033, L"done", true, 386},
               {1025, L"arabic_question", false, 17},
               {1041, L"japanese_question", false, 386}};
  for (const auto& shot : shots) {
    ASSERT_TRUE(setup::SaveSetupLanguage(shot.Lcid));
    TMainForm* f = Make();
    FakeRemovers(true);
    f->Show();
    if (shot.Remove) f->NextBtn_Lab->Click();
    BitmapProbe probe(f->Width(), f->Height());
    f->PaintTo(probe.Dc(), 0, 0);
    EXPECT_TRUE(probe.SaveBmp(LinuxPathInWine(BB_SETUP_SHOTS) + L"\\uninstall_" + shot.Name + L".bmp"));
    EXPECT_EQ(probe.Pixel(0, 0), 0u) << Narrow(shot.Name);  // black frame
    EXPECT_EQ(probe.Pixel(499, 399), 0u) << Narrow(shot.Name);
    EXPECT_EQ(probe.Pixel(250, 5), f->Title_Color) << Narrow(shot.Name);     // title bar
    EXPECT_EQ(probe.Pixel(5, 22), f->Header_Color) << Narrow(shot.Name);     // header band, above the title
    EXPECT_EQ(probe.Pixel(250, 385), f->Header_Color) << Narrow(shot.Name);  // footer band
    EXPECT_EQ(probe.Pixel(shot.ButtonFrame, 385), 0u) << Narrow(shot.Name);  // a button's frame
    EXPECT_EQ(probe.Pixel(shot.ButtonFrame + 5, 380), clWhite) << Narrow(shot.Name);
    f->Hide();
    f->Free();
    form_ = nullptr;
  }
}

namespace {

// The thirteen languages of the tables, and Arabic (the English texts, mirrored).
const int kSetupLanguages[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053, 1025};

}  // namespace

// Every text of the question, removing and done pages can be read whole in
// each language: it fits its box, or ends in "..." with the whole text as
// its tooltip.
TEST_F(UninstallWindow, EveryTextFitsOnEveryPageInEachLanguage) {
  for (int lcid : kSetupLanguages) {
    SCOPED_TRACE(lcid);
    ASSERT_TRUE(setup::SaveSetupLanguage(lcid));
    TMainForm* f = Make();
    ASSERT_EQ(f->Lang_Id, lcid);
    std::vector<CUT_TEXT> cut = FindCutTexts(f);
    EXPECT_TRUE(cut.empty()) << "question page:\n" << DescribeCutTexts(cut);
    // The removing page, looked at while the removal runs.
    FakeRemovers(true);
    auto close = f->Removers.CloseRunningApplication;
    std::vector<CUT_TEXT> during;
    f->Removers.CloseRunningApplication = [&] {
      during = FindCutTexts(f);
      close();
    };
    f->NextBtn_LabClick(f->NextBtn_Lab);
    ASSERT_EQ(f->Wizard_State, 5);
    EXPECT_TRUE(during.empty()) << "removing page:\n" << DescribeCutTexts(during);
    cut = FindCutTexts(f);
    EXPECT_TRUE(cut.empty()) << "done page:\n" << DescribeCutTexts(cut);
    f->Free();
    form_ = nullptr;
    // The done page's texts for files left, for good and until the restart.
    for (bool restart : {false, true}) {
      leftovers_ = !restart;
      batchPrepared_ = !restart;
      f = Make();
      FakeRemovers(true);
      f->NextBtn_LabClick(f->NextBtn_Lab);
      ASSERT_EQ(f->Wizard_State, 5);
      EXPECT_EQ(f->Done_Text_Id, restart ? TEXT_FILES_LEFT_UNTIL_RESTART : TEXT_FILES_LEFT);
      EXPECT_NE(f->Main_Title_Lab->Caption(), std::wstring());
      cut = FindCutTexts(f);
      EXPECT_TRUE(cut.empty()) << "done page, files left:\n" << DescribeCutTexts(cut);
      f->Free();
      form_ = nullptr;
    }
    leftovers_ = false;
    batchPrepared_ = true;
  }
}
