/*
 * Helpers the phone link shares: socket error boxes, a message pump, text conversions between
 * UTF-16, UTF-8 and the ANSI code page, and IPv4 address building and formatting.
 */
#include "phonelink/Phonesocketutil.h"

#include <cstdio>

#include "foundation/Strutil.h"
#include "phonelink/Phonelinkenv.h"

void LogServerSocketError(const char* text) { PhoneDebugMessageBox("Error : %s , %d ", text, WSAGetLastError()); }

void LogClientSocketError(const char* text) { PhoneDebugMessageBox("Error : %s , %d ", text, WSAGetLastError()); }

void PumpMessages() {
  MSG msg;
  // Runs until the queue is empty; it does not wait for new messages.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  // Cleared so that a failed conversion never returns part of the text.
  if (!WideToUtf8Checked(text, out)) out.clear();
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  if (!Utf8ToWideChecked(text.data(), text.size(), out)) out.clear();
  return out;
}

std::wstring PhoneNameToWide(const std::string& name) {
  std::wstring out;
  return Utf8ToWideChecked(name.data(), name.size(), out) ? out : AnsiToWide(name);
}

sockaddr_in MakeSocketAddress(ULONG address, USHORT port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  return a;
}

std::string FormatDottedAddress(ULONG address) {
  const BYTE* o = reinterpret_cast<const BYTE*>(&address);
  char text[16];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
  return text;
}
