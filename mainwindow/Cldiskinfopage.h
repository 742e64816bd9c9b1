// clDiskInfoPage: the disk information page: a drive's identity and its SMART table.
#pragma once

#include "mainwindow/Clmainwinpage.h"

class clDiskInfoPage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
};
