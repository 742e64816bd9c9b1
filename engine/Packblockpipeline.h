// The block loop of packing and unpacking on two threads. The calling thread
// reads the blocks ahead and writes them behind, in file order, and reports
// progress after each write; the blocks between are compressed or
// decompressed by a helper thread and, whenever it has nothing to read or
// write, by the calling thread too. Every file-system call, progress report
// and pause or stop switch stays on the calling thread, and an error of
// block i is answered only when the writes reach block i, so the files
// written and the errors answered are those of one block after the other.
// Main thread only: the slots are process-wide, as the codec buffers.
#pragma once
#include <windows.h>

// One block in flight. Read fills it, Transform sets Out and Out_Length (and
// may set Error), Write hands it on.
struct PACK_SLOT {
  BYTE* Block = nullptr;  // PACK_BLOCK_SIZE bytes
  BYTE* Work = nullptr;   // PACK_WORK_SIZE bytes
  ULONGLONG Index = 0;    // block number in the file
  DWORD Raw = 0;          // unpacked length of the block
  DWORD Stored = 0;       // stored length before padding (the table entry)
  const BYTE* Out = nullptr;
  DWORD Out_Length = 0;
  DWORD Error = 0;  // a read or codec error, answered in the block's turn
};

// The two coders: each Transform call gets the number of the one running
// it, so that a coder needing scratch memory keeps one area per coder.
enum : int { PACK_CODER_CALLER = 0, PACK_CODER_HELPER = 1, PACK_CODERS = 2 };

// The three steps of one block. Read and Write run on the calling thread.
// Transform runs on either thread, two blocks at once: it touches nothing but
// its slot, its coder's scratch and state that does not change during the
// loop (cipher schedule, size table).
class clPackBlockStage {
 public:
  virtual ~clPackBlockStage() = default;
  virtual DWORD Read(PACK_SLOT& slot) = 0;
  virtual void Transform(PACK_SLOT& slot, int coder) = 0;
  virtual DWORD Write(PACK_SLOT& slot) = 0;
};

// Runs blocks 0 .. blocks-1 through the stage: 0 or the first error in file
// order. Short files, and any file where no thread can be started, are
// coded by the calling thread alone. Called again while it runs (from the
// progress's message pump): ERROR_BUSY, and the running file goes on.
DWORD RunPackBlocks(ULONGLONG blocks, clPackBlockStage& stage);
