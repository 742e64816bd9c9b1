#pragma once
// The registry of device lists, node searches, device-change messages, the
// periodic step and the list of attached-disk views.

#include <windows.h>
#include <cstdint>

#include "device/Cldevice.h"

// Start and stop (main window).
bool StartDiskLists(HWND window);
void StopDiskLists();

// Registry. A registered list is owned by the registry; one that cannot be
// registered (the registry is full) is deleted.
bool RegisterDeviceList(clDeviceList* list);
void DeleteAllDeviceLists();
void ScanAllDeviceLists(HWND window);
void RescanAllDeviceLists();
void ScheduleDeviceRescan();
typedef void (*DEVICE_NODE_CALLBACK)(clDevice* node);
void TickDeviceLists(DEVICE_NODE_CALLBACK callback);
int GetRegisteredDeviceListCount();
clDeviceList* GetRegisteredDeviceList(int index);
bool IsDeviceRescanPending();
uint32_t GetDeviceRescanCountdown();

// Nodes.
void AddDevice(clDeviceList* list, clDevice* node);
void RemoveDevice(clDevice* node);
void MarkDeviceNew(clDevice* node);
void MarkDeviceGone(clDevice* node);
bool IsDeviceGone(const clDevice* node);
clDeviceList* GetDeviceListByKind(uint16_t kind);
clDevice* GetFirstDeviceOfKind(uint16_t kind);

// Searches; gone nodes are skipped. A null list searches every registered list.
clDevice* FindDeviceByDevNode(clDeviceList* list, DWORD devNode);
clDisk* FindDiskByNumber(clDeviceList* list, int32_t number);
clDevice* FindDeviceByPath(clDeviceList* list, const char* path);
clDrive* FindDriveByLetter(clDeviceList* list, uint8_t letter);

// Messages and the periodic step.
void HandleDiskMessage(UINT message, WPARAM wParam, LPARAM lParam);
void HandleDeviceMessage(UINT message, WPARAM wParam, LPARAM lParam);
void OnDeviceChange(WPARAM wParam, LPARAM lParam);
void PollDiskChanges();
void OnDiskNodeState(clDevice* node);

// What the attached-disk view and the main window contribute. Until they are
// installed no view is made and no row is touched.
struct DISK_VIEW_HOOKS {
  clDevice* (*CreateFunDisk)(clDisk* disk);   // null when the disk gets no view
  clDisk* (*GetFunDiskNode)(clDevice* view);  // the disk node a view shows
  void (*AddDiskInfoRow)(clDevice* view);
  void (*RemoveDiskInfoRow)(clDevice* view);
  void (*RefreshDiskInfoRows)();
};
void SetDiskViewHooks(const DISK_VIEW_HOOKS* hooks);

// Attached-disk views.
bool CreateFunDiskList();
void DeleteFunDiskList();
clDevice* GetFirstFunDisk();
clDevice* FindFunDiskOfDevice(clDisk* disk);
void AddFunDisk(clDisk* disk);
bool RemoveFunDisk(clDisk* disk);

// Drive letters and disks.
clDisk* GetDiskOfDriveLetter(uint8_t letter);
uint32_t GetDiskDriveMask(clDisk* disk);
