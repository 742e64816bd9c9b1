#pragma once
// Device opens of the disk layer (with the detour through the proxy driver),
// interface details and the SetupDi enumeration into device lists.

#include <windows.h>
#include <setupapi.h>
#include <cstdint>
#include <string>

#include "device/Cldevice.h"

typedef HANDLE (*PROXY_OPEN_HOOK_A)(const char* name);
typedef HANDLE (*PROXY_OPEN_HOOK_W)(const wchar_t* name);
// Installed once by the main window with OpenDeviceThroughProxy(W); null removes.
void SetProxyOpenHooks(PROXY_OPEN_HOOK_A hookA, PROXY_OPEN_HOOK_W hookW);
PROXY_OPEN_HOOK_A GetProxyOpenHookA();
PROXY_OPEN_HOOK_W GetProxyOpenHookW();

// "\\.\" + name; read-write (shared read and write) or read-only (shared read).
HANDLE OpenDeviceByName(const char* name, bool readOnly);
HANDLE OpenDeviceByNameW(const wchar_t* name, bool readOnly);
// The open every disk, volume and pass-through query uses.
HANDLE OpenDevice(const char* name);
bool CanOpenDevice(const char* name);
// Drops a leading "\\?\" or "\\.\" from texts of at least 5 characters.
const char* StripDevicePrefix(const char* path);
const wchar_t* StripDevicePrefixW(const wchar_t* path);

// The device path of the interface's detail record, as the system gives it
// (with its "\\?\"); empty on any failure.
std::string GetInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data);
// Interface data of the given device's own interface of that class.
bool GetDeviceInterfaceOf(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* guid, SP_DEVICE_INTERFACE_DATA* data);

typedef clDevice* (*DEVICE_NODE_FACTORY)(const GUID* guid);
void EnumerateDeviceInterfaces(clDeviceList* list, const GUID* guid, DWORD flags, DEVICE_NODE_FACTORY factory);
HDEVNOTIFY RegisterDiskInterfaceNotification(HWND window, const GUID* guid);

extern const GUID GUID_DISK_INTERFACE;
extern const GUID GUID_CDROM_INTERFACE;
extern const GUID GUID_USB_HOST_CONTROLLER_INTERFACE;
extern const GUID GUID_USB_HUB_INTERFACE;
extern const GUID GUID_USB_DEVICE_INTERFACE;
extern const GUID GUID_USB_SETUP_CLASS;

enum : DWORD { ENUM_INTERFACE_FLAGS = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE };
