// clPhoneSearchPage: the phone search and pairing page: its search face
// (the phones found on the LAN, two a row, with a "Refresh" button), its
// pair face (the picked phone's name and address with the four-digit code)
// and the timers of the search and of the pairing.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/Clmainwinpage.h"
#include "mainwindow/Listrebuildutil.h"

// One phone of the found-phone list: its controls (owned by its panel,
// freed with the item) and the texts it does not show.
struct UI_MOBILE_PHONE_LISTITEM {
  TPanel* Panel = nullptr;
  TShape* Shape = nullptr;
  TImage* Image = nullptr;
  TLabel* Name_Label = nullptr;
  TLabel* IP_Label = nullptr;
  TLabel* Btn_Label = nullptr;
  std::string SystemWord;
  std::string Id;
};

class clPhoneSearchPage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
  // The page's timers, in the order of the frame's timer table.
  std::vector<TTimer*> Timers() const;
  // A heartbeat's sweep: the device list is merged again at the third
  // counted tick; the found list and the searching text stay as they are.
  void RestartSearchCount();

  // ---- Search face ----
  TPanel* Search_Mobile_Panel = nullptr;
  TImage* Search_Mobile_Image = nullptr;
  TLabel* Search_Mobile_Label = nullptr;
  TLabel* List_Mobiles_Separate_Label = nullptr;
  TScrollBox* List_Mobiles_ScrollBox = nullptr;
  TLabel* List_Mobiles_ScrollBase_Label = nullptr;
  TLabel* Search_Mobile_Btn_Separate_Label = nullptr;
  TShape* Search_Mobile_Refresh_Btn_BK_Shape = nullptr;
  TLabel* Search_Mobile_Refresh_Btn_Label = nullptr;
  // The found-phone item template (hidden); the items copy its look.
  UI_MOBILE_PHONE_LISTITEM MobilePhone_00;
  std::vector<std::unique_ptr<UI_MOBILE_PHONE_LISTITEM>> Mobile_Items_List;

  // ---- Pair face ----
  TPanel* Pair_Mobile_Panel = nullptr;
  TImage* Pair_Mobile_Image = nullptr;
  TLabel* Pair_Mobile_Name_Label = nullptr;
  TLabel* Pair_Mobile_IP_Label = nullptr;  // its hint: the dotted address being paired
  TLabel* Pair_Info_Separate_Label = nullptr;
  TLabel* Pair_Mobile_Btn_Separate_Label = nullptr;
  TShape* Pair_Mobile_Cancel_Btn_BK_Shape = nullptr;
  TLabel* Pair_Mobile_Pair_Btn_Label = nullptr;  // not made here; its text is set when present
  TLabel* Pair_Mobile_Cancel_Btn_Label = nullptr;
  TPanel* Pair_Info_Panel = nullptr;
  TLabel* Pair_Info_Comparison_Title_Label = nullptr;
  TLabel* Pair_Info_MakeSure_Des_Label = nullptr;
  TImage* Pair_Info_PairingCode_1_Image = nullptr;
  TImage* Pair_Info_PairingCode_2_Image = nullptr;
  TImage* Pair_Info_PairingCode_3_Image = nullptr;
  TImage* Pair_Info_PairingCode_4_Image = nullptr;
  TLabel* Pair_Info_AfterConfirm_Des_Label = nullptr;
  int Pairing_Code[4] = {0, 0, 0, 0};
  // The id of the phone the pair face shows: recorded as paired by this PC
  // when that phone, at that address, agrees.
  std::string Pairing_Phone_Id;

  // ---- Timers ----
  TTimer* Lan_Search_Mobile_Timer = nullptr;
  TTimer* Lan_Search_Mobile_Interval_Timer = nullptr;
  TTimer* Lan_Searched_Mobile_UpdateUI_Timer = nullptr;
  TTimer* Lan_Cancel_PairMobile_Timer = nullptr;
  int Lan_Search_Tick_Count = 0;  // of Lan_Search_Mobile_Interval_Timer

  // ---- Handlers ----
  void Search_Mobile_Refresh_Btn_LabelClick(TObject* Sender);
  void Pair_Mobile_Cancel_Btn_LabelClick(TObject* Sender);
  void Add_Mobile_Btn_LabelClick(TObject* Sender);
  void Lan_Search_Mobile_Interval_TimerTimer(TObject* Sender);
  void Lan_Searched_Mobile_UpdateUI_TimerTimer(TObject* Sender);
  void Lan_Search_Mobile_TimerTimer(TObject* Sender);
  void Lan_Cancel_PairMobile_TimerTimer(TObject* Sender);
  void SelectPhoneForPairing(TObject* clicked);

  void RefreshFoundPhoneList();
  void FillFoundPhoneList();
  void ShowPairCodeDigit(int digit, TImage* picture);
  // Reports of the link's threads, handled on the main thread: the found
  // list changed; a phone answered a pair request (only the phone being
  // paired, while the pair face is open, is heard).
  void OnFoundPhonesChanged();
  void OnPairingAnswer(ULONG peerAddress, bool accepted);
  // The address (network order) the pair face shows; INADDR_NONE when none.
  ULONG PairingAddress() const;
  // Keeps the name the phone was paired under among the names it is known by.
  void RecordPairedName();
  // The device merge at the end of a search or heartbeat.
  void MergeSearchedDevices();
  // The found list's rebuild: one asked for while the list fills (filling
  // pumps messages) runs from the message loop once the fill has ended.
  clListRebuild Found_List_Rebuild{[this] { FillFoundPhoneList(); }};

 private:
  void MakeTimers();
  void BuildPhoneSearchHeader();
  void BuildPhoneItemTemplate();
  void BuildPairDialog();
  void BuildPairCodePanel();
  UI_MOBILE_PHONE_LISTITEM* AddFoundPhoneItem();
  void FreeFoundPhoneItems();
};
