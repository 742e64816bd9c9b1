// The device column over simulated machines: one and two drives, a drive
// that goes away while its page is shown, no drive at all, a paired phone
// beside a drive, and items made while a run is under way.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Formtestutil.h"

namespace {

// Background colours the tests expect on an item's rows: the selected one, an unselected one, and
// the rows of an item built while a run is under way.
const TColor SELECTED = 0xF5F1DE;
const TColor WHITE = 0xFFFFFF;
const TColor GREYED = 0xE6E6E6;

// Each test builds a simulated machine and one main form over it. TearDown frees the form before
// it counts open device handles, so handles the form still holds are closed by then. A test that
// frees the form itself must set form_ to null.
class DeviceColumn : public ::testing::Test {
 protected:
  // Runs once for the suite, while TearDown resets the application after each test.
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    // The simulated world is installed before any machine is built or form created, so every
    // device query made during the test reaches it.
    world_.Install();
    SetWin10PlatformForTest();
  }
  void TearDown() override {
    if (form_) {
      FreeMainFormForTest(form_);
    }
    SetProxyOpenHooks(nullptr, nullptr);
    // Runs after the form is freed and the proxy open hooks are cleared, so any handle still
    // counted here was leaked rather than merely held.
    EXPECT_EQ(0u, world_.OpenHandleCount()) << "device handles left open";
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }

  // Builds the machine from the preset, then creates the form and lets RefreshAll fill the storage
  // list and the column. The fixture owns form_ and frees it in TearDown.
  TMainForm& Start(const SIM_PRESET& preset) {
    machine_ = BuildSimMachine(world_, preset);
    form_ = new TMainForm(Application);
    form_->RefreshAll();
    return *form_;
  }

  AppDataRedirect appData_;
  SimDeviceWorld world_;
  SIM_MACHINE machine_;
  TMainForm* form_ = nullptr;
};

// The default preset gives one drive. Its item is the template Device_00, filled in place, so no
// run-time item is made and Device_Panels_List stays empty.
TEST_F(DeviceColumn, OneDriveWithTwoPartitionsFillsTheTemplateItem) {
  TMainForm& f = Start(SIM_PRESET());
  ASSERT_EQ(f.External_Storage_List.size(), 1u);
  EXPECT_FALSE(f.NoDevice_Panel->Visible());
  EXPECT_TRUE(f.Workbench_Panel->Visible());
  EXPECT_TRUE(f.Device_00.Panel->Visible());
  EXPECT_TRUE(f.Device_Panels_List.empty());
  EXPECT_EQ(f.Device_00.Panel->Height(), 169);
  EXPECT_EQ(f.Device_00.BK_Label->Height(), 164);
  EXPECT_TRUE(f.Device_00.Action1_BK_Label->Visible());
  EXPECT_TRUE(f.Device_00.Action1_Btn_Label->Visible());
  EXPECT_EQ(f.Device_00.Info_Image->PictureId(), 22002);
  EXPECT_EQ(f.Device_00.Info_Name_Label->Caption(), L"Seagate Expansion HDD");
  // E: 1000 GB with 600 free, G: 1000 GB with 250 free (decimal sizes).
  EXPECT_EQ(f.Device_00.Info_Capacity_Label->Caption(), L" 1862.6 GB ");
  EXPECT_EQ(f.Device_00.Info_PartitionsStr_Label->Caption(), L"E:,G:");
  EXPECT_EQ(f.Device_00.Info_Capacity_Progress_BK_Label->Width(), 175);
  EXPECT_EQ(f.Device_00.Info_Capacity_Progress_Bar_Label->Width(), 74);  // 850 / 2000 of 175
  // The 850,000,000,000 free bytes divided by 1024^3 give 791.6, the same binary unit that turns
  // the 2,000,000,000,000 total bytes into 1862.6.
  EXPECT_EQ(f.Device_00.Info_FreeSpace_Label->Caption(), L"791.6 GB free");
  EXPECT_EQ(f.Device_00.Action1_Name_Label->Caption(), L"Backup Plan");
  // The add-mobile panel follows directly below the last item, here the template at its height of
  // 169.
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), f.Device_00.Panel->Top() + 169);
  // The scroll range adds up the item heights (169 for a drive, 85 for a phone) on top of a fixed
  // 87.
  EXPECT_EQ(f.Devices_ScrollBox->VertScrollBar().Range(), 169 + 87);
}

// HubDisk adds a second drive. Only drives after the first get a run-time item, parented to the
// scroll box and stacked 169 below the one before it.
TEST_F(DeviceColumn, TwoDrivesGiveOneRunTimeItemThatOpensItsPages) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  TMainForm& f = Start(preset);
  ASSERT_EQ(f.External_Storage_List.size(), 2u);
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  const UI_DEVICE_PANEL_LISTITEM& item = *f.Device_Panels_List[0];
  EXPECT_EQ(item.Panel->Name(), L"DeviceIndex1Panel");
  // The hint holds the item's index in External_Storage_List as text, and the click further down
  // selects that same index.
  EXPECT_EQ(item.Panel->Hint(), L"1");
  EXPECT_EQ(item.Panel->Parent(), f.Devices_ScrollBox);
  EXPECT_EQ(item.Panel->Top(), f.Device_00.Panel->Top() + 169);
  EXPECT_EQ(item.Panel->Height(), 169);
  EXPECT_EQ(item.Panel->Width(), 260);
  EXPECT_EQ(item.Panel->Color(), 0xC58332u);
  EXPECT_EQ(item.Info_Name_Label->Caption(), L"Western Digital My Passport 25E2");
  EXPECT_EQ(item.Info_PartitionsStr_Label->Caption(), L"F:");
  EXPECT_EQ(item.Info_Image->PictureId(), 22002);
  EXPECT_EQ(item.Action1_Image->PictureId(), 22004);
  EXPECT_EQ(item.Action2_Image->PictureId(), 22005);
  EXPECT_TRUE(item.Action1_Btn_Label->Visible());
  // Every control of the item has its template counterpart's geometry.
  const std::pair<const TControl*, const TControl*> pairs[] = {
      {f.Device_00.Info_Name_Label, item.Info_Name_Label},
      {f.Device_00.Info_Capacity_Label, item.Info_Capacity_Label},
      {f.Device_00.Info_PartitionsStr_Label, item.Info_PartitionsStr_Label},
      {f.Device_00.Info_Capacity_Progress_BK_Label, item.Info_Capacity_Progress_BK_Label},
      {f.Device_00.Info_FreeSpace_Label, item.Info_FreeSpace_Label},
      {f.Device_00.Action2_Name_Label, item.Action2_Name_Label},
      {f.Device_00.Action2_Btn_Label, item.Action2_Btn_Label},
      {f.Device_00.Info_Image, item.Info_Image},
  };
  // Each run-time control must copy its template's position, size and font height. The control's
  // name goes into the failure message so a mismatch can be traced to one control.
  for (const auto& p : pairs) {
    EXPECT_EQ(p.first->Left(), p.second->Left()) << Narrow(p.second->Name());
    EXPECT_EQ(p.first->Top(), p.second->Top()) << Narrow(p.second->Name());
    EXPECT_EQ(p.first->Width(), p.second->Width()) << Narrow(p.second->Name());
    EXPECT_EQ(p.first->Height(), p.second->Height()) << Narrow(p.second->Name());
    EXPECT_EQ(p.first->Font().Height(), p.second->Font().Height()) << Narrow(p.second->Name());
  }
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), item.Panel->Top() + 169);
  EXPECT_EQ(f.Devices_ScrollBox->VertScrollBar().Range(), 169 + 169 + 87);

  // Clicking opens the backup plans page for device 1. The clicked item's row turns SELECTED and
  // the template's row goes back to WHITE.
  item.Action1_Btn_Label->Click();
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 1);
  EXPECT_TRUE(f.Action_BackupPlans_Panel->Visible());
  EXPECT_EQ(item.Action1_BK_Label->Color(), SELECTED);
  EXPECT_EQ(f.Device_00.Action1_BK_Label->Color(), WHITE);
}

TEST_F(DeviceColumn, DriveRemovedWhileItsPageIsShown) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  TMainForm& f = Start(preset);
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  // Opens the restore page for device 1, so the removal below hits the device whose page is on
  // screen.
  f.Device_Panels_List[0]->Action2_Btn_Label->Click();
  ASSERT_TRUE(f.Action_Restore_Panel->Visible());
  ASSERT_EQ(f.Plan_Runner.Selected_Device_Index, 1);

  // Volumes is keyed by drive letter. Dropping F leaves the hub disk with no volume, so the next
  // RefreshAll no longer lists it.
  world_.Volumes.erase('F');  // the hub disk's only volume is gone
  f.RefreshAll();
  ASSERT_EQ(f.External_Storage_List.size(), 1u);
  EXPECT_EQ(f.External_Storage_List[0]->LettersText, L"E:,G:");
  // The item for index 1 is destroyed, not hidden: its component can no longer be found by name.
  // The selection falls back to -1 and the schedule events page replaces the restore page.
  EXPECT_TRUE(f.Device_Panels_List.empty());
  EXPECT_EQ(f.FindComponent(L"DeviceIndex1Panel"), nullptr);
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, -1);
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
  EXPECT_FALSE(f.Action_Restore_Panel->Visible());
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), f.Device_00.Panel->Top() + 169);
  EXPECT_EQ(f.Devices_ScrollBox->VertScrollBar().Range(), 169 + 87);
}

TEST_F(DeviceColumn, NoDriveShowsTheNoDevicePanel) {
  SIM_PRESET preset;
  // With the USB disk turned off the preset has no drive at all.
  preset.Usb3Disk = false;
  TMainForm& f = Start(preset);
  EXPECT_TRUE(f.External_Storage_List.empty());
  EXPECT_TRUE(f.NoDevice_Panel->Visible());
  EXPECT_FALSE(f.Workbench_Panel->Visible());
  EXPECT_FALSE(f.Device_00.Panel->Visible());
  // The hidden template takes no room, so the add-mobile panel moves up to the template's own top.
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), f.Device_00.Panel->Top());
  EXPECT_EQ(f.NoDevice_Label->Caption(), L"No device were found. Make sure the device is connected.");
  // A phone alone is never listed.
  EXTERNAL_STORAGE_LIST empty;
  f.AddPairedPhonesToList(empty);
  EXPECT_TRUE(empty.empty());
}

// The address is stored as it arrives, without conversion. The two size texts are the phone's own
// wording, kept alongside the byte counts.
FOUND_PHONE_HOST PairedPhone() {
  FOUND_PHONE_HOST h;
  h.Name = "Pixel 7";
  h.System = "Android";
  h.Id = "a1b2c3";
  h.Text4 = "x";
  h.Paired = 1;
  h.Address = 0x0100A8C0;  // 192.168.0.1 as received
  h.TotalBytes = 128000000000ull;
  h.FreeBytes = 32000000000ull;
  h.TotalSizeText = "119.2 GB";
  h.FreeSizeText = "29.8 GB";
  return h;
}

TEST_F(DeviceColumn, PhoneEntryCarriesTheHostFields) {
  // MakePhoneStorageItem returns a heap item the caller owns; the unique_ptr frees it here.
  std::unique_ptr<EXTERNAL_STORAGE_INFO_LISTITEM> p(MakePhoneStorageItem(PairedPhone()));
  EXPECT_EQ(p->Kind, static_cast<uint32_t>(STORAGE_ITEM_PHONE));
  EXPECT_EQ(p->UsbDevInst, 0u);
  EXPECT_EQ(p->Manufacturer, L"Pixel 7");
  EXPECT_EQ(p->Product, L"");
  EXPECT_EQ(p->LettersText, L"");
  EXPECT_EQ(p->IdText, L"a1b2c3");
  // A phone has no drive letter, yet it still uses one slot, with letter and drive type 0, to
  // carry its total and free bytes.
  EXPECT_EQ(p->LetterCount, 1u);
  EXPECT_EQ(p->Letters[0], 0);
  EXPECT_EQ(p->DriveTypes[0], 0);
  EXPECT_EQ(p->TotalBytes[0], 128000000000ull);
  EXPECT_EQ(p->FreeBytes[0], 32000000000ull);
  EXPECT_EQ(p->PhoneName, "Pixel 7");
  EXPECT_EQ(p->PhoneSystem, "Android");
  EXPECT_EQ(p->PhoneId, "a1b2c3");
  EXPECT_EQ(p->PhoneText4, "x");
  EXPECT_EQ(p->Paired, 1);
  EXPECT_EQ(p->Address, 0x0100A8C0u);
  EXPECT_EQ(p->TotalSizeText, "119.2 GB");
  EXPECT_EQ(p->FreeSizeText, "29.8 GB");
}

TEST_F(DeviceColumn, PairedPhoneBesideADriveTakesAShortItem) {
  TMainForm& f = Start(SIM_PRESET());
  f.External_Storage_List.push_back(MakePhoneStorageItem(PairedPhone()));
  f.RebuildDevicePanels();
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  const UI_DEVICE_PANEL_LISTITEM& phone = *f.Device_Panels_List[0];
  EXPECT_EQ(f.Device_00.Panel->Height(), 169);
  EXPECT_EQ(phone.Panel->Name(), L"DeviceIndex1Panel");
  EXPECT_EQ(phone.Panel->Hint(), L"1");
  // A phone item is 85 tall, half of a drive's 169, and takes picture 22001 where drives take
  // 22002. Its name caption ends in a space.
  EXPECT_EQ(phone.Panel->Height(), 85);
  EXPECT_EQ(phone.Info_Image->PictureId(), 22001);
  EXPECT_EQ(phone.Info_Name_Label->Caption(), L"Pixel 7 ");
  EXPECT_EQ(phone.Info_Capacity_Label->Caption(), L"119.2 GB");
  EXPECT_EQ(phone.Info_PartitionsStr_Label->Caption(), L"");
  EXPECT_EQ(phone.Info_FreeSpace_Label->Caption(), L"29.8 GB free");
  // 175 × 32/128 is 43.75 and shows as 43: the bar width is cut down, not rounded. The drive bar's
  // 74.375 gives 74 the same way.
  EXPECT_EQ(phone.Info_Capacity_Progress_Bar_Label->Width(), 43);  // 32 / 128 of 175
  EXPECT_FALSE(phone.Action1_BK_Label->Visible());
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), phone.Panel->Top() + 85);
  EXPECT_EQ(f.Devices_ScrollBox->VertScrollBar().Range(), 169 + 85 + 87);
}

// A phone reporting its free space in a wording of its own ("14.90 GB"): the
// column shows one wording for it at first and after every language step.
TEST_F(DeviceColumn, PhoneFreeSpaceLineReadsTheSameAtFirstShowAndAfterALanguageSwitch) {
  // Shown is left null where the expected wording depends on the loaded table for that language.
  // Those cases are checked only against the table lookup.
  struct CASE {
    int StartLcid, SwitchLcid;
    uint64_t FreeBytes;
    const char* PhoneText;
    const wchar_t* Shown;  // after the switch
  };
  const CASE cases[] = {
      {1033, 1033, 16000000000ull, "14.90 GB", L"14.9 GB free"},
      {1033, 1031, 16000000000ull, "14.90 GB", nullptr},
      {1041, 1033, 2500000000ull, "2.33 GB", L"2.3 GB free"},
      {1031, 1042, 0, "0 B", nullptr},
  };
  // The machine is built once and a new form is made for each case without Start. SaveLanguage has
  // to run before the form's constructor, which reads it into Current_Lcid.
  machine_ = BuildSimMachine(world_, SIM_PRESET());
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.StartLcid) + " to " + std::to_string(c.SwitchLcid));
    SaveLanguage(c.StartLcid);
    form_ = new TMainForm(Application);
    form_->RefreshAll();
    TMainForm& f = *form_;
    ASSERT_EQ(f.Current_Lcid, c.StartLcid);
    FOUND_PHONE_HOST host = PairedPhone();
    host.FreeBytes = c.FreeBytes;
    host.FreeSizeText = c.PhoneText;
    f.External_Storage_List.push_back(MakePhoneStorageItem(host));
    f.RebuildDevicePanels();
    ASSERT_EQ(f.Device_Panels_List.size(), 1u);
    TLabel* line = f.Device_Panels_List[0]->Info_FreeSpace_Label;
    // Entry 20367 is the word the free-space line appends after the size.
    const std::wstring free = LookupLangText(&f.Lang_Text_StringList, 20367);
    ASSERT_FALSE(free.empty());
    // The line comes from FreeBytes, not from the phone's own text. 16,000,000,000 / 1024^3 =
    // 14.90 shows as "14.9 GB", and 2,500,000,000 gives 2.33, shown as "2.3 GB".
    EXPECT_EQ(line->Caption(), FormatSizeText(c.FreeBytes) + L" " + free) << "first show";
    // The language step as the options dialog's OK runs it.
    f.Current_Lcid = c.SwitchLcid;
    ASSERT_EQ(LoadLanguageTable(&f.Lang_Text_StringList, c.SwitchLcid), 0u);
    f.ApplyLanguageTexts();
    const std::wstring switched = FormatSizeText(c.FreeBytes) + L" " + LookupLangText(&f.Lang_Text_StringList, 20367);
    EXPECT_EQ(line->Caption(), switched);
    if (c.Shown) {
      EXPECT_EQ(line->Caption(), c.Shown);
    }
    // Built again in the new language, the item reads as after the switch.
    f.RebuildDevicePanels();
    EXPECT_EQ(f.Device_Panels_List[0]->Info_FreeSpace_Label->Caption(), switched);
    // Freed and set to null within the loop, so the next case starts clean and TearDown does not
    // free the form a second time.
    FreeMainFormForTest(form_);
    form_ = nullptr;
  }
}

TEST_F(DeviceColumn, ThreeDevicesThenOneAndUnknownSizes) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  preset.FlashDrive = true;
  TMainForm& f = Start(preset);
  ASSERT_EQ(f.External_Storage_List.size(), 3u);
  ASSERT_EQ(f.Device_Panels_List.size(), 2u);
  EXPECT_EQ(f.Device_Panels_List[1]->Panel->Name(), L"DeviceIndex2Panel");
  // The second run-time item sits two item heights below the template.
  EXPECT_EQ(f.Device_Panels_List[1]->Panel->Top(), f.Device_00.Panel->Top() + 2 * 169);

  // The first drive's sizes become unknown: an empty bar.
  f.External_Storage_List[0]->TotalBytes[0] = f.External_Storage_List[0]->TotalBytes[1] = 0;
  // `i-- > 1` visits indexes size-1 down to 1 and keeps index 0. With three items it deletes 2 and
  // then 1. The list owns its pointers, so each is deleted before it is popped.
  for (size_t i = f.External_Storage_List.size(); i-- > 1;) {
    delete f.External_Storage_List[i];
    f.External_Storage_List.pop_back();
  }
  f.RebuildDevicePanels();
  EXPECT_TRUE(f.Device_Panels_List.empty());
  EXPECT_EQ(f.FindComponent(L"DeviceIndex1Panel"), nullptr);
  EXPECT_EQ(f.FindComponent(L"DeviceIndex2Panel"), nullptr);
  EXPECT_EQ(f.Device_00.Info_Capacity_Progress_Bar_Label->Width(), 0);
  EXPECT_EQ(f.Device_Add_Mobile_Panel->Top(), f.Device_00.Panel->Top() + 169);
}

TEST_F(DeviceColumn, ItemsMadeDuringARunAreGreyedAndDisabled) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  TMainForm& f = Start(preset);
  // An Idle_Flag of 0 marks a run as under way, and items built now come out greyed with disabled
  // buttons.
  f.Run.Idle_Flag = 0;
  f.RebuildDevicePanels();
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  const UI_DEVICE_PANEL_LISTITEM& item = *f.Device_Panels_List[0];
  for (TLabel* row : {item.Info_BK_Label, item.Action1_BK_Label, item.Action2_BK_Label}) {
    EXPECT_EQ(row->Color(), GREYED);
  }
  for (TLabel* button : {item.Info_Btn_Label, item.Action1_Btn_Label, item.Action2_Btn_Label}) {
    EXPECT_FALSE(button->Enabled());
  }
  // Set back to idle before TearDown frees the form.
  f.Run.Idle_Flag = 1;
}

}  // namespace

TEST_F(DeviceColumn, LastDriveRemovedDuringARunKeepsTheRunPanelUntilTheRunEnds) {
  TMainForm& f = Start(SIM_PRESET());
  ASSERT_EQ(f.External_Storage_List.size(), 1u);
  BACKUP_PLAN entry;
  entry.DeviceRoot = L"E:\\";
  entry.PlanId = L"{RUN}";
  // Shows progress for a run of a plan whose device root is E:, the only drive.
  f.ShowRunProgress(0, entry);
  f.Run.Idle_Flag = 0;  // the run goes on
  ASSERT_TRUE(f.Schedule_Page->Processing_Event_Panel->Visible());

  // Every volume of the drive is gone and Windows says so.
  DEV_BROADCAST_VOLUME removal = {};
  removal.dbcv_size = sizeof removal;
  removal.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  const EXTERNAL_STORAGE_INFO_LISTITEM& drive = *f.External_Storage_List[0];
  for (uint32_t i = 0; i < UsedLetterCount(drive); ++i) {
    const char letter = static_cast<char>(drive.Letters[i]);
    world_.Volumes.erase(letter);
    // Each letter sets bit (letter - 'A'). For E: and G: that is bits 4 and 6, giving a mask of
    // 0x50.
    removal.dbcv_unitmask |= 1u << (letter - 'A');
  }
  ASSERT_NE(removal.dbcv_unitmask, 0u);
  // Passed as the broadcast header, the way the device-change message delivers it.
  f.OnVolumeRemoval(reinterpret_cast<const DEV_BROADCAST_HDR*>(&removal));
  // The column is left as it was: the run panel and its buttons stay reachable.
  EXPECT_EQ(f.External_Storage_List.size(), 1u);
  EXPECT_FALSE(f.NoDevice_Panel->Visible());
  EXPECT_TRUE(f.Workbench_Panel->Visible());
  EXPECT_TRUE(f.Schedule_Page->Processing_Event_Panel->Visible());
  f.RunDuePlans();  // a scheduler step during the run changes nothing
  EXPECT_EQ(f.External_Storage_List.size(), 1u);

  // The run ends: the next step brings the lists up to date.
  f.Run.Idle_Flag = 1;
  // HideRunProgress runs after Idle_Flag returns to 1, so the RunDuePlans that follows is the step
  // that drops the drive and shows the NoDevice panel.
  f.HideRunProgress(0, entry, true);
  f.RunDuePlans();
  EXPECT_TRUE(f.External_Storage_List.empty());
  EXPECT_TRUE(f.NoDevice_Panel->Visible());
  EXPECT_FALSE(f.Workbench_Panel->Visible());
}

TEST_F(DeviceColumn, ItemsOfADriveRemovedWhileAModalBoxIsUpAreNotLeftGrey) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  preset.FlashDrive = true;
  TMainForm& f = Start(preset);
  ASSERT_EQ(f.Device_Panels_List.size(), 2u);
  // While the lease is held, the removal does not rebuild the column, so both items stay.
  clRunLease hold = f.Run_Gate.HoldRuns();  // a question box is up
  world_.Volumes.erase('F');
  DEV_BROADCAST_VOLUME removal = {};
  removal.dbcv_size = sizeof removal;
  removal.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  removal.dbcv_unitmask = 1u << ('F' - 'A');
  f.OnVolumeRemoval(reinterpret_cast<const DEV_BROADCAST_HDR*>(&removal));
  EXPECT_EQ(f.Device_Panels_List.size(), 2u) << "not rebuilt under the box";
  hold.Release();
  // Once the lease is released, the next scheduler step rebuilds the column. Items made at that
  // point are white and enabled, not greyed.
  f.RunDuePlans();
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  const UI_DEVICE_PANEL_LISTITEM& item = *f.Device_Panels_List[0];
  for (TLabel* row : {item.Info_BK_Label, item.Action2_BK_Label}) EXPECT_EQ(row->Color(), WHITE);
  for (TLabel* button : {item.Info_Btn_Label, item.Action1_Btn_Label, item.Action2_Btn_Label})
    EXPECT_TRUE(button->Enabled());
}
