// The phone search and pairing page and the phone page over a simulated
// machine with one USB disk and a simulated phone on loopback: their
// component trees, the found-phone list, the search and its device merge,
// pairing with the phone's answers, the device merge's rules, the phone
// settings with their file, the phone page's status and its buttons.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "classlib/Langtextutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Phonelinkenv.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/mainwindow/Phonelinkfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Simphonepeer.h"

namespace {

const TColor BLUE = 0xC58332;
const TColor HIGHLIGHT = 0xD3961E;
const TColor SILVER = 0xC0C0C0;
const TColor SELECTED = 0xF5F1DE;

// Returns the file's bytes, or "<missing>" when it cannot be opened. Tests compare against that
// word to mean the file is absent. Only the first 64 KiB are read, because the buffer is 1 << 16
// bytes and is cut down to the count ReadFile reports.
std::string FileBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(1 << 16, '\0');
  DWORD n = 0;
  ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
  bytes.resize(n);
  return bytes;
}

// Creates the mobile config folder first so the path's directory exists. CREATE_ALWAYS replaces
// any earlier file. A failed open ends only this helper through ASSERT_NE; the calling test
// carries on.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  CreateDirectoryW(GetMobileConfigFolder(true).c_str(), nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

// Builds a heap drive item that the caller owns and must delete. Each pair gives a drive letter
// and its Windows drive type, stored in the same slot of Letters and DriveTypes. LetterCount
// records how many slots are filled.
EXTERNAL_STORAGE_INFO_LISTITEM* Drive(uint32_t instance, const std::vector<std::pair<char, uint32_t>>& letters) {
  auto* d = new EXTERNAL_STORAGE_INFO_LISTITEM();
  d->Kind = STORAGE_ITEM_DRIVE;
  d->UsbDevInst = instance;
  d->LetterCount = static_cast<uint32_t>(letters.size());
  for (size_t i = 0; i < letters.size(); ++i) {
    d->Letters[i] = static_cast<uint8_t>(letters[i].first);
    d->DriveTypes[i] = letters[i].second;
  }
  return d;
}

// Widens each byte to one wchar_t, which suits the ASCII control names and texts it is used for.
std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

// Reads the address's bytes in memory order, so the first byte stored becomes the first dotted
// part. The test of the found list checks that LoopbackAddress(11) prints as 127.0.0.11.
std::wstring Dotted(ULONG address) {
  const BYTE* o = reinterpret_cast<const BYTE*>(&address);
  return std::to_wstring(o[0]) + L"." + std::to_wstring(o[1]) + L"." + std::to_wstring(o[2]) + L"." +
         std::to_wstring(o[3]);
}

// One expected row of a component tree: the control's name, its parent, its left, top, width and
// height, and whether it is visible.
struct BOUNDS_CASE {
  const char* Name;
  const TControl* Control;
  const TControl* Parent;
  int Left, Top, Width, Height;
  bool Visible;
};

// Checks every row, tagging each failure with the row's name. A null control ends the helper at
// its ASSERT, so the rows after it are not checked.
void ExpectTree(const std::vector<BOUNDS_CASE>& cases) {
  for (const BOUNDS_CASE& c : cases) {
    ASSERT_NE(c.Control, nullptr) << c.Name;
    EXPECT_EQ(c.Control->Name(), Wide(c.Name)) << c.Name;
    EXPECT_EQ(c.Control->Parent(), c.Parent) << c.Name;
    EXPECT_EQ(c.Control->Left(), c.Left) << c.Name;
    EXPECT_EQ(c.Control->Top(), c.Top) << c.Name;
    EXPECT_EQ(c.Control->Width(), c.Width) << c.Name;
    EXPECT_EQ(c.Control->Height(), c.Height) << c.Name;
    EXPECT_EQ(c.Control->Visible(), c.Visible) << c.Name;
  }
}

class PhonePages : public MainWinPhoneLinkFixture {
 protected:
  // Hands a marker through the link's report window and waits for it: every
  // report posted before it has been handled then.
  void FlushLinkReports(const std::string& marker) {
    // The report is posted from a thread other than the form's own, as the link's threads post
    // theirs, and the thread is joined before pumping. Once the form has taken the marker as
    // Charging_Mobile_Id, every report posted earlier has been handled. The charging timer is then
    // switched off so it cannot fire later in the test.
    std::thread([marker] { GetPhoneLinkHost()->StartMobileChargingPoll("", marker); }).join();
    ASSERT_TRUE(PumpUntilTrue([&] { return form_->Charging_Mobile_Id == marker; }));
    form_->Lan_Get_MobileCharging_Timer->SetEnabled(false);
  }

  // The pair face opened on an unpaired host at this address.
  void OpenPairFace(ULONG address) {
    TMainForm& f = *form_;
    // The fourth argument is 0, so the host counts as unpaired and RefreshFoundPhoneList gives it
    // an item. Clicking that item's button label opens the pair face.
    f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2c3d4", 0, address, 0, 0, "", "");
    f.PhoneSearch_Page->RefreshFoundPhoneList();
    ASSERT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 1u);
    f.PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
    ASSERT_TRUE(f.PhoneSearch_Page->Pair_Mobile_Panel->Visible());
  }
};

TEST_F(PhonePages, SearchPageComponentTree) {
  TMainForm& f = *form_;
  const TControl* page = f.Action_AddMobile_Panel;
  const TControl* search = f.PhoneSearch_Page->Search_Mobile_Panel;
  const TControl* pair = f.PhoneSearch_Page->Pair_Mobile_Panel;
  const TControl* box = f.PhoneSearch_Page->List_Mobiles_ScrollBox;
  const TControl* item = f.PhoneSearch_Page->MobilePhone_00.Panel;
  const TControl* info = f.PhoneSearch_Page->Pair_Info_Panel;
  // The search and pair panels both fill the 595 by 620 page, and only the search panel starts
  // visible. MobilePhone_00 is the hidden item template: real items are made from it at the same
  // 220 by 50 size. Each button's label has the same bounds as its background shape.
  ExpectTree({
      {"Action_AddMobile_Panel", page, f.Workbench_Panel, 0, 0, 595, 620, false},
      {"Search_Mobile_Panel", search, page, 0, 0, 595, 620, true},
      {"Search_Mobile_Image", f.PhoneSearch_Page->Search_Mobile_Image, search, 8, 29, 192, 97, true},
      {"Search_Mobile_Label", f.PhoneSearch_Page->Search_Mobile_Label, search, 210, 52, 360, 50, true},
      {"List_Mobiles_Separate_Label", f.PhoneSearch_Page->List_Mobiles_Separate_Label, search, 25, 155, 545, 1, true},
      {"List_Mobiles_ScrollBox", box, search, 0, 156, 595, 409, true},
      {"List_Mobiles_ScrollBase_Label", f.PhoneSearch_Page->List_Mobiles_ScrollBase_Label, box, 0, 0, 220, 30, true},
      {"MobilePhone_00_Panel", item, box, 30, 30, 220, 50, false},
      {"MobilePhone_00_Shape", f.PhoneSearch_Page->MobilePhone_00.Shape, item, 0, 0, 220, 50, true},
      {"MobilePhone_00_Image", f.PhoneSearch_Page->MobilePhone_00.Image, item, 10, 10, 31, 31, true},
      {"MobilePhone_00_Name_Label", f.PhoneSearch_Page->MobilePhone_00.Name_Label, item, 46, 5, 169, 22, true},
      {"MobilePhone_00_IP_Label", f.PhoneSearch_Page->MobilePhone_00.IP_Label, item, 46, 27, 169, 18, true},
      {"MobilePhone_00_Btn_Label", f.PhoneSearch_Page->MobilePhone_00.Btn_Label, item, 0, 0, 220, 50, true},
      {"Search_Mobile_Btn_Separate_Label", f.PhoneSearch_Page->Search_Mobile_Btn_Separate_Label, search, 25, 565, 545,
       1, true},
      {"Search_Mobile_Refresh_Btn_BK_Shape", f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_BK_Shape, search, 470, 577,
       100, 32, true},
      {"Search_Mobile_Refresh_Btn_Label", f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label, search, 470, 577, 100,
       32, true},
      {"Pair_Mobile_Panel", pair, page, 0, 0, 595, 620, false},
      {"Pair_Mobile_Image", f.PhoneSearch_Page->Pair_Mobile_Image, pair, 25, 27, 91, 101, true},
      {"Pair_Mobile_Name_Label", f.PhoneSearch_Page->Pair_Mobile_Name_Label, pair, 136, 42, 434, 30, true},
      {"Pair_Mobile_IP_Label", f.PhoneSearch_Page->Pair_Mobile_IP_Label, pair, 136, 82, 434, 30, true},
      {"Pair_Info_Separate_Label", f.PhoneSearch_Page->Pair_Info_Separate_Label, pair, 25, 155, 545, 1, true},
      {"Pair_Mobile_Btn_Separate_Label", f.PhoneSearch_Page->Pair_Mobile_Btn_Separate_Label, pair, 25, 565, 545, 1,
       true},
      {"Pair_Mobile_Cancel_Btn_BK_Shape", f.PhoneSearch_Page->Pair_Mobile_Cancel_Btn_BK_Shape, pair, 470, 577, 100, 32,
       true},
      {"Pair_Mobile_Cancel_Btn_Label", f.PhoneSearch_Page->Pair_Mobile_Cancel_Btn_Label, pair, 470, 577, 100, 32, true},
      {"Pair_Info_Panel", info, pair, 0, 156, 595, 409, false},
      {"Pair_Info_Comparison_Title_Label", f.PhoneSearch_Page->Pair_Info_Comparison_Title_Label, info, 25, 25, 545, 50,
       true},
      {"Pair_Info_MakeSure_Des_Label", f.PhoneSearch_Page->Pair_Info_MakeSure_Des_Label, info, 25, 95, 545, 60, true},
      {"Pair_Info_PairingCode_1_Image", f.PhoneSearch_Page->Pair_Info_PairingCode_1_Image, info, 25, 165, 61, 61, true},
      {"Pair_Info_PairingCode_2_Image", f.PhoneSearch_Page->Pair_Info_PairingCode_2_Image, info, 106, 165, 61, 61,
       true},
      {"Pair_Info_PairingCode_3_Image", f.PhoneSearch_Page->Pair_Info_PairingCode_3_Image, info, 187, 165, 61, 61,
       true},
      {"Pair_Info_PairingCode_4_Image", f.PhoneSearch_Page->Pair_Info_PairingCode_4_Image, info, 268, 165, 61, 61,
       true},
      {"Pair_Info_AfterConfirm_Des_Label", f.PhoneSearch_Page->Pair_Info_AfterConfirm_Des_Label, info, 25, 246, 545, 60,
       true},
  });
  // Looks: colours, fonts, texts and the item template's picture.
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Label->Font().Height(), 40);
  // These colours are compared with the named constants at the top of the namespace. The item
  // template's picture is checked by its picture id.
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Label->Font().Color(), HIGHLIGHT);
  EXPECT_EQ(f.PhoneSearch_Page->List_Mobiles_Separate_Label->Color(), SILVER);
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_BK_Shape->BrushColor(), BLUE);
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_BK_Shape->Shape(), stRoundRect);
  EXPECT_EQ(f.PhoneSearch_Page->MobilePhone_00.Shape->PenColor(), HIGHLIGHT);
  EXPECT_EQ(f.PhoneSearch_Page->MobilePhone_00.Shape->BrushColor(), static_cast<TColor>(clWhite));
  EXPECT_EQ(f.PhoneSearch_Page->MobilePhone_00.Image->PictureId(), 23001);
  EXPECT_EQ(f.PhoneSearch_Page->MobilePhone_00.Name_Label->Font().Height(), 20);
  EXPECT_EQ(f.PhoneSearch_Page->MobilePhone_00.IP_Label->Font().Color(), static_cast<TColor>(0x808080));
  EXPECT_EQ(f.PhoneSearch_Page->Pair_Mobile_Name_Label->Font().Height(), 24);
  EXPECT_EQ(f.PhoneSearch_Page->Pair_Info_MakeSure_Des_Label->Font().Height(), 18);
  EXPECT_EQ(f.PhoneSearch_Page->Pair_Info_MakeSure_Des_Label->Font().Color(), static_cast<TColor>(clBlack));
  EXPECT_GT(f.PhoneSearch_Page->Search_Mobile_Image->PictureChanges(), 0);
  EXPECT_GT(f.PhoneSearch_Page->Pair_Mobile_Image->PictureChanges(), 0);
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Label->Caption(), L"Searching\u2026");
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Caption(), L"Refresh");
  EXPECT_EQ(f.PhoneSearch_Page->Pair_Mobile_Cancel_Btn_Label->Caption(), L"Cancel");
  EXPECT_EQ(f.PhoneSearch_Page->Pair_Info_Comparison_Title_Label->Caption(),
            L"Compare the pairing codes of the computer and this mobile phone");
  // Timer intervals are in milliseconds: the search ticks once a second, the search-mobile report
  // timer waits 300 ms, and the cancel-pair timer waits 200 ms.
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Interval(), 1000u);
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Mobile_Timer->Interval(), 300u);
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Cancel_PairMobile_Timer->Interval(), 200u);
}

TEST_F(PhonePages, PhonePageComponentTree) {
  TMainForm& f = *form_;
  const TControl* page = f.Action_MobilePhone_Panel;
  const TControl* set = f.Phone_Page->Mobile_Func_Settings_Panel;
  // The system sizes a drop-down list's closed field from its item height
  // (22 asked for, 24 under Wine): the check boxes follow its real bottom.
  const TComboBox* combo = f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox;
  // Only the combo box's height is left open (at least 22). Its real bottom then places the two
  // check boxes below it.
  EXPECT_EQ(combo->Parent(), set);
  EXPECT_EQ(combo->Left(), 141);
  EXPECT_EQ(combo->Top(), 35);
  EXPECT_EQ(combo->Width(), 439);
  EXPECT_GE(combo->Height(), 22);
  // Worked example: at a height of 22 the list ends at 35 + 22 = 57. The charge check box is then
  // at 77 and its label at 83. Under a height of 24 every row moves down by 2.
  const int listBottom = combo->Top() + combo->Height();
  ExpectTree({
      {"Action_MobilePhone_Panel", page, f.Workbench_Panel, 0, 0, 595, 620, false},
      {"Phone_Status_Image", f.Phone_Page->Phone_Status_Image, page, 25, 25, 96, 101, true},
      {"Phone_Status_Info_Name_Label", f.Phone_Page->Phone_Status_Info_Name_Label, page, 129, 25, 441, 30, true},
      {"Phone_Status_Info_ConnectionStatus_Label", f.Phone_Page->Phone_Status_Info_ConnectionStatus_Label, page, 129,
       57, 441, 30, true},
      {"Phone_Status_Info_Capacity_Progress_BK_Label", f.Phone_Page->Phone_Status_Info_Capacity_Progress_BK_Label, page,
       129, 105, 341, 5, true},
      {"Phone_Status_Info_Capacity_Progress_Bar_Label", f.Phone_Page->Phone_Status_Info_Capacity_Progress_Bar_Label,
       page, 129, 105, 0, 5, true},
      {"Phone_Status_Info_Capacity_Label", f.Phone_Page->Phone_Status_Info_Capacity_Label, page, 480, 99, 90, 16, true},
      {"Phone_Status_Info_FreeSpace_Label", f.Phone_Page->Phone_Status_Info_FreeSpace_Label, page, 129, 113, 441, 30,
       true},
      {"Phone_Status_Separate_Label", f.Phone_Page->Phone_Status_Separate_Label, page, 25, 150, 545, 2, true},
      {"Mobile_Func_Backup_Btn_Image", f.Phone_Page->Mobile_Func_Backup_Btn_Image, page, 25, 160, 260, 140, true},
      {"Mobile_Func_Backup_Btn_Label", f.Phone_Page->Mobile_Func_Backup_Btn_Label, page, 35, 170, 240, 35, true},
      {"Mobile_Func_Settings_Btn_Image", f.Phone_Page->Mobile_Func_Settings_Btn_Image, page, 293, 160, 260, 140, true},
      {"Mobile_Func_Settings_Btn_Label", f.Phone_Page->Mobile_Func_Settings_Btn_Label, page, 303, 170, 240, 35, true},
      {"Mobile_Func_Unpair_Btn_Image", f.Phone_Page->Mobile_Func_Unpair_Btn_Image, page, 25, 308, 260, 140, true},
      {"Mobile_Func_Unpair_Btn_Label", f.Phone_Page->Mobile_Func_Unpair_Btn_Label, page, 35, 318, 240, 35, true},
      {"Mobile_Func_ViewMobileFiles_Btn_Image", f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Image, page, 293, 308,
       260, 140, true},
      {"Mobile_Func_ViewMobileFiles_Btn_Label", f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Label, page, 303, 318,
       240, 35, true},
      {"Mobile_Func_BrowseRecvData_Btn_Image", f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Image, page, 25, 456, 260,
       140, true},
      {"Mobile_Func_BrowseRecvData_Btn_Label", f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Label, page, 35, 466, 240,
       35, true},
      {"Mobile_Func_Settings_Panel", set, page, 0, 152, 595, 468, false},
      {"Mobile_Settings_Image", f.Phone_Page->Mobile_Settings_Image, set, 15, 15, 111, 81, true},
      {"Mobile_Settings_Target_Title_Label", f.Phone_Page->Mobile_Settings_Target_Title_Label, set, 141, 15, 439, 20,
       true},
      {"Mobile_Set_StartBackup_Charge_CheckBox_Image", f.Phone_Page->Mobile_Set_StartBackup_Charge_CheckBox_Image, set,
       141, listBottom + 20, 31, 31, true},
      {"Mobile_Set_StartBackup_Charge_Label", f.Phone_Page->Mobile_Set_StartBackup_Charge_Label, set, 187,
       listBottom + 26, 393, 20, true},
      {"Mobile_Set_StartBackup_Connect_CheckBox_Image", f.Phone_Page->Mobile_Set_StartBackup_Connect_CheckBox_Image,
       set, 141, listBottom + 71, 31, 31, true},
      {"Mobile_Set_StartBackup_Connect_Label", f.Phone_Page->Mobile_Set_StartBackup_Connect_Label, set, 187,
       listBottom + 77, 393, 20, true},
      {"Mobile_Settings_Separate_Label", f.Phone_Page->Mobile_Settings_Separate_Label, set, 25, 413, 545, 1, true},
      {"Mobile_Settings_OK_Btn_BK_Shape", f.Phone_Page->Mobile_Settings_OK_Btn_BK_Shape, set, 470, 425, 100, 32, true},
      {"Mobile_Settings_OK_Btn_Label", f.Phone_Page->Mobile_Settings_OK_Btn_Label, set, 470, 425, 100, 32, true},
      {"Mobile_Settings_Cancel_Btn_BK_Shape", f.Phone_Page->Mobile_Settings_Cancel_Btn_BK_Shape, set, 350, 425, 100, 32,
       true},
      {"Mobile_Settings_Cancel_Btn_Label", f.Phone_Page->Mobile_Settings_Cancel_Btn_Label, set, 350, 425, 100, 32,
       true},
  });
  // Looks of the status area: the capacity bar is a blue label laid over a silver background label
  // of the same left, top and height. It starts with a width of 0.
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Name_Label->Font().Color(), HIGHLIGHT);
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_ConnectionStatus_Label->Font().Height(), 18);
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Progress_BK_Label->Color(), SILVER);
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Progress_Bar_Label->Color(), BLUE);
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Label->Color(), static_cast<TColor>(0x808080));
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Label->Font().Color(), static_cast<TColor>(clWhite));
  EXPECT_EQ(f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox->ItemHeight(), 18);
  EXPECT_EQ(f.Phone_Page->Mobile_Settings_OK_Btn_BK_Shape->PenColor(), BLUE);
  // Each image must have had a picture loaded at least once. Its name tags any failure.
  for (const TImage* image :
       {f.Phone_Page->Phone_Status_Image, f.Phone_Page->Mobile_Func_Backup_Btn_Image,
        f.Phone_Page->Mobile_Func_Settings_Btn_Image, f.Phone_Page->Mobile_Func_Unpair_Btn_Image,
        f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Image, f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Image,
        f.Phone_Page->Mobile_Settings_Image}) {
    EXPECT_GT(image->PictureChanges(), 0) << Narrow(image->Name());
  }
  const std::pair<const TLabel*, const wchar_t*> texts[] = {
      {f.Phone_Page->Mobile_Func_Backup_Btn_Label, L"Backup files from the mobile"},
      {f.Phone_Page->Mobile_Func_Settings_Btn_Label, L"Settings"},
      {f.Phone_Page->Mobile_Func_Unpair_Btn_Label, L"Unpair"},
      {f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Label, L"View files in the mobile"},
      {f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Label, L"Browse backup data"},
      {f.Phone_Page->Mobile_Settings_Target_Title_Label, L"Select backup target"},
      {f.Phone_Page->Mobile_Set_StartBackup_Charge_Label, L"Start backup when the phone is charging."},
      {f.Phone_Page->Mobile_Set_StartBackup_Connect_Label, L"Start backup when the phone is connected."},
      {f.Phone_Page->Mobile_Settings_OK_Btn_Label, L"OK"},
      {f.Phone_Page->Mobile_Settings_Cancel_Btn_Label, L"Cancel"},
  };
  // These are the English texts that the form shows when the tests start.
  for (const auto& t : texts) EXPECT_EQ(t.first->Caption(), t.second) << Narrow(t.first->Name());
}

// Three unpaired phones and one paired phone: three items in two columns.
TEST_F(PhonePages, FoundListShowsTheUnpairedHostsTwoARow) {
  TMainForm& f = *form_;
  // Four distinct loopback addresses. Hosts are told apart by address, as RemoveHost below shows.
  const ULONG a[] = {LoopbackAddress(11), LoopbackAddress(12), LoopbackAddress(13), LoopbackAddress(14)};
  f.Lan_Listener->AddOrUpdateHost("Alpha", "Android", "id-a", 0, a[0], 0, 0, "", "");
  // The id is paired on this PC before its host arrives with the paired flag 1. That host must
  // then be left out of the found list, which shows only unpaired hosts.
  PairHere(f, "id-p");
  f.Lan_Listener->AddOrUpdateHost("Paired", "Android", "id-p", 1, a[1], 0, 0, "", "");
  f.Lan_Listener->AddOrUpdateHost("Gamma", "iOS", "id-g", 0, a[2], 0, 0, "", "");
  f.Lan_Listener->AddOrUpdateHost("Delta", "Android", "id-d", 0, a[3], 0, 0, "", "");
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  struct {
    const wchar_t* Name;
    const char* Id;
    const char* System;
    ULONG Address;
    int Left, Top;
  } expected[] = {
      {L"Alpha", "id-a", "Android", a[0], 30, 30},
      {L"Gamma", "id-g", "iOS", a[2], 330, 30},
      {L"Delta", "id-d", "Android", a[3], 30, 110},
  };
  // Items are laid out in host order, two to a row. Columns sit at left 30 and 330, and rows are
  // 80 pixels apart starting at 30, so the third item opens the second row at top 110.
  ASSERT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const UI_MOBILE_PHONE_LISTITEM& item = *f.PhoneSearch_Page->Mobile_Items_List[k];
    // Each item's panel is named after its index, and its Hint holds the same index as text.
    EXPECT_EQ(item.Panel->Name(), L"MobileIndex" + std::to_wstring(k) + L"Panel");
    EXPECT_EQ(item.Panel->Hint(), std::to_wstring(k));
    EXPECT_EQ(item.Panel->Parent(), f.PhoneSearch_Page->List_Mobiles_ScrollBox);
    EXPECT_EQ(item.Panel->Left(), expected[k].Left) << k;
    EXPECT_EQ(item.Panel->Top(), expected[k].Top) << k;
    EXPECT_EQ(item.Panel->Width(), 220);
    EXPECT_EQ(item.Panel->Height(), 50);
    EXPECT_EQ(item.Name_Label->Caption(), expected[k].Name);
    EXPECT_EQ(item.IP_Label->Caption(), Dotted(expected[k].Address));
    EXPECT_EQ(item.Id, expected[k].Id);
    EXPECT_EQ(item.SystemWord, expected[k].System);
    EXPECT_EQ(item.Image->PictureId(), 23001);
  }
  EXPECT_EQ(Dotted(a[0]), L"127.0.0.11");
  // The scroll range is the last row's bottom plus a margin. With two rows that is 30 + 80 + 50 +
  // 15 = 175, written as 80 + 50 + 30 + 15.
  EXPECT_EQ(f.PhoneSearch_Page->List_Mobiles_ScrollBox->VertScrollBar().Range(), 80 + 50 + 30 + 15);
  // A shorter list frees the items it no longer needs, controls and all.
  f.Lan_Listener->RemoveHost(a[0]);
  f.Lan_Listener->RemoveHost(a[2]);
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  ASSERT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 1u);
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List[0]->Name_Label->Caption(), L"Delta");
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List[0]->Panel->Name(), L"MobileIndex0Panel");
  EXPECT_EQ(f.FindComponent(L"MobileIndex1Panel"), nullptr);
  EXPECT_EQ(f.FindComponent(L"MobileIndex2Panel"), nullptr);
  // With one row the range is 30 + 50 + 15 = 95.
  EXPECT_EQ(f.PhoneSearch_Page->List_Mobiles_ScrollBox->VertScrollBar().Range(), 50 + 30 + 15);
  // An empty host list leaves no items and no item panel on the form.
  f.Lan_Listener->ClearHosts();
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  EXPECT_TRUE(f.PhoneSearch_Page->Mobile_Items_List.empty());
  EXPECT_EQ(f.FindComponent(L"MobileIndex0Panel"), nullptr);
}

TEST_F(PhonePages, CodeDigitsShowTheirPicturesAndOtherValuesNone) {
  TMainForm& f = *form_;
  TImage* picture = f.PhoneSearch_Page->Pair_Info_PairingCode_1_Image;
  for (int d = 0; d <= 9; ++d) {
    // Digits 0 to 9 take consecutive picture ids starting at 24009.
    f.PhoneSearch_Page->ShowPairCodeDigit(d, picture);
    EXPECT_EQ(picture->PictureId(), 24009 + d) << d;
  }
  // Values outside 0 to 9 leave the picture alone. It keeps the id that digit 9 set in the loop
  // above.
  for (int other : {-1, 10, 24009}) {
    f.PhoneSearch_Page->ShowPairCodeDigit(other, picture);
    EXPECT_EQ(picture->PictureId(), 24009 + 9) << other;
  }
}

TEST_F(PhonePages, ASearchClearsTheListAndMergesAtItsThirdCountedTick) {
  TMainForm& f = *form_;
  // Both start options are off, so the merge at the third tick queues no backup. The merge table
  // shows that a new phone with neither option queues nothing.
  f.Mobile_StartOnCharge = f.Mobile_StartOnConnect = 0;
  f.Lan_Listener->AddOrUpdateHost("Old", "Android", "id-o", 0, LoopbackAddress(20), 0, 0, "", "");
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  ASSERT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 1u);
  // The label is hidden first so the click can be seen to show it again.
  f.PhoneSearch_Page->Search_Mobile_Label->Hide();
  // The refresh click clears the found hosts and the item list, shows the searching text, and
  // greys the refresh button. It also disables the button's label, starts the one-second interval
  // timer and resets the tick count.
  f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_LabelClick(nullptr);
  EXPECT_TRUE(f.CopyFoundHosts().empty());
  EXPECT_TRUE(f.PhoneSearch_Page->Mobile_Items_List.empty());
  EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Label->Visible());
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_BK_Shape->PenColor(), SILVER);
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_BK_Shape->BrushColor(), SILVER);
  EXPECT_FALSE(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Enabled());
  EXPECT_TRUE(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled());
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Tick_Count, 0);
  // A phone this PC paired answers the sweep.
  PairHere(f, "a1b2");
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, LoopbackAddress(21), 64, 16, "64 B", "16 B");
  ASSERT_EQ(f.External_Storage_List.size(), 1u);
  // A run in progress counts nothing.
  f.Run.Idle_Flag = 0;
  f.PhoneSearch_Page->Lan_Search_Mobile_Interval_TimerTimer(nullptr);
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Tick_Count, 0);
  f.Run.Idle_Flag = 1;
  // The first two counted ticks raise the count to 1 and 2. The search keeps running and the
  // devices are not merged yet.
  for (int tick = 1; tick <= 2; ++tick) {
    f.PhoneSearch_Page->Lan_Search_Mobile_Interval_TimerTimer(nullptr);
    EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Tick_Count, tick);
    EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Label->Visible());
  }
  EXPECT_EQ(f.External_Storage_List.size(), 1u);
  // The third counted tick ends the search. The count goes back to 0, the interval timer stops,
  // the searching text is hidden and the refresh button turns blue and enabled again. The device
  // merge then runs.
  f.PhoneSearch_Page->Lan_Search_Mobile_Interval_TimerTimer(nullptr);
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Tick_Count, 0);
  EXPECT_FALSE(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled());
  EXPECT_FALSE(f.PhoneSearch_Page->Search_Mobile_Label->Visible());
  EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_BK_Shape->BrushColor(), BLUE);
  EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Enabled());
  // The phone joined the device column beside the drive.
  ASSERT_EQ(f.External_Storage_List.size(), 2u);
  EXPECT_EQ(f.External_Storage_List[1]->Kind, static_cast<uint32_t>(STORAGE_ITEM_PHONE));
  EXPECT_EQ(f.External_Storage_List[1]->PhoneId, "a1b2");
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  EXPECT_EQ(f.Device_Panels_List[0]->Panel->Height(), 85);
  EXPECT_EQ(f.Device_Panels_List[0]->Info_Image->PictureId(), 22001);
}

TEST_F(PhonePages, TheHeartbeatMergesAgainWithoutTouchingTheFoundList) {
  TMainForm& f = *form_;
  f.Lan_Listener->AddOrUpdateHost("Alpha", "Android", "id-a", 0, LoopbackAddress(30), 0, 0, "", "");
  f.PhoneSearch_Page->RefreshFoundPhoneList();
  f.PhoneSearch_Page->Search_Mobile_Label->Hide();
  f.PhoneSearch_Page->Lan_Search_Tick_Count = 2;
  // With two ticks counted, the heartbeat restarts the search timer and resets the count. It keeps
  // the found hosts, the item list, the hidden searching text and the enabled refresh button, so
  // the next three ticks merge again.
  f.Lan_Heartbeat_TimerTimer(nullptr);
  EXPECT_TRUE(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled());
  EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Tick_Count, 0);
  EXPECT_EQ(f.CopyFoundHosts().size(), 1u);
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 1u);
  EXPECT_FALSE(f.PhoneSearch_Page->Search_Mobile_Label->Visible());
  EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Refresh_Btn_Label->Enabled());
}

// The four-digit code reaches the phone; its "Yes", its "No" and the user's
// Cancel each close the pair face, and only Cancel tells the phone.
TEST_F(PhonePages, PairingWithTheSimulatedPhone) {
  TMainForm& f = *form_;
  // The simulated phone listens on the ports that pair with the link's own. It records every
  // command it receives in order, in Commands().
  clSimPhonePeer peer(PeerPortsFor(GetPhoneLinkPorts()));
  // The list holds only the host the test puts there: the new search after
  // "Yes" must find it cleared.
  peer.SetAnswerSearches(false);
  ASSERT_TRUE(peer.Start());
  struct {
    const char* Answer;  // the phone's word; empty: the user cancels
    bool NewSearch;
    bool CancelSent;
  } cases[] = {{"Yes", true, false}, {"No", false, false}, {"", false, true}};
  // A running total of the commands the peer should have received across all rounds so far.
  size_t commands = 0;
  for (const auto& c : cases) {
    // The reply is set before the item is clicked, so the pair request sent by the click gets this
    // round's answer.
    peer.SetPairingReply(c.Answer);
    // Each round starts from one unpaired host, a hidden searching text and a stopped search
    // timer. That way the "Yes" round's new search can be seen to start.
    f.Lan_Listener->ClearHosts();
    f.PhoneSearch_Page->Search_Mobile_Label->Hide();
    f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->SetEnabled(false);
    f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2c3d4", 0, LoopbackAddress(1), 0, 0, "", "");
    f.PhoneSearch_Page->RefreshFoundPhoneList();
    ASSERT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 1u) << c.Answer;
    f.PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
    EXPECT_TRUE(f.PhoneSearch_Page->Pair_Mobile_Panel->Visible());
    EXPECT_TRUE(f.PhoneSearch_Page->Pair_Info_Panel->Visible());
    EXPECT_FALSE(f.PhoneSearch_Page->Search_Mobile_Panel->Visible());
    EXPECT_FALSE(f.PhoneSearch_Page->List_Mobiles_ScrollBox->Visible());
    EXPECT_EQ(f.PhoneSearch_Page->Pair_Mobile_Name_Label->Caption(), L"Mobile : Pixel 7");
    EXPECT_EQ(f.PhoneSearch_Page->Pair_Mobile_Name_Label->Hint(), L"Pixel 7");
    EXPECT_EQ(f.PhoneSearch_Page->Pair_Mobile_IP_Label->Caption(), L"IP : 127.0.0.1");
    EXPECT_EQ(f.PhoneSearch_Page->Pair_Mobile_IP_Label->Hint(), L"127.0.0.1");
    // The four digits shown on the pair face, in display order.
    const std::string digits = ShownPairingCode(f);
    // The pair request carries the code shown, in display order.
    ++commands;
    ASSERT_TRUE(PumpUntilTrue([&] { return peer.Commands().size() == commands; })) << c.Answer;
    const std::string request = peer.Commands().back();
    // The request must begin with its 21-character command word and carry the shown digits
    // followed by a semicolon.
    EXPECT_EQ(request.compare(0, 21, "Request_PairToDevice;"), 0) << request;
    EXPECT_NE(request.find(digits + ";"), std::string::npos) << request;
    // Cancel closes the face at once on the click. The phone's "Yes" or "No" arrives through the
    // link, so those rounds pump until the face has closed.
    if (c.CancelSent) {
      f.PhoneSearch_Page->Pair_Mobile_Cancel_Btn_Label->Click();
      EXPECT_FALSE(f.PhoneSearch_Page->Pair_Mobile_Panel->Visible());
    } else {
      ASSERT_TRUE(PumpUntilTrue([&] { return !f.PhoneSearch_Page->Pair_Mobile_Panel->Visible(); })) << c.Answer;
    }
    // Each of the three ways out returns to the search face with the list showing and the pairing
    // info hidden.
    EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Panel->Visible());
    EXPECT_TRUE(f.PhoneSearch_Page->List_Mobiles_ScrollBox->Visible());
    EXPECT_FALSE(f.PhoneSearch_Page->Pair_Info_Panel->Visible());
    // "Yes" searches again: the list is cleared and the searching text shows.
    EXPECT_EQ(f.PhoneSearch_Page->Search_Mobile_Label->Visible(), c.NewSearch) << c.Answer;
    EXPECT_EQ(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled(), c.NewSearch) << c.Answer;
    EXPECT_EQ(f.CopyFoundHosts().empty(), c.NewSearch) << c.Answer;
    // A marker command: whatever the close sent has arrived before it.
    f.Lan_Client->SendCheckChargeStatus(LoopbackAddress(1));
    // The cancel round sends the cancel command and the marker, 2 in all. The other rounds send
    // only the marker.
    commands += c.CancelSent ? 2 : 1;
    ASSERT_TRUE(PumpUntilTrue([&] { return peer.Commands().size() == commands; })) << c.Answer;
    // The count covers every round's commands. It comes out 0, 0 and then 1 because the cancel
    // case runs last.
    size_t cancels = 0;
    for (const std::string& sent : peer.Commands()) {
      if (sent.compare(0, 26, "Request_Cancel_PairDevice;") == 0) ++cancels;
    }
    EXPECT_EQ(cancels, c.CancelSent ? 1u : 0u) << c.Answer;
  }
}

// Only the phone being paired, while the pair face is open, is heard.
TEST_F(PhonePages, PairingAnswersFromAnotherAddressOrAfterTheFaceClosedAreIgnored) {
  TMainForm& f = *form_;
  OpenPairFace(LoopbackAddress(1));
  clPhoneLinkHost* host = GetPhoneLinkHost();
  // Reports from an address other than the one being paired leave both timers stopped and the face
  // open.
  std::thread([host] {
    host->StartLanSearchMobileTimer(LoopbackAddress(7));
    host->StartLanCancelPairMobileTimer(LoopbackAddress(7));
  }).join();
  FlushLinkReports("after-other-address");
  EXPECT_FALSE(f.PhoneSearch_Page->Lan_Search_Mobile_Timer->Enabled());
  EXPECT_FALSE(f.PhoneSearch_Page->Lan_Cancel_PairMobile_Timer->Enabled());
  EXPECT_TRUE(f.PhoneSearch_Page->Pair_Mobile_Panel->Visible());
  // The face closed by code: a late answer of the right phone does nothing.
  f.PhoneSearch_Page->Pair_Mobile_Cancel_Btn_LabelClick(nullptr);
  std::thread([host] { host->StartLanSearchMobileTimer(LoopbackAddress(1)); }).join();
  FlushLinkReports("after-close");
  EXPECT_FALSE(f.PhoneSearch_Page->Lan_Search_Mobile_Timer->Enabled());
  // The right phone while the face is open is heard.
  f.PhoneSearch_Page->Mobile_Items_List[0]->Btn_Label->Click();
  // A cancel report from the right phone while the face is open starts the cancel timer. When the
  // timer fires it closes the face and stops itself.
  std::thread([host] { host->StartLanCancelPairMobileTimer(LoopbackAddress(1)); }).join();
  FlushLinkReports("heard");
  EXPECT_TRUE(f.PhoneSearch_Page->Lan_Cancel_PairMobile_Timer->Enabled());
  ASSERT_TRUE(PumpUntilTrue([&] { return !f.PhoneSearch_Page->Pair_Mobile_Panel->Visible(); }));
  EXPECT_FALSE(f.PhoneSearch_Page->Lan_Cancel_PairMobile_Timer->Enabled());
}

TEST_F(PhonePages, FoundListReportsRedrawTheListOnce) {
  TMainForm& f = *form_;
  f.Lan_Listener->AddOrUpdateHost("Alpha", "Android", "id-a", 0, LoopbackAddress(40), 0, 0, "", "");
  clPhoneLinkHost* host = GetPhoneLinkHost();
  // Two reports are posted back to back. Handling them only arms the update timer, so the list is
  // still empty right after the flush.
  std::thread([host] {
    host->StartLanSearchedMobileUpdateUITimer();
    host->StartLanSearchedMobileUpdateUITimer();
  }).join();
  FlushLinkReports("found");
  EXPECT_TRUE(f.PhoneSearch_Page->Lan_Searched_Mobile_UpdateUI_Timer->Enabled());
  EXPECT_TRUE(f.PhoneSearch_Page->Mobile_Items_List.empty());
  // When the timer fires it redraws the list once from the host list and stops. The one host then
  // appears as the only item.
  ASSERT_TRUE(PumpUntilTrue([&] { return !f.PhoneSearch_Page->Lan_Searched_Mobile_UpdateUI_Timer->Enabled(); }));
  ASSERT_EQ(f.PhoneSearch_Page->Mobile_Items_List.size(), 1u);
  EXPECT_EQ(f.PhoneSearch_Page->Mobile_Items_List[0]->Name_Label->Caption(), L"Alpha");
}

// The merge's rules: gone, known and new devices, the initial flag, the
// settings, and the schedule rebuilt unless phone work was started.
TEST_F(PhonePages, DeviceMergeTable) {
  TMainForm& f = *form_;
  // One merge case. Shown is the device column before the merge and Scanned is the new scan.
  // Initial is the merge's third argument, OnCharge and OnConnect are the start options, and
  // Changed is the expected return. After lists the keys left in the column, Queued means a queue
  // file and an armed backup timer, and Rebuilt means the schedule generation changed.
  struct {
    const char* Name;
    std::vector<const char*> Shown;  // "d1", "d2" drives, "p1" phone
    std::vector<const char*> Scanned;
    bool Initial;
    BYTE OnCharge, OnConnect;
    bool Changed;
    std::vector<const char*> After;
    bool Queued;
    bool Rebuilt;
  } cases[] = {
      {"gone drive and phone", {"d1", "d2", "p1"}, {"d1"}, false, 1, 1, true, {"d1"}, false, true},
      {"known devices", {"d1", "p1"}, {"d1", "p1"}, false, 1, 1, false, {"d1", "p1"}, false, false},
      {"known phone renamed", {"d1", "p1"}, {"d1", "p1 renamed"}, false, 1, 1, true, {"d1", "p1"}, false, true},
      {"new drive", {"d1"}, {"d1", "d2"}, false, 1, 1, true, {"d1", "d2"}, false, true},
      {"new phone at start", {"d1"}, {"d1", "p1"}, true, 1, 1, true, {"d1", "p1"}, false, true},
      {"new phone, connect on", {"d1"}, {"d1", "p1"}, false, 0, 1, true, {"d1", "p1"}, true, false},
      {"new phone, both on", {"d1"}, {"d1", "p1"}, false, 1, 1, true, {"d1", "p1"}, true, false},
      {"new phone, neither", {"d1"}, {"d1", "p1"}, false, 0, 0, true, {"d1", "p1"}, false, false},
      {"both lists empty", {}, {}, false, 0, 0, true, {}, false, true},
  };
  // "p1 renamed": phone p1 answering under the name "Pixel 8".
  auto make = [](const char* key) -> EXTERNAL_STORAGE_INFO_LISTITEM* {
    // "d1" is USB instance 1 with fixed drive E, and "d2" is instance 2 with fixed drive F. The
    // phone keys use MakeTestPhone's defaults, whose name is "Pixel 7".
    const std::string k = key;
    if (k == "p1") return MakeTestPhone("p1");
    if (k == "p1 renamed") {
      EXTERNAL_STORAGE_INFO_LISTITEM* renamed = MakeTestPhone("p1");
      renamed->PhoneName = "Pixel 8";
      renamed->Manufacturer = L"Pixel 8";
      return renamed;
    }
    return Drive(k == "d1" ? 1 : 2, {{k == "d1" ? 'E' : 'F', DRIVE_FIXED}});
  };
  // Maps an item back to its table key: phones by id, drives by USB instance.
  auto keyOf = [](const EXTERNAL_STORAGE_INFO_LISTITEM* d) -> std::string {
    if (d->Kind == STORAGE_ITEM_PHONE) return d->PhoneId;
    return d->UsbDevInst == 1 ? "d1" : "d2";
  };
  for (const auto& c : cases) {
    // The queue file is removed and the backup timer stopped before each case. A file or armed
    // timer afterwards can then only come from this case's merge.
    DeleteFileW(GetMobilePlanQueuePath(false).c_str());
    f.Lan_Start_Mobile_Backup_Timer->SetEnabled(false);
    f.Mobile_StartOnCharge = c.OnCharge;
    f.Mobile_StartOnConnect = c.OnConnect;
    EXTERNAL_STORAGE_LIST shown;
    EXTERNAL_STORAGE_LIST scanned;
    for (const char* k : c.Shown) shown.push_back(make(k));
    for (const char* k : c.Scanned) scanned.push_back(make(k));
    // The schedule counts as rebuilt when this generation number changes during the merge.
    const unsigned generation = f.Schedule_Table_Generation;
    EXPECT_EQ(f.MergeDeviceList(shown, scanned, c.Initial), c.Changed) << c.Name;
    // The merge leaves scanned empty, so at the end of the case only what shown holds is freed.
    EXPECT_TRUE(scanned.empty()) << c.Name;
    std::vector<std::string> after;
    for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : shown) after.push_back(keyOf(d));
    EXPECT_EQ(after, std::vector<std::string>(c.After.begin(), c.After.end())) << c.Name;
    // A listed phone shows the name of its latest answer.
    const bool renamed = std::find_if(c.Scanned.begin(), c.Scanned.end(),
                                      [](const char* k) { return std::string(k) == "p1 renamed"; }) != c.Scanned.end();
    for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : shown) {
      if (d->Kind != STORAGE_ITEM_PHONE) continue;
      EXPECT_EQ(d->PhoneName, renamed ? "Pixel 8" : "Pixel 7") << c.Name;
      EXPECT_EQ(d->Manufacturer, renamed ? L"Pixel 8" : L"Pixel 7") << c.Name;
    }
    const std::string queue = FileBytes(GetMobilePlanQueuePath(false));
    EXPECT_EQ(queue != "<missing>", c.Queued) << c.Name;
    if (c.Queued) {
      // The expected queue text, line by line: the first field, the phone's name, its address as a
      // decimal number, its id and a last field of "- - - - -".
      EXPECT_EQ(queue, "00000000000000001\r\nPixel 7\r\n16777343\r\np1\r\n- - - - -\r\n") << c.Name;
    }
    EXPECT_EQ(f.Lan_Start_Mobile_Backup_Timer->Enabled(), c.Queued) << c.Name;
    EXPECT_EQ(f.Schedule_Table_Generation != generation, c.Rebuilt) << c.Name;
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : shown) delete d;
  }
}

TEST_F(PhonePages, ADeviceLostWhileThePhonePageShowsGoesToTheSchedulePage) {
  TMainForm& f = *form_;
  struct {
    const char* Name;
    TPanel* Page;
    bool ScheduleShown;
  } cases[] = {
      {"phone page", f.Action_MobilePhone_Panel, true},
      {"plans page", f.Action_BackupPlans_Panel, false},
  };
  for (const auto& c : cases) {
    // Only the case's page is visible before the merge.
    for (TPanel* p : f.WorkPages()) p->SetVisible(p == c.Page);
    EXTERNAL_STORAGE_LIST shown{Drive(1, {{'E', DRIVE_FIXED}}), MakeTestPhone("p1")};
    EXTERNAL_STORAGE_LIST scanned{Drive(1, {{'E', DRIVE_FIXED}})};
    // Even in an initial merge, losing the phone moves a showing phone page to the schedule page.
    // The plans page stays up.
    EXPECT_TRUE(f.MergeDeviceList(shown, scanned, true)) << c.Name;
    EXPECT_EQ(f.Schedule_Events_Panel->Visible(), c.ScheduleShown) << c.Name;
    EXPECT_NE(c.Page->Visible(), c.ScheduleShown) << c.Name;
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : shown) delete d;
  }
}

TEST_F(PhonePages, SettingsFileAndTargetList) {
  TMainForm& f = *form_;
  // One settings case. File is the settings file's text, whose lines are target, charge flag and
  // connect flag. ChargeBefore and ConnectBefore are the values before loading. Selected is the
  // combo box index expected afterwards, and Target, Charge and Connect are the expected results.
  struct {
    const char* Name;
    bool Drives;
    const char* File;  // null: no file
    BYTE ChargeBefore, ConnectBefore;
    int Selected;
    const wchar_t* Target;
    BYTE Charge, Connect;
  } cases[] = {
      {"no file keeps the settings", true, nullptr, 1, 0, 0, L"E:\\", 1, 0},
      {"saved target attached", true, "G:\\\r\n1\r\n0\r\n", 0, 1, 1, L"G:\\", 1, 0},
      {"saved target not attached", true, "X:\\\r\n0\r\n1\r\n", 1, 0, 0, L"E:\\", 0, 1},
      {"short file sets what it has", true, "H:\\\r\n2\r\n", 0, 1, 2, L"H:\\", 1, 1},
      {"a word is off", true, "E:\\\r\nyes\r\n0\r\n", 1, 1, 0, L"E:\\", 0, 0},
      {"no drive, no target", false, "E:\\\r\n1\r\n1\r\n", 0, 0, -1, L"", 1, 1},
  };
  for (const auto& c : cases) {
    for (EXTERNAL_STORAGE_INFO_LISTITEM* d : f.External_Storage_List) delete d;
    f.External_Storage_List.clear();
    if (c.Drives) {
      // A CD-ROM letter is no target; drives and phones in list order.
      f.External_Storage_List.push_back(Drive(1, {{'E', DRIVE_FIXED}, {'F', DRIVE_CDROM}, {'G', DRIVE_REMOVABLE}}));
      f.External_Storage_List.push_back(MakeTestPhone("p1"));
      f.External_Storage_List.push_back(Drive(2, {{'H', DRIVE_FIXED}}));
    }
    DeleteFileW(GetMobileSettingsPath(false).c_str());
    if (c.File) WriteBytes(GetMobileSettingsPath(false), c.File);
    f.Mobile_StartOnCharge = c.ChargeBefore;
    f.Mobile_StartOnConnect = c.ConnectBefore;
    // A stale target shows that loading sets the target in every case, even when no file exists.
    f.Mobile_Backup_Target = L"stale";
    f.LoadMobileSettings();
    const TComboBox* combo = f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox;
    ASSERT_EQ(combo->Items().Count(), c.Drives ? 3 : 0) << c.Name;
    if (c.Drives) {
      EXPECT_EQ(combo->Items()[0], L"E:\\");
      EXPECT_EQ(combo->Items()[1], L"G:\\");
      EXPECT_EQ(combo->Items()[2], L"H:\\");
    }
    EXPECT_EQ(combo->ItemIndex(), c.Selected) << c.Name;
    EXPECT_EQ(f.Mobile_Backup_Target, c.Target) << c.Name;
    EXPECT_EQ(f.Mobile_StartOnCharge, c.Charge) << c.Name;
    EXPECT_EQ(f.Mobile_StartOnConnect, c.Connect) << c.Name;
    // Each check box's picture follows its flag: 24004 when the flag is on, 24005 when it is off.
    EXPECT_EQ(f.Phone_Page->Mobile_Set_StartBackup_Charge_CheckBox_Image->PictureId(), c.Charge ? 24004 : 24005)
        << c.Name;
    EXPECT_EQ(f.Phone_Page->Mobile_Set_StartBackup_Connect_CheckBox_Image->PictureId(), c.Connect ? 24004 : 24005)
        << c.Name;
    // The page's edit copies are compared only when a file was read.
    if (c.File) {
      EXPECT_EQ(f.Phone_Page->Mobile_StartOnCharge_Edit, c.Charge) << c.Name;
      EXPECT_EQ(f.Phone_Page->Mobile_StartOnConnect_Edit, c.Connect) << c.Name;
    }
  }
}

TEST_F(PhonePages, PhoneStatusAndItsStorageBar) {
  TMainForm& f = *form_;
  struct {
    uint64_t Total, Free;
    // The bar shows free over total of the 341-pixel background, rounded to the nearest pixel and
    // held to the background's width. A total of 0 gives 0. Worked numbers: 16 of 64 gives 85.25,
    // so 85. 2 of 3 gives 227.33, so 227. 999 of 1000 gives 340.66, so 341. 20 of 10 is held at
    // 341.
    int Bar;  // of the 341-pixel background
  } cases[] = {
      {64000000000ull, 16000000000ull, 85},  // 341 / 4 = 85.25
      {0, 0, 0},
      {3, 2, 227},  // 227.33
      {1000, 999, 341},
      {10, 20, 341},  // more free than total stays on its background
  };
  ASSERT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Progress_BK_Label->Width(), 341);
  for (const auto& c : cases) {
    // Each case appends a phone, so the list grows, and fills the status from the last index.
    f.External_Storage_List.push_back(MakeTestPhone("p1", c.Total, c.Free));
    f.Phone_Page->FillPhoneStatus(static_cast<int>(f.External_Storage_List.size()) - 1);
    EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Progress_Bar_Label->Width(), c.Bar) << c.Total << "/" << c.Free;
  }
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Name_Label->Caption(), L"Mobile : Pixel 7");
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_ConnectionStatus_Label->Caption(), L"Status : Connected");
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Label->Caption(), L"59.60 GB");
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_FreeSpace_Label->Caption(), L"14.90 GB");
}

// A paired phone found beside the drive is listed in the device column; its
// item opens the phone page with its state.
TEST_F(PhonePages, APairedPhoneBesideTheDriveOpensThePhonePage) {
  TMainForm& f = *form_;
  PairHere(f, "a1b2");
  // The host reports its sizes both as numbers and as the display texts the page shows.
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, LoopbackAddress(1), 64000000000ll, 16000000000ll,
                                  "59.60 GB", "14.90 GB");
  // A full refresh runs the merge, which adds the paired phone after the drive.
  f.RefreshAll();
  ASSERT_EQ(f.External_Storage_List.size(), 2u);
  ASSERT_EQ(f.Device_Panels_List.size(), 1u);
  // The device item's name caption ends in a space.
  EXPECT_EQ(f.Device_Panels_List[0]->Info_Name_Label->Caption(), L"Pixel 7 ");
  f.Device_Panels_List[0]->Info_Btn_Label->Click();
  // Clicking the device item selects index 1, the phone. It opens the phone page instead of the
  // schedule or add-mobile page, fills the status from the phone, and marks the item with the
  // selected colour.
  EXPECT_EQ(f.Plan_Runner.Selected_Device_Index, 1);
  EXPECT_TRUE(f.Action_MobilePhone_Panel->Visible());
  EXPECT_FALSE(f.Schedule_Events_Panel->Visible());
  EXPECT_FALSE(f.Action_AddMobile_Panel->Visible());
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Name_Label->Caption(), L"Mobile : Pixel 7");
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Label->Caption(), L"59.60 GB");
  EXPECT_EQ(f.Phone_Page->Phone_Status_Info_Capacity_Progress_Bar_Label->Width(), 85);
  EXPECT_EQ(f.Device_Panels_List[0]->Info_BK_Label->Color(), SELECTED);
}

TEST_F(PhonePages, TheBackupButtonQueuesThePhoneOnceAndSaysSo) {
  TMainForm& f = *form_;
  // A drive selected: the button does nothing.
  f.Plan_Runner.Selected_Device_Index = 0;
  f.Phone_Page->Mobile_Func_Backup_Btn_Image->Click();
  EXPECT_EQ(FileBytes(GetMobilePlanQueuePath(false)), "<missing>");
  f.External_Storage_List.push_back(MakeTestPhone("p9"));
  f.Plan_Runner.Selected_Device_Index = 1;
  // The answerer replies yes to each message box and records its text. OnQuestion runs while a box
  // is up.
  BoxAnswerer ok(true);
  bool idleWhileShown = true;
  // Records whether the form counted itself idle while the box was up.
  ok.OnQuestion = [&] { idleWhileShown = f.Run.Idle_Flag != 0; };
  // Clicking the image and clicking the label both arm the backup timer. The timer is stopped
  // between the two so the second click can be seen to arm it again.
  f.Phone_Page->Mobile_Func_Backup_Btn_Image->Click();
  EXPECT_TRUE(f.Lan_Start_Mobile_Backup_Timer->Enabled());
  f.Lan_Start_Mobile_Backup_Timer->SetEnabled(false);
  f.Phone_Page->Mobile_Func_Backup_Btn_Label->Click();
  EXPECT_TRUE(f.Lan_Start_Mobile_Backup_Timer->Enabled());
  // While the box was up the form was not idle, and it is idle again after the box.
  EXPECT_FALSE(idleWhileShown);
  EXPECT_EQ(f.Run.Idle_Flag, 1);
  // Each click shows one confirmation. The queue still holds the phone once after two clicks.
  ASSERT_EQ(ok.Texts.size(), 2u);
  EXPECT_EQ(ok.Texts[0], L"The backup plan is established successfully");
  EXPECT_EQ(FileBytes(GetMobilePlanQueuePath(false)),
            "00000000000000001\r\nPixel 7\r\n16777343\r\np9\r\n- - - - -\r\n");
  // Queuing also creates the phone's time log, which starts empty.
  EXPECT_EQ(FileBytes(GetMobileTimeLogPath(L"p9", false)), "");
}

// The view button asks the selected phone to show its files (an empty path);
// the browse button does nothing; neither acts for a drive.
TEST_F(PhonePages, TheViewButtonAsksThePhoneToShowItsFilesAndBrowseDoesNothing) {
  TMainForm& f = *form_;
  clSimPhonePeer peer(PeerPortsFor(GetPhoneLinkPorts()));
  ASSERT_TRUE(peer.Start());
  // The command the peer receives for SendCheckChargeStatus. It serves as the marker sent after
  // each step.
  const std::string marker = "Request_Request_Check_ChargeStatus;";
  // Sent after each step: whatever the click sent has arrived before it.
  size_t sent = 0;
  // Sends a marker and waits until the peer holds at least as many commands as have been sent. It
  // then returns them all, so anything a click sent before the marker is included.
  auto commandsAfterMarker = [&]() {
    f.Lan_Client->SendCheckChargeStatus(LoopbackAddress(1));
    ++sent;
    EXPECT_TRUE(PumpUntilTrue([&] { return peer.Commands().size() >= sent; }));
    std::vector<std::string> all = peer.Commands();
    return all;
  };
  // With the drive selected, the view click sends nothing, so the last command is the marker
  // itself.
  f.Plan_Runner.Selected_Device_Index = 0;  // the drive
  f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Image->Click();
  EXPECT_EQ(commandsAfterMarker().back().compare(0, marker.size(), marker), 0);
  f.External_Storage_List.push_back(MakeTestPhone("p9"));
  f.Plan_Runner.Selected_Device_Index = 1;
  // The browse clicks send nothing: after them the peer has only the two markers.
  f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Image->Click();
  f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Label->Click();
  std::vector<std::string> commands = commandsAfterMarker();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands.back().compare(0, marker.size(), marker), 0);
  // The expected request carries the local host name, this PC's id, an empty path and a trailing
  // semicolon.
  const std::string browse =
      "Request_Request_Browse_MobileFiles;" + GetLocalHostName() + ";" + GetComputerIdAnsi() + ";;";
  // The view image and the view label each send the same request once.
  for (TControl* button : std::initializer_list<TControl*>{f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Image,
                                                           f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Label}) {
    button->Click();
    ++sent;
    ASSERT_TRUE(PumpUntilTrue([&] { return peer.Commands().size() == sent; })) << Narrow(button->Name());
    EXPECT_EQ(peer.Commands().back(), browse) << Narrow(button->Name());
  }
  // Two markers plus two view requests.
  EXPECT_EQ(peer.Commands().size(), 4u);
}

// The function buttons' texts fit their boxes in every language table.
TEST_F(PhonePages, TheFunctionButtonTextsFitInEveryLanguage) {
  TMainForm& f = *form_;
  // Each listed language id must load with a result of 0. After its texts are applied, both
  // buttons' captions must be non-empty and fit inside their label's width and height.
  const int lcids[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053};
  for (int lcid : lcids) {
    ASSERT_EQ(LoadLanguageTable(&f.Lang_Text_StringList, lcid), 0u) << lcid;
    f.ApplyLanguageTexts();
    for (const TLabel* label :
         {f.Phone_Page->Mobile_Func_ViewMobileFiles_Btn_Label, f.Phone_Page->Mobile_Func_BrowseRecvData_Btn_Label}) {
      EXPECT_FALSE(label->Caption().empty()) << lcid;
      const SIZE extent = label->TextExtent();
      EXPECT_LE(extent.cx, label->Width()) << lcid << " " << Narrow(label->Caption());
      EXPECT_LE(extent.cy, label->Height()) << lcid << " " << Narrow(label->Caption());
    }
  }
  // Table 1033 is loaded and applied again at the end, since the other tests compare against its
  // English texts.
  ASSERT_EQ(LoadLanguageTable(&f.Lang_Text_StringList, 1033), 0u);
  f.ApplyLanguageTexts();
}

TEST_F(PhonePages, SettingsPanelCancelDropsAndOkWritesTheFile) {
  TMainForm& f = *form_;
  for (EXTERNAL_STORAGE_INFO_LISTITEM* d : f.External_Storage_List) delete d;
  // A single drive with two targets, E and G, and no settings file. Loading starts the charge flag
  // off and the connect flag on.
  f.External_Storage_List = {Drive(1, {{'E', DRIVE_FIXED}, {'G', DRIVE_REMOVABLE}})};
  DeleteFileW(GetMobileSettingsPath(false).c_str());
  f.Mobile_StartOnCharge = 0;
  f.Mobile_StartOnConnect = 1;
  f.LoadMobileSettings();
  // The target is cleared and the combo box moved to index 1 before the panel opens.
  f.Mobile_Backup_Target.clear();
  f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox->SetItemIndex(1);
  // No target: the first entry is taken at once, even if the user cancels.
  f.Phone_Page->Mobile_Func_Settings_Btn_Image->Click();
  EXPECT_TRUE(f.Phone_Page->Mobile_Func_Settings_Panel->Visible());
  EXPECT_EQ(f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox->ItemIndex(), 0);
  EXPECT_EQ(f.Mobile_Backup_Target, L"E:\\");
  // The check box toggles only the page's edit copy and its picture. The form's flag stays 0 until
  // OK.
  f.Phone_Page->Mobile_Set_StartBackup_Charge_CheckBox_Image->Click();
  EXPECT_EQ(f.Phone_Page->Mobile_StartOnCharge_Edit, 1);
  EXPECT_EQ(f.Phone_Page->Mobile_Set_StartBackup_Charge_CheckBox_Image->PictureId(), 24004);
  // Cancel hides the panel, keeps the form's flags, and writes no settings file.
  f.Phone_Page->Mobile_Settings_Cancel_Btn_Label->Click();
  EXPECT_FALSE(f.Phone_Page->Mobile_Func_Settings_Panel->Visible());
  EXPECT_EQ(f.Mobile_StartOnCharge, 0);
  EXPECT_EQ(FileBytes(GetMobileSettingsPath(false)), "<missing>");
  // Reopened: the settings are copied again; a saved target is selected.
  f.Mobile_Backup_Target = L"G:\\";
  f.Phone_Page->Mobile_Func_Settings_Btn_Label->Click();
  EXPECT_EQ(f.Phone_Page->Mobile_StartOnCharge_Edit, 0);
  EXPECT_EQ(f.Phone_Page->Mobile_Set_StartBackup_Charge_CheckBox_Image->PictureId(), 24005);
  EXPECT_EQ(f.Phone_Page->Mobile_Set_StartBackup_Connect_CheckBox_Image->PictureId(), 24004);
  EXPECT_EQ(f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox->ItemIndex(), 1);
  f.Phone_Page->Mobile_Set_StartBackup_Charge_CheckBox_Image->Click();
  f.Phone_Page->Mobile_Set_StartBackup_Connect_CheckBox_Image->Click();
  EXPECT_EQ(f.Phone_Page->Mobile_Set_StartBackup_Connect_CheckBox_Image->PictureId(), 24005);
  // OK applies the edit copies and the selected target to the form. It writes them as three lines:
  // target, charge flag, connect flag.
  f.Phone_Page->Mobile_Settings_OK_Btn_Label->Click();
  EXPECT_FALSE(f.Phone_Page->Mobile_Func_Settings_Panel->Visible());
  EXPECT_EQ(f.Mobile_StartOnCharge, 1);
  EXPECT_EQ(f.Mobile_StartOnConnect, 0);
  EXPECT_EQ(f.Mobile_Backup_Target, L"G:\\");
  EXPECT_EQ(FileBytes(GetMobileSettingsPath(false)), "G:\\\r\n1\r\n0\r\n");
  // Round trip: what OK wrote is what the next start reads.
  f.Mobile_StartOnCharge = f.Mobile_StartOnConnect = 0;
  f.LoadMobileSettings();
  EXPECT_EQ(f.Mobile_StartOnCharge, 1);
  EXPECT_EQ(f.Mobile_Backup_Target, L"G:\\");
  EXPECT_EQ(f.Phone_Page->Mobile_Settings_BackupTarget_ComboBox->ItemIndex(), 1);
}

// The phone page's boxes hold runs back while they are up and give back only
// what they took: a run that held the gate before a box still holds it after.
TEST_F(PhonePages, BoxesHoldRunsBackAndLeaveARunningRunItsGate) {
  TMainForm& f = *form_;
  PairHere(f, "a1b2");
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, LoopbackAddress(1), 0, 0, "", "");
  f.RefreshAll();
  ASSERT_EQ(f.External_Storage_List.size(), 2u);
  f.Device_Panels_List[0]->Info_Btn_Label->Click();
  const struct {
    const char* Name;
    TLabel* Button;
    bool RunBefore;
  } kCases[] = {
      {"unpair question", f.Phone_Page->Mobile_Func_Unpair_Btn_Label, false},
      {"unpair question during a run", f.Phone_Page->Mobile_Func_Unpair_Btn_Label, true},
      {"backup confirmation", f.Phone_Page->Mobile_Func_Backup_Btn_Label, false},
      {"backup confirmation during a run", f.Phone_Page->Mobile_Func_Backup_Btn_Label, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    // An empty lease. In the cases with a run, it takes the gate before the box opens.
    clRunLease before;
    if (c.RunBefore) before = f.Run_Gate.BeginRun();
    ASSERT_EQ(static_cast<bool>(before), c.RunBefore);
    bool freeInBox = true;
    bool began = false;
    {
      // The answerer says no to the one box each button shows. Its scope ends before the gate is
      // checked afterwards.
      BoxAnswerer no(false);
      // While the box is up the gate must not be free, and a new run must fail to begin.
      no.OnQuestion = [&] {
        freeInBox = f.Run_Gate.IsFree();
        began = static_cast<bool>(f.Run_Gate.BeginRun());
      };
      c.Button->Click();
      EXPECT_EQ(no.Texts.size(), 1u);
    }
    EXPECT_FALSE(freeInBox);
    EXPECT_FALSE(began) << "a run began while the box was up";
    // After the box the lease taken before it still holds. The gate is free only when no run held
    // it before.
    EXPECT_EQ(static_cast<bool>(before), c.RunBefore) << "the box took the run's hold";
    EXPECT_EQ(f.Run_Gate.IsFree(), !c.RunBefore);
    before.Release();
    EXPECT_TRUE(f.Run_Gate.IsFree());
  }
}

TEST_F(PhonePages, UnpairAsksAndOnYesTellsThePhoneAndDropsIt) {
  TMainForm& f = *form_;
  clSimPhonePeer peer(PeerPortsFor(GetPhoneLinkPorts()));
  ASSERT_TRUE(peer.Start());
  PairHere(f, "a1b2");
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, LoopbackAddress(1), 0, 0, "", "");
  f.RefreshAll();
  ASSERT_EQ(f.External_Storage_List.size(), 2u);
  f.Device_Panels_List[0]->Info_Btn_Label->Click();
  {
    // Answering no leaves the host found and the phone listed.
    BoxAnswerer no(false);
    f.Phone_Page->Mobile_Func_Unpair_Btn_Image->Click();
    ASSERT_EQ(no.Texts.size(), 1u);
    EXPECT_EQ(no.Texts[0], L"Are you sure you want to unpair this device ?");
  }
  EXPECT_EQ(f.CopyFoundHosts().size(), 1u);
  EXPECT_EQ(f.External_Storage_List.size(), 2u);
  {
    // Answering yes removes the host and the phone, shows the schedule page, and sends the phone
    // one unpair command.
    BoxAnswerer yes(true);
    f.Phone_Page->Mobile_Func_Unpair_Btn_Label->Click();
    EXPECT_EQ(yes.Texts.size(), 1u);
  }
  EXPECT_TRUE(f.CopyFoundHosts().empty());
  EXPECT_EQ(f.External_Storage_List.size(), 1u);
  EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
  ASSERT_TRUE(PumpUntilTrue([&] { return peer.Commands().size() == 1u; }));
  EXPECT_EQ(peer.Commands()[0].compare(0, 23, "Request_Request_Unpair;"), 0) << peer.Commands()[0];
  // This PC no longer counts it as paired, whatever the phone says next.
  EXPECT_FALSE(IsPairedPhoneId("a1b2"));
  f.Lan_Listener->AddOrUpdateHost("Pixel 7", "Android", "a1b2", 1, LoopbackAddress(1), 0, 0, "", "");
  f.RefreshAll();
  EXPECT_EQ(f.External_Storage_List.size(), 1u);
}

TEST_F(PhonePages, TheAddAMobileEntrySearchesOnceAndShowsTheSearchFace) {
  TMainForm& f = *form_;
  f.Lan_Listener->AddOrUpdateHost("Alpha", "Android", "id-a", 0, LoopbackAddress(50), 0, 0, "", "");
  // While the form is busy the add-mobile click does nothing: the page stays hidden and the found
  // hosts are kept.
  f.Run.Idle_Flag = 0;
  f.Add_Mobile_Btn_Label->Click();
  EXPECT_FALSE(f.Action_AddMobile_Panel->Visible());
  EXPECT_EQ(f.CopyFoundHosts().size(), 1u);
  f.Run.Idle_Flag = 1;
  // The pair panel is shown first so the click can be seen to return to the search face.
  f.PhoneSearch_Page->Pair_Mobile_Panel->Show();
  // When idle, the click clears the found hosts and starts a search. It highlights the add-mobile
  // entry and clears the other entries' highlights. It shows only the add-mobile work page, on its
  // search face.
  f.Add_Mobile_Btn_Label->Click();
  EXPECT_TRUE(f.CopyFoundHosts().empty());
  EXPECT_TRUE(f.PhoneSearch_Page->Lan_Search_Mobile_Interval_Timer->Enabled());
  EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Label->Visible());
  EXPECT_EQ(f.Add_Mobile_BK_Label->Color(), SELECTED);
  EXPECT_EQ(f.Device_00.Info_BK_Label->Color(), static_cast<TColor>(clWhite));
  EXPECT_EQ(f.BackupPlans_Schedule_Panel->Color(), static_cast<TColor>(clWhite));
  for (TPanel* p : f.WorkPages()) EXPECT_EQ(p->Visible(), p == f.Action_AddMobile_Panel) << Narrow(p->Name());
  EXPECT_TRUE(f.PhoneSearch_Page->Search_Mobile_Panel->Visible());
  EXPECT_TRUE(f.PhoneSearch_Page->List_Mobiles_ScrollBox->Visible());
  EXPECT_FALSE(f.PhoneSearch_Page->Pair_Mobile_Panel->Visible());
  EXPECT_FALSE(f.PhoneSearch_Page->Pair_Info_Panel->Visible());
  // Clicked again while highlighted: the page only, no new search.
  f.Lan_Listener->AddOrUpdateHost("Beta", "Android", "id-b", 0, LoopbackAddress(51), 0, 0, "", "");
  f.Action_AddMobile_Panel->Hide();
  f.Add_Mobile_Btn_Label->Click();
  EXPECT_EQ(f.CopyFoundHosts().size(), 1u);
  EXPECT_TRUE(f.Action_AddMobile_Panel->Visible());
}

}  // namespace
