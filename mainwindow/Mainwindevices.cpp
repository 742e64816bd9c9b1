// The device column: the design-time item for the first device, one
// run-time item per further device, the "Add a mobile" entry below them and
// the no-device panel; the paired phones joined to a drive scan; the merge of
// a scan into the device list.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include "classlib/Formlayoututil.h"
#include "foundation/Strutil.h"
#include "mainwindow/Phonefoldercheck.h"
#include "phonelink/Phonefoldernames.h"
#include "phonelink/Phonesocketutil.h"

namespace {

const int DRIVE_ITEM_HEIGHT = 169;
const int PHONE_ITEM_HEIGHT = 85;

// A listed phone answered later under the same id (a phone renamed and given
// a new address leaves its older record for a while): only its latest
// answer is the phone.
bool HasLaterListedAnswer(const std::vector<FOUND_PHONE_HOST>& hosts, const FOUND_PHONE_HOST& host) {
  for (const FOUND_PHONE_HOST& other : hosts) {
    if (other.Paired && other.Id == host.Id && other.AnswerSerial > host.AnswerSerial) return true;
  }
  return false;
}

// A drive is its USB device: its letters may change while it stays attached.
bool SameDevice(const EXTERNAL_STORAGE_INFO_LISTITEM& a, const EXTERNAL_STORAGE_INFO_LISTITEM& b) {
  if (a.Kind != b.Kind) return false;
  if (a.Kind == STORAGE_ITEM_PHONE) return a.PhoneId == b.PhoneId;
  return a.UsbDevInst == b.UsbDevInst;
}

}  // namespace

EXTERNAL_STORAGE_INFO_LISTITEM* MakePhoneStorageItem(const FOUND_PHONE_HOST& host) {
  EXTERNAL_STORAGE_INFO_LISTITEM* item = new EXTERNAL_STORAGE_INFO_LISTITEM();
  item->Kind = STORAGE_ITEM_PHONE;
  item->UsbDevInst = 0;
  item->Manufacturer = PhoneNameToWide(host.Name);
  item->IdText = AnsiToWide(host.Id);
  // One slot, without letter, drive type or USB location.
  item->LetterCount = 1;
  item->TotalBytes[0] = host.TotalBytes;
  item->FreeBytes[0] = host.FreeBytes;
  item->PhoneName = host.Name;
  item->PhoneSystem = host.System;
  item->PhoneId = host.Id;
  item->PhoneText4 = host.Text4;
  item->Paired = host.Paired;
  item->Address = host.Address;
  item->TotalSizeText = host.TotalSizeText;
  item->FreeSizeText = host.FreeSizeText;
  return item;
}

void TMainForm::AddPairedPhonesToList(EXTERNAL_STORAGE_LIST& list) {
  // Phones are listed only beside at least one drive.
  if (list.empty()) return;
  const std::vector<FOUND_PHONE_HOST> hosts = CopyFoundHosts();
  for (const FOUND_PHONE_HOST& host : hosts) {
    if (host.Paired && !HasLaterListedAnswer(hosts, host)) list.push_back(MakePhoneStorageItem(host));
  }
}

// A device the merge already lists keeps its entry. A drive takes the scan's
// data: its letters may have changed, and a plan's run goes to the letters
// of its entry. A phone keeps its data but its address, which it may be
// given anew, and its name, which its owner may change: a phone renamed on
// the LAN is shown, queued and backed up under the name it gives now, unless
// that name's folder is another source's (anyone on the network can answer
// as the phone). Both are taken only while no run is going, so a run keeps
// the phone it was started with.
bool TMainForm::RefreshKnownDevice(EXTERNAL_STORAGE_INFO_LISTITEM* known, const EXTERNAL_STORAGE_INFO_LISTITEM& scan) {
  if (known->Kind != STORAGE_ITEM_PHONE) {
    *known = scan;
    return false;
  }
  if (!Run.Idle_Flag) return false;
  known->Address = scan.Address;
  if (known->PhoneName == scan.PhoneName || !MayTakePhoneName(*this, known->PhoneId, scan.PhoneName)) return false;
  known->PhoneName = scan.PhoneName;
  known->Manufacturer = scan.Manufacturer;
  return true;
}

void TMainForm::SettleNewPhoneName(EXTERNAL_STORAGE_INFO_LISTITEM* phone) {
  if (!phone || phone->Kind != STORAGE_ITEM_PHONE) return;
  const std::vector<std::wstring> names = LoadPhoneFolderNames(phone->PhoneId);
  if (names.empty()) {
    // Paired before this PC kept the names: its first name here is its own
    // from now on (so it may go back to it after a rename), unless no phone
    // may take it or another paired phone has it.
    const std::wstring heard = Utf8ToWide(phone->PhoneName);
    if (!IsNeverPhoneFolder(heard) && !IsOtherPhonesFolder(*this, phone->PhoneId, heard))
      RecordPhoneFolderName(phone->PhoneId, heard);
    return;
  }
  if (MayTakePhoneName(*this, phone->PhoneId, phone->PhoneName)) return;
  phone->PhoneName = WideToUtf8(names.back());
  phone->Manufacturer = names.back();
}

bool TMainForm::MergeDeviceList(EXTERNAL_STORAGE_LIST& devices, EXTERNAL_STORAGE_LIST& scanned, bool initial) {
  // A list that was empty takes the scan as it is, starting nothing, and
  // counts as changed even when nothing was found.
  if (devices.empty()) {
    for (EXTERNAL_STORAGE_INFO_LISTITEM*& s : scanned) {
      SettleNewPhoneName(s);
      if (s) devices.push_back(s);
      s = nullptr;
    }
    scanned.clear();
    RebuildScheduleTable();
    RebuildScheduleList();
    return true;
  }
  bool changed = false;
  bool lost = false;
  bool phoneWork = false;
  // Gone devices are freed.
  for (size_t i = devices.size(); i-- > 0;) {
    bool present = false;
    for (const EXTERNAL_STORAGE_INFO_LISTITEM* s : scanned) {
      if (s && devices[i] && SameDevice(*devices[i], *s)) present = true;
    }
    if (!present) {
      delete devices[i];
      devices.erase(devices.begin() + static_cast<std::ptrdiff_t>(i));
      changed = lost = true;
    }
  }
  // Known ones keep their place with fresh sizes; new ones are appended.
  for (EXTERNAL_STORAGE_INFO_LISTITEM*& s : scanned) {
    if (!s) continue;
    EXTERNAL_STORAGE_INFO_LISTITEM* known = nullptr;
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : devices) {
      if (d && SameDevice(*d, *s)) known = d;
    }
    if (known) {
      if (RefreshKnownDevice(known, *s)) changed = true;
      delete s;
    } else {
      SettleNewPhoneName(s);
      devices.push_back(s);
      changed = true;
      if (!initial && s->Kind == STORAGE_ITEM_PHONE) {
        StartNewPhone(*s);
        phoneWork = true;
      }
    }
    s = nullptr;
  }
  scanned.clear();
  // The phone page may show a device that is gone.
  if (lost && Action_MobilePhone_Panel && Action_MobilePhone_Panel->Visible()) {
    BackupPlans_Schedule_Btn_LabelClick(nullptr);
  }
  if (!changed) return false;
  // A merge that started phone work leaves the schedule to it (a queued
  // backup rebuilds it one tick later).
  if (!phoneWork) {
    RebuildScheduleTable();
    RebuildScheduleList();
  }
  return true;
}

// ---------------------------------------------------------------- items

void TMainForm::FreeDevicePanels() {
  for (size_t i = Device_Panels_List.size(); i-- > 0;) {
    UI_DEVICE_PANEL_LISTITEM* item = Device_Panels_List[i].get();
    // The panel owns the item's controls: they go first, then the panel.
    if (item && item->Panel) item->Panel->Free();
  }
  Device_Panels_List.clear();
}

UI_DEVICE_PANEL_LISTITEM* TMainForm::BuildDevicePanel(int deviceIndex) {
  auto owned = std::make_unique<UI_DEVICE_PANEL_LISTITEM>();
  UI_DEVICE_PANEL_LISTITEM* item = owned.get();
  const std::wstring name = L"DeviceIndex" + std::to_wstring(deviceIndex) + L"Panel";
  TPanel* p = MakePageControl<TPanel>(this, Devices_ScrollBox, name);
  item->Panel = p;
  PlacePagePanel(p, Device_00.Panel->Left(), Device_00.Panel->Top(), Device_00.Panel->Width(), PHONE_ITEM_HEIGHT,
                 Theme_Colors[0]);
  p->SetHint(std::to_wstring(deviceIndex));
  // Z order as on the template: backgrounds, pictures and texts, click areas.
  auto label = [&](TLabel* from, const wchar_t* suffix) {
    TLabel* l = MakePageControl<TLabel>(p, p, name + suffix);
    CopyLabelLook(from, l);
    return l;
  };
  auto image = [&](TImage* from, const wchar_t* suffix) {
    TImage* i = MakePageControl<TImage>(p, p, name + suffix);
    CopyImageLook(from, i);
    return i;
  };
  item->BK_Label = label(Device_00.BK_Label, L"_BK_Label");
  item->Info_BK_Label = label(Device_00.Info_BK_Label, L"_Info_BK_Label");
  item->Action1_BK_Label = label(Device_00.Action1_BK_Label, L"_Action1_BK_Label");
  item->Action2_BK_Label = label(Device_00.Action2_BK_Label, L"_Action2_BK_Label");
  item->Info_Image = image(Device_00.Info_Image, L"_Info_Image");
  item->Info_Name_Label = label(Device_00.Info_Name_Label, L"_Info_Name_Label");
  item->Info_Capacity_Label = label(Device_00.Info_Capacity_Label, L"_Info_Capacity_Label");
  item->Info_PartitionsStr_Label = label(Device_00.Info_PartitionsStr_Label, L"_Info_PartitionsStr_Label");
  item->Info_Capacity_Progress_BK_Label =
      label(Device_00.Info_Capacity_Progress_BK_Label, L"_Info_Capacity_Progress_BK_Label");
  item->Info_Capacity_Progress_Bar_Label =
      label(Device_00.Info_Capacity_Progress_Bar_Label, L"_Info_Capacity_Progress_Bar_Label");
  item->Info_FreeSpace_Label = label(Device_00.Info_FreeSpace_Label, L"_Info_FreeSpace_Label");
  item->Action1_Image = image(Device_00.Action1_Image, L"_Action1_Image");
  LoadBinresImage(item->Action1_Image, 22004);
  item->Action1_Name_Label = label(Device_00.Action1_Name_Label, L"_Action1_Name_Label");
  item->Action2_Image = image(Device_00.Action2_Image, L"_Action2_Image");
  LoadBinresImage(item->Action2_Image, 22005);
  item->Action2_Name_Label = label(Device_00.Action2_Name_Label, L"_Action2_Name_Label");
  item->Info_Btn_Label = label(Device_00.Info_Btn_Label, L"_Info_Btn_Label");
  item->Action1_Btn_Label = label(Device_00.Action1_Btn_Label, L"_Action1_Btn_Label");
  item->Action2_Btn_Label = label(Device_00.Action2_Btn_Label, L"_Action2_Btn_Label");
  item->Action1_BK_Label->Hide();
  item->Action1_Btn_Label->Hide();
  // Rows stay white unless a run is under way (then greyed and disabled, as
  // the run greys the items that already exist).
  const bool idle = Run.Idle_Flag != 0;
  for (TLabel* row : {item->Info_BK_Label, item->Action1_BK_Label, item->Action2_BK_Label}) {
    row->SetColor(idle ? clWhite : Theme_Colors[7]);
  }
  for (TLabel* button : {item->Info_Btn_Label, item->Action1_Btn_Label, item->Action2_Btn_Label}) {
    button->SetEnabled(idle);
  }
  item->Info_Btn_Label->OnClick = [this](TObject* s) { DeviceItem_Info_Btn_LabelClick(s); };
  item->Action1_Btn_Label->OnClick = [this](TObject* s) { DeviceItem_Action1_Btn_LabelClick(s); };
  item->Action2_Btn_Label->OnClick = [this](TObject* s) { DeviceItem_Action2_Btn_LabelClick(s); };
  Device_Panels_List.push_back(std::move(owned));
  // Repainted at once instead of pumping the message queue: a pump here
  // could let a device change rebuild the list under this loop.
  if (Devices_ScrollBox->HandleAllocated()) UpdateWindow(Devices_ScrollBox->Handle());
  RestackDevicePanels();
  return item;
}

void TMainForm::RestackDevicePanels() {
  int bottom = Device_00.Panel->Top() + Device_00.Panel->Height();
  int range = Device_00.Panel->Height();
  for (const std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>& item : Device_Panels_List) {
    if (!item || !item->Panel) continue;
    item->Panel->SetTop(bottom);
    bottom += item->Panel->Height();
    range += item->Panel->Height();
  }
  Device_Add_Mobile_Panel->SetTop(bottom);
  range += Device_Add_Mobile_Panel->Height();
  Devices_ScrollBox->VertScrollBar().SetRange(range);
  Devices_ScrollBox->VertScrollBar().SetVisible(true);
}

namespace {

// The capacity, the free-space bar and the free space of one item.
void FillDeviceSizes(TMainForm* form, const UI_DEVICE_PANEL_LISTITEM& item, const EXTERNAL_STORAGE_INFO_LISTITEM& d) {
  const bool drive = d.Kind != STORAGE_ITEM_PHONE;
  uint64_t total = 0;
  uint64_t free = 0;
  for (uint32_t i = 0; i < UsedLetterCount(d); ++i) {
    total += d.TotalBytes[i];
    free += d.FreeBytes[i];
  }
  item.Info_Capacity_Label->SetCaption(drive ? L" " + FormatSizeText(total) + L" " : AnsiToWide(d.TotalSizeText));
  int bar = 0;
  if (total > 0) {
    // free / total of the bar width, truncated; done in 64 bits without
    // overflow for any size the list can hold.
    const uint64_t width = static_cast<uint64_t>(item.Info_Capacity_Progress_BK_Label->Width());
    bar = static_cast<int>(static_cast<double>(free) / static_cast<double>(total) * static_cast<double>(width));
    if (bar > static_cast<int>(width)) bar = static_cast<int>(width);
    if (bar < 0) bar = 0;
  }
  item.Info_Capacity_Progress_Bar_Label->SetWidth(bar);
  // The language step writes this line again: the same wording for a phone
  // as for a drive, so a switch of language changes only the word.
  item.Info_FreeSpace_Label->SetCaption(form->DeviceFreeSpaceText(d));
}

// Fills one item (the template's controls or a run-time item's) for a device.
void FillDeviceItem(TMainForm* form, const UI_DEVICE_PANEL_LISTITEM& item, const EXTERNAL_STORAGE_INFO_LISTITEM& d) {
  const bool drive = d.Kind != STORAGE_ITEM_PHONE;
  item.Panel->SetHeight(drive ? DRIVE_ITEM_HEIGHT : PHONE_ITEM_HEIGHT);
  item.BK_Label->SetHeight(item.Panel->Height() - 5);
  if (drive) {
    item.Action1_BK_Label->Show();
    item.Action1_Btn_Label->Show();
  }
  LoadBinresImage(item.Info_Image, drive ? 22002 : 22001);
  item.Info_Name_Label->SetCaption(d.Manufacturer + L" " + d.Product);
  item.Action1_Name_Label->SetCaption(form->LangText(20311));
  item.Action2_Name_Label->SetCaption(form->LangText(20312));
  item.Info_PartitionsStr_Label->SetCaption(drive ? d.LettersText : std::wstring());
  FillDeviceSizes(form, item, d);
}

}  // namespace

void TMainForm::RefreshDeviceSizes() {
  for (size_t i = 0; i < External_Storage_List.size(); ++i) {
    EXTERNAL_STORAGE_INFO_LISTITEM* device = External_Storage_List[i];
    if (!device || device->Kind != STORAGE_ITEM_DRIVE) continue;
    RefreshDriveSizes(device);
    // Device 0 shows on the template, device i on run-time item i - 1.
    const UI_DEVICE_PANEL_LISTITEM* item = &Device_00;
    if (i > 0) item = i - 1 < Device_Panels_List.size() ? Device_Panels_List[i - 1].get() : nullptr;
    if (item && item->Panel) FillDeviceSizes(this, *item, *device);
  }
}

void TMainForm::EnableRunControls(bool enable) {
  const TColor colour = enable ? clWhite : Theme_Colors[7];
  BackupPlans_Schedule_Panel->SetColor(colour);
  Add_Mobile_BK_Label->SetColor(colour);
  auto paint = [&](TLabel* info, TLabel* action1, TLabel* action2) {
    if (info) info->SetColor(colour);
    if (action1) action1->SetColor(colour);
    if (action2 && action2->Color() != SELECTED_BUTTON_COLOR) action2->SetColor(colour);
  };
  auto able = [&](TLabel* a, TLabel* b, TLabel* c) {
    for (TLabel* l : {a, b, c}) {
      if (l) l->SetEnabled(enable);
    }
  };
  paint(Device_00.Info_BK_Label, Device_00.Action1_BK_Label, Device_00.Action2_BK_Label);
  able(Device_00.Info_Btn_Label, Device_00.Action1_Btn_Label, Device_00.Action2_Btn_Label);
  for (const std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>& item : Device_Panels_List) {
    if (!item) continue;
    paint(item->Info_BK_Label, item->Action1_BK_Label, item->Action2_BK_Label);
    able(item->Info_Btn_Label, item->Action1_Btn_Label, item->Action2_Btn_Label);
  }
  BackupPlans_Schedule_Btn_Label->SetEnabled(enable);
  Add_Mobile_Btn_Label->SetEnabled(enable);
  if (enable) RefreshDeviceSizes();  // the restore has ended
}

void TMainForm::RebuildDevicePanels() {
  FreeDevicePanels();
  if (External_Storage_List.empty()) {
    NoDevice_Panel->Show();
    Workbench_Panel->Hide();
    Device_00.Panel->Hide();
    if (Schedule_Page) Schedule_Page->HidePanel();
    Device_Add_Mobile_Panel->SetTop(Device_00.Panel->Top());
    return;
  }
  NoDevice_Panel->Hide();
  Workbench_Panel->Show();
  Device_00.Panel->Show();
  for (size_t i = 0; i < External_Storage_List.size(); ++i) {
    const EXTERNAL_STORAGE_INFO_LISTITEM* device = External_Storage_List[i];
    if (i == 0) {
      if (device) FillDeviceItem(this, Device_00, *device);
      Device_Add_Mobile_Panel->SetTop(Device_00.Panel->Top() + Device_00.Panel->Height());
      continue;
    }
    UI_DEVICE_PANEL_LISTITEM* item = BuildDevicePanel(static_cast<int>(i));
    if (device) FillDeviceItem(this, *item, *device);
  }
  // Heights changed while filling: stack again, and set the range also for a
  // single device (an earlier longer list would leave blank space to scroll).
  RestackDevicePanels();
}
