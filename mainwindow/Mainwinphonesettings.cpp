// The phone backup settings the phone link and the phone runs use, read from
// "MobBacSettings.ini"; the phone page shows them and lists the targets.
#include "mainwindow/Mainwin.h"

#include "phonelink/Phonequeueutil.h"

void TMainForm::LoadMobileSettings() {
  MOBILE_SETTINGS settings;
  settings.StartOnCharge = Mobile_StartOnCharge;
  settings.StartOnConnect = Mobile_StartOnConnect;
  const bool loaded = LoadMobileSettingsFile(&settings);
  if (loaded) {
    Mobile_StartOnCharge = settings.StartOnCharge;
    Mobile_StartOnConnect = settings.StartOnConnect;
  }
  // The saved target counts once the page lists it; until the page is made
  // the saved one stands.
  Mobile_Backup_Target = Phone_Page ? Phone_Page->ShowLoadedSettings(settings.Target, loaded) : settings.Target;
}
