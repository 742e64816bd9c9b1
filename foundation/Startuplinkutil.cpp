/*
 * Builds, finds and removes a shell link in the user's Startup folder through the shell's COM link
 * object. CreateShellLink creates the link object, takes its IPersistFile side, sets the target
 * and working folder, then saves under the folder and name it is given. The Startup helpers derive
 * those paths from GetStartupFolder, GetInstallFolder and GetProgramFileName. The create, path and
 * delete helpers stop with E_FAIL, an empty path or false when a folder comes back empty. ComPtr
 * releases each interface on every early return.
 */
#include "foundation/Startuplinkutil.h"

#include "foundation/Winfolderutil.h"

#include <objbase.h>
#include <shlobj.h>

// Releases a COM interface when it goes out of scope.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* Get() const { return p_; }
  // Storing through this replaces p_ without a Release, so each ComPtr here is filled once, while
  // still empty.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

HRESULT CreateShellLink(const std::wstring& target, const std::wstring& linkName, const std::wstring& linkFolder) {
  ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out()));
  if (FAILED(hr)) return hr;
  ComPtr<IPersistFile> file;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()));
  if (FAILED(hr)) return hr;
  hr = link->SetPath(target.c_str());
  if (FAILED(hr)) return hr;
  hr = link->SetWorkingDirectory(GetParentFolder(target).c_str());
  if (FAILED(hr)) return hr;
  std::wstring linkPath = AddTrailingBackslash(linkFolder) + linkName;
  return file->Save(linkPath.c_str(), TRUE);
}

const wchar_t* GetStartupShortcutName() { return L"Backup Brelt.lnk"; }

std::wstring GetUserStartupShortcutPath() {
  std::wstring startup = GetStartupFolder();
  if (startup.empty()) return std::wstring();
  return AddTrailingBackslash(startup) + GetStartupShortcutName();
}

HRESULT CreateUserStartupShortcut() {
  std::wstring startup = GetStartupFolder();
  std::wstring install = GetInstallFolder(true);
  if (startup.empty() || install.empty()) return E_FAIL;
  std::wstring target = AddTrailingBackslash(install) + GetProgramFileName();
  return CreateShellLink(target, GetStartupShortcutName(), startup);
}

bool DeleteUserStartupShortcut() {
  std::wstring link = GetUserStartupShortcutPath();
  if (link.empty()) return false;
  if (DeleteFileW(link.c_str())) return true;
  DWORD error = GetLastError();
  // A link that is already gone counts as deleted; any other error, such as access denied, gives
  // false.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool UserStartupShortcutExists() { return PathExists(GetUserStartupShortcutPath()); }
