// The restore page: a drive's letters, the computer folders of its backup
// store and a file list that walks one computer's "BackupData" folder. An item
// is restored to where it came from through a queued restore request (this
// computer's own folder only) or dragged out into any shell folder. Also the
// window's side of the restore runs: the restore timer, the progress labels
// and the run of a queued request.
#include "mainwindow/Clrestorepage.h"

#include "mainwindow/Mainwin.h"

#include <algorithm>

#include "classlib/Formlayoututil.h"
#include "classlib/Resstream.h"
#include "engine/Folderwalkutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Realtimequeueutil.h"
#include "engine/Runprogressutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Errortextutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Restorelistutil.h"

namespace {

const int RESTORE_TITLE_PICTURE = 22005;  // the device column's restore picture
const int DRIVE_ROW_PICTURE = 22002;      // the external drive

void StyleBrowseList(TListView* list, BYTE charset) {
  list->SetColor(clWhite);
  list->Font().SetHeight(18);
  list->Font().SetCharset(charset);
  list->SetRowSelect(true);
  list->SetShowColumnHeaders(false);
}

}  // namespace

// ---------------------------------------------------------------- restore runner

clMainFormRestoreRunner::clMainFormRestoreRunner(TMainForm* form, clRestorePage* page)
    : clRestoreRunner(form->Engine_Host), form_(form), page_(page) {}

void clMainFormRestoreRunner::EnableRestoreTimer(bool enable) {
  if (page_->Restore_Timer) page_->Restore_Timer->SetEnabled(enable);
}

void clMainFormRestoreRunner::ShowRestoreProgress(bool show) {
  for (TLabel* l :
       {page_->Restore_Progress_BK_Label, page_->Restore_Progress_Bar_Label, page_->Restore_PercentValue_Label}) {
    if (l) l->SetVisible(show);
  }
}

void clMainFormRestoreRunner::EnableRunControls(bool enable) { form_->EnableRunControls(enable); }

void clMainFormRestoreRunner::QueueFullRealTimePass() {
  if (form_->Run.RealTime_Enabled)
    form_->QueueRealTimeChange(REALTIME_EVENT_FOLDER_CHANGED, GetDesktopFolder(), std::wstring());
}

// ---------------------------------------------------------------- page layout

clRestorePage::clRestorePage(TMainForm* form, TPanel* panel) : clMainWinPage(form, panel), Restore_Runner(form, this) {}

void clRestorePage::Build() {
  TraceBack_CheckBox_ImageList = MakePageComponent<TImageList>(form_, L"TraceBack_CheckBox_ImageList");
  TraceBack_FileIcon_ImageList = MakePageComponent<TImageList>(form_, L"TraceBack_FileIcon_ImageList");
  Restore_Timer = MakePageComponent<TTimer>(form_, L"Restore_Timer");
  Restore_Timer->SetInterval(1000);
  Restore_Timer->SetEnabled(false);
  Restore_Timer->OnTimer = [this](TObject* s) { Restore_TimerTimer(s); };
  TPanel* page = panel_;
  page->SetBounds(0, 0, form_->Workbench_Panel->ClientWidth(), form_->Workbench_Panel->ClientHeight());
  page->SetColor(clWhite);
  page->SetParentColor(false);
  page->SetDoubleBuffered(true);
  page->SetCaption(std::wstring());
  BuildRestoreHeader();
  BuildRestoreTimestampPanel();
  BuildRestoreBrowser();
  TraceBack_CheckBox_ImageList->SetSize(16, 16);
  page->Hide();
}

void clRestorePage::BuildRestoreHeader() {
  const int width = form_->Action_BackupPlans_Panel ? form_->Action_BackupPlans_Panel->Width() : panel_->Width();
  Restore_SelectPC_Panel = MakePageControl<TPanel>(form_, panel_, L"Restore_SelectPC_Panel");
  TPanel* p = Restore_SelectPC_Panel;
  PlacePagePanel(p, 0, 0, width, 75, form_->Theme_Colors[3]);

  Restore_Title_Image = MakePageControl<TImage>(form_, p, L"Restore_Title_Image");
  PlacePageImage(Restore_Title_Image, 8, 9, 31, 31);
  LoadBinresImage(Restore_Title_Image, RESTORE_TITLE_PICTURE);

  Restore_Title_Label = MakePageControl<TLabel>(form_, p, L"Restore_Title_Label");
  const int titleLeft = Restore_Title_Image->Left() + Restore_Title_Image->Width() + 8;
  PlacePageLabel(Restore_Title_Label, titleLeft, Restore_Title_Image->Top(), width - titleLeft - 8,
                 Restore_Title_Image->Height(), 20, clBlack, form_->Font_Charset);
  Restore_Title_Label->SetLayout(tlCenter);
  Restore_Title_Label->SetAlignment(taLeftJustify);
  Restore_Title_Label->SetWordWrap(true);
  Restore_Title_Label->SetTransparent(true);
  Restore_Title_Label->SetCaption(form_->LangText(20312));

  Restore_Btn_BK_Shape = MakePageControl<TShape>(form_, p, L"Restore_Btn_BK_Shape");
  Restore_Btn_Label = MakePageControl<TLabel>(form_, p, L"Restore_Btn_Label");
  PlaceShapeButton(Restore_Btn_BK_Shape, Restore_Btn_Label, width - 8 - 100, Restore_Title_Image->Top(),
                   form_->Theme_Colors[0], 16, form_->Font_Charset);
  Restore_Btn_Label->SetWordWrap(true);
  Restore_Btn_Label->SetCaption(form_->LangText(20027));
  Restore_Btn_Label->BringToFront();
  Restore_Btn_Label->OnClick = [this](TObject* s) { Restore_Btn_LabelClick(s); };

  TraceBack_Computer_ComboBox = MakePageControl<TComboBox>(form_, p, L"TraceBack_Computer_ComboBox");
  TComboBox* combo = TraceBack_Computer_ComboBox;
  combo->SetBounds(0, p->Height() - 22 - 3, width, 22);
  combo->SetColor(clWhite);
  combo->Font().SetHeight(18);
  combo->Font().SetCharset(form_->Font_Charset);
  combo->SetItemHeight(18);
  combo->OnChange = [this](TObject* s) { TraceBack_Computer_ComboBoxChange(s); };
}

void clRestorePage::BuildRestoreTimestampPanel() {
  const int width = Restore_SelectPC_Panel->Width();
  Timestamp_Panel = MakePageControl<TPanel>(form_, panel_, L"Timestamp_Panel");
  PlacePagePanel(Timestamp_Panel, 0, 75, width, 40, form_->Theme_Colors[9]);
  Timestamp_Panel->Hide();
  Restore_Progress_BK_Label = MakePageControl<TLabel>(form_, Timestamp_Panel, L"Restore_Progress_BK_Label");
  Restore_Progress_BK_Label->SetBounds(10, 30, width - 10 - 10, 5);
  Restore_Progress_BK_Label->SetColor(clSilver);  // the device capacity bar's background
  Restore_Progress_BK_Label->SetCaption(std::wstring());
  Restore_Progress_Bar_Label = MakePageControl<TLabel>(form_, Timestamp_Panel, L"Restore_Progress_Bar_Label");
  Restore_Progress_Bar_Label->SetBounds(10, 30, 0, 5);
  Restore_Progress_Bar_Label->SetColor(form_->Theme_Colors[8]);
  Restore_Progress_Bar_Label->SetCaption(std::wstring());
  Restore_Progress_Bar_Label->BringToFront();
  Restore_PercentValue_Label = MakePageControl<TLabel>(form_, Timestamp_Panel, L"Restore_PercentValue_Label");
  PlacePageLabel(Restore_PercentValue_Label, 10, 0, Restore_Progress_BK_Label->Width(), 30, 22, form_->Theme_Colors[8],
                 form_->Font_Charset);
  Restore_PercentValue_Label->SetAlignment(taCenter);
  Restore_PercentValue_Label->SetLayout(tlCenter);
  Restore_PercentValue_Label->SetWordWrap(false);
  Restore_PercentValue_Label->SetTransparent(true);
  Restore_PercentValue_Label->SetCaption(L"100 %");
}

void clRestorePage::BuildRestoreBrowser() {
  const int top = Timestamp_Panel->Top();
  Restore_Panel = MakePageControl<TPanel>(form_, panel_, L"Restore_Panel");
  PlacePagePanel(Restore_Panel, 0, top, Timestamp_Panel->Width(), panel_->Height() - top, clWhite);
  TPanel* p = Restore_Panel;
  const int width = p->Width();
  const int height = p->Height();

  // Grey behind the two lists: a one-pixel frame and divider.
  TraceBack_Backedup_BK_Label = MakePageControl<TLabel>(form_, p, L"TraceBack_Backedup_BK_Label");
  TraceBack_Backedup_BK_Label->SetBounds(0, 0, width, height);
  TraceBack_Backedup_BK_Label->SetColor(form_->Theme_Colors[2]);
  TraceBack_Backedup_BK_Label->SetTransparent(false);
  TraceBack_Backedup_BK_Label->SetCaption(std::wstring());
  TraceBack_Backedup_BK_Label->SendToBack();

  TraceBack_Backedup_FilePath_BK_Label = MakePageControl<TLabel>(form_, p, L"TraceBack_Backedup_FilePath_BK_Label");
  TraceBack_Backedup_FilePath_BK_Label->SetBounds(1, 1, width - 2, 32);
  TraceBack_Backedup_FilePath_BK_Label->SetColor(clWhite);
  TraceBack_Backedup_FilePath_BK_Label->SetCaption(std::wstring());
  TraceBack_Backedup_FilePath_BK_Label->Hide();
  TraceBack_Backedup_FilePath_Edit = MakePageControl<TEdit>(form_, p, L"TraceBack_Backedup_FilePath_Edit");
  const TLabel* pathBack = TraceBack_Backedup_FilePath_BK_Label;
  TraceBack_Backedup_FilePath_Edit->SetBounds(7, 7, pathBack->Left() + pathBack->Width() - 1 - 7, 22);
  TraceBack_Backedup_FilePath_Edit->SetColor(clWhite);
  TraceBack_Backedup_FilePath_Edit->Font().SetHeight(18);
  TraceBack_Backedup_FilePath_Edit->Font().SetCharset(form_->Font_Charset);
  TraceBack_Backedup_FilePath_Edit->SetReadOnly(true);
  TraceBack_Backedup_FilePath_Edit->Hide();

  TraceBack_FileIcon_ImageList->SetSize(16, 16);
  TPngImage drive;
  if (LoadBinresPng(drive, DRIVE_ROW_PICTURE) == 0) TraceBack_FileIcon_ImageList->Add(drive);

  TraceBack_Backedup_Src_DriveLetter_ListView =
      MakePageControl<TListView>(form_, p, L"TraceBack_Backedup_Src_DriveLetter_ListView");
  TListView* drives = TraceBack_Backedup_Src_DriveLetter_ListView;
  drives->SetBounds(1, 0, 256, height - 1);
  StyleBrowseList(drives, form_->Font_Charset);
  drives->AddColumn(L"DriveLetter", drives->Width());
  drives->SetSmallImages(TraceBack_FileIcon_ImageList);
  drives->OnClick = [this](TObject* s) { TraceBack_Backedup_Src_DriveLetter_ListViewClick(s); };

  TraceBack_Backedup_Src_Files_ListView =
      MakePageControl<TListView>(form_, p, L"TraceBack_Backedup_Src_Files_ListView");
  TListView* files = TraceBack_Backedup_Src_Files_ListView;
  const int filesLeft = drives->Left() + drives->Width() + 1;
  files->SetBounds(filesLeft, 0, width - filesLeft - 1, drives->Height());
  StyleBrowseList(files, form_->Font_Charset);
  files->AddColumn(L"FileName", files->Width() - 24);
  files->AddColumn(L"FilePath", 0);
  files->SetSmallImages(form_->SystemIcon_ImageList);
  files->OnDblClick = [this](TObject* s) { TraceBack_Backedup_Src_Files_ListViewDblClick(s); };
  files->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    TraceBack_Backedup_Src_Files_ListViewMouseDown(s, b, sh, x, y);
  };
  files->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    TraceBack_Backedup_Src_Files_ListViewMouseUp(s, b, sh, x, y);
  };
  files->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
    TraceBack_Backedup_Src_Files_ListViewMouseMove(s, sh, x, y);
  };
}

// ---------------------------------------------------------------- showing a drive

void clRestorePage::FillRestoreVersions(int deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(form_->External_Storage_List.size())) return;
  const EXTERNAL_STORAGE_INFO_LISTITEM* item = form_->External_Storage_List[static_cast<size_t>(deviceIndex)];
  if (item) FillRestoreVersions(*item);
}

void clRestorePage::FillRestoreVersions(const EXTERNAL_STORAGE_INFO_LISTITEM& item) {
  TListView* drives = TraceBack_Backedup_Src_DriveLetter_ListView;
  TraceBack_Computer_ComboBox->Items().Clear();
  drives->ClearItems();
  const uint32_t count = UsedLetterCount(item);
  for (uint32_t i = 0; i < count; ++i) {
    if (item.DriveTypes[i] != DRIVE_FIXED && item.DriveTypes[i] != DRIVE_REMOVABLE) continue;
    const wchar_t letter = static_cast<wchar_t>(item.Letters[i]);
    if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z'))) continue;
    TListItem* row = drives->AddItem(std::wstring(1, letter) + L":\\");
    row->SetImageIndex(0);
  }
  if (drives->ItemCount() == 0) return;
  drives->SetItemIndex(0);
  ShowRestoreDriveRoot(drives->Item(0)->Caption());
}

void clRestorePage::ShowRestoreDriveRoot(const std::wstring& root) {
  TComboBox* combo = TraceBack_Computer_ComboBox;
  FillComputerFolderList(combo, GetStoreFolder(root, false));
  const bool own = combo->Text() == GetComputerFolderName();
  Restore_Btn_BK_Shape->SetVisible(own);
  Restore_Btn_Label->SetVisible(own);
  if (combo->Text().empty()) return;
  const std::wstring b = GetOtherComputerBackupDataFolder(root, combo->Text(), false);
  TraceBack_Backedup_FilePath_Edit->SetText(b);
  SendEndKeyToRestorePath();
  ShowBackupFolder(TraceBack_Backedup_FilePath_Edit->Text(), b, false);
}

// A crafted store can name more entries than a page can show: the list stops
// there and the person is told, instead of the page filling without end.
void clRestorePage::ShowBackupFolder(const std::wstring& folder, const std::wstring& root, bool withUnchanged) {
  TListView* files = TraceBack_Backedup_Src_Files_ListView;
  bool whole = FillBackupFileList(files, folder, root);
  if (whole && withUnchanged) whole = OpenVersionSubfolder(files, folder, root);
  if (!whole) form_->ShowAlertMessage(form_->LangText(20454));
}

// ---------------------------------------------------------------- handlers

void clRestorePage::TraceBack_Backedup_Src_DriveLetter_ListViewClick(TObject*) {
  const TListItem* row = TraceBack_Backedup_Src_DriveLetter_ListView->Selected();
  if (!row) return;
  ShowRestoreDriveRoot(row->Caption());
}

void clRestorePage::TraceBack_Computer_ComboBoxChange(TObject*) {
  const TListItem* drive = TraceBack_Backedup_Src_DriveLetter_ListView->Selected();
  if (!drive) return;
  const std::wstring computer = TraceBack_Computer_ComboBox->Text();
  const bool own = computer == GetComputerFolderName();
  Restore_Btn_BK_Shape->SetVisible(own);
  Restore_Btn_Label->SetVisible(own);
  const std::wstring b = GetOtherComputerBackupDataFolder(drive->Caption(), computer, false);
  TraceBack_Backedup_FilePath_Edit->SetText(b);
  SendEndKeyToRestorePath();
  ShowBackupFolder(TraceBack_Backedup_FilePath_Edit->Text(), b, false);
}

void clRestorePage::TraceBack_Backedup_Src_Files_ListViewDblClick(TObject*) {
  TListView* files = TraceBack_Backedup_Src_Files_ListView;
  const TListItem* row = files->Selected();
  if (!row) return;
  TEdit* edit = TraceBack_Backedup_FilePath_Edit;
  const std::wstring current = edit->Text();
  if (current.size() < 3) return;
  const std::wstring b =
      GetOtherComputerBackupDataFolder(current.substr(0, 3), TraceBack_Computer_ComboBox->Text(), false);
  if (b.empty()) return;
  if (row->Caption() == L"..") {
    // Never above the root: ".." is not listed there, and a stale row must
    // not lead out of it either.
    if (current == b) return;
    edit->SetText(GetParentFolder(current));
  } else {
    const std::wstring folder = AddTrailingBackslash(current) + BackupFileRowName(row);
    // A link in the store (a row listed before it was planted) is never entered.
    if (!IsExistingFolder(folder) || PassesThroughLink(b, folder)) return;
    edit->SetText(folder);
  }
  SendEndKeyToRestorePath();
  ShowBackupFolder(edit->Text(), b, true);
}

void clRestorePage::Restore_Btn_LabelClick(TObject*) {
  if (!form_->Run.Idle_Flag) return;
  const TListItem* row = TraceBack_Backedup_Src_Files_ListView->Selected();
  if (!row || row->Caption() == L"..") {
    form_->ShowAlertMessage(form_->LangText(20107));
    return;
  }
  const std::wstring item = row->SubItems(0);  // the list may change while the box is up
  if (form_->AskYesNo(form_->LangText(20451)) != 1) return;
  Restore_Runner.Restore_Source_Path = item;
  const DWORD written = AppendRestoreRequest(GetRestoreQueuePath(true), item, GetComputerId());
  if (written != 0) {
    // Nothing was queued: say so rather than report success.
    form_->ShowAlertMessage(GetSystemErrorText(written));
    return;
  }
  {
    // A run that started while the question was up keeps the gate.
    const clRunLease hold = form_->Run_Gate.HoldRuns();
    form_->ShowInfoMessage(true, form_->LangText(20452));
  }
  form_->RebuildScheduleTable();
  form_->RebuildScheduleList();
  form_->BackupPlans_Schedule_Btn_LabelClick(nullptr);
}

void clRestorePage::TraceBack_Backedup_Src_Files_ListViewMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  DragOut_Start.DragOut_Mouse_Down = 1;
}

void clRestorePage::TraceBack_Backedup_Src_Files_ListViewMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  DragOut_Start.DragOut_Mouse_Down = 0;
}

void clRestorePage::TraceBack_Backedup_Src_Files_ListViewMouseMove(TObject*, TShiftState, int, int) {
  if (!DragOut_Start.DragOut_Mouse_Down) return;
  if (!form_->Run.Idle_Flag) {
    // A restore or backup is running: its item path must not change under it.
    DragOut_Start.DragOut_Mouse_Down = 0;
    return;
  }
  const TListItem* row = TraceBack_Backedup_Src_Files_ListView->Selected();
  StartDragOutFromList(DragOut_Start, Restore_Runner, row != nullptr, row ? row->Caption() : std::wstring(),
                       row ? row->SubItems(0) : std::wstring());
}

// ---------------------------------------------------------------- restore runs

void clRestorePage::Restore_TimerTimer(TObject*) { RestoreTimerStep(); }

void clRestorePage::StartRestoreTimer() { Restore_Runner.StartRestoreTimer(); }

void clRestorePage::RestoreTimerStep() {
  // The restore itself waits for a running plan to end (or for a session
  // end to be called off) instead of being turned away.
  if (!form_->Run_Gate.IsFree() && Restore_Runner.Drop_Grace_Ticks == 0 && Restore_Runner.Restore_Timer_Ticks >= 2)
    return;
  Restore_Runner.RestoreTimerStep();
}

// The whole run of a queued restore request: the run panel as for a plan,
// a kind 1 restore from the request's own item path, then only this
// request's record is removed (requests queued behind it still run).
void clRestorePage::RunRestoreRequest(int index, BACKUP_PLAN* entry) {
  if (!entry || !form_->Run_Gate.IsFree()) return;
  // The table may be rebuilt while the restore pumps messages: work on a copy.
  const BACKUP_PLAN request = *entry;
  entry->Running = 1;
  // A request turned away by another run stays queued; one whose record
  // cannot be removed stays too, and the clean-up's error says why.
  form_->Plan_Runner.RunBracketed(index, request, [this](const BACKUP_PLAN& running) {
    return Restore_Runner.RunRestoreRequestItem(running.SourcePath) != ERROR_BUSY;
  });
  form_->Schedule_Page->ArrangeScheduleItems();
}

bool clRestorePage::IsDragOutActive() const { return Restore_Runner.Drag_Out_Active != 0; }

void clRestorePage::OnDragOutDropSeen(const std::wstring& targetFolder, const std::wstring& droppedPath) {
  Restore_Runner.DropSeen(targetFolder, droppedPath);
}

// ---------------------------------------------------------------- texts and the frame's calls

void clRestorePage::ApplyTexts() {
  if (Restore_Title_Label) Restore_Title_Label->SetCaption(form_->LangText(20312));
  if (Restore_Btn_Label) Restore_Btn_Label->SetCaption(form_->LangText(20027));
}

void clRestorePage::SendEndKeyToRestorePath() {
  if (!TraceBack_Backedup_FilePath_Edit || !TraceBack_Backedup_FilePath_Edit->HandleAllocated()) return;
  HWND edit = TraceBack_Backedup_FilePath_Edit->Handle();
  SendMessageW(edit, WM_KEYDOWN, VK_END, 0);
  SendMessageW(edit, WM_KEYUP, VK_END, 0);
}

void clRestorePage::ShowRunProgress(ULONGLONG done, ULONGLONG total) {
  if (Restore_Progress_BK_Label && Restore_Progress_Bar_Label) {
    Restore_Progress_Bar_Label->SetWidth(ScaleProgressWidth(Restore_Progress_BK_Label->Width(), done, total));
  }
  if (Restore_PercentValue_Label)
    Restore_PercentValue_Label->SetCaption(std::to_wstring(ProgressPercent(done, total)) + L" %");
}
