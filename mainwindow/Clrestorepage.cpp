#include "mainwindow/Clrestorepage.h"

#include "mainwindow/Mainwin.h"

void clRestorePage::Build() { form_->BuildRestorePage(); }

void clRestorePage::ApplyTexts() {}
