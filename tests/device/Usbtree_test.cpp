// The USB device tree: hub requests, the walks over the USB node list and
// the trace from a drive letter to its hub and port.

#include <gtest/gtest.h>

#include "device/Clwinusb.h"
#include "device/Devicedllfun.h"
#include "device/Externaldriveutil.h"
#include "device/Proxydriverutil.h"
#include "device/Usbtreeutil.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Adds helpers that tell which world object a handle reached, read from the call log.
class UsbTreeTest : public DeviceWorldTest {
 protected:
  // The object a device handle stands for, found by a harmless request.
  std::string ObjectBehind(HANDLE h) {
    uint8_t info[76] = {};
    // The same 76-byte buffer serves as input and output; the call's result is ignored, and only
    // its log entry is used.
    DevDeviceIoControl(h, IOCTL_CODE_USB_GET_NODE_INFORMATION, info, sizeof info, info, sizeof info, nullptr);
    // The device named in the last logged call is the object behind the handle; the result is
    // empty when nothing was logged.
    return World.Calls.empty() ? std::string() : World.Calls.back().Device;
  }
  // The name of the hub object that belongs to a hub's device node.
  std::string HubName(DWORD hubNode) { return World.Object(World.HubObjectOf(hubNode)).Name; }
};

TEST_F(UsbTreeTest, DriveLetterTracesToItsHubAndPort) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  Build(preset);
  struct Case {
    char Letter;
    DWORD Hub;
    DWORD Port;
  } cases[] = {{'E', Machine.RootHub, 1}, {'G', Machine.RootHub, 1}, {'F', Machine.ExternalHub, 3}};
  for (const Case& c : cases) {
    USB_DRIVE_LOCATION location;
    ASSERT_TRUE(GetUsbDiskOfDriveLetter(USB_LOOKUP_DISK, &location, static_cast<uint8_t>(c.Letter)));
    ASSERT_TRUE(GetHubAndPortOfDrive(&location)) << c.Letter;
    EXPECT_EQ(c.Port, location.Port) << c.Letter;
    // The returned handle reaches the hub object under the "VEXOURPX>" prefix, and the caller must
    // close it each time.
    EXPECT_EQ("VEXOURPX>" + HubName(c.Hub), ObjectBehind(location.HubHandle)) << c.Letter;
    DevCloseHandle(location.HubHandle);
  }
}

TEST_F(UsbTreeTest, DeviceWithoutUsbInterfaceIsFoundOnItsParentHub) {
  Build(SIM_PRESET());
  // A bridge whose USB device node offers no device interface.
  DWORD node = World.AddDevNode(Machine.RootHub, "USB Mass Storage", L"{36fc9e60}\\0777");
  // Ports is zero-based, so Ports[1] is port 2, the number expected below.
  SimPort& port = World.Object(World.HubObjectOf(Machine.RootHub)).Ports[1];
  port.DriverKey = L"{36FC9E60}\\0777";  // matched ignoring case
  SimDiskSpec spec;
  spec.BusType = 7;
  int32_t number = World.AddDisk(node, spec);
  USB_DRIVE_LOCATION location;
  // Only DevInst is set after initialisation, so the trace starts from the disk's device node
  // rather than from a drive letter.
  InitUsbDriveLocation(&location);
  location.DevInst = World.DevNodeOfDisk(number);
  ASSERT_TRUE(GetHubAndPortOfDrive(&location));
  EXPECT_EQ(2u, location.Port);
  DevCloseHandle(location.HubHandle);
}

TEST_F(UsbTreeTest, DeviceRightBelowAHostControllerUsesItsRootHub) {
  Build(SIM_PRESET());
  // The new node hangs straight under the host controller, with no hub node between them.
  DWORD hostController = World.DevNode(Machine.RootHub).Parent;
  DWORD node = World.AddDevNode(hostController, "USB Mass Storage", L"{36fc9e60}\\0888");
  SimDiskSpec spec;
  spec.BusType = 7;
  int32_t number = World.AddDisk(node, spec);
  USB_DRIVE_LOCATION location;
  InitUsbDriveLocation(&location);
  location.DevInst = World.DevNodeOfDisk(number);
  ASSERT_TRUE(GetHubAndPortOfDrive(&location));
  EXPECT_EQ(1u, location.Port);  // the first root hub port with a driver key
  EXPECT_EQ("VEXOURPX>" + HubName(Machine.RootHub), ObjectBehind(location.HubHandle));
  DevCloseHandle(location.HubHandle);
}

TEST_F(UsbTreeTest, InternalDiskHasNoUsbLocation) {
  Build(SIM_PRESET());
  USB_DRIVE_LOCATION location;
  EXPECT_FALSE(GetUsbDiskOfDriveLetter(USB_LOOKUP_DISK, &location, 'C'));
  // Even on failure the location is filled in: the letter, DevInst 0 and an invalid hub handle.
  EXPECT_EQ('C', location.Letter);
  EXPECT_EQ(0u, location.DevInst);
  EXPECT_EQ(INVALID_HANDLE_VALUE, location.HubHandle);
  // A disk letter asked as a CD-ROM drive has no CD-ROM number.
  EXPECT_FALSE(GetUsbDiskOfDriveLetter(USB_LOOKUP_CDROM, &location, 'E'));
}

TEST_F(UsbTreeTest, NodeListWalksFindDevicePortAndParentHub) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  Build(preset);
  UseRights(true);
  // The disk and USB lists must be built before any of the node walks below.
  ASSERT_TRUE(StartDiskLists(nullptr));
  clDeviceList* disks = GetDeviceListByKind(DEVICE_KIND_DISK);
  clUsb* usb3 = FindUsbNodeOfDisk(FindDiskByNumber(disks, Machine.Usb3DiskNumber));
  ASSERT_NE(nullptr, usb3);
  EXPECT_EQ(Machine.Usb3Device, usb3->DevNode);
  EXPECT_EQ(USB_NODE_DEVICE, usb3->NodeKind);
  // USB 3 disk on port 1, hub disk on port 3 of the external hub, and that hub on root port 2.
  EXPECT_EQ(1, GetUsbPortNumber(usb3));
  clUsb* behindHub = FindUsbNodeOfDisk(FindDiskByNumber(disks, Machine.HubDiskNumber));
  ASSERT_NE(nullptr, behindHub);
  EXPECT_EQ(3, GetUsbPortNumber(behindHub));
  clUsb* hub = GetParentUsbNode(behindHub);
  ASSERT_NE(nullptr, hub);
  EXPECT_EQ(Machine.ExternalHub, hub->DevNode);
  EXPECT_EQ(USB_NODE_HUB, hub->NodeKind);
  EXPECT_EQ(2, GetUsbPortNumber(hub));
  clUsb* root = GetParentUsbNode(hub);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(0, GetUsbPortNumber(root)) << "a root hub not named PCI#VEN_ answers 0";
  // A disk with no USB ancestor gets no USB node.
  EXPECT_EQ(nullptr, FindUsbNodeOfDisk(FindDiskByNumber(disks, Machine.InternalDisk)));

  HANDLE parent = OpenParentHub(behindHub);
  EXPECT_EQ(HubName(Machine.ExternalHub), ObjectBehind(parent));
  DevCloseHandle(parent);
  parent = OpenParentHub(hub);
  EXPECT_EQ(HubName(Machine.RootHub), ObjectBehind(parent));
  DevCloseHandle(parent);
  parent = OpenParentHub(root);  // through the host controller's root hub name
  EXPECT_EQ(HubName(Machine.RootHub), ObjectBehind(parent));
  DevCloseHandle(parent);
}

TEST_F(UsbTreeTest, RootHubNamedAfterPciAnswersItsFirstUsedPort) {
  Build(SIM_PRESET());
  UseRights(true);
  // Walks the objects by index until one whose name no longer finds an object, keeping the first
  // host controller seen.
  int hcObject = -1;
  for (int i = 0; World.FindObject(World.Object(i).Name) >= 0; ++i)
    if (World.Object(i).Kind == SimObjectKind::HostController) {
      hcObject = i;
      break;
    }
  ASSERT_GE(hcObject, 0);
  // Some controllers name their root hub after the PCI device.
  std::string rootName = World.Object(World.HubObjectOf(Machine.RootHub)).Name;
  std::string pciName = "PCI#VEN_8086&DEV_1E31#ROOTHUB";
  // The hub object and the controller's RootHubName are renamed together, so lookups by name still
  // reach the hub. A root hub with this name answers 1, its first used port, where the plain name
  // gave 0.
  World.Object(World.HubObjectOf(Machine.RootHub)).Name = pciName;
  World.Object(hcObject).RootHubName = std::wstring(pciName.begin(), pciName.end());
  ASSERT_TRUE(StartDiskLists(nullptr));
  clDeviceList* usb = GetDeviceListByKind(DEVICE_KIND_USB);
  clUsb* root = nullptr;
  // Finds the root hub in the USB list by its device node.
  for (clVexoObject* o = usb->GetHead(); o; o = o->Next)
    if (static_cast<clUsb*>(o)->DevNode == Machine.RootHub) root = static_cast<clUsb*>(o);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(1, GetUsbPortNumber(root));
}

TEST_F(UsbTreeTest, HubRequestsReadOnlyWhatTheHubReturned) {
  Build(SIM_PRESET());
  UseRights(true);
  int hubObject = World.HubObjectOf(Machine.RootHub);
  std::string hubName = World.Object(hubObject).Name;
  HANDLE hub = OpenDeviceByName(hubName.c_str(), true);
  ASSERT_NE(INVALID_HANDLE_VALUE, hub);
  // The root hub reports 4 ports.
  EXPECT_EQ(4, GetHubPortCount(hub));
  std::wstring key;
  ASSERT_TRUE(GetConnectionDriverKeyName(hub, 1, &key));
  // Ports[0] holds port 1: port numbers start at 1, the vector at 0.
  EXPECT_EQ(World.Object(hubObject).Ports[0].DriverKey, key);
  EXPECT_FALSE(GetConnectionDriverKeyName(hub, 2, &key)) << "nothing on port 2";
  // A null key matches the first port with any driver key; a key no port has gives 0.
  EXPECT_EQ(1u, FindPortByDriverKey(hub, 4, nullptr));
  EXPECT_EQ(0u, FindPortByDriverKey(hub, 4, L"{nothing}\\0000"));

  USB_CONNECTION_INFO info;
  ASSERT_TRUE(GetConnectionInformation(hub, 1, &info));
  EXPECT_EQ(0x300, GetUsbVersionCode(info));
  std::string text;
  ASSERT_TRUE(GetStringDescriptorText(hub, 1, info.Byte(UCI_I_MANUFACTURER), &text));
  EXPECT_EQ("Seagate", text);
  std::wstring wide;
  ASSERT_TRUE(GetStringDescriptorW(hub, 1, info.Byte(UCI_I_PRODUCT), &wide));
  EXPECT_EQ(L"Expansion HDD", wide);
  // Index 0 produces no text.
  EXPECT_FALSE(GetStringDescriptorText(hub, 1, 0, &text));

  // The string descriptor request as sent to the hub.
  std::vector<SimCall> asked = World.CallsWithCode(IOCTL_CODE_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION);
  ASSERT_FALSE(asked.empty());
  const std::vector<uint8_t>& in = asked.back().In;
  // The 12-byte header is followed by 255 bytes of room, 267 in all. The header holds connection
  // index 1 as a 32-bit little-endian value, then the setup packet: 0x80, request 6, descriptor
  // index 2 with type 3, language 0x0409 and length 255.
  ASSERT_EQ(267u, in.size());
  const uint8_t header[12] = {1, 0, 0, 0, 0x80, 6, 2, 3, 0x09, 0x04, 255, 0};
  EXPECT_TRUE(std::equal(header, header + 12, in.begin()));

  // Hostile descriptors give no text.
  SimPort& port = World.Object(hubObject).Ports[0];
  // Each descriptor is refused for a different reason. Length 7 is odd, so it cannot hold whole
  // UTF-16 characters; 40 claims more bytes than were returned; type 1 is not a string descriptor.
  port.Strings[1] = {7, 3, 'S', 0, 'e', 0, 'a'};
  EXPECT_FALSE(GetStringDescriptorText(hub, 1, 1, &text));
  port.Strings[1] = {40, 3, 'S', 0};
  EXPECT_FALSE(GetStringDescriptorW(hub, 1, 1, &wide));
  port.Strings[1] = {6, 1, 'S', 0, 'e', 0};
  EXPECT_FALSE(GetStringDescriptorW(hub, 1, 1, &wide));

  // A hub that keeps answering too short is asked three times.
  World.Calls.clear();
  // Every reply is cut to 11 bytes; the request gives up after its third try.
  World.ShortReply(hubName, IOCTL_CODE_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, 11);
  EXPECT_FALSE(GetStringDescriptorText(hub, 1, 2, &text));
  EXPECT_EQ(3u, World.CallsWithCode(IOCTL_CODE_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION).size());
  World.Faults.clear();

  // A short connection reply does not count; pipes beyond it are not read.
  World.ShortReply(hubName, IOCTL_CODE_USB_GET_NODE_CONNECTION_INFORMATION, 34);
  // A 34-byte reply is too short to count. At 40 bytes the record is accepted but reports no
  // pipes.
  EXPECT_FALSE(GetConnectionInformation(hub, 1, &info));
  World.Faults.clear();
  World.ShortReply(hubName, IOCTL_CODE_USB_GET_NODE_CONNECTION_INFORMATION, 40);
  ASSERT_TRUE(GetConnectionInformation(hub, 1, &info));
  EXPECT_EQ(0u, info.GetPipeCount());
  World.Faults.clear();

  // A hub descriptor of another type has no ports for these walks.
  World.Object(hubObject).HubDescriptorType = 0x05;
  // With this descriptor type the hub reports 0 ports.
  EXPECT_EQ(0, GetHubPortCount(hub));
  DevCloseHandle(hub);
}

TEST_F(UsbTreeTest, NameRecordsWithHostileLengths) {
  Build(SIM_PRESET());
  UseRights(true);
  int hubObject = World.HubObjectOf(Machine.RootHub);
  std::string hubName = World.Object(hubObject).Name;
  HANDLE hub = OpenDeviceByName(hubName.c_str(), true);
  std::wstring key;
  // The second reply stops in the middle of the name: the text ends there.
  World.ShortReply(hubName, IOCTL_CODE_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 14);
  ASSERT_TRUE(GetConnectionDriverKeyName(hub, 1, &key));
  // The 14 bytes, less 8 for the connection index and the length field, leave 6 bytes: 3 UTF-16
  // characters.
  EXPECT_EQ(3u, key.size());
  World.Faults.clear();
  // Only a length field comes back.
  World.ShortReply(hubName, IOCTL_CODE_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 8);
  // 8 bytes hold no character, so no key is returned.
  EXPECT_FALSE(GetConnectionDriverKeyName(hub, 1, &key));
  World.Faults.clear();
  DevCloseHandle(hub);
}

TEST_F(UsbTreeTest, VolumeStorageDescriptorRetriesWithTheReportedSize) {
  Build(SIM_PRESET());
  StorageDescriptor descriptor;
  ASSERT_TRUE(GetVolumeStorageDescriptor('E', &descriptor));
  EXPECT_EQ(7u, descriptor.GetBusType());
  EXPECT_EQ("Seagate", descriptor.GetText(SDD_VENDOR_OFFSET));
  std::vector<SimCall> reads = World.CallsWithCode(IOCTL_CODE_STORAGE_QUERY_PROPERTY);
  // Two queries on volume E: the first with a 40-byte buffer, the second with the size the
  // descriptor reports.
  ASSERT_EQ(2u, reads.size());
  EXPECT_EQ("VEXOURPX>E:", reads[0].Device);
  EXPECT_EQ(40u, reads[0].OutSize);
  EXPECT_EQ(descriptor.GetSize(), reads[1].OutSize);
  // No volume Q exists, so there is no descriptor.
  EXPECT_FALSE(GetVolumeStorageDescriptor('Q', &descriptor));
}

}  // namespace
