// Drag-out of restored files: the CF_HDROP block byte by byte, the data
// object, drop source and format enumerator against their contracts, and the
// whole placeholder flow through a real OLE drag onto a drop target of the
// test (standing in for the shell, which copies the dropped folder).
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Enginehost.h"
#include "engine/Restorerunutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Dragoututil.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

FORMATETC HDropFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

std::vector<BYTE> BlockBytes(HGLOBAL h) {
  std::vector<BYTE> out(GlobalSize(h));
  const void* p = GlobalLock(h);
  if (p) memcpy(out.data(), p, out.size());
  GlobalUnlock(h);
  return out;
}

DWORD Le32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

// A data object over one CF_HDROP block of path; the block is freed here,
// as the drag does right after DoDragDrop.
IDataObject* MakeHDropObject(const std::wstring& path) {
  FORMATETC f = HDropFormat();
  STGMEDIUM m = {};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = BuildHDropBlock(path);
  IDataObject* object = nullptr;
  EXPECT_EQ(CreateDataObject(&f, &m, 1, &object), S_OK);
  ReleaseStgMedium(&m);
  return object;
}

std::wstring DroppedPath(IDataObject* object) {
  FORMATETC f = HDropFormat();
  STGMEDIUM m = {};
  if (object->GetData(&f, &m) != S_OK) return L"<no data>";
  wchar_t path[MAX_PATH] = {};
  const UINT count = DragQueryFileW(static_cast<HDROP>(m.hGlobal), 0xFFFFFFFF, nullptr, 0);
  DragQueryFileW(static_cast<HDROP>(m.hGlobal), 0, path, MAX_PATH);
  ReleaseStgMedium(&m);
  return count == 1 ? std::wstring(path) : L"<count " + std::to_wstring(count) + L">";
}

}  // namespace

TEST(DragOut, HDropBlockLayout) {
  const std::wstring path =
      L"C:\\Users\\u\\Data\\RestoreTemp\x7f"
      L"12";  // 30 characters
  ASSERT_EQ(path.size(), 30u);
  HGLOBAL h = BuildHDropBlock(path);
  ASSERT_NE(h, nullptr);
  const std::vector<BYTE> b = BlockBytes(h);
  ASSERT_EQ(b.size(), 84u);
  EXPECT_EQ(Le32(b, 0), 20u);  // pFiles
  EXPECT_EQ(Le32(b, 4), 0u);   // pt.x
  EXPECT_EQ(Le32(b, 8), 0u);   // pt.y
  EXPECT_EQ(Le32(b, 12), 0u);  // fNC
  EXPECT_EQ(Le32(b, 16), 1u);  // fWide
  for (size_t i = 0; i < path.size(); ++i) EXPECT_EQ(b[20 + 2 * i] | (b[21 + 2 * i] << 8), path[i]);
  for (size_t i = 80; i < 84; ++i) EXPECT_EQ(b[i], 0);
  // The system reads it back as the one path.
  wchar_t back[MAX_PATH] = {};
  EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(h), 0xFFFFFFFF, nullptr, 0), 1u);
  DragQueryFileW(static_cast<HDROP>(h), 0, back, MAX_PATH);
  EXPECT_EQ(std::wstring(back), path);
  GlobalFree(h);
}

TEST(DragOut, DataObjectOwnsItsDataAndHandsOutCopies) {
  IDataObject* object = MakeHDropObject(L"C:\\x\\folder");  // the creator's block is gone now
  ASSERT_NE(object, nullptr);
  FORMATETC f = HDropFormat();
  STGMEDIUM a = {}, b = {};
  ASSERT_EQ(object->GetData(&f, &a), S_OK);
  ASSERT_EQ(object->GetData(&f, &b), S_OK);
  EXPECT_EQ(a.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  EXPECT_EQ(a.pUnkForRelease, nullptr);
  EXPECT_NE(a.hGlobal, b.hGlobal);
  EXPECT_EQ(BlockBytes(a.hGlobal), BlockBytes(b.hGlobal));
  ReleaseStgMedium(&a);
  EXPECT_EQ(DroppedPath(object), L"C:\\x\\folder");
  ReleaseStgMedium(&b);

  const struct {
    FORMATETC query;
    HRESULT expect;
  } cases[] = {
      {HDropFormat(), S_OK},
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM}, S_OK},
      {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
      {{CF_HDROP, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_FORMATETC},
  };
  for (auto c : cases) {
    EXPECT_EQ(object->QueryGetData(&c.query), c.expect) << c.query.cfFormat << " " << c.query.tymed;
    STGMEDIUM m = {};
    const HRESULT hr = object->GetData(&c.query, &m);
    EXPECT_EQ(hr, c.expect);
    if (hr == S_OK) ReleaseStgMedium(&m);
  }
  STGMEDIUM m = {};
  EXPECT_EQ(object->GetDataHere(&f, &m), DV_E_FORMATETC);
  EXPECT_EQ(object->SetData(&f, &m, FALSE), E_NOTIMPL);
  FORMATETC canon = f;
  canon.ptd = reinterpret_cast<DVTARGETDEVICE*>(1);
  EXPECT_EQ(object->GetCanonicalFormatEtc(&f, &canon), E_NOTIMPL);
  EXPECT_EQ(canon.ptd, nullptr);
  DWORD conn = 0;
  EXPECT_EQ(object->DAdvise(&f, 0, nullptr, &conn), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(object->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(object->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);

  IUnknown* unknown = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_IDropSource, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
}

TEST(DragOut, FormatEnumeratorSeesExactlyTheOneFormat) {
  IDataObject* object = MakeHDropObject(L"C:\\f");
  ASSERT_NE(object, nullptr);
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC got[5] = {};
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_HDROP);
  EXPECT_EQ(got[0].ptd, nullptr);
  EXPECT_EQ(got[0].dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
  EXPECT_EQ(got[0].lindex, -1);
  EXPECT_EQ(got[0].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, got, &fetched), S_FALSE);  // same position: at the end
  clone->Reset();
  EXPECT_EQ(clone->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(e->Release(), 0u);
  object->Release();

  FORMATETC f = HDropFormat();
  EXPECT_EQ(CreateFormatEtcEnumerator(0, &f, &e), E_INVALIDARG);
  EXPECT_EQ(CreateFormatEtcEnumerator(1, static_cast<const FORMATETC*>(nullptr), &e), E_INVALIDARG);
  EXPECT_EQ(CreateFormatEtcEnumerator(1, &f, nullptr), E_INVALIDARG);
  STGMEDIUM m = {};
  EXPECT_EQ(CreateDataObject(&f, &m, 1, nullptr), E_INVALIDARG);
}

TEST(DragOut, DropSourceAnswers) {
  clDropSource* source = new clDropSource();
  const struct {
    BOOL escape;
    DWORD keys;
    HRESULT expect;
  } cases[] = {
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL}, {FALSE, MK_LBUTTON, S_OK},
      {FALSE, MK_LBUTTON | MK_SHIFT, S_OK},  {FALSE, 0, DRAGDROP_S_DROP},
      {FALSE, MK_RBUTTON, DRAGDROP_S_DROP},  // only the left button carries a drag
  };
  for (const auto& c : cases) EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.expect);
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  IDropSource* again = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again->Release(), 1u);
  EXPECT_EQ(source->Release(), 0u);
}

// ---- The placeholder flow through a real OLE drag ----

namespace {

// Stands in for an Explorer folder window: on a drop it copies the dropped
// folder into its own folder, as the shell does, and keeps the data object
// after the drag has ended.
class TestDropTarget : public IDropTarget {
 public:
  explicit TestDropTarget(std::wstring folder) : folder_(std::move(folder)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    ++enters;
    FORMATETC f = HDropFormat();
    *effect = data->QueryGetData(&f) == S_OK ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    ++drops;
    dropped = DroppedPath(data);
    copy = folder_ + L"\\" + GetLastPathComponent(dropped);
    if (GetFileAttributesW(dropped.c_str()) != INVALID_FILE_ATTRIBUTES) CreateDirectoryW(copy.c_str(), nullptr);
    held = data;
    held->AddRef();
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  int enters = 0, drops = 0;
  std::wstring dropped, copy;
  IDataObject* held = nullptr;

 private:
  std::wstring folder_;
  ULONG refs_ = 1;
};

// A topmost window over the whole screen, so that the drop lands on it
// wherever the pointer stands.
class DropWindow {
 public:
  explicit DropWindow(IDropTarget* target) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BBDragOutTestDrop";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"drop", WS_POPUP | WS_VISIBLE, 0, 0,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                            wc.hInstance, nullptr);
    registered_ = hwnd_ && RegisterDragDrop(hwnd_, target) == S_OK;
    GetCursorPos(&cursor_);
    // The drag looks up the window under the pointer. Motion left over from
    // earlier pointer moves can still be on its way: place the pointer (and
    // raise the window) until the system reports it on this window twice in
    // a row.
    int agreed = 0;
    for (int tries = 0; tries < 500 && agreed < 2; ++tries) {
      SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
      SetCursorPos(kPointer.x, kPointer.y);
      PumpWaiting();
      agreed = PointerOnWindow() ? agreed + 1 : 0;
      if (agreed < 2) Sleep(10);
    }
    placed_ = agreed >= 2;
  }
  ~DropWindow() {
    if (registered_) RevokeDragDrop(hwnd_);
    if (hwnd_) DestroyWindow(hwnd_);
    // Other tests of this program look at hover colours: put the pointer back.
    SetCursorPos(cursor_.x, cursor_.y);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  bool Ok() const { return registered_; }
  // Whether the system reports the pointer on this window, which a real drag needs.
  bool PointerPlaced() const { return placed_; }
  // What stands under the pointer, for the failure message.
  std::string UnderPointer() const {
    POINT p = {};
    GetCursorPos(&p);
    const HWND under = WindowFromPoint(p);
    char cls[128] = "";
    GetClassNameA(under, cls, sizeof cls);
    DWORD pid = 0;
    GetWindowThreadProcessId(under, &pid);
    return "pointer at " + std::to_string(p.x) + "," + std::to_string(p.y) + " over '" + cls + "' of process " +
           std::to_string(pid) + (pid == GetCurrentProcessId() ? " (this one)" : "");
  }

 private:
  static constexpr POINT kPointer = {100, 100};
  static void PumpWaiting() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  bool PointerOnWindow() const {
    POINT p = {};
    return GetCursorPos(&p) && p.x == kPointer.x && p.y == kPointer.y && WindowFromPoint(p) == hwnd_;
  }
  HWND hwnd_ = nullptr;
  bool registered_ = false;
  bool placed_ = false;
  POINT cursor_ = {0, 0};
};

struct FlowRunner : clRestoreRunner {
  using clRestoreRunner::clRestoreRunner;
  void EnableRestoreTimer(bool on) override { timer = on; }
  void QueueFullRealTimePass() override { ++passes; }
  bool timer = false;
  int passes = 0;
};

const wchar_t kPc[] = L"DRAGPC user_{0A1B2C3D-0000-4000-8000-000000000002}";

}  // namespace

class DragOutFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_TRUE(drive_.Ok());
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appdata_.Path());
    item_ = drive_.Root() + L"Backup_Brelt\\" + kPc + L"\\BackupData\\20240101_120000\\C\\docs\\a.txt";
    CreateFolderChain(GetTextBeforeLastBackslash(item_));
    ASSERT_TRUE(WriteTestFile(item_, "restored bytes"));
    drop_ = drive_.Root() + L"dropfolder";
    CreateFolderChain(drop_);
  }
  void TearDown() override {
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
    OleUninitialize();
  }
  RestoreTestDrive drive_;
  TempFolder appdata_;
  std::wstring item_, drop_;
  clHeadlessEngineHost host_;
};

TEST_F(DragOutFlow, PressMoveDropRestoresIntoTheDropFolder) {
  TestDropTarget target(drop_);
  DropWindow window(&target);
  ASSERT_TRUE(window.Ok());
  // On a heavily loaded display Wine can keep answering the desktop for the
  // point under a window that was just raised; the real drag cannot land
  // then. The placeholder flow itself is covered by the tests below.
  if (!window.PointerPlaced()) GTEST_SKIP() << "no real drag possible: " << window.UnderPointer();
  FlowRunner runner(host_);
  DRAG_OUT_START start;
  // Mouse down, then the first move starts the real OLE drag. No button is
  // held, so the drop source ends it with a drop where the pointer stands.
  start.DragOut_Mouse_Down = 1;
  ASSERT_TRUE(StartDragOutFromList(start, runner, true, L"a.txt", item_));
  EXPECT_EQ(start.Last_Drag_Result, DRAGDROP_S_DROP);
  EXPECT_EQ(start.DragOut_Mouse_Down, 0);
  EXPECT_EQ(runner.Restore_Source_Path, item_);
  EXPECT_EQ(target.enters, 1) << window.UnderPointer();
  EXPECT_EQ(target.drops, 1);
  EXPECT_EQ(target.dropped, GetRestoreTempFolder(false));
  EXPECT_FALSE(PathExists(start.DragOut_Temp_Folder));  // the placeholder source is gone after the drag
  ASSERT_TRUE(IsExistingFolder(target.copy));
  // The target still holds the data object and can read it after the drag.
  ASSERT_NE(target.held, nullptr);
  EXPECT_EQ(DroppedPath(target.held), GetRestoreTempFolder(false));
  EXPECT_EQ(target.held->Release(), 0u);

  // The shell's report of the copy names the drop folder (the drop test of
  // the main window); three ticks later the item is restored there.
  EXPECT_EQ(runner.Drag_Out_Active, 1);
  runner.DropSeen(drop_, target.copy);
  EXPECT_EQ(runner.Drag_Out_Active, 0);
  for (int i = 0; i < 3; ++i) runner.RestoreTimerStep();
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(drop_ + L"\\a.txt", bytes));
  EXPECT_EQ(bytes, "restored bytes");
  EXPECT_FALSE(PathExists(target.copy));
  EXPECT_EQ(runner.passes, 0);
}

// A drop on a drive root: the shell reports the placeholder there, the drop
// folder is the root with its one separator, and a row whose name ends in a
// dot comes back under that very name, beside the user's own file of the
// name without the dot, which keeps its bytes.
TEST_F(DragOutFlow, DropOnADriveRootRestoresTheNameAsItIsBesideTheUsersFile) {
  RestoreTestDrive dropDrive;
  ASSERT_TRUE(dropDrive.Ok());
  const std::wstring twin = GetTextBeforeLastBackslash(item_) + L"\\twin.";
  ASSERT_TRUE(WriteTestFile(twin, "backed-up twin."));
  const std::wstring bare = dropDrive.Root().substr(0, 2);  // the helpers join with their own separator
  ASSERT_TRUE(WriteTestFile(bare + L"\\twin", "the user's own twin"));
  const std::wstring copy = dropDrive.Root() + GetLastPathComponent(GetRestoreTempFolder(false));
  ASSERT_TRUE(CreateDirectoryW(copy.c_str(), nullptr));
  FlowRunner runner(host_);
  runner.Restore_Source_Path = twin;
  runner.Drag_Out_Active = 1;
  runner.DropSeen(GetParentFolder(copy), copy);  // as the shell-change handler finds it
  EXPECT_EQ(runner.Restore_Target_Path, dropDrive.Root());
  for (int i = 0; i < 3; ++i) runner.RestoreTimerStep();
  EXPECT_EQ(runner.Last_Result, 0u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(bare + L"\\twin.", bytes));
  EXPECT_EQ(bytes, "backed-up twin.");
  ASSERT_TRUE(ReadTestFile(bare + L"\\twin", bytes));
  EXPECT_EQ(bytes, "the user's own twin");
  std::vector<std::wstring> names = ListTestFolder(bare);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"twin", L"twin."}));  // the placeholder is gone too
}

TEST_F(DragOutFlow, NoDragWithoutARowOrOnDotDotAndOnePerPress) {
  FlowRunner runner(host_);
  DRAG_OUT_START start;
  int drags = 0;
  start.Drag = [&](const std::wstring&) {
    ++drags;
    return DRAGDROP_S_CANCEL;
  };
  start.DragOut_Mouse_Down = 1;
  EXPECT_FALSE(StartDragOutFromList(start, runner, true, L"..", L""));
  EXPECT_FALSE(StartDragOutFromList(start, runner, true, L"a.txt", item_));  // same press
  start.DragOut_Mouse_Down = 1;
  EXPECT_FALSE(StartDragOutFromList(start, runner, false, L"", L""));
  EXPECT_EQ(drags, 0);
  EXPECT_EQ(runner.Drag_Out_Active, 0);
  EXPECT_FALSE(StartDragOutFromList(start, runner, true, L"a.txt", item_));  // no press
}

TEST_F(DragOutFlow, DragWithoutADropGivesUpAfterTheGraceTime) {
  FlowRunner runner(host_);
  DRAG_OUT_START start;
  std::wstring dragged;
  start.Drag = [&](const std::wstring& path) {
    dragged = path;
    EXPECT_TRUE(IsExistingFolder(path));  // the placeholder exists during the drag
    EXPECT_EQ(runner.Drag_Out_Active, 1);
    return DRAGDROP_S_CANCEL;  // Esc
  };
  start.DragOut_Mouse_Down = 1;
  ASSERT_TRUE(StartDragOutFromList(start, runner, true, L"a.txt", item_));
  EXPECT_EQ(dragged, GetRestoreTempFolder(false));
  EXPECT_FALSE(PathExists(dragged));
  EXPECT_TRUE(runner.timer);
  for (int i = 1; i < clRestoreRunner::kDropGraceTicks; ++i) runner.RestoreTimerStep();
  EXPECT_EQ(runner.Drag_Out_Active, 1);  // a late report may still come
  runner.RestoreTimerStep();
  EXPECT_EQ(runner.Drag_Out_Active, 0);
  EXPECT_FALSE(runner.timer);
  EXPECT_EQ(runner.passes, 1);
  EXPECT_FALSE(PathExists(drop_ + L"\\a.txt"));
}
