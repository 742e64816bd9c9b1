#pragma once
// The services of the Windows 9x kernel that VEXODISK calls: linear memory,
// the VMM heap, entry points the system calls back, interrupt state, the
// clock, the request semaphore, IOS registration and its linkage-block
// routines, client registers with nested V86 execution, and the V86 memory
// manager's buffers. The driver reaches the system only through this table,
// so its logic builds and runs as ordinary C++ wherever a table is supplied.
// Every system address is a 32-bit linear address, never a host pointer.

#include <cstdint>

// Client registers of a virtual machine, as far as the driver sets and reads
// them (V86 segments and the alternate, protected-mode, data segment).
struct VXD_CLIENT_REGS {
  uint32_t Eax = 0;
  uint32_t Ebx = 0;
  uint32_t Ecx = 0;
  uint32_t Edx = 0;
  uint32_t Esi = 0;
  uint32_t Edi = 0;
  uint16_t Ds = 0;
  uint16_t Es = 0;
  uint16_t AltDs = 0;
  uint32_t Flags = 0;
};

enum : uint32_t { VXD_CARRY_FLAG = 0x0001 };

// A routine the system calls back with one 32-bit argument (an IOR callback,
// the asynchronous event routine of an IOS registration).
typedef void (*VXD_ENTRY)(void* context, uint32_t argument);

class clVxdServices {
 public:
  virtual ~clVxdServices() = default;

  // ---- linear memory ----
  virtual bool ReadLinear(uint32_t address, void* out, uint32_t size) = 0;
  virtual bool WriteLinear(uint32_t address, const void* data, uint32_t size) = 0;

  // ---- VMM heap: zero-filled blocks; 0 when no memory is left ----
  virtual uint32_t HeapAllocate(uint32_t size) = 0;
  virtual void HeapFree(uint32_t address) = 0;

  // ---- code addresses that the system may call ----
  virtual uint32_t MakeEntry(VXD_ENTRY entry, void* context) = 0;

  // ---- processor state and time ----
  // Disables interrupts and returns the previous state for RestoreInterrupts.
  virtual uint32_t DisableInterrupts() = 0;
  virtual void RestoreInterrupts(uint32_t state) = 0;
  // Milliseconds since start.
  virtual uint32_t GetSystemTime() = 0;
  // One semaphore serialises the driver's sector and parameter requests.
  virtual bool WaitRequestSemaphore(uint32_t timeoutMs) = 0;
  virtual void SignalRequestSemaphore() = 0;

  // ---- I/O supervisor ----
  virtual void IosRegister(uint32_t registrationPacket) = 0;
  // The routines of the linkage block that the IOS filled at registration.
  virtual void CallIosService(uint32_t routine, uint32_t packet) = 0;
  virtual void CallIosCriteria(uint32_t routine, uint32_t iop) = 0;
  virtual void CallIosInternalRequest(uint32_t routine, uint32_t iop, uint32_t dcb, uint32_t calldown) = 0;

  // ---- virtual machines, client state and nested V86 execution ----
  virtual uint32_t GetCurVmHandle() = 0;
  virtual VXD_CLIENT_REGS* GetClientRegs(uint32_t vm) = 0;
  virtual void SaveClientState(uint32_t vm, VXD_CLIENT_REGS* saved) = 0;
  virtual void RestoreClientState(uint32_t vm, const VXD_CLIENT_REGS& saved) = 0;
  virtual void BeginNestV86Exec(uint32_t vm) = 0;
  virtual void ExecInt(uint32_t vm, uint8_t interrupt) = 0;
  virtual void EndNestExec(uint32_t vm) = 0;

  // ---- V86 memory manager: buffers below 1 MB, freed last-in first-out ----
  // Copies size bytes from source when copyIn; grants at most size bytes and
  // gives their V86 address as segment (high word) and offset (low word).
  virtual bool V86AllocateBuffer(uint32_t vm, uint32_t size, uint32_t source, bool copyIn, uint32_t* granted,
                                 uint32_t* v86Address) = 0;
  // Copies size bytes back to dest when copyBack.
  virtual void V86FreeBuffer(uint32_t vm, uint32_t size, uint32_t dest, bool copyBack) = 0;
};
