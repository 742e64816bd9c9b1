// The main window's component tree after construction, navigation among the
// work pages, language switching and closing while a run pumps messages.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "mainwindow/Formpictures.h"
#include "foundation/Errortextutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Systemiconutil.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Tempdrive.h"

namespace {

// The background of a selected navigation button. The schedule panel starts with it, and each
// navigation step expects exactly one button, or the schedule panel, in this colour while the rest
// are WHITE.
const TColor SELECTED = 0xF5F1DE;
const TColor WHITE = 0xFFFFFF;

// Builds one heap-allocated USB drive item with a single fixed-drive letter; the caller owns it
// and must delete it or leave it in a list that gets freed. LettersText is the letter plus a
// colon, so 'E' gives L"E:", which the panels later show as the partitions caption.
EXTERNAL_STORAGE_INFO_LISTITEM* MakeDrive(DWORD devInst, char letter, uint64_t total, uint64_t free) {
  auto* item = new EXTERNAL_STORAGE_INFO_LISTITEM();
  item->Kind = STORAGE_ITEM_DRIVE;
  item->UsbDevInst = devInst;
  item->Manufacturer = L"Maker";
  item->Product = L"Disk";
  item->LetterCount = 1;
  item->Letters[0] = static_cast<uint8_t>(letter);
  item->DriveTypes[0] = DRIVE_FIXED;
  item->TotalBytes[0] = total;
  item->FreeBytes[0] = free;
  item->LettersText = std::wstring(1, static_cast<wchar_t>(letter)) + L":";
  return item;
}

// Each case gets a fresh main form owned by Application. The weak reference lets TearDown see
// whether the form is still alive, so a form that is already gone is never freed a second time.
class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  // Constructing the form makes it the global MainForm, which the first frame check relies on.
  void SetUp() override {
    form_ = new TMainForm(Application);
    ref_ = std::make_unique<TComponent::TWeakRef>(form_);
  }
  // The form is freed only while the weak reference still reports it alive; the application is
  // reset after every case, including the one that terminates it.
  void TearDown() override {
    if (ref_->Alive()) {
      FreeMainFormForTest(form_);
    }
    Application->ResetForTests();
  }

  // Counts the work pages that are shown, skipping null entries. Navigation expects 1, and 0 only
  // after Info is clicked with no device listed.
  int VisiblePages() const {
    int n = 0;
    for (TPanel* p : form_->WorkPages()) n += p && p->Visible() ? 1 : 0;
    return n;
  }

  // Constructed before SetUp builds the form and kept for the whole case.
  AppDataRedirect appData_;
  TMainForm* form_ = nullptr;
  std::unique_ptr<TComponent::TWeakRef> ref_;
};

TEST_F(MainWindow, FrameBoundsColoursAndTexts) {
  TMainForm& f = *form_;
  EXPECT_EQ(MainForm, form_);
  EXPECT_EQ(f.Width(), 900);
  EXPECT_EQ(f.Height(), 700);
  EXPECT_EQ(f.Constraints.MinWidth, 900);
  EXPECT_EQ(f.Constraints.MinHeight, 700);
  EXPECT_EQ(f.Color(), 0xC58332u);
  EXPECT_EQ(f.Font().Name(), L"Arial");

  ExpectBounds(f.Product_Logo_Image, 6, 6, 265, 59);
  EXPECT_TRUE(f.Product_Logo_Image->Stretch());
  ExpectBounds(f.Version_Lab, 61, 50, 140, 18);
  EXPECT_EQ(f.Version_Lab->Caption(), L"Ver (Pro) : 1.00.16");
  EXPECT_EQ(f.Version_Lab->Font().Color(), WHITE);
  EXPECT_EQ(f.Version_Lab->Font().Height(), 14);
  ExpectBounds(f.Main_Close_Image, 854, 15, 31, 31);
  ExpectBounds(f.Main_Minimize_Image, 813, 15, 31, 31);
  ExpectBounds(f.Main_Options_Image, 772, 15, 31, 31);
  ExpectBounds(f.Main_Help_Image, 731, 15, 31, 31);
  for (TImage* i : {f.Main_Close_Image, f.Main_Minimize_Image, f.Main_Options_Image, f.Main_Help_Image}) {
    EXPECT_EQ(i->Cursor(), crHandPoint);
    EXPECT_TRUE(i->Visible());
  }
  ExpectBounds(f.Main_Resize_Image, 874, 674, 26, 26);

  // The schedule button panel starts as the selected navigation entry, hence SELECTED rather than
  // WHITE.
  ExpectBounds(f.BackupPlans_Schedule_Panel, 15, 65, 260, 70);
  EXPECT_EQ(f.BackupPlans_Schedule_Panel->Color(), SELECTED);
  ExpectBounds(f.ComputerName_Label, 0, 0, 260, 20);
  EXPECT_EQ(f.ComputerName_Label->Color(), 0xDEB685u);
  EXPECT_EQ(f.ComputerName_Label->Alignment(), taCenter);
  EXPECT_EQ(f.ComputerName_Label->Layout(), tlCenter);
  EXPECT_FALSE(f.ComputerName_Label->Caption().empty());
  ExpectBounds(f.Schedule_Info_Image, 5, 24, 33, 41);
  ExpectBounds(f.CurrentAction_Name_Label, 48, 20, 202, 18);
  EXPECT_EQ(f.CurrentAction_Name_Label->Caption(), L"");
  ExpectBounds(f.BackingUp_FilePath_Label, 48, 38, 202, 18);
  // The progress background and bar share one place; the bar starts with width 0 and both stay
  // hidden until something shows them.
  ExpectBounds(f.BackingUp_Progress_BK_Label, 48, 59, 202, 5);
  EXPECT_FALSE(f.BackingUp_Progress_BK_Label->Visible());
  EXPECT_EQ(f.BackingUp_Progress_BK_Label->Color(), 0xC0C0C0u);
  ExpectBounds(f.BackingUp_Progress_Bar_Label, 48, 59, 0, 5);
  EXPECT_FALSE(f.BackingUp_Progress_Bar_Label->Visible());
  ExpectBounds(f.BackupPlans_Schedule_Btn_Label, 0, 0, 260, 70);
  EXPECT_EQ(f.BackupPlans_Schedule_Btn_Label->Cursor(), crHandPoint);
  // The click area is in front of everything else of the panel.
  EXPECT_EQ(f.BackupPlans_Schedule_Btn_Label->ZIndex(), f.BackupPlans_Schedule_Panel->ControlCount() - 1);

  ExpectBounds(f.Devices_ScrollBox, 15, 140, 260, 545);
  EXPECT_EQ(f.Devices_ScrollBox->Color(), WHITE);
  ExpectBounds(f.Device_00.Panel, 0, 0, 260, 85);
  ExpectBounds(f.Device_Add_Mobile_Panel, 0, 0, 260, 87);
  // The no-device panel spans the device column and the workbench (15 + 870 = 885, the workbench's
  // right edge 290 + 595), and as the last control it is drawn above both.
  ExpectBounds(f.NoDevice_Panel, 15, 65, 870, 620);
  EXPECT_TRUE(f.NoDevice_Panel->Visible());
  EXPECT_EQ(f.NoDevice_Panel->ZIndex(), f.ControlCount() - 1);
  ExpectBounds(f.NoDevice_Image, 295, 155, 280, 201);
  ExpectBounds(f.NoDevice_Label, 174, 376, 522, 90);
  ExpectBounds(f.Workbench_Panel, 290, 65, 595, 620);
  EXPECT_FALSE(f.Workbench_Panel->Visible());
  EXPECT_EQ(f.Workbench_Panel->Color(), WHITE);
  // Every work page fills the whole workbench area, so only visibility decides which one is seen.
  for (TPanel* p : f.WorkPages()) ExpectBounds(p, 0, 0, 595, 620);
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
  EXPECT_EQ(VisiblePages(), 1);
}

// Each picture is loaded by its id at the size of its image's bounds in the frame check, and
// Stretch is on for all of them.
TEST_F(MainWindow, FormPicturesAreLoadedAtTheirSizes) {
  struct CASE {
    TImage* Image;
    int Id, Width, Height;
  };
  TMainForm& f = *form_;
  const CASE cases[] = {
      {f.Product_Logo_Image, FORM_PICTURE_LOGO, 265, 59},
      {f.Main_Close_Image, FORM_PICTURE_CLOSE, 31, 31},
      {f.Main_Minimize_Image, FORM_PICTURE_MINIMIZE, 31, 31},
      {f.Main_Options_Image, FORM_PICTURE_OPTIONS, 31, 31},
      {f.Main_Help_Image, FORM_PICTURE_HELP, 31, 31},
      {f.Schedule_Info_Image, FORM_PICTURE_SCHEDULE, 33, 41},
      {f.Main_Resize_Image, FORM_PICTURE_RESIZE, 26, 26},
      {f.NoDevice_Image, FORM_PICTURE_NO_DEVICE, 280, 201},
      {f.Device_00.Info_Image, 22002, 61, 61},
      {f.Device_00.Action1_Image, 22004, 31, 31},
      {f.Device_00.Action2_Image, 22005, 31, 31},
      {f.Add_Mobile_Image, 23001, 61, 61},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(c.Image->PictureId(), c.Id);
    EXPECT_EQ(c.Image->Picture().Width(), c.Width) << c.Id;
    EXPECT_EQ(c.Image->Picture().Height(), c.Height) << c.Id;
    EXPECT_TRUE(c.Image->Stretch()) << c.Id;
  }
}

TEST_F(MainWindow, StateMembersStartWithTheirFirstValues) {
  TMainForm& f = *form_;
  // Thirteen theme colours. Some match colours seen elsewhere: entry 0 is the form colour, entry 1
  // the computer name label, entry 2 the progress background and entry 3 SELECTED.
  const TColor theme[13] = {0xC58332, 0xDEB685, 0xC0C0C0, 0xF5F1DE, 0x1EC390, 0x01C5F5, 0x808080,
                            0xE6E6E6, 0xD3961E, 0xEFDAC5, 0x00F0FF, 0xFFECDF, 0xFFF9F4};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(f.Theme_Colors[i], theme[i]) << i;
  EXPECT_EQ(f.Run.Idle_Flag, 1);
  EXPECT_EQ(f.Run.Pause_Flag, 0);
  EXPECT_EQ(f.Run.Stop_Flag, 0);
  EXPECT_EQ(f.Phone_Run.Mobile_Pause_Flag, 0);
  EXPECT_EQ(f.Phone_Run.Mobile_Stop_Flag, 0);
  EXPECT_EQ(f.Run.RealTime_Stop_Flag, 0);
  EXPECT_EQ(f.Run.RealTime_Ready, 1);
  EXPECT_EQ(f.Run.RealTime_Enabled, 1);
  EXPECT_EQ(f.Run.Schedule_Enabled, 1);
  EXPECT_EQ(f.First_Activation, 1);
  EXPECT_EQ(f.Run.Pack_Backups, 0);
  EXPECT_EQ(f.Run.Hide_Store_Folders, 0);
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, -1);
  EXPECT_EQ(f.Selected_Schedule_Index, -1);
  EXPECT_EQ(f.Selected_Plan_Index, -1);
  EXPECT_EQ(f.AddPlan_Mode, 0);
  // Starting selections are -1, meaning nothing is selected yet; Selected_Device_Index goes back
  // to -1 after a device refresh.
  EXPECT_EQ(f.Font_Charset, 1);
  EXPECT_EQ(f.Lan_Discovery_Option, 1);
  EXPECT_EQ(f.Local_Drive_Roots.Count, 0u);
  EXPECT_EQ(f.Shell_Notify_Id, 0u);
  // The flags are the engine's: one copy, seen through both names.
  f.Run.Stop_Flag = 1;
  EXPECT_EQ(f.Engine_Host.State().Stop_Flag, 1);
  f.Engine_Host.State().Idle_Flag = 0;
  EXPECT_EQ(f.Run.Idle_Flag, 0);
  // Text lookups also go through the engine host, using the language table loaded at construction.
  EXPECT_EQ(f.Engine_Host.LangText(20004), L"OK");
}

// The count of AllTimers must match the fifteen listed here, so a timer added without an entry
// fails at once. Every timer starts off; FormCreate and FormActivate turn some on.
TEST_F(MainWindow, EveryTimerHasItsIntervalAndIsOff) {
  struct CASE {
    TTimer* Timer;
    const wchar_t* Name;
    unsigned Interval;
  };
  TMainForm& f = *form_;
  const CASE cases[] = {
      {f.Schedule_Timer, L"Schedule_Timer", 2000},
      {f.RealTimeBackup_Timer, L"RealTimeBackup_Timer", 1000},
      {f.WinMsg_DeviceArrival_Timer, L"WinMsg_DeviceArrival_Timer", 1000},
      {f.Renew_RealTimeMonitor_Timer, L"Renew_RealTimeMonitor_Timer", 1000},
      {f.Restore_Page->Restore_Timer, L"Restore_Timer", 1000},
      {f.DiskInfo_Page->DiskInfo_Timer, L"DiskInfo_Timer", 100},
      {f.Lan_Heartbeat_Timer, L"Lan_Heartbeat_Timer", 5000},
      {f.PhoneSearch_Page->Lan_Search_Mobile_Timer, L"Lan_Search_Mobile_Timer", 300},
      {f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer, L"Lan_Search_Mobile_Interval_Timer", 1000},
      {f.PhoneSearch_Page->Lan_Searched_Mobile_UpdateUI_Timer, L"Lan_Searched_Mobile_UpdateUI_Timer", 1000},
      {f.Lan_Paired_Mobile_UpdateUI_Timer, L"Lan_Paired_Mobile_UpdateUI_Timer", 1000},
      {f.PhoneSearch_Page->Lan_Cancel_PairMobile_Timer, L"Lan_Cancel_PairMobile_Timer", 200},
      {f.Lan_Get_MobileCharging_Timer, L"Lan_Get_MobileCharging_Timer", 1000},
      {f.Network_Progress_Timer, L"Network_Progress_Timer", 300},
      {f.Lan_Start_Mobile_Backup_Timer, L"Lan_Start_Mobile_Backup_Timer", 1000},
  };
  ASSERT_EQ(f.AllTimers().size(), 15u);
  for (const CASE& c : cases) {
    ASSERT_NE(c.Timer, nullptr);
    EXPECT_EQ(c.Timer->Name(), c.Name);
    // The wide name is narrowed by copying each wchar_t into a char, which reads correctly only
    // for ASCII names like these.
    EXPECT_EQ(c.Timer->Interval(), c.Interval) << std::string(c.Timer->Name().begin(), c.Timer->Name().end());
    EXPECT_FALSE(c.Timer->Enabled()) << std::string(c.Timer->Name().begin(), c.Timer->Name().end());
  }
}

// The tray menu holds only the exit item, and the tray icon stays hidden until FormCreate.
TEST_F(MainWindow, TrayIconAndItsMenu) {
  TMainForm& f = *form_;
  ASSERT_EQ(f.TrayIcon_PopupMenu->Count(), 1);
  EXPECT_EQ(f.TrayIcon_PopupMenu->Items(0), f.Tray_Exit_MenuItem);
  EXPECT_EQ(f.TrayIcon->PopupMenu(), f.TrayIcon_PopupMenu);
  EXPECT_FALSE(f.TrayIcon->Visible());  // FormCreate shows it
}

// The first ApplyLanguageTexts uses the language picked at construction; with nothing saved that
// is the user's default language id, which the assert checks. English (1033) is then loaded
// explicitly so the expected captions do not depend on the machine.
TEST_F(MainWindow, LanguageSwitchReappliesEveryFrameText) {
  TMainForm& f = *form_;
  // A 2048 MiB drive with 1536 MiB free, so the free-space caption is FormatSizeText(1536 MiB)
  // followed by the language's word for free.
  f.External_Storage_List.push_back(MakeDrive(7, 'E', 2048ull << 20, 1536ull << 20));
  f.ApplyLanguageTexts();
  struct EXPECTED {
    TLabel* Label;
    const wchar_t* English;
    const wchar_t* German;
  };
  const EXPECTED texts[] = {
      {f.BackingUp_FilePath_Label, L"Schedule List", L"Zeitplan"},
      {f.NoDevice_Label, L"No device were found. Make sure the device is connected.",
       L"Kein Ger\u00e4t gefunden. Vergewissern Sie sich, dass das Ger\u00e4t verbunden ist."},
      {f.Add_Mobile_Label, L"Add a mobile", L"Mobilger\u00e4t hinzuf\u00fcgen"},
      {f.Device_00.Action1_Name_Label, L"Backup Plan", L"Sicherungsplan"},
      {f.Device_00.Action2_Name_Label, L"Restore files", L"Dateien wiederherstellen"},
  };
  ASSERT_EQ(f.Current_Lcid, static_cast<int>(GetUserDefaultLangID()));
  // LoadLanguageTable reports success with 0.
  ASSERT_EQ(LoadLanguageTable(&f.Lang_Text_StringList, 1033), 0u);
  f.ApplyLanguageTexts();
  for (const EXPECTED& e : texts) EXPECT_EQ(e.Label->Caption(), e.English);
  EXPECT_EQ(f.Tray_Exit_MenuItem->Caption(), L"Quit Backup Brelt");
  // Device_00 is the template item and shows the first listed drive.
  EXPECT_EQ(f.Device_00.Info_FreeSpace_Label->Caption(), FormatSizeText(1536ull << 20) + L" free");

  // 1031 is German. Reloading the table and reapplying must replace every caption, including the
  // free-space suffix.
  f.Current_Lcid = 1031;
  ASSERT_EQ(LoadLanguageTable(&f.Lang_Text_StringList, f.Current_Lcid), 0u);
  f.ApplyLanguageTexts();
  for (const EXPECTED& e : texts) EXPECT_EQ(e.Label->Caption(), e.German);
  EXPECT_EQ(f.Tray_Exit_MenuItem->Caption(), L"Backup Brelt beenden");
  EXPECT_EQ(f.Device_00.Info_FreeSpace_Label->Caption(), FormatSizeText(1536ull << 20) + L" frei");
}

TEST_F(MainWindow, LanguageTextsSkipDevicesWithoutAnItem) {
  TMainForm& f = *form_;
  // Three devices but no run-time items: only the template gets texts and
  // nothing reads past the end of the item list.
  for (DWORD i = 0; i < 3; ++i)
    f.External_Storage_List.push_back(MakeDrive(i + 1, static_cast<char>('E' + i), 100, 50));
  f.Device_00.Action1_Name_Label->SetCaption(L"");
  f.ApplyLanguageTexts();
  EXPECT_FALSE(f.Device_00.Action1_Name_Label->Caption().empty());
  // ApplyLanguageTexts never creates run-time device items; only RebuildDevicePanels does.
  EXPECT_TRUE(f.Device_Panels_List.empty());
}

// SaveLanguage reports success with 1, and a form constructed afterwards picks the saved language
// up.
TEST_F(MainWindow, SavedLanguageIsLoadedAtConstruction) {
  ASSERT_EQ(SaveLanguage(1031), 1);
  TMainForm* german = new TMainForm(Application);
  EXPECT_EQ(german->Current_Lcid, 1031);
  EXPECT_EQ(german->Tray_Exit_MenuItem->Caption(), L"Backup Brelt beenden");
  EXPECT_EQ(german->NoDevice_Label->Caption().substr(0, 10), L"Kein Ger\u00e4t");
  // Constructing the second form made it MainForm, so after freeing it the global points back at
  // the fixture's form.
  german->Free();
  MainForm = form_;
}

// One drive and a rebuild show the workbench with the template item. Each step then clicks a
// button and checks that one page is shown and that only that step's button, or the schedule panel
// for a null entry, carries SELECTED.
TEST_F(MainWindow, NavigationShowsExactlyOnePage) {
  TMainForm& f = *form_;
  f.External_Storage_List.push_back(MakeDrive(7, 'E', 1000, 500));
  f.RebuildDevicePanels();
  EXPECT_FALSE(f.NoDevice_Panel->Visible());
  EXPECT_TRUE(f.Workbench_Panel->Visible());
  EXPECT_TRUE(f.Device_00.Panel->Visible());

  struct STEP {
    TLabel* Click;
    TPanel* Page;
    TLabel* SelectedButton;  // null: the schedule panel is selected
  };
  const STEP steps[] = {
      {f.Device_00.Action1_Btn_Label, f.Action_BackupPlans_Panel, f.Device_00.Action1_BK_Label},
      {f.Device_00.Action2_Btn_Label, f.Action_Restore_Panel, f.Device_00.Action2_BK_Label},
      {f.Device_00.Info_Btn_Label, f.Action_DiskInfo_Panel, f.Device_00.Info_BK_Label},
      {f.BackupPlans_Schedule_Btn_Label, f.Schedule_Events_Panel, nullptr},
  };
  for (const STEP& s : steps) {
    s.Click->Click();
    EXPECT_EQ(VisiblePages(), 1) << std::string(s.Click->Name().begin(), s.Click->Name().end());
    EXPECT_TRUE(s.Page->Visible());
    EXPECT_EQ(f.BackupPlans_Schedule_Panel->Color(), s.SelectedButton ? WHITE : SELECTED);
    for (TLabel* b : {f.Device_00.Info_BK_Label, f.Device_00.Action1_BK_Label, f.Device_00.Action2_BK_Label,
                      f.Add_Mobile_BK_Label}) {
      EXPECT_EQ(b->Color(), b == s.SelectedButton ? SELECTED : WHITE)
          << std::string(b->Name().begin(), b->Name().end());
    }
    // Selecting any device button selects device 0, the only device listed.
    if (s.SelectedButton) {
      EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 0);
    }
  }
}

// While Idle_Flag is 0 (a run under way) clicks change neither the page, the selection nor the
// colours. Once idle, a click works again, and a later click made during a run leaves the restore
// page in place.
TEST_F(MainWindow, NavigationDoesNothingDuringARun) {
  TMainForm& f = *form_;
  f.External_Storage_List.push_back(MakeDrive(7, 'E', 1000, 500));
  f.RebuildDevicePanels();
  f.Run.Idle_Flag = 0;
  f.Device_00.Action2_Btn_Label->Click();
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
  EXPECT_FALSE(f.Action_Restore_Panel->Visible());
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, -1);
  EXPECT_EQ(f.BackupPlans_Schedule_Panel->Color(), SELECTED);
  f.Run.Idle_Flag = 1;
  f.Device_00.Action2_Btn_Label->Click();
  EXPECT_TRUE(f.Action_Restore_Panel->Visible());
  f.Run.Idle_Flag = 0;
  f.BackupPlans_Schedule_Btn_Label->Click();
  EXPECT_TRUE(f.Action_Restore_Panel->Visible());
  EXPECT_EQ(VisiblePages(), 1);
}

// With no device listed, Info still selects index 0 and marks its button, but hides every work
// page.
TEST_F(MainWindow, InfoOfAnEmptyListHidesThePagesAndShowsNone) {
  TMainForm& f = *form_;
  f.Device_00.Info_Btn_Label->Click();
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 0);
  EXPECT_EQ(VisiblePages(), 0);
  EXPECT_EQ(f.Device_00.Info_BK_Label->Color(), SELECTED);
}

TEST_F(MainWindow, RebuildWithoutDevicesShowsTheNoDevicePanel) {
  TMainForm& f = *form_;
  f.External_Storage_List.push_back(MakeDrive(7, 'E', 1000, 500));
  f.RebuildDevicePanels();
  ASSERT_FALSE(f.NoDevice_Panel->Visible());
  // The list holds raw pointers, so the item is deleted before clear().
  delete f.External_Storage_List.back();
  f.External_Storage_List.clear();
  f.RebuildDevicePanels();
  EXPECT_TRUE(f.NoDevice_Panel->Visible());
  EXPECT_FALSE(f.Workbench_Panel->Visible());
  EXPECT_FALSE(f.Device_00.Panel->Visible());
  // With the template hidden, the add-mobile item moves up into its slot.
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), f.Device_00.Panel->Top());
}

// Judging by the results: the item for devInst 2 is kept as the same object with the scanned free
// space (10), devInst 1 is dropped, devInst 3 is appended, scanned is emptied, and true reports
// the change. Merging the same set again returns false.
TEST_F(MainWindow, DeviceMergeKeepsKnownDrivesAndFreesGoneOnes) {
  TMainForm& f = *form_;
  EXTERNAL_STORAGE_LIST devices{MakeDrive(1, 'E', 100, 50), MakeDrive(2, 'F', 100, 50)};
  EXTERNAL_STORAGE_LIST scanned{MakeDrive(2, 'F', 100, 10), MakeDrive(3, 'G', 100, 50)};
  EXTERNAL_STORAGE_INFO_LISTITEM* kept = devices[1];
  EXPECT_TRUE(f.MergeDeviceList(devices, scanned, true));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0], kept);
  EXPECT_EQ(devices[0]->FreeBytes[0], 10u);
  EXPECT_EQ(devices[1]->Letters[0], 'G');
  EXPECT_TRUE(scanned.empty());
  EXTERNAL_STORAGE_LIST same{MakeDrive(2, 'F', 100, 10), MakeDrive(3, 'G', 100, 50)};
  EXPECT_FALSE(f.MergeDeviceList(devices, same, false));
  for (auto* d : devices) delete d;
}

// A drive identified by the same UsbDevInst keeps its position and object even though the scan
// lists it second and with a new letter. A letter change alone makes the merge return false.
TEST_F(MainWindow, DriveWhoseLettersChangeKeepsItsPlaceInTheColumn) {
  TMainForm& f = *form_;
  f.External_Storage_List = {MakeDrive(1, 'E', 100, 50), MakeDrive(2, 'F', 100, 50)};
  EXTERNAL_STORAGE_INFO_LISTITEM* first = f.External_Storage_List[0];
  // The first drive comes back as G: (another volume was mounted before it).
  EXTERNAL_STORAGE_LIST scanned{MakeDrive(2, 'F', 100, 50), MakeDrive(1, 'G', 100, 40)};
  EXPECT_FALSE(f.MergeDeviceList(f.External_Storage_List, scanned, true));
  ASSERT_EQ(f.External_Storage_List.size(), 2u);
  EXPECT_EQ(f.External_Storage_List[0], first);
  EXPECT_EQ(f.External_Storage_List[0]->UsbDevInst, 1u);
  EXPECT_EQ(f.External_Storage_List[0]->LettersText, L"G:");
  EXPECT_EQ(f.External_Storage_List[1]->UsbDevInst, 2u);
  // The template shows the first drive (G:); Device_Panels_List holds one item for each further
  // drive, here F:.
  f.RebuildDevicePanels();
  EXPECT_EQ(f.Device_00.Info_PartitionsStr_Label->Caption(), L"G:");
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  EXPECT_EQ(f.Device_Panels_List[0]->Info_PartitionsStr_Label->Caption(), L"F:");
}

// The shown name is the manufacturer, a space and the product. Too long for one line, it ends in
// an ellipsis on the template and on the run-time item alike, without wrapping.
TEST_F(MainWindow, LongDeviceNameEndsInAnEllipsisOnEveryItem) {
  TMainForm& f = *form_;
  for (DWORD i = 0; i < 2; ++i) {
    EXTERNAL_STORAGE_INFO_LISTITEM* drive = MakeDrive(i + 1, static_cast<char>('E' + i), 100, 50);
    drive->Manufacturer = L"Western Digital";
    drive->Product = L"My Passport Ultra for Mac 25E2";
    f.External_Storage_List.push_back(drive);
  }
  f.RebuildDevicePanels();
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  const std::wstring name = L"Western Digital My Passport Ultra for Mac 25E2";
  for (TLabel* label : {f.Device_00.Info_Name_Label, f.Device_Panels_List[0]->Info_Name_Label}) {
    EXPECT_EQ(label->Caption(), name);
    EXPECT_EQ(label->EllipsisPosition(), epEndEllipsis);
    EXPECT_FALSE(label->WordWrap());
    const std::wstring shown = label->ShownText();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...") << Narrow(shown);
    // rfind(prefix, 0) == 0 checks that the text before "..." is a prefix of the full name.
    EXPECT_EQ(name.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << Narrow(shown);
  }
  // A name that fits is shown whole.
  f.External_Storage_List[0]->Product = L"Disk";
  f.RebuildDevicePanels();
  EXPECT_EQ(f.Device_00.Info_Name_Label->ShownText(), L"Western Digital Disk");
}

// The arrival timer counts ticks only while idle. Ticks taken during a run leave the count at 0,
// six idle ticks count to 6 without refreshing, and the seventh stops the timer, clears the count
// and refreshes, which resets the selection.
TEST_F(MainWindow, DeviceArrivalRefreshesOnTheSeventhIdleTick) {
  TMainForm& f = *form_;
  f.StartDeviceArrivalTimer();
  EXPECT_TRUE(f.WinMsg_DeviceArrival_Timer->Enabled());
  f.Run.Idle_Flag = 0;
  for (int i = 0; i < 10; ++i) f.DeviceArrivalStep();
  EXPECT_EQ(f.DeviceArrival_Tick_Count, 0);  // no counting during a run
  f.Run.Idle_Flag = 1;
  f.Plan_Runner.Selected_Device_Index = 3;
  for (int i = 0; i < 6; ++i) f.DeviceArrivalStep();
  EXPECT_EQ(f.DeviceArrival_Tick_Count, 6);
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 3);
  f.DeviceArrivalStep();
  EXPECT_FALSE(f.WinMsg_DeviceArrival_Timer->Enabled());
  EXPECT_EQ(f.DeviceArrival_Tick_Count, 0);
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, -1);  // RefreshAll ran
}

// The help page is looked for as Help\<language folder>\help.html beside the program. German
// (1031) falls back to ENG until a DEU page exists.
TEST_F(MainWindow, HelpPageIsBesideTheProgramWithTheEnglishFallback) {
  TMainForm& f = *form_;
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring folder = GetParentFolder(module);
  f.Current_Lcid = 1031;
  EXPECT_EQ(f.GetHelpPagePath(), folder + L"\\Help\\ENG\\help.html");  // no German page
  std::wstring german = folder + L"\\Help\\DEU\\help.html";
  CreateFolderChain(folder + L"\\Help\\DEU");
  ASSERT_TRUE(WriteTestFile(german, "<html></html>"));
  EXPECT_EQ(f.GetHelpPagePath(), german);
  // The Help tree is removed so the next case finds no help folder beside the program.
  DeleteTreeForTests(folder + L"\\Help");
}

// With no page present, clicking Help shows one message box, which BoxAnswerer captures instead of
// showing.
TEST_F(MainWindow, HelpPageThatTheShellCannotOpenIsReported) {
  TMainForm& f = *form_;
  // No help folder beside the test program: the shell finds no page to open.
  ASSERT_FALSE(PathExists(GetParentFolder(GetParentFolder(f.GetHelpPagePath()))));
  BoxAnswerer ok(false);
  f.Main_Help_Image->Click();
  ASSERT_EQ(ok.Texts.size(), 1u);
  // The box names the page it could not open, the system's reason and the
  // folder it looked in.
  const std::wstring page = f.GetHelpPagePath();
  const size_t slash = page.find_last_of(L'\\');
  // For a path ending in \Help\ENG\help.html the text is "help.html", CRLF, the system text for
  // ERROR_PATH_NOT_FOUND, CRLF, then the folder path with its trailing backslash.
  EXPECT_EQ(ok.Texts[0], page.substr(slash + 1) + L"\r\n" + GetSystemErrorText(ERROR_PATH_NOT_FOUND) + L"\r\n" +
                             page.substr(0, slash + 1));
}

TEST_F(MainWindow, SystemIconListIsAskedOfTheSystemDrive) {
  TMainForm& f = *form_;
  wchar_t system[MAX_PATH] = {};
  // More than 3 characters means a folder below the root; its first three characters, such as
  // "C:\", form the system drive root.
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 3u);
  EXPECT_EQ(GetSystemDriveRoot(), std::wstring(system, 3));
  EXPECT_TRUE(IsDriveRoot(GetSystemDriveRoot()));
  EXPECT_TRUE(f.SystemIcon_ImageList->ShareImages());
  // A system drive other than C: gives the same system list.
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  TImageList list(nullptr);
  EXPECT_TRUE(FillSystemIconListOf(&list, drive.Root()));
  EXPECT_TRUE(list.ShareImages());
  EXPECT_EQ(list.Handle(), f.SystemIcon_ImageList->Handle());
  TImageList none(nullptr);
  // An empty root fills nothing and leaves ShareImages off.
  EXPECT_FALSE(FillSystemIconListOf(&none, std::wstring()));
  EXPECT_FALSE(none.ShareImages());
}

// Each of the 4000 iterations reports a new file name and new done bytes. Every caption change
// therefore means a report reached the window, and the number of changes must not exceed the
// intervals elapsed plus one.
TEST_F(MainWindow, RunReportsReachTheWindowAtMostOnceAnInterval) {
  TMainForm& f = *form_;
  clEngineHost& host = f.Engine_Host;
  int files = 0;
  int progress = 0;
  std::wstring file = f.BackingUp_FilePath_Label->Caption();
  std::wstring percent = f.Schedule_Page->Processing_Event_PercentValue_Label->Caption();
  f.Run.Run_Total_Bytes = 4000;
  const DWORD start = GetTickCount();
  for (int i = 0; i < 4000; ++i) {
    host.ShowRunFile(L"C:\\Data\\f" + std::to_wstring(i));
    f.Run.Run_Done_Bytes = 4000 - static_cast<ULONGLONG>(i);  // the first report shows 100
    host.UpdateRunProgress();
    if (f.BackingUp_FilePath_Label->Caption() != file) ++files;
    if (f.Schedule_Page->Processing_Event_PercentValue_Label->Caption() != percent) ++progress;
    file = f.BackingUp_FilePath_Label->Caption();
    percent = f.Schedule_Page->Processing_Event_PercentValue_Label->Caption();
  }
  // Integer division rounds down, and +1 allows the report shown at once. For example, 250 ms
  // elapsed with a 100 ms interval allows 2 + 1 = 3 changes.
  const DWORD intervals = (GetTickCount() - start) / RUN_REPORT_INTERVAL_MS + 1;
  EXPECT_GE(files, 1);  // the first report of a run is shown at once
  EXPECT_LE(static_cast<DWORD>(files), intervals);
  EXPECT_GE(progress, 1);
  EXPECT_LE(static_cast<DWORD>(progress), intervals);
}

// During a run the Options click does nothing, so no language settings file is written.
TEST_F(MainWindow, OptionsDoNothingDuringARun) {
  TMainForm& f = *form_;
  f.Run.Idle_Flag = 0;
  f.Main_Options_Image->Click();
  EXPECT_FALSE(PathExists(GetLangSetIniPath(false)));
}

TEST_F(MainWindow, FormCreateDropsLeftoverQueuesAndShowsTheTrayIcon) {
  TMainForm& f = *form_;
  // Leftover queue files are written before CreateForm; the form's creation must delete both.
  const std::wstring queues[] = {GetMobilePlanQueuePath(true), GetRestoreQueuePath(true)};
  for (const std::wstring& q : queues) ASSERT_TRUE(WriteTestFile(q, "00000000000000001\r\n"));
  Application->CreateForm(form_);
  for (const std::wstring& q : queues) EXPECT_FALSE(PathExists(q));
  EXPECT_TRUE(f.TrayIcon->Visible());
  EXPECT_EQ(f.TrayIcon->Hint(), Application->Title());
  EXPECT_TRUE(f.Lan_Heartbeat_Timer->Enabled());
  // The first phone search counts its three ticks.
  EXPECT_TRUE(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled());
  for (TTimer* t : f.AllTimers()) {
    if (t != f.Lan_Heartbeat_Timer && t != f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer) {
      EXPECT_FALSE(t->Enabled());
    }
  }
  // No external drive under Wine without the proxy driver.
  EXPECT_TRUE(f.External_Storage_List.empty());
  EXPECT_TRUE(f.NoDevice_Panel->Visible());
  // The icon shown by FormCreate is hidden before TearDown frees the form.
  f.TrayIcon->SetVisible(false);
}

// With First_Activation at 0 an activation only turns on the schedule and real-time timers: the
// disk info timer stays off and no hidden marker folder is created.
TEST_F(MainWindow, LaterActivationsOnlyTurnTheRunTimersOn) {
  TMainForm& f = *form_;
  f.First_Activation = 0;
  f.FormActivate(nullptr);
  EXPECT_TRUE(f.Schedule_Timer->Enabled());
  EXPECT_TRUE(f.RealTimeBackup_Timer->Enabled());
  EXPECT_FALSE(f.DiskInfo_Page->DiskInfo_Timer->Enabled());
  EXPECT_FALSE(PathExists(GetHiddenMarkerFolder(false)));
}

TEST_F(MainWindow, InternetProbeOnLoopback) {
  TMainForm& f = *form_;
  f.StartNetworkServices();  // sockets; the HTTP server part may be absent
  // A loopback listener on a port picked by the system (sin_port is 0 after zeroing); getsockname
  // reads the port back.
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int length = sizeof(address);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const unsigned short port = ntohs(address.sin_port);
  // While the listener is open the host counts as reachable; once the socket is closed, the same
  // port counts as unreachable.
  EXPECT_FALSE(f.IsHostUnreachable(port, "127.0.0.1"));
  closesocket(listener);
  EXPECT_TRUE(f.IsHostUnreachable(port, "127.0.0.1"));  // nobody listens any more
  EXPECT_TRUE(f.IsHostUnreachable(port, nullptr));      // 0.0.0.0
  f.StopNetworkServices();
}

// Quitting while a run pumps messages inside a handler: the stop flags are
// set and the loop is told to end, but the form and its lists stay alive
// until the outermost handler returns.
TEST_F(MainWindow, QuitDuringANestedRunStopsItAndKeepsTheFormAlive) {
  TMainForm& f = *form_;
  // CreateForm runs FormCreate, so the tray icon and its exit item are live; with First_Activation
  // at 0, activation skips the first-activation work.
  Application->CreateForm(form_);
  f.First_Activation = 0;
  TTimer quit(nullptr);
  quit.SetInterval(50);
  quit.OnTimer = [&](TObject*) {
    // Each timer disables itself before doing work that pumps messages, so it cannot fire again
    // from inside its own nested pump.
    quit.SetEnabled(false);
    f.Tray_Exit_MenuItem->Click();
  };
  quit.SetEnabled(true);
  bool formAliveAtEnd = false;
  int pumps = 0;
  TTimer run(nullptr);
  run.SetInterval(10);
  run.OnTimer = [&](TObject*) {
    run.SetEnabled(false);
    f.Run.Idle_Flag = 0;
    // The 2000-pump cap bounds the loop if Quit never sets Stop_Flag; the later check that pumps
    // stayed below it shows the stop flag ended the loop.
    while (!f.Run.Stop_Flag && pumps < 2000) {  // the engine's loop: pump, check
      f.Engine_Host.PumpMessages();
      Sleep(5);
      ++pumps;
    }
    // Read just before the handler returns: the form must still be alive, with its plan list and
    // language table still usable, even though quitting was requested inside this pump.
    formAliveAtEnd = ref_->Alive() && f.Schedule_Table.Backup_Plans_List.empty() && f.Lang_Text_StringList.Count() > 0;
    f.Run.Idle_Flag = 1;
  };
  run.SetEnabled(true);
  DWORD start = GetTickCount();
  while (!Application->Terminated() && GetTickCount() - start < 10000) Application->HandleMessage();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(formAliveAtEnd);
  EXPECT_LT(pumps, 2000);
  EXPECT_EQ(f.Run.Stop_Flag, 1);
  EXPECT_EQ(f.Phone_Run.Mobile_Stop_Flag, 1);
  EXPECT_FALSE(f.TrayIcon->Visible());
  EXPECT_TRUE(ref_->Alive());
}

}  // namespace
