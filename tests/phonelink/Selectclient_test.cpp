// The PC's commands: each one's exact bytes at the simulated phone, one
// connection per command, and an unreachable phone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectclient.h"
#include "tests/phonelink/Phonetestenv.h"

namespace {

class SelectClientTest : public PhoneLinkTest {
 protected:
  // The prefix every command carries after its name: the local host name and the computer id, each
  // ended by ";". A host "pc" with id "7" gives "pc;7;".
  std::string Head() { return GetLocalHostName() + ";" + GetComputerIdAnsi() + ";"; }
  std::vector<std::string> WaitForCommands(clSimPhonePeer& peer, size_t count) {
    // Waits up to ten seconds for at least count commands, then returns whatever arrived even on a
    // time-out, so the caller's size check shows any shortfall.
    EXPECT_TRUE(WaitFor(10000, [&] { return peer.Commands().size() >= count; }));
    return peer.Commands();
  }
};

TEST_F(SelectClientTest, EachCommandSendsItsExactMessage) {
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  clSelectClient client;
  const ULONG phone = LoopbackAddress(2);
  struct {
    std::function<void()> send;
    std::string expected;
  } cases[] = {
      {[&] { client.SendPairToDevice(phone, 0, 7, 0, 3); }, "Request_PairToDevice;" + Head() + "0;7;0;3;"},
      {[&] { client.SendCancelPairDevice(phone); }, "Request_Cancel_PairDevice;" + Head()},
      {[&] { client.SendUnpair(phone); }, "Request_Request_Unpair;" + Head()},
      {[&] { client.SendCheckChargeStatus(phone); }, "Request_Request_Check_ChargeStatus;" + Head()},
      {[&] { client.SendBrowseMobileFiles(phone, L""); }, "Request_Request_Browse_MobileFiles;" + Head() + ";"},
      {[&] { client.SendBrowseMobileFiles(phone, L"DCIM/\u00e9t\u00e9"); },
       "Request_Request_Browse_MobileFiles;" + Head() + "DCIM/\xc3\xa9t\xc3\xa9;"},
      {[&] { client.SendBackupAndroid(phone); }, "Request_Request_Backup_Android;" + Head()},
  };
  // n counts the commands sent so far. Each case waits for one more command before the next case
  // is sent, so commands arrive in case order and back() is the one just sent.
  size_t n = 0;
  for (const auto& c : cases) {
    c.send();
    std::vector<std::string> commands = WaitForCommands(peer, ++n);
    ASSERT_EQ(commands.size(), n);
    EXPECT_EQ(commands.back(), c.expected);
  }
  // Every command came on its own connection.
  EXPECT_EQ(peer.AcceptedConnections(), n);
  // The empty browse path ends the message with two ";" in a row.
  EXPECT_EQ(peer.Commands()[4].substr(peer.Commands()[4].size() - 2), ";;");
}

TEST_F(SelectClientTest, TwoQuickCommandsUseTwoConnections) {
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  clSelectClient client;
  // Both sends go out without a wait between them, so the peer may receive them in either order.
  client.SendCheckChargeStatus(LoopbackAddress(2));
  client.SendUnpair(LoopbackAddress(2));
  std::vector<std::string> commands = WaitForCommands(peer, 2);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(peer.AcceptedConnections(), 2u);
  // Sorting puts the two commands in name order, making the check independent of arrival order.
  std::sort(commands.begin(), commands.end());
  EXPECT_EQ(commands[0], "Request_Request_Check_ChargeStatus;" + Head());
  EXPECT_EQ(commands[1], "Request_Request_Unpair;" + Head());
}

TEST_F(SelectClientTest, ALongBrowsePathIsCutTo259Characters) {
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  clSelectClient client;
  // Four hundred characters are sent, and only the first 259 reach the phone.
  client.SendBrowseMobileFiles(LoopbackAddress(2), std::wstring(400, L'p'));
  std::vector<std::string> commands = WaitForCommands(peer, 1);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], "Request_Request_Browse_MobileFiles;" + Head() + std::string(259, 'p') + ";");
}

TEST_F(SelectClientTest, AnUnreachablePhoneGivesDebugLinesAndNoBox) {
  // No peer listens: the connection is refused.
  clSelectClient client;
  client.SendUnpair(LoopbackAddress(2));
  // With nothing listening, the failure is reported only through debug lines. The wait allows up
  // to twenty seconds for all four to appear.
  ASSERT_TRUE(WaitFor(20000, [] { return DebugLines().size() >= 4; }));
  std::vector<DEBUG_LINE> lines = DebugLines();
  ASSERT_EQ(lines.size(), 4u);
  for (const DEBUG_LINE& l : lines) EXPECT_FALSE(l.MessageBox) << l.Text;
  EXPECT_EQ(lines[0].Text.compare(0, 28, "New Connect IP = 127.0.0.2 :"), 0) << lines[0].Text;
  EXPECT_EQ(lines[1].Text, "Prepare to Connect new socket to 127.0.0.2");
  // 10061 is the Winsock code for a refused connection.
  EXPECT_EQ(lines[2].Text, "Client NewSocket Connect Error IP = 127.0.0.2 , Error = 10061");
  EXPECT_EQ(lines[3].Text, "AddNewConnectionToMultiHost failed");
}

}  // namespace
