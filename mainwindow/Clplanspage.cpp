#include "mainwindow/Clplanspage.h"

#include "mainwindow/Mainwin.h"

void clPlansPage::Build() { form_->BuildPlansHeader(); }

void clPlansPage::ApplyTexts() {}
