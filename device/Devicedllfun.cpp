/*
 * Sends every device open, control code, SetupDi call, notification registration, drive query and
 * error-mode change through one table of function pointers. The table starts out pointing at the
 * real system functions. The first call through any wrapper gives the simulated device world one
 * chance to install its own table from the environment. The Dev wrappers take only the arguments
 * the disk layer uses and pass null for the rest, so a replacement table has to accept those
 * nulls.
 */
#include "device/Devicedllfun.h"

#include "device/Simdeviceworld.h"

#include <cstring>

namespace {

// Treats the 32-bit value as a pointer in this process and copies size bytes from it. A zero
// address or a null buffer returns FALSE without copying anything.
BOOL ReadSystemMemoryInPlace(DWORD address, void* out, DWORD size) {
  if (address == 0 || !out) return FALSE;
  memcpy(out, reinterpret_cast<const void*>(static_cast<ULONG_PTR>(address)), size);
  return TRUE;
}

// The entries are listed in the same order as the fields of DEVICE_API_TABLE, because aggregate
// initialisation fills the fields by position.
const DEVICE_API_TABLE SystemTable = {
    ::CreateFileA,
    ::CreateFileW,
    ::CloseHandle,
    ::DeviceIoControl,
    ::SetupDiGetClassDevsW,
    ::SetupDiEnumDeviceInfo,
    ::SetupDiEnumDeviceInterfaces,
    ::SetupDiGetDeviceInterfaceDetailA,
    ::SetupDiDestroyDeviceInfoList,
    ::RegisterDeviceNotificationW,
    ::UnregisterDeviceNotification,
    ::GetLogicalDrives,
    ::GetDriveTypeA,
    ::GetDriveTypeW,
    ::GetDiskFreeSpaceExW,
    ::SetErrorMode,
    ReadSystemMemoryInPlace,
};

const DEVICE_API_TABLE* CurrentTable = &SystemTable;
// Set by the first lookup or by any explicit install. After that the environment is never
// consulted again, so a table installed by the simulated world is not replaced by a later lazy
// check.
bool WorldChecked = false;

// The first use of the seam looks once for a simulated world that the
// environment names (never set on Windows).
const DEVICE_API_TABLE* Table() {
  if (!WorldChecked) {
    WorldChecked = true;
    InstallSimulatedWorldFromEnvironment();
  }
  return CurrentTable;
}

}  // namespace

const DEVICE_API_TABLE* GetDeviceApiTable() { return Table(); }
const DEVICE_API_TABLE* GetSystemDeviceApiTable() { return &SystemTable; }
void SetDeviceApiTable(const DEVICE_API_TABLE* table) {
  // Marking the check as done first keeps a later Table() call from running the environment
  // install over this explicit choice.
  WorldChecked = true;
  CurrentTable = table ? table : &SystemTable;
}

HANDLE DevCreateFileA(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  // Passes null security attributes and no template handle, which leaves those inputs at the
  // system defaults.
  return Table()->CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}

HANDLE DevCreateFileW(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return Table()->CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

BOOL DevCloseHandle(HANDLE handle) { return Table()->CloseHandle(handle); }

BOOL DevDeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                        LPDWORD returned) {
  DWORD dummy = 0;
  // With no OVERLAPPED record, the system call needs a byte-count pointer, so the local dummy
  // stands in when the caller passes none.
  return Table()->DeviceIoControl(handle, code, in, inSize, out, outSize, returned ? returned : &dummy, nullptr);
}

HDEVINFO DevSetupDiGetClassDevsW(const GUID* guid, DWORD flags) {
  // Passes no enumerator filter and no owner window.
  return Table()->SetupDiGetClassDevsW(guid, nullptr, nullptr, flags);
}

BOOL DevSetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
  return Table()->SetupDiEnumDeviceInfo(set, index, data);
}

BOOL DevSetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* guid, DWORD index,
                                    PSP_DEVICE_INTERFACE_DATA data) {
  return Table()->SetupDiEnumDeviceInterfaces(set, device, guid, index, data);
}

BOOL DevSetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required) {
  // Passes null for the device-info output, so callers only get the interface detail and its
  // required size.
  return Table()->SetupDiGetDeviceInterfaceDetailA(set, data, detail, size, required, nullptr);
}

BOOL DevSetupDiDestroyDeviceInfoList(HDEVINFO set) { return Table()->SetupDiDestroyDeviceInfoList(set); }

HDEVNOTIFY DevRegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  return Table()->RegisterDeviceNotificationW(recipient, filter, flags);
}

BOOL DevUnregisterDeviceNotification(HDEVNOTIFY handle) { return Table()->UnregisterDeviceNotification(handle); }

DWORD DevGetLogicalDrives() { return Table()->GetLogicalDrives(); }
UINT DevGetDriveTypeA(LPCSTR root) { return Table()->GetDriveTypeA(root); }
UINT DevGetDriveTypeW(LPCWSTR root) { return Table()->GetDriveTypeW(root); }

BOOL DevGetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                            PULARGE_INTEGER totalFree) {
  return Table()->GetDiskFreeSpaceExW(root, callerFree, total, totalFree);
}

UINT DevSetErrorMode(UINT mode) { return Table()->SetErrorMode(mode); }

BOOL DevReadSystemMemory(DWORD address, void* out, DWORD size) { return Table()->ReadSystemMemory(address, out, size); }
