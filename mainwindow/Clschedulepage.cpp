#include "mainwindow/Clschedulepage.h"

#include "mainwindow/Mainwin.h"

void clSchedulePage::Build() { form_->BuildSchedulePage(); }

void clSchedulePage::ApplyTexts() {}
