// clPlansPage: the backup plans page: the plans of the selected device.
#pragma once

#include "mainwindow/Clmainwinpage.h"

class clPlansPage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
};
