#include "mainwindow/Clphonesearchpage.h"

#include "mainwindow/Mainwin.h"

void clPhoneSearchPage::Build() { form_->BuildPhoneSearchPage(); }

void clPhoneSearchPage::ApplyTexts() {}
