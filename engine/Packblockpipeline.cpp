#include "engine/Packblockpipeline.h"

#include <new>

#include "engine/Filecopyutil.h"
#include "foundation/Handleowner.h"

namespace {

// Blocks in flight: the reads run ahead of the coding, the writes behind it.
constexpr ULONGLONG kSlots = 8;
// Below this many blocks handing blocks to the helper saves nothing.
constexpr ULONGLONG kHelpMinBlocks = 3;

enum : int { SLOT_FREE, SLOT_READ, SLOT_CODING, SLOT_CODED };

struct RING_SLOT {
  PACK_SLOT Slot;
  int State = SLOT_FREE;
};

// The ring of the process, used by one run at a time. Blocks are read in
// order, coded by whichever coder is free (the helper thread, or the calling
// thread when it has nothing to read or write), and written in order. The
// helper thread is started once and kept, like the codec buffers: starting
// a thread per file costs more than a small file takes to pack. The slot
// states and counters change under one lock; a side with nothing to do
// sleeps on a condition variable (no kernel object, so a wake costs little).
class clPackRing {
 public:
  DWORD Run(clPackBlockStage& stage, ULONGLONG blocks) {
    // A file packed from inside another's progress (a message handled while
    // the outer one pumps) would take the slots holding the outer file's
    // blocks in flight: it fails instead.
    if (stage_ != nullptr) return ERROR_BUSY;
    if (!InitSlots()) return ERROR_NOT_ENOUGH_MEMORY;
    AcquireSRWLockExclusive(&lock_);
    for (RING_SLOT& r : slots_) r.State = SLOT_FREE;
    readNext_ = written_ = 0;
    stage_ = &stage;
    helped_ = blocks >= kHelpMinBlocks && StartHelper() ? &stage : nullptr;
    helpWanted_ = true;
    ReleaseSRWLockExclusive(&lock_);
    readEnd_ = blocks;
    DWORD error = 0;
    while (error == 0 && written_ < blocks) {
      if (readNext_ < readEnd_ && readNext_ - written_ < kSlots) {
        ReadNext();
      } else if (RING_SLOT* r = ClaimOrWait()) {
        Code(*r, PACK_CODER_CALLER);
      } else {
        error = WriteNext();
      }
    }
    EndRun();
    return error;
  }

 private:
  bool InitSlots() {
    if (slotsReady_) return true;
    for (RING_SLOT& r : slots_) {
      if (!r.Slot.Block) r.Slot.Block = new (std::nothrow) BYTE[PACK_BLOCK_SIZE];
      if (!r.Slot.Work) r.Slot.Work = new (std::nothrow) BYTE[PACK_WORK_SIZE];
      if (!r.Slot.Block || !r.Slot.Work) return false;  // what was got is kept for the next try
    }
    slotsReady_ = true;
    return true;
  }
  // Under the lock. Without a helper the calling thread codes every block.
  bool StartHelper() {
    if (!helper_.Valid()) helper_.Reset(CreateThread(nullptr, 0, HelperProc, this, 0, nullptr));
    return helper_.Valid();
  }
  static DWORD WINAPI HelperProc(LPVOID param) {
    static_cast<clPackRing*>(param)->HelperLoop();
    return 0;
  }
  void HelperLoop() {
    for (;;) {
      AcquireSRWLockExclusive(&lock_);
      RING_SLOT* r = nullptr;
      while ((r = helped_ && helpWanted_ ? Claim(true) : nullptr) == nullptr) {
        helperWaits_ = true;
        SleepConditionVariableSRW(&read_, &lock_, INFINITE, 0);
        helperWaits_ = false;
      }
      helperCodes_ = true;
      ReleaseSRWLockExclusive(&lock_);
      Code(*r, PACK_CODER_HELPER);
    }
  }
  // Under the lock: a read block not yet claimed, now being coded, or null.
  // The calling thread takes the oldest, the one it writes next; the helper
  // takes the newest, so the calling thread waits for the helper only when
  // the helper has fallen a whole ring behind (a busy machine may hold a
  // thread off its processor for a long while).
  RING_SLOT* Claim(bool newest) {
    for (ULONGLONG i = 0; i < readNext_ - written_; ++i) {
      RING_SLOT& r = slots_[(newest ? readNext_ - 1 - i : written_ + i) % kSlots];
      if (r.State == SLOT_READ) {
        r.State = SLOT_CODING;
        return &r;
      }
    }
    return nullptr;
  }
  RING_SLOT& Next() { return slots_[written_ % kSlots]; }
  void ReadNext() {
    RING_SLOT& r = slots_[readNext_ % kSlots];
    r.Slot.Index = readNext_;
    r.Slot.Error = stage_->Read(r.Slot);
    if (r.Slot.Error != 0) readEnd_ = readNext_ + 1;  // the file position is lost: nothing is read after it
    AcquireSRWLockExclusive(&lock_);
    r.State = SLOT_READ;
    ++readNext_;
    const bool wake = helperWaits_ && helped_ && helpWanted_;
    ReleaseSRWLockExclusive(&lock_);
    if (wake) WakeConditionVariable(&read_);
  }
  // A block for the calling thread to code, or null once the next block to
  // write is coded (waiting for the helper to finish it if need be).
  RING_SLOT* ClaimOrWait() {
    AcquireSRWLockExclusive(&lock_);
    RING_SLOT* r = Next().State == SLOT_CODED ? nullptr : Claim(false);
    if (r == nullptr) {
      while (Next().State != SLOT_CODED) SleepConditionVariableSRW(&coded_, &lock_, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&lock_);
    return r;
  }
  void Code(RING_SLOT& r, int coder) {
    if (r.Slot.Error == 0) stage_->Transform(r.Slot, coder);
    AcquireSRWLockExclusive(&lock_);
    r.State = SLOT_CODED;
    const bool helper = coder == PACK_CODER_HELPER;
    if (helper) helperCodes_ = false;
    const bool wake = helper && (&r == &Next() || helped_ == nullptr);
    ReleaseSRWLockExclusive(&lock_);
    if (wake) WakeConditionVariable(&coded_);
  }
  DWORD WriteNext() {
    RING_SLOT& r = Next();
    const DWORD error = r.Slot.Error != 0 ? r.Slot.Error : stage_->Write(r.Slot);
    AcquireSRWLockExclusive(&lock_);
    // A block stored raw costs the codec next to nothing: handing such
    // blocks to the other thread costs more than coding them here.
    helpWanted_ = r.Slot.Stored < r.Slot.Raw;
    r.State = SLOT_FREE;
    ++written_;
    ReleaseSRWLockExclusive(&lock_);
    return error;
  }
  // The helper takes no more blocks and finishes the one it codes, if any:
  // the stage and the slots are the caller's again.
  void EndRun() {
    AcquireSRWLockExclusive(&lock_);
    helped_ = nullptr;
    while (helperCodes_) SleepConditionVariableSRW(&coded_, &lock_, INFINITE, 0);
    stage_ = nullptr;
    ReleaseSRWLockExclusive(&lock_);
  }

  RING_SLOT slots_[kSlots];
  bool slotsReady_ = false;
  clKernelHandle helper_;
  SRWLOCK lock_ = SRWLOCK_INIT;                         // guards the slot states and the members below
  CONDITION_VARIABLE read_ = CONDITION_VARIABLE_INIT;   // a block was read
  CONDITION_VARIABLE coded_ = CONDITION_VARIABLE_INIT;  // a block was coded
  clPackBlockStage* stage_ = nullptr;
  clPackBlockStage* helped_ = nullptr;  // the run the helper may take blocks of
  ULONGLONG readNext_ = 0, written_ = 0;
  bool helperWaits_ = false;
  bool helperCodes_ = false;
  bool helpWanted_ = true;  // the last block written was compressed
  ULONGLONG readEnd_ = 0;   // calling thread only
};

clPackRing g_packRing;

}  // namespace

DWORD RunPackBlocks(ULONGLONG blocks, clPackBlockStage& stage) { return g_packRing.Run(stage, blocks); }
