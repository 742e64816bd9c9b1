#include "mainwindow/Clphonepage.h"

#include "mainwindow/Mainwin.h"

void clPhonePage::Build() { form_->BuildPhonePage(); }

void clPhonePage::ApplyTexts() {}
