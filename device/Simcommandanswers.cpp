// The simulated world's answers to the command codes of a disk: SCSI
// address and pass-through, the SMART codes, ATA pass-through, the SCSI
// miniport SMART codes and the Windows 10 NVMe protocol codes. Each checks
// the request the way a driver would and answers from the disk's models.

#include <cstring>

#include "device/Lebytesutil.h"
#include "device/Simdeviceworld.h"

namespace {

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

IDEREGS RegistersAt(const uint8_t* p) {
  IDEREGS r;
  memcpy(&r, p, sizeof r);
  return r;
}

bool IsDataInCommand(const IDEREGS& r) {
  return r.bCommandReg == 0xEC || (r.bCommandReg == 0xB0 && (r.bFeaturesReg == 0xD0 || r.bFeaturesReg == 0xD1));
}

}  // namespace

BOOL SimDeviceWorld::AnswerCommand(SimObject& disk, DWORD code, const uint8_t* in, DWORD inSize,
                                   std::vector<uint8_t>* reply) {
  switch (code) {
    case 0x41018:
      if (!disk.HasScsiAddress) break;
      *reply = {8, 0, 0, 0, disk.ScsiPort, disk.ScsiPathId, disk.ScsiTargetId, disk.ScsiLun};
      return TRUE;
    case 0x4D004:
      return AnswerScsiPassThrough(disk, in, inSize, reply);
    case 0x7C084:
    case 0x7C088:
      if (!disk.AtaCodes || !disk.Target.Ata) break;
      return AnswerSmartCode(disk, code, in, inSize, reply);
    case 0x4D02C:
      if (!disk.AtaCodes || !disk.Target.Ata) break;
      return AnswerAtaPassThrough(disk, in, inSize, reply);
    case 0x4D008:
      if (!disk.MiniportCodes || !disk.Target.Ata) break;
      return AnswerMiniport(disk, in, inSize, reply);
    case 0x2DD3C0:
      if (!disk.NvmeCodes || !disk.Target.Nvme) break;
      return AnswerProtocolCommand(disk, in, inSize, reply);
    case 0x2D1400:
      if (!disk.NvmeCodes || !disk.Target.Nvme) break;
      return AnswerProtocolQuery(disk, in, inSize, reply);
    default:
      break;
  }
  return Refuse(ERROR_INVALID_FUNCTION);
}

BOOL SimDeviceWorld::AnswerScsiPassThrough(SimObject& disk, const uint8_t* in, DWORD inSize,
                                           std::vector<uint8_t>* reply) {
  if (!in || inSize < 44) return Refuse(ERROR_INVALID_PARAMETER);
  uint16_t headerLength = GetLe16(in);
  bool wide = headerLength == 56;
  if ((!wide && headerLength != 44) || (wide && inSize < 56)) return Refuse(ERROR_INVALID_PARAMETER);
  // A 64-bit driver reads only its own layout; the system thunks direct callers.
  if (CurrentViaProxy && wide != Processor64) return Refuse(ERROR_INVALID_PARAMETER);
  uint8_t cdbLength = in[6];
  bool dataIn = in[8] == 1;
  uint32_t length = GetLe32(in + 12);
  uint64_t dataAt = wide ? GetLe64(in + 24) : GetLe32(in + 20);
  uint32_t senseAt = GetLe32(in + (wide ? 32 : 24));
  const uint8_t* cdb = in + (wide ? 36 : 28);
  if (cdbLength == 0 || cdbLength > 16 || dataAt + length > inSize || dataAt + length > CurrentOutSize ||
      senseAt + in[7] > inSize)
    return Refuse(ERROR_INVALID_PARAMETER);
  if (in[3] != disk.ScsiPathId || in[4] != disk.ScsiTargetId || in[5] != disk.ScsiLun)
    return Refuse(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> data;
  uint8_t status =
      RunSimScsiCommand(disk.Target, disk.Length / disk.BytesPerSector, disk.BytesPerSector, cdb, cdbLength,
                        dataIn ? nullptr : in + dataAt, dataIn ? 0 : length, dataIn ? length : 0, &data);
  reply->assign(in, in + inSize);
  uint8_t* r = reply->data();
  r[2] = status;
  if (status != SCSI_STATUS_GOOD) {
    if (in[7] >= 14) {
      r[senseAt] = 0x70;
      r[senseAt + 2] = 0x05;   // ILLEGAL REQUEST
      r[senseAt + 12] = 0x20;  // INVALID COMMAND OPERATION CODE
    }
    PutLe32(r + 12, 0);
  } else if (dataIn) {
    PutLe32(r + 12, static_cast<uint32_t>(data.size()) + disk.OverstatedTransfer);
    if (!data.empty()) memcpy(r + dataAt, data.data(), data.size());
  }
  return TRUE;
}

BOOL SimDeviceWorld::AnswerSmartCode(SimObject& disk, DWORD code, const uint8_t* in, DWORD inSize,
                                     std::vector<uint8_t>* reply) {
  if (!in || inSize < 32 || in[12] != static_cast<uint8_t>(disk.DeviceNumber)) return Refuse(ERROR_INVALID_PARAMETER);
  IDEREGS r = RegistersAt(in + 4);
  bool receive = code == 0x7C088;
  if (receive != IsDataInCommand(r)) return Refuse(ERROR_INVALID_PARAMETER);
  DWORD needed = receive ? 16 + 512 : 24;
  if (CurrentOutSize < needed) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  IDEREGS returned = r;
  std::vector<uint8_t> data;
  if (!disk.Target.Ata->Execute(r, &returned, receive ? &data : nullptr, nullptr, 0)) return Refuse(ERROR_IO_DEVICE);
  reply->assign(needed, 0);
  PutLe32(reply->data(), receive ? 512 : 8);
  if (receive)
    memcpy(reply->data() + 16, data.data(), data.size() < 512 ? data.size() : 512);
  else
    memcpy(reply->data() + 16, &returned, sizeof returned);
  return TRUE;
}

BOOL SimDeviceWorld::AnswerAtaPassThrough(SimObject& disk, const uint8_t* in, DWORD inSize,
                                          std::vector<uint8_t>* reply) {
  if (!in || inSize < 40 || GetLe16(in) != 40) return Refuse(ERROR_INVALID_PARAMETER);
  uint16_t flags = GetLe16(in + 2);
  uint32_t length = GetLe32(in + 8);
  bool dataIn = (flags & 2) != 0, dataOut = (flags & 4) != 0;
  if (length && GetLe32(in + 20) != 40) return Refuse(ERROR_INVALID_PARAMETER);
  if (dataIn && CurrentOutSize < 40 + length) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  if (dataOut && inSize < 40 + length) return Refuse(ERROR_INVALID_PARAMETER);
  IDEREGS r = RegistersAt(in + 32);
  IDEREGS returned = r;
  std::vector<uint8_t> data;
  if (!disk.Target.Ata->Execute(r, &returned, dataIn ? &data : nullptr, dataOut ? in + 40 : nullptr,
                                dataOut ? length : 0))
    return Refuse(ERROR_IO_DEVICE);
  reply->assign(in, in + 40);
  memcpy(reply->data() + 32, &returned, sizeof returned);
  if (dataIn) {
    data.resize(length, 0);
    reply->insert(reply->end(), data.begin(), data.end());
  }
  return TRUE;
}

BOOL SimDeviceWorld::AnswerMiniport(SimObject& disk, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply) {
  if (!in || inSize < 60 || GetLe32(in) != 28 || memcmp(in + 4, "SCSIDISK", 8) != 0 || in[40] != disk.ScsiTargetId)
    return Refuse(ERROR_INVALID_PARAMETER);
  DWORD control = GetLe32(in + 16);
  IDEREGS r = RegistersAt(in + 32);
  bool dataIn = control == 0x1B0501 || control == 0x1B0502 || control == 0x1B0503;
  bool known = dataIn || control == 0x1B0506 || control == 0x1B0509;
  if (!known || dataIn != IsDataInCommand(r)) return Refuse(ERROR_INVALID_PARAMETER);
  DWORD needed = 28 + 16 + (dataIn ? 512 : 8);
  if (CurrentOutSize < needed || (dataIn && GetLe32(in + 24) < 16 + 512)) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  IDEREGS returned = r;
  std::vector<uint8_t> data;
  if (!disk.Target.Ata->Execute(r, &returned, dataIn ? &data : nullptr, nullptr, 0)) return Refuse(ERROR_IO_DEVICE);
  reply->assign(in, in + 28);
  reply->resize(needed, 0);
  if (dataIn)
    memcpy(reply->data() + 44, data.data(), data.size() < 512 ? data.size() : 512);
  else
    memcpy(reply->data() + 44, &returned, sizeof returned);
  return TRUE;
}

BOOL SimDeviceWorld::AnswerProtocolCommand(SimObject& disk, const uint8_t* in, DWORD inSize,
                                           std::vector<uint8_t>* reply) {
  if (!in || inSize < 144 || GetLe32(in) != 1 || GetLe32(in + 4) != 84 || GetLe32(in + 8) != 3 ||
      GetLe32(in + 24) != 64)
    return Refuse(ERROR_INVALID_PARAMETER);
  uint32_t toDevice = GetLe32(in + 32), fromDevice = GetLe32(in + 36);
  uint32_t toAt = GetLe32(in + 48), fromAt = GetLe32(in + 52);
  if ((toDevice && uint64_t(toAt) + toDevice > inSize) ||
      (fromDevice && uint64_t(fromAt) + fromDevice > CurrentOutSize))
    return Refuse(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> data;
  bool ok = disk.Target.Nvme->Admin(in + 80, fromDevice ? &data : nullptr, fromDevice, toDevice ? in + toAt : nullptr,
                                    toDevice);
  if (!ok) return Refuse(ERROR_IO_DEVICE);
  reply->assign(in, in + inSize);
  if (reply->size() < uint64_t(fromAt) + fromDevice) reply->resize(uint64_t(fromAt) + fromDevice, 0);
  if (fromDevice) memcpy(reply->data() + fromAt, data.data(), fromDevice);
  return TRUE;
}

BOOL SimDeviceWorld::AnswerProtocolQuery(SimObject& disk, const uint8_t* in, DWORD inSize,
                                         std::vector<uint8_t>* reply) {
  if (inSize < 48 || GetLe32(in + 4) != 0 || GetLe32(in + 8) != 3) return Refuse(ERROR_INVALID_PARAMETER);
  uint32_t dataType = GetLe32(in + 12), value = GetLe32(in + 16), subValue = GetLe32(in + 20);
  uint32_t length = GetLe32(in + 28);
  uint8_t entry[64] = {};
  if (dataType == 1) {
    entry[0] = 0x06;
    PutLe32(entry + 4, subValue);
    PutLe32(entry + 40, value);
  } else if (dataType == 2) {
    entry[0] = 0x02;
    PutLe32(entry + 4, subValue);
    PutLe32(entry + 40, value | (((length / 4) - 1) << 16));
  } else {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  std::vector<uint8_t> data;
  SimNvmeController& nvme = *disk.Target.Nvme;
  if (!nvme.Admin(entry, &data, length, nullptr, 0)) return Refuse(ERROR_IO_DEVICE);
  // STORAGE_PROTOCOL_DATA_DESCRIPTOR: version and size 48, then the record.
  reply->assign(8 + uint64_t(nvme.ReplyOffset) + length, 0);
  PutLe32(reply->data(), 48);
  PutLe32(reply->data() + 4, 48);
  memcpy(reply->data() + 8, in + 8, 40);
  PutLe32(reply->data() + 8 + 16, nvme.ReplyOffset);
  PutLe32(reply->data() + 8 + 20, length);
  if (length) memcpy(reply->data() + 8 + nvme.ReplyOffset, data.data(), length);
  return TRUE;
}
