// The schedule page: its layout, one item per schedule entry in run order
// with the texts of every kind of entry, the "Processing now" panel's pause
// and cancel, buttons that never act on another plan, and rebuilds asked for
// while a rebuild pumps messages.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/Filecopyutil.h"
#include "engine/Planrunutil.h"
#include "engine/Readaheadutil.h"
#include "engine/Runhistoryutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Planitemutil.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Testdatetime.h"
#include "tests/support/Formtestutil.h"

namespace {

class SchedulePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    // Each test gets a new main form owned by Application; TearDown frees it and then resets
    // Application, so no form or item from one test is left for the next.
    form_ = new TMainForm(Application);
    // The load must return 0 before the texts are applied, because every caption checked in these
    // tests comes from the table loaded here.
    ASSERT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1033), 0u);
    form_->ApplyLanguageTexts();
  }
  void TearDown() override {
    form_->Free();
    Application->ResetForTests();
  }

  // Appends an entry to both lists (load order = run order here).
  BACKUP_PLAN* Add(std::unique_ptr<BACKUP_PLAN> plan) {
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
    BACKUP_PLAN* p = plan.get();
    // Backup_Plans_List owns the entry and Scheduled_Plans_List only points into it, so the tests
    // always clear or shrink both lists together.
    form_->Schedule_Table.Backup_Plans_List.push_back(std::move(plan));
    form_->Schedule_Table.Scheduled_Plans_List.push_back(p);
    return p;
  }
  BACKUP_PLAN* AddDrivePlan(const std::wstring& id) { return Add(MakePlanEntry(L"E:\\", id)); }

  // Being a member, it is constructed before SetUp and destroyed after TearDown, so it spans the
  // form's whole life.
  AppDataRedirect appData_;
  TMainForm* form_ = nullptr;
};

TEST_F(SchedulePage, LayoutOfTheTitleAndTheProcessingPanel) {
  TMainForm& f = *form_;
  // The title panel is 50 high and the scroll box starts at 50 with a height of 570, so together
  // they fill the 620 of the events panel.
  ExpectBounds(f.Schedule_Events_Panel, 0, 0, 595, 620);
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
  ExpectBounds(f.Schedule_Page->Schedule_Title_Panel, 0, 0, 595, 50);
  EXPECT_EQ(f.Schedule_Page->Schedule_Title_Panel->Color(), 0xF5F1DEu);
  ExpectBounds(f.Schedule_Page->Schedule_Title_Image, 8, 4, 33, 41);
  ExpectBounds(f.Schedule_Page->Schedule_Title_Label, 49, 4, 546, 41);
  EXPECT_EQ(f.Schedule_Page->Schedule_Title_Label->Caption(), L"Schedule List");
  EXPECT_EQ(f.Schedule_Page->Schedule_Title_Label->Font().Height(), 20);
  ExpectBounds(f.Schedule_Page->Schedule_Events_ScrollBox, 0, 50, 595, 570);
  // Items sit at left 15 and are 555 wide, ending at 570, inside the 595 width, so no horizontal
  // scrolling is needed.
  EXPECT_FALSE(f.Schedule_Page->Schedule_Events_ScrollBox->HorzScrollBar().Visible());

  // The run panel takes the same spot as the first item (15, 15, 555, 180) inside the scroll box
  // and stays hidden until a run shows it.
  TPanel* p = f.Schedule_Page->Processing_Event_Panel;
  ExpectBounds(p, 15, 15, 555, 180);
  EXPECT_EQ(p->Parent(), f.Schedule_Page->Schedule_Events_ScrollBox);
  EXPECT_FALSE(p->Visible());
  EXPECT_EQ(p->Color(), 0xD3961Eu);
  ExpectBounds(f.Schedule_Page->Processing_Event_Title_Label, 15, 0, 525, 36);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Title_Label->Caption(), L"Processing now");
  // The background starts at 36 with a height of 143, ending at 179, one pixel inside the 180
  // panel.
  ExpectBounds(f.Schedule_Page->Processing_Event_BK_Label, 1, 36, 553, 143);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_BK_Label->ZIndex(), 0);
  ExpectBounds(f.Schedule_Page->Processing_Event_Image, 15, 45, 61, 61);
  ExpectBounds(f.Schedule_Page->Processing_Event_Frequency_Label, 86, 45, 452, 20);
  // On the run panel the source title and the source label share left 86 and top 65, and the title
  // is hidden; items place their labels at 136 instead.
  ExpectBounds(f.Schedule_Page->Processing_Event_SourcePath_Title_Label, 86, 65, 50, 20);
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_SourcePath_Title_Label->Visible());
  EXPECT_EQ(f.Schedule_Page->Processing_Event_SourcePath_Title_Label->Caption(), L"From : ");
  ExpectBounds(f.Schedule_Page->Processing_Event_TargetDrive_Title_Label, 86, 85, 50, 20);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_TargetDrive_Title_Label->Caption(), L"To : ");
  ExpectBounds(f.Schedule_Page->Processing_Event_SourcePath_Label, 86, 65, 452, 20);
  ExpectBounds(f.Schedule_Page->Processing_Event_TargetDrive_Label, 86, 85, 452, 20);
  ExpectBounds(f.Schedule_Page->Processing_Event_Progress_BK_Label, 86, 120, 362, 5);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Progress_BK_Label->Color(), 0xC0C0C0u);
  // The bar starts with width 0 on the same row as its 362-wide background and grows from there.
  ExpectBounds(f.Schedule_Page->Processing_Event_Progress_Bar_Label, 86, 120, 0, 5);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Progress_Bar_Label->Color(), 0xD3961Eu);
  ExpectBounds(f.Schedule_Page->Processing_Event_PercentValue_Label, 458, 95, 60, 50);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_PercentValue_Label->Font().Height(), 40);
  ExpectBounds(f.Schedule_Page->Processing_Event_PercentSymbol_Label, 523, 97, 20, 50);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_PercentSymbol_Label->Caption(), L"%");
  for (TLabel* hidden :
       {f.Schedule_Page->Processing_Event_Progress_BK_Label, f.Schedule_Page->Processing_Event_Progress_Bar_Label,
        f.Schedule_Page->Processing_Event_PercentValue_Label, f.Schedule_Page->Processing_Event_PercentSymbol_Label}) {
    // The label's name is streamed with the failure so the message says which widget was visible.
    EXPECT_FALSE(hidden->Visible()) << Narrow(hidden->Name());
  }
  ExpectBounds(f.Schedule_Page->Processing_Event_Info_Separate_Label, 1, 140, 553, 1);
  // Btn1 ends at 445 + 100 = 545, 10 short of the 555 panel; Btn2 at 335 leaves a 10-pixel gap
  // before Btn1.
  ExpectBounds(f.Schedule_Page->Processing_Event_Btn1_BK_Shape, 445, 144, 100, 32);
  ExpectBounds(f.Schedule_Page->Processing_Event_Btn1_Label, 445, 144, 100, 32);
  ExpectBounds(f.Schedule_Page->Processing_Event_Btn2_BK_Shape, 335, 144, 100, 32);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn1_BK_Shape->Shape(), stRoundRect);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn1_BK_Shape->BrushColor(), 0xC58332u);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn1_Label->Caption(), L"Cancel");
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn2_Label->Caption(), L"Pause");
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn1_Label->Cursor(), crHandPoint);
}

TEST_F(SchedulePage, ItemsInRunOrderWithTheTextsOfEveryKindOfEntry) {
  TMainForm& f = *form_;
  // The phone case below uses this same root, and its item is expected to be hidden.
  f.Mobile_Backup_Target = L"H:\\";
  // One case per kind of entry: Set shapes a fresh drive plan, the texts are the expected
  // captions, and Shown is whether its item panel should be visible.
  struct CASE {
    std::function<void(BACKUP_PLAN&)> Set;
    // A null Title leaves the title caption unchecked for that case.
    const wchar_t* Title;
    const wchar_t* Frequency;
    const wchar_t* Source;
    const wchar_t* Target;
    bool Shown;
  };
  // Only the hourly case uses this, and its title shows it to the minute.
  const double next = At(2024, 5, 1, 9, 30, 0);
  const CASE cases[] = {
      {[](BACKUP_PLAN& p) { p.Snapshot = 1; }, L"Snapshot", L"Snapshot", L"C:\\Data", L"E:\\", true},
      {[](BACKUP_PLAN& p) { p.Realtime = 1; }, L"Real-time backup", L"Real-time backup", L"C:\\Data", L"E:\\", true},
      {[&](BACKUP_PLAN& p) {
         p.EveryHour = 1;
         p.ScheduleFields[SCHEDULE_HOUR_MINUTE] = L"15";
         p.NextRun = next;
       },
       L"Schedule Backup ( Next time : 2024/05/01 09:30 )", L"Every hour at 15 Minute", L"C:\\Data", L"E:\\", true},
      {[](BACKUP_PLAN& p) {
         p.EveryDay = 1;
         p.ScheduleFields[SCHEDULE_DAY_HOUR] = L"9";
         p.ScheduleFields[SCHEDULE_DAY_MINUTE] = L"30";
         // With SpecifyFolder off and BasicFolder on, the source text lists each chosen basic
         // folder followed by " , ", the last one included.
         p.SpecifyFolder = 0;
         p.BasicFolder = 1;
         p.Music = p.Desktop = 1;
       },
       nullptr, L"Every day at 9 : 30", L"Music , Desktop , ", L"E:\\", true},
      {[](BACKUP_PLAN& p) {
         p.EveryWeek = 1;
         // A week day that is not a number shows as Monday here, while "7" below gives no day name
         // and leaves two spaces, and "0" gives Sunday.
         p.ScheduleFields[SCHEDULE_WEEK_DAY] = L"abc";
         p.ScheduleFields[SCHEDULE_WEEK_HOUR] = L"9";
         p.ScheduleFields[SCHEDULE_WEEK_MINUTE] = L"30";
         p.SpecifyFolder = 0;
         p.BasicFolder = 1;
         // With AllData set, the source text is "All files" even though other folder flags are set
         // too.
         p.AllData = p.UserData = p.Music = 1;
       },
       nullptr, L"On Monday 9 : 30", L"All files", L"E:\\", true},
      {[](BACKUP_PLAN& p) {
         p.EveryWeek = 1;
         p.ScheduleFields[SCHEDULE_WEEK_DAY] = L"7";
         p.ScheduleFields[SCHEDULE_WEEK_HOUR] = L"9";
         p.ScheduleFields[SCHEDULE_WEEK_MINUTE] = L"30";
         p.SpecifyFolder = 0;
         p.BasicFolder = 1;
         p.UserData = 1;
       },
       nullptr, L"On  9 : 30", L"Personal files", L"E:\\", true},
      {[](BACKUP_PLAN& p) {
         p.EveryWeek = 1;
         p.ScheduleFields[SCHEDULE_WEEK_DAY] = L"0";
         p.ScheduleFields[SCHEDULE_WEEK_HOUR] = L"23";
         // Minutes are not padded: 5 shows as "5", not "05".
         p.ScheduleFields[SCHEDULE_WEEK_MINUTE] = L"5";
       },
       nullptr, L"On Sunday 23 : 5", L"C:\\Data", L"E:\\", true},
      {[](BACKUP_PLAN& p) {
         p.EveryMonth = 1;
         p.ScheduleFields[SCHEDULE_MONTH_DAY] = L"15";
         p.SpecifyFolder = 0;
         p.Cloud = 1;
         // A cloud source shows SourcePath exactly as stored.
         p.SourcePath = L"Dropbox/me@example.com/Photos";
       },
       nullptr, L"On day-of-month  15", L"Dropbox/me@example.com/Photos", L"E:\\", true},
      {[](BACKUP_PLAN&) {}, nullptr, L"", L"C:\\Data", L"E:\\", true},
      {[](BACKUP_PLAN& p) {
         // A restore entry shows DeviceRoot as its target and the version path as its source.
         p.Source = PLAN_SOURCE_RESTORE;
         p.Snapshot = 1;
         p.DeviceRoot = L"Original Location";
         p.SourcePath = L"E:\\Backup_Brelt\\PC\\BackupData\\20240501_093000\\C\\Data";
       },
       L"Restore", L"Restore", L"E:\\Backup_Brelt\\PC\\BackupData\\20240501_093000\\C\\Data", L"Original Location",
       true},
      {[](BACKUP_PLAN& p) {
         // A phone entry gets the other picture id and its item is hidden.
         p.DeviceKind = PLAN_DEVICE_PHONE;
         p.Snapshot = 1;
         p.DeviceRoot = L"H:\\";
         p.SourcePath = L"Pixel 7";
       },
       L"Mobile", L"Mobile", L"Pixel 7", L"H:\\", false},
      {[](BACKUP_PLAN& p) { p.Snapshot = 1; }, L"Snapshot", L"Snapshot", L"C:\\Data", L"E:\\", true},
  };
  // Twelve cases, so twelve items are expected.
  const size_t n = sizeof(cases) / sizeof(cases[0]);
  for (size_t i = 0; i < n; ++i) {
    // Each plan gets its own id built from its index.
    BACKUP_PLAN* p = AddDrivePlan(L"{ID-" + std::to_wstring(i) + L"}");
    cases[i].Set(*p);
  }
  f.RebuildScheduleList();
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), n);
  int expectedTop = 15;
  for (size_t i = 0; i < n; ++i) {
    const UI_SCHEDULE_PANEL_LISTITEM& item = *f.Schedule_Page->Schedule_Items_List[i];
    const CASE& c = cases[i];
    SCOPED_TRACE(i);
    // The panel name and hint both carry the index; the buttons read the index back from the hint.
    EXPECT_EQ(item.Panel->Name(), L"Schedule_PlanIndex" + std::to_wstring(i) + L"Panel");
    EXPECT_EQ(item.Panel->Hint(), std::to_wstring(i));
    EXPECT_EQ(item.Panel->Parent(), f.Schedule_Page->Schedule_Events_ScrollBox);
    EXPECT_EQ(item.Panel->Visible(), c.Shown);
    // Tops start at 15 and step by 195, which is the item height of 180 plus a 15 gap; hidden
    // items add nothing.
    if (c.Shown) {
      // Hidden items take no room: the next shown one closes the gap.
      EXPECT_EQ(item.Panel->Top(), expectedTop);
      expectedTop += 195;
    }
    if (c.Title) {
      EXPECT_EQ(item.Title_Label->Caption(), c.Title);
    }
    EXPECT_EQ(item.Frequency_Label->Caption(), c.Frequency);
    EXPECT_EQ(item.SourcePath_Label->Caption(), c.Source);
    EXPECT_EQ(item.TargetDrive_Label->Caption(), c.Target);
    EXPECT_EQ(item.SourcePath_Title_Label->Caption(), L"From : ");
    EXPECT_EQ(item.TargetDrive_Title_Label->Caption(), L"To : ");
    EXPECT_EQ(item.Image->PictureId(),
              f.Schedule_Table.Scheduled_Plans_List[i]->DeviceKind == PLAN_DEVICE_PHONE ? 22001 : 22002);
    EXPECT_EQ(item.Btn1_Label->Caption(), L"Execute Now");
    EXPECT_EQ(item.Btn2_Label->Caption(), L"View Records");
    EXPECT_FALSE(item.Btn3_Label->Visible());
    EXPECT_FALSE(item.Btn4_BK_Shape->Visible());
  }
  // The item layout.
  const UI_SCHEDULE_PANEL_LISTITEM& item = *f.Schedule_Page->Schedule_Items_List[0];
  ExpectBounds(item.Panel, 15, 15, 555, 180);
  EXPECT_EQ(item.Panel->Color(), 0xC0C0C0u);
  ExpectBounds(item.Title_Label, 15, 0, 525, 36);
  ExpectBounds(item.BK_Label, 1, 36, 553, 143);
  ExpectBounds(item.Image, 15, 45, 61, 61);
  ExpectBounds(item.Frequency_Label, 86, 45, 452, 20);
  ExpectBounds(item.SourcePath_Title_Label, 86, 65, 50, 20);
  ExpectBounds(item.SourcePath_Label, 136, 65, 452, 20);
  ExpectBounds(item.TargetDrive_Title_Label, 86, 85, 50, 20);
  ExpectBounds(item.TargetDrive_Label, 136, 85, 452, 20);
  ExpectBounds(item.Separate_Label, 1, 140, 553, 1);
  ExpectBounds(item.Btn1_BK_Shape, 445, 144, 100, 32);
  ExpectBounds(item.Btn2_Label, 335, 144, 100, 32);
  // Eleven shown items of 180 + 15 below the top margin, plus the panel.
  EXPECT_EQ(f.Schedule_Page->Schedule_Events_ScrollBox->VertScrollBar().Range(), 15 + 11 * 195 + 180 + 15);

  // A language switch gives the items their texts again.
  ASSERT_EQ(LoadLanguageTable(&f.Lang_Text_StringList, 1031), 0u);
  f.ApplyLanguageTexts();
  EXPECT_NE(f.Schedule_Page->Schedule_Items_List[1]->Title_Label->Caption(), L"Real-time backup");
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[1]->Title_Label->Caption(), f.LangText(20247));
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[1]->Btn1_Label->Caption(), f.LangText(20315));
}

// One item is built and the run panel shown; then both lists are emptied and the list rebuilt.
TEST_F(SchedulePage, EmptyTableLeavesOnlyTheTitleAndHidesTheRunPanel) {
  TMainForm& f = *form_;
  AddDrivePlan(L"{A}");
  f.RebuildScheduleList();
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  f.Schedule_Page->Processing_Event_Panel->Show();
  // Both lists are cleared, since the scheduled list only points at entries owned by the other.
  f.Schedule_Table.Backup_Plans_List.clear();
  f.Schedule_Table.Scheduled_Plans_List.clear();
  f.RebuildScheduleList();
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List.empty());
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
  // The old panel is destroyed, not only hidden, so its name no longer resolves.
  EXPECT_EQ(f.FindComponent(L"Schedule_PlanIndex0Panel"), nullptr);
}

// Three items; the middle one plays the running entry.
TEST_F(SchedulePage, RunningItemMakesRoomForTheRunPanel) {
  TMainForm& f = *form_;
  for (int i = 0; i < 3; ++i) AddDrivePlan(L"{" + std::to_wstring(i) + L"}");
  f.RebuildScheduleList();
  // What a run does: the running entry's item hides, the panel shows.
  f.Schedule_Page->Schedule_Items_List[1]->Panel->Hide();
  f.Schedule_Page->Processing_Event_Panel->Show();
  f.Schedule_Page->ArrangeScheduleItems();
  // With the run panel shown, the first shown item moves one step down: 15 + 195 = 210; item 2
  // follows at 405, skipping the hidden item 1.
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->Panel->Top(), 210);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[2]->Panel->Top(), 405);
  EXPECT_EQ(f.Schedule_Page->Schedule_Events_ScrollBox->VertScrollBar().Range(), 15 + 2 * 195 + 180 + 15);
  f.Schedule_Page->Schedule_Items_List[1]->Panel->Show();
  f.Schedule_Page->Processing_Event_Panel->Hide();
  // With the run panel hidden and all items shown, the tops return to 15, 210 and 405.
  f.Schedule_Page->ArrangeScheduleItems();
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->Panel->Top(), 15);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[1]->Panel->Top(), 210);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[2]->Panel->Top(), 405);
}

TEST_F(SchedulePage, PauseTogglesAndCancelPausesWhileItAsks) {
  TMainForm& f = *form_;
  // Pause sets the pause flags of the drive run and the phone run together and turns the caption
  // to "Continue".
  f.Schedule_Page->Processing_Event_Btn2_Label->Click();
  EXPECT_EQ(f.Run.Pause_Flag, 1);
  EXPECT_EQ(f.Phone_Run.Mobile_Pause_Flag, 1);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn2_Label->Caption(), L"Continue");
  // Reapplying texts keeps "Continue"; it does not reset the caption to "Pause" while paused.
  f.ApplyLanguageTexts();
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn2_Label->Caption(), L"Continue");
  f.Schedule_Page->Processing_Event_Btn2_Label->Click();
  EXPECT_EQ(f.Run.Pause_Flag, 0);
  EXPECT_EQ(f.Phone_Run.Mobile_Pause_Flag, 0);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn2_Label->Caption(), L"Pause");

  // The loop covers both answers; each pass pauses first, so the question is asked while the run
  // is already paused.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    // The stop flags are cleared before each pass so the "No" pass is checked from zero.
    f.Run.Stop_Flag = f.Phone_Run.Mobile_Stop_Flag = 0;
    f.Schedule_Page->Processing_Event_Btn2_Label->Click();  // paused before the cancel
    // The answerer replies to the cancel question with the given answer and records each text it
    // was shown.
    BoxAnswerer answer(yes);
    BYTE pausedWhileAsked = 0;
    std::wstring captionWhileAsked;
    // This runs while the box is open and records the pause flags and the caption as they are at
    // that moment.
    answer.OnQuestion = [&] {
      pausedWhileAsked = f.Run.Pause_Flag && f.Phone_Run.Mobile_Pause_Flag;
      captionWhileAsked = f.Schedule_Page->Processing_Event_Btn2_Label->Caption();
    };
    f.Schedule_Page->Processing_Event_Btn1_Label->Click();
    ASSERT_EQ(answer.Texts.size(), 1u);
    EXPECT_EQ(answer.Texts[0], L"Do you want to cancel back up?");
    EXPECT_EQ(pausedWhileAsked, 1);
    EXPECT_EQ(captionWhileAsked, L"Continue");
    // Only "Yes" sets the stop flags.
    EXPECT_EQ(f.Run.Stop_Flag, yes ? 1 : 0);
    EXPECT_EQ(f.Phone_Run.Mobile_Stop_Flag, yes ? 1 : 0);
    // The run goes on (or ends) unpaused whatever the answer.
    EXPECT_EQ(f.Run.Pause_Flag, 0);
    EXPECT_EQ(f.Phone_Run.Mobile_Pause_Flag, 0);
    EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn2_Label->Caption(), L"Pause");
  }
  // The stop flags that the "Yes" pass set are cleared again.
  f.Run.Stop_Flag = f.Phone_Run.Mobile_Stop_Flag = 0;
}

// The cancel button's question holds a run inside one of the run's pumps:
// the pause it sets, and clears again on "No" before the run goes on, is a
// pause for the run all the same. Earlier copies deleted or shortened while
// the question is open are read again and their files copied again; no
// pointer of the new version leads to a missing copy or one of another size.
TEST_F(SchedulePage, CopiesChangedWhileTheCancelQuestionIsOpenAreReadAgain) {
  TMainForm& f = *form_;
  TempDrive source, target;
  // Both roots must be drive letters; without them the test stops here.
  ASSERT_TRUE(source.Ok() && target.Ok()) << "no drive letters in this prefix";
  ASSERT_FALSE(GetComputerId().empty());
  const std::wstring S = source.Root(), T = target.Root();
  // The same relative path names a file below the source root and its copy below the older
  // version.
  const auto rel = [](int folder, int file) {
    return L"docs\\d" + std::to_wstring(folder) + L"\\f" + std::to_wstring(file) + L".txt";
  };
  // There are 6 folders of 40 files each, 240 files in all.
  const size_t files = 6 * 40;
  for (int d = 0; d < 6; ++d) {
    CreateFolderChain(S + L"docs\\d" + std::to_wstring(d));
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(WriteTestFile(S + rel(d, i), std::string(static_cast<size_t>(10 + (d * 40 + i) % 50), 'a')));
  }
  PLAN_SOURCE_LIST sources;
  // One source, the docs folder.
  AllocPlanSources(sources, 1);
  FillPlanSources({S + L"docs"}, sources);
  // The run reports (and pumps) at every file and every wait.
  f.Run.Report_Interval_Ms = 0;
  const auto run = [&](int day) {
    clRunLease lease = f.Run_Gate.BeginRun();
    EXPECT_TRUE(lease.Held());
    // Run_Total_Bytes is set before each backup starts.
    f.Run.Run_Total_Bytes = ~0ULL;
    return BackupToNewVersion(f.Engine_Host, SystemTimeOf(2024, 5, day, 10, 0, 0), sources, T);
  };
  const SNAPSHOT_RESULT first = run(1);
  ASSERT_TRUE(first.Completed);
  // The older copies sit under the first version's folder, in a folder named by the source drive
  // letter, at the same relative paths.
  const std::wstring older = first.Version_Folder + L"\\" + std::wstring(1, S[0]) + L"\\";

  // The earlier copies' drive holds the workers reading them ahead, so the
  // run waits for them, pumping: the click comes in such a pump.
  clFaultyFileSystem fs;
  const clReadAheadFromForTests ahead(1);
  fs.HoldOtherThreads(first.Version_Folder, 20000);
  // The files that change: two in d5 and all 40 in d4, 42 in all.
  std::set<std::wstring> changed = {rel(5, 38), rel(5, 39)};
  for (int i = 0; i < 40; ++i) changed.insert(rel(4, i));
  BoxAnswerer answer(false);
  bool asked = false, done = false;
  answer.OnQuestion = [&] {
    // The run is held in the pump that opened the box: its workers read
    // every copy, then copies change.
    fs.Release();
    const DWORD start = GetTickCount();
    while (fs.CallsNow("GetFileAttributesExW") < files && GetTickCount() - start < 20000) Sleep(1);
    ASSERT_TRUE(DeleteFileW(ToLongPath(older + rel(5, 39)).c_str()));
    WIN32_FILE_ATTRIBUTE_DATA a;
    // The old write time is read before the rewrite and set again after it, so the shortened copy
    // differs only in size.
    ASSERT_TRUE(GetFileAttributesExW(ToLongPath(older + rel(5, 38)).c_str(), GetFileExInfoStandard, &a));
    ASSERT_TRUE(WriteTestFile(older + rel(5, 38), std::string("sss")));
    HANDLE h = CreateFileW(ToLongPath(older + rel(5, 38)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &a.ftLastWriteTime));
    CloseHandle(h);
    // The whole d4 folder of older copies goes away.
    ASSERT_TRUE(DeletePathTree(nullptr, older + L"docs\\d4"));
    done = true;
  };
  // The timer checks every 10 ms and clicks Cancel at most once, only while the run is busy and
  // the file system is holding threads.
  std::unique_ptr<TTimer> clicker(new TTimer(nullptr));
  clicker->SetInterval(10);
  clicker->OnTimer = [&](TObject*) {
    // The asked guard stops a second click, and the other two checks make sure the click lands
    // inside a wait of the run.
    if (asked || f.Run.Idle_Flag || fs.Holding_Now == 0) return;
    asked = true;
    f.Schedule_Page->Processing_Event_Btn1_Label->Click();
  };
  clicker->SetEnabled(true);
  // The second run pumps messages, so the timer and the question both happen inside this call.
  const SNAPSHOT_RESULT second = run(2);
  clicker->SetEnabled(false);
  ASSERT_TRUE(asked);
  ASSERT_TRUE(done);
  EXPECT_EQ(answer.Texts.size(), 1u);
  // After "No" the pause is cleared and the run finishes with no failures.
  EXPECT_EQ(f.Run.Pause_Flag, 0);
  ASSERT_TRUE(second.Completed);
  EXPECT_TRUE(f.Run.Run_Failed_StringList.empty());

  // Copied again: exactly the changed files.
  std::set<std::wstring> copied;
  // The files below the second version are the ones copied again, and they must be exactly the 42
  // changed ones.
  for (const std::wstring& file : ListTestFilesBelow(second.Version_Folder + L"\\" + std::wstring(1, S[0])))
    copied.insert(file);
  EXPECT_EQ(copied, changed);
  // Every other file points to a copy of its own size.
  std::vector<std::wstring> lines;
  // The repeat list has one line per file that was not copied again: 240 - 42 = 198.
  ASSERT_EQ(LoadTextLines(GetRepeatListPath(second.Version_Folder), lines), 0u);
  EXPECT_EQ(lines.size(), files - changed.size());
  for (const std::wstring& line : lines) {
    // Each line is a path without its drive; the target's first three characters supply it, and
    // cutting off the older prefix leaves the relative path.
    const std::wstring copy = T.substr(0, 3) + line;
    const std::wstring file = copy.substr(older.size());
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    WIN32_FILE_ATTRIBUTE_DATA a, s;
    ASSERT_TRUE(GetFileAttributesExW(ToLongPath(copy).c_str(), GetFileExInfoStandard, &a));
    ASSERT_TRUE(GetFileAttributesExW(ToLongPath(S + file).c_str(), GetFileExInfoStandard, &s));
    // A pointer to a copy whose size differs from its source would fail here.
    EXPECT_EQ(a.nFileSizeLow, s.nFileSizeLow);
  }
}

TEST_F(SchedulePage, ButtonsActOnlyOnThePlanTheyWereBuiltFor) {
  TMainForm& f = *form_;
  TempDrive target;
  ASSERT_TRUE(target.Ok());
  // Both plans target the temporary drive, where no report exists yet.
  AddDrivePlan(L"{A}")->DeviceRoot = target.Root();
  AddDrivePlan(L"{B}")->DeviceRoot = target.Root();
  f.RebuildScheduleList();
  BoxAnswerer answer(false);
  // View Records on item 1 selects index 1 and shows one box.
  f.Schedule_Page->Schedule_Items_List[1]->Btn2_Label->Click();
  EXPECT_EQ(f.Selected_Schedule_Index, 1);
  EXPECT_EQ(answer.Texts.size(), 1u);
  // The table changed under the items: entry 0 is another plan now.
  f.Selected_Schedule_Index = -1;
  // Entry 0 now carries another id, so item 0, built for {A}, must not act: neither button changes
  // the selection.
  f.Schedule_Table.Scheduled_Plans_List[0]->PlanId = L"{C}";
  f.Schedule_Page->Schedule_Items_List[0]->Btn1_Label->Click();
  f.Schedule_Page->Schedule_Items_List[0]->Btn2_Label->Click();
  EXPECT_EQ(f.Selected_Schedule_Index, -1);
  // A hint that is not a number ends the click silently.
  f.Schedule_Page->Schedule_Items_List[1]->Panel->SetHint(L"x");
  f.Schedule_Page->Schedule_Items_List[1]->Btn2_Label->Click();
  EXPECT_EQ(f.Selected_Schedule_Index, -1);
  EXPECT_EQ(answer.Texts.size(), 1u);
}

TEST_F(SchedulePage, ARebuildDuringARunKeepsTheRunningItemHidden) {
  TMainForm& f = *form_;
  AddDrivePlan(L"{A}");
  // A plan flagged Running gets a hidden item when the list is rebuilt.
  AddDrivePlan(L"{B}")->Running = 1;
  f.Schedule_Page->Processing_Event_Panel->Show();
  f.RebuildScheduleList();
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 2u);
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List[0]->Panel->Visible());
  EXPECT_FALSE(f.Schedule_Page->Schedule_Items_List[1]->Panel->Visible());
  // The run panel is visible, so the first shown item starts at 210.
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->Panel->Top(), 210);
  f.Schedule_Page->Processing_Event_Panel->Hide();
}

TEST_F(SchedulePage, StartButtonsOfItemsMadeDuringARunAreOff) {
  TMainForm& f = *form_;
  AddDrivePlan(L"{A}");
  // Idle_Flag 0 means a run is under way while the list is built.
  f.Run.Idle_Flag = 0;
  f.RebuildScheduleList();
  const UI_SCHEDULE_PANEL_LISTITEM& item = *f.Schedule_Page->Schedule_Items_List[0];
  EXPECT_FALSE(item.Btn1_Label->Enabled());
  // The disabled start button is drawn gray in both brush and pen, and clicking it selects
  // nothing.
  EXPECT_EQ(item.Btn1_BK_Shape->BrushColor(), 0x808080u);
  EXPECT_EQ(item.Btn1_BK_Shape->PenColor(), 0x808080u);
  // View Records stays enabled during a run.
  EXPECT_TRUE(item.Btn2_Label->Enabled());
  item.Btn1_Label->Click();
  EXPECT_EQ(f.Selected_Schedule_Index, -1);
  // The idle flag is set back for the rest of the form's life.
  f.Run.Idle_Flag = 1;
}

TEST_F(SchedulePage, ViewRecordsWithoutAReportSaysSo) {
  TMainForm& f = *form_;
  TempDrive target;
  ASSERT_TRUE(target.Ok());
  BACKUP_PLAN* drive = AddDrivePlan(L"{A}");
  drive->DeviceRoot = target.Root();  // no report there
  BACKUP_PLAN* restore = AddDrivePlan(L"{R}");
  // A restore plan has no report path, so it gets the same "no record" text as the drive plan with
  // no report.
  restore->Source = PLAN_SOURCE_RESTORE;
  f.RebuildScheduleList();
  BoxAnswerer answer(false);
  f.Schedule_Page->Schedule_Items_List[0]->Btn2_Label->Click();
  EXPECT_EQ(f.Selected_Schedule_Index, 0);
  f.Schedule_Page->Schedule_Items_List[1]->Btn2_Label->Click();
  EXPECT_EQ(f.Selected_Schedule_Index, 1);
  ASSERT_EQ(answer.Texts.size(), 2u);
  EXPECT_EQ(answer.Texts[0], L"There is no backup record");
  EXPECT_EQ(answer.Texts[1], L"There is no backup record");
}

TEST_F(SchedulePage, ReportPathOfEachKindOfPlan) {
  auto plan = MakePlanEntry(L"E:\\", L"{1234}");
  const std::wstring folder = GetParentFolder(GetPlanRecordLogPath(L"E:\\", L"{1234}", false));
  // A plain plan's report file is named after its id, in the folder of the plan's record log.
  EXPECT_EQ(PlanReportPath(*plan), folder + L"\\{1234}_RecordLog.html");
  plan->Realtime = 1;
  EXPECT_EQ(PlanReportPath(*plan), folder + L"\\Realtime_RecordLog.html");
  // Realtime is still set here, so Snapshot wins over Realtime.
  plan->Snapshot = 1;
  EXPECT_EQ(PlanReportPath(*plan), folder + L"\\Snapshot_RecordLog.html");
  plan->DeviceKind = PLAN_DEVICE_PHONE;
  // Phone plans and restore plans have no report: the path is empty.
  EXPECT_EQ(PlanReportPath(*plan), L"");
  plan->DeviceKind = PLAN_DEVICE_DRIVE;
  plan->Source = PLAN_SOURCE_RESTORE;
  EXPECT_EQ(PlanReportPath(*plan), L"");
}

TEST_F(SchedulePage, RebuildAskedForDuringThePumpRunsAfterIt) {
  TMainForm& f = *form_;
  // Four items are built before the timer is armed.
  for (int i = 0; i < 4; ++i) AddDrivePlan(L"{" + std::to_wstring(i) + L"}");
  f.RebuildScheduleList();
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 4u);

  // A timer that fires inside the rebuild's first pump: it clicks a
  // half-built item, then drops the table and asks for a new list.
  int fired = 0;
  BYTE buildingSeen = 0;
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  // The 30 ms sleep makes the 1 ms timer due, so it fires in the first message pump of the rebuild
  // below.
  timer->SetInterval(1);
  timer->OnTimer = [&](TObject*) {
    // The timer disables itself first, so it fires only once even in a nested pump.
    timer->SetEnabled(false);
    ++fired;
    // Building() reads 1 here, showing that the timer fired in the middle of a rebuild.
    buildingSeen = f.Schedule_Page->Schedule_List_Rebuild.Building();
    if (!f.Schedule_Page->Schedule_Items_List.empty()) f.Schedule_Page->Schedule_Items_List[0]->Btn1_Label->Click();
    // The table shrinks to its first entry in both lists, and the generation is bumped along with
    // it.
    f.Schedule_Table.Backup_Plans_List.erase(f.Schedule_Table.Backup_Plans_List.begin() + 1,
                                             f.Schedule_Table.Backup_Plans_List.end());
    f.Schedule_Table.Scheduled_Plans_List.resize(1);
    ++f.Schedule_Table_Generation;
    // The nested rebuild does not build; it only marks a rebuild as wanted.
    f.RebuildScheduleList();
    EXPECT_TRUE(f.Schedule_Page->Schedule_List_Rebuild.Wanted());
  };
  timer->SetEnabled(true);
  Sleep(30);
  f.RebuildScheduleList();
  // The rebuild asked for meanwhile runs from the message loop.
  PumpUntil(10000, [&]() { return !f.Schedule_Page->Schedule_List_Rebuild.Wanted(); });
  ASSERT_EQ(fired, 1);
  EXPECT_EQ(buildingSeen, 1);
  EXPECT_EQ(f.Selected_Schedule_Index, -1);  // the half-built item's click was ignored
  EXPECT_FALSE(f.Schedule_Page->Schedule_List_Rebuild.Building());
  EXPECT_FALSE(f.Schedule_Page->Schedule_List_Rebuild.Wanted());
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  // Only {0} is left, and the panel for index 1 has been destroyed.
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->PlanId, L"{0}");
  EXPECT_EQ(f.FindComponent(L"Schedule_PlanIndex1Panel"), nullptr);
}

// A due time whose window passed without a start (the schedule was off over
// it) moves on to the plan's next period at the next tick of the schedule
// timer, and the list shows the new time in run order at once.
TEST_F(SchedulePage, ADueTimeLeftBehindShowsTheNextPeriodAfterTheNextTick) {
  TMainForm& f = *form_;
  // Date-time values count days, so one minute is 1/1440.
  const double kMinute = 1 / 1440.0;
  const double now = LocalNowDateTime();
  // The minute field holds the minute of the due time, so the next hourly period falls at the same
  // minute.
  auto hourly = [&](const std::wstring& id, double next) {
    BACKUP_PLAN* p = AddDrivePlan(id);
    p->EveryHour = 1;
    SYSTEMTIME at;
    EXPECT_TRUE(DateTimeToSystemTime(next, &at));
    p->ScheduleFields[SCHEDULE_HOUR_MINUTE] = std::to_wstring(at.wMinute);
    p->NextRun = next;
    return p;
  };
  // The left plan was due 5 minutes ago; its next period is 60 minutes after that, at now + 55.
  BACKUP_PLAN* left = hourly(L"{left}", now - 5 * kMinute);
  hourly(L"{soon}", now + 20 * kMinute);
  // The table is sorted first, so the overdue plan comes first.
  SortScheduleTable(f.Schedule_Table);
  f.RebuildScheduleList();
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 2u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->PlanId, L"{left}");
  const std::wstring stale = f.Schedule_Page->Schedule_Items_List[0]->Title_Label->Caption();

  // The tick below runs with the schedule off, as in the window that was passed.
  f.Run.Schedule_Enabled = 0;
  // One tick of the schedule timer is run directly.
  f.Schedule_Timer->DoTimer();
  EXPECT_NEAR(left->NextRun, now + 55 * kMinute, kMinute);
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 2u);
  // The list is rebuilt in run order at once: {soon} at now + 20 comes before {left} at now + 55.
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->PlanId, L"{soon}");
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[1]->PlanId, L"{left}");
  const std::wstring shown = f.Schedule_Page->Schedule_Items_List[1]->Title_Label->Caption();
  // The title shown is the plan's new title text, no longer the old one.
  EXPECT_EQ(shown, FormatPlanTitleText(f, *left));
  EXPECT_NE(shown, stale);
}

}  // namespace
