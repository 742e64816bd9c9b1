/*
 * Writes phone backup records into the queue file and reads and writes the phone settings file,
 * all as ANSI text lines. Each record is five lines: a fixed flags line, the phone's name, its
 * address as a number, its id and an end marker. Queuing reads the whole file, looks for the id
 * and rewrites the file with the new record at the end.
 */
#include <winsock2.h>

#include "phonelink/Phonequeueutil.h"

#include <cwchar>
#include <vector>

#include "foundation/Strutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Phonesocketutil.h"

namespace {

const size_t kRecordLines = 5;
const wchar_t kPhoneRecordFlags[] = L"00000000000000001";
const wchar_t kRecordEnd[] = L"- - - - -";

// A phone id names a file: only a plain name may.
bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

BYTE SettingFlag(const std::wstring& line) {
  // A whole number of at least 1 means on.
  wchar_t* end = nullptr;
  long value = wcstol(line.c_str(), &end, 10);
  // end moves only when digits were read: "2" gives 1, while "0", "-1" and "abc" give 0.
  return end != line.c_str() && value >= 1 ? 1 : 0;
}

}  // namespace

std::wstring FormatPhoneAddressNumber(ULONG address) {
  const BYTE* o = reinterpret_cast<const BYTE*>(&address);
  // Reading byte by byte makes the number the same on any host order: bytes 1, 2, 3, 4 give
  // 67305985.
  const unsigned long number = static_cast<unsigned long>(o[0]) | static_cast<unsigned long>(o[1]) << 8 |
                               static_cast<unsigned long>(o[2]) << 16 | static_cast<unsigned long>(o[3]) << 24;
  wchar_t text[16];
  swprintf(text, 16, L"%lu", number);
  return text;
}

DWORD QueuePhoneBackupRecord(const std::string& name, ULONG address, const std::string& id, bool* appended) {
  *appended = false;
  // A line break in a text from the network would shift every later record.
  if (name.find_first_of("\r\n") != std::string::npos || id.find_first_of("\r\n") != std::string::npos) {
    return ERROR_INVALID_DATA;
  }
  const std::wstring path = GetMobilePlanQueuePath(true);
  const std::wstring wideId = AnsiToWide(id);
  std::vector<std::wstring> lines;
  DWORD error = LoadTextLines(path, lines, TEXT_ENCODING::Ansi);
  // A missing file is an empty queue, so the first record creates it.
  if (error != 0 && error != ERROR_FILE_NOT_FOUND) return error;
  // i + 3 < size also checks the id line of a record cut short.
  for (size_t i = 0; i + 3 < lines.size(); i += kRecordLines) {
    if (lines[i + 3] == wideId) return 0;
  }
  // A record cut short (edited by hand) cannot be read: it goes, so that the
  // new record starts on a record boundary.
  lines.resize(lines.size() - lines.size() % kRecordLines);
  lines.insert(lines.end(),
               {kPhoneRecordFlags, AnsiToWide(name), FormatPhoneAddressNumber(address), wideId, kRecordEnd});
  error = SaveTextLines(path, lines, TEXT_ENCODING::Ansi);
  if (error != 0) return error;
  *appended = true;
  // An id unfit as a file name still leaves its record queued and gives 0; only the time log is
  // skipped.
  if (!IsPlainFileName(wideId)) return 0;
  return SaveTextLines(GetMobileTimeLogPath(wideId, true), {}, TEXT_ENCODING::Ansi);
}

std::wstring QueuedPhoneNameToWide(const std::wstring& line) {
  std::string bytes;
  // Undoes the AnsiToWide the name went through when queued, giving back the phone's bytes.
  return WideToAnsiChecked(line, bytes) ? PhoneNameToWide(bytes) : line;
}

DWORD SaveMobileSettingsFile(const MOBILE_SETTINGS& settings) {
  return SaveTextLines(GetMobileSettingsPath(true),
                       {settings.Target, settings.StartOnCharge ? L"1" : L"0", settings.StartOnConnect ? L"1" : L"0"},
                       TEXT_ENCODING::Ansi);
}

bool LoadMobileSettingsFile(MOBILE_SETTINGS* settings) {
  std::vector<std::wstring> lines;
  if (LoadTextLines(GetMobileSettingsPath(false), lines, TEXT_ENCODING::Ansi) != 0 || lines.empty()) return false;
  settings->Target = lines[0];
  if (lines.size() > 1) settings->StartOnCharge = SettingFlag(lines[1]);
  if (lines.size() > 2) settings->StartOnConnect = SettingFlag(lines[2]);
  return true;
}
