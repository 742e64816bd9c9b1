#pragma once
// The NVMe object choice of a disk (the ATA and SCSI choices are clDisk's).

#include "device/Cldevice.h"
#include "device/Clnvme.h"

// By the bus type of the storage descriptor (NT family only): a USB bridge
// for bus 7, the system's NVMe commands for bus 17.
clNvme* CreateNvmeByBus(clDisk* disk);
// The NVMe bridge behind the disk's SCSI object, or null (the SCSI object
// is then deleted).
clNvme* CreateUsbNvme(clDisk* disk);
// A clW10Nvme whose identify succeeded (Windows 10 or later), or null.
clNvme* CreateW10Nvme(clDisk* disk);
