// The phone backup queue "MobBacPlns.ini" (five-line records in the plan
// record's shape, one per phone id) and the phone settings file
// "MobBacSettings.ini" (target, start when charging, start when connected).
#pragma once

#include <windows.h>

#include <string>

// The address (network order) as the record's third line: its four bytes
// read as a little-endian number, the first octet the lowest byte.
std::wstring FormatPhoneAddressNumber(ULONG address);

// Appends the phone's record unless a record with this id is queued; then
// the phone's time log is created empty. 0 or a Windows error; *appended
// tells whether a record was written. A name or id with a line break is
// refused (ERROR_INVALID_DATA).
DWORD QueuePhoneBackupRecord(const std::string& name, ULONG address, const std::string& id, bool* appended);
// A record's name line (as read back in the ANSI code page) as the window
// shows the phone: the bytes the phone sent, decoded as its search answer's
// are (UTF-8, else the ANSI code page); a line without an exact ANSI form as
// it is.
std::wstring QueuedPhoneNameToWide(const std::wstring& line);

struct MOBILE_SETTINGS {
  std::wstring Target;
  BYTE StartOnCharge = 0;
  BYTE StartOnConnect = 0;
};
// Replaces the settings file; 0 or a Windows error.
DWORD SaveMobileSettingsFile(const MOBILE_SETTINGS& settings);
// False (settings untouched) when the file is missing, unreadable or empty; a
// line the file lacks leaves its setting as it was.
bool LoadMobileSettingsFile(MOBILE_SETTINGS* settings);
