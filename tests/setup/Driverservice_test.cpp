// The proxy driver's service: the routines over a fake Service Control
// Manager (a kernel driver never starts under Wine), and one service of a
// test name registered with Wine's and read back.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Setupfixture.h"
#include "setup/core/Driverserviceutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Uninstallroutine.h"

using namespace setup;

namespace {

// One registered service in the fake: the settings that CreateDriver stores, and the run state
// that Start and QueryStop change.
struct FAKE_SERVICE {
  std::wstring ImagePath, Group;
  DWORD StartType;
  DWORD State;
};

// Answers with the system's codes: 1073 registered, 1060 missing, 1056 running.
class FakeServiceControl : public clServiceControl {
 public:
  // Every call is recorded, refused ones too. A second create with the same name is refused and
  // leaves the stored settings as they were; a new service starts out stopped.
  DWORD CreateDriver(const std::wstring& name, const std::wstring& imagePath, const std::wstring& group,
                     DWORD startType) override {
    Calls.push_back(L"create " + name);
    if (Services.count(name)) return ERROR_SERVICE_EXISTS;
    Services[name] = FAKE_SERVICE{imagePath, group, startType, SERVICE_STOPPED};
    return 0;
  }
  // A missing name is refused with ERROR_SERVICE_DOES_NOT_EXIST and a running one with
  // ERROR_SERVICE_ALREADY_RUNNING. Otherwise the state becomes running and 0 is returned.
  DWORD Start(const std::wstring& name) override {
    Calls.push_back(L"start " + name);
    auto it = Services.find(name);
    if (it == Services.end()) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (it->second.State == SERVICE_RUNNING) return ERROR_SERVICE_ALREADY_RUNNING;
    it->second.State = SERVICE_RUNNING;
    return 0;
  }
  // Each call is one stop request. A missing service reports stopped with 0, so removing an absent
  // driver can go on to the delete.
  DWORD QueryStop(const std::wstring& name, DWORD* state) override {
    Calls.push_back(L"stop " + name);
    auto it = Services.find(name);
    if (it == Services.end()) {
      *state = SERVICE_STOPPED;
      return 0;
    }
    // A driver takes a few requests to stop.
    if (it->second.State != SERVICE_STOPPED && ++stopRequests_ >= StopsNeeded) it->second.State = SERVICE_STOPPED;
    *state = it->second.State == SERVICE_STOPPED ? SERVICE_STOPPED : SERVICE_STOP_PENDING;
    return 0;
  }
  // Succeeds whether or not the name exists.
  DWORD Delete(const std::wstring& name) override {
    Calls.push_back(L"delete " + name);
    Services.erase(name);
    return 0;
  }
  // This call is not recorded in Calls, so the call sequences checked below hold only create,
  // start, stop and delete.
  DWORD QueryImagePath(const std::wstring& name, std::wstring* imagePath) override {
    auto it = Services.find(name);
    if (it == Services.end()) return ERROR_SERVICE_DOES_NOT_EXIST;
    *imagePath = it->second.ImagePath;
    return 0;
  }
  std::map<std::wstring, FAKE_SERVICE> Services;
  std::vector<std::wstring> Calls;
  // Stop requests needed before a running service reports stopped. A test raises it to keep a
  // service pending.
  int StopsNeeded = 3;

 private:
  int stopRequests_ = 0;
};

class DriverService : public ::testing::Test {
 protected:
  // The routines under test reach the fake through SetServiceControlForTest; TearDown clears it
  // again before the next test.
  void SetUp() override { SetServiceControlForTest(&fake_); }
  void TearDown() override { SetServiceControlForTest(nullptr); }
  SetupWorld world_;
  FakeServiceControl fake_;
};

}  // namespace

TEST_F(DriverService, RegisteredByArchitecture) {
  const struct {
    WORD Processor;
    std::wstring Image;
  } cases[] = {{PROCESSOR_ARCHITECTURE_AMD64, world_.Sub(L"Windows\\SysWOW64\\drivers\\VEXOURPX.SYS")},
               {PROCESSOR_ARCHITECTURE_INTEL, world_.Sub(L"Windows\\System32\\drivers\\VEXOURPX.SYS")},
               {PROCESSOR_ARCHITECTURE_IA64, L""}};
  for (const auto& c : cases) {
    // Services are cleared for each case, because CreateDriver refuses a second registration of
    // the name. AMD64 runs with the second SetPlatform argument true and expects the SysWOW64
    // path, Intel expects System32, and IA64 still registers, but with an empty image path.
    fake_.Services.clear();
    world_.SetPlatform(c.Processor, c.Processor == PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(InstallDriverService(), 0u);
    ASSERT_EQ(fake_.Services.count(L"VEXOURPX"), 1u);
    const FAKE_SERVICE& s = fake_.Services[L"VEXOURPX"];
    EXPECT_EQ(s.ImagePath, c.Image) << c.Processor;
    EXPECT_EQ(s.Group, L"Base");
    EXPECT_EQ(s.StartType, static_cast<DWORD>(SERVICE_SYSTEM_START));
  }
}

TEST_F(DriverService, ARegisteredServiceKeepsItsSettings) {
  // The service is already registered and running, with a path of its own. Installing must refuse
  // it and leave that path, and starting must report it as running.
  fake_.Services[L"VEXOURPX"] =
      FAKE_SERVICE{L"C:\\older\\VEXOURPX.SYS", L"Base", SERVICE_SYSTEM_START, SERVICE_RUNNING};
  EXPECT_EQ(InstallDriverService(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));
  EXPECT_EQ(fake_.Services[L"VEXOURPX"].ImagePath, L"C:\\older\\VEXOURPX.SYS");
  EXPECT_EQ(StartProxyDriver(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
}

TEST_F(DriverService, StartOfAMissingService) {
  EXPECT_EQ(StartProxyDriver(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  ASSERT_EQ(InstallDriverService(), 0u);
  EXPECT_EQ(StartProxyDriver(), 0u);
}

TEST_F(DriverService, RemovalStopsThenDeletes) {
  fake_.Services[L"VEXOURPX"] = FAKE_SERVICE{L"x", L"Base", SERVICE_SYSTEM_START, SERVICE_RUNNING};
  EXPECT_EQ(RemoveProxyDriver(), 0u);
  EXPECT_TRUE(fake_.Services.empty());
  // Three stop requests because StopsNeeded is 3, then one delete. No create or start comes before
  // them.
  const std::vector<std::wstring> expected = {L"stop VEXOURPX", L"stop VEXOURPX", L"stop VEXOURPX", L"delete VEXOURPX"};
  EXPECT_EQ(fake_.Calls, expected);
}

TEST_F(DriverService, AServiceThatNeverStopsIsAskedAHundredTimes) {
  // 1000 keeps the service pending for the whole test. RemoveProxyDriver must stop asking after
  // exactly 100 requests and still delete; its return value is not checked here.
  fake_.StopsNeeded = 1000;
  fake_.Services[L"VEXOURPX"] = FAKE_SERVICE{L"x", L"Base", SERVICE_SYSTEM_START, SERVICE_RUNNING};
  RemoveProxyDriver();
  EXPECT_EQ(std::count(fake_.Calls.begin(), fake_.Calls.end(), L"stop VEXOURPX"), 100);
  EXPECT_EQ(fake_.Calls.back(), L"delete VEXOURPX");
}

// Wine's own Service Control Manager, with a service of the test's own name.
TEST(DriverServiceOnWine, RegisteredServiceReadsBack) {
  // The process id in the name keeps this service apart from one registered by another test
  // process.
  const std::wstring name = L"BBSetupTest" + std::to_wstring(GetCurrentProcessId());
  const std::wstring image = L"C:\\windows\\system32\\drivers\\" + name + L".sys";
  ASSERT_EQ(CreateDriverService(name, image, L"Base", SERVICE_SYSTEM_START), 0u);
  EXPECT_EQ(CreateDriverService(name, L"C:\\other.sys", L"Base", SERVICE_SYSTEM_START),
            static_cast<DWORD>(ERROR_SERVICE_EXISTS));
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_CONFIG);
  ASSERT_NE(service, nullptr);
  // The 8192 bytes must hold the fixed structure and its strings; QueryServiceConfigW fails if
  // needed exceeds the buffer size.
  BYTE buffer[8192];
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
  ASSERT_TRUE(QueryServiceConfigW(service, config, sizeof(buffer), &needed));
  EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_SYSTEM_START));
  EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  EXPECT_STREQ(config->lpLoadOrderGroup, L"Base");
  EXPECT_STREQ(config->lpDisplayName, name.c_str());
  EXPECT_NE(std::wstring(config->lpBinaryPathName).find(name + L".sys"), std::wstring::npos);
  // No dependencies means either a null pointer or an empty list.
  EXPECT_EQ(config->lpDependencies ? config->lpDependencies[0] : L'\0', L'\0');
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  std::wstring registered;
  EXPECT_EQ(QueryDriverImagePath(name, &registered), 0u);
  EXPECT_NE(registered.find(name + L".sys"), std::wstring::npos);
  // The driver file does not exist: it cannot start, and a stopped service stops at once.
  EXPECT_NE(StartDriverService(name), 0u);
  DWORD state = 0;
  EXPECT_EQ(QueryStopDriverService(name, &state), 0u);
  EXPECT_EQ(state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(DeleteDriverService(name), 0u);
  EXPECT_EQ(DeleteDriverService(name), 0u);  // gone: does not open, no failure
  // After deletion the routines answer differently: delete and the stop query report 0, while
  // start and the image-path query report ERROR_SERVICE_DOES_NOT_EXIST.
  EXPECT_EQ(StartDriverService(name), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(QueryStopDriverService(name, &state), 0u);
  EXPECT_EQ(QueryDriverImagePath(name, &registered), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The service goes first, then the file its image path names.
TEST_F(DriverService, RemovalDeletesTheRegisteredFile) {
  // Two files of the same name exist. Only the one under SysWOW64, named by the registered
  // \SystemRoot image path, may be removed. The System32 copy must stay, so the file to delete
  // comes from the registered path.
  const std::wstring file = world_.Sub(L"Windows\\SysWOW64\\drivers\\VEXOURPX.SYS");
  ASSERT_TRUE(WriteTestFile(file, std::string("driver")));
  ASSERT_TRUE(WriteTestFile(world_.Sub(L"Windows\\System32\\drivers\\VEXOURPX.SYS"), std::string("other build")));
  fake_.Services[L"VEXOURPX"] =
      FAKE_SERVICE{L"\\SystemRoot\\SysWOW64\\drivers\\VEXOURPX.SYS", L"Base", SERVICE_SYSTEM_START, SERVICE_RUNNING};
  RemoveDriverAndFile();
  EXPECT_TRUE(fake_.Services.empty());
  EXPECT_FALSE(PathExists(file));
  EXPECT_TRUE(PathExists(world_.Sub(L"Windows\\System32\\drivers\\VEXOURPX.SYS")));
}
