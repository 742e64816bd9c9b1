// A window host without any main window, for the dialog tests: texts come
// from its own language table, colours from its own theme, the accounts and
// the chosen device from fields the test fills; what a dialog reports
// (alerts, probes, schedule changes, the language taken) is kept for the test
// to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "classlib/Stringlist.h"
#include "classlib/Themecolors.h"
#include "cloud/Cloudaccountinfo.h"
#include "device/Externaldriveutil.h"
#include "dialogs/Settingswin.h"
#include "dialogs/Windowhost.h"
#include "engine/Scheduletable.h"

class clTestWindowHost : public clWindowHost {
 public:
  clTestWindowHost() {
    for (int i = 0; i < THEME_COLOR_COUNT; ++i) Theme_Colors[i] = kThemeColors[i];
  }

  std::wstring LangText(int id) override { return LookupLangText(&Lang_Text_StringList, id); }
  TColor ThemeColor(int index) override { return Theme_Colors[index]; }
  BYTE FontCharset() override { return Font_Charset; }
  int CurrentLcid() override { return Current_Lcid; }
  void SetCurrentLcid(int lcid) override { Current_Lcid = lcid; }
  TStringList& LangTextList() override { return Lang_Text_StringList; }
  CLOUD_ACCOUNT_LIST& CloudAccounts() override { return Cloud_Accounts; }
  CLOUD_ACCOUNT_PANEL_LIST& CloudAccountPanels() override { return Cloud_Account_Panels; }
  bool IsIdle() override { return Idle; }
  void ScheduleChanged() override { ++Schedule_Changes; }
  void ShowAlertMessage(const std::wstring& text) override { Alerts.push_back(text); }
  bool IsHostUnreachable(unsigned short port, const char* hostName) override {
    Probes.push_back(std::string(hostName) + ":" + std::to_string(port));
    return Unreachable;
  }
  int AddPlanMode() override { return Add_Plan_Mode; }
  const BACKUP_PLAN* EditedPlan() override { return Edited_Plan; }
  const EXTERNAL_STORAGE_INFO_LISTITEM* SelectedDevice() override { return Selected_Device; }
  const RECORD_DEVICECODE& LocalDriveRoots() override { return Local_Drive_Roots; }

  TStringList Lang_Text_StringList;  // empty: every text is ""
  TColor Theme_Colors[THEME_COLOR_COUNT] = {};
  BYTE Font_Charset = DEFAULT_CHARSET;
  int Current_Lcid = LANG_ENGLISH_LCID;
  CLOUD_ACCOUNT_LIST Cloud_Accounts;
  CLOUD_ACCOUNT_PANEL_LIST Cloud_Account_Panels;
  bool Idle = true;
  bool Unreachable = false;
  int Add_Plan_Mode = 0;
  const BACKUP_PLAN* Edited_Plan = nullptr;
  const EXTERNAL_STORAGE_INFO_LISTITEM* Selected_Device = nullptr;
  RECORD_DEVICECODE Local_Drive_Roots;

  unsigned Schedule_Changes = 0;
  std::vector<std::wstring> Alerts;
  std::vector<std::string> Probes;  // "host:port" of every probe
};
