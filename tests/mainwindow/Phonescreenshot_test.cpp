// Screenshots of the phone search page with two found phones, its pair face
// with a code, the phone page of a paired phone and its settings panel,
// rendered under Xvfb and saved beside the test build to look at; the checks
// probe the rendering.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "phonelink/Clfindhostinlan.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Phonelinkfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Simphonepeer.h"
#include "tests/support/Vclprobe.h"

namespace {

const COLORREF BLUE = 0xC58332;
const COLORREF HIGHLIGHT = 0xD3961E;
const COLORREF SILVER = 0xC0C0C0;
const COLORREF PALE_BLUE = 0xFFECDF;  // the code digits' and function buttons' ground
const int WORK_LEFT = 290;
const int WORK_TOP = 65;

std::wstring ShotPath(const wchar_t* name) { return WinePathOf(BB_SCREENSHOT_DIR) + L"\\" + name; }

// A rectangle of the work area, in the window's client coordinates.
RECT WorkRect(int left, int top, int width, int height) {
  return RECT{WORK_LEFT + left, WORK_TOP + top, WORK_LEFT + left + width, WORK_TOP + top + height};
}

COLORREF WorkPixel(const BitmapProbe& shot, int x, int y) { return shot.Pixel(WORK_LEFT + x, WORK_TOP + y); }

std::unique_ptr<BitmapProbe> Shoot(TMainForm* form, const wchar_t* name) {
  Pump(200);
  BitmapProbe screen(form->Width(), form->Height());
  EXPECT_TRUE(screen.CaptureScreen(form->Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath((std::wstring(name) + L".bmp").c_str())));
  auto rendered = RenderControl(form);
  EXPECT_TRUE(rendered->SaveBmp(ShotPath((std::wstring(name) + L"_rendered.bmp").c_str())));
  return rendered;
}

TEST(PhoneScreenshots, SearchPagePairFacePhonePageAndSettings) {
  AppDataRedirect appData;
  SetWin10PlatformForTest();
  SimDeviceWorld world;
  world.Install();
  const SIM_MACHINE machine = BuildSimMachine(world, SIM_PRESET());
  ASSERT_GE(machine.Usb3DiskNumber, 0);
  TMainForm* form = nullptr;
  struct CLEANUP {
    TMainForm*& Form;
    SimDeviceWorld& World;
    ~CLEANUP() {
      if (Form) {
        for (auto* d : Form->External_Storage_List) delete d;
        Form->External_Storage_List.clear();
        Form->Free();
      }
      SetProxyOpenHooks(nullptr, nullptr);
      World.Uninstall();
      ResetPlatformStateForTest();
      Application->ResetForTests();
    }
  } cleanup{form, world};

  Application->Initialize();
  form = new TMainForm(Application);
  ASSERT_EQ(LoadLanguageTable(&form->Lang_Text_StringList, 1033), 0u);
  form->ApplyLanguageTexts();
  form->First_Activation = 0;  // no Internet probe here
  form->Show();
  Pump(300);
  // The pictures hold still: no heartbeat ages the phones meanwhile.
  form->Lan_Heartbeat_Timer->SetEnabled(false);
  ASSERT_EQ(form->External_Storage_List.size(), 1u);

  // The "Add a mobile" entry starts a search; two phones and a paired one answer.
  form->Add_Mobile_Btn_Label->Click();
  form->Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1", 0, LoopbackAddress(21), 0, 0, "", "");
  form->Lan_Listener->AddOrUpdateHost("Galaxy S23", "Android", "b2", 0, LoopbackAddress(22), 0, 0, "", "");
  PairHere(*form, "c3");
  form->Lan_Listener->AddOrUpdateHost("Pixel 6a", "Android", "c3", 1, LoopbackAddress(23), 128000000000ll,
                                      96000000000ll, "119.20 GB", "89.40 GB");
  form->PhoneSearch_Page->RefreshFoundPhoneList();
  for (int tick = 0; tick < 3; ++tick) form->PhoneSearch_Page->Lan_Search_Mobile_Interval_TimerTimer(nullptr);
  ASSERT_EQ(form->PhoneSearch_Page->Mobile_Items_List.size(), 2u);
  ASSERT_EQ(form->External_Storage_List.size(), 2u);
  auto search = Shoot(form, L"phonesearchpage");
  EXPECT_EQ(search->Pixel(15 + 240, 140 + 169 + 85 + 40), 0xF5F1DEu);                      // "Add a mobile" selected
  EXPECT_EQ(WorkPixel(*search, 300, 155), SILVER);                                         // line above the list
  EXPECT_EQ(WorkPixel(*search, 300, 565), SILVER);                                         // line below it
  EXPECT_EQ(WorkPixel(*search, 520, 580), BLUE);                                           // "Refresh"
  EXPECT_GT(search->CountColor(WorkRect(30, 156 + 30, 220, 50), HIGHLIGHT), 100);          // item 0: frame and name
  EXPECT_GT(search->CountColor(WorkRect(330, 156 + 30, 220, 50), HIGHLIGHT), 100);         // item 1
  EXPECT_EQ(search->CountColor(WorkRect(30, 156 + 110, 520, 50), HIGHLIGHT), 0);           // no third item
  EXPECT_GT(search->CountColor(WorkRect(525, 156 + 30, 25, 50), HIGHLIGHT), 40);           // item 1's right edge
  EXPECT_GT(search->CountColor(WorkRect(30 + 46, 156 + 30 + 27, 160, 18), 0x808080), 10);  // address

  // The first phone picked: its name, address and the four code digits.
  form->PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
  auto pair = Shoot(form, L"phonepairpage");
  EXPECT_GT(pair->CountColor(WorkRect(136, 42, 300, 30), HIGHLIGHT), 50);  // "Mobile : Pixel 7"
  EXPECT_GT(pair->CountColor(WorkRect(136, 82, 300, 30), HIGHLIGHT), 50);  // "IP : 127.0.0.21"
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(pair->CountColor(WorkRect(25 + 81 * i, 156 + 165, 61, 61), PALE_BLUE), 1000) << i;
    EXPECT_GT(pair->CountColor(WorkRect(25 + 81 * i, 156 + 165, 61, 61), BLUE), 30) << i;  // the digit
  }
  EXPECT_GT(pair->CountColor(WorkRect(25, 156 + 25, 545, 50), HIGHLIGHT), 100);  // comparison title
  EXPECT_GT(pair->CountColor(WorkRect(25, 156 + 95, 545, 60), 0x000000), 100);   // its explanation
  EXPECT_EQ(WorkPixel(*pair, 520, 580), BLUE);                                   // "Cancel"
  EXPECT_EQ(pair->CountColor(WorkRect(525, 156 + 30, 25, 50), HIGHLIGHT), 0);    // the list is hidden
  form->PhoneSearch_Page->Pair_Mobile_Cancel_Btn_LabelClick(nullptr);

  // The paired phone's item in the device column opens its page.
  ASSERT_EQ(form->Device_Panels_List.size(), 1u);
  form->Device_Panels_List[0]->Info_Btn_Label->Click();
  ASSERT_TRUE(form->Action_MobilePhone_Panel->Visible());
  auto phone = Shoot(form, L"phonepage");
  EXPECT_GT(phone->CountColor(WorkRect(129, 25, 441, 30), HIGHLIGHT), 50);  // "Mobile : Pixel 6a"
  EXPECT_GT(phone->CountColor(WorkRect(129, 57, 441, 30), HIGHLIGHT), 50);  // "Status : Connected"
  // 96 of 128 GB free: three quarters of the 341-pixel bar (256 pixels).
  EXPECT_EQ(phone->CountColor(WorkRect(129, 105, 341, 5), BLUE), 256 * 5);
  EXPECT_EQ(phone->CountColor(WorkRect(129, 105, 341, 5), SILVER), 85 * 5);
  EXPECT_GT(phone->CountColor(WorkRect(480, 99, 90, 16), 0x808080), 500);  // size label
  EXPECT_EQ(WorkPixel(*phone, 300, 150), SILVER);                          // separator
  // Five buttons, two a row: backup, settings; unpair, view; browse.
  for (int top : {160, 308}) {
    for (int left : {25, 293}) EXPECT_EQ(WorkPixel(*phone, left + 20, top + 120), PALE_BLUE) << left << "," << top;
  }
  EXPECT_EQ(WorkPixel(*phone, 25 + 20, 456 + 120), PALE_BLUE);
  EXPECT_EQ(WorkPixel(*phone, 293 + 20, 456 + 120), 0xFFFFFFu);  // no sixth button

  form->Phone_Page->Mobile_Func_Settings_Btn_Image->Click();
  auto settings = Shoot(form, L"phonesettings");
  EXPECT_EQ(WorkPixel(*settings, 25 + 20, 160 + 120), 0xFFFFFFu);              // over the buttons
  EXPECT_EQ(WorkPixel(*settings, 25 + 20, 456 + 120), 0xFFFFFFu);              // the lowest one too
  EXPECT_EQ(WorkPixel(*settings, 470 + 50, 152 + 425 + 16), BLUE);             // OK
  EXPECT_EQ(WorkPixel(*settings, 350 + 50, 152 + 425 + 16), BLUE);             // Cancel
  EXPECT_EQ(WorkPixel(*settings, 300, 152 + 413), SILVER);                     // separator
  EXPECT_GT(settings->CountColor(WorkRect(141, 152 + 79, 31, 31), BLUE), 20);  // a check box
}

}  // namespace
