// clSchedulePage: the schedule page: the scheduled plans and the "Processing now" panel.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/Clmainwinpage.h"
#include "mainwindow/Listrebuildutil.h"
#include "mainwindow/Planitemutil.h"

class clSchedulePage : public clMainWinPage {
 public:
  clSchedulePage(TMainForm* form, TPanel* panel);
  void Build() override;
  void ApplyTexts() override;

  // The list again from the schedule table: now, or after the fill under way.
  void Rebuild();
  // The items' texts in the current language.
  void ApplyItemTexts();

  // The run panel's share (item i shows Scheduled_Plans_List[i]).
  void ArrangeScheduleItems();
  void SetScheduleItemVisible(int index, bool visible);
  void SetScheduleStartButtonsEnabled(bool enabled);
  // "Processing now" for a run starting: its picture, title and target
  // line, the progress at zero, the panel shown.
  void ShowRun(int pictureId, const std::wstring& title, const std::wstring& targetText);
  // The progress hidden and the panel too.
  void HideRun();
  void HidePanel();
  // The bar and the percentage for done of total bytes.
  void ShowRunProgress(ULONGLONG done, ULONGLONG total);
  // The file being copied and the remaining time.
  void ShowRunFile(const std::wstring& path);
  void ShowRemainingTime(const std::wstring& text);
  // The full width of the progress bar (0 before the page is built).
  int ProgressBarWidth() const;

  TPanel* Schedule_Title_Panel = nullptr;
  TImage* Schedule_Title_Image = nullptr;
  TLabel* Schedule_Title_Label = nullptr;
  TScrollBox* Schedule_Events_ScrollBox = nullptr;
  TPanel* Processing_Event_Panel = nullptr;
  TLabel* Processing_Event_BK_Label = nullptr;
  TLabel* Processing_Event_Title_Label = nullptr;
  TImage* Processing_Event_Image = nullptr;
  TLabel* Processing_Event_Frequency_Label = nullptr;
  TLabel* Processing_Event_SourcePath_Title_Label = nullptr;
  TLabel* Processing_Event_SourcePath_Label = nullptr;
  TLabel* Processing_Event_TargetDrive_Title_Label = nullptr;
  TLabel* Processing_Event_TargetDrive_Label = nullptr;
  TLabel* Processing_Event_Progress_BK_Label = nullptr;
  TLabel* Processing_Event_Progress_Bar_Label = nullptr;
  TLabel* Processing_Event_PercentValue_Label = nullptr;
  TLabel* Processing_Event_PercentSymbol_Label = nullptr;
  TLabel* Processing_Event_Info_Separate_Label = nullptr;
  TShape* Processing_Event_Btn1_BK_Shape = nullptr;
  TLabel* Processing_Event_Btn1_Label = nullptr;
  TShape* Processing_Event_Btn2_BK_Shape = nullptr;
  TLabel* Processing_Event_Btn2_Label = nullptr;
  std::vector<std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>> Schedule_Items_List;
  // The list's fill pumps messages: clicks on items are ignored while it is
  // under way, and a rebuild asked for meanwhile runs after it.
  clListRebuild Schedule_List_Rebuild;

  void Processing_Event_Btn1_LabelClick(TObject* Sender);
  void Processing_Event_Btn2_LabelClick(TObject* Sender);
  // A click on the run's picture does nothing.
  void Processing_Event_ImageClick(TObject* Sender);
  void ScheduleItem_Start_Btn_LabelClick(TObject* Sender);
  void ScheduleItem_Log_Btn_LabelClick(TObject* Sender);

 private:
  void BuildScheduleTitle();
  void BuildProcessingPanel();
  void BuildProcessingProgress(int textWidth);
  void BuildProcessingButtons(int panelWidth);
  UI_SCHEDULE_PANEL_LISTITEM* BuildScheduleItem();
  void FreeScheduleItems();
  void FillScheduleList();
  BACKUP_PLAN* ScheduleEntryOfButton(TObject* sender, int* index);
  void ShowProgressLabels(bool shown);
};
