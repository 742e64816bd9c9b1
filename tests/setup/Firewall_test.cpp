// The firewall rule through recording fake COM objects: property values and
// their order, the rule without INetFwRule2, every failing step, the COM
// balance; and one smoke run against Wine's own firewall.
#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

#include "Firewallfake.h"
#include "setup/core/Firewallutil.h"

using namespace setup;

namespace {

// The texts AddFirewallRule receives in every fixture test. The name's trailing space is part of
// the expected Name entry.
const wchar_t kName[] = L"Backup Brelt ";
const wchar_t kGroup[] = L"VEXO Applications";
const wchar_t kDescription[] = L"To send or receive command through Backup Brelt ";
const wchar_t kPath[] = L"C:\\Program Files (x86)\\Backup Brelt\\Backup Brelt.exe";

class FirewallRule : public ::testing::Test {
 protected:
  void SetUp() override { UseFakeFirewall(&record_); }
  void TearDown() override {
    UseFakeFirewall(nullptr);
    // Every fake object counted by the record must have been released by the end of each test.
    EXPECT_EQ(record_.LiveObjects, 0) << "a COM object was not released";
  }
  bool Add() { return AddFirewallRule(kName, kGroup, kDescription, kPath); }
  FIREWALL_RECORD record_;
};

// Every call the fake records for a full run, in the order the routine must make them, with Add
// last. Enabled=-1 is VARIANT_TRUE as the fake prints it.
const std::vector<std::wstring> kAllCalls = {L"Name=Backup Brelt ",
                                             L"Grouping=VEXO Applications",
                                             std::wstring(L"Description=") + kDescription,
                                             L"Direction=1",
                                             L"Action=1",
                                             std::wstring(L"ApplicationName=") + kPath,
                                             L"Protocol=256",
                                             L"Profiles=7",
                                             L"Enabled=-1",
                                             L"EdgeTraversalOptions=2",
                                             L"Add"};

}  // namespace

TEST_F(FirewallRule, PropertiesInOrderThenAdded) {
  EXPECT_TRUE(Add());
  EXPECT_EQ(record_.Calls, kAllCalls);
  ASSERT_EQ(record_.Log.size(), 1u);
  EXPECT_EQ(record_.Log[0], L"Successfully added firewall rule !\n");
}

TEST_F(FirewallRule, WithoutRule2EdgeTraversalIsSet) {
  record_.HasRule2 = false;
  EXPECT_TRUE(Add());
  std::vector<std::wstring> expected = kAllCalls;
  // Index 9 is the edge-traversal step. Without INetFwRule2, the boolean EdgeTraversal of
  // INetFwRule is set at the same place instead.
  expected[9] = L"EdgeTraversal=-1";
  EXPECT_EQ(record_.Calls, expected);
}

// Nothing is deduplicated: a second call creates and adds a second rule.
TEST_F(FirewallRule, EveryInstallAddsAnotherRule) {
  EXPECT_TRUE(Add());
  EXPECT_TRUE(Add());
  EXPECT_EQ(record_.RulesCreated, 2);
  EXPECT_EQ(std::count(record_.Calls.begin(), record_.Calls.end(), L"Add"), 2);
}

TEST_F(FirewallRule, EachFailingPropertyStopsTheRule) {
  const struct {
    const wchar_t* Step;
    const wchar_t* Text;
  } cases[] = {
      {L"Name", L"Failed INetFwRule::put_Name failed with error: "},
      {L"Grouping", L"Failed INetFwRule::put_Grouping failed with error: "},
      {L"Description", L"Failed INetFwRule::put_Description failed with error: "},
      {L"Direction", L"Failed INetFwRule::put_Direction failed with error: "},
      {L"Action", L"Failed INetFwRule::put_Action failed with error: "},
      {L"ApplicationName", L"Failed INetFwRule::put_ApplicationName failed with error: "},
      {L"Protocol", L"Failed INetFwRule::put_Protocol failed with error: 0x "},
      {L"Profiles", L"Failed INetFwRule::put_Profiles failed with error: "},
      {L"Enabled", L"Failed INetFwRule::put_Enabled failed with error: "},
      {L"EdgeTraversalOptions", L"Failed INetFwRule::put_EdgeTraversalOptions failed with error: \n"},
      {L"Add", L"Failed to add firewall rule to the firewall rules collection : "},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    // record_ is assigned in place, so the pointer the fake holds stays valid while every list and
    // counter is reset.
    record_ = FIREWALL_RECORD();
    record_.FailAt = cases[i].Step;
    EXPECT_FALSE(Add()) << cases[i].Step;
    // Nothing after the failing step, and the rule is not added.
    EXPECT_EQ(record_.Calls.size(), i + 1) << cases[i].Step;
    // Add is recorded only when it is itself the failing step, the 11th case; the failing call is
    // recorded, and nothing comes after it.
    EXPECT_EQ(std::count(record_.Calls.begin(), record_.Calls.end(), L"Add"), i + 1 == 11 ? 1 : 0);
    // Exactly one log line per failure, with that step's own text.
    EXPECT_EQ(record_.Log, std::vector<std::wstring>{cases[i].Text}) << cases[i].Step;
    EXPECT_EQ(record_.LiveObjects, 0) << cases[i].Step;
  }
  record_ = FIREWALL_RECORD();
  // Without INetFwRule2, a failure of the fallback EdgeTraversal setter has its own message.
  record_.HasRule2 = false;
  record_.FailAt = L"EdgeTraversal";
  EXPECT_FALSE(Add());
  EXPECT_EQ(record_.Log, std::vector<std::wstring>{L"Failed INetFwRule::put_EdgeTraversal failed with error: "});
}

TEST_F(FirewallRule, MissingObjectsAreReportedAndNothingIsSet) {
  record_.PolicyFails = true;
  EXPECT_FALSE(Add());
  EXPECT_EQ(record_.Log, std::vector<std::wstring>{L"CoCreateInstance for INetFwPolicy2 failed: "});
  record_ = FIREWALL_RECORD();
  record_.RulesFail = true;
  EXPECT_FALSE(Add());
  EXPECT_EQ(record_.Log, std::vector<std::wstring>{L"Failed to retrieve firewall rules collection : "});
  // The rules collection is fetched before any rule object is made, so its failure leaves
  // RulesCreated at 0.
  EXPECT_EQ(record_.RulesCreated, 0);
  record_ = FIREWALL_RECORD();
  record_.RuleCreationFails = true;
  EXPECT_FALSE(Add());
  EXPECT_EQ(record_.Log, std::vector<std::wstring>{L"CoCreateInstance for INetFwRule failed: "});
  // When the rule object cannot be made, no property is set.
  EXPECT_TRUE(record_.Calls.empty());
}

TEST_F(FirewallRule, ComIsBalancedAndAnotherApartmentIsLeftAlone) {
  // A thread already in the multithreaded apartment stays there.
  std::thread worker([this] {
    // This thread makes two successful CoInitializeEx calls, so it calls CoUninitialize twice.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(Add());
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);  // still initialised, same mode
    CoUninitialize();
    CoUninitialize();
  });
  worker.join();
  // A thread without COM is left without it.
  std::thread plain([this] {
    EXPECT_TRUE(Add());
    // S_OK rather than S_FALSE shows that no COM initialisation remains from Add; this call is the
    // thread's first, and it is undone next.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // not left in a single-threaded apartment
    CoUninitialize();
  });
  plain.join();
}

TEST(FirewallRuleOnWine, TheRealPolicyMayRefuseButNeverBreaksTheInstall) {
  // Wine's firewall may not offer these objects; either way the call returns
  // and leaves the thread's COM state as it found it.
  std::thread installer([] {
    // This runs on a fresh thread with no fake installed by this test. The outcome is only
    // reported, never checked; the S_OK below shows COM is not left initialised on the thread.
    bool added = AddFirewallRule(kName, kGroup, kDescription, kPath);
    SUCCEED() << "Wine's firewall " << (added ? "took" : "refused") << " the rule";
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  });
  installer.join();
}
