/*
 * Locates a USB drive in the USB tree and queries its hub. Device-instance walks find a disk or
 * CD-ROM instance by device number, the nearest USB device above it and that device's parent hub;
 * the hub's ports are then matched by driver key, and the hub handle and port land in
 * USB_DRIVE_LOCATION. Hub requests (name records, connection information, string descriptors) keep
 * only the bytes the hub really returned and clamp any length it reports. Each time a hub is
 * opened for a location, its previous HubHandle is closed and replaced, so InitUsbDriveLocation
 * must run first to set it to INVALID_HANDLE_VALUE.
 */
#include "device/Usbtreeutil.h"

#include "device/Ntcontrolutil.h"

#include <cstdlib>
#include <cstring>

#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Devnodeutil.h"
#include "device/Lebytesutil.h"
#include "device/Proxydriverutil.h"

namespace {

// Hubs report name lengths themselves; nothing real comes near this.
const DWORD MaxNameRecord = 0x10000;

// UTF-16 text from offset on, ended by a NUL or by the bytes returned.
std::wstring TextWithin(const std::vector<uint8_t>& bytes, DWORD returned, DWORD offset) {
  std::wstring text;
  // The end is the smaller of the reported count and the buffer, so a hub that claims more bytes
  // than it was given cannot push reading past the vector.
  DWORD end = returned < bytes.size() ? returned : static_cast<DWORD>(bytes.size());
  for (DWORD i = offset; i + 1 < end; i += 2) {
    wchar_t unit = static_cast<wchar_t>(GetLe16(&bytes[i]));
    if (!unit) break;
    text += unit;
  }
  return text;
}

// Asks a name record twice: first to learn its actual length (the 32-bit
// field at lengthAt), then with a buffer of that length.
bool ReadNameRecord(HANDLE h, DWORD code, DWORD firstSize, DWORD lengthAt, DWORD port, DWORD nameAt,
                    std::wstring* name) {
  std::vector<uint8_t> record(firstSize, 0);
  // Connection records carry the port number in their first four bytes; the root hub name has
  // lengthAt 0 and no port.
  if (lengthAt) PutLe32(record.data(), port);
  DWORD returned = 0;
  if (!DevDeviceIoControl(h, code, record.data(), firstSize, record.data(), firstSize, &returned)) return false;
  // The length field must lie within the returned bytes; for the driver key record (lengthAt 4) at
  // least 8 bytes must come back.
  if (returned < lengthAt + 4) return false;
  DWORD actual = GetLe32(&record[lengthAt]);
  // When the actual length fits the first buffer, the first reply is used as it stands; otherwise
  // the request is repeated with a buffer of that length, capped at 64 KiB.
  if (actual > firstSize) {
    if (actual > MaxNameRecord) return false;
    record.assign(actual, 0);
    if (lengthAt) PutLe32(record.data(), port);
    returned = 0;
    if (!DevDeviceIoControl(h, code, record.data(), actual, record.data(), actual, &returned)) return false;
  }
  *name = TextWithin(record, returned, nameAt);
  // An empty name counts as failure.
  return !name->empty();
}

bool RequestStringDescriptor(HANDLE hub, DWORD port, uint8_t index, std::vector<uint8_t>* reply, DWORD* returned) {
  // 12 bytes of header (port number, then the descriptor request) followed by room for a 255-byte
  // descriptor.
  reply->assign(12 + 255, 0);
  uint8_t* r = reply->data();
  PutLe32(r, port);
  BuildStringDescriptorRequest(r + 4, index, 0x0409, 255);
  *returned = 0;
  DWORD size = static_cast<DWORD>(reply->size());
  return DevDeviceIoControl(hub, IOCTL_CODE_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, r, size, r, size, returned) !=
         FALSE;
}

int GetHubPortCountOrFail(HANDLE hub) {
  uint8_t info[76] = {};  // node type 0: hub
  DWORD returned = 0;
  if (!DevDeviceIoControl(hub, IOCTL_CODE_USB_GET_NODE_INFORMATION, info, sizeof info, info, sizeof info, &returned) ||
      returned < 7)
    return -1;
  // Only the two accepted values of byte 5 are taken; byte 6 is then the port count, and -1 means
  // no count was obtained.
  if (info[5] != 0x29 && info[5] != 0x2A) return -1;
  return info[6];
}

}  // namespace

uint32_t USB_CONNECTION_INFO::GetPipeCount() const {
  // Example: a full 365-byte reply gives room for (365 - 35) / 11 = 30 pipes; a 57-byte reply
  // gives room for 2, so an announced 4 yields 2.
  uint32_t announced = Bytes.size() >= UCI_OPEN_PIPES + 4 ? GetLe32(&Bytes[UCI_OPEN_PIPES]) : 0;
  uint32_t room = Bytes.size() > UCI_PIPES ? static_cast<uint32_t>((Bytes.size() - UCI_PIPES) / UCI_PIPE_SIZE) : 0;
  if (room > UCI_MAX_PIPES) room = UCI_MAX_PIPES;
  return announced < room ? announced : room;
}

void InitUsbDriveLocation(USB_DRIVE_LOCATION* location) {
  memset(location, 0, sizeof *location);
  location->HubHandle = INVALID_HANDLE_VALUE;
}

bool GetRootHubName(HANDLE hostController, std::wstring* name) {
  return ReadNameRecord(hostController, IOCTL_CODE_USB_GET_ROOT_HUB_NAME, 6, 0, 0, 4, name);
}

int GetHubPortCount(HANDLE hub) {
  int count = GetHubPortCountOrFail(hub);
  return count < 0 ? 0 : count;
}

bool GetConnectionDriverKeyName(HANDLE hub, DWORD port, std::wstring* key) {
  return ReadNameRecord(hub, IOCTL_CODE_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 10, 4, port, 8, key);
}

bool GetConnectionInformation(HANDLE hub, DWORD port, USB_CONNECTION_INFO* info) {
  std::vector<uint8_t> bytes(UCI_SIZE, 0);
  PutLe32(bytes.data(), port);
  DWORD returned = 0;
  if (!DevDeviceIoControl(hub, IOCTL_CODE_USB_GET_NODE_CONNECTION_INFORMATION, bytes.data(), UCI_SIZE, bytes.data(),
                          UCI_SIZE, &returned) ||
      returned < UCI_MIN_REPLY)
    return false;
  // Only the bytes that came back are kept, so Byte() answers 0 past a short reply.
  bytes.resize(returned < DWORD(UCI_SIZE) ? returned : DWORD(UCI_SIZE));
  info->Bytes.swap(bytes);
  return true;
}

uint16_t GetUsbVersionCode(const USB_CONNECTION_INFO& info) {
  // Low speed decides first, then a MaxPacketSize0 of 9; only then do the pipes decide.
  if (info.Byte(UCI_LOW_SPEED)) return 0x100;
  if (info.Byte(UCI_MAX_PACKET_SIZE0) == 9) return 0x300;
  uint32_t pipes = info.GetPipeCount();
  for (uint32_t i = 0; i < pipes; ++i) {
    const uint8_t* pipe = &info.Bytes[UCI_PIPES + i * UCI_PIPE_SIZE];
    // Each 11-byte pipe entry starts with the endpoint descriptor: byte 3 is bmAttributes
    // (transfer type 2 is bulk) and bytes 4 and 5 are wMaxPacketSize.
    if ((pipe[3] & 3) != 2) continue;  // the first bulk endpoint decides
    switch (GetLe16(pipe + 4)) {
      case 64:
        return 0x110;
      case 512:
        return 0x200;
      case 1024:
        return 0x300;
      default:
        return 0;
    }
  }
  return 0;
}

bool ParseStringDescriptor(const uint8_t* data, DWORD returned, std::wstring* text) {
  if (returned < 2) return false;
  uint8_t length = data[0];
  // bLength must be even, at least 2 and within the returned bytes; a bLength of 2 gives empty
  // text and true.
  if (data[1] != 3 || length < 2 || length > returned || (length & 1)) return false;
  text->clear();
  for (uint8_t i = 2; i + 1 < length; i += 2) text->push_back(static_cast<wchar_t>(GetLe16(data + i)));
  return true;
}

bool GetStringDescriptorText(HANDLE hub, DWORD port, uint8_t index, std::string* text) {
  if (index == 0) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<uint8_t> reply;
    DWORD returned = 0;
    if (!RequestStringDescriptor(hub, port, index, &reply, &returned)) continue;
    // Failed requests and implausible lengths are retried, up to three attempts in all; a reply
    // that parses badly ends the attempts at once.
    if (returned <= 11 || returned > reply.size() || returned - 12 > 255) continue;
    std::wstring units;
    if (!ParseStringDescriptor(&reply[12], returned - 12, &units)) return false;
    text->clear();
    // Each UTF-16 unit is narrowed to its low byte, so U+00E9 becomes 0xE9 and characters beyond
    // U+00FF lose their high byte.
    for (wchar_t u : units) text->push_back(static_cast<char>(u & 0xFF));
    return true;
  }
  return false;
}

bool GetStringDescriptorW(HANDLE hub, DWORD port, uint8_t index, std::wstring* text) {
  if (index == 0) return false;
  std::vector<uint8_t> reply;
  DWORD returned = 0;
  // Unlike the narrow version, one attempt only, and exactly 12 returned bytes still go on to the
  // parser, which then fails.
  if (!RequestStringDescriptor(hub, port, index, &reply, &returned) || returned < 12 || returned > reply.size())
    return false;
  return ParseStringDescriptor(&reply[12], returned - 12, text);
}

DWORD FindPortByDriverKey(HANDLE hub, int count, const wchar_t* key) {
  // Ports are numbered from 1; ports without a readable driver key are skipped.
  for (int port = 1; port <= count; ++port) {
    std::wstring name;
    if (!GetConnectionDriverKeyName(hub, static_cast<DWORD>(port), &name)) continue;
    if (!key || _wcsicmp(name.c_str(), key) == 0) return static_cast<DWORD>(port);
  }
  return 0;
}

// ---- walks on device instances ----

std::wstring GetDevNodeDriverKeyW(DWORD devInst) { return GetDevNodeTextPropertyW(devInst, CM_DRP_DRIVER); }

namespace {

DWORD FindDevInstByNumber(const GUID* guid, int32_t number, uint32_t deviceType) {
  DevInfoSet set(DevSetupDiGetClassDevsW(guid, ENUM_INTERFACE_FLAGS));
  if (!set.IsValid()) return 0;
  // Each device of the class is opened through the proxy and asked its device number; the walk
  // ends with 0 as soon as enumeration or interface lookup fails, and -1 never matches.
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device;
    memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    SP_DEVICE_INTERFACE_DATA data;
    if (!DevSetupDiEnumDeviceInfo(set.Get(), index, &device) || !GetDeviceInterfaceOf(set.Get(), &device, guid, &data))
      return 0;
    DeviceHandle h(OpenInterfaceThroughProxy(set.Get(), &data));
    if (h.IsValid() && GetHandleDeviceNumberOfType(h.Get(), deviceType) == number && number != -1)
      return device.DevInst;
  }
}

bool FindPortOnHub(DWORD hubDevInst, DWORD usbDevInst, USB_DRIVE_LOCATION* location) {
  if (!hubDevInst || !usbDevInst) return false;
  // The hub handle is stored in location even when no port matches, replacing and closing the
  // previous one.
  HANDLE hub = OpenClassInterfaceOfDevInst(hubDevInst, &GUID_USB_HUB_INTERFACE);
  if (hub == INVALID_HANDLE_VALUE) return false;
  if (location->HubHandle != INVALID_HANDLE_VALUE) DevCloseHandle(location->HubHandle);
  location->HubHandle = hub;
  int count = GetHubPortCountOrFail(hub);
  std::wstring key = GetDevNodeDriverKeyW(usbDevInst);
  if (count <= 0 || key.empty()) return false;
  location->Port = FindPortByDriverKey(hub, count, key.c_str());
  return location->Port != 0;
}

}  // namespace

DWORD GetDiskDevInstByNumber(int32_t number) {
  return FindDevInstByNumber(&GUID_DISK_INTERFACE, number, DEVICE_TYPE_DISK);
}

DWORD GetCdromDevInstByNumber(int32_t number) {
  return FindDevInstByNumber(&GUID_CDROM_INTERFACE, number, DEVICE_TYPE_CD_ROM);
}

DWORD FindClassDeviceAbove(DWORD devInst, const GUID* guid) {
  DevInfoSet set(DevSetupDiGetClassDevsW(guid, ENUM_INTERFACE_FLAGS));
  if (!set.IsValid()) return 0;
  std::vector<DWORD> above;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device;
    memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    // An index that fails for any reason other than the end of the list is skipped, not fatal.
    if (!DevSetupDiEnumDeviceInfo(set.Get(), index, &device)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      continue;
    }
    if (IsDevNodeInSubtree(device.DevInst, devInst)) above.push_back(device.DevInst);
  }
  // A hub is a USB device too: of the members above the node, the nearest one
  // (the one no other member lies below) is the device that carries it.
  for (DWORD candidate : above) {
    bool nearest = true;
    for (DWORD other : above)
      if (other != candidate && IsDevNodeInSubtree(candidate, other)) nearest = false;
    if (nearest) return candidate;
  }
  return 0;
}

HANDLE OpenClassInterfaceOfDevInst(DWORD devInst, const GUID* guid) {
  DevInfoSet set(DevSetupDiGetClassDevsW(guid, ENUM_INTERFACE_FLAGS));
  if (!set.IsValid()) return INVALID_HANDLE_VALUE;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device;
    memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    if (!DevSetupDiEnumDeviceInfo(set.Get(), index, &device)) {
      // Only the first device with this instance is used; a failed interface lookup on it yields
      // INVALID_HANDLE_VALUE.
      if (GetLastError() == ERROR_NO_MORE_ITEMS) return INVALID_HANDLE_VALUE;
      continue;
    }
    if (device.DevInst != devInst) continue;
    SP_DEVICE_INTERFACE_DATA data;
    if (!GetDeviceInterfaceOf(set.Get(), &device, guid, &data)) return INVALID_HANDLE_VALUE;
    return OpenInterfaceThroughProxy(set.Get(), &data);
  }
}

HANDLE OpenRootHubThroughProxy(HANDLE hostController) {
  std::wstring name;
  if (!GetRootHubName(hostController, &name)) return INVALID_HANDLE_VALUE;
  return OpenDeviceThroughProxyW(name.c_str());
}

bool GetVolumeStorageDescriptor(uint8_t letter, StorageDescriptor* out) {
  DeviceHandle volume(OpenVolumeThroughProxy(letter));
  return volume.IsValid() && ReadStorageDescriptorRetrying(volume.Get(), out);
}

bool GetHubAndPortOfDrive(USB_DRIVE_LOCATION* location) {
  // First try: the nearest USB device above the drive and the hub that is its parent.
  DWORD usbDevice = FindClassDeviceAbove(location->DevInst, &GUID_USB_DEVICE_INTERFACE);
  if (usbDevice && FindPortOnHub(GetParentDevNode(usbDevice), usbDevice, location)) return true;
  // Second try: the drive's grandparent as hub, with its parent as the device on the port.
  DWORD a = GetParentDevNode(location->DevInst);
  DWORD b = GetParentDevNode(a);
  if (FindPortOnHub(b, a, location)) return true;
  // b may be a host controller: its root hub then carries the device.
  DeviceHandle hcd(OpenClassInterfaceOfDevInst(b, &GUID_USB_HOST_CONTROLLER_INTERFACE));
  if (!hcd.IsValid()) return false;
  HANDLE root = OpenRootHubThroughProxy(hcd.Get());
  if (root == INVALID_HANDLE_VALUE) return false;
  if (location->HubHandle != INVALID_HANDLE_VALUE) DevCloseHandle(location->HubHandle);
  location->HubHandle = root;
  // The root hub's first port with any driver key is taken; a failed port count of -1 runs no port
  // and gives 0.
  location->Port = FindPortByDriverKey(root, GetHubPortCountOrFail(root), nullptr);
  return location->Port != 0;
}
