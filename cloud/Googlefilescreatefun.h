// Creating Google Drive items: in a folder by id, found or created, and at a
// path.
#pragma once

#include "cloud/Clgoogledrive.h"

#include <string>

// The JSON of a new item's metadata; false for an empty name or no memory.
bool BuildGoogleItemMetadata(const char* parentId, const wchar_t* name, const char* type, std::string& json);
DWORD CreateGoogleFile(clGoogleDrive* drive, const char* parentId, const wchar_t* name, const char* type,
                       CLOUD_ITEM_INFO** item);
// The existing item of that name (whatever its type), else a new one.
DWORD FindOrCreateGoogleFile(clGoogleDrive* drive, const char* parentId, const wchar_t* name, const char* type,
                             CLOUD_ITEM_INFO** item);
DWORD CreateGoogleItemAtPath(clGoogleDrive* drive, const std::wstring& path, const char* type, CLOUD_ITEM_INFO** item);
