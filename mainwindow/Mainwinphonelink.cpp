// The main window's share of the phone link: its four network objects, the
// copy of the found-host list that the device column reads, the heartbeat
// that ages that list and searches again, the phone settings and the queue
// of phone backups.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include "mainwindow/Mainwinphonehost.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonepairedutil.h"
#include "phonelink/Phonequeueutil.h"

void TMainForm::StartPhoneLink() {
  if (Lan_Listener) return;
  ApplyPhoneLinkSandbox();
  Lan_Listener = std::make_unique<clFindHostInLAN>();
  Lan_Searcher = std::make_unique<clFindHostInLAN>();
  Lan_Server = std::make_unique<clSelectServer>();
  Lan_Client = std::make_unique<clSelectClient>();
  Lan_Server->SetHostFinder(Lan_Listener.get());
  LoadPairedPhones();
  Phone_Link_Host = std::make_unique<clMainFormPhoneLinkHost>(this);
  SetPhoneLinkHost(Phone_Link_Host.get());
  Lan_Listener->StartReceiver();
  Lan_Server->StartListening();
  Lan_Heartbeat_Timer->OnTimer = [this](TObject* s) { Lan_Heartbeat_TimerTimer(s); };
  Lan_Start_Mobile_Backup_Timer->OnTimer = [this](TObject* s) { Lan_Start_Mobile_Backup_TimerTimer(s); };
  Lan_Get_MobileCharging_Timer->OnTimer = [this](TObject* s) { Lan_Get_MobileCharging_TimerTimer(s); };
  Network_Progress_Timer->OnTimer = [this](TObject* s) { Phone_Run.Network_Progress_TimerTimer(s); };
}

void TMainForm::StopPhoneLink() {
  if (!Lan_Listener) return;
  Lan_Heartbeat_Timer->SetEnabled(false);
  // The server first: its loop still drops phones from the listener's list.
  Lan_Server.reset();
  Lan_Client.reset();
  Lan_Searcher.reset();
  Lan_Listener.reset();
  // No thread of the link runs any more.
  SetPhoneLinkHost(nullptr);
  Phone_Link_Host.reset();
}

void TMainForm::LoadPairedPhones() {
  if (Lan_Listener) Lan_Listener->SetPairedIds(LoadPairedPhoneIds());
}

void TMainForm::Lan_Heartbeat_TimerTimer(TObject*) {
  if (!Lan_Listener || !Lan_Searcher) return;
  Lan_Listener->AgeHosts();
  Lan_Searcher->StartSweep();
  // The device list is merged again once the sweep's answers are in; the
  // found list and the searching text stay as they are.
  if (PhoneSearch_Page) PhoneSearch_Page->RestartSearchCount();
}

DWORD TMainForm::QueuePhoneBackup(const EXTERNAL_STORAGE_INFO_LISTITEM& phone) {
  bool appended = false;
  return QueuePhoneBackupRecord(phone.PhoneName, phone.Address, phone.PhoneId, &appended);
}

void TMainForm::StartMobileBackupTimer() {
  Mobile_Backup_Tick_Count = 0;
  Lan_Start_Mobile_Backup_Timer->SetEnabled(true);
}

void TMainForm::Lan_Start_Mobile_Backup_TimerTimer(TObject*) {
  Lan_Start_Mobile_Backup_Timer->SetEnabled(false);
  Mobile_Backup_Tick_Count = 0;
  RebuildScheduleTable();
  RebuildScheduleList();
}

void TMainForm::StartNewPhone(const EXTERNAL_STORAGE_INFO_LISTITEM& phone) {
  if (Mobile_StartOnConnect) {
    QueuePhoneBackup(phone);
    StartMobileBackupTimer();
  } else if (Mobile_StartOnCharge && Lan_Client) {
    Lan_Client->SendCheckChargeStatus(phone.Address);
  }
}

void TMainForm::OnMobileChargingNotice(const std::string& phoneId) {
  Charging_Mobile_Id = phoneId;
  Mobile_Charging_Tick_Count = 0;
  Lan_Get_MobileCharging_Timer->SetEnabled(true);
}

void TMainForm::Lan_Get_MobileCharging_TimerTimer(TObject*) {
  // A run in progress keeps the poll waiting.
  if (!Run.Idle_Flag) return;
  Mobile_Charging_Tick_Count = 0;
  Lan_Get_MobileCharging_Timer->SetEnabled(false);
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : External_Storage_List) {
    if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId == Charging_Mobile_Id) {
      QueuePhoneBackup(*d);
      StartMobileBackupTimer();
    }
  }
}

std::vector<FOUND_PHONE_HOST> TMainForm::CopyFoundHosts() {
  std::vector<FOUND_PHONE_HOST> copy;
  if (!Lan_Listener) return copy;
  clHostListLock hold(Lan_Listener.get());
  for (const std::unique_ptr<REMOTEHOSTINFO>& h : Lan_Listener->Hosts()) {
    FOUND_PHONE_HOST host;
    host.Name = h->HostName;
    host.System = h->SystemWord;
    host.Id = h->Id;
    // A phone's own "paired" counts only for a phone this PC paired.
    host.Paired = Lan_Listener->IsPairedHere(*h) ? 1 : 0;
    host.Address = h->Address;
    host.TotalBytes = static_cast<uint64_t>(h->TotalBytes);
    host.FreeBytes = static_cast<uint64_t>(h->FreeBytes);
    host.TotalSizeText = h->TotalText;
    host.FreeSizeText = h->FreeText;
    host.AnswerSerial = h->AnswerSerial;
    copy.push_back(host);
  }
  return copy;
}
