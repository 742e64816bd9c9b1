// One known cloud account as the application lists it in
// TMainForm::Cloud_Accounts_List (which owns the records): made by the account
// loader at start and by the options dialog when an account is signed in.
// Plan records name an account by its service word and e-mail; its files
// ("Cld" token, "CldIn" e-mail text) are named by its account id.
#pragma once

#include <memory>
#include <string>
#include <vector>

const wchar_t kDropboxServiceWord[] = L"Dropbox";
const wchar_t kGoogleDriveServiceWord[] = L"Google Drive";

struct CLOUD_USERACCOUNT_INFO {
  std::wstring Service;      // kDropboxServiceWord or kGoogleDriveServiceWord
  std::string Access_Token;  // the drive's access token when the record was made
  // Dropbox: the service's id without its first five characters; Google
  // Drive: the permission id. Names the account's files.
  std::string Account_Id;
  std::wstring Display_Name;  // empty when loaded without the internet
  std::string Email;          // UTF-8, as the service sends it
};

// The application's accounts, in order (TMainForm::Cloud_Accounts_List).
typedef std::vector<std::unique_ptr<CLOUD_USERACCOUNT_INFO>> CLOUD_ACCOUNT_LIST;
