// Small socket and text functions shared by the phone link's server,
// connections and commands.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

// "Error : <text> , <WSAGetLastError> " as a debug box; the server's and the
// commands' socket failures.
void LogServerSocketError(const char* text);
void LogClientSocketError(const char* text);
// Dispatches every message waiting in this thread's queue.
void PumpMessages();
// UTF-16 <-> UTF-8 at the wire; text that does not convert gives "".
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// A name a phone gives on the LAN (its discovery answer's bytes, as it sends
// them: UTF-8) for the screen; bytes that are not UTF-8 read in the ANSI code page.
std::wstring PhoneNameToWide(const std::string& name);

// An IPv4 socket address (address in network order, port in host order).
sockaddr_in MakeSocketAddress(ULONG address, USHORT port);
// "a.b.c.d" of an address in network order.
std::string FormatDottedAddress(ULONG address);
