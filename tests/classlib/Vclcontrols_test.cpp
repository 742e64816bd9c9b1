// Pictures and native controls: created under the display, their state set
// and read back from the windows, their events fired by window messages.
#include "classlib/Vclcontrols.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/Resstream.h"
#include "tests/support/Vclprobe.h"

namespace {

const TColor kPanelBlue = 0xC58332;  // Theme_Colors[0]

// Makes a form covered by a blue panel that serves as every test's parent; the destructor deletes
// the form, and the tests rely on that freeing each control they created with the form as owner.
struct TestForm {
  TForm* form;
  TPanel* panel;
  TestForm() {
    form = new TForm(nullptr);
    form->SetBounds(40, 40, 520, 400);
    form->SetColor(clWhite);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 520, 400);
    panel->SetColor(kPanelBlue);
  }
  ~TestForm() { delete form; }
};

// Reads the style from the native window itself, so the tests check what was really created.
LONG_PTR StyleOf(TWinControl* c) { return GetWindowLongPtrW(c->Handle(), GWL_STYLE); }

// Asks the list view for one cell's text with LVM_GETITEMTEXTW, going around TListItem, into a
// 256-character buffer; longer text is cut off.
std::wstring ListText(TListView* lv, int item, int sub) {
  wchar_t buf[256] = L"";
  LVITEMW it = {};
  it.iSubItem = sub;
  it.pszText = buf;
  it.cchTextMax = 256;
  SendMessageW(lv->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  return buf;
}

// Compares colours channel by channel within a tolerance, because blending and scaling shift exact
// values; with the default of 6, 0x32 and 0x37 count as equal.
bool Near(COLORREF a, COLORREF b, int tol = 6) {
  return abs(int(GetRValue(a)) - int(GetRValue(b))) <= tol && abs(int(GetGValue(a)) - int(GetGValue(b))) <= tol &&
         abs(int(GetBValue(a)) - int(GetBValue(b))) <= tol;
}

TEST(Image, LoadsBinresPictureAndBlendsItOverTheParent) {
  TestForm f;
  TImage* img = new TImage(f.form);
  img->SetParent(f.panel);
  img->SetBounds(10, 10, 96, 96);
  img->SetStretch(true);
  img->SetCursor(crHandPoint);
  ASSERT_EQ(0u, LoadBinresImage(img, 28021));  // green disc, 48 x 48, drawn at twice the size
  EXPECT_EQ(28021, img->PictureId());
  EXPECT_EQ(48, img->Picture().Width());
  // The probe's coordinates are the panel's, so points in the image are offset by its position
  // 10,10.
  auto probe = RenderControl(f.panel);
  // The corner of the picture is transparent: the panel shows through.
  EXPECT_TRUE(Near(RGB(0x32, 0x83, 0xC5), probe->Pixel(11, 11))) << std::hex << probe->Pixel(11, 11);
  // Left part of the disc, stretched: the theme green.
  EXPECT_TRUE(Near(RGB(0x90, 0xC3, 0x1E), probe->Pixel(10 + 12, 10 + 48))) << std::hex << probe->Pixel(22, 58);
  // Without stretching the picture keeps its own size at the top-left.
  img->SetStretch(false);
  probe = RenderControl(f.panel);
  // Unstretched, the 48-pixel disc covers 10 to 58, so x = 90 lies outside it and shows the panel;
  // RGB(0x32,0x83,0xC5) is kPanelBlue in red-green-blue order, because TColor keeps blue in its
  // high byte.
  EXPECT_TRUE(Near(RGB(0x90, 0xC3, 0x1E), probe->Pixel(10 + 6, 10 + 24)));
  EXPECT_TRUE(Near(RGB(0x32, 0x83, 0xC5), probe->Pixel(10 + 80, 10 + 48)));
}

TEST(Image, MissingIdKeepsThePictureAndReportsIt) {
  TestForm f;
  TImage* img = new TImage(f.form);
  img->SetParent(f.panel);
  ASSERT_EQ(0u, LoadBinresImage(img, 24004));
  // If PictureChanges is unchanged after the failed load, the picture was not replaced.
  int changes = img->PictureChanges();
  EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), LoadBinresImage(img, 29999));
  EXPECT_EQ(changes, img->PictureChanges());
  EXPECT_EQ(24004, img->PictureId());
  EXPECT_FALSE(img->Picture().Empty());
  // A null image gets its own error instead of a resource error.
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), LoadBinresImage(nullptr, 24004));
}

TEST(Image, ClickThroughTheParent) {
  TestForm f;
  f.form->Show();
  TImage* img = new TImage(f.form);
  img->SetParent(f.panel);
  img->SetBounds(50, 60, 31, 31);
  int clicks = 0;
  img->OnClick = [&](TObject* s) {
    EXPECT_EQ(img, s);
    ++clicks;
  };
  // The image covers 50 to 80 and 60 to 90 on the panel, so the click at 60,70 reaches its
  // OnClick, while the click at 10,10 adds nothing.
  ClickAt(f.panel, 60, 70);
  ClickAt(f.panel, 10, 10);  // beside the image
  EXPECT_EQ(1, clicks);
}

TEST(Edit, TextReadOnlyDigitsColoursAndChange) {
  TestForm f;
  TEdit* e = new TEdit(f.form);
  e->SetText(L"before window");  // kept until the window exists
  e->SetParent(f.panel);
  e->SetBounds(10, 10, 120, 20);
  ASSERT_TRUE(e->HandleAllocated());
  EXPECT_EQ(L"before window", e->Text());
  // The edit is created without WS_BORDER.
  EXPECT_EQ(0, StyleOf(e) & WS_BORDER);
  std::vector<std::wstring> seen;
  e->OnChange = [&](TObject*) { seen.push_back(e->Text()); };
  e->SetText(L"0");
  EXPECT_EQ((std::vector<std::wstring>{L"0"}), seen);
  e->SetText(L"0");  // no change, no event
  EXPECT_EQ(1u, seen.size());

  // Typing: digits only.
  e->SetNumbersOnly(true);
  EXPECT_NE(0, StyleOf(e) & ES_NUMBER);
  // With the caret after the "0", the typed digit goes at the end, and ES_NUMBER drops the letter.
  SendMessageW(e->Handle(), EM_SETSEL, 1, 1);
  SendMessageW(e->Handle(), WM_CHAR, L'7', 0);
  SendMessageW(e->Handle(), WM_CHAR, L'x', 0);
  EXPECT_EQ(L"07", e->Text());
  // OnChange fires for typed input too, not only for SetText.
  EXPECT_EQ(L"07", seen.back());

  e->SetReadOnly(true);
  EXPECT_NE(0, StyleOf(e) & ES_READONLY);
  EXPECT_TRUE(e->ReadOnly());

  // Colours reach the window through the parent's colour messages.
  e->SetColor(0xDEB685);
  e->Font().SetColor(0x0000FF);
  HDC dc = GetDC(e->Handle());
  // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC, so the panel's answer
  // must carry the edit's brush colour and set the text colour on the DC.
  HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(
      f.panel->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(e->Handle())));
  ASSERT_NE(nullptr, brush);
  LOGBRUSH lb;
  GetObjectW(brush, sizeof lb, &lb);
  EXPECT_EQ(COLORREF(0xDEB685), lb.lbColor);
  EXPECT_EQ(COLORREF(0x0000FF), GetTextColor(dc));
  ReleaseDC(e->Handle(), dc);
}

TEST(Edit, TextMarginsHoldAcrossNewFontsAndANewWindow) {
  TestForm f;
  TEdit* e = new TEdit(f.form);
  e->SetTextMargins(0, 0);  // kept until the window exists
  e->SetParent(f.panel);
  e->SetBounds(10, 10, 18, 20);
  ASSERT_TRUE(e->HandleAllocated());
  // EM_GETMARGINS packs the left margin into the low word and the right margin into the high word,
  // so 3 and 4 read back as MAKELONG(3, 4).
  auto margins = [&] { return static_cast<DWORD>(SendMessageW(e->Handle(), EM_GETMARGINS, 0, 0)); };
  EXPECT_EQ(0u, margins());
  e->Font().SetHeight(16);  // a new font would bring the system's margins back
  e->Font().SetColor(0x0000FF);
  EXPECT_EQ(0u, margins());
  // Taking the parent away and giving it back destroys the window and makes a new one, and the
  // zero margins must be applied to the new window.
  e->SetParent(nullptr);
  e->SetParent(f.panel);
  EXPECT_EQ(0u, margins());
  e->SetTextMargins(3, 4);
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(3, 4)), margins());
  EXPECT_EQ(3, e->LeftTextMargin());
  EXPECT_EQ(4, e->RightTextMargin());
}

TEST(ComboBox, ItemsIndexTextHeightAndChange) {
  TestForm f;
  TComboBox* cb = new TComboBox(f.form);
  cb->Items().Add(L"English");
  cb->Items().Add(L"Deutsch");
  cb->SetItemIndex(1);
  cb->SetItemHeight(20);
  cb->SetParent(f.panel);  // the window takes what was set before
  cb->SetBounds(10, 40, 150, 24);
  ASSERT_TRUE(cb->HandleAllocated());
  EXPECT_EQ(2, SendMessageW(cb->Handle(), CB_GETCOUNT, 0, 0));
  EXPECT_EQ(1, cb->ItemIndex());
  EXPECT_EQ(L"Deutsch", cb->Text());
  // The closed box's field follows the item height (Wine adds its frame).
  EXPECT_EQ(20, cb->ItemHeight());
  // A wParam of -1 asks for the height of the selection field, not of the list rows.
  EXPECT_GE(SendMessageW(cb->Handle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
  EXPECT_NE(0, StyleOf(cb) & CBS_DROPDOWNLIST);

  int changes = 0;
  cb->OnChange = [&](TObject*) { ++changes; };
  cb->Items().Add(L"Fran\u00e7ais");
  cb->SetItemIndex(0);  // by code: no event
  EXPECT_EQ(0, changes);
  // The user picks the third row.
  SendMessageW(cb->Handle(), CB_SETCURSEL, 2, 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification the combo box would send its parent
  // after a user's pick is sent to the panel by hand.
  SendMessageW(f.panel->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(cb->Handle()));
  EXPECT_EQ(1, changes);
  EXPECT_EQ(2, cb->ItemIndex());
  EXPECT_EQ(L"Fran\u00e7ais", cb->Text());

  // Deleting row 0 moves the selected third row to index 1, and the selection follows the item.
  cb->Items().Delete(0);
  EXPECT_EQ(1, cb->ItemIndex());
  EXPECT_EQ(2, SendMessageW(cb->Handle(), CB_GETCOUNT, 0, 0));
  // SetText selects the item with that text, "Deutsch", which is now at index 0.
  cb->SetText(L"Deutsch");
  EXPECT_EQ(0, cb->ItemIndex());
  cb->Items().Clear();
  // With no items left there is no selection and the text is empty.
  EXPECT_EQ(-1, cb->ItemIndex());
  EXPECT_EQ(L"", cb->Text());
  EXPECT_EQ(0, SendMessageW(cb->Handle(), CB_GETCOUNT, 0, 0));
}

// A report-style list with no headers and whole-row selection, a 276-wide named column, a
// zero-width second column and two small images loaded from resources.
struct ListFixture {
  TestForm f;
  TListView* lv;
  TImageList* images;
  ListFixture() {
    images = new TImageList(f.form);
    TPngImage png;
    EXPECT_EQ(0u, LoadBinresPng(png, 24043));
    images->Add(png);
    EXPECT_EQ(0u, LoadBinresPng(png, 24044));
    images->Add(png);
    lv = new TListView(f.form);
    lv->SetParent(f.panel);
    lv->SetBounds(10, 80, 300, 200);
    lv->SetColor(clWhite);
    lv->SetShowColumnHeaders(false);
    lv->SetRowSelect(true);
    lv->SetSmallImages(images);
    lv->AddColumn(L"FileName", 276);
    lv->AddColumn(L"FilePath", 0);  // hidden column holding the path
  }
};

TEST(ListView, ColumnsItemsSubItemsAndImages) {
  ListFixture t;
  TListView* lv = t.lv;
  EXPECT_NE(0, StyleOf(lv) & LVS_NOCOLUMNHEADER);
  EXPECT_NE(0, StyleOf(lv) & LVS_REPORT);
  EXPECT_EQ(0, StyleOf(lv) & LVS_EDITLABELS);
  EXPECT_NE(0u, SendMessageW(lv->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
  EXPECT_EQ(0, SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 1, 0));
  EXPECT_EQ(276, SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, 0, 0));
  EXPECT_EQ(reinterpret_cast<LRESULT>(t.images->Handle()),
            SendMessageW(lv->Handle(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  EXPECT_EQ(2, t.images->Count());

  int tag = 5;
  TListItem* a = lv->AddItem(L"report.docx");
  // The sub-item lands in column 1, the zero-width path column.
  a->AddSubItem(L"C:\\Users\\me\\Documents\\report.docx");
  a->SetImageIndex(1);
  a->SetData(&tag);
  TListItem* b = lv->AddItem(L"song.mp3");
  b->AddSubItem(L"C:\\Music\\song.mp3");
  ASSERT_EQ(2, SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(L"report.docx", ListText(lv, 0, 0));
  EXPECT_EQ(L"C:\\Users\\me\\Documents\\report.docx", ListText(lv, 0, 1));
  EXPECT_EQ(L"C:\\Music\\song.mp3", b->SubItems(0));
  EXPECT_EQ(&tag, lv->Item(0)->Data());
  LVITEMW it = {};
  it.mask = LVIF_IMAGE;
  it.iItem = 0;
  SendMessageW(lv->Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(1, it.iImage);
  // Changing a caption after the item exists updates the row in the window.
  b->SetCaption(L"tune.mp3");
  EXPECT_EQ(L"tune.mp3", ListText(lv, 1, 0));

  // Deleting row 0 makes the same TListItem object b the item at index 0.
  EXPECT_TRUE(lv->DeleteItem(0));
  EXPECT_EQ(1, SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(b, lv->Item(0));
  lv->ClearItems();
  EXPECT_EQ(0, lv->ItemCount());
  EXPECT_EQ(0, SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0));
}

TEST(ListView, SelectionClicksAndMouseEvents) {
  ListFixture t;
  TListView* lv = t.lv;
  t.f.form->Show();
  for (const wchar_t* name : {L"C:\\", L"D:\\", L"E:\\"}) lv->AddItem(name);
  EXPECT_EQ(nullptr, lv->Selected());
  lv->SetItemIndex(1);
  EXPECT_EQ(1, lv->ItemIndex());
  EXPECT_TRUE(lv->Item(1)->Selected());
  // The window's own selection is what counts.
  LVITEMW st = {};
  st.stateMask = LVIS_SELECTED;
  st.state = LVIS_SELECTED;
  // Row 2 is selected in the window alone; from then on Selected must report row 2, and row 1 must
  // no longer count as chosen.
  SendMessageW(lv->Handle(), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(lv->Item(2), lv->Selected());
  EXPECT_FALSE(lv->Item(1)->Selected());

  std::vector<std::string> events;
  lv->OnClick = [&](TObject*) { events.push_back("click"); };
  lv->OnDblClick = [&](TObject*) { events.push_back("dblclick"); };
  lv->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int y) {
    events.push_back(b == mbLeft ? "down" : "rdown");
    // GetItemAt must map the mouse-down y to the row under the pointer.
    EXPECT_EQ(lv->Item(0), lv->GetItemAt(20, y));
  };
  lv->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("up"); };
  RECT r = {};
  // LVM_GETITEMRECT takes the kind of rectangle to return from the left field, so LVIR_BOUNDS goes
  // there before the call.
  r.left = LVIR_BOUNDS;
  SendMessageW(lv->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The vertical middle of the first row, used for both the click and the double-click.
  int y = (r.top + r.bottom) / 2;
  ClickAt(lv, 20, y);
  EXPECT_EQ(0, lv->ItemIndex());  // the click chose the first row
  ASSERT_FALSE(events.empty());
  EXPECT_EQ("down", events.front());
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "up"));
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "click"));
  events.clear();
  // The double-click message is sent straight to the list, so only OnDblClick is counted.
  SendMessageW(lv->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, y));
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "dblclick"));
  EXPECT_EQ(nullptr, lv->GetItemAt(20, 190));  // below the rows

  // Label editing is refused.
  NMLVDISPINFOW info = {};
  info.hdr.hwndFrom = lv->Handle();
  info.hdr.code = LVN_BEGINLABELEDITW;
  // Answering TRUE to LVN_BEGINLABELEDIT cancels the edit, so the panel must give that answer on
  // the list's behalf.
  EXPECT_EQ(TRUE, SendMessageW(t.f.panel->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info)));
}

TEST(ListView, StateSetBeforeTheWindowExists) {
  TestForm f;
  TListView* lv = new TListView(f.form);
  // Columns, items and the selection set before SetParent are kept and passed to the window when
  // it is made.
  lv->AddColumn(L"DriveLetter", 200);
  lv->AddItem(L"C:\\")->AddSubItem(L"x");
  lv->AddItem(L"D:\\");
  lv->SetItemIndex(1);
  EXPECT_EQ(1, lv->ItemIndex());
  lv->SetParent(f.panel);
  ASSERT_TRUE(lv->HandleAllocated());
  EXPECT_EQ(2, SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(L"D:\\", ListText(lv, 1, 0));
  EXPECT_EQ(1, lv->ItemIndex());
}

// Taken out of its parent a control loses its window; put back, the new
// window shows what the user had chosen and typed.
TEST(NativeControls, StateSurvivesANewWindow) {
  TestForm f;
  TListView* lv = new TListView(f.form);
  lv->SetParent(f.panel);
  lv->AddColumn(L"DriveLetter", 200);
  for (const wchar_t* n : {L"C:\\", L"D:\\", L"E:\\"}) lv->AddItem(n);
  LVITEMW st = {};
  st.stateMask = LVIS_SELECTED;
  st.state = LVIS_SELECTED;
  SendMessageW(lv->Handle(), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));
  TEdit* e = new TEdit(f.form);
  e->SetParent(f.panel);
  SendMessageW(e->Handle(), WM_CHAR, L'4', 0);
  TComboBox* cb = new TComboBox(f.form);
  cb->SetParent(f.panel);
  cb->Items().Add(L"a");
  cb->Items().Add(L"b");
  SendMessageW(cb->Handle(), CB_SETCURSEL, 1, 0);
  SendMessageW(f.panel->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(cb->Handle()));
  // Without a parent each control loses its window, and it gets a new one when the panel is its
  // parent again; the checks below read from the new windows.
  for (TWinControl* c : std::vector<TWinControl*>{lv, e, cb}) {
    c->SetParent(nullptr);
    EXPECT_FALSE(c->HandleAllocated());
    c->SetParent(f.panel);
    ASSERT_TRUE(c->HandleAllocated());
  }
  EXPECT_EQ(2, lv->ItemIndex());
  EXPECT_EQ(3, SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(L"4", e->Text());
  EXPECT_EQ(1, cb->ItemIndex());
  EXPECT_EQ(L"b", cb->Text());
}

TEST(ImageList, SharesTheSystemListWithoutDestroyingIt) {
  SHFILEINFOW sfi = {};
  HIMAGELIST sys =
      reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(L"C:\\", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ASSERT_NE(nullptr, sys);
  int before = ImageList_GetImageCount(sys);
  {
    TImageList list(nullptr);
    // true marks the handle as shared, so the object must leave the list alone when it is
    // destroyed.
    list.SetHandle(sys, true);
    EXPECT_TRUE(list.ShareImages());
    EXPECT_EQ(sys, list.Handle());
    EXPECT_EQ(before, list.Count());
  }
  // Still alive and usable after our object is gone.
  EXPECT_EQ(before, ImageList_GetImageCount(sys));
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(sys, &cx, &cy));
}

TEST(ImageList, ScalesPicturesToItsSize) {
  TImageList list(nullptr);
  // The list holds 16 x 16 images, so the 48 x 48 picture is scaled down when it is added.
  list.SetSize(16, 16);
  TPngImage png;
  ASSERT_EQ(0u, LoadBinresPng(png, 28022));  // 48 x 48 red disc
  EXPECT_EQ(0, list.Add(png));
  EXPECT_EQ(1, list.Count());
  BitmapProbe probe(16, 16, RGB(255, 255, 255));
  ASSERT_TRUE(list.Draw(probe.Dc(), 0, 0, 0));
  // Pixel 4,8 lies inside the scaled disc, while the corner 0,0 is transparent and keeps the white
  // background.
  COLORREF mid = probe.Pixel(4, 8);
  EXPECT_GT(GetRValue(mid), 0xC0);
  EXPECT_LT(GetGValue(mid), 0x80);
  EXPECT_EQ(RGB(255, 255, 255), probe.Pixel(0, 0));  // transparent corner
  // Index 1 does not exist, so Draw reports failure.
  EXPECT_FALSE(list.Draw(probe.Dc(), 0, 0, 1));
}

TEST(ProgressBar, RangePositionAndColours) {
  TestForm f;
  TProgressBar* pb = new TProgressBar(f.form);
  pb->SetSmooth(true);
  pb->SetRange(0, 10);
  pb->SetPosition(4);
  pb->SetParent(f.panel);
  pb->SetBounds(51, 31, 398, 20);
  ASSERT_TRUE(pb->HandleAllocated());
  EXPECT_NE(0, StyleOf(pb) & PBS_SMOOTH);
  EXPECT_EQ(4, SendMessageW(pb->Handle(), PBM_GETPOS, 0, 0));
  // PBM_GETRANGE with FALSE returns the upper limit.
  EXPECT_EQ(10, SendMessageW(pb->Handle(), PBM_GETRANGE, FALSE, 0));
  // Positions outside the range are clamped in the object and in the window: 15 becomes 10 and -3
  // becomes 0.
  pb->SetPosition(15);
  EXPECT_EQ(10, pb->Position());
  EXPECT_EQ(10, SendMessageW(pb->Handle(), PBM_GETPOS, 0, 0));
  pb->SetPosition(-3);
  EXPECT_EQ(0, pb->Position());
  pb->SetBarColor(0xC38031);
  EXPECT_EQ(TColor(0xC38031), pb->BarColor());
  EXPECT_EQ(COLORREF(0xC38031), COLORREF(SendMessageW(pb->Handle(), PBM_GETBARCOLOR, 0, 0)));
}

TEST(Memo, LinesReadOnlyAndLongText) {
  TestForm f;
  TMemo* m = new TMemo(f.form);
  m->SetReadOnly(true);
  m->SetParent(f.panel);
  m->SetBounds(10, 10, 300, 200);
  EXPECT_NE(0, StyleOf(m) & ES_READONLY);
  EXPECT_NE(0, StyleOf(m) & ES_MULTILINE);
  TStringList lines;
  lines.Add(L"Licensing Agreement");
  lines.Add(L"");
  lines.Add(L"1. Grant.");
  m->SetLines(lines);
  // Text joins the lines with CR LF but puts none after the last one, unlike TStringList::Text.
  EXPECT_EQ(L"Licensing Agreement\r\n\r\n1. Grant.", m->Text());
  EXPECT_EQ(3, m->Lines().Count());
  EXPECT_EQ(3, SendMessageW(m->Handle(), EM_GETLINECOUNT, 0, 0));
  std::wstring big;
  // 500 lines of 78 letters plus CR LF make 40000 characters, the letter going round from a to z
  // line by line.
  for (int i = 0; i < 500; ++i) big += std::wstring(78, L'a' + i % 26) + L"\r\n";
  m->SetText(big);
  EXPECT_EQ(big.size(), m->Text().size());  // beyond the edit's default limit
}

// A form as a person sees it: pictures, an edit, a combo box and a list view.
TEST(Screenshot, FormWithImagesAndControls) {
  TestForm f;
  f.form->Show();
  const int ids[] = {22002, 22001, 24004, 24005, 24021, 24024, 28021, 28022, 28023, 24043, 24044};
  int x = 10;
  for (int id : ids) {
    TImage* img = new TImage(f.form);
    img->SetParent(f.panel);
    img->SetStretch(true);
    LoadBinresImage(img, id);
    // Pictures wider than 40 pixels get a 44-pixel box and the others 31, laid out from left to
    // right 4 pixels apart.
    int size = img->Picture().Width() > 40 ? 44 : 31;
    img->SetBounds(x, 10, size, size);
    x += size + 4;
  }
  TEdit* e = new TEdit(f.form);
  e->SetParent(f.panel);
  e->SetBounds(10, 70, 200, 22);
  e->Font().SetHeight(18);
  e->SetText(L"C:\\Users\\Z\u0142oty\\Documents");
  e->SetReadOnly(true);
  TComboBox* cb = new TComboBox(f.form);
  cb->SetParent(f.panel);
  cb->SetBounds(230, 70, 160, 24);
  for (const wchar_t* n : {L"English", L"Deutsch", L"Fran\u00e7ais"}) cb->Items().Add(n);
  cb->SetItemIndex(1);
  TListView* lv = new TListView(f.form);
  lv->SetParent(f.panel);
  lv->SetBounds(10, 110, 380, 150);
  lv->SetColor(clWhite);
  lv->SetShowColumnHeaders(false);
  lv->SetRowSelect(true);
  TImageList* images = new TImageList(f.form);
  TPngImage png;
  LoadBinresPng(png, 24043);
  images->Add(png);
  LoadBinresPng(png, 24044);
  images->Add(png);
  lv->SetSmallImages(images);
  lv->AddColumn(L"CloudType", 356);
  lv->AddColumn(L"Hidden", 0);
  TListItem* a = lv->AddItem(L"Dropbox");
  a->SetImageIndex(0);
  a->AddSubItem(L"hidden text");
  lv->AddItem(L"Google Drive")->SetImageIndex(1);
  lv->SetItemIndex(1);
  TProgressBar* pb = new TProgressBar(f.form);
  pb->SetParent(f.panel);
  pb->SetBounds(10, 280, 380, 20);
  pb->SetRange(0, 10);
  pb->SetPosition(6);
  // Paints now, then pumps messages for about 200 ms so every child has drawn before the capture.
  UpdateWindow(f.form->Handle());
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  BitmapProbe probe(f.form->Width(), f.form->Height());
  // Reads the form's pixels from the screen into the probe; it is also saved as a bitmap in the
  // temp folder for a person to look at.
  ASSERT_TRUE(probe.CaptureScreen(f.form->Handle()));
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + L"bb_classlib_controls.bmp";
  EXPECT_TRUE(probe.SaveBmp(path));
  // The panel colour around the pictures, the edit's white field.
  EXPECT_TRUE(Near(RGB(0x32, 0x83, 0xC5), probe.Pixel(5, 5)));
  EXPECT_TRUE(Near(RGB(0xFF, 0xFF, 0xFF), probe.Pixel(205, 80)));
  // The selected list row is highlighted: not the list's white.
  RECT row = {};
  row.left = LVIR_BOUNDS;
  SendMessageW(lv->Handle(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  // The row rectangle is in list coordinates; adding the list's position 10,110 on the panel puts
  // the point in the middle of row 1 on the captured image.
  EXPECT_FALSE(Near(RGB(0xFF, 0xFF, 0xFF), probe.Pixel(10 + 200, 110 + (row.top + row.bottom) / 2)));
}

}  // namespace
