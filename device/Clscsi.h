#pragma once
// The SCSI command interface of the disk layer: command descriptor blocks
// with or without a data phase, and INQUIRY and READ CAPACITY on top.

#include <cstdint>

class clScsi {
 public:
  clScsi() = default;
  virtual ~clScsi() = default;
  clScsi(const clScsi&) = delete;
  clScsi& operator=(const clScsi&) = delete;

  virtual bool IsKindOf(const char* className);
  virtual void Open() {}
  virtual void Close() {}
  virtual bool SendNoData(const uint8_t*, uint32_t) { return false; }
  // length: the buffer's length in, the bytes the device transferred out.
  virtual bool SendDataIn(const uint8_t*, uint32_t, void*, uint32_t&) { return false; }
  virtual bool SendDataOut(const uint8_t*, uint32_t, const void*, uint32_t&) { return false; }

  uint8_t PathId = 0;
  uint8_t TargetId = 0;
  uint8_t Lun = 0;
};

bool ScsiInquiry(clScsi* scsi, uint8_t* buffer, uint32_t& length);
bool ScsiReadCapacity10(clScsi* scsi, uint8_t buffer[8]);
bool ScsiReadCapacity16(clScsi* scsi, uint8_t buffer[12]);
// READ CAPACITY (16) first, (10) when it fails.
bool GetScsiCapacity(clScsi* scsi, uint32_t* blockLength, uint64_t* lastLba);
// (last LBA + 1) x block length; 0 when both commands fail.
uint64_t GetScsiSizeInBytes(clScsi* scsi);
