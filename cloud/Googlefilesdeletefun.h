// Deleting Google Drive items by id and by name in a folder.
#pragma once

#include "cloud/Clgoogledrive.h"

// 0 once the service confirmed the deletion (200 or 204).
DWORD DeleteGoogleFileById(clGoogleDrive* drive, const char* id);
// 0 also when no item of that name is found.
DWORD DeleteGoogleFileByName(clGoogleDrive* drive, const char* parentId, const wchar_t* name);
