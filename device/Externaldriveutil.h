#pragma once
// The list of external USB drives (backup targets) with their lettered
// volumes, the local drive roots, drive tests and the size text.

#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "device/Usbtreeutil.h"

enum : int { EXTERNAL_MAX_LETTERS = 20 };
enum : uint32_t { STORAGE_ITEM_DRIVE = 1, STORAGE_ITEM_PHONE = 2 };

struct EXTERNAL_STORAGE_INFO_LISTITEM {
  uint32_t Kind = 0;
  DWORD UsbDevInst = 0;
  std::wstring Manufacturer;
  std::wstring Product;
  std::wstring LettersText;
  std::wstring BusText;
  std::wstring IdText;
  uint32_t LetterCount = 0;
  uint8_t Letters[EXTERNAL_MAX_LETTERS] = {};
  int32_t DriveTypes[EXTERNAL_MAX_LETTERS] = {};
  uint64_t TotalBytes[EXTERNAL_MAX_LETTERS] = {};
  uint64_t FreeBytes[EXTERNAL_MAX_LETTERS] = {};
  std::string PhoneName;
  std::string PhoneSystem;
  std::string PhoneId;
  std::string PhoneText4;
  uint8_t Paired = 0;
  uint32_t Address = 0;
  std::string TotalSizeText;
  std::string FreeSizeText;
};

// How many entries of the letter arrays an item fills: its count, never past
// the arrays.
inline uint32_t UsedLetterCount(const EXTERNAL_STORAGE_INFO_LISTITEM& d) {
  return d.LetterCount < static_cast<uint32_t>(EXTERNAL_MAX_LETTERS) ? d.LetterCount
                                                                     : static_cast<uint32_t>(EXTERNAL_MAX_LETTERS);
}

// A list of items that never owns them: whoever removes an item deletes it.
typedef std::vector<EXTERNAL_STORAGE_INFO_LISTITEM*> EXTERNAL_STORAGE_LIST;

enum : int { LOCAL_ROOTS_CAPACITY = 50 };
struct RECORD_DEVICECODE {
  uint32_t Count = 0;
  std::wstring Roots[LOCAL_ROOTS_CAPACITY];
};

void RefreshExternalStorageList(EXTERNAL_STORAGE_LIST* list);
void ScanExternalDrives(EXTERNAL_STORAGE_LIST* list);
void AddExternalDrivePartition(EXTERNAL_STORAGE_LIST* list, const std::wstring& manufacturer,
                               const std::wstring& product, uint8_t letter, DWORD usbDevInst, int32_t driveType);
// Reads the sizes of a drive's fixed and removable volumes again (a run has
// written to them); a volume whose query fails keeps the sizes it had.
void RefreshDriveSizes(EXTERNAL_STORAGE_INFO_LISTITEM* item);
void GetInternalDriveLetters(RECORD_DEVICECODE* record);
bool IsDriveInList(const RECORD_DEVICECODE* record, const wchar_t* root);
bool IsInternalFixedDrive(const wchar_t* root);
bool IsExternalDrive(const wchar_t* root);
enum : int { USB_LOOKUP_DISK = 3, USB_LOOKUP_CDROM = 5 };
bool GetUsbDiskOfDriveLetter(int kind, USB_DRIVE_LOCATION* location, uint8_t letter);
DWORD GetUsbDeviceOfDriveLetter(int kind, const wchar_t* root);
// The disk number of the root's letter, or -1 (the drive-level form; the
// handle-level query of the command transports keeps the plain name).
int32_t GetRootDiskNumber(const wchar_t* root);
std::wstring FormatSizeText(uint64_t bytes);
std::wstring MakeCharString(uint8_t value);
