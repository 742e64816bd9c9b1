// The installer wizard's states and what each page shows, as tables the
// window applies: 1 licence text, 2 options, 3 start, 4 installing, 5 done.
#pragma once

namespace setup {

const int WIZARD_LICENSE = 1;
const int WIZARD_OPTIONS = 2;
const int WIZARD_START = 3;
const int WIZARD_INSTALLING = 4;
const int WIZARD_DONE = 5;

enum WIZARD_EVENT {
  WIZARD_BACK,          // the left button ("< Back", or "Options" on the start page)
  WIZARD_NEXT,          // "Next >", only on the start page
  WIZARD_LICENSE_LINK,  // the licence link of the start page
  WIZARD_INSTALLED,     // the install routine reached its end
};

// The state after the event (the state itself when the event does nothing there).
int NextWizardState(int state, WIZARD_EVENT event);

enum WIZARD_SHOW { WIZ_KEEP, WIZ_SHOW, WIZ_HIDE };

struct WIZARD_PAGE {
  int TitleId;       // text of Main_Title_Lab
  bool TitleFilled;  // "%s" filled with the product title
  WIZARD_SHOW MainPan, LicenseMemo, StartPan, OptionsPan, ProgressPan;
  bool BackShown;
  int BackCaptionId;
  bool NextShown;
  int NextCaptionId;
  bool QuitShown;
  int QuitCaptionId;  // 0: the caption stays
  int StepOn;         // 1 to 3; 0: the steps stay as they are
};

// The page of a state; false for a state without one.
bool GetWizardPage(int state, WIZARD_PAGE* page);

}  // namespace setup
