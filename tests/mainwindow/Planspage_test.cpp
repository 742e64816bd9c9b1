// The backup plans page over a simulated USB disk whose partitions are real
// temporary drives: the plans of each partition in order, deleting exactly
// one record and its history log, the wizard buttons, and buttons that never
// act on another plan.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "device/Deviceopenutil.h"
#include "dialogs/Addbackupplan_win.h"
#include "engine/Planrecordfile.h"
#include "engine/Scheduletable.h"
#include "foundation/Errortextutil.h"
#include "foundation/Platformutil.h"
#include "foundation/Shellopenutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Formtestutil.h"

namespace {

std::vector<std::wstring> Record(const std::wstring& flags, const std::wstring& source, const std::wstring& id) {
  return {flags, source, L"15;9;30;1;9;30;1;", id, L"- - - - -"};
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  return ReadTestFile(path, bytes) ? bytes : std::string();
}

const wchar_t kDaily[] = L"01000000000001000";     // one folder, every day
const wchar_t kRealtime[] = L"01000000000100000";  // one folder, real time
const wchar_t kOnce[] = L"10010000000000001";      // all data, one time

class PlansPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    ASSERT_TRUE(first_.Ok());
    ASSERT_TRUE(second_.Ok());
    SetWin10PlatformForTest();
    // One USB disk with both temporary drives as its partitions.
    AddSimTestUsbDisk(world_, L"PLANS1", {static_cast<char>(first_.Letter()), static_cast<char>(second_.Letter())});
    world_.Install();
  }
  void TearDown() override {
    if (form_) {
      FreeMainFormForTest(form_);
    }
    SetProxyOpenHooks(nullptr, nullptr);
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }

  void WritePlans(const TempDrive& d, const std::vector<std::vector<std::wstring>>& records) {
    std::vector<std::wstring> lines;
    for (const auto& r : records) lines.insert(lines.end(), r.begin(), r.end());
    ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(d.Root(), true), lines), 0u);
    for (const auto& r : records) {
      ASSERT_TRUE(WriteTestFile(GetPlanTimeLogPath(d.Root(), r[3], true), "- - - - -\r\n"));
      ASSERT_TRUE(WriteTestFile(GetPlanRecordLogPath(d.Root(), r[3], true), "<html></html>\r\n"));
    }
  }

  // Starts the window, lists the disk and opens its plans page.
  TMainForm& OpenPlansPage() {
    form_ = new TMainForm(Application);
    EXPECT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1033), 0u);
    form_->RefreshAll();
    form_->ApplyLanguageTexts();
    EXPECT_EQ(form_->External_Storage_List.size(), 1u);
    form_->Device_00.Action1_Btn_Label->Click();
    return *form_;
  }

  AppDataRedirect appData_;
  TempDrive first_{L'P', L'Y'};
  TempDrive second_{static_cast<wchar_t>(first_.Letter() + 1), L'Y'};
  SimDeviceWorld world_;
  TMainForm* form_ = nullptr;
};

TEST_F(PlansPage, HeaderLayout) {
  TMainForm& f = OpenPlansPage();
  EXPECT_TRUE(f.Action_BackupPlans_Panel->Visible());
  auto bounds = [](const TControl* c, int l, int t, int w, int h) {
    EXPECT_EQ(c->Left(), l) << Narrow(c->Name());
    EXPECT_EQ(c->Top(), t) << Narrow(c->Name());
    EXPECT_EQ(c->Width(), w) << Narrow(c->Name());
    EXPECT_EQ(c->Height(), h) << Narrow(c->Name());
  };
  bounds(f.Action_BackupPlans_Panel, 0, 0, 595, 620);
  bounds(f.Plans_Page->BackupPlans_Title_Panel, 0, 0, 595, 50);
  EXPECT_EQ(f.Plans_Page->BackupPlans_Title_Panel->Color(), 0xF5F1DEu);
  bounds(f.Plans_Page->BackupPlans_Title_Image, 8, 9, 31, 31);
  bounds(f.Plans_Page->BackupPlans_Add_Btn_Image, 556, 9, 31, 31);
  EXPECT_EQ(f.Plans_Page->BackupPlans_Add_Btn_Image->Cursor(), crHandPoint);
  bounds(f.Plans_Page->BackupPlans_Title_Label, 47, 9, 509, 31);
  EXPECT_EQ(f.Plans_Page->BackupPlans_Title_Label->Caption(), L"Backup Plans");
  bounds(f.Plans_Page->BackupPlans_ScrollBox, 0, 50, 595, 570);
  bounds(f.Plans_Page->BackupPlans_ScrollBase_Label, 0, 0, 595, 15);
  EXPECT_TRUE(f.Plans_Page->Plan_Items_List.empty());
}

TEST_F(PlansPage, PlansOfTheFirstPartitionComeFirst) {
  WritePlans(second_, {Record(kDaily, L"C:\\Second", L"{B-1}")});
  WritePlans(first_, {Record(kRealtime, L"C:\\First", L"{A-1}"), Record(kOnce, L"", L"{A-2}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 3u);
  const wchar_t* ids[] = {L"{A-1}", L"{A-2}", L"{B-1}"};
  for (size_t n = 0; n < 3; ++n) {
    const UI_PLAN_PANEL_LISTITEM& item = *f.Plans_Page->Plan_Items_List[n];
    SCOPED_TRACE(n);
    EXPECT_EQ(item.PlanId, ids[n]);
    const int index = std::stoi(item.Panel->Hint());
    ASSERT_LT(static_cast<size_t>(index), f.Schedule_Table.Backup_Plans_List.size());
    EXPECT_EQ(f.Schedule_Table.Backup_Plans_List[static_cast<size_t>(index)]->PlanId, ids[n]);
    EXPECT_EQ(item.Panel->Name(), L"BckupPlan_Index" + item.Panel->Hint() + L"Panel");
    EXPECT_TRUE(item.Panel->Visible());
    EXPECT_EQ(item.Panel->Parent(), f.Plans_Page->BackupPlans_ScrollBox);
    EXPECT_EQ(item.Panel->Top(), 15 + 195 * static_cast<int>(n));
    EXPECT_EQ(item.Image->PictureId(), 22002);
    EXPECT_EQ(item.Btn1_Label->Caption(), L"Execute Now");
    EXPECT_EQ(item.Btn2_Label->Caption(), L"View Records");
    EXPECT_EQ(item.Btn3_Label->Caption(), L"Delete Plan");
    EXPECT_EQ(item.Btn4_Label->Caption(), L"Modify Plan");
    EXPECT_TRUE(item.Btn4_Label->Visible());
    EXPECT_EQ(item.Btn4_Label->Left(), 555 - 440);
  }
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->Title_Label->Caption(), L"Real-time backup");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->SourcePath_Label->Caption(), L"C:\\First");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->TargetDrive_Label->Caption(), first_.Root());
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[1]->Title_Label->Caption(), L"Snapshot");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[1]->SourcePath_Label->Caption(), L"All files");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[2]->Frequency_Label->Caption(), L"Every day at 9 : 30");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[2]->TargetDrive_Label->Caption(), second_.Root());
  EXPECT_EQ(f.Plans_Page->BackupPlans_ScrollBox->VertScrollBar().Range(), 30 + 195 * 3);
  EXPECT_EQ(f.FindDeviceIndexOfPlan(*f.Schedule_Table.Backup_Plans_List[0]), 0);
  BACKUP_PLAN elsewhere;
  elsewhere.DeviceRoot = L"C:\\";
  EXPECT_EQ(f.FindDeviceIndexOfPlan(elsewhere), -1);
}

TEST_F(PlansPage, DeletingTheThirdRecordRemovesExactlyItAndItsHistoryLog) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}"), Record(kRealtime, L"C:\\Two", L"{P-2}"),
                      Record(kDaily, L"C:\\Three", L"{P-3}")});
  const std::wstring planFile = GetPlanFilePath(first_.Root(), false);
  std::vector<std::wstring> before;
  ASSERT_EQ(LoadPlanTextLines(planFile, before), 0u);
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 3u);
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 3u);

  {
    BoxAnswerer no(false);
    f.Plans_Page->Plan_Items_List[2]->Btn3_Label->Click();
    ASSERT_EQ(no.Texts.size(), 1u);
    EXPECT_EQ(no.Texts[0], L"Are you sure you want to delete this setting ?");
  }
  std::vector<std::wstring> unchanged;
  ASSERT_EQ(LoadPlanTextLines(planFile, unchanged), 0u);
  EXPECT_EQ(unchanged, before);

  BoxAnswerer yes(true);
  f.Plans_Page->Plan_Items_List[2]->Btn3_Label->Click();
  ASSERT_EQ(yes.Texts.size(), 1u);
  std::vector<std::wstring> after;
  ASSERT_EQ(LoadPlanTextLines(planFile, after), 0u);
  EXPECT_EQ(after, std::vector<std::wstring>(before.begin(), before.begin() + 10));
  EXPECT_FALSE(PathExists(GetPlanTimeLogPath(first_.Root(), L"{P-3}", false)));
  EXPECT_TRUE(PathExists(GetPlanRecordLogPath(first_.Root(), L"{P-3}", false)));  // the report stays
  EXPECT_TRUE(PathExists(GetPlanTimeLogPath(first_.Root(), L"{P-1}", false)));
  EXPECT_TRUE(PathExists(GetPlanTimeLogPath(first_.Root(), L"{P-2}", false)));
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 0);
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 2u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 2u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[1]->PlanId, L"{P-2}");
}

TEST_F(PlansPage, DeletingAPlanWhoseRecordIsGoneRewritesNothing) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}"), Record(kDaily, L"C:\\Two", L"{P-2}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 2u);
  // Another program drops the second record meanwhile.
  const std::wstring planFile = GetPlanFilePath(first_.Root(), false);
  ASSERT_EQ(RemovePlanRecordFromFile(planFile, L"{P-2}"), 0u);
  const std::string bytes = ReadBytes(planFile);
  BoxAnswerer yes(true);
  f.Plans_Page->Plan_Items_List[1]->Btn3_Label->Click();
  ASSERT_EQ(yes.Texts.size(), 1u);
  EXPECT_EQ(ReadBytes(planFile), bytes);
  EXPECT_TRUE(PathExists(GetPlanTimeLogPath(first_.Root(), L"{P-2}", false)));
  // Both lists were read again: only the remaining plan.
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
}

TEST_F(PlansPage, ListsRebuiltWhileTheQuestionIsOpenNeverDeleteAnotherPlan) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}"), Record(kDaily, L"C:\\Two", L"{P-2}"),
                      Record(kDaily, L"C:\\Three", L"{P-3}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 3u);
  // While the question is open the first plan goes away and the lists are
  // read again, so the asking item's index now names another plan.
  BoxAnswerer yes(true);
  // The question holds runs and device refreshes off; something that
  // rebuilds the lists anyway must still not make it delete another plan.
  BYTE idleWhileAsked = 1;
  yes.OnQuestion = [&] {
    idleWhileAsked = f.Run.Idle_Flag;
    f.Run.Idle_Flag = 1;
    ASSERT_EQ(RemovePlanRecordFromFile(GetPlanFilePath(first_.Root(), false), L"{P-1}"), 0u);
    f.RebuildScheduleTable();
    f.RebuildScheduleList();
    f.RebuildPlanList(0);
    f.Run.Idle_Flag = 0;
  };
  f.Plans_Page->Plan_Items_List[1]->Btn3_Label->Click();
  ASSERT_EQ(yes.Texts.size(), 1u);
  EXPECT_EQ(idleWhileAsked, 0);
  EXPECT_EQ(f.Run.Idle_Flag, 1);
  std::vector<std::wstring> after;
  ASSERT_EQ(LoadPlanTextLines(GetPlanFilePath(first_.Root(), false), after), 0u);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[3], L"{P-3}");
  EXPECT_FALSE(PathExists(GetPlanTimeLogPath(first_.Root(), L"{P-2}", false)));
  EXPECT_TRUE(PathExists(GetPlanTimeLogPath(first_.Root(), L"{P-3}", false)));
}

TEST_F(PlansPage, NoRunBeginsWhileTheDeleteQuestionIsUp) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  BoxAnswerer no(false);
  bool freeInBox = true;
  bool began = false;
  no.OnQuestion = [&] {
    freeInBox = f.Run_Gate.IsFree();
    began = static_cast<bool>(f.Run_Gate.BeginRun());
  };
  f.Plans_Page->Plan_Items_List[0]->Btn3_Label->Click();
  ASSERT_EQ(no.Texts.size(), 1u);
  EXPECT_FALSE(freeInBox);
  EXPECT_FALSE(began);
  EXPECT_TRUE(f.Run_Gate.IsFree());
  EXPECT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
}

TEST_F(PlansPage, ButtonsOfAChangedEntryDoNothing) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  f.Schedule_Table.Backup_Plans_List[0]->PlanId = L"{OTHER}";
  BoxAnswerer yes(true);
  for (TLabel* button : {f.Plans_Page->Plan_Items_List[0]->Btn1_Label, f.Plans_Page->Plan_Items_List[0]->Btn2_Label,
                         f.Plans_Page->Plan_Items_List[0]->Btn3_Label, f.Plans_Page->Plan_Items_List[0]->Btn4_Label}) {
    button->Click();
  }
  EXPECT_TRUE(yes.Texts.empty());
  EXPECT_EQ(f.Selected_Plan_Index, -1);
  EXPECT_EQ(f.AddPlan_Mode, 0);
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadPlanTextLines(GetPlanFilePath(first_.Root(), false), lines), 0u);
  EXPECT_EQ(lines.size(), 5u);
}

// Closes the plan wizard (unsaved) as soon as it shows modally.
class WizardCloser {
 public:
  WizardCloser() : timer_(new TTimer(nullptr)) {
    timer_->SetInterval(30);
    timer_->OnTimer = [this](TObject*) {
      for (int i = 0; i < Application->ComponentCount(); ++i) {
        auto* w = dynamic_cast<TAddBackupPlan_Form*>(Application->Components(i));
        if (w && w->IsModal()) {
          ++Opened;
          w->Close_Image->Click();
        }
      }
    };
    timer_->SetEnabled(true);
  }
  int Opened = 0;

 private:
  std::unique_ptr<TTimer> timer_;
};

TEST_F(PlansPage, WizardButtonsSetTheModeAndRebuildBothLists) {
  WizardCloser closer;
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  // A plan written meanwhile (as the wizard would) shows after the wizard.
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}"), Record(kDaily, L"C:\\New", L"{P-2}")});
  f.Plans_Page->BackupPlans_Add_Btn_Image->Click();
  EXPECT_EQ(f.AddPlan_Mode, 1);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List.size(), 2u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 2u);

  f.Plan_Runner.Selected_Device_Index = -1;
  f.Plans_Page->Plan_Items_List[1]->Btn4_Label->Click();
  EXPECT_EQ(f.AddPlan_Mode, 3);
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 0);
  EXPECT_EQ(f.Schedule_Table.Backup_Plans_List[static_cast<size_t>(f.Selected_Plan_Index)]->PlanId, L"{P-2}");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List.size(), 2u);

  // Nothing opens during a run.
  f.AddPlan_Mode = 0;
  f.Run.Idle_Flag = 0;
  f.Plans_Page->BackupPlans_Add_Btn_Image->Click();
  f.Plans_Page->Plan_Items_List[0]->Btn4_Label->Click();
  EXPECT_EQ(f.AddPlan_Mode, 0);
  f.Run.Idle_Flag = 1;
  EXPECT_EQ(closer.Opened, 2);
}

TEST_F(PlansPage, ViewRecordsOfAPlanWithoutAReport) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}")});
  ASSERT_TRUE(DeleteFileW(GetPlanRecordLogPath(first_.Root(), L"{P-1}", false).c_str()));
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  BoxAnswerer ok(false);
  f.Plans_Page->Plan_Items_List[0]->Btn2_Label->Click();
  ASSERT_EQ(ok.Texts.size(), 1u);
  EXPECT_EQ(ok.Texts[0], L"There is no backup record");
  EXPECT_EQ(f.Selected_Plan_Index, std::stoi(f.Plans_Page->Plan_Items_List[0]->Panel->Hint()));
}

// The shell's open, as the tests see it: every call is kept and answered
// with the result the test chose, so no program is ever started.
struct SHELL_OPEN_CALL {
  std::wstring Path;
  std::wstring Folder;
  int Show;
};
std::vector<SHELL_OPEN_CALL> gShellOpens;
DWORD gShellOpenResult = 0;

DWORD RecordShellOpen(HWND, const std::wstring& path, const std::wstring& folder, int show) {
  gShellOpens.push_back(SHELL_OPEN_CALL{path, folder, show});
  return gShellOpenResult;
}

TEST_F(PlansPage, ViewRecordsThatTheShellCannotOpenIsReported) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}")});
  const std::wstring report = GetPlanRecordLogPath(first_.Root(), L"{P-1}", false);
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  gShellOpens.clear();
  SetShellOpenFunctionForTests(RecordShellOpen);
  BoxAnswerer ok(false);
  gShellOpenResult = 0;
  f.Plans_Page->Plan_Items_List[0]->Btn2_Label->Click();
  EXPECT_TRUE(ok.Texts.empty());
  // No program for the type; a program that is no program (the system's
  // text has an insert for the file); no file.
  const DWORD failures[] = {ERROR_NO_ASSOCIATION, ERROR_BAD_EXE_FORMAT, ERROR_FILE_NOT_FOUND};
  for (DWORD failure : failures) {
    gShellOpenResult = failure;
    f.Plans_Page->Plan_Items_List[0]->Btn2_Label->Click();
  }
  SetShellOpenFunctionForTests(nullptr);
  ASSERT_EQ(gShellOpens.size(), 4u);
  for (const SHELL_OPEN_CALL& call : gShellOpens) {
    EXPECT_EQ(call.Path, report);
    EXPECT_EQ(call.Folder, GetParentFolder(report));
    EXPECT_EQ(call.Show, SW_SHOW);
  }
  ASSERT_EQ(ok.Texts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const std::wstring& text = ok.Texts[i];
    // Which file, why in the system's words with its inserts filled, and
    // the folder of the file.
    const std::wstring name = report.substr(report.find_last_of(L'\\') + 1);
    EXPECT_EQ(text.substr(0, name.size() + 2), name + L"\r\n") << failures[i];
    const std::wstring folder = GetParentFolder(report);
    EXPECT_NE(text.find(L"\r\n" + folder), std::wstring::npos) << failures[i] << ": the folder follows";
    EXPECT_EQ(text.find(L"%1"), std::wstring::npos) << failures[i];
    EXPECT_EQ(text, FormatOpenFailureText(report, failures[i]));
    EXPECT_GT(text.size(), name.size() + folder.size() + 4) << failures[i] << ": a reason between";
  }
}

}  // namespace

namespace {

TEST_F(PlansPage, RebuildAskedForDuringThePumpRunsAfterIt) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}"), Record(kDaily, L"C:\\Two", L"{P-2}"),
                      Record(kDaily, L"C:\\Three", L"{P-3}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 3u);
  // Inside the rebuild's first pump: a click on the half-built item, then a
  // plan file that lost a record and a rebuild of the table and this page.
  BoxAnswerer answer(true);
  int fired = 0;
  BYTE buildingSeen = 0;
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(1);
  timer->OnTimer = [&](TObject*) {
    timer->SetEnabled(false);
    ++fired;
    buildingSeen = f.Plans_Page->Plan_List_Rebuild.Building();
    if (!f.Plans_Page->Plan_Items_List.empty()) f.Plans_Page->Plan_Items_List[0]->Btn3_Label->Click();
    ASSERT_EQ(RemovePlanRecordFromFile(GetPlanFilePath(first_.Root(), false), L"{P-2}"), 0u);
    f.RebuildScheduleTable();
    f.RebuildPlanList(0);
    EXPECT_TRUE(f.Plans_Page->Plan_List_Rebuild.Wanted());
  };
  timer->SetEnabled(true);
  Sleep(30);
  f.RebuildPlanList(0);
  // The rebuild asked for meanwhile runs from the message loop.
  PumpUntil(10000, [&]() { return !f.Plans_Page->Plan_List_Rebuild.Wanted(); });
  ASSERT_EQ(fired, 1);
  EXPECT_EQ(buildingSeen, 1);
  EXPECT_TRUE(answer.Texts.empty());  // the half-built item's delete asked nothing
  EXPECT_FALSE(f.Plans_Page->Plan_List_Rebuild.Building());
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 2u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->PlanId, L"{P-1}");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[1]->PlanId, L"{P-3}");
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadPlanTextLines(GetPlanFilePath(first_.Root(), false), lines), 0u);
  EXPECT_EQ(lines.size(), 10u);
}

}  // namespace

namespace {

TEST_F(PlansPage, ClosingTheWizardOfARealTimePlanStillQueuesAFullPass) {
  WizardCloser closer;
  WritePlans(first_, {Record(kRealtime, L"C:\\One", L"{P-1}")});
  TMainForm& f = OpenPlansPage();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  f.RealTime_Change_StringList.Clear();
  f.Plans_Page->Plan_Items_List[0]->Btn4_Label->Click();
  EXPECT_EQ(closer.Opened, 1);
  EXPECT_EQ(f.AddPlan_Mode, 3);
  // Nothing was saved; both lists were read again and one full pass waits.
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  ASSERT_EQ(f.RealTime_Change_StringList.Count(), 1);
  EXPECT_EQ(f.RealTime_Change_StringList[0].substr(0, 4), L"4096");
}

TEST_F(PlansPage, PendingPhoneBackupToThisDriveIsListedButNotRunOrDeleted) {
  WritePlans(first_, {Record(kDaily, L"C:\\One", L"{P-1}")});
  TMainForm& f = OpenPlansPage();
  // A queued phone backup whose target is this drive (as the table holds it).
  auto phone = MakePlanEntry(first_.Root(), L"{PHONE-1}");
  phone->DeviceKind = PLAN_DEVICE_PHONE;
  phone->SpecifyFolder = 0;
  phone->Snapshot = 1;
  phone->SourcePath = L"Pixel 7";
  f.Schedule_Table.Scheduled_Plans_List.insert(f.Schedule_Table.Scheduled_Plans_List.begin(), phone.get());
  f.Schedule_Table.Backup_Plans_List.push_back(std::move(phone));
  f.RebuildPlanList(0);
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 2u);
  const UI_PLAN_PANEL_LISTITEM& item = *f.Plans_Page->Plan_Items_List[1];
  EXPECT_EQ(item.PlanId, L"{PHONE-1}");
  EXPECT_EQ(item.Image->PictureId(), 22001);
  EXPECT_EQ(item.Frequency_Label->Caption(), L"Mobile");
  EXPECT_EQ(item.SourcePath_Label->Caption(), L"Pixel 7");
  const std::wstring planFile = GetPlanFilePath(first_.Root(), false);
  const std::string bytes = ReadBytes(planFile);
  BoxAnswerer yes(true);
  item.Btn1_Label->Click();  // Execute Now: nothing
  EXPECT_TRUE(yes.Texts.empty());
  EXPECT_TRUE(f.Run.Idle_Flag);
  item.Btn2_Label->Click();  // View Records: no record
  ASSERT_EQ(yes.Texts.size(), 1u);
  EXPECT_EQ(yes.Texts[0], L"There is no backup record");
  f.Plans_Page->Plan_Items_List[1]->Btn3_Label->Click();  // Delete Plan: no such record in the file
  ASSERT_EQ(yes.Texts.size(), 2u);
  EXPECT_EQ(ReadBytes(planFile), bytes);
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);  // read again: the queue holds no phone backup
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->PlanId, L"{P-1}");
}

}  // namespace
