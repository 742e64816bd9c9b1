#pragma once
// A simulated machine for the disk layer: device nodes, SetupDi interfaces,
// openable devices (disks, volumes, USB host controllers and hubs, the proxy
// driver and VEXOVDDA), drive letters and the older family's control blocks.
// It answers through the device seam and the Configuration Manager table.
// Tests build worlds from presets; on a machine without Windows the variable
// BB_SIMULATED_DEVICES names a small description file (LoadSimulatedWorldFile).
// Production Windows never sets that variable, so the world stays off there.

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/Simdrivemodels.h"

enum class SimObjectKind { Disk, Volume, HostController, Hub, Proxy, Vdda, VexoDisk };

struct SimPort {
  std::wstring DriverKey;                           // empty: nothing on this port
  std::vector<uint8_t> Connection;                  // USB_NODE_CONNECTION_INFORMATION reply bytes
  std::map<uint8_t, std::vector<uint8_t>> Strings;  // raw string descriptors by index
};

struct SimObject {
  SimObjectKind Kind = SimObjectKind::Disk;
  std::string Name;        // as the "\\.\" namespace knows it, compared ignoring case
  bool AdminOnly = false;  // opened only with administrator rights
  // Disks and volumes.
  std::vector<uint8_t> Descriptor;  // STORAGE_DEVICE_DESCRIPTOR bytes
  uint32_t DeviceType = 7;
  int32_t DeviceNumber = -1;
  uint32_t PartitionNumber = 0;
  bool MediaPresent = true;
  uint32_t BytesPerSector = 512;
  uint64_t Length = 0;
  int Disk = -1;  // volumes: index of their disk object
  // Host controllers.
  std::wstring RootHubName;
  // Hubs.
  uint8_t HubDescriptorType = 0x29;
  std::vector<SimPort> Ports;  // port n is Ports[n - 1]
  // Disks: the SCSI target behind pass-through and the command codes it takes.
  SimTarget Target;
  bool AtaCodes = false;       // ATA pass-through and the SMART control codes reach Target.Ata
  bool MiniportCodes = false;  // the SCSI miniport SMART codes reach Target.Ata
  bool NvmeCodes = false;      // the Windows 10 NVMe protocol codes reach Target.Nvme
  bool HasScsiAddress = true;
  uint32_t OverstatedTransfer = 0;  // added to the byte count a data-in pass-through reports
  // Volumes: the disks of their extents when set (empty: none at all).
  bool CustomExtents = false;
  std::vector<int32_t> ExtentDisks;
  uint8_t ScsiPort = 0, ScsiPathId = 0, ScsiTargetId = 0, ScsiLun = 0;
};

struct SimDevNode {
  DWORD Parent = 0;
  bool Started = true;
  std::string DeviceDesc;
  std::string FriendlyName;
  std::wstring DriverKey;
};

struct SimInterface {
  GUID Class;
  DWORD DevNode;
  std::string Path;  // "\\?\..." as SetupDi reports it
};

struct SimVolume {
  UINT DriveType = DRIVE_FIXED;
  uint64_t Total = 0;
  uint64_t Free = 0;
  bool SpaceFails = false;
  bool RealSpace = false;  // sizes from the real drive of that letter
  int Object = -1;         // the volume object "X:" (-1: not openable)
};

struct SimCall {
  std::string Device;  // object name, or "VEXOURPX>" + bound name
  DWORD Code;
  std::vector<uint8_t> In;
  DWORD OutSize;
  bool Ok;
};

struct SimFault {
  std::string Device;  // object name ("" for any)
  DWORD Code;
  DWORD Error;           // non-zero: the request fails with this error
  DWORD MaxReply;        // otherwise: at most this many bytes come back
  DWORD MinOutSize = 0;  // only requests with a buffer of at least this many bytes (0: all)
};

struct SimDiskSpec {
  std::string Vendor = "";
  std::string Product = "Disk";
  std::string Revision = "1.0";
  std::string Serial = "";
  uint32_t BusType = 11;  // SATA
  bool Removable = false;
  uint64_t Size = 500107862016ull;
  bool MediaPresent = true;
  bool Cdrom = false;
};

struct SimUsbSpec {
  uint16_t Vendor = 0x174C;
  uint16_t ProductId = 0x55AA;
  std::wstring Manufacturer;
  std::wstring Product;
  std::wstring Serial;
  uint16_t Version = 0x300;  // 0x300, 0x200, 0x110 or 0x100 (low speed)
};

class SimDeviceWorld {
 public:
  SimDeviceWorld();
  ~SimDeviceWorld();
  SimDeviceWorld(const SimDeviceWorld&) = delete;
  SimDeviceWorld& operator=(const SimDeviceWorld&) = delete;

  // Answers the seam and the Configuration Manager table from now on.
  void Install();
  // Back to the real system.
  void Uninstall();
  static SimDeviceWorld* Current();

  // ---- building blocks ----
  DWORD AddDevNode(DWORD parent, const std::string& desc, const std::wstring& driverKey = L"");
  void AddInterface(const GUID& guid, DWORD node, const std::string& path);
  void AddSetupClassMember(const GUID& guid, DWORD node);
  int AddObject(SimObjectKind kind, const std::string& name);
  SimObject& Object(int index) { return Objects[static_cast<size_t>(index)]; }
  int FindObject(const std::string& name) const;
  SimDevNode& DevNode(DWORD node) { return DevNodes[node - 1]; }

  // ---- machine parts ----
  // A host controller with its root hub of the given ports; returns the root
  // hub's device node.
  DWORD AddHostController(int ports);
  // A USB device on a hub port; returns its device node.
  DWORD AddUsbDevice(DWORD hub, int port, const SimUsbSpec& spec);
  // An external hub on a hub port; returns its device node.
  DWORD AddExternalHub(DWORD hub, int port, int ports);
  // A disk (or CD-ROM drive) below a device node; returns its device number.
  int32_t AddDisk(DWORD parent, const SimDiskSpec& spec);
  // A USB mass-storage disk: the device on the port and the disk right below
  // it; returns the disk number.
  int32_t AddUsbDisk(DWORD hub, int port, const SimUsbSpec& usb, SimDiskSpec disk);
  // A lettered volume of a disk or CD-ROM (by device number).
  void AddVolume(char letter, int32_t number, UINT driveType, uint64_t total, uint64_t free, bool cdrom = false);
  void AddProxy() { AddObject(SimObjectKind::Proxy, "VEXOURPX"); }
  void AddVdda() { AddObject(SimObjectKind::Vdda, "VEXOVDDA"); }
  // The older family's disk driver, listing these control blocks.
  void AddVexoDisk() { AddObject(SimObjectKind::VexoDisk, "VEXODISK.VXD"); }
  std::vector<DWORD> VexoDiskDcbs;
  std::map<uint8_t, uint64_t> BiosSectors;  // BIOS unit -> total sectors
  // A control block of the older family at a 32-bit address.
  void PutMemory(DWORD address, const std::vector<uint8_t>& bytes);

  // Lookups used by tests.
  DWORD DevNodeOfDisk(int32_t number, bool cdrom = false) const;
  int HubObjectOf(DWORD hubNode) const;
  std::string DiskInterfacePath(int32_t number) const;
  SimObject* DiskObject(int32_t number);

  // ---- behaviour ----
  bool Admin = false;
  bool PassThrough = false;  // unknown names, handles and letters go to the real system
  // A 64-bit system: the proxy driver takes only the 56-byte SCSI pass-through
  // header (direct handles take both, as the system thunks a 32-bit caller's).
  bool Processor64 = true;
  std::vector<SimFault> Faults;
  void FailCode(const std::string& device, DWORD code, DWORD error = ERROR_GEN_FAILURE);
  void ShortReply(const std::string& device, DWORD code, DWORD maxBytes);
  // Fails only the requests whose reply buffer holds at least minOutSize bytes.
  void FailLargeRequests(const std::string& device, DWORD code, DWORD minOutSize, DWORD error = ERROR_GEN_FAILURE);
  std::map<char, SimVolume> Volumes;
  UINT ErrorMode = 0;
  std::map<std::string, char> VddaLetters;  // upper-case disk path (no "\\?\") -> letter

  // ---- records of what the layer did ----
  std::vector<SimCall> Calls;
  std::vector<std::string> Opens;
  std::vector<GUID> Registered;  // notification classes currently registered
  size_t OpenHandleCount() const { return Handles.size(); }
  bool OwnsHandle(HANDLE h) const { return Handles.count(h) != 0; }
  size_t OpenSetCount() const { return Sets.size(); }
  size_t OpenNotificationCount() const { return Notifications.size(); }
  std::vector<SimCall> CallsWithCode(DWORD code) const;

  // ---- seam entries (public for the static trampolines) ----
  HANDLE Open(const std::wstring& path, DWORD access);
  BOOL Close(HANDLE h);
  BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  HDEVINFO GetClassDevs(const GUID* guid, DWORD flags);
  BOOL EnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
  BOOL EnumInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* guid, DWORD index,
                      SP_DEVICE_INTERFACE_DATA* data);
  BOOL InterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                       DWORD size, DWORD* required);
  BOOL DestroySet(HDEVINFO set);
  HDEVNOTIFY RegisterNotification(void* filter);
  BOOL UnregisterNotification(HDEVNOTIFY h);
  DWORD LogicalDrives();
  UINT DriveType(wchar_t letter, const wchar_t* root);
  BOOL FreeSpace(const wchar_t* root, ULARGE_INTEGER* callerFree, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree);
  BOOL ReadMemory(DWORD address, void* out, DWORD size);
  CONFIGRET CmParent(DWORD* out, DWORD node);
  CONFIGRET CmChild(DWORD* out, DWORD node);
  CONFIGRET CmSibling(DWORD* out, DWORD node);
  CONFIGRET CmStatus(ULONG* status, ULONG* problem, DWORD node);
  CONFIGRET CmProperty(DWORD node, ULONG property, ULONG* type, void* buffer, ULONG* size, bool wide);

 private:
  struct SimHandle {
    int Object;
    int Bound;  // proxy handles: the object it stands for after binding
  };
  struct SimSet {
    GUID Class;
    bool Interfaces;
    std::vector<DWORD> Members;
  };
  bool Faulted(const std::string& device, DWORD code, DWORD outSize, DWORD* error, DWORD* maxReply) const;
  BOOL Answer(SimObject& o, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerStorage(SimObject& o, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerHub(SimObject& o, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerCommand(SimObject& disk, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerScsiPassThrough(SimObject& disk, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerSmartCode(SimObject& disk, DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerAtaPassThrough(SimObject& disk, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerMiniport(SimObject& disk, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerProtocolCommand(SimObject& disk, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerProtocolQuery(SimObject& disk, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerVdda(const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  BOOL AnswerVexoDisk(DWORD code, const uint8_t* in, DWORD inSize, std::vector<uint8_t>* reply);
  DWORD CurrentOutSize = 0;
  bool CurrentViaProxy = false;

  std::vector<SimDevNode> DevNodes;
  std::vector<SimInterface> Interfaces;
  std::vector<std::pair<GUID, DWORD>> SetupClass;
  std::vector<SimObject> Objects;
  std::map<HANDLE, SimHandle> Handles;
  std::map<HDEVINFO, std::unique_ptr<SimSet>> Sets;
  std::map<HDEVNOTIFY, GUID> Notifications;
  std::map<DWORD, std::vector<uint8_t>> Memory;
  std::map<DWORD, int> HubObjects;  // hub node -> hub object
  std::map<int32_t, DWORD> DiskNodes, CdromNodes;
  std::map<int32_t, int> DiskObjects, CdromObjects;
  ULONG_PTR NextHandle = 0x5EED0000;
  int NextDiskNumber = 0;
  int NextCdromNumber = 0;
  int NextHostController = 0;
  int NextUsbSerial = 1;
  bool Installed = false;
};

// Reads a world description (see scripts/simworld.txt) into a new world;
// null when the file cannot be read or holds no drive.
SimDeviceWorld* LoadSimulatedWorldFile(const wchar_t* path);
// When BB_SIMULATED_DEVICES names a description file, that world is built
// and installed (once per process). Called at the first use of the seam.
void InstallSimulatedWorldFromEnvironment();
