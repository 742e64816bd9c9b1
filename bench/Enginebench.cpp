// Times the engine's file layer against the plain system and library calls:
// a tree copied with CopyOneFile (chunks, progress, switches) against a
// CopyFileExW loop over the same tree, and packing and unpacking against
// LZO1X-1 alone in memory and with plain file I/O, on the same 64 KB
// blocks, for text-like data that packs to about a third and for noise.
// Prints MB/s and the ratios.
//   engine_bench [scale] [rows]
// scale 1 = about 100 MB of files (default 1); rows picks the parts: c the
// tree copy, p packing and unpacking (default cp).
#include <windows.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Benchutil.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"

namespace {

std::vector<BYTE> Data(size_t n, bool compressible, unsigned seed) {
  return compressible ? TextLikeData(n, seed) : NoiseData(n, seed);
}

struct TreeFile {
  std::wstring relative;
  size_t size;
};

// Many small files, some medium, a few large; half compressible.
std::vector<TreeFile> MakeTree(const std::wstring& root, int scale, ULONGLONG* total) {
  std::vector<TreeFile> files;
  CreateDirectoryW(root.c_str(), nullptr);
  *total = 0;
  unsigned seed = 1;
  auto add = [&](const std::wstring& folder, int count, size_t size) {
    CreateDirectoryW((root + L"\\" + folder).c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
      const std::wstring rel = folder + L"\\f" + std::to_wstring(i) + L".bin";
      WriteAllBytes(root + L"\\" + rel, Data(size + i, (i % 2) == 0, ++seed));
      files.push_back({rel, size + i});
      *total += size + i;
    }
  };
  add(L"small", 400 * scale, 8 * 1024);
  add(L"medium", 30 * scale, 1024 * 1024);
  add(L"large", 2 * scale, 32 * 1024 * 1024);
  return files;
}

void MakeTargetFolders(const std::wstring& target) {
  CreateDirectoryW(target.c_str(), nullptr);
  for (const wchar_t* f : {L"small", L"medium", L"large"}) CreateDirectoryW((target + L"\\" + f).c_str(), nullptr);
}

double CopyWithEngine(const std::wstring& src, const std::wstring& dst, const std::vector<TreeFile>& files) {
  DeletePathTree(nullptr, dst);
  MakeTargetFolders(dst);
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = ~0ULL;
  const double t0 = Seconds();
  for (const TreeFile& f : files) {
    COPY_FILE_REQUEST r;
    r.Source = src + L"\\" + f.relative;
    r.Target = dst + L"\\" + f.relative;
    r.Host = &host;
    r.Use_Progress = true;
    if (!CopyOneFile(r)) std::fprintf(stderr, "CopyOneFile failed: %lu\n", r.Error);
  }
  return Seconds() - t0;
}

double CopyWithSystem(const std::wstring& src, const std::wstring& dst, const std::vector<TreeFile>& files) {
  DeletePathTree(nullptr, dst);
  MakeTargetFolders(dst);
  const double t0 = Seconds();
  for (const TreeFile& f : files) {
    if (!CopyFileExW((src + L"\\" + f.relative).c_str(), (dst + L"\\" + f.relative).c_str(), nullptr, nullptr, nullptr,
                     COPY_FILE_RESTARTABLE))
      std::fprintf(stderr, "CopyFileExW failed: %lu\n", GetLastError());
  }
  return Seconds() - t0;
}

double Mbps(ULONGLONG bytes, double seconds) { return seconds > 0 ? bytes / (1024.0 * 1024.0) / seconds : 0; }

// LZO1X-1 alone over the buffer in 64 KB blocks, into one buffer made
// beforehand: seconds to compress and to decompress, the work the packed
// file does without its file I/O.
void LzoAlone(const std::vector<BYTE>& data, double* compress, double* decompress) {
  static lzo_align_t work[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
  const size_t blocks = (data.size() + PACK_BLOCK_SIZE - 1) / PACK_BLOCK_SIZE;
  std::vector<BYTE> packed(blocks * PACK_WORK_SIZE), out(PACK_BLOCK_SIZE);
  std::vector<lzo_uint> lengths(blocks);
  double t0 = Seconds();
  for (size_t i = 0; i < blocks; ++i) {
    const size_t at = i * PACK_BLOCK_SIZE;
    const lzo_uint raw = data.size() - at < PACK_BLOCK_SIZE ? data.size() - at : PACK_BLOCK_SIZE;
    lengths[i] = PACK_WORK_SIZE;
    lzo1x_1_compress(data.data() + at, raw, packed.data() + i * PACK_WORK_SIZE, &lengths[i], work);
  }
  *compress = Seconds() - t0;
  t0 = Seconds();
  for (size_t i = 0; i < blocks; ++i) {
    lzo_uint n = out.size();
    lzo1x_decompress_safe(packed.data() + i * PACK_WORK_SIZE, lengths[i], out.data(), &n, nullptr);
  }
  *decompress = Seconds() - t0;
}

// LZO1X-1 with plain file I/O: the file read in 64 KB blocks, each block
// compressed and written out; seconds. The work of a packed copy without its
// header, size table and progress.
double LzoWithIo(const std::wstring& source, const std::wstring& target) {
  static lzo_align_t work[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];
  std::vector<BYTE> in(PACK_BLOCK_SIZE), out(PACK_WORK_SIZE);
  const double t0 = Seconds();
  HANDLE r = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE w = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0, written = 0;
  while (ReadFile(r, in.data(), PACK_BLOCK_SIZE, &n, nullptr) && n > 0) {
    lzo_uint length = out.size();
    lzo1x_1_compress(in.data(), n, out.data(), &length, work);
    WriteFile(w, out.data(), static_cast<DWORD>(length), &written, nullptr);
  }
  CloseHandle(w);
  CloseHandle(r);
  return Seconds() - t0;
}

void Best(double* best, double value) {
  if (*best == 0 || value < *best) *best = value;
}

// Packing and unpacking of one file against LZO alone and LZO with plain
// I/O, best of five, taking turns on which goes first.
bool PackRows(const std::wstring& base, int scale, bool compressible) {
  bool failed = false;
  const std::vector<BYTE> data = Data(64u * 1024 * 1024 * scale, compressible, 99);
  const std::wstring plain = base + L"\\plain.bin", packed = base + L"\\packed.bin", back = base + L"\\back.bin";
  WriteAllBytes(plain, data);
  double pack = 0, unpack = 0, lzoC = 0, lzoD = 0, lzoIo = 0;
  auto engine = [&] {
    double t0 = Seconds();
    if (PackFile(plain, packed, nullptr, 0, nullptr) != 0) {
      std::fprintf(stderr, "PackFile failed\n");
      failed = true;
    }
    Best(&pack, Seconds() - t0);
    t0 = Seconds();
    if (UnpackFile(packed, back, nullptr, nullptr) != 0) {
      std::fprintf(stderr, "UnpackFile failed\n");
      failed = true;
    }
    Best(&unpack, Seconds() - t0);
  };
  auto library = [&] {
    double c = 0, d = 0;
    LzoAlone(data, &c, &d);
    Best(&lzoIo, LzoWithIo(plain, back));
    Best(&lzoC, c);
    Best(&lzoD, d);
  };
  for (int round = 0; round < 5; ++round) {
    if (round % 2 == 0) {
      engine();
      library();
    } else {
      library();
      engine();
    }
  }
  WIN32_FILE_ATTRIBUTE_DATA info;
  GetFileAttributesExW(packed.c_str(), GetFileExInfoStandard, &info);
  std::printf("%s data, %.0f MB, packed to %.1f%% (best of 5)\n", compressible ? "compressible" : "incompressible",
              data.size() / 1048576.0, 100.0 * info.nFileSizeLow / data.size());
  std::printf("  PackFile    %8.1f MB/s   LZO1X-1 compress alone    %8.1f MB/s   ratio %5.2f\n",
              Mbps(data.size(), pack), Mbps(data.size(), lzoC), lzoC / pack);
  std::printf("  PackFile    %8.1f MB/s   LZO1X-1 with file I/O     %8.1f MB/s   ratio %5.2f\n",
              Mbps(data.size(), pack), Mbps(data.size(), lzoIo), lzoIo / pack);
  std::printf("  UnpackFile  %8.1f MB/s   LZO1X decompress alone    %8.1f MB/s   ratio %5.2f\n",
              Mbps(data.size(), unpack), Mbps(data.size(), lzoD), lzoD / unpack);
  return !failed;
}

void CopyRows(const std::wstring& base, int scale) {
  const std::wstring src = base + L"\\src", dst = base + L"\\dst";
  ULONGLONG total = 0;
  const std::vector<TreeFile> files = MakeTree(src, scale, &total);
  // Best of five, taking turns on which goes first: the page cache's
  // write-back makes single runs vary a lot.
  double engine = 0, system = 0;
  for (int round = 0; round < 5; ++round) {
    if (round % 2 == 0) {
      Best(&engine, CopyWithEngine(src, dst, files));
      Best(&system, CopyWithSystem(src, dst, files));
    } else {
      Best(&system, CopyWithSystem(src, dst, files));
      Best(&engine, CopyWithEngine(src, dst, files));
    }
  }
  std::printf("tree copy, %zu files, %.1f MB (best of 5)\n", files.size(), total / 1048576.0);
  std::printf("  CopyOneFile (chunks, progress)  %8.1f MB/s\n", Mbps(total, engine));
  std::printf("  CopyFileExW loop                %8.1f MB/s\n", Mbps(total, system));
  std::printf("  ratio CopyOneFile / CopyFileExW  %6.2f\n", system / engine);
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const std::string rows = argc > 2 ? argv[2] : "cp";
  if (lzo_init() != LZO_E_OK || !InitPackCodec()) return 1;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring base = std::wstring(temp) + L"bb_engine_bench";
  DeletePathTree(nullptr, base);
  CreateDirectoryW(base.c_str(), nullptr);
  bool ok = true;  // a failed pack or unpack makes the exit code 1
  if (rows.find('c') != std::string::npos) CopyRows(base, scale);
  if (rows.find('p') != std::string::npos) {
    for (bool compressible : {true, false}) ok = PackRows(base, scale, compressible) && ok;
  }
  DeletePathTree(nullptr, base);
  return ok ? 0 : 1;
}
