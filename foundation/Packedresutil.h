#pragma once
// Packed resource tables: "BINRES" resources that hold several items in one
// container, each packed with a two-way-split (Shannon-Fano) prefix code
// whose tree is stored in front of the codes.
//
// Container (integers 32-bit little-endian): the packed items, then an item
// table of 16-byte entries {id, offset of the packed item, unpacked size,
// packed size}, then the entry count as the last four bytes.
// Packed item (bits, most significant first): the code tree in pre-order
// (1 = leaf followed by its 8-bit symbol; 0 = inner node followed, for each
// of its two children, by 1 and the child's subtree or by 0 for none), then
// the codes of the unpacked bytes (0 = first child, 1 = second).

#include <windows.h>

#include <cstddef>
#include <cstdint>

enum : int {
  BINRES_SMART_NAMES_ID = 21400,  // the SMART attribute name tables, items by LCID
  PACKED_TREE_MAX_NODES = 511,
};

// Reads bits most significant first; BitIndex 0 is the byte's top bit.
struct BIT_READER {
  const unsigned char* Byte;
  int BitIndex;
};

// The read-only bytes of a resource of module with their size and error 0;
// null, size 0 and the last error on failure. Out arguments may be null.
const void* LoadResourceData(HMODULE module, LPCSTR type, LPCSTR name, DWORD* outSize, DWORD* outError);

// A "BINRES" resource of this program by its numeric id, or null. The bytes
// belong to the module and are never freed. outSize may be null.
const void* LoadBinaryResource(WORD id, DWORD* outSize);

// New buffer (free with free()) with the unpacked item whose table entry has
// that id (the first such entry), its size in outSize. Null when no entry
// has the id, the container or the item is malformed, or memory runs out.
// An entry whose packed size is 0 gives a zero-filled buffer.
void* UnpackResourceItem(const void* container, size_t containerSize, uint32_t id, uint32_t* outSize);

// Decodes unpackedSize bytes into out. Nothing is done (true) when
// packedSize is 0. False for a malformed stream: a tree over 511 nodes, a
// code leading to a missing child, or bits running past packedSize.
bool ShannonFanoDecode(const void* packed, void* out, size_t packedSize, size_t unpackedSize);
