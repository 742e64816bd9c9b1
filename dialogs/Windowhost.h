// The dialogs' only way out to the window that opens them. The plan wizard
// and the options dialog read texts, colours, accounts and the chosen device
// through clWindowHost and report back through it; they never touch the main
// window itself. TMainForm adapts the host to its own state; tests give the
// dialogs a host of their own, without any main window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/Vcl.h"

class TStringList;
#include "cloud/Cloudaccountinfo.h"

struct BACKUP_PLAN;
struct EXTERNAL_STORAGE_INFO_LISTITEM;
struct RECORD_DEVICECODE;
struct UI_CLOUD_ACCOUNT_PANEL_LISTITEM;

// The options dialog's rows that show the cloud accounts (row i shows account i).
typedef std::vector<std::unique_ptr<UI_CLOUD_ACCOUNT_PANEL_LISTITEM>> CLOUD_ACCOUNT_PANEL_LIST;

class clWindowHost {
 public:
  clWindowHost() = default;
  clWindowHost(const clWindowHost&) = delete;
  clWindowHost& operator=(const clWindowHost&) = delete;
  virtual ~clWindowHost() = default;

  // ---- Language and look ----
  // The text of a five-digit id in the current language ("" when missing).
  virtual std::wstring LangText(int id) = 0;
  // Entry index (0 to THEME_COLOR_COUNT - 1) of the theme table.
  virtual TColor ThemeColor(int index) = 0;
  virtual BYTE FontCharset() = 0;
  virtual int CurrentLcid() = 0;
  // The language now current: its LCID and its loaded table.
  virtual void SetCurrentLcid(int lcid) = 0;
  virtual TStringList& LangTextList() = 0;

  // ---- Cloud accounts ----
  virtual CLOUD_ACCOUNT_LIST& CloudAccounts() = 0;
  virtual CLOUD_ACCOUNT_PANEL_LIST& CloudAccountPanels() = 0;

  // ---- Runs and the schedule ----
  // No run is in progress (a dialog must not pull the plan table from under one).
  virtual bool IsIdle() = 0;
  // The plans changed: the plan table and the schedule list are rebuilt.
  virtual void ScheduleChanged() = 0;

  // ---- Message boxes and the network ----
  virtual void ShowAlertMessage(const std::wstring& text) = 0;
  // True when a TCP connection to the host's port cannot be made (blocks until known).
  virtual bool IsHostUnreachable(unsigned short port, const char* hostName) = 0;

  // ---- What the plan wizard works on ----
  // 1 add, 2 edit from the schedule page, 3 edit from a plan item.
  virtual int AddPlanMode() = 0;
  // The plan an edit works on (modes 2 and 3), else null.
  virtual const BACKUP_PLAN* EditedPlan() = 0;
  // The selected device when it is a drive (its volumes are offered), else null.
  virtual const EXTERNAL_STORAGE_INFO_LISTITEM* SelectedDevice() = 0;
  // The roots of this computer's own drives (the "Advanced" page's drive list).
  virtual const RECORD_DEVICECODE& LocalDriveRoots() = 0;
};
