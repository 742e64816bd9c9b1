// The world description that scripts/run hands to the application.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "device/Clata.h"
#include "device/Clntdisk.h"
#include "device/Clnvme.h"
#include "device/Devicedllfun.h"
#include "device/Externaldriveutil.h"
#include "device/Simdeviceworld.h"

namespace {

// Writes the text byte for byte into a fixed file name in the user's temp folder and returns its
// path. Binary mode keeps each "\r\n" exactly as written. Every caller uses the same name, so a
// later test overwrites the earlier file.
std::wstring WriteDescription(const char* text) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"bb_simworld_test.txt";
  FILE* file = _wfopen(path.c_str(), L"wb");
  fputs(text, file);
  fclose(file);
  return path;
}

TEST(SimWorldFile, DescribedDrivesBecomeExternalUsbDisks) {
  // Of the four drive lines, only two survive. The letter "u" is taken as U, and the digit 7 is
  // not a drive letter, so that line is dropped. The comment, blank and unknown lines add nothing.
  std::wstring path = WriteDescription(
      "# comment line\r\n"
      "\r\n"
      "usbdisk u manufacturer=\"Brelt Test Labs\" product=\"Simulated USB Disk\" usb=3.0\r\n"
      "usbdisk V manufacturer=\"M\xC3\xBCller\" product=Stick usb=2.0 removable\r\n"
      "usbdisk 7 product=ignored\r\n"
      "unknown line\r\n");
  SimDeviceWorld* world = LoadSimulatedWorldFile(path.c_str());
  ASSERT_NE(nullptr, world);
  world->Install();
  // Install swaps the system device function table for the simulated one; the check after
  // Uninstall expects the system table back.
  EXPECT_NE(GetSystemDeviceApiTable(), GetDeviceApiTable());
  EXTERNAL_STORAGE_LIST list;
  RefreshExternalStorageList(&list);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(L"U:", list[0]->LettersText);
  EXPECT_EQ(L"Brelt Test Labs", list[0]->Manufacturer);
  EXPECT_EQ(L"Simulated USB Disk", list[0]->Product);
  // A drive line without "removable" is reported as DRIVE_FIXED; the V line, which has it, is
  // reported as DRIVE_REMOVABLE.
  EXPECT_EQ(DRIVE_FIXED, list[0]->DriveTypes[0]);
  EXPECT_EQ(L"V:", list[1]->LettersText);
  // The manufacturer's UTF-8 bytes must arrive as this wide string with the u-umlaut.
  EXPECT_EQ(L"M\u00FCller", list[1]->Manufacturer);
  EXPECT_EQ(DRIVE_REMOVABLE, list[1]->DriveTypes[0]);
  // Real drives stay what they are: C: is a local root.
  EXPECT_FALSE(IsExternalDrive(L"C:\\"));
  EXPECT_TRUE(IsExternalDrive(L"U:\\"));
  // The test deletes the list items itself. The counts that follow expect every handle and device
  // set the refresh opened to be closed again.
  for (EXTERNAL_STORAGE_INFO_LISTITEM* item : list) delete item;
  EXPECT_EQ(0u, world->OpenHandleCount());
  EXPECT_EQ(0u, world->OpenSetCount());
  world->Uninstall();
  delete world;
  EXPECT_EQ(GetSystemDeviceApiTable(), GetDeviceApiTable());
  DeleteFileW(path.c_str());
}

TEST(SimWorldFile, DriveLinesNameTheirBridgeAndDriveModel) {
  std::wstring path = WriteDescription(
      "usbdisk U bridge=sat model=\"BRELT SIM HDD\" serial=BSIM1\r\n"
      "usbdisk V bridge=asmedia-nvme model=\"BRELT NVME\"\r\n"
      "usbdisk W bridge=no-such-chip\r\n");
  SimDeviceWorld* world = LoadSimulatedWorldFile(path.c_str());
  ASSERT_NE(nullptr, world);
  world->Install();
  // An unknown bridge drops the whole drive line, so W gets no volume. The two remaining disks are
  // numbered 0 and 1 in line order.
  EXPECT_EQ(0u, world->Volumes.count('W'));
  clNtDisk u, v;
  SetInterfacePath(&u, world->DiskInterfacePath(0));
  SetInterfacePath(&v, world->DiskInterfacePath(1));
  {
    std::unique_ptr<clAta> ata(u.GetAtaInterface());
    ASSERT_NE(nullptr, ata);
    char model[41], serial[21];
    ASSERT_TRUE(GetAtaModel(ata.get(), model));
    ASSERT_TRUE(GetAtaSerial(ata.get(), serial));
    // The identify strings are padded with spaces, so comparing one character past the model or
    // serial also checks the padding right after the text.
    EXPECT_EQ(0, strncmp(model, "BRELT SIM HDD ", 14));
    EXPECT_EQ(0, strncmp(serial, "BSIM1 ", 6));
    std::unique_ptr<clNvme> nvme(v.CreateNvme());
    ASSERT_NE(nullptr, nvme);
    ASSERT_TRUE(GetNvmeModel(nvme.get(), model));
    EXPECT_EQ(0, strncmp(model, "BRELT NVME ", 11));
  }
  EXPECT_EQ(0u, world->OpenHandleCount());
  world->Uninstall();
  delete world;
  DeleteFileW(path.c_str());
}

TEST(SimWorldFile, LinuxPathOfScriptsRunIsReadThroughTheLinuxRoot) {
  // The file is written through Z:, which the test expects to show the Linux root, and then loaded
  // by its Linux path. Reading the volumes needs no Install.
  FILE* file = _wfopen(L"Z:\\tmp\\bb_simworld_linux_test.txt", L"wb");
  ASSERT_NE(nullptr, file);
  fputs("usbdisk U\n", file);
  fclose(file);
  SimDeviceWorld* world = LoadSimulatedWorldFile(L"/tmp/bb_simworld_linux_test.txt");
  ASSERT_NE(nullptr, world);
  EXPECT_EQ(1u, world->Volumes.count('U'));
  delete world;
  DeleteFileW(L"Z:\\tmp\\bb_simworld_linux_test.txt");
}

TEST(SimWorldFile, MissingOrEmptyDescriptionGivesNoWorld) {
  // A missing file, a null path and a description without a single drive line all give null rather
  // than an empty world.
  EXPECT_EQ(nullptr, LoadSimulatedWorldFile(L"Z:\\no\\such\\file.txt"));
  EXPECT_EQ(nullptr, LoadSimulatedWorldFile(nullptr));
  std::wstring path = WriteDescription("# nothing here\r\n");
  EXPECT_EQ(nullptr, LoadSimulatedWorldFile(path.c_str()));
  DeleteFileW(path.c_str());
}

}  // namespace
