// What the installer carries and writes: the application and the
// uninstaller, the driver build of the native architecture, the user notice
// pages; and the deletion of folder trees that both setup programs use.
#pragma once

#include <string>

namespace setup {

// Payload resources (type RT_RCDATA) of the installer.
const int PAYLOAD_APPLICATION_ID = 10001;
const int PAYLOAD_UNINSTALLER_ID = 10003;
const int PAYLOAD_LIBEAY_ID = 10008;
const int PAYLOAD_SSLEAY_ID = 10009;
const int PAYLOAD_DRIVER_X86_ID = 11001;
const int PAYLOAD_DRIVER_X64_ID = 11002;
const int PAYLOAD_NOTICE_LOGO_ID = 12075;
const int PAYLOAD_NOTICE_FIGURE_ID = 12076;
const int PAYLOAD_NOTICE_FIGURE_JPN_ID = 12077;
const int PAYLOAD_NOTICE_WARNING_ID = 12078;

// Writes payload resource id to path, replacing an existing file only once
// every byte is written (a temporary file beside it is moved into place).
// False when the resource is missing or the file cannot be written.
bool WritePayloadFile(int id, const std::wstring& path);

// The application, then (only when that succeeded) the uninstaller, into the
// destination; then the firewall rule. Each program file is written under a
// temporary name inside the destination and moved over the old one, so a
// running old program (its file locked) gives false with the old files whole.
bool ExtractAppFiles(const std::wstring& destination);
// The driver build of the native architecture into its drivers folder; false
// on IA64 (nothing written) or when the file cannot be written.
bool WriteDriverFile();
// The file WriteDriverFile writes on this machine; empty text on IA64.
std::wstring WrittenDriverFilePath();
// Builds without the old TLS libraries carry neither of them: that is
// success. When both are carried they are written into the destination.
bool WriteSslLibraries(const std::wstring& destination);
// The user notice page of the LCID (English when it has none) and its four
// pictures into <data folder>\Temp\User Notice; the page's path, or empty
// text when it could not be written.
std::wstring WriteUserNotice(int lcid);

// Deletes a folder with everything in it, or a single file. Attributes are
// not changed, so read-only files and files in use stay, and so do the
// folders holding them. Links (junctions, symbolic links) are removed
// themselves, never walked into. False only when nothing exists at path (or
// a file could not be deleted). Pumps the message queue for every entry.
bool DeleteFolderTree(const std::wstring& path);

}  // namespace setup
