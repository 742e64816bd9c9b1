// clDiskInfoPage: the disk information page: a drive's identity and its SMART table.
#pragma once

#include <windows.h>

#include <cstdint>

#include "classlib/Vclcontrols.h"
#include "mainwindow/Clmainwinpage.h"

struct EXTERNAL_STORAGE_INFO_LISTITEM;
class clFunDisk;
class clSmart;
struct SMART_ATTRIBUTE;

class clDiskInfoPage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;

  // ---- What the rest of the window asks of the page ----
  // Fills the visible labels from the row of the drive of device
  // deviceIndex of the device list (drives only).
  void FillDiskInfoPage(int deviceIndex);
  void FillDiskInfoPage(const EXTERNAL_STORAGE_INFO_LISTITEM& item);
  // The disk layer keeps its device lists current from the window's messages.
  int PreDispatchMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The page's timer, for the frame's timer table.
  TTimer* Timer() const { return DiskInfo_Timer; }

  // Callbacks of the disk layer (installed by InstallDiskInfoHooks).
  void AddDiskInfoRow(clFunDisk* view);
  void RemoveDiskInfoRow(clFunDisk* view);
  void RefreshDiskInfoRows();

  // The view whose identity text and SMART table the hidden panel shows.
  clFunDisk* DiskInfo_Current_Disk = nullptr;
  TLabel* DI_DriveLetterStr_Label = nullptr;
  TLabel* DI_DiskInfo_Title_Mark_BK_Label = nullptr;
  TLabel* DI_DiskInfo_Title_Label = nullptr;
  TLabel* DI_DiskInfo_Name_Label = nullptr;
  TLabel* DI_DiskInfo_SerialNumber_Label = nullptr;
  TLabel* DI_Interface_Title_Mark_BK_Label = nullptr;
  TLabel* DI_Interface_Title_Label = nullptr;
  TLabel* DI_Interface_BusType_Label = nullptr;
  TLabel* DI_Interface_ExternalInterface_Label = nullptr;
  TLabel* DI_Health_Title_Mark_BK_Label = nullptr;
  TLabel* DI_Health_Title_Label = nullptr;
  TLabel* DI_Health_Label = nullptr;
  TLabel* DI_Temperature_Title_Mark_BK_Label = nullptr;
  TLabel* DI_Temperature_Title_Label = nullptr;
  TLabel* DI_Temperature_Label = nullptr;
  TPanel* DriveLifePanel = nullptr;  // hidden: the table of disks
  TListView* DiskInfo_ListView = nullptr;
  TMemo* DiskInfo_Memo = nullptr;
  TListView* Smart_ListView = nullptr;
  TTimer* DiskInfo_Timer = nullptr;

  void DiskInfo_TimerTimer(TObject* Sender);
  // DiskInfo_Timer's step; 0: the disk layer's tick follows.
  int DiskInfoTimerStep();

 private:
  void BuildDiskInfoPage();
  void RefreshDiskInfoPage();
  clFunDisk* GetSelectedDisk();
  TListItem* FindDiskInfoRow(clFunDisk* view);
  void UpdateDiskInfoRow(clFunDisk* view);
  void ShowDiskIdentity(clFunDisk* view);
  void FillSmartList(clFunDisk* view);
  void AddSmartRow(clSmart* reader, const SMART_ATTRIBUTE& entry);
  TListItem* FindSmartRow(uint8_t id);
  void UpdateSmartRow(clSmart* reader, const SMART_ATTRIBUTE& entry);
};

// Lets the disk layer make attached-disk views and the main window's rows for them.
void InstallDiskInfoHooks();
