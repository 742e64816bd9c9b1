#pragma once
// USB hub and host-controller requests, and the walks on device instances
// that open everything through the disk proxy driver.

#include <windows.h>
#include <setupapi.h>
#include <cstdint>
#include <string>
#include <vector>

#include "device/Storagequeryutil.h"

enum : DWORD {
  IOCTL_CODE_USB_GET_ROOT_HUB_NAME = 0x220408,
  IOCTL_CODE_USB_GET_NODE_INFORMATION = 0x220408,
  IOCTL_CODE_USB_GET_NODE_CONNECTION_INFORMATION = 0x22040C,
  IOCTL_CODE_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION = 0x220410,
  IOCTL_CODE_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME = 0x220420,
};

// USB_NODE_CONNECTION_INFORMATION (packed, room for 30 pipes).
enum : uint32_t {
  UCI_SIZE = 365,
  UCI_MIN_REPLY = 35,  // a reply counts only when more than 34 bytes come back
  UCI_MAX_PACKET_SIZE0 = 11,
  UCI_ID_VENDOR = 12,
  UCI_ID_PRODUCT = 14,
  UCI_I_MANUFACTURER = 18,
  UCI_I_PRODUCT = 19,
  UCI_LOW_SPEED = 23,
  UCI_DEVICE_IS_HUB = 24,
  UCI_OPEN_PIPES = 27,
  UCI_CONNECTION_STATUS = 31,
  UCI_PIPES = 35,
  UCI_PIPE_SIZE = 11,
  UCI_MAX_PIPES = 30,
};

// The bytes a hub actually returned for one port.
struct USB_CONNECTION_INFO {
  std::vector<uint8_t> Bytes;
  uint8_t Byte(uint32_t offset) const { return offset < Bytes.size() ? Bytes[offset] : 0; }
  // Open pipes announced, clamped to the pipes the reply really holds.
  uint32_t GetPipeCount() const;
};

struct USB_DRIVE_LOCATION {
  uint8_t Letter;
  DWORD DevInst;
  HANDLE HubHandle;
  DWORD Port;
};
void InitUsbDriveLocation(USB_DRIVE_LOCATION* location);

// Hub and host-controller requests.
bool GetRootHubName(HANDLE hostController, std::wstring* name);
int GetHubPortCount(HANDLE hub);  // 0 when unknown
bool GetConnectionDriverKeyName(HANDLE hub, DWORD port, std::wstring* key);
bool GetConnectionInformation(HANDLE hub, DWORD port, USB_CONNECTION_INFO* info);
uint16_t GetUsbVersionCode(const USB_CONNECTION_INFO& info);
bool GetStringDescriptorText(HANDLE hub, DWORD port, uint8_t index, std::string* text);
bool GetStringDescriptorW(HANDLE hub, DWORD port, uint8_t index, std::wstring* text);
// The text of a USB string descriptor reply (type 3, even bLength with
// 2 <= bLength <= the bytes returned); false otherwise.
bool ParseStringDescriptor(const uint8_t* data, DWORD returned, std::wstring* text);
// The first port from 1 to count whose driver key equals key (ignoring case);
// with a null key, the first port that has a driver key at all; 0 when none.
DWORD FindPortByDriverKey(HANDLE hub, int count, const wchar_t* key);

// Walks on device instances, opening through the proxy only.
std::wstring GetDevNodeDriverKeyW(DWORD devInst);
DWORD GetDiskDevInstByNumber(int32_t number);
DWORD GetCdromDevInstByNumber(int32_t number);
DWORD FindClassDeviceAbove(DWORD devInst, const GUID* guid);
HANDLE OpenClassInterfaceOfDevInst(DWORD devInst, const GUID* guid);
HANDLE OpenRootHubThroughProxy(HANDLE hostController);
bool GetVolumeStorageDescriptor(uint8_t letter, StorageDescriptor* out);
bool GetHubAndPortOfDrive(USB_DRIVE_LOCATION* location);
