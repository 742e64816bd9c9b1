/*
 * Fills display names for drives and USB nodes, and adds one clWinDrive for each logical drive
 * letter not yet in a list.
 */
#include "device/Cldevice.h"

#include <shellapi.h>
#include <cstdlib>
#include <cstring>

#include "device/Devicedllfun.h"
#include "device/Devicelistutil.h"
#include "device/Devnodeutil.h"

void SetInterfacePath(clDevice* node, const std::string& text) {
  if (node) node->InterfacePath = text;
}

void clWinDrive::GetFriendlyName() {
  // A name once set is kept; a drive without a letter gets none.
  if (!FriendlyName.empty() || !Letter) return;
  // Letter 'C' gives the root "C:\".
  char root[4] = {static_cast<char>(Letter), ':', '\\', 0};
  SHFILEINFOA info;
  if (GetDriveDisplayName(root, &info)) FriendlyName = info.szDisplayName;
}

void clWinUsb::GetFriendlyName() {
  if (!FriendlyName.empty()) return;
  FriendlyName = GetDevNodeTextPropertyA(DevNode, CM_DRP_DEVICEDESC);
}

void clDriveList::Scan(HWND) { AddLetters(DevGetLogicalDrives()); }

void clDriveList::AddLetters(DWORD mask) {
  // Bit 0 is A and bit 25 is Z; letters already listed are skipped, so a rescan adds only new
  // drives.
  for (int bit = 0; bit < 26; ++bit) {
    if (!(mask & (1u << bit))) continue;
    uint8_t letter = static_cast<uint8_t>('A' + bit);
    if (FindDriveByLetter(this, letter)) continue;
    clWinDrive* drive = new clWinDrive;
    drive->Letter = letter;
    AddDevice(this, drive);
  }
}
