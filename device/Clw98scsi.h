#pragma once
// SCSI commands of the older Windows family: sent through ASPI to the host
// adapter, target and LUN of the disk's device control block.

#include "device/Clscsi.h"

class clW98Disk;

class clW98Scsi : public clScsi {
 public:
  bool IsKindOf(const char* className) override;
  bool SendNoData(const uint8_t* cdb, uint32_t cdbLength) override;
  bool SendDataIn(const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t& length) override;
  bool SendDataOut(const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t& length) override;
};

// Null unless the disk's control block names a SCSI disk that ASPI can reach.
clScsi* CreateW98Scsi(clW98Disk* disk);
