// The application's side of the cloud accounts: signing one in, the files
// that name it, and loading every stored account when the application starts.
// The options dialog and the plan wizard use these without the main window.
#pragma once

#include "cloud/Cloudaccountinfo.h"

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

class clCloudDrive;

// A drive whose worker runs; deleting it through the holder stops the worker first.
struct clCloudDriveStopper {
  void operator()(clCloudDrive* drive) const;
};
typedef std::unique_ptr<clCloudDrive, clCloudDriveStopper> STARTED_CLOUD_DRIVE;

// A started drive of the service ("Dropbox" or "Google Drive"); null for any
// other word or when its worker cannot start.
STARTED_CLOUD_DRIVE StartCloudDrive(const std::wstring& serviceWord);
// "Dropbox" or "Google Drive" by the drive's kind; empty for neither.
std::wstring GetCloudServiceWord(const clCloudDrive* drive);
// The id that names the account's files: the drive's account id, for Dropbox
// without its first five characters ("dbid:"). Empty when the drive has none
// or the id could not safely name a file.
std::string GetShortCloudAccountId(const clCloudDrive* drive);

// The account's token file ("Cld", folder created when missing) and its
// e-mail text file ("CldIn"); empty for a drive of neither service.
std::wstring GetCloudTokenPath(const clCloudDrive* drive, const std::wstring& accountId);
std::wstring GetCloudAccountInfoPath(const clCloudDrive* drive, const std::wstring& accountId);

// Browser sign-in, account query and the token file, on a started drive:
// 0 or the first failing step's result (122 no reply page; 13 an account id
// that cannot name a file). The token file is written only when all succeeded.
DWORD SignInCloudAccount(clCloudDrive* drive);

// Appends a record for every usable token file of the drive's kind in "Cld".
// With the internet the service is asked for the account; without it the
// account's e-mail text file stands in (no file, no record).
void LoadCloudAccountsOfKind(clCloudDrive* drive, CLOUD_ACCOUNT_LIST& accounts);
// Empties the list, then loads the Dropbox and the Google Drive accounts.
void LoadCloudAccounts(CLOUD_ACCOUNT_LIST& accounts);
