// Metadata of one Dropbox item and the reader of the entries that metadata,
// listing, folder and upload replies carry.
#pragma once

#include "cloud/Clclouddrive.h"

enum DROPBOX_ENTRY_KIND { DROPBOX_ENTRY_BY_TAG, DROPBOX_ENTRY_FILE, DROPBOX_ENTRY_FOLDER };

// One entry (the object at entry[0]) as a record (free()), or null with
// *result 13 when a required member is missing or the tag is unknown, 122
// when memory runs out.
CLOUD_ITEM_INFO* ReadDropboxEntry(const char* entry, DROPBOX_ENTRY_KIND kind, DWORD* result);

// Gives the record to the caller's out pointer, or frees it when there is none.
void HandOverDropboxItem(CLOUD_ITEM_INFO* record, CLOUD_ITEM_INFO** item);

// The metadata request of a path: the reply body (free()) or null with *result.
char* RequestDropboxMetadata(clCloudDrive* drive, const wchar_t* path, DWORD* result);
