// The folder names each paired phone was paired or backed up under from this
// PC, kept across restarts beside the pairing record ("PhoneFolderNames.ini"
// in the per-user "MobBacConRec" folder, UTF-8: the phone id in hexadecimal,
// a tab and the folder name, one a line). Such a name is its own: it may take
// it again after a rename, even though its folder is in the store by then.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

// Names kept per phone (the most recent ones) and phones kept (the most
// recently recorded ones); a longer file is read as damaged.
const size_t PHONE_FOLDER_NAMES_PER_PHONE = 8;
const size_t PHONE_FOLDER_NAMES_PHONES_MAX = 64;
const DWORD PHONE_FOLDER_NAMES_FILE_MAX = 256 * 1024;

// The phone's recorded names, the most recent last; empty when the file is
// missing, too large or unreadable. Lines that do not read back are skipped.
std::vector<std::wstring> LoadPhoneFolderNames(const std::string& id);
// The phones whose recorded names hold the folder name (letter case aside,
// as the file system compares folder names); empty as LoadPhoneFolderNames.
std::vector<std::string> PhonesRecordedUnder(const std::wstring& folder);
// Records that the phone was paired or backed up under the folder name (it
// becomes its most recent); 0 or a Windows error. An empty id or a name that is no plain
// folder name is refused (ERROR_INVALID_DATA); the file is replaced whole.
DWORD RecordPhoneFolderName(const std::string& id, const std::wstring& folder);
