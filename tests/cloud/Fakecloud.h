// The tests' side of the fake cloud server that the ctest fixture starts:
// its port, its control calls and its request log.
#pragma once

#include "cloud/Cloudendpoints.h"

#include <string>
#include <vector>

namespace fakecloud {

// 0 when the server's port file cannot be read.
unsigned short Port();
// One plain HTTP/1.0 exchange with the server; the whole reply (head and body).
std::string Exchange(const std::string& method, const std::string& path, const std::string& body = "");
// The reply's body, empty when the exchange failed.
std::string Control(const std::string& path, const std::string& body = "");
void Reset();
// Each logged request, byte for byte, oldest first.
std::vector<std::string> Log();
// A second port of the server that answers as it does until it has answered
// `after` requests whose path starts with prefix, and then refuses every
// connection (a service lost part way); 0 when none was opened. Reset closes it.
unsigned short OpenDoor(const std::string& prefix, int after);
// An endpoint record on the fake server, in the clear.
CLOUD_ENDPOINT Endpoint();
// byte i = i % 251, as the server's test bodies are made.
std::string Pattern(size_t length);
// Points the Dropbox endpoints at the server and gives it one account
// "ann@example.com" ("Ann", id "dbid:" + accountId) that answers token.
void AimDropboxAccount(const std::string& token, const std::string& accountId);

}  // namespace fakecloud
