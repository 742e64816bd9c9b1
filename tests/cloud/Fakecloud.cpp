#include "tests/cloud/Fakecloud.h"

#include <winsock2.h>
#include <windows.h>

#include "foundation/Socketutil.h"

#include <cstdio>
#include <cstdlib>

namespace fakecloud {

unsigned short Port() {
  // Zero means not read yet, so a failed read returns 0 and is tried again on the next call.
  static unsigned short port = 0;
  if (port) return port;
  std::wstring path = L"Z:" + std::wstring(BB_FAKECLOUD_DIR) + L"/port";
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return 0;
  char text[16] = {};
  // At most 15 bytes are read, which leaves room for the terminator; atoi stops at the first
  // non-digit, so a trailing newline is harmless and non-numeric text gives 0.
  size_t got = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  text[got] = 0;
  port = static_cast<unsigned short>(std::atoi(text));
  return port;
}

std::string Exchange(const std::string& method, const std::string& path, const std::string& body) {
  if (!StartWinsock()) return "";
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return "";
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When Port() is 0 the connect fails and an empty reply comes back.
  address.sin_port = htons(Port());
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    std::string request =
        method + " " + path + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    send(s, request.data(), int(request.size()), 0);
    // No keep-alive header is sent, so the reply ends when the server closes the connection, which
    // is what ends the recv loop.
    char chunk[4096];
    int got;
    while ((got = recv(s, chunk, sizeof(chunk), 0)) > 0) reply.append(chunk, got);
  }
  closesocket(s);
  return reply;
}

std::string Control(const std::string& path, const std::string& body) {
  std::string reply = Exchange("POST", path, body);
  size_t end = reply.find("\r\n\r\n");
  // The head ends at the first CRLF CRLF and 4 skips it; a reply without one, including an empty
  // one, yields "".
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

void Reset() { Control("/__fake/reset"); }

// The body is a run of entries, each a decimal length line followed by that many bytes:
// "5\nhello3\nabc" gives "hello" and "abc".
std::vector<std::string> Log() {
  std::string reply = Exchange("GET", "/__fake/log");
  size_t at = reply.find("\r\n\r\n");
  std::vector<std::string> entries;
  if (at == std::string::npos) return entries;
  at += 4;
  while (at < reply.size()) {
    size_t newline = reply.find('\n', at);
    if (newline == std::string::npos) break;
    size_t length = std::strtoul(reply.substr(at, newline - at).c_str(), nullptr, 10);
    entries.push_back(reply.substr(newline + 1, length));
    // The next entry starts right after the counted bytes rather than at a newline, so logged
    // requests may contain newlines.
    at = newline + 1 + length;
  }
  return entries;
}

unsigned short OpenDoor(const std::string& prefix, int after) {
  const std::string port =
      Control("/__fake/door", "{\"prefix\": \"" + prefix + "\", \"after\": " + std::to_string(after) + "}");
  // strtoul gives 0 for an empty or non-numeric body.
  return static_cast<unsigned short>(std::strtoul(port.c_str(), nullptr, 10));
}

CLOUD_ENDPOINT Endpoint() { return CLOUD_ENDPOINT{L"127.0.0.1", Port(), false}; }

// Byte values run 0 to 250 and then start over, so data[250] is 250 and data[252] is 1.
std::string Pattern(size_t length) {
  std::string data(length, '\0');
  for (size_t i = 0; i < length; ++i) data[i] = char(i % 251);
  return data;
}

void AimDropboxAccount(const std::string& token, const std::string& accountId) {
  CLOUD_ENDPOINTS local = GetProductionCloudEndpoints();
  // Only the three Dropbox endpoints move to the fake; every other endpoint keeps its production
  // value.
  local.DropboxApi = local.DropboxContent = local.DropboxWeb = Endpoint();
  SetCloudEndpointsForTest(local);
  Control("/__fake/dropbox/account", "{\"token\": \"" + token + "\", \"account_id\": \"dbid:" + accountId +
                                         "\", \"email\": \"ann@example.com\", \"display_name\": \"Ann\"}");
}

}  // namespace fakecloud
