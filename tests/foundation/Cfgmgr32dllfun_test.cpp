// Device-node helpers on a fake device tree (Wine's own tree is thin), and the
// Configuration Manager table's missing paths.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/Cfgmgr32dllfun.h"

namespace {

// Name passed to ResetCfgMgr32ApiTableForTest so that the library load fails; the wrappers are
// then expected to report ERROR_MOD_NOT_FOUND.
const char* const kMissingLibrary = "bb_no_such_library.dll";

// One node of the fake tree: its parent, status and stored properties.
struct FakeProperty {
  // Registry value type that FakeGetProperty reports through its type out-parameter; the helpers
  // under test compare it with the type they were asked for.
  ULONG type;
  // Raw stored bytes, terminators included only when the builder adds them; an empty vector models
  // a value that is stored but empty.
  std::vector<BYTE> bytes;
};
struct FakeNode {
  // Zero marks the root. FakeGetParent then reports no parent, and ChildrenOf(0) finds nothing
  // because the root is not in g_ChildOrder.
  DEVINST parent;
  ULONG status;
  std::map<ULONG, FakeProperty> properties;
};

// The tree: 1 has children 2 and 3; 2 has 4 and 5; 5 has 6; 3 has 7.
std::map<DEVINST, FakeNode> g_Tree;
// ChildrenOf scans this list, so it fixes both the child FakeGetChild returns first and the node
// FakeGetSibling returns next; node 1 is left out because it has no parent.
std::vector<DEVINST> g_ChildOrder = {2, 3, 4, 5, 6, 7};  // siblings in this order
// Counts every FakeGetProperty call, size queries included, so tests can see how many round trips
// a helper makes.
int g_PropertyCalls;
// When set, the fake still answers the size query but fails the call that would copy data.
bool g_FailSecondPropertyCall;

// Collects the children of node in g_ChildOrder order. The count check comes first so that
// operator[] never adds an entry for an unknown candidate.
std::vector<DEVINST> ChildrenOf(DEVINST node) {
  std::vector<DEVINST> children;
  for (DEVINST candidate : g_ChildOrder)
    if (g_Tree.count(candidate) && g_Tree[candidate].parent == node) children.push_back(candidate);
  return children;
}

// Returns the first child in that order, for example 2 for node 1 and 4 for node 2. An unknown
// node and a leaf both give CR_NO_SUCH_DEVNODE.
CONFIGRET WINAPI FakeGetChild(PDEVINST child, DEVINST node, ULONG) {
  const std::vector<DEVINST> children = ChildrenOf(node);
  if (!g_Tree.count(node) || children.empty()) return CR_NO_SUCH_DEVNODE;
  *child = children.front();
  return CR_SUCCESS;
}

// Finds node among its parent's children and returns the next one. The loop stops one short of the
// end, so a last sibling (3 under 1, 5 under 2) and the root fall through to CR_NO_SUCH_DEVNODE,
// while an unknown node gives CR_INVALID_DEVNODE.
CONFIGRET WINAPI FakeGetSibling(PDEVINST sibling, DEVINST node, ULONG) {
  if (!g_Tree.count(node)) return CR_INVALID_DEVNODE;
  const std::vector<DEVINST> siblings = ChildrenOf(g_Tree[node].parent);
  for (size_t i = 0; i + 1 < siblings.size(); ++i) {
    if (siblings[i] == node) {
      *sibling = siblings[i + 1];
      return CR_SUCCESS;
    }
  }
  return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI FakeGetParent(PDEVINST parent, DEVINST node, ULONG) {
  // The count check runs before the parent is read so the map never grows; the root's zero parent
  // is reported as no parent.
  if (!g_Tree.count(node) || g_Tree[node].parent == 0) return CR_NO_SUCH_DEVNODE;
  *parent = g_Tree[node].parent;
  return CR_SUCCESS;
}

// Reports the stored DN_ flags with a zero problem code; an unknown node gives CR_NO_SUCH_DEVINST.
CONFIGRET WINAPI FakeGetStatus(PULONG status, PULONG problem, DEVINST node, ULONG) {
  if (!g_Tree.count(node)) return CR_NO_SUCH_DEVINST;
  *status = g_Tree[node].status;
  *problem = 0;
  return CR_SUCCESS;
}

// Uses a two-call protocol. A null buffer, or one smaller than the value, returns CR_BUFFER_SMALL
// with the needed byte count; a large enough buffer then receives the bytes. The type is written
// on both calls when a pointer is given.
CONFIGRET WINAPI FakeGetProperty(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG size, ULONG) {
  ++g_PropertyCalls;
  // A missing node or property gives CR_NO_SUCH_VALUE; checking with count before operator[]
  // leaves the maps unchanged.
  if (!g_Tree.count(node) || !g_Tree[node].properties.count(property)) return CR_NO_SUCH_VALUE;
  const FakeProperty& value = g_Tree[node].properties[property];
  if (type) *type = value.type;
  const ULONG length = static_cast<ULONG>(value.bytes.size());
  if (!buffer || *size < length) {
    *size = length;
    return CR_BUFFER_SMALL;
  }
  // This check sits after the size check so that only the data-copying call fails.
  if (g_FailSecondPropertyCall) return CR_REGISTRY_ERROR;
  memcpy(buffer, value.bytes.data(), length);
  *size = length;
  return CR_SUCCESS;
}

// With terminated set, one extra unit copies the string's own terminator, so L"USB Disk" becomes 9
// units, or 18 bytes with 2-byte wchar_t. With false, the bytes stop at the last character.
FakeProperty WideText(const std::wstring& text, ULONG type, bool terminated = true) {
  const size_t units = text.size() + (terminated ? 1 : 0);
  FakeProperty property{type, std::vector<BYTE>(units * sizeof(wchar_t))};
  memcpy(property.bytes.data(), text.c_str(), units * sizeof(wchar_t));
  return property;
}

// Stores the text plus its terminator as REG_SZ, so "Disk drive" takes 11 bytes.
FakeProperty NarrowText(const std::string& text) {
  FakeProperty property{REG_SZ, std::vector<BYTE>(text.size() + 1)};
  memcpy(property.bytes.data(), text.c_str(), text.size() + 1);
  return property;
}

// Each test starts from a freshly built tree and an empty function table filled with the fake
// functions. TearDown resets the table so that no fake outlives the fixture.
class DevNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Tree.clear();
    g_Tree[1] = {0, DN_STARTED, {}};
    // Started but flagged with a problem. IsDevNodeStarted(2) is still expected to be true, so
    // only DN_STARTED counts.
    g_Tree[2] = {1, DN_STARTED | DN_HAS_PROBLEM, {}};
    g_Tree[3] = {1, 0, {}};  // present but not started
    g_Tree[4] = {2, DN_STARTED, {}};
    g_Tree[5] = {2, DN_STARTED, {}};
    g_Tree[6] = {5, DN_STARTED, {}};
    g_Tree[7] = {3, DN_STARTED, {}};
    g_Tree[6].properties[CM_DRP_FRIENDLYNAME] = WideText(L"USB Disk", REG_SZ);
    // The 16 units hold two terminated IDs, 10 units for the first and 6 for the second. WideText
    // adds a 17th zero, so the list ends with a double terminator and the second ID starts at unit
    // 10.
    g_Tree[6].properties[CM_DRP_HARDWAREID] = WideText(std::wstring(L"USB\\VID_1\0USB\\X\0", 16), REG_MULTI_SZ);
    g_Tree[6].properties[CM_DRP_DEVICEDESC] = NarrowText("Disk drive");
    // A zero-length value makes the size query report 0, which the helper is expected to treat as
    // a failure.
    g_Tree[6].properties[CM_DRP_LOCATION_INFORMATION] = FakeProperty{REG_SZ, {}};  // empty
    g_Tree[7].properties[CM_DRP_FRIENDLYNAME] = WideText(L"Bad", REG_SZ, false);   // no terminator
    g_PropertyCalls = 0;
    g_FailSecondPropertyCall = false;

    // The returned table is written directly. Both the W and the A property entries point at the
    // same fake because it only copies bytes.
    CFGMGR32_API_TABLE* table = InstallEmptyCfgMgr32ApiTableForTest();
    table->pCM_Get_Child = &FakeGetChild;
    table->pCM_Get_Sibling = &FakeGetSibling;
    table->pCM_Get_Parent = &FakeGetParent;
    table->pCM_Get_DevNode_Status = &FakeGetStatus;
    table->pCM_Get_DevNode_Registry_PropertyW = &FakeGetProperty;
    table->pCM_Get_DevNode_Registry_PropertyA = &FakeGetProperty;
  }
  void TearDown() override { ResetCfgMgr32ApiTableForTest(); }
};

// Node 6 is reachable from 1 only through 5, the second child of 2, so the walk must follow
// siblings and also descend below them.
TEST_F(DevNodeTest, SubtreeMembership) {
  struct {
    DEVINST ancestor, node;
    bool inside;
  } cases[] = {
      {1, 2, true},                   // child
      {1, 6, true},                   // great-grandchild through the second child of 2
      {2, 6, true},                   // grandchild
      {1, 7, true},                   // below the last sibling
      {2, 5, true},   {6, 6, false},  // a node is not inside itself
      {2, 3, false},                  // sibling
      {2, 7, false},                  // cousin
      {6, 1, false},                  // ancestor
      {4, 6, false},                  // leaf has no children
      {99, 6, false},                 // unknown node
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDevNodeInSubtree(c.ancestor, c.node), c.inside) << c.ancestor << " / " << c.node;
}

// Without the sibling entry only the first-child chain works: 1 to 2 succeeds, but reaching 7
// needs the step from 2 to 3. Removing the child entry as well stops even the first step.
TEST_F(DevNodeTest, SubtreeIsFalseWhenTheWalkCannotRun) {
  GetCfgMgr32ApiTableForTest()->pCM_Get_Sibling = nullptr;
  EXPECT_TRUE(IsDevNodeInSubtree(1, 2));   // the first child needs no sibling step
  EXPECT_FALSE(IsDevNodeInSubtree(1, 7));  // 7 is below the second child
  GetCfgMgr32ApiTableForTest()->pCM_Get_Child = nullptr;
  EXPECT_FALSE(IsDevNodeInSubtree(1, 2));
}

// Every failed lookup is expected to come back as 0, for the parent and the status alike.
TEST_F(DevNodeTest, ParentAndStatus) {
  EXPECT_EQ(GetParentDevNode(6), 5u);
  EXPECT_EQ(GetParentDevNode(2), 1u);
  EXPECT_EQ(GetParentDevNode(1), 0u);  // the root has none
  EXPECT_EQ(GetParentDevNode(99), 0u);
  EXPECT_EQ(GetDevNodeStatus(2), static_cast<ULONG>(DN_STARTED | DN_HAS_PROBLEM));
  EXPECT_EQ(GetDevNodeStatus(99), 0u);
  EXPECT_TRUE(IsDevNodeStarted(2));
  EXPECT_FALSE(IsDevNodeStarted(3));
  EXPECT_FALSE(IsDevNodeStarted(99));
}

// size is in bytes and includes the stored terminator.
TEST_F(DevNodeTest, RegistryPropertyOfTheExpectedType) {
  ULONG size = 0;
  auto* name = static_cast<wchar_t*>(GetDevNodeRegistryPropertyW(6, CM_DRP_FRIENDLYNAME, REG_SZ, &size));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, L"USB Disk");
  EXPECT_EQ(size, sizeof(L"USB Disk"));
  free(name);

  auto* ids = static_cast<wchar_t*>(GetDevNodeRegistryPropertyW(6, CM_DRP_HARDWAREID, REG_MULTI_SZ, nullptr));
  ASSERT_NE(ids, nullptr);
  EXPECT_STREQ(ids, L"USB\\VID_1");
  EXPECT_STREQ(ids + 10, L"USB\\X");
  free(ids);

  // 11 is 10 characters plus the terminator.
  auto* description = static_cast<char*>(GetDevNodeRegistryPropertyA(6, CM_DRP_DEVICEDESC, REG_SZ, &size));
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description, "Disk drive");
  EXPECT_EQ(size, 11u);
  free(description);
}

// Each failure must return null and reset size from 77 to 0. The cases cover a type mismatch, an
// empty value, a missing property and an unknown node.
TEST_F(DevNodeTest, RegistryPropertyFailures) {
  struct {
    DEVINST node;
    ULONG property, type;
    const char* why;
  } cases[] = {
      {6, CM_DRP_HARDWAREID, REG_SZ, "stored as REG_MULTI_SZ"}, {6, CM_DRP_FRIENDLYNAME, REG_DWORD, "stored as REG_SZ"},
      {6, CM_DRP_LOCATION_INFORMATION, REG_SZ, "empty"},        {6, CM_DRP_MFG, REG_SZ, "missing"},
      {99, CM_DRP_FRIENDLYNAME, REG_SZ, "unknown node"},
  };
  for (const auto& c : cases) {
    ULONG size = 77;
    EXPECT_EQ(GetDevNodeRegistryPropertyW(c.node, c.property, c.type, &size), nullptr) << c.why;
    EXPECT_EQ(size, 0u) << c.why;
  }
  // The counter is cleared so the next check proves that node 0 is rejected before any table call.
  g_PropertyCalls = 0;
  EXPECT_EQ(GetDevNodeRegistryPropertyW(0, CM_DRP_FRIENDLYNAME, REG_SZ, nullptr), nullptr);
  EXPECT_EQ(g_PropertyCalls, 0);  // node 0 is not asked about

  // With the copying call failing, the helper is expected to stop after exactly two calls, the
  // size query and the failed copy, and not retry.
  g_FailSecondPropertyCall = true;
  EXPECT_EQ(GetDevNodeRegistryPropertyW(6, CM_DRP_FRIENDLYNAME, REG_SZ, nullptr), nullptr);
  EXPECT_EQ(g_PropertyCalls, 2);
}

// The three stored units have no terminator. The helper is expected to report the stored 6 bytes
// yet return a buffer that wcslen can read, so it ends the text itself.
TEST_F(DevNodeTest, UnterminatedTextPropertyComesBackTerminated) {
  ULONG size = 0;
  auto* name = static_cast<wchar_t*>(GetDevNodeRegistryPropertyW(7, CM_DRP_FRIENDLYNAME, REG_SZ, &size));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(size, 3 * sizeof(wchar_t));
  EXPECT_EQ(wcslen(name), 3u);
  free(name);
}

// Covers two setups: a library that cannot load, and a loaded library whose table entries are all
// empty. Every wrapper must return -1 as a CONFIGRET, and the checked wrappers must set the
// setup's last error.
TEST(CfgMgr32TableTest, EverythingFailsWithoutTheLibraryOrItsEntries) {
  struct {
    const char* library;
    bool emptyTable;
    DWORD error;
  } setups[] = {
      {kMissingLibrary, false, ERROR_MOD_NOT_FOUND},
      {nullptr, true, ERROR_PROC_NOT_FOUND},
  };
  for (const auto& setup : setups) {
    ResetCfgMgr32ApiTableForTest(setup.library);
    if (setup.emptyTable)
      InstallEmptyCfgMgr32ApiTableForTest();
    else
      EXPECT_FALSE(LoadCfgMgr32ApiTable());
    DEVINST node = 0;
    ULONG status = 0, problem = 0, type = 0, size = 0;
    // Cleared first so that the checked value comes from the wrapper and not from earlier calls.
    SetLastError(0);
    EXPECT_EQ(DynCM_Get_Child(&node, 1, 0), static_cast<CONFIGRET>(-1));
    EXPECT_EQ(GetLastError(), setup.error);
    EXPECT_EQ(DynCM_Get_Sibling(&node, 1, 0), static_cast<CONFIGRET>(-1));
    EXPECT_EQ(DynCM_Get_Parent(&node, 1, 0), static_cast<CONFIGRET>(-1));
    EXPECT_EQ(DynCM_Get_DevNode_Status(&status, &problem, 1, 0), static_cast<CONFIGRET>(-1));
    EXPECT_EQ(DynCM_Get_DevNode_Registry_PropertyA(1, CM_DRP_DEVICEDESC, &type, nullptr, &size, 0),
              static_cast<CONFIGRET>(-1));
    SetLastError(0);
    EXPECT_EQ(DynCM_Get_DevNode_Registry_PropertyW(1, CM_DRP_DEVICEDESC, &type, nullptr, &size, 0),
              static_cast<CONFIGRET>(-1));
    EXPECT_EQ(GetLastError(), setup.error);

    // The higher-level helpers must turn the same failure into their neutral answers: false, 0 or
    // null.
    EXPECT_FALSE(IsDevNodeStarted(1));
    EXPECT_EQ(GetParentDevNode(2), 0u);
    EXPECT_EQ(GetDevNodeStatus(1), 0u);
    EXPECT_FALSE(IsDevNodeInSubtree(1, 2));
    EXPECT_EQ(GetDevNodeRegistryPropertyW(1, CM_DRP_DEVICEDESC, REG_SZ, nullptr), nullptr);
    EXPECT_EQ(GetDevNodeRegistryPropertyA(1, CM_DRP_DEVICEDESC, REG_SZ, nullptr), nullptr);
  }
  // Resets the table so the next test loads the real library afresh.
  ResetCfgMgr32ApiTableForTest();
}

TEST(CfgMgr32TableTest, RealLibraryLoads) {
  ResetCfgMgr32ApiTableForTest();
  ASSERT_TRUE(LoadCfgMgr32ApiTable());
  const CFGMGR32_API_TABLE* table = GetCfgMgr32ApiTableForTest();
  EXPECT_NE(table->hCfgMgr32, nullptr);
  EXPECT_NE(table->pCM_Get_Child, nullptr);
  EXPECT_NE(table->pCM_Get_DevNode_Registry_PropertyW, nullptr);
  // Node 0 still gives null with the real library, because the helper rejects it before asking.
  EXPECT_EQ(GetDevNodeRegistryPropertyW(0, CM_DRP_DEVICEDESC, REG_SZ, nullptr), nullptr);
}

}  // namespace
