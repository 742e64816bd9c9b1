// A small HTTP/1.1 server on 127.0.0.1 for tests of the web helpers: it answers every
// request with one canned response and remembers the request lines it saw.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
 public:
  // The full response (status line, headers, blank line, body) sent for each request.
  explicit LoopbackHttpServer(std::string response);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Started() const { return port_ != 0; }
  unsigned short Port() const { return port_; }
  std::vector<std::string> RequestLines();

 private:
  void Serve();

  std::string response_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requestLines_;
};
