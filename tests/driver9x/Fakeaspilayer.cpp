/*
 * Stands in for the ASPI library by giving the ASPI client a system table whose load, lookup, free
 * and event-creation entries read and write the FAKE_ASPI_LAYER that InstallFakeAspi registers.
 * The looked-up Send function records each command block and any data-out buffer. It then either
 * completes the command at once or marks it pending and completes it 30 ms later on a background
 * thread. Completion copies the configured reply into a data-in buffer, can overwrite the buffer
 * length, stores the status, and signals the event or calls the posting routine named in the
 * block. Only one completion thread exists at a time, so each new command and each install first
 * joins the previous one.
 */
#include "tests/driver9x/Fakeaspilayer.h"

#include <chrono>
#include <cstring>

#include "device/Lebytesutil.h"

namespace {

// Shared by the fake entries and the completion thread; InstallFakeAspi replaces it only after
// joining that thread.
FAKE_ASPI_LAYER* Layer = nullptr;
std::thread Completer;
// A fixed non-null handle value handed out by the fake load; lookup and free accept only this
// value.
HMODULE const FakeModule = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x5A5A0000));

void JoinCompleter() {
  if (Completer.joinable()) Completer.join();
}

DWORD __cdecl FakeSupportInfo() { return Layer->SupportInfo; }

void __cdecl FakeUnused() {}

template <typename F>
FARPROC AsProc(F function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(function));
}

// The device's answer and the layer's report of it.
void Finish(uint8_t* srb) {
  uint8_t* buffer = static_cast<uint8_t*>(GetAspiPointer(srb + SRB_BUFPOINTER));
  uint32_t length = GetLe32(srb + SRB_BUFLEN);
  // Copies at most the block's buffer length: a 36-byte reply into a 4-byte buffer copies 4 bytes.
  if ((srb[SRB_FLAGS] & SRB_DIR_IN) && buffer) {
    memcpy(buffer, Layer->Reply.data(), Layer->Reply.size() < length ? Layer->Reply.size() : length);
  }
  // A ReportedLength of 0 leaves the block's length as it was sent.
  if (Layer->ReportedLength) PutLe32(srb + SRB_BUFLEN, Layer->ReportedLength);
  srb[SRB_STATUS] = Layer->Status;
  void* post = GetAspiPointer(srb + SRB_POSTPROC);
  // Event notification is checked before posting, so a block with both flags only signals the
  // event.
  if (srb[SRB_FLAGS] & SRB_EVENT_NOTIFY) {
    SetEvent(static_cast<HANDLE>(post));
  } else if (srb[SRB_FLAGS] & SRB_POSTING) {
    reinterpret_cast<ASPI_POST_FUN>(post)(srb);
  }
}

DWORD __cdecl FakeSend(void* block) {
  uint8_t* srb = static_cast<uint8_t*>(block);
  Layer->Blocks.emplace_back(srb, srb + SRB_EXEC_SIZE);
  const uint8_t* buffer = static_cast<const uint8_t*>(GetAspiPointer(srb + SRB_BUFPOINTER));
  if ((srb[SRB_FLAGS] & SRB_DIR_OUT) && buffer) Layer->DataOut.emplace_back(buffer, buffer + GetLe32(srb + SRB_BUFLEN));
  // Joins the thread of any earlier pending command before this block is handled, so only one
  // completion thread exists.
  JoinCompleter();
  if (!Layer->Pending) {
    Finish(srb);
    return srb[SRB_STATUS];
  }
  // The status is set before the thread starts, so the block reads SS_PENDING until Finish runs.
  srb[SRB_STATUS] = SS_PENDING;
  Completer = std::thread([srb] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Finish(srb);
  });
  return SS_PENDING;
}

HMODULE FakeLoadLibrary(const char* name) {
  // The name check ignores case, and no module is given while the layer is marked absent.
  if (!Layer->Present || _stricmp(name, "wnaspi32.dll") != 0) return nullptr;
  ++Layer->Loads;
  return FakeModule;
}

FARPROC FakeGetProcAddress(HMODULE module, const char* name) {
  if (module != FakeModule) return nullptr;
  if (strcmp(name, "GetASPI32SupportInfo") == 0) {
    return Layer->HasSupportInfo ? AsProc(FakeSupportInfo) : nullptr;
  }
  if (strcmp(name, "SendASPI32Command") == 0) return Layer->HasSend ? AsProc(FakeSend) : nullptr;
  // Any other name gets a do-nothing function, so the lookup never fails for it.
  return AsProc(FakeUnused);
}

BOOL FakeFreeLibrary(HMODULE module) {
  if (module == FakeModule) ++Layer->Frees;
  return module == FakeModule;
}

HANDLE FakeCreateEvent() { return Layer->EventAvailable ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr; }

const ASPI_SYSTEM_TABLE FakeTable = {FakeLoadLibrary, FakeGetProcAddress, FakeFreeLibrary, FakeCreateEvent};

}  // namespace

void InstallFakeAspi(FAKE_ASPI_LAYER* layer) {
  // Joins any outstanding completion first, so it never runs against a layer that is being
  // replaced or removed.
  JoinCompleter();
  Layer = layer;
  SetAspiSystemTable(layer ? &FakeTable : nullptr);
}
