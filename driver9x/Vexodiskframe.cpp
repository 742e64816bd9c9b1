// The driver frame: description block, control procedure, IOS registration
// and the asynchronous events that keep the disk list.

#include <cstring>

#include "driver9x/Vexodiskdriver.h"
#include "driver9x/Vexodiskrecords.h"

namespace {

// Sets up the driver's description block and IOS registration packet and handles VMM control
// messages. The constructor builds the registration packet in a local byte array and copies it
// into the image once, with the async event entry and the linkage block address stored as
// little-endian words. Dynamic init registers with the IOS once; the IOS then reports configured
// and unconfigured DCBs through DiskDriverAsyncEvent, which keeps the disk list. Device I/O
// control messages go to DiskDriverIoctl.
const char RegistrationEyeCatcher[] = "XXXXXXXX";
const char RegistrationName[] = "VEXO WDOG";

// A DCB is listed only if it is a disk, has DCB_FLAG_LISTED set and has none of the
// DCB_FLAGS_EXCLUDED bits.
bool IsListedDiskType(uint8_t type, uint32_t flags) {
  return type == DCB_TYPE_DISK && (flags & DCB_FLAG_LISTED) != 0 && (flags & DCB_FLAGS_EXCLUDED) == 0;
}

}  // namespace

clVexoDiskDriver::clVexoDiskDriver(clVxdServices& services, uint32_t imageBase)
    : Services(services), ImageBase(imageBase) {
  Ddb = {"VEXODISK",
         "Vexo Disk Driver",
         1,
         0,
         0x040A,
         0,
         0x80000000,
         false,
         false,
         false,
         Image(IMAGE_REGISTRATION_PACKET)};
  // Every IOR built later stores CompletionAddress, so it is made once here.
  CompletionAddress = Services.MakeEntry(CompletionEntry, this);
  uint8_t packet[DRP_SIZE] = {};
  memcpy(packet + DRP_EYECATCHER, RegistrationEyeCatcher, 8);
  // Each word is stored least significant byte first in consecutive 4-byte slots from DRP_LGN,
  // e.g. 0x12345678 becomes 78 56 34 12.
  uint32_t words[3] = {DRP_LOAD_GROUP_MASK, Services.MakeEntry(AsyncEventEntry, this), Image(IMAGE_LINKAGE_BLOCK)};
  for (int i = 0; i < 3; ++i) {
    for (int b = 0; b < 4; ++b) packet[DRP_LGN + 4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
  // The name is copied without its terminating zero; the rest of the field stays zero from the
  // array initialiser.
  memcpy(packet + DRP_ASCII_NAME, RegistrationName, sizeof(RegistrationName) - 1);
  Services.WriteLinear(Image(IMAGE_REGISTRATION_PACKET), packet, DRP_SIZE);
}

void clVexoDiskDriver::AsyncEventEntry(void* context, uint32_t packet) {
  static_cast<clVexoDiskDriver*>(context)->DiskDriverAsyncEvent(packet);
}

void clVexoDiskDriver::CompletionEntry(void* context, uint32_t requestHandle) {
  static_cast<clVexoDiskDriver*>(context)->IopCompletion(requestHandle);
}

VXD_CONTROL_ANSWER clVexoDiskDriver::DiskDriverControl(uint32_t message, const DIOC_PARAMS* params) {
  VXD_CONTROL_ANSWER answer;
  switch (message) {
    case SYSTEM_EXIT:
    case SYS_DYNAMIC_DEVICE_EXIT:
      // Staying loaded keeps the IOS registration, whose routines point into this driver, valid.
      answer.Carry = true;
      break;
    case SYS_DYNAMIC_DEVICE_INIT:
      // RegistrationCount keeps a repeated dynamic init from registering with the IOS twice.
      if (RegistrationCount == 0) {
        RegisterWithIos();
        RegistrationCount = 1;
      }
      break;
    case W32_DEVICEIOCONTROL:
      // A missing parameter block yields the failure status with carry clear.
      if (!params) {
        answer.Result = VEXODISK_STATUS_FAILURE;
        break;
      }
      answer.Result = DiskDriverIoctl(params->IoControlCode, params->Device, *params);
      break;
    default:
      break;
  }
  return answer;
}

void clVexoDiskDriver::RegisterWithIos() {
  // The registration result is not needed: without it no events arrive and the list stays empty.
  Services.IosRegister(Image(IMAGE_REGISTRATION_PACKET));
}

void clVexoDiskDriver::DiskDriverAsyncEvent(uint32_t packet) {
  uint16_t function = 0;
  if (!Read16(packet + AEP_FUNC, &function)) return;
  uint16_t result = 0;
  switch (function) {
    case AEP_INITIALIZE:
    case AEP_SYSTEM_CRIT_SHUTDOWN:
    case AEP_BOOT_COMPLETE:
    case AEP_SYSTEM_SHUTDOWN:
    case AEP_UNINITIALIZE:
    case AEP_REFRESH_PENDING:
      break;
    case AEP_CONFIG_DCB:
    case AEP_UNCONFIG_DCB: {
      uint32_t dcb = 0;
      uint8_t type = 0xFF;
      uint32_t flags = 0;
      // A null or unreadable DCB pointer and non-disk DCBs are ignored, and the event still
      // reports success.
      if (!Read32(packet + AEP_DCB, &dcb) || dcb == 0) break;
      if (!Read8(dcb + DCB_DEVICE_TYPE, &type) || type != DCB_TYPE_DISK) break;
      // Removal does not look at the flags, while adding needs IsListedDiskType to accept them.
      if (function == AEP_UNCONFIG_DCB) {
        RemoveDcb(dcb);
      } else if (Read32(dcb + DCB_DEVICE_FLAGS, &flags) && IsListedDiskType(type, flags)) {
        AddDcb(dcb);
      }
      break;
    }
    // Only unknown functions report AEP_FAILURE; every handled one, ignored DCBs included, writes
    // 0.
    default:
      result = AEP_FAILURE;
      break;
  }
  Write16(packet + AEP_RESULT, result);
}
