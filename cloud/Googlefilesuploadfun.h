// Google Drive uploads: small data in one media request to an item found or
// created first; a larger local file through a resumable session in 1 MiB
// chunks.
#pragma once

#include "cloud/Clcloudjobhttp.h"
#include "cloud/Clgoogledrive.h"

constexpr uint32_t kGoogleMediaUploadLimit = 5u * 1024 * 1024;
constexpr uint32_t kGoogleUploadChunk = 1024u * 1024;

// The start of a resumable session: the body of a buffer request, and the
// session address from the reply's Location header.
class clGoogleJobResumableUploadInitial : public clCloudJobHttpBuffer {
 public:
  ~clGoogleJobResumableUploadInitial() override;
  // The address (free()); the job no longer owns it.
  wchar_t* TakeSessionAddress();

 protected:
  DWORD SendRequest() override;

 private:
  wchar_t* sessionAddress_ = nullptr;
};

struct GOOGLE_UPLOAD_SESSION {
  INTERNET_PORT Port;
  wchar_t* Host;
  wchar_t* Path;
  bool Secure;
  uint64_t Total;
  BYTE* Buffer;
  uint64_t Offset;
  uint32_t ChunkLength;
  char* FileId;
};
void ReleaseGoogleUploadSession(GOOGLE_UPLOAD_SESSION* session);

// Session addresses are used only on the API host itself (scheme, host and
// port as configured), so the bearer token never goes anywhere else.
DWORD OpenGoogleUploadSession(const wchar_t* address, GOOGLE_UPLOAD_SESSION* session);

// TYPE_E_SIZETOOBIG above 5 MiB, without a request.
DWORD UploadGoogleMedia(clGoogleDrive* drive, const char* id, const void* data, uint32_t length,
                        CLOUD_ITEM_INFO** item);
// The session address (free()), or null with *result.
wchar_t* StartGoogleResumableUpload(clGoogleDrive* drive, const char* parentId, const wchar_t* name, uint64_t total,
                                    DWORD* result);
DWORD PutGoogleUploadChunk(clGoogleDrive* drive, GOOGLE_UPLOAD_SESSION* session);
DWORD UploadGoogleResumable(clGoogleDrive* drive, HANDLE file, const char* parentId, const wchar_t* name,
                            uint64_t total, CLOUD_ITEM_INFO** item, CLOUD_DRIVE_PROGRESS progress);
