#pragma once
// The NT family's command transports: the SMART control codes, ATA
// pass-through, the SCSI miniport SMART codes and SCSI pass-through in its
// 32-bit (44-byte) and 64-bit (56-byte) header layouts. Every request record
// is built at fixed byte offsets, whatever the build's pointer size. Each
// answers 0 or a Windows error (2 for an invalid handle, without a call).

#include <windows.h>
#include <cstdint>

enum : DWORD {
  IOCTL_CODE_SMART_SEND_DRIVE_COMMAND = 0x7C084,
  IOCTL_CODE_SMART_RCV_DRIVE_DATA = 0x7C088,
  IOCTL_CODE_ATA_PASS_THROUGH = 0x4D02C,
  IOCTL_CODE_SCSI_MINIPORT = 0x4D008,
  IOCTL_CODE_SCSI_PASS_THROUGH = 0x4D004,
  MINIPORT_IDENTIFY = 0x1B0501,
  MINIPORT_READ_SMART_ATTRIBS = 0x1B0502,
  MINIPORT_READ_SMART_THRESHOLDS = 0x1B0503,
  MINIPORT_RETURN_STATUS = 0x1B0506,
  MINIPORT_EXECUTE_OFFLINE_DIAGS = 0x1B0509,
};

// Record sizes and offsets the requests are built with.
enum : uint32_t {
  SENDCMDINPARAMS_SIZE = 32,
  SENDCMDOUTPARAMS_SIZE = 24,
  SENDCMD_REGS_AT = 4,
  SENDCMD_DRIVE_AT = 12,
  SENDCMD_OUT_DATA_AT = 16,
  ATA_PASS_THROUGH_SIZE = 40,
  APT_TASK_FILE_AT = 32,
  SRB_IO_CONTROL_SIZE = 28,
  MINIPORT_REQUEST_SIZE = 60,
  SPT32_HEADER = 44,
  SPT32_SENSE_AT = 48,
  SPT32_DATA_AT = 80,
  SPT64_HEADER = 56,
  SPT64_SENSE_AT = 56,
  SPT64_DATA_AT = 88,
  SPT_SENSE_LENGTH = 24,
};

DWORD SmartSendCommand(HANDLE h, uint8_t driveNumber, const IDEREGS* registers, IDEREGS* registersOut);
DWORD SmartReceiveData(HANDLE h, uint8_t driveNumber, const IDEREGS* registers, void* data, uint32_t length);
DWORD AtaPassThroughNoData(HANDLE h, const IDEREGS* registers, IDEREGS* registersOut);
DWORD AtaPassThroughDataIn(HANDLE h, const IDEREGS* registers, void* data, uint32_t length);
DWORD AtaPassThroughDataOut(HANDLE h, const IDEREGS* registers, const void* data, uint32_t length);
DWORD MiniportSmartCommand(HANDLE h, uint8_t target, DWORD controlCode, const IDEREGS* registers,
                           IDEREGS* registersOut);
DWORD MiniportSmartDataIn(HANDLE h, uint8_t target, DWORD controlCode, const IDEREGS* registers, void* data,
                          uint32_t length);

struct SCSI_TARGET_ADDRESS {
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
};
// length: the buffer's length in, the bytes transferred out (never more
// than went in). A null CDB answers 22; a non-zero SCSI status is the result.
DWORD ScsiPassThroughDataIn32(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                              void* data, uint32_t& length);
DWORD ScsiPassThroughDataOut32(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                               const void* data, uint32_t& length);
DWORD ScsiPassThroughDataIn64(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                              void* data, uint32_t& length);
DWORD ScsiPassThroughDataOut64(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                               const void* data, uint32_t& length);
