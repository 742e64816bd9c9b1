// The disk information page: one hidden row per attached-disk view (drive
// letters, temperature and health texts), kept current by DiskInfo_Timer,
// and the visible labels an Info button fills from the row of its drive.
#include "mainwindow/Cldiskinfopage.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "classlib/Formlayoututil.h"
#include "device/Clfundisk.h"
#include "device/Clsmart.h"
#include "device/Devicelistutil.h"
#include "device/Driveviewutil.h"
#include "mainwindow/Mainwin.h"

namespace {

// Each section has a DI_MARKER_WIDTH by DI_MARKER_HEIGHT colour bar at the left, and the next
// section starts DI_MARKER_HEIGHT + DI_SECTION_GAP = 80 below it.
const int DI_MARKER_WIDTH = 5;
const int DI_MARKER_HEIGHT = 55;
const int DI_SECTION_GAP = 25;
const int DI_TEXT_LEFT = 30;
const int DI_TEXT_WIDTH = 400;
// Used for health at or below 20 % and for temperature above 55.
const TColor DI_RED = 0x0000FF;

// Device texts are ASCII but for the degree sign (0xB0): widened byte by
// byte, whatever the ANSI code page.
std::wstring WidenDeviceText(const std::string& text) {
  std::wstring wide;
  // Going through unsigned char zero-extends each byte, so 0xB0 becomes U+00B0 rather than the
  // sign-extended value a plain char would give.
  for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

std::wstring DecimalText(int64_t value) {
  wchar_t text[32];
  // 32 wide characters hold any 64-bit value: at most 19 digits, a sign and the terminator.
  swprintf(text, 32, L"%lld", static_cast<long long>(value));
  return text;
}

std::wstring TemperatureText(const clFunDisk* view) {
  // An unknown reading gives the empty text, which FillDiskInfoPage shows in the neutral colour.
  if (view->Temperature == SMART_UNKNOWN_VALUE) return std::wstring();
  return WidenDeviceText(FormatIntText(view->Temperature));
}

std::wstring HealthText(const clFunDisk* view) {
  // Only a rated, known health value gives a text; for example 87 becomes "87%", the form
  // FillDiskInfoPage parses back to pick a colour.
  if (!view->HealthRated || view->Health == SMART_UNKNOWN_VALUE) return std::wstring();
  return DecimalText(view->Health) + L"%";
}

// The whole text is a decimal integer (a sign allowed).
bool ReadInteger(const std::wstring& text, long* value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  *value = wcstol(text.c_str(), &end, 10);
  // end != start rejects text with no digits, and *end == 0 rejects anything after them: "87"
  // gives 87, while "87x" and "-" give false. wcstol skips leading blanks, so " 5" is accepted.
  return end && *end == 0 && end != text.c_str();
}

std::wstring SmartIdText(uint8_t id) {
  wchar_t text[4];
  // Two upper-case hex digits, for example id 194 gives "C2"; the buffer holds the two digits and
  // the terminator.
  swprintf(text, 4, L"%02X", id);
  return text;
}

std::wstring SmartRawText(uint64_t raw) {
  wchar_t text[20];
  // Sixteen zero-padded hex digits, the full width of the 64-bit raw value, plus the terminator in
  // a buffer of 20.
  swprintf(text, 20, L"%016llX", static_cast<unsigned long long>(raw));
  return text;
}

// Parts 0, 1 and 2 are the serial, bus and storage-spec texts that fill texts[0..2] in
// FillDiskInfoPage. Removable drives take their serial from GetDriveSerialText, others from the
// view itself.
std::wstring ViewText(clFunDisk* view, int part) {
  switch (part) {
    case 0:
      return WidenDeviceText(view->IsRemovable ? GetDriveSerialText(view) : view->GetSerialNumber());
    case 1:
      return WidenDeviceText(GetDriveBusText(view));
    default:
      return WidenDeviceText(GetDriveStorageSpecText(view));
  }
}

// The page of the application's main form, when there is one.
clDiskInfoPage* MainDiskInfoPage() { return MainForm ? MainForm->DiskInfo_Page.get() : nullptr; }

// These hooks do nothing while there is no main form or page; the casts assume every device
// reaching them is a clFunDisk.
void CallAddRow(clDevice* view) {
  if (clDiskInfoPage* page = MainDiskInfoPage()) page->AddDiskInfoRow(static_cast<clFunDisk*>(view));
}
void CallRemoveRow(clDevice* view) {
  if (clDiskInfoPage* page = MainDiskInfoPage()) page->RemoveDiskInfoRow(static_cast<clFunDisk*>(view));
}
void CallRefreshRows() {
  if (clDiskInfoPage* page = MainDiskInfoPage()) page->RefreshDiskInfoRows();
}

}  // namespace

void InstallDiskInfoHooks() {
  // Declared static so the table keeps its address after the call returns; the entries are
  // positional and follow the member order of DISK_VIEW_HOOKS.
  static const DISK_VIEW_HOOKS hooks = {CreateFunDiskView, GetFunDiskNode, CallAddRow, CallRemoveRow, CallRefreshRows};
  SetDiskViewHooks(&hooks);
}

// ---------------------------------------------------------------- layout

void clDiskInfoPage::Build() {
  // The timer is made disabled, with a 100 ms interval; each tick refreshes the rows and then
  // polls for disk changes.
  DiskInfo_Timer = MakePageComponent<TTimer>(form_, L"DiskInfo_Timer");
  DiskInfo_Timer->SetInterval(100);
  DiskInfo_Timer->SetEnabled(false);
  DiskInfo_Timer->OnTimer = [this](TObject* s) { DiskInfo_TimerTimer(s); };
  BuildDiskInfoPage();
}

// Its texts are fixed: the page names what the disk itself reports.
void clDiskInfoPage::ApplyTexts() {}

void clDiskInfoPage::BuildDiskInfoPage() {
  TPanel* page = panel_;
  PlacePagePanel(page, 0, 0, form_->Workbench_Panel->ClientWidth(), form_->Workbench_Panel->ClientHeight(), clWhite);
  const int width = page->Width();
  DI_DriveLetterStr_Label = MakePageControl<TLabel>(form_, page, L"DI_DriveLetterStr_Label");
  // The drive-letter heading at the top; the sections are laid out downward from its bottom edge.
  PlacePageLabel(DI_DriveLetterStr_Label, 15, 15, width - 30, 50, 36, clBlack, form_->Font_Charset);
  DI_DriveLetterStr_Label->Font().SetBold(true);
  DI_DriveLetterStr_Label->SetLayout(tlCenter);
  DI_DriveLetterStr_Label->SetAlignment(taLeftJustify);
  DI_DriveLetterStr_Label->SetWordWrap(true);
  DI_DriveLetterStr_Label->SetTransparent(true);

  // One entry per section: a colour marker, a bold title and one or two value labels. A null
  // Values[1] ends the inner loop after the first label.
  struct SECTION {
    const wchar_t* Prefix;
    const wchar_t* Title;
    TLabel** Marker;
    TLabel** TitleLabel;
    TLabel** Values[2];
    const wchar_t* ValueNames[2];
    int ValueHeight, FontHeight;
    TColor Colour;
  } sections[] = {
      {L"DI_DiskInfo",
       L"Disk info",
       &DI_DiskInfo_Title_Mark_BK_Label,
       &DI_DiskInfo_Title_Label,
       {&DI_DiskInfo_Name_Label, &DI_DiskInfo_SerialNumber_Label},
       {L"DI_DiskInfo_Name_Label", L"DI_DiskInfo_SerialNumber_Label"},
       17,
       16,
       clBlack},
      {L"DI_Interface",
       L"Interface",
       &DI_Interface_Title_Mark_BK_Label,
       &DI_Interface_Title_Label,
       {&DI_Interface_BusType_Label, &DI_Interface_ExternalInterface_Label},
       {L"DI_Interface_BusType_Label", L"DI_Interface_ExternalInterface_Label"},
       17,
       16,
       clBlack},
      {L"DI_Health",
       L"Health",
       &DI_Health_Title_Mark_BK_Label,
       &DI_Health_Title_Label,
       {&DI_Health_Label, nullptr},
       {L"DI_Health_Label", nullptr},
       34,
       32,
       form_->Theme_Colors[4]},
      {L"DI_Temperature",
       L"Temperature",
       &DI_Temperature_Title_Mark_BK_Label,
       &DI_Temperature_Title_Label,
       {&DI_Temperature_Label, nullptr},
       {L"DI_Temperature_Label", nullptr},
       34,
       32,
       DI_RED},
  };
  // The first section starts ten pixels below the heading; each pass then moves markerTop down by
  // 80.
  int markerTop = DI_DriveLetterStr_Label->Top() + DI_DriveLetterStr_Label->Height() + 10;
  for (SECTION& s : sections) {
    const std::wstring prefix = s.Prefix;
    *s.Marker = MakePageControl<TLabel>(form_, page, prefix + L"_Title_Mark_BK_Label");
    PlaceColourLabel(*s.Marker, 15, markerTop, DI_MARKER_WIDTH, DI_MARKER_HEIGHT, form_->Theme_Colors[1]);
    (*s.Marker)->SetTransparent(false);
    *s.TitleLabel = MakePageControl<TLabel>(form_, page, prefix + L"_Title_Label");
    PlacePageLabel(*s.TitleLabel, DI_TEXT_LEFT, markerTop, DI_TEXT_WIDTH, 22, 20, clBlack, form_->Font_Charset);
    (*s.TitleLabel)->Font().SetBold(true);
    (*s.TitleLabel)->SetTransparent(true);
    (*s.TitleLabel)->SetCaption(s.Title);  // fixed, not translated
    // Value labels start under the 22-pixel title: two 17-high labels in the first two sections,
    // one 34-high label for health and for temperature.
    int top = markerTop + 22;
    for (int i = 0; i < 2 && s.Values[i]; ++i) {
      TLabel* value = MakePageControl<TLabel>(form_, page, s.ValueNames[i]);
      PlacePageLabel(value, DI_TEXT_LEFT, top, DI_TEXT_WIDTH, s.ValueHeight, s.FontHeight, s.Colour,
                     form_->Font_Charset);
      value->SetWordWrap(true);
      value->SetTransparent(true);
      *s.Values[i] = value;
      top += s.ValueHeight;
    }
    markerTop += DI_MARKER_HEIGHT + DI_SECTION_GAP;
  }

  // The table of disks, never shown: the rows are what the labels are filled from.
  DriveLifePanel = MakePageControl<TPanel>(form_, page, L"DriveLifePanel");
  // The hidden panel covers the right two thirds. Its height is read from the temperature marker,
  // so this must follow the section loop that placed that marker.
  const int left = width / 3;
  const int height = DI_Temperature_Title_Mark_BK_Label->Top() + DI_MARKER_HEIGHT;
  PlacePagePanel(DriveLifePanel, left, 15, width - left - 15, height, clWhite);
  DriveLifePanel->Hide();
  const int inner = DriveLifePanel->Width();
  DiskInfo_ListView = MakePageControl<TListView>(form_, DriveLifePanel, L"DiskInfo_ListView");
  // Stacked inside the panel: the disk list at 0 to 110, the memo at 115 to 185, and the SMART
  // list from 190 to the bottom.
  DiskInfo_ListView->SetBounds(0, 0, inner, 110);
  DiskInfo_ListView->SetRowSelect(true);
  // Sub-item 0 holds the drive letters, 1 the temperature and 2 the health; AddDiskInfoRow adds
  // them and FillDiskInfoPage reads them in that order.
  for (auto column : {std::make_pair(L"Disk Name", 200), {L"Drivers", 50}, {L"Temperature", 100}, {L"Life", 50}})
    DiskInfo_ListView->AddColumn(column.first, column.second);
  DiskInfo_Memo = MakePageControl<TMemo>(form_, DriveLifePanel, L"DiskInfo_Memo");
  DiskInfo_Memo->SetBounds(0, 115, inner, 70);
  DiskInfo_Memo->SetReadOnly(true);
  DiskInfo_Memo->SetVerticalScrollBar(true);
  Smart_ListView = MakePageControl<TListView>(form_, DriveLifePanel, L"Smart_ListView");
  Smart_ListView->SetBounds(0, 190, inner, height - 190);
  Smart_ListView->SetRowSelect(true);
  for (auto column : {std::make_pair(L"ID", 30),
                      {L"Name", 180},
                      {L"Threshold", 60},
                      {L"Value", 60},
                      {L"Worst", 60},
                      {L"Raw Data", 120}})
    Smart_ListView->AddColumn(column.first, column.second);
}

// ---------------------------------------------------------------- the visible labels

void clDiskInfoPage::FillDiskInfoPage(int deviceIndex) {
  // Out-of-range indexes and items that are not drives leave the labels as they were.
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(form_->External_Storage_List.size())) return;
  const EXTERNAL_STORAGE_INFO_LISTITEM* item = form_->External_Storage_List[static_cast<size_t>(deviceIndex)];
  if (item && item->Kind == STORAGE_ITEM_DRIVE) FillDiskInfoPage(*item);
}

void clDiskInfoPage::FillDiskInfoPage(const EXTERNAL_STORAGE_INFO_LISTITEM& item) {
  // All five stay empty when no disk row matches the item.
  std::wstring texts[5];  // serial, bus, standard, temperature, health
  for (int r = 0; r < DiskInfo_ListView->ItemCount(); ++r) {
    TListItem* row = DiskInfo_ListView->Item(r);
    auto* view = static_cast<clFunDisk*>(row->Data());
    const std::wstring letters = row->SubItemCount() > 0 ? row->SubItems(0) : std::wstring();
    bool match = false;
    // A row matches when its letter text contains "X:" for any letter of the item; for example,
    // letters E and F try "E:" then "F:". The first matching row with a view is used.
    for (uint32_t i = 0; i < UsedLetterCount(item) && !match; ++i) {
      const wchar_t drive[3] = {static_cast<wchar_t>(item.Letters[i]), L':', 0};
      match = letters.find(drive) != std::wstring::npos;
    }
    if (!match || !view) continue;
    for (int part = 0; part < 3; ++part) texts[part] = ViewText(view, part);
    // Temperature and health come from the row's sub-items, the texts the timer last wrote, not
    // from a fresh SMART read.
    texts[3] = row->SubItemCount() > 1 ? row->SubItems(1) : std::wstring();
    texts[4] = row->SubItemCount() > 2 ? row->SubItems(2) : std::wstring();
    break;
  }
  DI_DriveLetterStr_Label->SetCaption(item.LettersText);
  DI_DiskInfo_Name_Label->SetCaption(item.Manufacturer + L" " + item.Product);
  DI_DiskInfo_SerialNumber_Label->SetCaption(texts[0]);
  DI_Interface_BusType_Label->SetCaption(texts[1]);
  DI_Interface_ExternalInterface_Label->SetCaption(texts[2]);

  // An unknown value shows nothing, in a neutral colour.
  long value = 0;
  const std::wstring& health = texts[4];
  DI_Health_Label->SetCaption(health);
  // 87% gives Theme_Colors[4], 45% gives Theme_Colors[5] and 15% gives red. A text that does not
  // end in % or has no integer before it keeps the previous colour.
  if (health.empty()) {
    DI_Health_Label->Font().SetColor(form_->Theme_Colors[6]);
  } else if (health.back() == L'%' && ReadInteger(health.substr(0, health.size() - 1), &value)) {
    DI_Health_Label->Font().SetColor(value > 60   ? form_->Theme_Colors[4]
                                     : value > 20 ? form_->Theme_Colors[5]
                                                  : DI_RED);
  }
  const std::wstring& temperature = texts[3];
  DI_Temperature_Label->SetCaption(temperature);
  // The character just before °C is cut off too, so for "42 °C" unit is 3, the text read is "42"
  // and the colour is Theme_Colors[4]. Above 55 is red, and 50 to 55 is Theme_Colors[5].
  const size_t unit = temperature.find(L"\u00B0C");
  if (temperature.empty()) {
    DI_Temperature_Label->Font().SetColor(form_->Theme_Colors[6]);
  } else if (unit != std::wstring::npos && unit > 0 && ReadInteger(temperature.substr(0, unit - 1), &value)) {
    DI_Temperature_Label->Font().SetColor(value > 55    ? DI_RED
                                          : value >= 50 ? form_->Theme_Colors[5]
                                                        : form_->Theme_Colors[4]);
  }
}

// ---------------------------------------------------------------- rows

void clDiskInfoPage::AddDiskInfoRow(clFunDisk* view) {
  // Nothing happens for a null view or before the list exists.
  if (!view || !DiskInfo_ListView) return;
  TListItem* row = DiskInfo_ListView->AddItem(WidenDeviceText(view->GetDisplayName()));
  row->SetData(view);
  // Temperature and health start blank and are filled in by UpdateDiskInfoRow.
  row->AddSubItem(WidenDeviceText(DriveMaskToText(GetDiskDriveMask(view->Disk))));
  row->AddSubItem(std::wstring());
  row->AddSubItem(std::wstring());
  view->PollCounter = view->PollInterval;  // the next tick reads SMART
  // The first row added while nothing is selected becomes the selection, so RefreshDiskInfoPage
  // has a disk to show.
  if (DiskInfo_ListView->ItemIndex() < 0) DiskInfo_ListView->SetItemIndex(row->Index());
}

void clDiskInfoPage::RemoveDiskInfoRow(clFunDisk* view) {
  TListItem* row = FindDiskInfoRow(view);
  // A view with no row is ignored.
  if (row) DiskInfo_ListView->DeleteItem(row->Index());
}

// Only the drive-letter column is rewritten, from each disk's current drive mask; temperature and
// health are left for the timer.
void clDiskInfoPage::RefreshDiskInfoRows() {
  if (!DiskInfo_ListView) return;
  for (int r = 0; r < DiskInfo_ListView->ItemCount(); ++r) {
    TListItem* row = DiskInfo_ListView->Item(r);
    auto* view = static_cast<clFunDisk*>(row->Data());
    if (view) row->SetSubItem(0, WidenDeviceText(DriveMaskToText(GetDiskDriveMask(view->Disk))));
  }
}

TListItem* clDiskInfoPage::FindDiskInfoRow(clFunDisk* view) {
  if (!view || !DiskInfo_ListView) return nullptr;
  // A linear search that compares each row's data pointer with the view.
  for (int r = 0; r < DiskInfo_ListView->ItemCount(); ++r)
    if (DiskInfo_ListView->Item(r)->Data() == view) return DiskInfo_ListView->Item(r);
  return nullptr;
}

clFunDisk* clDiskInfoPage::GetSelectedDisk() {
  TListItem* row = DiskInfo_ListView ? DiskInfo_ListView->Selected() : nullptr;
  if (!row) return nullptr;
  // Only a view the disk layer still keeps: its list may have been dropped
  // (the lists stopped) while the row stayed.
  for (clVexoObject* o = GetFirstFunDisk(); o; o = o->Next)
    if (o == row->Data()) return static_cast<clFunDisk*>(o);
  // Reached when the selected row's view is no longer in the disk layer's list; pointers are only
  // compared, never followed, until a match is found.
  return nullptr;
}

// ---------------------------------------------------------------- timer step

void clDiskInfoPage::DiskInfo_TimerTimer(TObject*) {
  // DiskInfoTimerStep always answers 0, so each tick refreshes the page and then calls
  // PollDiskChanges.
  if (DiskInfoTimerStep() == 0) PollDiskChanges();
}

int clDiskInfoPage::DiskInfoTimerStep() {
  RefreshDiskInfoPage();
  return 0;
}

int clDiskInfoPage::PreDispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Every message is passed on; HandleDiskMessage's result is not used and 0 is always returned.
  HandleDiskMessage(message, wParam, lParam);
  return 0;
}

void clDiskInfoPage::RefreshDiskInfoPage() {
  if (!DiskInfo_ListView) return;
  clFunDisk* selected = GetSelectedDisk();
  // A new selection, including none, rebuilds the memo and the SMART table and skips SMART polling
  // for this tick.
  if (selected != DiskInfo_Current_Disk) {
    DiskInfo_Current_Disk = selected;
    ShowDiskIdentity(selected);
    FillSmartList(selected);
    return;
  }
  // Otherwise every disk the layer keeps is polled, and only those whose PollSmart reports true
  // get their row updated.
  for (clVexoObject* o = GetFirstFunDisk(); o; o = o->Next) {
    auto* view = static_cast<clFunDisk*>(o);
    if (view->PollSmart()) UpdateDiskInfoRow(view);
  }
}

void clDiskInfoPage::UpdateDiskInfoRow(clFunDisk* view) {
  if (!view || !view->Smart || !view->Smart->Attributes) return;
  if (TListItem* row = FindDiskInfoRow(view)) {
    row->SetSubItem(1, TemperatureText(view));
    row->SetSubItem(2, HealthText(view));
  }
  // SMART rows are touched only for the disk on show. Attributes whose id has no row yet are not
  // added until that disk is selected again.
  if (view != DiskInfo_Current_Disk) return;
  for (uint32_t i = 0; i < view->Smart->Count; ++i) UpdateSmartRow(view->Smart.get(), view->Smart->Attributes[i]);
}

// ---------------------------------------------------------------- identity and SMART table

void clDiskInfoPage::ShowDiskIdentity(clFunDisk* view) {
  // The memo is cleared first, so with no selection it stays empty.
  DiskInfo_Memo->SetText(std::wstring());
  if (!view) return;
  const std::string serial = view->IsRemovable ? GetDriveSerialText(view) : view->GetSerialNumber();
  const std::string lines[4] = {"Model = [" + view->GetModel() + "]", "Serial = [" + serial + "]",
                                "BusSpec = [" + GetDriveBusText(view) + "]",
                                "StorageSpec = [" + GetDriveStorageSpecText(view) + "]"};
  std::wstring text;
  for (const std::string& line : lines) text += WidenDeviceText(line) + L"\r\n";
  DiskInfo_Memo->SetText(text);
}

void clDiskInfoPage::FillSmartList(clFunDisk* view) {
  Smart_ListView->ClearItems();
  if (!view || !view->Smart || !view->Smart->Attributes) return;
  for (uint32_t i = 0; i < view->Smart->Count; ++i) {
    const SMART_ATTRIBUTE& entry = view->Smart->Attributes[i];
    // Entries with id 0 get no row; UpdateSmartRow skips them as well.
    if (entry.Id != 0) AddSmartRow(view->Smart.get(), entry);
  }
}

void clDiskInfoPage::AddSmartRow(clSmart* reader, const SMART_ATTRIBUTE& entry) {
  TListItem* row = Smart_ListView->AddItem(SmartIdText(entry.Id));
  // The row's data holds the attribute id itself, not a pointer; FindSmartRow compares it back as
  // an integer.
  row->SetData(reinterpret_cast<void*>(static_cast<uintptr_t>(entry.Id)));
  const wchar_t* name = reader->GetAttributeName(entry.Id);
  row->AddSubItem(name ? name : L"");
  row->AddSubItem(DecimalText(entry.Threshold));
  row->AddSubItem(DecimalText(entry.Value));
  row->AddSubItem(DecimalText(entry.Worst));
  row->AddSubItem(SmartRawText(entry.Raw));
}

TListItem* clDiskInfoPage::FindSmartRow(uint8_t id) {
  for (int r = 0; r < Smart_ListView->ItemCount(); ++r) {
    TListItem* row = Smart_ListView->Item(r);
    if (reinterpret_cast<uintptr_t>(row->Data()) == id) return row;
  }
  return nullptr;
}

void clDiskInfoPage::UpdateSmartRow(clSmart*, const SMART_ATTRIBUTE& entry) {
  if (entry.Id == 0) return;
  TListItem* row = FindSmartRow(entry.Id);
  if (!row) return;
  // Sub-items 2 to 4 are value, worst and raw; the name and threshold written by AddSmartRow stay
  // as they were.
  row->SetSubItem(2, DecimalText(entry.Value));
  row->SetSubItem(3, DecimalText(entry.Worst));
  row->SetSubItem(4, SmartRawText(entry.Raw));
}
