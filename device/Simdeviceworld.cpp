#include "device/Simdeviceworld.h"

#include <cfgmgr32.h>
#include <dbt.h>
#include <cstdio>
#include <cstring>

#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Lebytesutil.h"
#include "foundation/Cfgmgr32dllfun.h"

namespace {

SimDeviceWorld* World = nullptr;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring Widen(const std::string& text) {
  std::wstring out;
  for (char c : text) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::string GuidText(const GUID& g) {
  char text[40];
  snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
           static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
           g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::vector<uint8_t> StringDescriptor(const std::wstring& text) {
  std::vector<uint8_t> d(2 + 2 * text.size());
  d[0] = static_cast<uint8_t>(d.size());
  d[1] = 3;
  for (size_t i = 0; i < text.size(); ++i) PutLe16(&d[2 + 2 * i], static_cast<uint16_t>(text[i]));
  return d;
}

std::vector<uint8_t> ConnectionRecord(int port, const SimUsbSpec& spec, uint8_t address, bool isHub) {
  uint16_t bulk = spec.Version >= 0x300 ? 1024 : spec.Version >= 0x200 ? 512 : 64;
  int pipes = isHub ? 1 : 2;
  std::vector<uint8_t> r(35 + 11 * pipes, 0);
  PutLe32(&r[0], static_cast<uint32_t>(port));
  r[4] = 18;  // device descriptor
  r[5] = 1;
  PutLe16(&r[6], spec.Version >= 0x300 ? 0x0320 : 0x0200);
  r[11] = spec.Version >= 0x300 ? 9 : 64;
  PutLe16(&r[12], spec.Vendor);
  PutLe16(&r[14], spec.ProductId);
  r[18] = spec.Manufacturer.empty() ? 0 : 1;
  r[19] = spec.Product.empty() ? 0 : 2;
  r[20] = spec.Serial.empty() ? 0 : 3;
  r[21] = 1;
  r[22] = 1;                              // current configuration
  r[23] = spec.Version == 0x100 ? 1 : 0;  // low speed
  r[24] = isHub ? 1 : 0;
  PutLe16(&r[25], address);
  PutLe32(&r[27], static_cast<uint32_t>(pipes));
  PutLe32(&r[31], 1);  // DeviceConnected
  for (int i = 0; i < pipes; ++i) {
    uint8_t* p = &r[35 + 11 * i];
    p[0] = 7;
    p[1] = 5;
    p[2] = static_cast<uint8_t>(isHub ? 0x81 : (i == 0 ? 0x81 : 0x02));
    p[3] = isHub ? 3 : 2;  // interrupt for hubs, bulk otherwise
    PutLe16(p + 4, isHub ? 2 : bulk);
  }
  return r;
}

std::vector<uint8_t> DescriptorBytes(const SimDiskSpec& spec) {
  std::vector<uint8_t> d(40, 0);
  auto addText = [&d](uint32_t field, const std::string& text) {
    if (text.empty()) return;
    PutLe32(&d[field], static_cast<uint32_t>(d.size()));
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
  };
  addText(12, spec.Vendor);
  addText(16, spec.Product);
  addText(20, spec.Revision);
  addText(24, spec.Serial);
  PutLe32(&d[0], 40);
  PutLe32(&d[4], static_cast<uint32_t>(d.size()));
  d[8] = spec.Cdrom ? 5 : 0;
  d[10] = spec.Removable ? 1 : 0;
  PutLe32(&d[28], spec.BusType);
  return d;
}

// ---- trampolines of the seam ----

std::wstring WidenPath(LPCSTR name) { return name ? Widen(name) : std::wstring(); }

HANDLE WINAPI SimCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                             DWORD flags, HANDLE tmpl) {
  HANDLE h = World->Open(WidenPath(name), access);
  if (h == nullptr && World->PassThrough)
    return GetSystemDeviceApiTable()->CreateFileA(name, access, share, sa, disposition, flags, tmpl);
  return h ? h : INVALID_HANDLE_VALUE;
}

HANDLE WINAPI SimCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                             DWORD flags, HANDLE tmpl) {
  HANDLE h = World->Open(name ? name : L"", access);
  if (h == nullptr && World->PassThrough)
    return GetSystemDeviceApiTable()->CreateFileW(name, access, share, sa, disposition, flags, tmpl);
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL WINAPI SimCloseHandle(HANDLE h) { return World->Close(h); }

BOOL WINAPI SimDeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                               LPDWORD returned, LPOVERLAPPED overlapped) {
  if (World->PassThrough && !World->OwnsHandle(h))
    return GetSystemDeviceApiTable()->DeviceIoControl(h, code, in, inSize, out, outSize, returned, overlapped);
  return World->Control(h, code, in, inSize, out, outSize, returned);
}

HDEVINFO WINAPI SimGetClassDevsW(const GUID* guid, PCWSTR, HWND, DWORD flags) {
  return World->GetClassDevs(guid, flags);
}
BOOL WINAPI SimEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
  return World->EnumDeviceInfo(set, index, data);
}
BOOL WINAPI SimEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* guid, DWORD index,
                                    PSP_DEVICE_INTERFACE_DATA data) {
  return World->EnumInterfaces(set, device, guid, index, data);
}
BOOL WINAPI SimGetInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                   PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required,
                                   PSP_DEVINFO_DATA) {
  return World->InterfaceDetail(set, data, detail, size, required);
}
BOOL WINAPI SimDestroyDeviceInfoList(HDEVINFO set) { return World->DestroySet(set); }
HDEVNOTIFY WINAPI SimRegisterDeviceNotificationW(HANDLE, LPVOID filter, DWORD) {
  return World->RegisterNotification(filter);
}
BOOL WINAPI SimUnregisterDeviceNotification(HDEVNOTIFY h) { return World->UnregisterNotification(h); }
DWORD WINAPI SimGetLogicalDrives() { return World->LogicalDrives(); }
UINT WINAPI SimGetDriveTypeA(LPCSTR root) {
  std::wstring wide = WidenPath(root);
  return World->DriveType(root ? static_cast<wchar_t>(root[0]) : 0, wide.c_str());
}
UINT WINAPI SimGetDriveTypeW(LPCWSTR root) { return World->DriveType(root ? root[0] : 0, root); }
BOOL WINAPI SimGetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                                   PULARGE_INTEGER totalFree) {
  return World->FreeSpace(root, callerFree, total, totalFree);
}
UINT WINAPI SimSetErrorMode(UINT mode) {
  UINT old = World->ErrorMode;
  World->ErrorMode = mode;
  return old;
}
BOOL SimReadSystemMemory(DWORD address, void* out, DWORD size) { return World->ReadMemory(address, out, size); }

const DEVICE_API_TABLE SimTable = {
    SimCreateFileA,
    SimCreateFileW,
    SimCloseHandle,
    SimDeviceIoControl,
    SimGetClassDevsW,
    SimEnumDeviceInfo,
    SimEnumDeviceInterfaces,
    SimGetInterfaceDetailA,
    SimDestroyDeviceInfoList,
    SimRegisterDeviceNotificationW,
    SimUnregisterDeviceNotification,
    SimGetLogicalDrives,
    SimGetDriveTypeA,
    SimGetDriveTypeW,
    SimGetDiskFreeSpaceExW,
    SimSetErrorMode,
    SimReadSystemMemory,
};

CONFIGRET WINAPI SimCmStatus(PULONG status, PULONG problem, DEVINST node, ULONG) {
  return World->CmStatus(status, problem, node);
}
CONFIGRET WINAPI SimCmChild(PDEVINST out, DEVINST node, ULONG) {
  return World->CmChild(reinterpret_cast<DWORD*>(out), node);
}
CONFIGRET WINAPI SimCmSibling(PDEVINST out, DEVINST node, ULONG) {
  return World->CmSibling(reinterpret_cast<DWORD*>(out), node);
}
CONFIGRET WINAPI SimCmParent(PDEVINST out, DEVINST node, ULONG) {
  return World->CmParent(reinterpret_cast<DWORD*>(out), node);
}
CONFIGRET WINAPI SimCmPropertyA(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size, ULONG) {
  return World->CmProperty(node, property, type, buffer, size, false);
}
CONFIGRET WINAPI SimCmPropertyW(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size, ULONG) {
  return World->CmProperty(node, property, type, buffer, size, true);
}

}  // namespace

SimDeviceWorld::SimDeviceWorld() = default;

SimDeviceWorld::~SimDeviceWorld() {
  if (Installed) Uninstall();
}

SimDeviceWorld* SimDeviceWorld::Current() { return World; }

void SimDeviceWorld::Install() {
  World = this;
  Installed = true;
  SetDeviceApiTable(&SimTable);
  CFGMGR32_API_TABLE* cm = InstallEmptyCfgMgr32ApiTableForTest();
  if (cm) {
    cm->pCM_Get_DevNode_Status = SimCmStatus;
    cm->pCM_Get_Child = SimCmChild;
    cm->pCM_Get_Sibling = SimCmSibling;
    cm->pCM_Get_Parent = SimCmParent;
    cm->pCM_Get_DevNode_Registry_PropertyA = SimCmPropertyA;
    cm->pCM_Get_DevNode_Registry_PropertyW = SimCmPropertyW;
  }
}

void SimDeviceWorld::Uninstall() {
  if (World == this) {
    SetDeviceApiTable(nullptr);
    ResetCfgMgr32ApiTableForTest();
    World = nullptr;
  }
  Installed = false;
}

// ---- building ----

DWORD SimDeviceWorld::AddDevNode(DWORD parent, const std::string& desc, const std::wstring& driverKey) {
  SimDevNode node;
  node.Parent = parent;
  node.DeviceDesc = desc;
  node.FriendlyName = desc;
  node.DriverKey = driverKey;
  DevNodes.push_back(node);
  return static_cast<DWORD>(DevNodes.size());
}

void SimDeviceWorld::AddInterface(const GUID& guid, DWORD node, const std::string& path) {
  Interfaces.push_back(SimInterface{guid, node, path});
}

void SimDeviceWorld::AddSetupClassMember(const GUID& guid, DWORD node) { SetupClass.emplace_back(guid, node); }

int SimDeviceWorld::AddObject(SimObjectKind kind, const std::string& name) {
  SimObject o;
  o.Kind = kind;
  o.Name = name;
  Objects.push_back(o);
  return static_cast<int>(Objects.size()) - 1;
}

int SimDeviceWorld::FindObject(const std::string& name) const {
  for (size_t i = 0; i < Objects.size(); ++i)
    if (_stricmp(Objects[i].Name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

DWORD SimDeviceWorld::AddHostController(int ports) {
  int n = NextHostController++;
  char name[160];
  snprintf(name, sizeof name, "PCI#VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10#3&11583659&0&%02X#", 0xA0 + n);
  DWORD hc = AddDevNode(0, "USB xHCI Compliant Host Controller",
                        L"{36fc9e60-c465-11cf-8056-444553540000}\\000" + std::to_wstring(n));
  std::string hcPath = std::string(name) + GuidText(GUID_USB_HOST_CONTROLLER_INTERFACE);
  AddInterface(GUID_USB_HOST_CONTROLLER_INTERFACE, hc, "\\\\?\\" + Upper(hcPath));
  AddSetupClassMember(GUID_USB_SETUP_CLASS, hc);
  int hcObject = AddObject(SimObjectKind::HostController, Upper(hcPath));
  Objects[static_cast<size_t>(hcObject)].AdminOnly = true;

  char hubId[80];
  snprintf(hubId, sizeof hubId, "USB#ROOT_HUB30#4&2B8B4C3A&0&%d#", n);
  std::string hubPath = std::string(hubId) + GuidText(GUID_USB_HUB_INTERFACE);
  DWORD root =
      AddDevNode(hc, "USB Root Hub (USB 3.0)", L"{36fc9e60-c465-11cf-8056-444553540000}\\01" + std::to_wstring(n));
  AddInterface(GUID_USB_HUB_INTERFACE, root, "\\\\?\\" + Upper(hubPath));
  AddSetupClassMember(GUID_USB_SETUP_CLASS, root);
  int hubObject = AddObject(SimObjectKind::Hub, Upper(hubPath));
  Objects[static_cast<size_t>(hubObject)].AdminOnly = true;
  Objects[static_cast<size_t>(hubObject)].Ports.resize(static_cast<size_t>(ports));
  Objects[static_cast<size_t>(hcObject)].RootHubName = Widen(Upper(hubPath));
  HubObjects[root] = hubObject;
  return root;
}

DWORD SimDeviceWorld::AddUsbDevice(DWORD hub, int port, const SimUsbSpec& spec) {
  int serial = NextUsbSerial++;
  wchar_t key[64];
  swprintf(key, 64, L"{36fc9e60-c465-11cf-8056-444553540000}\\%04d", 100 + serial);
  DWORD node = AddDevNode(hub, "USB Mass Storage Device", key);
  char id[120];
  snprintf(id, sizeof id, "USB#VID_%04X&PID_%04X#SIM%06d#", spec.Vendor, spec.ProductId, serial);
  AddInterface(GUID_USB_DEVICE_INTERFACE, node, "\\\\?\\" + std::string(id) + GuidText(GUID_USB_DEVICE_INTERFACE));
  AddSetupClassMember(GUID_USB_SETUP_CLASS, node);
  auto it = HubObjects.find(hub);
  if (it != HubObjects.end() && port >= 1 &&
      static_cast<size_t>(port) <= Objects[static_cast<size_t>(it->second)].Ports.size()) {
    SimPort& p = Objects[static_cast<size_t>(it->second)].Ports[static_cast<size_t>(port - 1)];
    p.DriverKey = key;
    p.Connection = ConnectionRecord(port, spec, static_cast<uint8_t>(serial + 1), false);
    p.Strings[0] = {4, 3, 0x09, 0x04};
    if (!spec.Manufacturer.empty()) p.Strings[1] = StringDescriptor(spec.Manufacturer);
    if (!spec.Product.empty()) p.Strings[2] = StringDescriptor(spec.Product);
    if (!spec.Serial.empty()) p.Strings[3] = StringDescriptor(spec.Serial);
  }
  return node;
}

DWORD SimDeviceWorld::AddExternalHub(DWORD hub, int port, int ports) {
  SimUsbSpec spec;
  spec.Vendor = 0x05E3;
  spec.ProductId = 0x0610;
  spec.Version = 0x200;
  DWORD node = AddUsbDevice(hub, port, spec);
  DevNodes[node - 1].DeviceDesc = "Generic USB Hub";
  auto it = HubObjects.find(hub);
  if (it != HubObjects.end()) {
    SimPort& p = Objects[static_cast<size_t>(it->second)].Ports[static_cast<size_t>(port - 1)];
    p.Connection = ConnectionRecord(port, spec, 9, true);
  }
  // The USB device node is the hub: it carries the hub interface too.
  char id[80];
  snprintf(id, sizeof id, "USB#VID_05E3&PID_0610#HUB%06lu#", static_cast<unsigned long>(node));
  std::string path = std::string(id) + GuidText(GUID_USB_HUB_INTERFACE);
  AddInterface(GUID_USB_HUB_INTERFACE, node, "\\\\?\\" + Upper(path));
  int hubObject = AddObject(SimObjectKind::Hub, Upper(path));
  Objects[static_cast<size_t>(hubObject)].AdminOnly = true;
  Objects[static_cast<size_t>(hubObject)].Ports.resize(static_cast<size_t>(ports));
  HubObjects[node] = hubObject;
  return node;
}

int32_t SimDeviceWorld::AddDisk(DWORD parent, const SimDiskSpec& spec) {
  int32_t number = spec.Cdrom ? NextCdromNumber++ : NextDiskNumber++;
  const GUID& guid = spec.Cdrom ? GUID_CDROM_INTERFACE : GUID_DISK_INTERFACE;
  std::string friendly = spec.Vendor.empty() ? spec.Product : spec.Vendor + " " + spec.Product;
  DWORD node = AddDevNode(parent, friendly);
  char id[160];
  snprintf(id, sizeof id, "%s#%s&VEN_%s&PROD_%s#%d&%08X&0&000000#", spec.Cdrom ? "SCSI" : "SCSI",
           spec.Cdrom ? "CDROM" : "DISK", spec.Vendor.empty() ? "SIM" : spec.Vendor.c_str(), spec.Product.c_str(),
           5 + number, 0x1A2B3C00u + static_cast<unsigned>(node));
  std::string path = Upper(std::string(id) + GuidText(guid));
  for (char& c : path)
    if (c == ' ') c = '_';
  AddInterface(guid, node, "\\\\?\\" + path);
  int object = AddObject(SimObjectKind::Disk, path);
  SimObject& o = Objects[static_cast<size_t>(object)];
  o.AdminOnly = true;
  o.Descriptor = DescriptorBytes(spec);
  o.DeviceType = spec.Cdrom ? 2 : 7;
  o.DeviceNumber = number;
  o.MediaPresent = spec.MediaPresent;
  o.BytesPerSector = spec.Cdrom ? 2048 : 512;
  o.Length = spec.Size;
  o.Target.Inquiry = MakeInquiryData(spec.Vendor, spec.Product);
  if (spec.Cdrom) {
    CdromNodes[number] = node;
    CdromObjects[number] = object;
  } else {
    DiskNodes[number] = node;
    DiskObjects[number] = object;
  }
  return number;
}

int32_t SimDeviceWorld::AddUsbDisk(DWORD hub, int port, const SimUsbSpec& usb, SimDiskSpec disk) {
  // The disk's node (USBSTOR or UAS) sits right below the USB device.
  DWORD device = AddUsbDevice(hub, port, usb);
  disk.BusType = 7;
  return AddDisk(device, disk);
}

void SimDeviceWorld::AddVolume(char letter, int32_t number, UINT driveType, uint64_t total, uint64_t free, bool cdrom) {
  SimVolume v;
  v.DriveType = driveType;
  v.Total = total;
  v.Free = free;
  auto& objects = cdrom ? CdromObjects : DiskObjects;
  auto it = objects.find(number);
  if (it != objects.end()) {
    std::string name = std::string(1, letter) + ":";
    int object = AddObject(SimObjectKind::Volume, name);
    SimObject& o = Objects[static_cast<size_t>(object)];
    o.AdminOnly = true;
    o.Disk = it->second;
    o.PartitionNumber = 1;
    for (const auto& kv : Volumes)
      if (kv.second.Object >= 0 && Objects[static_cast<size_t>(kv.second.Object)].Disk == it->second)
        ++o.PartitionNumber;
    v.Object = object;
    std::string path = Objects[static_cast<size_t>(it->second)].Name;
    if (!VddaLetters.count(path)) VddaLetters[path] = letter;
  }
  Volumes[letter] = v;
}

void SimDeviceWorld::PutMemory(DWORD address, const std::vector<uint8_t>& bytes) { Memory[address] = bytes; }

DWORD SimDeviceWorld::DevNodeOfDisk(int32_t number, bool cdrom) const {
  const auto& nodes = cdrom ? CdromNodes : DiskNodes;
  auto it = nodes.find(number);
  return it == nodes.end() ? 0 : it->second;
}

int SimDeviceWorld::HubObjectOf(DWORD hubNode) const {
  auto it = HubObjects.find(hubNode);
  return it == HubObjects.end() ? -1 : it->second;
}

SimObject* SimDeviceWorld::DiskObject(int32_t number) {
  auto it = DiskObjects.find(number);
  return it == DiskObjects.end() ? nullptr : &Objects[static_cast<size_t>(it->second)];
}

std::string SimDeviceWorld::DiskInterfacePath(int32_t number) const {
  auto it = DiskObjects.find(number);
  return it == DiskObjects.end() ? std::string() : Objects[static_cast<size_t>(it->second)].Name;
}

void SimDeviceWorld::FailCode(const std::string& device, DWORD code, DWORD error) {
  Faults.push_back(SimFault{device, code, error, 0});
}

void SimDeviceWorld::ShortReply(const std::string& device, DWORD code, DWORD maxBytes) {
  Faults.push_back(SimFault{device, code, 0, maxBytes});
}

void SimDeviceWorld::FailLargeRequests(const std::string& device, DWORD code, DWORD minOutSize, DWORD error) {
  Faults.push_back(SimFault{device, code, error, 0, minOutSize});
}

std::vector<SimCall> SimDeviceWorld::CallsWithCode(DWORD code) const {
  std::vector<SimCall> out;
  for (const SimCall& c : Calls)
    if (c.Code == code) out.push_back(c);
  return out;
}

// ---- opens and handles ----

HANDLE SimDeviceWorld::Open(const std::wstring& path, DWORD access) {
  std::string name = Narrow(path);
  Opens.push_back(name);
  if (name.size() < 5 || name.compare(0, 4, "\\\\.\\") != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  int object = FindObject(name.substr(4));
  if (object < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  const SimObject& o = Objects[static_cast<size_t>(object)];
  (void)access;
  // A user may open only the proxy and VEXOVDDA here, for reading or writing.
  if (o.AdminOnly && !Admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = reinterpret_cast<HANDLE>(NextHandle);
  NextHandle += 4;
  Handles[h] = SimHandle{object, -1};
  return h;
}

BOOL SimDeviceWorld::Close(HANDLE h) {
  auto it = Handles.find(h);
  if (it == Handles.end()) {
    if (PassThrough) return GetSystemDeviceApiTable()->CloseHandle(h);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Handles.erase(it);
  return TRUE;
}

bool SimDeviceWorld::Faulted(const std::string& device, DWORD code, DWORD outSize, DWORD* error,
                             DWORD* maxReply) const {
  for (const SimFault& f : Faults) {
    if (f.Code != code || (!f.Device.empty() && _stricmp(f.Device.c_str(), device.c_str()) != 0)) continue;
    if (outSize < f.MinOutSize) continue;
    *error = f.Error;
    *maxReply = f.MaxReply;
    return true;
  }
  return false;
}

BOOL SimDeviceWorld::Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                             DWORD* returned) {
  auto it = Handles.find(h);
  if (it == Handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (returned) *returned = 0;
  SimHandle& handle = it->second;
  SimObject* target = &Objects[static_cast<size_t>(handle.Object)];
  std::string device = target->Name;
  CurrentViaProxy = target->Kind == SimObjectKind::Proxy && handle.Bound >= 0;
  if (CurrentViaProxy) {
    target = &Objects[static_cast<size_t>(handle.Bound)];
    device = "VEXOURPX>" + target->Name;
  }
  const uint8_t* input = static_cast<const uint8_t*>(in);
  SimCall call{device, code, std::vector<uint8_t>(input, input ? input + inSize : input), outSize, false};
  DWORD error = 0, maxReply = 0;
  std::vector<uint8_t> reply;
  BOOL ok;
  if (Faulted(target->Name, code, outSize, &error, &maxReply) && error) {
    SetLastError(error);
    Calls.push_back(call);
    return FALSE;
  }
  if (target->Kind == SimObjectKind::Proxy && code == 0x222040) {
    // Binding: the UTF-16 text "\DosDevices\NAME" with its NUL unit.
    std::wstring text;
    for (DWORD i = 0; input && i + 1 < inSize; i += 2) {
      wchar_t unit = static_cast<wchar_t>(GetLe16(input + i));
      if (!unit) break;
      text += unit;
    }
    const std::wstring prefix = L"\\DosDevices\\";
    int object = -1;
    if (handle.Bound < 0 && text.compare(0, prefix.size(), prefix) == 0 && inSize == 2 * text.size() + 2)
      object = FindObject(Narrow(text.substr(prefix.size())));
    ok = object >= 0 && Objects[static_cast<size_t>(object)].Kind != SimObjectKind::Proxy;
    if (ok)
      handle.Bound = object;
    else
      SetLastError(ERROR_FILE_NOT_FOUND);
  } else {
    CurrentOutSize = out ? outSize : 0;
    ok = Answer(*target, code, input, inSize, &reply);
  }
  if (ok || !reply.empty()) {
    // A failing request may still hand back part of its answer (ERROR_MORE_DATA).
    DWORD answerError = GetLastError();
    DWORD n = static_cast<DWORD>(reply.size());
    if (maxReply && n > maxReply) n = maxReply;
    if (n > outSize) {
      // Hub name records and descriptors report what fits; the rest is left out.
      n = outSize;
    }
    if (n && out) memcpy(out, reply.data(), n);
    if (returned) *returned = n;
    if (!ok) SetLastError(answerError);
  }
  call.Ok = ok != FALSE;
  Calls.push_back(call);
  return ok;
}

BOOL SimDeviceWorld::Answer(SimObject& o, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply) {
  switch (o.Kind) {
    case SimObjectKind::Disk:
    case SimObjectKind::Volume:
      return AnswerStorage(o, code, in, inSize, reply);
    case SimObjectKind::HostController:
      if (code == 0x220408) {
        std::vector<uint8_t> r(4 + 2 * (o.RootHubName.size() + 1), 0);
        PutLe32(r.data(), static_cast<uint32_t>(r.size()));
        for (size_t i = 0; i < o.RootHubName.size(); ++i)
          PutLe16(&r[4 + 2 * i], static_cast<uint16_t>(o.RootHubName[i]));
        *reply = r;
        return TRUE;
      }
      break;
    case SimObjectKind::Hub:
      return AnswerHub(o, code, in, inSize, reply);
    case SimObjectKind::Vdda:
      if (code == 0x740D4) return AnswerVdda(in, inSize, reply);
      break;
    case SimObjectKind::VexoDisk:
      return AnswerVexoDisk(code, in, inSize, reply);
    default:
      break;
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL SimDeviceWorld::AnswerStorage(SimObject& o, DWORD code, const uint8_t* in, DWORD inSize,
                                   std::vector<uint8_t>* reply) {
  SimObject& disk = o.Disk >= 0 ? Objects[static_cast<size_t>(o.Disk)] : o;
  switch (code) {
    case 0x2D1400:  // storage property query: device property, standard query only
      if (o.Disk < 0 && in && inSize >= 8 && GetLe32(in) == 49) return AnswerCommand(o, code, in, inSize, reply);
      if (!in || inSize < 8 || GetLe32(in) != 0 || GetLe32(in + 4) != 0) break;
      *reply = disk.Descriptor;
      return TRUE;
    case 0x2D1080: {
      reply->assign(12, 0);
      PutLe32(&(*reply)[0], disk.DeviceType);
      PutLe32(&(*reply)[4], static_cast<uint32_t>(disk.DeviceNumber));
      PutLe32(&(*reply)[8], o.Disk >= 0 ? o.PartitionNumber : 0);
      return TRUE;
    }
    case 0x70000: {
      if (!disk.MediaPresent) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
      }
      reply->assign(24, 0);
      uint64_t cylinders = disk.Length / (255ull * 63 * disk.BytesPerSector);
      PutLe64(&(*reply)[0], cylinders);
      PutLe32(&(*reply)[8], 12);  // fixed media
      PutLe32(&(*reply)[12], 255);
      PutLe32(&(*reply)[16], 63);
      PutLe32(&(*reply)[20], disk.BytesPerSector);
      return TRUE;
    }
    case 0x7405C:
      if (!disk.MediaPresent) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
      }
      reply->assign(8, 0);
      PutLe64(reply->data(), disk.Length);
      return TRUE;
    case 0x560000: {
      if (o.Disk < 0) break;
      std::vector<int32_t> disks = o.CustomExtents ? o.ExtentDisks : std::vector<int32_t>{disk.DeviceNumber};
      reply->assign(8 + 24 * disks.size(), 0);
      PutLe32(&(*reply)[0], static_cast<uint32_t>(disks.size()));
      for (size_t i = 0; i < disks.size(); ++i) {
        PutLe32(&(*reply)[8 + 24 * i], static_cast<uint32_t>(disks[i]));
        PutLe64(&(*reply)[24 + 24 * i], disk.Length);
      }
      if (reply->size() > CurrentOutSize && CurrentOutSize >= 32) {
        // Too small for every extent: the count and the first extent, and ERROR_MORE_DATA.
        reply->resize(32);
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
      }
      return TRUE;
    }
    default:
      if (o.Disk < 0) return AnswerCommand(o, code, in, inSize, reply);
      break;
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL SimDeviceWorld::AnswerHub(SimObject& o, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply) {
  if (code == 0x220408) {  // node information
    reply->assign(76, 0);
    (*reply)[4] = 9;
    (*reply)[5] = o.HubDescriptorType;
    (*reply)[6] = static_cast<uint8_t>(o.Ports.size());
    return TRUE;
  }
  if (!in || inSize < 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint32_t port = GetLe32(in);
  if (port < 1 || port > o.Ports.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SimPort& p = o.Ports[port - 1];
  if (code == 0x22040C) {
    if (p.Connection.empty()) {
      reply->assign(35, 0);
      PutLe32(reply->data(), port);
      return TRUE;  // no device connected
    }
    *reply = p.Connection;
    return TRUE;
  }
  if (code == 0x220420) {
    if (p.DriverKey.empty()) {
      SetLastError(ERROR_DEV_NOT_EXIST);
      return FALSE;
    }
    std::vector<uint8_t> r(8 + 2 * (p.DriverKey.size() + 1), 0);
    PutLe32(&r[0], port);
    PutLe32(&r[4], static_cast<uint32_t>(r.size()));
    for (size_t i = 0; i < p.DriverKey.size(); ++i) PutLe16(&r[8 + 2 * i], static_cast<uint16_t>(p.DriverKey[i]));
    *reply = r;
    return TRUE;
  }
  if (code == 0x220410) {
    if (inSize < 12 || in[4] != 0x80 || in[5] != 6 || in[7] != 3) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    uint8_t index = in[6];
    auto s = p.Strings.find(index);
    if (s == p.Strings.end() || p.Connection.empty()) {
      SetLastError(ERROR_GEN_FAILURE);  // the device stalls the request
      return FALSE;
    }
    uint16_t wLength = GetLe16(in + 10);
    reply->assign(in, in + 12);
    size_t n = s->second.size() < wLength ? s->second.size() : wLength;
    reply->insert(reply->end(), s->second.begin(), s->second.begin() + static_cast<long>(n));
    return TRUE;
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL SimDeviceWorld::AnswerVdda(const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply) {
  if (!in || inSize < 33 || memcmp(in, "VEXOVDDA", 8) != 0 || GetLe32(in + 14) != inSize - 14 ||
      GetLe32(in + 18) != 17) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring name;
  for (DWORD i = 31; i + 1 < inSize; i += 2) {
    wchar_t unit = static_cast<wchar_t>(GetLe16(in + i));
    if (!unit) break;
    name += unit;
  }
  reply->assign(in, in + inSize);
  auto it = VddaLetters.find(Upper(Narrow(name)));
  (*reply)[30] = it == VddaLetters.end() ? 0 : static_cast<uint8_t>(it->second);
  return TRUE;
}

BOOL SimDeviceWorld::AnswerVexoDisk(DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply) {
  if (code == 0x222000 && CurrentOutSize > 0) {
    size_t count = VexoDiskDcbs.size();
    DWORD needed = static_cast<DWORD>(1 + 4 * count);
    reply->assign(CurrentOutSize < needed ? 1 : needed, 0);
    (*reply)[0] = static_cast<uint8_t>(count);
    if (CurrentOutSize >= needed)
      for (size_t i = 0; i < count; ++i) PutLe32(&(*reply)[1 + 4 * i], VexoDiskDcbs[i]);
    return TRUE;
  }
  if (code == 0x222004 && in && inSize >= 1 && CurrentOutSize >= 20) {
    auto it = BiosSectors.find(in[0]);
    if (it == BiosSectors.end()) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    reply->assign(20, 0);
    PutLe64(reply->data(), it->second);
    return TRUE;
  }
  SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

// ---- SetupDi ----

HDEVINFO SimDeviceWorld::GetClassDevs(const GUID* guid, DWORD flags) {
  if (!guid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<SimSet>();
  set->Class = *guid;
  set->Interfaces = (flags & DIGCF_DEVICEINTERFACE) != 0;
  if (set->Interfaces) {
    for (const SimInterface& i : Interfaces)
      if (IsEqualGUID(i.Class, *guid)) set->Members.push_back(i.DevNode);
  } else {
    for (const auto& m : SetupClass)
      if (IsEqualGUID(m.first, *guid)) set->Members.push_back(m.second);
  }
  HDEVINFO h = reinterpret_cast<HDEVINFO>(NextHandle);
  NextHandle += 4;
  Sets[h] = std::move(set);
  return h;
}

BOOL SimDeviceWorld::EnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
  auto it = Sets.find(set);
  if (it == Sets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (index >= it->second->Members.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->DevInst = it->second->Members[index];
  data->ClassGuid = it->second->Class;
  data->Reserved = index;
  return TRUE;
}

BOOL SimDeviceWorld::EnumInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* guid, DWORD index,
                                    SP_DEVICE_INTERFACE_DATA* data) {
  auto it = Sets.find(set);
  if (it == Sets.end() || !guid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (!it->second->Interfaces) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  DWORD seen = 0;
  for (size_t i = 0; i < Interfaces.size(); ++i) {
    const SimInterface& f = Interfaces[i];
    if (!IsEqualGUID(f.Class, *guid) || !IsEqualGUID(f.Class, it->second->Class)) continue;
    if (device && f.DevNode != device->DevInst) continue;
    if (seen++ != index) continue;
    data->InterfaceClassGuid = f.Class;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = i + 1;
    return TRUE;
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}

BOOL SimDeviceWorld::InterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                     SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required) {
  if (!Sets.count(set) || !data || data->Reserved == 0 || data->Reserved > Interfaces.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& path = Interfaces[data->Reserved - 1].Path;
  DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
  if (required) *required = needed;
  if (!detail || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL SimDeviceWorld::DestroySet(HDEVINFO set) {
  if (!Sets.erase(set)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HDEVNOTIFY SimDeviceWorld::RegisterNotification(void* filter) {
  auto* f = static_cast<const uint8_t*>(filter);
  if (!f || GetLe32(f) != 32 || GetLe32(f + 4) != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GUID guid;
  memcpy(&guid, f + 12, sizeof guid);
  HDEVNOTIFY h = reinterpret_cast<HDEVNOTIFY>(NextHandle);
  NextHandle += 4;
  Notifications[h] = guid;
  Registered.push_back(guid);
  return h;
}

BOOL SimDeviceWorld::UnregisterNotification(HDEVNOTIFY h) {
  auto it = Notifications.find(h);
  if (it == Notifications.end()) return FALSE;
  for (auto r = Registered.begin(); r != Registered.end(); ++r)
    if (IsEqualGUID(*r, it->second)) {
      Registered.erase(r);
      break;
    }
  Notifications.erase(it);
  return TRUE;
}

// ---- drives ----

DWORD SimDeviceWorld::LogicalDrives() {
  DWORD mask = PassThrough ? GetSystemDeviceApiTable()->GetLogicalDrives() : 0;
  for (const auto& v : Volumes)
    if (v.first >= 'A' && v.first <= 'Z') mask |= 1u << (v.first - 'A');
  return mask;
}

UINT SimDeviceWorld::DriveType(wchar_t letter, const wchar_t* root) {
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
  auto it = Volumes.find(static_cast<char>(letter));
  if (it != Volumes.end()) return it->second.DriveType;
  if (PassThrough) return GetSystemDeviceApiTable()->GetDriveTypeW(root);
  return DRIVE_NO_ROOT_DIR;
}

BOOL SimDeviceWorld::FreeSpace(const wchar_t* root, ULARGE_INTEGER* callerFree, ULARGE_INTEGER* total,
                               ULARGE_INTEGER* totalFree) {
  wchar_t letter = root ? root[0] : 0;
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
  auto it = Volumes.find(static_cast<char>(letter));
  if (it == Volumes.end() || it->second.RealSpace) {
    if (PassThrough) return GetSystemDeviceApiTable()->GetDiskFreeSpaceExW(root, callerFree, total, totalFree);
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (it->second.SpaceFails) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (callerFree) callerFree->QuadPart = it->second.Free;
  if (total) total->QuadPart = it->second.Total;
  if (totalFree) totalFree->QuadPart = it->second.Free;
  return TRUE;
}

BOOL SimDeviceWorld::ReadMemory(DWORD address, void* out, DWORD size) {
  for (const auto& region : Memory) {
    if (address < region.first) continue;
    uint64_t offset = address - region.first;
    if (offset + size > region.second.size()) continue;
    memcpy(out, region.second.data() + offset, size);
    return TRUE;
  }
  return FALSE;
}

// ---- Configuration Manager ----

CONFIGRET SimDeviceWorld::CmParent(DWORD* out, DWORD node) {
  if (!out || node == 0 || node > DevNodes.size() || DevNodes[node - 1].Parent == 0) return CR_NO_SUCH_DEVNODE;
  *out = DevNodes[node - 1].Parent;
  return CR_SUCCESS;
}

CONFIGRET SimDeviceWorld::CmChild(DWORD* out, DWORD node) {
  if (!out) return CR_INVALID_POINTER;
  for (size_t i = 0; i < DevNodes.size(); ++i)
    if (DevNodes[i].Parent == node && node != 0) {
      *out = static_cast<DWORD>(i + 1);
      return CR_SUCCESS;
    }
  return CR_NO_SUCH_DEVNODE;
}

CONFIGRET SimDeviceWorld::CmSibling(DWORD* out, DWORD node) {
  if (!out || node == 0 || node > DevNodes.size()) return CR_NO_SUCH_DEVNODE;
  DWORD parent = DevNodes[node - 1].Parent;
  for (size_t i = node; i < DevNodes.size(); ++i)
    if (DevNodes[i].Parent == parent && parent != 0) {
      *out = static_cast<DWORD>(i + 1);
      return CR_SUCCESS;
    }
  return CR_NO_SUCH_DEVNODE;
}

CONFIGRET SimDeviceWorld::CmStatus(ULONG* status, ULONG* problem, DWORD node) {
  if (!status || !problem || node == 0 || node > DevNodes.size()) return CR_NO_SUCH_DEVNODE;
  *status = DevNodes[node - 1].Started ? 0x0A : 0x02;  // DN_STARTED | DN_DRIVER_LOADED
  *problem = 0;
  return CR_SUCCESS;
}

CONFIGRET SimDeviceWorld::CmProperty(DWORD node, ULONG property, ULONG* type, void* buffer, ULONG* size, bool wide) {
  if (!size || node == 0 || node > DevNodes.size()) return CR_NO_SUCH_DEVNODE;
  const SimDevNode& n = DevNodes[node - 1];
  std::wstring value;
  if (property == CM_DRP_DEVICEDESC)
    value = Widen(n.DeviceDesc);
  else if (property == CM_DRP_FRIENDLYNAME)
    value = Widen(n.FriendlyName);
  else if (property == CM_DRP_DRIVER)
    value = n.DriverKey;
  if (value.empty()) return CR_NO_SUCH_VALUE;
  ULONG needed = static_cast<ULONG>((value.size() + 1) * (wide ? 2 : 1));
  if (type) *type = REG_SZ;
  if (!buffer || *size < needed) {
    *size = needed;
    return CR_BUFFER_SMALL;
  }
  if (wide)
    memcpy(buffer, value.c_str(), needed);
  else
    memcpy(buffer, Narrow(value).c_str(), needed);
  *size = needed;
  return CR_SUCCESS;
}

// ---- the world of a description file ----

namespace {

// Splits a line into words; "quoted text" stays one word (without quotes).
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return Widen(text);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// One "usbdisk" line: usbdisk <letter> [manufacturer=..] [product=..] [usb=3.0|2.0|1.1] [removable]
//   [bridge=sat|jmicron|asmedia|asmedia-nvme|jmicron-nvme|none] [model=..] [serial=..]
bool AddDriveLine(SimDeviceWorld* world, DWORD rootHub, int port, const std::vector<std::string>& words) {
  if (words.size() < 2 || words[1].empty()) return false;
  char letter = words[1][0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'C' || letter > 'Z') return false;
  SimUsbSpec usb;
  usb.Manufacturer = L"Brelt Test Labs";
  usb.Product = L"Simulated USB Disk";
  usb.Serial = L"SIM" + std::to_wstring(port);
  SimDiskSpec disk;
  disk.Vendor = "SIM";
  disk.Product = "USB DISK";
  bool removable = false;
  std::string bridge, model = "SIM DRIVE", serial = "SIMDRIVE" + std::to_string(port);
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    size_t eq = w.find('=');
    std::string key = eq == std::string::npos ? w : w.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : w.substr(eq + 1);
    if (key == "manufacturer")
      usb.Manufacturer = Utf8ToWide(value);
    else if (key == "product")
      usb.Product = Utf8ToWide(value);
    else if (key == "usb")
      usb.Version = value == "1.1" ? 0x110 : value == "2.0" ? 0x200 : 0x300;
    else if (key == "removable")
      removable = true;
    else if (key == "bridge")
      bridge = value;
    else if (key == "model")
      model = value;
    else if (key == "serial")
      serial = value;
  }
  SimTarget models;
  if (!bridge.empty() && !FitUsbBridgeModel(models, bridge, model, serial)) return false;
  disk.Removable = removable;
  wchar_t root[4] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  ULARGE_INTEGER total, free;
  if (GetSystemDeviceApiTable()->GetDiskFreeSpaceExW(root, nullptr, &total, &free)) disk.Size = total.QuadPart;
  int32_t number = world->AddUsbDisk(rootHub, port, usb, disk);
  if (!bridge.empty()) {
    SimTarget& target = world->DiskObject(number)->Target;
    FitUsbBridgeModel(target, bridge, model, serial);
  }
  world->AddVolume(letter, number, removable ? DRIVE_REMOVABLE : DRIVE_FIXED, 0, 0);
  world->Volumes[letter].RealSpace = true;
  return true;
}

}  // namespace

SimDeviceWorld* LoadSimulatedWorldFile(const wchar_t* path) {
  FILE* file = path ? _wfopen(path, L"rb") : nullptr;
  if (!file && path && path[0] == L'/') {
    // A Linux path from scripts/run: Wine shows the Linux root as Z:.
    std::wstring mapped = std::wstring(L"Z:") + path;
    for (wchar_t& c : mapped)
      if (c == L'/') c = L'\\';
    file = _wfopen(mapped.c_str(), L"rb");
  }
  if (!file) return nullptr;
  auto world = std::make_unique<SimDeviceWorld>();
  world->PassThrough = true;
  world->Admin = true;
  world->AddProxy();
  world->AddVdda();
  DWORD rootHub = world->AddHostController(4);
  int port = 0, drives = 0;
  char line[1024];
  while (fgets(line, sizeof line, file)) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] == "usbdisk" && port < 4 && AddDriveLine(world.get(), rootHub, ++port, words)) ++drives;
  }
  fclose(file);
  return drives ? world.release() : nullptr;
}

void InstallSimulatedWorldFromEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  wchar_t path[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(L"BB_SIMULATED_DEVICES", path, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return;
  // The world lives as long as the process.
  SimDeviceWorld* world = LoadSimulatedWorldFile(path);
  if (world) world->Install();
}
