// Whether the internet can be reached: one blocking TCP connect to the
// host of the Dropbox API (the probe serves every service).
#pragma once

#include <string>

// True when a TCP connection to the host's port cannot be made. The name
// resolves to its first IPv4 address; an unresolved or null name leaves
// 0.0.0.0, whose connect fails. Blocks for the system's connect time-out
// when the network does not answer. Sockets must be started.
bool IsHostUnreachable(unsigned short port, const char* hostName);

// The host and port every caller probes (the Dropbox API endpoint).
std::string GetCloudProbeHost();
unsigned short GetCloudProbePort();
