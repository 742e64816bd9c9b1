#pragma once
// Configuration Manager device-node functions loaded by name, and the device-node
// helpers of the disk layer.
#include <windows.h>
#include <cfgmgr32.h>

// What the wrappers answer when the library or the entry is missing.
constexpr CONFIGRET CFGMGR32_MISSING_RESULT = static_cast<CONFIGRET>(-1);

struct CFGMGR32_API_TABLE {
  HMODULE hCfgMgr32;
  decltype(&::CM_Get_DevNode_Status) pCM_Get_DevNode_Status;
  decltype(&::CM_Get_Child) pCM_Get_Child;
  decltype(&::CM_Get_Sibling) pCM_Get_Sibling;
  decltype(&::CM_Get_Parent) pCM_Get_Parent;
  decltype(&::CM_Get_DevNode_Registry_PropertyA) pCM_Get_DevNode_Registry_PropertyA;
  decltype(&::CM_Get_DevNode_Registry_PropertyW) pCM_Get_DevNode_Registry_PropertyW;
};

// Also called ahead of use by the main window and the device layer's start.
bool LoadCfgMgr32ApiTable();

// Each answers CFGMGR32_MISSING_RESULT (last error set) when the library or the entry is missing.
CONFIGRET DynCM_Get_DevNode_Status(PULONG status, PULONG problem, DEVINST node, ULONG flags);
CONFIGRET DynCM_Get_Child(PDEVINST child, DEVINST node, ULONG flags);
CONFIGRET DynCM_Get_Sibling(PDEVINST sibling, DEVINST node, ULONG flags);
CONFIGRET DynCM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags);
CONFIGRET DynCM_Get_DevNode_Registry_PropertyA(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size,
                                               ULONG flags);
CONFIGRET DynCM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size,
                                               ULONG flags);

// True when node lies anywhere below ancestor (not for node == ancestor).
bool IsDevNodeInSubtree(DEVINST ancestor, DEVINST node);
// A registry property of a node in a new buffer (release with free()), or null
// for node 0, an empty property, a type other than expectedType, or a failure.
// size (may be null) receives the byte count.
void* GetDevNodeRegistryPropertyA(DEVINST node, ULONG property, ULONG expectedType, ULONG* size);
void* GetDevNodeRegistryPropertyW(DEVINST node, ULONG property, ULONG expectedType, ULONG* size);
DEVINST GetParentDevNode(DEVINST node);  // 0 on failure
ULONG GetDevNodeStatus(DEVINST node);    // 0 on failure
bool IsDevNodeStarted(DEVINST node);     // DN_STARTED set

// Test hooks; production code never calls them.
CFGMGR32_API_TABLE* GetCfgMgr32ApiTableForTest();
CFGMGR32_API_TABLE* InstallEmptyCfgMgr32ApiTableForTest();
void ResetCfgMgr32ApiTableForTest(const char* libraryName = nullptr);
