// Every text of the main window, the plan wizard and the options dialog can be
// read whole in each of the thirteen languages: the window is started in the
// language (as after a restart) with a drive, its plans and its pages filled,
// and also switched to it from English; every caption must fit its box or end
// in "..." with the whole text as its tooltip.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "device/Deviceopenutil.h"
#include "dialogs/Addbackupplan_win.h"
#include "dialogs/Settingswin.h"
#include "engine/Planrecordfile.h"
#include "engine/Scheduletable.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Msgwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Textfitprobe.h"
#include "tests/support/Vclprobe.h"

namespace {

struct LANGUAGE {
  int Lcid;
  const char* Name;
};
const LANGUAGE kLanguages[] = {{1033, "English"},
                               {2052, "Simplified Chinese"},
                               {1028, "Traditional Chinese"},
                               {1043, "Dutch"},
                               {1036, "French"},
                               {1031, "German"},
                               {1040, "Italian"},
                               {1041, "Japanese"},
                               {1042, "Korean"},
                               {1046, "Portuguese"},
                               {1049, "Russian"},
                               {3082, "Spanish"},
                               {1053, "Swedish"}};

// One drive with a plan of every kind, so the schedule and plans pages hold
// items with all their buttons.
const std::vector<std::wstring> kPlanLines = {L"01000000000001000",
                                              L"C:\\Users\\me\\Projects",
                                              L"15;9;30;1;9;30;1;",
                                              L"{5A0B7C7E-0000-4000-8000-000000000001}",
                                              L"- - - - -",
                                              L"10000101000100000",
                                              L"",
                                              L"15;9;30;1;9;30;1;",
                                              L"{5A0B7C7E-0000-4000-8000-000000000002}",
                                              L"- - - - -",
                                              L"01000000000000100",
                                              L"C:\\Users\\me",
                                              L"0;0;0;3;20;45;1;",
                                              L"{5A0B7C7E-0000-4000-8000-000000000003}",
                                              L"- - - - -"};

class TextsFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    ASSERT_TRUE(drive_.Ok());
    SetWin10PlatformForTest();
    AddSimTestUsbDisk(world_, L"FIT1", {static_cast<char>(drive_.Letter())});
    world_.Install();
    ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(drive_.Root(), true), kPlanLines), 0u);
  }

  void TearDown() override {
    SetProxyOpenHooks(nullptr, nullptr);
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }

  // The main window as it starts with the saved language, its drive and
  // plans listed.
  TMainForm* StartMainWindow(int lcid) {
    SaveLanguage(lcid);
    auto* form = new TMainForm(Application);
    form->First_Activation = 0;  // no Internet probe here
    form->RefreshAll();
    form->ApplyLanguageTexts();
    return form;
  }

  // The main window's pages, the wizard and the options dialog in the window's
  // language: what does not fit, by window.
  void CheckAllForms(TMainForm* form, const char* road, const LANGUAGE& language) {
    SCOPED_TRACE(std::string(road) + " " + language.Name);
    ASSERT_EQ(form->External_Storage_List.size(), 1u);
    ASSERT_EQ(form->Schedule_Table.Scheduled_Plans_List.size(), 3u);
    // The plans page of the drive fills its items.
    form->Plan_Runner.Selected_Device_Index = 0;
    form->Device_00.Action1_Btn_Label->Click();
    ASSERT_EQ(form->Plans_Page->Plan_Items_List.size(), 3u);
    std::vector<CUT_TEXT> cut = FindCutTexts(form);
    EXPECT_TRUE(cut.empty()) << "main window:\n" << DescribeCutTexts(cut);

    // The message boxes: a question and a notice with their buttons.
    for (bool yesNo : {true, false}) {
      TMsgForm box(nullptr, form->Theme_Colors, form->Font_Charset);
      box.SetButtons(yesNo, form->LangText(yesNo ? 20002 : 20004), form->LangText(20003));
      box.SetText(form->LangText(yesNo ? 20101 : 20451));
      cut = FindCutTexts(&box);
      EXPECT_TRUE(cut.empty()) << "message box:\n" << DescribeCutTexts(cut);
    }

    form->AddPlan_Mode = 1;
    auto* wizard = new TAddBackupPlan_Form(Application, form->Window_Host);
    wizard->DoCreate();
    cut = FindCutTexts(wizard);
    EXPECT_TRUE(cut.empty()) << "plan wizard:\n" << DescribeCutTexts(cut);
    // The week day field shows one name at a time: each of the seven.
    for (int day = 0; day < 7; ++day) {
      wizard->Week_Day = day;
      wizard->ShowWeekDay();
      cut.clear();
      textfit::CheckEdit(wizard->Frequency_EveryWeek_SetDay_Edit, L"Frequency_EveryWeek_SetDay_Edit", &cut);
      EXPECT_TRUE(cut.empty()) << "plan wizard, week day " << day << ":\n" << DescribeCutTexts(cut);
    }
    wizard->Free();

    auto* options = new TSettingsForm(Application, form->Window_Host);
    options->DoCreate();
    cut = FindCutTexts(options);
    EXPECT_TRUE(cut.empty()) << "options dialog:\n" << DescribeCutTexts(cut);
    options->Free();
  }

  AppDataRedirect appData_;
  TempDrive drive_;
  SimDeviceWorld world_;
};

TEST_F(TextsFit, EveryFormStartedInEachLanguage) {
  for (const LANGUAGE& language : kLanguages) {
    TMainForm* form = StartMainWindow(language.Lcid);
    ASSERT_EQ(form->Current_Lcid, language.Lcid);
    CheckAllForms(form, "started in", language);
    FreeMainFormForTest(form);
  }
}

TEST_F(TextsFit, EveryFormSwitchedFromEnglishToEachLanguage) {
  TMainForm* form = StartMainWindow(LANG_ENGLISH_LCID);
  for (const LANGUAGE& language : kLanguages) {
    // What the options dialog's OK does with the table and the texts on screen.
    form->Current_Lcid = language.Lcid;
    ASSERT_EQ(LoadLanguageTable(&form->Lang_Text_StringList, language.Lcid), 0u);
    form->ApplyLanguageTexts();
    CheckAllForms(form, "switched to", language);
  }
  FreeMainFormForTest(form);
}

// Centred texts (buttons and tabs) whose ink, as painted, runs into the left
// or right edge of their box, or into its top or bottom edge: cut as the
// person sees them. The corners are left out (rounded button shapes).
std::vector<std::wstring> CentredTextsTouchingTheirEdges(TWinControl* window) {
  std::vector<std::wstring> touching;
  auto shot = RenderControl(window);
  std::function<void(TWinControl*)> walk = [&](TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (!c->Visible()) continue;
      if (c->IsWindowed()) {
        walk(static_cast<TWinControl*>(c));
        continue;
      }
      auto* label = dynamic_cast<TLabel*>(c);
      if (!label || label->Caption().empty() || label->Alignment() != taCenter || label->Width() < 20 ||
          label->Height() < 16) {
        continue;
      }
      POINT o = label->ClientOrigin();
      POINT w = window->ClientOrigin();
      const RECT box = {o.x - w.x, o.y - w.y, o.x - w.x + label->Width(), o.y - w.y + label->Height()};
      const COLORREF ink = ColorToRGB(label->Font().Color());
      const RECT edges[] = {{box.left, box.top + 7, box.left + 1, box.bottom - 7},
                            {box.right - 1, box.top + 7, box.right, box.bottom - 7},
                            {box.left + 7, box.top, box.right - 7, box.top + 1},
                            {box.left + 7, box.bottom - 1, box.right - 7, box.bottom}};
      if (shot->CountColor(box, ink) == 0) {
        touching.push_back(label->Name() + L" (no ink)");
        continue;
      }
      for (const RECT& edge : edges) {
        if (shot->CountColor(edge, ink) > 0) {
          touching.push_back(label->Name() + L" \"" + label->Caption() + L"\"");
          break;
        }
      }
    }
  };
  walk(window);
  return touching;
}

std::wstring ShotPath(const std::wstring& name) { return WinePathOf(BB_SCREENSHOT_DIR) + L"\\" + name; }

// Shows a form, paints it at once and saves what the screen shows.
void SaveScreen(TForm* form, const std::wstring& name) {
  form->Show();
  MoveToTestCorner(form);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  BitmapProbe screen(form->Width(), form->Height());
  ASSERT_TRUE(screen.CaptureScreen(form->Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath(name)));
}

}  // namespace

namespace {

std::string Utf8(const std::vector<std::wstring>& texts) {
  std::string out;
  for (const std::wstring& t : texts) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, t.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, t.c_str(), -1, &line[0], n, nullptr, nullptr);
    out += "  " + line + "\n";
  }
  return out;
}

// The schedule and plans pages, the wizard's first and third steps and the
// options dialog in the languages with the longest texts, saved as the screen
// shows them; every centred text (buttons, tabs) is painted inside its box.
TEST_F(TextsFit, ScreensOfTheLongestTranslations) {
  const LANGUAGE shown[] = {{1041, "ja"}, {1042, "ko"}, {1031, "de"}, {1049, "ru"},
                            {1046, "pt"}, {1040, "it"}, {1036, "fr"}, {1043, "nl"}};
  for (const LANGUAGE& language : shown) {
    SCOPED_TRACE(language.Name);
    const std::wstring tag(language.Name, language.Name + 2);
    TMainForm* form = StartMainWindow(language.Lcid);
    ASSERT_EQ(form->Schedule_Table.Scheduled_Plans_List.size(), 3u);
    SaveScreen(form, L"fit_" + tag + L"_schedule.bmp");
    EXPECT_TRUE(CentredTextsTouchingTheirEdges(form).empty()) << Utf8(CentredTextsTouchingTheirEdges(form));
    form->Plan_Runner.Selected_Device_Index = 0;
    form->Device_00.Action1_Btn_Label->Click();
    ASSERT_EQ(form->Plans_Page->Plan_Items_List.size(), 3u);
    SaveScreen(form, L"fit_" + tag + L"_plans.bmp");
    EXPECT_TRUE(CentredTextsTouchingTheirEdges(form).empty()) << Utf8(CentredTextsTouchingTheirEdges(form));

    form->AddPlan_Mode = 1;
    auto* wizard = new TAddBackupPlan_Form(Application, form->Window_Host);
    wizard->DoCreate();
    SaveScreen(wizard, L"fit_" + tag + L"_wizard.bmp");
    EXPECT_TRUE(CentredTextsTouchingTheirEdges(wizard).empty()) << Utf8(CentredTextsTouchingTheirEdges(wizard));
    // Step 3 with the weekly choice on Monday.
    wizard->Step_Next_Btn_Label->Click();
    wizard->Step_Next_Btn_Label->Click();
    wizard->Frequency_Choices[FREQ_EVERYWEEK].Check_Image->Click();
    SaveScreen(wizard, L"fit_" + tag + L"_frequency.bmp");
    EXPECT_TRUE(CentredTextsTouchingTheirEdges(wizard).empty()) << Utf8(CentredTextsTouchingTheirEdges(wizard));
    wizard->Free();

    auto* options = new TSettingsForm(Application, form->Window_Host);
    options->DoCreate();
    SaveScreen(options, L"fit_" + tag + L"_options.bmp");
    EXPECT_TRUE(CentredTextsTouchingTheirEdges(options).empty()) << Utf8(CentredTextsTouchingTheirEdges(options));
    options->Free();
    FreeMainFormForTest(form);
  }
}

}  // namespace
