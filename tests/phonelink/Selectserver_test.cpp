// The request server: a busy port, requests and their results, closes and
// resets, the few watched sockets one address may hold, connections that
// trickle junk, idle connections and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "phonelink/Clfilesclient.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonesocketutil.h"
#include "tests/phonelink/Phonetestenv.h"

namespace {

class SelectServerTest : public PhoneLinkTest {
 protected:
  void SetUp() override {
    PhoneLinkTest::SetUp();
    peer_.reset(new clSimPhonePeer(PeerPorts()));
    ASSERT_TRUE(peer_->Start());
  }
  void TearDown() override {
    for (SOCKET s : open_)
      if (s != INVALID_SOCKET) closesocket(s);
    peer_.reset();
    PhoneLinkTest::TearDown();
  }
  SOCKET Connect() {
    SOCKET s = peer_->ConnectToPc();
    EXPECT_NE(s, INVALID_SOCKET);
    open_.push_back(s);
    return s;
  }
  // While the others each send these bytes twice a second, a phone trying as
  // a phone does (a new connection each time, at most tries times) has its
  // request handled.
  bool PhoneServedWhileOthersSend(const std::vector<SOCKET>& others, const std::string& bytes, int tries) {
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      while (!stop) {
        for (SOCKET s : others) send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
        // The sender's own pace, well inside the idle time-out.
        Sleep(500);
      }
    });
    bool handled = false;
    for (int i = 0; i < tries && !handled; ++i) {
      SOCKET phone = Connect();
      clSimPhonePeer::SendAll(phone, "Request_Reply_PairedResult;n;id;Yes;");
      handled = WaitFor(1000, [&] { return host_.PairAccepted.load() == 1; });
    }
    stop = true;
    sender.join();
    return handled;
  }
  std::unique_ptr<clSimPhonePeer> peer_;
  std::vector<SOCKET> open_;
};

TEST_F(SelectServerTest, ABusyPortGivesOneDebugBoxAndNoThread) {
  SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = MakeSocketAddress(INADDR_ANY, GetPhoneLinkPorts().ServerPort);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  {
    clSelectServer server;
    server.StartListening();
    EXPECT_FALSE(server.IsListening());
    std::vector<DEBUG_LINE> lines = DebugLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].MessageBox);
    EXPECT_EQ(lines[0].Text, "Error : Bind failed , 10048 ");
  }
  closesocket(holder);
}

TEST_F(SelectServerTest, RequestsAreAnsweredAndTheConnectionStaysWatched) {
  // All three connections come from 127.0.0.1, where the list holds one phone.
  clFindHostInLAN finder;
  finder.AddOrUpdateHost("P", "Android", "phone", 1, LoopbackAddress(1), 0, 0, "", "");
  clSelectServer server;
  server.SetHostFinder(&finder);
  server.StartListening();
  ASSERT_TRUE(server.IsListening());
  host_.StartOnCharge = true;
  // Three phones, each sending a charge notice.
  SOCKET s[3];
  for (SOCKET& c : s) c = Connect();
  ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 3 && server.GetWatchedCount() == 4; }));
  for (int i = 0; i < 3; ++i) {
    clSimPhonePeer::SendAll(s[i], "Request_Notify_MobileCharing;8" + std::to_string(i) + "%;phone;");
  }
  ASSERT_TRUE(WaitFor(10000, [&] {
    std::lock_guard<std::mutex> hold(host_.Lock);
    return host_.ChargePolls.size() == 3;
  }));
  {
    std::lock_guard<std::mutex> hold(host_.Lock);
    std::vector<std::string> polls = host_.ChargePolls;
    std::sort(polls.begin(), polls.end());
    EXPECT_EQ(polls[0], "80%|phone");
    EXPECT_EQ(polls[2], "82%|phone");
  }
  EXPECT_EQ(server.GetClientCount(), 3u);
  EXPECT_EQ(server.GetWatchedCount(), 4);
  // Pairing answers.
  clSimPhonePeer::SendAll(s[1], "Request_Reply_PairedResult;n;id;Yes;");
  ASSERT_TRUE(WaitFor(10000, [&] { return host_.PairAccepted.load() == 1; }));
  // The answer names the phone that gave it (Wine shows every loopback peer as 127.0.0.1).
  EXPECT_EQ(host_.LastPairAnswerAddress.load(), LoopbackAddress(1));
  clSimPhonePeer::SendAll(s[1], "Request_Reply_PairedResult;n;id;No;");
  ASSERT_TRUE(WaitFor(10000, [&] { return host_.PairDeclined.load() == 1; }));
  clSimPhonePeer::SendAll(s[1], "Request_Reply_PairedResult;n;id;Maybe;");
  clSimPhonePeer::SendAll(s[2], "Request_Reply_PairedResult;n;id;Yes;");
  ASSERT_TRUE(WaitFor(10000, [&] { return host_.PairAccepted.load() == 2; }));
  EXPECT_EQ(host_.PairDeclined.load(), 1);
  {
    std::lock_guard<std::mutex> hold(host_.Lock);
    EXPECT_EQ(host_.ChargePolls.size(), 3u);
  }
  EXPECT_EQ(server.GetClientCount(), 3u);
}

TEST_F(SelectServerTest, ACloseOrResetRemovesTheClient) {
  clSelectServer server;
  server.StartListening();
  SOCKET quiet = Connect();
  SOCKET reset = Connect();
  ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 2; }));
  shutdown(quiet, SD_SEND);
  ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 1; }));
  EXPECT_TRUE(clSimPhonePeer::WaitForClose(quiet, 10000));
  // An abortive close resets the connection.
  LINGER hard = {1, 0};
  setsockopt(reset, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof(hard));
  closesocket(reset);
  open_.pop_back();
  ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 0 && server.GetWatchedCount() == 1; }));
}

TEST_F(SelectServerTest, AnUploadWithoutAWaitingRunIsCancelled) {
  clSelectServer server;
  server.StartListening();
  SOCKET s = Connect();
  clSimPhonePeer::SendAll(s, "Request_Upload_Files_Info;3;1000;Phone;20230705_094000;");
  EXPECT_EQ(clSimPhonePeer::ReceiveSome(s, 10000), "Vexo_BackupBrelt2_SocketMsg_Cancel;\n");
  EXPECT_TRUE(clSimPhonePeer::WaitForClose(s, 10000));
  ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 0; }));
  EXPECT_EQ(host_.TransferState.load(), 2);
}

// A connected pair on loopback: the phone's end and the PC's accepted end.
bool ConnectedPair(SOCKET* phone, SOCKET* pc) {
  SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = MakeSocketAddress(LoopbackAddress(1), 0);
  int length = sizeof(a);
  if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    closesocket(l);
    return false;
  }
  *phone = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const bool ok = connect(*phone, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  *pc = ok ? accept(l, nullptr, nullptr) : INVALID_SOCKET;
  closesocket(l);
  return ok && *pc != INVALID_SOCKET;
}

TEST_F(SelectServerTest, EachRequestGivesItsResult) {
  struct {
    const char* request;
    int result;
  } cases[] = {
      {"Request_PairToDevice;x;", 1},
      {"Request_Reply_PairedResult;n;id;Yes;", 2},
      {"Request_Reply_PairedResult;n;id;Yessir", 2},
      {"Request_Reply_PairedResult;n;id;No;", 3},
      {"Request_Reply_PairedResult;n;id;yes;", 0},
      {"Request_Reply_PairedResult;n;id;", 0},
      {"Request_Notify_MobileCharing;50;pid;", 4},
      {"Request_Get_BackupState;", 5},
      {"Request_Upload_Files_Info;1;10;A;B;", -1},
      // Not understood: the connection is closed.
      {"Request_get_backupstate;", -1},
      {"Request_Get_BackupState", -1},
      {"Whatever;", -1},
      {"R", -1},
      {"x", -1},
  };
  for (const auto& c : cases) {
    SOCKET phone = INVALID_SOCKET, pc = INVALID_SOCKET;
    ASSERT_TRUE(ConnectedPair(&phone, &pc));
    clFilesClient client(pc, LoopbackAddress(1), nullptr);
    ASSERT_TRUE(clSimPhonePeer::SendAll(phone, c.request));
    EXPECT_EQ(client.HandleRequest(), c.result) << c.request;
    closesocket(phone);
  }
  EXPECT_EQ(host_.PairAccepted.load(), 2);
  EXPECT_EQ(host_.PairDeclined.load(), 1);
  // Start-on-charge is off: the notice asked for no poll.
  std::lock_guard<std::mutex> hold(host_.Lock);
  EXPECT_TRUE(host_.ChargePolls.empty());
}

// (Wine 8 reads a loopback reset as a plain close, so result 7 cannot be
// produced here.)
TEST_F(SelectServerTest, ACloseGivesMinusOne) {
  SOCKET phone = INVALID_SOCKET, pc = INVALID_SOCKET;
  ASSERT_TRUE(ConnectedPair(&phone, &pc));
  clFilesClient client(pc, LoopbackAddress(1), nullptr);
  shutdown(phone, SD_SEND);
  EXPECT_EQ(client.HandleRequest(), -1);
  closesocket(phone);
}

TEST_F(SelectServerTest, AChargeNoticeCountsOnlyFromTheKnownPhone) {
  clFindHostInLAN finder;
  finder.AddOrUpdateHost("P", "Android", "here", 1, LoopbackAddress(1), 0, 0, "", "");
  finder.AddOrUpdateHost("Q", "Android", "elsewhere", 1, LoopbackAddress(7), 0, 0, "", "");
  clSelectServer server;
  server.SetHostFinder(&finder);
  struct {
    const char* id;
    bool startOnCharge;
    bool polled;
  } cases[] = {{"here", true, true}, {"elsewhere", true, false}, {"unknown", true, false}, {"here", false, false}};
  size_t polls = 0;
  for (const auto& c : cases) {
    host_.StartOnCharge = c.startOnCharge;
    SOCKET phone = INVALID_SOCKET, pc = INVALID_SOCKET;
    ASSERT_TRUE(ConnectedPair(&phone, &pc));
    clFilesClient client(pc, LoopbackAddress(1), &server);
    ASSERT_TRUE(clSimPhonePeer::SendAll(phone, std::string("Request_Notify_MobileCharing;90;") + c.id + ";"));
    EXPECT_EQ(client.HandleRequest(), 4) << c.id;
    if (c.polled) ++polls;
    std::lock_guard<std::mutex> hold(host_.Lock);
    EXPECT_EQ(host_.ChargePolls.size(), polls) << c.id;
    closesocket(phone);
  }
}

// One address holds only a few of the watched sockets (every loopback peer
// is 127.0.0.1 under Wine): a connection beyond them is closed at once and
// never read, the watched ones are still read, and once one goes a new
// connection from that address is watched and read again.
TEST_F(SelectServerTest, OneAddressHoldsAFewWatchedSocketsAndAConnectionBeyondIsClosedAtOnce) {
  clSelectServer server;
  server.StartListening();
  for (int i = 0; i < WATCHED_PER_ADDRESS_MAX; ++i) Connect();
  ASSERT_TRUE(WaitFor(20000, [&] {
    return server.GetWatchedCount() == WATCHED_PER_ADDRESS_MAX + 1 &&
           server.GetClientCount() == static_cast<size_t>(WATCHED_PER_ADDRESS_MAX);
  }));
  // Connections that would never be read are closed, not kept.
  for (int i = 0; i < 3; ++i) {
    SOCKET extra = Connect();
    clSimPhonePeer::SendAll(extra, "Request_Reply_PairedResult;n;id;Yes;");
    EXPECT_TRUE(clSimPhonePeer::WaitForClose(extra, 20000)) << i;
  }
  EXPECT_EQ(server.GetClientCount(), static_cast<size_t>(WATCHED_PER_ADDRESS_MAX));
  EXPECT_EQ(server.GetWatchedCount(), WATCHED_PER_ADDRESS_MAX + 1);
  EXPECT_EQ(host_.PairAccepted.load(), 0);
  // The watched ones are still read.
  clSimPhonePeer::SendAll(open_[0], "Request_Reply_PairedResult;n;id;No;");
  ASSERT_TRUE(WaitFor(10000, [&] { return host_.PairDeclined.load() == 1; }));
  // Once one is gone, a new connection is watched and read again.
  closesocket(open_[1]);
  open_[1] = INVALID_SOCKET;
  ASSERT_TRUE(WaitFor(20000, [&] { return server.GetClientCount() == WATCHED_PER_ADDRESS_MAX - 1u; }));
  SOCKET next = Connect();
  ASSERT_TRUE(WaitFor(20000, [&] { return server.GetClientCount() == static_cast<size_t>(WATCHED_PER_ADDRESS_MAX); }));
  clSimPhonePeer::SendAll(next, "Request_Reply_PairedResult;n;id;Yes;");
  ASSERT_TRUE(WaitFor(10000, [&] { return host_.PairAccepted.load() == 1; }));
}

// True when the server has closed the connection (looked at, not read).
bool ClosedByPeer(SOCKET s) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval now = {0, 0};
  if (select(0, &readable, nullptr, nullptr, &now) != 1) return false;
  char byte;
  return recv(s, &byte, 1, MSG_PEEK) <= 0;
}

// 63 connections that each send one junk byte every half second do not lock
// the phone out: what the server does not understand closes a connection,
// and one address cannot take the watched set. A phone trying as a phone
// does (a new connection each time) has its request handled.
TEST_F(SelectServerTest, TricklingConnectionsDoNotLockThePhoneOut) {
  clSelectServer server;
  server.StartListening();
  std::vector<SOCKET> trickling;
  for (int i = 0; i < 63; ++i) trickling.push_back(Connect());
  // Every one of them has been taken: watched, or closed at once.
  ASSERT_TRUE(WaitFor(30000, [&] {
    size_t closed = 0;
    for (SOCKET s : trickling) closed += ClosedByPeer(s) ? 1 : 0;
    return closed + server.GetClientCount() == trickling.size();
  }));
  EXPECT_TRUE(PhoneServedWhileOthersSend(trickling, "x", 20));
  for (SOCKET s : trickling) EXPECT_TRUE(clSimPhonePeer::WaitForClose(s, 20000));
}

TEST_F(SelectServerTest, ASilentConnectionTimesOut) {
  PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
  ports.IdleTimeoutMs = 300;
  SetPhoneLinkPorts(ports);
  clSelectServer server;
  server.StartListening();
  SOCKET s = Connect();
  EXPECT_TRUE(clSimPhonePeer::WaitForClose(s, 20000));
  EXPECT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 0; }));
}

TEST_F(SelectServerTest, ShutdownEndsTheLoopAndClosesThePhonesConnections) {
  clFindHostInLAN finder;
  finder.AddOrUpdateHost("Pixel", "Android", "id", 1, LoopbackAddress(1), 0, 0, "", "");
  SOCKET s;
  {
    clSelectServer server;
    server.SetHostFinder(&finder);
    server.StartListening();
    s = Connect();
    ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 1; }));
  }
  // The destructor waited for the loop, which closed the phone's connection
  // and dropped the phone from the found list.
  EXPECT_TRUE(clSimPhonePeer::WaitForClose(s, 10000));
  clHostListLock hold(&finder);
  EXPECT_TRUE(finder.Hosts().empty());
}

TEST_F(SelectServerTest, ShutdownKeepsConnectionsFromThePcsOwnAddress) {
  addresses_.Addresses = {LoopbackAddress(1)};
  clFindHostInLAN finder;
  finder.CollectLocalAddresses("pc");
  finder.AddOrUpdateHost("Pixel", "Android", "id", 1, LoopbackAddress(1), 0, 0, "", "");
  clSelectServer server;
  server.SetHostFinder(&finder);
  server.StartListening();
  Connect();
  ASSERT_TRUE(WaitFor(10000, [&] { return server.GetClientCount() == 1; }));
  server.CloseAllClients();
  EXPECT_EQ(server.GetClientCount(), 1u);
  clHostListLock hold(&finder);
  EXPECT_EQ(finder.Hosts().size(), 1u);
}

// A host of 16 addresses opens 4 connections from each (more than the set
// holds) and keeps every one busy with a request the server understands,
// twice a second. The phone, at an address of its own, is still served: a
// full set gives up the oldest connection of an address holding the most.
TEST_F(SelectServerTest, AHostOfManyAddressesDoesNotLockThePhoneOut) {
  clSelectServer server;
  server.StartListening();
  std::vector<SOCKET> busy;
  for (BYTE a = 0; a < 16; ++a) {
    for (int i = 0; i < WATCHED_PER_ADDRESS_MAX; ++i) {
      SOCKET s = peer_->ConnectToPc(LoopbackAddress(static_cast<BYTE>(10 + a)));
      ASSERT_NE(s, INVALID_SOCKET) << static_cast<int>(a);
      open_.push_back(s);
      busy.push_back(s);
    }
  }
  // Every one of them has been taken: watched, or closed at once; the set is full.
  ASSERT_TRUE(WaitFor(30000, [&] {
    size_t closed = 0;
    for (SOCKET s : busy) closed += ClosedByPeer(s) ? 1 : 0;
    return closed + server.GetClientCount() == busy.size();
  }));
  EXPECT_EQ(server.GetWatchedCount(), WATCHED_SOCKETS_MAX);
  EXPECT_TRUE(PhoneServedWhileOthersSend(busy, "Request_Get_BackupState;", 10));
  EXPECT_EQ(host_.LastPairAnswerAddress.load(), LoopbackAddress(1));
  // One address gave up one place; none holds more than the few allowed.
  EXPECT_LE(server.GetWatchedCount(), WATCHED_SOCKETS_MAX);
}

}  // namespace
