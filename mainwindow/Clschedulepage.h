// clSchedulePage: the schedule page: the scheduled plans and the "Processing now" panel.
#pragma once

#include "mainwindow/Clmainwinpage.h"

class clSchedulePage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
};
