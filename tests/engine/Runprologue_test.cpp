// The room check every run starts with: free bytes against the bytes needed,
// and a volume whose free space cannot be read never counts as having room.
#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "engine/Runprologueutil.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Faultyfilesystem.h"

namespace {

TEST(RunRoom, FreeBytesAgainstTheBytesNeeded) {
  RestoreTestDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::wstring root = drive.Root();
  struct {
    const char* name;
    std::wstring root;
    ULONGLONG freeBytes;  // what the volume answers
    bool queryFails;
    ULONGLONG needed;
    DWORD answer;
  } const cases[] = {
      {"exactly the bytes needed", root, 100, false, 100, 0},
      {"one byte short", root, 100, false, 101, ERROR_DISK_FULL},
      {"nothing needed of a full volume", root, 0, false, 0, 0},
      {"query fails though nothing is needed", root, 100, true, 0, ERROR_NOT_READY},
      {"query fails", root, 100, true, 50, ERROR_NOT_READY},
      {"no root named", L"", 100, false, 0, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    clFaultyFileSystem fs;
    fs.FillUpAfter(root, c.freeBytes);
    if (c.queryFails) fs.FailFreeSpaceQuery(root, ERROR_NOT_READY);
    EXPECT_EQ(CheckRunRoom(c.root, c.needed), c.answer) << c.name;
  }
}

// Several volumes: a failed query is told before a short volume, and only once.
TEST(RunRoom, TheFirstRefusalIsToldWithItsOwnText) {
  RestoreTestDrive first;
  RestoreTestDrive second;
  ASSERT_TRUE(first.Ok() && second.Ok());
  const std::wstring a = first.Root();
  const std::wstring b = second.Root();
  struct {
    const char* name;
    bool aShort, bFails;
    DWORD answer;
    std::vector<std::wstring> alerts;
  } const cases[] = {
      {"both have room", false, false, 0, {}},
      {"one is short", true, false, ERROR_DISK_FULL, {L"short"}},
      {"one short, one cannot tell",
       true,
       true,
       ERROR_NOT_READY,
       {L"Failed: 1\r\n" + b + L"     ErrorCode : " + std::to_wstring(ERROR_NOT_READY)}},
  };
  for (const auto& c : cases) {
    clHeadlessEngineHost host;
    host.Lang_Texts[20134] = L"short";
    clFaultyFileSystem fs;
    if (c.aShort) fs.FillUpAfter(a, 10);
    if (c.bFails) fs.FailFreeSpaceQuery(b, ERROR_NOT_READY);
    EXPECT_EQ(ConfirmRunRoom(host, {{a, 20}, {b, 20}}, 20134), c.answer) << c.name;
    EXPECT_EQ(host.Alerts, c.alerts) << c.name;
    EXPECT_EQ(host.Run.Idle_Flag, 1) << c.name;
  }
}

}  // namespace
