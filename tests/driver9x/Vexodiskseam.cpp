/*
 * Redirects the device API table's file open, close, DeviceIoControl and system memory read
 * entries to static functions that forward into the clVxdStandIn driver harness. Plain function
 * pointers carry no context, so the constructor stores the live seam and its harness in the
 * file-level Current and CurrentSim, and only one seam can be active at a time. The constructor
 * copies the system table, patches the four entries and installs the copy. The destructor installs
 * a null table and clears both pointers, so the statics must not be called after it runs.
 */
#include "tests/driver9x/Vexodiskseam.h"

#include <cstring>

namespace {
VexoDiskSeam* Current = nullptr;
clVxdStandIn* CurrentSim = nullptr;

uint32_t HandleValue(HANDLE handle) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(handle)); }
}  // namespace

VexoDiskSeam::VexoDiskSeam(clVxdStandIn& sim) : Sim(sim), Table(*GetSystemDeviceApiTable()) {
  Table.CreateFileA = Open;
  Table.CloseHandle = Close;
  Table.DeviceIoControl = Control;
  Table.ReadSystemMemory = ReadMemory;
  Current = this;
  CurrentSim = &sim;
  SetDeviceApiTable(&Table);
}

VexoDiskSeam::~VexoDiskSeam() {
  SetDeviceApiTable(nullptr);
  Current = nullptr;
  CurrentSim = nullptr;
}

// A handle opens only when DriverPresent is true and the name matches the device path
// case-insensitively. A zero from OpenHandle means the driver refused the open. Both cases fail
// with ERROR_FILE_NOT_FOUND and INVALID_HANDLE_VALUE.
HANDLE WINAPI VexoDiskSeam::Open(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  uint32_t handle = 0;
  if (Current->DriverPresent && name && _stricmp(name, "\\\\.\\VEXODISK.VXD") == 0) {
    handle = CurrentSim->OpenHandle(Current->Process);
  }
  if (!handle) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handle));
}

BOOL WINAPI VexoDiskSeam::Close(HANDLE handle) {
  return CurrentSim->CloseHandle(HandleValue(handle), Current->Process) == 0;
}

BOOL WINAPI VexoDiskSeam::Control(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                  LPDWORD returned, LPOVERLAPPED) {
  // For this code, the caller's output size is logged and the hook runs before the call. The hook
  // receives the count of earlier list requests, so the first call sees 0.
  if (code == 0x222000) {
    if (Current->BeforeListRequest) Current->BeforeListRequest(Current->ListRequestSizes.size());
    Current->ListRequestSizes.push_back(outSize);
  }
  const uint8_t* inBytes = static_cast<const uint8_t*>(in);
  std::vector<uint8_t> input(inBytes, inBytes + (in ? inSize : 0));
  std::vector<uint8_t> output;
  // The output bytes are copied in first so the driver sees what the caller's buffer held. Ioctl
  // writes them into arena memory only when the sizes match.
  if (out) output.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + outSize);
  uint32_t count = 0;
  uint32_t status = CurrentSim->Ioctl(HandleValue(handle), Current->Process, code, input, outSize, &output, &count);
  // Exactly outSize bytes go back to the caller, whatever count the driver reported.
  if (out && outSize) memcpy(out, output.data(), outSize);
  if (returned) *returned = count;
  // Any nonzero driver status becomes FALSE with ERROR_GEN_FAILURE.
  if (status != 0) SetLastError(ERROR_GEN_FAILURE);
  return status == 0;
}

BOOL VexoDiskSeam::ReadMemory(DWORD address, void* out, DWORD size) {
  return CurrentSim->ReadLinear(address, out, size);
}
