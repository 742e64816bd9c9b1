#pragma once
// A stand-in of the Windows 9x kernel services that VEXODISK calls, for tests:
// a linear-memory arena with 32-bit addresses, a VMM heap with failure
// injection, code entries the "system" calls back, interrupt state and a clock,
// the request semaphore, the IOS (registration, linkage-block routines, I/O
// packets completing at once, on another thread or never, and asynchronous
// events), client registers with nested V86 execution of a fake BIOS Int 13h
// over sparse disk images, the V86 memory manager's buffers below 1 MB, a
// factory of device control blocks, and the DIOC calls of CreateFile,
// DeviceIoControl and CloseHandle.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver9x/Vexodiskdriver.h"
#include "driver9x/Vxdservices.h"

// One disk: sectors never written read as a pattern of their number.
struct SIM_DISK_IMAGE {
  uint64_t TotalSectors = 1000;
  uint16_t GeometryCx = 0xFFFF;  // function 08h's CX and DX
  uint16_t GeometryDx = 0xFE00;
  bool HasGeometry = true;
  bool Extensions = true;
  std::map<uint64_t, std::vector<uint8_t>> Written;
};
uint8_t PatternByte(uint64_t sector, uint32_t index);

// Fields of a device control block as the factory writes them.
struct SIM_DCB_SPEC {
  uint8_t Unit = 0x80;
  uint8_t DeviceType = 0;
  uint32_t DeviceFlags = 0x8000;
  uint32_t MaxTransfer = 128;
  uint32_t ExpansionLength = 0x20;
  uint8_t MaxSgElements = 17;
  uint32_t Vrp = 0;
  uint32_t DevNode = 0;
  uint8_t BusType = 0;
  uint8_t Target = 0;
  uint8_t Lun = 0;
  uint8_t HostAdapter = 0;
  std::string Identification = "GENERIC ";
  uint32_t BlockSize = 512;
  uint32_t FirstDriveRecord = 0;
};

// One I/O packet as the IOS received it: the IOP and IOR bytes at submission.
struct SIM_IOS_REQUEST {
  uint32_t Iop = 0;
  uint32_t Dcb = 0;
  uint32_t Calldown = 0;
  std::vector<uint8_t> Bytes;  // IOP header then IOR
  uint16_t Function() const;
  uint64_t Start() const;
  uint32_t Count() const;
  uint32_t Field32(uint32_t iorOffset) const;
};

// One BIOS Int 13h call: registers on entry, and the disk address packet
// (extended functions) or parameter buffer size (48h) it pointed at.
struct SIM_BIOS_CALL {
  VXD_CLIENT_REGS Regs;
  uint8_t Count = 0;
  uint64_t Start = 0;
  bool Nested = false;
};

enum class SimCompletion { AtOnce, OtherThread, Never };

class clVxdStandIn : public clVxdServices {
 public:
  clVxdStandIn();
  ~clVxdStandIn() override;

  // ---- the driver: loaded with its image, initialised, opened ----
  clVexoDiskDriver& LoadDriver();
  clVexoDiskDriver* Driver() { return LoadedDriver.get(); }
  VXD_CONTROL_ANSWER SendControl(uint32_t message);
  // DIOC_OPEN for a process; the handle value (0 when the open failed).
  // announceHandle false opens with handle value 0, as the system may.
  uint32_t OpenHandle(uint32_t process, bool announceHandle = true);
  uint32_t CloseHandle(uint32_t handle, uint32_t process);
  // DeviceIoControl with caller buffers in a process region of the arena.
  uint32_t Ioctl(uint32_t handle, uint32_t process, uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                 std::vector<uint8_t>* out, uint32_t* returned);

  // ---- system parts ----
  uint32_t MakeDcb(const SIM_DCB_SPEC& spec);
  // An asynchronous event sent to the registered routine; its result word.
  uint16_t SendAsyncEvent(uint16_t function, uint32_t dcb);
  SIM_DISK_IMAGE& Disk(uint8_t unit) { return Disks[unit]; }
  std::vector<uint8_t> ReadDiskSector(uint8_t unit, uint64_t sector);

  // ---- arena ----
  void Map(uint32_t address, uint32_t size);
  void Unmap(uint32_t address);
  std::vector<uint8_t> Peek(uint32_t address, uint32_t size);
  void Poke(uint32_t address, const std::vector<uint8_t>& bytes);
  uint32_t Peek32(uint32_t address);

  // ---- behaviour ----
  int HeapFailAfter = -1;  // allocations that still succeed; -1 always
  SimCompletion Completion = SimCompletion::AtOnce;
  uint32_t ClockStepMs = 0;  // added to the clock at every read
  int IosFailStatusAt = -1;  // request index answered with status 0x10
  bool CreateIopFails = false;
  uint32_t V86Space = 0x10000;  // bytes the V86 manager can grant
  bool V86Fails = false;

  // ---- records ----
  std::vector<SIM_IOS_REQUEST> IosRequests;
  std::vector<SIM_BIOS_CALL> BiosCalls;
  std::vector<uint8_t> RegistrationPacket;
  int Registrations = 0;
  int CriteriaCalls = 0;
  int ServiceCalls = 0;
  int Completions = 0;
  std::vector<std::string> Faults;  // misuse of a service by the driver
  size_t LiveHeapBlocks() const;
  size_t LiveIopBlocks() const;
  size_t V86BuffersHeld() const { return V86Stack.size(); }
  int SaveCount = 0;
  int RestoreCount = 0;
  VXD_CLIENT_REGS& ClientRegs() { return VmRegs; }
  uint32_t LinkageBlock() const { return LinkageAddress; }
  void WaitForCompletions();

  // ---- services ----
  bool ReadLinear(uint32_t address, void* out, uint32_t size) override;
  bool WriteLinear(uint32_t address, const void* data, uint32_t size) override;
  uint32_t HeapAllocate(uint32_t size) override;
  void HeapFree(uint32_t address) override;
  uint32_t MakeEntry(VXD_ENTRY entry, void* context) override;
  uint32_t DisableInterrupts() override;
  void RestoreInterrupts(uint32_t state) override;
  uint32_t GetSystemTime() override;
  bool WaitRequestSemaphore(uint32_t timeoutMs) override;
  void SignalRequestSemaphore() override;
  void IosRegister(uint32_t registrationPacket) override;
  void CallIosService(uint32_t routine, uint32_t packet) override;
  void CallIosCriteria(uint32_t routine, uint32_t iop) override;
  void CallIosInternalRequest(uint32_t routine, uint32_t iop, uint32_t dcb, uint32_t calldown) override;
  uint32_t GetCurVmHandle() override { return VmHandle; }
  VXD_CLIENT_REGS* GetClientRegs(uint32_t vm) override;
  void SaveClientState(uint32_t vm, VXD_CLIENT_REGS* saved) override;
  void RestoreClientState(uint32_t vm, const VXD_CLIENT_REGS& saved) override;
  void BeginNestV86Exec(uint32_t vm) override;
  void ExecInt(uint32_t vm, uint8_t interrupt) override;
  void EndNestExec(uint32_t vm) override;
  bool V86AllocateBuffer(uint32_t vm, uint32_t size, uint32_t source, bool copyIn, uint32_t* granted,
                         uint32_t* v86Address) override;
  void V86FreeBuffer(uint32_t vm, uint32_t size, uint32_t dest, bool copyBack) override;

  std::timed_mutex RequestSemaphore;

 private:
  struct ENTRY {
    VXD_ENTRY Entry;
    void* Context;
  };
  struct V86_BUFFER {
    uint32_t Linear;
    uint32_t Size;
  };
  bool Locate(uint32_t address, uint32_t size, uint8_t** at);
  uint32_t Allocate(uint32_t size, uint32_t* next);
  void CallEntry(uint32_t address, uint32_t argument);
  void Complete(uint32_t ior);
  bool TransferIos(uint32_t dcb, uint32_t ior);
  void BiosExtendedIo(SIM_BIOS_CALL* call, bool write);
  void BiosParameters(SIM_BIOS_CALL* call);
  void BiosGeometry();
  SIM_DISK_IMAGE* BiosDisk();
  void SetCarry(bool carry, uint8_t ah);

  std::recursive_mutex ArenaLock;
  std::map<uint32_t, std::vector<uint8_t>> Regions;
  std::map<uint32_t, uint32_t> HeapBlocks, IopBlocks;
  uint32_t NextHeap = 0x80000000;
  uint32_t NextSystem = 0xA0000000;
  uint32_t NextUser = 0x00400000;
  std::map<uint32_t, ENTRY> Entries;
  uint32_t NextEntry = 0xC0010000;
  std::mutex InterruptLock;
  std::atomic<uint32_t> ClockOffset{0};
  uint32_t ClockStart = 0;
  uint32_t ServiceAddress = 0, CriteriaAddress = 0, RequestAddress = 0;
  uint32_t AsyncRoutine = 0;
  uint32_t LinkageAddress = 0;
  std::map<uint8_t, SIM_DISK_IMAGE> Disks;
  std::map<uint32_t, uint8_t> DcbUnits;
  std::vector<std::thread> Completers;
  uint32_t VmHandle = 0xC1230000;
  VXD_CLIENT_REGS VmRegs;
  int NestLevel = 0;
  std::vector<V86_BUFFER> V86Stack;
  uint32_t ImageBase = 0;
  uint32_t NextHandleValue = 0x100;
  std::unique_ptr<clVexoDiskDriver> LoadedDriver;
};
