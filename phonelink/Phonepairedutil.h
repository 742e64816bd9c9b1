// The phones this PC itself paired: the ids of the phones that agreed to a
// pairing started here, kept in the per-user "MobBacConRec" folder
// ("PairedPhones.ini", one id a line, ANSI). A phone's own claim to be paired
// counts only for an id in this record.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

// At most this many ids are kept; pairing one more forgets the oldest.
const size_t PAIRED_PHONES_MAX = 64;

// The ids in the order paired; empty when the file is missing or unreadable.
std::vector<std::string> LoadPairedPhoneIds();
bool IsPairedPhoneId(const std::string& id);
// Adds the id (nothing when it is there); 0 or a Windows error. An empty id
// or one with a line break is refused (ERROR_INVALID_DATA).
DWORD AddPairedPhoneId(const std::string& id);
// Removes the id; 0 or a Windows error (0 when it was not there).
DWORD RemovePairedPhoneId(const std::string& id);
