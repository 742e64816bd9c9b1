// The whole road a person takes in the main window, over the simulated
// device world with a temporary drive as the USB disk's partition: the
// device column shows the drive, its "Backup Plan" row opens the plans page,
// the add button opens the plan wizard (driven from a timer while it is
// modal), the saved plan shows on the plans and schedule pages, and starting
// it from the plans page leaves a version folder with the files byte for
// byte; a second start with nothing changed copies nothing; the restore page
// brings the files back into a fresh folder and to where they came from.
#include <winsock2.h>

#include <gtest/gtest.h>
#include <ole2.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "device/Deviceopenutil.h"
#include "dialogs/Addbackupplan_win.h"
#include "engine/Planrecordfile.h"
#include "engine/Scheduletable.h"
#include "foundation/Platformutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// The per-version lists are UTF-8.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(ReadTestFile(path, bytes)) << Narrow(path);
  return bytes;
}

// The lines of a per-version or plan file (CR LF after each line); none when
// the file is not there.
std::vector<std::string> Lines(const std::wstring& path) {
  std::vector<std::string> lines;
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_TRUE(ReadCrLfLines(path, &lines)) << "line without CR LF in " << Narrow(path);
  }
  return lines;
}

// What a person does in the modal wizard once it shows.
using WizardSteps = std::function<void(TAddBackupPlan_Form&)>;

class WizardDriver {
 public:
  explicit WizardDriver(WizardSteps steps) : steps_(std::move(steps)), timer_(new TTimer(nullptr)) {
    timer_->SetInterval(40);
    timer_->OnTimer = [this](TObject*) {
      for (int i = 0; i < Application->ComponentCount(); ++i) {
        auto* w = dynamic_cast<TAddBackupPlan_Form*>(Application->Components(i));
        if (!w || !w->IsModal()) continue;
        timer_->SetEnabled(false);
        Shown = true;
        steps_(*w);
        Saved = w->Plan_Saved;
        return;
      }
    };
    timer_->SetEnabled(true);
  }
  bool Shown = false;
  bool Saved = false;

 private:
  WizardSteps steps_;
  std::unique_ptr<TTimer> timer_;
};

// The next run of a daily plan at hour:minute as the table computes it.
SYSTEMTIME NextDailyRun(int hour, int minute) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SYSTEMTIME c = now;
  c.wHour = static_cast<WORD>(hour);
  c.wMinute = static_cast<WORD>(minute);
  FILETIME fc, fn;
  SystemTimeToFileTime(&c, &fc);
  SystemTimeToFileTime(&now, &fn);
  if (CompareFileTime(&fc, &fn) <= 0) {
    ULARGE_INTEGER u;
    u.LowPart = fc.dwLowDateTime;
    u.HighPart = fc.dwHighDateTime;
    u.QuadPart += 24ull * 3600 * 10000000;
    fc.dwLowDateTime = u.LowPart;
    fc.dwHighDateTime = u.HighPart;
    FileTimeToSystemTime(&fc, &c);
  }
  return c;
}

std::wstring Two(int v) { return (v < 10 ? L"0" : L"") + std::to_wstring(v); }

class WholeRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    if (!target_.Ok() || !source_.Ok()) GTEST_SKIP() << "no drive letters in this prefix";
    ASSERT_FALSE(GetComputerId().empty());
    SetWin10PlatformForTest();
    // One USB disk whose only partition is the target drive; the source
    // drive stays an internal one.
    AddSimTestUsbDisk(world_, L"ROAD1", {static_cast<char>(target_.Letter())});
    world_.Install();

    // The folder a person backs up: a few files and a subfolder.
    S = source_.Root();
    T = target_.Root();
    Data = S + DataName;
    ASSERT_TRUE(CreateDirectoryW(Data.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((Data + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((S + L"Other").c_str(), nullptr));
    std::string big(150000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    files_ = {{L"letter.txt", "Dear reader,\r\nkeep this.\r\n"},
              {L"photo.bin", big},
              {L"empty.dat", ""},
              {L"sub\\notes.txt", "inner notes"},
              // Names outside the ANSI code page: the lists are UTF-8.
              {L"r\u00e9sum\u00e9 \u65e5\u672c.txt", "names in any script"}};
    for (const auto& f : files_) ASSERT_TRUE(WriteTestFile(Data + L"\\" + f.first, f.second));
  }

  void TearDown() override {
    if (form_) FreeMainFormForTest(form_);
    SetProxyOpenHooks(nullptr, nullptr);
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }

  TMainForm& StartWindow() {
    form_ = new TMainForm(Application);
    EXPECT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1033), 0u);
    form_->First_Activation = 0;  // no Internet probe here
    form_->RefreshAll();
    form_->ApplyLanguageTexts();
    form_->Show();
    // The test starts its plans itself: the scheduler's tick would run a
    // one-time plan on its own.
    form_->Schedule_Timer->SetEnabled(false);
    return *form_;
  }

  // Step 1 of the wizard: the "Advanced" tab, the source drive, then one
  // click on the data folder.
  void ChooseDataFolder(TAddBackupPlan_Form& w) {
    w.SpecifyFolder_Label->Click();
    ASSERT_TRUE(w.SpecifyFolder_Panel->Visible());
    int drive = -1;
    for (int i = 0; i < w.Src_DriveLetter_ListView->ItemCount(); ++i) {
      if (w.Src_DriveLetter_ListView->Item(i)->Caption() == S) drive = i;
    }
    ASSERT_GE(drive, 0) << "the source drive is offered";
    w.Src_DriveLetter_ListView->SetItemIndex(drive);
    w.Src_DriveLetter_ListView->Click();
    int folder = -1;
    for (int i = 0; i < w.Src_Files_ListView->ItemCount(); ++i) {
      if (w.Src_Files_ListView->Item(i)->Caption() == DataName) folder = i;
    }
    ASSERT_GE(folder, 0);
    w.Src_Files_ListView->SetItemIndex(folder);
    w.Src_Files_ListView->Click();
    EXPECT_EQ(w.Selected_Files_Label->Caption(), Data);
  }

  // Adds a plan from the drive's plans page; the steps run in the wizard.
  void AddPlanInWizard(const WizardSteps& frequency) {
    WizardDriver driver([&](TAddBackupPlan_Form& w) {
      ChooseDataFolder(w);
      w.Step_Next_Btn_Label->Click();
      ASSERT_EQ(w.CurrentStep(), 2);
      EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), T) << "the drive's partition is offered";
      w.Step_Next_Btn_Label->Click();
      ASSERT_EQ(w.CurrentStep(), 3);
      frequency(w);
      w.Step_Next_Btn_Label->Click();  // Save
    });
    form_->Plans_Page->BackupPlans_Add_Btn_Image->Click();
    EXPECT_TRUE(driver.Shown) << "the add button opens the wizard";
    EXPECT_TRUE(driver.Saved) << "the wizard saved the plan";
  }

  // Clicks a button of the only plan item and returns the version folders
  // made by the run.
  std::vector<std::wstring> StartFromPlansPage() {
    const std::vector<std::wstring> before = Versions();
    EXPECT_EQ(form_->Plans_Page->Plan_Items_List.size(), 1u);
    if (form_->Plans_Page->Plan_Items_List.size() != 1) return {};
    form_->Plans_Page->Plan_Items_List[0]->Btn1_Label->Click();
    std::vector<std::wstring> made;
    for (const std::wstring& v : Versions()) {
      bool old = false;
      for (const std::wstring& b : before) old = old || b == v;
      if (!old) made.push_back(v);
    }
    return made;
  }

  // The version folders ("yyyymmdd_hhnnss"; the real-time mirror "Realtime" lies beside them).
  std::vector<std::wstring> Versions() {
    std::vector<std::wstring> names;
    for (const std::wstring& n : ListTestFolder(GetBackupDataFolder(T, false), TEST_ENTRIES_FOLDERS)) {
      if (n.size() == 15 && n[8] == L'_' && iswdigit(n[0])) names.push_back(n);
    }
    return names;
  }
  std::wstring VersionPath(const std::wstring& name) { return GetBackupDataFolder(T, false) + L"\\" + name; }
  // Where a source file lands in a version folder: the drive letter, then its path.
  std::wstring StoredPath(const std::wstring& version, const std::wstring& rel) {
    return VersionPath(version) + L"\\" + std::wstring(1, S[0]) + L"\\" + DataName + L"\\" + rel;
  }

  // The restore page's file list: a row by caption, a double-click on it.
  TListView* RestoreFiles() const { return form_->Restore_Page->TraceBack_Backedup_Src_Files_ListView; }
  int RestoreRow(const std::wstring& caption) const {
    for (int i = 0; i < RestoreFiles()->ItemCount(); ++i) {
      if (RestoreFiles()->Item(i)->Caption() == caption) return i;
    }
    return -1;
  }
  void OpenRestoreRow(const std::wstring& caption) {
    const int row = RestoreRow(caption);
    ASSERT_GE(row, 0) << Narrow(caption);
    RestoreFiles()->SetItemIndex(row);
    RestoreFiles()->DblClick();
  }
  // A drag-out of the selected row started by the list's mouse events; the
  // shell's part (the placeholder copied into the drop folder, the change it
  // reports) is played here.
  void DragSelectedInto(const std::wstring& drop) {
    form_->Restore_Page->DragOut_Start.Drag = [this, drop](const std::wstring& placeholder) {
      const std::wstring copy = drop + L"\\" + GetLastPathComponent(placeholder);
      EXPECT_TRUE(CreateDirectoryW(copy.c_str(), nullptr));
      form_->Restore_Page->OnDragOutDropSeen(drop, copy);
      return DRAGDROP_S_DROP;
    };
    RestoreFiles()->OnMouseDown(RestoreFiles(), mbLeft, 0, 10, 10);
    RestoreFiles()->OnMouseMove(RestoreFiles(), 0, 30, 30);
  }
  // The restore timer runs the restore at its third tick, then stops.
  void PumpUntilRestored() {
    for (int i = 0; i < 10 && form_->Restore_Page->Restore_Timer->Enabled(); ++i)
      form_->Restore_Page->Restore_Timer->OnTimer(form_->Restore_Page->Restore_Timer);
    EXPECT_FALSE(form_->Restore_Page->Restore_Timer->Enabled());
  }

  void ExpectFirstVersion(const std::wstring& v) {
    for (const auto& f : files_) {
      EXPECT_EQ(ReadAll(StoredPath(v, f.first)), f.second) << Narrow(f.first);
    }
    std::set<std::wstring> expected = {L"Record.ini", L"OriSize.ini", L"FileList_Repeat.ini"};
    for (const auto& f : files_) expected.insert(std::wstring(1, S[0]) + L"\\" + DataName + L"\\" + f.first);
    EXPECT_EQ(ListTestFilesBelow(VersionPath(v)), expected);
    EXPECT_EQ(ReadAll(GetRepeatListPath(VersionPath(v))), "") << "nothing earlier to point at";
    // The size list names every copied file with its size.
    std::set<std::string> sizes;
    for (const std::string& l : Lines(GetOriginalSizePath(VersionPath(v)))) sizes.insert(l);
    std::set<std::string> expectedSizes;
    for (const auto& f : files_) {
      expectedSizes.insert(Utf8(StoredPath(v, f.first)) + "   " + std::to_string(f.second.size()));
    }
    EXPECT_EQ(sizes, expectedSizes);
    const std::vector<std::string> record = Lines(GetRecordPath(VersionPath(v)));
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0], "1");
    EXPECT_EQ(record[1], Utf8(Data));
    EXPECT_EQ(record[2], Utf8(DataName));
    EXPECT_EQ(record[3], Utf8(std::wstring(1, S[0]) + L"\\" + DataName));
  }

  // The folder a person backs up, on the source drive.
  std::wstring DataName = L"Road data";
  AppDataRedirect appData_;
  TempDrive target_{L'P', L'Y'};
  TempDrive source_{static_cast<wchar_t>(target_.Letter() + 1), L'Y'};
  SimDeviceWorld world_;
  TMainForm* form_ = nullptr;
  std::wstring S, T, Data;
  std::vector<std::pair<std::wstring, std::string>> files_;
};

TEST_F(WholeRoad, DailyPlanMadeInTheWizardRunsRepeatsNothingAndRestores) {
  TMainForm& f = StartWindow();

  // The device column shows the simulated drive.
  ASSERT_EQ(f.External_Storage_List.size(), 1u);
  EXPECT_FALSE(f.NoDevice_Panel->Visible());
  EXPECT_TRUE(f.Device_00.Panel->Visible());
  EXPECT_EQ(f.Device_00.Info_Name_Label->Caption(), L"Brelt Test Labs Simulated USB Disk");
  EXPECT_EQ(f.Device_00.Info_PartitionsStr_Label->Caption(), std::wstring(1, T[0]) + L":");
  EXPECT_EQ(f.Device_00.Action1_Name_Label->Caption(), L"Backup Plan");

  // Its "Backup Plan" row opens the (empty) plans page.
  f.Device_00.Action1_Btn_Label->Click();
  EXPECT_TRUE(f.Action_BackupPlans_Panel->Visible());
  EXPECT_FALSE(f.Schedule_Events_Panel->Visible());
  EXPECT_TRUE(f.Plans_Page->Plan_Items_List.empty());

  // A daily plan two hours before now (so its next run is tomorrow's, or
  // today's when that wraps past midnight).
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int hour = (now.wHour + 22) % 24;
  const int minute = now.wMinute;
  AddPlanInWizard([&](TAddBackupPlan_Form& w) {
    w.Frequency_Choices[FREQ_EVERYDAY].Check_Image->Click();
    w.Frequency_EveryDay_SetHour_Edit->SetText(std::to_wstring(hour));
    w.Frequency_EveryDay_SetMin_Edit->SetText(std::to_wstring(minute));
    EXPECT_EQ(w.Selected_Frequency_Label->Caption(),
              L"Every day at " + std::to_wstring(hour) + L" : " + std::to_wstring(minute));
  });

  // The five-line record on the drive.
  const std::vector<std::string> record = Lines(GetPlanFilePath(T, false));
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(record[0], "01001111111001000");
  EXPECT_EQ(record[1], Narrow(Data));
  std::vector<std::string> fields;
  for (size_t at = 0, end; (end = record[2].find(';', at)) != std::string::npos; at = end + 1) {
    fields.push_back(record[2].substr(at, end - at));
  }
  ASSERT_EQ(fields.size(), 7u) << record[2];
  EXPECT_EQ(fields[1], std::to_string(hour));
  EXPECT_EQ(fields[2], std::to_string(minute));
  EXPECT_EQ(record[4], "- - - - -");
  const std::wstring id(record[3].begin(), record[3].end());

  // The plans page lists it with the texts of a scheduled plan.
  const SYSTEMTIME next = NextDailyRun(hour, minute);
  const std::wstring nextText = std::to_wstring(next.wYear) + L"/" + Two(next.wMonth) + L"/" + Two(next.wDay) + L" " +
                                Two(next.wHour) + L":" + Two(next.wMinute);
  const std::wstring title = L"Schedule Backup ( Next time : " + nextText + L" )";
  const std::wstring frequency = L"Every day at " + std::to_wstring(hour) + L" : " + std::to_wstring(minute);
  EXPECT_TRUE(f.Action_BackupPlans_Panel->Visible()) << "the page stays shown after the wizard";
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  const UI_PLAN_PANEL_LISTITEM& item = *f.Plans_Page->Plan_Items_List[0];
  EXPECT_TRUE(item.Panel->Visible());
  EXPECT_EQ(item.PlanId, id);
  EXPECT_EQ(item.Title_Label->Caption(), title);
  EXPECT_EQ(item.Frequency_Label->Caption(), frequency);
  EXPECT_EQ(item.SourcePath_Label->Caption(), Data);
  EXPECT_EQ(item.TargetDrive_Label->Caption(), T);
  EXPECT_EQ(item.Btn1_Label->Caption(), L"Execute Now");

  // ... and so does the schedule page.
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  const UI_SCHEDULE_PANEL_LISTITEM& entry = *f.Schedule_Page->Schedule_Items_List[0];
  EXPECT_TRUE(entry.Panel->Visible());
  EXPECT_EQ(entry.Title_Label->Caption(), title);
  EXPECT_EQ(entry.Frequency_Label->Caption(), frequency);
  EXPECT_EQ(entry.SourcePath_Label->Caption(), Data);
  EXPECT_EQ(entry.TargetDrive_Label->Caption(), T);

  // Started from the plans page: one version folder with the files.
  const std::vector<std::wstring> first = StartFromPlansPage();
  ASSERT_EQ(first.size(), 1u);
  ExpectFirstVersion(first[0]);
  EXPECT_TRUE(f.Run.Idle_Flag);
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible()) << "the run shows the schedule page";
  EXPECT_FALSE(f.Action_BackupPlans_Panel->Visible());
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
  EXPECT_TRUE(PathExists(GetPlanRecordLogPath(T, id, false))) << "the run's report";
  const std::vector<std::string> history = Lines(GetPlanTimeLogPath(T, id, false));
  EXPECT_GE(history.size(), 2u) << "the run's start and end in the history log";

  // A scheduled plan stays: the record is unchanged and both pages list it.
  EXPECT_EQ(Lines(GetPlanFilePath(T, false)), record);
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List[0]->Panel->Visible());
  f.Device_00.Action1_Btn_Label->Click();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);

  // A second start with nothing changed copies nothing: the new version
  // holds only its lists, and the repeat list points at the first copies.
  const std::vector<std::wstring> second = StartFromPlansPage();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(ListTestFilesBelow(VersionPath(second[0])),
            (std::set<std::wstring>{L"Record.ini", L"OriSize.ini", L"FileList_Repeat.ini"}));
  std::set<std::string> repeat;
  for (const std::string& l : Lines(GetRepeatListPath(VersionPath(second[0])))) repeat.insert(l);
  std::set<std::string> expectedRepeat;
  for (const auto& file : files_) expectedRepeat.insert(Utf8(StripDriveRoot(StoredPath(first[0], file.first))));
  EXPECT_EQ(repeat, expectedRepeat);
  // The first version is untouched.
  ExpectFirstVersion(first[0]);

  // The restore page lists both versions; the folder taken from the second
  // (which copied nothing) is dragged into a fresh folder and comes out
  // byte for byte, from the first version's copies.
  f.Device_00.Action2_Btn_Label->Click();
  ASSERT_TRUE(f.Action_Restore_Panel->Visible());
  OpenRestoreRow(second[0]);
  OpenRestoreRow(std::wstring(1, S[0]));
  ASSERT_GE(RestoreRow(L"Road data"), 0);
  RestoreFiles()->SetItemIndex(RestoreRow(L"Road data"));
  TempFolder drop;
  DragSelectedInto(drop.Path());
  PumpUntilRestored();
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Last_Result, 0u);
  for (const auto& file : files_) {
    EXPECT_EQ(ReadAll(drop.Path() + L"\\Road data\\" + file.first), file.second) << Narrow(file.first);
  }
  EXPECT_EQ(ListTestFilesBelow(drop.Path() + L"\\Road data").size(), files_.size());

  // The restore button puts the folder back where it came from: the
  // scheduler's next tick runs the request.
  ASSERT_TRUE(DeleteTreeForTests(Data));
  f.Device_00.Action2_Btn_Label->Click();
  OpenRestoreRow(first[0]);
  OpenRestoreRow(std::wstring(1, S[0]));
  RestoreFiles()->SetItemIndex(RestoreRow(L"Road data"));
  {
    BoxAnswerer yes(true);
    f.Restore_Page->Restore_Btn_Label->Click();
    EXPECT_EQ(yes.Texts.size(), 2u) << "the question and the confirmation";
  }
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
  f.Schedule_Timer->OnTimer(f.Schedule_Timer);
  EXPECT_TRUE(f.Run.Idle_Flag);
  for (const auto& file : files_) {
    EXPECT_EQ(ReadAll(Data + L"\\" + file.first), file.second) << Narrow(file.first);
  }
  EXPECT_FALSE(PathExists(GetRestoreQueuePath(false))) << "the request leaves the queue";
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u) << "only the daily plan is left";
}

TEST_F(WholeRoad, OneTimePlanMadeInTheWizardRunsOnceAndLeavesBothPages) {
  TMainForm& f = StartWindow();
  f.Device_00.Action1_Btn_Label->Click();
  ASSERT_TRUE(f.Action_BackupPlans_Panel->Visible());

  AddPlanInWizard([](TAddBackupPlan_Form& w) {
    w.Frequency_Choices[FREQ_SNAPSHOT].Check_Image->Click();
    EXPECT_TRUE(w.Frequency_Snapshot_Flag);
  });
  const std::vector<std::string> record = Lines(GetPlanFilePath(T, false));
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(record[0], "01001111111000001");
  EXPECT_EQ(record[1], Narrow(Data));

  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->Title_Label->Caption(), L"Snapshot");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->Frequency_Label->Caption(), L"Snapshot");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->SourcePath_Label->Caption(), Data);
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->Title_Label->Caption(), L"Snapshot");

  const std::vector<std::wstring> made = StartFromPlansPage();
  ASSERT_EQ(made.size(), 1u);
  ExpectFirstVersion(made[0]);
  // A one-time plan leaves the drive's plan file and both pages after its run.
  EXPECT_TRUE(Lines(GetPlanFilePath(T, false)).empty());
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List.empty());
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
  f.Device_00.Action1_Btn_Label->Click();
  EXPECT_TRUE(f.Plans_Page->Plan_Items_List.empty());
  EXPECT_TRUE(PathExists(GetPlanRecordLogPath(T, L"Snapshot", false))) << "the one-time plan's report";
}

}  // namespace

namespace {

TEST_F(WholeRoad, RealTimePlanMadeInTheWizardMirrorsByItselfAndAgainOnStart) {
  TMainForm& f = StartWindow();
  f.Device_00.Action1_Btn_Label->Click();
  ASSERT_TRUE(f.Action_BackupPlans_Panel->Visible());

  AddPlanInWizard([](TAddBackupPlan_Form& w) { w.Frequency_Choices[FREQ_REALTIME].Check_Image->Click(); });
  const std::vector<std::string> record = Lines(GetPlanFilePath(T, false));
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(record[0], "01001111111100000");
  const std::wstring id(record[3].begin(), record[3].end());
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->Title_Label->Caption(), L"Real-time backup");
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->Frequency_Label->Caption(), L"Real-time backup");
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->Title_Label->Caption(), L"Real-time backup");

  // Closing the wizard queued a full pass: the real-time timer serves it
  // within a few seconds, with no click.
  const std::wstring mirror = GetRealtimeBackupFolder(T, false) + L"\\" + std::wstring(1, S[0]) + L"\\Road data\\";
  PumpUntil(15000, [&] { return f.Run.Idle_Flag && PathExists(GetRealtimeListPath(id, false)); });
  ASSERT_TRUE(PathExists(GetRealtimeListPath(id, false))) << "no pass ran after the wizard";
  for (const auto& file : files_) EXPECT_EQ(ReadAll(mirror + file.first), file.second) << Narrow(file.first);
  EXPECT_TRUE(Versions().empty()) << "a real-time plan keeps a mirror, not versions";

  // A change at the source, then "Execute Now" on the plans page.
  ASSERT_TRUE(WriteTestFile(Data + L"\\letter.txt", "Changed, and longer than before.\r\n"));
  ASSERT_TRUE(DeleteFileW((Data + L"\\empty.dat").c_str()));
  ASSERT_TRUE(WriteTestFile(Data + L"\\sub\\added.txt", "added later"));
  f.Device_00.Action1_Btn_Label->Click();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  f.Plans_Page->Plan_Items_List[0]->Btn1_Label->Click();
  EXPECT_TRUE(f.Run.Idle_Flag);
  EXPECT_EQ(ReadAll(mirror + L"letter.txt"), "Changed, and longer than before.\r\n");
  EXPECT_EQ(ReadAll(mirror + L"sub\\added.txt"), "added later");
  EXPECT_EQ(ReadAll(mirror + L"photo.bin"), files_[1].second);
  EXPECT_FALSE(PathExists(mirror + L"empty.dat")) << "what left the source leaves the mirror";
  // The plan stays.
  EXPECT_EQ(Lines(GetPlanFilePath(T, false)), record);
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List[0]->Panel->Visible());
}

}  // namespace

namespace {

TEST_F(WholeRoad, WholeDriveChosenThenModifiedOnThePlansPageRunsUnderTheDriveLetter) {
  TMainForm& f = StartWindow();
  f.Device_00.Action1_Btn_Label->Click();
  // The "Advanced" tab with the source drive chosen and no folder clicked:
  // the plan backs up the whole drive.
  WizardDriver add([&](TAddBackupPlan_Form& w) {
    w.SpecifyFolder_Label->Click();
    for (int i = 0; i < w.Src_DriveLetter_ListView->ItemCount(); ++i) {
      if (w.Src_DriveLetter_ListView->Item(i)->Caption() == S) w.Src_DriveLetter_ListView->SetItemIndex(i);
    }
    w.Src_DriveLetter_ListView->Click();
    EXPECT_EQ(w.Selected_Files_Label->Caption(), S);
    w.Step_Next_Btn_Label->Click();
    w.Step_Next_Btn_Label->Click();
    w.Frequency_Choices[FREQ_EVERYDAY].Check_Image->Click();
    w.Step_Next_Btn_Label->Click();
  });
  f.Plans_Page->BackupPlans_Add_Btn_Image->Click();
  ASSERT_TRUE(add.Saved);
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->SourcePath_Label->Caption(), S);
  const std::vector<std::string> record = Lines(GetPlanFilePath(T, false));
  ASSERT_EQ(record.size(), 5u);

  // "Modify Plan" opens the wizard on this plan; hourly at minute 15.
  WizardDriver modify([&](TAddBackupPlan_Form& w) {
    EXPECT_EQ(w.AddPlan_Mode, 3);
    EXPECT_EQ(w.Selected_Files_Label->Caption(), S);
    EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), T);
    w.Step_Next_Btn_Label->Click();
    w.Step_Next_Btn_Label->Click();
    w.Frequency_Choices[FREQ_EVERYHOUR].Check_Image->Click();
    w.Frequency_EveryHour_SetMin_Edit->SetText(L"15");
    w.Step_Next_Btn_Label->Click();
  });
  f.Plans_Page->Plan_Items_List[0]->Btn4_Label->Click();
  ASSERT_TRUE(modify.Saved);
  const std::vector<std::string> edited = Lines(GetPlanFilePath(T, false));
  ASSERT_EQ(edited.size(), 5u);
  EXPECT_EQ(edited[0], "01001111111010000");
  EXPECT_EQ(edited[1], Narrow(S));
  EXPECT_EQ(edited[2].substr(0, 3), "15;");
  EXPECT_EQ(edited[3], record[3]) << "the same plan, rewritten in place";
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->Frequency_Label->Caption(), L"Every hour at 15 Minute");
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->Frequency_Label->Caption(), L"Every hour at 15 Minute");

  // Started: the drive lies in the version under its letter.
  const std::vector<std::wstring> made = StartFromPlansPage();
  ASSERT_EQ(made.size(), 1u);
  const std::wstring v = VersionPath(made[0]);
  for (const auto& file : files_) {
    EXPECT_EQ(ReadAll(v + L"\\" + std::wstring(1, S[0]) + L"\\Road data\\" + file.first), file.second)
        << Narrow(file.first);
  }
  const std::vector<std::string> sources = Lines(GetRecordPath(v));
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_EQ(sources[0], "1");
  EXPECT_EQ(sources[1], Narrow(S));
  EXPECT_EQ(sources[2], Narrow(S)) << "a drive root is its own last component";
  EXPECT_EQ(sources[3], Narrow(std::wstring(1, S[0])));
}

}  // namespace

namespace {

TEST_F(WholeRoad, RunCancelledFromTheRunPanelLeavesNoVersionAndKeepsThePlan) {
  // The run reports and pumps at every file here (not on its 50 ms clock,
  // which a quick copy of this much data can outrun), and there is enough
  // data that it still copies when the person's timer comes round.
  for (int i = 0; i < 80; ++i) {
    ASSERT_TRUE(WriteTestFile(Data + L"\\sub\\bulk" + std::to_wstring(i) + L".bin",
                              std::string(64 * 1024, static_cast<char>('a' + i % 26))));
  }
  TMainForm& f = StartWindow();
  f.Run.Report_Interval_Ms = 0;
  f.Device_00.Action1_Btn_Label->Click();
  AddPlanInWizard([](TAddBackupPlan_Form& w) { w.Frequency_Choices[FREQ_EVERYDAY].Check_Image->Click(); });
  const std::vector<std::string> record = Lines(GetPlanFilePath(T, false));
  ASSERT_EQ(record.size(), 5u);
  const std::wstring id(record[3].begin(), record[3].end());
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);

  // While the run copies, the person presses "Cancel" and answers "Yes".
  BoxAnswerer yes(true);
  bool pressed = false, panelShown = false, itemHidden = false;
  std::unique_ptr<TTimer> person(new TTimer(nullptr));
  person->SetInterval(1);
  person->OnTimer = [&](TObject*) {
    if (f.Run.Idle_Flag || pressed || f.BackingUp_FilePath_Label->Caption().empty()) return;
    panelShown = f.Schedule_Page->Processing_Event_Panel->Visible();
    itemHidden =
        !f.Schedule_Page->Schedule_Items_List.empty() && !f.Schedule_Page->Schedule_Items_List[0]->Panel->Visible();
    pressed = true;
    f.Schedule_Page->Processing_Event_Btn1_Label->Click();
  };
  person->SetEnabled(true);
  f.Plans_Page->Plan_Items_List[0]->Btn1_Label->Click();
  person->SetEnabled(false);
  ASSERT_TRUE(pressed) << "the run never pumped messages";
  EXPECT_TRUE(panelShown);
  EXPECT_TRUE(itemHidden) << "the running plan's item makes room for the run panel";
  EXPECT_EQ(yes.Texts.size(), 1u);

  EXPECT_TRUE(f.Run.Idle_Flag);
  EXPECT_TRUE(Versions().empty()) << "a cancelled run removes its version folder";
  EXPECT_FALSE(PathExists(GetPlanRecordLogPath(T, id, false))) << "a cancelled run writes no report";
  EXPECT_EQ(Lines(GetPlanFilePath(T, false)), record) << "the plan stays";
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List[0]->Panel->Visible());
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Btn2_Label->Caption(), L"Pause");

  // The next start runs in full.
  f.Device_00.Action1_Btn_Label->Click();
  const std::vector<std::wstring> made = StartFromPlansPage();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(ReadAll(StoredPath(made[0], L"sub\\bulk79.bin")), std::string(64 * 1024, static_cast<char>('a' + 79 % 26)));
  for (const auto& file : files_) EXPECT_EQ(ReadAll(StoredPath(made[0], file.first)), file.second);
}

// The same road for a folder named in Japanese, on a PC whose ANSI code page
// may not hold the name: the wizard saves the plan, both pages list it, its
// run keeps the folder's files, and the delete button takes it away again.
class WholeRoadJapaneseFolder : public WholeRoad {
 protected:
  WholeRoadJapaneseFolder() { DataName = L"\u5199\u771F\u30D5\u30A9\u30EB\u30C0"; }
};

TEST_F(WholeRoadJapaneseFolder, PlanIsSavedListedRunAndDeleted) {
  TMainForm& f = StartWindow();
  f.Device_00.Action1_Btn_Label->Click();
  ASSERT_TRUE(f.Action_BackupPlans_Panel->Visible());
  std::wstring alert;
  {
    // An alert instead of the save would otherwise hold the wizard open.
    BoxAnswerer ok(true);
    WizardDriver driver([&](TAddBackupPlan_Form& w) {
      ChooseDataFolder(w);
      w.Step_Next_Btn_Label->Click();
      EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), T);
      w.Step_Next_Btn_Label->Click();
      ASSERT_EQ(w.CurrentStep(), 3);
      w.Frequency_Choices[FREQ_EVERYDAY].Check_Image->Click();
      w.Step_Next_Btn_Label->Click();  // Save
      // A refused save leaves the wizard open: closed here, the test goes on to fail.
      if (!w.Plan_Saved) w.SetModalResult(mrCancel);
    });
    f.Plans_Page->BackupPlans_Add_Btn_Image->Click();
    EXPECT_TRUE(driver.Shown);
    EXPECT_TRUE(driver.Saved) << "the wizard saved the plan";
    for (const std::wstring& text : ok.Texts) alert += text;
  }
  EXPECT_EQ(alert, L"") << "no alert at the save";

  // The record holds the name whole, in the form the code page allows.
  const std::wstring planFile = GetPlanFilePath(T, false);
  std::vector<PLAN_RECORD> records;
  ASSERT_EQ(ReadPlanRecords(planFile, &records), 0u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].SourceLine, Data);
  EXPECT_EQ(records[0].FlagsLine, L"01001111111001000");
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Data.c_str(), -1, nullptr, 0, nullptr, &lossy);
  const std::string bytes = ReadAll(planFile);
  EXPECT_EQ(bytes.compare(0, 2, "\xFF\xFE") == 0, lossy != FALSE) << "UTF-16 only for a name beyond the code page";

  // Both pages list it.
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->PlanId, records[0].PlanId);
  EXPECT_EQ(f.Plans_Page->Plan_Items_List[0]->SourcePath_Label->Caption(), Data);
  ASSERT_EQ(f.Schedule_Page->Schedule_Items_List.size(), 1u);
  EXPECT_EQ(f.Schedule_Page->Schedule_Items_List[0]->SourcePath_Label->Caption(), Data);

  // Its run keeps the folder's files; the record stays as it was.
  const std::vector<std::wstring> made = StartFromPlansPage();
  ASSERT_EQ(made.size(), 1u);
  ExpectFirstVersion(made[0]);
  EXPECT_EQ(ReadAll(planFile), bytes);

  // Deleted from the plans page: the drive's file is empty again and no page lists it.
  f.Device_00.Action1_Btn_Label->Click();
  ASSERT_EQ(f.Plans_Page->Plan_Items_List.size(), 1u);
  {
    BoxAnswerer yes(true);
    f.Plans_Page->Plan_Items_List[0]->Btn3_Label->Click();
    EXPECT_EQ(yes.Texts.size(), 1u);
  }
  EXPECT_EQ(ReadAll(planFile), "");
  EXPECT_FALSE(PathExists(GetPlanTimeLogPath(T, records[0].PlanId, false)));
  EXPECT_TRUE(f.Plans_Page->Plan_Items_List.empty());
  EXPECT_TRUE(f.Schedule_Page->Schedule_Items_List.empty());
}

}  // namespace
