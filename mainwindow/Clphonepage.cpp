// The phone page: a paired phone's name, connection state and storage bar,
// its function buttons and the phone backup settings panel with the list of
// backup targets.
#include <winsock2.h>

#include "mainwindow/Clphonepage.h"

#include "mainwindow/Mainwin.h"

#include <cmath>

#include "classlib/Formlayoututil.h"
#include "foundation/Strutil.h"
#include "phonelink/Phonesocketutil.h"

namespace {

// Left edge of the status texts: the status picture spans 25 to 121 (left 25, width 96), so 129
// leaves an 8 px gap beside it.
const int STATUS_LEFT = 129;
// Every function button is one 260 x 140 picture; Build lays them out on a grid with 8 px gaps, so
// the second column starts at 25 + 260 + 8 = 293.
const int FUNC_BUTTON_WIDTH = 260;
const int FUNC_BUTTON_HEIGHT = 140;
// Resource ids of the two check box pictures; ShowMobileCheckBoxes picks one of them for each
// setting.
const int CHECK_BOX_ON_PICTURE = 24004;
const int CHECK_BOX_OFF_PICTURE = 24005;

// The picture and its inset label of one function button; both take the click.
void PlaceFunctionButton(TImage* image, TLabel* label, int left, int top, const wchar_t* picture, BYTE charset,
                         const TNotifyEvent& click) {
  // The picture fills the whole button cell, and the caption sits inside it, inset 10 px on every
  // side.
  PlacePageImage(image, left, top, FUNC_BUTTON_WIDTH, FUNC_BUTTON_HEIGHT);
  LoadBinresImage(image, picture);
  image->SetCursor(crHandPoint);
  image->OnClick = click;
  // The label is 240 px wide and word-wraps, so a long caption takes a second line inside the
  // picture.
  PlacePageLabel(label, left + 10, top + 10, FUNC_BUTTON_WIDTH - 20, 35, 16, clBlack, charset);
  // Transparent so the button picture shows around the text; the label also gets the hand cursor
  // and the click, so a click on the caption acts like a click on the picture.
  label->SetTransparent(true);
  label->SetWordWrap(true);
  label->SetCursor(crHandPoint);
  label->OnClick = click;
}

}  // namespace

// ---------------------------------------------------------------- layout

void clPhonePage::Build() {
  // The page fills the workbench's client area and starts hidden; the page switch shows it.
  TPanel* page = panel_;
  const TPanel* bench = form_->Workbench_Panel;
  PlacePagePanel(page, 0, 0, bench->ClientWidth(), bench->ClientHeight(), clWhite);
  page->Hide();
  const int w = page->Width();
  Phone_Status_Image = MakePageControl<TImage>(form_, page, L"Phone_Status_Image");
  PlacePageImage(Phone_Status_Image, 25, 25, 96, 101);
  LoadBinresImage(Phone_Status_Image, L"PHONE_STATUS");
  // Text width keeps a 25 px right margin past STATUS_LEFT; for a page 800 wide this is 646.
  const int textWidth = w - STATUS_LEFT - 25;
  Phone_Status_Info_Name_Label = MakePageControl<TLabel>(form_, page, L"Phone_Status_Info_Name_Label");
  PlacePageLabel(Phone_Status_Info_Name_Label, STATUS_LEFT, 25, textWidth, 30, 20, form_->Theme_Colors[8],
                 form_->Font_Charset);
  Phone_Status_Info_ConnectionStatus_Label =
      MakePageControl<TLabel>(form_, page, L"Phone_Status_Info_ConnectionStatus_Label");
  PlacePageLabel(Phone_Status_Info_ConnectionStatus_Label, STATUS_LEFT, 25 + 30 + 2, textWidth, 30, 18,
                 form_->Theme_Colors[8], form_->Font_Charset);
  // The capacity bar sits 48 px below the connection label's top. With that label at 25 + 30 + 2 =
  // 57, barTop is 105.
  const int barTop = Phone_Status_Info_ConnectionStatus_Label->Top() + 30 + 18;
  // Leaves 125 px right of the bar for the capacity text: sizeLeft = 129 + barWidth + 10, so that
  // label is w - sizeLeft - 25 = 90 px wide whatever the page width.
  const int barWidth = w - STATUS_LEFT - 125;
  Phone_Status_Info_Capacity_Progress_BK_Label =
      MakePageControl<TLabel>(form_, page, L"Phone_Status_Info_Capacity_Progress_BK_Label");
  PlaceColourLabel(Phone_Status_Info_Capacity_Progress_BK_Label, STATUS_LEFT, barTop, barWidth, 5, clSilver);
  Phone_Status_Info_Capacity_Progress_Bar_Label =
      MakePageControl<TLabel>(form_, page, L"Phone_Status_Info_Capacity_Progress_Bar_Label");
  // The foreground bar starts at width 0 over its silver background; FillPhoneStatus sets its
  // width from the phone's free share.
  PlaceColourLabel(Phone_Status_Info_Capacity_Progress_Bar_Label, STATUS_LEFT, barTop, 0, 5, form_->Theme_Colors[0]);
  Phone_Status_Info_Capacity_Label = MakePageControl<TLabel>(form_, page, L"Phone_Status_Info_Capacity_Label");
  const int sizeLeft = STATUS_LEFT + barWidth + 10;
  // Top barTop - 6 with height 16 puts the label's middle at about the middle of the 5 px bar.
  PlacePageLabel(Phone_Status_Info_Capacity_Label, sizeLeft, barTop + 2 - 8, w - sizeLeft - 25, 16, 14, clWhite,
                 form_->Font_Charset);
  Phone_Status_Info_Capacity_Label->SetColor(clGray);
  Phone_Status_Info_Capacity_Label->SetAlignment(taCenter);
  Phone_Status_Info_Capacity_Label->SetLayout(tlCenter);
  Phone_Status_Info_FreeSpace_Label = MakePageControl<TLabel>(form_, page, L"Phone_Status_Info_FreeSpace_Label");
  PlacePageLabel(Phone_Status_Info_FreeSpace_Label, STATUS_LEFT, barTop + 5 + 3, textWidth, 30, 16,
                 form_->Theme_Colors[8], form_->Font_Charset);
  // Only the three texts that can run long are cut with an ellipsis at the end; the centred
  // capacity text keeps its fixed 90 px box.
  for (TLabel* l :
       {Phone_Status_Info_Name_Label, Phone_Status_Info_ConnectionStatus_Label, Phone_Status_Info_FreeSpace_Label}) {
    l->SetTransparent(true);
    l->SetEllipsisPosition(epEndEllipsis);
  }
  Phone_Status_Separate_Label = MakePageControl<TLabel>(form_, page, L"Phone_Status_Separate_Label");
  // The separator at top 150 lies below the 101 px status picture (25 to 126). It also marks where
  // the settings panel begins.
  PlaceColourLabel(Phone_Status_Separate_Label, 25, 150, w - 50, 2, form_->Theme_Colors[2]);

  // Grid cells: columns at 25 and 293, rows at 160, 308 and, below, row3 at 456.
  const int column2 = 25 + FUNC_BUTTON_WIDTH + 8;
  const int row1 = 150 + 2 + 8;
  const int row2 = row1 + FUNC_BUTTON_HEIGHT + 8;
  Mobile_Func_Backup_Btn_Image = MakePageControl<TImage>(form_, page, L"Mobile_Func_Backup_Btn_Image");
  Mobile_Func_Backup_Btn_Label = MakePageControl<TLabel>(form_, page, L"Mobile_Func_Backup_Btn_Label");
  PlaceFunctionButton(Mobile_Func_Backup_Btn_Image, Mobile_Func_Backup_Btn_Label, 25, row1, L"PHONE_FUNC_BACKUP",
                      form_->Font_Charset, [this](TObject* s) { Mobile_Func_Backup_Btn_ImageClick(s); });
  Mobile_Func_Settings_Btn_Image = MakePageControl<TImage>(form_, page, L"Mobile_Func_Settings_Btn_Image");
  Mobile_Func_Settings_Btn_Label = MakePageControl<TLabel>(form_, page, L"Mobile_Func_Settings_Btn_Label");
  PlaceFunctionButton(Mobile_Func_Settings_Btn_Image, Mobile_Func_Settings_Btn_Label, column2, row1,
                      L"PHONE_FUNC_SETTINGS", form_->Font_Charset,
                      [this](TObject* s) { Mobile_Func_Settings_Btn_ImageClick(s); });
  Mobile_Func_Unpair_Btn_Image = MakePageControl<TImage>(form_, page, L"Mobile_Func_Unpair_Btn_Image");
  Mobile_Func_Unpair_Btn_Label = MakePageControl<TLabel>(form_, page, L"Mobile_Func_Unpair_Btn_Label");
  PlaceFunctionButton(Mobile_Func_Unpair_Btn_Image, Mobile_Func_Unpair_Btn_Label, 25, row2, L"PHONE_FUNC_UNPAIR",
                      form_->Font_Charset, [this](TObject* s) { Mobile_Func_Unpair_Btn_ImageClick(s); });
  // Viewing the phone's files and browsing its backups fill the free places
  // of the grid, in the order of the page's buttons.
  const int row3 = row2 + FUNC_BUTTON_HEIGHT + 8;
  Mobile_Func_ViewMobileFiles_Btn_Image =
      MakePageControl<TImage>(form_, page, L"Mobile_Func_ViewMobileFiles_Btn_Image");
  Mobile_Func_ViewMobileFiles_Btn_Label =
      MakePageControl<TLabel>(form_, page, L"Mobile_Func_ViewMobileFiles_Btn_Label");
  PlaceFunctionButton(Mobile_Func_ViewMobileFiles_Btn_Image, Mobile_Func_ViewMobileFiles_Btn_Label, column2, row2,
                      L"PHONE_FUNC_VIEW", form_->Font_Charset,
                      [this](TObject* s) { Mobile_Func_ViewMobileFiles_Btn_ImageClick(s); });
  Mobile_Func_BrowseRecvData_Btn_Image = MakePageControl<TImage>(form_, page, L"Mobile_Func_BrowseRecvData_Btn_Image");
  Mobile_Func_BrowseRecvData_Btn_Label = MakePageControl<TLabel>(form_, page, L"Mobile_Func_BrowseRecvData_Btn_Label");
  PlaceFunctionButton(Mobile_Func_BrowseRecvData_Btn_Image, Mobile_Func_BrowseRecvData_Btn_Label, 25, row3,
                      L"PHONE_FUNC_BROWSE", form_->Font_Charset,
                      [this](TObject* s) { Mobile_Func_BrowseRecvData_Btn_ImageClick(s); });
  // Needs Phone_Status_Separate_Label already placed, because the settings panel takes its top
  // from that label's bottom.
  BuildPhoneSettingsPanel();
  form_->LoadMobileSettings();
}

// Each label is paired with its language-table id. Labels still null (ApplyTexts called before
// Build) are skipped, so this is safe to call at any time.
void clPhonePage::ApplyTexts() {
  struct TEXT_OF {
    TLabel* Label;
    int Id;
  };
  const TEXT_OF texts[] = {
      {Mobile_Func_Backup_Btn_Label, 20427},         {Mobile_Func_Settings_Btn_Label, 20034},
      {Mobile_Func_Unpair_Btn_Label, 20431},         {Mobile_Func_ViewMobileFiles_Btn_Label, 20428},
      {Mobile_Func_BrowseRecvData_Btn_Label, 20430}, {Mobile_Settings_Target_Title_Label, 20342},
      {Mobile_Set_StartBackup_Charge_Label, 20448},  {Mobile_Set_StartBackup_Connect_Label, 20449},
      {Mobile_Settings_OK_Btn_Label, 20004},         {Mobile_Settings_Cancel_Btn_Label, 20005},
  };
  for (const TEXT_OF& t : texts) {
    if (t.Label) t.Label->SetCaption(form_->LangText(t.Id));
  }
}

// The settings panel covers the page from the separator's bottom (152) down. Hidden and brought to
// the front, it lies over the function buttons whenever it is shown.
void clPhonePage::BuildPhoneSettingsPanel() {
  TPanel* page = panel_;
  Mobile_Func_Settings_Panel = MakePageControl<TPanel>(form_, page, L"Mobile_Func_Settings_Panel");
  TPanel* p = Mobile_Func_Settings_Panel;
  const int top = Phone_Status_Separate_Label->Top() + Phone_Status_Separate_Label->Height();
  PlacePagePanel(p, 0, top, page->Width(), page->Height() - top, clWhite);
  p->Hide();
  p->BringToFront();
  const int w = p->Width();
  const int h = p->Height();
  Mobile_Settings_Image = MakePageControl<TImage>(form_, p, L"Mobile_Settings_Image");
  PlacePageImage(Mobile_Settings_Image, 15, 15, 111, 81);
  LoadBinresImage(Mobile_Settings_Image, L"MOBILE_SETTINGS");
  // Text column right of the 111 px settings picture, with 15 px margins on both sides: 141.
  const int left = 15 + 111 + 15;
  Mobile_Settings_Target_Title_Label = MakePageControl<TLabel>(form_, p, L"Mobile_Settings_Target_Title_Label");
  PlacePageLabel(Mobile_Settings_Target_Title_Label, left, 15, w - left - 15, 20, 16, clBlack, form_->Font_Charset);
  Mobile_Settings_Target_Title_Label->SetTransparent(true);
  Mobile_Settings_BackupTarget_ComboBox =
      MakePageControl<TComboBox>(form_, p, L"Mobile_Settings_BackupTarget_ComboBox");
  TComboBox* combo = Mobile_Settings_BackupTarget_ComboBox;
  combo->SetBounds(left, 15 + 20, w - left - 15, 22);
  combo->SetItemHeight(18);
  combo->SetColor(clWhite);
  combo->Font().SetHeight(16);
  combo->Font().SetCharset(form_->Font_Charset);
  // Each row holds the addresses of the page's two fields, so one loop makes both rows and stores
  // the made controls back into those fields.
  struct CHECK_ROW {
    TImage** Image;
    TLabel** Label;
    const wchar_t* Name;
    TNotifyEvent Click;
  };
  const CHECK_ROW rows[] = {
      {&Mobile_Set_StartBackup_Charge_CheckBox_Image, &Mobile_Set_StartBackup_Charge_Label,
       L"Mobile_Set_StartBackup_Charge", [this](TObject* s) { Mobile_Set_StartBackup_Charge_CheckBox_ImageClick(s); }},
      {&Mobile_Set_StartBackup_Connect_CheckBox_Image, &Mobile_Set_StartBackup_Connect_Label,
       L"Mobile_Set_StartBackup_Connect",
       [this](TObject* s) { Mobile_Set_StartBackup_Connect_CheckBox_ImageClick(s); }},
  };
  // Rows start 20 px below the combo and step 51 px (31 px picture + 20 gap). If the combo keeps
  // its height of 22, the rows' tops are 77 and 128.
  int rowTop = combo->Top() + combo->Height() + 20;
  for (const CHECK_ROW& row : rows) {
    // Control names are the row name plus a suffix, giving the same names as the fields they fill.
    TImage* image = MakePageControl<TImage>(form_, p, std::wstring(row.Name) + L"_CheckBox_Image");
    PlacePageImage(image, left, rowTop, 31, 31);
    image->SetCursor(crHandPoint);
    image->OnClick = row.Click;
    TLabel* label = MakePageControl<TLabel>(form_, p, std::wstring(row.Name) + L"_Label");
    const int labelLeft = left + 31 + 15;
    // Offset 6 roughly centres the 20 px label on the 31 px check picture.
    PlacePageLabel(label, labelLeft, rowTop + 6, w - 15 - labelLeft, 20, 16, clBlack, form_->Font_Charset);
    label->SetTransparent(true);
    *row.Image = image;
    *row.Label = label;
    rowTop += 31 + 20;
  }
  Mobile_Settings_Separate_Label = MakePageControl<TLabel>(form_, p, L"Mobile_Settings_Separate_Label");
  // The bottom strip is 55 px tall. The buttons are centred in what lies below the 1 px line: (55
  // - 32) / 2 + 1 puts their top at lineTop + 12.
  const int lineTop = h - 55;
  PlaceColourLabel(Mobile_Settings_Separate_Label, 25, lineTop, w - 50, 1, form_->Theme_Colors[2]);
  const int buttonTop = lineTop + (h - lineTop - 32) / 2 + 1;
  // OK is 100 px wide with a 25 px right margin; Cancel sits 20 px to its left.
  const int okLeft = w - 25 - 100;
  Mobile_Settings_OK_Btn_BK_Shape = MakePageControl<TShape>(form_, p, L"Mobile_Settings_OK_Btn_BK_Shape");
  Mobile_Settings_OK_Btn_Label = MakePageControl<TLabel>(form_, p, L"Mobile_Settings_OK_Btn_Label");
  PlaceShapeButton(Mobile_Settings_OK_Btn_BK_Shape, Mobile_Settings_OK_Btn_Label, okLeft, buttonTop,
                   form_->Theme_Colors[0], 16, form_->Font_Charset);
  Mobile_Settings_OK_Btn_Label->OnClick = [this](TObject* s) { Mobile_Settings_OK_Btn_LabelClick(s); };
  Mobile_Settings_Cancel_Btn_BK_Shape = MakePageControl<TShape>(form_, p, L"Mobile_Settings_Cancel_Btn_BK_Shape");
  Mobile_Settings_Cancel_Btn_Label = MakePageControl<TLabel>(form_, p, L"Mobile_Settings_Cancel_Btn_Label");
  PlaceShapeButton(Mobile_Settings_Cancel_Btn_BK_Shape, Mobile_Settings_Cancel_Btn_Label, okLeft - 20 - 100, buttonTop,
                   form_->Theme_Colors[0], 16, form_->Font_Charset);
  Mobile_Settings_Cancel_Btn_Label->OnClick = [this](TObject* s) { Mobile_Settings_Cancel_Btn_LabelClick(s); };
  TLabel::ShareFace({Mobile_Settings_OK_Btn_Label, Mobile_Settings_Cancel_Btn_Label});
}

// ---------------------------------------------------------------- texts and settings

const EXTERNAL_STORAGE_INFO_LISTITEM* clPhonePage::SelectedPhone() const {
  // Null when nothing is selected (a negative index), when the index is past the list, when the
  // entry is null, or when the entry is not a phone.
  const int index = form_->Plan_Runner.Selected_Device_Index;
  if (index < 0 || index >= static_cast<int>(form_->External_Storage_List.size())) return nullptr;
  const EXTERNAL_STORAGE_INFO_LISTITEM* device = form_->External_Storage_List[static_cast<size_t>(index)];
  return device && device->Kind == STORAGE_ITEM_PHONE ? device : nullptr;
}

void clPhonePage::FillPhoneStatus(int deviceIndex) {
  // Silently does nothing for a bad index or a non-phone entry. It also does nothing before Build,
  // where only the name label is checked and the other labels are taken to be made along with it.
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(form_->External_Storage_List.size())) return;
  const EXTERNAL_STORAGE_INFO_LISTITEM* phone = form_->External_Storage_List[static_cast<size_t>(deviceIndex)];
  if (!phone || phone->Kind != STORAGE_ITEM_PHONE || !Phone_Status_Info_Name_Label) return;
  Phone_Status_Info_Name_Label->SetCaption(form_->LangText(20423) + L" : " + PhoneNameToWide(phone->PhoneName));
  // The connection text is always the same language text, whatever the entry holds.
  Phone_Status_Info_ConnectionStatus_Label->SetCaption(form_->LangText(20445) + L" : " + form_->LangText(20444));
  uint64_t total = 0;
  uint64_t free = 0;
  // Sums the sizes over every letter the phone uses, so the bar shows the whole phone.
  for (uint32_t i = 0; i < UsedLetterCount(*phone); ++i) {
    total += phone->TotalBytes[i];
    free += phone->FreeBytes[i];
  }
  // The bar width is the free share of the background's width. For example, 32 GB free of 128 GB
  // on a 546 px background gives lround(0.25 * 546) = 137. A total of 0 leaves the bar empty.
  const int full = Phone_Status_Info_Capacity_Progress_BK_Label->Width();
  int bar = 0;
  if (total > 0) {
    // A phone may report more free than total: the bar never leaves its background.
    const double share = free < total ? static_cast<double>(free) / static_cast<double>(total) : 1.0;
    bar = static_cast<int>(std::lround(share * full));
  }
  Phone_Status_Info_Capacity_Progress_Bar_Label->SetWidth(bar);
  // Both size texts come preformatted from the entry; they are not computed from the sums above.
  Phone_Status_Info_Capacity_Label->SetCaption(AnsiToWide(phone->TotalSizeText));
  Phone_Status_Info_FreeSpace_Label->SetCaption(AnsiToWide(phone->FreeSizeText));
}

// A nonzero flag shows the on picture. A check box that is not built yet is skipped.
void clPhonePage::ShowMobileCheckBoxes(BYTE onCharge, BYTE onConnect) {
  if (Mobile_Set_StartBackup_Charge_CheckBox_Image) {
    LoadBinresImage(Mobile_Set_StartBackup_Charge_CheckBox_Image,
                    onCharge ? CHECK_BOX_ON_PICTURE : CHECK_BOX_OFF_PICTURE);
  }
  if (Mobile_Set_StartBackup_Connect_CheckBox_Image) {
    LoadBinresImage(Mobile_Set_StartBackup_Connect_CheckBox_Image,
                    onConnect ? CHECK_BOX_ON_PICTURE : CHECK_BOX_OFF_PICTURE);
  }
}

// Rebuilds the target list and returns the target actually chosen; without the combo it returns
// savedTarget unchanged.
std::wstring clPhonePage::ShowLoadedSettings(const std::wstring& savedTarget, bool loaded) {
  TComboBox* combo = Mobile_Settings_BackupTarget_ComboBox;
  if (combo) combo->Items().Clear();
  // Only a real load resets the edited copies to the stored flags. In both cases the check boxes
  // show the stored flags, not the edits.
  if (loaded) {
    Mobile_StartOnCharge_Edit = form_->Mobile_StartOnCharge;
    Mobile_StartOnConnect_Edit = form_->Mobile_StartOnConnect;
  }
  ShowMobileCheckBoxes(form_->Mobile_StartOnCharge, form_->Mobile_StartOnConnect);
  if (!combo) return savedTarget;
  std::wstring target;
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : form_->External_Storage_List) {
    // Only drive entries are considered, and only their fixed or removable letters. Each one is
    // listed as a root such as "D:\" in list order.
    if (!d || d->Kind != STORAGE_ITEM_DRIVE) continue;
    for (uint32_t i = 0; i < UsedLetterCount(*d); ++i) {
      if (d->DriveTypes[i] != DRIVE_FIXED && d->DriveTypes[i] != DRIVE_REMOVABLE) continue;
      const std::wstring root = std::wstring(1, static_cast<wchar_t>(d->Letters[i])) + L":\\";
      const int index = combo->Items().Add(root);
      // The root equal to savedTarget is selected; if a root appears twice, the later match wins.
      if (root != savedTarget) continue;
      combo->SetItemIndex(index);
      target = combo->Text();
    }
  }
  // Covers both no match (-1) and a match at index 0. Either way, the first root becomes the
  // target, so a saved target no longer attached falls back to the first listed drive. With
  // nothing listed, the target is whatever text the combo holds.
  if (combo->ItemIndex() < 1) {
    if (combo->Items().Count() > 0) combo->SetItemIndex(0);
    target = combo->Text();
  }
  return target;
}

// Empty before the settings panel is built.
std::wstring clPhonePage::ListedBackupTarget() const {
  return Mobile_Settings_BackupTarget_ComboBox ? Mobile_Settings_BackupTarget_ComboBox->Text() : std::wstring();
}
