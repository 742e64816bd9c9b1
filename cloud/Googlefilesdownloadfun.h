// Google Drive downloads by item id: a byte range, a whole item into memory,
// a whole item into a local file.
#pragma once

#include "cloud/Clgoogledrive.h"

DWORD DownloadGoogleRange(clGoogleDrive* drive, const char* id, uint64_t offset, void* buffer, uint32_t length,
                          uint32_t* received);
// A new buffer of size bytes (free()) holding the whole item.
DWORD DownloadGoogleToMemory(clGoogleDrive* drive, const char* id, uint32_t size, void** buffer);
DWORD DownloadGoogleToFile(clGoogleDrive* drive, const char* id, uint64_t size, const wchar_t* localPath,
                           CLOUD_DRIVE_PROGRESS progress);
