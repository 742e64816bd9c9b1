#include "device/Cldevice.h"

#include <shellapi.h>
#include <cstdlib>
#include <cstring>

#include "device/Devicedllfun.h"
#include "device/Devicelistutil.h"
#include "device/Devnodeutil.h"

char *DupDeviceText(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

void FreeDeviceText(char *&text) {
  free(text);
  text = nullptr;
}

clDevice::~clDevice() {
  FreeDeviceText(FriendlyName);
  FreeDeviceText(InterfacePath);
}

void SetInterfacePath(clDevice *node, char *text) {
  if (!node) {
    free(text);
    return;
  }
  FreeDeviceText(node->InterfacePath);
  node->InterfacePath = text;
}

void clWinDrive::GetFriendlyName() {
  if (FriendlyName || !Letter) return;
  char root[4] = {static_cast<char>(Letter), ':', '\\', 0};
  SHFILEINFOA info;
  if (GetDriveDisplayName(root, &info)) FriendlyName = DupDeviceText(info.szDisplayName);
}

void clWinUsb::GetFriendlyName() {
  if (FriendlyName) return;
  FriendlyName = GetDevNodeTextPropertyA(DevNode, CM_DRP_DEVICEDESC);
}

void clDriveList::Scan(HWND) { AddLetters(DevGetLogicalDrives()); }

void clDriveList::AddLetters(DWORD mask) {
  for (int bit = 0; bit < 26; ++bit) {
    if (!(mask & (1u << bit))) continue;
    uint8_t letter = static_cast<uint8_t>('A' + bit);
    if (FindDriveByLetter(this, letter)) continue;
    clWinDrive *drive = new clWinDrive;
    drive->Letter = letter;
    AddDevice(this, drive);
  }
}
