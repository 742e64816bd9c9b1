// The application's cloud accounts against the fake service: sign-in and its
// token file, the loader with and without the internet, the names it refuses,
// the reply pages, and the options dialog and plan wizard using a signed-in
// account.
#include "cloud/Clclouddrive.h"
#include "cloud/Clgoogledrive.h"
#include "cloud/Cloudaccounts.h"
#include "cloud/Cloudhostprobe.h"
#include "cloud/Cloudsigninpage.h"
#include "dialogs/Addbackupplan_win.h"
#include "dialogs/Settingswin.h"
#include "engine/Planrecordfile.h"
#include "foundation/Fileutil.h"
#include "foundation/Httpapidllfun.h"
#include "foundation/Socketutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Loopbackbrowser.h"
#include "tests/dialogs/Testwindowhost.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The browser of a sign-in: asks the fake authorisation page on its own
// thread and follows the redirect to the listener.
std::thread* g_browser = nullptr;

// Installed as the sign-in browser hook in SetUp. Instead of opening a real browser, it starts a
// thread and stores it in the fixture's browser_ through g_browser, so the sign-in call goes on
// listening while the thread fetches the fake authorisation page, reads the port and target of its
// redirect, and requests that target from the listener. It returns true whatever the thread later
// meets, so sign-in goes ahead as if a browser had opened.
bool OpenFakeBrowser(const char* address) {
  *g_browser = std::thread(
      [](std::string at) {
        uint16_t port = 0;
        std::string target;
        // The redirect names the port of the listener that sign-in opened, so the thread only
        // learns it from the fake page and cannot know it in advance.
        ReadFakeAuthorizeRedirect(at, &port, &target);
        BrowserGet(port, target);
      },
      std::string(address));
  return true;
}

// A loopback port that refuses connections while the test holds it (bound,
// never listening): the internet as seen without a network.
class ClosedPort {
 public:
  // Binding to port 0 makes the system pick a free loopback port, which getsockname then reads
  // back. Because listen is never called, connections to that port are refused. Holding the bind
  // for the fixture's lifetime keeps anything else from taking the port while a test uses it.
  ClosedPort() {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // Closing the socket releases the port; Offline endpoints that still point at it afterwards
  // would no longer be known to refuse.
  ~ClosedPort() { closesocket(socket_); }
  unsigned short Port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

// Builds the smallest token JSON the token files hold. The access text is inserted unescaped, so
// it must not contain quotes or backslashes.
std::string TokenJson(const std::string& access) { return "{\"access_token\": \"" + access + "\"}"; }

// Registers an account with the fake service through its control path, tying a token to an account
// id and e-mail. The display name is fixed to "Ann", which the online loader test expects. No
// value is escaped.
void AddFakeAccount(const std::string& token, const std::string& id, const std::string& email) {
  fakecloud::Control("/__fake/dropbox/account", "{\"token\": \"" + token + "\", \"account_id\": \"" + id +
                                                    "\", \"email\": \"" + email + "\", \"display_name\": \"Ann\"}");
}

// A failed read gives the "<missing>" marker rather than an empty string, so tests can tell a
// missing file from an empty one.
std::string ReadText(const std::wstring& path) {
  std::vector<BYTE> bytes;
  if (ReadFileToVector(path.c_str(), bytes) != 0) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

class CloudAccounts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  // Order matters here: the fake server must be up, Winsock and the HTTP server API are started
  // before any sign-in listener is opened, and the app-data folder is redirected to a temporary
  // folder so token and info files land there and not in the user's profile. The fake service is
  // reset before Dropbox is pointed at it, and g_browser is set before the hook that uses it is
  // installed.
  void SetUp() override {
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    ASSERT_TRUE(StartWinsock());
    ASSERT_EQ(0u, HttpServerInitialize());
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    fakecloud::Reset();
    Online();
    g_browser = &browser_;
    SetSignInBrowserForTest(&OpenFakeBrowser);
  }
  // The browser thread is joined first because destroying a joinable std::thread terminates the
  // program. The overrides are then undone so later suites see production endpoints and the real
  // app-data folder.
  void TearDown() override {
    if (browser_.joinable()) browser_.join();
    SetSignInBrowserForTest(nullptr);
    ResetCloudEndpointsForTest();
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring());
    Application->ResetForTests();
  }

  // Starts from the production endpoints and replaces only the three Dropbox ones with the fake
  // server, so other services keep their production values.
  void Online() {
    CLOUD_ENDPOINTS local = GetProductionCloudEndpoints();
    local.DropboxApi = local.DropboxContent = local.DropboxWeb = fakecloud::Endpoint();
    SetCloudEndpointsForTest(local);
  }
  // Points the three Dropbox endpoints at the refusing loopback port, so every Dropbox connection
  // fails as it would without a network while the host still resolves.
  void Offline() {
    CLOUD_ENDPOINTS local = GetProductionCloudEndpoints();
    local.DropboxApi = local.DropboxContent = local.DropboxWeb = CLOUD_ENDPOINT{L"127.0.0.1", closed_.Port(), false};
    SetCloudEndpointsForTest(local);
  }

  // Passing true is the form the empty-folder test uses to bring the token folder into being; with
  // false the folder is only named.
  static std::wstring Cld(const std::wstring& name) { return GetCloudTokenFolder(true) + L"\\" + name; }
  static std::wstring CldIn(const std::wstring& name) { return GetCloudAccountInfoFolder(true) + L"\\" + name; }
  // An ASSERT inside a void helper ends only the helper, not the calling test, so a failed write
  // still lets the test run on and fail later.
  static void WriteToken(const std::wstring& name, const std::string& json) {
    ASSERT_EQ(0u, EncryptTokenFile(Cld(name).c_str(), json.c_str()));
  }
  static void WriteInfo(const std::wstring& name, const std::string& text) {
    ASSERT_EQ(0u, WriteBufferToFile(CldIn(name).c_str(), text.data(), text.size()));
  }

  CLOUD_ACCOUNT_LIST Load() {
    CLOUD_ACCOUNT_LIST accounts;
    LoadCloudAccounts(accounts);
    return accounts;
  }

  // Joining right after sign-in returns means every test sees the browser thread finished, and
  // browser_ is free to take the next thread the hook starts.
  DWORD SignIn(clCloudDrive* drive) {
    DWORD result = SignInCloudAccount(drive);
    if (browser_.joinable()) browser_.join();
    return result;
  }

  TempFolder appData_;
  ClosedPort closed_;
  std::thread browser_;
};

// The fake service's account id is "dbid:AAAAAfakeaccount". The short id drops everything up to
// the colon, and the token file is named DB_Acn_ plus that short id plus .ini.
TEST_F(CloudAccounts, SignInWritesTheTokenFileNamedByTheShortId) {
  STARTED_CLOUD_DRIVE drive = StartCloudDrive(kDropboxServiceWord);
  ASSERT_TRUE(drive);
  ASSERT_EQ(0u, SignIn(drive.get()));
  EXPECT_EQ("AAAAAfakeaccount", GetShortCloudAccountId(drive.get()));  // "dbid:" dropped

  const std::wstring path = Cld(L"DB_Acn_AAAAAfakeaccount.ini");
  EXPECT_EQ(path, GetCloudTokenPath(drive.get(), L"AAAAAfakeaccount"));
  // A second drive loads the written file on its own, showing that the file decrypts to the same
  // access token the signed-in drive holds.
  clDropboxDrive reader;
  ASSERT_EQ(0u, reader.LoadTokenFile(path.c_str()));
  EXPECT_STREQ(drive->GetAccessToken(), reader.GetAccessToken());

  // Listed by the loader from that file, asked of the service.
  CLOUD_ACCOUNT_LIST accounts = Load();
  ASSERT_EQ(1u, accounts.size());
  EXPECT_EQ(kDropboxServiceWord, accounts[0]->Service);
  EXPECT_EQ("AAAAAfakeaccount", accounts[0]->Account_Id);
  EXPECT_EQ(L"Fake User", accounts[0]->Display_Name);
  EXPECT_EQ("user@example.com", accounts[0]->Email);
  EXPECT_EQ(std::string(drive->GetAccessToken()), accounts[0]->Access_Token);
}

// Every case must end with no .ini file in the token folder. In the last case the id "dbid:"
// followed by 129 letters leaves a short id of 129 characters, one more than the 128 the loader
// accepts in the refused-ids test.
TEST_F(CloudAccounts, FailedSignInsWriteNoTokenFile) {
  struct Case {
    const char* name;
    std::string tokenReply;  // the token reply's JSON, escaped for the control call
    std::string accountId;   // of the account the token belongs to ("" none)
  };
  // The quotes are backslash-escaped because the token reply is embedded as a JSON string inside
  // the control call's own JSON body.
  const std::string tokH = "{\\\"access_token\\\": \\\"tokH\\\"}";
  const Case cases[] = {
      {"no access token", "{\\\"token_type\\\": \\\"bearer\\\"}", ""},
      {"account id with dots and slashes", tokH, "dbid:../../evil"},
      {"account id no longer than its prefix", tokH, "dbid:"},
      {"account id of 129 characters", tokH, "dbid:" + std::string(129, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakecloud::Reset();
    fakecloud::Control("/__fake/dropbox/signin", "{\"token_reply\": \"" + c.tokenReply + "\"}");
    // An empty account id leaves the fake service with no account for the token, so sign-in cannot
    // learn whose token it is.
    if (!c.accountId.empty()) AddFakeAccount("tokH", c.accountId, "h@example.com");
    STARTED_CLOUD_DRIVE drive = StartCloudDrive(kDropboxServiceWord);
    ASSERT_TRUE(drive);
    EXPECT_NE(0u, SignIn(drive.get()));
    WIN32_FIND_DATAW found;
    // FindFirstFileW gives INVALID_HANDLE_VALUE both when nothing matches and when the folder does
    // not exist; either case counts as no token file written.
    HANDLE h = FindFirstFileW((GetCloudTokenFolder(true) + L"\\*.ini").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << "a token file was written";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
}

// A base drive has no reply page (GetSignInReplyPage returns null for it in the page test), and
// sign-in answers 122 before any browser thread is started or any request is sent.
TEST_F(CloudAccounts, SignInWithoutAReplyPageAnswers122) {
  clCloudDrive plain;  // of no service
  EXPECT_EQ(122u, SignInCloudAccount(&plain));
  EXPECT_FALSE(browser_.joinable());
  EXPECT_TRUE(fakecloud::Log().empty());
}

// Of the five .ini entries, only DB_Acn_AAidA is listed. The revoked token is refused by the
// service, the XX prefix belongs to no service, the junk file cannot be decrypted, and the folder
// is skipped. A refused token leaves its file in place.
TEST_F(CloudAccounts, OnlineLoaderAsksTheServiceForEveryUsableTokenFile) {
  AddFakeAccount("tokA", "dbid:AAidA", "ann@example.com");
  WriteToken(L"DB_Acn_AAidA.ini", TokenJson("tokA"));
  WriteToken(L"DB_Acn_revoked.ini", TokenJson("tokGone"));  // the service refuses it
  WriteToken(L"XX_Acn_AAidA.ini", TokenJson("tokA"));       // neither service's
  const char junk[] = "not a token file";
  ASSERT_EQ(0u, WriteBufferToFile(Cld(L"DB_Acn_junk.ini").c_str(), junk, sizeof(junk)));
  ASSERT_TRUE(CreateDirectoryW(Cld(L"DB_Acn_dir.ini").c_str(), nullptr));
  // While online, the account comes from the service, so this e-mail file must not turn the
  // revoked account into a listed one.
  WriteInfo(L"DB_InAc_revoked.ini", "gone@example.com\r\n");  // not used while online

  CLOUD_ACCOUNT_LIST accounts = Load();
  ASSERT_EQ(1u, accounts.size());
  EXPECT_EQ(kDropboxServiceWord, accounts[0]->Service);
  EXPECT_EQ("tokA", accounts[0]->Access_Token);
  EXPECT_EQ("AAidA", accounts[0]->Account_Id);
  EXPECT_EQ(L"Ann", accounts[0]->Display_Name);
  EXPECT_EQ("ann@example.com", accounts[0]->Email);
  // The revoked account's files stay.
  EXPECT_NE("<missing>", ReadText(Cld(L"DB_Acn_revoked.ini")));
}

// Offline, the e-mail comes from the DB_InAc_ or GD_InAc_ file that shares the token file's id,
// and only its first line is taken. A token without an e-mail file, or with an empty one, is not
// listed. An XX_ token is skipped even when e-mail files exist for its id under both prefixes. The
// display name stays empty.
TEST_F(CloudAccounts, OfflineLoaderTakesTheEmailFiles) {
  Offline();
  WriteToken(L"DB_Acn_x1.ini", TokenJson("tokA"));
  WriteInfo(L"DB_InAc_x1.ini", "x1@example.com\r\nsecond line\r\n");
  WriteToken(L"DB_Acn_x2.ini", TokenJson("tokB"));  // no e-mail file: not listed
  WriteToken(L"DB_Acn_x3.ini", TokenJson("tokC"));
  WriteInfo(L"DB_InAc_x3.ini", "");  // empty: no e-mail, not listed
  WriteToken(L"GD_Acn_g1.ini", "{\"access_token\": \"ga\", \"refresh_token\": \"gr\"}");
  // The e-mail bytes here are not plain ASCII; the test expects them passed through unchanged.
  WriteInfo(L"GD_InAc_g1.ini", "g\xC3\xA9@example.com\n");
  WriteToken(L"XX_Acn_x4.ini", TokenJson("tokD"));
  WriteInfo(L"DB_InAc_x4.ini", "x4@example.com\r\n");
  WriteInfo(L"GD_InAc_x4.ini", "x4@example.com\r\n");

  CLOUD_ACCOUNT_LIST accounts = Load();
  ASSERT_EQ(2u, accounts.size());
  EXPECT_EQ(kDropboxServiceWord, accounts[0]->Service);
  EXPECT_EQ("tokA", accounts[0]->Access_Token);
  EXPECT_EQ("x1", accounts[0]->Account_Id);
  EXPECT_EQ(L"", accounts[0]->Display_Name);
  EXPECT_EQ("x1@example.com", accounts[0]->Email);
  EXPECT_EQ(kGoogleDriveServiceWord, accounts[1]->Service);
  EXPECT_EQ("ga", accounts[1]->Access_Token);
  EXPECT_EQ("g1", accounts[1]->Account_Id);
  EXPECT_EQ("g\xC3\xA9@example.com", accounts[1]->Email);
  // The fake server's log shows that nothing was sent while Dropbox pointed at the refusing port.
  EXPECT_TRUE(fakecloud::Log().empty()) << "nothing was sent without the internet";
}

// Ids with a dot, a space or 129 characters are refused; the 128-character id is the one account
// listed.
TEST_F(CloudAccounts, LoaderRefusesIdsThatCouldNotNameTheAccountsFiles) {
  Offline();
  const std::wstring longest(128, L'a');
  const std::wstring tooLong(129, L'b');
  for (const std::wstring& id : {std::wstring(L"a.b"), std::wstring(L"a b"), tooLong, longest}) {
    WriteToken(L"DB_Acn_" + id + L".ini", TokenJson("tokA"));
    WriteInfo(L"DB_InAc_" + id + L".ini", "someone@example.com\r\n");
  }
  CLOUD_ACCOUNT_LIST accounts = Load();
  ASSERT_EQ(1u, accounts.size());
  EXPECT_EQ(std::string(128, 'a'), accounts[0]->Account_Id);

  // Online the id comes from the service, which is checked the same way.
  Online();
  // Only the token files are removed; the e-mail files stay, but they are ignored while online.
  for (const std::wstring& id : {std::wstring(L"a.b"), std::wstring(L"a b"), tooLong, longest}) {
    DeleteFileW(Cld(L"DB_Acn_" + id + L".ini").c_str());
  }
  // Once its prefix is dropped, the id the service reports becomes "../../evil", whose dots and
  // slashes could name a file outside the token folder, so the loader lists nothing.
  AddFakeAccount("tokH", "dbid:../../evil", "h@example.com");
  WriteToken(L"DB_Acn_evil.ini", TokenJson("tokH"));
  EXPECT_TRUE(Load().empty());
}

// The loader empties the list it is given, so the pre-filled entry is gone. It does not create a
// missing token folder, and an existing but empty folder also yields no accounts.
TEST_F(CloudAccounts, MissingOrEmptyTokenFolderGivesNoAccounts) {
  CLOUD_ACCOUNT_LIST accounts;
  accounts.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>());
  LoadCloudAccounts(accounts);
  EXPECT_TRUE(accounts.empty());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(GetCloudTokenFolder(false).c_str())) << "not created";
  GetCloudTokenFolder(true);
  LoadCloudAccounts(accounts);
  EXPECT_TRUE(accounts.empty());
}

// The probe's host and port follow the configured Dropbox API endpoint: the fake server while
// online, the refusing port while offline, and the production host on port 443 once the endpoints
// are reset.
TEST_F(CloudAccounts, ProbeFollowsTheConfiguredApiHost) {
  EXPECT_EQ("127.0.0.1", GetCloudProbeHost());
  EXPECT_EQ(fakecloud::Port(), GetCloudProbePort());
  EXPECT_FALSE(IsHostUnreachable(GetCloudProbePort(), GetCloudProbeHost().c_str()));
  Offline();
  EXPECT_TRUE(IsHostUnreachable(GetCloudProbePort(), GetCloudProbeHost().c_str()));
  ResetCloudEndpointsForTest();
  EXPECT_EQ("api.dropboxapi.com", GetCloudProbeHost());
  EXPECT_EQ(443, GetCloudProbePort());
}

// The page file is looked up beside the executable and not in the current folder. An empty file
// falls back to the fixed success text, and a non-empty file is returned byte for byte. Each
// returned page is freed with std::free.
TEST(CloudSignInPages, DropboxPageComesFromTheFileBesideTheProgramElseTheFixedText) {
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  ASSERT_TRUE(n > 0 && n < MAX_PATH);
  std::wstring beside(module, n);
  // find_last_of plus one keeps the trailing backslash, so the file name is appended to the
  // executable's folder.
  beside = beside.substr(0, beside.find_last_of(L'\\') + 1) + L"success_dropbox_cht.htm";
  wchar_t previous[MAX_PATH];
  ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, previous));
  TempFolder folder;
  ASSERT_TRUE(SetCurrentDirectoryW(folder.Path().c_str()));
  const char planted[] = "<html><body>planted in the current folder</body></html>";
  // This relative path resolves against the temporary current folder, placing a decoy page there.
  WriteBufferToFile(L"success_dropbox_cht.htm", planted, sizeof(planted) - 1);
  clDropboxDrive dropbox;
  char* page = GetSignInReplyPage(&dropbox);
  EXPECT_STREQ("Success! Backup Brelt is connected to your Dropbox", page);  // the current folder's file is not used
  std::free(page);
  WriteBufferToFile(beside.c_str(), "", 0);
  page = GetSignInReplyPage(&dropbox);
  EXPECT_STREQ("Success! Backup Brelt is connected to your Dropbox", page);  // empty file
  std::free(page);
  const char html[] = "<html><body>\xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5</body></html>";
  WriteBufferToFile(beside.c_str(), html, sizeof(html) - 1);
  page = GetSignInReplyPage(&dropbox);
  EXPECT_STREQ(html, page);
  std::free(page);
  // Deleting the planted page beside the executable keeps later tests on the fixed text, and
  // restoring the current folder undoes the change made above.
  DeleteFileW(beside.c_str());
  SetCurrentDirectoryW(previous);
}

TEST(CloudSignInPages, GooglePageRefreshesAfterTenSecondsAndOtherDrivesHaveNone) {
  clGoogleDrive google;
  char* page = GetSignInReplyPage(&google);
  ASSERT_NE(nullptr, page);
  const std::string text = page;
  std::free(page);
  // rfind with position 0 only matches at the start, so this checks that the page begins with a
  // refresh of ten seconds to an https address.
  EXPECT_EQ(0u, text.rfind("<html><head><meta http-equiv=\"refresh\" content=\"10;url=https://", 0)) << text;
  EXPECT_NE(std::string::npos, text.find("<body>Please return to the app.</body></html>"));
  clCloudDrive plain;
  EXPECT_EQ(nullptr, GetSignInReplyPage(&plain));
}

// The options dialog signs an account in and lists it; the wizard then offers
// it and lists its folders from the service.
TEST_F(CloudAccounts, OptionsDialogAddsTheAccountAndTheWizardBrowsesIt) {
  // Clicking the add button runs the whole sign-in through the browser hook. The test host records
  // probes, alerts, schedule changes, accounts and account panels, so the dialog's effects are
  // checked there. One probe is aimed at the fake server's address. The info file holds the e-mail
  // followed by CRLF.
  clTestWindowHost host;
  TSettingsForm* f = new TSettingsForm(Application, host);
  f->DoCreate();
  f->CloudAccount_Add_Btn_Image->Click();
  // The browser thread must be joined before any check, in case the click returns with the thread
  // still running.
  if (browser_.joinable()) browser_.join();
  ASSERT_EQ(1u, host.Probes.size());
  EXPECT_EQ("127.0.0.1:" + std::to_string(fakecloud::Port()), host.Probes[0]);
  EXPECT_TRUE(host.Alerts.empty());
  EXPECT_EQ(1u, host.Schedule_Changes);
  ASSERT_EQ(1u, host.Cloud_Accounts.size());
  const CLOUD_USERACCOUNT_INFO& account = *host.Cloud_Accounts[0];
  EXPECT_EQ(kDropboxServiceWord, account.Service);
  EXPECT_EQ("AAAAAfakeaccount", account.Account_Id);
  EXPECT_EQ(L"Fake User", account.Display_Name);
  EXPECT_EQ("user@example.com", account.Email);
  EXPECT_EQ(0u, account.Access_Token.rfind("sl.signed-in-", 0));
  ASSERT_EQ(1u, host.Cloud_Account_Panels.size());
  EXPECT_EQ(L"user@example.com", host.Cloud_Account_Panels[0]->Email_Edit->Text());
  EXPECT_EQ("user@example.com\r\n", ReadText(CldIn(L"DB_InAc_AAAAAfakeaccount.ini")));
  EXPECT_NE("<missing>", ReadText(Cld(L"DB_Acn_AAAAAfakeaccount.ini")));
  // account refers into the host's account list, which outlives the dialog, so it stays usable
  // after the form is freed.
  f->Free();

  // A folder and a file are stored under the new account's token, so the wizard's listing has
  // something to show.
  fakecloud::Control("/__fake/dropbox/put",
                     "{\"token\": \"" + account.Access_Token + "\", \"path\": \"/Photos\", \"folder\": true}");
  fakecloud::Control("/__fake/dropbox/put",
                     "{\"token\": \"" + account.Access_Token + "\", \"path\": \"/notes.txt\", \"data\": \"x\"}");
  host.Add_Plan_Mode = ADDPLAN_MODE_ADD;
  TAddBackupPlan_Form* w = new TAddBackupPlan_Form(Application, host);
  w->DoCreate();
  // The wizard first lists accounts by e-mail. A double click opens one, setting the account id
  // and the source path "Dropbox/<e-mail>". The listing then shows ".." and folders only, and a
  // click on a folder sets the source path to it.
  w->Cloud_Label->Click();
  ASSERT_EQ(1, w->Cloud_SrcFiles_ListView->ItemCount());
  EXPECT_EQ(L"user@example.com", w->Cloud_SrcFiles_ListView->Item(0)->Caption());
  w->Cloud_SrcFiles_ListView->SetItemIndex(0);
  w->Cloud_SrcFiles_ListView->DblClick();
  EXPECT_TRUE(host.Alerts.empty());
  EXPECT_EQ(L"AAAAAfakeaccount", w->Cloud_Account_Id);
  EXPECT_EQ(L"Dropbox/user@example.com", w->Cloud_SrcPath_Edit->Text());
  ASSERT_EQ(2, w->Cloud_SrcFiles_ListView->ItemCount());  // the file is not offered
  EXPECT_EQ(L"..", w->Cloud_SrcFiles_ListView->Item(0)->Caption());
  EXPECT_EQ(L"Photos", w->Cloud_SrcFiles_ListView->Item(1)->Caption());
  w->Cloud_SrcFiles_ListView->SetItemIndex(1);
  w->Cloud_SrcFiles_ListView->Click();
  EXPECT_EQ(L"Dropbox/user@example.com/Photos", w->Cloud_Source_Path);
  w->Free();
}

}  // namespace
