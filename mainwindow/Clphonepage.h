// clPhonePage: the phone page of a paired phone, with its settings panel.
#pragma once

#include "mainwindow/Clmainwinpage.h"

class clPhonePage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
};
