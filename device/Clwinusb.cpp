/*
 * Builds the USB node list from four device-interface classes and walks it to find the node under
 * a disk, its parent hub and its port number. Each node that enumeration creates is a clWinUsb,
 * tagged with a kind that depends on the class it came from. Parents are found by device-node
 * lookup in the list that owns the node. Handles are opened through a proxy hook when raw drive
 * access is missing and the hook returns a handle, and directly otherwise.
 */
#include "device/Clwinusb.h"

#include <cstring>
#include <string>

#include "device/Clntdisk.h"
#include "device/Clw98disk.h"
#include "device/Devicedllfun.h"
#include "device/Devicelistutil.h"
#include "device/Deviceopenutil.h"
#include "device/Devnodeutil.h"
#include "device/Usbtreeutil.h"
#include "foundation/Platformutil.h"

namespace {

clDevice* MakeUsbNode(uint8_t kind) {
  clWinUsb* node = new clWinUsb;
  node->NodeKind = kind;
  return node;
}
clDevice* NewHostControllerNode(const GUID*) { return MakeUsbNode(USB_NODE_HOST_CONTROLLER); }
clDevice* NewHubNode(const GUID*) { return MakeUsbNode(USB_NODE_HUB); }
clDevice* NewUsbDeviceNode(const GUID*) { return MakeUsbNode(USB_NODE_DEVICE); }
clDevice* NewOtherUsbNode(const GUID*) { return MakeUsbNode(USB_NODE_OTHER); }

// The order matches the four Notifications slots used by Scan.
const GUID* const NotificationClasses[4] = {&GUID_USB_HOST_CONTROLLER_INTERFACE, &GUID_USB_HUB_INTERFACE,
                                            &GUID_USB_DEVICE_INTERFACE, &GUID_USB_SETUP_CLASS};

}  // namespace

void clWinUsbList::Enumerate() {
  EnumerateDeviceInterfaces(this, &GUID_USB_HOST_CONTROLLER_INTERFACE, ENUM_INTERFACE_FLAGS, NewHostControllerNode);
  EnumerateDeviceInterfaces(this, &GUID_USB_HUB_INTERFACE, ENUM_INTERFACE_FLAGS, NewHubNode);
  EnumerateDeviceInterfaces(this, &GUID_USB_DEVICE_INTERFACE, ENUM_INTERFACE_FLAGS, NewUsbDeviceNode);
  // The setup class is enumerated with no interface flags, and its entries become nodes of kind
  // other.
  EnumerateDeviceInterfaces(this, &GUID_USB_SETUP_CLASS, 0, NewOtherUsbNode);
}

void clWinUsbList::Scan(HWND window) {
  Enumerate();
  // Without a window only the list is built. Each slot is registered at most once and is kept
  // across scans until Close.
  if (!window) return;
  for (int i = 0; i < 4; ++i)
    if (!Notifications[i]) Notifications[i] = RegisterDiskInterfaceNotification(window, NotificationClasses[i]);
}

bool clWinUsbList::Rescan() {
  Enumerate();
  return true;
}

bool clWinUsbList::Close() {
  for (HDEVNOTIFY& n : Notifications) {
    if (n) DevUnregisterDeviceNotification(n);
    n = nullptr;
  }
  return true;
}

clUsb* FindUsbNodeOfDisk(clDisk* disk) {
  if (!disk) return nullptr;
  clDeviceList* usb = GetDeviceListByKind(DEVICE_KIND_USB);
  if (!usb) return nullptr;
  // On the NT family the disk must report a USB bus. A parent of kind other found this way is
  // changed to a device node, and only device nodes are returned.
  if (IsNtFamily()) {
    if (disk->GetBusType() != BUS_TYPE_USB) return nullptr;
    clDevice* found = FindDeviceByDevNode(usb, GetParentDevNode(disk->DevNode));
    if (!found || found->Kind != DEVICE_KIND_USB) return nullptr;
    auto* node = static_cast<clUsb*>(found);
    if (node->NodeKind == USB_NODE_OTHER) node->NodeKind = USB_NODE_DEVICE;
    return node->NodeKind == USB_NODE_DEVICE ? node : nullptr;
  }
  // Otherwise the disk is taken to be a clW98Disk, and its control block's bus byte must be 1; a
  // match is recorded in UsbFound.
  auto* old = static_cast<clW98Disk*>(disk);
  uint8_t bus = 0;
  if (!old->Dcb || !DevReadSystemMemory(old->Dcb + DCB_BUS_TYPE, &bus, 1) || bus != 1) return nullptr;
  clDevice* found = FindDeviceByDevNode(usb, GetParentDevNode(disk->DevNode));
  if (!found || found->Kind != DEVICE_KIND_USB) return nullptr;
  old->UsbFound = 1;
  return static_cast<clUsb*>(found);
}

clUsb* GetParentUsbNode(clUsb* node) {
  if (!node || (node->NodeKind != USB_NODE_HUB && node->NodeKind != USB_NODE_DEVICE)) return nullptr;
  // Only hubs and devices have a parent, and it is searched for only in the list that owns the
  // node.
  auto* list = static_cast<clDeviceList*>(node->Owner);
  if (!list) return nullptr;
  return static_cast<clUsb*>(FindDeviceByDevNode(list, GetParentDevNode(node->DevNode)));
}

HANDLE OpenUsbDevice(const char* name) {
  if (!HasRawSystemDriveAccess() && GetProxyOpenHookA() && name) {
    HANDLE h = GetProxyOpenHookA()(name);
    // Both INVALID_HANDLE_VALUE and null from the hook fall back to a direct open.
    if (h != INVALID_HANDLE_VALUE && h != nullptr) return h;
  }
  return OpenDeviceByName(name, true);
}

HANDLE OpenUsbDeviceW(const wchar_t* name) {
  if (!HasRawSystemDriveAccess() && GetProxyOpenHookW() && name) {
    HANDLE h = GetProxyOpenHookW()(name);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) return h;
  }
  return OpenDeviceByNameW(name, true);
}

HANDLE OpenRootHubOfController(clUsb* controller) {
  if (!controller) return INVALID_HANDLE_VALUE;
  DeviceHandle hcd(OpenUsbDevice(controller->PathOrNull()));
  if (!hcd.IsValid()) return INVALID_HANDLE_VALUE;
  std::wstring name;
  if (!GetRootHubName(hcd.Get(), &name)) return INVALID_HANDLE_VALUE;
  return OpenUsbDeviceW(name.c_str());
}

int GetUsbPortNumber(clUsb* node) {
  // Climbs at most 32 levels and returns -1 when a parent is missing or the chain goes deeper.
  for (int depth = 0; node && depth < 32; ++depth) {
    clUsb* parent = GetParentUsbNode(node);
    if (!parent) return -1;
    if (parent->NodeKind == USB_NODE_HUB) {
      DeviceHandle hub(OpenUsbDevice(parent->PathOrNull()));
      std::wstring key = GetDevNodeTextPropertyW(node->DevNode, CM_DRP_DRIVER);
      if (!hub.IsValid() || key.empty()) return -1;
      // The port is the hub port whose driver key matches the node's; a result that is not
      // positive becomes -1.
      int port = FindPortByDriverKey(hub.Get(), GetHubPortCount(hub.Get()), key.c_str());
      return port > 0 ? port : -1;
    }
    if (parent->NodeKind == USB_NODE_HOST_CONTROLLER) {
      DeviceHandle hcd(OpenUsbDevice(parent->PathOrNull()));
      std::wstring name;
      if (!hcd.IsValid() || !GetRootHubName(hcd.Get(), &name)) return -1;
      // A root hub whose name starts with PCI#VEN_ is opened and searched with no driver key. For
      // other names, a hub directly under the controller gets 0 and anything else gets -1.
      if (name.size() >= 8 && _wcsnicmp(name.c_str(), L"PCI#VEN_", 8) == 0) {
        DeviceHandle root(OpenUsbDeviceW(name.c_str()));
        if (!root.IsValid()) return -1;
        int port = FindPortByDriverKey(root.Get(), GetHubPortCount(root.Get()), nullptr);
        return port > 0 ? port : -1;
      }
      return node->NodeKind == USB_NODE_HUB ? 0 : -1;
    }
    node = parent;  // climb until a hub or a host controller
  }
  return -1;
}

HANDLE OpenParentHub(clUsb* node) {
  for (int depth = 0; node && depth < 32; ++depth) {
    clUsb* parent = GetParentUsbNode(node);
    if (!parent) return INVALID_HANDLE_VALUE;
    // A host controller parent is reached through its root hub, and a hub parent is opened
    // directly.
    if (parent->NodeKind == USB_NODE_HOST_CONTROLLER) return OpenRootHubOfController(parent);
    if (parent->NodeKind == USB_NODE_HUB) return OpenUsbDevice(parent->PathOrNull());
    node = parent;
  }
  return INVALID_HANDLE_VALUE;
}
