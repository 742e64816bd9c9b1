#pragma once
// The NVMe command interface of the disk layer: admin commands in 64-byte
// submission entries, and the identify, log page and security commands
// built on them. clUsbNvme carries them through a USB bridge's clScsi.

#include <cstdint>
#include <memory>

#include "device/Clscsi.h"

enum : uint32_t {
  NVME_ENTRY_SIZE = 64,
  NVME_COMPLETION_SIZE = 16,
  NVME_IDENTIFY_SIZE = 4096,
  NVME_ALL_NAMESPACES = 0xFFFFFFFF,
};
enum : uint8_t {
  NVME_OP_GET_LOG_PAGE = 0x02,
  NVME_OP_IDENTIFY = 0x06,
  NVME_OP_SECURITY_SEND = 0x81,
  NVME_OP_SECURITY_RECEIVE = 0x82,
  NVME_CNS_CONTROLLER = 1,
};

// A submission entry: opcode at 0, namespace id at 4, dwords 10 and 11 at 40 and 44.
void BuildNvmeEntry(uint8_t entry[64], uint8_t opcode, uint32_t nsid, uint32_t dword10, uint32_t dword11);

class clNvme {
 public:
  clNvme() = default;
  virtual ~clNvme() = default;
  clNvme(const clNvme&) = delete;
  clNvme& operator=(const clNvme&) = delete;

  virtual bool IsKindOf(const char* className);
  virtual void Open() {}
  virtual void Close() {}
  virtual bool AdminNoData(bool, const uint8_t*, uint8_t*) { return false; }
  virtual bool AdminDataIn(bool, const uint8_t*, void*, uint32_t, uint8_t*) { return false; }
  virtual bool AdminDataOut(bool, const uint8_t*, const void*, uint32_t, uint8_t*) { return false; }
  virtual bool Identify(uint32_t nsid, uint8_t cns, uint8_t* buffer);
  virtual bool GetLogPage(uint8_t logId, uint32_t dwordsMinusOne, void* buffer, uint32_t length);
  virtual bool SecurityReceive(uint8_t protocol, uint16_t specific, void* buffer, uint32_t length);
  virtual bool SecuritySend(uint8_t protocol, uint16_t specific, const void* buffer, uint32_t length);

  // True when IdentifyData exists or can be read now.
  bool EnsureIdentify();

  std::unique_ptr<uint8_t[]> IdentifyData;  // identify-controller data; null until read
};

// The identify data, read (and the transport closed) when missing; null when
// it cannot be had.
const uint8_t* GetNvmeIdentifyData(clNvme* nvme);
// Model (41 bytes with the NUL), serial (21), firmware (9) of the identify data.
bool GetNvmeModel(clNvme* nvme, char* out);
bool GetNvmeSerial(clNvme* nvme, char* out);
bool GetNvmeFirmware(clNvme* nvme, char* out);
bool SupportsSecurityCommands(const uint8_t* identifyData);

// An NVMe disk behind a USB bridge; owns the clScsi it sends through.
class clUsbNvme : public clNvme {
 public:
  explicit clUsbNvme(clScsi* scsi) : Scsi(scsi) {}
  ~clUsbNvme() override { delete Scsi; }
  bool IsKindOf(const char* className) override;
  void Open() override;
  void Close() override;

  clScsi* Scsi;  // owned; set to null by a failed candidate before it is deleted
};
