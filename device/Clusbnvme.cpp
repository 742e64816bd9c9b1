/*
 * Sends NVMe admin commands to disks behind USB bridges over the owned SCSI device, in two bridge
 * dialects. The ASMedia class runs each command as three CDBs: the entry out, the data phase, then
 * the completion in; its Identify and GetLogPage each use a single 0xE6 CDB instead. The JMicron
 * class sends a 512-byte block holding the entry, then a data-phase CDB, then reads the completion
 * from another 512-byte block. Every transfer goes through SendIn or SendOut.
 */
#include "device/Clusbnvme.h"

#include <cstring>

#include "device/Bebytesutil.h"

namespace {

bool NameIs(const char* className, const char* name) { return className && strcmp(className, name) == 0; }

enum : uint8_t { DATA_NONE = 0, DATA_IN = 1, DATA_OUT = 2 };

bool SendIn(clScsi* scsi, const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t length, bool exact) {
  uint32_t transferred = length;
  // transferred starts at the requested size; with exact the device must report that same count
  // back, and without it any successful transfer counts.
  return scsi->SendDataIn(cdb, cdbLength, buffer, transferred) && (!exact || transferred == length);
}

bool SendOut(clScsi* scsi, const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t length) {
  // The count reported back is never checked for data out.
  uint32_t transferred = length;
  return scsi->SendDataOut(cdb, cdbLength, buffer, transferred);
}

}  // namespace

// ---- ASMedia ----

bool clAsmUsbNvme::IsKindOf(const char* className) {
  return NameIs(className, "clAsmUsbNvme") || clUsbNvme::IsKindOf(className);
}

bool clAsmUsbNvme::IsAsmNvmeChip() {
  if (!Scsi) return false;
  uint8_t inquiry[38] = {};
  uint32_t length = sizeof inquiry;
  Open();
  // Bytes 36 and 37 count only when the reply reaches 38 bytes, so a short INQUIRY reads as not
  // this chip.
  return ScsiInquiry(Scsi, inquiry, length) && length >= 38 && inquiry[36] == 0x60 && inquiry[37] == 0x23;
}

bool clAsmUsbNvme::RunCommand(bool admin, const uint8_t* entry, uint8_t direction, void* in, const void* out,
                              uint32_t length, uint8_t* completion) {
  // Byte 3 selects queue 0 for admin and 1 otherwise, byte 4 holds the direction, and bytes 10 to
  // 13 the length big-endian. The data phase uses 0xEA for data out and 0xEB otherwise, so a
  // no-data command still runs an empty 0xEB read. A failed step stops the rest. The completion is
  // copied even from a short reply, with the missing bytes left zero.
  if (!Scsi || !entry) return false;
  Open();
  uint8_t q = admin ? 0 : 1;
  uint8_t cdb[16] = {0xEA, 0x5A, 0x80, q, direction};
  PutBe32(cdb + 10, NVME_ENTRY_SIZE);
  if (!SendOut(Scsi, cdb, sizeof cdb, entry, NVME_ENTRY_SIZE)) return false;
  uint8_t phase[16] = {static_cast<uint8_t>(direction == DATA_OUT ? 0xEA : 0xEB), 0x5A, 0x81, q, direction};
  PutBe32(phase + 10, length);
  bool ok = direction == DATA_OUT ? SendOut(Scsi, phase, sizeof phase, out, length)
                                  : SendIn(Scsi, phase, sizeof phase, in, length, false);
  if (!ok) return false;
  uint8_t done[16] = {0xEB, 0x5A, 0x82, q, direction};
  PutBe32(done + 10, NVME_COMPLETION_SIZE);
  uint8_t entryOut[NVME_COMPLETION_SIZE] = {};
  if (!SendIn(Scsi, done, sizeof done, entryOut, sizeof entryOut, false)) return false;
  if (completion) memcpy(completion, entryOut, sizeof entryOut);
  return true;
}

bool clAsmUsbNvme::AdminNoData(bool admin, const uint8_t* entry, uint8_t* completion) {
  return RunCommand(admin, entry, DATA_NONE, nullptr, nullptr, 0, completion);
}

bool clAsmUsbNvme::AdminDataIn(bool admin, const uint8_t* entry, void* buffer, uint32_t length, uint8_t* completion) {
  return (buffer || !length) && RunCommand(admin, entry, DATA_IN, buffer, nullptr, length, completion);
}

bool clAsmUsbNvme::AdminDataOut(bool admin, const uint8_t* entry, const void* buffer, uint32_t length,
                                uint8_t* completion) {
  return (buffer || !length) && RunCommand(admin, entry, DATA_OUT, nullptr, buffer, length, completion);
}

bool clAsmUsbNvme::Identify(uint32_t, uint8_t cns, uint8_t* buffer) {
  // The nsid argument is ignored; only CNS goes into byte 3. The buffer is cleared first, so a
  // short reply leaves zeros and still succeeds.
  if (!Scsi || !buffer) return false;
  memset(buffer, 0, NVME_IDENTIFY_SIZE);
  const uint8_t cdb[16] = {0xE6, 0x06, 0, cns};
  Open();
  return SendIn(Scsi, cdb, sizeof cdb, buffer, NVME_IDENTIFY_SIZE, false);
}

bool clAsmUsbNvme::GetLogPage(uint8_t logId, uint32_t dwordsMinusOne, void* buffer, uint32_t length) {
  if (!Scsi || !buffer) return false;
  // Byte 3 is the log id, and bytes 6 and 7 hold the low 16 bits of the dword count minus one,
  // big-endian.
  const uint8_t cdb[16] = {
      0xE6, 0x02, 0, logId, 0, 0, static_cast<uint8_t>(dwordsMinusOne >> 8), static_cast<uint8_t>(dwordsMinusOne)};
  Open();
  // A short log would read as zeros (a temperature of 0 kelvin): only the full length counts.
  return SendIn(Scsi, cdb, sizeof cdb, buffer, length, true);
}

// ---- JMicron ----

namespace {

enum : uint8_t {
  JM_COMMAND_BLOCK = 0x00,
  JM_NO_DATA = 0x01,
  JM_DATA_IN = 0x02,
  JM_DATA_OUT = 0x03,
  JM_COMPLETION = 0x0F,
};
const uint32_t JmBlockSize = 512;

void JmCdb(uint8_t cdb[12], bool admin, uint8_t proto, uint32_t length) {
  // Opcode 0xA1, the protocol in byte 1 with bit 7 set for admin, and a 24-bit big-endian length
  // in bytes 3 to 5: 4096 bytes gives 00 10 00.
  memset(cdb, 0, 12);
  cdb[0] = 0xA1;
  cdb[1] = static_cast<uint8_t>(admin ? proto | 0x80 : proto);
  cdb[3] = static_cast<uint8_t>(length >> 16);
  cdb[4] = static_cast<uint8_t>(length >> 8);
  cdb[5] = static_cast<uint8_t>(length);
}

}  // namespace

bool clJmUsbNvme::IsKindOf(const char* className) {
  return NameIs(className, "clJmUsbNvme") || clUsbNvme::IsKindOf(className);
}

bool clJmUsbNvme::SendCommandBlock(bool admin, const uint8_t* entry) {
  // The block holds "NVME" in bytes 0 to 3 and the entry from byte 8, with zeros elsewhere. Every
  // command starts here, and this is the only step that checks Scsi, so the later steps rely on it
  // running first.
  if (!Scsi || !entry) return false;
  Open();
  uint8_t block[JmBlockSize] = {'N', 'V', 'M', 'E'};
  memcpy(block + 8, entry, NVME_ENTRY_SIZE);
  uint8_t cdb[12];
  JmCdb(cdb, admin, JM_COMMAND_BLOCK, JmBlockSize);
  return SendOut(Scsi, cdb, sizeof cdb, block, JmBlockSize);
}

void clJmUsbNvme::ReadCompletion(bool admin, uint8_t* completion) {
  // The completion is cleared first and filled only when the block comes back long enough and
  // starts with "NVME". Failures are not reported, so callers return the result of their data
  // phase even when the completion stays zero. Scsi is used unchecked, because SendCommandBlock
  // has already checked it.
  if (!completion) return;
  memset(completion, 0, NVME_COMPLETION_SIZE);
  uint8_t block[JmBlockSize] = {};
  uint8_t cdb[12];
  JmCdb(cdb, admin, JM_COMPLETION, JmBlockSize);
  uint32_t length = JmBlockSize;
  if (Scsi->SendDataIn(cdb, sizeof cdb, block, length) && length >= 8 + NVME_COMPLETION_SIZE &&
      memcmp(block, "NVME", 4) == 0)
    memcpy(completion, block + 8, NVME_COMPLETION_SIZE);
}

bool clJmUsbNvme::AdminNoData(bool admin, const uint8_t* entry, uint8_t* completion) {
  if (!SendCommandBlock(admin, entry)) return false;
  uint8_t cdb[12];
  JmCdb(cdb, admin, JM_NO_DATA, 0);
  bool ok = SendOut(Scsi, cdb, sizeof cdb, nullptr, 0);
  if (ok) ReadCompletion(admin, completion);
  return ok;
}

bool clJmUsbNvme::AdminDataIn(bool admin, const uint8_t* entry, void* buffer, uint32_t length, uint8_t* completion) {
  // Data in must arrive in full, while AdminDataOut accepts whatever count the device reports.
  if ((!buffer && length) || !SendCommandBlock(admin, entry)) return false;
  uint8_t cdb[12];
  JmCdb(cdb, admin, JM_DATA_IN, length);
  bool ok = SendIn(Scsi, cdb, sizeof cdb, buffer, length, true);
  if (ok) ReadCompletion(admin, completion);
  return ok;
}

bool clJmUsbNvme::AdminDataOut(bool admin, const uint8_t* entry, const void* buffer, uint32_t length,
                               uint8_t* completion) {
  if ((!buffer && length) || !SendCommandBlock(admin, entry)) return false;
  uint8_t cdb[12];
  JmCdb(cdb, admin, JM_DATA_OUT, length);
  bool ok = SendOut(Scsi, cdb, sizeof cdb, buffer, length);
  if (ok) ReadCompletion(admin, completion);
  return ok;
}
