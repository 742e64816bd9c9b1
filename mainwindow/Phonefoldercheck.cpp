#include <winsock2.h>

#include "mainwindow/Phonefoldercheck.h"

#include <algorithm>
#include <vector>

#include "cloud/Cloudsourcerun.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "phonelink/Phonefoldernames.h"
#include "phonelink/Phonepairedutil.h"
#include "phonelink/Phonesocketutil.h"

namespace {

bool IsListedForOtherPhone(const TMainForm& form, const std::string& id, const std::wstring& folder) {
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : form.External_Storage_List) {
    if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId != id && EqualPathNoCase(Utf8ToWide(d->PhoneName), folder))
      return true;
  }
  return false;
}

// The store of the phone backup target now; empty when there is no target
// or its drive is not there, so that nothing can be looked at in it.
std::wstring CurrentPhoneStore(const TMainForm& form) {
  const std::wstring target = PhoneBackupTarget(form);
  if (target.empty() || !PathExists(target)) return std::wstring();
  return GetStoreFolder(target, false);
}

// Another paired phone's name, given the phones that have it on record.
bool IsOtherPhonesName(const TMainForm& form, const std::string& id, const std::wstring& folder,
                       const std::vector<std::string>& recordedFor) {
  if (IsListedForOtherPhone(form, id, folder)) return true;
  return std::any_of(recordedFor.begin(), recordedFor.end(),
                     [&](const std::string& other) { return other != id && IsPairedPhoneId(other); });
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

bool IsNeverPhoneFolder(const std::wstring& folder) {
  return !IsSafeNameComponent(folder, kMaxListedNameLength) || IsCloudAccountFolderForm(folder) ||
         EqualPathNoCase(folder, GetComputerFolderName());
}

bool IsOtherPhonesFolder(const TMainForm& form, const std::string& id, const std::wstring& folder) {
  return IsOtherPhonesName(form, id, folder, PhonesRecordedUnder(folder));
}

bool MayNamePhoneFolder(const TMainForm& form, const std::string& id, const std::wstring& folder,
                        const std::wstring& store) {
  if (IsNeverPhoneFolder(folder)) return false;
  // One read of the names record answers both whose name it is and whether
  // it is this phone's own.
  const std::vector<std::string> recordedFor = PhonesRecordedUnder(folder);
  if (std::find(recordedFor.begin(), recordedFor.end(), id) != recordedFor.end()) return true;
  if (IsOtherPhonesName(form, id, folder, recordedFor)) return false;
  return store.empty() || !PathExists(JoinPath(store, folder));
}

bool MayTakePhoneName(const TMainForm& form, const std::string& id, const std::string& nameBytes) {
  return MayNamePhoneFolder(form, id, Utf8ToWide(nameBytes), CurrentPhoneStore(form));
}
