/*
 * Builds "\\.\" device paths and opens them, with a read-write attempt first and read-only as the
 * fallback. When raw drive access is missing, an installed proxy hook gets the first try. SetupDi
 * interface details are read into a buffer sized from a probing first call.
 * EnumerateDeviceInterfaces walks one interface class and creates list nodes through a factory for
 * each started devnode not already listed, recording the devnode and an upper-cased interface path
 * that could be opened.
 */
#include "device/Deviceopenutil.h"

#include <dbt.h>
#include <cstring>
#include <string>
#include <vector>

#include "device/Devicedllfun.h"
#include "device/Devicelistutil.h"
#include "device/Devnodeutil.h"
#include "foundation/Platformutil.h"

const GUID GUID_DISK_INTERFACE = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
const GUID GUID_CDROM_INTERFACE = {0x53F56308, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
const GUID GUID_USB_HOST_CONTROLLER_INTERFACE = {
    0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};
const GUID GUID_USB_HUB_INTERFACE = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
const GUID GUID_USB_DEVICE_INTERFACE = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
const GUID GUID_USB_SETUP_CLASS = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {
PROXY_OPEN_HOOK_A ProxyHookA = nullptr;
PROXY_OPEN_HOOK_W ProxyHookW = nullptr;
// The names the "\\.\" namespace takes are short; a longer one is refused
// rather than cut.
const size_t MaxDeviceNameUnits = 1023;
}  // namespace

void SetProxyOpenHooks(PROXY_OPEN_HOOK_A hookA, PROXY_OPEN_HOOK_W hookW) {
  ProxyHookA = hookA;
  ProxyHookW = hookW;
}
PROXY_OPEN_HOOK_A GetProxyOpenHookA() { return ProxyHookA; }
PROXY_OPEN_HOOK_W GetProxyOpenHookW() { return ProxyHookW; }

HANDLE OpenDeviceByName(const char* name, bool readOnly) {
  if (!name) return INVALID_HANDLE_VALUE;
  std::string path = std::string("\\\\.\\") + name;
  // The limit counts the four prefix characters too, so the name itself may be at most 1019 units
  // long.
  if (path.size() > MaxDeviceNameUnits) return INVALID_HANDLE_VALUE;
  DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD share = readOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  return DevCreateFileA(path.c_str(), access, share, OPEN_EXISTING, 0);
}

HANDLE OpenDeviceByNameW(const wchar_t* name, bool readOnly) {
  if (!name) return INVALID_HANDLE_VALUE;
  std::wstring path = std::wstring(L"\\\\.\\") + name;
  if (path.size() > MaxDeviceNameUnits) return INVALID_HANDLE_VALUE;
  DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD share = readOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  return DevCreateFileW(path.c_str(), access, share, OPEN_EXISTING, 0);
}

// With raw system-drive access, the proxy is skipped. Without it, a hook that returns a usable
// handle wins, and a failed hook, or a null or invalid handle, falls back to the direct opens.
HANDLE OpenDevice(const char* name) {
  if (HasRawSystemDriveAccess()) {
    HANDLE h = OpenDeviceByName(name, false);
    return h != INVALID_HANDLE_VALUE ? h : OpenDeviceByName(name, true);
  }
  if (ProxyHookA && name) {
    HANDLE h = ProxyHookA(name);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) return h;
  }
  HANDLE h = OpenDeviceByName(name, false);
  return h != INVALID_HANDLE_VALUE ? h : OpenDeviceByName(name, true);
}

// An open refused with access denied still counts as the device existing, so only other failures
// return false.
bool CanOpenDevice(const char* name) {
  HANDLE h = OpenDeviceByName(name, false);
  if (h == INVALID_HANDLE_VALUE) h = OpenDeviceByName(name, true);
  if (h != INVALID_HANDLE_VALUE) {
    DevCloseHandle(h);
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

const char* StripDevicePrefix(const char* path) {
  // The length of at least 5 guarantees that something remains after the four-character prefix.
  if (path && strlen(path) >= 5 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
      path[3] == '\\')
    return path + 4;
  return path;
}

const wchar_t* StripDevicePrefixW(const wchar_t* path) {
  if (path && wcslen(path) >= 5 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
      path[3] == L'\\')
    return path + 4;
  return path;
}

std::string GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) {
  DWORD required = 0;
  // The first call passes no buffer and only asks for the required size.
  DevSetupDiGetDeviceInterfaceDetailA(set, data, nullptr, 0, &required);
  // A size smaller than the fixed record, or larger than 64 KiB, is treated as a failure.
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || required > 0x10000) return std::string();
  // One spare zeroed byte keeps the path terminated whatever the reply holds;
  // 8-byte units keep the record aligned.
  std::vector<uint64_t> record((required + 1 + 7) / 8, 0);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(record.data());
  // cbSize must hold the size of the fixed record, not the size of the buffer.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  // With required = 100, the vector holds (100 + 8) / 8 = 13 words (104 bytes). Only 100 bytes are
  // offered to the call, so byte 100 stays zero and terminates DevicePath.
  if (!DevSetupDiGetDeviceInterfaceDetailA(set, data, detail, required, nullptr)) return std::string();
  return detail->DevicePath;
}

bool GetDeviceInterfaceOf(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* guid, SP_DEVICE_INTERFACE_DATA* data) {
  memset(data, 0, sizeof *data);
  data->cbSize = sizeof *data;
  return DevSetupDiEnumDeviceInterfaces(set, device, guid, 0, data) != FALSE;
}

namespace {

// Gone nodes are ignored, so a path whose node is waiting for deletion can be taken by a new node.
bool HasLivePath(clDeviceList* list, const std::string& path) {
  for (clVexoObject* o = list->GetHead(); o; o = o->Next) {
    auto* node = static_cast<clDevice*>(o);
    if (!IsDeviceGone(node) && _stricmp(node->InterfacePath.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

// The opened-checked, upper-case path of the device's interface, or empty.
std::string GetCheckedInterfacePath(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* guid) {
  SP_DEVICE_INTERFACE_DATA data;
  if (!GetDeviceInterfaceOf(set, device, guid, &data)) return std::string();
  std::string detail = GetInterfaceDetail(set, &data);
  if (detail.empty()) return std::string();
  std::string path = StripDevicePrefix(detail.c_str());
  // Upper-cases the path in place. The path is never empty here, because a stripped detail keeps
  // at least one character.
  CharUpperA(&path[0]);
  return CanOpenDevice(path.c_str()) ? path : std::string();
}

}  // namespace

void EnumerateDeviceInterfaces(clDeviceList* list, const GUID* guid, DWORD flags, DEVICE_NODE_FACTORY factory) {
  if (!list || !factory) return;
  DevInfoSet set(DevSetupDiGetClassDevsW(guid, flags));
  if (!set.IsValid()) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device;
    memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    // Any failure other than the end of the set skips that index and goes on to the next one.
    if (!DevSetupDiEnumDeviceInfo(set.Get(), index, &device)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      continue;
    }
    // Devices that are not started, or whose devnode is already in the list, get no new node.
    if (!IsDevNodeStarted(device.DevInst) || FindDeviceByDevNode(list, device.DevInst)) continue;
    std::string path = GetCheckedInterfacePath(set.Get(), &device, guid);
    // An empty path skips the duplicate test, so a device whose interface could not be opened
    // still gets a node with no path.
    if (!path.empty() && HasLivePath(list, path)) continue;
    clDevice* node = factory(guid);
    if (!node) continue;
    AddDevice(list, node);
    // The devnode and path are set after AddDevice, which only links the node and marks it NEW.
    node->DevNode = device.DevInst;
    SetInterfacePath(node, path);
  }
}

HDEVNOTIFY RegisterDiskInterfaceNotification(HWND window, const GUID* guid) {
  // DEV_BROADCAST_DEVICEINTERFACE_W: size, type 5, reserved, class GUID, name.
  DEV_BROADCAST_DEVICEINTERFACE_W filter;
  memset(&filter, 0, sizeof filter);
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = *guid;
  // Flags 0 asks for messages to be sent to the window handle given.
  return DevRegisterDeviceNotificationW(window, &filter, 0);
}
