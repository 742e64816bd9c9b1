// Google Drive searches: the query texts, the name lookup in a folder, the
// walk of a path from the root (one search per name) and folder listings.
#pragma once

#include "cloud/Clgoogledrive.h"

#include <string>

enum class GOOGLE_ITEM_KIND { Any, Folder, NotFolder };

// The query of a name search in a folder, or of its children when name is
// null; the name in UTF-8 with "\" and "'" escaped. False when the name
// cannot be encoded.
bool BuildGoogleQuery(const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind, std::string& query);
// One page of a search (free()); pageToken null for the first.
char* ListGoogleFiles(clGoogleDrive* drive, const std::string& query, const char* pageToken, DWORD* result);
// The id of the first match (free()), or null with *result (13: none).
char* FindGoogleChildId(clGoogleDrive* drive, const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind,
                        DWORD* result);
DWORD FindGoogleChild(clGoogleDrive* drive, const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind,
                      CLOUD_ITEM_INFO** item);
// The id of the item at path (free()); its ancestors must be folders.
char* ResolveGooglePath(clGoogleDrive* drive, const std::wstring& path, GOOGLE_ITEM_KIND kind, DWORD* result);
// Every child of the folder, every page, to the callback in reply order.
DWORD ListGoogleChildren(clGoogleDrive* drive, const char* folderId, CLOUD_LIST_CALLBACK callback);

// Null, "" and "/" are the root.
bool IsGoogleRoot(const wchar_t* path);
// The part before the last "/" (the root when there is none) and the name.
void SplitGooglePath(const std::wstring& path, std::wstring* parent, std::wstring* name);
