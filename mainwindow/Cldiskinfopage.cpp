#include "mainwindow/Cldiskinfopage.h"

#include "mainwindow/Mainwin.h"

void clDiskInfoPage::Build() { form_->BuildDiskInfoPage(); }

void clDiskInfoPage::ApplyTexts() {}
