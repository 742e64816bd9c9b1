// Screenshots of the main window without devices and of a question box, as
// the screen shows them under Xvfb; saved beside the test build to look at.
#include <gtest/gtest.h>

#include "mainwindow/Mainwin.h"
#include "mainwindow/Msgwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/support/Vclprobe.h"
#include "tests/support/Formtestutil.h"

namespace {

std::wstring ShotPath(const wchar_t* name) { return WinePathOf(BB_SCREENSHOT_DIR) + L"\\" + name; }

TEST(Screenshot, MainWindowWithoutDevicesAndAQuestionBox) {
  AppDataRedirect appData;
  Application->Initialize();
  TMainForm* form = new TMainForm(Application);
  ASSERT_EQ(LoadLanguageTable(&form->Lang_Text_StringList, 1033), 0u);
  form->ApplyLanguageTexts();
  form->First_Activation = 0;  // no Internet probe here
  form->Show();
  Pump(300);

  // The screen capture is for a person to look at (other tests' windows may
  // cover it when tests run side by side); the checks use the rendering.
  BitmapProbe screen(form->Width(), form->Height());
  ASSERT_TRUE(screen.CaptureScreen(form->Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath(L"mainwindow.bmp")));
  auto rendered = RenderControl(form);
  EXPECT_EQ(rendered->Pixel(2, 2), 0xC58332u);                              // frame
  EXPECT_EQ(rendered->Pixel(form->Width() - 20, 300), 0xFFFFFFu);           // no-device panel
  EXPECT_GT(rendered->CountColor(RECT{189, 441, 711, 531}, 0x000000), 50);  // its text is drawn

  BitmapProbe boxShot(500, 180);
  BitmapProbe boxRendered(500, 180);
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(50);
  timer->OnTimer = [&](TObject*) {
    TMsgForm* box = GetActiveMsgForm();
    if (!box) return;
    timer->SetEnabled(false);
    Pump(200);
    boxShot.CaptureScreen(box->Handle());
    box->PaintTo(boxRendered.Dc(), 0, 0);
    box->Right_Btn_Label->Click();
  };
  timer->SetEnabled(true);
  EXPECT_EQ(form->AskYesNo(L"Are you sure you want to delete this setting ?"), 0);
  EXPECT_TRUE(boxShot.SaveBmp(ShotPath(L"questionbox.bmp")));
  EXPECT_EQ(boxRendered.Pixel(3, 3), 0xD3961Eu);      // title strip
  EXPECT_EQ(boxRendered.Pixel(250, 135), 0xFFFFFFu);  // body
  form->Free();
  Application->ResetForTests();
}

}  // namespace
