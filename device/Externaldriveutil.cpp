/*
 * Builds the list of USB-attached drives by probing the letters C to Z: a letter counts when its
 * volume's storage descriptor reports bus type 7 and a USB device node sits above its disk or
 * CD-ROM. Each hit joins the list item of the same physical disk or USB device, or starts a new
 * item, so one item gathers a device's volumes with their types and sizes. The same probe sorts
 * roots into internal and external for the other tests.
 */
#include "device/Externaldriveutil.h"

#include <cstdio>

#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Proxydriverutil.h"

namespace {

// Gives a root such as "E:\" for the letter 'E'.
std::wstring RootOf(uint8_t letter) {
  std::wstring root = MakeCharString(letter);
  return root + L":\\";
}

// The letter of a root text such as "E:\", upper-cased; 0 for anything else.
uint8_t LetterOfRoot(const wchar_t* root) {
  if (!root || !root[0] || root[1] != L':') return 0;
  wchar_t c = root[0];
  if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return c >= L'A' && c <= L'Z' ? static_cast<uint8_t>(c) : 0;
}

bool IsFloppyRoot(const wchar_t* root) {
  uint8_t letter = LetterOfRoot(root);
  return letter == 'A' || letter == 'B';
}

// Drive types other than removable, fixed and CD-ROM are skipped before any device query.
void TestLetter(EXTERNAL_STORAGE_LIST* list, uint8_t letter) {
  std::wstring root = RootOf(letter);
  char rootA[4] = {static_cast<char>(letter), ':', '\\', 0};
  UINT type = DevGetDriveTypeA(rootA);
  int kind;
  if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED)
    kind = USB_LOOKUP_DISK;
  else if (type == DRIVE_CDROM)
    kind = USB_LOOKUP_CDROM;
  else
    return;
  USB_DRIVE_LOCATION location;
  InitUsbDriveLocation(&location);
  if (!GetUsbDiskOfDriveLetter(kind, &location, letter)) return;
  DWORD usbDevice = GetUsbDeviceOfDriveLetter(kind, root.c_str());
  if (!usbDevice) return;
  USB_CONNECTION_INFO info;
  bool found = GetHubAndPortOfDrive(&location) && GetConnectionInformation(location.HubHandle, location.Port, &info);
  if (found) {
    std::wstring manufacturer, product;
    // Manufacturer and product come from the hub's string descriptors; a failed read leaves that
    // text empty rather than dropping the drive.
    if (!GetStringDescriptorW(location.HubHandle, location.Port, info.Byte(UCI_I_MANUFACTURER), &manufacturer))
      manufacturer.clear();
    if (!GetStringDescriptorW(location.HubHandle, location.Port, info.Byte(UCI_I_PRODUCT), &product)) product.clear();
    StorageDescriptor descriptor;
    // The drive is listed only if its volume descriptor can still be read.
    if (GetVolumeStorageDescriptor(letter, &descriptor))
      AddExternalDrivePartition(list, manufacturer, product, letter, usbDevice, static_cast<int32_t>(type));
  }
  // The hub handle is closed whether or not the connection was found, whenever one was set.
  if (location.HubHandle != INVALID_HANDLE_VALUE) DevCloseHandle(location.HubHandle);
}

}  // namespace

std::wstring MakeCharString(uint8_t value) { return std::wstring(1, static_cast<wchar_t>(value)); }

void RefreshExternalStorageList(EXTERNAL_STORAGE_LIST* list) {
  if (!list) return;
  list->clear();  // the items belong to someone else
  ScanExternalDrives(list);
}

void ScanExternalDrives(EXTERNAL_STORAGE_LIST* list) {
  // Suppresses the critical-error message boxes so probing an empty removable drive fails quietly
  // instead of waiting on the user.
  DevSetErrorMode(SEM_FAILCRITICALERRORS);
  for (uint8_t letter = 'C'; letter <= 'Z'; ++letter) TestLetter(list, letter);
}

void AddExternalDrivePartition(EXTERNAL_STORAGE_LIST* list, const std::wstring& manufacturer,
                               const std::wstring& product, uint8_t letter, DWORD usbDevInst, int32_t driveType) {
  if (!list) return;
  std::wstring root = RootOf(letter);
  uint64_t total = 0, totalFree = 0;
  bool sized = false;
  UINT rootType = DevGetDriveTypeW(root.c_str());
  // Sizes are read only for fixed and removable roots; a CD or a failed query records 0 for both.
  if (rootType == DRIVE_FIXED || rootType == DRIVE_REMOVABLE) {
    ULARGE_INTEGER t, f;
    if (DevGetDiskFreeSpaceExW(root.c_str(), nullptr, &t, &f)) {
      total = t.QuadPart;
      totalFree = f.QuadPart;
      sized = true;
    }
  }
  // The first item that matches takes the letter: by disk number when the item's first letter
  // resolves to one, otherwise by equal USB device node.
  for (EXTERNAL_STORAGE_INFO_LISTITEM* item : *list) {
    if (!item || item->LetterCount == 0) continue;
    int32_t number = GetDiskNumberByLetter(item->Letters[0]);
    bool belongs;
    if (number != -1) {
      belongs = GetRootDiskNumber(root.c_str()) == number;
    } else {
      belongs = item->UsbDevInst == usbDevInst;
      // Matching by device node also replaces the item's product text, but only for a disk-type
      // letter.
      if (belongs && (driveType == DRIVE_FIXED || driveType == DRIVE_REMOVABLE)) item->Product = product;
    }
    if (!belongs) continue;
    // An item keeps at most 20 volumes; a further letter of the same device
    // is left out rather than written past the slots.
    if (item->LetterCount >= EXTERNAL_MAX_LETTERS) return;
    uint32_t i = item->LetterCount;
    // Letters accumulate as "E:,F:" in the text, in step with the parallel arrays at index i.
    item->LettersText += L"," + MakeCharString(letter) + L":";
    item->Letters[i] = letter;
    item->DriveTypes[i] = driveType;
    item->TotalBytes[i] = sized ? total : 0;
    item->FreeBytes[i] = sized ? totalFree : 0;
    item->LetterCount = i + 1;
    return;
  }
  // No item matched: a new item starts with this letter as its only volume.
  auto* item = new EXTERNAL_STORAGE_INFO_LISTITEM;
  item->Kind = STORAGE_ITEM_DRIVE;
  item->UsbDevInst = usbDevInst;
  item->Manufacturer = manufacturer;
  item->Product = product;
  item->LettersText = MakeCharString(letter) + L":";
  item->BusText = L"USB";
  item->LetterCount = 1;
  item->Letters[0] = letter;
  item->DriveTypes[0] = driveType;
  item->TotalBytes[0] = sized ? total : 0;
  item->FreeBytes[0] = sized ? totalFree : 0;
  list->push_back(item);
}

void RefreshDriveSizes(EXTERNAL_STORAGE_INFO_LISTITEM* item) {
  if (!item || item->Kind != STORAGE_ITEM_DRIVE) return;
  for (uint32_t i = 0; i < UsedLetterCount(*item); ++i) {
    // CD volumes keep their stored sizes; only fixed and removable ones are queried.
    if (item->DriveTypes[i] != DRIVE_FIXED && item->DriveTypes[i] != DRIVE_REMOVABLE) continue;
    ULARGE_INTEGER total, totalFree;
    if (!DevGetDiskFreeSpaceExW(RootOf(item->Letters[i]).c_str(), nullptr, &total, &totalFree)) continue;
    item->TotalBytes[i] = total.QuadPart;
    item->FreeBytes[i] = totalFree.QuadPart;
  }
}

bool GetUsbDiskOfDriveLetter(int kind, USB_DRIVE_LOCATION* location, uint8_t letter) {
  // The location is reset and its letter set before any check, so a failed lookup still leaves the
  // letter filled in.
  InitUsbDriveLocation(location);
  location->Letter = letter;
  StorageDescriptor descriptor;
  if (!GetVolumeStorageDescriptor(letter, &descriptor)) return false;
  // Only a descriptor whose bus type is 7 passes; any other bus ends the lookup.
  if (descriptor.GetBusType() != 7) return false;
  // The kind picks the numbering: disk numbers for USB_LOOKUP_DISK, CD-ROM numbers for anything
  // else; -1 means the letter has none.
  int32_t number = kind == USB_LOOKUP_DISK ? GetDiskNumberOfLetter(letter) : GetCdromNumberOfLetter(letter);
  if (number == -1) return false;
  location->DevInst = kind == USB_LOOKUP_DISK ? GetDiskDevInstByNumber(number) : GetCdromDevInstByNumber(number);
  return location->DevInst != 0;
}

DWORD GetUsbDeviceOfDriveLetter(int kind, const wchar_t* root) {
  uint8_t letter = LetterOfRoot(root);
  if (!letter) return 0;
  USB_DRIVE_LOCATION location;
  if (!GetUsbDiskOfDriveLetter(kind, &location, letter)) return 0;
  return FindClassDeviceAbove(location.DevInst, &GUID_USB_DEVICE_INTERFACE);
}

int32_t GetRootDiskNumber(const wchar_t* root) {
  uint8_t letter = LetterOfRoot(root);
  return letter ? GetDiskNumberOfLetter(letter) : -1;
}

void GetInternalDriveLetters(RECORD_DEVICECODE* record) {
  if (!record) return;
  *record = RECORD_DEVICECODE();
  DevSetErrorMode(SEM_FAILCRITICALERRORS);
  for (uint8_t letter = 'C'; letter <= 'Z'; ++letter) {
    std::wstring root = RootOf(letter);
    UINT type = DevGetDriveTypeW(root.c_str());
    if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) continue;
    USB_DRIVE_LOCATION location;
    // A fixed or removable letter that resolves to a USB disk counts as external and is left out.
    if (GetUsbDiskOfDriveLetter(USB_LOOKUP_DISK, &location, letter)) continue;
    // Roots past the 50 slots are dropped silently.
    if (record->Count < LOCAL_ROOTS_CAPACITY) record->Roots[record->Count++] = root;
  }
}

bool IsDriveInList(const RECORD_DEVICECODE* record, const wchar_t* root) {
  if (!record || !root) return false;
  for (uint32_t i = 0; i < record->Count && i < LOCAL_ROOTS_CAPACITY; ++i)
    if (record->Roots[i] == root) return true;
  return false;
}

bool IsInternalFixedDrive(const wchar_t* root) {
  // A and B are never internal or external, whatever their type.
  if (!root || IsFloppyRoot(root)) return false;
  uint8_t letter = LetterOfRoot(root);
  if (!letter || DevGetDriveTypeW(root) != DRIVE_FIXED) return false;
  USB_DRIVE_LOCATION location;
  return !GetUsbDiskOfDriveLetter(USB_LOOKUP_DISK, &location, letter);
}

bool IsExternalDrive(const wchar_t* root) {
  if (!root || IsFloppyRoot(root)) return false;
  uint8_t letter = LetterOfRoot(root);
  if (!letter) return false;
  UINT type = DevGetDriveTypeW(root);
  USB_DRIVE_LOCATION location;
  if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED)
    return GetUsbDiskOfDriveLetter(USB_LOOKUP_DISK, &location, letter);
  // CD-ROM roots use the CD-ROM numbering for the same USB test.
  if (type == DRIVE_CDROM) return GetUsbDiskOfDriveLetter(USB_LOOKUP_CDROM, &location, letter);
  return false;
}

std::wstring FormatSizeText(uint64_t bytes) {
  const wchar_t* unit;
  long double divisor;
  if (bytes < 1024ull) {
    unit = L" Bytes";
    divisor = 1;
  } else if (bytes < 1048576ull) {
    unit = L" KB";
    divisor = 1024;
  } else if (bytes < 1073741824ull) {
    unit = L" MB";
    divisor = 1048576;
  } else {
    unit = L" GB";
    divisor = 1073741824;
  }
  long double v = static_cast<long double>(bytes) / divisor;
  // The value is truncated to one decimal, not rounded: 1536 and 1599 bytes both give 15 tenths,
  // "1.5 KB"; gigabytes is the largest unit, so 2 TiB shows as "2048.0 GB".
  uint64_t t = static_cast<uint64_t>(v * 10);
  wchar_t text[64];
  swprintf(text, 64, L"%llu.%llu", static_cast<unsigned long long>(t / 10), static_cast<unsigned long long>(t % 10));
  return std::wstring(text) + unit;
}
