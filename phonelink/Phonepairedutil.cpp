/*
 * Keeps the record of paired phone ids in a text file that every operation reads whole and, when
 * it changes, rewrites whole. Loading filters and caps the lines; adding and removing each load,
 * edit the list in memory and save it back. The file holds the ids in pairing order, oldest first.
 */
#include "phonelink/Phonepairedutil.h"

#include <algorithm>

#include "foundation/Strutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clfindhostinlan.h"

namespace {

const wchar_t kPairedPhonesFileName[] = L"PairedPhones.ini";

// Saving passes true for create, loading false.
std::wstring PairedPhonesPath(bool create) { return JoinPath(GetMobileConfigFolder(create), kPairedPhonesFileName); }

// An id as a found host stores it: a line of its own, cut to its field.
bool IsStorableId(const std::string& id) {
  return !id.empty() && id.size() < REMOTE_HOST_TEXT_SIZE && id.find_first_of("\r\n") == std::string::npos;
}

DWORD SavePairedPhoneIds(const std::vector<std::string>& ids) {
  std::vector<std::wstring> lines;
  for (const std::string& id : ids) lines.push_back(AnsiToWide(id));
  return SaveTextLines(PairedPhonesPath(true), lines, TEXT_ENCODING::Ansi);
}

}  // namespace

std::vector<std::string> LoadPairedPhoneIds() {
  std::vector<std::wstring> lines;
  std::vector<std::string> ids;
  if (LoadTextLines(PairedPhonesPath(false), lines, TEXT_ENCODING::Ansi) != 0) return ids;
  for (const std::wstring& line : lines) {
    std::string id;
    // Lines without an exact ANSI form, unstorable ids and repeats are skipped; a repeated id
    // keeps the place of its first copy.
    if (!WideToAnsiChecked(line, id) || !IsStorableId(id)) continue;
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
  }
  // A file edited by hand still gives no more than the record keeps.
  if (ids.size() > PAIRED_PHONES_MAX) ids.erase(ids.begin(), ids.end() - PAIRED_PHONES_MAX);
  return ids;
}

bool IsPairedPhoneId(const std::string& id) {
  const std::vector<std::string> ids = LoadPairedPhoneIds();
  return !id.empty() && std::find(ids.begin(), ids.end(), id) != ids.end();
}

DWORD AddPairedPhoneId(const std::string& id) {
  if (!IsStorableId(id)) return ERROR_INVALID_DATA;
  std::vector<std::string> ids = LoadPairedPhoneIds();
  // An id already present gives 0 without writing the file.
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return 0;
  ids.push_back(id);
  // At 64 ids the 65th pushes out the oldest.
  if (ids.size() > PAIRED_PHONES_MAX) ids.erase(ids.begin());
  return SavePairedPhoneIds(ids);
}

DWORD RemovePairedPhoneId(const std::string& id) {
  std::vector<std::string> ids = LoadPairedPhoneIds();
  const auto it = std::find(ids.begin(), ids.end(), id);
  // Nothing is written when the id is absent, which includes any id that loading skips.
  if (it == ids.end()) return 0;
  ids.erase(it);
  return SavePairedPhoneIds(ids);
}
