// What every Dropbox operation shares: the header sets, the escaped path and
// the request jobs it posts to the drive's worker.
#pragma once

#include "cloud/Clclouddrive.h"

#include <string>

// The header lines of one request, joined for the request job. Refused (the
// empty text) when a value would carry CR or LF into the request head.
std::wstring JoinDropboxHeaderLines(std::initializer_list<std::string> lines);
std::wstring DropboxRpcHeaders(const clCloudDrive* drive);
// "Authorization: Bearer ..." for the drive, or the empty text without a
// usable access token.
std::string DropboxBearerLine(const clCloudDrive* drive);
std::string DropboxArgLine(const std::string& json);

// The path as it goes into a JSON text (ASCII only); empty for the empty path.
std::string EscapeDropboxPath(const wchar_t* path);

// A POST buffer request: the reply body (free()) or null with *result set
// (the job's result, 1 for a status other than 200, 0 for an empty body).
char* DropboxPost(clCloudDrive* drive, const CLOUD_ENDPOINT& host, const wchar_t* objectPath,
                  const std::wstring& headers, const void* body, DWORD length, DWORD* result);
char* DropboxPostText(clCloudDrive* drive, const CLOUD_ENDPOINT& host, const wchar_t* objectPath,
                      const std::wstring& headers, const std::string& body, DWORD* result);
// The same as a status request: 0 on 200, 1 on another status, else the job's result.
DWORD DropboxPostStatus(clCloudDrive* drive, const CLOUD_ENDPOINT& host, const wchar_t* objectPath,
                        const std::wstring& headers, const std::string& body);
