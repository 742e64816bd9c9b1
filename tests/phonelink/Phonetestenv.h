// Shared fixture of the phone-link tests: Winsock, this process's ports, a
// local address table that puts the PC at 127.0.0.3/31, a recording debug
// sink and a recording main-window side.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "phonelink/Phonelinkenv.h"
#include "tests/support/Simphonepeer.h"

// Waits (polling) until done() holds or ms have passed; the result of done().
bool WaitFor(DWORD ms, const std::function<bool()>& done);

struct DEBUG_LINE {
  bool MessageBox;
  std::string Text;
};
std::vector<DEBUG_LINE> DebugLines();
void ClearDebugLines();

class clFakeAddressSource : public clLocalAddressSource {
 public:
  std::vector<ULONG> Addresses;
  std::vector<LAN_ADAPTER_ADDRESS> Adapters;
  bool Resolves = true;
  bool Lists = true;
  bool ResolveHostAddresses(const std::string&, std::vector<ULONG>* addresses) override;
  bool ListAdapters(std::vector<LAN_ADAPTER_ADDRESS>* adapters) override;
};

class clRecordingHost : public clPhoneLinkHost {
 public:
  std::atomic<int> FoundListChanges{0};
  std::atomic<int> PairAccepted{0};
  std::atomic<int> PairDeclined{0};
  std::atomic<bool> StartOnCharge{false};
  std::atomic<int> TransferState{0};
  std::mutex Lock;
  std::vector<std::string> ChargePolls;
  void StartLanSearchedMobileUpdateUITimer() override { ++FoundListChanges; }
  std::atomic<ULONG> LastPairAnswerAddress{0};
  void StartLanSearchMobileTimer(ULONG peerAddress) override {
    LastPairAnswerAddress = peerAddress;
    ++PairAccepted;
  }
  void StartLanCancelPairMobileTimer(ULONG peerAddress) override {
    LastPairAnswerAddress = peerAddress;
    ++PairDeclined;
  }
  bool IsStartOnChargeSet() override { return StartOnCharge; }
  void StartMobileChargingPoll(const std::string& chargeText, const std::string& phoneId) override;
  void SetMobileTransferState(int32_t state) override { TransferState = state; }
};

// Installs all of the above for one test and a simulated phone on this
// process's ports; everything is put back at the end.
class PhoneLinkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static PHONE_LINK_PORTS TestPorts();
  SIM_PHONE_PORTS PeerPorts() const;

  clFakeAddressSource addresses_;
  clRecordingHost host_;
};
