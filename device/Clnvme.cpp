/*
 * Builds NVMe admin commands as 64-byte submission entries and hands them to AdminDataIn or
 * AdminDataOut, which fail in the base class until a transport overrides them. The controller's
 * identify data is read once into IdentifyData and reused: the security commands check support in
 * it first, and the text getters copy their fields from it. clUsbNvme opens and closes through the
 * clScsi it owns.
 */
#include "device/Clnvme.h"

#include <cstring>

#include "device/Lebytesutil.h"

void BuildNvmeEntry(uint8_t entry[64], uint8_t opcode, uint32_t nsid, uint32_t dword10, uint32_t dword11) {
  // Every field not set here is zero; the dwords are stored little-endian.
  memset(entry, 0, NVME_ENTRY_SIZE);
  entry[0] = opcode;
  PutLe32(entry + 4, nsid);
  PutLe32(entry + 40, dword10);
  PutLe32(entry + 44, dword11);
}

bool clNvme::IsKindOf(const char* className) { return className && strcmp(className, "clNvme") == 0; }

bool clNvme::Identify(uint32_t nsid, uint8_t cns, uint8_t* buffer) {
  uint8_t entry[NVME_ENTRY_SIZE];
  BuildNvmeEntry(entry, NVME_OP_IDENTIFY, nsid, cns, 0);
  // The CNS value goes in dword 10; a null buffer is refused before anything is sent.
  return buffer && AdminDataIn(true, entry, buffer, NVME_IDENTIFY_SIZE, nullptr);
}

bool clNvme::GetLogPage(uint8_t logId, uint32_t dwordsMinusOne, void* buffer, uint32_t length) {
  uint8_t entry[NVME_ENTRY_SIZE];
  // Dword 10 holds the log id in bits 0 to 7 and the dword count minus one (12 bits) from bit 16;
  // example: log 2 with 127 gives 0x007F0002.
  BuildNvmeEntry(entry, NVME_OP_GET_LOG_PAGE, NVME_ALL_NAMESPACES, logId | ((dwordsMinusOne & 0xFFF) << 16), 0);
  return AdminDataIn(true, entry, buffer, length, nullptr);
}

namespace {

uint32_t SecurityDword10(uint8_t protocol, uint16_t specific) {
  // Protocol in bits 24 to 31, protocol-specific field in bits 8 to 23; example: protocol 1 with
  // specific 1 gives 0x01000100.
  return (static_cast<uint32_t>(protocol) << 24) | (static_cast<uint32_t>(specific) << 8);
}

}  // namespace

bool clNvme::SecurityReceive(uint8_t protocol, uint16_t specific, void* buffer, uint32_t length) {
  if (!EnsureIdentify() || !SupportsSecurityCommands(IdentifyData.get())) return false;
  uint8_t entry[NVME_ENTRY_SIZE];
  // Dword 11 carries the transfer length in bytes.
  BuildNvmeEntry(entry, NVME_OP_SECURITY_RECEIVE, 0, SecurityDword10(protocol, specific), length);
  return AdminDataIn(true, entry, buffer, length, nullptr);
}

bool clNvme::SecuritySend(uint8_t protocol, uint16_t specific, const void* buffer, uint32_t length) {
  if (!EnsureIdentify() || !SupportsSecurityCommands(IdentifyData.get())) return false;
  uint8_t entry[NVME_ENTRY_SIZE];
  BuildNvmeEntry(entry, NVME_OP_SECURITY_SEND, 0, SecurityDword10(protocol, specific), length);
  return AdminDataOut(true, entry, buffer, length, nullptr);
}

bool clNvme::EnsureIdentify() {
  if (IdentifyData) return true;
  // The zeroed buffer is kept only when identify succeeds, so a failure leaves IdentifyData null
  // and a later call tries again.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[NVME_IDENTIFY_SIZE]());
  if (!Identify(0, NVME_CNS_CONTROLLER, buffer.get())) return false;
  IdentifyData = std::move(buffer);
  return true;
}

const uint8_t* GetNvmeIdentifyData(clNvme* nvme) {
  if (!nvme) return nullptr;
  if (!nvme->IdentifyData) {
    nvme->EnsureIdentify();
    // The transport is closed only when this call had to read.
    nvme->Close();
  }
  return nvme->IdentifyData.get();
}

namespace {

bool CopyIdentifyText(clNvme* nvme, char* out, uint32_t at, uint32_t length) {
  const uint8_t* data = GetNvmeIdentifyData(nvme);
  if (!data || !out) return false;
  // The field is copied raw, without trimming; out must hold length plus one bytes.
  memcpy(out, data + at, length);
  out[length] = 0;
  return true;
}

}  // namespace

bool GetNvmeModel(clNvme* nvme, char* out) { return CopyIdentifyText(nvme, out, 24, 40); }
bool GetNvmeSerial(clNvme* nvme, char* out) { return CopyIdentifyText(nvme, out, 4, 20); }
bool GetNvmeFirmware(clNvme* nvme, char* out) { return CopyIdentifyText(nvme, out, 64, 8); }

bool SupportsSecurityCommands(const uint8_t* identifyData) {
  // Bit 0 of the 16-bit word at byte 256 of the identify-controller data.
  return identifyData && (GetLe16(identifyData + 256) & 1) != 0;
}

bool clUsbNvme::IsKindOf(const char* className) {
  return (className && strcmp(className, "clUsbNvme") == 0) || clNvme::IsKindOf(className);
}

void clUsbNvme::Open() {
  // Without a clScsi both Open and Close do nothing.
  if (Scsi) Scsi->Open();
}

void clUsbNvme::Close() {
  if (Scsi) Scsi->Close();
}
