/*
 * Turns one item object of a Drive reply into a CLOUD_ITEM_INFO record, and fetches such an object
 * by id. ParseGoogleFile gathers the fields into CLOUD_ITEM_PARTS. ReadName decodes the UTF-8 name
 * and resolves its JSON escapes through UnescapeJsonText. GetGoogleFileById sends its request
 * through RunGoogleRequest and parses the reply.
 */
#include "cloud/Googlefilesgetfun.h"

#include "cloud/Googlerequestutil.h"
#include "foundation/Jsonutil.h"
#include "foundation/Strutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The JSON escapes of a decoded name: two-character escapes and \uXXXX.
std::wstring UnescapeJsonText(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (text[i] != L'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    wchar_t next = text[++i];
    static const wchar_t from[] = L"\"\\/bfnrt";
    static const wchar_t to[] = L"\"\\/\b\f\n\r\t";
    const wchar_t* simple = std::wcschr(from, next);
    // wcschr also finds the terminating null of from, so a null next must not be mapped through
    // to.
    if (simple && next) {
      out += to[simple - from];
    } else if (next == L'u' && i + 4 < text.size()) {
      std::string digits(text.begin() + long(i) + 1, text.begin() + long(i) + 5);
      out += wchar_t(HexTextToUInt64A(digits.c_str(), 4));
      i += 4;
    } else {
      out += L'\\';
      out += next;
    }
  }
  return out;
}

// The item's name: UTF-8 as the service sends it, JSON escapes resolved.
wchar_t* ReadName(const char* json) {
  char* raw = JsonGetString(json, "name");
  if (!raw) return nullptr;
  wchar_t* decoded = Utf8ToUtf16(raw, std::strlen(raw), nullptr);
  std::free(raw);
  if (!decoded) return nullptr;
  std::wstring name = UnescapeJsonText(decoded);
  std::free(decoded);
  // Copied into malloc memory so the caller frees it with free().
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((name.size() + 1) * sizeof(wchar_t)));
  if (copy) std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return copy;
}

}  // namespace

DWORD ParseGoogleFile(const char* json, CLOUD_ITEM_INFO** item) {
  CLOUD_ITEM_PARTS parts = {};
  parts.Id = JsonGetString(json, "id");
  parts.Name = ReadName(json);
  char* type = JsonGetString(json, "mimeType");
  if (type) parts.IsFolder = std::strcmp(type, kGoogleFolderType) == 0 ? 1 : 0;
  // Size and hash are read only for items that are not folders.
  if (type && !parts.IsFolder) {
    char* size = JsonGetString(json, "size");
    parts.Size = DecimalStringToUInt64A(size);
    std::free(size);
    parts.ContentHash = JsonGetString(json, "md5Checksum");
  }
  char* modified = JsonGetString(json, "modifiedTime");
  bool timed = modified && ParseCloudTime(modified, &parts.Modified);
  DWORD result = ERROR_INVALID_DATA;
  // Only the name, the type and a readable modified time are required; the id is not. The parts
  // are freed either way.
  if (parts.Name && type && timed) {
    *item = CreateCloudItemInfo(&parts);
    result = *item ? 0 : ERROR_INSUFFICIENT_BUFFER;
  }
  std::free(modified);
  std::free(type);
  FreeCloudItemParts(&parts);
  return result;
}

DWORD GetGoogleFileById(clGoogleDrive* drive, const char* id, CLOUD_ITEM_INFO** item) {
  GOOGLE_REQUEST request;
  request.Path = WidenAscii(std::string("/drive/v3/files/") + id + "?fields=" + kGoogleItemFields);
  request.Headers = [](const char* token) { return BuildGoogleHeaders(GOOGLE_HEADERS::Json, token); };
  DWORD result = 0;
  char* body = RunGoogleRequest(drive, request, &result);
  if (!body) return result;
  result = ParseGoogleFile(body, item);
  std::free(body);
  return result;
}
