#pragma once
// ATA commands through USB-to-SATA bridges, carried in SCSI CDBs: the SAT
// standard's ATA PASS-THROUGH and the JMicron and ASMedia vendor dialects.

#include "device/Clata.h"
#include "device/Clscsi.h"

class clUsbAta : public clAta {
 public:
  explicit clUsbAta(clScsi* scsi) : Scsi(scsi) {}
  ~clUsbAta() override { delete Scsi; }
  bool IsKindOf(const char* className) override;
  void Open() override;
  void Close() override;

  clScsi* Scsi;  // owned; a failed candidate sets it to null before it is deleted
  uint8_t PortDevice = 0xA0;

 protected:
  // Data in of exactly length bytes.
  bool ReadExactly(const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t length);
  bool WriteExactly(const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t length);
};

class clSatUsbAta : public clUsbAta {
 public:
  using clUsbAta::clUsbAta;
  bool IsKindOf(const char* className) override;
  bool ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) override;
  bool ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) override;
  bool ExecuteDataOut(const IDEREGS* registers, const void* buffer, uint32_t length) override;
  bool Identify(uint8_t* buffer) override;
  uint16_t SmartReturnStatus() override { return 0; }
  bool SmartReadThresholds(uint8_t* buffer) override;
  bool SmartReadData(uint8_t* buffer) override;
  bool ReadSectors(uint64_t lba, uint32_t count, void* buffer, uint32_t sectorSize) override;
  bool WriteSectors(uint64_t lba, uint32_t count, const void* buffer, uint32_t sectorSize) override;
};

class clJmUsbAta : public clUsbAta {
 public:
  using clUsbAta::clUsbAta;
  bool IsKindOf(const char* className) override;
  bool ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) override;
  bool ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) override;
  bool ExecuteDataOut(const IDEREGS* registers, const void* buffer, uint32_t length) override;
  bool Identify(uint8_t* buffer) override;
  uint16_t SmartReturnStatus() override;
  bool SmartReadThresholds(uint8_t* buffer) override;
  bool SmartReadData(uint8_t* buffer) override;

  bool ReadBridgeRegister(uint16_t address, uint8_t* buffer, uint16_t length);
  // E0 F4 E7: 16 bytes back ending in "X".
  bool Probe1();
  // FF 04 37 04: byte 3 of a "JM" reply, else 0xFF.
  uint8_t Probe2();
};

class clAsmUsbAta : public clUsbAta {
 public:
  using clUsbAta::clUsbAta;
  bool IsKindOf(const char* className) override;
  bool ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) override;
  bool ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) override;
  bool Identify(uint8_t* buffer) override;
  uint16_t SmartReturnStatus() override;
  bool SmartReadThresholds(uint8_t* buffer) override;
  bool SmartReadData(uint8_t* buffer) override;

  // E7: the 12 bytes read back as a register record.
  bool ReadRegisters(IDEREGS* returned);
};
