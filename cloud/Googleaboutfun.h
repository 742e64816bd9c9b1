// The signed-in Google account and its storage.
#pragma once

#include "cloud/Clgoogledrive.h"

// The about reply for one field ("user", "storageQuota"; free()), or null
// with *result.
char* QueryGoogleAbout(clGoogleDrive* drive, const char* field, DWORD* result);
