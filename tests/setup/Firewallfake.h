// Fake firewall objects: a policy, its rule collection and rules that record
// every property set, in order, and fail at a chosen step.
#pragma once

#include <windows.h>
#include <netfw.h>

#include <string>
#include <vector>

struct FIREWALL_RECORD {
  std::vector<std::wstring> Calls;  // "Name=...", "Direction=1", "Add", ...
  std::wstring FailAt;              // the call (its name before "=") that fails
  bool HasRule2 = true;             // the rule answers INetFwRule2
  bool PolicyFails = false;
  bool RulesFail = false;
  bool RuleCreationFails = false;
  int LiveObjects = 0;  // objects not yet released
  int RulesCreated = 0;
  std::vector<std::wstring> Log;  // debugger texts
};

// Makes the firewall routines use fakes recording into record (null: the
// system's objects again).
void UseFakeFirewall(FIREWALL_RECORD* record);
