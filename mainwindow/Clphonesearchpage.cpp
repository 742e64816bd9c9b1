// The phone search page's layout: its search face (found phones with a
// "Refresh" button), its pair face (the phone's name and address with the
// four-digit code), its timers, and the found-phone items built from the
// phone link's host list.
#include <winsock2.h>

#include "mainwindow/Clphonesearchpage.h"

#include "mainwindow/Mainwin.h"

#include <cstdio>
#include <initializer_list>

#include "classlib/Formlayoututil.h"
#include "foundation/Strutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Phonesocketutil.h"

namespace {

// Each found-phone item and the hidden template are drawn at ITEM_WIDTH by ITEM_HEIGHT pixels.
const int ITEM_WIDTH = 220;
const int ITEM_HEIGHT = 50;
// Rows of items are placed this far apart, so with 50-pixel items each row leaves a 30-pixel gap
// below it.
const int ITEM_ROW_STEP = 80;
// Each of the four pairing-code images is a square of this side, spaced 20 pixels apart.
const int CODE_DIGIT_SIZE = 61;

// One table row per page timer, so MakeTimers and Timers both walk the same table and cannot
// disagree on which fields or which order they use.
struct TIMER_SETUP {
  // Pointer to the page's own timer field, so MakeTimers can write the new timer into it through
  // this->*.
  TTimer* clPhoneSearchPage::*Member;
  const wchar_t* Name;
  // TTimer interval in milliseconds.
  unsigned Interval;
};

// The page's timers, in the order of the frame's timer table.
const TIMER_SETUP kPageTimers[] = {
    {&clPhoneSearchPage::Lan_Search_Mobile_Timer, L"Lan_Search_Mobile_Timer", 300},
    {&clPhoneSearchPage::Lan_Search_Mobile_Interval_Timer, L"Lan_Search_Mobile_Interval_Timer", 1000},
    {&clPhoneSearchPage::Lan_Searched_Mobile_UpdateUI_Timer, L"Lan_Searched_Mobile_UpdateUI_Timer", 1000},
    {&clPhoneSearchPage::Lan_Cancel_PairMobile_Timer, L"Lan_Cancel_PairMobile_Timer", 200},
};

// Octets in network order, joined by ".".
std::wstring DottedAddress(ULONG address) {
  const BYTE* o = reinterpret_cast<const BYTE*>(&address);
  wchar_t text[16];
  swprintf(text, 16, L"%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
  return text;
}

// An unpaired host of the found list, copied under the list's lock.
struct FOUND_UNPAIRED_HOST {
  std::string Name;
  std::string System;
  std::string Id;
  ULONG Address = 0;
};

std::vector<FOUND_UNPAIRED_HOST> CopyUnpairedHosts(clFindHostInLAN& listener) {
  std::vector<FOUND_UNPAIRED_HOST> hosts;
  // The lock is held for the whole loop and released when hold is destroyed at return, so callers
  // get copies and never touch the host list unlocked.
  clHostListLock hold(&listener);
  for (const std::unique_ptr<REMOTEHOSTINFO>& h : listener.Hosts()) {
    // A phone that says it is paired but was not paired here can be paired.
    if (listener.IsPairedHere(*h)) continue;
    // Strings are copied by value, so the items can be built after the lock is gone.
    hosts.push_back({h->HostName, h->SystemWord, h->Id, h->Address});
  }
  return hosts;
}

}  // namespace

// ---------------------------------------------------------------- layout

void clPhoneSearchPage::Build() {
  const TPanel* bench = form_->Workbench_Panel;
  // The page panel fills the workbench and stays hidden until the page is shown.
  PlacePagePanel(panel_, 0, 0, bench->ClientWidth(), bench->ClientHeight(), clWhite);
  panel_->Hide();
  // Timers are made before their OnTimer handlers are set below, since the handlers are assigned
  // through the fields that MakeTimers fills.
  MakeTimers();
  BuildPhoneSearchHeader();
  // The item template needs the scroll box and its base label made by the header.
  BuildPhoneItemTemplate();
  // The pair face and its code panel copy positions from the search face's lines, Refresh button
  // and scroll box, so they must be built after the header.
  BuildPairDialog();
  BuildPairCodePanel();
  Lan_Search_Mobile_Interval_Timer->OnTimer = [this](TObject* s) { Lan_Search_Mobile_Interval_TimerTimer(s); };
  Lan_Searched_Mobile_UpdateUI_Timer->OnTimer = [this](TObject* s) { Lan_Searched_Mobile_UpdateUI_TimerTimer(s); };
  Lan_Search_Mobile_Timer->OnTimer = [this](TObject* s) { Lan_Search_Mobile_TimerTimer(s); };
  Lan_Cancel_PairMobile_Timer->OnTimer = [this](TObject* s) { Lan_Cancel_PairMobile_TimerTimer(s); };
  form_->Add_Mobile_Btn_Label->OnClick = [this](TObject* s) { Add_Mobile_Btn_LabelClick(s); };
}

void clPhoneSearchPage::ApplyTexts() {
  struct TEXT_OF {
    TLabel* Label;
    int Id;
  };
  // Each label is paired with the text id it gets.
  const TEXT_OF texts[] = {
      {Search_Mobile_Label, 20422},
      {Search_Mobile_Refresh_Btn_Label, 20443},
      {Pair_Mobile_Pair_Btn_Label, 20432},
      {Pair_Mobile_Cancel_Btn_Label, 20005},
      {Pair_Info_Comparison_Title_Label, 20424},
      {Pair_Info_MakeSure_Des_Label, 20425},
      {Pair_Info_AfterConfirm_Des_Label, 20426},
  };
  for (const TEXT_OF& t : texts) {
    // Null labels are skipped, so this works even for labels that Build has not made yet.
    if (t.Label) t.Label->SetCaption(form_->LangText(t.Id));
  }
}

void clPhoneSearchPage::MakeTimers() {
  for (const TIMER_SETUP& t : kPageTimers) {
    // Owned by the form, as the frame's own timers are.
    TTimer* timer = MakePageComponent<TTimer>(form_, t.Name);
    // Timers start disabled, and the page enables them when it needs them.
    timer->SetEnabled(false);
    timer->SetInterval(t.Interval);
    this->*(t.Member) = timer;
  }
}

std::vector<TTimer*> clPhoneSearchPage::Timers() const {
  std::vector<TTimer*> timers;
  // Returns the timers in table order; a slot holds whatever its field holds, including null
  // before MakeTimers has run.
  for (const TIMER_SETUP& t : kPageTimers) timers.push_back(this->*(t.Member));
  return timers;
}

void clPhoneSearchPage::BuildPhoneSearchHeader() {
  TPanel* page = panel_;
  Search_Mobile_Panel = MakePageControl<TPanel>(form_, page, L"Search_Mobile_Panel");
  TPanel* p = Search_Mobile_Panel;
  PlacePagePanel(p, 0, 0, page->Width(), page->Height(), clWhite);
  const int w = p->Width();
  const int h = p->Height();
  Search_Mobile_Image = MakePageControl<TImage>(form_, p, L"Search_Mobile_Image");
  PlacePageImage(Search_Mobile_Image, 8, 29, 192, 97);
  LoadBinresImage(Search_Mobile_Image, L"SEARCH_MOBILE");
  Search_Mobile_Label = MakePageControl<TLabel>(form_, p, L"Search_Mobile_Label");
  // Text starts 10 pixels right of the 192-pixel image at left 8, that is at 210.
  const int textLeft = 8 + 192 + 10;
  PlacePageLabel(Search_Mobile_Label, textLeft, 29 + 23, w - 25 - textLeft, 50, 40, form_->Theme_Colors[8],
                 form_->Font_Charset);
  Search_Mobile_Label->SetLayout(tlCenter);
  Search_Mobile_Label->SetAlignment(taLeftJustify);
  Search_Mobile_Label->SetTransparent(true);
  Search_Mobile_Label->SetCaption(form_->LangText(20422));
  List_Mobiles_Separate_Label = MakePageControl<TLabel>(form_, p, L"List_Mobiles_Separate_Label");
  PlaceColourLabel(List_Mobiles_Separate_Label, 25, 155, w - 50, 1, form_->Theme_Colors[2]);

  List_Mobiles_ScrollBox = MakePageControl<TScrollBox>(form_, p, L"List_Mobiles_ScrollBox");
  TScrollBox* box = List_Mobiles_ScrollBox;
  // The list runs from just under the 155 separator line to 55 pixels above the bottom, leaving a
  // strip for the Refresh button.
  box->SetBounds(0, 156, w, h - 55 - 156);
  box->SetColor(clWhite);
  box->HorzScrollBar().SetVisible(false);
  // The range equals the box width, so items can never scroll sideways.
  box->HorzScrollBar().SetRange(box->Width());
  List_Mobiles_ScrollBase_Label = MakePageControl<TLabel>(form_, box, L"List_Mobiles_ScrollBase_Label");
  // Invisible base label at the list's top; items are placed below its bottom edge.
  PlaceColourLabel(List_Mobiles_ScrollBase_Label, 0, 0, 220, 30, clWhite);
  List_Mobiles_ScrollBase_Label->SetTransparent(true);

  Search_Mobile_Btn_Separate_Label = MakePageControl<TLabel>(form_, p, L"Search_Mobile_Btn_Separate_Label");
  // The bottom separator sits right under the list box.
  const int lineTop = box->Top() + box->Height();
  PlaceColourLabel(Search_Mobile_Btn_Separate_Label, 25, lineTop, w - 50, 1, form_->Theme_Colors[2]);
  Search_Mobile_Refresh_Btn_BK_Shape = MakePageControl<TShape>(form_, p, L"Search_Mobile_Refresh_Btn_BK_Shape");
  Search_Mobile_Refresh_Btn_Label = MakePageControl<TLabel>(form_, p, L"Search_Mobile_Refresh_Btn_Label");
  const int stripTop = lineTop + 1;
  // The left edge is 125 pixels from the right, and the top centres a 32-pixel-high area in the
  // strip below the line; for example, with h = 500 and the line at 445, stripTop is 446 and the
  // top is 446 + (500 - 446 - 32) / 2 = 457.
  PlaceShapeButton(Search_Mobile_Refresh_Btn_BK_Shape, Search_Mobile_Refresh_Btn_Label, w - 25 - 100,
                   stripTop + (h - stripTop - 32) / 2, form_->Theme_Colors[0], 16, form_->Font_Charset);
  Search_Mobile_Refresh_Btn_Label->SetCaption(form_->LangText(20443));
  Search_Mobile_Refresh_Btn_Label->OnClick = [this](TObject* s) { Search_Mobile_Refresh_Btn_LabelClick(s); };
}

void clPhoneSearchPage::BuildPhoneItemTemplate() {
  // MobilePhone_00 stays hidden and serves only as the look that AddFoundPhoneItem copies for each
  // found phone.
  UI_MOBILE_PHONE_LISTITEM& t = MobilePhone_00;
  t.Panel = MakePageControl<TPanel>(form_, List_Mobiles_ScrollBox, L"MobilePhone_00_Panel");
  PlacePagePanel(t.Panel, 30, List_Mobiles_ScrollBase_Label->Height(), ITEM_WIDTH, ITEM_HEIGHT, clWhite);
  t.Panel->Hide();
  t.Shape = MakePageControl<TShape>(form_, t.Panel, L"MobilePhone_00_Shape");
  t.Shape->SetBounds(0, 0, ITEM_WIDTH, ITEM_HEIGHT);
  t.Shape->SetShape(stRoundRect);
  t.Shape->SetPenColor(form_->Theme_Colors[8]);
  t.Shape->SetBrushColor(clWhite);
  t.Image = MakePageControl<TImage>(form_, t.Panel, L"MobilePhone_00_Image");
  PlacePageImage(t.Image, 10, 10, 31, 31);
  LoadBinresImage(t.Image, 23001);
  // Text starts after the 31-pixel icon at left 10, plus a 5-pixel gap, at 46.
  const int textLeft = 10 + 31 + 5;
  t.Name_Label = MakePageControl<TLabel>(form_, t.Panel, L"MobilePhone_00_Name_Label");
  PlacePageLabel(t.Name_Label, textLeft, 5, ITEM_WIDTH - textLeft - 5, 22, 20, form_->Theme_Colors[8],
                 form_->Font_Charset);
  t.IP_Label = MakePageControl<TLabel>(form_, t.Panel, L"MobilePhone_00_IP_Label");
  // The address line sits directly under the 22-pixel name line, so together they fill pixels 5 to
  // 45 of the 50-pixel item.
  PlacePageLabel(t.IP_Label, textLeft, 5 + 22, ITEM_WIDTH - textLeft - 5, 18, 16, clGray, form_->Font_Charset);
  for (TLabel* l : {t.Name_Label, t.IP_Label}) {
    l->SetTransparent(true);
    l->SetLayout(tlCenter);
    l->SetEllipsisPosition(epEndEllipsis);
  }
  t.Btn_Label = MakePageControl<TLabel>(form_, t.Panel, L"MobilePhone_00_Btn_Label");
  // Made last and covering the whole item, so a click anywhere on it reaches this label.
  PlaceClickArea(t.Btn_Label, 0, 0, ITEM_WIDTH, ITEM_HEIGHT);
}

void clPhoneSearchPage::BuildPairDialog() {
  TPanel* page = panel_;
  Pair_Mobile_Panel = MakePageControl<TPanel>(form_, page, L"Pair_Mobile_Panel");
  TPanel* p = Pair_Mobile_Panel;
  PlacePagePanel(p, 0, 0, page->Width(), page->Height(), clWhite);
  p->Hide();
  const int w = p->Width();
  Pair_Mobile_Image = MakePageControl<TImage>(form_, p, L"Pair_Mobile_Image");
  PlacePageImage(Pair_Mobile_Image, 25, 27, 91, 101);
  LoadBinresImage(Pair_Mobile_Image, L"PAIR_MOBILE");
  const int textLeft = 25 + 91 + 20;
  Pair_Mobile_Name_Label = MakePageControl<TLabel>(form_, p, L"Pair_Mobile_Name_Label");
  PlacePageLabel(Pair_Mobile_Name_Label, textLeft, 27 + 15, w - 25 - textLeft, 30, 24, form_->Theme_Colors[8],
                 form_->Font_Charset);
  Pair_Mobile_IP_Label = MakePageControl<TLabel>(form_, p, L"Pair_Mobile_IP_Label");
  PlacePageLabel(Pair_Mobile_IP_Label, textLeft, 27 + 15 + 30 + 10, w - 25 - textLeft, 30, 24, form_->Theme_Colors[8],
                 form_->Font_Charset);
  for (TLabel* l : {Pair_Mobile_Name_Label, Pair_Mobile_IP_Label}) {
    l->SetTransparent(true);
    l->SetLayout(tlCenter);
    l->SetEllipsisPosition(epEndEllipsis);
  }
  // The pair face's lines reuse the search face's line positions, so switching faces keeps both
  // layouts aligned.
  const TLabel* topLine = List_Mobiles_Separate_Label;
  const TLabel* bottomLine = Search_Mobile_Btn_Separate_Label;
  Pair_Info_Separate_Label = MakePageControl<TLabel>(form_, p, L"Pair_Info_Separate_Label");
  PlaceColourLabel(Pair_Info_Separate_Label, topLine->Left(), topLine->Top(), topLine->Width(), 1,
                   form_->Theme_Colors[2]);
  Pair_Mobile_Btn_Separate_Label = MakePageControl<TLabel>(form_, p, L"Pair_Mobile_Btn_Separate_Label");
  PlaceColourLabel(Pair_Mobile_Btn_Separate_Label, bottomLine->Left(), bottomLine->Top(), bottomLine->Width(), 1,
                   form_->Theme_Colors[2]);
  Pair_Mobile_Cancel_Btn_BK_Shape = MakePageControl<TShape>(form_, p, L"Pair_Mobile_Cancel_Btn_BK_Shape");
  Pair_Mobile_Cancel_Btn_Label = MakePageControl<TLabel>(form_, p, L"Pair_Mobile_Cancel_Btn_Label");
  // Cancel takes the exact place of the search face's Refresh button.
  PlaceShapeButton(Pair_Mobile_Cancel_Btn_BK_Shape, Pair_Mobile_Cancel_Btn_Label,
                   Search_Mobile_Refresh_Btn_BK_Shape->Left(), Search_Mobile_Refresh_Btn_BK_Shape->Top(),
                   form_->Theme_Colors[0], 16, form_->Font_Charset);
  Pair_Mobile_Cancel_Btn_Label->SetCaption(form_->LangText(20005));
  Pair_Mobile_Cancel_Btn_Label->OnClick = [this](TObject* s) { Pair_Mobile_Cancel_Btn_LabelClick(s); };
}

void clPhoneSearchPage::BuildPairCodePanel() {
  // A child of the pair face, covering the same rectangle as the found-phone list.
  Pair_Info_Panel = MakePageControl<TPanel>(form_, Pair_Mobile_Panel, L"Pair_Info_Panel");
  TPanel* p = Pair_Info_Panel;
  const TScrollBox* box = List_Mobiles_ScrollBox;
  PlacePagePanel(p, box->Left(), box->Top(), box->Width(), box->Height(), clWhite);
  p->Hide();
  const int textWidth = p->Width() - 50;
  Pair_Info_Comparison_Title_Label = MakePageControl<TLabel>(form_, p, L"Pair_Info_Comparison_Title_Label");
  PlacePageLabel(Pair_Info_Comparison_Title_Label, 25, 25, textWidth, 50, 24, form_->Theme_Colors[8],
                 form_->Font_Charset);
  Pair_Info_Comparison_Title_Label->SetCaption(form_->LangText(20424));
  Pair_Info_MakeSure_Des_Label = MakePageControl<TLabel>(form_, p, L"Pair_Info_MakeSure_Des_Label");
  PlacePageLabel(Pair_Info_MakeSure_Des_Label, 25, 25 + 50 + 20, textWidth, 60, 18, clBlack, form_->Font_Charset);
  Pair_Info_MakeSure_Des_Label->SetCaption(form_->LangText(20425));
  TImage** digits[] = {&Pair_Info_PairingCode_1_Image, &Pair_Info_PairingCode_2_Image, &Pair_Info_PairingCode_3_Image,
                       &Pair_Info_PairingCode_4_Image};
  // Digits sit 10 pixels under the description label; with that label at top 95 and 60 pixels
  // high, they start at 165.
  const int digitTop = Pair_Info_MakeSure_Des_Label->Top() + Pair_Info_MakeSure_Des_Label->Height() + 10;
  for (int i = 0; i < 4; ++i) {
    TImage* image = MakePageControl<TImage>(form_, p, L"Pair_Info_PairingCode_" + std::to_wstring(i + 1) + L"_Image");
    // Digit lefts step by 61 + 20 = 81 pixels: 25, 106, 187 and 268.
    PlacePageImage(image, 25 + i * (CODE_DIGIT_SIZE + 20), digitTop, CODE_DIGIT_SIZE, CODE_DIGIT_SIZE);
    *digits[i] = image;
  }
  Pair_Info_AfterConfirm_Des_Label = MakePageControl<TLabel>(form_, p, L"Pair_Info_AfterConfirm_Des_Label");
  // The last text goes 20 pixels under the digits, at 165 + 61 + 20 = 246 in the example above.
  PlacePageLabel(Pair_Info_AfterConfirm_Des_Label, 25, digitTop + CODE_DIGIT_SIZE + 20, textWidth, 60, 18, clBlack,
                 form_->Font_Charset);
  Pair_Info_AfterConfirm_Des_Label->SetCaption(form_->LangText(20426));
  for (TLabel* l : {Pair_Info_Comparison_Title_Label, Pair_Info_MakeSure_Des_Label, Pair_Info_AfterConfirm_Des_Label}) {
    l->SetTransparent(true);
    l->SetWordWrap(true);
  }
}

// ---------------------------------------------------------------- found-phone items

UI_MOBILE_PHONE_LISTITEM* clPhoneSearchPage::AddFoundPhoneItem() {
  auto owned = std::make_unique<UI_MOBILE_PHONE_LISTITEM>();
  UI_MOBILE_PHONE_LISTITEM* item = owned.get();
  const UI_MOBILE_PHONE_LISTITEM& t = MobilePhone_00;
  // The index is the list size before the push, so the third item added is named
  // "MobileIndex2Panel"; FillFoundPhoneList stores the same number as the panel's hint.
  const std::wstring name = L"MobileIndex" + std::to_wstring(Mobile_Items_List.size()) + L"Panel";
  item->Panel = MakePageControl<TPanel>(form_, List_Mobiles_ScrollBox, name);
  PlacePagePanel(item->Panel, t.Panel->Left(), t.Panel->Top(), ITEM_WIDTH, ITEM_HEIGHT, clWhite);
  TPanel* p = item->Panel;
  // An item's parts are created with its own panel as the first argument, where the template's
  // parts use form_.
  item->Shape = MakePageControl<TShape>(p, p, name + L"_Shape");
  item->Shape->SetBounds(0, 0, ITEM_WIDTH, ITEM_HEIGHT);
  item->Shape->SetShape(t.Shape->Shape());
  item->Shape->SetPenColor(t.Shape->PenColor());
  item->Shape->SetBrushColor(t.Shape->BrushColor());
  item->Image = MakePageControl<TImage>(p, p, name + L"_Image");
  // Look is copied from the hidden template, so template changes carry over to every item.
  CopyImageLook(t.Image, item->Image);
  LoadBinresImage(item->Image, 23001);
  item->Name_Label = MakePageControl<TLabel>(p, p, name + L"_Name_Label");
  CopyLabelLook(t.Name_Label, item->Name_Label);
  item->IP_Label = MakePageControl<TLabel>(p, p, name + L"_IP_Label");
  CopyLabelLook(t.IP_Label, item->IP_Label);
  item->Btn_Label = MakePageControl<TLabel>(p, p, name + L"_Btn_Label");
  CopyLabelLook(t.Btn_Label, item->Btn_Label);
  // The click label is brought to the front so it stays on top of the copied image and text.
  item->Btn_Label->BringToFront();
  item->Btn_Label->OnClick = [this](TObject* s) { SelectPhoneForPairing(s); };
  Mobile_Items_List.push_back(std::move(owned));
  // Pumps pending messages; FillFoundPhoneList calls this only after the host copy has released
  // the list lock.
  if (Application) Application->ProcessMessages();
  // Two items a row, rows 80 pixels apart below the list's top margin.
  const TLabel* base = List_Mobiles_ScrollBase_Label;
  // Every item is re-placed: even indices at x 30, odd at 330, row n / 2; for example, n = 3 goes
  // to x 330, one row step below n = 1.
  for (size_t n = 0; n < Mobile_Items_List.size(); ++n) {
    // Null entries are skipped.
    TPanel* panel = Mobile_Items_List[n] ? Mobile_Items_List[n]->Panel : nullptr;
    if (!panel) continue;
    panel->SetBounds(n % 2 == 0 ? 30 : 330, base->Top() + base->Height() + ITEM_ROW_STEP * static_cast<int>(n / 2),
                     ITEM_WIDTH, ITEM_HEIGHT);
  }
  // The list has just been pushed to, so size is at least 1 and size - 1 cannot wrap.
  const int lastRow = static_cast<int>((Mobile_Items_List.size() - 1) / 2);
  // The range covers the last row plus the item height and 45 pixels of margin; for example, 3
  // items give lastRow 1 and a range of 80 + 50 + 45 = 175.
  List_Mobiles_ScrollBox->VertScrollBar().SetRange(ITEM_ROW_STEP * lastRow + ITEM_HEIGHT + 30 + 15);
  List_Mobiles_ScrollBox->VertScrollBar().SetVisible(true);
  return item;
}

void clPhoneSearchPage::FreeFoundPhoneItems() {
  // Frees from the back, each item's parts before its panel, then drops the list entry.
  while (!Mobile_Items_List.empty()) {
    UI_MOBILE_PHONE_LISTITEM* item = Mobile_Items_List.back().get();
    if (item) {
      for (TControl* c : std::initializer_list<TControl*>{item->Shape, item->Image, item->Name_Label, item->IP_Label,
                                                          item->Btn_Label, item->Panel}) {
        // Null parts and null entries are skipped.
        if (c) c->Free();
      }
    }
    Mobile_Items_List.pop_back();
  }
}

// Leaves the rebuild to Found_List_Rebuild; FillFoundPhoneList polls Wanted() on it to stop early.
void clPhoneSearchPage::RefreshFoundPhoneList() { Found_List_Rebuild.Rebuild(); }

void clPhoneSearchPage::FillFoundPhoneList() {
  // Old items go first, so the list always shows exactly one snapshot of hosts.
  FreeFoundPhoneItems();
  // Copied under the lock, so no message is pumped while the link's
  // threads wait for the list.
  std::vector<FOUND_UNPAIRED_HOST> hosts;
  // Without a listener the host list stays empty and the page shows no items.
  if (form_->Lan_Listener) hosts = CopyUnpairedHosts(*form_->Lan_Listener);
  for (const FOUND_UNPAIRED_HOST& host : hosts) {
    // k is the new item's index in Mobile_Items_List, taken before AddFoundPhoneItem grows the
    // list.
    const int k = static_cast<int>(Mobile_Items_List.size());
    UI_MOBILE_PHONE_LISTITEM* item = AddFoundPhoneItem();
    // The hint carries that index as text, for example "0" for the first host.
    item->Panel->SetHint(std::to_wstring(k));
    item->Name_Label->SetCaption(PhoneNameToWide(host.Name));
    item->IP_Label->SetCaption(DottedAddress(host.Address));
    item->SystemWord = host.System;
    item->Id = host.Id;
    // A newer list follows anyway.
    if (Found_List_Rebuild.Wanted()) return;
  }
}
