/*
 * Keeps a fixed-size registry of device lists (disks, drives, WinUSB), and separately a list of
 * attached-disk views built through installed hooks. Window device-change messages either schedule
 * a delayed rescan, or mark matching nodes as changed or gone. A periodic tick then either counts
 * down to that rescan or walks every node through OnDiskNodeState, which turns each new, changed
 * or gone state into view and row updates and deletes gone nodes. Start builds the view list
 * before the device lists, and stop deletes it before them, because views point at disk nodes.
 */
#include "device/Devicelistutil.h"

#include <memory>

#include <dbt.h>
#include <cstring>
#include <string>

#include "device/Clntdisk.h"
#include "device/Clw98disk.h"
#include "device/Clwinusb.h"
#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Devnodeutil.h"
#include "device/Lebytesutil.h"
#include "device/Storagequeryutil.h"
#include "foundation/Platformutil.h"

namespace {

// Capacity of the registry. RegisterDeviceList deletes any list beyond this count and reports
// failure.
const int MaxDeviceLists = 11;
// Allocated lazily by the first registration, which also detects the platform and loads the
// devnode table. It is freed again by DeleteAllDeviceLists.
std::unique_ptr<std::unique_ptr<clDeviceList>[]> ListRegistry;
int RegisteredCount = 0;
// Starts pending with a zero countdown, so a tick before the first full scan would rescan right
// away. ScanAllDeviceLists clears it.
bool RescanPending = true;
uint32_t Countdown = 0;
// ScheduleDeviceRescan reloads the countdown to 10. The next 10 ticks each decrement it, and the
// 11th tick performs the rescan, so a burst of change messages coalesces into one rescan.
const uint32_t CountdownReload = 10;
std::unique_ptr<clDeviceList> FunDiskList;
DISK_VIEW_HOOKS ViewHooks = {};

// On the NT family this picks the NT list class, otherwise the 98-family class. The drive list
// below follows the same rule.
clDeviceList* NewDiskList() {
  if (IsNtFamily()) return new clNtDiskList;
  return new clW98DiskList;
}

clDeviceList* NewDriveList() {
  if (IsNtFamily()) return new clNtDriveList;
  return new clW98DriveList;
}

template <typename Fn>
clDevice* FindInLists(clDeviceList* list, Fn match) {
  // With a given list the loop runs exactly once (i == 0) over that list and breaks. With a null
  // list it visits each registered list in order and returns the first matching node that is not
  // gone.
  for (int i = 0; i < RegisteredCount || (list && i == 0); ++i) {
    clDeviceList* l = list ? list : ListRegistry[i].get();
    for (clVexoObject* o = l->GetHead(); o; o = o->Next) {
      auto* node = static_cast<clDevice*>(o);
      if (!IsDeviceGone(node) && match(node)) return node;
    }
    if (list) break;
  }
  return nullptr;
}

}  // namespace

bool StartDiskLists(HWND window) {
  // A failure at any step returns false without undoing the earlier registrations. The initial
  // scan runs only after all three lists are registered.
  if (!CreateFunDiskList()) return false;
  if (!RegisterDeviceList(NewDiskList())) return false;
  if (!RegisterDeviceList(NewDriveList())) return false;
  if (!RegisterDeviceList(new clWinUsbList)) return false;
  ScanAllDeviceLists(window);
  return true;
}

void StopDiskLists() {
  // The views point at disk nodes, so they go before the lists that own the nodes.
  DeleteFunDiskList();
  DeleteAllDeviceLists();
}

bool RegisterDeviceList(clDeviceList* list) {
  if (!list) return false;
  if (!ListRegistry) {
    DetectPlatform();
    LoadDevNodeTable();
    ListRegistry.reset(new std::unique_ptr<clDeviceList>[MaxDeviceLists]);
  }
  // A full registry deletes the offered list, so the caller must not use the pointer after a false
  // return.
  if (RegisteredCount >= MaxDeviceLists) {
    delete list;
    return false;
  }
  ListRegistry[RegisteredCount++].reset(list);
  return true;
}

void DeleteAllDeviceLists() {
  for (int i = 0; i < RegisteredCount; ++i) {
    // Each list is closed before it is destroyed, then the array itself is freed, so the next
    // registration re-detects the platform.
    ListRegistry[i]->Close();
    ListRegistry[i].reset();
  }
  ListRegistry.reset();
  RegisteredCount = 0;
}

void ScanAllDeviceLists(HWND window) {
  // A full scan satisfies any pending rescan, so the countdown is dropped.
  RescanPending = false;
  Countdown = 0;
  for (int i = 0; i < RegisteredCount; ++i) ListRegistry[i]->Scan(window);
}

void RescanAllDeviceLists() {
  for (int i = 0; i < RegisteredCount; ++i) ListRegistry[i]->Rescan();
}

void ScheduleDeviceRescan() {
  RescanPending = true;
  Countdown = CountdownReload;
}

int GetRegisteredDeviceListCount() { return RegisteredCount; }
clDeviceList* GetRegisteredDeviceList(int index) {
  return index >= 0 && index < RegisteredCount ? ListRegistry[index].get() : nullptr;
}
bool IsDeviceRescanPending() { return RescanPending; }
uint32_t GetDeviceRescanCountdown() { return Countdown; }

void TickDeviceLists(DEVICE_NODE_CALLBACK callback) {
  if (RegisteredCount == 0) return;
  // While a rescan is pending, no node callbacks run. Each tick either spends one countdown step
  // or performs the rescan, and never both in the same tick.
  if (RescanPending) {
    if (Countdown != 0) {
      --Countdown;
      return;
    }
    RescanPending = false;
    RescanAllDeviceLists();
    return;
  }
  if (!callback) return;
  // The callback runs for every node in every list, whatever its state. OnDiskNodeState ignores
  // steady nodes.
  for (int i = 0; i < RegisteredCount; ++i) {
    clVexoObject* o = ListRegistry[i]->GetHead();
    while (o) {
      clVexoObject* next = o->Next;  // the callback may delete the node
      callback(static_cast<clDevice*>(o));
      o = next;
    }
  }
}

// Appends the node, sets its owner, and marks it NEW so the next tick reports it through the
// callback.
void AddDevice(clDeviceList* list, clDevice* node) {
  if (!list || !node) return;
  list->Append(node);
  node->Owner = list;
  node->State = DEVICE_STATE_NEW;
}

void RemoveDevice(clDevice* node) {
  // A node without an owner is left alone and not deleted. An owned node is unlinked from its list
  // before it is freed.
  if (!node || !node->Owner) return;
  node->Owner->Unlink(node);
  delete node;
}

void MarkDeviceNew(clDevice* node) {
  if (node) node->State = DEVICE_STATE_NEW;
}
void MarkDeviceGone(clDevice* node) {
  if (node) node->State = DEVICE_STATE_GONE;
}
bool IsDeviceGone(const clDevice* node) { return node && node->State == DEVICE_STATE_GONE; }

clDeviceList* GetDeviceListByKind(uint16_t kind) {
  for (int i = 0; i < RegisteredCount; ++i)
    if (ListRegistry[i]->Kind == kind) return ListRegistry[i].get();
  return nullptr;
}

clDevice* GetFirstDeviceOfKind(uint16_t kind) {
  clDeviceList* list = GetDeviceListByKind(kind);
  return list ? static_cast<clDevice*>(list->GetHead()) : nullptr;
}

clDevice* FindDeviceByDevNode(clDeviceList* list, DWORD devNode) {
  if (devNode == 0) return nullptr;
  return FindInLists(list, [&](clDevice* n) { return n->DevNode == devNode; });
}

clDisk* FindDiskByNumber(clDeviceList* list, int32_t number) {
  // The value -1 means "no disk number", as returned by GetDiskOfDriveLetter when it could not
  // work one out, and it never matches.
  if (number == -1 || !list) return nullptr;
  return static_cast<clDisk*>(FindInLists(list, [&](clDevice* n) { return n->GetDeviceNumber() == number; }));
}

clDevice* FindDeviceByPath(clDeviceList* list, const char* path) {
  if (!path) return nullptr;
  return FindInLists(
      list, [&](clDevice* n) { return !n->InterfacePath.empty() && _stricmp(n->InterfacePath.c_str(), path) == 0; });
}

clDrive* FindDriveByLetter(clDeviceList* list, uint8_t letter) {
  // Only a drive-kind list is searched, because the match casts each node to clDrive.
  if (!list || list->Kind != DEVICE_KIND_DRIVE) return nullptr;
  return static_cast<clDrive*>(
      FindInLists(list, [&](clDevice* n) { return static_cast<clDrive*>(n)->Letter == letter; }));
}

// ---- device-change messages ----

namespace {

// A plain arrival adds the letters of mask bits 0–25 (A through Z) through the drive list. Media
// changes, and removals, instead touch existing drives. With the media flag set, even on removal,
// the drive becomes CHANGED and loses its friendly name. Without it, a removal marks the drive
// gone. For example, mask 0x10 with no media flag on removal marks drive E gone.
void MarkLettersOf(DWORD mask, bool media, bool removal) {
  auto* drives = static_cast<clDriveList*>(GetDeviceListByKind(DEVICE_KIND_DRIVE));
  if (!drives) return;
  if (!media && !removal) {
    drives->AddLetters(mask & 0x3FFFFFF);
    return;
  }
  for (int bit = 0; bit < 26; ++bit) {
    if (!(mask & (1u << bit))) continue;
    clDrive* drive = FindDriveByLetter(drives, static_cast<uint8_t>('A' + bit));
    if (!drive) continue;
    if (media) {
      drive->State = DEVICE_STATE_CHANGED;
      drive->DropFriendlyName();
    } else {
      MarkDeviceGone(drive);
    }
  }
}

// The interface name of a removal message, read within the record's size.
clDevice* FindRemovedInterface(const uint8_t* record, DWORD size) {
  // The name begins after the 4-byte size, 4-byte type, 4-byte reserved field and 16-byte class
  // GUID.
  const DWORD nameAt = 28;
  if (size <= nameAt) return nullptr;
  std::string narrow;
  // First the name is read as narrow bytes. A wide name stops this read after one character,
  // because its second byte is zero, so the length test fails and the wide reading below is tried.
  for (DWORD i = nameAt; i < size && record[i]; ++i) narrow += static_cast<char>(record[i]);
  if (narrow.size() > 4) {
    const char* rest = StripDevicePrefix(narrow.c_str());
    if (rest != narrow.c_str())
      if (clDevice* node = FindDeviceByPath(nullptr, rest)) return node;
  }
  std::wstring wide;
  // Reads 16-bit little-endian units, stopping at a zero unit or when fewer than two bytes remain
  // in the record.
  for (DWORD i = nameAt; i + 1 < size; i += 2) {
    wchar_t unit = static_cast<wchar_t>(GetLe16(record + i));
    if (!unit) break;
    wide += unit;
  }
  if (wide.size() <= 4) return nullptr;
  const wchar_t* rest = StripDevicePrefixW(wide.c_str());
  if (rest == wide.c_str()) return nullptr;
  std::string path;
  for (const wchar_t* p = rest; *p; ++p) {
    if (*p > 0x7F) return nullptr;  // interface paths are ASCII
    path += static_cast<char>(*p);
  }
  return FindDeviceByPath(nullptr, path.c_str());
}

}  // namespace

void OnDeviceChange(WPARAM wParam, LPARAM lParam) {
  // A general devnode change carries no record, so it only schedules a rescan.
  if (wParam == DBT_DEVNODES_CHANGED) {
    ScheduleDeviceRescan();
    return;
  }
  if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return;
  const uint8_t* record = reinterpret_cast<const uint8_t*>(lParam);
  if (!record) return;
  // The record header is read as the size at offset 0 and the type at offset 4. A record shorter
  // than this 12-byte header is ignored.
  DWORD size = GetLe32(record);
  if (size < 12) return;
  DWORD type = GetLe32(record + 4);
  bool arrival = wParam == DBT_DEVICEARRIVAL;
  switch (type) {
    case DBT_DEVTYP_DEVNODE:
      if (arrival) {
        ScheduleDeviceRescan();
      } else if (size >= 16) {
        MarkDeviceGone(FindDeviceByDevNode(nullptr, GetLe32(record + 12)));
      }
      break;
    case DBT_DEVTYP_VOLUME:
      // A volume record holds the unit mask at offset 12 and a 16-bit flags field at offset 16, so
      // it needs at least 18 bytes.
      if (size >= 18) {
        bool media = (GetLe16(record + 16) & DBTF_MEDIA) != 0;
        MarkLettersOf(GetLe32(record + 12), media, !arrival);
      }
      break;
    case DBT_DEVTYP_DEVICEINTERFACE:
      if (arrival)
        ScheduleDeviceRescan();
      else
        MarkDeviceGone(FindRemovedInterface(record, size));
      break;
    default:
      break;
  }
}

void HandleDeviceMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) OnDeviceChange(wParam, lParam);
}

void HandleDiskMessage(UINT message, WPARAM wParam, LPARAM lParam) { HandleDeviceMessage(message, wParam, lParam); }

void PollDiskChanges() { TickDeviceLists(OnDiskNodeState); }

void OnDiskNodeState(clDevice* node) {
  if (!node) return;
  switch (node->State) {
    case DEVICE_STATE_NEW:
      // Drive changes only refresh the info rows, while a new disk gets a view, if the hooks make
      // one. The node is then STEADY and is not reported again.
      if (node->Kind == DEVICE_KIND_DRIVE && ViewHooks.RefreshDiskInfoRows) ViewHooks.RefreshDiskInfoRows();
      if (node->Kind == DEVICE_KIND_DISK) AddFunDisk(static_cast<clDisk*>(node));
      node->State = DEVICE_STATE_STEADY;
      break;
    case DEVICE_STATE_CHANGED:
      node->State = DEVICE_STATE_STEADY;
      break;
    case DEVICE_STATE_GONE:
      if (node->Kind == DEVICE_KIND_DRIVE && ViewHooks.RefreshDiskInfoRows) ViewHooks.RefreshDiskInfoRows();
      // The view is removed before RemoveDevice frees the disk, because the view refers to the
      // disk node.
      if (node->Kind == DEVICE_KIND_DISK) RemoveFunDisk(static_cast<clDisk*>(node));
      RemoveDevice(node);
      break;
    default:
      break;
  }
}

// ---- attached-disk views ----

void SetDiskViewHooks(const DISK_VIEW_HOOKS* hooks) {
  // A null pointer resets all hooks to null, which stops view creation and row updates.
  if (hooks)
    ViewHooks = *hooks;
  else
    ViewHooks = DISK_VIEW_HOOKS();
}

bool CreateFunDiskList() {
  // A view list that already exists is kept. Kind 0 marks it as a list of views.
  if (!FunDiskList) FunDiskList.reset(new clDeviceList(0));
  return FunDiskList != nullptr;
}

void DeleteFunDiskList() { FunDiskList.reset(); }

clDevice* GetFirstFunDisk() { return FunDiskList ? static_cast<clDevice*>(FunDiskList->GetHead()) : nullptr; }

clDevice* FindFunDiskOfDevice(clDisk* disk) {
  if (!FunDiskList || !disk || !ViewHooks.GetFunDiskNode) return nullptr;
  for (clVexoObject* o = FunDiskList->GetHead(); o; o = o->Next) {
    auto* view = static_cast<clDevice*>(o);
    if (ViewHooks.GetFunDiskNode(view) == disk) return view;
  }
  return nullptr;
}

void AddFunDisk(clDisk* disk) {
  // Nothing happens without the view list, the creation hook or a disk, or when the disk already
  // has a view, so a disk never gets two views.
  if (!FunDiskList || !disk || !ViewHooks.CreateFunDisk || FindFunDiskOfDevice(disk)) return;
  clDevice* view = ViewHooks.CreateFunDisk(disk);
  if (!view) return;
  FunDiskList->Append(view);
  view->Owner = FunDiskList.get();
  if (ViewHooks.AddDiskInfoRow) ViewHooks.AddDiskInfoRow(view);
}

bool RemoveFunDisk(clDisk* disk) {
  clDevice* view = FindFunDiskOfDevice(disk);
  if (!view) return false;
  // The view is unlinked and its row removed before it is freed.
  FunDiskList->Unlink(view);
  if (ViewHooks.RemoveDiskInfoRow) ViewHooks.RemoveDiskInfoRow(view);
  delete view;
  return true;
}

// ---- drive letters and disks ----

clDisk* GetDiskOfDriveLetter(uint8_t letter) {
  // Builds the root "X:\" that the drive-type query needs.
  char root[4] = {static_cast<char>(letter), ':', '\\', 0};
  UINT type = DevGetDriveTypeA(root);
  if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) return nullptr;
  clDeviceList* disks = GetDeviceListByKind(DEVICE_KIND_DISK);
  if (!disks) return nullptr;
  // The 98 family maps letters by drive index (A is 0). NT opens the volume "X:" instead.
  if (!IsNtFamily()) return FindW98DiskOfDriveIndex(disks, letter - 'A');
  char volume[3] = {static_cast<char>(letter), ':', 0};
  DeviceHandle handle(OpenDevice(volume));
  if (!handle.IsValid()) return nullptr;
  int32_t number = -1;
  STORAGE_DEVICE_NUMBER_RECORD record;
  // When the device-number query succeeds, only a disk-type device yields a number. Otherwise the
  // first extent of the volume gives the disk number, or -1.
  if (GetHandleStorageDeviceNumber(handle.Get(), &record)) {
    if (record.DeviceType == DEVICE_TYPE_DISK) number = record.DeviceNumber;
  } else {
    number = GetHandleFirstExtentDiskNumber(handle.Get());
  }
  // The volume handle is closed before the list search, since the search does not need it.
  handle.Reset();
  return FindDiskByNumber(disks, number);
}

uint32_t GetDiskDriveMask(clDisk* disk) {
  if (!disk) return 0;
  clDeviceList* drives = GetDeviceListByKind(DEVICE_KIND_DRIVE);
  if (!drives) return 0;
  uint32_t mask = 0;
  for (clVexoObject* o = drives->GetHead(); o; o = o->Next) {
    auto* drive = static_cast<clDrive*>(o);
    if (IsDeviceGone(drive) || drive->Letter < 'A' || drive->Letter > 'Z') continue;
    // Each live drive's letter sets bit letter − 'A', so drives C and E on the same disk give
    // 0x14. Every letter opens its volume through GetDiskOfDriveLetter.
    if (GetDiskOfDriveLetter(drive->Letter) == disk) mask |= 1u << (drive->Letter - 'A');
  }
  return mask;
}
