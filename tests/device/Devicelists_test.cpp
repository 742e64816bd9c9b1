// Device lists: enumeration, device-change messages, the periodic step and
// the attached-disk views.

#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>
#include <string>
#include <vector>

#include "device/Clntdisk.h"
#include "device/Clwinusb.h"
#include "device/Devicedllfun.h"
#include "device/Proxydriverutil.h"
#include "device/Storagequeryutil.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// A stand-in for the attached-disk view: made only for disks with media.
struct TestView : clDevice {
  // The disk this view was made for, which ViewDisk hands back to the list code.
  clDisk* Disk = nullptr;
  ~TestView() override;
};

// Row callbacks in the order they ran, cleared in SetUp and often again just before the step under
// test.
std::vector<std::string> Events;
// Set by the view destructor to whether its disk was still linked in the disk list at that moment.
bool DiskAliveAtViewDeletion = false;

// Walks the registered disk list looking for this view's disk. If it is found there, the view died
// before the disk was unlinked.
TestView::~TestView() {
  clDeviceList* disks = GetDeviceListByKind(DEVICE_KIND_DISK);
  bool linked = false;
  for (clVexoObject* o = disks ? disks->GetHead() : nullptr; o; o = o->Next) linked |= o == Disk;
  DiskAliveAtViewDeletion = linked;
}

// Returns no view for a disk without media, so such a disk gets no row until a later view-making
// step sees media.
clDevice* CreateView(clDisk* disk) {
  if (!disk->IsMediaPresent()) return nullptr;
  TestView* view = new TestView;
  view->Disk = disk;
  return view;
}
clDisk* ViewDisk(clDevice* view) { return static_cast<TestView*>(view)->Disk; }
// Rows are logged by disk number, such as "add 3", so tests can compare them as plain strings.
void AddRow(clDevice* view) { Events.push_back("add " + std::to_string(ViewDisk(view)->GetDeviceNumber())); }
void RemoveRow(clDevice* view) { Events.push_back("remove " + std::to_string(ViewDisk(view)->GetDeviceNumber())); }
void RefreshRows() { Events.push_back("refresh"); }

// Order of the hooks: make a view, get its disk, add a row, remove a row, refresh rows.
const DISK_VIEW_HOOKS TestHooks = {CreateView, ViewDisk, AddRow, RemoveRow, RefreshRows};

// Counts members of the list of that kind, or 0 when no such list exists. With includeGone false,
// nodes marked gone are skipped.
int CountNodes(uint16_t kind, bool includeGone = true) {
  int n = 0;
  clDeviceList* list = GetDeviceListByKind(kind);
  for (clVexoObject* o = list ? list->GetHead() : nullptr; o; o = o->Next)
    if (includeGone || !IsDeviceGone(static_cast<clDevice*>(o))) ++n;
  return n;
}

// Counts the views chained from GetFirstFunDisk, which are the disks that currently have a row.
int CountViews() {
  int n = 0;
  for (clVexoObject* o = GetFirstFunDisk(); o; o = o->Next) ++n;
  return n;
}

class DeviceListTest : public DeviceWorldTest {
 protected:
  HWND Window = reinterpret_cast<HWND>(0x1234);
  // Each test starts with an empty event log and these view hooks installed before it builds a
  // world or starts the lists.
  void SetUp() override {
    DeviceWorldTest::SetUp();
    Events.clear();
    SetDiskViewHooks(&TestHooks);
    // As the main window does: a user reaches devices through the proxy.
    SetProxyOpenHooks(OpenDeviceThroughProxy, OpenDeviceThroughProxyW);
  }
  // A single poll turns the freshly enumerated nodes from new to steady and makes their views, so
  // tests begin with the rows in place.
  void Start() {
    ASSERT_TRUE(StartDiskLists(Window));
    PollDiskChanges();  // new -> steady, views made
  }
  // One poll is one tick; the tests count three ticks as 300 ms.
  void Tick(int n) {
    for (int i = 0; i < n; ++i) PollDiskChanges();
  }
};

// The hub-disk preset adds an external hub with a disk. The three lists must be registered in the
// order disk, drive, USB.
TEST_F(DeviceListTest, StartEnumeratesDisksLettersAndUsbNodesAndRegistersNotifications) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  Build(preset);
  ASSERT_TRUE(StartDiskLists(Window));
  ASSERT_EQ(3, GetRegisteredDeviceListCount());
  EXPECT_EQ(DEVICE_KIND_DISK, GetRegisteredDeviceList(0)->Kind);
  EXPECT_EQ(DEVICE_KIND_DRIVE, GetRegisteredDeviceList(1)->Kind);
  EXPECT_EQ(DEVICE_KIND_USB, GetRegisteredDeviceList(2)->Kind);
  EXPECT_EQ(4, CountNodes(DEVICE_KIND_DISK));
  EXPECT_EQ(5, CountNodes(DEVICE_KIND_DRIVE));  // C: D: E: F: G:
  // Host controller, root hub, USB 3 device, external hub (device and hub
  // interfaces share its node: it is listed once, as a hub) and the hub's disk device.
  clDeviceList* usb = GetDeviceListByKind(DEVICE_KIND_USB);
  // Tallies USB nodes by their NodeKind.
  int kinds[256] = {};
  for (clVexoObject* o = usb->GetHead(); o; o = o->Next) ++kinds[static_cast<clUsb*>(o)->NodeKind];
  EXPECT_EQ(1, kinds[USB_NODE_HOST_CONTROLLER]);
  EXPECT_EQ(2, kinds[USB_NODE_HUB]);
  EXPECT_EQ(2, kinds[USB_NODE_DEVICE]);
  auto* disk = static_cast<clDisk*>(GetFirstDeviceOfKind(DEVICE_KIND_DISK));
  ASSERT_FALSE(disk->InterfacePath.empty());
  EXPECT_EQ(World.DiskInterfacePath(0), disk->InterfacePath);
  // Interface paths are kept without the "\\?\" prefix.
  EXPECT_EQ(std::string::npos, disk->InterfacePath.find("\\\\?\\"));
  EXPECT_EQ(5u, World.OpenNotificationCount());  // disk class and the four USB classes
  // Each interface path belongs to its own device node.
  for (clVexoObject* o = GetRegisteredDeviceList(0)->GetHead(); o; o = o->Next) {
    auto* d = static_cast<clDisk*>(o);
    EXPECT_EQ(World.DevNodeOfDisk(d->GetDeviceNumber()), d->DevNode);
  }
}

// Start alone makes no views; the first poll adds one view per disk with media, in disk-number
// order.
TEST_F(DeviceListTest, FirstTickMakesViewsOfDisksWithMedia) {
  Build(SIM_PRESET());
  ASSERT_TRUE(StartDiskLists(Window));
  EXPECT_EQ(0, CountViews());
  PollDiskChanges();
  EXPECT_EQ(3, CountViews());
  std::vector<std::string> expected = {"add 0", "add 1", "add 2"};
  std::vector<std::string> adds;
  for (const std::string& e : Events)
    if (e.compare(0, 3, "add") == 0) adds.push_back(e);
  EXPECT_EQ(expected, adds);
  for (clVexoObject* o = GetRegisteredDeviceList(0)->GetHead(); o; o = o->Next)
    EXPECT_EQ(DEVICE_STATE_STEADY, static_cast<clDevice*>(o)->State);
}

// Each DBT_DEVNODES_CHANGED restarts the countdown. After the third message and Tick(3), Tick(7)
// brings ten ticks since the last message, still counting. The eleventh tick rescans and lists the
// fourth disk as new. The tick after that makes its view, which is when "add 3" appears.
TEST_F(DeviceListTest, BurstOfChangesGivesOneRescanTenTicksAfterTheLast) {
  Build(SIM_PRESET());
  Start();
  SimUsbSpec usb;
  usb.Manufacturer = L"Kingston";
  usb.Product = L"DataTraveler";
  SimDiskSpec disk;
  disk.Product = "DataTraveler 3.0";
  disk.Removable = true;
  World.AddUsbDisk(Machine.RootHub, 3, usb, disk);
  Events.clear();
  for (int burst = 0; burst < 3; ++burst) {
    HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    Tick(3);  // 300 ms
  }
  EXPECT_EQ(3, CountNodes(DEVICE_KIND_DISK));
  Tick(7);  // ten ticks after the last message: still counting
  EXPECT_EQ(3, CountNodes(DEVICE_KIND_DISK));
  EXPECT_TRUE(Events.empty()) << "no node callback while the countdown runs";
  Tick(1);  // the eleventh tick rescans
  EXPECT_EQ(4, CountNodes(DEVICE_KIND_DISK));
  EXPECT_TRUE(Events.empty());
  Tick(1);
  ASSERT_EQ(1u, Events.size());
  EXPECT_EQ("add 3", Events[0]);
}

// The lowercased name with a "\\?\" prefix still matches the stored path, so the match ignores
// case and the prefix. The node is marked gone at once and stays in the list until the next poll
// removes it together with its view.
TEST_F(DeviceListTest, InterfaceRemovalInUtf16FindsTheDiskAndDropsItsView) {
  Build(SIM_PRESET());
  Start();
  Events.clear();
  DevBroadcast b;
  std::string name = "\\\\?\\" + World.DiskInterfacePath(Machine.Usb3DiskNumber);
  for (char& c : name) c = static_cast<char>(tolower(c));
  MakeInterfaceBroadcast(&b, name.c_str(), true);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  clDisk* disk = FindDiskByNumber(GetDeviceListByKind(DEVICE_KIND_DISK), Machine.Usb3DiskNumber);
  EXPECT_EQ(nullptr, disk) << "a gone node is no longer found";
  EXPECT_EQ(3, CountNodes(DEVICE_KIND_DISK));
  EXPECT_EQ(2, CountNodes(DEVICE_KIND_DISK, false));
  PollDiskChanges();
  EXPECT_EQ(2, CountNodes(DEVICE_KIND_DISK));
  EXPECT_EQ(2, CountViews());
  ASSERT_EQ(1u, Events.size());
  EXPECT_EQ("remove 2", Events[0]);
}

// An eight-bit name with the "\\.\" prefix is matched in the same way.
TEST_F(DeviceListTest, InterfaceRemovalInEightBitText) {
  Build(SIM_PRESET());
  Start();
  DevBroadcast b;
  std::string name = "\\\\.\\" + World.DiskInterfacePath(0);
  MakeInterfaceBroadcast(&b, name.c_str(), false);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  EXPECT_EQ(2, CountNodes(DEVICE_KIND_DISK, false));
}

// The USB node is marked gone by its device node alone. After the poll, a lookup with no list
// given no longer finds it.
TEST_F(DeviceListTest, DevNodeRemovalMarksTheNodeGoneInAnyList) {
  Build(SIM_PRESET());
  Start();
  DevBroadcast b;
  MakeDevNodeBroadcast(&b, Machine.Usb3Device);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  clDevice* node = nullptr;
  for (clVexoObject* o = GetDeviceListByKind(DEVICE_KIND_USB)->GetHead(); o; o = o->Next)
    if (static_cast<clDevice*>(o)->DevNode == Machine.Usb3Device) node = static_cast<clDevice*>(o);
  ASSERT_NE(nullptr, node);
  EXPECT_TRUE(IsDeviceGone(node));
  PollDiskChanges();
  EXPECT_EQ(nullptr, FindDeviceByDevNode(nullptr, Machine.Usb3Device));
}

// The unit mask carries one bit per letter, 1 << (letter - 'A'); for 'K' that is bit 10, 0x400.
TEST_F(DeviceListTest, VolumeMessagesFollowTheLetters) {
  Build(SIM_PRESET());
  Start();
  DevBroadcast b;
  clDeviceList* drives = GetDeviceListByKind(DEVICE_KIND_DRIVE);
  // Media arrival for a letter without node adds nothing.
  MakeVolumeBroadcast(&b, 1u << ('K' - 'A'), DBTF_MEDIA);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, b.Param());
  EXPECT_EQ(nullptr, FindDriveByLetter(drives, 'K'));
  // Without the media flag the letter joins as new.
  MakeVolumeBroadcast(&b, 1u << ('K' - 'A'), 0);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, b.Param());
  clDrive* k = FindDriveByLetter(drives, 'K');
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(DEVICE_STATE_NEW, k->State);
  // Media change marks an existing letter changed and drops its name.
  clDrive* e = FindDriveByLetter(drives, 'E');
  e->FriendlyName = "Backup (E:)";
  MakeVolumeBroadcast(&b, 1u << ('E' - 'A'), DBTF_MEDIA);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  EXPECT_EQ(DEVICE_STATE_CHANGED, e->State);
  EXPECT_TRUE(e->FriendlyName.empty());
  // Removal without media marks it gone; the next tick refreshes the rows.
  MakeVolumeBroadcast(&b, 1u << ('E' - 'A'), 0);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  EXPECT_TRUE(IsDeviceGone(e));
  Events.clear();
  PollDiskChanges();
  EXPECT_EQ(nullptr, FindDriveByLetter(drives, 'E'));
  // One refresh for K: turning steady, and one for E: leaving, but no add or remove, because drive
  // letters have no views.
  EXPECT_EQ(std::vector<std::string>({"refresh", "refresh"}), Events);  // K: new, E: gone
}

// Bytes[0] is the record's size field. Each size below is too small for its record type, and a
// null parameter has no record at all. None of them may change a list or start a rescan countdown.
TEST_F(DeviceListTest, MalformedBroadcastRecordsAreIgnored) {
  Build(SIM_PRESET());
  Start();
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
  DevBroadcast b;
  MakeVolumeBroadcast(&b, 1u << ('E' - 'A'), 0);
  b.Bytes[0] = 16;  // too short to hold the unit mask and flags
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  MakeDevNodeBroadcast(&b, Machine.Usb3Device);
  b.Bytes[0] = 12;
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  MakeInterfaceBroadcast(&b, ("\\\\?\\" + World.DiskInterfacePath(0)).c_str(), false);
  b.Bytes[0] = 28;  // no room for a name
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  EXPECT_EQ(3, CountNodes(DEVICE_KIND_DISK, false));
  EXPECT_NE(nullptr, FindDriveByLetter(GetDeviceListByKind(DEVICE_KIND_DRIVE), 'E'));
  EXPECT_NE(nullptr, FindDeviceByDevNode(nullptr, Machine.Usb3Device));
  EXPECT_FALSE(IsDeviceRescanPending());
}

// The card reader starts without media, so only the two disks with media get views.
TEST_F(DeviceListTest, DiskWithoutMediaGetsAViewOnlyAfterItComesBack) {
  SIM_PRESET preset;
  preset.Usb3Disk = false;
  Build(preset);
  SimUsbSpec usb;
  SimDiskSpec reader;
  reader.Product = "SD Card Reader";
  reader.Removable = true;
  reader.MediaPresent = false;
  int32_t number = World.AddUsbDisk(Machine.RootHub, 1, usb, reader);
  Start();
  EXPECT_EQ(2, CountViews());
  // A card goes in: the steady node is not looked at again.
  int object = World.FindObject(World.DiskInterfacePath(number));
  World.Object(object).MediaPresent = true;
  Tick(3);
  EXPECT_EQ(2, CountViews());
  // The reader is unplugged and plugged in again.
  DevBroadcast b;
  MakeDevNodeBroadcast(&b, World.DevNodeOfDisk(number));
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, b.Param());
  Tick(1);
  HandleDiskMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  // Twelve ticks: the eleventh rescans and the twelfth makes the view for the reader, which now
  // has media.
  Tick(12);
  EXPECT_EQ(3, CountViews());
}

// Stop must delete the views while their disks are still linked, then unregister every list and
// close all notifications.
TEST_F(DeviceListTest, StopDeletesViewsBeforeTheirDisks) {
  Build(SIM_PRESET());
  Start();
  DiskAliveAtViewDeletion = false;
  StopDiskLists();
  EXPECT_TRUE(DiskAliveAtViewDeletion);
  EXPECT_EQ(0, GetRegisteredDeviceListCount());
  EXPECT_EQ(nullptr, GetFirstFunDisk());
  EXPECT_EQ(0u, World.OpenNotificationCount());
}

// The registry takes eleven lists. A twelfth list and a null are both refused.
// DeleteAllDeviceLists empties the registry for later tests.
TEST_F(DeviceListTest, RegistryHoldsElevenLists) {
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(RegisterDeviceList(new clDeviceList(9)));
  EXPECT_FALSE(RegisterDeviceList(new clDeviceList(9)));
  EXPECT_FALSE(RegisterDeviceList(nullptr));
  DeleteAllDeviceLists();
}

// What CountingHook returns and how many times it ran.
HANDLE HookHandle = INVALID_HANDLE_VALUE;
int HookCalls = 0;
HANDLE CountingHook(const char*) {
  ++HookCalls;
  return HookHandle;
}

// With raw rights OpenDevice opens the device itself and never calls the hook. Without raw rights
// it returns whatever the hook gives, even INVALID_HANDLE_VALUE, and does not retry a direct open.
TEST_F(DeviceListTest, OpenDeviceUsesTheProxyHookOnlyWithoutRawAccess) {
  Build(SIM_PRESET());
  SetProxyOpenHooks(CountingHook, nullptr);
  HookCalls = 0;
  UseRights(true);
  HANDLE h = OpenDevice("C:");
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  DevCloseHandle(h);
  EXPECT_EQ(0, HookCalls);
  UseRights(false);
  HookHandle = OpenDeviceByName("VEXOURPX", false);  // any handle the hook gives is used as is
  EXPECT_EQ(HookHandle, OpenDevice("C:"));
  EXPECT_EQ(1, HookCalls);
  DevCloseHandle(HookHandle);
  HookHandle = INVALID_HANDLE_VALUE;
  // The hook failing, the user's own opens fail too.
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDevice("C:"));
  EXPECT_EQ(2, HookCalls);
}

// G: and E: both sit on the USB disk, so its mask is (1 << 4) | (1 << 6) = 0x50. A null disk has
// mask 0.
TEST_F(DeviceListTest, DriveLettersMapToTheirDisk) {
  Build(SIM_PRESET());
  UseRights(true);
  Start();
  clDisk* usbDisk = GetDiskOfDriveLetter('G');
  ASSERT_NE(nullptr, usbDisk);
  EXPECT_EQ(Machine.Usb3DiskNumber, usbDisk->GetDeviceNumber());
  EXPECT_EQ((1u << ('E' - 'A')) | (1u << ('G' - 'A')), GetDiskDriveMask(usbDisk));
  EXPECT_EQ(0u, GetDiskDriveMask(nullptr));
  // When the volume's device-number query fails, its first extent tells.
  World.FailCode("G:", IOCTL_CODE_STORAGE_GET_DEVICE_NUMBER);
  EXPECT_EQ(usbDisk, GetDiskOfDriveLetter('G'));
  EXPECT_EQ(1u, World.CallsWithCode(IOCTL_CODE_VOLUME_GET_VOLUME_DISK_EXTENTS).size());
  EXPECT_EQ(nullptr, GetDiskOfDriveLetter('Q'));
}

// The first descriptor read asks for 40 bytes to learn its full Size; the second asks for the full
// Size.
TEST_F(DeviceListTest, NtDiskQueriesAndTheirCaches) {
  Build(SIM_PRESET());
  UseRights(true);
  Start();
  clNtDisk* disk =
      static_cast<clNtDisk*>(FindDiskByNumber(GetDeviceListByKind(DEVICE_KIND_DISK), Machine.Usb3DiskNumber));
  ASSERT_NE(nullptr, disk);
  EXPECT_EQ(7u, disk->GetBusType());
  EXPECT_TRUE(disk->IsUsb());
  EXPECT_FALSE(disk->IsRemovableMedia());
  EXPECT_EQ("Seagate", disk->GetVendorText());
  EXPECT_EQ("Expansion HDD", disk->GetProductText());
  EXPECT_EQ(512u, disk->GetBytesPerSector());
  EXPECT_EQ(2000398934016ull, disk->GetSizeInBytes());
  // The descriptor was read with 40 bytes and then with its full Size.
  std::vector<SimCall> reads = World.CallsWithCode(IOCTL_CODE_STORAGE_QUERY_PROPERTY);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(40u, reads[reads.size() - 2].OutSize);
  EXPECT_GT(reads.back().OutSize, 40u);

  // A failing device-number query answers -1 and is asked again next time.
  clNtDisk fresh;
  fresh.InterfacePath = disk->InterfacePath;
  World.FailCode(disk->InterfacePath, IOCTL_CODE_STORAGE_GET_DEVICE_NUMBER);
  // A failed device-number query returns -1 and is not cached. The next success is cached, so a
  // later failure still returns the number.
  EXPECT_EQ(-1, fresh.GetDeviceNumber());
  World.Faults.clear();
  EXPECT_EQ(Machine.Usb3DiskNumber, fresh.GetDeviceNumber());
  World.FailCode(disk->InterfacePath, IOCTL_CODE_STORAGE_GET_DEVICE_NUMBER);
  EXPECT_EQ(Machine.Usb3DiskNumber, fresh.GetDeviceNumber());
  // Size before Vista comes from READ CAPACITY, not from the length query.
  UseRights(true, OS_WINXP);
  size_t lengthQueries = World.CallsWithCode(IOCTL_CODE_DISK_GET_LENGTH_INFO).size();
  EXPECT_EQ(2000398934016ull, disk->GetSizeInBytes());
  EXPECT_EQ(lengthQueries, World.CallsWithCode(IOCTL_CODE_DISK_GET_LENGTH_INFO).size());
}

TEST_F(DeviceListTest, FailedFullDescriptorReadKeepsTheFirstReply) {
  SIM_PRESET preset;
  preset.FlashDrive = true;
  Build(preset);
  UseRights(true);
  Start();
  const clNtDisk* listed =
      static_cast<clNtDisk*>(FindDiskByNumber(GetDeviceListByKind(DEVICE_KIND_DISK), Machine.FlashNumber));
  ASSERT_NE(nullptr, listed);
  clNtDisk disk;
  disk.InterfacePath = listed->InterfacePath;
  // The 40-byte read answers; the read of the whole descriptor fails.
  World.FailLargeRequests(disk.InterfacePath, IOCTL_CODE_STORAGE_QUERY_PROPERTY, SDD_HEADER_SIZE + 1);
  EXPECT_EQ(7u, disk.GetBusType());
  EXPECT_TRUE(disk.IsUsb());
  EXPECT_TRUE(disk.IsRemovableMedia());
  EXPECT_EQ("", disk.GetProductText());  // the texts lie beyond the 40 bytes
  const std::vector<SimCall> reads = World.CallsWithCode(IOCTL_CODE_STORAGE_QUERY_PROPERTY);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_TRUE(reads[reads.size() - 2].Ok);
  EXPECT_EQ(40u, reads[reads.size() - 2].OutSize);
  EXPECT_FALSE(reads.back().Ok);
  EXPECT_GT(reads.back().OutSize, 40u);
}

// StripDevicePrefix removes "\\?\" or "\\.\" only when something follows. A bare prefix, an
// unprefixed name or another prefix is returned unchanged.
TEST_F(DeviceListTest, DeviceNamesAndPrefixes) {
  Build(SIM_PRESET());
  UseRights(true);
  struct Case {
    const char* Path;
    const char* Rest;
  } cases[] = {{"\\\\?\\USB#X", "USB#X"},
               {"\\\\.\\E:x", "E:x"},
               {"\\\\?\\", "\\\\?\\"},
               {"USB#X", "USB#X"},
               {"\\\\x\\USB", "\\\\x\\USB"}};
  for (const Case& c : cases) EXPECT_STREQ(c.Rest, StripDevicePrefix(c.Path)) << c.Path;
  EXPECT_EQ(nullptr, StripDevicePrefix(nullptr));
  // A name too long for the namespace is refused, not cut.
  std::string longName(1100, 'A');
  World.Opens.clear();
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDeviceByName(longName.c_str(), true));
  EXPECT_TRUE(World.Opens.empty());
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenDeviceByName(nullptr, true));
  // A device that exists but refuses the user still counts as openable.
  EXPECT_TRUE(CanOpenDevice("C:"));
  UseRights(false);
  EXPECT_TRUE(CanOpenDevice("C:"));
  EXPECT_FALSE(CanOpenDevice("NOSUCHDEVICE"));
}

// The friendly names are read from each node's device node, not from its storage descriptor.
TEST_F(DeviceListTest, FriendlyNamesComeFromTheDeviceNodes) {
  Build(SIM_PRESET());
  Start();
  clDisk* disk = FindDiskByNumber(GetDeviceListByKind(DEVICE_KIND_DISK), Machine.Usb3DiskNumber);
  ASSERT_NE(nullptr, disk);
  disk->GetFriendlyName();
  EXPECT_EQ("Seagate Expansion HDD", disk->FriendlyName);
  clDevice* usb = FindDeviceByDevNode(GetDeviceListByKind(DEVICE_KIND_USB), Machine.Usb3Device);
  ASSERT_NE(nullptr, usb);
  usb->GetFriendlyName();
  EXPECT_EQ("USB Mass Storage Device", usb->FriendlyName);
}

// Clear deletes only members whose Owner is that list. own gets mine as Owner before it is
// appended, and foreign keeps theirs. So view.Clear only unlinks foreign, and it stays alive as
// the head of theirs.
TEST_F(DeviceListTest, ClearDeletesOnlyItsOwnMembers) {
  clDeviceList mine(1), theirs(1);
  clWinDrive* own = new clWinDrive;
  clWinDrive* foreign = new clWinDrive;
  AddDevice(&theirs, foreign);
  own->Owner = &mine;
  mine.Append(own);
  clVexoObjectList view;
  view.Append(foreign);  // a second chain through the same links is not kept here
  EXPECT_EQ(foreign, view.GetHead());
  EXPECT_EQ(foreign, view.GetLast());
  view.Clear();
  EXPECT_EQ(nullptr, view.GetHead());
  EXPECT_EQ(foreign, theirs.GetHead());  // still alive, owned by theirs
  mine.Clear();
  EXPECT_EQ(nullptr, mine.GetHead());
}

// Appending a null is ignored. Unlinking the head or the tail resets the neighbour's links and the
// unlinked object's own links. a and c are deleted here because they are no longer in the list.
TEST(VexoObjectList, AppendUnlinkAndLast) {
  clVexoObjectList list;
  clVexoObject *a = new clVexoObject, *b = new clVexoObject, *c = new clVexoObject;
  for (clVexoObject* o : {a, b, c}) {
    o->Owner = &list;
    list.Append(o);
  }
  list.Append(nullptr);
  EXPECT_EQ(a, list.GetHead());
  EXPECT_EQ(c, list.GetLast());
  EXPECT_EQ(b, c->Prev);
  list.Unlink(a);
  EXPECT_EQ(b, list.GetHead());
  EXPECT_EQ(nullptr, b->Prev);
  EXPECT_EQ(nullptr, a->Next);
  list.Unlink(c);
  EXPECT_EQ(b, list.GetLast());
  EXPECT_EQ(nullptr, b->Next);
  delete a;
  delete c;
  EXPECT_EQ(1, list.IsList);
}

}  // namespace
