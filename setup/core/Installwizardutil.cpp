/*
 * Turns wizard events into the next state and each state into the page the window shows.
 * NextWizardState and GetWizardPage share the state numbers 1 to 5, and the page table is indexed
 * by them.
 */
#include "setup/core/Installwizardutil.h"

namespace setup {

int NextWizardState(int state, WIZARD_EVENT event) {
  switch (event) {
    case WIZARD_BACK:
      // On the start page the left button reads "Options", so Back from 3 opens 2, and from the
      // licence or options page it returns to 3. Installing and done step back by one: 4 gives 3,
      // 5 gives 4.
      if (state == WIZARD_LICENSE || state == WIZARD_OPTIONS) return WIZARD_START;
      if (state == WIZARD_START) return WIZARD_OPTIONS;
      return state == WIZARD_INSTALLING || state == WIZARD_DONE ? state - 1 : state;
    case WIZARD_NEXT:
      // Only 3 to 4 and 4 to 5 advance; Next on any other state leaves it unchanged.
      return state == WIZARD_START || state == WIZARD_INSTALLING ? state + 1 : state;
    case WIZARD_LICENSE_LINK:
      return WIZARD_LICENSE;
    case WIZARD_INSTALLED:
      return state == WIZARD_INSTALLING ? WIZARD_DONE : state;
  }
  return state;
}

bool GetWizardPage(int state, WIZARD_PAGE* page) {
  // Title, filled, Main_Pan, License_Memo, Start_Pan, Options_Pan, Progress_Pan,
  // Back shown and caption, Next shown and caption, Quit shown and caption, step on.
  static const WIZARD_PAGE kPages[] = {
      {20034, true, WIZ_HIDE, WIZ_SHOW, WIZ_KEEP, WIZ_KEEP, WIZ_KEEP, true, 20021, false, 0, false, 0, 0},
      {20030, false, WIZ_SHOW, WIZ_HIDE, WIZ_HIDE, WIZ_SHOW, WIZ_HIDE, true, 20021, false, 0, false, 0, 0},
      {20032, true, WIZ_SHOW, WIZ_HIDE, WIZ_SHOW, WIZ_HIDE, WIZ_HIDE, true, 20030, true, 20022, true, 0, 1},
      {20024, false, WIZ_SHOW, WIZ_HIDE, WIZ_HIDE, WIZ_HIDE, WIZ_SHOW, false, 0, false, 0, false, 0, 2},
      {20025, false, WIZ_SHOW, WIZ_HIDE, WIZ_HIDE, WIZ_HIDE, WIZ_HIDE, false, 0, false, 0, true, 20006, 3},
  };
  // Row is state - 1 (state 1 gives row 0, state 5 gives row 4). States 0 or 6 are refused before
  // the table is indexed.
  if (state < WIZARD_LICENSE || state > WIZARD_DONE) return false;
  *page = kPages[state - 1];
  return true;
}

}  // namespace setup
