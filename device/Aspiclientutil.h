#pragma once
// The ASPI layer of the older Windows family ("wnaspi32.dll"): loading it,
// the one command block of every SCSI command, and its execution with the
// completion seen through an event or a posting routine. Everything runs on
// the main thread; a command blocks it until it completes.

#include <windows.h>
#include <cstdint>

// The SC_EXEC_SCSI_CMD command block (80 bytes, packed, ASPI for Win32).
enum : uint32_t {
  SRB_CMD = 0,
  SRB_STATUS = 1,
  SRB_HAID = 2,
  SRB_FLAGS = 3,
  SRB_TARGET = 8,
  SRB_LUN = 9,
  SRB_BUFLEN = 12,
  SRB_BUFPOINTER = 16,
  SRB_SENSELEN = 20,
  SRB_CDBLEN = 21,
  SRB_HASTAT = 22,
  SRB_TARGSTAT = 23,
  SRB_POSTPROC = 24,
  SRB_CDBBYTE = 48,
  SRB_SENSEAREA = 64,
  SRB_EXEC_SIZE = 80,
  SRB_CDB_MAX = 16,
  SRB_SENSE_LENGTH = 14,
};
enum : uint8_t {
  SC_EXEC_SCSI_CMD = 0x02,
  SRB_POSTING = 0x01,
  SRB_DIR_IN = 0x08,
  SRB_DIR_OUT = 0x10,
  SRB_EVENT_NOTIFY = 0x40,
  SS_PENDING = 0x00,
  SS_COMP = 0x01,
  SS_NO_ADAPTERS = 0xE8,
};

typedef DWORD(__cdecl* ASPI_SUPPORT_INFO_FUN)(void);
typedef DWORD(__cdecl* ASPI_SEND_COMMAND_FUN)(void* srb);
typedef void(__cdecl* ASPI_POST_FUN)(void* srb);

// The system functions the ASPI client calls; tests install a fake layer.
struct ASPI_SYSTEM_TABLE {
  HMODULE (*LoadLibraryA)(const char* name);
  FARPROC (*GetProcAddress)(HMODULE module, const char* name);
  BOOL (*FreeLibrary)(HMODULE module);
  HANDLE (*CreateCompletionEvent)();  // manual reset, not signalled
};
// Null restores the system's functions.
void SetAspiSystemTable(const ASPI_SYSTEM_TABLE* table);

// ASPI for Win32 is a 32-bit interface whose command block has 32-bit pointer
// fields. The release build stores its pointers there; a 64-bit build (whose
// only ASPI layer is a test's fake) keeps the full pointer beside the field.
void PutAspiPointer(uint8_t* field, void* pointer);
void* GetAspiPointer(const uint8_t* field);

bool LoadAspi();
void ReleaseAspi();
// Runs the command block as ExecuteScsiIn or ExecuteScsiOut prepared it.
bool ExecuteScsiCommand(uint8_t hostAdapter, uint8_t target, uint8_t lun, const uint8_t* cdb);
// length: the buffer's length in; after success the bytes ASPI reports, never more than went in.
bool ExecuteScsiIn(uint8_t hostAdapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLength,
                   void* buffer, uint32_t& length);
bool ExecuteScsiOut(uint8_t hostAdapter, uint8_t target, uint8_t lun, const uint8_t* cdb, uint8_t cdbLength,
                    const void* buffer, uint32_t& length);
// The command block of the last command (for its sense data and status).
const uint8_t* GetAspiCommandBlock();
