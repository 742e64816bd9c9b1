/*
 * Tests the Winsock helpers: StartWinsock and StopWinsock balance, BindAndListen reports an
 * occupied port, and CloseSocketGracefully ends a loopback stream in order. The fixture starts
 * Winsock in SetUp and stops it in TearDown, so each test runs between one start and one stop.
 * PortOf reads the port the system assigned after binding to port 0.
 */
#include "foundation/Socketutil.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

class Socketutil : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartWinsock()); }
  void TearDown() override { StopWinsock(); }

  static SOCKET NewStream() { return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
  // Reads back the bound port, converted from network to host byte order.
  static unsigned short PortOf(SOCKET s) {
    sockaddr_in a = {};
    int n = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
};

TEST_F(Socketutil, StartIsIdempotentAndStopStartsAgain) {
  EXPECT_TRUE(StartWinsock());  // already started: no second WSAStartup
  StopWinsock();
  StopWinsock();  // once only
  // Starting after a stop must work again, or the socket that follows could not be created.
  EXPECT_TRUE(StartWinsock());
  SOCKET s = NewStream();
  EXPECT_NE(s, INVALID_SOCKET) << "sockets usable after a restart";
  EXPECT_EQ(CloseSocketGracefully(&s), 0);
}

TEST_F(Socketutil, BindAndListenReportsAPortInUse) {
  SOCKET first = NewStream();
  ASSERT_NE(first, INVALID_SOCKET);
  // Port 0 lets the system choose a free port, which PortOf then reads.
  ASSERT_EQ(BindAndListen(first, htonl(INADDR_LOOPBACK), 0), 0);
  unsigned short port = PortOf(first);
  ASSERT_NE(port, 0);
  SOCKET second = NewStream();
  ASSERT_NE(second, INVALID_SOCKET);
  // The failure comes back as the Winsock error code itself rather than as SOCKET_ERROR.
  EXPECT_EQ(BindAndListen(second, htonl(INADDR_LOOPBACK), port), WSAEADDRINUSE);
  EXPECT_EQ(CloseSocketGracefully(&second), 0);
  EXPECT_EQ(CloseSocketGracefully(&first), 0);
  // Freed again: a fresh socket may take the port (the free-port test of the sign-in).
  SOCKET third = NewStream();
  EXPECT_EQ(BindAndListen(third, htonl(INADDR_LOOPBACK), port), 0);
  EXPECT_EQ(CloseSocketGracefully(&third), 0);
}

TEST_F(Socketutil, LoopbackTransferEndsWithTheGracefulClose) {
  SOCKET listener = NewStream();
  ASSERT_EQ(BindAndListen(listener, htonl(INADDR_LOOPBACK), 0), 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(PortOf(listener));
  SOCKET client = NewStream();
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
  SOCKET server = accept(listener, nullptr, nullptr);
  ASSERT_NE(server, INVALID_SOCKET);
  const char message[] = "Request_Request_Check_ChargeStatus;PC01;{ID};";
  ASSERT_EQ(send(client, message, sizeof(message) - 1, 0), static_cast<int>(sizeof(message) - 1));
  // The graceful close sets the client record to INVALID_SOCKET, and the server still receives
  // every byte that was sent.
  EXPECT_EQ(CloseSocketGracefully(&client), 0);
  EXPECT_EQ(client, INVALID_SOCKET);
  std::string got;
  char buffer[256];
  int n;
  while ((n = recv(server, buffer, sizeof(buffer), 0)) > 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(n, 0) << "orderly end of stream";
  EXPECT_EQ(got, message);
  EXPECT_EQ(CloseSocketGracefully(&server), 0);
  EXPECT_EQ(CloseSocketGracefully(&listener), 0);
}

TEST_F(Socketutil, CloseOfAClosedOrForeignRecord) {
  SOCKET closed = INVALID_SOCKET;
  EXPECT_EQ(CloseSocketGracefully(&closed), 0);
  // An already-closed record or a null pointer is a no-op that returns 0.
  EXPECT_EQ(CloseSocketGracefully(nullptr), 0);
  SOCKET s = NewStream();
  SOCKET copy = s;
  ASSERT_EQ(CloseSocketGracefully(&s), 0);
  // The handle is gone now: closing it again fails and the record keeps it.
  EXPECT_EQ(CloseSocketGracefully(&copy), WSAENOTSOCK);
  EXPECT_NE(copy, INVALID_SOCKET);
}
