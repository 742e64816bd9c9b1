#pragma once
// Codes, statuses and record offsets of VEXODISK: its control codes and their
// request records, the IOS records it builds or reads (registration packet,
// linkage block, device control block, I/O packet and request block, service
// packets, event packets) and the BIOS records of Int 13h. All records are
// packed little-endian at these offsets.

#include <cstdint>

// System control messages the driver answers.
enum : uint32_t {
  SYSTEM_EXIT = 0x05,
  SYS_DYNAMIC_DEVICE_INIT = 0x1B,
  SYS_DYNAMIC_DEVICE_EXIT = 0x1C,
  W32_DEVICEIOCONTROL = 0x23,
};

// DeviceIoControl codes (device type 0x22, buffered, any access) and the
// codes the system sends for CreateFile and CloseHandle.
enum : uint32_t {
  VEXODISK_IOCTL_DCB_LIST = 0x222000,
  VEXODISK_IOCTL_DRIVE_PARAMS = 0x222004,
  VEXODISK_IOCTL_IOS_READ = 0x22200C,
  VEXODISK_IOCTL_IOS_WRITE = 0x222010,
  VEXODISK_IOCTL_BIOS_READ = 0x222014,
  VEXODISK_IOCTL_BIOS_WRITE = 0x222018,
  DIOC_OPEN = 0,
  DIOC_CLOSEHANDLE = 0xFFFFFFFF,
};

enum : uint32_t { VEXODISK_STATUS_SUCCESS = 0, VEXODISK_STATUS_FAILURE = 0xC0000001 };

enum : uint32_t { SECTOR_SIZE = 512 };

// IOS registration packet (56 bytes).
enum : uint32_t {
  DRP_EYECATCHER = 0,
  DRP_LGN = 8,
  DRP_AER = 12,
  DRP_ILB = 16,
  DRP_ASCII_NAME = 20,
  DRP_REVISION = 36,
  DRP_FEATURE_CODE = 37,
  DRP_IF_REQUIREMENTS = 41,
  DRP_BUS_TYPE = 43,
  DRP_REG_RESULT = 44,
  DRP_REFERENCE_DATA = 46,
  DRP_SIZE = 56,
  DRP_LOAD_GROUP_MASK = 0x00010000,
};

// IOS linkage block: the routines the driver calls.
enum : uint32_t { ILB_SERVICE_ROUTINE = 0x00, ILB_INTERNAL_REQUEST = 0x0C, ILB_IO_CRITERIA = 0x14, ILB_SIZE = 0x20 };

// Device control block fields.
enum : uint32_t {
  DCB_PHYSICAL_DCB = 0x00,
  DCB_EXPANSION_LENGTH = 0x04,
  DCB_LOGICAL_DRIVES = 0x10,
  DCB_UNIT_NUMBER = 0x15,
  DCB_VRP = 0x18,
  DCB_DEVICE_FLAGS = 0x20,
  DCB_DEVICE_TYPE = 0x40,
  DCB_MAX_TRANSFER = 0x50,
  DCB_DEV_NODE = 0x70,
  DCB_BUS_TYPE = 0x74,
  DCB_MAX_SG_ELEMENTS = 0x77,
  DCB_SCSI_TARGET = 0x7C,
  DCB_SCSI_LUN = 0x7D,
  DCB_HOST_ADAPTER = 0x7E,
  DCB_IDENTIFICATION = 0xA6,
  DCB_BLOCK_SIZE = 0xDB,
};

enum : uint8_t { DCB_TYPE_DISK = 0 };
// A DCB is listed when it is physical and none of the excluding bits is set.
enum : uint32_t { DCB_FLAG_LISTED = 0x8000, DCB_FLAGS_EXCLUDED = 0x80 | 0x08 | 0x10 | 0x2000 };

// Asynchronous event packet.
enum : uint32_t { AEP_FUNC = 0x00, AEP_RESULT = 0x02, AEP_DCB = 0x0C };
enum : uint16_t {
  AEP_INITIALIZE = 0,
  AEP_SYSTEM_CRIT_SHUTDOWN = 1,
  AEP_BOOT_COMPLETE = 2,
  AEP_CONFIG_DCB = 3,
  AEP_UNCONFIG_DCB = 4,
  AEP_SYSTEM_SHUTDOWN = 14,
  AEP_UNINITIALIZE = 15,
  AEP_REFRESH_PENDING = 21,
  AEP_FAILURE = 0xFFFF,
};

// IOS service packets (create I/O packet, free memory).
enum : uint32_t {
  ISP_FUNC = 0,
  ISP_RESULT = 2,
  ISP_IOP_SIZE = 4,
  ISP_DELTA_TO_IOR = 6,
  ISP_IOP_PTR = 10,
  ISP_CREATE_FLAGS = 14,
  ISP_MEM_PTR = 4,
  ISP_SIZE = 16,
};
enum : uint16_t { ISP_CREATE_IOP = 2, ISP_DEALLOC_MEM = 4 };
enum : uint8_t { ISP_CREATE_IOP_FLAGS = 3 };

// I/O packet header and request block.
enum : uint32_t {
  IOP_PHYSICAL_DCB = 0x04,
  IOP_ORIGINAL_DCB = 0x08,
  IOP_CALLDOWN = 0x10,
  IOP_SIZE = 0x64,
  IOR_NEXT = 0x00,
  IOR_FUNC = 0x04,
  IOR_STATUS = 0x06,
  IOR_FLAGS = 0x08,
  IOR_CALLBACK = 0x0C,
  IOR_START_ADDR = 0x10,
  IOR_XFER_COUNT = 0x18,
  IOR_BUFFER_PTR = 0x1C,
  IOR_PRIVATE_CLIENT = 0x20,
  IOR_REQ_REQ_HANDLE = 0x40,
  IOR_REQ_VOL_HANDLE = 0x44,
  IOR_SGD_LIN_PHYS = 0x48,
  IOR_NUM_SGDS = 0x4C,
  IOR_VOL_DESIGNTR = 0x4D,
  IOR_SIZE = 0x58,
  SGD_SIZE = 8,
  IOR_DRIVER_FLAGS = 0xC09,
};
enum : uint16_t { IOR_READ = 0, IOR_WRITE = 1 };
// Statuses of a request: 0x10 and above are errors.
enum : uint16_t { IORS_ERROR_FIRST = 0x10, IORS_NO_PACKET = 0x1D, IORS_NOT_COMPLETED = 0xFFFF };

// Wait marker bytes in memory order.
extern const uint8_t WAIT_MARKER_PENDING[4];  // "OXEV"
extern const uint8_t WAIT_MARKER_DONE[4];     // "VEXO"

// BIOS disk address packet and drive parameter buffer.
enum : uint32_t {
  DAP_SIZE_FIELD = 0,
  DAP_COUNT = 2,
  DAP_BUFFER_OFFSET = 4,
  DAP_BUFFER_SEGMENT = 6,
  DAP_START = 8,
  DAP_SIZE = 16,
  DAP_MAX_SECTORS = 6,
  BIOS_PARAMS_SIZE = 80,
  BIOS_PARAMS_SIZE_WORD = 0x004A,
  BIOS_PARAMS_TOTAL_SECTORS = 0x10,
};

// Control code request records.
enum : uint32_t {
  IOS_REQ_DCB = 0,
  IOS_REQ_START_LOW = 4,
  IOS_REQ_START_HIGH = 8,
  IOS_REQ_COUNT = 12,
  IOS_REQ_DATA = 14,
  BIOS_REQ_DRIVE = 0,
  BIOS_REQ_START_LOW = 1,
  BIOS_REQ_START_HIGH = 5,
  BIOS_REQ_COUNT = 9,
  BIOS_REQ_DATA = 11,
  DRIVE_PARAMS_TOTAL_SECTORS = 0,
  DRIVE_PARAMS_CYLINDERS = 8,
  DRIVE_PARAMS_HEADS = 12,
  DRIVE_PARAMS_SECTORS_PER_TRACK = 16,
  DRIVE_PARAMS_SIZE = 20,
};

// List nodes on the VMM heap.
enum : uint32_t {
  DISK_NODE_DCB = 0,
  DISK_NODE_PREV = 4,
  DISK_NODE_NEXT = 8,
  DISK_NODE_SIZE = 12,
  HANDLE_NODE_HANDLE = 0,
  HANDLE_NODE_PROCESS = 4,
  HANDLE_NODE_PREV = 8,
  HANDLE_NODE_NEXT = 12,
  HANDLE_NODE_SIZE = 16,
};
