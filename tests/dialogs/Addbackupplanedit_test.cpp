// Editing plans in the wizard (same drive, moved to another volume), the
// refusals (no target, a save that fails), the cloud source page and the
// main window's opening of the wizard.
#include "cloud/Cloudaccountinfo.h"
#include "engine/Planrecordfile.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/dialogs/Wizardfixture.h"

namespace {

using PlanWizardEdit = PlanWizardMainWindowTest;

// A plan written as the wizard would, and the main window's table read again.
std::wstring StorePlan(const std::wstring& root, const PLAN_RECORD_TEXT& record) {
  // SavePlanRecord fills id through its last argument. A nonzero result fails the test, but the
  // helper still returns whatever id then holds.
  std::wstring id;
  EXPECT_EQ(SavePlanRecord(root, record, ADDPLAN_MODE_ADD, L"", L"", &id), 0u);
  return id;
}

// Searches Backup_Plans_List by PlanId. It returns -1 when no plan has that id, which the callers'
// ASSERT_GE turns into a failure instead of an out-of-range selection.
int IndexOfPlan(TMainForm* main, const std::wstring& id) {
  for (size_t i = 0; i < main->Schedule_Table.Backup_Plans_List.size(); ++i) {
    if (main->Schedule_Table.Backup_Plans_List[i]->PlanId == id) return static_cast<int>(i);
  }
  return -1;
}

// Opens the middle of three stored plans for editing, then changes only its frequency. The
// expectations trace the schedule line "5;6;7;0;21;45;12;": field 3 (0) shows as Sunday, fields 4
// and 5 give "21 : 45", and field 6 gives month day 12.
TEST_F(PlanWizardEdit, EditFromPlanItemShowsThePlanAndRewritesItsRecordInPlace) {
  // Three records are stored so the edited one sits between two others. Its rewrite must then be
  // done in place, leaving its neighbours byte for byte as they were.
  PLAN_RECORD_TEXT first{L"10001111111000001", SourceRoot(), L"0;0;0;1;0;0;1;"};
  PLAN_RECORD_TEXT edited{L"01000100001000100", SourceRoot() + L"Alpha\\Inner", L"5;6;7;0;21;45;12;"};
  PLAN_RECORD_TEXT third{L"10011111111010000", SourceRoot(), L"30;0;0;1;0;0;1;"};
  StorePlan(Root1(), first);
  const std::wstring id = StorePlan(Root1(), edited);
  StorePlan(Root1(), third);
  const std::vector<std::string> before = PlanLines(Root1());
  ASSERT_EQ(before.size(), 15u);
  // Rebuilds the table from disk so the selected index below points at the stored plan the wizard
  // is to read.
  main_->RebuildScheduleTable();
  main_->Selected_Plan_Index = IndexOfPlan(main_, id);
  ASSERT_GE(main_->Selected_Plan_Index, 0);

  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_EDIT_FROM_PLAN);
  EXPECT_EQ(w.AddPlan_Mode, ADDPLAN_MODE_EDIT_FROM_PLAN);
  EXPECT_EQ(w.Edited_Plan_Id, id);
  EXPECT_EQ(w.Edited_Plan_Root, Root1());
  EXPECT_TRUE(w.SpecifyFolder_Panel->Visible());
  EXPECT_TRUE(w.SpecifyFolder_HighLight_UnderLine_Label->Visible());
  // The source path is split three ways: the label keeps the full path, the path edit shows the
  // parent folder, and the list selects the last component.
  EXPECT_EQ(w.Selected_Files_Label->Caption(), SourceRoot() + L"Alpha\\Inner");
  EXPECT_EQ(w.SourcePath_Edit->Text(), SourceRoot() + L"Alpha");
  ASSERT_NE(w.Src_Files_ListView->Selected(), nullptr);
  EXPECT_EQ(w.Src_Files_ListView->Selected()->Caption(), L"Inner");
  EXPECT_FALSE(w.Basic_UserData_Flag);
  EXPECT_TRUE(w.Basic_Documents_Flag);
  EXPECT_TRUE(w.Basic_Desktop_Flag);
  // Picture ids are compared as they stand. They show that the flags line decides the check image
  // of each basic entry.
  EXPECT_EQ(w.Basic_Entries[BASIC_DESKTOP].Check_Image->PictureId(), 24004);
  EXPECT_EQ(w.Basic_Entries[BASIC_MUSIC].Check_Image->PictureId(), 24005);
  EXPECT_TRUE(w.Frequency_EveryWeek_Flag);
  EXPECT_FALSE(w.Frequency_Snapshot_Flag);
  EXPECT_EQ(w.Week_Day, 0);
  EXPECT_EQ(w.Frequency_EveryWeek_SetDay_Edit->Text(), L"Sunday");
  EXPECT_EQ(w.Frequency_EveryMonth_SetDay_Edit->Text(), L"12");
  EXPECT_EQ(w.Selected_Frequency_Label->Caption(), L"On Sunday 21 : 45");
  EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), Root1());

  // On step 3 the frequency is switched to every day with hour 8 before the save.
  GoToStep3();
  w.Frequency_Choices[FREQ_EVERYDAY].Check_Image->Click();
  w.Frequency_EveryDay_SetHour_Edit->SetText(L"8");
  w.Step_Next_Btn_Label->Click();
  ASSERT_TRUE(w.Plan_Saved);
  const std::vector<std::string> after = PlanLines(Root1());
  ASSERT_EQ(after.size(), 15u);
  // Every line outside the edited record must come back unchanged. This proves the plan was
  // rewritten in place and not appended or reordered.
  for (size_t i = 0; i < 15; ++i) {
    if (i >= 5 && i <= 7) continue;
    EXPECT_EQ(after[i], before[i]) << "line " << i;
  }
  // Only the schedule's second field moves, from 6 to 8. The first and the remaining fields, 5, 7,
  // 0, 21, 45 and 12, are kept from before.
  EXPECT_EQ(after[5], "01000100001001000");
  EXPECT_EQ(after[6], Narrow(SourceRoot() + L"Alpha\\Inner"));
  EXPECT_EQ(after[7], "5;8;7;0;21;45;12;");
}

TEST_F(PlanWizardEdit, EditFromScheduleMovesThePlanToTheOtherVolumeWithItsLog) {
  PLAN_RECORD_TEXT record{L"10001111111010000", SourceRoot(), L"30;0;0;1;0;0;1;"};
  // The same record is stored on Root2 first. When the edited plan moves there, it must land after
  // this one.
  const std::wstring keep = StorePlan(Root2(), record);
  const std::wstring id = StorePlan(Root1(), record);
  const std::wstring oldLog = GetPlanTimeLogPath(Root1(), id, false);
  // A header and one entry are written so the move can be shown to carry the plan's time log along
  // with its record.
  ASSERT_TRUE(WriteTestFile(oldLog, "- - - - -\r\n20260101_100000;2026/01/01 10:00:00;1;\r\n"));
  main_->RebuildScheduleTable();
  int index = -1;
  // Edit-from-schedule mode reads Selected_Schedule_Index, so the position is looked up in
  // Scheduled_Plans_List rather than Backup_Plans_List.
  for (size_t i = 0; i < main_->Schedule_Table.Scheduled_Plans_List.size(); ++i) {
    if (main_->Schedule_Table.Scheduled_Plans_List[i]->PlanId == id) index = static_cast<int>(i);
  }
  ASSERT_GE(index, 0);
  main_->Selected_Schedule_Index = index;

  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_EDIT_FROM_SCHEDULE);
  // The schedule "30;0;0;1;0;0;1;" shows as a minute of 30 in the hourly caption.
  EXPECT_EQ(w.Selected_Frequency_Label->Caption(), L"Every hour at 30 Minute");
  w.Step_Next_Btn_Label->Click();
  // The first volume panel is expected to be Root2, as the label check that follows confirms.
  w.Volume_Panels_List[0]->Btn_Label->Click();
  EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), Root2());
  // One Next leaves step 2 for step 3, the second saves.
  w.Step_Next_Btn_Label->Click();
  w.Step_Next_Btn_Label->Click();
  ASSERT_TRUE(w.Plan_Saved);
  // Root1 keeps no lines, so the record was moved rather than copied.
  EXPECT_TRUE(PlanLines(Root1()).empty());
  const std::vector<std::string> moved = PlanLines(Root2());
  ASSERT_EQ(moved.size(), 10u);
  EXPECT_EQ(moved[3], Narrow(keep));
  EXPECT_EQ(moved[8], Narrow(id));  // the same id, at the end
  // The old log is gone, and the new path holds the header and the entry unchanged.
  EXPECT_FALSE(PathExists(oldLog));
  std::vector<std::string> log;
  ASSERT_TRUE(ReadCrLfLines(GetPlanTimeLogPath(Root2(), id, false), &log));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "20260101_100000;2026/01/01 10:00:00;1;");
}

TEST_F(PlanWizardEdit, NoTargetIsRefusedOnStep2AndAtTheSave) {
  // With no selected device the wizard has no volume to list, so the target label stays empty.
  main_->Plan_Runner.Selected_Device_Index = -1;  // no device: no volume to offer
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  EXPECT_FALSE(w.Volume_00_Panel->Visible());
  EXPECT_TRUE(w.Volume_Panels_List.empty());
  EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), L"");
  w.Step_Next_Btn_Label->Click();
  ASSERT_EQ(w.CurrentStep(), 2);
  // Next on step 2 raises the same alert as the GONE cases of the fault test below and leaves the
  // wizard on step 2.
  const std::wstring alert = RunExpectingAlert([&] { w.Step_Next_Btn_Label->Click(); });
  EXPECT_EQ(alert, main_->LangText(20446));
  EXPECT_FALSE(alert.empty());
  EXPECT_EQ(w.CurrentStep(), 2);
  // The save itself refuses an empty root too.
  EXPECT_NE(RunExpectingAlert([&] { EXPECT_FALSE(w.SaveBackupPlan()); }), L"");
  EXPECT_FALSE(w.Plan_Saved);
  EXPECT_TRUE(PlanLines(Root1()).empty());
}

TEST_F(PlanWizardEdit, SaveThatFailsKeepsTheWizardOpenWithAnAlert) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  w.Show();
  // A folder where the plan file should be: it can be neither read nor written.
  const std::wstring planFile = GetPlanFilePath(Root1(), true);
  // A directory at the plan file's path makes the save fail while the drive is still present. That
  // is why the alert must differ from the missing-drive text.
  ASSERT_TRUE(CreateDirectoryW(planFile.c_str(), nullptr));
  GoToStep3();
  std::wstring alert = RunExpectingAlert([&] { w.Step_Next_Btn_Label->Click(); });
  EXPECT_FALSE(alert.empty());
  EXPECT_NE(alert, main_->LangText(20446)) << "the drive is there";
  EXPECT_NE(w.Last_Save_Error, 0u);
  EXPECT_FALSE(w.Plan_Saved);
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w.CurrentStep(), 3);
  // The directory must go before the retry, or the second save would fail the same way.
  RemoveDirectoryW(planFile.c_str());

  // The same wizard then saves a folder named beyond the ANSI code page and closes.
  w.Step_Back_Btn_Label->Click();
  w.Step_Back_Btn_Label->Click();
  w.SpecifyFolder_Label->Click();
  // A name outside the ANSI code page must survive the save and read back as the same wide string.
  w.Folder_Source_Path = SourceRoot() + L"\u4E2D\u6587";
  GoToStep3();
  EXPECT_EQ(RunExpectingAlert([&] { w.Step_Next_Btn_Label->Click(); }), L"");
  EXPECT_EQ(w.Last_Save_Error, 0u);
  EXPECT_TRUE(w.Plan_Saved);
  // A successful save hides the wizard, unlike the failed one above, which stayed visible on step
  // 3.
  EXPECT_FALSE(w.Visible());
  std::vector<PLAN_RECORD> records;
  ASSERT_EQ(ReadPlanRecords(GetPlanFilePath(Root1(), false), &records), 0u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].SourceLine, SourceRoot() + L"\u4E2D\u6587");
}

// A save that fails tells its true reason: a drive that is gone says so, a
// full one says it is full, and a drive that is there but takes no writes
// names the plan file and the Windows error, as a failed run does; it is
// never told as a missing device.
TEST_F(PlanWizardEdit, FailedSaveTellsItsTrueReason) {
  enum FAULT { FULL, GONE, NO_WRITES };
  struct CASE {
    FAULT Fault;
    DWORD Error;
    int TextId;  // 0: the failure names the file and the error
  };
  // Both GONE errors expect one text. The NO_WRITES cases expect a message built from the plan
  // file path and the error code.
  const CASE cases[] = {
      {FULL, ERROR_DISK_FULL, 20134},      {GONE, ERROR_NOT_READY, 20446},      {GONE, ERROR_PATH_NOT_FOUND, 20446},
      {NO_WRITES, ERROR_ACCESS_DENIED, 0}, {NO_WRITES, ERROR_WRITE_PROTECT, 0},
  };
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  w.Show();
  GoToStep3();
  // A failed save leaves the wizard on step 3, so the same wizard serves every case. Each case
  // gets a fresh clFaultyFileSystem scoped to its iteration.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Error);
    clFaultyFileSystem fs;
    if (c.Fault == FULL) fs.FillUpAfter(Root1(), 0);
    if (c.Fault == GONE) fs.Vanish(Root1(), c.Error);
    if (c.Fault == NO_WRITES) fs.FailWrites(Root1(), c.Error);
    const std::wstring alert = RunExpectingAlert([&] { w.Step_Next_Btn_Label->Click(); });
    if (c.TextId) {
      EXPECT_EQ(alert, main_->LangText(c.TextId));
    } else {
      // For ERROR_ACCESS_DENIED, which is 5, the message ends in "     ErrorCode : 5" after the
      // plan file path.
      EXPECT_EQ(alert,
                L"Failed: 1\r\n" + GetPlanFilePath(Root1(), false) + L"     ErrorCode : " + std::to_wstring(c.Error));
      EXPECT_NE(alert, main_->LangText(20446));
    }
    EXPECT_FALSE(alert.empty());
    // Last_Save_Error holds each case's Windows code, including the full and gone cases that show
    // a text id.
    EXPECT_EQ(w.Last_Save_Error, c.Error);
    EXPECT_FALSE(w.Plan_Saved);
    EXPECT_TRUE(w.Visible());
  }
  // No case wrote any record.
  EXPECT_TRUE(PlanLines(Root1()).empty());
}

TEST_F(PlanWizardEdit, CloudTabWithoutAccountRefusesNext) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  w.Cloud_Label->Click();
  EXPECT_TRUE(w.Cloud_Panel->Visible());
  // The cloud type list holds one service.
  ASSERT_EQ(w.Cloud_Type_ListView->ItemCount(), 1);
  EXPECT_EQ(w.Cloud_Type_ListView->Item(0)->Caption(), L"Dropbox");
  // No empty pane: the user is told to sign in first.
  ASSERT_EQ(w.Cloud_SrcFiles_ListView->ItemCount(), 1);
  EXPECT_EQ(w.Cloud_SrcFiles_ListView->Item(0)->Caption(), L"Please log in to cloud service.");
  EXPECT_EQ(w.Selected_Files_Label->Caption(), L"Dropbox");
  const std::wstring alert = RunExpectingAlert([&] { w.Step_Next_Btn_Label->Click(); });
  // The hint row is not a source, so Next alerts and the wizard stays on step 1.
  EXPECT_EQ(alert, L"File not selected.");
  EXPECT_EQ(w.CurrentStep(), 1);
}

TEST_F(PlanWizardEdit, CloudAccountChosenAndRealTimeBecomesSnapshot) {
  // Two accounts of different services are added. Only the Dropbox one matches the listed type, so
  // the source list shows one row.
  main_->Cloud_Accounts_List.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(
      CLOUD_USERACCOUNT_INFO{kDropboxServiceWord, "token", "dbid42", L"Ann", "ann@example.com"}));
  main_->Cloud_Accounts_List.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(
      CLOUD_USERACCOUNT_INFO{kGoogleDriveServiceWord, "token", "gd7", L"Bob", "bob@example.com"}));
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  // Real time chosen before the cloud source.
  w.Frequency_Choices[FREQ_REALTIME].Check_Image->Click();
  w.Cloud_Label->Click();
  ASSERT_EQ(w.Cloud_SrcFiles_ListView->ItemCount(), 1);  // only the Dropbox account
  TListItem* account = w.Cloud_SrcFiles_ListView->Item(0);
  EXPECT_EQ(account->Caption(), L"ann@example.com");
  ASSERT_EQ(account->SubItemCount(), 1);
  // The sub item carries the account id. Image index 3 is compared as it stands.
  EXPECT_EQ(account->SubItems(0), L"dbid42");
  EXPECT_EQ(account->ImageIndex(), 3);
  w.Cloud_SrcFiles_ListView->SetItemIndex(0);
  w.Cloud_SrcFiles_ListView->Click();
  // The selected source joins the service and the account's mail with a slash. That text becomes
  // the record's source line.
  EXPECT_EQ(w.Selected_Files_Label->Caption(), L"Dropbox/ann@example.com");
  w.Step_Next_Btn_Label->Click();
  ASSERT_EQ(w.CurrentStep(), 2);
  w.Step_Next_Btn_Label->Click();
  ASSERT_EQ(w.CurrentStep(), 3);
  // On step 3 the real-time choice is hidden and its flag cleared, and the snapshot flag takes its
  // place.
  EXPECT_FALSE(w.Frequency_Choices[FREQ_REALTIME].Check_Image->Visible());
  EXPECT_FALSE(w.Frequency_Choices[FREQ_REALTIME].Label->Visible());
  EXPECT_FALSE(w.Frequency_Realtime_Flag);
  EXPECT_TRUE(w.Frequency_Snapshot_Flag);
  EXPECT_EQ(w.Selected_Frequency_Label->Caption(), L"Snapshot");
  w.Step_Next_Btn_Label->Click();
  ASSERT_TRUE(w.Plan_Saved);
  std::vector<std::string> lines = PlanLines(Root1());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "00101111111000001");
  EXPECT_EQ(lines[1], "Dropbox/ann@example.com");

  // A double click on the account lists its folders: without the account's
  // token file nothing can be listed, which the page reports and keeps its list.
  TAddBackupPlan_Form& again = *OpenWizard(ADDPLAN_MODE_ADD);
  again.Cloud_Label->Click();
  again.Cloud_SrcFiles_ListView->SetItemIndex(0);
  // Listing fails without the token file. The account id is still taken, the row stays, and the
  // busy flag is cleared, so a later listing can start.
  const std::wstring alert = RunExpectingAlert([&] { again.Cloud_SrcFiles_ListView->DblClick(); });
  EXPECT_EQ(alert, L"Unable to connect to the Internet");
  EXPECT_EQ(again.Cloud_Account_Id, L"dbid42");
  EXPECT_EQ(again.Cloud_SrcPath_Edit->Text(), L"Dropbox/ann@example.com");
  EXPECT_EQ(again.Cloud_SrcFiles_ListView->ItemCount(), 1);
  EXPECT_FALSE(again.CloudListingBusy());
  CloseWizard();
  // Removes the two accounts added at the start of this test.
  main_->Cloud_Accounts_List.clear();
}

TEST_F(PlanWizardEdit, EditedCloudPlanAtTheAccountRoot) {
  PLAN_RECORD_TEXT record{L"00101111111100000", L"Dropbox/ann@example.com", L"0;0;0;1;0;0;1;"};
  const std::wstring id = StorePlan(Root1(), record);
  // Cloud plans enter the table only with a signed-in account; the plan item
  // is given to the wizard as the plans page would hold it.
  auto plan = std::make_unique<BACKUP_PLAN>();
  // DeviceRoot is set so the wizard knows which volume the plan lives on. The other fields go
  // through the same parsers the record lines use.
  plan->DeviceRoot = Root1();
  ParsePlanFlagsLine(record.FlagsLine, plan.get());
  SplitScheduleLine(record.ScheduleLine, plan->ScheduleFields);
  plan->SourcePath = record.SourceLine;
  plan->PlanId = id;
  main_->Schedule_Table.Backup_Plans_List.push_back(std::move(plan));
  // Selects the item just pushed, the last in the list.
  main_->Selected_Plan_Index = static_cast<int>(main_->Schedule_Table.Backup_Plans_List.size()) - 1;

  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_EDIT_FROM_PLAN);
  EXPECT_TRUE(w.Cloud_Panel->Visible());
  EXPECT_EQ(w.Cloud_Source_Path, L"Dropbox/ann@example.com");
  // The path edit shows only the service, while Cloud_Source_Path keeps the full account path.
  EXPECT_EQ(w.Cloud_SrcPath_Edit->Text(), L"Dropbox");
  EXPECT_EQ(w.Selected_Files_Label->Caption(), L"Dropbox/ann@example.com");
  EXPECT_TRUE(w.Frequency_Realtime_Flag);
  GoToStep3();
  // As in the previous test, a cloud source turns real time into snapshot by step 3. The saved
  // flags line matches the one saved there.
  EXPECT_TRUE(w.Frequency_Snapshot_Flag);
  w.Step_Next_Btn_Label->Click();
  ASSERT_TRUE(w.Plan_Saved);
  const std::vector<std::string> lines = PlanLines(Root1());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "00101111111000001");
  EXPECT_EQ(lines[1], "Dropbox/ann@example.com");
  // The id is kept, so the record was rewritten rather than added.
  EXPECT_EQ(lines[3], Narrow(id));
}

TEST_F(PlanWizardEdit, MainWindowOpensTheWizardModallyAndReadsItsRealTimeChoice) {
  // The main window stays hidden: showing it would scan the machine's drives.
  for (bool realtime : {false, true}) {
    // OpenPlanWizard blocks in the modal wizard, so a timer firing inside that loop plays the
    // user.
    std::unique_ptr<TTimer> timer(new TTimer(nullptr));
    timer->SetInterval(50);
    bool seen = false;
    timer->OnTimer = [&](TObject*) {
      for (int i = 0; i < Application->ComponentCount(); ++i) {
        auto* w = dynamic_cast<TAddBackupPlan_Form*>(Application->Components(i));
        if (!w || !w->IsModal()) continue;
        // The timer is disabled before acting so it handles the wizard once. Close_Image ends it
        // without a save.
        timer->SetEnabled(false);
        seen = true;
        EXPECT_EQ(w->AddPlan_Mode, ADDPLAN_MODE_ADD);
        if (realtime) w->Frequency_Choices[FREQ_REALTIME].Check_Image->Click();
        w->Close_Image->Click();
      }
    };
    timer->SetEnabled(true);
    // The return value reports whether real time was chosen when the wizard closed, for both
    // passes of the loop.
    EXPECT_EQ(main_->OpenPlanWizard(ADDPLAN_MODE_ADD, -1), realtime);
    EXPECT_TRUE(seen);
  }
  EXPECT_TRUE(PlanLines(Root1()).empty());  // closed, nothing saved
  // An edit of a plan that is not there opens nothing.
  EXPECT_FALSE(main_->OpenPlanWizard(ADDPLAN_MODE_EDIT_FROM_PLAN, 99));
}

}  // namespace

namespace {

// Runs the main window's OpenPlanWizard with a timer that does what a person
// would in the modal wizard once it shows.
bool RunModalWizard(TMainForm* main, int mode, int index, const std::function<void(TAddBackupPlan_Form&)>& act) {
  // The timer acts on the first modal wizard it finds and stops. act is expected to end that
  // wizard, as every caller's does, so OpenPlanWizard can return.
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(40);
  timer->OnTimer = [&](TObject*) {
    for (int i = 0; i < Application->ComponentCount(); ++i) {
      auto* w = dynamic_cast<TAddBackupPlan_Form*>(Application->Components(i));
      if (!w || !w->IsModal()) continue;
      timer->SetEnabled(false);
      act(*w);
      return;
    }
  };
  timer->SetEnabled(true);
  return main->OpenPlanWizard(mode, index);
}

using PlanWizardModal = PlanWizardMainWindowTest;

TEST_F(PlanWizardModal, AddAndEditThroughTheMainWindow) {
  // Two Nexts reach step 3, real time is chosen, and the third Next saves and closes.
  const bool realtime = RunModalWizard(main_, ADDPLAN_MODE_ADD, -1, [](TAddBackupPlan_Form& w) {
    w.Step_Next_Btn_Label->Click();
    w.Step_Next_Btn_Label->Click();
    w.Frequency_Choices[FREQ_REALTIME].Check_Image->Click();
    w.Step_Next_Btn_Label->Click();  // saves and closes
  });
  EXPECT_TRUE(realtime);
  std::vector<std::string> lines = PlanLines(Root1());
  ASSERT_EQ(lines.size(), 5u);
  // This is compared with the edited flags below: changing real time to hourly changes this line
  // from "10001111111100000" to "10001111111010000".
  EXPECT_EQ(lines[0], "10001111111100000");

  main_->RebuildScheduleTable();
  ASSERT_EQ(main_->Schedule_Table.Backup_Plans_List.size(), 1u);
  EXPECT_TRUE(main_->Schedule_Table.Backup_Plans_List[0]->Realtime);
  EXPECT_EQ(main_->Schedule_Table.Backup_Plans_List[0]->DeviceRoot, Root1());
  // The device is cleared first. After the edit it reads 0, so opening a plan selects the plan's
  // own device.
  main_->Plan_Runner.Selected_Device_Index = -1;
  const bool stillRealtime = RunModalWizard(main_, ADDPLAN_MODE_EDIT_FROM_PLAN, 0, [](TAddBackupPlan_Form& w) {
    EXPECT_EQ(w.AddPlan_Mode, ADDPLAN_MODE_EDIT_FROM_PLAN);
    EXPECT_TRUE(w.Frequency_Realtime_Flag);
    w.Step_Next_Btn_Label->Click();
    w.Step_Next_Btn_Label->Click();
    w.Frequency_Choices[FREQ_EVERYHOUR].Check_Image->Click();
    w.Frequency_EveryHour_SetMin_Edit->SetText(L"15");
    w.Step_Next_Btn_Label->Click();
  });
  EXPECT_FALSE(stillRealtime);
  EXPECT_EQ(main_->Plan_Runner.Selected_Device_Index, 0);  // the plan's device
  EXPECT_EQ(main_->Selected_Plan_Index, 0);
  const std::vector<std::string> edited = PlanLines(Root1());
  ASSERT_EQ(edited.size(), 5u);
  EXPECT_EQ(edited[0], "10001111111010000");
  // The minute entered, 15, lands in the first schedule field.
  EXPECT_EQ(edited[2], "15;0;0;1;0;0;1;");
  // The edit keeps the plan's id line unchanged.
  EXPECT_EQ(edited[3], lines[3]);
}

}  // namespace
