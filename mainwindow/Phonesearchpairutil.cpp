// Searching for phones and pairing one: the search with its three-second
// searching state and the device merge at its end, the "Add a mobile" entry,
// the pairing code sent to the picked phone, and the phone's answer.
#include <winsock2.h>

#include "mainwindow/Clphonesearchpage.h"

#include "mainwindow/Mainwin.h"

#include <cstdlib>
#include <ctime>

#include "classlib/Formlayoututil.h"
#include "foundation/Strutil.h"
#include "mainwindow/Phonefoldercheck.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Phonefoldernames.h"
#include "phonelink/Phonepairedutil.h"
#include "phonelink/Phonesocketutil.h"

namespace {

const int SEARCH_COUNTED_TICKS = 3;
const int FIRST_CODE_DIGIT_PICTURE = 24009;
const TColor SEARCH_BUTTON_GREY = 0xC0C0C0;

}  // namespace

// ---------------------------------------------------------------- search

void clPhoneSearchPage::Search_Mobile_Refresh_Btn_LabelClick(TObject*) {
  if (form_->Lan_Listener) form_->Lan_Listener->ClearHosts();
  RefreshFoundPhoneList();
  if (form_->Lan_Searcher) form_->Lan_Searcher->StartSweep();
  Lan_Search_Tick_Count = 0;
  Lan_Search_Mobile_Interval_Timer->SetEnabled(true);
  if (Search_Mobile_Label) Search_Mobile_Label->Show();
  if (Search_Mobile_Refresh_Btn_BK_Shape) {
    Search_Mobile_Refresh_Btn_BK_Shape->SetPenColor(SEARCH_BUTTON_GREY);
    Search_Mobile_Refresh_Btn_BK_Shape->SetBrushColor(SEARCH_BUTTON_GREY);
  }
  if (Search_Mobile_Refresh_Btn_Label) Search_Mobile_Refresh_Btn_Label->SetEnabled(false);
}

void clPhoneSearchPage::Lan_Search_Mobile_Interval_TimerTimer(TObject*) {
  // A run holds the count: the search ends (and merges) only once it is over.
  if (!form_->Run.Idle_Flag) return;
  if (++Lan_Search_Tick_Count < SEARCH_COUNTED_TICKS) return;
  Lan_Search_Tick_Count = 0;
  Lan_Search_Mobile_Interval_Timer->SetEnabled(false);
  if (Search_Mobile_Label) Search_Mobile_Label->Hide();
  if (Search_Mobile_Refresh_Btn_BK_Shape) {
    Search_Mobile_Refresh_Btn_BK_Shape->SetPenColor(form_->Theme_Colors[0]);
    Search_Mobile_Refresh_Btn_BK_Shape->SetBrushColor(form_->Theme_Colors[0]);
  }
  if (Search_Mobile_Refresh_Btn_Label) Search_Mobile_Refresh_Btn_Label->SetEnabled(true);
  MergeSearchedDevices();
}

void clPhoneSearchPage::RestartSearchCount() {
  Lan_Search_Tick_Count = 0;
  Lan_Search_Mobile_Interval_Timer->SetEnabled(true);
}

void clPhoneSearchPage::MergeSearchedDevices() {
  RefreshExternalStorageList(&form_->Scanned_Storage_List);
  form_->AddPairedPhonesToList(form_->Scanned_Storage_List);
  if (form_->MergeDeviceList(form_->External_Storage_List, form_->Scanned_Storage_List, false))
    form_->RebuildDevicePanels();
}

void clPhoneSearchPage::Lan_Searched_Mobile_UpdateUI_TimerTimer(TObject*) {
  Lan_Searched_Mobile_UpdateUI_Timer->SetEnabled(false);
  RefreshFoundPhoneList();
}

void clPhoneSearchPage::Lan_Search_Mobile_TimerTimer(TObject*) {
  Lan_Search_Mobile_Timer->SetEnabled(false);
  Search_Mobile_Refresh_Btn_LabelClick(nullptr);
  Pair_Mobile_Cancel_Btn_LabelClick(nullptr);
}

void clPhoneSearchPage::Lan_Cancel_PairMobile_TimerTimer(TObject*) {
  Lan_Cancel_PairMobile_Timer->SetEnabled(false);
  Pair_Mobile_Cancel_Btn_LabelClick(nullptr);
}

void clPhoneSearchPage::Add_Mobile_Btn_LabelClick(TObject*) {
  if (!form_->Run.Idle_Flag) return;
  // A second click on the highlighted entry only shows the page again.
  if (form_->Add_Mobile_BK_Label->Color() == clWhite) Search_Mobile_Refresh_Btn_LabelClick(nullptr);
  form_->ColourNavigation(form_->Add_Mobile_BK_Label, false);
  form_->ShowOnlyPage(panel_);
  Search_Mobile_Panel->Show();
  List_Mobiles_ScrollBox->Show();
  Pair_Mobile_Panel->Hide();
  Pair_Info_Panel->Hide();
}

// ---------------------------------------------------------------- pairing

void clPhoneSearchPage::ShowPairCodeDigit(int digit, TImage* picture) {
  if (!picture || digit < 0 || digit > 9) return;
  LoadBinresImage(picture, FIRST_CODE_DIGIT_PICTURE + digit);
}

// The name the user paired the phone under is its own, whatever the store
// holds (a new PC over a drive that already holds its folder): the user asked
// that phone at that address and it agreed. Kept like a name it backed up
// under, so that it may go back to it after a rename, also after a restart,
// and an answer heard first after a restart under another source's folder
// name cannot rename it.
void clPhoneSearchPage::RecordPairedName() {
  std::string name;
  if (!form_->Lan_Listener || !form_->Lan_Listener->NameOfHostAt(Pairing_Phone_Id, PairingAddress(), &name)) return;
  const std::wstring folder = Utf8ToWide(name);
  if (!IsNeverPhoneFolder(folder)) RecordPhoneFolderName(Pairing_Phone_Id, folder);
}

ULONG clPhoneSearchPage::PairingAddress() const {
  std::string text;
  if (!Pair_Mobile_IP_Label || Pair_Mobile_IP_Label->Hint().empty()) return INADDR_NONE;
  if (!WideToAnsiChecked(Pair_Mobile_IP_Label->Hint(), text)) return INADDR_NONE;
  return inet_addr(text.c_str());
}

void clPhoneSearchPage::SelectPhoneForPairing(TObject* clicked) {
  const TControl* control = dynamic_cast<TControl*>(clicked);
  if (!control || !control->Parent()) return;
  const UI_MOBILE_PHONE_LISTITEM* item = nullptr;
  for (const std::unique_ptr<UI_MOBILE_PHONE_LISTITEM>& i : Mobile_Items_List) {
    if (i && i->Panel && i->Panel->Name() == control->Parent()->Name()) item = i.get();
  }
  if (!item) return;
  Pairing_Phone_Id = item->Id;
  const std::wstring name = item->Name_Label->Caption();
  const std::wstring address = item->IP_Label->Caption();
  Pair_Mobile_Name_Label->SetHint(name);
  Pair_Mobile_Name_Label->SetCaption(form_->LangText(20423) + L" : " + name);
  Pair_Mobile_IP_Label->SetHint(address);
  Pair_Mobile_IP_Label->SetCaption(L"IP : " + address);
  srand(static_cast<unsigned>(time(nullptr)));
  for (int& digit : Pairing_Code) digit = rand() % 10;
  TImage* pictures[] = {Pair_Info_PairingCode_1_Image, Pair_Info_PairingCode_2_Image, Pair_Info_PairingCode_3_Image,
                        Pair_Info_PairingCode_4_Image};
  for (int i = 0; i < 4; ++i) ShowPairCodeDigit(Pairing_Code[i], pictures[i]);
  if (form_->Lan_Client) {
    form_->Lan_Client->SendPairToDevice(PairingAddress(), Pairing_Code[0], Pairing_Code[1], Pairing_Code[2],
                                        Pairing_Code[3]);
  }
  Search_Mobile_Panel->Hide();
  List_Mobiles_ScrollBox->Hide();
  Pair_Mobile_Panel->Show();
  Pair_Info_Panel->Show();
}

void clPhoneSearchPage::Pair_Mobile_Cancel_Btn_LabelClick(TObject* Sender) {
  Search_Mobile_Panel->Show();
  List_Mobiles_ScrollBox->Show();
  Pair_Mobile_Panel->Hide();
  Pair_Info_Panel->Hide();
  // Only the user's cancel tells the phone; the phone's own answer needs none.
  if (Sender && form_->Lan_Client) form_->Lan_Client->SendCancelPairDevice(PairingAddress());
}

// ---------------------------------------------------------------- reports of the link's threads

void clPhoneSearchPage::OnFoundPhonesChanged() { Lan_Searched_Mobile_UpdateUI_Timer->SetEnabled(true); }

void clPhoneSearchPage::OnPairingAnswer(ULONG peerAddress, bool accepted) {
  // Another phone, or an answer after the pair face closed, pairs nothing here.
  if (!Pair_Mobile_Panel || !Pair_Mobile_Panel->Visible()) return;
  if (peerAddress != PairingAddress()) return;
  // Only the phone this PC asked, at the address it asked, becomes paired.
  if (accepted && AddPairedPhoneId(Pairing_Phone_Id) == 0) {
    RecordPairedName();
    form_->LoadPairedPhones();
  }
  (accepted ? Lan_Search_Mobile_Timer : Lan_Cancel_PairMobile_Timer)->SetEnabled(true);
}
