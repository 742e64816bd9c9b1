// Whose folder a name heard on the LAN is: a phone's uploads land in the
// store folder of its name, so a name an answer gives (anyone on the network
// can answer as a paired phone) is taken as the phone's only when that folder
// is the phone's own or no other source's.
#pragma once

#include <string>

class TMainForm;
struct EXTERNAL_STORAGE_INFO_LISTITEM;

// The phone backup target: the settings' target, else the settings list's
// choice; empty without either.
std::wstring PhoneBackupTarget(const TMainForm& form);

// The folder a phone queue record's name line names: the bytes the phone
// sent, decoded as its uploads' names are; a line without an exact ANSI form
// as it is.
std::wstring QueuedPhoneFolder(const std::wstring& nameLine);

// A name no phone may take, whoever answers with it: no plain folder name,
// a cloud account folder's form or this computer's folder.
bool IsNeverPhoneFolder(const std::wstring& folder);
// A name that is another paired phone's (by its id): one this PC has on
// record for it (paired or backed up under), whether it is on the LAN or
// not, or the name it is listed under now.
bool IsOtherPhonesFolder(const TMainForm& form, const std::string& id, const std::wstring& folder);

// Whether the phone (by its id) may name the folder in the store (the
// receive folder a run writes to; empty when no store can be looked at).
// Its own names (those this PC has on record for it) may; a name no phone
// may take or another paired phone's may not; any other name only when the
// store does not hold its folder. Without a store that last check is not
// made: the run makes it against its own store before it expects an upload.
// Names compare as the file system compares folder names.
bool MayNamePhoneFolder(const TMainForm& form, const std::string& id, const std::wstring& folder,
                        const std::wstring& store);
// The same for a name heard for a listed phone, against the store of the
// phone backup target as it is now (none when no target is set or its
// drive is not there).
bool MayTakePhoneName(const TMainForm& form, const std::string& id, const std::string& nameBytes);
