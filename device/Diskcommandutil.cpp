/*
 * Chooses and builds the command object for a disk: an ATA, SCSI or NVMe wrapper, picked by USB
 * attachment, the platform family and the storage bus type. USB disks try a bridge first and fall
 * back to the bus-based choice. Each created object goes to the caller, and null means no path
 * fits.
 */
#include "device/Diskcommandutil.h"

#include <memory>

#include "device/Clntata.h"
#include "device/Clntdisk.h"
#include "device/Clntscsi.h"
#include "device/Clw10nvme.h"
#include "device/Clw98disk.h"
#include "device/Clw98scsi.h"
#include "device/Ntcontrolutil.h"
#include "device/Usbbridgeutil.h"
#include "foundation/Platformutil.h"

// Only a disk-kind device gets an ATA object; other kinds get null without any probing.
clAta* clDisk::GetAtaInterface() { return Kind == DEVICE_KIND_DISK ? OpenAta() : nullptr; }

clAta* clDisk::OpenAta() {
  if (IsUsb()) {
    if (clAta* ata = OpenUsbAta()) return ata;
  }
  return OpenNativeAta();
}

clAta* clDisk::OpenNativeAta() {
  if (!IsNtFamily()) return nullptr;
  switch (GetBusType()) {
    case BUS_TYPE_SCSI:
    case BUS_TYPE_RAID:
    case BUS_TYPE_ISCSI:
      return OpenNtScsiAta(this);
    case BUS_TYPE_ATAPI:
    case BUS_TYPE_ATA:
    case BUS_TYPE_SATA:
      return OpenNtIdeAta(this);
    case BUS_TYPE_USB:
      return OpenUsbAta();
    default:
      return nullptr;
  }
}

clScsi* clDisk::OpenScsi() {
  // The older family reaches SCSI disks through ASPI, at the address in the
  // disk's control block.
  if (!IsNtFamily()) return CreateW98Scsi(dynamic_cast<clW98Disk*>(this));
  return clNtDisk::OpenNtScsi(GetInterfacePath());
}

clScsi* clNtDisk::OpenNtScsi(const char* interfacePath) {
  if (!interfacePath) return nullptr;
  // The unique_ptr deletes the object on the early return when the handle does not open.
  std::unique_ptr<clNtScsi> scsi(new clNtScsi(interfacePath));
  scsi->WideLayout = !HasRawSystemDriveAccess() && Is64BitProcessor();
  scsi->Open();
  if (!scsi->Handle.IsValid()) return nullptr;
  SCSI_ADDRESS_RECORD address;
  // A failed address query is not fatal: the object keeps the address fields it was built with.
  if (GetScsiAddress(scsi->Handle.Get(), &address) == 0) {
    scsi->PortNumber = address.PortNumber;
    scsi->PathId = address.PathId;
    scsi->TargetId = address.TargetId;
    scsi->Lun = address.Lun;
  }
  return scsi.release();
}

clNvme* CreateUsbNvme(clDisk* disk) {
  clScsi* scsi = disk->OpenScsi();
  if (!scsi) return nullptr;
  clNvme* nvme = ProbeUsbNvmeBridge(scsi);
  // The SCSI object is deleted only when no bridge answers; on success it is not freed here.
  if (!nvme) delete scsi;
  return nvme;
}

clNvme* CreateW10Nvme(clDisk* disk) {
  if (!IsWindows10OrLater()) return nullptr;
  // A zero-filled identify buffer; it moves into the object only after the controller identify
  // (namespace 0) succeeds, so a failure frees both.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[NVME_IDENTIFY_SIZE]());
  std::unique_ptr<clW10Nvme> nvme(new clW10Nvme(disk->GetInterfacePath()));
  if (!nvme->Identify(0, NVME_CNS_CONTROLLER, buffer.get())) return nullptr;
  nvme->IdentifyData = std::move(buffer);
  return nvme.release();
}

clNvme* CreateNvmeByBus(clDisk* disk) {
  if (!IsNtFamily()) return nullptr;
  switch (disk->GetBusType()) {
    case BUS_TYPE_USB:
      return CreateUsbNvme(disk);
    case BUS_TYPE_NVME:
      return CreateW10Nvme(disk);
    default:
      return nullptr;
  }
}

clNvme* clDisk::CreateNvme() {
  if (IsUsb()) {
    if (clNvme* nvme = CreateUsbNvme(this)) return nvme;
  }
  return CreateNvmeByBus(this);
}
