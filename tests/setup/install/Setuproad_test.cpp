// The whole road with the real writers and removers: the installer's window
// installs into a fresh world (folders, registry root, a service under a test
// name) and starts the application from its done page; the uninstall closes
// it and leaves the world as before apart from the data folder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Firewallfake.h"
#include "Setupfixture.h"
#include "foundation/Handleowner.h"
#include "foundation/Winfolderutil.h"
#include "setup/core/Driverserviceutil.h"
#include "setup/core/Installroutine.h"
#include "setup/core/Installwizardutil.h"
#include "setup/core/Runningapputil.h"
#include "setup/core/Setupmsgwin.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupregutil.h"
#include "setup/core/Uninstallroutine.h"
#include "setup/install/Mainwin.h"
#include "tests/support/Formtestutil.h"

using namespace setup;

namespace {

// The system's Service Control Manager under a name of this test, so that a
// product service of the machine is never touched. A kernel driver is never
// started: Start only counts and answers as a driver that did not load.
class TestNamedServiceControl : public clServiceControl {
 public:
  TestNamedServiceControl() : name_(L"BBRoadTest" + std::to_wstring(GetCurrentProcessId())) {}
  const std::wstring& Name() const { return name_; }
  int Starts() const { return starts_; }
  DWORD CreateDriver(const std::wstring& serviceName, const std::wstring& imagePath, const std::wstring& loadOrderGroup,
                     DWORD startType) override {
    return System().CreateDriver(Mapped(serviceName), imagePath, loadOrderGroup, startType);
  }
  DWORD Start(const std::wstring&) override {
    ++starts_;
    return ERROR_FILE_NOT_FOUND;
  }
  DWORD QueryStop(const std::wstring& serviceName, DWORD* state) override {
    return System().QueryStop(Mapped(serviceName), state);
  }
  DWORD Delete(const std::wstring& serviceName) override { return System().Delete(Mapped(serviceName)); }
  DWORD QueryImagePath(const std::wstring& serviceName, std::wstring* imagePath) override {
    return System().QueryImagePath(Mapped(serviceName), imagePath);
  }

 private:
  static clServiceControl& System() { return GetSystemServiceControl(); }
  std::wstring Mapped(const std::wstring& serviceName) const {
    return serviceName == kDriverServiceName ? name_ : L"BBRoadTestUnexpected_" + serviceName;
  }
  std::wstring name_;
  int starts_ = 0;
};

// Every file and folder below a folder ("name\" for folders), each file with
// its size.
void ListTree(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, ULONGLONG>* out) {
  WIN32_FIND_DATAW data;
  clFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (!find.Valid()) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*out)[rel + L"\\"] = 0;
      ListTree(folder + L"\\" + name, rel, out);
    } else {
      (*out)[rel] = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  } while (FindNextFileW(find.Get(), &data));
}

// Every key ("path\") and value ("path\name" with its type and bytes) below a key.
void ListKeys(HKEY key, const std::wstring& relative, std::map<std::wstring, std::wstring>* out) {
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = 256;
    DWORD type = 0;
    BYTE data[2048];
    DWORD dataSize = sizeof(data);
    if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    std::wstring bytes(reinterpret_cast<wchar_t*>(data), dataSize / sizeof(wchar_t));
    (*out)[relative + L"\\" + name] = std::to_wstring(type) + L":" + bytes;
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = 256;
    if (RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::wstring rel = relative + L"\\" + name;
    (*out)[rel + L"\\"] = std::wstring();
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    clRegKey owner(sub);
    ListKeys(sub, rel, out);
  }
}

struct WORLD_STATE {
  std::map<std::wstring, ULONGLONG> Files;
  std::map<std::wstring, std::wstring> Keys;
  DWORD ServiceQuery = 0;  // the image path query's result
  std::wstring ImagePath;
};

HWND FindApplication() { return FindWindowA("TApplication", "Backup Brelt "); }

class SetupRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the links, as the installer's own start does
    // Keys every Windows has: the road must leave them in place.
    HKEY parent = nullptr;
    ASSERT_EQ(RegCreateKeyExW(world_.Machine(), kUninstallParentKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(parent);
    UseFakeFirewall(&firewall_);
    SetServiceControlForTest(&services_);
    // A service left by a test run that crashed goes before the road starts.
    GetSystemServiceControl().Delete(services_.Name());
  }
  void TearDown() override {
    // The stand-in application of a road that stopped half-way is not left running.
    if (FindApplication()) CloseRunningApplication();
    if (form_) form_->Free();
    GetSystemServiceControl().Delete(services_.Name());
    SetServiceControlForTest(nullptr);
    UseFakeFirewall(nullptr);
    CoUninitialize();
    Application->ResetForTests();
  }
  WORLD_STATE State() {
    WORLD_STATE s;
    ListTree(world_.Root(), std::wstring(), &s.Files);
    ListKeys(world_.Machine(), std::wstring(), &s.Keys);
    s.ServiceQuery = GetSystemServiceControl().QueryImagePath(services_.Name(), &s.ImagePath);
    return s;
  }
  // The state without the data folder's entries.
  std::map<std::wstring, ULONGLONG> FilesOutsideData(const WORLD_STATE& s) {
    std::wstring data = world_.Sub(L"AppData\\Backup_Brelt");
    EXPECT_TRUE(EqualPathNoCase(GetDataFolder(false), data)) << GetDataFolder(false);
    const std::wstring prefix = L"AppData\\Backup_Brelt\\";
    std::map<std::wstring, ULONGLONG> kept;
    for (const auto& f : s.Files) {
      if (f.first.compare(0, prefix.size(), prefix) != 0) kept.insert(f);
    }
    return kept;
  }
  SetupWorld world_;
  TMainForm* form_ = nullptr;
  FIREWALL_RECORD firewall_;
  TestNamedServiceControl services_;
};

bool Has(const WORLD_STATE& s, const std::wstring& relative) { return s.Files.count(relative) != 0; }

}  // namespace

TEST_F(SetupRoad, InstallThenUninstallLeavesTheWorldAsBeforeApartFromTheDataFolder) {
  const WORLD_STATE before = State();
  ASSERT_EQ(before.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  const std::wstring destination = setup::GetInstallFolder(false);
  // The 32-bit release on a 64-bit Windows, as the world answers by default.
  ASSERT_TRUE(EqualPathNoCase(destination, world_.Sub(L"Program Files (x86)\\Backup Brelt"))) << destination;

  // The user's road through the wizard; any message box is a failure, pressed away.
  std::vector<std::wstring> boxes;
  TTimer boxWatch(nullptr);
  boxWatch.SetInterval(30);
  boxWatch.OnTimer = [&](TObject*) {
    TSetupMsgForm* box = GetActiveSetupMsgForm();
    if (!box || !box->Showing()) return;
    boxes.push_back(box->Msg_Lab->Caption());
    box->RB_Btn_Lab->Click();
  };
  boxWatch.SetEnabled(true);
  form_ = new TMainForm(nullptr);
  TMainForm* form = form_;
  ASSERT_EQ(form->SavePath_Edit->Text(), destination);
  form->Lic_Check_Img->Click();
  form->NextBtn_Lab->Click();
  EXPECT_EQ(form->Wizard_State, WIZARD_DONE);
  EXPECT_EQ(form->Progress_Percent_Lab->Caption(), L"100 %");
  ASSERT_EQ(boxes, std::vector<std::wstring>());

  const WORLD_STATE installed = State();
  std::wstring listing;
  for (const auto& f : installed.Files) listing += f.first + L"\n";
  SCOPED_TRACE(testing::Message() << listing);
  // Files: the programs, the driver build in a drivers folder, the links.
  EXPECT_GT(installed.Files.at(L"Program Files (x86)\\Backup Brelt\\Backup Brelt.exe"), 0u);
  EXPECT_GT(installed.Files.at(L"Program Files (x86)\\Backup Brelt\\Uninstall.exe"), 0u);
  EXPECT_TRUE(Has(installed, L"Windows\\SysWOW64\\drivers\\VEXOURPX.SYS") ||
              Has(installed, L"Windows\\System32\\drivers\\VEXOURPX.SYS"));
  EXPECT_TRUE(Has(installed, L"Common\\Desktop\\Backup Brelt.lnk"));
  EXPECT_TRUE(Has(installed, L"Common\\Startup\\Backup Brelt.lnk"));
  EXPECT_TRUE(Has(installed, L"Common\\Programs\\Backup Brelt\\Backup Brelt.lnk"));
  // Registry: the uninstall entry, the driver usage under the maker's key.
  EXPECT_TRUE(RegKeyExists(world_.Machine(), kUninstallEntryKey));
  EXPECT_TRUE(RegKeyExists(world_.Machine(), kDriverUsedKey));
  // The service, registered with the driver file it names; never started for real.
  ASSERT_EQ(installed.ServiceQuery, 0u);
  std::wstring driverFile = DriverFileOfImagePath(installed.ImagePath);
  EXPECT_NE(GetFileAttributesW(driverFile.c_str()), INVALID_FILE_ATTRIBUTES) << installed.ImagePath;
  EXPECT_GE(services_.Starts(), 2);
  EXPECT_EQ(driverFile.find(world_.Root()), 0u) << installed.ImagePath;

  // Close on the done page starts the installed application.
  ASSERT_EQ(FindApplication(), nullptr);
  form->QuitBtn_Lab->Click();
  PumpUntil(60000, [] { return FindApplication() != nullptr; });
  HWND app = FindApplication();
  ASSERT_NE(app, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(app, &pid);
  clKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  ASSERT_TRUE(process.Valid());
  wchar_t image[MAX_PATH] = {};
  DWORD imageSize = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(process.Get(), 0, image, &imageSize));
  EXPECT_TRUE(EqualPathNoCase(image, destination + L"\\Backup Brelt.exe")) << image;
  form_->Free();
  form_ = nullptr;
  // The uninstall's own closing ends it; its file is free once the process is gone.
  CloseRunningApplication();
  ASSERT_EQ(FindApplication(), nullptr);
  ASSERT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);

  std::vector<int> removed;
  ASSERT_TRUE(RunUninstallSteps(GetSystemUninstallRemovers(), [&](int percent) { removed.push_back(percent); }));
  EXPECT_EQ(removed.back(), 100);

  const WORLD_STATE after = State();
  EXPECT_EQ(FilesOutsideData(after), FilesOutsideData(before));
  EXPECT_EQ(after.Keys, before.Keys);
  EXPECT_EQ(after.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(GetFileAttributesW(driverFile.c_str()), INVALID_FILE_ATTRIBUTES);
}
