/*
 * Loads raw resource bytes and unpacks items from a container whose item table sits at its end.
 * UnpackResourceItem finds the entry by id, checks its bounds, allocates the output and hands the
 * packed bytes to ShannonFanoDecode. The decoder wraps them in BoundedBits, lets TreeReader
 * rebuild the pre-order code tree into a fixed pool from that bit stream, then keeps reading where
 * the tree ended, walking root to leaf for each output byte.
 */
#include "foundation/Packedresutil.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// One code-tree node; Symbol matters only for a leaf, Child only for an inner node.
struct TreeNode {
  bool Leaf;
  unsigned char Symbol;
  int16_t Child[2];  // -1 when absent
};

// Bit source bounded by the packed size: a stream that runs out is malformed.
class BoundedBits {
 public:
  BoundedBits(const unsigned char* data, size_t size) : end_(data + size) {
    reader_.Byte = data;
    reader_.BitIndex = 0;
  }
  bool Read(int* bit) {
    if (reader_.Byte >= end_) return false;
    *bit = (*reader_.Byte >> (7 - reader_.BitIndex)) & 1;
    // After the low bit of a byte, move to the top bit of the next one.
    if (++reader_.BitIndex == 8) {
      reader_.BitIndex = 0;
      ++reader_.Byte;
    }
    return true;
  }
  bool ReadByte(unsigned char* value) {
    int v = 0;
    for (int i = 0; i < 8; ++i) {
      int bit;
      if (!Read(&bit)) return false;
      v = (v << 1) | bit;
    }
    *value = static_cast<unsigned char>(v);
    return true;
  }

 private:
  BIT_READER reader_;
  const unsigned char* end_;
};

class TreeReader {
 public:
  explicit TreeReader(BoundedBits* bits) : bits_(bits) {}
  // Reads one node and its subtree; its index in the pool, or -1.
  int ReadNode() {
    // Each call takes one pool slot, so both the recursion depth and the node count stay at most
    // PACKED_TREE_MAX_NODES.
    if (used_ >= PACKED_TREE_MAX_NODES) return -1;
    const int index = used_++;
    TreeNode& node = pool_[index];
    node.Child[0] = node.Child[1] = -1;
    int bit;
    if (!bits_->Read(&bit)) return -1;
    node.Leaf = bit == 1;
    // A leaf is one flag bit plus eight symbol bits, e.g. bits 1 01000001 give a leaf with symbol
    // 0x41.
    if (node.Leaf) return bits_->ReadByte(&node.Symbol) ? index : -1;
    for (int c = 0; c < 2; ++c) {
      int present;
      if (!bits_->Read(&present)) return -1;
      if (present) {
        const int child = ReadNode();
        if (child < 0) return -1;
        pool_[index].Child[c] = static_cast<int16_t>(child);
      }
    }
    return index;
  }
  const TreeNode& Node(int index) const { return pool_[index]; }

 private:
  BoundedBits* bits_;
  TreeNode pool_[PACKED_TREE_MAX_NODES];
  int used_ = 0;
};

uint32_t ReadLe32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

const void* LoadResourceData(HMODULE module, LPCSTR type, LPCSTR name, DWORD* outSize, DWORD* outError) {
  if (outSize) *outSize = 0;
  if (outError) *outError = 0;
  const void* data = nullptr;
  DWORD size = 0;
  HRSRC info = FindResourceA(module, name, type);
  if (info) {
    HGLOBAL loaded = LoadResource(module, info);
    if (loaded) {
      size = SizeofResource(module, info);
      // An empty resource is treated as not found.
      if (size) data = LockResource(loaded);
    }
  }
  if (data == nullptr) {
    if (outError) {
      *outError = GetLastError();
      // A failure that sets no last error still reports a nonzero code.
      if (*outError == 0) *outError = ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    return nullptr;
  }
  if (outSize) *outSize = size;
  return data;
}

const void* LoadBinaryResource(WORD id, DWORD* outSize) {
  return LoadResourceData(GetModuleHandleA(nullptr), "BINRES", MAKEINTRESOURCEA(id), outSize, nullptr);
}

bool ShannonFanoDecode(const void* packed, void* out, size_t packedSize, size_t unpackedSize) {
  if (packedSize == 0) return true;
  BoundedBits bits(static_cast<const unsigned char*>(packed), packedSize);
  // The pool is a few kilobytes; keep it off the caller's stack.
  TreeReader* tree = new (std::nothrow) TreeReader(&bits);
  if (tree == nullptr) return false;
  // The root is the first node read, so a well-formed tree returns index 0; any -1 from the tree
  // fails the whole decode.
  bool ok = tree->ReadNode() == 0;
  unsigned char* dest = static_cast<unsigned char*>(out);
  for (size_t i = 0; ok && i < unpackedSize; ++i) {
    int index = 0;
    // A tree that is a single leaf reads no code bits: every output byte is that leaf's symbol.
    while (!tree->Node(index).Leaf) {
      int bit;
      if (!bits.Read(&bit) || tree->Node(index).Child[bit] < 0) {
        ok = false;
        break;
      }
      index = tree->Node(index).Child[bit];
    }
    if (ok) dest[i] = tree->Node(index).Symbol;
  }
  delete tree;
  return ok;
}

void* UnpackResourceItem(const void* container, size_t containerSize, uint32_t id, uint32_t* outSize) {
  if (outSize) *outSize = 0;
  if (container == nullptr || containerSize < 4) return nullptr;
  const unsigned char* bytes = static_cast<const unsigned char*>(container);
  // The count is the container's last four bytes; the bound keeps the table inside the container,
  // e.g. size 40 allows at most (40-4)/16 = 2 entries, and with 2 the table starts at 4.
  const uint32_t count = ReadLe32(bytes + containerSize - 4);
  if (count > (containerSize - 4) / 16) return nullptr;
  const size_t tableStart = containerSize - 4 - 16 * size_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + tableStart + 16 * size_t(i);
    if (ReadLe32(entry) != id) continue;
    const uint32_t offset = ReadLe32(entry + 4);
    const uint32_t unpacked = ReadLe32(entry + 8);
    const uint32_t packedSize = ReadLe32(entry + 12);
    // The packed bytes must lie in the item data, before the table.
    if (offset > tableStart || packedSize > tableStart - offset) return nullptr;
    // Zeroed so that an entry with packed size 0, which the decoder never writes to, yields
    // zeroes; a zero unpacked size still allocates one byte.
    void* buffer = std::calloc(unpacked ? unpacked : 1, 1);
    if (buffer == nullptr) return nullptr;
    if (!ShannonFanoDecode(bytes + offset, buffer, packedSize, unpacked)) {
      std::free(buffer);
      return nullptr;
    }
    if (outSize) *outSize = unpacked;
    return buffer;
  }
  return nullptr;
}
