/*
 * Most significant byte first; for example PutBe16 of 0x1234 writes 0x12, then 0x34.
 */
#pragma once
// Big-endian readers and writers for SCSI command blocks and replies.

#include <cstdint>

inline uint32_t GetBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
// The high 32 bits come from the first four bytes.
inline uint64_t GetBe64(const uint8_t* p) { return (static_cast<uint64_t>(GetBe32(p)) << 32) | GetBe32(p + 4); }
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutBe64(uint8_t* p, uint64_t v) {
  PutBe32(p, static_cast<uint32_t>(v >> 32));
  PutBe32(p + 4, static_cast<uint32_t>(v));
}
