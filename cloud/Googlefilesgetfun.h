// One Google Drive item: reading it from a reply and fetching it by id.
#pragma once

#include "cloud/Clgoogledrive.h"

// One item object of a reply as a record (free()); 13 when the name, type or
// modified time is missing, 122 when memory runs out.
DWORD ParseGoogleFile(const char* json, CLOUD_ITEM_INFO** item);
DWORD GetGoogleFileById(clGoogleDrive* drive, const char* id, CLOUD_ITEM_INFO** item);
