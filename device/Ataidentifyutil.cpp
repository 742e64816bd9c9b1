/*
 * Decodes and checks 512-byte IDENTIFY data. Texts are byte-swapped word runs, validity needs
 * printable text fields and a correct checksum, and the major version and rotation test come from
 * words 80 and 217.
 */
#include "device/Ataidentifyutil.h"

#include "device/Lebytesutil.h"

namespace {

uint16_t Word(const uint8_t* data, int index) { return GetLe16(data + 2 * index); }

// The word ranges that hold serial, model and firmware texts.
const struct { int First, Count; } TextRanges[] = {{10, 10}, {27, 20}, {23, 4}};

}  // namespace

void GetIdentifyText(const uint8_t* words, char* out, int firstWord, int wordCount) {
  for (int i = 0; i < wordCount; ++i) {
    uint16_t w = Word(words, firstWord + i);
    // The high byte comes first, so the word 0x4142 yields "AB".
    out[2 * i] = static_cast<char>(w >> 8);
    out[2 * i + 1] = static_cast<char>(w & 0xFF);
  }
  // out must hold 2 * wordCount + 1 bytes.
  out[2 * wordCount] = 0;
}

void GetIdentifyModel(const uint8_t* words, char* out) { GetIdentifyText(words, out, 27, 20); }
void GetIdentifySerial(const uint8_t* words, char* out) { GetIdentifyText(words, out, 10, 10); }
void GetIdentifyFirmware(const uint8_t* words, char* out) { GetIdentifyText(words, out, 23, 4); }

uint8_t ByteSum512(const uint8_t* data) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < ATA_IDENTIFY_SIZE; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

// The sum is checked only when byte 510 carries the 0xA5 signature; then all 512 bytes must add to
// 0 mod 256.
bool IsIdentifyChecksumOk(const uint8_t* data) { return data[510] != 0xA5 || ByteSum512(data) == 0; }

// NUL or 0x20 to 0x7A, so '{' (0x7B) fails.
bool IsIdentifyTextChar(uint8_t c) { return c == 0 || (c >= 0x20 && c <= 0x7A); }

bool IsIdentifyValid(const uint8_t* data) {
  for (const auto& range : TextRanges)
    for (int i = 0; i < range.Count; ++i) {
      const uint8_t* w = data + 2 * (range.First + i);
      if (!IsIdentifyTextChar(w[0]) || !IsIdentifyTextChar(w[1])) return false;
    }
  return IsIdentifyChecksumOk(data);
}

int GetAtaMajorVersion(uint16_t word80) {
  // 0x0000 and 0xFFFF mean the version is not reported.
  if (word80 == 0x0000 || word80 == 0xFFFF) return 0;
  for (int bit = 14; bit >= 2; --bit)
    if (word80 & (1u << bit)) return bit;
  return 0;
}

const char* GetAtaMajorVersionName(int version) {
  static const char* const names[] = {"ATA/ATAPI-3", "ATA/ATAPI-4", "ATA/ATAPI-5", "ATA/ATAPI-6",
                                      "ATA/ATAPI-7", "ATA8-ACS",    "ACS-2",       "ACS-3"};
  if (version < 3 || version > 10) return nullptr;
  // Version 3 maps to names[0], and version 10 to "ACS-3".
  return names[version - 3];
}

bool IsIdentifyNonRotating(const uint8_t* data) {
  // Word 217 equal to 1 marks non-rotating media, trusted only from major version 8 up.
  return GetAtaMajorVersion(Word(data, 80)) >= 8 && Word(data, 217) == 1;
}
