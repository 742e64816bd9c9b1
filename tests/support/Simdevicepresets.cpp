/*
 * Builds ready-made simulated machines in a SimDeviceWorld, and the raw device-change records that
 * tests hand to a window. BuildSimMachine always adds two internal SATA disks with volumes C: and
 * D: and a 4-port root hub, then the USB and model disks the preset switches on. It stores every
 * disk number and device node it made in a SIM_MACHINE. Each drive model is attached only after
 * its disk and volume exist, because models are reached through the disk's object.
 * AddSimTestUsbDisk builds a separate, smaller world, and the Make*Broadcast functions fill a
 * zeroed buffer in little-endian order.
 */
#include "tests/support/Simdevicepresets.h"

#include <dbt.h>
#include <cstring>

#include <memory>

#include "device/Lebytesutil.h"

// Null when the world has no disk object for number; the callers below dereference it right after
// adding that disk.
SimTarget* SimDiskTarget(SimDeviceWorld& world, int32_t number) {
  SimObject* disk = world.DiskObject(number);
  return disk ? &disk->Target : nullptr;
}

namespace {

// Precondition: number must be an existing disk, since its object is used without a null check.
// Any ATA model the disk had is replaced by a fresh one, and ssd picks Word217 1 instead of 7200.
void FitSataDrive(SimDeviceWorld& world, int32_t number, const std::string& model, const std::string& serial,
                  bool ssd) {
  SimObject* disk = world.DiskObject(number);
  disk->AtaCodes = true;
  disk->Target.Ata = std::make_shared<SimAtaDrive>();
  disk->Target.Ata->Model = model;
  disk->Target.Ata->Serial = serial;
  disk->Target.Ata->Word217 = ssd ? 1 : 7200;
}

// Each wanted disk gets its own letter and its number in m. The NVMe disk answers through an NVMe
// controller model; the RAID disk answers through miniport codes, with an ATA drive model behind
// the given SCSI port and target id.
void AddInternalModelDisks(SimDeviceWorld& world, const SIM_PRESET& preset, SIM_MACHINE* m) {
  if (preset.NvmeDisk) {
    SimDiskSpec spec;
    spec.Vendor = "NVMe";
    spec.Product = "Samsung SSD 970 EVO 1TB";
    spec.BusType = 17;
    spec.Size = 1000204886016ull;
    m->NvmeNumber = world.AddDisk(0, spec);
    world.AddVolume('N', m->NvmeNumber, DRIVE_FIXED, 1000000000000ull, 500000000000ull);
    SimObject* disk = world.DiskObject(m->NvmeNumber);
    disk->NvmeCodes = true;
    disk->Target.Nvme = std::make_shared<SimNvmeController>();
    disk->Target.Nvme->Model = "Samsung SSD 970 EVO 1TB";
    disk->Target.Nvme->Serial = "S467NX0M123456";
  }
  if (preset.RaidDisk) {
    SimDiskSpec spec;
    spec.Vendor = "Intel";
    spec.Product = "Raid 1 Volume";
    spec.BusType = 8;
    spec.Size = 2000398934016ull;
    m->RaidNumber = world.AddDisk(0, spec);
    world.AddVolume('R', m->RaidNumber, DRIVE_FIXED, 2000000000000ull, 1000000000000ull);
    SimObject* disk = world.DiskObject(m->RaidNumber);
    disk->MiniportCodes = true;
    disk->ScsiPort = 2;
    disk->ScsiTargetId = 1;
    disk->Target.Ata = std::make_shared<SimAtaDrive>();
    disk->Target.Ata->Model = "ST2000DM008-2FR102";
    disk->Target.Ata->Serial = "ZFL1RAID";
    disk->Target.Ata->Word217 = 7200;
  }
}

// Both bridged disks hang off the external hub. When the hub-disk block already made that hub it
// is reused; otherwise one is added on root port 2. This must run after that block, or the block
// would add a second hub on the same port.
void AddBridgedHubDisks(SimDeviceWorld& world, const SIM_PRESET& preset, SIM_MACHINE* m) {
  if (!preset.JmSsd && !preset.AsmNvme) return;
  if (!m->ExternalHub) m->ExternalHub = world.AddExternalHub(m->RootHub, 2, 4);
  struct Bridged {
    bool Wanted;
    int Port;
    char Letter;
    const wchar_t* Product;
    const char *Kind, *Model, *Serial;
    int32_t* Number;
  } disks[] = {
      {preset.JmSsd, 1, 'J', L"USB to SATA bridge", "jmicron", "CT500MX500SSD1", "2016E2A1B2C3", &m->JmSsdNumber},
      {preset.AsmNvme, 2, 'K', L"ASM2362 NVMe enclosure", "asmedia-nvme", "WD_BLACK SN750 500GB", "19479A800123",
       &m->AsmNvmeNumber},
  };
  // Each wanted row becomes a USB 3 disk on its hub port, with a fixed volume of 500000000000
  // bytes under its letter and a bridge model of its kind; the number reaches m through the row's
  // pointer.
  for (const Bridged& b : disks) {
    if (!b.Wanted) continue;
    SimUsbSpec usb;
    usb.Manufacturer = L"Bridge Maker";
    usb.Product = b.Product;
    usb.Version = 0x300;
    SimDiskSpec disk;
    disk.Vendor = "Bridge";
    disk.Product = "USB Device";
    *b.Number = world.AddUsbDisk(m->ExternalHub, b.Port, usb, disk);
    world.AddVolume(b.Letter, *b.Number, DRIVE_FIXED, 500000000000ull, 400000000000ull);
    FitUsbBridgeModel(*SimDiskTarget(world, *b.Number), b.Kind, b.Model, b.Serial);
  }
}

}  // namespace

SIM_MACHINE BuildSimMachine(SimDeviceWorld& world, const SIM_PRESET& preset) {
  SIM_MACHINE m;
  if (preset.Proxy) world.AddProxy();
  if (preset.Vdda) world.AddVdda();
  SimDiskSpec internal;
  internal.Product = "Samsung SSD 860 EVO 500GB";
  internal.Serial = "S3Z1NB0K123456";
  m.InternalDisk = world.AddDisk(0, internal);
  world.AddVolume('C', m.InternalDisk, DRIVE_FIXED, 499000000000ull, 120000000000ull);
  // The second disk reuses the first disk's spec, so every field not overwritten here (all but
  // product, serial and size) is the same for both.
  internal.Product = "WDC WD10EZEX-00BN5A0";
  internal.Serial = "WD-WCC3F1234567";
  internal.Size = 1000204886016ull;
  m.SecondInternalDisk = world.AddDisk(0, internal);
  world.AddVolume('D', m.SecondInternalDisk, DRIVE_FIXED, 1000202039296ull, 800000000000ull);
  FitSataDrive(world, m.InternalDisk, "Samsung SSD 860 EVO 500GB", "S3Z1NB0K123456", true);
  FitSataDrive(world, m.SecondInternalDisk, "WDC WD10EZEX-00BN5A0", "WD-WCC3F1234567", false);

  m.RootHub = world.AddHostController(4);
  if (preset.Usb3Disk) {
    SimUsbSpec usb;
    usb.Manufacturer = L"Seagate";
    usb.Product = L"Expansion HDD";
    usb.Serial = L"NAAB1234";
    usb.Version = 0x300;
    SimDiskSpec disk;
    disk.Vendor = "Seagate";
    disk.Product = "Expansion HDD";
    disk.Size = 2000398934016ull;
    m.Usb3DiskNumber = world.AddUsbDisk(m.RootHub, 1, usb, disk);
    // The parent of the disk's dev node is recorded as the USB device, separate from the disk
    // number.
    m.Usb3Device = world.DevNode(world.DevNodeOfDisk(m.Usb3DiskNumber)).Parent;
    world.AddVolume('E', m.Usb3DiskNumber, DRIVE_FIXED, 1000000000000ull, 600000000000ull);
    world.AddVolume('G', m.Usb3DiskNumber, DRIVE_FIXED, 1000000000000ull, 250000000000ull);
    FitUsbBridgeModel(*SimDiskTarget(world, m.Usb3DiskNumber), "sat", "ST2000DM001-1ER164", "Z4Z0SATA");
  }
  if (preset.HubDisk) {
    m.ExternalHub = world.AddExternalHub(m.RootHub, 2, 4);
    SimUsbSpec usb;
    usb.Manufacturer = L"Western Digital";
    usb.Product = L"My Passport 25E2";
    usb.Version = 0x200;
    SimDiskSpec disk;
    disk.Vendor = "WD";
    disk.Product = "My Passport 25E2";
    disk.Size = 1000170586112ull;
    m.HubDiskNumber = world.AddUsbDisk(m.ExternalHub, 3, usb, disk);
    m.HubDiskDevice = world.DevNode(world.DevNodeOfDisk(m.HubDiskNumber)).Parent;
    world.AddVolume('F', m.HubDiskNumber, DRIVE_FIXED, 1000169533440ull, 1000000000ull);
  }
  if (preset.FlashDrive) {
    SimUsbSpec usb;  // no strings at all
    usb.Vendor = 0x090C;
    usb.ProductId = 0x1000;
    usb.Version = 0x200;
    SimDiskSpec disk;
    disk.Vendor = "";
    disk.Product = "Flash Disk";
    disk.Removable = true;
    disk.Size = 16008609792ull;
    m.FlashNumber = world.AddUsbDisk(m.RootHub, 3, usb, disk);
    m.FlashDevice = world.DevNode(world.DevNodeOfDisk(m.FlashNumber)).Parent;
    world.AddVolume('H', m.FlashNumber, DRIVE_REMOVABLE, 16000000000ull, 15000000000ull);
    FitUsbBridgeModel(*SimDiskTarget(world, m.FlashNumber), "none", "", "");
  }
  if (preset.Cdrom) {
    SimUsbSpec usb;
    usb.Manufacturer = L"ASUS";
    usb.Product = L"SDRW-08D2S-U";
    usb.Version = 0x200;
    SimDiskSpec disk;
    disk.Vendor = "ASUS";
    disk.Product = "SDRW-08D2S-U";
    disk.Cdrom = true;
    disk.Removable = true;
    m.CdromNumber = world.AddUsbDisk(m.RootHub, 4, usb, disk);
    m.CdromDevice = world.DevNode(world.DevNodeOfDisk(m.CdromNumber, true)).Parent;
    world.AddVolume('I', m.CdromNumber, DRIVE_CDROM, 0, 0, true);
  }
  AddBridgedHubDisks(world, preset, &m);
  AddInternalModelDisks(world, preset, &m);
  return m;
}

// Pass-through and the proxy come first, then one root hub with the test disk on port 1. Each
// letter gets a fixed volume of zero size, and RealSpace is set on the entry that AddVolume has
// just created in Volumes.
SIM_TEST_USB_DISK AddSimTestUsbDisk(SimDeviceWorld& world, const wchar_t* serial, const std::vector<char>& letters) {
  SIM_TEST_USB_DISK made;
  world.PassThrough = true;
  world.AddProxy();
  made.RootHub = world.AddHostController(4);
  SimUsbSpec usb;
  usb.Manufacturer = L"Brelt Test Labs";
  usb.Product = L"Simulated USB Disk";
  usb.Serial = serial;
  SimDiskSpec disk;
  disk.Vendor = "SIM";
  disk.Product = "USB DISK";
  made.Number = world.AddUsbDisk(made.RootHub, 1, usb, disk);
  for (char letter : letters) {
    world.AddVolume(letter, made.Number, DRIVE_FIXED, 0, 0);
    world.Volumes[letter].RealSpace = true;
  }
  return made;
}

// Little-endian layout: the size 18 in bytes 0–3, the volume type at offset 4, the unit mask at 12
// and the 16-bit flags at 16; bytes 8–11 stay zero from the memset.
void MakeVolumeBroadcast(DevBroadcast* b, DWORD unitMask, uint16_t flags) {
  memset(b->Bytes, 0, sizeof b->Bytes);
  PutLe32(b->Bytes, 18);
  PutLe32(b->Bytes + 4, DBT_DEVTYP_VOLUME);
  PutLe32(b->Bytes + 12, unitMask);
  PutLe16(b->Bytes + 16, flags);
}

// Same layout with size 16: the dev node sits at offset 12, where a volume record keeps its unit
// mask.
void MakeDevNodeBroadcast(DevBroadcast* b, DWORD devNode) {
  memset(b->Bytes, 0, sizeof b->Bytes);
  PutLe32(b->Bytes, 16);
  PutLe32(b->Bytes + 4, DBT_DEVTYP_DEVNODE);
  PutLe32(b->Bytes + 12, devNode);
}

// The size counts the 28-byte header plus the name and its terminator: "abc" gives 28 + 2 * 4 = 36
// wide or 28 + 4 = 32 narrow. The terminator is never written, since the memset already zeroed it.
// Wide text zero-extends each byte, so bytes above 127 become U+0080 to U+00FF.
void MakeInterfaceBroadcast(DevBroadcast* b, const char* name, bool wide) {
  memset(b->Bytes, 0, sizeof b->Bytes);
  size_t n = strlen(name);
  size_t size = 28 + (wide ? 2 : 1) * (n + 1);
  PutLe32(b->Bytes, static_cast<uint32_t>(size));
  PutLe32(b->Bytes + 4, DBT_DEVTYP_DEVICEINTERFACE);
  for (size_t i = 0; i < n; ++i) {
    if (wide)
      PutLe16(b->Bytes + 28 + 2 * i, static_cast<uint8_t>(name[i]));
    else
      b->Bytes[28 + i] = static_cast<uint8_t>(name[i]);
  }
}
