// The tests' side of the fake server's Google Drive: endpoints aimed at it,
// tokens, items and settings.
#pragma once

#include "cloud/Clgoogledrive.h"

#include <string>
#include <vector>

namespace fakegoogle {

// Every Google endpoint on the fake server, in the clear.
void AimEndpoints();
void AddTokens(const std::string& access, const std::string& refresh);
void Expire(const std::string& access);
// The new item's id; parent "root" or an id.
std::string AddFolder(const std::string& parent, const std::string& name);
std::string AddFile(const std::string& parent, const std::string& name, const std::string& content);
// A folder with the given id in every folder of parents (ids that need not
// exist yet: a tree the real service would never hold).
std::string AddFolderAs(const std::string& id, const std::vector<std::string>& parents, const std::string& name);
void Config(const std::string& json);
// Every item as the fake's JSON list.
std::string Items();
// The content of the first item with that name ("" when none).
std::string ContentOf(const std::string& name);
// The id of the first item with that name ("" when none).
std::string IdOf(const std::string& name);
// A drive holding the tokens "access-1" and "refresh-1", which the fake knows.
char* TokenText(const char* access = "access-1", const char* refresh = "refresh-1");
// The value of a header in a raw logged request ("" when absent).
std::string Header(const std::string& request, const std::string& name);

}  // namespace fakegoogle
