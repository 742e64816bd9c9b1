/*
 * Probes reachability with one blocking IPv4 TCP connect. The host name is resolved and its first
 * address is taken; whether the connect succeeds decides the result. The probe target is read from
 * the Dropbox API entry of the current endpoint record.
 */
#include "cloud/Cloudhostprobe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "cloud/Cloudendpoints.h"
#include "foundation/Handleowner.h"

bool IsHostUnreachable(unsigned short port, const char* hostName) {
  clSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  // A socket that cannot be created counts as unreachable.
  if (!s) return true;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (hostName && getaddrinfo(hostName, nullptr, &hints, &found) == 0 && found) {
    // Only the first result is used; the list is freed at once because the address has been copied
    // out.
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  return connect(s.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0;
}

std::string GetCloudProbeHost() {
  std::string host;
  // Each wide character is cut to one byte.
  for (const wchar_t* c = GetCloudEndpoints().DropboxApi.Host; *c; ++c) host += char(*c);  // host names are ASCII
  return host;
}

unsigned short GetCloudProbePort() { return GetCloudEndpoints().DropboxApi.Port; }
