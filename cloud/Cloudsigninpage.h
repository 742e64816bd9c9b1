// The pages the sign-in listener sends back to the browser once the service
// has redirected it there. Each is a new heap text (free()).
#pragma once

class clCloudDrive;

// "success_dropbox_cht.htm" beside the program, or a one-line success
// text when that file is missing or empty.
char* GetDropboxSignInPage();
// A page asking the user to go back to the application, which moves the
// browser on to the service maker's page after ten seconds.
char* GetGoogleSignInPage();
// The page for the drive's service; null for a drive of no known service.
char* GetSignInReplyPage(const clCloudDrive* drive);
