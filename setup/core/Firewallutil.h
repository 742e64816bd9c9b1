// The inbound allow rule for the installed application in Windows Firewall,
// added through the firewall's COM interfaces. Every outcome goes to the
// debugger output only; the install goes on whatever happens.
#pragma once

#include <windows.h>
#include <netfw.h>

namespace setup {

// True when the rule was added to the policy's rule collection. Joins the
// thread to a single-threaded apartment for its own duration (a thread in
// another apartment mode is used as it is).
bool AddFirewallRule(const wchar_t* name, const wchar_t* grouping, const wchar_t* description,
                     const wchar_t* applicationPath);
HRESULT CreateFirewallPolicy(INetFwPolicy2** policy);
// Builds the rule, sets its properties in a fixed order and adds it; 0 on
// success, else the first failure (-1 when a text could not be allocated).
HRESULT AddFirewallRuleToPolicy(INetFwPolicy2* policy, const wchar_t* name, const wchar_t* grouping,
                                const wchar_t* description, const wchar_t* applicationPath);

// Where the objects come from and where the texts go; tests put in their
// own. Null restores the system's (CoCreateInstance, OutputDebugStringW).
struct FIREWALL_SEAM {
  HRESULT (*CreatePolicy)(INetFwPolicy2** policy);
  HRESULT (*CreateRule)(INetFwRule** rule);
  void (*Log)(const wchar_t* text);
};
void SetFirewallSeamForTest(const FIREWALL_SEAM* seam);

}  // namespace setup
