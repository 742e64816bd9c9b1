// Byte-level records: size texts, storage and USB descriptors, connection
// information, the proxy binding request and the VEXOVDDA packet.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/Externaldriveutil.h"
#include "device/Lebytesutil.h"
#include "device/Proxydriverutil.h"
#include "device/Storagequeryutil.h"
#include "device/Usbtreeutil.h"

namespace {

// Values are cut, not rounded, to one decimal in steps of 1024. 1048575 bytes is 1023.999 KB and
// shows 1023.9. 1000204886016 bytes is 931.51 GB and shows 931.5. GB is the largest unit, so the
// 64-bit maximum stays in GB.
TEST(FormatSizeText, TruncatesToOneDecimalInBinaryUnits) {
  struct Case {
    uint64_t Bytes;
    const wchar_t* Text;
  } cases[] = {
      {0, L"0.0 Bytes"},
      {512, L"512.0 Bytes"},
      {1023, L"1023.0 Bytes"},
      {1024, L"1.0 KB"},
      {1536, L"1.5 KB"},
      {1048575, L"1023.9 KB"},
      {1048576, L"1.0 MB"},
      {1073741823, L"1023.9 MB"},
      {1073741824, L"1.0 GB"},
      {1000204886016ull, L"931.5 GB"},
      {18446744073709551615ull, L"17179869183.9 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Text, FormatSizeText(c.Bytes)) << c.Bytes;
}

TEST(MakeCharString, IsOneCharacter) { EXPECT_EQ(L"E", MakeCharString('E')); }

// Builds a 40-byte header followed by the tail, with the Size at 4, the text offset at 12 and 7 at
// 28. GetText(12) reads the offset stored at byte 12.
StorageDescriptor Descriptor(uint32_t size, uint32_t vendorOffset, const std::string& tail) {
  StorageDescriptor d;
  d.Bytes.assign(40, 0);
  d.Bytes.insert(d.Bytes.end(), tail.begin(), tail.end());
  PutLe32(&d.Bytes[4], size);
  PutLe32(&d.Bytes[12], vendorOffset);
  PutLe32(&d.Bytes[28], 7);
  return d;
}

// Text is read only when its offset is nonzero and below both Size and the number of bytes held.
// It stops at a NUL or at the end of the bytes. Offsets near the 32-bit limit give no text.
TEST(StorageDescriptorText, ReadOnlyWithinSizeAndReturnedBytes) {
  struct Case {
    uint32_t Size;
    uint32_t Offset;
    std::string Tail;
    const char* Text;
  } cases[] = {
      {48, 40, "Seagate", "Seagate"},            // unterminated: ends with the reply
      {48, 40, std::string("WD\0xx", 5), "WD"},  // a NUL ends it
      {48, 0, "Seagate", ""},                    // offset 0: no text
      {48, 48, "Seagate", ""},                   // offset at Size
      {60, 50, "Seagate", ""},                   // beyond the bytes returned
      {0xFFFFFFFF, 0xFFFFFFF0, "Seagate", ""},
  };
  for (const Case& c : cases) {
    StorageDescriptor d = Descriptor(c.Size, c.Offset, c.Tail);
    EXPECT_EQ(c.Text, d.GetText(12)) << c.Size << " " << c.Offset;
  }
  // A 6-byte reply is too short for the header fields, so the bus type reads 0 and there is no
  // text.
  StorageDescriptor shortReply;
  shortReply.Bytes.assign(6, 0xFF);
  EXPECT_EQ(0u, shortReply.GetBusType());
  EXPECT_EQ("", shortReply.GetText(12));
}

// A string descriptor is accepted only when its type is 3 and its length is even, at least 2 and
// no more than the returned bytes. For example, 254 is refused with only 4 returned, and a 1-byte
// reply has no type byte at all.
TEST(StringDescriptor, NeedsTypeThreeAndAnEvenLengthWithinTheReply) {
  struct Case {
    std::vector<uint8_t> Bytes;
    DWORD Returned;
    bool Ok;
    const wchar_t* Text;
  } cases[] = {
      {{8, 3, 'S', 0, 'i', 0, 'm', 0}, 8, true, L"Sim"},
      {{2, 3}, 2, true, L""},
      {{7, 3, 'S', 0, 'i', 0, 'm'}, 7, false, L""},      // odd bLength
      {{8, 2, 'S', 0, 'i', 0, 'm', 0}, 8, false, L""},   // not a string descriptor
      {{10, 3, 'S', 0, 'i', 0, 'm', 0}, 8, false, L""},  // longer than the reply
      {{0, 3, 'S', 0}, 4, false, L""},                   // bLength below 2
      {{254, 3, 'A', 0}, 4, false, L""},
      {{4}, 1, false, L""},
  };
  for (const Case& c : cases) {
    // The text is compared only when parsing succeeds. On failure, nothing is said about its
    // contents.
    std::wstring text = L"unchanged";
    EXPECT_EQ(c.Ok, ParseStringDescriptor(c.Bytes.data(), c.Returned, &text)) << c.Bytes[0];
    if (c.Ok) {
      EXPECT_EQ(c.Text, text);
    }
  }
}

// Builds a 35-byte header plus 11 bytes per pipe: endpoint 0's packet size at 11, the low-speed
// flag at 23 and the pipe count at 27. Each pipe has its type at +3 and its 16-bit packet size at
// +4. With the default, the stored count matches the pipes given.
USB_CONNECTION_INFO Connection(uint8_t maxPacket0, bool lowSpeed, std::vector<std::pair<uint8_t, uint16_t>> pipes,
                               uint32_t announced = 0xFFFFFFFF) {
  USB_CONNECTION_INFO info;
  info.Bytes.assign(35 + 11 * pipes.size(), 0);
  info.Bytes[11] = maxPacket0;
  info.Bytes[23] = lowSpeed ? 1 : 0;
  PutLe32(&info.Bytes[27], announced == 0xFFFFFFFF ? static_cast<uint32_t>(pipes.size()) : announced);
  for (size_t i = 0; i < pipes.size(); ++i) {
    info.Bytes[35 + 11 * i + 3] = pipes[i].first;
    PutLe16(&info.Bytes[35 + 11 * i + 4], pipes[i].second);
  }
  return info;
}

TEST(UsbVersionCode, FromSpeedPacketSizeAndFirstBulkPipe) {
  struct Case {
    USB_CONNECTION_INFO Info;
    uint16_t Code;
  } cases[] = {
      {Connection(9, false, {{2, 512}}), 0x300},            // USB 3 without looking at pipes
      {Connection(64, true, {{2, 512}}), 0x100},            // low speed
      {Connection(64, false, {{3, 8}, {2, 512}}), 0x200},   // interrupt pipe skipped
      {Connection(64, false, {{2, 64}, {2, 512}}), 0x110},  // the first bulk pipe decides
      {Connection(64, false, {{2, 1024}}), 0x300},
      {Connection(64, false, {{2, 256}}), 0},
      {Connection(64, false, {{3, 8}}), 0},
      {Connection(64, false, {}), 0},
      // A hostile pipe count beyond the reply is clamped to the pipes present.
      {Connection(64, false, {{3, 8}}, 1000000), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Code, GetUsbVersionCode(c.Info));
  // A stored count of 1000000 is reduced to the one pipe that actually fits in the bytes.
  EXPECT_EQ(1u, Connection(64, false, {{3, 8}}, 1000000).GetPipeCount());
}

TEST(ProxyBinding, RequestForSmallLetterVolume) {
  // The letter is upper-cased. The request is the 14 characters as 16-bit little-endian units plus
  // a 2-byte terminator: 14 × 2 + 2 = 30 bytes.
  std::wstring name = MakeDosDevicesName("e:");
  EXPECT_EQ(L"\\DosDevices\\E:", name);
  std::vector<uint8_t> request = BuildProxyBindRequest(name);
  ASSERT_EQ(30u, request.size());
  const char expected[] = "\\DosDevices\\E:";
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(expected[i]), request[2 * i]);
    EXPECT_EQ(0, request[2 * i + 1]);
  }
  EXPECT_EQ(0, request[28]);
  EXPECT_EQ(0, request[29]);
  EXPECT_TRUE(MakeDosDevicesName(static_cast<const char*>(nullptr)).empty());
  EXPECT_TRUE(MakeDosDevicesName(L"").empty());
}

TEST(DriveLetterQuery, PacketOfATenCharacterName) {
  std::vector<uint8_t> p = BuildDriveLetterQuery("usbstor#ab");
  // 53 = a 31-byte fixed header + 10 upper-cased characters × 2 bytes + a 2-byte terminator. An
  // empty name gives an empty packet.
  ASSERT_EQ(53u, p.size());
  const uint8_t expected[31] = {'V', 'E', 'X', 'O', 'V', 'D', 'D',  'A',  0x05, 0x01, 0x68, 0,    0,    0,    39, 0,
                                0,   0,   17,  0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(0, memcmp(expected, p.data(), 31));
  const char upper[] = "USBSTOR#AB";
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(upper[i]), p[31 + 2 * i]);
    EXPECT_EQ(0, p[32 + 2 * i]);
  }
  EXPECT_EQ(0, p[51]);
  EXPECT_EQ(0, p[52]);
  EXPECT_TRUE(BuildDriveLetterQuery("").empty());
}

}  // namespace
