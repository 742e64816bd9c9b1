// The dialogs against a host of their own, with no main window anywhere: the
// texts, colours, character set, accounts and the chosen device they show come
// from the host, and what they report (alerts, probes, a changed schedule, the
// language taken) arrives there.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "dialogs/Addbackupplan_win.h"
#include "dialogs/Settingswin.h"
#include "cloud/Clouddriveutil.h"
#include "engine/Planrecordfile.h"
#include "mainwindow/Mainwin.h"
#include "tests/dialogs/Testwindowhost.h"
#include "tests/mainwindow/Mainwinfixture.h"

namespace {

const TColor FRAME = 0x123456;
const TColor BUTTON = 0x0000AA;
const TColor CHOSEN = 0x00BB00;
const TColor LIST_BACK = 0x00CC00;
const BYTE CHARSET = SHIFTJIS_CHARSET;

// The browser of a sign-in whose user declines: the redirect comes back with
// the sign-in's state and no code, so no real browser opens and the sign-in
// ends at once.
std::thread g_declining_browser;

std::string QueryText(const std::string& address, const std::string& name) {
  size_t at = address.find(name + "=");
  if (at == std::string::npos) return std::string();
  at += name.size() + 1;
  return address.substr(at, address.find('&', at) - at);
}

void Decline(std::string address) {
  const std::string redirect = QueryText(address, "redirect_uri");
  const unsigned short port = static_cast<unsigned short>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    const std::string request = "GET /?state=" + QueryText(address, "state") +
                                "&error=access_denied HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    char reply[512];
    recv(s, reply, sizeof(reply), 0);
  }
  closesocket(s);
}

bool OpenDecliningBrowser(const char* address) {
  g_declining_browser = std::thread(Decline, std::string(address));
  return true;
}

class DialogsOnATestHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    SetSignInBrowserForTest(&OpenDecliningBrowser);
    ASSERT_EQ(MainForm, nullptr) << "no main window may exist for these tests";
    host_.Theme_Colors[0] = BUTTON;
    host_.Theme_Colors[1] = FRAME;
    host_.Theme_Colors[8] = CHOSEN;
    host_.Theme_Colors[12] = LIST_BACK;
    host_.Font_Charset = CHARSET;
    // The host's own table: a text no language resource holds proves where it came from.
    for (const wchar_t* line :
         {L"20034\tHost settings", L"20271\tHost offline", L"20335\tHost wizard", L"20446\tHost no volume"}) {
      host_.Lang_Text_StringList.Add(line);
    }
  }

  void TearDown() override {
    if (g_declining_browser.joinable()) g_declining_browser.join();
    SetSignInBrowserForTest(nullptr);
    Application->ResetForTests();
  }

  AppDataRedirect appData_;
  clTestWindowHost host_;
};

std::unique_ptr<CLOUD_USERACCOUNT_INFO> Account(const char* id, const char* email) {
  auto account = std::make_unique<CLOUD_USERACCOUNT_INFO>();
  account->Service = kDropboxServiceWord;
  account->Account_Id = id;
  account->Email = email;
  return account;
}

TEST_F(DialogsOnATestHost, OptionsDialogShowsTheHostAndReportsToIt) {
  host_.Cloud_Accounts.push_back(Account("acc01", "one@example.com"));
  TSettingsForm* f = new TSettingsForm(Application, host_);
  TComponent::TWeakRef alive(f);
  f->DoCreate();
  EXPECT_EQ(f->Title_Label->Caption(), L"Host settings");
  EXPECT_EQ(f->Title_Label->Font().Charset(), CHARSET);
  EXPECT_EQ(f->Color(), FRAME);
  EXPECT_EQ(f->Left_Btn_BK_Shape->BrushColor(), BUTTON);
  EXPECT_EQ(f->Cloud_Accounts_List_BK_Label->Color(), LIST_BACK);
  ASSERT_EQ(host_.Cloud_Account_Panels.size(), 1u) << "the rows live in the host's list";
  EXPECT_EQ(host_.Cloud_Account_Panels[0]->Email_Edit->Text(), L"one@example.com");

  CLOUD_USERACCOUNT_INFO second = *Account("acc02", "two@example.com");
  ASSERT_TRUE(f->StoreCloudAccount(second));
  ASSERT_EQ(host_.Cloud_Accounts.size(), 2u);
  EXPECT_EQ(host_.Cloud_Accounts[1]->Account_Id, "acc02");
  EXPECT_EQ(host_.Cloud_Account_Panels.size(), 2u);

  // The add button: the host is probed, then told that the schedule changed;
  // an unreachable host gets the alert instead, and no change.
  f->CloudAccount_Add_Btn_Image->Click();
  ASSERT_EQ(host_.Probes.size(), 1u);
  EXPECT_EQ(host_.Probes[0], "api.dropboxapi.com:443");
  EXPECT_EQ(host_.Schedule_Changes, 1u);
  EXPECT_TRUE(host_.Alerts.empty());
  host_.Unreachable = true;
  f->CloudAccount_Add_Btn_Image->Click();
  EXPECT_EQ(host_.Probes.size(), 2u);
  EXPECT_EQ(host_.Schedule_Changes, 1u);
  ASSERT_EQ(host_.Alerts.size(), 1u);
  EXPECT_EQ(host_.Alerts[0], L"Host offline");

  // OK takes the chosen language into the host: its LCID and its table.
  f->Language_ComboBox->SetItemIndex(5);  // German
  f->Left_Btn_Label->Click();
  EXPECT_TRUE(f->Settings_Result);
  EXPECT_EQ(host_.Current_Lcid, 1031);
  EXPECT_EQ(host_.LangText(20034), L"Einstellungen");
  if (alive.Alive()) f->Free();
  EXPECT_TRUE(host_.Cloud_Account_Panels.empty()) << "the rows go with the dialog";
  EXPECT_EQ(host_.Cloud_Accounts.size(), 2u) << "the accounts stay with the host";
}

TEST_F(DialogsOnATestHost, PlanWizardShowsTheHostsDeviceAccountsAndTexts) {
  EXTERNAL_STORAGE_INFO_LISTITEM device;
  device.Kind = STORAGE_ITEM_DRIVE;
  device.LetterCount = 1;
  device.Letters[0] = 'Q';
  device.DriveTypes[0] = DRIVE_FIXED;
  device.TotalBytes[0] = 100ull << 30;
  device.FreeBytes[0] = 40ull << 30;
  host_.Selected_Device = &device;
  host_.Local_Drive_Roots.Count = 2;
  host_.Local_Drive_Roots.Roots[0] = L"C:\\";
  host_.Local_Drive_Roots.Roots[1] = L"E:\\";
  host_.Cloud_Accounts.push_back(Account("dbid42", "ann@example.com"));
  host_.Add_Plan_Mode = ADDPLAN_MODE_ADD;

  TAddBackupPlan_Form* w = new TAddBackupPlan_Form(Application, host_);
  w->DoCreate();
  EXPECT_EQ(w->Title_Label->Caption(), L"Host wizard");
  EXPECT_EQ(w->Title_Label->Font().Charset(), CHARSET);
  EXPECT_EQ(w->Color(), FRAME);
  EXPECT_EQ(w->Step_Next_Btn_BK_Shape->BrushColor(), BUTTON);
  EXPECT_EQ(w->AddPlan_Mode, ADDPLAN_MODE_ADD);
  // The chosen device's volume, framed in the host's colour, is the target.
  EXPECT_EQ(w->Volume_00_Panel->Color(), CHOSEN);
  EXPECT_EQ(w->Volume_00_RootPath_Label->Caption(), L"Q:\\");
  EXPECT_EQ(w->Selected_TargetDrive_Label->Caption(), L"Q:\\");
  ASSERT_EQ(w->Src_DriveLetter_ListView->ItemCount(), 2);
  EXPECT_EQ(w->Src_DriveLetter_ListView->Item(1)->Caption(), L"E:\\");
  w->Cloud_Label->Click();
  ASSERT_EQ(w->Cloud_SrcFiles_ListView->ItemCount(), 1);
  EXPECT_EQ(w->Cloud_SrcFiles_ListView->Item(0)->Caption(), L"ann@example.com");
  w->Free();

  // Without a device the refusal on step 2 is the host's alert.
  host_.Selected_Device = nullptr;
  w = new TAddBackupPlan_Form(Application, host_);
  w->DoCreate();
  w->Step_Next_Btn_Label->Click();
  ASSERT_EQ(w->CurrentStep(), 2);
  w->Step_Next_Btn_Label->Click();
  EXPECT_EQ(w->CurrentStep(), 2);
  ASSERT_EQ(host_.Alerts.size(), 1u);
  EXPECT_EQ(host_.Alerts[0], L"Host no volume");
  w->Free();
}

}  // namespace
