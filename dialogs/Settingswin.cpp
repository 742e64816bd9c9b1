/*
 * Builds the options dialog in code and runs its handlers. The constructor makes every control (a
 * title strip, a white rounded panel whose scroll box holds the language combo, the start-up
 * check, the service combo with its add button and the account list), then a hidden template row
 * and the bottom buttons, and only then wires the events. FormCreate fills both combos and makes
 * one row per host cloud account; each row copies the template's look, and ArrangeAccountRows lays
 * the rows out two per line and sizes the list and the scroll range. The add button checks that
 * the host is idle and reachable, signs in, stores the account, rebuilds the rows and tells the
 * host the schedule changed. Because sign-in and row building pump messages, two flags and a weak
 * reference keep a click or the form's destruction from running into a builder still on the stack.
 */
#include <winsock2.h>  // before windows.h: the cloud drive needs sockets

#include "dialogs/Settingswin.h"

#include "classlib/Formlayoututil.h"
#include "classlib/Langtextutil.h"
#include "cloud/Clclouddrive.h"
#include "cloud/Cloudaccounts.h"
#include "cloud/Cloudhostprobe.h"
#include "dialogs/Windowhost.h"
#include "foundation/Fileutil.h"
#include "foundation/Startuplinkutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"

namespace {

// The form's outer size. The panel, the close button and the bottom buttons are placed from the
// client width and height, so they follow it.
const int FORM_WIDTH = 800;
const int FORM_HEIGHT = 600;

// The list background's top and the template row's offset inside it fix where
// the rows start; the scroll range adds the controls above the list.
const int ROW_GAP = 5;
// Horizontal space between the two columns of account rows: rows with an even index go left and
// rows with an odd index go right.
const int ROW_COLUMN_GAP = 20;
// The layout puts the template row at 214 (list top 204 plus 10), so 224 is the bottom of the rows
// plus a 10-pixel margin. Both values must change if anything above the list moves.
const int LIST_EXTRA_HEIGHT = 224;
const int LIST_TOP_OFFSET = 214;

// Controls come to the front of their siblings in build order.
template <class T>
T* MakeControl(TComponent* owner, TWinControl* parent, const std::wstring& name) {
  // Because each control is brought to the front as it is made, later controls cover earlier ones;
  // the list background is sent back afterwards.
  T* control = MakePageControl<T>(owner, parent, name);
  control->BringToFront();
  return control;
}

void StyleFont(TControl* control, int height, TColor colour, BYTE charset) {
  control->Font().SetHeight(height);
  control->Font().SetColor(colour);
  control->Font().SetCharset(charset);
}

// Transparent, so the panel or list colour shows behind the text; wrapping lets long translations
// take more lines.
void StyleTextLabel(TLabel* label, int height, TColor colour, BYTE charset) {
  StyleFont(label, height, colour, charset);
  label->SetTransparent(true);
  label->SetWordWrap(true);
}

// The account's one-line e-mail file in "CldIn" (UTF-8 without byte-order
// mark). Only the user reads it, so it keeps the folder's inherited access.
void WriteAccountEmailFile(const CLOUD_USERACCOUNT_INFO& account, const std::string& email) {
  std::wstring id = AnsiToWide(account.Account_Id);
  std::wstring path;
  // Only the Dropbox and Google Drive service words get a path. Any other service leaves the path
  // empty, and nothing is written.
  if (account.Service == kDropboxServiceWord) {
    path = GetDropboxAccountInfoPath(id, true);
  } else if (account.Service == kGoogleDriveServiceWord) {
    path = GetGoogleDriveAccountInfoPath(id, true);
  }
  if (path.empty()) return;  // an id that cannot name a file
  // One line ending in CR LF, written as the raw bytes of the string.
  std::string line = email + "\r\n";
  WriteBufferToFileEx(path.c_str(), line.data(), line.size(), WRITE_FILE_NO_USERS_GRANT);
}

}  // namespace

TSettingsForm::TSettingsForm(TComponent* AOwner, clWindowHost& host) : TForm(AOwner), host_(host) {
  // Translations may run longer than the boxes: labels fit their texts.
  SetFitTexts(true);
  // Stays false unless the OK or centre button closes the dialog.
  Settings_Result = false;
  // Starts from whether the user's start-up shortcut exists; the dialog only toggles this field
  // and never touches the shortcut.
  Startup_Windows_Flag = UserStartupShortcutExists();
  // Must come before ShowStartupCheck and the event wiring below, since both dereference controls
  // that BuildLayout creates.
  BuildLayout();
  ShowStartupCheck();

  // The handlers capture this and are attached only after every control exists.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
  OnClick = [this](TObject* s) { FormClick(s); };
  Title_Label->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Title_LabelMouseDown(s, b, sh, x, y);
  };
  Left_Btn_Label->OnClick = [this](TObject* s) { Left_Btn_LabelClick(s); };
  Center_Btn_Lab->OnClick = [this](TObject* s) { Center_Btn_LabClick(s); };
  Right_Btn_Label->OnClick = [this](TObject* s) { Right_Btn_LabelClick(s); };
  Close_Image->OnClick = [this](TObject* s) { Close_ImageClick(s); };
  Startup_Windlows_CheckBox_Image->OnClick = [this](TObject* s) { Startup_Windlows_CheckBox_ImageClick(s); };
  CloudAccount_Add_Btn_Image->OnClick = [this](TObject* s) { CloudAccount_Add_Btn_ImageClick(s); };
  Settings_Panel->OnClick = [this](TObject* s) { Settings_PanelClick(s); };
}

// ---------------------------------------------------------------- layout

void TSettingsForm::BuildLayout() {
  SetName(L"SettingsForm");
  // The layout is built while the form is hidden.
  SetVisible(false);
  SetDoubleBuffered(true);
  Font().SetName(L"Arial");
  // The host's charset is set on the form and passed again to every control styled below.
  Font().SetCharset(host_.FontCharset());
  SetColor(host_.ThemeColor(1));
  SetPosition(poMainFormCenter);
  SetBounds(0, 0, FORM_WIDTH, FORM_HEIGHT);

  // Title strip.
  Title_Image = MakeControl<TImage>(this, this, L"Title_Image");
  Title_Image->SetBounds(10, 10, 31, 31);
  Title_Image->SetStretch(true);
  LoadBinresImage(Title_Image, L"TITLE_OPTIONS");
  Title_Label = MakeControl<TLabel>(this, this, L"Title_Label");
  // Sits 5 pixels right of the icon with the same top and height, so the centred text lines up
  // with the icon.
  Title_Label->SetBounds(Title_Image->Left() + Title_Image->Width() + 5, Title_Image->Top(), 500,
                         Title_Image->Height());
  StyleTextLabel(Title_Label, 24, clWhite, host_.FontCharset());
  Title_Label->SetLayout(tlCenter);
  Title_Label->SetAlignment(taLeftJustify);
  // Texts come from the host's current language table; a missing id gives an empty caption.
  Title_Label->SetCaption(host_.LangText(20034));
  Close_Image = MakeControl<TImage>(this, this, L"Close_Image");
  // Right-aligned, 10 pixels from the client edge.
  Close_Image->SetBounds(ClientWidth() - 10 - 31, Title_Image->Top(), 31, 31);
  Close_Image->SetStretch(true);
  Close_Image->SetCursor(crHandPoint);
  LoadBinresImage(Close_Image, L"TITLE_CLOSE");

  // White rounded panel with the scroll box that holds the settings.
  Settings_Panel = MakeControl<TPanel>(this, this, L"Settings_Panel");
  // 10 + 31 + 10 = 51, just below the title strip.
  const int panelTop = Title_Image->Top() + Title_Image->Height() + 10;
  // Leaves 50 pixels under the panel for the bottom buttons, which start 8 pixels below it.
  Settings_Panel->SetBounds(10, panelTop, ClientWidth() - 10 - 10, ClientHeight() - 50 - panelTop);
  Settings_Panel->SetColor(clWhite);
  Settings_Panel->SetDoubleBuffered(true);
  Settings_Panel->SetCaption(std::wstring());
  Settings_Panel->SetRoundedRegion(15, 15);
  const int pw = Settings_Panel->Width();
  const int ph = Settings_Panel->Height();
  // Every settings control is parented to this box, so all of them scroll together.
  Settings_ScrollBox = MakeControl<TScrollBox>(this, Settings_Panel, L"Settings_ScrollBox");
  Settings_ScrollBox->SetBounds(0, 0, pw, ph);
  Settings_ScrollBox->SetColor(clWhite);
  Settings_ScrollBox->SetDoubleBuffered(true);
  // The horizontal range equals the box width and its bar is hidden, so only vertical scrolling
  // remains.
  Settings_ScrollBox->HorzScrollBar().SetRange(pw);
  Settings_ScrollBox->HorzScrollBar().SetVisible(false);
  TScrollBox* box = Settings_ScrollBox;

  // Language.
  Language_Img = MakeControl<TImage>(this, box, L"Language_Img");
  Language_Img->SetBounds(20, 10, 31, 31);
  Language_Img->SetStretch(true);
  LoadBinresImage(Language_Img, L"SETTINGS_LANGUAGE");
  Language_ComboBox = MakeControl<TComboBox>(this, box, L"Language_ComboBox");
  // Moved 4 pixels down, so the 22-pixel box sits about centred beside the 31-pixel icon.
  Language_ComboBox->SetBounds(Language_Img->Left() + Language_Img->Width() + 10, Language_Img->Top() + 4, 220, 22);
  Language_ComboBox->SetColor(clWhite);
  StyleFont(Language_ComboBox, 16, clBlack, host_.FontCharset());

  // Start with Windows.
  Startup_Windlows_CheckBox_Image = MakeControl<TImage>(this, box, L"Startup_Windlows_CheckBox_Image");
  // 10 + 31 + 25 puts the check image at 66.
  Startup_Windlows_CheckBox_Image->SetBounds(Language_Img->Left(), Language_Img->Top() + Language_Img->Height() + 25,
                                             31, 31);
  Startup_Windlows_CheckBox_Image->SetCursor(crHandPoint);
  Startup_Windlows_CheckBox_Image->SetStretch(true);
  Startup_Windlows_CheckBox_Label = MakeControl<TLabel>(this, box, L"Startup_Windlows_CheckBox_Label");
  const int checkLabelLeft = Startup_Windlows_CheckBox_Image->Left() + Startup_Windlows_CheckBox_Image->Width() + 15;
  // Reaches to 15 pixels from the panel's right edge and wraps, so longer translations take more
  // lines instead of being cut.
  Startup_Windlows_CheckBox_Label->SetBounds(checkLabelLeft, Startup_Windlows_CheckBox_Image->Top() + 6,
                                             pw - 15 - checkLabelLeft, 20);
  StyleTextLabel(Startup_Windlows_CheckBox_Label, 18, clBlack, host_.FontCharset());
  Startup_Windlows_CheckBox_Label->SetCaption(FormatTextWithString(host_.LangText(20070), kProductTitleText));

  BackupSettings_Separate_Label = MakeControl<TLabel>(this, box, L"BackupSettings_Separate_Label");
  // A 1-pixel line at 66 + 31 + 25 = 122 that separates the general settings from the cloud
  // accounts.
  BackupSettings_Separate_Label->SetBounds(
      20, Startup_Windlows_CheckBox_Image->Top() + Startup_Windlows_CheckBox_Image->Height() + 25, pw - 10 - 20, 1);
  BackupSettings_Separate_Label->SetColor(host_.ThemeColor(2));
  BackupSettings_Separate_Label->SetCaption(std::wstring());

  // Cloud accounts.
  Cloud_Image = MakeControl<TImage>(this, box, L"Cloud_Image");
  // 122 + 1 + 25 puts the cloud icon at 148.
  Cloud_Image->SetBounds(20, BackupSettings_Separate_Label->Top() + BackupSettings_Separate_Label->Height() + 25, 31,
                         31);
  Cloud_Image->SetStretch(true);
  LoadBinresImage(Cloud_Image, L"SETTINGS_CLOUD");
  CloudType_ComboBox = MakeControl<TComboBox>(this, box, L"CloudType_ComboBox");
  CloudType_ComboBox->SetBounds(Cloud_Image->Left() + Cloud_Image->Width() + 10, Cloud_Image->Top() + 4, 220, 22);
  CloudType_ComboBox->SetItemHeight(18);
  CloudType_ComboBox->SetColor(clWhite);
  StyleFont(CloudType_ComboBox, 16, clBlack, host_.FontCharset());
  CloudAccount_Add_Btn_Image = MakeControl<TImage>(this, box, L"CloudAccount_Add_Btn_Image");
  CloudAccount_Add_Btn_Image->SetBounds(CloudType_ComboBox->Left() + CloudType_ComboBox->Width() + 10,
                                        Cloud_Image->Top(), 31, 31);
  CloudAccount_Add_Btn_Image->SetStretch(true);
  LoadBinresImage(CloudAccount_Add_Btn_Image, L"WIZARD_TITLE");
  CloudAccount_LoginDes_Label = MakeControl<TLabel>(this, box, L"CloudAccount_LoginDes_Label");
  const int desLeft = CloudAccount_Add_Btn_Image->Left() + CloudAccount_Add_Btn_Image->Width() + 5;
  CloudAccount_LoginDes_Label->SetBounds(desLeft, CloudAccount_Add_Btn_Image->Top(), pw - 15 - desLeft,
                                         CloudAccount_Add_Btn_Image->Height());
  StyleTextLabel(CloudAccount_LoginDes_Label, 14, clBlack, host_.FontCharset());
  CloudAccount_LoginDes_Label->SetLayout(tlCenter);
  CloudAccount_LoginDes_Label->SetAlignment(taLeftJustify);
  CloudAccount_LoginDes_Label->SetCaption(L"(" + host_.LangText(20257) + L")");

  Cloud_Accounts_List_BK_Label = MakeControl<TLabel>(this, box, L"Cloud_Accounts_List_BK_Label");
  // 148 + 31 + 25 = 204.
  const int listTop = Cloud_Image->Top() + Cloud_Image->Height() + 25;
  // This first height reaches to 10 pixels above the panel's bottom; ArrangeAccountRows replaces
  // it once rows exist.
  Cloud_Accounts_List_BK_Label->SetBounds(20, listTop, pw - 20 - 20, ph - 10 - listTop);
  Cloud_Accounts_List_BK_Label->SetColor(host_.ThemeColor(12));
  Cloud_Accounts_List_BK_Label->SetCaption(std::wstring());
  Cloud_Accounts_List_BK_Label->SendToBack();  // behind the rows

  BuildTemplateRow();
  BuildButtons();
}

void TSettingsForm::BuildTemplateRow() {
  // The pattern every account row copies, placed 5 pixels right of and 10 below the list's
  // top-left corner, at 350 by 40. Moving or resizing it moves and resizes all the rows.
  CloudService_Sample_Panel = MakeControl<TPanel>(this, Settings_ScrollBox, L"CloudService_Sample_Panel");
  CloudService_Sample_Panel->SetBounds(Cloud_Accounts_List_BK_Label->Left() + 5,
                                       Cloud_Accounts_List_BK_Label->Top() + 10, 350, 40);
  CloudService_Sample_Panel->SetColor(host_.ThemeColor(12));
  CloudService_Sample_Panel->SetCaption(std::wstring());
  CloudService_Sample_Panel->Hide();
  TPanel* row = CloudService_Sample_Panel;
  CloudService_Sample_Image = MakeControl<TImage>(this, row, L"CloudService_Sample_Image");
  CloudService_Sample_Image->SetBounds(0, 4, 36, 31);
  CloudService_Sample_Image->SetStretch(true);
  LoadBinresImage(CloudService_Sample_Image, SETTINGS_PICTURE_DROPBOX);
  CloudService_Sample_Email_BK_Label = MakeControl<TLabel>(this, row, L"CloudService_Sample_Email_BK_Label");
  const int bkLeft = CloudService_Sample_Image->Left() + CloudService_Sample_Image->Width() + 10;
  const int bkTop = CloudService_Sample_Image->Top();
  // Left 0 + 36 + 10 = 46; height 40 - 4 - 4 = 32.
  CloudService_Sample_Email_BK_Label->SetBounds(bkLeft, bkTop, 270, row->Height() - 4 - bkTop);
  CloudService_Sample_Email_BK_Label->SetColor(host_.ThemeColor(11));
  CloudService_Sample_Email_BK_Label->SetCaption(std::wstring());
  TLabel* bk = CloudService_Sample_Email_BK_Label;
  CloudService_Sample_Email_Edit = MakeControl<TEdit>(this, row, L"CloudService_Sample_Email_Edit");
  // Inset 5 pixels inside its background, giving 270 - 10 = 260 wide.
  CloudService_Sample_Email_Edit->SetBounds(bk->Left() + 5, bk->Top() + 5, bk->Width() - 5 - 5, 22);
  CloudService_Sample_Email_Edit->SetColor(host_.ThemeColor(11));
  StyleFont(CloudService_Sample_Email_Edit, 16, clGray, host_.FontCharset());
  CloudService_Sample_Email_Edit->SetReadOnly(true);
  // Only the template shows this placeholder; each account row sets its own e-mail address.
  CloudService_Sample_Email_Edit->SetText(L"E-Mail Address");
  CloudService_Sample_Delete_Image = MakeControl<TImage>(this, row, L"CloudService_Sample_Delete_Image");
  // Left 46 + 270 + 10 = 326, so the 21-pixel image ends at 347, inside the 350-wide row.
  CloudService_Sample_Delete_Image->SetBounds(bk->Left() + bk->Width() + 10, 9, 21, 21);
  CloudService_Sample_Delete_Image->SetStretch(true);
  LoadBinresImage(CloudService_Sample_Delete_Image, SETTINGS_PICTURE_DELETE);
}

void TSettingsForm::BuildButtons() {
  // Inside the 50-pixel strip below the panel.
  const int buttonTop = Settings_Panel->Top() + Settings_Panel->Height() + 8;
  // The two buttons that start hidden are placed on the form level with the separator.
  const int hiddenTop = BackupSettings_Separate_Label->Top() + BackupSettings_Separate_Label->Height() + 3;
  // Shape and Label point at the form's own fields, so the loop fills those fields with the
  // controls it makes.
  struct BUTTON {
    TShape** Shape;
    TLabel** Label;
    const wchar_t* ShapeName;
    const wchar_t* LabelName;
    int Left;
    int Top;
    int FontHeight;
    std::wstring Caption;
    bool Visible;
  };
  // Only the first button is visible at the panel's right; its handler also applies the language.
  // The other two stay hidden, but their click handlers are still wired.
  const BUTTON buttons[] = {
      {&Left_Btn_BK_Shape, &Left_Btn_Label, L"Left_Btn_BK_Shape", L"Left_Btn_Label",
       Settings_Panel->Left() + Settings_Panel->Width() - 100, buttonTop, 16, host_.LangText(20004), true},
      {&Right_Btn_BK_Shape, &Right_Btn_Label, L"Right_Btn_BK_Shape", L"Right_Btn_Label",
       Settings_Panel->Width() / 2 + 20, hiddenTop, 18, host_.LangText(20005), false},
      {&Center_Btn_BK_Shape, &Center_Btn_Lab, L"Center_Btn_BK_Shape", L"Center_Btn_Lab",
       Settings_Panel->Left() + (Settings_Panel->Width() - 100) / 2, hiddenTop, 18, L"OK", false},
  };
  // Each button is a shape with a label on top, both owned by and parented to the form.
  for (const BUTTON& b : buttons) {
    TShape* shape = MakeControl<TShape>(this, this, b.ShapeName);
    TLabel* label = MakeControl<TLabel>(this, this, b.LabelName);
    PlaceShapeButton(shape, label, b.Left, b.Top, host_.ThemeColor(0), b.FontHeight, host_.FontCharset());
    label->SetWordWrap(true);
    label->SetCaption(b.Caption);
    shape->SetVisible(b.Visible);
    label->SetVisible(b.Visible);
    *b.Shape = shape;
    *b.Label = label;
  }
}

// Called at construction and after each toggle, so the picture always matches the flag.
void TSettingsForm::ShowStartupCheck() {
  LoadBinresImage(Startup_Windlows_CheckBox_Image,
                  Startup_Windows_Flag ? SETTINGS_PICTURE_TICKED : SETTINGS_PICTURE_EMPTY);
}

// ---------------------------------------------------------------- creation and handlers

void TSettingsForm::FormCreate(TObject*) {
  // Fills the combo with the languages and selects the host's current LCID.
  FillLanguageCombo(Language_ComboBox, host_.CurrentLcid());
  // Dropbox is the only service offered, at index 0, so the add button's Text() read gets its
  // service word. Rows for Google Drive accounts already in the host list are still shown.
  CloudType_ComboBox->Items().Clear();
  CloudType_ComboBox->Items().Add(kDropboxServiceWord);
  CloudType_ComboBox->SetItemIndex(0);
  // Makes one row per account in the host's list.
  BuildCloudAccountPanels();
}

void TSettingsForm::FormDestroy(TObject*) {
  // A builder still on the stack stops at its next look at the form.
  building_rows_ = false;
  FreeCloudAccountPanels();
}

void TSettingsForm::DragWindow() {
  ReleaseCapture();
  if (HandleAllocated()) SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}

// A mouse press on the bare form or on the title text both hand over to DragWindow.
void TSettingsForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) { DragWindow(); }

void TSettingsForm::Title_LabelMouseDown(TObject*, TMouseButton, TShiftState, int, int) { DragWindow(); }

void TSettingsForm::FormClick(TObject*) {}

void TSettingsForm::Settings_PanelClick(TObject*) {}

void TSettingsForm::CloseDialog(bool confirmed) {
  // Set before closing, so the caller can read it after the modal loop ends.
  Settings_Result = confirmed;
  // A modal dialog ends through its modal result; a modeless one just closes.
  if (IsModal()) {
    SetModalResult(confirmed ? mrOk : mrCancel);
  } else {
    Close();
  }
}

void TSettingsForm::Left_Btn_LabelClick(TObject*) {
  // The chosen table is loaded now; the caller re-applies the texts and saves the choice.
  host_.SetCurrentLcid(GetLcidOfLanguageCombo(Language_ComboBox, &host_.LangTextList()));
  CloseDialog(true);
}

// Confirms like the left button but leaves the language unchanged.
void TSettingsForm::Center_Btn_LabClick(TObject*) { CloseDialog(true); }

// Closes with Settings_Result false; any toggle of the start-up flag is left in the field.
void TSettingsForm::Right_Btn_LabelClick(TObject*) { CloseDialog(false); }

void TSettingsForm::Close_ImageClick(TObject*) { CloseDialog(false); }

void TSettingsForm::Startup_Windlows_CheckBox_ImageClick(TObject*) {
  // Only the field changes; the caller applies it.
  Startup_Windows_Flag = !Startup_Windows_Flag;
  ShowStartupCheck();
}

void TSettingsForm::CloudAccount_Add_Btn_ImageClick(TObject*) {
  // A run started from a timer while the dialog is open: rebuilding the plan
  // table afterwards would pull it from under the running backup.
  if (!host_.IsIdle()) return;
  // A second click while a sign-in or a row build is pumping messages is ignored.
  if (signing_in_ || building_rows_) return;
  // Blocks until the host's probe knows the answer; when unreachable the user sees an alert and
  // nothing is changed.
  if (host_.IsHostUnreachable(GetCloudProbePort(), GetCloudProbeHost().c_str())) {
    host_.ShowAlertMessage(host_.LangText(20271));
    return;
  }
  // Set around the sign-in because it pumps messages; see the guard above.
  signing_in_ = true;
  AddCloudAccount(CloudType_ComboBox->Text());
  signing_in_ = false;
  // Runs after every attempt that got past the probe, including a failed or repeated sign-in.
  host_.ScheduleChanged();
}

// ---------------------------------------------------------------- cloud accounts

void TSettingsForm::AddCloudAccount(const std::wstring& serviceWord) {
  STARTED_CLOUD_DRIVE drive = StartCloudDrive(serviceWord);
  if (!drive || SignInCloudAccount(drive.get()) != 0) return;  // the browser told the user already
  CLOUD_USERACCOUNT_INFO signedIn;
  signedIn.Service = GetCloudServiceWord(drive.get());
  // Each getter is checked before copying, so a missing value leaves that field at its default.
  if (drive->GetAccessToken()) signedIn.Access_Token = drive->GetAccessToken();
  // The short id is the key StoreCloudAccount compares to detect an account already listed.
  signedIn.Account_Id = GetShortCloudAccountId(drive.get());
  if (drive->GetAccountDisplayName()) signedIn.Display_Name = drive->GetAccountDisplayName();
  if (drive->GetAccountEmail()) signedIn.Email = drive->GetAccountEmail();
  // The result is ignored; when the rows are being rebuilt, the signed-in account is simply not
  // stored.
  StoreCloudAccount(signedIn);
}

bool TSettingsForm::StoreCloudAccount(const CLOUD_USERACCOUNT_INFO& signedIn) {
  if (building_rows_) return false;
  CLOUD_ACCOUNT_LIST& accounts = host_.CloudAccounts();
  // Matches on Account_Id alone and skips null entries.
  for (const std::unique_ptr<CLOUD_USERACCOUNT_INFO>& known : accounts) {
    if (known && known->Account_Id == signedIn.Account_Id) {
      // Rewrites the e-mail already stored for that account; the token and names from this sign-in
      // are not copied into the entry.
      WriteAccountEmailFile(*known, known->Email);
      return true;
    }
  }
  // A copy of the sign-in is appended and owned by the host's list.
  accounts.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(signedIn));
  WriteAccountEmailFile(signedIn, signedIn.Email);
  // All rows are remade, so row i again shows account i.
  FreeCloudAccountPanels();
  BuildCloudAccountPanels();
  return true;
}

std::unique_ptr<UI_CLOUD_ACCOUNT_PANEL_LISTITEM> TSettingsForm::MakeAccountRow(int index, int rowsBefore) {
  // The entry may be null; the row then shows the Dropbox picture and an empty address.
  const CLOUD_USERACCOUNT_INFO* account = host_.CloudAccounts()[static_cast<size_t>(index)].get();
  TPanel* sample = CloudService_Sample_Panel;
  auto item = std::make_unique<UI_CLOUD_ACCOUNT_PANEL_LISTITEM>();
  // Used in the panel's name and kept as its hint, tying the panel to its account index.
  const std::wstring number = std::to_wstring(index);

  item->Panel = MakeControl<TPanel>(this, Settings_ScrollBox, (L"CloudAccount_" + number + L"_Panel").c_str());
  // With the list at 20, the template sits at 25. An even rowsBefore gives the left column at 25,
  // an odd one 25 + 350 + 20 = 395. For rowsBefore 3: right column, top 214 + 45 * 1 = 259.
  const int left = rowsBefore % 2 == 0 ? sample->Left() : sample->Left() + sample->Width() + ROW_COLUMN_GAP;
  item->Panel->SetBounds(left, sample->Top() + (sample->Height() + ROW_GAP) * (rowsBefore / 2), sample->Width(),
                         sample->Height());
  item->Panel->SetColor(sample->Color());
  item->Panel->SetCaption(std::wstring());
  item->Panel->SetHint(number);

  // The child controls are unnamed and take their bounds and look from the template's children.
  item->Service_Image = MakeControl<TImage>(this, item->Panel, L"");
  CopyImageLook(CloudService_Sample_Image, item->Service_Image);
  // Only the Google Drive service word picks its picture; every other service shows Dropbox.
  const bool google = account && account->Service == kGoogleDriveServiceWord;
  LoadBinresImage(item->Service_Image, google ? SETTINGS_PICTURE_GOOGLE_DRIVE : SETTINGS_PICTURE_DROPBOX);

  item->Email_BK_Label = MakeControl<TLabel>(this, item->Panel, L"");
  CopyLabelLook(CloudService_Sample_Email_BK_Label, item->Email_BK_Label);

  item->Email_Edit = MakeControl<TEdit>(this, item->Panel, L"");
  CopyControlLook(CloudService_Sample_Email_Edit, item->Email_Edit);
  item->Email_Edit->SetReadOnly(true);
  std::wstring email;
  // The address is read as UTF-8 first, as the e-mail file is written; bytes that are not valid
  // UTF-8 are read in the ANSI code page.
  if (account && !Utf8ToWideChecked(account->Email.data(), account->Email.size(), email)) {
    email = AnsiToWide(account->Email);
  }
  item->Email_Edit->SetText(email);

  item->Delete_Image = MakeControl<TImage>(this, item->Panel, L"");
  CopyImageLook(CloudService_Sample_Delete_Image, item->Delete_Image);
  LoadBinresImage(item->Delete_Image, SETTINGS_PICTURE_DELETE);
  item->Delete_Image->Hide();  // accounts are not removed here
  return item;
}

void TSettingsForm::ArrangeAccountRows() {
  const CLOUD_ACCOUNT_PANEL_LIST& rows = host_.CloudAccountPanels();
  const TPanel* sample = CloudService_Sample_Panel;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] && rows[k]->Panel) {
      // Only the top is reset, to line k / 2. The column was fixed when the row was made.
      rows[k]->Panel->SetTop(sample->Top() + (sample->Height() + ROW_GAP) * static_cast<int>(k / 2));
    }
  }
  // The index of the last line: 0 for none, one or two rows, 1 for three or four.
  const int lines = rows.empty() ? 0 : static_cast<int>((rows.size() - 1) / 2);
  // Three rows: 40 + 45 * 1 + 224 = 309.
  const int needed = sample->Height() + (sample->Height() + ROW_GAP) * lines + LIST_EXTRA_HEIGHT;
  TLabel* list = Cloud_Accounts_List_BK_Label;
  // When the panel is shorter than needed, the list grows to needed - 214 (95 for three rows) and
  // the range becomes needed, so it scrolls. Otherwise the list fills the panel and there is
  // nothing to scroll.
  if (Settings_Panel->Height() < needed) {
    list->SetHeight(needed - LIST_TOP_OFFSET);
    Settings_ScrollBox->VertScrollBar().SetRange(needed);
  } else {
    list->SetHeight(Settings_Panel->Height() - 10 - list->Top());
    Settings_ScrollBox->VertScrollBar().SetRange(Settings_Panel->Height());
  }
}

void TSettingsForm::BuildCloudAccountPanels() {
  if (building_rows_) return;
  building_rows_ = true;
  // Pumping messages below may destroy the form, so the weak reference is checked before touching
  // any member.
  TWeakRef self(this);
  // The loop stops at the smaller of the starting count and the list's current size, so a list
  // changed during pumping is never overrun.
  const size_t count = host_.CloudAccounts().size();
  for (size_t i = 0; i < count && i < host_.CloudAccounts().size(); ++i) {
    // Placement counts the rows already in the host list, so rows left from before would push new
    // ones further down.
    const int rowsBefore = static_cast<int>(host_.CloudAccountPanels().size());
    host_.CloudAccountPanels().push_back(MakeAccountRow(static_cast<int>(i), rowsBefore));
    if (Application) Application->ProcessMessages();
    // The form is gone: return at once and touch neither the flag nor the rows.
    if (!self.Alive()) return;
    // Arranging after each row lets the list and scroll range grow as rows appear; the final call
    // also covers zero accounts.
    ArrangeAccountRows();
  }
  ArrangeAccountRows();
  building_rows_ = false;
}

void TSettingsForm::FreeCloudAccountPanels() {
  // Freeing is refused while the builder is on the stack, because the rows it is adding would
  // vanish under it.
  if (building_rows_) return;
  CLOUD_ACCOUNT_PANEL_LIST& rows = host_.CloudAccountPanels();
  while (!rows.empty()) {
    // The entry is moved out and popped before its controls are freed, so the list never holds a
    // row whose controls were freed.
    const std::unique_ptr<UI_CLOUD_ACCOUNT_PANEL_LISTITEM> item = std::move(rows.back());
    rows.pop_back();
    if (!item) continue;
    // The row's controls are freed one by one, the panel last; the item itself is released when it
    // leaves scope.
    if (item->Service_Image) item->Service_Image->Free();
    if (item->Email_BK_Label) item->Email_BK_Label->Free();
    if (item->Email_Edit) item->Email_Edit->Free();
    if (item->Delete_Image) item->Delete_Image->Free();
    if (item->Panel) item->Panel->Free();
  }
}
