// Screenshots of the device column with two drives, the schedule page with a
// run in progress, and a drive's plans page, rendered under Xvfb and saved
// beside the test build to look at; the checks probe the rendering.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "device/Deviceopenutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Scheduletable.h"
#include "foundation/Platformutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Vclprobe.h"
#include "tests/support/Formtestutil.h"

namespace {

std::wstring ShotPath(const wchar_t* name) { return WinePathOf(BB_SCREENSHOT_DIR) + L"\\" + name; }

TEST(PageScreenshots, DeviceColumnSchedulePageAndPlansPage) {
  AppDataRedirect appData;
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  SetWin10PlatformForTest();
  SimDeviceWorld world;
  const char letter = static_cast<char>(drive.Letter());
  const SIM_TEST_USB_DISK first = AddSimTestUsbDisk(world, L"SHOT1", {letter});
  // A second drive with sizes of its own.
  SimUsbSpec usb2;
  usb2.Manufacturer = L"Western Digital";
  usb2.Product = L"My Passport";
  usb2.Serial = L"SHOT2";
  SimDiskSpec disk2;
  disk2.Vendor = "SIM";
  disk2.Product = "USB DISK";
  const int32_t number2 = world.AddUsbDisk(first.RootHub, 2, usb2, disk2);
  // A letter outside the temporary drives' range, with no folder behind it.
  world.AddVolume('O', number2, DRIVE_FIXED, 1000000000000ull, 250000000000ull);
  world.Install();
  TMainForm* form = nullptr;
  // Whatever a check ends, the window goes before the simulated world.
  struct CLEANUP {
    TMainForm*& Form;
    SimDeviceWorld& World;
    ~CLEANUP() {
      if (Form) Form->Free();
      SetProxyOpenHooks(nullptr, nullptr);
      World.Uninstall();
      ResetPlatformStateForTest();
      Application->ResetForTests();
    }
  } cleanup{form, world};

  // A daily folder plan, a real-time plan of two standard folders and a
  // weekly one, in this order in the drive's plan file.
  const std::vector<std::wstring> lines = {L"01000000000001000",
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
  ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(drive.Root(), true), lines), 0u);

  Application->Initialize();
  form = new TMainForm(Application);
  ASSERT_EQ(LoadLanguageTable(&form->Lang_Text_StringList, 1033), 0u);
  form->First_Activation = 0;  // no Internet probe here
  form->RefreshAll();
  form->ApplyLanguageTexts();
  ASSERT_EQ(form->External_Storage_List.size(), 2u);
  ASSERT_EQ(form->Schedule_Table.Scheduled_Plans_List.size(), 3u);
  form->Show();
  Pump(300);

  // The schedule page while the first plan runs (what the run panel shows).
  form->Schedule_Page->Schedule_Items_List[0]->Panel->Hide();
  form->Schedule_Page->Processing_Event_Panel->Show();
  form->Schedule_Page->Processing_Event_Title_Label->SetCaption(form->LangText(20318));
  form->Schedule_Page->Processing_Event_SourcePath_Label->SetCaption(form->LangText(20314) + drive.Root());
  form->Schedule_Page->Processing_Event_TargetDrive_Label->SetCaption(L"C:\\Users\\me\\Projects\\notes.txt");
  for (TLabel* l : {form->Schedule_Page->Processing_Event_Progress_BK_Label,
                    form->Schedule_Page->Processing_Event_Progress_Bar_Label,
                    form->Schedule_Page->Processing_Event_PercentValue_Label,
                    form->Schedule_Page->Processing_Event_PercentSymbol_Label}) {
    l->Show();
  }
  form->Schedule_Page->Processing_Event_Progress_Bar_Label->SetWidth(
      form->Schedule_Page->Processing_Event_Progress_BK_Label->Width() * 42 / 100);
  form->Schedule_Page->Processing_Event_PercentValue_Label->SetCaption(L"42");
  form->Schedule_Page->ArrangeScheduleItems();
  Pump(200);
  BitmapProbe screen(form->Width(), form->Height());
  ASSERT_TRUE(screen.CaptureScreen(form->Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath(L"schedulepage.bmp")));
  auto schedule = RenderControl(form);
  EXPECT_TRUE(schedule->SaveBmp(ShotPath(L"schedulepage_rendered.bmp")));
  // Work area at (290, 65): the run panel's title band at (305, 130), then
  // the first shown item's grey frame 15 pixels below the panel.
  EXPECT_EQ(schedule->Pixel(290 + 20, 65 + 50 + 15 + 5), 0xD3961Eu);
  EXPECT_EQ(schedule->Pixel(290 + 15, 65 + 50 + 210 + 100), 0xC0C0C0u);
  EXPECT_EQ(schedule->Pixel(290 + 15 + 445 + 50, 65 + 50 + 15 + 144 + 2), 0xC58332u);  // cancel button
  // Device column: two drive items of 169 pixels, then "Add a mobile".
  EXPECT_EQ(schedule->Pixel(15 + 100, 140 + 169 + 20), 0xFFFFFFu);
  EXPECT_EQ(schedule->Pixel(15 + 100, 140 + 166), 0xC58332u);
  EXPECT_GT(schedule->CountColor(RECT{15 + 77, 140 + 49, 15 + 252, 140 + 54}, 0xC58332), 0);  // free bar

  // The plans page of the drive that holds the plans.
  form->Schedule_Page->Processing_Event_Panel->Hide();
  int index = -1;
  for (size_t i = 0; i < form->External_Storage_List.size(); ++i) {
    if (form->External_Storage_List[i]->Letters[0] == static_cast<uint8_t>(letter)) index = static_cast<int>(i);
  }
  ASSERT_GE(index, 0);
  if (index == 0) {
    form->Device_00.Action1_Btn_Label->Click();
  } else {
    form->Device_Panels_List[static_cast<size_t>(index) - 1]->Action1_Btn_Label->Click();
  }
  ASSERT_EQ(form->Plans_Page->Plan_Items_List.size(), 3u);
  Pump(200);
  ASSERT_TRUE(screen.CaptureScreen(form->Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath(L"planspage.bmp")));
  auto plansShot = RenderControl(form);
  EXPECT_TRUE(plansShot->SaveBmp(ShotPath(L"planspage_rendered.bmp")));
  EXPECT_EQ(plansShot->Pixel(290 + 300, 65 + 25), 0xF5F1DEu);                       // title band
  EXPECT_EQ(plansShot->Pixel(290 + 15, 65 + 50 + 15 + 100), 0xC0C0C0u);             // first item frame
  EXPECT_EQ(plansShot->Pixel(290 + 15 + 115 + 50, 65 + 50 + 15 + 146), 0xC58332u);  // "Modify Plan"
  EXPECT_EQ(plansShot->Pixel(15 + 100, 140 + 169 * index + 81 + 20), 0xF5F1DEu);    // selected row
}

}  // namespace
