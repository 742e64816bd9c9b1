// Discovery: the blocks a sweep covers, the found-host list (add, update by
// address or by name and id, aging), and the receiver and sweep against the
// simulated phone over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <memory>

#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Phonesocketutil.h"
#include "tests/phonelink/Phonetestenv.h"

namespace {

ULONG Dotted(const char* text) { return inet_addr(text); }

int LastOctet(ULONG address) { return reinterpret_cast<const BYTE*>(&address)[3]; }

class FindHostTest : public PhoneLinkTest {
 protected:
  // The host records, copied under the lock.
  std::vector<REMOTEHOSTINFO> Snapshot(clFindHostInLAN& f) {
    clHostListLock hold(&f);
    std::vector<REMOTEHOSTINFO> copy;
    for (const auto& h : f.Hosts()) copy.push_back(*h);
    return copy;
  }
};

TEST_F(FindHostTest, ProductionPortsAreTheProtocolsOwn) {
  const PHONE_LINK_PORTS production;
  EXPECT_EQ(production.DiscoveryPort, 8928);
  EXPECT_EQ(production.PeerDiscoveryPort, 8928);
  EXPECT_EQ(production.ServerPort, 8924);
  EXPECT_EQ(production.PhonePort, 8924);
}

TEST_F(FindHostTest, SubnetBlocksUseTheMasksLastOctet) {
  struct {
    const char* address;
    const char* mask;
    int count;
    int first;
    int last;
  } cases[] = {
      {"192.168.1.17", "255.255.255.0", 255, 0, 254}, {"192.168.1.70", "255.255.255.192", 63, 64, 126},
      {"192.168.1.9", "255.255.255.254", 1, 8, 8},    {"192.168.1.9", "255.255.255.255", 0, 0, 0},
      {"10.1.2.3", "255.255.0.0", 255, 0, 254},
  };
  for (const auto& c : cases) {
    addresses_.Adapters = {{c.address, c.mask, 6}};
    clFindHostInLAN f;
    f.LoadAdapterTable();
    ULONG list[SUBNET_RANGE_MAX];
    const int n = f.GetSubnetHostRange(Dotted(c.address), list);
    ASSERT_EQ(n, c.count) << c.address << " " << c.mask;
    if (n == 0) continue;
    EXPECT_EQ(LastOctet(list[0]), c.first) << c.mask;
    EXPECT_EQ(LastOctet(list[n - 1]), c.last) << c.mask;
    for (int i = 0; i < n; ++i) {
      // The first three octets stay; the octets rise by one.
      EXPECT_EQ(list[i] & 0x00FFFFFF, Dotted(c.address) & 0x00FFFFFF);
      EXPECT_EQ(LastOctet(list[i]), c.first + i);
    }
  }
}

TEST_F(FindHostTest, AnAddressNoAdapterReportsHasNoBlock) {
  addresses_.Adapters = {{"192.168.1.5", "255.255.255.0", 6}, {"192.168.2.5", "255.255.255.0", 24}};
  clFindHostInLAN f;
  f.LoadAdapterTable();
  ULONG list[SUBNET_RANGE_MAX];
  EXPECT_EQ(f.GetSubnetHostRange(Dotted("192.168.3.5"), list), 0);
  // Adapters other than Ethernet and IEEE 802.11 are not in the table.
  EXPECT_EQ(f.GetSubnetHostRange(Dotted("192.168.2.5"), list), 0);
}

TEST_F(FindHostTest, AWiredAddressComesFirst) {
  addresses_.Addresses = {Dotted("192.168.1.5"), Dotted("10.0.0.7")};
  addresses_.Adapters = {{"192.168.1.5", "255.255.255.0", 71}, {"10.0.0.7", "255.255.255.0", 6}};
  clFindHostInLAN f;
  f.CollectLocalAddresses("pc");
  EXPECT_EQ(f.GetFirstLocalAddress(), Dotted("10.0.0.7"));
  EXPECT_TRUE(f.IsOwnAddress(Dotted("192.168.1.5")));
  EXPECT_FALSE(f.IsOwnAddress(Dotted("192.168.1.6")));
  // Collecting again adds nothing twice; a failed lookup keeps the table.
  addresses_.Resolves = false;
  f.CollectLocalAddresses("pc");
  EXPECT_EQ(f.GetFirstLocalAddress(), Dotted("10.0.0.7"));
}

TEST_F(FindHostTest, HostListAddsAndUpdatesByAddressOrByNameAndId) {
  clFindHostInLAN f;
  f.AddOrUpdateHost("PhoneA", "Android", "id-a", 0, Dotted("10.0.0.2"), 100, 50, "t", "f");
  f.AddOrUpdateHost("PhoneB", "Android", "id-b", 1, Dotted("10.0.0.3"), 200, 60, "t2", "f2");
  // Same name and id from a new address: the record moves.
  f.AddOrUpdateHost("PhoneA", "Android", "id-a", 1, Dotted("10.0.0.9"), 101, 51, "t3", "f3");
  std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].Address, Dotted("10.0.0.9"));
  EXPECT_EQ(hosts[0].Paired, 1);
  EXPECT_EQ(hosts[0].TotalBytes, 101);
  EXPECT_STREQ(hosts[0].TotalText, "t3");
  // A new phone on an address a record holds takes that record over.
  f.AddOrUpdateHost("PhoneC", "Android", "id-c", 0, Dotted("10.0.0.3"), 5, 4, "a", "b");
  hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_STREQ(hosts[1].HostName, "PhoneC");
  EXPECT_STREQ(hosts[1].Id, "id-c");
  EXPECT_EQ(hosts[1].Paired, 0);
  // Removal by address; an unknown address removes nothing.
  f.RemoveHost(Dotted("10.0.0.77"));
  EXPECT_EQ(Snapshot(f).size(), 2u);
  f.RemoveHost(Dotted("10.0.0.9"));
  hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_STREQ(hosts[0].HostName, "PhoneC");
  f.ClearHosts();
  EXPECT_TRUE(Snapshot(f).empty());
}

// Anyone on the network can answer: however many answers come, the list
// keeps the latest ones, and the phones this PC paired stay in it.
TEST_F(FindHostTest, SpoofedAnswersLeaveABoundedListThatKeepsThePairedPhones) {
  clFindHostInLAN f;
  f.SetPairedIds({"mine"});
  const std::string mine = "Vexo_BackupBrelt2_Reply_PassPrecursor;Mine;Android;mine;Yes;8;4;8 B;4 B;";
  f.HandleDatagram(mine.data(), mine.size(), Dotted("192.168.1.5"));
  // A claim of being paired that this PC never made does not keep a record.
  const std::string claim = "Vexo_BackupBrelt2_Reply_PassPrecursor;Claim;Android;claim;Yes;1;1;1 B;1 B;";
  f.HandleDatagram(claim.data(), claim.size(), Dotted("192.168.1.6"));
  const int spoofed = 5000;
  for (int i = 0; i < spoofed; ++i) {
    const std::string answer = "Vexo_BackupBrelt2_Reply_PassPrecursor;Spoof " + std::to_string(i) + ";Android;s-" +
                               std::to_string(i) + ";No;1;1;1 B;1 B;";
    f.HandleDatagram(answer.data(), answer.size(), htonl(0x0A000000u + static_cast<ULONG>(i)));
  }
  std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), FOUND_HOSTS_MAX);
  std::set<std::string> names;
  for (const REMOTEHOSTINFO& h : hosts) names.insert(h.HostName);
  EXPECT_EQ(names.count("Mine"), 1u);
  EXPECT_EQ(names.count("Claim"), 0u);
  // The latest answers, the oldest gone.
  EXPECT_EQ(names.count("Spoof " + std::to_string(spoofed - 1)), 1u);
  EXPECT_EQ(names.count("Spoof " + std::to_string(spoofed - 63)), 1u);
  EXPECT_EQ(names.count("Spoof " + std::to_string(spoofed - 64)), 0u);
  EXPECT_TRUE(f.HoldsHostAt("mine", Dotted("192.168.1.5")));
  // The paired phone's next answer updates its one record in place.
  f.HandleDatagram(mine.data(), mine.size(), Dotted("192.168.1.5"));
  hosts = Snapshot(f);
  EXPECT_EQ(hosts.size(), FOUND_HOSTS_MAX);
  EXPECT_EQ(std::count_if(hosts.begin(), hosts.end(),
                          [](const REMOTEHOSTINFO& h) { return h.HostName == std::string("Mine"); }),
            1);
  // A list of phones that all claim a paired id still has its bound.
  for (int i = 0; i < 100; ++i) {
    const std::string answer =
        "Vexo_BackupBrelt2_Reply_PassPrecursor;Twin " + std::to_string(i) + ";Android;mine;Yes;1;1;1 B;1 B;";
    f.HandleDatagram(answer.data(), answer.size(), htonl(0x0B000000u + static_cast<ULONG>(i)));
  }
  EXPECT_EQ(Snapshot(f).size(), FOUND_HOSTS_MAX);
}

TEST_F(FindHostTest, LongTextsAreCutToTheirFields) {
  clFindHostInLAN f;
  const std::string longName(400, 'n');
  f.AddOrUpdateHost(longName, "Android", "id", 0, Dotted("10.0.0.2"), 0, 0, std::string(300, 't'), "");
  // The same long name again matches the stored (cut) record.
  f.AddOrUpdateHost(longName, "Android", "id", 1, Dotted("10.0.0.4"), 0, 0, "", "");
  std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(strlen(hosts[0].HostName), REMOTE_HOST_TEXT_SIZE - 1);
  EXPECT_EQ(hosts[0].Address, Dotted("10.0.0.4"));
}

TEST_F(FindHostTest, AgingRemovesOneHostPerTickAfterElevenMisses) {
  clFindHostInLAN f;
  f.AddOrUpdateHost("A", "Android", "a", 0, Dotted("10.0.0.2"), 0, 0, "", "");
  f.AddOrUpdateHost("B", "Android", "b", 0, Dotted("10.0.0.3"), 0, 0, "", "");
  for (int tick = 1; tick <= 10; ++tick) f.AgeHosts();
  EXPECT_EQ(Snapshot(f).size(), 2u);
  // Eleventh tick: A goes and B is not counted in that tick.
  f.AgeHosts();
  std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_STREQ(hosts[0].HostName, "B");
  EXPECT_EQ(hosts[0].MissCount, 10u);
  // An answer starts B's count again.
  f.AddOrUpdateHost("B", "Android", "b", 0, Dotted("10.0.0.3"), 0, 0, "", "");
  for (int tick = 1; tick <= 10; ++tick) f.AgeHosts();
  EXPECT_EQ(Snapshot(f).size(), 1u);
  f.AgeHosts();
  EXPECT_TRUE(Snapshot(f).empty());
}

TEST_F(FindHostTest, ReceiverStoresAndroidAnswersOnly) {
  clFindHostInLAN f;
  f.StartReceiver();
  ASSERT_TRUE(f.IsReceiving());
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  // A PC's answer and a garbled one are dropped; the phone's is stored.
  peer.SendDatagramToPc("Vexo_BackupBrelt2_Reply_PassPrecursor;OtherPC;Windows;{X};No;1;1;a;b;");
  peer.SendDatagramToPc("Vexo_BackupBrelt2_Reply_PassPrecursor;Odd;android;x;");
  SIM_PHONE_PROFILE p;
  p.PairedWord = "Yes";
  p.TotalBytes = "not a number";
  p.FreeText = "whatever";
  peer.SetProfile(p);
  peer.SendDatagramToPc(peer.BuildAnswer());
  ASSERT_TRUE(WaitFor(10000, [&] { return !Snapshot(f).empty(); }));
  std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_STREQ(hosts[0].HostName, "Pixel 7");
  EXPECT_STREQ(hosts[0].SystemWord, "Android");
  EXPECT_STREQ(hosts[0].Id, "a1b2c3d4");
  EXPECT_EQ(hosts[0].Paired, 1);
  EXPECT_EQ(hosts[0].TotalBytes, 0);
  EXPECT_EQ(hosts[0].FreeBytes, 16000000000LL);
  EXPECT_STREQ(hosts[0].FreeText, "whatever");
  EXPECT_EQ(hosts[0].Address, LoopbackAddress(1));
  EXPECT_EQ(host_.FoundListChanges.load(), 1);
}

TEST_F(FindHostTest, PairedOnlyForExactlyYes) {
  clFindHostInLAN f;
  f.StartReceiver();
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  for (const char* word : {"yes", "YES", "", "Yes"}) {
    SIM_PHONE_PROFILE p;
    p.PairedWord = word;
    peer.SetProfile(p);
    const int before = host_.FoundListChanges.load();
    peer.SendDatagramToPc(peer.BuildAnswer());
    ASSERT_TRUE(WaitFor(10000, [&] { return host_.FoundListChanges.load() > before; }));
    std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].Paired, std::string(word) == "Yes" ? 1 : 0) << "'" << word << "'";
  }
}

TEST_F(FindHostTest, DatagramsFromOwnAddressesAreDropped) {
  clFindHostInLAN f;
  f.CollectLocalAddresses("pc");
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  const std::string answer = peer.BuildAnswer();
  f.HandleDatagram(answer.data(), answer.size(), LoopbackAddress(3));
  EXPECT_TRUE(Snapshot(f).empty());
  // The PC's own search is not answered; another host's is (the answer goes
  // to the asking address, 127.0.0.1, where the peer listens too).
  const std::string search = "Vexo_BackupBrelt2_BroadcastPrecursor;pc;Windows;{ID};";
  f.HandleDatagram(search.data(), search.size(), LoopbackAddress(3));
  f.HandleDatagram(search.data(), search.size(), LoopbackAddress(1));
  ASSERT_TRUE(WaitFor(10000, [&] { return !peer.OtherDatagrams().empty(); }));
  f.HandleDatagram(answer.data(), answer.size(), LoopbackAddress(1));
  EXPECT_EQ(Snapshot(f).size(), 1u);
  // Both answers to searches that reached the peer are the one answer sent.
  EXPECT_EQ(peer.OtherDatagrams().size(), 1u);
}

TEST_F(FindHostTest, MissingAnswerFieldsReadEmptyAndZero) {
  clFindHostInLAN f;
  const std::string partial = "Vexo_BackupBrelt2_Reply_PassPrecursor;Short;Android;sid;";
  f.HandleDatagram(partial.data(), partial.size(), LoopbackAddress(9));
  std::vector<REMOTEHOSTINFO> hosts = Snapshot(f);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_STREQ(hosts[0].Id, "sid");
  EXPECT_EQ(hosts[0].Paired, 0);
  EXPECT_EQ(hosts[0].TotalBytes, 0);
  EXPECT_STREQ(hosts[0].TotalText, "");
  EXPECT_STREQ(hosts[0].FreeText, "");
}

TEST_F(FindHostTest, ReceiverAnswersSearchesAndSurvivesAnEmptyDatagram) {
  clFindHostInLAN f;
  f.StartReceiver();
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  ASSERT_TRUE(peer.SendDatagramToPc(""));
  peer.SendDatagramToPc("Vexo_BackupBrelt2_BroadcastPrecursor;phone;Android;pid;");
  ASSERT_TRUE(WaitFor(10000, [&] { return !peer.OtherDatagrams().empty(); }));
  const std::string answer = peer.OtherDatagrams()[0];
  const std::string prefix = "Vexo_BackupBrelt2_Reply_PassPrecursor;" + GetLocalHostName() + ";Windows;";
  ASSERT_EQ(answer.compare(0, prefix.size(), prefix), 0) << answer;
  // id, "No", two numbers and two "%.2f GB" texts follow.
  std::vector<std::string> fields;
  size_t pos = prefix.size();
  while (pos < answer.size()) {
    size_t end = answer.find(';', pos);
    ASSERT_NE(end, std::string::npos);
    fields.push_back(answer.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0], GetComputerIdAnsi());
  EXPECT_EQ(fields[1], "No");
  EXPECT_NE(fields[4].find(" GB"), std::string::npos);
  // The phone's answer after the empty datagram is still taken.
  peer.SendDatagramToPc(peer.BuildAnswer());
  EXPECT_TRUE(WaitFor(10000, [&] { return !Snapshot(f).empty(); }));
}

TEST_F(FindHostTest, SweepReachesThePhoneAndItsAnswerIsStored) {
  clFindHostInLAN listener, searcher;
  listener.StartReceiver();
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  searcher.StartSweep();
  ASSERT_TRUE(WaitFor(20000, [&] { return !Snapshot(listener).empty(); }));
  const std::vector<std::string> searches = peer.Searches();
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0],
            "Vexo_BackupBrelt2_BroadcastPrecursor;" + GetLocalHostName() + ";Windows;" + GetComputerIdAnsi() + ";");
  EXPECT_TRUE(WaitFor(20000, [&] { return !searcher.IsSweeping(); }));
}

TEST_F(FindHostTest, ASweepWithoutAdaptersSendsNothing) {
  addresses_.Lists = true;
  addresses_.Adapters.clear();
  clFindHostInLAN searcher;
  clSimPhonePeer peer(PeerPorts());
  ASSERT_TRUE(peer.Start());
  searcher.StartSweep();
  ASSERT_TRUE(WaitFor(20000, [&] { return !searcher.IsSweeping(); }));
  EXPECT_TRUE(peer.Searches().empty());
}

}  // namespace
