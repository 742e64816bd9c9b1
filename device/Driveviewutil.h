#pragma once
// Texts of the disk information page about an attached disk: bus, USB
// version, storage standard, serial number, drive letters, temperature.

#include <cstdint>
#include <string>

#include "device/Clata.h"
#include "device/Clfundisk.h"
#include "device/Clnvme.h"

std::string GetDriveBusText(clFunDisk* view);
std::string GetUsbVersionText(clFunDisk* view);
std::string GetAtaSpecText(clAta* ata);
std::string GetNvmeSpecText(clNvme* nvme);
std::string GetDriveStorageSpecText(clFunDisk* view);
// The storage descriptor's serial without surrounding blanks and control
// characters; empty when nothing is left or the disk has none.
std::string GetDriveSerialText(clFunDisk* view);

// "E:" or "E:, F:" for a 26-bit mask (bit 0 = A); empty for 0.
std::string DriveMaskToText(uint32_t mask);
// The number, a blank, the degree sign and C.
std::string FormatIntText(int32_t value);
// printf rules, at most 1023 characters.
std::string FormatAnsiString(const char* format, ...);
// count characters from the 1-based start (a start below 1 counts as 1).
std::string GetAnsiSubString(const std::string& text, int start, int count);
