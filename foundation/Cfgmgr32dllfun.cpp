/*
 * Loads the Configuration Manager device-node entries by name and builds the disk layer's
 * device-node helpers on the Dyn wrappers, so each helper answers a failure value instead of
 * calling a missing entry. The table is stored in g_Table only after every slot is resolved.
 * Registry properties come back through the size-then-fill pair of calls in
 * GetDevNodeRegistryProperty, which the ANSI and wide forms share.
 */
#include "foundation/Cfgmgr32dllfun.h"

#include <cstdlib>

#include "foundation/Dllfunutil.h"

namespace {

const char* const kCfgMgr32Library = "CFGMGR32.DLL";

CFGMGR32_API_TABLE* g_Table = nullptr;  // set once, never freed
const char* g_CfgMgr32Library = kCfgMgr32Library;

template <typename F>
F Entry(F CFGMGR32_API_TABLE::*slot) {
  return FindDllEntry(&LoadCfgMgr32ApiTable, g_Table, slot);
}

// Matches both Dyn registry-property wrappers, so one routine serves the A and W forms.
typedef CONFIGRET (*GET_PROPERTY_FN)(DEVINST, ULONG, PULONG, PVOID, PULONG, ULONG);

void* GetDevNodeRegistryProperty(GET_PROPERTY_FN getProperty, DEVINST node, ULONG property, ULONG expectedType,
                                 ULONG* size) {
  if (size) *size = 0;
  // Node 0 is what GetParentDevNode answers on failure; it is refused before any call.
  if (node == 0) return nullptr;
  ULONG type = 0;
  ULONG length = 0;
  getProperty(node, property, &type, nullptr, &length, 0);  // size query; its result says nothing more
  // A missing wrapper entry leaves length at 0, so that case ends here too.
  if (length == 0 || type != expectedType) return nullptr;
  // Two zero bytes beyond the property keep a text terminated even when the
  // stored value lacks its terminator.
  void* buffer = calloc(1, static_cast<size_t>(length) + sizeof(wchar_t));
  if (!buffer) return nullptr;
  // The second call is given the size from the first query, not the larger buffer, so the two
  // extra zero bytes stay outside what it may write.
  ULONG filled = length;
  if (getProperty(node, property, &type, buffer, &filled, 0) != CR_SUCCESS) {
    free(buffer);
    return nullptr;
  }
  if (size) *size = filled;
  return buffer;
}

}  // namespace

bool LoadCfgMgr32ApiTable() {
  if (g_Table) return true;
  CFGMGR32_API_TABLE* table = AllocateDllTable<CFGMGR32_API_TABLE>();
  if (!table) return false;
  table->hCfgMgr32 = LoadSystemLibrary(g_CfgMgr32Library);
  if (!table->hCfgMgr32) {
    delete table;  // no table: the next call tries again
    return false;
  }
  HMODULE module = table->hCfgMgr32;
  ResolveDllEntry(module, "CM_Get_DevNode_Status", table->pCM_Get_DevNode_Status);
  ResolveDllEntry(module, "CM_Get_Child", table->pCM_Get_Child);
  ResolveDllEntry(module, "CM_Get_Sibling", table->pCM_Get_Sibling);
  ResolveDllEntry(module, "CM_Get_Parent", table->pCM_Get_Parent);
  ResolveDllEntry(module, "CM_Get_DevNode_Registry_PropertyA", table->pCM_Get_DevNode_Registry_PropertyA);
  ResolveDllEntry(module, "CM_Get_DevNode_Registry_PropertyW", table->pCM_Get_DevNode_Registry_PropertyW);
  g_Table = table;
  return true;
}

CONFIGRET DynCM_Get_DevNode_Status(PULONG status, PULONG problem, DEVINST node, ULONG flags) {
  auto entry = Entry(&CFGMGR32_API_TABLE::pCM_Get_DevNode_Status);
  // Missing library or entry gives CFGMGR32_MISSING_RESULT, which every helper below treats as a
  // failure because it is not CR_SUCCESS.
  return entry ? entry(status, problem, node, flags) : CFGMGR32_MISSING_RESULT;
}

CONFIGRET DynCM_Get_Child(PDEVINST child, DEVINST node, ULONG flags) {
  auto entry = Entry(&CFGMGR32_API_TABLE::pCM_Get_Child);
  return entry ? entry(child, node, flags) : CFGMGR32_MISSING_RESULT;
}

CONFIGRET DynCM_Get_Sibling(PDEVINST sibling, DEVINST node, ULONG flags) {
  auto entry = Entry(&CFGMGR32_API_TABLE::pCM_Get_Sibling);
  return entry ? entry(sibling, node, flags) : CFGMGR32_MISSING_RESULT;
}

CONFIGRET DynCM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) {
  auto entry = Entry(&CFGMGR32_API_TABLE::pCM_Get_Parent);
  return entry ? entry(parent, node, flags) : CFGMGR32_MISSING_RESULT;
}

CONFIGRET DynCM_Get_DevNode_Registry_PropertyA(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size,
                                               ULONG flags) {
  auto entry = Entry(&CFGMGR32_API_TABLE::pCM_Get_DevNode_Registry_PropertyA);
  return entry ? entry(node, property, type, buffer, size, flags) : CFGMGR32_MISSING_RESULT;
}

CONFIGRET DynCM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size,
                                               ULONG flags) {
  auto entry = Entry(&CFGMGR32_API_TABLE::pCM_Get_DevNode_Registry_PropertyW);
  return entry ? entry(node, property, type, buffer, size, flags) : CFGMGR32_MISSING_RESULT;
}

bool IsDevNodeInSubtree(DEVINST ancestor, DEVINST node) {
  DEVINST child = 0;
  // A node with no children, or a failed lookup, ends the search with false.
  if (DynCM_Get_Child(&child, ancestor, 0) != CR_SUCCESS) return false;
  for (;;) {
    // Depth first: each child is tested, then its whole subtree, before its next sibling; the
    // recursion goes as deep as the tree below ancestor.
    if (child == node || IsDevNodeInSubtree(child, node)) return true;
    // Reading and writing child in one call works because the node goes in by value; once the last
    // sibling is passed the call stops succeeding and the loop ends.
    if (DynCM_Get_Sibling(&child, child, 0) != CR_SUCCESS) return false;
  }
}

void* GetDevNodeRegistryPropertyA(DEVINST node, ULONG property, ULONG expectedType, ULONG* size) {
  return GetDevNodeRegistryProperty(&DynCM_Get_DevNode_Registry_PropertyA, node, property, expectedType, size);
}

void* GetDevNodeRegistryPropertyW(DEVINST node, ULONG property, ULONG expectedType, ULONG* size) {
  return GetDevNodeRegistryProperty(&DynCM_Get_DevNode_Registry_PropertyW, node, property, expectedType, size);
}

DEVINST GetParentDevNode(DEVINST node) {
  DEVINST parent = 0;
  // The parent is returned only on success, so a failure never passes on a value the call may have
  // half written.
  if (DynCM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return 0;
  return parent;
}

ULONG GetDevNodeStatus(DEVINST node) {
  ULONG status = 0;
  ULONG problem = 0;
  // The problem code is read and dropped; a failure answers 0, which has no DN_STARTED bit, so
  // IsDevNodeStarted is then false.
  if (DynCM_Get_DevNode_Status(&status, &problem, node, 0) != CR_SUCCESS) return 0;
  return status;
}

bool IsDevNodeStarted(DEVINST node) { return (GetDevNodeStatus(node) & DN_STARTED) != 0; }

CFGMGR32_API_TABLE* GetCfgMgr32ApiTableForTest() { return g_Table; }

CFGMGR32_API_TABLE* InstallEmptyCfgMgr32ApiTableForTest() {
  ResetCfgMgr32ApiTableForTest();
  // An empty table makes every wrapper answer CFGMGR32_MISSING_RESULT with ERROR_PROC_NOT_FOUND,
  // and every helper its failure value.
  g_Table = AllocateDllTable<CFGMGR32_API_TABLE>();
  return g_Table;
}

void ResetCfgMgr32ApiTableForTest(const char* libraryName) {
  delete g_Table;
  g_Table = nullptr;
  // Null restores CFGMGR32.DLL for the next load.
  g_CfgMgr32Library = libraryName ? libraryName : kCfgMgr32Library;
}
