// Little-endian access to linear memory for the driver's records.

#include "driver9x/Vexodiskdriver.h"

// Returns whatever ReadLinear answers for the single byte, with no conversion.
bool clVexoDiskDriver::Read8(uint32_t address, uint8_t* value) { return Services.ReadLinear(address, value, 1); }

bool clVexoDiskDriver::Read16(uint32_t address, uint16_t* value) {
  uint8_t b[2];
  if (!Services.ReadLinear(address, b, 2)) return false;
  *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool clVexoDiskDriver::Read32(uint32_t address, uint32_t* value) {
  uint8_t b[4];
  if (!Services.ReadLinear(address, b, 4)) return false;
  *value = 0;
  // Works from b[3] down to b[0], shifting the result left one byte each time, so memory bytes 78
  // 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) *value = (*value << 8) | b[i];
  return true;
}

bool clVexoDiskDriver::Read64(uint32_t address, uint64_t* value) {
  uint32_t low = 0, high = 0;
  // The low half is at address and the high half at address + 4. If either read fails, *value is
  // left unwritten.
  if (!Read32(address, &low) || !Read32(address + 4, &high)) return false;
  *value = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool clVexoDiskDriver::Write8(uint32_t address, uint8_t value) { return Services.WriteLinear(address, &value, 1); }

bool clVexoDiskDriver::Write16(uint32_t address, uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Services.WriteLinear(address, b, 2);
}

bool clVexoDiskDriver::Write32(uint32_t address, uint32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  return Services.WriteLinear(address, b, 4);
}

bool clVexoDiskDriver::Write64(uint32_t address, uint64_t value) {
  // The low half is written first. A failing first write stops there, but a failing second write
  // leaves the low half already written.
  return Write32(address, static_cast<uint32_t>(value)) && Write32(address + 4, static_cast<uint32_t>(value >> 32));
}

bool clVexoDiskDriver::CopyLinear(uint32_t to, uint32_t from, uint32_t size) {
  uint8_t chunk[512];
  for (uint32_t done = 0; done < size;) {
    // Copies at most 512 bytes per step. For example, a size of 1300 goes as 512, 512 and 276
    // bytes.
    uint32_t n = size - done < sizeof(chunk) ? size - done : static_cast<uint32_t>(sizeof(chunk));
    // A failure returns at once, and the bytes already copied stay written at the destination.
    if (!Services.ReadLinear(from + done, chunk, n) || !Services.WriteLinear(to + done, chunk, n)) return false;
    done += n;
  }
  return true;
}
