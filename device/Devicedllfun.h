#pragma once
// The one door of the disk layer to the system: every device open, control
// code, SetupDi walk, notification registration and drive query goes through
// this table. It points at the real functions; the simulated device world
// (tests, and the world that BB_SIMULATED_DEVICES selects on machines without
// Windows) installs its own table instead.

#include <windows.h>
#include <setupapi.h>

struct DEVICE_API_TABLE {
  HANDLE(WINAPI* CreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* CloseHandle)(HANDLE);
  BOOL(WINAPI* DeviceIoControl)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  HDEVINFO(WINAPI* SetupDiGetClassDevsW)(const GUID*, PCWSTR, HWND, DWORD);
  BOOL(WINAPI* SetupDiEnumDeviceInfo)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
  BOOL(WINAPI* SetupDiEnumDeviceInterfaces)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA);
  BOOL(WINAPI* SetupDiGetDeviceInterfaceDetailA)
  (HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD, PSP_DEVINFO_DATA);
  BOOL(WINAPI* SetupDiDestroyDeviceInfoList)(HDEVINFO);
  HDEVNOTIFY(WINAPI* RegisterDeviceNotificationW)(HANDLE, LPVOID, DWORD);
  BOOL(WINAPI* UnregisterDeviceNotification)(HDEVNOTIFY);
  DWORD(WINAPI* GetLogicalDrives)(void);
  UINT(WINAPI* GetDriveTypeA)(LPCSTR);
  UINT(WINAPI* GetDriveTypeW)(LPCWSTR);
  BOOL(WINAPI* GetDiskFreeSpaceExW)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  UINT(WINAPI* SetErrorMode)(UINT);
  // Reads system memory in place (the older family's device control blocks,
  // which are 32-bit addresses in the shared system arena).
  BOOL (*ReadSystemMemory)(DWORD address, void* out, DWORD size);
};

// The table in use (never null) and the one of the real system.
const DEVICE_API_TABLE* GetDeviceApiTable();
const DEVICE_API_TABLE* GetSystemDeviceApiTable();
// Installs another table (null restores the system one). Only the simulated
// device world calls this.
void SetDeviceApiTable(const DEVICE_API_TABLE* table);

// Wrappers: the system function's arguments, passed on unchanged.
HANDLE DevCreateFileA(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
HANDLE DevCreateFileW(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL DevCloseHandle(HANDLE handle);
BOOL DevDeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                        LPDWORD returned);
HDEVINFO DevSetupDiGetClassDevsW(const GUID* guid, DWORD flags);
BOOL DevSetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
BOOL DevSetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* guid, DWORD index,
                                    PSP_DEVICE_INTERFACE_DATA data);
BOOL DevSetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required);
BOOL DevSetupDiDestroyDeviceInfoList(HDEVINFO set);
HDEVNOTIFY DevRegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL DevUnregisterDeviceNotification(HDEVNOTIFY handle);
DWORD DevGetLogicalDrives();
UINT DevGetDriveTypeA(LPCSTR root);
UINT DevGetDriveTypeW(LPCWSTR root);
BOOL DevGetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total, PULARGE_INTEGER totalFree);
UINT DevSetErrorMode(UINT mode);
BOOL DevReadSystemMemory(DWORD address, void* out, DWORD size);

// Owner of one device handle opened through the table.
class DeviceHandle {
 public:
  DeviceHandle() = default;
  explicit DeviceHandle(HANDLE handle) : Handle(handle) {}
  ~DeviceHandle() { Reset(); }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  HANDLE Get() const { return Handle; }
  bool IsValid() const { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
  HANDLE Release() {
    HANDLE h = Handle;
    Handle = INVALID_HANDLE_VALUE;
    return h;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (IsValid()) DevCloseHandle(Handle);
    Handle = handle;
  }

 private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

// Owner of one SetupDi device information set.
class DevInfoSet {
 public:
  explicit DevInfoSet(HDEVINFO set) : Set(set) {}
  ~DevInfoSet() {
    if (IsValid()) DevSetupDiDestroyDeviceInfoList(Set);
  }
  DevInfoSet(const DevInfoSet&) = delete;
  DevInfoSet& operator=(const DevInfoSet&) = delete;
  HDEVINFO Get() const { return Set; }
  bool IsValid() const { return Set != INVALID_HANDLE_VALUE && Set != nullptr; }

 private:
  HDEVINFO Set;
};
