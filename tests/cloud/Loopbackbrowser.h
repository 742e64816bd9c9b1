// The tests' "browser": raw HTTP requests to a loopback listener.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

// A socket connected to the port, trying for about ten seconds while nothing
// listens there yet; INVALID_SOCKET when nothing ever does.
SOCKET ConnectWhenListening(uint16_t port);
// Whether reply holds the head and as many body bytes as Content-Length says.
bool IsWholeResponse(const std::string& reply);
// Sends one raw request once the port accepts connections and reads one
// response. The server may keep the connection open after it (Wine's HTTP
// Server API keeps it whatever the request asks), so the reply ends by its
// length; a request never answered gives up after a few seconds.
std::string BrowserRequest(uint16_t port, const std::string& request);
// The value of a header line of a reply, empty when absent.
std::string ReplyHeader(const std::string& reply, const std::string& name);

// A browser's GET of a target on a loopback listener, and its reply.
std::string BrowserGet(uint16_t port, const std::string& target);
// Asks the fake service's authorisation page of a sign-in address and reads
// the redirect it answers: the listener's port and the target to ask there.
void ReadFakeAuthorizeRedirect(const std::string& address, uint16_t* port, std::string* target);
