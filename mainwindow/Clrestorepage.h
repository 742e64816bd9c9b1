// clRestorePage: the restore page: versions, their files, restore and drag-out.
#pragma once

#include <string>

#include "classlib/Vclcontrols.h"
#include "engine/Restorerunutil.h"
#include "mainwindow/Clmainwinpage.h"
#include "mainwindow/Dragoututil.h"

struct BACKUP_PLAN;
struct EXTERNAL_STORAGE_INFO_LISTITEM;
class clRestorePage;

// The restore runner of the main window: the restore page's timer and
// progress labels, and the window's controls locked during a restore.
class clMainFormRestoreRunner : public clRestoreRunner {
 public:
  clMainFormRestoreRunner(TMainForm* form, clRestorePage* page);
  void EnableRestoreTimer(bool enable) override;
  void ShowRestoreProgress(bool show) override;
  void EnableRunControls(bool enable) override;
  void QueueFullRealTimePass() override;

 private:
  TMainForm* form_;
  clRestorePage* page_;
};

class clRestorePage : public clMainWinPage {
 public:
  clRestorePage(TMainForm* form, TPanel* panel);
  void Build() override;
  void ApplyTexts() override;

  // ---- What the rest of the window asks of the page ----
  // Shows the drives of device deviceIndex of the device list on the page.
  void FillRestoreVersions(int deviceIndex);
  void FillRestoreVersions(const EXTERNAL_STORAGE_INFO_LISTITEM& item);
  // Keeps the end of a long path in view.
  void SendEndKeyToRestorePath();
  // A run's byte counts on the page's bar and percentage.
  void ShowRunProgress(ULONGLONG done, ULONGLONG total);
  // A queued restore request runs whole here: kind 1 restore from the
  // request's own item path, then only its own record is removed.
  void RunRestoreRequest(int index, BACKUP_PLAN* entry);
  // The shell change handler's drop test: whether a drag-out waits for its
  // drop, and the drop it found.
  bool IsDragOutActive() const;
  void OnDragOutDropSeen(const std::wstring& targetFolder, const std::wstring& droppedPath);
  // The page's timers, for the frame's timer table.
  TTimer* Timer() const { return Restore_Timer; }

  // ---- Drag-out and restore state (one copy each) ----
  // The drop test of the shell change handler calls Restore_Runner.DropSeen
  // (target folder, dropped placeholder); Restore_Timer runs its steps.
  clMainFormRestoreRunner Restore_Runner;
  DRAG_OUT_START DragOut_Start;

  // ---- Controls ----
  TPanel* Restore_SelectPC_Panel = nullptr;
  TImage* Restore_Title_Image = nullptr;
  TLabel* Restore_Title_Label = nullptr;
  TShape* Restore_Btn_BK_Shape = nullptr;
  TLabel* Restore_Btn_Label = nullptr;
  TComboBox* TraceBack_Computer_ComboBox = nullptr;
  TPanel* Timestamp_Panel = nullptr;
  TLabel* Restore_Progress_BK_Label = nullptr;
  TLabel* Restore_Progress_Bar_Label = nullptr;
  TLabel* Restore_PercentValue_Label = nullptr;
  TPanel* Restore_Panel = nullptr;
  TLabel* TraceBack_Backedup_BK_Label = nullptr;
  TLabel* TraceBack_Backedup_FilePath_BK_Label = nullptr;
  TEdit* TraceBack_Backedup_FilePath_Edit = nullptr;
  TListView* TraceBack_Backedup_Src_DriveLetter_ListView = nullptr;
  TListView* TraceBack_Backedup_Src_Files_ListView = nullptr;
  TImageList* TraceBack_CheckBox_ImageList = nullptr;
  TImageList* TraceBack_FileIcon_ImageList = nullptr;
  TTimer* Restore_Timer = nullptr;

  // ---- Handlers ----
  void Restore_Btn_LabelClick(TObject* Sender);
  void TraceBack_Computer_ComboBoxChange(TObject* Sender);
  void TraceBack_Backedup_Src_DriveLetter_ListViewClick(TObject* Sender);
  void TraceBack_Backedup_Src_Files_ListViewDblClick(TObject* Sender);
  void TraceBack_Backedup_Src_Files_ListViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                                      int Y);
  void TraceBack_Backedup_Src_Files_ListViewMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                                    int Y);
  void TraceBack_Backedup_Src_Files_ListViewMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Restore_TimerTimer(TObject* Sender);
  // A drag-out's drop was seen: the restore runs at the third timer tick.
  void StartRestoreTimer();
  void RestoreTimerStep();

 private:
  void BuildRestoreHeader();
  void BuildRestoreTimestampPanel();
  void BuildRestoreBrowser();
  void ShowRestoreDriveRoot(const std::wstring& root);
  void ShowBackupFolder(const std::wstring& folder, const std::wstring& root, bool withUnchanged);
};
