#pragma once
// Drive and bridge models of the simulated device world: an ATA drive
// (IDENTIFY, SMART pages, RETURN STATUS, sectors), an NVMe controller
// (identify, health log, security commands) and a USB bridge that decodes
// its dialect's CDBs onto the drive behind it. Written from what the disk
// layer expects of real devices; tests read and change every field.

#include <windows.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One SMART attribute of a simulated drive (the data page carries the raw
// value's low 32 bits; attribute 194's raw is the drive's Temperature).
struct SimSmartAttribute {
  uint8_t Id, Value, Threshold;
  uint32_t Raw;
};

struct SimAtaDrive {
  std::string Model = "SIM ATA DRIVE";
  std::string Serial = "SIM0001";
  std::string Firmware = "1.0";
  uint16_t Word80 = 0x01FE;         // ATA8-ACS
  uint16_t Word217 = 1;             // non-rotating
  bool ChecksumSigned = true;       // byte 510 = 0xA5 with a checksum in 511
  bool CorruptIdentifySum = false;  // the checksum byte is off by one
  bool CorruptSmartSum = false;     // the SMART data page's checksum is off by one
  uint16_t Status = 0x4FC2;         // what RETURN STATUS reports
  uint8_t Temperature = 35;
  std::vector<SimSmartAttribute> SmartAttributes = {
      {1, 100, 16, 0}, {5, 100, 10, 0}, {9, 99, 0, 4321}, {12, 99, 0, 812}, {194, 65, 0, 35}};
  std::vector<uint8_t> IdentifyOverride;  // when set: the IDENTIFY reply as it stands
  std::map<uint64_t, std::vector<uint8_t>> Sectors;
  uint8_t LastOfflineSubcommand = 0;
  int Commands = 0;  // every register command the drive ran

  std::vector<uint8_t> IdentifyBytes() const;
  std::vector<uint8_t> SmartDataBytes() const;
  std::vector<uint8_t> ThresholdBytes() const;
  // One register command: false when the drive aborts it. Data in comes
  // back in dataIn; returned gets the registers after the command.
  bool Execute(const IDEREGS& in, IDEREGS* returned, std::vector<uint8_t>* dataIn, const uint8_t* dataOut,
               uint32_t outLength);
  bool ReadSectors(uint64_t lba, uint32_t count, std::vector<uint8_t>* data) const;
  void WriteSectors(uint64_t lba, uint32_t count, const uint8_t* data);
};

struct SimNvmeController {
  std::string Model = "SIM NVME SSD";
  std::string Serial = "SIMNVME0001";
  std::string Firmware = "1.0";
  uint32_t Version = 0x00010400;
  uint16_t Oacs = 0x0001;  // bit 0: security send and receive
  uint16_t TemperatureKelvin = 308;
  uint8_t AvailableSpare = 100;  // percent, as the health log reports it
  uint32_t ReplyOffset = 40;     // ProtocolDataOffset of the property query's answer
  std::vector<uint8_t> SecurityData = {0x00, 0x00, 0x00, 0x10};
  std::vector<uint8_t> LastSecuritySend;
  int Commands = 0;

  std::vector<uint8_t> IdentifyBytes(uint8_t cns) const;
  std::vector<uint8_t> HealthLogBytes() const;
  // One admin command (64-byte entry): false when the controller refuses it.
  bool Admin(const uint8_t* entry, std::vector<uint8_t>* dataIn, uint32_t inLength, const uint8_t* dataOut,
             uint32_t outLength);
};

enum class SimDialect { None, JMicron, ASMedia, AsmNvme, JmNvme };

struct SimBridge {
  bool Sat = false;  // understands ATA PASS-THROUGH (12) and (16)
  SimDialect Dialect = SimDialect::None;
  uint8_t Port = 0x00;          // JMicron: the port the drive hangs on (0x00 or 0x10)
  uint8_t Register720F = 0x04;  // JMicron 0x2335 port register
  bool Probe1Answers = false;   // JMicron E0 F4 E7 answers "X"
  uint8_t Probe2Answer = 0;     // JMicron FF 04 37 04: byte 3 of a "JM" reply
  // ASMedia register read-back and the NVMe dialects' pending command.
  IDEREGS LastRegisters = {};
  std::vector<uint8_t> PendingEntry;
  bool PendingAdmin = true;
  std::vector<uint8_t> LastCompletion = std::vector<uint8_t>(16, 0);
};

// A SCSI target: what answers a disk's SCSI pass-through.
struct SimTarget {
  std::vector<uint8_t> Inquiry;  // the whole INQUIRY data the device has
  bool ReadCapacity16 = true;    // answers READ CAPACITY (16)
  std::shared_ptr<SimAtaDrive> Ata;
  std::shared_ptr<SimNvmeController> Nvme;
  std::shared_ptr<SimBridge> Bridge;
};

enum : uint8_t { SCSI_STATUS_GOOD = 0, SCSI_STATUS_CHECK_CONDITION = 2 };

// Standard INQUIRY data: direct access, the vendor (8) and product (16)
// texts blank-padded, revision "1.00", then the tag bytes from byte 36.
std::vector<uint8_t> MakeInquiryData(const std::string& vendor, const std::string& product,
                                     const std::vector<uint8_t>& tag = {}, size_t length = 64);

// One CDB on a target of blocks x blockLength bytes. dataIn receives at most
// inLength bytes; the SCSI status is the answer.
uint8_t RunSimScsiCommand(SimTarget& target, uint64_t blocks, uint32_t blockLength, const uint8_t* cdb,
                          uint32_t cdbLength, const uint8_t* dataOut, uint32_t outLength, uint32_t inLength,
                          std::vector<uint8_t>* dataIn);

// Puts a bridge of the named kind with a drive behind it on a USB disk's
// target: "sat" (with a hard disk), "jmicron" (JMicron 0x2352 on port 0x10,
// with an SSD), "asmedia" (ASMedia 0x2105, with an SSD), "asmedia-nvme",
// "jmicron-nvme" (NVMe SSDs), "none" (a flash drive's controller that
// answers no bridge command). False for an unknown kind.
bool FitUsbBridgeModel(SimTarget& target, const std::string& kind, const std::string& model, const std::string& serial);
