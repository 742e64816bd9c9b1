#pragma once
// NVMe admin commands through USB-to-NVMe bridges: the ASMedia dialect
// (0xE6, 0xEA, 0xEB) and the JMicron one (0xA1 with an "NVME" block).

#include "device/Clnvme.h"

class clAsmUsbNvme : public clUsbNvme {
 public:
  using clUsbNvme::clUsbNvme;
  bool IsKindOf(const char* className) override;
  bool AdminNoData(bool admin, const uint8_t* entry, uint8_t* completion) override;
  bool AdminDataIn(bool admin, const uint8_t* entry, void* buffer, uint32_t length, uint8_t* completion) override;
  bool AdminDataOut(bool admin, const uint8_t* entry, const void* buffer, uint32_t length,
                    uint8_t* completion) override;
  bool Identify(uint32_t nsid, uint8_t cns, uint8_t* buffer) override;
  bool GetLogPage(uint8_t logId, uint32_t dwordsMinusOne, void* buffer, uint32_t length) override;

  // INQUIRY (38 bytes) tags the ASMedia NVMe chip with 0x60 0x23 at byte 36.
  bool IsAsmNvmeChip();

 private:
  bool RunCommand(bool admin, const uint8_t* entry, uint8_t direction, void* in, const void* out, uint32_t length,
                  uint8_t* completion);
};

class clJmUsbNvme : public clUsbNvme {
 public:
  using clUsbNvme::clUsbNvme;
  bool IsKindOf(const char* className) override;
  bool AdminNoData(bool admin, const uint8_t* entry, uint8_t* completion) override;
  bool AdminDataIn(bool admin, const uint8_t* entry, void* buffer, uint32_t length, uint8_t* completion) override;
  bool AdminDataOut(bool admin, const uint8_t* entry, const void* buffer, uint32_t length,
                    uint8_t* completion) override;

 private:
  bool SendCommandBlock(bool admin, const uint8_t* entry);
  void ReadCompletion(bool admin, uint8_t* completion);
};
