// One known cloud account as the application lists it in
// TMainForm::Cloud_Accounts_List (which owns the records): made by the account
// loader at start and by the options dialog when an account is signed in.
// Plan records name an account by its service word and e-mail; its files
// ("Cld" token, "CldIn" e-mail text) are named by its account id.
#pragma once

#include <string>

const wchar_t kDropboxServiceWord[] = L"Dropbox";
const wchar_t kGoogleDriveServiceWord[] = L"Google Drive";

// The Internet check before any cloud work: every service is probed through
// the Dropbox API host.
const char kCloudProbeHost[] = "api.dropboxapi.com";
const unsigned short kCloudProbePort = 443;

struct CLOUD_USERACCOUNT_INFO {
  std::wstring Service;      // kDropboxServiceWord or kGoogleDriveServiceWord
  std::string Access_Token;  // the drive's access token when the record was made
  // Dropbox: the service's id without its first five characters; Google
  // Drive: the permission id. Names the account's files.
  std::string Account_Id;
  std::wstring Display_Name;  // empty when loaded without the internet
  std::string Email;          // UTF-8, as the service sends it
};
