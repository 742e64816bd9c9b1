#pragma once
// The 512-byte IDENTIFY DEVICE data (256 little-endian words): texts, the
// validity and checksum rules, the ATA major version and the rotation test.

#include <cstdint>

enum : uint32_t { ATA_IDENTIFY_SIZE = 512 };

// Each word's high byte, then its low byte, into out; a NUL after the last.
void GetIdentifyText(const uint8_t* words, char* out, int firstWord, int wordCount);
// Words 27 to 46 (41 bytes with the NUL), 10 to 19 (21), 23 to 26 (9).
void GetIdentifyModel(const uint8_t* words, char* out);
void GetIdentifySerial(const uint8_t* words, char* out);
void GetIdentifyFirmware(const uint8_t* words, char* out);
uint8_t ByteSum512(const uint8_t* data);
bool IsIdentifyChecksumOk(const uint8_t* data);
bool IsIdentifyTextChar(uint8_t c);
bool IsIdentifyValid(const uint8_t* data);
// The highest major version bit among bits 14 to 2 of word 80; 0 for none.
int GetAtaMajorVersion(uint16_t word80);
// "ATA/ATAPI-3" to "ACS-3"; null for any other number.
const char* GetAtaMajorVersionName(int version);
bool IsIdentifyNonRotating(const uint8_t* data);
