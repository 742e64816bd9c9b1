/*
 * Builds the byte images and command behaviour of simulated drives: an ATA drive's IDENTIFY, SMART
 * data and threshold sectors, and an NVMe controller's identify and health log. It also models a
 * SCSI target that answers INQUIRY and READ CAPACITY itself and hands every other command to a USB
 * bridge model. RunSimScsiCommand wraps each request in a Command; RunBridge then picks SAT or the
 * bridge's dialect, which turns vendor CDBs into ATA registers or NVMe admin entries for
 * Target.Ata or Target.Nvme. Bridge fields (LastRegisters, PendingEntry, LastCompletion) carry
 * state between separate commands, so the multi-step dialects depend on call order.
 */
#include "device/Simdrivemodels.h"

#include <cstring>

#include "device/Bebytesutil.h"
#include "device/Lebytesutil.h"

namespace {

// An ATA text field: two characters per word, the first in the high byte,
// blank-padded.
void PutAtaText(std::vector<uint8_t>& d, int firstWord, int words, const std::string& text) {
  // Writes exactly 2 * words characters, cutting longer text and padding shorter text with blanks.
  // The (i ^ 1) index swaps each byte pair: "AB" at word 10 puts 'B' in byte 20 and 'A' in byte
  // 21, so 'A' lands in the high byte of the little-endian word.
  for (int i = 0; i < 2 * words; ++i) {
    char c = i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ';
    d[static_cast<size_t>(2 * firstWord + (i ^ 1))] = static_cast<uint8_t>(c);
  }
}

// Sums bytes 0 to 510 modulo 256 and stores the two's complement in byte 511, so all 512 bytes sum
// to zero; a sum of 0x5A gives 0xA6. With corrupt set, the total comes out as 1 instead.
void Checksum(std::vector<uint8_t>& d, bool corrupt) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + d[i]);
  d[511] = static_cast<uint8_t>(0x100 - sum + (corrupt ? 1 : 0));
}

// Writes left-aligned and blank-padded text with no byte swapping, unlike PutAtaText; extra
// characters are dropped.
void PutText(std::vector<uint8_t>& d, size_t at, size_t length, const std::string& text) {
  for (size_t i = 0; i < length; ++i) d[at + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
}

}  // namespace

// A non-empty IdentifyOverride is returned unchanged, with no checksum applied. Otherwise serial,
// firmware and model fill words 10-19, 23-26 and 27-46.
std::vector<uint8_t> SimAtaDrive::IdentifyBytes() const {
  if (!IdentifyOverride.empty()) return IdentifyOverride;
  std::vector<uint8_t> d(512, 0);
  PutLe16(&d[0], 0x0040);
  PutAtaText(d, 10, 10, Serial);
  PutAtaText(d, 23, 4, Firmware);
  PutAtaText(d, 27, 20, Model);
  PutLe16(&d[2 * 80], Word80);
  PutLe16(&d[2 * 217], Word217);
  // The signature byte is set before Checksum runs, so it is counted in the sum.
  if (ChecksumSigned) {
    d[510] = 0xA5;
    Checksum(d, CorruptIdentifySum);
  }
  return d;
}

// After the version word, entries of 12 bytes start at offset 2: id, flags 0x0033, current and
// worst (both Value), and a 32-bit raw value at +5. Attribute 194 reports Temperature instead of
// its Raw.
std::vector<uint8_t> SimAtaDrive::SmartDataBytes() const {
  std::vector<uint8_t> d(512, 0);
  PutLe16(&d[0], 0x0010);
  size_t at = 2;
  for (const auto& a : SmartAttributes) {
    d[at] = a.Id;
    PutLe16(&d[at + 1], 0x0033);
    d[at + 3] = a.Value;
    d[at + 4] = a.Value;
    PutLe32(&d[at + 5], a.Id == 194 ? Temperature : a.Raw);
    at += 12;
  }
  Checksum(d, CorruptSmartSum);
  return d;
}

// Uses the same 12-byte stride and attribute order as SmartDataBytes, so each threshold lines up
// with its attribute. The checksum here is always valid.
std::vector<uint8_t> SimAtaDrive::ThresholdBytes() const {
  std::vector<uint8_t> d(512, 0);
  PutLe16(&d[0], 0x0010);
  size_t at = 2;
  for (const auto& a : SmartAttributes) {
    d[at] = a.Id;
    d[at + 1] = a.Threshold;
    at += 12;
  }
  Checksum(d, false);
  return d;
}

// Every call is counted, including rejected ones, and the returned registers start as a copy of
// the input. The data-out pointer and length are ignored.
bool SimAtaDrive::Execute(const IDEREGS& in, IDEREGS* returned, std::vector<uint8_t>* dataIn, const uint8_t*,
                          uint32_t) {
  ++Commands;
  if (returned) *returned = in;
  if (in.bCommandReg == 0xEC) {
    if (dataIn) *dataIn = IdentifyBytes();
    return true;
  }
  // Apart from IDENTIFY, only SMART commands carrying the 0x4F/0xC2 cylinder signature are
  // accepted.
  if (in.bCommandReg != 0xB0 || in.bCylLowReg != 0x4F || in.bCylHighReg != 0xC2) return false;
  switch (in.bFeaturesReg) {
    case 0xD0:
      if (dataIn) *dataIn = SmartDataBytes();
      return true;
    case 0xD1:
      if (dataIn) *dataIn = ThresholdBytes();
      return true;
    case 0xD4:
      // The offline subcommand is only recorded; nothing else changes.
      LastOfflineSubcommand = in.bSectorNumberReg;
      return true;
    case 0xDA:
      // Status is split across the cylinder registers: the high byte goes to cylinder low and the
      // low byte to cylinder high.
      if (returned) {
        returned->bCylLowReg = static_cast<uint8_t>(Status >> 8);
        returned->bCylHighReg = static_cast<uint8_t>(Status);
      }
      return true;
    default:
      return false;
  }
}

// Never-written sectors read as zeros, and the read always succeeds; a count of 0 yields no data.
bool SimAtaDrive::ReadSectors(uint64_t lba, uint32_t count, std::vector<uint8_t>* data) const {
  data->assign(static_cast<size_t>(count) * 512, 0);
  for (uint32_t i = 0; i < count; ++i) {
    auto it = Sectors.find(lba + i);
    if (it != Sectors.end()) memcpy(&(*data)[512 * i], it->second.data(), 512);
  }
  return true;
}

// data must hold count * 512 bytes. Each sector is stored as its own copy keyed by LBA and
// replaces any earlier contents.
void SimAtaDrive::WriteSectors(uint64_t lba, uint32_t count, const uint8_t* data) {
  for (uint32_t i = 0; i < count; ++i) Sectors[lba + i].assign(data + 512 * i, data + 512 * (i + 1));
}

// Always returns 4096 bytes, but only CNS 1 gets fields; any other CNS returns zeros.
std::vector<uint8_t> SimNvmeController::IdentifyBytes(uint8_t cns) const {
  std::vector<uint8_t> d(4096, 0);
  if (cns != 1) return d;
  PutLe16(&d[0], 0x144D);
  PutText(d, 4, 20, Serial);
  PutText(d, 24, 40, Model);
  PutText(d, 64, 8, Firmware);
  PutLe32(&d[80], Version);
  PutLe16(&d[256], Oacs);
  return d;
}

// The temperature is a 16-bit value at the unaligned offset 1; every other field except the spare
// byte is fixed.
std::vector<uint8_t> SimNvmeController::HealthLogBytes() const {
  std::vector<uint8_t> d(512, 0);
  PutLe16(&d[1], TemperatureKelvin);
  d[3] = AvailableSpare;
  d[4] = 10;               // its threshold
  d[5] = 3;                // percentage used
  PutLe64(&d[128], 1234);  // power-on hours
  return d;
}

// Dispatches on the opcode in byte 0 of the 64-byte entry, with command dword 10 in bytes 40-43.
// The low byte of dword 10 becomes the identify CNS and the log id. The log page path accepts only
// log 2 with an all-ones namespace id in bytes 4-7. The security opcodes need bit 0 of Oacs.
bool SimNvmeController::Admin(const uint8_t* entry, std::vector<uint8_t>* dataIn, uint32_t inLength,
                              const uint8_t* dataOut, uint32_t outLength) {
  ++Commands;
  uint32_t dword10 = GetLe32(entry + 40);
  std::vector<uint8_t> reply;
  switch (entry[0]) {
    case 0x06:
      reply = IdentifyBytes(static_cast<uint8_t>(dword10));
      break;
    case 0x02:
      if ((dword10 & 0xFF) != 2 || GetLe32(entry + 4) != 0xFFFFFFFF) return false;
      reply = HealthLogBytes();
      break;
    case 0x82:
      if (!(Oacs & 1)) return false;
      reply = SecurityData;
      break;
    case 0x81:
      if (!(Oacs & 1)) return false;
      LastSecuritySend.assign(dataOut, dataOut + (dataOut ? outLength : 0));
      return true;
    default:
      return false;
  }
  // Fits the reply to exactly inLength bytes. A 512-byte health log asked for with 4096 becomes
  // 512 bytes of data plus 3584 zeros, and a 16-byte request keeps only the first 16 bytes.
  if (dataIn) {
    reply.resize(inLength < reply.size() ? inLength : reply.size());
    reply.resize(inLength, 0);
    *dataIn = reply;
  }
  return true;
}

// The result is at least 36 bytes long. Byte 4 holds size - 5, so 36 bytes give 31. Tag bytes are
// copied from offset 36 only as far as length leaves room.
std::vector<uint8_t> MakeInquiryData(const std::string& vendor, const std::string& product,
                                     const std::vector<uint8_t>& tag, size_t length) {
  std::vector<uint8_t> d(length < 36 ? 36 : length, 0);
  d[2] = 6;
  d[3] = 2;
  d[4] = static_cast<uint8_t>(d.size() - 5);
  PutText(d, 8, 8, vendor);
  PutText(d, 16, 16, product);
  PutText(d, 32, 4, "1.00");
  for (size_t i = 0; i < tag.size() && 36 + i < d.size(); ++i) d[36 + i] = tag[i];
  return d;
}

namespace {

// Arguments map in IDEREGS field order: features, sector count, sector number, cylinder low,
// cylinder high, drive/head, command; the reserved byte is zero.
IDEREGS Registers(uint8_t tf0, uint8_t tf1, uint8_t tf2, uint8_t tf3, uint8_t tf4, uint8_t tf5, uint8_t tf6) {
  IDEREGS r = {tf0, tf1, tf2, tf3, tf4, tf5, tf6, 0};
  return r;
}

struct Command {
  SimTarget& Target;
  const uint8_t* Cdb;
  uint32_t CdbLength;
  const uint8_t* Out;
  uint32_t OutLength;
  uint32_t InLength;
  std::vector<uint8_t>* In;
};

// Trims the data to InLength but never pads it, so a short reply stays short.
uint8_t Good(Command& c, std::vector<uint8_t> data) {
  if (data.size() > c.InLength) data.resize(c.InLength);
  *c.In = data;
  return SCSI_STATUS_GOOD;
}

// A register command on the ATA drive behind a bridge.
uint8_t RunAta(Command& c, const IDEREGS& r, bool dataIn) {
  // A missing drive or a rejected command gives CHECK CONDITION. On success the returned registers
  // are stored on the bridge, where a later ASMedia 0xE7 command reads them back.
  SimAtaDrive* ata = c.Target.Ata.get();
  std::vector<uint8_t> data;
  IDEREGS returned = r;
  if (!ata || !ata->Execute(r, &returned, dataIn ? &data : nullptr, c.Out, c.OutLength))
    return SCSI_STATUS_CHECK_CONDITION;
  if (c.Target.Bridge) c.Target.Bridge->LastRegisters = returned;
  return dataIn ? Good(c, data) : uint8_t(SCSI_STATUS_GOOD);
}

uint8_t RunSat(Command& c) {
  const uint8_t* b = c.Cdb;
  SimAtaDrive* ata = c.Target.Ata.get();
  // ATA PASS-THROUGH(12): the protocol sits in bits 1-4 of byte 1. Only 3, 4 and 5 pass, and only
  // 4 asks for data-in.
  if (b[0] == 0xA1 && c.CdbLength >= 12) {
    uint8_t protocol = (b[1] >> 1) & 0x0F;
    if (protocol != 3 && protocol != 4 && protocol != 5) return SCSI_STATUS_CHECK_CONDITION;
    return RunAta(c, Registers(b[3], b[4], b[5], b[6], b[7], b[8], b[9]), protocol == 4);
  }
  // ATA PASS-THROUGH(16) is handled only for the read (0x24) and write (0x34) commands in byte 14.
  // The LBA takes its high bytes from 11, 9 and 7 and its low bytes from 12, 10 and 8; b[10]=2
  // with b[8]=1 gives LBA 0x201.
  if (b[0] == 0x85 && c.CdbLength >= 16 && ata) {
    uint32_t count = (b[5] << 8) | b[6];
    uint64_t lba = (uint64_t(b[11]) << 40) | (uint64_t(b[9]) << 32) | (uint64_t(b[7]) << 24) | (uint64_t(b[12]) << 16) |
                   (uint64_t(b[10]) << 8) | b[8];
    if (b[14] == 0x24) {
      std::vector<uint8_t> data;
      ata->ReadSectors(lba, count, &data);
      return Good(c, data);
    }
    // A write needs a data-out buffer of exactly count * 512 bytes; otherwise it falls through to
    // CHECK CONDITION.
    if (b[14] == 0x34 && c.Out && c.OutLength == count * 512) {
      ata->WriteSectors(lba, count, c.Out);
      return SCSI_STATUS_GOOD;
    }
  }
  return SCSI_STATUS_CHECK_CONDITION;
}

// Two probe CDBs are answered first, the first only when Probe1Answers is set. Any other command
// must be a 0xDF CDB of at least 12 bytes.
uint8_t RunJMicron(Command& c) {
  const uint8_t* b = c.Cdb;
  SimBridge& bridge = *c.Target.Bridge;
  if (b[0] == 0xE0 && b[1] == 0xF4 && b[2] == 0xE7) {
    if (!bridge.Probe1Answers) return SCSI_STATUS_CHECK_CONDITION;
    std::vector<uint8_t> reply(16, 0);
    reply[15] = 'X';
    return Good(c, reply);
  }
  if (b[0] == 0xFF && b[1] == 0x04 && b[2] == 0x37 && b[3] == 0x04) return Good(c, {'J', 'M', 0, bridge.Probe2Answer});
  if (b[0] != 0xDF || c.CdbLength < 12) return SCSI_STATUS_CHECK_CONDITION;
  // Register read: the reply length comes from bytes 3-4 and the address from bytes 6-7. Only
  // 0x720F gets a value, and every other byte stays zero.
  if (b[11] == 0xFD) {  // bridge register read
    uint16_t address = static_cast<uint16_t>((b[6] << 8) | b[7]);
    std::vector<uint8_t> reply((b[3] << 8) | b[4], 0);
    if (address == 0x720F && !reply.empty()) reply[0] = bridge.Register720F;
    return Good(c, reply);
  }
  // The drive answers only on its own port.
  if (b[10] != (0xA0 | bridge.Port) && b[10] != (0xE0 | bridge.Port)) return SCSI_STATUS_CHECK_CONDITION;
  // Bytes 5-11 give the registers. Byte 10 is the device byte already checked against Port, so
  // with Port 0x10 only 0xB0 or 0xF0 passes.
  IDEREGS r = Registers(b[5], b[6], b[7], b[8], b[9], b[10], b[11]);
  // SMART RETURN STATUS comes back as two data bytes, cylinder high first, instead of through the
  // registers.
  if (r.bCommandReg == 0xB0 && r.bFeaturesReg == 0xDA) {
    IDEREGS returned = r;
    if (!c.Target.Ata || !c.Target.Ata->Execute(r, &returned, nullptr, nullptr, 0)) return SCSI_STATUS_CHECK_CONDITION;
    return Good(c, {returned.bCylHighReg, returned.bCylLowReg});
  }
  return RunAta(c, r, b[1] == 0x10);
}

// 0xE7 returns the registers saved by the last RunAta. Command through device go in bytes 0-5 and
// the sector count in byte 10.
uint8_t RunASMedia(Command& c) {
  const uint8_t* b = c.Cdb;
  SimBridge& bridge = *c.Target.Bridge;
  if (b[0] == 0xE7) {
    const IDEREGS& r = bridge.LastRegisters;
    std::vector<uint8_t> reply(12, 0);
    reply[0] = r.bCommandReg;
    reply[1] = r.bFeaturesReg;
    reply[2] = r.bSectorNumberReg;
    reply[3] = r.bCylLowReg;
    reply[4] = r.bCylHighReg;
    reply[5] = r.bDriveHeadReg;
    reply[10] = r.bSectorCountReg;
    return Good(c, reply);
  }
  if (b[0] != 0xE6 || c.CdbLength < 16) return SCSI_STATUS_CHECK_CONDITION;
  // For 0xE6 the features come from byte 5, the sector count from byte 14 and the command from
  // byte 4. Data-in is inferred from the command: IDENTIFY, or SMART read data or thresholds.
  IDEREGS r = Registers(b[5], b[14], b[6], b[7], b[8], b[9], b[4]);
  bool dataIn = r.bCommandReg == 0xEC || (r.bCommandReg == 0xB0 && (r.bFeaturesReg == 0xD0 || r.bFeaturesReg == 0xD1));
  return RunAta(c, r, dataIn);
}

// Admin receives the full InLength, so the reply comes back already fitted and Good leaves it
// unchanged.
uint8_t RunNvmeCommand(Command& c, const uint8_t* entry, bool dataIn) {
  SimNvmeController* nvme = c.Target.Nvme.get();
  std::vector<uint8_t> data;
  if (!nvme || !nvme->Admin(entry, dataIn ? &data : nullptr, c.InLength, c.Out, c.OutLength))
    return SCSI_STATUS_CHECK_CONDITION;
  return dataIn ? Good(c, data) : uint8_t(SCSI_STATUS_GOOD);
}

// 0xE6 with byte 1 equal to 0x06 or 0x02 runs identify or get log page in a single step. A log
// request packs byte 3 and the 16-bit count from bytes 6-7 into dword 10.
uint8_t RunAsmNvme(Command& c) {
  const uint8_t* b = c.Cdb;
  SimBridge& bridge = *c.Target.Bridge;
  if (c.CdbLength < 16) return SCSI_STATUS_CHECK_CONDITION;
  uint8_t entry[64] = {};
  if (b[0] == 0xE6 && b[1] == 0x06) {
    entry[0] = 0x06;
    PutLe32(entry + 40, b[3]);
    return RunNvmeCommand(c, entry, true);
  }
  if (b[0] == 0xE6 && b[1] == 0x02) {
    entry[0] = 0x02;
    PutLe32(entry + 4, 0xFFFFFFFF);
    PutLe32(entry + 40, b[3] | (((b[6] << 8) | b[7]) << 16));
    return RunNvmeCommand(c, entry, true);
  }
  // The multi-step path needs byte 1 to be 0x5A. Subcommand 0x80 stores a 64-byte entry, 0x81 runs
  // it and 0x82 reads the completion back, so they must come in that order. Each run clears
  // PendingEntry, so a second 0x81 fails.
  if (b[1] != 0x5A) return SCSI_STATUS_CHECK_CONDITION;
  if (b[0] == 0xEA && b[2] == 0x80) {
    if (!c.Out || c.OutLength != 64 || GetBe32(b + 10) != 64) return SCSI_STATUS_CHECK_CONDITION;
    bridge.PendingEntry.assign(c.Out, c.Out + 64);
    bridge.PendingAdmin = b[3] == 0;
    return SCSI_STATUS_GOOD;
  }
  if (b[2] == 0x81 && bridge.PendingEntry.size() == 64) {
    // Data-in is used only for opcode 0xEB with byte 4 set to 1.
    uint8_t status = RunNvmeCommand(c, bridge.PendingEntry.data(), b[0] == 0xEB && b[4] == 1);
    bridge.PendingEntry.clear();
    bridge.LastCompletion.assign(16, 0);
    // On success the completion stays all zero.
    if (status != SCSI_STATUS_GOOD) bridge.LastCompletion[14] = 0x02;  // status field: invalid field
    return status;
  }
  if (b[0] == 0xEB && b[2] == 0x82) return Good(c, bridge.LastCompletion);
  return SCSI_STATUS_CHECK_CONDITION;
}

// Byte 1 carries the protocol in its low seven bits, and bytes 3-5 hold a 24-bit length. Protocol
// 0 stores the entry taken from offset 8 of a 512-byte buffer that starts with "NVME". Protocols
// 1-3 run that entry, with data-in only for 2, and 0x0F returns LastCompletion at offset 8.
uint8_t RunJmNvme(Command& c) {
  const uint8_t* b = c.Cdb;
  SimBridge& bridge = *c.Target.Bridge;
  if (b[0] != 0xA1 || c.CdbLength < 12) return SCSI_STATUS_CHECK_CONDITION;
  uint8_t proto = b[1] & 0x7F;
  uint32_t length = (b[3] << 16) | (b[4] << 8) | b[5];
  if (proto == 0x00) {
    if (!c.Out || c.OutLength != 512 || length != 512 || memcmp(c.Out, "NVME", 4) != 0)
      return SCSI_STATUS_CHECK_CONDITION;
    bridge.PendingEntry.assign(c.Out + 8, c.Out + 72);
    return SCSI_STATUS_GOOD;
  }
  if (proto == 0x0F) {
    std::vector<uint8_t> reply(512, 0);
    memcpy(reply.data(), "NVME", 4);
    memcpy(&reply[8], bridge.LastCompletion.data(), 16);
    return Good(c, reply);
  }
  if ((proto < 1 || proto > 3) || bridge.PendingEntry.size() != 64) return SCSI_STATUS_CHECK_CONDITION;
  uint8_t status = RunNvmeCommand(c, bridge.PendingEntry.data(), proto == 2);
  bridge.PendingEntry.clear();
  return status;
}

// A SAT bridge takes 0xA1 and 0x85 before its dialect is consulted. The caller has already checked
// that Bridge is set.
uint8_t RunBridge(Command& c) {
  SimBridge& bridge = *c.Target.Bridge;
  if (bridge.Sat && (c.Cdb[0] == 0xA1 || c.Cdb[0] == 0x85)) return RunSat(c);
  switch (bridge.Dialect) {
    case SimDialect::JMicron:
      return RunJMicron(c);
    case SimDialect::ASMedia:
      return RunASMedia(c);
    case SimDialect::AsmNvme:
      return RunAsmNvme(c);
    case SimDialect::JmNvme:
      return RunJmNvme(c);
    default:
      return SCSI_STATUS_CHECK_CONDITION;
  }
}

}  // namespace

// dataIn is cleared first, so any failed command returns no data.
uint8_t RunSimScsiCommand(SimTarget& target, uint64_t blocks, uint32_t blockLength, const uint8_t* cdb,
                          uint32_t cdbLength, const uint8_t* dataOut, uint32_t outLength, uint32_t inLength,
                          std::vector<uint8_t>* dataIn) {
  Command c{target, cdb, cdbLength, dataOut, outLength, inLength, dataIn};
  dataIn->clear();
  if (!cdb || cdbLength == 0) return SCSI_STATUS_CHECK_CONDITION;
  // INQUIRY returns target.Inquiry cut to the allocation length in bytes 3-4.
  if (cdb[0] == 0x12 && cdbLength == 6) {
    uint32_t allocation = (cdb[3] << 8) | cdb[4];
    std::vector<uint8_t> data = target.Inquiry;
    if (data.size() > allocation) data.resize(allocation);
    return Good(c, data);
  }
  if (cdb[0] == 0x25 && cdbLength == 10) {
    std::vector<uint8_t> data(8, 0);
    // Reports the last LBA, blocks - 1, capped at 0xFFFFFFFF for larger disks; 1,000,000 blocks
    // give 999,999.
    PutBe32(&data[0], blocks - 1 > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(blocks - 1));
    PutBe32(&data[4], blockLength);
    return Good(c, data);
  }
  // READ CAPACITY(16) is service action 0x10 of opcode 0x9E. It fails unless ReadCapacity16 is
  // set, and the 32-byte reply is cut to the allocation length in bytes 10-13.
  if (cdb[0] == 0x9E && cdbLength == 16 && (cdb[1] & 0x1F) == 0x10) {
    if (!target.ReadCapacity16) return SCSI_STATUS_CHECK_CONDITION;
    std::vector<uint8_t> data(32, 0);
    PutBe64(&data[0], blocks - 1);
    PutBe32(&data[8], blockLength);
    data.resize(GetBe32(cdb + 10) < 32 ? GetBe32(cdb + 10) : 32);
    return Good(c, data);
  }
  // Any other CDB needs a bridge.
  if (!target.Bridge) return SCSI_STATUS_CHECK_CONDITION;
  return RunBridge(c);
}

namespace {

std::shared_ptr<SimAtaDrive> NewAtaDrive(const std::string& model, const std::string& serial, bool ssd) {
  auto drive = std::make_shared<SimAtaDrive>();
  drive->Model = model;
  drive->Serial = serial;
  // Word 217 is the rotation rate: 1 for a non-rotating drive, otherwise 7200.
  drive->Word217 = ssd ? 1 : 7200;
  return drive;
}

std::shared_ptr<SimNvmeController> NewNvme(const std::string& model, const std::string& serial) {
  auto nvme = std::make_shared<SimNvmeController>();
  nvme->Model = model;
  nvme->Serial = serial;
  return nvme;
}

// Overwrites Inquiry bytes from offset 36 only within its current length, so a 36-byte Inquiry
// gets no tag.
void Retag(SimTarget& target, const std::vector<uint8_t>& tag) {
  for (size_t i = 0; i < tag.size() && 36 + i < target.Inquiry.size(); ++i) target.Inquiry[36 + i] = tag[i];
}

}  // namespace

// An unknown kind returns false and leaves the target unchanged. Every other kind replaces Bridge,
// and "none" installs a bridge with default settings. Ata or Nvme is replaced only by the kinds
// that set it.
bool FitUsbBridgeModel(SimTarget& target, const std::string& kind, const std::string& model,
                       const std::string& serial) {
  auto bridge = std::make_shared<SimBridge>();
  if (kind == "sat") {
    bridge->Sat = true;
    target.Ata = NewAtaDrive(model, serial, false);
  } else if (kind == "jmicron") {
    bridge->Dialect = SimDialect::JMicron;
    bridge->Port = 0x10;
    bridge->Probe1Answers = true;
    bridge->Probe2Answer = 1;
    Retag(target, {'j', '3', '5', '2'});
    target.Ata = NewAtaDrive(model, serial, true);
  } else if (kind == "asmedia") {
    bridge->Dialect = SimDialect::ASMedia;
    Retag(target, {0x05, 0x21});
    target.Ata = NewAtaDrive(model, serial, true);
  } else if (kind == "asmedia-nvme") {
    bridge->Dialect = SimDialect::AsmNvme;
    Retag(target, {0x60, 0x23});
    target.Nvme = NewNvme(model, serial);
  } else if (kind == "jmicron-nvme") {
    bridge->Dialect = SimDialect::JmNvme;
    Retag(target, {'j', '5', '8', '3'});
    target.Nvme = NewNvme(model, serial);
  } else if (kind != "none") {
    return false;
  }
  target.Bridge = bridge;
  return true;
}
