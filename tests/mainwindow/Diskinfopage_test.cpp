// The disk information page over the simulated machine: one hidden row per
// attached disk as disks come and go, the selection, the labels an Info
// button fills with the colours of the health and temperature thresholds,
// and a screenshot of the page.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "device/Clfundisk.h"
#include "device/Clvendorsmartfuns.h"
#include "device/Devicelistutil.h"
#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Vclprobe.h"

namespace {

class DiskInfoPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    world_.Install();
    SetWin10PlatformForTest();
    machine_ = BuildSimMachine(world_, Preset());
    // The USB disk is a solid-state disk: its life attribute (231) is the health.
    usbDrive_ = SimDiskTarget(world_, machine_.Usb3DiskNumber)->Ata.get();
    usbDrive_->Word217 = 1;
    usbDrive_->SmartAttributes = {{1, 100, 16, 0},  {5, 100, 10, 0}, {9, 99, 0, 4321},
                                  {12, 99, 0, 812}, {194, 65, 0, 0}, {231, 77, 0, 0}};
    form_ = new TMainForm(Application);
    if (!Smart_Name_Funs) Smart_Name_Funs = new clVendorSmartFuns;  // process-wide, as FormCreate makes it
    InstallDiskInfoHooks();
    ASSERT_TRUE(StartDiskLists(form_->Handle()));
  }
  void TearDown() override {
    StopDiskLists();
    SetDiskViewHooks(nullptr);
    FreeMainFormForTest(form_);
    SetProxyOpenHooks(nullptr, nullptr);
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }
  virtual SIM_PRESET Preset() const { return SIM_PRESET(); }
  void Tick(int n) {
    for (int i = 0; i < n; ++i) form_->DiskInfo_Page->DiskInfo_Timer->DoTimer();
  }
  TListView* Rows() { return form_->DiskInfo_Page->DiskInfo_ListView; }
  TListItem* RowOf(int32_t number) {
    for (int r = 0; r < Rows()->ItemCount(); ++r) {
      auto* view = static_cast<clFunDisk*>(Rows()->Item(r)->Data());
      if (view && view->Disk && view->Disk->GetDeviceNumber() == number) return Rows()->Item(r);
    }
    return nullptr;
  }
  std::string Describe() {
    std::string text;
    for (int r = 0; r < Rows()->ItemCount(); ++r)
      text += Narrow(Rows()->Item(r)->Caption()) + " [" + Narrow(Rows()->Item(r)->SubItems(0)) + "]; ";
    return text;
  }
  // Re-reads a disk's SMART data at the next tick.
  void ReadDiskNow(int32_t number) {
    auto* view = static_cast<clFunDisk*>(RowOf(number)->Data());
    view->PollCounter = view->PollInterval;
    Tick(1);
  }
  void ReadUsbDiskNow() { ReadDiskNow(machine_.Usb3DiskNumber); }
  static EXTERNAL_STORAGE_INFO_LISTITEM Item(std::initializer_list<char> letters, const std::wstring& text) {
    EXTERNAL_STORAGE_INFO_LISTITEM item;
    item.Kind = STORAGE_ITEM_DRIVE;
    item.Manufacturer = L"Brelt Test Labs";
    item.Product = L"Simulated USB Disk";
    item.LettersText = text;
    for (char c : letters) item.Letters[item.LetterCount++] = static_cast<uint8_t>(c);
    return item;
  }

  AppDataRedirect appData_;
  SimDeviceWorld world_;
  SIM_MACHINE machine_;
  SimAtaDrive* usbDrive_ = nullptr;
  TMainForm* form_ = nullptr;
};

TEST_F(DiskInfoPage, RowsFollowTheDisksAndShowTheirReadings) {
  EXPECT_EQ(Rows()->ItemCount(), 0);
  Tick(1);  // the disk layer's first tick makes the views and their rows
  ASSERT_EQ(Rows()->ItemCount(), 3);
  EXPECT_EQ(Rows()->ItemIndex(), 0);  // the first row is selected
  TListItem* usb = RowOf(machine_.Usb3DiskNumber);
  ASSERT_NE(usb, nullptr);
  EXPECT_EQ(usb->SubItems(0), L"E:, G:");
  EXPECT_EQ(usb->SubItems(1), L"");  // empty until the first read of the page
  Tick(1);                           // the selection is taken: identity and SMART table
  EXPECT_EQ(form_->DiskInfo_Page->DiskInfo_Current_Disk, Rows()->Item(0)->Data());
  EXPECT_NE(form_->DiskInfo_Page->DiskInfo_Memo->Text().find(L"Model = [Samsung SSD 860 EVO 500GB]"),
            std::wstring::npos);
  EXPECT_NE(form_->DiskInfo_Page->DiskInfo_Memo->Text().find(L"BusSpec = [SATA]"), std::wstring::npos);
  EXPECT_NE(form_->DiskInfo_Page->DiskInfo_Memo->Text().find(L"StorageSpec = [ATA8-ACS]"), std::wstring::npos);
  ASSERT_EQ(form_->DiskInfo_Page->Smart_ListView->ItemCount(), 5);
  EXPECT_EQ(form_->DiskInfo_Page->Smart_ListView->Item(4)->Caption(), L"C2");
  EXPECT_EQ(form_->DiskInfo_Page->Smart_ListView->Item(4)->SubItems(0), L"Temperature");  // the program's name table
  EXPECT_EQ(form_->DiskInfo_Page->Smart_ListView->Item(2)->SubItems(4), L"00000000000010E1");
  Tick(1);  // every new row is read at once
  EXPECT_EQ(usb->SubItems(1), L"35 \u00B0C");
  EXPECT_EQ(usb->SubItems(2), L"77%");
  EXPECT_EQ(RowOf(machine_.SecondInternalDisk)->SubItems(2), L"100%");  // weighted, nothing counted
  // Only the selected disk's SMART rows follow a re-read.
  usbDrive_->Temperature = 41;
  usbDrive_->SmartAttributes[2].Raw = 5000;
  ReadUsbDiskNow();
  EXPECT_EQ(usb->SubItems(1), L"41 \u00B0C");
  EXPECT_EQ(form_->DiskInfo_Page->Smart_ListView->Item(2)->SubItems(4), L"00000000000010E1");
  // Removing the selected disk leaves no selection; the identity is cleared at the next tick.
  DevBroadcast b;
  MakeInterfaceBroadcast(&b, ("\\\\?\\" + world_.DiskInterfacePath(machine_.InternalDisk)).c_str(), false);
  SendMessageW(form_->Handle(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  Tick(1);
  ASSERT_EQ(Rows()->ItemCount(), 2) << Describe();
  EXPECT_EQ(Rows()->ItemIndex(), -1);
  Tick(1);
  EXPECT_EQ(form_->DiskInfo_Page->DiskInfo_Current_Disk, nullptr);
  EXPECT_EQ(form_->DiskInfo_Page->DiskInfo_Memo->Text(), L"");
  EXPECT_EQ(form_->DiskInfo_Page->Smart_ListView->ItemCount(), 0);
  // A disk that arrives while nothing is selected gets the selection. The
  // simulated machine still has the internal disk, so the rescan finds it
  // again too: the first row added after the removal is the selected one.
  SimUsbSpec spec;
  spec.Manufacturer = L"Kingston";
  spec.Product = L"DataTraveler";
  SimDiskSpec disk;
  disk.Product = "DataTraveler 3.0";
  disk.Removable = true;
  const int32_t flash = world_.AddUsbDisk(machine_.RootHub, 3, spec, disk);
  world_.AddVolume('H', flash, DRIVE_REMOVABLE, 16000000000ull, 8000000000ull);
  SendMessageW(form_->Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  for (int i = 0; i < 20 && Rows()->ItemCount() < 4; ++i) Tick(1);
  ASSERT_EQ(Rows()->ItemCount(), 4) << Describe();
  EXPECT_EQ(Rows()->ItemIndex(), 2);
  EXPECT_EQ(Rows()->Item(2)->SubItems(0), L"C:");
  TListItem* added = RowOf(flash);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->SubItems(0), L"");  // its volume is not announced yet
  MakeVolumeBroadcast(&b, 1u << ('H' - 'A'), 0);
  SendMessageW(form_->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, b.Param());
  Tick(1);  // the new letter rewrites the letters of every row
  EXPECT_EQ(added->SubItems(0), L"H:");
  EXPECT_EQ(RowOf(machine_.Usb3DiskNumber)->SubItems(0), L"E:, G:");
  EXPECT_FALSE(added->Selected());
  Tick(2);
  EXPECT_EQ(added->SubItems(1), L"");  // removable media: no SMART reader, no readings
  EXPECT_EQ(added->SubItems(2), L"");
}

TEST_F(DiskInfoPage, InfoLabelsAndThresholdColours) {
  Tick(3);
  const TColor green = form_->Theme_Colors[4], amber = form_->Theme_Colors[5], red = 0x0000FF;
  struct Case {
    uint8_t Life;
    uint8_t Temperature;
    TColor Health, Heat;
  } cases[] = {
      {61, 49, green, green}, {60, 50, amber, amber}, {21, 55, amber, amber}, {20, 56, red, red}, {0, 99, red, red},
  };
  for (const Case& c : cases) {
    usbDrive_->SmartAttributes[5].Value = c.Life;
    usbDrive_->Temperature = c.Temperature;
    ReadUsbDiskNow();
    form_->DiskInfo_Page->FillDiskInfoPage(Item({'G'}, L"G:"));  // the disk's second letter finds its row
    EXPECT_EQ(form_->DiskInfo_Page->DI_Health_Label->Caption(), std::to_wstring(c.Life) + L"%");
    EXPECT_EQ(form_->DiskInfo_Page->DI_Health_Label->Font().Color(), c.Health) << int(c.Life);
    EXPECT_EQ(form_->DiskInfo_Page->DI_Temperature_Label->Caption(), std::to_wstring(c.Temperature) + L" \u00B0C");
    EXPECT_EQ(form_->DiskInfo_Page->DI_Temperature_Label->Font().Color(), c.Heat) << int(c.Temperature);
  }
  EXPECT_EQ(form_->DiskInfo_Page->DI_DriveLetterStr_Label->Caption(), L"G:");
  EXPECT_EQ(form_->DiskInfo_Page->DI_DiskInfo_Name_Label->Caption(), L"Brelt Test Labs Simulated USB Disk");
  EXPECT_EQ(form_->DiskInfo_Page->DI_DiskInfo_SerialNumber_Label->Caption(), L"Z4Z0SATA");
  EXPECT_EQ(form_->DiskInfo_Page->DI_Interface_BusType_Label->Caption(), L"USB 3.0");
  EXPECT_EQ(form_->DiskInfo_Page->DI_Interface_ExternalInterface_Label->Caption(), L"ATA8-ACS");
  // An unknown temperature (raw 0) and a drive without a row show nothing, in a neutral colour.
  usbDrive_->Temperature = 0;
  ReadUsbDiskNow();
  form_->DiskInfo_Page->FillDiskInfoPage(Item({'E', 'G'}, L"E:,G:"));
  EXPECT_EQ(form_->DiskInfo_Page->DI_Temperature_Label->Caption(), L"");
  EXPECT_EQ(form_->DiskInfo_Page->DI_Temperature_Label->Font().Color(), form_->Theme_Colors[6]);
  form_->DiskInfo_Page->FillDiskInfoPage(Item({'Q'}, L"Q:"));
  EXPECT_EQ(form_->DiskInfo_Page->DI_DriveLetterStr_Label->Caption(), L"Q:");
  EXPECT_EQ(form_->DiskInfo_Page->DI_DiskInfo_SerialNumber_Label->Caption(), L"");
  EXPECT_EQ(form_->DiskInfo_Page->DI_Interface_BusType_Label->Caption(), L"");
  EXPECT_EQ(form_->DiskInfo_Page->DI_Health_Label->Caption(), L"");
  EXPECT_EQ(form_->DiskInfo_Page->DI_Health_Label->Font().Color(), form_->Theme_Colors[6]);
}

// The internal NVMe disk and a USB NVMe enclosure besides the others.
class DiskInfoPageNvme : public DiskInfoPage {
 protected:
  SIM_PRESET Preset() const override {
    SIM_PRESET preset;
    preset.NvmeDisk = true;
    preset.AsmNvme = true;
    return preset;
  }
};

TEST_F(DiskInfoPageNvme, HealthLogValuesNoDriveReportsShowAsUnknown) {
  Tick(3);
  const TColor neutral = form_->Theme_Colors[6];
  struct Case {
    uint16_t Kelvin;
    uint8_t Spare;
    const wchar_t* Temperature;
    const wchar_t* Health;
  } cases[] = {
      {308, 100, L"35 \u00B0C", L"100%"}, {0xFFFF, 100, L"", L"100%"},   {1, 0xFF, L"", L""}, {373, 0x80, L"", L""},
      {372, 101, L"99 \u00B0C", L""},     {274, 0, L"1 \u00B0C", L"0%"},
  };
  for (const auto& disk : {std::make_pair(machine_.NvmeNumber, 'N'), std::make_pair(machine_.AsmNvmeNumber, 'K')}) {
    ASSERT_NE(RowOf(disk.first), nullptr) << Describe();
    SimNvmeController* nvme = SimDiskTarget(world_, disk.first)->Nvme.get();
    ASSERT_NE(nvme, nullptr);
    for (const Case& c : cases) {
      nvme->TemperatureKelvin = c.Kelvin;
      nvme->AvailableSpare = c.Spare;
      ReadDiskNow(disk.first);
      EXPECT_EQ(RowOf(disk.first)->SubItems(1), c.Temperature) << disk.second << " " << c.Kelvin;
      EXPECT_EQ(RowOf(disk.first)->SubItems(2), c.Health) << disk.second << " " << int(c.Spare);
      form_->DiskInfo_Page->FillDiskInfoPage(Item({disk.second}, std::wstring(1, disk.second) + L":"));
      EXPECT_EQ(form_->DiskInfo_Page->DI_Temperature_Label->Caption(), c.Temperature) << disk.second;
      EXPECT_EQ(form_->DiskInfo_Page->DI_Health_Label->Caption(), c.Health) << disk.second;
      if (!*c.Temperature) {
        EXPECT_EQ(form_->DiskInfo_Page->DI_Temperature_Label->Font().Color(), neutral);
      }
      if (!*c.Health) {
        EXPECT_EQ(form_->DiskInfo_Page->DI_Health_Label->Font().Color(), neutral);
      }
    }
  }
}

TEST_F(DiskInfoPage, Screenshot) {
  Tick(3);
  ASSERT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1033), 0u);
  form_->First_Activation = 0;  // no Internet probe here
  form_->NoDevice_Panel->Hide();
  form_->Workbench_Panel->Show();
  for (TPanel* p : form_->WorkPages()) p->SetVisible(p == form_->Action_DiskInfo_Panel);
  usbDrive_->SmartAttributes[5].Value = 58;
  usbDrive_->Temperature = 38;
  ReadUsbDiskNow();
  form_->DiskInfo_Page->FillDiskInfoPage(Item({'E', 'G'}, L"E:,G:"));
  form_->Show();
  PumpUntil(5000, [&] { return IsWindowVisible(form_->Handle()) != 0; });
  auto shot = RenderControl(form_);
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(shot->SaveBmp(WinePathOf(BB_SCREENSHOT_DIR) + L"\\diskinfopage_rendered.bmp"));
  // Work area at (290, 65): the four marker bars at left 15, tops 75, 155, 235 and 315.
  for (int top : {75, 155, 235, 315}) EXPECT_EQ(shot->Pixel(290 + 17, 65 + top + 27), 0xDEB685u) << top;
  EXPECT_EQ(shot->Pixel(290 + 17, 65 + 155 - 10), 0xFFFFFFu);  // the gap between two sections
  EXPECT_GT(shot->CountColor(RECT{290 + 30, 65 + 235 + 22, 290 + 130, 65 + 235 + 56}, 0x01C5F5), 0);  // 58%
  EXPECT_GT(shot->CountColor(RECT{290 + 30, 65 + 315 + 22, 290 + 130, 65 + 315 + 56}, 0x1EC390), 0);  // 38 C
  EXPECT_EQ(shot->CountColor(RECT{290 + 200, 65 + 15, 290 + 580, 65 + 370}, 0xC0C0C0), 0);            // no list shown
  // What a person sees, once the window has painted the page.
  BitmapProbe screen(form_->Width(), form_->Height());
  PumpUntil(5000,
            [&] { return screen.CaptureScreen(form_->Handle()) && screen.Pixel(290 + 17, 65 + 75 + 27) == 0xDEB685u; });
  EXPECT_EQ(screen.Pixel(290 + 17, 65 + 315 + 27), 0xDEB685u);
  EXPECT_TRUE(screen.SaveBmp(WinePathOf(BB_SCREENSHOT_DIR) + L"\\diskinfopage.bmp"));
}

}  // namespace
