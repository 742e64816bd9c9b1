// The packing block loop with its helper thread: files of many blocks equal
// the file built block by block with the codec functions, whatever the
// block count; read and write failures mid-file and stop and pause behave
// as in a loop of one block after the other.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/Blockcipherutil.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

const DWORD kBlock = 65536;

// Blocks that compress and blocks that do not, in turn, so that both coders
// and both stored forms meet in one file.
Bytes MixedBytes(size_t n) {
  Bytes b = TextBytes(n);
  const Bytes noise = NoiseBytes(n, 5);
  for (size_t at = 2 * kBlock; at < n; at += 3 * kBlock) {
    memcpy(b.data() + at, noise.data() + at, n - at < kBlock ? n - at : kBlock);
  }
  return b;
}

Bytes FipsKey() {
  Bytes k(32);
  for (int i = 0; i < 32; ++i) k[i] = static_cast<BYTE>(i);
  return k;
}

// The packed file as the format gives it, one block after the other through
// the codec's own buffers.
Bytes ReferencePacked(const Bytes& data, const BYTE* key) {
  if (data.empty()) return Bytes();
  EXPECT_TRUE(InitPackCodec());
  const bool encrypt = SetPackEncryptKey(key, 3);
  Bytes out(PACK_HEADER_SIZE);
  BuildPackedHeader(out.data(), encrypt ? 3 : 0, data.size());
  Bytes table;
  Bytes cipher(PACK_WORK_SIZE + 16);
  for (size_t at = 0; at < data.size(); at += kBlock) {
    const DWORD raw = static_cast<DWORD>(data.size() - at < kBlock ? data.size() - at : kBlock);
    memcpy(PackBlockBuffer(), data.data() + at, raw);
    DWORD stored = CompressBlock(raw);
    const BYTE* bytes = PackWorkBuffer();
    if (stored >= raw) {
      stored = raw;
      bytes = data.data() + at;
    }
    DWORD length = stored;
    if (encrypt) {
      length = EncryptBlocks(bytes, cipher.data(), stored);
      bytes = cipher.data();
    }
    out.insert(out.end(), bytes, bytes + length);
    table.push_back(static_cast<BYTE>(stored));
    table.push_back(static_cast<BYTE>(stored >> 8));
  }
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

// A source folder and a target folder, so that one can fail while the other works.
struct Folders {
  TempFolder dir;
  std::wstring src, out;
  Folders() : src(dir.Sub(L"src")), out(dir.Sub(L"out")) {
    MakeDir(src);
    MakeDir(out);
  }
};

// Packs (or unpacks) src\file into out\file with progress through host.
DWORD RunOne(bool pack, const Folders& f, clHeadlessEngineHost& host) {
  PACK_PROGRESS progress;
  progress.Host = &host;
  return pack ? PackFile(f.src + L"\\file", f.out + L"\\file", nullptr, 0, &progress)
              : UnpackFile(f.src + L"\\file", f.out + L"\\file", nullptr, &progress);
}

// src\file holds the plain data (pack) or its packed form (unpack).
void PrepareSource(bool pack, const Folders& f, const Bytes& data) {
  ASSERT_TRUE(WriteTestFile(f.src + L"\\file", pack ? data : ReferencePacked(data, nullptr)));
}

}  // namespace

TEST(PackBlockLoop, FilesEqualTheBlockByBlockCodecAndRoundTrip) {
  const Bytes key = FipsKey();
  // Empty, one short block, two blocks (no helper), a whole number of blocks
  // and one more short block, both past several turns of the ring.
  const size_t sizes[] = {0, 1000, 2 * kBlock, 20 * kBlock, 20 * kBlock + 777};
  for (const BYTE* k : {static_cast<const BYTE*>(nullptr), key.data()}) {
    for (size_t size : sizes) {
      TempFolder dir;
      const Bytes data = MixedBytes(size);
      ASSERT_TRUE(WriteTestFile(dir.Sub(L"plain"), data));
      ASSERT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"packed"), k, 3, nullptr), 0u) << size;
      Bytes packed;
      ASSERT_TRUE(ReadTestFile(dir.Sub(L"packed"), packed));
      EXPECT_TRUE(packed == ReferencePacked(data, k)) << size << (k ? " with key" : "");
      if (size == 0) continue;
      ASSERT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), k, nullptr), 0u) << size;
      Bytes back;
      ASSERT_TRUE(ReadTestFile(dir.Sub(L"back"), back));
      EXPECT_TRUE(back == data) << size << (k ? " with key" : "");
    }
  }
}

TEST(PackBlockLoop, ReadErrorMidFileFailsAndLeavesNoTarget) {
  const Bytes data = MixedBytes(24 * kBlock + 5);
  for (bool pack : {true, false}) {
    Folders f;
    PrepareSource(pack, f, data);
    clFaultyFileSystem fs;
    clHeadlessEngineHost host;
    host.Run.Run_Total_Bytes = 1 << 30;
    // The source's drive goes away once three blocks are written; blocks
    // read ahead before that are never written.
    bool gone = false;
    host.OnProgress = [&] {
      if (gone || host.Run.File_Done_Bytes < 3 * kBlock) return;
      fs.Vanish(f.src, ERROR_NOT_READY);
      gone = true;
    };
    EXPECT_EQ(RunOne(pack, f, host), static_cast<DWORD>(ERROR_NOT_READY)) << pack;
    EXPECT_FALSE(Exists(f.out + L"\\file")) << pack;
    EXPECT_GE(host.Run.Run_Done_Bytes, 3u * kBlock) << pack;
    EXPECT_LE(host.Run.Run_Done_Bytes, 12u * kBlock) << pack;
  }
}

TEST(PackBlockLoop, DiskFullMidFileFailsAndLeavesNoTarget) {
  const Bytes data = MixedBytes(24 * kBlock + 5);
  for (bool pack : {true, false}) {
    Folders f;
    PrepareSource(pack, f, data);
    const size_t whole = pack ? ReferencePacked(data, nullptr).size() : data.size();
    clFaultyFileSystem fs;
    fs.FillUpAfter(f.out, whole / 2);
    clHeadlessEngineHost host;
    host.Run.Run_Total_Bytes = 1 << 30;
    EXPECT_EQ(RunOne(pack, f, host), static_cast<DWORD>(ERROR_DISK_FULL)) << pack;
    EXPECT_FALSE(Exists(f.out + L"\\file")) << pack;
    EXPECT_GT(host.Run.Run_Done_Bytes, 0u) << pack;
    EXPECT_LT(host.Run.Run_Done_Bytes, data.size()) << pack;
  }
}

TEST(PackBlockLoop, StopAndPauseTakeEffectAtTheNextBlock) {
  const Bytes data = MixedBytes(30 * kBlock);
  for (bool pack : {true, false}) {
    Folders f;
    PrepareSource(pack, f, data);
    // Stop after five blocks: the sixth is not counted and nothing is left.
    clHeadlessEngineHost host;
    host.Run.Run_Total_Bytes = 1 << 30;
    host.OnProgress = [&] {
      if (host.Run.File_Done_Bytes >= 5 * kBlock) host.Run.Stop_Flag = 1;
    };
    EXPECT_EQ(RunOne(pack, f, host), static_cast<DWORD>(ERROR_REQUEST_ABORTED)) << pack;
    EXPECT_FALSE(Exists(f.out + L"\\file")) << pack;
    EXPECT_EQ(host.Run.Run_Done_Bytes, 5u * kBlock) << pack;

    // Paused after four blocks: no block is written until three pumps later
    // the pause is lifted; then the file completes as usual.
    clHeadlessEngineHost paused;
    paused.Run.Run_Total_Bytes = 1 << 30;
    unsigned pausedPumps = 0;
    ULONGLONG doneWhilePaused = 0;
    paused.OnProgress = [&] {
      if (paused.Run.File_Done_Bytes == 4 * kBlock) paused.Run.Pause_Flag = 1;
    };
    paused.OnPump = [&] {
      if (!paused.Run.Pause_Flag) return;
      doneWhilePaused = paused.Run.File_Done_Bytes;
      if (++pausedPumps == 3) paused.Run.Pause_Flag = 0;
    };
    ASSERT_EQ(RunOne(pack, f, paused), 0u) << pack;
    EXPECT_EQ(pausedPumps, 3u) << pack;
    EXPECT_EQ(doneWhilePaused, 4u * kBlock) << pack;
    EXPECT_EQ(paused.Progress_Count, 30u) << pack;
    Bytes got;
    ASSERT_TRUE(ReadTestFile(f.out + L"\\file", got));
    EXPECT_TRUE(got == (pack ? ReferencePacked(data, nullptr) : data)) << pack;
  }
}

TEST(PackBlockLoop, AFilePackedFromInsideAnothersProgressFailsAndLeavesTheFirstWhole) {
  const Bytes data = MixedBytes(12 * kBlock + 9);
  Folders f;
  PrepareSource(true, f, data);
  ASSERT_TRUE(WriteTestFile(f.src + L"\\inner", data));
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  std::vector<DWORD> inner;
  host.OnPump = [&] {
    if (inner.size() < 2) inner.push_back(PackFile(f.src + L"\\inner", f.out + L"\\inner", nullptr, 0, nullptr));
  };
  ASSERT_EQ(RunOne(true, f, host), 0u);
  ASSERT_FALSE(inner.empty());
  for (DWORD e : inner) EXPECT_EQ(e, static_cast<DWORD>(ERROR_BUSY));
  EXPECT_FALSE(Exists(f.out + L"\\inner"));
  Bytes got;
  ASSERT_TRUE(ReadTestFile(f.out + L"\\file", got));
  EXPECT_TRUE(got == ReferencePacked(data, nullptr));
}
