// The phone backup queue and the phone settings file, checked as the bytes
// written to the data folder.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Fileutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Phonequeueutil.h"
#include "tests/support/Tempfolder.h"

namespace {

// Each test points the application data folder at a fresh temporary folder, so every queue, time
// log and settings path the code derives falls inside it; TearDown clears the override again.
class PhoneQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, temp_.Path()); }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring()); }

  // Reads the whole file in 4096-byte chunks until ReadFile returns no bytes; a file that cannot
  // be opened gives the text <missing>, which tests compare against to show that a path was never
  // created.
  static std::string FileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
  }
  static void WriteBytes(const std::wstring& path, const std::string& bytes) {
    // The config folder is asked for before CreateFileW, since CREATE_ALWAYS makes only the file
    // and fails when its folder is absent.
    GetMobileConfigFolder(true);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
  }
  static ULONG Address(const char* dotted) {
    unsigned a, b, c, d;
    sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d);
    BYTE o[4] = {static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c), static_cast<BYTE>(d)};
    ULONG value;
    memcpy(&value, o, 4);
    return value;
  }

  TempFolder temp_;
};

TEST_F(PhoneQueueTest, AddressNumberHasTheFirstOctetLowest) {
  EXPECT_EQ(FormatPhoneAddressNumber(Address("192.168.1.20")), L"335653056");  // 0x1401A8C0
  EXPECT_EQ(FormatPhoneAddressNumber(Address("10.0.0.255")), L"4278190090");   // 0xFF00000A
  EXPECT_EQ(FormatPhoneAddressNumber(0), L"0");
}

TEST_F(PhoneQueueTest, TwoPhonesAreQueuedOnceEach) {
  bool appended = false;
  ASSERT_EQ(QueuePhoneBackupRecord("Pixel", Address("192.168.1.20"), "id-1", &appended), 0u);
  EXPECT_TRUE(appended);
  ASSERT_EQ(QueuePhoneBackupRecord("Galaxy", Address("192.168.1.21"), "id-2", &appended), 0u);
  EXPECT_TRUE(appended);
  const std::string both =
      "00000000000000001\r\nPixel\r\n335653056\r\nid-1\r\n- - - - -\r\n"
      "00000000000000001\r\nGalaxy\r\n352430272\r\nid-2\r\n- - - - -\r\n";
  EXPECT_EQ(FileBytes(GetMobilePlanQueuePath(false)), both);
  // The second phone again: its id is on line 9, nothing is written.
  ASSERT_EQ(QueuePhoneBackupRecord("Galaxy", Address("192.168.1.99"), "id-2", &appended), 0u);
  EXPECT_FALSE(appended);
  EXPECT_EQ(FileBytes(GetMobilePlanQueuePath(false)), both);
  // Each phone got an empty time log.
  EXPECT_EQ(FileBytes(GetMobileTimeLogPath(L"id-1", false)), "");
  EXPECT_EQ(FileBytes(GetMobileTimeLogPath(L"id-2", false)), "");
}

TEST_F(PhoneQueueTest, AShortLastRecordDoesNotStopTheSearch) {
  // The hand-written file ends in a record cut off after its name line; id-1 before it must still
  // be found.
  WriteBytes(GetMobilePlanQueuePath(false),
             "00000000000000001\r\nPixel\r\n1\r\nid-1\r\n- - - - -\r\n00000000000000001\r\nCut\r\n");
  bool appended = false;
  ASSERT_EQ(QueuePhoneBackupRecord("Pixel", Address("10.0.0.1"), "id-1", &appended), 0u);
  EXPECT_FALSE(appended);
  ASSERT_EQ(QueuePhoneBackupRecord("New", Address("10.0.0.2"), "id-3", &appended), 0u);
  EXPECT_TRUE(appended);
  // The cut record went; the new one starts on a record boundary.
  EXPECT_EQ(FileBytes(GetMobilePlanQueuePath(false)),
            "00000000000000001\r\nPixel\r\n1\r\nid-1\r\n- - - - -\r\n"
            "00000000000000001\r\nNew\r\n33554442\r\nid-3\r\n- - - - -\r\n");
}

TEST_F(PhoneQueueTest, AQueuedTimeLogIsEmptiedAndAnUnsafeIdNamesNoFile) {
  // The time log already holds old text; queuing the phone must leave it empty.
  WriteBytes(GetMobileTimeLogPath(L"id-1", true), "old history");
  bool appended = false;
  ASSERT_EQ(QueuePhoneBackupRecord("Pixel", Address("10.0.0.1"), "id-1", &appended), 0u);
  EXPECT_EQ(FileBytes(GetMobileTimeLogPath(L"id-1", false)), "");
  ASSERT_EQ(QueuePhoneBackupRecord("Evil", Address("10.0.0.2"), "..\\..\\Escaped", &appended), 0u);
  EXPECT_TRUE(appended);
  EXPECT_EQ(FileBytes(GetDataFolder(false) + L"\\Escaped_TimeLog"), "<missing>");
  EXPECT_EQ(FileBytes(temp_.Path() + L"\\Escaped_TimeLog"), "<missing>");
}

TEST_F(PhoneQueueTest, LineBreaksInNetworkTextsAreRefused) {
  // appended starts true so the test sees a refusal set it to false; a line break in the name or
  // in the id gives ERROR_INVALID_DATA and no queue file at all.
  bool appended = true;
  EXPECT_EQ(QueuePhoneBackupRecord("Two\r\nLines", Address("10.0.0.1"), "id", &appended),
            static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(appended);
  EXPECT_EQ(QueuePhoneBackupRecord("Pixel", Address("10.0.0.1"), "i\nd", &appended),
            static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(FileBytes(GetMobilePlanQueuePath(false)), "<missing>");
}

TEST_F(PhoneQueueTest, SettingsRoundTripAsThreeAnsiLines) {
  MOBILE_SETTINGS loaded;
  EXPECT_FALSE(LoadMobileSettingsFile(&loaded));
  MOBILE_SETTINGS s;
  s.Target = L"E:\\";
  s.StartOnCharge = 1;
  ASSERT_EQ(SaveMobileSettingsFile(s), 0u);
  // Saved as three CRLF lines: the target, then start-on-charge and start-on-connect as 1 or 0.
  EXPECT_EQ(FileBytes(GetMobileSettingsPath(false)), "E:\\\r\n1\r\n0\r\n");
  ASSERT_TRUE(LoadMobileSettingsFile(&loaded));
  EXPECT_EQ(loaded.Target, L"E:\\");
  EXPECT_EQ(loaded.StartOnCharge, 1);
  EXPECT_EQ(loaded.StartOnConnect, 0);
  // Any whole number of at least 1 is on; a short file leaves the rest off.
  WriteBytes(GetMobileSettingsPath(false), "F:\\\r\n7\r\n");
  ASSERT_TRUE(LoadMobileSettingsFile(&loaded));
  EXPECT_EQ(loaded.Target, L"F:\\");
  EXPECT_EQ(loaded.StartOnCharge, 1);
  EXPECT_EQ(loaded.StartOnConnect, 0);
}

}  // namespace
