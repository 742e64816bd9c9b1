/*
 * Adds an inbound allow rule for one program to the Windows Firewall through its COM interfaces.
 * AddFirewallRule sets up COM on the thread, gets the policy object and hands it to
 * AddFirewallRuleToPolicy. That function makes the rule, sets its properties in a fixed order,
 * sets edge traversal and adds the rule to the policy's rule collection. Object creation and
 * logging go through a seam that tests may replace.
 */
#include "setup/core/Firewallutil.h"

#include <oleauto.h>

#include "foundation/Handleowner.h"

namespace setup {

namespace {

// Class and interface ids passed to CoCreateInstance and QueryInterface.
const CLSID kNetFwPolicy2Class = {0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
const IID kNetFwPolicy2Interface = {0x98325047, 0xC671, 0x4174, {0x8D, 0x81, 0xDE, 0xFC, 0xD3, 0xF0, 0x31, 0x86}};
const CLSID kNetFwRuleClass = {0x2C5BC43E, 0x3369, 0x4C33, {0xAB, 0x0C, 0xBE, 0x94, 0x69, 0x67, 0x7A, 0xF4}};
const IID kNetFwRuleInterface = {0xAF230D27, 0xBABA, 0x4E42, {0xAC, 0xED, 0xF5, 0x24, 0xF2, 0x2C, 0xFC, 0xE2}};
const IID kNetFwRule2Interface = {0x9C27C8DA, 0x189B, 0x4DDE, {0x89, 0xF7, 0x8B, 0x39, 0xA3, 0x16, 0x78, 0x2C}};

HRESULT SystemCreatePolicy(INetFwPolicy2** policy) {
  return CoCreateInstance(kNetFwPolicy2Class, nullptr, CLSCTX_INPROC_SERVER, kNetFwPolicy2Interface,
                          reinterpret_cast<void**>(policy));
}

HRESULT SystemCreateRule(INetFwRule** rule) {
  return CoCreateInstance(kNetFwRuleClass, nullptr, CLSCTX_INPROC_SERVER, kNetFwRuleInterface,
                          reinterpret_cast<void**>(rule));
}

void SystemLog(const wchar_t* text) { OutputDebugStringW(text); }

// Values as the rule needs them (the SDK headers lack some or give wider masks).
const LONG FW_PROTOCOL_ANY = 256;
const LONG FW_EDGE_DEFER_TO_APP = 2;
const LONG FW_ALL_PROFILES = 7;  // domain, private and public

// The default seam; g_seam always points at it or at one a test set.
const FIREWALL_SEAM kSystemSeam = {SystemCreatePolicy, SystemCreateRule, SystemLog};
const FIREWALL_SEAM* g_seam = &kSystemSeam;

// A BSTR freed when it goes out of scope.
class clBstr {
 public:
  explicit clBstr(const wchar_t* text) : text_(SysAllocString(text)) {}
  // SysFreeString accepts a null BSTR, so a failed allocation needs no special case.
  ~clBstr() { SysFreeString(text_); }
  // No copies, so each BSTR is freed once.
  clBstr(const clBstr&) = delete;
  clBstr& operator=(const clBstr&) = delete;
  // Null when SysAllocString failed, and for a null text.
  BSTR Get() const { return text_; }

 private:
  BSTR text_;
};

// The properties in the order they are set, each with its failure text.
HRESULT SetRuleProperties(INetFwRule* rule, const clBstr& name, const clBstr& grouping, const clBstr& description,
                          const clBstr& path) {
  struct STEP {
    HRESULT result;
    const wchar_t* failure;
  };
  // Evaluated one at a time: a failure stops before the next property is set.
  auto steps = [&](int index) -> STEP {
    switch (index) {
      case 0:
        return {rule->put_Name(name.Get()), L"Failed INetFwRule::put_Name failed with error: "};
      case 1:
        return {rule->put_Grouping(grouping.Get()), L"Failed INetFwRule::put_Grouping failed with error: "};
      case 2:
        return {rule->put_Description(description.Get()), L"Failed INetFwRule::put_Description failed with error: "};
      case 3:
        return {rule->put_Direction(NET_FW_RULE_DIR_IN), L"Failed INetFwRule::put_Direction failed with error: "};
      case 4:
        return {rule->put_Action(NET_FW_ACTION_ALLOW), L"Failed INetFwRule::put_Action failed with error: "};
      case 5:
        return {rule->put_ApplicationName(path.Get()), L"Failed INetFwRule::put_ApplicationName failed with error: "};
      case 6:
        return {rule->put_Protocol(FW_PROTOCOL_ANY), L"Failed INetFwRule::put_Protocol failed with error: 0x "};
      case 7:
        return {rule->put_Profiles(FW_ALL_PROFILES), L"Failed INetFwRule::put_Profiles failed with error: "};
      // Index 8, the last step: the rule is enabled only once everything before it is set.
      default:
        return {rule->put_Enabled(VARIANT_TRUE), L"Failed INetFwRule::put_Enabled failed with error: "};
    }
  };
  // Nine steps, indexes 0 to 8; the count must follow the switch.
  for (int i = 0; i < 9; ++i) {
    STEP step = steps(i);
    if (FAILED(step.result)) {
      g_seam->Log(step.failure);
      // Properties already set stay on the rule, which is then never added.
      return step.result;
    }
  }
  return S_OK;
}

HRESULT SetEdgeTraversal(INetFwRule* rule) {
  clComPtr<INetFwRule2> rule2;
  // INetFwRule2 offers the edge traversal options, here defer to the application; without it the
  // older on-or-off property is turned on.
  if (SUCCEEDED(rule->QueryInterface(kNetFwRule2Interface, reinterpret_cast<void**>(rule2.Receive()))) && rule2) {
    HRESULT hr = rule2->put_EdgeTraversalOptions(FW_EDGE_DEFER_TO_APP);
    if (FAILED(hr)) g_seam->Log(L"Failed INetFwRule::put_EdgeTraversalOptions failed with error: \n");
    // A failure here stops the caller before the rule is added.
    return hr;
  }
  HRESULT hr = rule->put_EdgeTraversal(VARIANT_TRUE);
  if (FAILED(hr)) g_seam->Log(L"Failed INetFwRule::put_EdgeTraversal failed with error: ");
  return hr;
}

}  // namespace

// Null puts the system seam back.
void SetFirewallSeamForTest(const FIREWALL_SEAM* seam) { g_seam = seam ? seam : &kSystemSeam; }

HRESULT CreateFirewallPolicy(INetFwPolicy2** policy) {
  HRESULT hr = g_seam->CreatePolicy(policy);
  if (FAILED(hr)) g_seam->Log(L"CoCreateInstance for INetFwPolicy2 failed: ");
  return hr;
}

HRESULT AddFirewallRuleToPolicy(INetFwPolicy2* policy, const wchar_t* name, const wchar_t* grouping,
                                const wchar_t* description, const wchar_t* applicationPath) {
  clBstr ruleName(name);
  if (!ruleName.Get()) {
    g_seam->Log(L"ERROR: Insufficient RuleName memory");
    // -1 is a failure HRESULT, so callers testing >= 0 or FAILED see a failure.
    return -1;
  }
  clBstr rulePath(applicationPath);
  if (!rulePath.Get()) {
    g_seam->Log(L"ERROR: Insufficient RuleAppPath memory");
    return -1;
  }
  clComPtr<INetFwRules> rules;
  HRESULT hr = policy->get_Rules(rules.Receive());
  if (FAILED(hr) || !rules) {
    g_seam->Log(L"Failed to retrieve firewall rules collection : ");
    // A success that gives no collection still fails, as E_POINTER.
    return FAILED(hr) ? hr : E_POINTER;
  }
  clComPtr<INetFwRule> rule;
  hr = g_seam->CreateRule(rule.Receive());
  if (FAILED(hr) || !rule) {
    g_seam->Log(L"CoCreateInstance for INetFwRule failed: ");
    return FAILED(hr) ? hr : E_POINTER;
  }
  // A grouping or description that cannot be had goes on as an empty value.
  clBstr ruleGrouping(grouping);
  if (!ruleGrouping.Get()) g_seam->Log(L"ERROR: Insufficient RuleGroupName memory");
  clBstr ruleDescription(description);
  if (!ruleDescription.Get()) g_seam->Log(L"ERROR: Insufficient RuleDescription memory");
  hr = SetRuleProperties(rule.Get(), ruleName, ruleGrouping, ruleDescription, rulePath);
  if (FAILED(hr)) return hr;
  hr = SetEdgeTraversal(rule.Get());
  if (FAILED(hr)) return hr;
  // Only a rule with every property set reaches the collection.
  hr = rules->Add(rule.Get());
  if (FAILED(hr)) {
    g_seam->Log(L"Failed to add firewall rule to the firewall rules collection : ");
    return hr;
  }
  g_seam->Log(L"Successfully added firewall rule !\n");
  return S_OK;
}

bool AddFirewallRule(const wchar_t* name, const wchar_t* grouping, const wchar_t* description,
                     const wchar_t* applicationPath) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE means COM already runs on this thread in another model; the rule can still
  // be added with it.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
    g_seam->Log(L"CoInitializeEx failed: ");
    return false;
  }
  bool added = false;
  {
    // Scoped so that the policy is released before CoUninitialize below.
    clComPtr<INetFwPolicy2> policy;
    if (SUCCEEDED(CreateFirewallPolicy(policy.Receive())) && policy) {
      // True only when the rule was added.
      added = AddFirewallRuleToPolicy(policy.Get(), name, grouping, description, applicationPath) >= 0;
    }
  }
  // Only a successful initialization, S_FALSE included, is balanced; after RPC_E_CHANGED_MODE this
  // call added nothing to undo.
  if (SUCCEEDED(init)) CoUninitialize();
  return added;
}

}  // namespace setup
