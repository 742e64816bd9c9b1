// Process-wide start and stop of Windows Sockets, bind-and-listen and a graceful close
// for stream sockets.
#pragma once

#include <winsock2.h>
#include <windows.h>

// True when Windows Sockets 2.2 is started; only the first successful call starts it.
bool StartWinsock();
// Cleans up once when started.
void StopWinsock();
// Shuts both directions down and closes; the record becomes INVALID_SOCKET on success.
// 0 at once for a closed record; on failure the WSAGetLastError value and the record
// keeps its handle so that the caller may try again.
int CloseSocketGracefully(SOCKET* socketRecord);
// Binds to the IPv4 address (network byte order) and port (host order) and listens with
// the backlog SOMAXCONN; 0 or the WSAGetLastError value of the failing step.
int BindAndListen(SOCKET socket, ULONG address, USHORT port);
