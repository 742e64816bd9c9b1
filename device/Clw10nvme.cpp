/*
 * Sends NVMe admin commands and data queries to a disk through two device I/O controls, on a
 * handle that is opened on first use. An admin call builds one buffer that holds a fixed header,
 * the command entry at PROTOCOL_COMMAND_HEADER and the data at PROTOCOL_COMMAND_DATA_AT, and
 * passes that same buffer as input and output. Identify and GetLogPage go instead through a
 * storage property query, whose reply record gives the offset of its data. Both paths report a
 * Windows error code, zero on success, and the public methods turn it into true or false.
 */
#include "device/Clw10nvme.h"

#include <cstring>
#include <vector>

#include "device/Deviceopenutil.h"
#include "device/Lebytesutil.h"
#include "device/Ntcontrolutil.h"

bool clWinNvme::IsKindOf(const char* className) {
  return (className && strcmp(className, "clWinNvme") == 0) || clNvme::IsKindOf(className);
}

// Opens at most once: a valid handle is kept until Close. An empty path leaves the handle invalid,
// so later calls fail with ERROR_FILE_NOT_FOUND.
void clWinNvme::Open() {
  if (!DevicePath.empty() && !Handle.IsValid()) Handle.Reset(OpenDevice(DevicePath.c_str()));
}

// Each class answers for its own name and then defers to its base, so a clW10Nvme is also kind of
// clWinNvme and clNvme.
bool clW10Nvme::IsKindOf(const char* className) {
  return (className && strcmp(className, "clW10Nvme") == 0) || clWinNvme::IsKindOf(className);
}

namespace {

enum : uint32_t { PROTOCOL_TYPE_NVME = 3, DATA_TYPE_IDENTIFY = 1, DATA_TYPE_LOG_PAGE = 2 };

}  // namespace

DWORD clW10Nvme::SendProtocolCommand(bool admin, const uint8_t* entry, void* in, const void* out, uint32_t length,
                                     uint8_t* completion) {
  Open();
  if (!Handle.IsValid()) return ERROR_FILE_NOT_FOUND;
  // The completion area is zeroed before the length check, so any failure after this point leaves
  // it all zero.
  if (completion) memset(completion, 0, NVME_COMPLETION_SIZE);
  if (length > 0x1000000) return ERROR_NO_SYSTEM_RESOURCES;
  // Example: a 512-byte transfer gives a 656-byte buffer, zero-filled so that every header field
  // not set below reads zero.
  std::vector<uint8_t> buffer(PROTOCOL_COMMAND_DATA_AT + length, 0);
  uint8_t* p = buffer.data();
  PutLe32(p, 1);
  PutLe32(p + 4, 84);
  PutLe32(p + 8, PROTOCOL_TYPE_NVME);
  PutLe32(p + 12, 0x80000000u);
  PutLe32(p + 24, NVME_ENTRY_SIZE);
  // Only the direction that has a buffer gets a length and a data offset; the other direction's
  // fields stay zero.
  PutLe32(p + 32, out ? length : 0);
  PutLe32(p + 36, in ? length : 0);
  PutLe32(p + 40, 10);
  PutLe32(p + 48, out ? uint32_t(PROTOCOL_COMMAND_DATA_AT) : 0u);
  PutLe32(p + 52, in ? uint32_t(PROTOCOL_COMMAND_DATA_AT) : 0u);
  PutLe32(p + 56, admin ? 1 : 2);
  memcpy(p + PROTOCOL_COMMAND_HEADER, entry, NVME_ENTRY_SIZE);
  if (out && length) memcpy(p + PROTOCOL_COMMAND_DATA_AT, out, length);
  DWORD size = static_cast<DWORD>(buffer.size()), returned = 0;
  // Input and output are the same buffer, so after the call the data area holds whatever the
  // device wrote back.
  if (!DevDeviceIoControl(Handle.Get(), IOCTL_CODE_STORAGE_PROTOCOL_COMMAND, p, size, p, size, &returned)) {
    DWORD error = GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
  }
  if (returned == 0) return ERROR_INVALID_DATA;
  if (in && length) memcpy(in, p + PROTOCOL_COMMAND_DATA_AT, length);
  return 0;
}

bool clW10Nvme::AdminNoData(bool admin, const uint8_t* entry, uint8_t* completion) {
  return SendProtocolCommand(admin, entry, nullptr, nullptr, 0, completion) == 0;
}

bool clW10Nvme::AdminDataIn(bool admin, const uint8_t* entry, void* buffer, uint32_t length, uint8_t* completion) {
  // A null buffer is accepted only with length zero.
  if (!buffer && length) return false;
  return SendProtocolCommand(admin, entry, buffer, nullptr, length, completion) == 0;
}

bool clW10Nvme::AdminDataOut(bool admin, const uint8_t* entry, const void* buffer, uint32_t length,
                             uint8_t* completion) {
  if (!buffer && length) return false;
  return SendProtocolCommand(admin, entry, nullptr, buffer, length, completion) == 0;
}

DWORD clW10Nvme::QueryProtocolData(uint32_t dataType, uint32_t value, uint32_t subValue, void* buffer,
                                   uint32_t length) {
  Open();
  if (!Handle.IsValid()) return ERROR_FILE_NOT_FOUND;
  if (!buffer || length > 0x1000000) return ERROR_INVALID_PARAMETER;
  // Example: a 4096-byte identify query takes 4148 bytes, the property id first and the record at
  // PROTOCOL_RECORD_AT.
  std::vector<uint8_t> query(length + 52, 0);
  uint8_t* p = query.data();
  PutLe32(p, PROTOCOL_PROPERTY_ID);
  uint8_t* record = p + PROTOCOL_RECORD_AT;
  PutLe32(record, PROTOCOL_TYPE_NVME);
  PutLe32(record + 4, dataType);
  PutLe32(record + 8, value);
  PutLe32(record + 12, subValue);
  PutLe32(record + 16, PROTOCOL_RECORD_SIZE);
  PutLe32(record + 20, length);
  DWORD size = static_cast<DWORD>(query.size()), returned = 0;
  if (!DevDeviceIoControl(Handle.Get(), IOCTL_CODE_STORAGE_QUERY_PROPERTY, p, size, p, size, &returned)) {
    DWORD error = GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
  }
  // Clamping returned to the buffer size keeps the bound checks below inside the buffer.
  if (returned > size) returned = size;
  // The reply must cover at least the whole record, and its first two words must both read 48.
  if (returned < PROTOCOL_RECORD_AT + PROTOCOL_RECORD_SIZE || GetLe32(p) != 48 || GetLe32(p + 4) != 48)
    return ERROR_INVALID_DATA;
  uint64_t offset = GetLe32(record + 16);
  // The data is used only when it lies wholly inside the bytes returned.
  if (offset < PROTOCOL_RECORD_SIZE || GetLe32(record + 20) != length ||
      PROTOCOL_RECORD_AT + offset + length > returned)
    return ERROR_INVALID_DATA;
  memcpy(buffer, record + offset, length);
  return 0;
}

bool clW10Nvme::Identify(uint32_t nsid, uint8_t cns, uint8_t* buffer) {
  // cns goes in the record's value field and nsid in its sub-value field.
  return QueryProtocolData(DATA_TYPE_IDENTIFY, cns, nsid, buffer, NVME_IDENTIFY_SIZE) == 0;
}

bool clW10Nvme::GetLogPage(uint8_t logId, uint32_t, void* buffer, uint32_t length) {
  // Log pages are always asked for with NVME_ALL_NAMESPACES.
  return QueryProtocolData(DATA_TYPE_LOG_PAGE, logId, NVME_ALL_NAMESPACES, buffer, length) == 0;
}
