#pragma once
// The disk proxy driver VEXOURPX (opens devices for a process without
// administrator rights) and the drive-letter device VEXOVDDA.

#include <windows.h>
#include <setupapi.h>
#include <cstdint>
#include <string>
#include <vector>

enum : DWORD { VEXOURPX_BIND = 0x222040, VEXOVDDA_DRIVE_LETTER = 0x740D4 };

HANDLE OpenProxyDriver();
// "\DosDevices\" + the name upper-cased; empty for a null or empty name.
std::wstring MakeDosDevicesName(const wchar_t* name);
std::wstring MakeDosDevicesName(const char* name);
// The bytes of the binding request for a kernel name (text and NUL unit).
std::vector<uint8_t> BuildProxyBindRequest(const std::wstring& kernelName);
HANDLE BindProxyToDevice(const wchar_t* kernelName);
HANDLE OpenDeviceThroughProxy(const char* name);
HANDLE OpenDeviceThroughProxyW(const wchar_t* name);
HANDLE OpenVolumeThroughProxy(uint8_t letter);
int32_t GetDiskNumberOfLetter(uint8_t letter);
int32_t GetCdromNumberOfLetter(uint8_t letter);
HANDLE OpenInterfaceThroughProxy(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data);
int32_t GetHandleDiskNumber(HANDLE handle);

// DRIVE_LETTER_QUERY of VEXOVDDA.
enum : uint32_t { DLQ_RESULT = 30, DLQ_NAME = 31 };
HANDLE OpenVddaDevice();
// Empty for an empty name.
std::vector<uint8_t> BuildDriveLetterQuery(const char* name, int32_t first = -1, int32_t second = -1);
uint8_t QueryDriveLetter(const char* name, int32_t first, int32_t second);
int32_t GetDiskNumberByLetter(uint8_t letter);
