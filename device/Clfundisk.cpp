/*
 * Builds and drives clFunDisk, the view of one disk with media. CreateFunDisk copies the disk's
 * sector size, size, bus type and removable flag, opens an ATA command object or, failing that, an
 * NVMe one, settles the SSD flag and starts the SMART reader. The model text is taken from those
 * command objects, then the storage descriptor's vendor and product, then the USB product string
 * descriptor, and each ATA/NVMe text read closes the command objects. SMART values are refreshed
 * by PollSmart, which reads only once PollInterval calls have passed, and every read closes the
 * reader.
 */
#include "device/Clfundisk.h"

#include <cstring>

#include "device/Ataidentifyutil.h"
#include "device/Clntdisk.h"
#include "device/Devicedllfun.h"
#include "device/Usbtreeutil.h"
#include "foundation/Platformutil.h"
#include "foundation/Strutil.h"

namespace {

std::string TrimmedText(char* text) {
  // A null from the trim helper gives an empty string.
  const char* kept = TrimTrailingBlanksA(text);
  return kept ? std::string(kept) : std::string();
}

// Only on the NT family is the node treated as a clNtDisk; elsewhere the result is null and the
// descriptor texts are skipped.
clNtDisk* NtDiskOf(clDisk* disk) { return disk && IsNtFamily() ? static_cast<clNtDisk*>(disk) : nullptr; }

}  // namespace

// Steps run in order and stop at the first failure: device instance by device number, then hub and
// port, then the port's connection information. The hub handle is closed after use has run
// whenever it is not INVALID_HANDLE_VALUE, so use must not keep it.
bool UseDiskUsbConnection(clDisk* disk, const std::function<void(HANDLE, DWORD, const USB_CONNECTION_INFO&)>& use) {
  if (!disk) return false;
  USB_DRIVE_LOCATION location;
  InitUsbDriveLocation(&location);
  location.DevInst = GetDiskDevInstByNumber(disk->GetDeviceNumber());
  USB_CONNECTION_INFO info;
  const bool found = location.DevInst && GetHubAndPortOfDrive(&location) &&
                     GetConnectionInformation(location.HubHandle, location.Port, &info);
  if (found) use(location.HubHandle, location.Port, info);
  if (location.HubHandle != INVALID_HANDLE_VALUE) DevCloseHandle(location.HubHandle);
  return found;
}

clFunDisk::~clFunDisk() {
  // The SMART reader is released first, then the ATA and NVMe objects are closed; their
  // unique_ptrs delete them afterwards.
  Smart.reset();
  CloseInterfaces();
}

void clFunDisk::OpenInterfaces() {
  if (!Disk) return;
  Ata.reset(Disk->OpenAta());
  // NVMe is tried only when no ATA object opened, so at most one of Ata and Nvme is set.
  if (!Ata) Nvme.reset(Disk->CreateNvme());
}

void clFunDisk::CloseInterfaces() {
  if (Ata) Ata->Close();
  if (Nvme) Nvme->Close();
}

std::string clFunDisk::GetModel() {
  // Room for a 40-character model and its NUL.
  char text[41] = {};
  bool found = false;
  // ATA is used when its cached identify data can be had. An ATA object without it falls to the
  // NVMe branch, where Nvme is null because OpenInterfaces sets it only without Ata, so the result
  // is empty.
  if (Ata && GetCachedIdentify(Ata.get()))
    found = GetAtaModel(Ata.get(), text);
  else if (Nvme)
    found = GetNvmeModel(Nvme.get(), text);
  // Both transports are closed after every text read, found or not.
  CloseInterfaces();
  return found ? TrimmedText(text) : std::string();
}

std::string clFunDisk::GetSerialNumber() {
  char text[41] = {};
  bool found = false;
  if (Ata && GetCachedIdentify(Ata.get()))
    found = GetAtaSerial(Ata.get(), text);
  else if (Nvme)
    found = GetNvmeSerial(Nvme.get(), text);
  CloseInterfaces();
  return found ? TrimmedText(text) : std::string();
}

std::string clFunDisk::GetVendorProductText() {
  clNtDisk* nt = NtDiskOf(Disk);
  if (!nt) return std::string();
  std::string vendor = nt->GetVendorText();
  std::string product = nt->GetProductText();
  // Example: vendor "ACME" and product "X1" give "ACME X1"; with one empty the other is returned
  // alone, and both empty give an empty string.
  if (!vendor.empty() && !product.empty()) return vendor + " " + product;
  return vendor.empty() ? product : vendor;
}

std::string clFunDisk::GetUsbProductText() {
  if (!Disk || !Disk->IsUsb()) return std::string();
  std::string text;
  UseDiskUsbConnection(Disk, [&](HANDLE hub, DWORD port, const USB_CONNECTION_INFO& info) {
    // The product string index comes from the connection information; a failed read leaves the
    // text empty.
    if (!GetStringDescriptorText(hub, port, info.Byte(UCI_I_PRODUCT), &text)) text.clear();
  });
  return text;
}

const std::string& clFunDisk::GetModelText() {
  // Each source is asked only while the text is still empty, so a found text is never replaced.
  if (ModelText.empty()) ModelText = GetModel();
  if (ModelText.empty()) ModelText = GetVendorProductText();
  if (ModelText.empty()) ModelText = GetUsbProductText();
  return ModelText;
}

std::string clFunDisk::GetDisplayName() {
  if (Disk && !Disk->FriendlyName.empty()) return Disk->FriendlyName;
  return GetModelText();
}

bool clFunDisk::IsSsd() {
  // Bus types 12 and NVMe count as SSD without probing; otherwise the ATA identify decides, and a
  // disk with only an NVMe object counts as SSD.
  if (BusType == 12 || BusType == BUS_TYPE_NVME) return true;
  if (Ata) return IsAtaDeviceSsd(Ata.get());
  return Nvme != nullptr;
}

void clFunDisk::ResetSmartState() {
  Smart.reset();
  PollCounter = 0;
  PollInterval = FUNDISK_POLL_INTERVAL;
  Health = Temperature = SMART_UNKNOWN_VALUE;
  HealthRated = 0;
}

void clFunDisk::StartSmart() {
  // Repeated calls keep an existing reader; no reader is made without a disk.
  if (Smart || !Disk) return;
  Smart.reset(Disk->CreateSmart());
  if (Smart) ReadSmart();
}

bool clFunDisk::ReadSmart() {
  // The counter restarts even when there is no reader.
  PollCounter = 0;
  if (!Smart) return false;
  RefreshSmart(Smart.get());
  Temperature = GetSmartTemperature(Smart.get());
  Health = GetSmartHealth(Smart.get());
  // Marks whether the health value came from a reader with a health rule.
  HealthRated = Smart->HealthRule != nullptr;
  Smart->Close();
  return true;
}

bool clFunDisk::PollSmart() {
  if (!Smart) return false;
  // With the interval of 100 a read happens on every 101st call: calls 1 to 100 raise the counter
  // from 0 to 100 without reading, and the call that finds it at 100 reads and resets it.
  if (PollCounter >= PollInterval) return ReadSmart();
  ++PollCounter;
  return false;
}

void clFunDisk::DeleteSmart() { Smart.reset(); }

clFunDisk* CreateFunDisk(clDisk* disk) {
  // Null for a null disk or one without media; the view keeps the disk pointer but does not own
  // it.
  if (!disk || !disk->IsMediaPresent()) return nullptr;
  std::unique_ptr<clFunDisk> view(new clFunDisk);
  view->Disk = disk;
  disk->GetFriendlyName();
  // The device number is cut to 8 bits, so -1 becomes 255.
  view->DeviceNumber = static_cast<uint8_t>(disk->GetDeviceNumber());
  view->BytesPerSector = disk->GetBytesPerSector();
  view->SizeInBytes = disk->GetSizeInBytes();
  view->BusType = static_cast<uint8_t>(disk->GetBusType());
  view->IsRemovable = disk->IsRemovableMedia();
  // Removable media is flagged SSD and gets no command objects and no SMART reader.
  if (view->IsRemovable) {
    view->IsSsdFlag = 1;  // flash media: nothing is probed
    return view.release();
  }
  view->OpenInterfaces();
  view->IsSsdFlag = view->IsSsd();
  view->StartSmart();
  return view.release();
}

clDevice* CreateFunDiskView(clDisk* disk) { return CreateFunDisk(disk); }

// The view is assumed to be a clFunDisk.
clDisk* GetFunDiskNode(clDevice* view) { return view ? static_cast<clFunDisk*>(view)->Disk : nullptr; }

bool IsSsdModelName(const uint8_t* identify) {
  if (!identify) return false;
  char model[41];
  GetIdentifyModel(identify, model);
  // These names must start the model (position 0); the next ones may appear anywhere; all are
  // matched without case.
  for (const char* start : {"OCZ", "SPCC", "PATRIOT", "PHOTOFAST", "STT_FTM", "Super Talent"})
    if (FindNoCaseA(model, start) == 0) return true;
  for (const char* part : {"Solid", "SSD", "SiliconHardDisk"})
    if (FindNoCaseA(model, part) >= 0) return true;
  return false;
}

bool IsAtaDeviceSsd(clAta* ata) {
  if (!ata) return false;
  uint8_t identify[ATA_IDENTIFY_SIZE] = {};
  const bool read = ata->Identify(identify);
  // The ATA object is closed right after identify, before the result is checked.
  ata->Close();
  if (!read) return false;
  // Identify word n sits at bytes 2n and 2n+1, little-endian, so words 80 and 217 are read from
  // offsets 160 and 434.
  const uint16_t word80 = static_cast<uint16_t>(identify[160] | (identify[161] << 8));
  const uint16_t word217 = static_cast<uint16_t>(identify[434] | (identify[435] << 8));
  // A major version above 7 with rotation rate 1 (non-rotating media) marks an SSD; otherwise the
  // model name decides.
  if (GetAtaMajorVersion(word80) > 7 && word217 == 1) return true;
  return IsSsdModelName(identify);
}
