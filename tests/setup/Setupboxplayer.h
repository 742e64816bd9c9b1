// Plays the user through the setup programs' message boxes: every box shown
// while the player lives is noted (its text) and answered, Yes with the left
// button, No or OK with the right one.
#pragma once

#include <string>
#include <vector>

#include "classlib/Vclcontrols.h"
#include "setup/core/Setupmsgwin.h"

class SetupBoxPlayer {
 public:
  explicit SetupBoxPlayer(bool answerYes) : timer_(nullptr) {
    timer_.SetInterval(30);
    timer_.OnTimer = [this, answerYes](TObject*) {
      setup::TSetupMsgForm* box = setup::GetActiveSetupMsgForm();
      if (!box || !box->Showing()) return;
      texts_.push_back(box->Msg_Lab->Caption());
      buttons_.push_back(box->RB_Btn_Lab->Caption());
      bool question = box->Btn_Left_Pan->Visible();
      (answerYes && question ? box->LB_Btn_Lab : box->RB_Btn_Lab)->Click();
    };
    timer_.SetEnabled(true);
  }
  SetupBoxPlayer(const SetupBoxPlayer&) = delete;
  SetupBoxPlayer& operator=(const SetupBoxPlayer&) = delete;
  // The texts of the boxes answered, in order.
  const std::vector<std::wstring>& Texts() const { return texts_; }
  // The caption of each box's right button ("OK" for a message, "No" for a question).
  const std::vector<std::wstring>& RightButtons() const { return buttons_; }

 private:
  TTimer timer_;
  std::vector<std::wstring> texts_;
  std::vector<std::wstring> buttons_;
};
