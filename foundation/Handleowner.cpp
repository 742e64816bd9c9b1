// The closers of the handle kinds whose headers the owner header leaves out.
#include <winsock2.h>

#include "foundation/Handleowner.h"

#include "foundation/Winhttpdllfun.h"

static_assert(sizeof(SOCKET) == sizeof(UINT_PTR) && INVALID_SOCKET == ~static_cast<UINT_PTR>(0),
              "a socket is held as a UINT_PTR");

void SocketCloser::Close(UINT_PTR s) { closesocket(static_cast<SOCKET>(s)); }

void WinHttpHandleCloser::Close(void* h) { DynWinHttpCloseHandle(static_cast<HINTERNET>(h)); }
