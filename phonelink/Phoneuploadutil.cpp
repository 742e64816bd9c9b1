/*
 * Takes an upload message apart into a file entry, builds its ledger line and decides where the
 * file may be written. After the tag come two folder names, a relative path, size, attributes and
 * seven time fields. The target check joins the path below the version folder, compares canonical
 * forms, then walks each existing folder from the store down looking for reparse points.
 */
#include "phonelink/Phoneuploadutil.h"

#include <vector>

#include "engine/Versionledgerutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Phonemessageutil.h"
#include "phonelink/Phonesocketutil.h"

const char kUploadFileTag[] = "Request_Upload_Utf8_FileName_Attributes";

namespace {

const int kTimeFieldCount = 7;  // year, month, day of the week, day, hour, minute, second

// The time fields as a SYSTEMTIME; false when one does not fit its member.
bool MakeSystemTime(const int32_t (&f)[kTimeFieldCount], SYSTEMTIME* time) {
  for (int32_t value : f) {
    // Keeps each value within a WORD before the casts; the conversion below then rejects values
    // that make no date, such as month 13.
    if (value < 0 || value > 0xFFFF) return false;
  }
  *time = {};
  time->wYear = static_cast<WORD>(f[0]);
  time->wMonth = static_cast<WORD>(f[1]);
  time->wDayOfWeek = static_cast<WORD>(f[2]);
  time->wDay = static_cast<WORD>(f[3]);
  time->wHour = static_cast<WORD>(f[4]);
  time->wMinute = static_cast<WORD>(f[5]);
  time->wSecond = static_cast<WORD>(f[6]);
  FILETIME check;
  return SystemTimeToFileTime(time, &check) != 0;
}

std::wstring CanonicalPath(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::vector<wchar_t> buffer(size + 1);
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  // The second call returns the length without its NUL; a value as large as the buffer means the
  // needed size changed between the calls.
  if (n == 0 || n >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), n);
}

bool IsLink(const std::wstring& path) {
  const DWORD attributes = FsGetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Any existing folder from base down through the components of below is a link.
bool LinkOnTheWay(const std::wstring& base, const std::wstring& below) {
  std::wstring path = base;
  if (IsLink(path)) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = below.find(L'\\', start);
    // Base S and below A\B\f check S, S\A, S\A\B and S\A\B\f, the last name included.
    path = JoinPath(path, below.substr(start, end == std::wstring::npos ? end : end - start));
    if (IsLink(path)) return true;
    if (end == std::wstring::npos) return false;
    start = end + 1;
  }
}

}  // namespace

UPLOAD_MESSAGE ParseUploadFileMessage(const char* bytes, size_t count, UPLOAD_FILE_ENTRY* entry) {
  clPhoneMessageReader message(bytes, count);
  if (message.Tag() != kUploadFileTag) return UPLOAD_MESSAGE::OTHER_TAG;
  entry->FirstName = Utf8ToWide(message.NextField());
  entry->SecondName = Utf8ToWide(message.NextField());
  entry->RelativePath = ConvertSlashesToBackslashes(Utf8ToWide(message.NextField()));
  entry->SizeText = message.NextField();
  const std::string attributeText = message.NextField();
  std::string timeTexts[kTimeFieldCount];
  int32_t timeFields[kTimeFieldCount] = {};
  int32_t attributes = 0;
  bool readable =
      ParseInt64Text(entry->SizeText, &entry->Size) && entry->Size >= 0 && ParseInt32Text(attributeText, &attributes);
  for (int i = 0; i < kTimeFieldCount; ++i) {
    timeTexts[i] = message.NextField();
    readable = readable && ParseInt32Text(timeTexts[i], &timeFields[i]);
  }
  // On UNREADABLE the name, path and size members of entry are already written; on OTHER_TAG entry
  // is untouched.
  if (!readable || !IsSafeRelativePath(entry->RelativePath)) return UPLOAD_MESSAGE::UNREADABLE;
  // A negative value keeps its low bits through the cast; the mask drops all but the five allowed
  // attributes.
  entry->Attributes = static_cast<DWORD>(attributes) & UPLOAD_ATTRIBUTE_MASK;
  entry->IsFolder = (entry->Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A time that makes no date only clears HasTime; the entry is still FILE_ENTRY.
  entry->HasTime = MakeSystemTime(timeFields, &entry->LastWrite);
  // Year, month, day (the day of the week is not part of it), then the time.
  const std::string date =
      timeTexts[0] + timeTexts[1] + timeTexts[3] + "_" + timeTexts[4] + timeTexts[5] + timeTexts[6];
  // Texts are joined as received, without padding: fields a to g give "abd_efg", and "7" and "07"
  // give different texts.
  entry->DateText = Utf8ToWide(date);
  return UPLOAD_MESSAGE::FILE_ENTRY;
}

std::wstring BuildUploadLedgerLine(const UPLOAD_FILE_ENTRY& entry) {
  // Uses SizeText, not Size, so the ledger keeps the phone's spelling of the number.
  return ConvertBackslashesToSlashes(entry.RelativePath) + kLedgerSeparator + entry.DateText + kLedgerSeparator +
         Utf8ToWide(entry.SizeText) + kLedgerSeparator;
}

std::wstring BuildUploadTargetPath(const std::wstring& storeFolder, const std::wstring& versionFolder,
                                   const std::wstring& relative) {
  if (!IsSafeRelativePath(relative)) return std::wstring();
  const std::wstring target = JoinPath(versionFolder, relative);
  const std::wstring inside = CanonicalPath(versionFolder);
  const std::wstring canonical = CanonicalPath(target);
  // The trailing backslash stops a folder "V2" from counting as inside "V"; the length test
  // refuses a path that is the version folder itself.
  if (inside.empty() || canonical.size() <= inside.size() + 1 ||
      !BeginsWithPathNoCase(canonical, AddTrailingBackslash(inside))) {
    return std::wstring();
  }
  return HasLinkBelowStore(storeFolder, target) ? std::wstring() : target;
}

bool HasLinkBelowStore(const std::wstring& storeFolder, const std::wstring& path) {
  const std::wstring store = AddTrailingBackslash(storeFolder);
  // A path not strictly below the store counts as a link, so callers refuse it.
  if (path.size() <= store.size() || !BeginsWithPathNoCase(path, store)) return true;
  return LinkOnTheWay(storeFolder, path.substr(store.size()));
}
