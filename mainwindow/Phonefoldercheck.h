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

// A name is the phone's own when this PC knows the phone (by its id) by it:
// the name it was queued under (queuedFolder, empty when it is not queued) or
// a name it backed up under from this PC before. Any other name is taken only
// when its folder is no other source's: not a computer's, not the name another
// paired phone is listed under now and not a folder the target's store holds.
// A name of a cloud account folder's form is never a phone's. Names compare
// as the file system compares folder names.
bool MayNamePhoneFolder(const TMainForm& form, const std::string& id, const std::wstring& folder,
                        const std::wstring& queuedFolder);
// The same for a listed phone, with the name of its queue record if it has one.
bool MayTakePhoneName(const TMainForm& form, const std::string& id, const std::string& nameBytes);
