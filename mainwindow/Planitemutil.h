// What the schedule page's items and the plans page's items share: their
// controls, their texts, and the run report their second button opens.
#pragma once

#include <string>

#include "classlib/Vclcontrols.h"
#include "engine/Scheduletable.h"

class TMainForm;

// The run-time controls of one schedule item (and, with the same fields, of
// one plan item). Item i of the schedule page's list shows
// Scheduled_Plans_List[i]; a plan item's panel hint is its plan's index in
// Backup_Plans_List. The item also keeps the id and root of the plan it was
// built for, so that a button never acts on another plan after the lists
// have been rebuilt.
struct UI_SCHEDULE_PANEL_LISTITEM {
  TPanel* Panel = nullptr;
  TLabel* Title_Label = nullptr;
  TLabel* BK_Label = nullptr;
  TImage* Image = nullptr;
  TLabel* Frequency_Label = nullptr;
  TLabel* SourcePath_Title_Label = nullptr;
  TLabel* SourcePath_Label = nullptr;
  TLabel* TargetDrive_Title_Label = nullptr;
  TLabel* TargetDrive_Label = nullptr;
  TLabel* Separate_Label = nullptr;
  TShape* Btn1_BK_Shape = nullptr;  // start
  TLabel* Btn1_Label = nullptr;
  TShape* Btn2_BK_Shape = nullptr;  // run report
  TLabel* Btn2_Label = nullptr;
  TShape* Btn3_BK_Shape = nullptr;  // delete (plan items only)
  TLabel* Btn3_Label = nullptr;
  TShape* Btn4_BK_Shape = nullptr;  // modify (plan items only)
  TLabel* Btn4_Label = nullptr;
  std::wstring PlanId;
  std::wstring DeviceRoot;
};
struct UI_PLAN_PANEL_LISTITEM : UI_SCHEDULE_PANEL_LISTITEM {};

// The height of an item and of the "Processing now" panel.
const int PLAN_ITEM_HEIGHT = 180;

// One item's controls in a list box (schedule or plans page), owned by its
// panel; the panel is placed by the caller's re-stacking.
void MakePlanItemControls(TMainForm& form, UI_SCHEDULE_PANEL_LISTITEM* item, TScrollBox* box, int top, bool planItem);
// Texts and picture of a schedule or plan item for its entry.
void FillPlanItemTexts(const TMainForm& form, UI_SCHEDULE_PANEL_LISTITEM* item, const BACKUP_PLAN& plan, bool planItem);
std::wstring FormatPlanTitleText(const TMainForm& form, const BACKUP_PLAN& plan);
std::wstring FormatPlanFrequencyText(const TMainForm& form, const BACKUP_PLAN& plan);
std::wstring FormatPlanSourceText(const TMainForm& form, const BACKUP_PLAN& plan);
// The name, as the bytes it gave on the LAN, of the listed phone of this id;
// false when none is listed under a name.
bool FindListedPhoneName(const TMainForm& form, const std::string& id, std::string* name);
// The run report a plan's "View Records" opens ("Snapshot", "Realtime" or
// the plan id + "_RecordLog.html" on the plan's drive; nothing is made
// there); empty for phone and restore entries.
std::wstring PlanReportPath(const BACKUP_PLAN& plan);
// Opens the plan's run report, or says there is none.
void OpenPlanReport(TMainForm& form, const BACKUP_PLAN* plan);
