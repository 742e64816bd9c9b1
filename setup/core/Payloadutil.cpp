/*
 * Writes the installer's own resources of type 10 to files, and deletes folder trees. Program
 * files, drivers, the TLS libraries and the notice pages are all written through WritePayloadFile.
 * ExtractAppFiles adds the firewall rule after both program files are written. Deletion alternates
 * between DeleteFolderTree and DeleteFolderEntries: links are removed without being followed, and
 * messages are pumped for each entry.
 */
#include "setup/core/Payloadutil.h"

#include <windows.h>

#include "classlib/Vcl.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Packedresutil.h"
#include "setup/core/Firewallutil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupplatformutil.h"

namespace setup {

namespace {

const void* FindPayload(int id, DWORD* size) {
  // The lookup is in the running executable's own module; the result is null when the id is
  // absent, otherwise size receives its byte count.
  return LoadResourceData(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(id), size, nullptr);
}

void PumpMessages() {
  // Nothing is pumped when no Application object exists.
  if (Application) Application->ProcessMessages();
}

// A junction or symbolic link: the link goes, its target stays.
bool RemoveLink(const std::wstring& path, DWORD attributes) {
  // A directory link is tried with RemoveDirectoryW first; if that fails, or for a file link,
  // DeleteFileW is tried.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(path.c_str())) return true;
  return DeleteFileW(path.c_str()) != 0;
}

void DeleteFolderEntries(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  // "*.*" also matches "." and "..", which are skipped below.
  clFindHandle find(FindFirstFileW((AddTrailingBackslash(folder) + L"*.*").c_str(), &data));
  if (!find.Valid()) return;
  do {
    PumpMessages();
    if (IsDotEntry(data.cFileName)) continue;
    std::wstring entry = AddTrailingBackslash(folder) + data.cFileName;
    // The reparse bit is tested before the directory bit, so a junction to a folder is unlinked
    // rather than emptied.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      RemoveLink(entry, data.dwFileAttributes);
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Failures are not checked: an entry that stays makes its folder's RemoveDirectoryW fail
      // too, and the folder stays as well.
      DeleteFolderTree(entry);
    } else {
      DeleteFileW(entry.c_str());
    }
  } while (FindNextFileW(find.Get(), &data));
}

}  // namespace

bool WritePayloadFile(int id, const std::wstring& path) {
  DWORD size = 0;
  // A missing resource gives null data, which short-circuits to false before any file is touched.
  const void* data = FindPayload(id, &size);
  // Program files and drivers keep the access their folder gives them.
  return data && WriteBufferToFileEx(path.c_str(), data, size, WRITE_FILE_NO_USERS_GRANT) == 0;
}

bool ExtractAppFiles(const std::wstring& destination) {
  // Earlier installers staged the programs in the data folder; a leftover of theirs goes.
  std::wstring staging = GetSetupTempFolder(false);
  if (PathExists(staging)) DeleteFolderTree(staging);
  CreateFolderIfAbsent(destination);
  std::wstring app = AddTrailingBackslash(destination) + kProgramFileName;
  // The uninstaller is attempted only after the application succeeded. The firewall rule's result
  // is ignored, so a rule that cannot be added never fails the install.
  if (!WritePayloadFile(PAYLOAD_APPLICATION_ID, app)) return false;
  if (!WritePayloadFile(PAYLOAD_UNINSTALLER_ID, AddTrailingBackslash(destination) + kUninstallerFileName)) {
    return false;
  }
  std::wstring name = kAppWindowTitle;
  AddFirewallRule(name.c_str(), L"VEXO Applications", (L"To send or receive command through " + name).c_str(),
                  app.c_str());
  return true;
}

bool WriteDriverFile() {
  const std::wstring path = WrittenDriverFilePath();
  if (path.empty()) return false;
  // Only x86 and x64 get here, because any other architecture gave an empty path and returned
  // false above.
  return WritePayloadFile(GetNativeArchitecture() == SETUP_ARCH_X86 ? PAYLOAD_DRIVER_X86_ID : PAYLOAD_DRIVER_X64_ID,
                          path);
}

std::wstring WrittenDriverFilePath() {
  switch (GetNativeArchitecture()) {
    case SETUP_ARCH_X86:
      return GetDriverFilePath(false);
    case SETUP_ARCH_X64:
      return GetDriverFilePath(true);
    default:
      return std::wstring();
  }
}

bool WriteSslLibraries(const std::wstring& destination) {
  DWORD size = 0;
  bool libeay = FindPayload(PAYLOAD_LIBEAY_ID, &size) != nullptr;
  bool ssleay = FindPayload(PAYLOAD_SSLEAY_ID, &size) != nullptr;
  // Neither library carried: nothing to write, true. Exactly one carried: false, because the next
  // line needs both. Both carried: the destination must exist, and ssleay is written only after
  // libeay succeeded.
  if (!libeay && !ssleay) return true;
  std::wstring folder = AddTrailingBackslash(destination);
  return libeay && ssleay && PathExists(destination) && WritePayloadFile(PAYLOAD_LIBEAY_ID, folder + L"libeay32.dll") &&
         WritePayloadFile(PAYLOAD_SSLEAY_ID, folder + L"ssleay32.dll");
}

std::wstring WriteUserNotice(int lcid) {
  std::wstring temp = GetTempFolder(true);
  // Without a temp folder no notice is written and the empty text is returned.
  if (temp.empty()) return std::wstring();
  std::wstring folder = AddTrailingBackslash(temp) + L"User Notice";
  CreateFolderIfAbsent(folder);
  std::wstring pictures = AddTrailingBackslash(folder) + L"Resources";
  CreateFolderIfAbsent(pictures);
  static const struct {
    int Id;
    const wchar_t* Name;
  } kPictures[] = {{PAYLOAD_NOTICE_LOGO_ID, L"Tavrix_logo.png"},
                   {PAYLOAD_NOTICE_FIGURE_ID, L"Hybrid_fig.bmp"},
                   {PAYLOAD_NOTICE_FIGURE_JPN_ID, L"Hybrid_fig_jpn.png"},
                   {PAYLOAD_NOTICE_WARNING_ID, L"Warning.png"}};
  // A picture that cannot be written is ignored; only the page decides the result.
  for (const auto& picture : kPictures) {
    WritePayloadFile(picture.Id, AddTrailingBackslash(pictures) + picture.Name);
  }
  // An LCID without its own page gets the English resource from GetUserNoticeIdOfLcid, while the
  // file name still carries this LCID's code.
  std::wstring page = AddTrailingBackslash(folder) + L"Introduction_" + GetLangCodeOfLcid(lcid) + L".html";
  return WritePayloadFile(GetUserNoticeIdOfLcid(lcid), page) ? page : std::wstring();
}

bool DeleteFolderTree(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveLink(path, attributes);
  // A plain file is deleted directly. A drive root goes on to have its entries deleted even when
  // its attributes lack the directory bit.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDriveRootPath(path)) return DeleteFileW(path.c_str()) != 0;
  DeleteFolderEntries(path);
  // A drive root is never handed to RemoveDirectoryW (Wine would remove the
  // folder the drive letter stands for).
  if (!IsDriveRootPath(path)) RemoveDirectoryW(path.c_str());
  // True even when some entries or the folder itself remained.
  return true;
}

}  // namespace setup
