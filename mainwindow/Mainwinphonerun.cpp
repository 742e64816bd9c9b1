// The main window's entrance to the phone backup run (Phone_Run): the
// scheduler's start of a queued phone plan and where the phone is asked.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include "foundation/Strutil.h"
#include "phonelink/Phonepairedutil.h"

ULONG TMainForm::PhoneRunAddress(const BACKUP_PLAN& entry) const {
  // Only a phone this PC paired is backed up; it answers where the last
  // search found it, else where it was when it was queued.
  std::string id;
  if (!WideToAnsiChecked(entry.PlanId, id) || !IsPairedPhoneId(id)) return INADDR_NONE;
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : External_Storage_List) {
    if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId == id) return d->Address;
  }
  return entry.PhoneAddress;
}

void TMainForm::StartPhonePlanRun(int index, BACKUP_PLAN* entry) { Phone_Run.Start(index, entry); }
