/*
 * Runs an HTTP responder on a free loopback port. The constructor binds and listens, then starts a
 * thread in Serve that accepts one connection at a time. For each connection it reads until the
 * blank line that ends the header, records the first request line, sends the fixed response and
 * closes the connection. If setup fails, port_ stays 0 and no thread starts.
 */
#include "tests/support/Loopbackhttpserver.h"

LoopbackHttpServer::LoopbackHttpServer(std::string response) : response_(std::move(response)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return;
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname reads back the one it chose.
  local.sin_port = 0;  // any free port
  int size = sizeof(local);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
    return;
  }
  port_ = ntohs(local.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends accept() in Serve
  if (thread_.joinable()) thread_.join();
  WSACleanup();
}

std::vector<std::string> LoopbackHttpServer::RequestLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestLines_;
}

void LoopbackHttpServer::Serve() {
  for (;;) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    // The destructor's closesocket makes accept fail, which ends the loop and lets join return.
    if (client == INVALID_SOCKET) return;
    std::string request;
    char buffer[4096];
    // Requests of these tests carry no body: the header ends the request.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int got = recv(client, buffer, sizeof(buffer), 0);
      // A connection closed early still has whatever arrived recorded.
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // For example "GET /x HTTP/1.1"; if no CRLF arrived, the whole received text is kept.
      requestLines_.push_back(request.substr(0, request.find("\r\n")));
    }
    send(client, response_.data(), static_cast<int>(response_.size()), 0);
    shutdown(client, SD_BOTH);
    closesocket(client);
  }
}
