// Operations of TMainForm that belong to its pages and to neighbouring
// subsystems (network services, cloud accounts, the phone link, the device
// column, the schedule, the options dialog). Each does what the main window
// needs of it now; the page or subsystem that owns it completes it.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include "cloud/Clcloudthread.h"
#include "cloud/Cloudaccounts.h"
#include "cloud/Cloudhostprobe.h"
#include "dialogs/Settingswin.h"
#include "foundation/Strutil.h"
#include "foundation/Httpapidllfun.h"

namespace {

TPanel* MakePage(TMainForm* form, TWinControl* parent, const wchar_t* name, bool visible) {
  TPanel* page = new TPanel(form);
  page->SetName(name);
  page->SetParent(parent);
  page->SetBounds(0, 0, parent->ClientWidth(), parent->ClientHeight());
  page->SetColor(clWhite);
  page->SetDoubleBuffered(true);
  page->SetCaption(std::wstring());
  page->SetVisible(visible);
  return page;
}

}  // namespace

// ---------------------------------------------------------------- network services

bool TMainForm::StartNetworkServices() {
  // The window's own pump serves the waits for cloud requests.
  SetCloudWaitHost(&Engine_Host);
  bool ok = true;
  if (!wsa_started_) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) == 0) {
      wsa_started_ = true;
    } else {
      ok = false;
    }
  }
  if (!http_started_) {
    if (HttpServerInitialize() == 0) {
      http_started_ = true;
    } else {
      ok = false;
    }
  }
  return ok;
}

void TMainForm::StopNetworkServices() {
  SetCloudWaitHost(nullptr);
  if (http_started_) {
    HttpServerTerminate();
    http_started_ = false;
  }
  if (wsa_started_) {
    WSACleanup();
    wsa_started_ = false;
  }
}

bool TMainForm::IsHostUnreachable(unsigned short port, const char* hostName) {
  return ::IsHostUnreachable(port, hostName);
}

void TMainForm::LoadCloudAccounts() { ::LoadCloudAccounts(Cloud_Accounts_List); }

// ---------------------------------------------------------------- neighbours of the plan runs
// The shell monitor and the real-time queue live in Mainwinmessages.cpp, the
// runs in Mainwinruns.cpp. What they need of the schedule page, the restore
// page and the phone link:

// Restore requests and the drag-out's drop: the restore page (Clrestorepage.cpp).

// Phone backup runs: Mainwinphonerun.cpp.

// ---------------------------------------------------------------- schedule and plans

void TMainForm::RebuildScheduleTable() { Plan_Runner.RequestScheduleRebuild(); }

void TMainForm::RebuildScheduleList() { Schedule_Page->Rebuild(); }

void TMainForm::RebuildPlanList(int deviceIndex) { Plans_Page->Rebuild(deviceIndex); }

void TMainForm::ScheduleTableReordered() {
  // The entries stay but their order changed: a list being filled from the
  // table starts again, as after a rebuild.
  ++Schedule_Table_Generation;
  RebuildScheduleList();
  if (Plan_Runner.Selected_Device_Index >= 0) RebuildPlanList(Plan_Runner.Selected_Device_Index);
}

void TMainForm::ReadScheduleTable() {
  SCHEDULE_INPUTS in;
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : External_Storage_List) {
    if (!d) continue;
    SCHEDULE_DEVICE device;
    device.Kind = d->Kind;
    const uint32_t count = UsedLetterCount(*d);
    for (uint32_t i = 0; i < count; ++i) {
      device.Letters.emplace_back(static_cast<wchar_t>(d->Letters[i]), static_cast<UINT>(d->DriveTypes[i]));
    }
    in.Devices.push_back(device);
  }
  // Cloud plans enter the table only while their account is signed in.
  for (const std::unique_ptr<CLOUD_USERACCOUNT_INFO>& account : Cloud_Accounts_List) {
    SCHEDULE_CLOUD_ACCOUNT known;
    if (!account || !Utf8ToWideChecked(account->Email.data(), account->Email.size(), known.Email)) continue;
    known.Service = account->Service;
    known.HasAccountId = !account->Account_Id.empty();
    in.CloudAccounts.push_back(known);
  }
  in.PhoneBackupTarget = Mobile_Backup_Target;
  in.RestoreRootText = LangText(20453);
  in.Now = LocalNowDateTime();
  ::RebuildScheduleTable(Schedule_Table, in);
  ++Schedule_Table_Generation;
}

// ---------------------------------------------------------------- options

bool TMainForm::RunOptionsDialog(bool* startWithWindows) {
  TSettingsForm* dialog = new TSettingsForm(Application, Window_Host);
  dialog->ShowModal();
  const bool confirmed = dialog->Settings_Result;
  if (startWithWindows) *startWithWindows = dialog->Startup_Windows_Flag;
  dialog->Free();
  return confirmed;
}

// ---------------------------------------------------------------- work area

void TMainForm::BuildWorkbench() {
  Workbench_Panel->SetBounds(290, 65, 595, 620);
  Workbench_Panel->SetColor(clWhite);
  Workbench_Panel->SetDoubleBuffered(true);
  Workbench_Panel->SetCaption(std::wstring());
  Workbench_Panel->Hide();  // until a device is listed
  Schedule_Events_Panel = MakePage(this, Workbench_Panel, L"Schedule_Events_Panel", true);
  Action_DiskInfo_Panel = MakePage(this, Workbench_Panel, L"Action_DiskInfo_Panel", false);
  Action_BackupPlans_Panel = MakePage(this, Workbench_Panel, L"Action_BackupPlans_Panel", false);
  Action_Restore_Panel = MakePage(this, Workbench_Panel, L"Action_Restore_Panel", false);
  Action_MobilePhone_Panel = MakePage(this, Workbench_Panel, L"Action_MobilePhone_Panel", false);
  Action_AddMobile_Panel = MakePage(this, Workbench_Panel, L"Action_AddMobile_Panel", false);
  Schedule_Page = std::make_unique<clSchedulePage>(this, Schedule_Events_Panel);
  DiskInfo_Page = std::make_unique<clDiskInfoPage>(this, Action_DiskInfo_Panel);
  Plans_Page = std::make_unique<clPlansPage>(this, Action_BackupPlans_Panel);
  Restore_Page = std::make_unique<clRestorePage>(this, Action_Restore_Panel);
  Phone_Page = std::make_unique<clPhonePage>(this, Action_MobilePhone_Panel);
  PhoneSearch_Page = std::make_unique<clPhoneSearchPage>(this, Action_AddMobile_Panel);
  for (clMainWinPage* page : PageObjects()) page->Build();
}

std::vector<clMainWinPage*> TMainForm::PageObjects() const {
  return {Schedule_Page.get(), DiskInfo_Page.get(), Plans_Page.get(),
          Restore_Page.get(),  Phone_Page.get(),    PhoneSearch_Page.get()};
}
