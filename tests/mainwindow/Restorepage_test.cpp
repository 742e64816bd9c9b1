// The restore page on real backups: snapshot runs of the engine from drive S
// into the store on drive T, then the page lists T's versions, walks into
// them and back, marks an unfinished version, restores a selected item by a
// drag-out into a folder and by a queued request to where it came from (both
// compared byte for byte with the source as it was), and refuses a restore
// that does not fit. A capture of the page is saved to look at.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "engine/Filecopyutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Planrunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Runhistoryutil.h"
#include "engine/Snapshotrunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Restorelistutil.h"
#include "mainwindow/Msgwin.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Vclprobe.h"
#include "tests/support/Formtestutil.h"

using namespace enginetest;

namespace {

TEST_TREE SubTree(const TEST_TREE& tree, const std::wstring& prefix) {
  TEST_TREE out;
  for (const auto& f : tree)
    if (f.first.compare(0, prefix.size(), prefix) == 0) out[f.first.substr(prefix.size())] = f.second;
  return out;
}

// Answers the message boxes that come up, in order: 'Y' yes, 'N' no, 'O' OK;
// keeps their texts.
class BoxAnswers {
 public:
  explicit BoxAnswers(const std::string& answers) : answers_(answers), timer_(new TTimer(nullptr)) {
    timer_->SetInterval(30);
    timer_->OnTimer = [this](TObject*) {
      TMsgForm* box = GetActiveMsgForm();
      // A new box may reuse the freed one's memory, never its window.
      if (!box || box->Handle() == last_) return;
      last_ = box->Handle();
      Texts.push_back(box->Msg_Lab->Caption());
      const char a = Texts.size() <= answers_.size() ? answers_[Texts.size() - 1] : 'O';
      if (a == 'Y') {
        box->Left_Btn_Label->Click();
      } else if (a == 'N') {
        box->Right_Btn_Label->Click();
      } else {
        box->Center_Btn_Lab->Click();
      }
    };
    timer_->SetEnabled(true);
  }
  std::vector<std::wstring> Texts;

 private:
  std::string answers_;
  std::unique_ptr<TTimer> timer_;
  HWND last_ = nullptr;
};

class RestorePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    form_ = new TMainForm(Application);
    ASSERT_TRUE(source_.Ok() && target_.Ok()) << "no drive letters";
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ole_ = true;
    ASSERT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1033), 0u);
    form_->ApplyLanguageTexts();
    S = source_.Root();
    T = target_.Root();
    B = GetBackupDataFolder(T, true);
    ASSERT_FALSE(B.empty());
    host_.Data_Folder = GetDataFolder(true);
  }

  void TearDown() override {
    FreeMainFormForTest(form_);
    Application->ResetForTests();
    if (ole_) OleUninitialize();
  }

  std::wstring V(int day) const { return B + L"\\" + FormatTimestampFolderName(Day(day)); }
  std::wstring Name(int day) const { return FormatTimestampFolderName(Day(day)); }
  std::wstring Item(int day, const std::wstring& rel) const {
    return V(day) + L"\\" + std::wstring(1, S[0]) + L"\\" + rel;
  }

  // The three versions of the shared history and a fourth version whose run
  // never finished (no "Record.ini").
  void MakeHistory() {
    MakeRestoreHistory(host_, S, T, &at1_, &at2_);
    SnapshotDocs(host_, S, T, Day(4));
    ASSERT_TRUE(DeleteFileW(GetRecordPath(V(4)).c_str()));
  }

  // The target drive as the device column's first item, behind a CD-ROM
  // letter that the page leaves out.
  void ShowTargetDrive() {
    auto* item = new EXTERNAL_STORAGE_INFO_LISTITEM();
    item->Kind = STORAGE_ITEM_DRIVE;
    item->LetterCount = 2;
    item->Letters[0] = 'Z';
    item->DriveTypes[0] = DRIVE_CDROM;
    item->Letters[1] = static_cast<uint8_t>(T[0]);
    item->DriveTypes[1] = DRIVE_FIXED;
    item->LettersText = L"Z:," + T.substr(0, 2);
    form_->External_Storage_List.push_back(item);
    form_->RebuildDevicePanels();
    form_->Device_00.Action2_Btn_Label->Click();
  }

  // The history shown on the page, opened at version 3's folder docs; the
  // folder to drop into, on the source drive.
  std::wstring ShowDocsOfVersion3() {
    MakeHistory();
    ShowTargetDrive();
    const std::wstring drop = S + L"dropped";
    CreateFolderChain(drop);
    Open(Name(3));
    Open(std::wstring(1, S[0]));
    Open(L"docs");
    return drop;
  }

  TListView* Files() const { return form_->Restore_Page->TraceBack_Backedup_Src_Files_ListView; }
  std::vector<std::wstring> Captions() const {
    std::vector<std::wstring> c;
    for (int i = 0; i < Files()->ItemCount(); ++i) c.push_back(Files()->Item(i)->Caption());
    return c;
  }
  int RowOf(const std::wstring& caption) const {
    for (int i = 0; i < Files()->ItemCount(); ++i)
      if (Files()->Item(i)->Caption() == caption) return i;
    return -1;
  }
  // Double-click on the row with this caption.
  void Open(const std::wstring& caption) {
    const int row = RowOf(caption);
    ASSERT_GE(row, 0) << Narrow(caption);
    Files()->SetItemIndex(row);
    Files()->DblClick();
  }
  std::wstring Shown() const { return form_->Restore_Page->TraceBack_Backedup_FilePath_Edit->Text(); }

  // A drag-out of the selected row as the list's mouse events start it; the
  // shell's part (copying the placeholder into the drop folder and reporting
  // it) is played by the test's drag.
  void DragSelectedInto(const std::wstring& drop, bool asMessage = false) {
    form_->Restore_Page->DragOut_Start.Drag = [this, drop](const std::wstring& placeholder) {
      EXPECT_TRUE(IsExistingFolder(placeholder));
      const std::wstring copy = drop + L"\\" + GetLastPathComponent(placeholder);
      EXPECT_TRUE(CreateDirectoryW(copy.c_str(), nullptr));
      form_->Restore_Page->OnDragOutDropSeen(drop, copy);
      return DRAGDROP_S_DROP;
    };
    Files()->OnMouseDown(Files(), mbLeft, 0, 10, 10);
    if (asMessage) {
      MouseMessageAt(Files(), WM_MOUSEMOVE, 30, 30, MK_LBUTTON);
    } else {
      Files()->OnMouseMove(Files(), 0, 30, 30);
    }
    EXPECT_EQ(form_->Restore_Page->DragOut_Start.DragOut_Mouse_Down, 0);
  }
  // Restore_Timer's ticks until it stops (the restore runs at the third).
  int TickUntilStopped() {
    int ticks = 0;
    while (form_->Restore_Page->Restore_Timer->Enabled() && ticks < 10) {
      form_->Restore_Page->Restore_Timer->OnTimer(form_->Restore_Page->Restore_Timer);
      ++ticks;
    }
    return ticks;
  }

  AppDataRedirect appData_;
  RestoreTestDrive source_, target_;
  clHeadlessEngineHost host_;
  TMainForm* form_ = nullptr;
  bool ole_ = false;
  std::wstring S, T, B;
  TEST_TREE at1_, at2_;
};

TEST_F(RestorePage, ListsVersionsNewestFirstAndWalksIntoThemAndBack) {
  MakeHistory();
  ShowTargetDrive();
  TMainForm& f = *form_;
  EXPECT_TRUE(f.Action_Restore_Panel->Visible());
  ASSERT_EQ(f.Restore_Page->TraceBack_Backedup_Src_DriveLetter_ListView->ItemCount(), 1);
  EXPECT_EQ(f.Restore_Page->TraceBack_Backedup_Src_DriveLetter_ListView->Item(0)->Caption(), T);
  EXPECT_EQ(f.Restore_Page->TraceBack_Backedup_Src_DriveLetter_ListView->Item(0)->ImageIndex(), 0);
  EXPECT_EQ(f.Restore_Page->TraceBack_Backedup_Src_DriveLetter_ListView->ItemIndex(), 0);
  ASSERT_EQ(f.Restore_Page->TraceBack_Computer_ComboBox->Items().Count(), 1);
  EXPECT_EQ(f.Restore_Page->TraceBack_Computer_ComboBox->Text(), GetComputerFolderName());
  EXPECT_TRUE(f.Restore_Page->Restore_Btn_Label->Visible());
  EXPECT_TRUE(f.Restore_Page->Restore_Btn_BK_Shape->Visible());
  EXPECT_EQ(Shown(), B);

  // Newest first; the unfinished version is marked.
  const std::vector<std::wstring> root = {Name(4) + kIncompleteVersionMark, Name(3), Name(2), Name(1)};
  EXPECT_EQ(Captions(), root);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Files()->Item(i)->SubItems(0), V(4 - i));

  // Into version 3, which holds no file of its own: the unchanged files are
  // listed from their older copies.
  Open(Name(3));
  EXPECT_EQ(Shown(), V(3));
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"..", std::wstring(1, S[0])}));
  EXPECT_EQ(Files()->Item(0)->SubItems(0), L"");
  Open(std::wstring(1, S[0]));
  Open(L"docs");
  EXPECT_EQ(Shown(), Item(3, L"docs"));
  ASSERT_GE(RowOf(L"a.txt"), 0);
  ASSERT_GE(RowOf(L"b.bin"), 0);
  ASSERT_GE(RowOf(L"sub"), 0);
  ASSERT_GE(RowOf(L"new"), 0);
  EXPECT_EQ(RowOf(L"Record.ini"), -1);
  EXPECT_EQ(Files()->Item(RowOf(L"a.txt"))->SubItems(0), Item(1, L"docs\\a.txt"));
  EXPECT_EQ(Files()->Item(RowOf(L"b.bin"))->SubItems(0), Item(2, L"docs\\b.bin"));
  EXPECT_EQ(Files()->Item(RowOf(L"sub"))->SubItems(0), Item(3, L"docs\\sub"));

  // A file does not open.
  Open(L"b.bin");
  EXPECT_EQ(Shown(), Item(3, L"docs"));
  // Back up to the root, where ".." is not listed.
  Open(L"..");
  EXPECT_EQ(Shown(), V(3) + L"\\" + std::wstring(1, S[0]));
  Open(L"..");
  EXPECT_EQ(Shown(), V(3));
  Open(L"..");
  EXPECT_EQ(Shown(), B);
  EXPECT_EQ(Captions(), root);

  // A double-click as the window receives it.
  RECT r = {};
  r.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(Files()->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(RowOf(Name(2))),
                           reinterpret_cast<LPARAM>(&r)));
  Files()->SetItemIndex(RowOf(Name(2)));
  MouseMessageAt(Files(), WM_LBUTTONDBLCLK, r.left + 40, (r.top + r.bottom) / 2, MK_LBUTTON);
  MouseMessageAt(Files(), WM_LBUTTONUP, r.left + 40, (r.top + r.bottom) / 2);
  EXPECT_EQ(Shown(), V(2));
  Open(L"..");

  // The marked version opens like any other.
  Open(Name(4) + kIncompleteVersionMark);
  EXPECT_EQ(Shown(), V(4));
  EXPECT_EQ(RowOf(L".."), 0);
}

// A version's list may name far more unchanged files than a page can show:
// the page stops at its limit and says so, once.
TEST_F(RestorePage, AListNamingMoreFilesThanAPageShowsStopsWithAMessage) {
  MakeHistory();
  const std::wstring repeat = GetRepeatListPath(V(3));
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadTextLines(repeat, lines), 0u);
  const std::wstring file = L"docs\\a.txt";
  std::wstring model;
  for (const std::wstring& l : lines)
    if (l.find(file) != std::wstring::npos) model = l;
  ASSERT_FALSE(model.empty());
  const size_t at = model.find(file) + 5;
  for (int i = 0; i < 12000; ++i) {
    std::wstring l = model;
    l.replace(at, 5, L"many" + std::to_wstring(i) + L".txt");
    lines.push_back(l);
  }
  ASSERT_EQ(SaveTextLines(repeat, lines, TEXT_ENCODING::Utf8), 0u);
  ShowTargetDrive();
  TMainForm& f = *form_;
  BoxAnswers boxes("O");
  Open(Name(3));
  Open(std::wstring(1, S[0]));
  EXPECT_TRUE(boxes.Texts.empty());
  Open(L"docs");
  EXPECT_EQ(Shown(), Item(3, L"docs"));
  EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{f.LangText(20454)}));
  EXPECT_GE(Files()->ItemCount(), static_cast<int>(kMaxBrowseRows));
  EXPECT_LE(Files()->ItemCount(), static_cast<int>(kMaxBrowseRows) + 10);
  // Back out of it: a folder that fits says nothing.
  Open(L"..");
  EXPECT_EQ(boxes.Texts.size(), 1u);
}

TEST_F(RestorePage, OtherComputersAndDrivesWithoutAStore) {
  MakeHistory();
  const std::wstring other = GetOtherComputerBackupDataFolder(T, L"OTHER-PC", true);
  CreateFolderChain(other + L"\\20230101_080000\\C\\x");
  ShowTargetDrive();
  TMainForm& f = *form_;
  TComboBox* combo = f.Restore_Page->TraceBack_Computer_ComboBox;
  ASSERT_EQ(combo->Items().Count(), 2);
  EXPECT_EQ(combo->Text(), GetComputerFolderName());

  // Another computer's folder: browsable, but no restore to the original place.
  combo->SetItemIndex(combo->Items().IndexOf(L"OTHER-PC"));
  combo->Change();
  EXPECT_FALSE(f.Restore_Page->Restore_Btn_Label->Visible());
  EXPECT_FALSE(f.Restore_Page->Restore_Btn_BK_Shape->Visible());
  EXPECT_EQ(Shown(), other);
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"20230101_080000" + std::wstring(kIncompleteVersionMark)}));
  combo->SetItemIndex(combo->Items().IndexOf(GetComputerFolderName()));
  combo->Change();
  EXPECT_TRUE(f.Restore_Page->Restore_Btn_Label->Visible());
  EXPECT_EQ(Shown(), B);

  // A drive of CD-ROM letters only: nothing on the page changes.
  auto* cd = new EXTERNAL_STORAGE_INFO_LISTITEM();
  cd->Kind = STORAGE_ITEM_DRIVE;
  cd->LetterCount = 1;
  cd->Letters[0] = 'Z';
  cd->DriveTypes[0] = DRIVE_CDROM;
  f.Restore_Page->FillRestoreVersions(*cd);
  delete cd;
  EXPECT_EQ(f.Restore_Page->TraceBack_Backedup_Src_DriveLetter_ListView->ItemCount(), 0);
  EXPECT_EQ(combo->Items().Count(), 0);
  EXPECT_EQ(Shown(), B);
  EXPECT_EQ(Files()->ItemCount(), 4);

  // A drive whose store has no folder of this computer: nothing selected,
  // no restore button, the list keeps what it showed.
  RestoreTestDrive bare;
  ASSERT_TRUE(bare.Ok());
  CreateFolderChain(GetOtherComputerBackupDataFolder(bare.Root(), L"SOMEONE", true));
  EXTERNAL_STORAGE_INFO_LISTITEM item;
  item.Kind = STORAGE_ITEM_DRIVE;
  item.LetterCount = 1;
  item.Letters[0] = static_cast<uint8_t>(bare.Letter());
  item.DriveTypes[0] = DRIVE_REMOVABLE;
  f.Restore_Page->FillRestoreVersions(item);
  EXPECT_EQ(f.Restore_Page->TraceBack_Backedup_Src_DriveLetter_ListView->ItemCount(), 1);
  EXPECT_EQ(combo->Items().Count(), 1);
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_FALSE(f.Restore_Page->Restore_Btn_Label->Visible());
  EXPECT_EQ(Shown(), B);
  EXPECT_EQ(Files()->ItemCount(), 4);
}

TEST_F(RestorePage, DragOutOfAFolderAndAnUnchangedFileRestoresTheirBytes) {
  TMainForm& f = *form_;
  const std::wstring drop = ShowDocsOfVersion3();

  // No row, then "..": nothing is dragged.
  int drags = 0;
  f.Restore_Page->DragOut_Start.Drag = [&](const std::wstring&) {
    ++drags;
    return DRAGDROP_S_CANCEL;
  };
  Files()->SetItemIndex(-1);
  Files()->OnMouseDown(Files(), mbLeft, 0, 10, 10);
  Files()->OnMouseMove(Files(), 0, 30, 30);
  Files()->SetItemIndex(RowOf(L".."));
  Files()->OnMouseDown(Files(), mbLeft, 0, 10, 10);
  Files()->OnMouseMove(Files(), 0, 30, 30);
  EXPECT_EQ(drags, 0);
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Drag_Out_Active, 0);

  // The folder "sub" of version 3 (d.txt was deleted before version 2).
  Files()->SetItemIndex(RowOf(L"sub"));
  DragSelectedInto(drop);
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Restore_Source_Path, Item(3, L"docs\\sub"));
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Drag_Out_Active, 0);
  EXPECT_TRUE(f.Restore_Page->Restore_Timer->Enabled());
  EXPECT_EQ(TickUntilStopped(), 3);
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Last_Result, 0u);
  const TEST_TREE sub = SubTree(at2_, L"sub\\");
  ASSERT_FALSE(sub.empty());
  EXPECT_TRUE(TreeOf(drop + L"\\sub") == sub);
  EXPECT_FALSE(PathExists(drop + L"\\" + GetLastPathComponent(GetRestoreTempFolder(false))));
  EXPECT_EQ(f.Run.Idle_Flag, 1);
  EXPECT_TRUE(f.BackupPlans_Schedule_Btn_Label->Enabled());  // the controls are free again

  // b.bin as version 3 shows it: the copy in version 2. The move comes as a
  // window message this time.
  Files()->SetItemIndex(RowOf(L"b.bin"));
  DragSelectedInto(drop, true);
  // A plan run holds the restore back instead of turning it away.
  f.Run.Idle_Flag = 0;
  for (int i = 0; i < 5; ++i) f.Restore_Page->Restore_Timer->OnTimer(f.Restore_Page->Restore_Timer);
  EXPECT_TRUE(f.Restore_Page->Restore_Timer->Enabled());
  EXPECT_FALSE(PathExists(drop + L"\\b.bin"));
  f.Run.Idle_Flag = 1;
  EXPECT_EQ(TickUntilStopped(), 1);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(drop + L"\\b.bin", got));
  EXPECT_TRUE(got == at2_[L"b.bin"]);
  EXPECT_EQ(ListTestFolder(drop).size(), 2u);  // sub and b.bin, no placeholder left
}

// A file dragged out just as Windows asks to end the session is restored
// neither then nor lost: the restore waits, and runs once the session goes
// on after all.
TEST_F(RestorePage, ADragOutWaitsWhileTheSessionEndsAndRunsIfItGoesOn) {
  TMainForm& f = *form_;
  const std::wstring drop = ShowDocsOfVersion3();
  Files()->SetItemIndex(RowOf(L"b.bin"));
  DragSelectedInto(drop);
  EXPECT_EQ(SendMessageW(f.Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  for (int i = 0; i < 5; ++i) f.Restore_Page->Restore_Timer->OnTimer(f.Restore_Page->Restore_Timer);
  EXPECT_TRUE(f.Restore_Page->Restore_Timer->Enabled());
  EXPECT_FALSE(PathExists(drop + L"\\b.bin"));

  SendMessageW(f.Handle(), WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(TickUntilStopped(), 1);
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Last_Result, 0u);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(drop + L"\\b.bin", got));
  EXPECT_TRUE(got == at2_[L"b.bin"]);
}

TEST_F(RestorePage, DragOutThatDoesNotFitIsRefusedAndWritesNothing) {
  MakeHistory();
  // The size before packing that version 1 records for a.txt is more than
  // any drive holds.
  const std::wstring sizes = GetOriginalSizePath(V(1));
  ASSERT_EQ(SaveTextLines(sizes, {Item(1, L"docs\\a.txt") + L"   900000000000000000"}, TEXT_ENCODING::Utf8), 0u);
  ShowTargetDrive();
  TMainForm& f = *form_;
  const std::wstring drop = S + L"dropped";
  CreateFolderChain(drop);
  Open(Name(1));
  Files()->SetItemIndex(RowOf(std::wstring(1, S[0])));
  DragSelectedInto(drop);
  BoxAnswers boxes("O");
  EXPECT_EQ(TickUntilStopped(), 3);
  EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{f.LangText(20201)}));
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Last_Result, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_TRUE(ListTestFolder(drop).empty());  // nothing restored, the placeholder gone
  EXPECT_EQ(f.Run.Idle_Flag, 1);
}

TEST_F(RestorePage, RestoreButtonQueuesRequestsThatRunBackToTheSource) {
  MakeHistory();
  ShowTargetDrive();
  TMainForm& f = *form_;
  const std::wstring queue = GetRestoreQueuePath(false);
  Open(Name(1));
  Open(std::wstring(1, S[0]));

  {  // Nothing selected, then "..": text 20107 and no request.
    BoxAnswers boxes("OO");
    Files()->SetItemIndex(-1);
    f.Restore_Page->Restore_Btn_Label->Click();
    Files()->SetItemIndex(RowOf(L".."));
    f.Restore_Page->Restore_Btn_Label->Click();
    EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{f.LangText(20107), f.LangText(20107)}));
    EXPECT_FALSE(PathExists(queue));
  }
  {  // "No" queues nothing.
    BoxAnswers boxes("N");
    Files()->SetItemIndex(RowOf(L"docs"));
    f.Restore_Page->Restore_Btn_Label->Click();
    EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{f.LangText(20451)}));
    EXPECT_FALSE(PathExists(queue));
    EXPECT_TRUE(f.Action_Restore_Panel->Visible());
  }
  {  // "Yes": queued, confirmed, and the schedule page comes up.
    BoxAnswers boxes("YO");
    f.Restore_Page->Restore_Btn_Label->Click();
    EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{f.LangText(20451), f.LangText(20452)}));
    EXPECT_TRUE(f.Schedule_Events_Panel->Visible());
    EXPECT_FALSE(f.Action_Restore_Panel->Visible());
  }
  // A second request for the version 2 b.bin, queued behind the first.
  f.Device_00.Action2_Btn_Label->Click();
  Open(Name(2));
  Open(std::wstring(1, S[0]));
  Open(L"docs");
  Files()->SetItemIndex(RowOf(L"b.bin"));
  {
    BoxAnswers boxes("YO");
    f.Restore_Page->Restore_Btn_Label->Click();
  }
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadTextLines(queue, lines, TEXT_ENCODING::Ansi), 0u);
  const std::vector<std::wstring> expected = {
      L"00000000000000001", Item(1, L"docs"),        L"", GetComputerId(), L"- - - - -",
      L"00000000000000001", Item(2, L"docs\\b.bin"), L"", GetComputerId(), L"- - - - -"};
  EXPECT_EQ(lines, expected);

  // The schedule walk finds both; the first runs and leaves the second.
  BACKUP_PLAN* first = nullptr;
  int index = -1;
  for (size_t i = 0; i < f.Schedule_Table.Scheduled_Plans_List.size(); ++i) {
    BACKUP_PLAN* e = f.Schedule_Table.Scheduled_Plans_List[i];
    if (e && e->Source == PLAN_SOURCE_RESTORE && !first) {
      first = e;
      index = static_cast<int>(i);
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->SourcePath, Item(1, L"docs"));
  ASSERT_TRUE(DeletePathTree(nullptr, S + L"docs"));
  f.Restore_Page->RunRestoreRequest(index, first);
  EXPECT_EQ(f.Restore_Page->Restore_Runner.Last_Result, 0u);
  EXPECT_TRUE(TreeOf(S + L"docs") == at1_);
  EXPECT_TRUE(f.Run.Run_Failed_StringList.empty());
  EXPECT_EQ(f.Run.Idle_Flag, 1);
  ASSERT_EQ(LoadTextLines(queue, lines, TEXT_ENCODING::Ansi), 0u);
  EXPECT_EQ(lines, std::vector<std::wstring>(expected.begin() + 5, expected.end()));

  // The scheduler's tick runs the one left: b.bin as it was at version 2.
  f.Schedule_Timer->OnTimer(f.Schedule_Timer);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(S + L"docs\\b.bin", got));
  EXPECT_TRUE(got == at2_[L"b.bin"]);
  EXPECT_FALSE(PathExists(queue));
  for (const BACKUP_PLAN* e : f.Schedule_Table.Scheduled_Plans_List) EXPECT_NE(e->Source, PLAN_SOURCE_RESTORE);
  EXPECT_EQ(f.Run.Idle_Flag, 1);
}

// Single files named beyond the ANSI code page (Japanese, Cyrillic, an emoji
// that no code page holds) and one within it, each queued from the restore
// button and run by the scheduler's tick: each comes back byte for byte while
// its neighbour keeps its newer copy, and the queue is gone after each.
TEST_F(RestorePage, RestoreButtonQueuesAndRestoresSingleFilesOfAnyName) {
  const struct {
    const char* Label;
    std::wstring Name;
  } kFiles[] = {
      {"Japanese", L"\u65E5\u672C\u8A9E\u30D5\u30A1\u30A4\u30EB.txt"},
      {"Cyrillic", L"\u041F\u0440\u0438\u0432\u0435\u0442.txt"},
      {"emoji", L"photo \U0001F4F7.txt"},
      {"Latin accents", L"Gr\u00FC\u00DFe \u00FCn\u00EFc\u00F6d\u00E9.txt"},
  };
  for (size_t n = 0; n < std::size(kFiles); ++n)
    WriteSourceFile(S, L"docs\\" + kFiles[n].Name, NoiseBytes(1000 + n, static_cast<unsigned>(n + 1)));
  WriteSourceFile(S, L"docs\\neighbour.txt", TextBytes(50));
  SnapshotDocs(host_, S, T, Day(1));
  const TEST_TREE backedUp = TreeOf(S + L"docs");
  for (const auto& file : kFiles) WriteSourceFile(S, L"docs\\" + file.Name, Bytes{'d', 'a', 'm', 'a', 'g', 'e', 'd'});
  const Bytes newer = NoiseBytes(77, 42);
  WriteSourceFile(S, L"docs\\neighbour.txt", newer);
  ShowTargetDrive();
  TMainForm& f = *form_;
  const std::wstring queue = GetRestoreQueuePath(false);
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.Label);
    const std::wstring& name = file.Name;
    f.Device_00.Action2_Btn_Label->Click();
    Open(Name(1));
    Open(std::wstring(1, S[0]));
    Open(L"docs");
    const int row = RowOf(name);
    ASSERT_GE(row, 0);
    Files()->SetItemIndex(row);
    {
      BoxAnswers boxes("YO");
      f.Restore_Page->Restore_Btn_Label->Click();
      EXPECT_EQ(boxes.Texts, (std::vector<std::wstring>{f.LangText(20451), f.LangText(20452)}));
    }
    std::vector<PLAN_RECORD> queued;
    ASSERT_EQ(ReadRestoreQueueRecords(queue, &queued), 0u);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].SourceLine, Item(1, L"docs\\" + name));
    EXPECT_EQ(queued[0].PlanId, GetComputerId());

    f.Schedule_Timer->OnTimer(f.Schedule_Timer);
    EXPECT_EQ(f.Restore_Page->Restore_Runner.Last_Result, 0u);
    EXPECT_TRUE(f.Run.Run_Failed_StringList.empty());
    Bytes got;
    ASSERT_TRUE(ReadTestFile(S + L"docs\\" + name, got));
    EXPECT_TRUE(got == backedUp.at(name));
    EXPECT_FALSE(PathExists(queue));
    EXPECT_EQ(f.Run.Idle_Flag, 1);
  }
  Bytes neighbour;
  ASSERT_TRUE(ReadTestFile(S + L"docs\\neighbour.txt", neighbour));
  EXPECT_TRUE(neighbour == newer);
}

// Every box of this page and the window's run failure alert, with a run
// that tries to begin while each box is up: a box that holds runs back lets
// none in and gives the gate back; a run that got in (the question of the
// restore button holds nothing) keeps the gate after the handler's later box;
// a run that held the gate before the box keeps it.
TEST_F(RestorePage, ARunThatBeginsWhileABoxIsUpKeepsTheGate) {
  WriteSourceFile(S, L"docs\\a.txt", TextBytes(100));
  SnapshotDocs(host_, S, T, Day(1));
  ShowTargetDrive();
  TMainForm& f = *form_;
  Open(Name(1));
  Open(std::wstring(1, S[0]));
  const std::wstring queue = GetRestoreQueuePath(false);
  const struct {
    const char* Name;
    bool RestoreButton;  // else the window's run failure alert
    bool RunBefore;      // a run holds the gate before the box comes up
    size_t BeginAtBox;   // the box during which a run tries to begin
    bool BeginsThere;    // and gets in
    size_t Boxes;
  } kCases[] = {
      {"restore button, run begins during its question", true, false, 0, true, 2},
      {"restore button, run tries during its confirmation", true, false, 1, false, 2},
      {"failure alert, run tries while it is up", false, false, 0, false, 1},
      {"failure alert shown during a run", false, true, 0, false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    DeleteFileW(queue.c_str());
    Files()->SetItemIndex(RowOf(L"docs"));
    clRunLease before;
    if (c.RunBefore) before = f.Run_Gate.BeginRun();
    ASSERT_EQ(static_cast<bool>(before), c.RunBefore);
    clRunLease during;
    size_t boxes = 0;
    bool gateFreeInBox = false;
    std::unique_ptr<TTimer> answerer(new TTimer(nullptr));
    HWND last = nullptr;
    answerer->SetInterval(30);
    answerer->OnTimer = [&](TObject*) {
      TMsgForm* box = GetActiveMsgForm();
      if (!box || box->Handle() == last) return;
      last = box->Handle();
      if (boxes == c.BeginAtBox) {
        during = f.Run_Gate.BeginRun();  // a queued phone run, a scheduled plan
        gateFreeInBox = gateFreeInBox || during.Held();
      }
      ++boxes;
      if (box->Center_Btn_Lab->Visible())
        box->Center_Btn_Lab->Click();
      else
        box->Left_Btn_Label->Click();
    };
    answerer->SetEnabled(true);
    if (c.RestoreButton)
      f.Restore_Page->Restore_Btn_Label->Click();
    else
      ShowRunFailureAlert(f.Engine_Host, {L"C:\\x     ErrorCode : 5"});
    answerer->SetEnabled(false);
    EXPECT_EQ(boxes, c.Boxes);
    EXPECT_EQ(gateFreeInBox, c.BeginsThere);
    EXPECT_EQ(static_cast<bool>(during), c.BeginsThere) << "the run lost its hold to the box";
    EXPECT_EQ(static_cast<bool>(before), c.RunBefore) << "the run lost its hold to the box";
    EXPECT_EQ(f.Run_Gate.IsFree(), !c.BeginsThere && !c.RunBefore);
    EXPECT_FALSE(f.Run_Gate.IsFree() && (during || before)) << "a second run could start beside the first";
    if (c.RestoreButton) {
      EXPECT_TRUE(PathExists(queue));
    }
    during.Release();
    before.Release();
    EXPECT_TRUE(f.Run_Gate.IsFree());
    EXPECT_EQ(f.Run.Idle_Flag, 1);
  }
  DeleteFileW(queue.c_str());
}

TEST_F(RestorePage, ScreenshotOfThePageListingAStore) {
  MakeHistory();
  TMainForm& f = *form_;
  f.First_Activation = 0;
  MoveToTestCorner(&f);
  f.Show();  // the start scans the drives: the test's drive comes after it
  Pump(100);
  ShowTargetDrive();
  Pump(300);
  BitmapProbe screen(f.Width(), f.Height());
  ASSERT_TRUE(screen.CaptureScreen(f.Handle()));
  EXPECT_TRUE(screen.SaveBmp(WinePathOf(BB_SCREENSHOT_DIR) + L"\\restorepage.bmp"));

  auto page = RenderControl(f.Action_Restore_Panel);
  EXPECT_TRUE(page->SaveBmp(WinePathOf(BB_SCREENSHOT_DIR) + L"\\restorepage_rendered.bmp"));
  EXPECT_EQ(page->Pixel(300, 30), 0xF5F1DEu);          // header strip
  EXPECT_EQ(page->Pixel(487 + 50, 9 + 2), 0xC58332u);  // restore button
  EXPECT_EQ(page->Pixel(0, 300), 0xC0C0C0u);           // frame left of the drive list
  EXPECT_EQ(page->Pixel(257, 300), 0xC0C0C0u);         // divider between the lists
  EXPECT_EQ(page->Pixel(594, 300), 0xC0C0C0u);         // frame right of the file list
  // (Wine's list views print their rows only, not the empty space below.)
  EXPECT_EQ(page->Pixel(540, 80), 0xFFFFFFu);                          // a row of the file list
  EXPECT_GT(page->CountColor(RECT{47, 9, 300, 40}, 0x000000), 30);     // the title text
  EXPECT_GT(page->CountColor(RECT{258, 75, 594, 160}, 0x000000), 30);  // version names
}

}  // namespace
