// TApplication (the "TApplication" window, message loops, termination) and
// TScreen.
#include "classlib/Vcl.h"

namespace {

const wchar_t kAppClass[] = L"TApplication";
const UINT kRestoreMessage = WM_APP + 0x100;

TApplication gApplication;
TScreen gScreen;

}  // namespace

TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  FreeOwnedComponents();
  for (TWeakRef* ref : released_) delete ref;
  for (TWeakRef* ref : hiddenForms_) delete ref;
  if (hwnd_) DestroyWindow(hwnd_);
}

void TApplication::Initialize() { Handle(); }

// The window other programs look for: class "TApplication", caption = title.
// It is a zero-size tool window (no taskbar button of its own; the main form
// has that). Hiding it hides the forms, showing or raising it brings the main
// form back, WM_CLOSE to it closes the main form.
HWND TApplication::Handle() {
  if (hwnd_) return hwnd_;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = AppWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kAppClass;
  RegisterClassExW(&wc);
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kAppClass, title_.c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                          GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  return hwnd_;
}

void TApplication::SetTitle(const std::wstring& title) {
  title_ = title;
  if (hwnd_) SetWindowTextW(hwnd_, title_.c_str());
}

TForm* TApplication::CreateForm(TForm* form) {
  if (!form) return nullptr;
  if (!mainForm_) mainForm_ = form;
  form->DoCreate();
  return form;
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

// The depth counts while we wait or peek too: messages sent by other
// threads and programs are handled inside PeekMessage and WaitMessage.
bool TApplication::ProcessMessage() {
  MSG msg;
  ++depth_;
  bool got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  if (got && msg.message == WM_QUIT) {
    // Remembered, so a quit met by a nested loop still ends the outer one.
    terminated_ = true;
  } else if (got) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  --depth_;
  return got;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
  if (depth_ == 0) FreeReleasedForms();
}

void TApplication::HandleMessage() {
  if (!ProcessMessage()) {
    ++depth_;
    WaitMessage();
    --depth_;
  }
  if (depth_ == 0) FreeReleasedForms();
}

// Forms closed or released while handlers ran are freed here, once no
// handler is running any more.
void TApplication::FreeReleasedForms() {
  while (!released_.empty()) {
    TWeakRef* ref = released_.back();
    released_.pop_back();
    TComponent* form = ref->Get();
    delete ref;
    if (form) form->Free();
  }
}

void TApplication::Run() {
  Handle();
  if (mainForm_) {
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    mainForm_->Show();
    SetForegroundWindow(mainForm_->Handle());
  }
  while (!terminated_) HandleMessage();
  // Destruction happens only here, after the outermost loop: the forms the
  // application owns are freed (OnDestroy runs while each form is whole).
  FreeReleasedForms();
  FreeOwnedComponents();
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::Minimize() {
  if (mainForm_ && mainForm_->Handle()) ShowWindow(mainForm_->Handle(), SW_MINIMIZE);
}

namespace {

struct FormList {
  std::vector<TForm*> forms;
};

BOOL CALLBACK CollectVisibleForm(HWND hwnd, LPARAM param) {
  auto* form = dynamic_cast<TForm*>(TWinControl::FindControl(hwnd));
  if (form && IsWindowVisible(hwnd)) reinterpret_cast<FormList*>(param)->forms.push_back(form);
  return TRUE;
}

}  // namespace

void TApplication::HideForms() {
  FormList list;
  EnumThreadWindows(GetCurrentThreadId(), CollectVisibleForm, reinterpret_cast<LPARAM>(&list));
  for (TForm* form : list.forms) {
    hiddenForms_.push_back(new TWeakRef(form));
    ShowWindow(form->Handle(), SW_HIDE);  // Visible stays: the form comes back on restore
  }
}

void TApplication::Restore() {
  std::vector<TWeakRef*> hidden;
  hidden.swap(hiddenForms_);
  for (TWeakRef* ref : hidden) {
    auto* form = static_cast<TForm*>(ref->Get());
    if (form && form->Visible() && form != mainForm_) ShowWindow(form->Handle(), SW_SHOWNA);
    delete ref;
  }
  if (!mainForm_ || !mainForm_->Handle()) return;
  HWND main = mainForm_->Handle();
  mainForm_->visible_ = true;
  ShowWindow(main, IsIconic(main) ? SW_RESTORE : SW_SHOW);
  SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // With a modal box up, that box is the one to bring forward.
  HWND front = GetLastActivePopup(main);
  SetForegroundWindow(front ? front : main);
}

void TApplication::ScheduleRestore() {
  if (restorePosted_ || !hwnd_) return;
  restorePosted_ = true;
  // Posted: the program that showed our window (a second instance) makes it
  // the foreground window next, after which we may raise the main form.
  PostMessageW(hwnd_, kRestoreMessage, 0, 0);
}

void TApplication::ResetForTests() {
  terminated_ = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

LRESULT CALLBACK TApplication::AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TApplication* app = Application;
  switch (msg) {
    case WM_CLOSE:
      if (app->mainForm_) {
        app->mainForm_->Close();
      } else {
        app->Terminate();
      }
      return 0;
    case WM_SHOWWINDOW:
      if (lParam == 0) {
        if (wParam) {
          app->ScheduleRestore();
        } else {
          app->HideForms();
        }
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_FRAMECHANGED) app->ScheduleRestore();
      break;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_RESTORE:
          app->Restore();
          return 0;
        case SC_MINIMIZE:
          app->Minimize();
          return 0;
        default:
          break;
      }
      break;
    default:
      if (msg == kRestoreMessage) {
        app->restorePosted_ = false;
        app->Restore();
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  ::SetCursor(LoadCursorOf(cursor == crDefault ? crArrow : cursor));
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }

int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }
