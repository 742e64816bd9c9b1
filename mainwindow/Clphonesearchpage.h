// clPhoneSearchPage: the phone search and pairing page.
#pragma once

#include "mainwindow/Clmainwinpage.h"

class clPhoneSearchPage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
};
