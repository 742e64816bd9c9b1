// The plan wizard's source pages: one folder of a local drive ("Advanced")
// and one folder of a signed-in cloud account ("Cloud Drive"); the pictures
// of their lists.
#include <winsock2.h>  // before windows.h: the cloud drive needs sockets

#include "dialogs/Addbackupplan_win.h"

#include <shellapi.h>

#include "cloud/Clclouddrive.h"
#include "cloud/Cloudaccounts.h"
#include "device/Externaldriveutil.h"
#include "dialogs/Folderlistviewutil.h"
#include "dialogs/Windowhost.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"

namespace {

// Pictures of FileIcon_ImageList and CloudType_ImageList.
const int ICON_DRIVE = 0;
// ICON_FOLDER and ICON_FILE are the indexes of the two shell icons that FillImageLists adds right
// after the drive picture, so the order of the adds there fixes these numbers.
const int ICON_FOLDER = 1;
const int ICON_FILE = 2;
// ICON_DROPBOX and ICON_GOOGLE_DRIVE index FileIcon_ImageList, where they mark the account rows of
// the cloud page.
const int ICON_DROPBOX = 3;
const int ICON_GOOGLE_DRIVE = 4;
const int TEXT_SIGN_IN_FIRST = 20257;  // "Please log in to cloud service."
// Indexes CloudType_ImageList, which holds only the Dropbox picture, at index 0.
const int CLOUD_TYPE_DROPBOX = 0;

// RefreshCloudSourceList shows this text whenever the cloud listing returns a nonzero code.
const int TEXT_NO_INTERNET = 20271;

// Only a load result of zero adds the picture; on a failure the list gets no entry for this id.
void AddBinresPicture(TImageList* list, int id) {
  TImage holder(nullptr);
  if (LoadBinresImage(&holder, id) == 0) list->Add(holder.Picture());
}

// The shell's small icon of a folder or of a plain file.
void AddShellIcon(TImageList* list, DWORD attributes) {
  // SHGFI_USEFILEATTRIBUTES makes the shell choose the icon from the given attributes alone, so
  // the name "x" need not exist on disk.
  SHFILEINFOW info = {};
  if (SHGetFileInfoW(L"x", attributes, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES) &&
      info.hIcon) {
    list->AddIcon(info.hIcon);
    // The icon handle returned by SHGetFileInfoW is the caller's to destroy, so it is released
    // once it has been added.
    DestroyIcon(info.hIcon);
  } else {
    AddBinresPicture(list, WIZARD_PICTURE_EMPTY);  // keeps the numbering
  }
}

// The listing now running: its callback has no other way to the list.
std::vector<LISTITEM_CLOUD_FILE_INFO>* g_cloud_listing = nullptr;

// Only folders can become the source, so only folders are kept.
void CollectCloudListItem(clCloudDrive*, const CLOUD_ITEM_INFO* item) {
  // The message queue is pumped for each item so the window stays responsive during a long
  // listing, which is why the click handlers check cloud_listing_.
  Application->ProcessMessages();
  if (!item || !item->IsFolder || !g_cloud_listing) return;
  // A null name is stored as an empty string, and every kept entry is marked as a folder.
  g_cloud_listing->push_back(LISTITEM_CLOUD_FILE_INFO{true, item->Name ? item->Name : L""});
}

}  // namespace

// ---------------------------------------------------------------- the cloud subsystem's side

std::vector<WIZARD_CLOUD_ACCOUNT> GetWizardCloudAccounts(clWindowHost& host) {
  std::vector<WIZARD_CLOUD_ACCOUNT> accounts;
  for (const std::unique_ptr<CLOUD_USERACCOUNT_INFO>& info : host.CloudAccounts()) {
    // Null entries in the host's account list are skipped.
    if (!info) continue;
    WIZARD_CLOUD_ACCOUNT a;
    a.Service = info->Service;
    // The e-mail arrives as UTF-8; an account id is plain ASCII.
    if (!Utf8ToWideChecked(info->Email.data(), info->Email.size(), a.Email)) continue;
    a.AccountId = AnsiToWide(info->Account_Id);
    accounts.push_back(a);
  }
  return accounts;
}

DWORD ListCloudFolderForWizard(const std::wstring& service, const std::wstring& accountId, const std::wstring& folder,
                               std::vector<LISTITEM_CLOUD_FILE_INFO>* items) {
  // The output is emptied first, so each early failure returns with no items.
  items->clear();
  STARTED_CLOUD_DRIVE drive = StartCloudDrive(service);
  if (!drive) return ERROR_NOT_SUPPORTED;
  // The account's saved token must be loaded before listing; its error code is returned unchanged.
  if (DWORD e = drive->LoadTokenFile(GetCloudTokenPath(drive.get(), accountId).c_str())) return e;
  // The global points at items only around ListFolder, so CollectCloudListItem appends there and a
  // callback arriving afterwards drops its entry.
  g_cloud_listing = items;
  const DWORD e = drive->ListFolder(folder.c_str(), &CollectCloudListItem);
  g_cloud_listing = nullptr;
  // A failed listing discards partial results, so the caller sees either a complete list or none.
  if (e) items->clear();
  return e;
}

// ---------------------------------------------------------------- pictures

void TAddBackupPlan_Form::FillImageLists() {
  // The add order fixes the indexes: drive 0, folder 1, file 2, Dropbox 3, Google Drive 4,
  // matching the ICON_ constants and FOLDER_PICTURE in Folderlistviewutil.cpp.
  FileIcon_ImageList->SetSize(16, 16);
  AddBinresPicture(FileIcon_ImageList, WIZARD_PICTURE_DRIVE);  // ICON_DRIVE
  AddShellIcon(FileIcon_ImageList, FILE_ATTRIBUTE_DIRECTORY);  // ICON_FOLDER
  AddShellIcon(FileIcon_ImageList, FILE_ATTRIBUTE_NORMAL);     // ICON_FILE
  AddBinresPicture(FileIcon_ImageList, WIZARD_PICTURE_DROPBOX);
  AddBinresPicture(FileIcon_ImageList, WIZARD_PICTURE_GOOGLE_DRIVE);
  CloudType_ImageList->SetSize(16, 16);
  AddBinresPicture(CloudType_ImageList, WIZARD_PICTURE_DROPBOX);
  // Index 0 is the empty box and index 1 the ticked one.
  CheckBox_ImageList->SetSize(16, 16);
  AddBinresPicture(CheckBox_ImageList, WIZARD_PICTURE_EMPTY);
  AddBinresPicture(CheckBox_ImageList, WIZARD_PICTURE_TICKED);
}

// ---------------------------------------------------------------- "Advanced" page

void TAddBackupPlan_Form::FillSourceDriveList() {
  Src_DriveLetter_ListView->ClearItems();
  const RECORD_DEVICECODE& roots = host_.LocalDriveRoots();
  // The host's count is capped at LOCAL_ROOTS_CAPACITY, so the loop reads at most that many
  // entries of Roots.
  const uint32_t count = roots.Count < static_cast<uint32_t>(LOCAL_ROOTS_CAPACITY)
                             ? roots.Count
                             : static_cast<uint32_t>(LOCAL_ROOTS_CAPACITY);
  for (uint32_t i = 0; i < count; ++i) {
    Src_DriveLetter_ListView->AddItem(roots.Roots[i])->SetImageIndex(ICON_DRIVE);
  }
  // The first drive is preselected and becomes the source; with no drives, the edit keeps its old
  // text and the folder list is filled from it.
  if (Src_DriveLetter_ListView->ItemCount() > 0) {
    Src_DriveLetter_ListView->SetItemIndex(0);
    SourcePath_Edit->SetText(Src_DriveLetter_ListView->Item(0)->Caption());
    Folder_Source_Path = SourcePath_Edit->Text();
  }
  FillFolderListView(Src_Files_ListView, SourcePath_Edit->Text(), false);
}

void TAddBackupPlan_Form::Src_DriveLetter_ListViewClick(TObject*) {
  TListItem* item = Src_DriveLetter_ListView->Selected();
  if (!item) return;
  SourcePath_Edit->SetText(item->Caption());
  Folder_Source_Path = SourcePath_Edit->Text();
  FillFolderListView(Src_Files_ListView, SourcePath_Edit->Text(), false);
  UpdateSelectionSummary();
}

// A single click only picks the source: a subfolder becomes it, and ".." picks the folder being
// shown, without navigating.
void TAddBackupPlan_Form::Src_Files_ListViewClick(TObject*) {
  TListItem* item = Src_Files_ListView->Selected();
  if (!item) return;
  if (item->Caption() == L"..") {
    Folder_Source_Path = SourcePath_Edit->Text();
  } else {
    // For example, "C:\Data" and "Logs" give "C:\Data\Logs", while the root "C:\" and "Logs" give
    // "C:\Logs".
    Folder_Source_Path = AddTrailingBackslash(SourcePath_Edit->Text()) + item->Caption();
  }
  UpdateSelectionSummary();
}

// A double click navigates (".." to the parent, another entry into it) but leaves
// Folder_Source_Path as the last single click set it.
void TAddBackupPlan_Form::Src_Files_ListViewDblClick(TObject*) {
  TListItem* item = Src_Files_ListView->Selected();
  if (!item) return;
  if (item->Caption() == L"..") {
    SourcePath_Edit->SetText(GetParentFolder(SourcePath_Edit->Text()));
  } else {
    SourcePath_Edit->SetText(AddTrailingBackslash(SourcePath_Edit->Text()) + item->Caption());
  }
  FillFolderListView(Src_Files_ListView, SourcePath_Edit->Text(), false);
  UpdateSelectionSummary();
}

// ---------------------------------------------------------------- "Cloud Drive" page

void TAddBackupPlan_Form::FillCloudTypeList() {
  Cloud_Type_ListView->ClearItems();
  // The type list holds one entry, preselected, and the source path starts at that service word.
  Cloud_Type_ListView->AddItem(kDropboxServiceWord)->SetImageIndex(CLOUD_TYPE_DROPBOX);
  Cloud_Type_ListView->SetItemIndex(0);
  Cloud_Source_Path = kDropboxServiceWord;
  FillCloudAccountList();
}

void TAddBackupPlan_Form::Cloud_Type_ListViewClick(TObject*) {
  // Clicks during a running listing are ignored, because the list is rebuilt when the listing
  // returns.
  if (cloud_listing_ || !Cloud_Type_ListView->Selected()) return;
  FillCloudAccountList();
  UpdateSelectionSummary();
}

void TAddBackupPlan_Form::FillCloudAccountList() {
  Cloud_SrcFiles_ListView->ClearItems();
  cloud_signin_shown_ = false;
  TListItem* type = Cloud_Type_ListView->Selected();
  const std::wstring service = type ? type->Caption() : std::wstring();
  for (const WIZARD_CLOUD_ACCOUNT& account : GetWizardCloudAccounts(host_)) {
    Cloud_SrcPath_Edit->SetText(service);
    Cloud_Source_Path = service;
    int picture = -1;
    // An account is shown only when its service equals the selected type; for example, with
    // Dropbox selected a Google Drive account is skipped.
    if (service == kDropboxServiceWord && account.Service == kDropboxServiceWord) picture = ICON_DROPBOX;
    if (service == kGoogleDriveServiceWord && account.Service == kGoogleDriveServiceWord) picture = ICON_GOOGLE_DRIVE;
    if (picture < 0) continue;
    TListItem* item = Cloud_SrcFiles_ListView->AddItem(account.Email);
    // The account id rides along as the first subitem so that a double click can pick it up.
    item->AddSubItem(account.AccountId);
    item->SetImageIndex(picture);
  }
  // An empty pane would leave a new user guessing: the service needs an account first.
  if (Cloud_SrcFiles_ListView->ItemCount() == 0) {
    Cloud_SrcFiles_ListView->AddItem(Text(TEXT_SIGN_IN_FIRST));
    cloud_signin_shown_ = true;
  }
}

void TAddBackupPlan_Form::Cloud_SrcFiles_ListViewClick(TObject*) {
  // The sign-in row is neither an account nor a folder, so clicks on it are ignored.
  if (cloud_listing_ || cloud_signin_shown_) return;
  TListItem* item = Cloud_SrcFiles_ListView->Selected();
  if (!item) return;
  if (item->Caption() == L"..") {
    Cloud_Source_Path = Cloud_SrcPath_Edit->Text();
  } else {
    Cloud_Source_Path = AddTrailingSlash(Cloud_SrcPath_Edit->Text()) + item->Caption();
  }
  UpdateSelectionSummary();
}

void TAddBackupPlan_Form::Cloud_SrcFiles_ListViewDblClick(TObject*) {
  if (cloud_listing_ || cloud_signin_shown_) return;
  TListItem* item = Cloud_SrcFiles_ListView->Selected();
  if (!item) return;
  const std::wstring caption = item->Caption();
  // A caption containing '@' is taken as an account row, and its id becomes Cloud_Account_Id
  // before the path descends into it.
  if (caption.find(L'@') != std::wstring::npos && item->SubItemCount() > 0) Cloud_Account_Id = item->SubItems(0);
  if (caption == L"..") {
    Cloud_SrcPath_Edit->SetText(GetCloudParentFolder(Cloud_SrcPath_Edit->Text()));
  } else {
    Cloud_SrcPath_Edit->SetText(AddTrailingSlash(Cloud_SrcPath_Edit->Text()) + caption);
  }
  RefreshCloudSourceList();
  UpdateSelectionSummary();
}

void TAddBackupPlan_Form::RefreshCloudSourceList() {
  // The listing pumps messages; a second one started from a click handled
  // meanwhile would rebuild the list under the first.
  if (cloud_listing_) return;
  std::wstring path = Cloud_SrcPath_Edit->Text();
  const std::wstring service = GetFirstCloudPathComponent(path);
  const size_t slash = path.find(L'/');
  // A path without a slash is just a service word, so the matching type is selected and its
  // account rows are shown instead of a listing.
  if (slash == std::wstring::npos) {
    for (int i = 0; i < Cloud_Type_ListView->ItemCount(); ++i) {
      if (Cloud_Type_ListView->Item(i)->Caption() == service) {
        Cloud_Type_ListView->SetItemIndex(i);
        break;
      }
    }
    FillCloudAccountList();
    return;
  }
  const std::wstring rest = path.substr(slash + 1);
  const std::wstring email = GetFirstCloudPathComponent(rest);
  const size_t folderStart = rest.find(L'/');
  const std::wstring folder = folderStart == std::wstring::npos ? std::wstring() : rest.substr(folderStart);
  // With no matching account, the previous Cloud_Account_Id stays in use.
  for (const WIZARD_CLOUD_ACCOUNT& account : GetWizardCloudAccounts(host_)) {
    if (account.Service == service && account.Email == email) {
      Cloud_Account_Id = account.AccountId;
      break;
    }
  }
  // Any other service returns here, leaving the list unchanged.
  if (service != kDropboxServiceWord && service != kGoogleDriveServiceWord) return;

  cloud_listing_ = true;
  const TCursor oldCursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  std::vector<LISTITEM_CLOUD_FILE_INFO> items;
  const DWORD e = ListCloudFolderForWizard(service, Cloud_Account_Id, folder, &items);
  // The cursor and the guard are restored before the alert, for success and failure alike.
  Screen->SetCursor(oldCursor);
  cloud_listing_ = false;
  if (e) {
    host_.ShowAlertMessage(Text(TEXT_NO_INTERNET));
    return;  // the list stays as it was
  }
  Cloud_SrcFiles_ListView->ClearItems();
  cloud_signin_shown_ = false;
  // ".." is offered only inside an account; its parent leads back up the path.
  if (!email.empty()) Cloud_SrcFiles_ListView->AddItem(L"..")->SetImageIndex(ICON_FOLDER);
  for (const LISTITEM_CLOUD_FILE_INFO& entry : items) {
    TListItem* item = Cloud_SrcFiles_ListView->AddItem(entry.Name);
    // Each listed folder also carries the account id, so a double click deeper down keeps it.
    item->AddSubItem(Cloud_Account_Id);
    item->SetImageIndex(entry.IsFolder ? ICON_FOLDER : ICON_FILE);
  }
}
