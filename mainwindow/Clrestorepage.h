// clRestorePage: the restore page: versions, their files, restore and drag-out.
#pragma once

#include "mainwindow/Clmainwinpage.h"

class clRestorePage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
};
