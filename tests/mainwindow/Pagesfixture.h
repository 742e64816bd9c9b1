// Shared pieces of the page tests: schedule entries made in memory, an
// answerer that closes the application's message boxes as a person would, and
// the end of a test's main window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/Mainwin.h"
#include "mainwindow/Msgwin.h"

// Answers every message box that opens while it lives: "Yes" (left), "No"
// (right) or "OK" (centre), and keeps the texts it was shown.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(bool yes) : timer_(new TTimer(nullptr)) {
    timer_->SetInterval(20);
    timer_->OnTimer = [this, yes](TObject*) {
      TMsgForm* box = GetActiveMsgForm();
      if (!box || busy_) return;
      // OnQuestion may pump messages: this tick must not run again inside it.
      busy_ = true;
      Texts.push_back(box->Msg_Lab->Caption());
      if (OnQuestion) OnQuestion();
      busy_ = false;
      if (box->Center_Btn_Lab->Visible()) {
        box->Center_Btn_Lab->Click();
      } else if (yes) {
        box->Left_Btn_Label->Click();
      } else {
        box->Right_Btn_Label->Click();
      }
    };
    timer_->SetEnabled(true);
  }
  std::vector<std::wstring> Texts;
  std::function<void()> OnQuestion;  // runs while the box is open

 private:
  std::unique_ptr<TTimer> timer_;
  bool busy_ = false;
};

// A drive plan entry as the schedule table holds one.
inline std::unique_ptr<BACKUP_PLAN> MakePlanEntry(const std::wstring& root, const std::wstring& id) {
  auto plan = std::make_unique<BACKUP_PLAN>();
  plan->DeviceKind = PLAN_DEVICE_DRIVE;
  plan->DeviceRoot = root;
  plan->Source = PLAN_SOURCE_PLAN_FILE;
  plan->PlanId = id;
  plan->SpecifyFolder = 1;
  plan->SourcePath = L"C:\\Data";
  return plan;
}

// Frees a test's main window with the device items it lists (the list never
// owns them).
inline void FreeMainFormForTest(TMainForm* form) {
  for (auto* d : form->External_Storage_List) delete d;
  form->External_Storage_List.clear();
  form->Free();
}
