#pragma once
// A fake "wnaspi32.dll" for the ASPI client: support information with or
// without adapters, and SCSI commands that complete at once or stay pending
// and then complete on another thread through the event or the posting routine.

#include <windows.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "device/Aspiclientutil.h"

struct FAKE_ASPI_LAYER {
  bool Present = true;
  bool HasSupportInfo = true;
  bool HasSend = true;
  DWORD SupportInfo = 0x0101;  // SS_COMP, one host adapter
  bool EventAvailable = true;
  bool Pending = false;
  uint8_t Status = SS_COMP;
  std::vector<uint8_t> Reply;   // the device's data-in bytes
  uint32_t ReportedLength = 0;  // non-zero: the length the layer writes back
  // Records.
  std::vector<std::vector<uint8_t>> Blocks;  // command blocks as sent
  std::vector<std::vector<uint8_t>> DataOut;
  int Loads = 0;
  int Frees = 0;
};

// Installs the layer as the ASPI client's system table (null uninstalls).
void InstallFakeAspi(FAKE_ASPI_LAYER* layer);
