#pragma once
// Points the disk layer's device seam at VEXODISK over the stand-in: the
// driver's device path opens a DIOC handle, DeviceIoControl becomes the
// driver's W32_DeviceIoControl with the caller's buffers copied through
// process memory of the arena, and system memory reads come from the arena.

#include <functional>
#include <vector>

#include "device/Devicedllfun.h"
#include "tests/driver9x/standin/Vxdstandin.h"

class VexoDiskSeam {
 public:
  explicit VexoDiskSeam(clVxdStandIn& sim);
  ~VexoDiskSeam();
  VexoDiskSeam(const VexoDiskSeam&) = delete;
  VexoDiskSeam& operator=(const VexoDiskSeam&) = delete;

  bool DriverPresent = true;
  const uint32_t Process = 0x5150;
  std::vector<uint32_t> ListRequestSizes;  // output sizes of the DCB list requests
  // Runs before the n-th DCB list request (from 0) reaches the driver.
  std::function<void(size_t)> BeforeListRequest;

  static HANDLE WINAPI Open(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  static BOOL WINAPI Close(HANDLE handle);
  static BOOL WINAPI Control(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                             LPDWORD returned, LPOVERLAPPED);
  static BOOL ReadMemory(DWORD address, void* out, DWORD size);

 private:
  clVxdStandIn& Sim;
  DEVICE_API_TABLE Table;
};
