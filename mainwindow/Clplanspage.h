// clPlansPage: the backup plans page: the plans of the selected device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/Clmainwinpage.h"
#include "mainwindow/Listrebuildutil.h"
#include "mainwindow/Planitemutil.h"

class clPlansPage : public clMainWinPage {
 public:
  clPlansPage(TMainForm* form, TPanel* panel);
  void Build() override;
  void ApplyTexts() override;

  // The list again for device deviceIndex of External_Storage_List: now, or
  // after the fill under way (the latest device asked for counts).
  void Rebuild(int deviceIndex);
  // The items' texts in the current language.
  void ApplyItemTexts();

  TPanel* BackupPlans_Title_Panel = nullptr;
  TImage* BackupPlans_Title_Image = nullptr;
  TLabel* BackupPlans_Title_Label = nullptr;
  TImage* BackupPlans_Add_Btn_Image = nullptr;
  TScrollBox* BackupPlans_ScrollBox = nullptr;
  TLabel* BackupPlans_ScrollBase_Label = nullptr;
  std::vector<std::unique_ptr<UI_PLAN_PANEL_LISTITEM>> Plan_Items_List;
  // The list's fill pumps messages: clicks on items are ignored while it is
  // under way, and a rebuild asked for meanwhile runs after it.
  clListRebuild Plan_List_Rebuild;

  void BackupPlans_Add_Btn_ImageClick(TObject* Sender);
  void PlanItem_Start_Btn_LabelClick(TObject* Sender);
  void PlanItem_Log_Btn_LabelClick(TObject* Sender);
  void PlanItem_Delete_Btn_LabelClick(TObject* Sender);
  void PlanItem_Modify_Btn_LabelClick(TObject* Sender);

 private:
  void BuildPlansTitle();
  void BuildPlansBox();
  UI_PLAN_PANEL_LISTITEM* BuildPlanItem();
  void FreePlanItems();
  void FillPlanList(int deviceIndex);
  int PlanIndexOfButton(TObject* sender, std::wstring* planId, std::wstring* root);
  // After the wizard: both lists again from the files, and a full real-time
  // pass when the wizard's real-time choice was set.
  void AfterPlanWizard(bool realtimeChoice);
  // Removes the plan's record from its drive's plan file.
  void DeletePlan(int index, const std::wstring& planId, const std::wstring& root);
  // The schedule table's plans (the items' hints index it).
  const BACKUP_PLAN_LIST& Plans() const;
  int Plan_List_Wanted_Device = -1;
};
