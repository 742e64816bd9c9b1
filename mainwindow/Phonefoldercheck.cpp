#include <winsock2.h>

#include "mainwindow/Phonefoldercheck.h"

#include <vector>

#include "cloud/Cloudsourcerun.h"
#include "engine/Planrecordfile.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "phonelink/Phonefoldernames.h"
#include "phonelink/Phonesocketutil.h"

namespace {

// The folder name of this id's queue record; empty when none is queued.
std::wstring FindQueuedPhoneFolder(const std::string& id) {
  std::vector<PLAN_RECORD> records;
  if (ReadPlanRecords(GetMobilePlanQueuePath(false), &records) != 0) return std::wstring();
  std::string recordId;
  for (const PLAN_RECORD& record : records) {
    if (WideToAnsiChecked(record.PlanId, recordId) && recordId == id) return QueuedPhoneFolder(record.SourceLine);
  }
  return std::wstring();
}

bool IsOwnPhoneFolder(const std::string& id, const std::wstring& folder, const std::wstring& queuedFolder) {
  if (!queuedFolder.empty() && EqualPathNoCase(folder, queuedFolder)) return true;
  for (const std::wstring& name : LoadPhoneFolderNames(id)) {
    if (EqualPathNoCase(folder, name)) return true;
  }
  return false;
}

bool IsListedForOtherPhone(const TMainForm& form, const std::string& id, const std::wstring& folder) {
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : form.External_Storage_List) {
    if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId != id && EqualPathNoCase(Utf8ToWide(d->PhoneName), folder))
      return true;
  }
  return false;
}

}  // namespace

std::wstring PhoneBackupTarget(const TMainForm& form) {
  if (!form.Mobile_Backup_Target.empty()) return form.Mobile_Backup_Target;
  return form.Phone_Page ? form.Phone_Page->ListedBackupTarget() : std::wstring();
}

std::wstring QueuedPhoneFolder(const std::wstring& nameLine) {
  std::string bytes;
  return WideToAnsiChecked(nameLine, bytes) ? Utf8ToWide(bytes) : nameLine;
}

bool MayNamePhoneFolder(const TMainForm& form, const std::string& id, const std::wstring& folder,
                        const std::wstring& queuedFolder) {
  if (!IsSafeNameComponent(folder, kMaxListedNameLength) || IsCloudAccountFolderForm(folder)) return false;
  if (IsOwnPhoneFolder(id, folder, queuedFolder)) return true;
  if (EqualPathNoCase(folder, GetComputerFolderName()) || IsListedForOtherPhone(form, id, folder)) return false;
  // Without a target no store is known yet: the run checks again against its own.
  const std::wstring target = PhoneBackupTarget(form);
  return target.empty() || !PathExists(JoinPath(GetStoreFolder(target, false), folder));
}

bool MayTakePhoneName(const TMainForm& form, const std::string& id, const std::string& nameBytes) {
  return MayNamePhoneFolder(form, id, Utf8ToWide(nameBytes), FindQueuedPhoneFolder(id));
}
