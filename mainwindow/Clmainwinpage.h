// clMainWinPage: one work page of the main window. The frame makes the
// page's panel and the page object; the page makes its own controls and
// timers on that panel, binds its handlers and sets its texts. TMainForm
// keeps the frame, the device column, the page switch and the wiring
// between pages.
#pragma once

#include "classlib/Vclcontrols.h"

class TMainForm;

class clMainWinPage {
 public:
  clMainWinPage(TMainForm* form, TPanel* panel) : form_(form), panel_(panel) {}
  virtual ~clMainWinPage() = default;
  clMainWinPage(const clMainWinPage&) = delete;
  clMainWinPage& operator=(const clMainWinPage&) = delete;

  // Makes the page's controls and timers (every timer off) on its panel.
  virtual void Build() = 0;
  // Sets the page's texts from the language table; a control not made yet
  // is skipped.
  virtual void ApplyTexts() = 0;
  // The page's panel, shown and hidden by the page switch.
  TPanel* Panel() const { return panel_; }

 protected:
  TMainForm* form_;
  TPanel* panel_;
};
