#pragma once
// Pictures and the native controls of the class library: TImage (a graphic
// control painted by its parent), TImageList, and the wrappers of the common
// controls (edit, combo box, list view, progress bar, memo). The wrappers keep
// their state in the object as well, so it is readable before the window
// exists and tests can assert on it; the window follows every change.

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/Pngimage.h"
#include "classlib/Stringlist.h"
#include "classlib/Vcl.h"

// ---------------------------------------------------------------- pictures

// A PNG picture on the parent's back buffer, alpha-blended over whatever the
// parent painted below it; stretched to the bounds, or at its own size at the
// top-left corner.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);

  const TPngImage& Picture() const { return picture_; }
  // Copies the picture and repaints.
  void SetPicture(const TPngImage& picture);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  // How many times a picture was set (tests follow picture changes by it).
  int PictureChanges() const { return changes_; }
  // Id of the "BINRES" picture last loaded by LoadBinresImage, or 0.
  int PictureId() const { return pictureId_; }

  void Paint(HDC dc) override;

 private:
  friend DWORD LoadBinresImage(TImage* image, int id);
  friend DWORD LoadBinresImage(TImage* image, const wchar_t* name);
  TPngImage picture_;
  bool stretch_ = false;
  int changes_ = 0;
  int pictureId_ = 0;
};

// Loads the PNG of resource type "BINRES" with the numeric id from the
// program's own module into the image. 0, or ERROR_RESOURCE_NAME_NOT_FOUND
// for a missing id (the image keeps its picture), or the decoder's error.
DWORD LoadBinresImage(TImage* image, int id);
// The setup programs' name for the same.
DWORD LoadBinresPicture(TImage* image, int id);
// A design picture stored under a name ("PRODUCT_LOGO", "TITLE_CLOSE", ...).
DWORD LoadBinresImage(TImage* image, const wchar_t* name);

// A list of equally sized 32-bit pictures for list views; it may instead hold
// the handle of a list owned elsewhere (the system's small-icon list).
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner);
  ~TImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Empties the list and sets the picture size.
  void SetSize(int width, int height);
  int Count() const;
  // Adds a picture (scaled to the list's size); its index, or -1.
  int Add(const TPngImage& picture);
  int AddIcon(HICON icon);
  void Clear();
  bool Draw(HDC dc, int x, int y, int index) const;

  HIMAGELIST Handle() const;
  // Takes a list made elsewhere. With share set the list is not destroyed
  // here (the system image list must never be).
  void SetHandle(HIMAGELIST list, bool share);
  bool ShareImages() const { return share_; }

 private:
  void Release();
  int width_ = 16;
  int height_ = 16;
  mutable HIMAGELIST list_ = nullptr;  // made on first use unless handed in
  bool share_ = false;
};

// ---------------------------------------------------------------- native controls

// Base of the wrappers: creates the window of a common-control class and
// keeps font and colours applied.
class TNativeControl : public TWinControl {
 public:
  explicit TNativeControl(TComponent* AOwner);
  ~TNativeControl() override;

 protected:
  HWND CreateWindowHandle(HWND parentWindow) override;
  virtual const wchar_t* NativeClass() const = 0;
  // Called once the window exists: push the stored state into it.
  virtual void HandleCreated() {}
  void FontChanged() override;
  // Text and background colours for WM_CTLCOLOR*.
  HBRUSH CtlColor(HDC dc) override;
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // The text the window holds now (what the user typed); needs the window.
  std::wstring WindowText() const;

 private:
  HBRUSH brush_ = nullptr;  // owned; matches brushColor_
  COLORREF brushColor_ = 0;
};

// A one-line edit without border.
class TEdit : public TNativeControl {
 public:
  explicit TEdit(TComponent* AOwner);

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // Only the digits 0 to 9 can be typed.
  bool NumbersOnly() const { return numbersOnly_; }
  void SetNumbersOnly(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  // Blank pixels left and right of the text inside the box; -1 (the start)
  // leaves the system's choice for the font. A narrow box gives its text
  // every pixel with 0.
  int LeftTextMargin() const { return leftMargin_; }
  int RightTextMargin() const { return rightMargin_; }
  void SetTextMargins(int left, int right);

  // Fires when the text changes, by the user or by SetText.
  TNotifyEvent OnChange;
  void Change();

 protected:
  const wchar_t* NativeClass() const override { return L"EDIT"; }
  DWORD WindowStyle() const override;
  void HandleCreated() override;
  void CommandNotify(WORD code) override;
  void FontChanged() override;

 private:
  // A new font brings back the system's margins: they are set again after it.
  void ApplyTextMargins();

  std::wstring text_;  // the text while there is no window
  bool readOnly_ = false;
  bool numbersOnly_ = false;
  TAlignment alignment_ = taLeftJustify;
  int maxLength_ = 0;
  int leftMargin_ = -1;
  int rightMargin_ = -1;
  bool settingText_ = false;
};

// A multi-line edit (the licence text of the installer).
class TMemo : public TNativeControl {
 public:
  explicit TMemo(TComponent* AOwner);

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  // The text as lines; SetLines joins them with CR LF.
  TStringList Lines() const;
  void SetLines(const TStringList& lines);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value) { wordWrap_ = value; }  // before the window is made
  bool VerticalScrollBar() const { return vscroll_; }
  void SetVerticalScrollBar(bool value) { vscroll_ = value; }  // before the window is made

  TNotifyEvent OnChange;

 protected:
  const wchar_t* NativeClass() const override { return L"EDIT"; }
  DWORD WindowStyle() const override;
  void HandleCreated() override;
  void CommandNotify(WORD code) override;

 private:
  std::wstring text_;
  bool readOnly_ = false;
  bool wordWrap_ = true;
  bool vscroll_ = true;
  bool settingText_ = false;
};

class TComboBox;

// The items of a combo box; every change goes to the window at once.
class TComboItems {
 public:
  int Count() const { return list_.Count(); }
  const std::wstring& Strings(int index) const { return list_.Strings(index); }
  const std::wstring& operator[](int index) const { return list_.Strings(index); }
  int Add(const std::wstring& text);
  bool Insert(int index, const std::wstring& text);
  bool Delete(int index);
  void Clear();
  int IndexOf(const std::wstring& text) const { return list_.IndexOf(text); }

 private:
  friend class TComboBox;
  explicit TComboItems(TComboBox* box) : box_(box) {}
  TComboBox* box_;
  TStringList list_;
};

// A drop-down list (no typing): the user picks one of Items.
class TComboBox : public TNativeControl {
 public:
  explicit TComboBox(TComponent* AOwner);

  TComboItems& Items() { return items_; }
  const TComboItems& Items() const { return items_; }
  // -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The text of the chosen item, or the empty text.
  std::wstring Text() const;
  // Chooses the item with this text; none when absent.
  void SetText(const std::wstring& text);
  // Height of the items in the drop-down list and of the closed box's field.
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int count);
  // Height is the closed box's; the window also holds the dropped-down list.
  void SetBounds(int left, int top, int width, int height) override;

  // Fires when the user chooses an item (not when code sets ItemIndex).
  TNotifyEvent OnChange;
  void Change();

 protected:
  const wchar_t* NativeClass() const override { return L"COMBOBOX"; }
  DWORD WindowStyle() const override;
  void HandleCreated() override;
  void CommandNotify(WORD code) override;

 private:
  friend class TComboItems;
  void ApplyHeights();
  TComboItems items_{this};
  int itemIndex_ = -1;  // while there is no window
  int itemHeight_ = 0;  // 0: the system's
  int dropDownCount_ = 8;
};

class TListView;

// One column of a report list view. Width 0 hides the column (our lists keep
// hidden data in such columns).
class TListColumn {
 public:
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  int Width() const { return width_; }
  void SetWidth(int width);
  int Index() const;

 private:
  friend class TListView;
  explicit TListColumn(TListView* view) : view_(view) {}
  TListView* view_;
  std::wstring caption_;
  int width_ = 50;
};

// One row of a list view: caption, sub-items (the further columns), picture
// number in the small image list, and a data pointer (not owned).
class TListItem {
 public:
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  int SubItemCount() const { return static_cast<int>(subItems_.size()); }
  const std::wstring& SubItems(int index) const;
  void AddSubItem(const std::wstring& text);
  bool SetSubItem(int index, const std::wstring& text);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }
  bool Selected() const;
  void SetSelected(bool selected);
  int Index() const;
  TListView* Owner() const { return view_; }

 private:
  friend class TListView;
  explicit TListItem(TListView* view) : view_(view) {}
  TListView* view_;
  std::wstring caption_;
  std::vector<std::wstring> subItems_;
  int imageIndex_ = -1;
  void* data_ = nullptr;
  bool selected_ = false;  // while there is no window
};

// A report-style list: single selection, no label editing, optionally
// without column headers and with whole-row selection.
class TListView : public TNativeControl {
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;

  // Columns.
  TListColumn* AddColumn(const std::wstring& caption, int width);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TListColumn* Column(int index) const;
  void ClearColumns();

  // Items.
  TListItem* AddItem(const std::wstring& caption);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const;
  bool DeleteItem(int index);
  void ClearItems();
  // The selected item or null; ItemIndex -1 for none.
  TListItem* Selected() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The item under a client point, or null.
  TListItem* GetItemAt(int x, int y) const;

  bool ShowColumnHeaders() const { return showHeaders_; }
  void SetShowColumnHeaders(bool value);
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool value);
  bool ReadOnly() const { return true; }  // labels are never edited
  TImageList* SmallImages() const { return smallImages_; }
  void SetSmallImages(TImageList* images);

  // Background and text colours follow Color() and Font().Color().
  void Invalidate() override;

 protected:
  const wchar_t* NativeClass() const override { return WC_LISTVIEWW; }
  DWORD WindowStyle() const override;
  void HandleCreated() override;
  bool NotifyNotify(NMHDR* header, LRESULT& result) override;
  bool WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  friend class TListColumn;
  friend class TListItem;
  void InsertNativeColumn(int index);
  void InsertNativeItem(int index);
  void UpdateNativeItem(int index);
  void ApplyColors();
  void ApplyExStyle();

  std::vector<std::unique_ptr<TListColumn>> columns_;
  std::vector<std::unique_ptr<TListItem>> items_;
  bool showHeaders_ = true;
  bool rowSelect_ = false;
  TImageList* smallImages_ = nullptr;
  std::unique_ptr<TComponent::TWeakRef> imagesRef_;
  bool upReported_ = false;  // OnMouseUp already fired for the last button-down
};

class TProgressBar : public TNativeControl {
 public:
  explicit TProgressBar(TComponent* AOwner);

  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  void SetMin(int v) { SetRange(v, max_); }
  void SetMax(int v) { SetRange(min_, v); }
  int Position() const { return position_; }
  void SetPosition(int position);  // kept inside the range
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool value) { smooth_ = value; }  // before the window is made
  TColor BarColor() const { return barColor_; }
  void SetBarColor(TColor color);
  TColor BackgroundColor() const { return backColor_; }
  void SetBackgroundColor(TColor color);

 protected:
  const wchar_t* NativeClass() const override { return PROGRESS_CLASSW; }
  DWORD WindowStyle() const override;
  void HandleCreated() override;

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  bool smooth_ = false;
  TColor barColor_ = clNone;  // clNone: the system's
  TColor backColor_ = clNone;
};

// The setup programs' names of the Unicode controls: the same classes.
using TTntLabel = TLabel;
using TTntEdit = TEdit;
using TTntMemo = TMemo;
using TTntComboBox = TComboBox;
