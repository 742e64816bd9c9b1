#pragma once
// VEXODISK: the Windows 9x disk driver. It registers with the I/O supervisor,
// keeps the list of the physical disks' device control blocks that the IOS
// configures, keeps the handles of the processes that opened it, and answers
// their control codes: the DCB list, BIOS drive parameters, and sector reads
// and writes through the IOS or through BIOS Int 13h.
//
// The driver's own static data (registration packet, linkage block, service
// packet and the BIOS request area) live in its image at imageBase in linear
// memory; lists and packets come from the VMM heap.

#include <cstdint>

#include "driver9x/Vxdservices.h"

// What the system passes with W32_DeviceIoControl; buffers are linear addresses.
struct DIOC_PARAMS {
  uint32_t VmHandle = 0;
  uint32_t IoControlCode = 0;
  uint32_t InBuffer = 0;
  uint32_t InSize = 0;
  uint32_t OutBuffer = 0;
  uint32_t OutSize = 0;
  uint32_t BytesReturned = 0;  // address of a 32-bit count, or 0
  uint32_t Device = 0;         // the handle value
  uint32_t ProcessTag = 0;
};

// The control procedure's answer: the carry flag and the result value.
struct VXD_CONTROL_ANSWER {
  bool Carry = false;
  uint32_t Result = 0;
};

// The device description block: the driver's one export.
struct VEXODISK_DDB {
  const char* Name;         // 8 characters
  const char* Description;  // version text
  uint8_t MajorVersion;
  uint8_t MinorVersion;
  uint16_t SdkVersion;
  uint16_t DeviceId;
  uint32_t InitOrder;
  bool HasV86Api;
  bool HasPmApi;
  bool HasServiceTable;
  uint32_t ReferenceData;  // the IOS registration packet
};

// Layout of the driver's static data at imageBase.
enum : uint32_t {
  IMAGE_REGISTRATION_PACKET = 0x000,
  IMAGE_LINKAGE_BLOCK = 0x040,
  IMAGE_SERVICE_PACKET = 0x080,
  IMAGE_BIOS_DRIVE = 0x0A0,
  IMAGE_BIOS_PACKET = 0x0B0,
  IMAGE_BIOS_PARAMS = 0x0C0,
  IMAGE_BIOS_TRANSFER = 0x200,
  IMAGE_SIZE = 0x1000,
};

// Bounds on the waits that the system does not bound itself.
enum : uint32_t { IOP_WAIT_LIMIT_MS = 60000, REQUEST_LOCK_LIMIT_MS = 60000 };

class clVexoDiskDriver {
 public:
  clVexoDiskDriver(clVxdServices& services, uint32_t imageBase);
  clVexoDiskDriver(const clVexoDiskDriver&) = delete;
  clVexoDiskDriver& operator=(const clVexoDiskDriver&) = delete;

  const VEXODISK_DDB& GetDdb() const { return Ddb; }
  uint32_t GetImageBase() const { return ImageBase; }

  // ---- frame ----
  VXD_CONTROL_ANSWER DiskDriverControl(uint32_t message, const DIOC_PARAMS* params);
  void RegisterWithIos();
  void DiskDriverAsyncEvent(uint32_t packet);
  uint32_t DiskDriverIoctl(uint32_t code, uint32_t handle, const DIOC_PARAMS& params);
  uint32_t DispatchDiskIoctl(uint32_t node, uint32_t code, uint32_t in, uint32_t inSize, uint32_t out, uint32_t outSize,
                             uint32_t bytesReturned);
  // Bytes of the reply written at out.
  uint32_t FillDcbList(uint32_t out, uint32_t outSize);

  // ---- disk list (nodes newest first) ----
  void AddDcb(uint32_t dcb);
  void RemoveDcb(uint32_t dcb);
  uint32_t FindDcb(uint32_t dcb);  // the node, or 0
  uint8_t CountDcbs();

  // ---- handle list ----
  uint32_t AddHandle(uint32_t handle, uint32_t process);  // the node, or 0
  uint32_t FindHandle(uint32_t handle, uint32_t process);
  void RemoveHandle(uint32_t node);

  // ---- sector access through the IOS ----
  bool ReadSectorsIos(uint32_t dcb, uint64_t first, uint32_t count, uint32_t buffer);
  bool WriteSectorsIos(uint32_t dcb, uint64_t first, uint32_t count, uint32_t buffer);
  uint16_t IssueIop(uint32_t dcb, uint16_t function, uint64_t first, uint32_t buffer, uint32_t count);
  uint32_t BuildIop(uint32_t dcb, uint16_t function, uint64_t first, uint32_t buffer, uint32_t count);
  uint16_t SubmitIopAndWait(uint32_t dcb, uint32_t iop);
  void IopCompletion(uint32_t requestHandle);

  // ---- sector access and drive parameters through the BIOS ----
  bool BiosReadSectors(uint8_t drive, uint64_t first, uint32_t count, uint32_t buffer);
  bool BiosWriteSectors(uint8_t drive, uint64_t first, uint32_t count, uint32_t data);
  bool BiosExtendedRead();
  bool BiosExtendedWrite();
  uint32_t BiosGetGeometry(uint8_t drive);
  bool BiosGetTotalSectors(uint8_t drive);
  bool ReadBiosDriveParams(uint8_t drive, uint32_t reply);

 private:
  struct V86_BUFFER_RECORD {
    uint32_t Address = 0;  // segment:offset
    uint32_t Size = 0;
  };

  bool Read8(uint32_t address, uint8_t* value);
  bool Read16(uint32_t address, uint16_t* value);
  bool Read32(uint32_t address, uint32_t* value);
  bool Read64(uint32_t address, uint64_t* value);
  bool Write8(uint32_t address, uint8_t value);
  bool Write16(uint32_t address, uint16_t value);
  bool Write32(uint32_t address, uint32_t value);
  bool Write64(uint32_t address, uint64_t value);
  bool CopyLinear(uint32_t to, uint32_t from, uint32_t size);
  uint32_t Image(uint32_t offset) const { return ImageBase + offset; }

  bool IsListedDisk(uint32_t dcb);
  bool DispatchSectorRequest(uint32_t code, uint32_t in, uint32_t inSize, uint32_t out, uint32_t outSize,
                             uint32_t* returned);
  bool DispatchIosRequest(bool write, uint32_t in, uint32_t inSize, uint32_t out, uint32_t outSize, uint32_t* returned);
  bool DispatchBiosRequest(bool write, uint32_t in, uint32_t inSize, uint32_t out, uint32_t outSize,
                           uint32_t* returned);
  bool TransferSectorsIos(uint32_t dcb, uint16_t function, uint64_t first, uint32_t count, uint32_t buffer);
  bool WaitForMarker(uint32_t marker);
  void FreeIopBlock(uint32_t block);
  bool TransferSectorsBios(bool write, uint8_t drive, uint64_t first, uint32_t count, uint32_t buffer);
  bool BiosExtendedCall(uint8_t function);
  bool AllocateV86(uint32_t vm, uint32_t size, uint32_t source, V86_BUFFER_RECORD* record);
  void RunInt13(uint32_t vm);

  static void AsyncEventEntry(void* context, uint32_t packet);
  static void CompletionEntry(void* context, uint32_t requestHandle);

  clVxdServices& Services;
  uint32_t ImageBase;
  VEXODISK_DDB Ddb;
  uint8_t RegistrationCount = 0;
  uint32_t DiskListHead = 0;
  uint32_t HandleListHead = 0;
  uint32_t CompletionAddress = 0;
  V86_BUFFER_RECORD PacketBuffer;
  V86_BUFFER_RECORD TransferBuffer;
};
