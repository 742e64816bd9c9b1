#pragma once
// Reading the simulated world's call log back as the commands the disk layer
// sent: the CDBs inside SCSI pass-through requests, and disk nodes for tests
// that need no device list.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/Cldevice.h"
#include "device/Clntdisk.h"
#include "device/Lebytesutil.h"
#include "device/Simdeviceworld.h"

struct LOGGED_CDB {
  std::vector<uint8_t> Cdb;
  bool DataIn = false;
  uint32_t Length = 0;
  std::vector<uint8_t> DataOut;
  uint16_t HeaderLength = 0;
};

inline std::vector<LOGGED_CDB> LoggedCdbs(const SimDeviceWorld& world) {
  std::vector<LOGGED_CDB> out;
  for (const SimCall& call : world.CallsWithCode(0x4D004)) {
    const std::vector<uint8_t>& in = call.In;
    if (in.size() < 44) continue;
    LOGGED_CDB c;
    c.HeaderLength = GetLe16(in.data());
    bool wide = c.HeaderLength == 56;
    size_t cdbAt = wide ? 36 : 28;
    size_t dataAt = wide ? static_cast<size_t>(GetLe64(&in[24])) : GetLe32(&in[20]);
    c.Cdb.assign(in.begin() + static_cast<long>(cdbAt), in.begin() + static_cast<long>(cdbAt + in[6]));
    c.DataIn = in[8] == 1;
    c.Length = GetLe32(&in[12]);
    if (!c.DataIn && dataAt + c.Length <= in.size())
      c.DataOut.assign(in.begin() + static_cast<long>(dataAt), in.begin() + static_cast<long>(dataAt + c.Length));
    out.push_back(c);
  }
  return out;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// A disk node of the NT family on disk number n's interface.
inline std::unique_ptr<clNtDisk> MakeNtDiskNode(SimDeviceWorld& world, int32_t number) {
  std::unique_ptr<clNtDisk> disk(new clNtDisk);
  SetInterfacePath(disk.get(), world.DiskInterfacePath(number));
  disk->DevNode = world.DevNodeOfDisk(number);
  return disk;
}
