#pragma once
// Device-node and shell-name queries of the disk layer, on the foundation's
// Configuration Manager and shell tables.

#include <windows.h>
#include <shellapi.h>
#include <cfgmgr32.h>
#include <string>

#include "foundation/Cfgmgr32dllfun.h"

// Loads the Configuration Manager table (after platform detection).
void LoadDevNodeTable();
// A REG_SZ property as 8-bit text, ended within the bytes the system
// returned; empty when there is none.
std::string GetDevNodeTextPropertyA(DWORD node, ULONG property);
// The same as UTF-16; empty when there is none.
std::wstring GetDevNodeTextPropertyW(DWORD node, ULONG property);
// The shell's display name of a drive root.
bool GetDriveDisplayName(const char* root, SHFILEINFOA* info);
