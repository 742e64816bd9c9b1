/*
 * Runs SCSI commands through the ASPI layer, which is loaded through a replaceable system table.
 * All state is file-wide: the resolved entry table, one completion event, a done flag and one
 * 80-byte command block. ExecuteScsiIn and ExecuteScsiOut first call PrepareCommand, which zeroes
 * the block and sets the CDB length, buffer and direction. Then ExecuteScsiCommand adds the
 * address, the CDB and the completion routing, sends the block, and waits while ASPI reports it
 * pending. Calling ExecuteScsiCommand alone reuses whatever the previous preparation left.
 */
#include "device/Aspiclientutil.h"

#include <atomic>
#include <cstring>
#include <map>

#include "device/Lebytesutil.h"

namespace {

HMODULE SystemLoadLibrary(const char* name) { return ::LoadLibraryA(name); }
FARPROC SystemGetProcAddress(HMODULE module, const char* name) { return ::GetProcAddress(module, name); }
BOOL SystemFreeLibrary(HMODULE module) { return ::FreeLibrary(module); }
// Manual reset and not signalled, so WaitForCompletion resets it itself.
HANDLE SystemCreateEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

const ASPI_SYSTEM_TABLE SystemTable = {SystemLoadLibrary, SystemGetProcAddress, SystemFreeLibrary, SystemCreateEvent};
// Points at the real functions until SetAspiSystemTable installs another table.
const ASPI_SYSTEM_TABLE* System = &SystemTable;

// Default members are all null, so assigning a fresh ASPI_TABLE unloads the state.
struct ASPI_TABLE {
  HMODULE Module = nullptr;
  ASPI_SUPPORT_INFO_FUN GetASPI32SupportInfo = nullptr;
  ASPI_SEND_COMMAND_FUN SendASPI32Command = nullptr;
  FARPROC GetASPI32Buffer = nullptr;
  FARPROC FreeASPI32Buffer = nullptr;
  FARPROC TranslateASPI32Address = nullptr;
};
// A non-null Module means loaded; LoadAspi relies on that.
ASPI_TABLE Aspi;
HANDLE CompletionEvent = nullptr;
// Set by the posting routine and read by the polling loop, hence atomic.
std::atomic<bool> DoneFlag{false};
// The single command block shared by every command and by GetAspiCommandBlock.
alignas(8) uint8_t CommandBlock[SRB_EXEC_SIZE];

const DWORD WaitStepMs = 50;
const DWORD TimeoutSleepMs = 10;
const DWORD PollSleepMs = 10;

// The SRB argument is ignored; only the flag matters.
void __cdecl PostCompletion(void*) { DoneFlag = true; }

// Through void (*)(void), the generic function pointer type, so that the cast stays quiet.
template <typename F>
void ResolveAspiEntry(HMODULE module, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(System->GetProcAddress(module, name)));
}

void WaitForCompletion() {
  if (CompletionEvent) {
    while (WaitForSingleObject(CompletionEvent, WaitStepMs) != WAIT_OBJECT_0) Sleep(TimeoutSleepMs);
    Sleep(1);
    // The event is reset so the next command starts unsignalled.
    ResetEvent(CompletionEvent);
    DoneFlag = true;
    return;
  }
  while (!DoneFlag) Sleep(PollSleepMs);
}

bool PrepareCommand(uint8_t cdbLength, void* buffer, uint32_t length, uint8_t direction) {
  // More than 16 CDB bytes are refused before the block is touched.
  if (cdbLength > SRB_CDB_MAX) return false;
  // Zeroing clears the status, sense data and pointers left by the previous command.
  memset(CommandBlock, 0, sizeof(CommandBlock));
  CommandBlock[SRB_CDBLEN] = cdbLength;
  PutAspiPointer(CommandBlock + SRB_BUFPOINTER, buffer);
  // A null buffer always gets length 0.
  PutLe32(CommandBlock + SRB_BUFLEN, buffer ? length : 0);
  CommandBlock[SRB_FLAGS] = direction;
  return true;
}

}  // namespace

// Null restores the built-in system table.
void SetAspiSystemTable(const ASPI_SYSTEM_TABLE* table) { System = table ? table : &SystemTable; }

#if UINTPTR_MAX == 0xFFFFFFFFu
void PutAspiPointer(uint8_t* field, void* pointer) {
  // On 32-bit builds the pointer fits the field itself.
  PutLe32(field, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}
void* GetAspiPointer(const uint8_t* field) { return reinterpret_cast<void*>(static_cast<uintptr_t>(GetLe32(field))); }
#else
namespace {
std::map<const uint8_t*, void*> WidePointers;
}
void PutAspiPointer(uint8_t* field, void* pointer) {
  PutLe32(field, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
  // The low 32 bits go in the field, and the full pointer is kept in a map keyed by the field's
  // address.
  WidePointers[field] = pointer;
}
void* GetAspiPointer(const uint8_t* field) {
  auto it = WidePointers.find(field);
  // A field never written through PutAspiPointer reads as null.
  return it == WidePointers.end() ? nullptr : it->second;
}
#endif

bool LoadAspi() {
  // Loads only once; later calls reuse the module.
  if (Aspi.Module) return true;
  HMODULE module = System->LoadLibraryA("wnaspi32.dll");
  if (!module) return false;
  Aspi.Module = module;
  // Entries that are missing stay null; only the support and send functions are checked later.
  ResolveAspiEntry(module, "GetASPI32SupportInfo", &Aspi.GetASPI32SupportInfo);
  ResolveAspiEntry(module, "SendASPI32Command", &Aspi.SendASPI32Command);
  ResolveAspiEntry(module, "GetASPI32Buffer", &Aspi.GetASPI32Buffer);
  ResolveAspiEntry(module, "FreeASPI32Buffer", &Aspi.FreeASPI32Buffer);
  ResolveAspiEntry(module, "TranslateASPI32Address", &Aspi.TranslateASPI32Address);
  // A missing support function counts as 0xFFFFFFFF and so fails the check.
  DWORD info = Aspi.GetASPI32SupportInfo ? Aspi.GetASPI32SupportInfo() : 0xFFFFFFFF;
  // The status sits in bits 8 to 15: 0x0102 gives 0x01 (SS_COMP) and is accepted, while anything
  // above 0xFFFF is rejected.
  uint8_t status = static_cast<uint8_t>(info >> 8);
  if (info > 0xFFFF || (status != SS_COMP && status != SS_NO_ADAPTERS)) {
    // A refused layer is unloaded at once, so the next call tries again.
    ReleaseAspi();
    return false;
  }
  return true;
}

void ReleaseAspi() {
  if (!Aspi.Module) return;
  if (CompletionEvent) CloseHandle(CompletionEvent);
  CompletionEvent = nullptr;
  System->FreeLibrary(Aspi.Module);
  // Every entry returns to null, so LoadAspi reloads the library.
  Aspi = ASPI_TABLE();
}

bool ExecuteScsiCommand(uint8_t hostAdapter, uint8_t target, uint8_t lun, const uint8_t* cdb) {
  if (!cdb || !LoadAspi()) return false;
  // Cleared before sending, so polling waits for this command and not an earlier one.
  DoneFlag = false;
  // The event is created once and reused until ReleaseAspi.
  if (!CompletionEvent) CompletionEvent = System->CreateCompletionEvent();
  if (CompletionEvent) {
    ResetEvent(CompletionEvent);
    PutAspiPointer(CommandBlock + SRB_POSTPROC, CompletionEvent);
    // ORed in so the direction set by PrepareCommand is kept.
    CommandBlock[SRB_FLAGS] |= SRB_EVENT_NOTIFY;
  } else {
    PutAspiPointer(CommandBlock + SRB_POSTPROC, reinterpret_cast<void*>(PostCompletion));
    CommandBlock[SRB_FLAGS] |= SRB_POSTING;
  }
  CommandBlock[SRB_CMD] = SC_EXEC_SCSI_CMD;
  CommandBlock[SRB_HAID] = hostAdapter;
  CommandBlock[SRB_TARGET] = target;
  CommandBlock[SRB_LUN] = lun;
  CommandBlock[SRB_SENSELEN] = SRB_SENSE_LENGTH;
  // Copies the length PrepareCommand stored; cdb must hold at least that many bytes.
  memcpy(CommandBlock + SRB_CDBBYTE, cdb, CommandBlock[SRB_CDBLEN]);
  if (!Aspi.SendASPI32Command) return false;
  // Waits only while pending; a command that completes at once has its status already in the
  // block.
  if (Aspi.SendASPI32Command(CommandBlock) == SS_PENDING) WaitForCompletion();
  // Success only when the SRB status is SS_COMP.
  return CommandBlock[SRB_STATUS] == SS_COMP;
}

bool ExecuteScsiIn(uint8_t hostAdapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLength,
                   void* buffer, uint32_t& length) {
  // The whole buffer is zeroed, so unread bytes come back as 0.
  if (buffer) memset(buffer, 0, length);
  if (!PrepareCommand(cdbLength, buffer, length, SRB_DIR_IN)) return false;
  if (!ExecuteScsiCommand(hostAdapter, target, lun, cdb)) return false;
  // Reads the byte count back from the block after completion; length 512 with 36 reported gives
  // 36, while 600 reported leaves 512.
  uint32_t reported = GetLe32(CommandBlock + SRB_BUFLEN);
  // A layer that reports more than the buffer holds must not make callers read past it.
  if (reported < length) length = reported;
  return true;
}

bool ExecuteScsiOut(uint8_t hostAdapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLength,
                    const void* buffer, uint32_t& length) {
  if (!PrepareCommand(cdbLength, const_cast<void*>(buffer), length, SRB_DIR_OUT)) return false;
  if (!ExecuteScsiCommand(hostAdapter, target, lun, cdb)) return false;
  uint32_t reported = GetLe32(CommandBlock + SRB_BUFLEN);
  if (reported < length) length = reported;
  return true;
}

// Stays valid, but the next command overwrites its contents.
const uint8_t* GetAspiCommandBlock() { return CommandBlock; }
