/*
 * Shared support for the phone-link tests: a mutex-guarded list that the installed debug sink
 * appends to, a Winsock start and cleanup around the whole test run, a polling wait, the fake
 * address source and the recording host. PhoneLinkTest::SetUp installs the fake addresses, test
 * ports, debug sink and host before each test, and TearDown puts null or default values back
 * afterwards.
 */
#include "tests/phonelink/Phonetestenv.h"

namespace {

// Every access holds g_debug_lock; DebugLines returns a copy, so callers read it outside the lock.
std::mutex g_debug_lock;
std::vector<DEBUG_LINE> g_debug_lines;

void RecordDebugLine(bool messageBox, const std::string& text) {
  std::lock_guard<std::mutex> hold(g_debug_lock);
  g_debug_lines.push_back({messageBox, text});
}

class WinsockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// Registered during static initialisation, so gtest calls WSAStartup before the first test and
// WSACleanup after the last; gtest owns the environment object.
const ::testing::Environment* const kWinsock = ::testing::AddGlobalTestEnvironment(new WinsockEnvironment);

}  // namespace

bool WaitFor(DWORD ms, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; on timeout
    // done() is asked once more, so a condition met during the last sleep still counts.
    if (GetTickCount() - start > ms) return done();
    Sleep(5);
  }
  return true;
}

std::vector<DEBUG_LINE> DebugLines() {
  std::lock_guard<std::mutex> hold(g_debug_lock);
  return g_debug_lines;
}

void ClearDebugLines() {
  std::lock_guard<std::mutex> hold(g_debug_lock);
  g_debug_lines.clear();
}

bool clFakeAddressSource::ResolveHostAddresses(const std::string&, std::vector<ULONG>* addresses) {
  if (!Resolves) return false;
  *addresses = Addresses;
  return true;
}

bool clFakeAddressSource::ListAdapters(std::vector<LAN_ADAPTER_ADDRESS>* adapters) {
  if (!Lists) return false;
  *adapters = Adapters;
  return true;
}

void clRecordingHost::StartMobileChargingPoll(const std::string& chargeText, const std::string& phoneId) {
  std::lock_guard<std::mutex> hold(Lock);
  ChargePolls.push_back(chargeText + "|" + phoneId);
}

// Four consecutive ports from TestPortBase, in the order discovery, peer discovery, server and
// phone: a base of 40000 gives 40000 to 40003.
PHONE_LINK_PORTS PhoneLinkTest::TestPorts() {
  const USHORT base = TestPortBase();
  PHONE_LINK_PORTS ports;
  ports.DiscoveryPort = base;
  ports.PeerDiscoveryPort = static_cast<USHORT>(base + 1);
  ports.ServerPort = static_cast<USHORT>(base + 2);
  ports.PhonePort = static_cast<USHORT>(base + 3);
  return ports;
}

SIM_PHONE_PORTS PhoneLinkTest::PeerPorts() const { return PeerPortsFor(TestPorts()); }

void PhoneLinkTest::SetUp() {
  addresses_.Addresses = {LoopbackAddress(3)};
  // The block 127.0.0.2 to 127.0.0.3: the sweep sends one datagram, to the
  // peer's 127.0.0.2.
  addresses_.Adapters = {{"127.0.0.3", "255.255.255.254", 6}};
  SetLocalAddressSource(&addresses_);
  SetPhoneLinkPorts(TestPorts());
  SetPhoneDebugSink(RecordDebugLine);
  SetPhoneLinkHost(&host_);
  ClearDebugLines();
}

void PhoneLinkTest::TearDown() {
  // Undone in the reverse of SetUp's order, host first, so no phone-link code can reach the test's
  // host while the rest is taken down.
  SetPhoneLinkHost(nullptr);
  SetPhoneDebugSink(nullptr);
  SetPhoneLinkPorts(PHONE_LINK_PORTS());
  SetLocalAddressSource(nullptr);
}
