/*
 * Sends single commands from the PC to a phone over TCP. Each Send method fills a request on the
 * heap, and StartCommand hands it to a new thread. CommandThreadProc connects to the phone's
 * command port, sends one message built from the request's kind and fields, then closes the
 * connection and frees the request. Nothing waits for or reads an answer.
 */
#include "phonelink/Clselectclient.h"

#include <cstdio>
#include <cwchar>

#include "foundation/Handleowner.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonemessageutil.h"
#include "phonelink/Phonesocketutil.h"

namespace {

enum PHONE_COMMAND_KIND {
  COMMAND_PAIR,
  COMMAND_CANCEL_PAIR,
  COMMAND_UNPAIR,
  COMMAND_CHARGE,
  COMMAND_BROWSE,
  COMMAND_BACKUP
};

const size_t kBrowsePathSize = 260;

// Handed to the command's thread, which frees it.
struct PHONE_COMMAND_REQUEST {
  // Picks the message tag and the extra fields that follow the host name and computer id.
  PHONE_COMMAND_KIND Kind;
  ULONG Address;
  // Only pairing reads Digits and only browsing reads Path; NewRequest value-initializes both, so
  // unused ones stay zero.
  int Digits[4];
  wchar_t Path[kBrowsePathSize];
};

std::string FormatInt(int value) {
  char text[16];
  // Gives the decimal text of the int, so 7 becomes "7"; 16 chars hold any 32-bit value with its
  // sign.
  snprintf(text, sizeof(text), "%i", value);
  return text;
}

std::string BuildCommandMessage(const PHONE_COMMAND_REQUEST& r) {
  // Every command starts with this PC's host name and computer id.
  std::vector<std::string> fields = {GetLocalHostName(), GetComputerIdAnsi()};
  const char* tag = "";
  switch (r.Kind) {
    case COMMAND_PAIR:
      tag = "Request_PairToDevice";
      // The four digits follow as separate fields, so 1, 2, 3, 4 give "1", "2", "3", "4".
      for (int digit : r.Digits) fields.push_back(FormatInt(digit));
      break;
    case COMMAND_CANCEL_PAIR:
      tag = "Request_Cancel_PairDevice";
      break;
    case COMMAND_UNPAIR:
      tag = "Request_Request_Unpair";
      break;
    case COMMAND_CHARGE:
      tag = "Request_Request_Check_ChargeStatus";
      break;
    case COMMAND_BROWSE:
      tag = "Request_Request_Browse_MobileFiles";
      // The wide path goes out as UTF-8.
      fields.push_back(WideToUtf8(r.Path));
      break;
    case COMMAND_BACKUP:
      tag = "Request_Request_Backup_Android";
      break;
  }
  return BuildPhoneMessage(tag, fields);
}

DWORD WINAPI CommandThreadProc(LPVOID param) {
  // The thread owns the request and deletes it after the send.
  PHONE_COMMAND_REQUEST* request = static_cast<PHONE_COMMAND_REQUEST*>(param);
  SOCKET s = clSelectClient::OpenConnection(request->Address);
  const std::string message = BuildCommandMessage(*request);
  // One send; nothing goes out on a socket that did not connect.
  if (s != INVALID_SOCKET) send(s, message.data(), static_cast<int>(message.size()), 0);
  // CloseConnection does nothing for INVALID_SOCKET, so the failed-connect case needs no branch of
  // its own.
  clSelectClient::CloseConnection(&s);
  delete request;
  return 0;
}

void StartCommand(PHONE_COMMAND_REQUEST* request) {
  // A command whose thread cannot be made is dropped, as one whose phone does
  // not answer: retrying in a spin would hold the caller.
  // The thread runs on its own: its handle is not needed.
  clKernelHandle thread(CreateThread(nullptr, 0, CommandThreadProc, request, 0, nullptr));
  // The thread never got the request, so it is freed here.
  if (!thread) delete request;
}

PHONE_COMMAND_REQUEST* NewRequest(PHONE_COMMAND_KIND kind, ULONG address) {
  // new with () zeroes every field, so Path is an empty string unless it is set.
  PHONE_COMMAND_REQUEST* request = new PHONE_COMMAND_REQUEST();
  request->Kind = kind;
  request->Address = address;
  return request;
}

}  // namespace

void clSelectClient::SendPairToDevice(ULONG address, int digit1, int digit2, int digit3, int digit4) {
  PHONE_COMMAND_REQUEST* request = NewRequest(COMMAND_PAIR, address);
  request->Digits[0] = digit1;
  request->Digits[1] = digit2;
  request->Digits[2] = digit3;
  request->Digits[3] = digit4;
  StartCommand(request);
}

void clSelectClient::SendCancelPairDevice(ULONG address) { StartCommand(NewRequest(COMMAND_CANCEL_PAIR, address)); }

void clSelectClient::SendUnpair(ULONG address) { StartCommand(NewRequest(COMMAND_UNPAIR, address)); }

void clSelectClient::SendCheckChargeStatus(ULONG address) { StartCommand(NewRequest(COMMAND_CHARGE, address)); }

void clSelectClient::SendBrowseMobileFiles(ULONG address, const std::wstring& path) {
  PHONE_COMMAND_REQUEST* request = NewRequest(COMMAND_BROWSE, address);
  // n is at most 259, which leaves room for the terminator. For a 300-character path n = 259, or
  // 258 when character 258 is a high surrogate.
  size_t n = path.size() < kBrowsePathSize - 1 ? path.size() : kBrowsePathSize - 1;
  // Never cut between the two halves of a surrogate pair.
  if (n > 0 && n < path.size() && IS_HIGH_SURROGATE(path[n - 1])) --n;
  wmemcpy(request->Path, path.data(), n);
  request->Path[n] = L'\0';
  StartCommand(request);
}

void clSelectClient::SendBackupAndroid(ULONG address) { StartCommand(NewRequest(COMMAND_BACKUP, address)); }

SOCKET clSelectClient::OpenConnection(ULONG address) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    LogClientSocketError("Add new connection error because the socket is invalid.");
    return INVALID_SOCKET;
  }
  const BYTE* o = reinterpret_cast<const BYTE*>(&address);
  // The address is in network order, so its bytes in memory order are the dotted octets in order.
  PhoneDebugOutput("New Connect IP = %u.%u.%u.%u :: Socket = %u", o[0], o[1], o[2], o[3], static_cast<unsigned>(s));
  sockaddr_in to = MakeSocketAddress(address, GetPhoneLinkPorts().PhonePort);
  // A failed connect closes the socket here, so the caller gets INVALID_SOCKET and has nothing to
  // close.
  if (!ConnectSocket(s, to)) {
    PhoneDebugOutput("AddNewConnectionToMultiHost failed");
    CloseConnection(&s);
    return INVALID_SOCKET;
  }
  return s;
}

bool clSelectClient::ConnectSocket(SOCKET s, const sockaddr_in& address) {
  const std::string dotted = FormatDottedAddress(address.sin_addr.s_addr);
  PhoneDebugOutput("Prepare to Connect new socket to %s", dotted.c_str());
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = WSAGetLastError();
    // WSAEISCONN means the socket is already connected, so it counts as success.
    if (error != WSAEISCONN) {
      PhoneDebugOutput("Client NewSocket Connect Error IP = %s , Error = %u", dotted.c_str(),
                       static_cast<unsigned>(error));
      return false;
    }
  }
  PhoneDebugOutput("End Connect new socket to %s", dotted.c_str());
  return true;
}

void clSelectClient::CloseConnection(SOCKET* s) {
  if (*s == INVALID_SOCKET) return;
  // Shutting down the send side before closesocket ends the stream after the sent message. Setting
  // *s to INVALID_SOCKET makes a second call do nothing.
  shutdown(*s, SD_SEND);
  closesocket(*s);
  *s = INVALID_SOCKET;
}
