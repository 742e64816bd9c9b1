/*
 * Sends ATA, SMART and SCSI commands to a device handle through the NT pass-through and miniport
 * control codes. Each command builds one byte buffer holding the request header, the task-file
 * registers and any data. It sends the buffer in place or with a separate reply buffer, and copies
 * registers or data back only after the reply proved long enough. Lengths above MaxTransfer are
 * refused before any allocation, a bad handle answers 2, and a failed call answers the last error
 * or ERROR_GEN_FAILURE.
 */
#include "device/Ntpassthroughutil.h"

#include <cstring>
#include <vector>

#include "device/Devicedllfun.h"
#include "device/Lebytesutil.h"

namespace {

bool IsUsableHandle(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

DWORD LastErrorOrFailure() {
  DWORD error = GetLastError();
  // Turns a failure without a set error into ERROR_GEN_FAILURE so the caller never sees 0.
  return error ? error : ERROR_GEN_FAILURE;
}

// One in-place request: the whole buffer goes in as inSize bytes and comes
// back as outSize bytes.
DWORD SendInPlace(HANDLE h, DWORD code, std::vector<uint8_t>& buffer, DWORD inSize, DWORD outSize,
                  DWORD* returned = nullptr) {
  DWORD n = 0;
  if (!DevDeviceIoControl(h, code, buffer.data(), inSize, buffer.data(), outSize, &n)) return LastErrorOrFailure();
  // The byte count is clamped to outSize before it is reported.
  if (returned) *returned = n < outSize ? n : outSize;
  return 0;
}

void PutSendCmdInParams(uint8_t* p, uint8_t driveNumber, const IDEREGS* registers) {
  PutLe32(p, SENDCMDINPARAMS_SIZE);
  memcpy(p + SENDCMD_REGS_AT, registers, sizeof(IDEREGS));
  p[SENDCMD_DRIVE_AT] = driveNumber;
}

const uint32_t AtaTimeoutSeconds = 1000;
// No command of the disk layer moves more; a larger length is a caller's
// fault and must not wrap the buffer sizes below.
const uint32_t MaxTransfer = 0x1000000;
const uint32_t ScsiTimeoutSeconds = 10;
enum : uint16_t { ATA_FLAGS_DRDY = 1, ATA_FLAGS_IN = 2, ATA_FLAGS_OUT = 4 };

void PutAtaPassThrough(uint8_t* p, uint16_t flags, uint32_t length, const IDEREGS* registers) {
  PutLe16(p, ATA_PASS_THROUGH_SIZE);
  PutLe16(p + 2, flags);
  PutLe32(p + 8, length);
  PutLe32(p + 12, AtaTimeoutSeconds);
  // The data offset points just past the header when data moves, and is 0 for a no-data command,
  // whose buffer is the header alone.
  PutLe32(p + 20, length ? uint32_t(ATA_PASS_THROUGH_SIZE) : 0u);
  memcpy(p + APT_TASK_FILE_AT, registers, sizeof(IDEREGS));
}

void PutMiniportHeader(uint8_t* p, DWORD controlCode, uint32_t length) {
  PutLe32(p, SRB_IO_CONTROL_SIZE);
  // The header carries its own size, the signature text, timeout, control code and the length of
  // the payload after it.
  memcpy(p + 4, "SCSIDISK", 8);
  PutLe32(p + 12, AtaTimeoutSeconds);
  PutLe32(p + 16, controlCode);
  PutLe32(p + 24, length);
}

// The two SCSI_PASS_THROUGH layouts differ only in where three fields sit.
struct PassThroughLayout {
  // Each entry is a byte offset except DataOffsetWidth, which says whether the data-offset field
  // is 4 or 8 bytes wide.
  uint32_t Header, SenseAt, DataAt, DataOffsetField, DataOffsetWidth, SenseOffsetField, CdbAt;
};
const PassThroughLayout Layout32 = {SPT32_HEADER, SPT32_SENSE_AT, SPT32_DATA_AT, 20, 4, 24, 28};
const PassThroughLayout Layout64 = {SPT64_HEADER, SPT64_SENSE_AT, SPT64_DATA_AT, 24, 8, 32, 36};

DWORD ScsiPassThrough(const PassThroughLayout& layout, HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb,
                      uint8_t cdbLength, bool dataIn, void* in, const void* out, uint32_t& length) {
  if (!cdb) return ERROR_BAD_COMMAND;
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  if (cdbLength > 16) return ERROR_INVALID_PARAMETER;
  if (length > MaxTransfer) return ERROR_INVALID_PARAMETER;
  // Header, sense area and data share one buffer that ends at the data offset plus the transfer
  // length.
  std::vector<uint8_t> buffer(layout.DataAt + length, 0);
  uint8_t* p = buffer.data();
  PutLe16(p, static_cast<uint16_t>(layout.Header));
  p[3] = address.PathId;
  p[4] = address.TargetId;
  p[5] = address.Lun;
  p[6] = cdbLength;
  p[7] = SPT_SENSE_LENGTH;
  // 1 marks data in and 0 data out; a command without data is sent as out.
  p[8] = dataIn ? 1 : 0;
  PutLe32(p + 12, length);
  PutLe32(p + 16, ScsiTimeoutSeconds);
  if (layout.DataOffsetWidth == 8)
    PutLe64(p + layout.DataOffsetField, layout.DataAt);
  else
    PutLe32(p + layout.DataOffsetField, layout.DataAt);
  PutLe32(p + layout.SenseOffsetField, layout.SenseAt);
  memcpy(p + layout.CdbAt, cdb, cdbLength);
  // Only an outgoing command copies the caller's data in; an incoming buffer starts zeroed.
  if (!dataIn && out && length) memcpy(p + layout.DataAt, out, length);
  DWORD size = static_cast<DWORD>(buffer.size());
  // The whole buffer is both input and output, so the reply's status, length and data land at the
  // offsets just written.
  DWORD error = SendInPlace(h, IOCTL_CODE_SCSI_PASS_THROUGH, buffer, size, size);
  if (error) return error;
  // A nonzero SCSI status byte is returned as it is, in place of a Windows error code.
  if (p[2] != 0) return p[2];
  // The device's count is believed only as far as the caller's buffer reaches.
  uint32_t transferred = GetLe32(p + 12);
  if (transferred > length) transferred = length;
  // length becomes the clamped count, so the caller learns how much really moved.
  length = transferred;
  if (dataIn && in && transferred) memcpy(in, p + layout.DataAt, transferred);
  return 0;
}

}  // namespace

DWORD SmartSendCommand(HANDLE h, uint8_t driveNumber, const IDEREGS* registers, IDEREGS* registersOut) {
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  // The input is the command block alone; the reply goes to its own SENDCMDOUTPARAMS_SIZE buffer,
  // whose register copy starts at SENDCMD_OUT_DATA_AT.
  std::vector<uint8_t> buffer(SENDCMDINPARAMS_SIZE, 0);
  PutSendCmdInParams(buffer.data(), driveNumber, registers);
  std::vector<uint8_t> reply(SENDCMDOUTPARAMS_SIZE, 0);
  DWORD returned = 0;
  if (!DevDeviceIoControl(h, IOCTL_CODE_SMART_SEND_DRIVE_COMMAND, buffer.data(), SENDCMDINPARAMS_SIZE, reply.data(),
                          SENDCMDOUTPARAMS_SIZE, &returned))
    return LastErrorOrFailure();
  if (registersOut) memcpy(registersOut, reply.data() + SENDCMD_OUT_DATA_AT, sizeof(IDEREGS));
  return 0;
}

DWORD SmartReceiveData(HANDLE h, uint8_t driveNumber, const IDEREGS* registers, void* data, uint32_t length) {
  if (length > MaxTransfer) return ERROR_INVALID_PARAMETER;
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  uint8_t input[SENDCMDINPARAMS_SIZE] = {};
  PutSendCmdInParams(input, driveNumber, registers);
  std::vector<uint8_t> reply(SENDCMD_OUT_DATA_AT + length, 0);
  DWORD returned = 0;
  if (!DevDeviceIoControl(h, IOCTL_CODE_SMART_RCV_DRIVE_DATA, input, sizeof input, reply.data(),
                          static_cast<DWORD>(reply.size()), &returned))
    return LastErrorOrFailure();
  // The reply must hold the status header plus the whole length; a shorter answer is invalid data
  // and nothing is copied.
  if (returned < reply.size()) return ERROR_INVALID_DATA;
  if (data) memcpy(data, reply.data() + SENDCMD_OUT_DATA_AT, length);
  return 0;
}

DWORD AtaPassThroughNoData(HANDLE h, const IDEREGS* registers, IDEREGS* registersOut) {
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  std::vector<uint8_t> buffer(ATA_PASS_THROUGH_SIZE, 0);
  PutAtaPassThrough(buffer.data(), ATA_FLAGS_DRDY, 0, registers);
  // Input and output are both the bare header, and the returned registers are read from the same
  // task-file slot.
  DWORD error = SendInPlace(h, IOCTL_CODE_ATA_PASS_THROUGH, buffer, ATA_PASS_THROUGH_SIZE, ATA_PASS_THROUGH_SIZE);
  if (!error && registersOut) memcpy(registersOut, buffer.data() + APT_TASK_FILE_AT, sizeof(IDEREGS));
  return error;
}

DWORD AtaPassThroughDataIn(HANDLE h, const IDEREGS* registers, void* data, uint32_t length) {
  if (length > MaxTransfer) return ERROR_INVALID_PARAMETER;
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  std::vector<uint8_t> buffer(ATA_PASS_THROUGH_SIZE + length, 0);
  PutAtaPassThrough(buffer.data(), ATA_FLAGS_DRDY | ATA_FLAGS_IN, length, registers);
  DWORD returned = 0;
  // Only the header goes in; the reply covers header plus data, and anything shorter than the full
  // buffer is invalid data.
  DWORD error = SendInPlace(h, IOCTL_CODE_ATA_PASS_THROUGH, buffer, ATA_PASS_THROUGH_SIZE,
                            static_cast<DWORD>(buffer.size()), &returned);
  if (!error && returned < buffer.size()) error = ERROR_INVALID_DATA;
  if (!error && data) memcpy(data, buffer.data() + ATA_PASS_THROUGH_SIZE, length);
  return error;
}

DWORD AtaPassThroughDataOut(HANDLE h, const IDEREGS* registers, const void* data, uint32_t length) {
  if (length > MaxTransfer) return ERROR_INVALID_PARAMETER;
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  std::vector<uint8_t> buffer(ATA_PASS_THROUGH_SIZE + length, 0);
  PutAtaPassThrough(buffer.data(), ATA_FLAGS_DRDY | ATA_FLAGS_OUT, length, registers);
  if (data && length) memcpy(buffer.data() + ATA_PASS_THROUGH_SIZE, data, length);
  // Header plus data go in; only the header is asked back, and no registers are copied out.
  return SendInPlace(h, IOCTL_CODE_ATA_PASS_THROUGH, buffer, static_cast<DWORD>(buffer.size()), ATA_PASS_THROUGH_SIZE);
}

DWORD MiniportSmartCommand(HANDLE h, uint8_t target, DWORD controlCode, const IDEREGS* registers,
                           IDEREGS* registersOut) {
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  std::vector<uint8_t> buffer(MINIPORT_REQUEST_SIZE, 0);
  PutMiniportHeader(buffer.data(), controlCode, SENDCMDINPARAMS_SIZE);
  PutSendCmdInParams(buffer.data() + SRB_IO_CONTROL_SIZE, target, registers);
  // The reply needs only the SRB header, the status header and one register set.
  const DWORD outSize = SRB_IO_CONTROL_SIZE + SENDCMD_OUT_DATA_AT + sizeof(IDEREGS);
  DWORD error = SendInPlace(h, IOCTL_CODE_SCSI_MINIPORT, buffer, MINIPORT_REQUEST_SIZE, outSize);
  if (!error && registersOut)
    memcpy(registersOut, buffer.data() + SRB_IO_CONTROL_SIZE + SENDCMD_OUT_DATA_AT, sizeof(IDEREGS));
  return error;
}

DWORD MiniportSmartDataIn(HANDLE h, uint8_t target, DWORD controlCode, const IDEREGS* registers, void* data,
                          uint32_t length) {
  if (length > MaxTransfer) return ERROR_INVALID_PARAMETER;
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  // The payload is the larger of the data reply (length plus SENDCMD_OUT_DATA_AT) and the input
  // block, so the buffer has room for both the request and the answer.
  uint32_t payload =
      length + SENDCMD_OUT_DATA_AT > SENDCMDINPARAMS_SIZE ? length + SENDCMD_OUT_DATA_AT : SENDCMDINPARAMS_SIZE;
  std::vector<uint8_t> buffer(SRB_IO_CONTROL_SIZE + payload, 0);
  PutMiniportHeader(buffer.data(), controlCode, payload);
  PutSendCmdInParams(buffer.data() + SRB_IO_CONTROL_SIZE, target, registers);
  DWORD outSize = SRB_IO_CONTROL_SIZE + SENDCMD_OUT_DATA_AT + length;
  DWORD returned = 0;
  // A reply shorter than the SRB header, status header and full data is invalid data.
  DWORD error = SendInPlace(h, IOCTL_CODE_SCSI_MINIPORT, buffer, MINIPORT_REQUEST_SIZE, outSize, &returned);
  if (!error && returned < outSize) error = ERROR_INVALID_DATA;
  if (!error && data) memcpy(data, buffer.data() + SRB_IO_CONTROL_SIZE + SENDCMD_OUT_DATA_AT, length);
  return error;
}

DWORD ScsiPassThroughDataIn32(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                              void* data, uint32_t& length) {
  // The four entry points share ScsiPassThrough and differ only in direction and layout; data in
  // fills the caller's buffer, data out sends it.
  return ScsiPassThrough(Layout32, h, address, cdb, cdbLength, true, data, nullptr, length);
}

DWORD ScsiPassThroughDataOut32(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                               const void* data, uint32_t& length) {
  return ScsiPassThrough(Layout32, h, address, cdb, cdbLength, false, nullptr, data, length);
}

DWORD ScsiPassThroughDataIn64(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                              void* data, uint32_t& length) {
  return ScsiPassThrough(Layout64, h, address, cdb, cdbLength, true, data, nullptr, length);
}

DWORD ScsiPassThroughDataOut64(HANDLE h, const SCSI_TARGET_ADDRESS& address, const uint8_t* cdb, uint8_t cdbLength,
                               const void* data, uint32_t& length) {
  return ScsiPassThrough(Layout64, h, address, cdb, cdbLength, false, nullptr, data, length);
}
