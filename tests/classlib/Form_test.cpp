// Forms and the application: positions, modal loops, closing, nested loops,
// the "TApplication" window, the per-message hook.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"
#include "tests/support/Vclprobe.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every test leaves the application as it found it: no main form, not
// terminated, no quit message queued.
class FormTest : public ::testing::Test {
 protected:
  // Reset at the start, and again at the end after pumping pending messages, so forms closed or
  // released during a test are freed before the reset.
  void SetUp() override { Application->ResetForTests(); }
  void TearDown() override {
    Application->ProcessMessages();
    Application->ResetForTests();
  }
};

// Pumps messages until the condition holds or the time is up.
template <class F>
bool PumpUntil(F done, DWORD ms = 3000) {
  // Unsigned subtraction of tick counts stays correct across GetTickCount's wraparound.
  DWORD start = GetTickCount();
  while (!done()) {
    // It returns false rather than waiting forever, so the caller's ASSERT fails instead of
    // hanging.
    if (GetTickCount() - start > ms) return false;
    Application->ProcessMessages();
    Sleep(5);
  }
  return true;
}

TEST_F(FormTest, FormIsBorderlessAndAllClientArea) {
  TForm* form = new TForm(nullptr);
  // The client size equals the bounds, so no caption or frame takes any of the space.
  form->SetBounds(0, 0, 500, 180);
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 500);
  EXPECT_EQ(client.bottom, 180);
  LONG style = GetWindowLongW(form->Handle(), GWL_STYLE);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  // A new form starts hidden.
  EXPECT_FALSE(form->Visible());
  delete form;
}

TEST_F(FormTest, ScreenCentreAndMainFormCentrePositions) {
  TForm* main = Application->CreateForm(new TForm(nullptr));
  ASSERT_EQ(Application->MainForm(), main);
  // Small, so the centre of the display stays clear for other test programs.
  main->SetBounds(0, 0, 20, 10);
  main->SetPosition(poScreenCenter);
  main->Show();
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Integer division: with a 20x10 form, Left is (sw-20)/2 and Top is (sh-10)/2.
  EXPECT_EQ(main->Left(), (sw - 20) / 2);
  EXPECT_EQ(main->Top(), (sh - 10) / 2);

  TForm* box = new TForm(nullptr);
  box->SetBounds(0, 0, 10, 4);
  box->SetPosition(poMainFormCenter);
  box->Show();
  // A 10x4 box centred on the 20x10 main form sits at offsets (20-10)/2=5 and (10-4)/2=3.
  EXPECT_EQ(box->Left(), main->Left() + 5);
  EXPECT_EQ(box->Top(), main->Top() + 3);
  EXPECT_EQ(GetWindow(box->Handle(), GW_OWNER), main->Handle()) << "boxes stay above the main window";
  RECT r;
  GetWindowRect(box->Handle(), &r);
  EXPECT_EQ(r.left, box->Left());
  delete box;
  delete main;
  // Deleting the main form clears the application's MainForm.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormTest, FormWhoseWindowGoesWithItsOwnerForgetsTheWindow) {
  TForm* main = Application->CreateForm(new TForm(nullptr));
  TForm* box = new TForm(nullptr);
  HWND boxWindow = box->Handle();
  // A form created while a main form exists gets the main form's window as its owner.
  ASSERT_EQ(GetWindow(boxWindow, GW_OWNER), main->Handle());
  delete main;  // the system destroys owned windows with their owner
  EXPECT_FALSE(IsWindow(boxWindow));
  // The form notices its window is gone, drops the handle and removes its FindControl entry.
  EXPECT_EQ(box->Handle(), nullptr);
  EXPECT_EQ(TWinControl::FindControl(boxWindow), nullptr);
  box->Show();  // nothing to show, and no crash
  delete box;
}

TEST_F(FormTest, MinimumSizeHolds) {
  TForm* form = new TForm(nullptr);
  form->Constraints.MinWidth = 900;
  form->Constraints.MinHeight = 700;
  // SetBounds below the minimum is raised to it, and WM_GETMINMAXINFO reports the same minimum to
  // the system's sizing.
  form->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(form->Width(), 900);
  EXPECT_EQ(form->Height(), 700);
  MINMAXINFO info = {};
  SendMessageW(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 900);
  EXPECT_EQ(info.ptMinTrackSize.y, 700);
  delete form;
}

TEST_F(FormTest, OnCreateOnceOnActivateEveryActivationOnDestroyWhileWhole) {
  struct MyForm : TForm {
    std::vector<std::string>* log;
    std::string member = "whole";
    explicit MyForm(std::vector<std::string>* l) : TForm(nullptr), log(l) {
      OnCreate = [this](TObject*) { log->push_back("create"); };
      OnActivate = [this](TObject*) { log->push_back("activate"); };
      // The destroy entry reads a derived member, so the last log entry shows OnDestroy ran while
      // the derived part was still intact.
      OnDestroy = [this](TObject*) { log->push_back("destroy:" + member); };
    }
  };
  std::vector<std::string> log;
  MyForm* form = new MyForm(&log);
  MoveToTestCorner(form);
  Application->CreateForm(form);
  form->Show();
  // Showing and the activating messages give at least two activations; the count is only a lower
  // bound because showing may activate too.
  SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageW(form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(form->Handle(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
  form->Hide();
  form->Show();
  form->Free();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "create");
  EXPECT_EQ(std::count(log.begin(), log.end(), "create"), 1);
  EXPECT_GE(std::count(log.begin(), log.end(), "activate"), 2);
  EXPECT_EQ(log.back(), "destroy:whole");
}

TEST_F(FormTest, MessageHookSeesPrivateAndSystemMessagesAfterTheLibrary) {
  TForm* form = new TForm(nullptr);
  std::vector<UINT> seen;
  // The hook returns true for the messages it takes and sets their result; false leaves a message
  // to normal handling.
  form->OnMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg == 0xB7A || msg == WM_POWERBROADCAST || msg == WM_DEVICECHANGE) {
      seen.push_back(msg);
      if (msg == 0xB7A) result = 42;
      return true;
    }
    return false;
  };
  HWND before = form->Handle();
  // The result the hook sets is what SendMessage returns.
  EXPECT_EQ(SendMessageW(form->Handle(), 0xB7A, 1, 2), 42);
  SendMessageW(form->Handle(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  SendMessageW(form->Handle(), WM_DEVICECHANGE, 0x8000, 0);
  EXPECT_EQ((std::vector<UINT>{0xB7A, WM_POWERBROADCAST, WM_DEVICECHANGE}), seen);
  // Changing bounds, caption and visibility must all keep the window handle checked below.
  form->SetBounds(10, 10, 200, 100);
  MoveToTestCorner(form);
  form->SetCaption(L"changed");
  form->Show();
  form->Hide();
  EXPECT_EQ(form->Handle(), before) << "the window is never re-created";
  delete form;
}

TEST_F(FormTest, ShowModalRunsTimersAndEndsOnModalResult) {
  TForm* box = new TForm(nullptr);
  box->SetBounds(0, 0, 200, 100);
  MoveToTestCorner(box);
  TForm* other = new TForm(nullptr);
  MoveToTestCorner(other);
  other->Show();
  bool otherDisabledDuringModal = false;
  TTimer* timer = new TTimer(box);
  // The timer fires inside the modal loop every 20 ms; on the third tick, setting ModalResult ends
  // ShowModal with mrOk.
  timer->SetInterval(20);
  int ticks = 0;
  timer->OnTimer = [&](TObject*) {
    // Records whether the other form is disabled while the modal loop runs; after the loop it must
    // be enabled again.
    otherDisabledDuringModal = !IsWindowEnabled(other->Handle());
    if (++ticks == 3) box->SetModalResult(mrOk);
  };
  EXPECT_EQ(box->ShowModal(), mrOk);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(box->Visible());
  EXPECT_TRUE(otherDisabledDuringModal);
  EXPECT_TRUE(IsWindowEnabled(other->Handle()));
  delete other;
  delete box;
}

TEST_F(FormTest, CloseInModalLoopAsksOnCloseAndCaNoneKeepsItOpen) {
  TForm* box = new TForm(nullptr);
  MoveToTestCorner(box);
  int closeAsks = 0;
  box->OnClose = [&](TObject*, TCloseAction& action) {
    if (++closeAsks == 1) action = caNone;  // first close refused
  };
  TTimer* timer = new TTimer(box);
  timer->SetInterval(10);
  // WM_CLOSE is posted every 10 ms: the first is refused with caNone, and the second closes the
  // box, so ShowModal returns mrCancel after two asks.
  timer->OnTimer = [&](TObject*) { PostMessageW(box->Handle(), WM_CLOSE, 0, 0); };
  EXPECT_EQ(box->ShowModal(), mrCancel);
  EXPECT_EQ(closeAsks, 2);
  delete box;
}

TEST_F(FormTest, CloseActionsOfAnOrdinaryForm) {
  TForm* form = new TForm(nullptr);
  MoveToTestCorner(form);
  TCloseAction next = caHide;
  form->OnClose = [&](TObject*, TCloseAction& action) { action = next; };
  form->Show();
  // caHide only hides the form.
  form->Close();
  EXPECT_FALSE(form->Visible());
  form->Show();
  next = caNone;
  // caNone keeps it visible.
  form->Close();
  EXPECT_TRUE(form->Visible());
  TComponent::TWeakRef ref(form);
  next = caFree;
  // caFree frees the form only once messages are pumped, not inside Close.
  form->Close();
  EXPECT_TRUE(ref.Alive()) << "freed later, not inside Close";
  Application->ProcessMessages();
  EXPECT_FALSE(ref.Alive());
}

TEST_F(FormTest, ReleasedFormIsFreedOnlyAfterTheOutermostHandlerReturns) {
  TForm* form = new TForm(nullptr);
  TComponent::TWeakRef ref(form);
  bool aliveAfterNestedPump = false;
  TTimer* timer = new TTimer(nullptr);
  timer->SetInterval(10);
  timer->OnTimer = [&](TObject*) {
    timer->SetEnabled(false);
    // The form is released inside a handler and a nested pump follows; the form must outlive that
    // pump and be freed only after the handler returns.
    form->Release();
    Application->ProcessMessages();  // a nested loop inside a handler
    aliveAfterNestedPump = ref.Alive();
  };
  // A disabled timer shows the handler has run; PumpUntil's later pumping is what frees the form.
  ASSERT_TRUE(PumpUntil([&] { return !timer->Enabled(); }));
  EXPECT_TRUE(aliveAfterNestedPump);
  EXPECT_FALSE(ref.Alive());
  // The timer has no owner, so it is deleted by hand.
  delete timer;
}

// The main form closes while a long handler (a backup run) pumps messages:
// nothing is destroyed until that handler has returned, and the quit that
// ends the loop is not lost in the nested pump.
TEST_F(FormTest, ClosingMainFormDuringNestedLoopIsDeferred) {
  std::vector<std::string> log;
  struct MainForm : TForm {
    using TForm::TForm;
  };
  MainForm* main = new MainForm(Application);
  MoveToTestCorner(main);
  Application->CreateForm(main);
  main->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  main->OnDestroy = [&](TObject*) { log.push_back("destroy"); };
  bool stop = false;
  // This replaces the OnClose set above, so close is logged once, and it sets stop so the run loop
  // below can end.
  main->OnClose = [&](TObject*, TCloseAction&) {
    log.push_back("close");
    stop = true;  // what FormClose does with Stop_Flag
  };
  TTimer* run = new TTimer(main);
  run->SetInterval(10);
  run->OnTimer = [&](TObject*) {
    run->SetEnabled(false);
    log.push_back("run start");
    // Someone (a setup program) sends WM_CLOSE to the application window.
    PostMessageW(Application->Handle(), WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    // Pumps until OnClose has run, or for at most 3 s.
    while (!stop && GetTickCount() - start < 3000) {
      Application->ProcessMessages();
      Sleep(5);
    }
    Application->ProcessMessages();  // the quit message is met here
    log.push_back(std::string("run end, form alive=") + (IsWindow(main->Handle()) ? "yes" : "no"));
  };
  // Run returns once the outer loop ends; the destroy entry must come after the handler's last
  // entry, so the form outlived the nested pump.
  Application->Run();
  EXPECT_EQ((std::vector<std::string>{"run start", "close", "run end, form alive=yes", "destroy"}), log);
  EXPECT_TRUE(Application->Terminated());
  // Destroying the main form cleared MainForm.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormTest, QuitSeenByANestedLoopEndsTheModalAndOuterLoops) {
  TForm* box = new TForm(nullptr);
  MoveToTestCorner(box);
  TTimer* timer = new TTimer(box);
  timer->SetInterval(10);
  timer->OnTimer = [&](TObject*) {
    timer->SetEnabled(false);
    // A quit posted and met in a nested pump inside the modal loop ends ShowModal with mrCancel
    // and leaves the application terminated.
    PostQuitMessage(0);
    Application->ProcessMessages();
  };
  EXPECT_EQ(box->ShowModal(), mrCancel);
  EXPECT_TRUE(Application->Terminated());
  delete box;
}

TEST_F(FormTest, ApplicationWindowIsFoundByClassAndTitle) {
  Application->SetTitle(L"Backup Brelt ");
  HWND app = Application->Handle();
  // FindWindow matches the exact title, including its trailing space.
  EXPECT_EQ(FindWindowW(L"TApplication", L"Backup Brelt "), app);
  wchar_t cls[64];
  GetClassNameW(app, cls, 64);
  EXPECT_STREQ(cls, L"TApplication");
}

// The second instance and the tray icon bring the main form back by showing
// and raising the application window; hiding it hides the forms.
TEST_F(FormTest, HidingAndShowingTheApplicationWindowHidesAndRestoresTheMainForm) {
  TForm* main = Application->CreateForm(new TForm(nullptr));
  main->SetBounds(50, 50, 300, 200);
  MoveToTestCorner(main);
  const int left = main->Left();
  HWND app = Application->Handle();
  // The application window must be visible for hiding and showing it to carry the main form along.
  ShowWindow(app, SW_SHOWNOACTIVATE);
  main->Show();
  ASSERT_TRUE(IsWindowVisible(main->Handle()));

  // Minimising the application minimises the main form, and hiding the application window then
  // hides the form.
  Application->Minimize();
  EXPECT_TRUE(IsIconic(main->Handle()));
  ShowWindow(app, SW_HIDE);  // the close image: minimise, then hide
  Application->ProcessMessages();
  EXPECT_FALSE(IsWindowVisible(main->Handle()));

  // What a second start does.
  ShowWindow(app, SW_SHOWNORMAL);
  // Raising the shown application window restores the form to its old place, unminimised.
  SetWindowPos(app, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  SetForegroundWindow(app);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main->Handle()) && !IsIconic(main->Handle()); }));
  EXPECT_EQ(main->Left(), left);

  // Raising the visible application window alone brings the form up too.
  main->Hide();
  // With the application window already visible, raising it alone shows the hidden form again.
  SetWindowPos(app, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main->Handle()); }));
  ShowWindow(app, SW_HIDE);
  delete main;
}

TEST_F(FormTest, WmCloseToApplicationWindowWithoutMainFormTerminates) {
  // Without a main form, WM_CLOSE to the application window marks it terminated by the time
  // SendMessage returns.
  SendMessageW(Application->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
