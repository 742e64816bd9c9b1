/*
 * Plays the part of a browser against a loopback HTTP listener. ConnectWhenListening retries until
 * the port accepts a connection. BrowserRequest then sends one raw request and reads until
 * IsWholeResponse finds the head plus as many body bytes as Content-Length gives. ReplyHeader
 * pulls one header value out of that text. ReadFakeAuthorizeRedirect asks the fake cloud's
 * authorisation page through fakecloud::Exchange and splits its Location redirect into the port
 * and target to request next.
 */
#include "tests/cloud/Loopbackbrowser.h"

#include "tests/cloud/Fakecloud.h"

SOCKET ConnectWhenListening(uint16_t port) {
  // 500 attempts with a 20 ms sleep after each refusal give the listener about ten seconds to
  // appear.
  for (int attempt = 0; attempt < 500; ++attempt) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return s;
    closesocket(s);
    Sleep(20);  // not listening yet
  }
  return INVALID_SOCKET;
}

bool IsWholeResponse(const std::string& reply) {
  size_t headEnd = reply.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  size_t length = 0;
  size_t field = reply.find("Content-Length:");
  // Adding 15 skips the text "Content-Length:", and stoul skips the space before the digits. A
  // Content-Length found past the head's end is ignored.
  if (field != std::string::npos && field < headEnd) length = std::stoul(reply.substr(field + 15));
  // With no Content-Length the body length is 0, so the head alone completes the reply. For
  // example, a head ending at offset 100 with length 5 needs 100 + 4 + 5 = 109 bytes.
  return reply.size() >= headEnd + 4 + length;
}

std::string BrowserRequest(uint16_t port, const std::string& request) {
  std::string reply;
  SOCKET s = ConnectWhenListening(port);
  if (s == INVALID_SOCKET) return reply;
  DWORD timeoutMs = 5000;
  // The receive timeout makes recv fail after five seconds of silence, which ends the read loop
  // when nothing answers.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof(timeoutMs));
  send(s, request.data(), int(request.size()), 0);
  char chunk[4096];
  int got;
  while (!IsWholeResponse(reply) && (got = recv(s, chunk, sizeof(chunk), 0)) > 0) reply.append(chunk, got);
  closesocket(s);
  return reply;
}

std::string ReplyHeader(const std::string& reply, const std::string& name) {
  size_t at = reply.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // Moves past the leading "\r\n" and the ": " after the name, four characters in all besides the
  // name itself.
  at += name.size() + 4;
  return reply.substr(at, reply.find("\r\n", at) - at);
}

std::string BrowserGet(uint16_t port, const std::string& target) {
  // The listener matches its prefix against the Host line, as a browser sends it.
  return BrowserRequest(
      port, "GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n");
}

void ReadFakeAuthorizeRedirect(const std::string& address, uint16_t* port, std::string* target) {
  // The path starts at the first '/' after the scheme's "://", so only the path and query are
  // passed to the fake service.
  size_t path = address.find('/', address.find("://") + 3);
  std::string authorize = fakecloud::Exchange("GET", address.substr(path));
  std::string location = ReplyHeader(authorize, "Location");
  // The port digits start after the first ':' past the scheme. stoi stops at the '/' that begins
  // the target.
  size_t portAt = location.find(':', location.find("://") + 3) + 1;
  *port = uint16_t(std::stoi(location.substr(portAt)));
  *target = location.substr(location.find('/', portAt));
}
