// The packed backup file: a 24-byte header, 64 KB blocks each stored LZO1X-1
// compressed when that is shorter (optionally AES encrypted, zero-padded to
// 16 bytes), then a table of 16-bit stored sizes (0 stands for 65536).
#include <lzo/lzo1x.h>

#include <cstring>
#include <memory>
#include <new>

#include "engine/Blockcipherutil.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Packblockpipeline.h"
#include "foundation/Filesysdllfun.h"

namespace {

const BYTE kMagic[8] = {'K', 'O', 'R', 'V', 'E', 'L', 'A', '2'};
const BYTE kMarker = 0x1A;

// Codec buffers of the process, allocated once and kept. The compressor's
// work memory is a static area, one per coder of the block loop.
BYTE* g_block = nullptr;
BYTE* g_work = nullptr;
bool g_lzoReady = false;
lzo_align_t g_lzoWork[PACK_CODERS][(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];

void PutLe(BYTE* p, ULONGLONG v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

ULONGLONG GetLe(const BYTE* p, int bytes) {
  ULONGLONG v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool IsCipherKeyType(int keyType) { return KeyBitsOfKeyType(keyType) != 0; }

DWORD Padded(DWORD n) { return (n + 15) & ~15u; }

// Reads exactly length bytes; a short read is the end of the file (38).
DWORD ReadExact(HANDLE h, BYTE* buffer, DWORD length) {
  DWORD got = 0;
  while (got < length) {
    DWORD n = 0;
    if (!FsReadFile(h, buffer + got, length - got, &n)) return GetLastError();
    if (n == 0) return ERROR_HANDLE_EOF;
    got += n;
  }
  return 0;
}

DWORD WriteAll(HANDLE h, const BYTE* buffer, DWORD length) {
  DWORD put = 0;
  while (put < length) {
    DWORD n = 0;
    if (!FsWriteFile(h, buffer + put, length - put, &n)) return GetLastError();
    if (n == 0) return ERROR_WRITE_FAULT;
    put += n;
  }
  return 0;
}

DWORD SeekTo(HANDLE h, ULONGLONG offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  return FsSetFilePointerEx(h, li, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

// Number of blocks of a file of the given size.
ULONGLONG BlockCount(ULONGLONG size) { return size == 0 ? 0 : (size - 1) / PACK_BLOCK_SIZE + 1; }

// A file too short for its header's block table is not a packed file; this
// is checked before the table is allocated, so a damaged size field gives 11
// instead of an attempt to allocate a huge table.
DWORD CheckRoomForTable(HANDLE file, const PACKED_HEADER& header) {
  LARGE_INTEGER length;
  if (!FsGetFileSizeEx(file, &length)) return GetLastError();
  const ULONGLONG n = BlockCount(header.Unpacked_Size);
  const ULONGLONG have = static_cast<ULONGLONG>(length.QuadPart);
  if (have < PACK_HEADER_SIZE || (have - PACK_HEADER_SIZE) / 2 < n) return PACK_ERROR_NOT_PACKED;
  return 0;
}

// Room, table and total length of an open packed file whose header was read.
DWORD CheckTable(HANDLE file, const PACKED_HEADER& header, bool padded, PACKED_SOURCE* packed) {
  const DWORD error = CheckRoomForTable(file, header);
  if (error != 0) return error;
  packed->Header = header;
  packed->Table.reset(AllocBlockSizeTable(header.Unpacked_Size, &packed->Blocks));
  if (!packed->Table) return ERROR_NO_SYSTEM_RESOURCES;
  return CheckPackedSizeTable(file, header, padded, packed->Table.get(), packed->Blocks);
}

// LZO1X-1 of length bytes of in into out (room for PACK_WORK_SIZE): the
// stored length, or length when the compressor fails (stored raw then).
DWORD CompressInto(const BYTE* in, DWORD length, BYTE* out, int coder) {
  lzo_uint stored = PACK_WORK_SIZE;
  if (lzo1x_1_compress(in, length, out, &stored, g_lzoWork[coder]) != LZO_E_OK) return length;
  return static_cast<DWORD>(stored);
}

bool DecompressInto(const BYTE* in, DWORD storedLength, BYTE* out, DWORD expectedLength) {
  if (expectedLength > PACK_WORK_SIZE || storedLength > PACK_BLOCK_SIZE) return false;
  lzo_uint length = expectedLength;
  const int r = lzo1x_decompress_safe(in, storedLength, out, &length, nullptr);
  return r == LZO_E_OK && length == expectedLength;
}

// Packing: the raw block is read into Block and coded into Work; the
// encrypted form goes into whichever buffer the plain bytes are not in.
class clPackStage : public clPackBlockStage {
 public:
  clPackStage(HANDLE in, HANDLE out, ULONGLONG size, bool encrypt, WORD* table, PACK_PROGRESS* progress)
      : in_(in), out_(out), size_(size), encrypt_(encrypt), table_(table), progress_(progress) {}

  DWORD Read(PACK_SLOT& s) override {
    const ULONGLONG left = size_ - s.Index * PACK_BLOCK_SIZE;
    s.Raw = static_cast<DWORD>(left < PACK_BLOCK_SIZE ? left : PACK_BLOCK_SIZE);
    return ReadExact(in_, s.Block, s.Raw);
  }
  void Transform(PACK_SLOT& s, int coder) override {
    const DWORD compressed = CompressInto(s.Block, s.Raw, s.Work, coder);
    const bool raw = compressed >= s.Raw;
    BYTE* plain = raw ? s.Block : s.Work;
    BYTE* spare = raw ? s.Work : s.Block;
    s.Stored = raw ? s.Raw : compressed;
    s.Out = plain;
    s.Out_Length = s.Stored;
    if (encrypt_) {
      s.Out_Length = EncryptBlocks(plain, spare, s.Stored);
      s.Out = spare;
    }
  }
  DWORD Write(PACK_SLOT& s) override {
    table_[s.Index] = static_cast<WORD>(s.Stored);  // 65536 is kept as 0
    const DWORD error = WriteAll(out_, s.Out, s.Out_Length);
    if (error != 0) return error;
    done_ += s.Raw;
    return ReportPackProgress(progress_, done_, size_) ? 0 : ERROR_REQUEST_ABORTED;
  }

 private:
  HANDLE in_, out_;
  ULONGLONG size_;
  bool encrypt_;
  WORD* table_;
  PACK_PROGRESS* progress_;
  ULONGLONG done_ = 0;
};

// Unpacking: the stored block is read into Block (into Work when encrypted,
// then decrypted into Block) and decompressed into Work.
class clUnpackStage : public clPackBlockStage {
 public:
  clUnpackStage(HANDLE in, HANDLE out, const PACKED_SOURCE& packed, bool decrypt, PACK_PROGRESS* progress)
      : in_(in), out_(out), packed_(packed), decrypt_(decrypt), progress_(progress) {}

  DWORD Read(PACK_SLOT& s) override {
    if (s.Index >= packed_.Blocks) return PACK_ERROR_NOT_PACKED;
    const WORD entry = packed_.Table[static_cast<size_t>(s.Index)];
    s.Stored = entry == 0 ? PACK_BLOCK_SIZE : entry;
    const ULONGLONG left = packed_.Header.Unpacked_Size - s.Index * PACK_BLOCK_SIZE;
    s.Raw = static_cast<DWORD>(left < PACK_BLOCK_SIZE ? left : PACK_BLOCK_SIZE);
    // A compressed block is always shorter than its raw bytes.
    if (s.Stored > s.Raw) return PACK_ERROR_NOT_PACKED;
    const DWORD error = decrypt_ ? ReadExact(in_, s.Work, Padded(s.Stored)) : ReadExact(in_, s.Block, s.Stored);
    return error == ERROR_HANDLE_EOF ? PACK_ERROR_NOT_PACKED : error;
  }
  void Transform(PACK_SLOT& s, int) override {
    if (decrypt_) DecryptBlocks(s.Work, s.Block, Padded(s.Stored));
    s.Out = s.Block;
    s.Out_Length = s.Raw;
    if (s.Stored == s.Raw) return;
    if (!DecompressInto(s.Block, s.Stored, s.Work, s.Raw)) s.Error = PACK_ERROR_NOT_PACKED;
    s.Out = s.Work;
  }
  DWORD Write(PACK_SLOT& s) override {
    const DWORD error = WriteAll(out_, s.Out, s.Out_Length);
    if (error != 0) return error;
    done_ += s.Raw;
    return ReportPackProgress(progress_, done_, packed_.Header.Unpacked_Size) ? 0 : ERROR_REQUEST_ABORTED;
  }

 private:
  HANDLE in_, out_;
  const PACKED_SOURCE& packed_;
  bool decrypt_;
  PACK_PROGRESS* progress_;
  ULONGLONG done_ = 0;
};

DWORD PackBlocks(HANDLE in, HANDLE out, ULONGLONG size, bool encrypt, WORD* table, PACK_PROGRESS* progress) {
  clPackStage stage(in, out, size, encrypt, table, progress);
  return RunPackBlocks(BlockCount(size), stage);
}

DWORD UnpackBlocks(HANDLE in, HANDLE out, const PACKED_SOURCE& packed, bool decrypt, PACK_PROGRESS* progress) {
  const DWORD error = SeekTo(in, PACK_HEADER_SIZE);
  if (error != 0) return error;
  clUnpackStage stage(in, out, packed, decrypt, progress);
  return RunPackBlocks(BlockCount(packed.Header.Unpacked_Size), stage);
}

}  // namespace

void BuildPackedHeader(BYTE out[PACK_HEADER_SIZE], int keyType, ULONGLONG unpackedSize) {
  memcpy(out, kMagic, sizeof(kMagic));
  out[8] = kMarker;
  PutLe(out + 9, PACK_HEADER_SIZE, 2);
  out[11] = static_cast<BYTE>(keyType);
  PutLe(out + 12, PACK_BLOCK_SIZE, 4);
  PutLe(out + 16, unpackedSize, 8);
}

bool ParsePackedHeader(const BYTE in[PACK_HEADER_SIZE], PACKED_HEADER* header) {
  if (memcmp(in, kMagic, sizeof(kMagic)) != 0 || in[8] != kMarker) return false;
  if (GetLe(in + 9, 2) != PACK_HEADER_SIZE || GetLe(in + 12, 4) != PACK_BLOCK_SIZE) return false;
  const ULONGLONG size = GetLe(in + 16, 8);
  if (size == 0) return false;
  header->Key_Type = in[11];
  header->Block_Size = PACK_BLOCK_SIZE;
  header->Unpacked_Size = size;
  return true;
}

bool InitPackCodec() {
  if (g_block && g_work && g_lzoReady) return true;
  if (!g_lzoReady) g_lzoReady = lzo_init() == LZO_E_OK;
  if (!g_block) g_block = new (std::nothrow) BYTE[PACK_BLOCK_SIZE];
  if (!g_work) g_work = new (std::nothrow) BYTE[PACK_WORK_SIZE];
  if (g_block && g_work && g_lzoReady) return true;
  delete[] g_block;
  delete[] g_work;
  g_block = g_work = nullptr;
  return false;
}

BYTE* PackBlockBuffer() { return g_block; }
BYTE* PackWorkBuffer() { return g_work; }

DWORD CompressBlock(DWORD length) { return CompressInto(g_block, length, g_work, PACK_CODER_CALLER); }

bool DecompressBlock(DWORD storedLength, DWORD expectedLength) {
  return DecompressInto(g_block, storedLength, g_work, expectedLength);
}

WORD* AllocBlockSizeTable(ULONGLONG unpackedSize, ULONGLONG* n) {
  *n = BlockCount(unpackedSize);
  if (*n == 0 || *n > static_cast<ULONGLONG>(SIZE_MAX / sizeof(WORD))) return nullptr;
  return new (std::nothrow) WORD[static_cast<size_t>(*n)];
}

DWORD ReadPackedHeader(HANDLE file, PACKED_HEADER* header) {
  DWORD error = SeekTo(file, 0);
  if (error != 0) return error;
  BYTE raw[PACK_HEADER_SIZE];
  error = ReadExact(file, raw, PACK_HEADER_SIZE);
  if (error == ERROR_HANDLE_EOF) return PACK_ERROR_NOT_PACKED;
  if (error != 0) return error;
  return ParsePackedHeader(raw, header) ? 0 : PACK_ERROR_NOT_PACKED;
}

DWORD CheckPackedSizeTable(HANDLE file, const PACKED_HEADER& header, bool padded, WORD* table, ULONGLONG n) {
  LARGE_INTEGER length;
  if (!FsGetFileSizeEx(file, &length)) return GetLastError();
  const ULONGLONG fileLength = static_cast<ULONGLONG>(length.QuadPart);
  if (fileLength < PACK_HEADER_SIZE + 2 * n) return PACK_ERROR_NOT_PACKED;
  DWORD error = SeekTo(file, fileLength - 2 * n);
  if (error != 0) return error;
  // Read in slices so that a table of any length needs no second large buffer.
  BYTE slice[8192];
  ULONGLONG sum = PACK_HEADER_SIZE + 2 * n;
  for (ULONGLONG i = 0; i < n;) {
    const ULONGLONG count = n - i < sizeof(slice) / 2 ? n - i : sizeof(slice) / 2;
    error = ReadExact(file, slice, static_cast<DWORD>(count * 2));
    if (error == ERROR_HANDLE_EOF) return PACK_ERROR_NOT_PACKED;
    if (error != 0) return error;
    for (ULONGLONG k = 0; k < count; ++k, ++i) {
      table[i] = static_cast<WORD>(GetLe(slice + 2 * k, 2));
      const DWORD stored = table[i] == 0 ? header.Block_Size : table[i];
      sum += padded ? Padded(stored) : stored;
    }
  }
  return sum == fileLength ? 0 : PACK_ERROR_NOT_PACKED;
}

bool ReportPackProgress(PACK_PROGRESS* progress, ULONGLONG done, ULONGLONG total) {
  if (progress == nullptr) return true;
  if (progress->Cancel_Flag) return false;
  PackProgressCallback(progress, done, total);
  return true;
}

void PackProgressCallback(PACK_PROGRESS* progress, ULONGLONG done, ULONGLONG size) {
  (void)size;
  clEngineHost* host = progress ? progress->Host : nullptr;
  if (host == nullptr) return;
  ENGINE_RUN_STATE& run = host->State();
  if (done <= PACK_BLOCK_SIZE) run.File_Done_Bytes = 0;
  run.Run_Done_Bytes += done - run.File_Done_Bytes;
  run.File_Done_Bytes = done;
  host->UpdateRunProgress();
  WaitWhileRunPaused(*host);
  if (run.Stop_Flag) progress->Cancel_Flag = 1;
  // A pump costs more than a block takes to pack: the window is served on
  // the run's clock. The switches are read above on every block, so a
  // pause or stop set by the last pump still takes effect at once.
  if (IsRunReportDue(*host)) host->PumpMessages();
}

DWORD PackOpenFile(HANDLE in, ULONGLONG size, HANDLE out, const BYTE* key, int keyType, PACK_PROGRESS* progress) {
  if (!InitPackCodec()) return ERROR_NOT_ENOUGH_MEMORY;
  if (size == 0) return 0;  // an empty file is stored empty, without a header
  ULONGLONG n = 0;
  std::unique_ptr<WORD[]> table(AllocBlockSizeTable(size, &n));
  if (!table) return ERROR_NO_SYSTEM_RESOURCES;
  // The header names a cipher only when the blocks really are encrypted:
  // a key type without a key would make the file unreadable.
  const bool encrypt = SetPackEncryptKey(key, keyType);
  BYTE header[PACK_HEADER_SIZE];
  BuildPackedHeader(header, encrypt ? keyType : 0, size);
  DWORD error = WriteAll(out, header, PACK_HEADER_SIZE);
  if (error == 0) error = PackBlocks(in, out, size, encrypt, table.get(), progress);
  for (ULONGLONG i = 0; error == 0 && i < n;) {
    BYTE slice[8192];
    DWORD bytes = 0;
    for (; i < n && bytes < sizeof(slice); ++i, bytes += 2) PutLe(slice + bytes, table[i], 2);
    error = WriteAll(out, slice, bytes);
  }
  return error;
}

DWORD CheckPackedSource(HANDLE in, const PACKED_HEADER& header, PACKED_SOURCE* packed) {
  return CheckTable(in, header, IsCipherKeyType(header.Key_Type), packed);
}

DWORD PackedKeyError(const PACKED_HEADER& header, const BYTE* key) {
  // Without its key an encrypted file must fail, never give its ciphertext.
  return IsCipherKeyType(header.Key_Type) && key == nullptr ? PACK_ERROR_NO_KEY : 0;
}

DWORD UnpackPackedSource(HANDLE in, const PACKED_SOURCE& packed, const BYTE* key, HANDLE out, PACK_PROGRESS* progress) {
  if (!InitPackCodec()) return ERROR_NOT_ENOUGH_MEMORY;
  if (const DWORD error = PackedKeyError(packed.Header, key)) return error;
  const bool decrypt = SetPackDecryptKey(key, packed.Header.Key_Type);
  return UnpackBlocks(in, out, packed, decrypt, progress);
}

DWORD PackFile(const std::wstring& source, const std::wstring& target, const BYTE* key, int keyType,
               PACK_PROGRESS* progress) {
  if (!InitPackCodec()) return ERROR_NOT_ENOUGH_MEMORY;
  const std::wstring targetPath = ToLongPath(target);
  clFileHandle in(FsCreateFileW(ToLongPath(source).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in.Valid()) return ERROR_FILE_NOT_FOUND;
  LARGE_INTEGER length;
  if (!FsGetFileSizeEx(in.Get(), &length)) return GetLastError();
  clFileHandle out(FsCreateFileW(targetPath.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE));
  if (!out.Valid()) return ERROR_CANNOT_MAKE;
  const DWORD error =
      PackOpenFile(in.Get(), static_cast<ULONGLONG>(length.QuadPart), out.Get(), key, keyType, progress);
  if (error != 0) {
    out.Close();
    FsDeleteFileW(targetPath.c_str());
  }
  return error;
}

DWORD UnpackFile(const std::wstring& source, const std::wstring& target, const BYTE* key, PACK_PROGRESS* progress) {
  if (!InitPackCodec()) return ERROR_NOT_ENOUGH_MEMORY;
  const std::wstring targetPath = ToLongPath(target);
  clFileHandle in(FsCreateFileW(ToLongPath(source).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN));
  if (!in.Valid()) return ERROR_FILE_NOT_FOUND;
  // Everything that can be checked before the first byte is checked before
  // the target is created, so a file that is no packed file never destroys
  // an existing target.
  PACKED_HEADER header;
  DWORD error = ReadPackedHeader(in.Get(), &header);
  if (error != 0) return error;
  if ((error = PackedKeyError(header, key)) != 0) return error;
  PACKED_SOURCE packed;
  if ((error = CheckPackedSource(in.Get(), header, &packed)) != 0) return error;
  clFileHandle out(FsCreateFileW(targetPath.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE));
  if (!out.Valid()) return ERROR_CANNOT_MAKE;
  error = UnpackPackedSource(in.Get(), packed, key, out.Get(), progress);
  if (error != 0) {
    out.Close();
    FsDeleteFileW(targetPath.c_str());
  }
  return error;
}

DWORD ProbePackedFile(const std::wstring& path, ULONGLONG* unpackedSize, int* keyType) {
  clFileHandle in(FsCreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!in.Valid()) return ERROR_FILE_NOT_FOUND;
  PACKED_HEADER header;
  PACKED_SOURCE packed;
  DWORD error = ReadPackedHeader(in.Get(), &header);
  if (error != 0) return error;
  error = CheckPackedSource(in.Get(), header, &packed);
  if (error != 0) return error;
  if (unpackedSize) *unpackedSize = header.Unpacked_Size;
  if (keyType) *keyType = header.Key_Type;
  return 0;
}
