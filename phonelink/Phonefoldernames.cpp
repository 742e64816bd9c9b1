/*
 * Keeps a per-phone history of folder names in a UTF-8 text file, one line per name: the phone id
 * in hex, a tab, then the name. LoadRecord reads the whole file and replays each line that reads
 * back through AddName, so the order of lines becomes the order of recency and the size bounds are
 * applied again. The two readers filter that list. RecordPhoneFolderName loads the list, adds one
 * name and writes every line back. Each call reads the file afresh, and nothing is kept between
 * calls.
 */
#include "phonelink/Phonefoldernames.h"

#include <algorithm>
#include <utility>

#include "foundation/Filesysdllfun.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clfindhostinlan.h"

namespace {

const wchar_t kPhoneFolderNamesFileName[] = L"PhoneFolderNames.ini";

// One phone's names, the most recent last.
struct PHONE_NAMES {
  std::string Id;
  std::vector<std::wstring> Names;
};

// Only the writer passes true for create; the readers pass false.
std::wstring PhoneFolderNamesPath(bool create) {
  return JoinPath(GetMobileConfigFolder(create), kPhoneFolderNamesFileName);
}

// The id in hexadecimal: any bytes a phone sends stay one word on its line,
// whatever this PC's code page.
std::wstring IdToHex(const std::string& id) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring hex;
  // Each byte becomes two lowercase digits, so the hex is twice the id's length; for example, byte
  // 0x4A gives kDigits[4] and kDigits[10], which is "4a".
  for (unsigned char c : id) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

int HexDigit(wchar_t c) {
  // Only lowercase digits are accepted, as IdToHex writes them; an uppercase 'A' gives -1 and its
  // line is skipped.
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

bool HexToId(const std::wstring& hex, std::string* id) {
  // The decoded id is hex.size()/2 bytes and is held below REMOTE_HOST_TEXT_SIZE, the same bound
  // RecordPhoneFolderName puts on ids, so every id written can be read back.
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 >= REMOTE_HOST_TEXT_SIZE) return false;
  id->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    // For "4a", high is 4 and low is 10, which gives the byte 74.
    id->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

bool IsRecordableName(const std::wstring& folder) {
  // This test applies both when recording and when reading back, so a name the writer refuses is
  // also dropped from a file edited by hand.
  return IsSafeNameComponent(folder, kMaxListedNameLength) && folder.find(L'\t') == std::wstring::npos;
}

// Adds the name as the phone's most recent, within the bounds.
void AddName(std::vector<PHONE_NAMES>& phones, const std::string& id, const std::wstring& folder) {
  // A known phone's entry is moved out and appended again at the end, so phones stay ordered by
  // their last recording, with the oldest first.
  auto phone = std::find_if(phones.begin(), phones.end(), [&](const PHONE_NAMES& p) { return p.Id == id; });
  PHONE_NAMES entry;
  if (phone != phones.end()) {
    entry = std::move(*phone);
    phones.erase(phone);
  }
  entry.Id = id;
  std::vector<std::wstring>& names = entry.Names;
  // A repeated name is removed (letter case aside) before it is appended, so it moves to the end
  // instead of appearing twice: {A,B,C} plus "a" gives {B,C,a}.
  names.erase(
      std::remove_if(names.begin(), names.end(), [&](const std::wstring& n) { return EqualPathNoCase(n, folder); }),
      names.end());
  names.push_back(folder);
  // Each call adds at most one name, so erasing one from the front keeps the list within the
  // bound: a ninth name drops the oldest.
  if (names.size() > PHONE_FOLDER_NAMES_PER_PHONE) names.erase(names.begin());
  phones.push_back(std::move(entry));
  if (phones.size() > PHONE_FOLDER_NAMES_PHONES_MAX) phones.erase(phones.begin());
}

// The whole record; empty when it is missing, too large or unreadable.
std::vector<PHONE_NAMES> LoadRecord() {
  std::vector<PHONE_NAMES> phones;
  const std::wstring path = PhoneFolderNamesPath(false);
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A directory, or a file of more than 4 GiB or over PHONE_FOLDER_NAMES_FILE_MAX, gives an empty
  // record without being read.
  if (!FsGetFileAttributesExW(path.c_str(), &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      data.nFileSizeHigh != 0 || data.nFileSizeLow > PHONE_FOLDER_NAMES_FILE_MAX)
    return phones;
  std::vector<std::wstring> lines;
  if (LoadTextLines(path, lines, TEXT_ENCODING::Utf8) != 0) return phones;
  for (const std::wstring& line : lines) {
    const size_t tab = line.find(L'\t');
    std::string id;
    // The hex id holds no tab, so the first tab always ends the id.
    if (tab == std::wstring::npos || !HexToId(line.substr(0, tab), &id)) continue;
    const std::wstring folder = line.substr(tab + 1);
    // Replaying lines through AddName makes later lines count as more recent and trims an
    // over-long file to the bounds.
    if (IsRecordableName(folder)) AddName(phones, id, folder);
  }
  return phones;
}

}  // namespace

std::vector<std::wstring> LoadPhoneFolderNames(const std::string& id) {
  for (PHONE_NAMES& phone : LoadRecord()) {
    if (phone.Id == id) return std::move(phone.Names);
  }
  return std::vector<std::wstring>();
}

std::vector<std::string> PhonesRecordedUnder(const std::wstring& folder) {
  std::vector<std::string> ids;
  for (const PHONE_NAMES& phone : LoadRecord()) {
    if (std::any_of(phone.Names.begin(), phone.Names.end(),
                    [&](const std::wstring& name) { return EqualPathNoCase(name, folder); }))
      ids.push_back(phone.Id);
  }
  return ids;
}

DWORD RecordPhoneFolderName(const std::string& id, const std::wstring& folder) {
  // The id and the name pass the same checks the reader applies, so the new line is never skipped
  // on reload.
  if (id.empty() || id.size() >= REMOTE_HOST_TEXT_SIZE || !IsRecordableName(folder)) return ERROR_INVALID_DATA;
  std::vector<PHONE_NAMES> phones = LoadRecord();
  AddName(phones, id, folder);
  std::vector<std::wstring> lines;
  for (const PHONE_NAMES& phone : phones) {
    // Phones and their names are both in recency order, so writing them in turn gives back the
    // same order on reload.
    for (const std::wstring& name : phone.Names) lines.push_back(IdToHex(phone.Id) + L"\t" + name);
  }
  // Written beside the old file and put in its place only once whole.
  return SaveTextLines(PhoneFolderNamesPath(true), lines, TEXT_ENCODING::Utf8);
}
