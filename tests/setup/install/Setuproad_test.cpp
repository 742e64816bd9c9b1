// The whole road with the real writers and removers: the installer's window
// installs into a fresh world (folders, registry root, a service under a test
// name) and starts the application from its done page; the installed
// uninstaller, started as the system's program list starts it, is clicked
// through its own window in its own process: it closes the application,
// removes the product, and its batch file removes what is left once it has
// ended. The world is as before apart from the data folder. The road is
// walked with the usual program files folder and with one whose name the
// ANSI code page cannot hold; and a failed install takes back what it wrote.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Firewallfake.h"
#include "Roadservicecontrol.h"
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
#include "tests/support/Tempfolder.h"

using namespace setup;

namespace {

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

// A left click at a client point of another process's window, as the mouse
// gives it; returns once that window has handled the release (and so the
// click's whole work).
bool ClickAt(HWND window, int x, int y) {
  const LPARAM at = MAKELPARAM(x, y);
  const struct {
    UINT Message;
    WPARAM Keys;
  } steps[] = {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}};
  for (const auto& step : steps) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, step.Message, step.Keys, at, SMTO_NORMAL, 120000, &result)) return false;
  }
  return true;
}

// Starts the uninstaller as the uninstall entry names it, joined to the world.
bool StartUninstaller(const std::wstring& program, const SetupWorld& world, const std::wstring& service,
                      const std::wstring& programFiles, PROCESS_INFORMATION* pi) {
  SetEnvironmentVariableW(L"BB_ROAD_WORLD", world.Root().c_str());
  if (!programFiles.empty()) SetEnvironmentVariableW(L"BB_ROAD_PROGRAM_FILES", programFiles.c_str());
  SetEnvironmentVariableW(L"BB_ROAD_MACHINE_KEY", world.MachinePath().c_str());
  SetEnvironmentVariableW(L"BB_ROAD_SERVICE", service.c_str());
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  bool started =
      CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi) != 0;
  for (const wchar_t* name : {L"BB_ROAD_WORLD", L"BB_ROAD_MACHINE_KEY", L"BB_ROAD_SERVICE", L"BB_ROAD_PROGRAM_FILES"}) {
    SetEnvironmentVariableW(name, nullptr);
  }
  return started;
}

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
    // An uninstaller of a road that stopped half-way is ended too.
    if (uninstaller_.Valid() && WaitForSingleObject(uninstaller_.Get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(uninstaller_.Get(), 1);
      WaitForSingleObject(uninstaller_.Get(), 60000);
    }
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
    const std::wstring dataPrefix = L"AppData\\Backup_Brelt\\";
    std::map<std::wstring, ULONGLONG> kept;
    for (const auto& f : s.Files) {
      if (f.first.compare(0, dataPrefix.size(), dataPrefix) != 0) kept.insert(f);
    }
    return kept;
  }
  // The whole road; programFiles: the program files folder of the world
  // when not the usual one (a path inside the world).
  void InstallThenUninstall(const std::wstring& programFiles);
  // The user's road through the installer's wizard: the licence ticked,
  // "Next". Every message box is pressed away; their texts.
  std::vector<std::wstring> WalkTheWizard();
  // The road, where any message box is a failure. The installer's window
  // stays on its done page.
  void InstallThroughTheWizard();
  // The uninstaller started as the system's program list starts it, and its
  // "Yes" clicked: the whole removal runs inside the click. Its window, on
  // the done page, and its process id.
  void UninstallUpToTheDonePage(const std::wstring& programFiles, HWND* window, DWORD* processId);
  // "Close" on the uninstaller's done page: the program ends.
  void CloseTheUninstaller(HWND window);
  // Every message box of the installer's window, pressed away.
  void WatchBoxes(TTimer* watch, std::vector<std::wstring>* boxes) {
    watch->SetInterval(30);
    watch->OnTimer = [boxes](TObject*) {
      TSetupMsgForm* box = GetActiveSetupMsgForm();
      if (!box || !box->Showing()) return;
      boxes->push_back(box->Msg_Lab->Caption());
      box->RB_Btn_Lab->Click();
    };
    watch->SetEnabled(true);
  }
  SetupWorld world_;
  TMainForm* form_ = nullptr;
  FIREWALL_RECORD firewall_;
  clKernelHandle uninstaller_;
  RoadServiceControl services_{L"BBRoadTest" + std::to_wstring(GetCurrentProcessId())};
};

bool Has(const WORLD_STATE& s, const std::wstring& relative) { return s.Files.count(relative) != 0; }

}  // namespace

TEST_F(SetupRoad, InstallThenUninstallLeavesTheWorldAsBeforeApartFromTheDataFolder) {
  InstallThenUninstall(std::wstring());
}

// The program files folder named in a script the ANSI code page cannot hold:
// the uninstaller still removes everything, its own file and folder last.
TEST_F(SetupRoad, InstallThenUninstallOnAPathOutsideTheAnsiCodePage) {
  InstallThenUninstall(world_.Sub(L"\u30d7\u30ed\u30b0\u30e9\u30e0 \u00f1"));
}

void SetupRoad::InstallThenUninstall(const std::wstring& programFiles) {
  if (!programFiles.empty()) UseWorldProgramFiles(programFiles);
  const WORLD_STATE before = State();
  ASSERT_EQ(before.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  const std::wstring destination = setup::GetInstallFolder(false);
  // The 32-bit release on a 64-bit Windows, as the world answers by default.
  const std::wstring expected =
      programFiles.empty() ? world_.Sub(L"Program Files (x86)\\Backup Brelt") : programFiles + L"\\Backup Brelt";
  ASSERT_TRUE(EqualPathNoCase(destination, expected)) << Narrow(destination);
  if (!programFiles.empty()) {
    ASSERT_TRUE(IsOutsideAnsiCodePage(destination)) << "the road needs a path outside the ANSI code page";
  }
  const std::wstring installedPrefix = destination.substr(world_.Root().size() + 1) + L"\\";

  ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard());
  TMainForm* form = form_;
  ASSERT_EQ(form->SavePath_Edit->Text(), destination);

  const WORLD_STATE installed = State();
  std::wstring listing;
  for (const auto& f : installed.Files) listing += f.first + L"\n";
  SCOPED_TRACE(testing::Message() << listing);
  // Files: the programs, the driver build in a drivers folder, the links.
  ASSERT_TRUE(Has(installed, installedPrefix + L"Backup Brelt.exe"));
  EXPECT_GT(installed.Files.at(installedPrefix + L"Backup Brelt.exe"), 0u);
  ASSERT_TRUE(Has(installed, installedPrefix + L"Uninstall.exe"));
  EXPECT_GT(installed.Files.at(installedPrefix + L"Uninstall.exe"), 0u);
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

  // The uninstaller as the system's program list starts it, the application still running.
  HWND window = nullptr;
  DWORD uninstallerId = 0;
  ASSERT_NO_FATAL_FAILURE(UninstallUpToTheDonePage(programFiles, &window, &uninstallerId));
  EXPECT_EQ(FindApplication(), nullptr);
  EXPECT_EQ(WaitForSingleObject(process.Get(), 0), WAIT_OBJECT_0) << "the uninstaller ended the application";
  const WORLD_STATE removed = State();
  EXPECT_EQ(removed.Keys, before.Keys);
  EXPECT_EQ(removed.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(GetFileAttributesW(driverFile.c_str()), INVALID_FILE_ATTRIBUTES);
  std::vector<std::wstring> left;
  for (const auto& f : removed.Files) {
    if (f.first.size() > installedPrefix.size() && f.first.compare(0, installedPrefix.size(), installedPrefix) == 0) {
      left.push_back(f.first);
    }
  }
  EXPECT_EQ(left, std::vector<std::wstring>{installedPrefix + L"Uninstall.exe"}) << "only the running uninstaller";
  EXPECT_FALSE(Has(removed, L"AppData\\Backup_Brelt\\Ini\\LangSet.ini"));
  EXPECT_FALSE(PathExists(GetDataFolder(false))) << "the data folder goes in the uninstaller's own process";
  EXPECT_FALSE(Has(removed, L"Common\\Desktop\\Backup Brelt.lnk"));
  // "Close" on the done page ends the program, and its batch file the rest.
  ASSERT_NO_FATAL_FAILURE(CloseTheUninstaller(window));
  const std::wstring data = world_.Sub(L"AppData\\Backup_Brelt");
  // The batch file deletes itself and the folder it was written to last.
  // Only the Temp folder itself is listed while it runs: a listing of the
  // batch's folder would hold that folder open when the batch removes it.
  auto tempLeft = [&] {
    WIN32_FIND_DATAW entry;
    clFindHandle find(FindFirstFileW(world_.Sub(L"Windows\\Temp\\*").c_str(), &entry));
    if (!find.Valid()) return false;
    do {
      if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0) return true;
    } while (FindNextFileW(find.Get(), &entry));
    return false;
  };
  PumpUntil(120000, [&] { return !PathExists(destination) && !PathExists(data) && !tempLeft(); });
  EXPECT_FALSE(PathExists(destination));
  EXPECT_FALSE(PathExists(data));

  const WORLD_STATE after = State();
  EXPECT_EQ(FilesOutsideData(after), FilesOutsideData(before));
  EXPECT_EQ(after.Keys, before.Keys);
  EXPECT_EQ(after.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

std::vector<std::wstring> SetupRoad::WalkTheWizard() {
  std::vector<std::wstring> boxes;
  TTimer boxWatch(nullptr);
  WatchBoxes(&boxWatch, &boxes);
  form_ = new TMainForm(nullptr);
  form_->Lic_Check_Img->Click();
  form_->NextBtn_Lab->Click();
  boxWatch.SetEnabled(false);
  return boxes;
}

void SetupRoad::InstallThroughTheWizard() {
  const std::vector<std::wstring> boxes = WalkTheWizard();
  EXPECT_EQ(form_->Wizard_State, WIZARD_DONE);
  EXPECT_EQ(form_->Progress_Percent_Lab->Caption(), L"100 %");
  ASSERT_EQ(boxes, std::vector<std::wstring>());
}

void SetupRoad::UninstallUpToTheDonePage(const std::wstring& programFiles, HWND* window, DWORD* processId) {
  const std::wstring destination = setup::GetInstallFolder(false);
  std::wstring uninstallString;
  ASSERT_TRUE(ReadRegText(world_.Machine(), kUninstallEntryKey, L"UninstallString", &uninstallString));
  ASSERT_TRUE(EqualPathNoCase(uninstallString, destination + L"\\Uninstall.exe")) << uninstallString;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(StartUninstaller(uninstallString, world_, services_.Name(), programFiles, &pi));
  uninstaller_.Reset(pi.hProcess);
  CloseHandle(pi.hThread);
  *processId = pi.dwProcessId;
  PumpUntil(60000, [&] { return (*window = FindShownWindowOf(pi.dwProcessId, 500, 400)) != nullptr; });
  ASSERT_NE(*window, nullptr);
  // "Yes" on the question page: the whole removal runs inside the click.
  ASSERT_TRUE(ClickAt(*window, 277 + 48, 375 + 10));
}

void SetupRoad::CloseTheUninstaller(HWND window) {
  ASSERT_TRUE(ClickAt(window, 386 + 48, 375 + 10));
  ASSERT_EQ(WaitForSingleObject(uninstaller_.Get(), 60000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  ASSERT_TRUE(GetExitCodeProcess(uninstaller_.Get(), &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

namespace {

// Wine's restart of the test prefix's Windows: "wineboot -r" carries out the
// renames and deletes left for the next start of Windows, as Windows does
// when it starts.
bool RestartWine() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (!length || length >= MAX_PATH) return false;
  const std::wstring program = std::wstring(system, length) + L"\\wineboot.exe";
  std::wstring command = L"\"" + program + L"\" -r";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  clKernelHandle process(pi.hProcess);
  CloseHandle(pi.hThread);
  DWORD exitCode = 1;
  return WaitForSingleObject(process.Get(), 120000) == WAIT_OBJECT_0 && GetExitCodeProcess(process.Get(), &exitCode) &&
         exitCode == 0;
}

// Ends the session for one program as Windows does, and as Wine's
// "wineboot -e" does for each program in turn: every top-level window of the
// program is asked whether the session may end, then told whether it ends;
// a program still running after that is ended. (The prefix's whole session
// is not ended: that would end this test program and Wine's own helpers.)
void EndSessionOf(DWORD processId, HANDLE process) {
  std::pair<DWORD, std::vector<HWND>> search{processId, {}};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == s->first) s->second.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  ASSERT_FALSE(search.second.empty());
  BOOL ends = TRUE;
  for (HWND w : search.second) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 120000, &answer) && !answer) ends = FALSE;
  }
  EXPECT_TRUE(ends) << "the uninstaller held the session";
  for (HWND w : search.second) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(w, WM_ENDSESSION, ends, 0, SMTO_NORMAL, 120000, &answer);
  }
  if (ends && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 0);
  ASSERT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
}

// The name the uninstaller of that process moves its file to before it
// leaves it to the next start of Windows.
std::wstring OwnUninstallerName(DWORD processId) {
  return std::wstring(kLeftUninstallerPrefix) + std::to_wstring(processId) + L"_0.del";
}

}  // namespace

// When no batch can be written (here the Windows folder's Temp is a file),
// the uninstaller leaves itself to the next start of Windows. An install made
// before that restart, once the uninstaller has ended or while its done page
// is still open, keeps its uninstaller through the restart: the uninstall
// entry names a file that is there, and only the old uninstaller went.
TEST_F(SetupRoad, AnInstallBeforeTheRestartKeepsItsUninstaller) {
  SavedRestartOperations saved;
  const std::wstring destination = setup::GetInstallFolder(false);
  const std::wstring temp = world_.Sub(L"Windows\\Temp");
  ASSERT_TRUE(RemoveDirectoryW(temp.c_str()));
  ASSERT_TRUE(WriteTestFile(temp, std::string("not a folder")));
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard());
  form_->Free();
  form_ = nullptr;
  const std::set<std::wstring> installed = ListTestFilesBelow(destination);
  ASSERT_EQ(installed.count(L"Uninstall.exe"), 1u);
  ASSERT_EQ(installed.count(L"Backup Brelt.exe"), 1u);
  for (bool whileOpen : {false, true}) {
    SCOPED_TRACE(whileOpen ? "installed while the done page is open" : "installed once the uninstaller has ended");
    HWND window = nullptr;
    DWORD uninstallerId = 0;
    ASSERT_NO_FATAL_FAILURE(UninstallUpToTheDonePage(std::wstring(), &window, &uninstallerId));
    const std::wstring own = OwnUninstallerName(uninstallerId);
    EXPECT_EQ(ListTestFolder(destination), std::vector<std::wstring>{own});
    EXPECT_EQ(PendingRestartDeletes(), (std::vector<std::wstring>{destination + L"\\" + own, destination}));
    if (!whileOpen) {
      ASSERT_NO_FATAL_FAILURE(CloseTheUninstaller(window));
    }
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard());
    form_->Free();
    form_ = nullptr;
    if (whileOpen) {
      ASSERT_NO_FATAL_FAILURE(CloseTheUninstaller(window));
    }
    ASSERT_TRUE(RestartWine());
    EXPECT_EQ(PendingRestartDeletes(), std::vector<std::wstring>());
    EXPECT_EQ(ListTestFilesBelow(destination), installed) << "only the old uninstaller went";
    std::wstring uninstallString;
    ASSERT_TRUE(ReadRegText(world_.Machine(), kUninstallEntryKey, L"UninstallString", &uninstallString));
    EXPECT_TRUE(EqualPathNoCase(uninstallString, destination + L"\\Uninstall.exe")) << uninstallString;
  }
}

// The session ends with the uninstaller's done page open, its batch prepared
// and not yet started: the program is ended without its window being
// destroyed. Nothing is left for good: the batch's folder goes, and the next
// start of Windows removes the uninstaller and its folder.
TEST_F(SetupRoad, TheSessionsEndOnTheDonePageLeavesNothingForGood) {
  SavedRestartOperations saved;
  const std::wstring destination = setup::GetInstallFolder(false);
  const std::wstring temp = world_.Sub(L"Windows\\Temp");
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard());
  form_->Free();
  form_ = nullptr;
  HWND window = nullptr;
  DWORD uninstallerId = 0;
  ASSERT_NO_FATAL_FAILURE(UninstallUpToTheDonePage(std::wstring(), &window, &uninstallerId));
  EXPECT_EQ(ListTestFolder(destination), std::vector<std::wstring>{L"Uninstall.exe"});
  EXPECT_FALSE(ListTestFolder(temp).empty()) << "the batch is prepared";
  EXPECT_EQ(PendingRestartDeletes(), std::vector<std::wstring>());
  ASSERT_NO_FATAL_FAILURE(EndSessionOf(uninstallerId, uninstaller_.Get()));
  EXPECT_EQ(ListTestFolder(temp), std::vector<std::wstring>()) << "the batch's folder is left";
  const std::wstring own = OwnUninstallerName(uninstallerId);
  EXPECT_EQ(ListTestFolder(destination), std::vector<std::wstring>{own});
  EXPECT_EQ(PendingRestartDeletes(), (std::vector<std::wstring>{destination + L"\\" + own, destination}));
  ASSERT_TRUE(RestartWine());
  EXPECT_FALSE(PathExists(destination));
  EXPECT_EQ(PendingRestartDeletes(), std::vector<std::wstring>());
}

// An install that fails after the driver file is written (an old program
// that still runs keeps its file locked) takes the driver file back and
// registers no service: nothing is left that no uninstall entry names.
TEST_F(SetupRoad, AFailedInstallLeavesNoDriverFileNorService) {
  const std::wstring destination = setup::GetInstallFolder(true);
  const std::wstring app = destination + L"\\Backup Brelt.exe";
  ASSERT_TRUE(WriteTestFile(app, std::string("running old program")));
  HANDLE running = CreateFileW(app.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  const WORLD_STATE before = State();
  ASSERT_EQ(before.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  const std::vector<std::wstring> boxes = WalkTheWizard();
  CloseHandle(running);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Installation failed !"});
  EXPECT_GE(services_.Starts(), 1) << "the driver was not running: its file was written";
  const WORLD_STATE after = State();
  std::wstring listing;
  for (const auto& f : after.Files) listing += f.first + L"\n";
  SCOPED_TRACE(testing::Message() << Narrow(listing));
  EXPECT_FALSE(Has(after, L"Windows\\SysWOW64\\drivers\\VEXOURPX.SYS"));
  EXPECT_FALSE(Has(after, L"Windows\\System32\\drivers\\VEXOURPX.SYS"));
  EXPECT_EQ(after.ServiceQuery, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(after.Keys, before.Keys);
  EXPECT_EQ(FilesOutsideData(after), FilesOutsideData(before));
}

// A system library planted beside the installer, as a download folder may
// hold one: the installer starts and shows its first page without ever
// loading it. Wine is told to prefer such a copy to its own library, as
// Windows prefers a copy beside the program for a library that is not one of
// its known ones. (A planted version.dll cannot be tried so here: Wine's own
// system libraries load it from the program's folder too, which Windows never
// does for its known libraries; the import-table check covers it.)
TEST(SetupPlantedLibrary, ASessionLibraryBesideTheInstallerNeverLoads) {
  TempFolder downloads;
  const std::wstring installer = downloads.Sub(L"Install.exe");
  ASSERT_TRUE(CopyFileW(LinuxPathInWine(BB_INSTALL_PROGRAM).c_str(), installer.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(LinuxPathInWine(BB_PLANTED_LIBRARY).c_str(), downloads.Sub(L"wtsapi32.dll").c_str(), FALSE));
  // The installer makes its destination folder when it builds its pages.
  const std::wstring destination = setup::GetInstallFolder(false);
  const bool destinationBefore = PathExists(destination);

  const std::wstring appKey = L"Software\\Wine\\AppDefaults\\Install.exe\\DllOverrides";
  HKEY overrides = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, appKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &overrides, nullptr),
      ERROR_SUCCESS);
  const wchar_t preferPlanted[] = L"native,builtin";
  RegSetValueExW(overrides, L"wtsapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>(preferPlanted),
                 sizeof(preferPlanted));
  RegCloseKey(overrides);
  std::wstring command = L"\"" + installer + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  const bool started = CreateProcessW(installer.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      downloads.Path().c_str(), &si, &pi) != 0;
  if (!started) RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Install.exe");
  ASSERT_TRUE(started);
  clKernelHandle process(pi.hProcess);
  CloseHandle(pi.hThread);

  // Its first page is up: the start and the first activation are behind it.
  HWND window = nullptr;
  PumpUntil(120000, [&] {
    return (window = FindShownWindowOf(pi.dwProcessId, 500, 400)) != nullptr ||
           WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
  });
  EXPECT_FALSE(PathExists(downloads.Sub(L"planted.loaded"))) << "the planted library was loaded";
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Install.exe");
  ASSERT_NE(window, nullptr) << "the installer did not show its window";
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 1);
  WaitForSingleObject(process.Get(), 60000);
  if (!destinationBefore) RemoveDirectoryW(destination.c_str());
}

namespace {

bool IsAbove(HWND upper, HWND lower) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == lower) return true;
  }
  return false;
}

}  // namespace

// The installer started as a person starts it, with an older version in its
// destination: the question of its first activation comes up as the
// foreground window, above the installer's window (not behind it, where the
// window would look frozen).
TEST(SetupBoxOverItsWindow, TheFirstActivationsQuestionIsInFront) {
  const std::wstring destination = setup::GetInstallFolder(false);  // as the started installer finds it
  const bool destinationBefore = PathExists(destination);
  const std::wstring program = destination + L"\\Backup Brelt.exe";
  ASSERT_FALSE(PathExists(program)) << "the test prefix holds an installed program";
  setup::GetInstallFolder(true);
  ASSERT_TRUE(CopyFileW(LinuxPathInWine(BB_VERSION_1_0_15).c_str(), program.c_str(), TRUE));

  const std::wstring installer = LinuxPathInWine(BB_INSTALL_PROGRAM);
  std::wstring command = L"\"" + installer + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(installer.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  clKernelHandle process(pi.hProcess);
  CloseHandle(pi.hThread);

  HWND box = nullptr;
  PumpUntil(120000, [&] {
    return (box = FindShownWindowOf(pi.dwProcessId, 350, 150)) != nullptr ||
           WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
  });
  HWND main = FindShownWindowOf(pi.dwProcessId, 500, 400);
  auto inFront = [&] { return GetForegroundWindow() == box && IsAbove(box, main); };
  bool settled = false, afterOwner = false;
  if (box && main) {
    // Once the installer has handled everything that came with its start
    // and waits for the person, the question is in front.
    WaitForInputIdle(process.Get(), 60000);
    PumpUntil(60000, [&] { return settled = inFront(); });
    // The installer's window activated while the question is up (a click on
    // it): the question comes back in front of it.
    SetForegroundWindow(main);
    PumpUntil(60000, [&] { return afterOwner = inFront(); });
  }
  EXPECT_NE(box, nullptr) << "no question came up";
  EXPECT_NE(main, nullptr);
  if (box) {
    EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    EXPECT_TRUE(settled) << "once the installer waits for the person";
    EXPECT_TRUE(afterOwner) << "foreground " << GetForegroundWindow() << ", box " << box << ", above its window "
                            << (main && IsAbove(box, main));
    PostMessageW(box, WM_CLOSE, 0, 0);  // No: the installer ends
  }
  if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 1);
  WaitForSingleObject(process.Get(), 60000);
  DeleteFileW(program.c_str());
  if (!destinationBefore) RemoveDirectoryW(destination.c_str());
}
