// The main window's frame laid out in code: title bar, schedule button with
// the current-run display, device column template, no-device panel, work
// area, timers and tray icon; page switching by the navigation buttons; the
// re-application of every language text.
#include "mainwindow/Mainwin.h"

#include "classlib/Formlayoututil.h"
#include "mainwindow/Formpictures.h"

namespace {

// With FORM_HEIGHT this is both the window's starting size and its minimum size. For a 1920 by
// 1080 screen, BuildMainWindow places the window at left (1920 - 900) / 2 = 510 and top (1080 -
// 700) / 2 = 190.
const int FORM_WIDTH = 900;
const int FORM_HEIGHT = 700;

// One table row per form timer. MakeComponents uses it to create each timer and store it in its
// field, and BuildMainWindow uses it again to give each timer its interval, so adding a row covers
// both places.
struct TIMER_SETUP {
  // Pointer to the TMainForm field that receives the timer; both loops reach that field through
  // this->*Member.
  TTimer* TMainForm::*Member;
  const wchar_t* Name;
  unsigned Interval;
};

// The frame's timer table, in its order.
const TIMER_SETUP kTimers[] = {
    {&TMainForm::Schedule_Timer, L"Schedule_Timer", 2000},
    {&TMainForm::RealTimeBackup_Timer, L"RealTimeBackup_Timer", 1000},
    {&TMainForm::WinMsg_DeviceArrival_Timer, L"WinMsg_DeviceArrival_Timer", 1000},
    {&TMainForm::Renew_RealTimeMonitor_Timer, L"Renew_RealTimeMonitor_Timer", 1000},
    {&TMainForm::Lan_Heartbeat_Timer, L"Lan_Heartbeat_Timer", 5000},
    {&TMainForm::Lan_Paired_Mobile_UpdateUI_Timer, L"Lan_Paired_Mobile_UpdateUI_Timer", 1000},
    {&TMainForm::Lan_Get_MobileCharging_Timer, L"Lan_Get_MobileCharging_Timer", 1000},
    {&TMainForm::Network_Progress_Timer, L"Network_Progress_Timer", 300},
    {&TMainForm::Lan_Start_Mobile_Backup_Timer, L"Lan_Start_Mobile_Backup_Timer", 1000},
};

}  // namespace

// The components of the form, with their parents; BuildMainWindow lays them out.
void TMainForm::MakeComponents() {
  // Title-bar controls have the form as both owner and parent, so their bounds are in form client
  // coordinates.
  Product_Logo_Image = MakePageControl<TImage>(this, this, L"Product_Logo_Image");
  Version_Lab = MakePageControl<TLabel>(this, this, L"Version_Lab");
  Main_Close_Image = MakePageControl<TImage>(this, this, L"Main_Close_Image");
  Main_Minimize_Image = MakePageControl<TImage>(this, this, L"Main_Minimize_Image");
  Main_Options_Image = MakePageControl<TImage>(this, this, L"Main_Options_Image");
  Main_Help_Image = MakePageControl<TImage>(this, this, L"Main_Help_Image");
  Main_Resize_Image = MakePageControl<TImage>(this, this, L"Main_Resize_Image");

  // The schedule panel's children use sp as parent, so their bounds are relative to the panel:
  // ComputerName_Label at 0,0 is the panel's top-left corner.
  BackupPlans_Schedule_Panel = MakePageControl<TPanel>(this, this, L"BackupPlans_Schedule_Panel");
  TPanel* sp = BackupPlans_Schedule_Panel;
  ComputerName_Label = MakePageControl<TLabel>(this, sp, L"ComputerName_Label");
  Schedule_Info_Image = MakePageControl<TImage>(this, sp, L"Schedule_Info_Image");
  CurrentAction_Name_Label = MakePageControl<TLabel>(this, sp, L"CurrentAction_Name_Label");
  BackingUp_FilePath_Label = MakePageControl<TLabel>(this, sp, L"BackingUp_FilePath_Label");
  BackingUp_Progress_BK_Label = MakePageControl<TLabel>(this, sp, L"BackingUp_Progress_BK_Label");
  BackingUp_Progress_Bar_Label = MakePageControl<TLabel>(this, sp, L"BackingUp_Progress_Bar_Label");
  BackupPlans_Schedule_Btn_Label = MakePageControl<TLabel>(this, sp, L"BackupPlans_Schedule_Btn_Label");

  Devices_ScrollBox = MakePageControl<TScrollBox>(this, this, L"Devices_ScrollBox");
  // Device_00 is the fixed item for device index 0, inside the scroll box. ApplyDeviceTexts maps
  // device index i >= 1 to Device_Panels_List[i - 1].
  Device_00.Panel = MakePageControl<TPanel>(this, Devices_ScrollBox, L"Device_00_Panel");
  TPanel* dp = Device_00.Panel;
  Device_00.BK_Label = MakePageControl<TLabel>(this, dp, L"Device_00_BK_Label");
  Device_00.Info_BK_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Info_BK_Label");
  Device_00.Action1_BK_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Action1_BK_Label");
  Device_00.Action2_BK_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Action2_BK_Label");
  Device_00.Info_Image = MakePageControl<TImage>(this, dp, L"Device_00_Info_Image");
  Device_00.Info_Name_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Info_Name_Label");
  Device_00.Info_Capacity_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Info_Capacity_Label");
  Device_00.Info_PartitionsStr_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Info_PartitionsStr_Label");
  Device_00.Info_Capacity_Progress_BK_Label =
      MakePageControl<TLabel>(this, dp, L"Device_00_Info_Capacity_Progress_BK_Label");
  Device_00.Info_Capacity_Progress_Bar_Label =
      MakePageControl<TLabel>(this, dp, L"Device_00_Info_Capacity_Progress_Bar_Label");
  Device_00.Info_FreeSpace_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Info_FreeSpace_Label");
  Device_00.Action1_Image = MakePageControl<TImage>(this, dp, L"Device_00_Action1_Image");
  Device_00.Action1_Name_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Action1_Name_Label");
  Device_00.Action2_Image = MakePageControl<TImage>(this, dp, L"Device_00_Action2_Image");
  Device_00.Action2_Name_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Action2_Name_Label");
  Device_00.Info_Btn_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Info_Btn_Label");
  Device_00.Action1_Btn_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Action1_Btn_Label");
  Device_00.Action2_Btn_Label = MakePageControl<TLabel>(this, dp, L"Device_00_Action2_Btn_Label");
  // Also a child of the scroll box; BuildAddMobileEntry places it at Device_00's position.
  Device_Add_Mobile_Panel = MakePageControl<TPanel>(this, Devices_ScrollBox, L"Device_Add_Mobile_Panel");
  TPanel* ap = Device_Add_Mobile_Panel;
  Add_Mobile_BK_Label = MakePageControl<TLabel>(this, ap, L"Add_Mobile_BK_Label");
  Add_Mobile_Image = MakePageControl<TImage>(this, ap, L"Add_Mobile_Image");
  Add_Mobile_Label = MakePageControl<TLabel>(this, ap, L"Add_Mobile_Label");
  Add_Mobile_Btn_Label = MakePageControl<TLabel>(this, ap, L"Add_Mobile_Btn_Label");

  Workbench_Panel = MakePageControl<TPanel>(this, this, L"Workbench_Panel");
  NoDevice_Panel = MakePageControl<TPanel>(this, this, L"NoDevice_Panel");
  NoDevice_Image = MakePageControl<TImage>(this, NoDevice_Panel, L"NoDevice_Image");
  NoDevice_Label = MakePageControl<TLabel>(this, NoDevice_Panel, L"NoDevice_Label");

  // Non-visual components get only an owner, no parent.
  SystemIcon_ImageList = MakePageComponent<TImageList>(this, L"SystemIcon_ImageList");
  TrayIcon = MakePageComponent<TTrayIcon>(this, L"TrayIcon");
  TrayIcon_Imglist = MakePageComponent<TImageList>(this, L"TrayIcon_Imglist");
  TrayIcon_PopupMenu = MakePageComponent<TPopupMenu>(this, L"TrayIcon_PopupMenu");
  Tray_Exit_MenuItem = MakePageComponent<TMenuItem>(this, L"Tray_Exit_MenuItem");
  TrayIcon_PopupMenu->Add(Tray_Exit_MenuItem);
  TrayIcon->SetPopupMenu(TrayIcon_PopupMenu);

  // BuildMainWindow reads these fields back through the same table and calls methods on them, so
  // MakeComponents must run before BuildMainWindow.
  for (const TIMER_SETUP& t : kTimers) {
    TTimer* timer = MakePageComponent<TTimer>(this, t.Name);
    timer->SetEnabled(false);  // nothing may tick before the layout is done
    this->*(t.Member) = timer;
  }
}

void TMainForm::BuildMainWindow() {
  // 1. The window.
  SetDoubleBuffered(true);
  // A minimum equal to the starting size lets the window grow but never shrink below the size that
  // the fixed coordinates below assume.
  Constraints.MinWidth = FORM_WIDTH;
  Constraints.MinHeight = FORM_HEIGHT;
  SetColor(Theme_Colors[0]);
  Font().SetName(L"Arial");
  Font().SetCharset(Font_Charset);
  SetPosition(poScreenCenter);
  SetBounds((GetSystemMetrics(SM_CXSCREEN) - FORM_WIDTH) / 2, (GetSystemMetrics(SM_CYSCREEN) - FORM_HEIGHT) / 2,
            FORM_WIDTH, FORM_HEIGHT);
  // Client size, used for the right- and bottom-anchored positions; it is fixed at layout time and
  // is not recomputed here on resize.
  const int width = ClientWidth();
  const int height = ClientHeight();

  // 2. Logo and 3. version.
  PlacePageImage(Product_Logo_Image, 6, 6, 265, 59);
  LoadBinresImage(Product_Logo_Image, FORM_PICTURE_LOGO);
  Product_Logo_Image->BringToFront();
  // Read back from the image rather than restated. For the bounds 6, 6, 265, 59 it is 65, so the
  // version label's top is 65 - 18 + 3 = 50, overlapping the logo's lower edge; BringToFront keeps
  // the label above the logo.
  const int logoBottom = Product_Logo_Image->Top() + Product_Logo_Image->Height();
  PlacePageLabel(Version_Lab, 61, logoBottom - 18 + 3, 140, 18, 14, clWhite, Font_Charset);
  Version_Lab->SetTransparent(true);
  Version_Lab->SetCaption(L"Ver (Pro) : " + FormatVersionText(APPLICATION_VERSION));
  Version_Lab->BringToFront();

  // 4. Title-bar images, right to left, 10 pixels apart.
  TImage* titleImages[] = {Main_Close_Image, Main_Minimize_Image, Main_Options_Image, Main_Help_Image};
  const int titlePictures[] = {FORM_PICTURE_CLOSE, FORM_PICTURE_MINIMIZE, FORM_PICTURE_OPTIONS, FORM_PICTURE_HELP};
  // The close image is anchored 15 pixels from the right edge, and each later image sits 31 + 10 =
  // 41 pixels further left. For a client width of 900 the lefts are 854, 813, 772 and 731.
  int left = width - 31 - 15;
  for (int i = 0; i < 4; ++i) {
    PlacePageImage(titleImages[i], left, 15, 31, 31);
    LoadBinresImage(titleImages[i], titlePictures[i]);
    titleImages[i]->SetCursor(crHandPoint);
    titleImages[i]->BringToFront();
    left -= 31 + 10;
  }
  Main_Help_Image->Show();

  // 5. Schedule button and current-run display.
  TPanel* sp = BackupPlans_Schedule_Panel;
  // The panel sits directly under the logo (top logoBottom) at left 15. Its 260 by 70 size is
  // reused by the device column and the no-device panel.
  PlacePagePanel(sp, 15, logoBottom, 260, 70, Theme_Colors[3]);
  PlacePageLabel(ComputerName_Label, 0, 0, 260, 20, 16, clWhite, Font_Charset);
  ComputerName_Label->SetAlignment(taCenter);
  ComputerName_Label->SetLayout(tlCenter);
  ComputerName_Label->SetColor(Theme_Colors[1]);
  ComputerName_Label->SetWordWrap(true);
  // The buffer is zero-filled and sized for the longest name plus terminator. If GetComputerNameW
  // fails, the caption is left as it was.
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerLength = MAX_COMPUTERNAME_LENGTH + 1;
  if (GetComputerNameW(computer, &computerLength)) ComputerName_Label->SetCaption(computer);
  ComputerName_Label->BringToFront();
  PlacePageImage(Schedule_Info_Image, 5, 24, 33, 41);
  LoadBinresImage(Schedule_Info_Image, FORM_PICTURE_SCHEDULE);
  // With the image at left 5 and width 33, textLeft is 5 + 33 + 10 = 48 and textWidth is 260 - 10
  // - 48 = 202, which keeps a 10-pixel right margin.
  const int textLeft = Schedule_Info_Image->Left() + Schedule_Info_Image->Width() + 10;
  const int textWidth = sp->Width() - 10 - textLeft;
  PlacePageLabel(CurrentAction_Name_Label, textLeft, 20, textWidth, 18, 16, clBlack, Font_Charset);
  PlacePageLabel(BackingUp_FilePath_Label, textLeft, 38, textWidth, 18, 16, clBlack, Font_Charset);
  for (TLabel* l : {CurrentAction_Name_Label, BackingUp_FilePath_Label}) {
    l->SetLayout(tlCenter);
    l->SetAlignment(taLeftJustify);
    l->SetWordWrap(false);
    l->SetTransparent(true);
  }
  CurrentAction_Name_Label->SetCaption(std::wstring());
  BackingUp_FilePath_Label->SetCaption(L"Schedule");
  // The progress bar's top is 38 + 18 + 3 = 59, so the 5-pixel bar ends at 64, inside the 70-pixel
  // panel.
  const int barTop = BackingUp_FilePath_Label->Top() + BackingUp_FilePath_Label->Height() + 3;
  BackingUp_Progress_BK_Label->SetBounds(textLeft, barTop, textWidth, 5);
  BackingUp_Progress_BK_Label->SetColor(clSilver);
  BackingUp_Progress_BK_Label->Hide();
  // The fill label starts at width 0 over the full-width silver background. Both stay hidden here.
  BackingUp_Progress_Bar_Label->SetBounds(textLeft, barTop, 0, 5);
  BackingUp_Progress_Bar_Label->SetColor(Theme_Colors[1]);
  BackingUp_Progress_Bar_Label->Hide();
  // The click area covers the whole 260 by 70 panel, so a click anywhere on it lands on this
  // label.
  PlaceClickArea(BackupPlans_Schedule_Btn_Label, 0, 0, sp->Width(), sp->Height());

  // 6. Corner picture.
  PlacePageImage(Main_Resize_Image, width - 26, height - 26, 26, 26);
  LoadBinresImage(Main_Resize_Image, FORM_PICTURE_RESIZE);
  Main_Resize_Image->BringToFront();

  // 7. Timers: all off, each with its interval.
  for (const TIMER_SETUP& t : kTimers) {
    TTimer* timer = this->*(t.Member);
    timer->SetEnabled(false);
    timer->SetInterval(t.Interval);
  }

  // Tray icon: the first image of its list, the quit item in its menu.
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"TRAYICON", IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  // The icon is loaded at the system small-icon size. If the resource does not load, neither the
  // image list nor the tray icon receives one.
  if (icon) {
    TrayIcon_Imglist->AddIcon(icon);
    TrayIcon->SetIcon(icon);
    DestroyIcon(icon);
  }

  // 9. Device column, no-device panel, work area.
  BuildDeviceColumn();
  BuildNoDevicePanel();
  BuildWorkbench();
}

void TMainForm::BuildDeviceColumn() {
  const TPanel* sp = BackupPlans_Schedule_Panel;
  // The top is 65 + 70 + 5 = 140 for the layout above. The scroll box runs down to 15 pixels above
  // the client bottom.
  const int top = sp->Top() + sp->Height() + 5;
  Devices_ScrollBox->SetBounds(sp->Left(), top, sp->Width(), ClientHeight() - top - 15);
  Devices_ScrollBox->SetColor(clWhite);
  // The horizontal bar is hidden and its range equals the box width, so the content never scrolls
  // sideways.
  Devices_ScrollBox->HorzScrollBar().SetVisible(false);
  Devices_ScrollBox->HorzScrollBar().SetRange(Devices_ScrollBox->Width());
  BuildDeviceTemplate();
  BuildAddMobileEntry();
}

void TMainForm::BuildDeviceTemplate() {
  TPanel* p = Device_00.Panel;
  const int w = Devices_ScrollBox->Width();
  // The template panel is 85 high. BK_Label covers the top 80 pixels and is sent behind the other
  // children, leaving a 5-pixel strip of the panel colour at the bottom.
  PlacePagePanel(p, 0, 0, w, 85, Theme_Colors[0]);
  Device_00.BK_Label->SetBounds(0, 0, w, p->Height() - 5);
  Device_00.BK_Label->SetColor(Theme_Colors[2]);
  Device_00.BK_Label->SendToBack();
  // The rows are 0-79, 81-120 and 122-161, with one-pixel gaps showing the colour behind them.
  // With the panel 85 high, the two action rows lie below its bottom edge.
  Device_00.Info_BK_Label->SetBounds(0, 0, w, 80);
  Device_00.Action1_BK_Label->SetBounds(0, 81, w, 40);
  Device_00.Action2_BK_Label->SetBounds(0, 122, w, 40);
  for (TLabel* l : {Device_00.Info_BK_Label, Device_00.Action1_BK_Label, Device_00.Action2_BK_Label}) {
    l->SetColor(clWhite);
    l->SetCaption(std::wstring());
  }
  // The Action1 row's background is hidden here, and its click area is hidden at the end of this
  // method. ColourNavigation still paints the background, which is harmless while it is hidden.
  Device_00.Action1_BK_Label->Hide();
  PlacePageImage(Device_00.Info_Image, 8, 8, 61, 61);
  LoadBinresImage(Device_00.Info_Image, 22002);
  // The text column starts at 77, which is image left 8 + width 61 + gap 8. It ends 8 pixels from
  // the right edge, so nameWidth is w - 85.
  const int nameWidth = w - 77 - 8;
  PlacePageLabel(Device_00.Info_Name_Label, 77, 3, nameWidth, DEVICE_NAME_LABEL_HEIGHT, 16, clBlack, Font_Charset);
  Device_00.Info_Name_Label->SetLayout(tlCenter);
  Device_00.Info_Name_Label->SetTransparent(true);
  // A long name ends in "..." rather than being cut mid-word.
  Device_00.Info_Name_Label->SetEllipsisPosition(epEndEllipsis);
  PlacePageLabel(Device_00.Info_Capacity_Label, 77, 23, 90, 18, 16, clWhite, Font_Charset);
  Device_00.Info_Capacity_Label->SetAlignment(taCenter);
  Device_00.Info_Capacity_Label->SetLayout(tlCenter);
  Device_00.Info_Capacity_Label->SetColor(clGray);
  // The partitions text starts 8 pixels after the 90-wide capacity badge, at 175. Its width, 77 +
  // nameWidth - 175, makes it end at the same right edge as the name.
  const int lettersLeft = 77 + 90 + 8;
  PlacePageLabel(Device_00.Info_PartitionsStr_Label, lettersLeft, 23, 77 + nameWidth - lettersLeft, 18, 16, clBlack,
                 Font_Charset);
  Device_00.Info_PartitionsStr_Label->SetTransparent(true);
  Device_00.Info_Capacity_Progress_BK_Label->SetBounds(77, 49, nameWidth, 5);
  Device_00.Info_Capacity_Progress_BK_Label->SetColor(clSilver);
  // The capacity fill starts at width 0 on the silver background, as the schedule progress bar
  // does.
  Device_00.Info_Capacity_Progress_Bar_Label->SetBounds(77, 49, 0, 5);
  Device_00.Info_Capacity_Progress_Bar_Label->SetColor(Theme_Colors[0]);
  PlacePageLabel(Device_00.Info_FreeSpace_Label, 77, 54, nameWidth, 18, 16, Theme_Colors[0], Font_Charset);
  Device_00.Info_FreeSpace_Label->SetWordWrap(true);
  Device_00.Info_FreeSpace_Label->SetTransparent(true);
  PlacePageImage(Device_00.Action1_Image, 8, 86, 31, 31);
  LoadBinresImage(Device_00.Action1_Image, 22004);
  PlacePageImage(Device_00.Action2_Image, 5, 127, 31, 31);
  LoadBinresImage(Device_00.Action2_Image, 22005);
  PlacePageLabel(Device_00.Action1_Name_Label, 47, 81, w - 47 - 8, 40, 20, clBlack, Font_Charset);
  PlacePageLabel(Device_00.Action2_Name_Label, 47, 122, w - 47 - 8, 40, 20, clBlack, Font_Charset);
  for (TLabel* l : {Device_00.Action1_Name_Label, Device_00.Action2_Name_Label}) {
    l->SetWordWrap(true);
    l->SetLayout(tlCenter);
    l->SetTransparent(true);
  }
  // The three click areas repeat the three background rows exactly, so clicking a row selects the
  // background that ColourNavigation paints for it.
  PlaceClickArea(Device_00.Info_Btn_Label, 0, 0, w, 80);
  PlaceClickArea(Device_00.Action1_Btn_Label, 0, 81, w, 40);
  PlaceClickArea(Device_00.Action2_Btn_Label, 0, 122, w, 40);
  Device_00.Action1_Btn_Label->Hide();
}

void TMainForm::BuildAddMobileEntry() {
  TPanel* p = Device_Add_Mobile_Panel;
  const int w = Devices_ScrollBox->Width();
  // Placed at Device_00's position (0,0 in the scroll box), so the two panels overlap until
  // something moves one of them. This panel is 87 high, not 85.
  PlacePagePanel(p, Device_00.Panel->Left(), Device_00.Panel->Top(), w, 87, Theme_Colors[0]);
  p->Show();
  Add_Mobile_BK_Label->SetBounds(0, 0, w, 80);
  Add_Mobile_BK_Label->SetColor(clWhite);
  Add_Mobile_BK_Label->SendToBack();
  PlacePageImage(Add_Mobile_Image, 8, 8, 61, 61);
  LoadBinresImage(Add_Mobile_Image, 23001);
  PlacePageLabel(Add_Mobile_Label, 77, 0, w - 77, 80, 24, clBlack, Font_Charset);
  Add_Mobile_Label->SetWordWrap(true);
  Add_Mobile_Label->SetLayout(tlCenter);
  Add_Mobile_Label->SetTransparent(true);
  PlaceClickArea(Add_Mobile_Btn_Label, 0, 0, w, 80);
}

void TMainForm::BuildNoDevicePanel() {
  TPanel* p = NoDevice_Panel;
  const TPanel* sp = BackupPlans_Schedule_Panel;
  // The panel spans from the schedule panel's top-left corner to 15 pixels from the right and
  // bottom edges. For a 900 by 700 client area it is 870 by 620, which covers the schedule button,
  // the device column and the work area.
  PlacePagePanel(p, sp->Left(), sp->Top(), ClientWidth() - sp->Left() - 15, ClientHeight() - sp->Top() - 15, clWhite);
  // The image is centred across the panel, with its top at a quarter of the height. For 870 by 620
  // that gives left (870 - 280) / 2 = 295 and top 155. The label then gets left 174, width 870 -
  // 174 - 174 = 522 and top 155 + 201 + 20 = 376.
  PlacePageImage(NoDevice_Image, (p->Width() - 280) / 2, p->Height() / 4, 280, 201);
  LoadBinresImage(NoDevice_Image, FORM_PICTURE_NO_DEVICE);
  const int labelLeft = p->Width() / 5;
  PlacePageLabel(NoDevice_Label, labelLeft, NoDevice_Image->Top() + NoDevice_Image->Height() + 20,
                 p->Width() - labelLeft - p->Width() / 5, 90, 28, clBlack, Font_Charset);
  NoDevice_Label->SetAlignment(taCenter);
  NoDevice_Label->SetLayout(tlCenter);
  NoDevice_Label->SetWordWrap(true);
  NoDevice_Label->SetTransparent(true);
  // Above the schedule button, the device column and the work area.
  p->BringToFront();
}

// The six work pages in a fixed order. Any entry may be null, and both callers skip null entries.
std::vector<TPanel*> TMainForm::WorkPages() const {
  return {Schedule_Events_Panel, Action_DiskInfo_Panel,    Action_BackupPlans_Panel,
          Action_Restore_Panel,  Action_MobilePhone_Panel, Action_AddMobile_Panel};
}

// ---------------------------------------------------------------- navigation

// Colours every navigation button: the selected one (null: none) in the
// selection colour, all others white; the schedule panel by the flag.
void TMainForm::ColourNavigation(TLabel* selected, bool schedulePanelSelected) {
  BackupPlans_Schedule_Panel->SetColor(schedulePanelSelected ? Theme_Colors[3] : clWhite);
  // Pointer equality picks the selected background; a null label is skipped. Passing nullptr for
  // selected turns every button white.
  auto paint = [&](TLabel* l) {
    if (l) l->SetColor(l == selected ? Theme_Colors[3] : clWhite);
  };
  paint(Device_00.Info_BK_Label);
  paint(Device_00.Action1_BK_Label);
  paint(Device_00.Action2_BK_Label);
  // Run-time device items get the same treatment; null items are skipped.
  for (const std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>& item : Device_Panels_List) {
    if (!item) continue;
    paint(item->Info_BK_Label);
    paint(item->Action1_BK_Label);
    paint(item->Action2_BK_Label);
  }
  paint(Add_Mobile_BK_Label);
}

// Passing a page that is not in WorkPages, or nullptr, hides every page.
void TMainForm::ShowOnlyPage(TPanel* page) {
  for (TPanel* p : WorkPages()) {
    if (p) p->SetVisible(p == page);
  }
}

void TMainForm::Product_Logo_ImageClick(TObject*) {}
void TMainForm::Device_00_Info_Expand_ImageClick(TObject*) {}

void TMainForm::BackupPlans_Schedule_Btn_LabelClick(TObject*) {
  // Each navigation handler does nothing unless Run.Idle_Flag is set: no colours, selection or
  // pages change.
  if (!Run.Idle_Flag) return;
  ColourNavigation(nullptr, true);
  ShowOnlyPage(Schedule_Events_Panel);
}

// which: 0 Info, 1 Action1 (plans), 2 Action2 (restore); the device index is
// valid (0 <= index < size) when given.
void TMainForm::ShowDevicePage(int deviceIndex, int which) {
  // Rejects an out-of-range index and a null list entry. For example, the -1 from
  // DeviceIndexOfClickArea makes known false.
  const bool known = deviceIndex >= 0 && deviceIndex < static_cast<int>(External_Storage_List.size()) &&
                     External_Storage_List[deviceIndex];
  // The info view hides the other four pages first. For an unknown device it returns with the
  // disk-info and phone pages left as they were. Otherwise Kind picks which of those two pages is
  // shown and filled.
  if (which == 0) {
    for (TPanel* p : {Schedule_Events_Panel, Action_BackupPlans_Panel, Action_Restore_Panel, Action_AddMobile_Panel}) {
      if (p) p->Hide();
    }
    if (!known) return;
    if (External_Storage_List[deviceIndex]->Kind == STORAGE_ITEM_PHONE) {
      if (Action_MobilePhone_Panel) Action_MobilePhone_Panel->Show();
      if (Action_DiskInfo_Panel) Action_DiskInfo_Panel->Hide();
      if (Phone_Page) Phone_Page->FillPhoneStatus(deviceIndex);
    } else {
      if (Action_DiskInfo_Panel) Action_DiskInfo_Panel->Show();
      if (Action_MobilePhone_Panel) Action_MobilePhone_Panel->Hide();
      DiskInfo_Page->FillDiskInfoPage(deviceIndex);
    }
    return;
  }
  // The plans and restore pages are shown for any index. Their content is refreshed only when the
  // index names a drive, so for a phone or unknown device they keep whatever they held before.
  const bool drive = known && External_Storage_List[deviceIndex]->Kind == STORAGE_ITEM_DRIVE;
  if (which == 1) {
    if (drive) RebuildPlanList(deviceIndex);
    ShowOnlyPage(Action_BackupPlans_Panel);
  } else {
    if (drive) Restore_Page->FillRestoreVersions(deviceIndex);
    ShowOnlyPage(Action_Restore_Panel);
    Restore_Page->SendEndKeyToRestorePath();
  }
}

void TMainForm::Device_00_Info_Btn_LabelClick(TObject*) {
  if (!Run.Idle_Flag) return;
  ColourNavigation(Device_00.Info_BK_Label, false);
  // The template item is always device index 0. The selection is stored before ShowDevicePage
  // fills the page for it.
  Plan_Runner.Selected_Device_Index = 0;
  ShowDevicePage(0, 0);
}

void TMainForm::Device_00_Action1_Btn_LabelClick(TObject*) {
  if (!Run.Idle_Flag) return;
  ColourNavigation(Device_00.Action1_BK_Label, false);
  Plan_Runner.Selected_Device_Index = 0;
  ShowDevicePage(0, 1);
}

void TMainForm::Device_00_Action2_Btn_LabelClick(TObject*) {
  if (!Run.Idle_Flag) return;
  ColourNavigation(Device_00.Action2_BK_Label, false);
  Plan_Runner.Selected_Device_Index = 0;
  ShowDevicePage(0, 2);
}

namespace {

// The device index a run-time item carries in its panel's hint, or -1.
int DeviceIndexOfClickArea(TObject* sender) {
  // Returns -1 for a sender that is not a control or has no parent. Otherwise the parent panel's
  // Hint text is handed to ParseIndexText.
  TControl* label = dynamic_cast<TControl*>(sender);
  if (!label || !label->Parent()) return -1;
  return ParseIndexText(label->Parent()->Hint());
}

}  // namespace

void TMainForm::DeviceItem_Info_Btn_LabelClick(TObject* Sender) {
  if (!Run.Idle_Flag) return;
  TControl* label = dynamic_cast<TControl*>(Sender);
  TLabel* selected = nullptr;
  // Finds the run-time item whose panel is the clicked label's parent. With no match, selected
  // stays null and ColourNavigation paints every button white.
  for (const std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>& item : Device_Panels_List) {
    if (item && label && item->Panel && item->Panel == label->Parent()) selected = item->Info_BK_Label;
  }
  ColourNavigation(selected, false);
  int index = DeviceIndexOfClickArea(Sender);
  // A negative index keeps the previous Selected_Device_Index, but ShowDevicePage is still called
  // with it.
  if (index >= 0) Plan_Runner.Selected_Device_Index = index;
  ShowDevicePage(index, 0);
}

void TMainForm::DeviceItem_Action1_Btn_LabelClick(TObject* Sender) {
  if (!Run.Idle_Flag) return;
  TControl* label = dynamic_cast<TControl*>(Sender);
  TLabel* selected = nullptr;
  for (const std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>& item : Device_Panels_List) {
    if (item && label && item->Panel && item->Panel == label->Parent()) selected = item->Action1_BK_Label;
  }
  ColourNavigation(selected, false);
  int index = DeviceIndexOfClickArea(Sender);
  // Same rule as the Info handler: a negative index leaves the selection unchanged.
  if (index >= 0) Plan_Runner.Selected_Device_Index = index;
  ShowDevicePage(index, 1);
}

void TMainForm::DeviceItem_Action2_Btn_LabelClick(TObject* Sender) {
  if (!Run.Idle_Flag) return;
  TControl* label = dynamic_cast<TControl*>(Sender);
  TLabel* selected = nullptr;
  for (const std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>& item : Device_Panels_List) {
    if (item && label && item->Panel && item->Panel == label->Parent()) selected = item->Action2_BK_Label;
  }
  ColourNavigation(selected, false);
  int index = DeviceIndexOfClickArea(Sender);
  // Same rule again for the Action2 (restore) row.
  if (index >= 0) Plan_Runner.Selected_Device_Index = index;
  ShowDevicePage(index, 2);
}

// ---------------------------------------------------------------- language texts

uint64_t TMainForm::DeviceFreeBytes(const EXTERNAL_STORAGE_INFO_LISTITEM& item) const {
  // Sums the free bytes of each drive letter. The count is capped at EXTERNAL_MAX_LETTERS so the
  // loop stays inside FreeBytes. A device with no letters yields 0.
  uint64_t free = 0;
  const uint32_t count = item.LetterCount < static_cast<uint32_t>(EXTERNAL_MAX_LETTERS)
                             ? item.LetterCount
                             : static_cast<uint32_t>(EXTERNAL_MAX_LETTERS);
  for (uint32_t i = 0; i < count; ++i) free += item.FreeBytes[i];
  return free;
}

std::wstring TMainForm::DeviceFreeSpaceText(const EXTERNAL_STORAGE_INFO_LISTITEM& item) const {
  // Size text, a space, then the language text for the free-space suffix.
  return FormatSizeText(DeviceFreeBytes(item)) + L" " + LangText(20367);
}

void TMainForm::ApplyDeviceTexts() {
  // Only items that exist: the column may hold fewer items than the list.
  for (size_t i = 0; i < External_Storage_List.size(); ++i) {
    const EXTERNAL_STORAGE_INFO_LISTITEM* device = External_Storage_List[i];
    if (!device) continue;
    TLabel* action1 = nullptr;
    TLabel* action2 = nullptr;
    TLabel* freeSpace = nullptr;
    // Index 0 uses the template item and index i uses Device_Panels_List[i - 1]; for example,
    // device 3 reads list item 2. Since i >= 1 in the else branch, i - 1 cannot wrap.
    if (i == 0) {
      action1 = Device_00.Action1_Name_Label;
      action2 = Device_00.Action2_Name_Label;
      freeSpace = Device_00.Info_FreeSpace_Label;
    } else if (i - 1 < Device_Panels_List.size() && Device_Panels_List[i - 1]) {
      action1 = Device_Panels_List[i - 1]->Action1_Name_Label;
      action2 = Device_Panels_List[i - 1]->Action2_Name_Label;
      freeSpace = Device_Panels_List[i - 1]->Info_FreeSpace_Label;
    } else {
      continue;
    }
    if (action1) action1->SetCaption(LangText(20311));
    if (action2) action2->SetCaption(LangText(20312));
    // The free-space caption is rebuilt from the device's current byte counts, not only
    // translated.
    if (freeSpace) freeSpace->SetCaption(DeviceFreeSpaceText(*device));
  }
  // Set whether or not any device exists.
  Add_Mobile_Label->SetCaption(LangText(20421));
}

void TMainForm::ApplyPageTexts() {
  struct TEXT_OF {
    TLabel* Label;
    std::wstring Text;
  };
  const TEXT_OF texts[] = {};
  for (const TEXT_OF& t : texts) {
    if (t.Label) t.Label->SetCaption(t.Text);
  }
  // Each page object re-applies its own texts; null entries from PageObjects are skipped.
  for (clMainWinPage* page : PageObjects()) {
    if (page) page->ApplyTexts();
  }
}

void TMainForm::ApplyLanguageTexts() {
  // 1. Tray and panel.
  Tray_Exit_MenuItem->SetCaption(FormatLangTextWithString(LangText(20007), kProductTitleText));
  // Replaces the "Schedule" placeholder that BuildMainWindow sets, so calling BuildMainWindow
  // after this would bring the placeholder back.
  BackingUp_FilePath_Label->SetCaption(LangText(20084));
  // 2. Devices, 3. no-device text, 4. pages.
  ApplyDeviceTexts();
  // Set again on every language change, as are the captions ApplyPageTexts passes on to the page
  // objects.
  NoDevice_Label->SetCaption(LangText(20446));
  ApplyPageTexts();
}
