// Our small form and control library: the classes, properties, events and
// methods our windows are written against, with the familiar names.
//
// Shape of the library:
// - Components have an owner that frees them; controls also have a parent.
// - Windowed controls (TWinControl: forms, panels, scroll boxes and the
//   native-control wrappers) own an HWND. All of them share one window
//   procedure that maps the HWND to its object and reflects WM_COMMAND,
//   WM_NOTIFY and WM_CTLCOLOR* back to the child object that raised them.
// - Graphic controls (TGraphicControl: labels, shapes, images) have no window:
//   their windowed parent paints them in Z order into one back buffer and
//   hit-tests them for mouse input. Windowed children lie above graphic ones.
// - Events are plain callable members (std::function) so forms bind their
//   handlers and tests fire them; every property is readable.
// Everything runs on the main thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------- basic types

typedef COLORREF TColor;  // 0x00BBGGRR, or a system colour below
const TColor clBlack = 0x000000;
const TColor clWhite = 0xFFFFFF;
const TColor clGray = 0x808080;
const TColor clSilver = 0xC0C0C0;
const TColor clRed = 0x0000FF;
const TColor clNone = 0x1FFFFFFF;
const TColor clSystemColor = 0xFF000000;  // low byte: a COLOR_ index
const TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
const TColor clWindow = clSystemColor | COLOR_WINDOW;
const TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
const TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
// Resolves system colours to RGB.
COLORREF ColorToRGB(TColor color);

typedef int TCursor;
const TCursor crDefault = 0;
const TCursor crArrow = -2;
const TCursor crHourGlass = -11;
const TCursor crHandPoint = -21;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
// Where a label's text that does not fit its box is cut: nowhere (it is
// clipped) or at its end, which then shows "...".
enum TEllipsisPosition { epNone, epEndEllipsis };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
typedef unsigned TShiftState;  // bit set of the ss values
const TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter };
enum TShapeType { stRectangle, stRoundRect };

typedef int TModalResult;
const TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

class TObject {
 public:
  virtual ~TObject() = default;
};

typedef std::function<void(TObject* Sender)> TNotifyEvent;
typedef std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> TMouseEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> TMouseMoveEvent;
typedef std::function<void(TObject* Sender, TCloseAction& Action)> TCloseEvent;
// Sees every message of a form's window after the library's own handling; it
// may change the result. Returns true when it handled the message.
typedef std::function<bool(UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result)> TMessageEvent;

class TComponent;
class TControl;
class TWinControl;
class TForm;

// ---------------------------------------------------------------- components

// Base of everything with an owner. The owner frees what it owns, last
// created first; a component can also be deleted on its own at any time and
// then leaves its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(const std::wstring& name) const;

  // Runs BeforeDestruction (forms fire OnDestroy there, while the derived
  // form is still whole) and deletes the component.
  void Free();
  virtual void BeforeDestruction() {}

  // A pointer that becomes null when the component is destroyed; the
  // dispatch code holds one across event handlers that may free the sender.
  class TWeakRef {
   public:
    explicit TWeakRef(TComponent* target);
    ~TWeakRef();
    TWeakRef(const TWeakRef&) = delete;
    TWeakRef& operator=(const TWeakRef&) = delete;
    TComponent* Get() const { return target_; }
    bool Alive() const { return target_ != nullptr; }

   private:
    friend class TComponent;
    TComponent* target_;
  };

 protected:
  void FreeOwnedComponents();

 private:
  TComponent* owner_;
  std::wstring name_;
  std::vector<TComponent*> components_;
  std::vector<TWeakRef*> weakRefs_;
};

// ---------------------------------------------------------------- fonts

// Font of a control. Height is the character-cell height in pixels when
// positive (a negative value is the character height without the internal
// leading). A change repaints the control and ends its ParentFont.
class TFont {
 public:
  TFont();
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const std::wstring& Name() const { return name_; }
  int Height() const { return height_; }
  TColor Color() const { return color_; }
  bool Bold() const { return bold_; }
  bool Underline() const { return underline_; }
  BYTE Charset() const { return charset_; }
  void SetName(const std::wstring& name);
  void SetHeight(int height);
  void SetColor(TColor color);
  void SetBold(bool bold);
  void SetUnderline(bool underline);
  void SetCharset(BYTE charset);
  // Copies name, height, colour, style and character set.
  void Assign(const TFont& other);
  HFONT Handle() const;  // owned by the font, valid until the next change

 private:
  friend class TControl;
  void Changed(bool byUser);
  TControl* control_ = nullptr;
  std::wstring name_;
  int height_;
  TColor color_;
  bool bold_ = false;
  bool underline_ = false;
  BYTE charset_ = DEFAULT_CHARSET;
  mutable HFONT handle_ = nullptr;
};

// Size limits of a form (0: no limit).
struct TSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
};

// ---------------------------------------------------------------- controls

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  // Bounds relative to the parent's client area (screen for forms).
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  virtual int ClientWidth() const { return width_; }
  virtual int ClientHeight() const { return height_; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent up to the top-level window visible too.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // The colour follows the parent's while ParentColor is set; SetColor ends it.
  TColor Color() const;
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  // The font follows the parent's while ParentFont is set; changing any
  // attribute of Font() ends it.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);

  const std::wstring& Caption() const { return caption_; }
  virtual void SetCaption(const std::wstring& caption);
  // Free text; our windows keep item indexes in it. Never shown as a tooltip.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor) { cursor_ = cursor; }

  // Z order among the parent's children (0 = at the back).
  int ZIndex() const;
  void BringToFront();
  void SendToBack();

  virtual bool IsWindowed() const { return false; }
  virtual void Invalidate();
  // Top-left corner of the control in screen coordinates.
  virtual POINT ClientOrigin() const;

  // Events, and the methods that fire them (the window procedure calls these;
  // tests may too).
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  // The mouse left the control (graphic controls: their parent notices when
  // the pointer moves to another control or leaves its window).
  TNotifyEvent OnMouseLeave;
  virtual void Click();
  void DblClick();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void MouseMove(TShiftState shift, int x, int y);
  void MouseLeave();

 protected:
  friend class TFont;
  friend class TWinControl;
  friend class TScrollBox;
  // Called after the font changed (size-to-text controls re-measure).
  virtual void FontChanged() { Invalidate(); }
  virtual void ParentFontChanged();
  // The bounds fields without side effects (for windows moved by the system).
  void StoreBounds(int left, int top, int width, int height);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;

 private:
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  TFont font_;
  bool parentFont_ = true;
  std::wstring caption_;
  std::wstring hint_;
  TCursor cursor_ = crDefault;
};

// A control without a window; its parent paints it and routes its mouse input.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  // Draws the control with (0, 0) at its top-left corner, clipped to it.
  virtual void Paint(HDC dc) = 0;
};

// A control with its own window. The window is made when the control gets a
// parent that has one (forms make theirs at once) and lives until the
// control is destroyed; it is never re-created.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  HWND Handle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != nullptr; }
  bool IsWindowed() const override { return true; }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;  // in Z order, 0 at the back
  int IndexOfControl(const TControl* control) const;

  // The top-most visible, enabled graphic child at a client point, or null.
  TControl* ControlAtPos(POINT clientPoint) const;
  // The whole caption of the top-most label with text at a client point when
  // that label shows it cut, else empty: what the tooltip offers there.
  std::wstring CutTextAt(POINT clientPoint) const;
  // The tooltip's text now (empty: no tooltip) and its window (null until
  // the pointer first met a cut caption).
  const std::wstring& TooltipShown() const { return tipText_; }
  HWND TooltipHandle() const { return tooltip_; }

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  bool Showing() const override;
  void Invalidate() override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  POINT ClientOrigin() const override;

  bool DoubleBuffered() const { return doubleBuffered_; }
  // Our own windows always paint through a back buffer; the flag is kept so
  // layouts can state it.
  void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
  // Gives the window a region: its rectangle with corners rounded by an
  // ellipse of the given size (0, 0 removes the region).
  void SetRoundedRegion(int ellipseWidth, int ellipseHeight);

  // Paints the control and its children, as they would look on screen, into
  // dc with the control's top-left corner at (x, y).
  virtual void PaintTo(HDC dc, int x, int y);

  // The object of a window of this library (null for any other window).
  static TWinControl* FindControl(HWND hwnd);

 protected:
  friend class TControl;
  friend class TFont;
  friend class TApplication;
  friend LRESULT CALLBACK VclWindowProc(HWND, UINT, WPARAM, LPARAM);

  // Makes the window. The default makes a window of the library's own class;
  // wrappers of native controls create theirs and call SubclassHandle.
  virtual HWND CreateWindowHandle(HWND parentWindow);
  // Registers (once) and names the window class of the library's windows.
  static const wchar_t* LibraryWindowClass();
  virtual DWORD WindowStyle() const;
  virtual DWORD WindowExStyle() const { return 0; }
  // Creates the window when possible (parent has one), then the children's.
  void EnsureHandle();
  // Adopts a window made by another class: maps it to this object and routes
  // it through the library's window procedure.
  void SubclassHandle(HWND hwnd);
  bool IsSubclassed() const { return oldWndProc_ != nullptr; }

  // The library's handling of one message; false lets the default procedure
  // (DefWindowProc, or the native control's) run.
  virtual bool WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
  // Reflected notifications from this control's own window.
  virtual void CommandNotify(WORD /*code*/) {}
  virtual bool NotifyNotify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }
  // Background brush for WM_CTLCOLOR*; null leaves the default.
  virtual HBRUSH CtlColor(HDC /*dc*/) { return nullptr; }

  // Fills the background and paints the graphic children (client coordinates).
  virtual void PaintWindow(HDC dc);
  void PaintGraphicChildren(HDC dc);

  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void RaiseControl(TControl* control, bool toFront);

  HWND handle_ = nullptr;
  std::vector<TControl*> controls_;

 private:
  bool HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam);
  void TrackHover(TControl* target);
  void UpdateTooltip(UINT msg, WPARAM wParam, LPARAM lParam);
  bool HandleSetCursor(LPARAM lParam);
  void PaintMessage();
  void DestroyHandle();

  WNDPROC oldWndProc_ = nullptr;
  bool doubleBuffered_ = true;
  TControl* mouseControl_ = nullptr;  // graphic child holding the mouse capture
  TControl* hoverControl_ = nullptr;  // graphic child under the pointer (for OnMouseLeave)
  TMouseButton mouseButton_ = mbLeft;
  bool clickPending_ = false;
  HWND tooltip_ = nullptr;  // owned; made when first needed
  std::wstring tipText_;
};

LRESULT CALLBACK VclWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- forms

// A borderless top-level window whose whole area is client area. Its window
// is made by the constructor and never re-created (other code registers
// notifications on it). Forms made while a main form exists are owned by it.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  void BeforeDestruction() override;

  void SetCaption(const std::wstring& caption) override;
  void SetVisible(bool visible) override;
  void SetBounds(int left, int top, int width, int height) override;
  bool Showing() const override;

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  // Above every window that is not topmost itself (message boxes).
  bool StayOnTop() const;
  void SetStayOnTop(bool value);
  TSizeConstraints Constraints;

  // Runs OnClose (which may refuse with caNone). The main form then ends the
  // application (freed after Run's loop); another form hides, minimises or
  // is released as the action says; a modal form ends its loop.
  void Close();
  // Shows the form modally: other windows of the application are disabled
  // and a message loop runs (timers keep firing) until ModalResult is set,
  // Close is called or the application terminates. Returns the result.
  int ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool IsModal() const { return modal_; }
  // Frees the form once no message handler is running any more.
  void Release();
  // Runs OnCreate once (CreateForm, or the first Show, does it).
  void DoCreate();
  // Labels on the form fit their captions to their boxes (TLabel::FittingOn).
  bool FitTexts() const { return fitTexts_; }
  void SetFitTexts(bool value);
  bool Active() const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TNotifyEvent OnDestroy;
  TMessageEvent OnMessage;

 protected:
  HWND CreateWindowHandle(HWND parentWindow) override;
  DWORD WindowStyle() const override;
  bool WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void ApplyPosition();
  bool CloseQueryAndClose(TCloseAction& action);

  TPosition position_ = poDesigned;
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool created_ = false;
  bool destroyed_ = false;
  bool positioned_ = false;
  bool fitTexts_ = false;
};

// ---------------------------------------------------------------- graphic controls

// Text on the parent. Labels start with AutoSize off (our layouts set every
// size in code) and are opaque in their parent's colour until Transparent is
// set or SetColor gives them their own. Ampersands are shown as they are.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);

  void SetCaption(const std::wstring& caption) override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  // Right-to-left reading order (Arabic captions).
  bool RightToLeftReading() const { return rtlReading_; }
  void SetRightToLeftReading(bool value);
  TEllipsisPosition EllipsisPosition() const { return ellipsis_; }
  void SetEllipsisPosition(TEllipsisPosition value);
  void SetBounds(int left, int top, int width, int height) override;

  // Size of the caption in the label's font (wrapped at the width when
  // WordWrap is on).
  SIZE TextExtent() const;
  // The text as painted: the caption, or with the end ellipsis and a caption
  // that does not fit the box, its longest start that fits with "..." after it.
  std::wstring ShownText() const;
  void Paint(HDC dc) override;

  // Fitting, on while the label's form asks for it (TForm::SetFitTexts): a
  // caption too big for its box is shown in a smaller face (down to four
  // fifths of the font's height, never under 11 pixels), on further lines
  // where the box is tall enough, and else cut with "..." at the end (in the
  // label's own face) and offered whole as a tooltip.
  bool FittingOn() const;
  // The face height and line breaking the caption is painted with.
  int ShownFontHeight() const;
  bool ShownWordWrap() const;
  // The caption is shown cut (with "..."), not whole.
  bool TextCut() const;
  // The whole caption while it is shown cut, else empty.
  std::wstring TooltipText() const;
  // Pixels kept free left and right of the caption (the rounded ends of a
  // button): fitting and painting use the box without them.
  int TextMargin() const { return textMargin_; }
  void SetTextMargin(int value);
  // Words longer than a line are broken inside (paths in a wrapped text).
  bool BreakLongWords() const { return breakLongWords_; }
  void SetBreakLongWords(bool value);
  // The labels (a row of buttons) show one face: each takes the smallest
  // that any of them needs to fit, never a smaller one than that.
  static void ShareFace(const std::vector<TLabel*>& labels);
  ~TLabel() override;

 protected:
  void FontChanged() override;

 private:
  // How the caption is shown, and what that was worked out from.
  struct FIT {
    std::wstring Caption;
    int Width = -1, Height = -1;
    LOGFONTW Base = {};
    bool WrapSet = false;
    TEllipsisPosition Ellipsis = epNone;
    bool On = false;
    int Margin = 0;
    bool BreakWords = false;
    int FontHeight = 0;
    bool Wrap = false;
    std::wstring Shown;
    bool Cut = false;
    HFONT Face = nullptr;  // owned; null: the label's own font
  };
  const FIT& Fitted() const;
  const FIT& OwnFitted() const;
  int TextWidth() const;
  void AdjustBounds();
  UINT DrawFlags() const;
  bool FitsBox(HDC dc, const std::wstring& text) const;
  std::wstring CutToBox(HDC dc) const;
  mutable FIT fit_;
  // The fit in the face a row shares, when smaller than the label's own.
  mutable FIT shared_;
  std::shared_ptr<std::vector<TLabel*>> faceGroup_;
  int textMargin_ = 0;
  bool breakLongWords_ = false;

  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  TEllipsisPosition ellipsis_ = epNone;
  bool wordWrap_ = false;
  bool transparent_ = false;
  bool autoSize_ = false;
  bool rtlReading_ = false;
  bool adjusting_ = false;
};

// A filled rectangle or rounded rectangle (corner ellipse: a quarter of the
// shorter side) with a one-pixel pen.
class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* AOwner);

  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType shape);
  TColor PenColor() const { return penColor_; }
  void SetPenColor(TColor color);
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor color);
  void Paint(HDC dc) override;

 private:
  TShapeType shape_ = stRectangle;
  TColor penColor_ = clBlack;
  TColor brushColor_ = clWhite;
};

// ---------------------------------------------------------------- containers

// A windowed container in its own colour, without border or bevel; a
// non-empty caption is drawn centred.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);
  void SetCaption(const std::wstring& caption) override;

 protected:
  void PaintWindow(HDC dc) override;
};

// One scroll bar of a scroll box. Range is the scrolled extent set by code;
// the bar shows while Visible and the range exceeds the client size.
class TControlScrollBar {
 public:
  int Range() const { return range_; }
  void SetRange(int range);
  int Position() const { return position_; }
  void SetPosition(int position);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value > 0 ? value : 1; }
  // Visible and needed (the range exceeds the client size).
  bool IsScrollBarVisible() const;
  // The largest position (range - client size, at least 0).
  int MaxPosition() const;

 private:
  friend class TScrollBox;
  TControlScrollBar(class TScrollBox* box, int bar) : box_(box), bar_(bar) {}
  TScrollBox* box_;
  int bar_;  // SB_HORZ or SB_VERT
  int range_ = 0;
  int position_ = 0;
  bool visible_ = true;
  int increment_ = 8;
};

// A windowed container without border whose children move when it scrolls:
// a child's Top and Left stay relative to the visible client area.
class TScrollBox : public TWinControl {
 public:
  explicit TScrollBox(TComponent* AOwner);
  TControlScrollBar& VertScrollBar() { return vert_; }
  TControlScrollBar& HorzScrollBar() { return horz_; }
  // Moves every child by (dx, dy) without touching the bars (the bars'
  // positions call it with the opposite of their change).
  void ScrollBy(int dx, int dy);

 protected:
  bool WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  DWORD WindowStyle() const override;

 private:
  friend class TControlScrollBar;
  void StoreChildBounds(TControl* child, int left, int top);
  void UpdateScrollBars();
  void HandleScroll(TControlScrollBar& bar, WORD code);

  TControlScrollBar horz_{this, SB_HORZ};
  TControlScrollBar vert_{this, SB_VERT};
  bool updating_ = false;
};

// ---------------------------------------------------------------- timers

// Calls OnTimer every Interval milliseconds while Enabled (both as set;
// Interval 0 stops it). Ticks arrive through the message queue, so they keep
// coming inside nested loops (modal forms, ProcessMessages, menus, drags),
// and a handler that pumps messages can be entered again.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;
  // One tick as the message loop would deliver it.
  void DoTimer();

 private:
  void Update();
  unsigned interval_ = 1000;
  bool enabled_ = true;
  UINT_PTR id_ = 0;
};

// ---------------------------------------------------------------- menus and tray

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption) { caption_ = caption; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  TNotifyEvent OnClick;
  void Click();

 private:
  std::wstring caption_;
  bool enabled_ = true;
  bool visible_ = true;
};

// A context menu of items (not owned by the menu: their owner frees them;
// an item that is freed leaves the menu).
class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  void Add(TMenuItem* item);
  int Count() const;
  TMenuItem* Items(int index) const;
  // Shows the menu at a screen point and runs the chosen item's OnClick.
  // The owner window (null: the application's) becomes the foreground window
  // first so the menu closes when the user clicks elsewhere.
  void Popup(int x, int y, HWND ownerWindow = nullptr);
  // Id of the native menu item that stands for item index (for tests that
  // drive the menu by its command ids).
  static UINT CommandIdOf(int index) { return 100 + static_cast<UINT>(index); }

 private:
  std::vector<TComponent::TWeakRef*> items_;
};

// The icon in the notification area. It is added again when Explorer
// restarts ("TaskbarCreated").
class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* AOwner);
  ~TTrayIcon() override;
  // The icon is copied; the caller keeps its own.
  void SetIcon(HICON icon);
  HICON Icon() const { return icon_; }
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  TPopupMenu* PopupMenu() const { return menu_; }
  void SetPopupMenu(TPopupMenu* menu) { menu_ = menu; }
  // Whether the shell accepted the icon at the last add or change.
  bool Shown() const { return shown_; }
  HWND Handle() const { return hwnd_; }
  static UINT CallbackMessage() { return WM_APP + 0x101; }

  TNotifyEvent OnClick;
  void Click();
  // The right-click path: foreground, then the menu.
  void ShowMenu();

 private:
  static LRESULT CALLBACK TrayWndProc(HWND, UINT, WPARAM, LPARAM);
  void Apply(DWORD action);
  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring hint_;
  bool visible_ = false;
  bool shown_ = false;
  TPopupMenu* menu_ = nullptr;
};

// ---------------------------------------------------------------- application

// The application: a hidden top-level window of class "TApplication" whose
// caption is the title (other programs find the running one by both), the
// main form and the message loops.
//
// Nested loops: handlers may pump messages (ProcessMessages, ShowModal,
// menus, drags). A WM_QUIT met in any of them sets Terminated, so the
// outermost loop still ends; forms released or closed meanwhile are freed
// only when no handler is running any more, and the main form itself only
// after Run's loop has ended.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  HWND Handle();
  const std::wstring& Title() const { return title_; }
  void SetTitle(const std::wstring& title);

  // Registers a form made by the caller: the first one becomes the main
  // form; its OnCreate runs. Returns the form.
  TForm* CreateForm(TForm* form);
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form, runs the message loop until Terminated, then frees
  // the forms the application owns (the main form's OnDestroy runs then).
  void Run();
  void ProcessMessages();
  // Waits for and handles one message.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Minimises the main form to the taskbar; Restore shows it again.
  void Minimize();
  void Restore();
  // Nesting depth of message handlers now running (0: in no handler).
  int DispatchDepth() const { return depth_; }

  // Test-only: forget a termination and drop a queued WM_QUIT, so several
  // tests can run loops in one process. Production never calls it.
  void ResetForTests();

 private:
  friend class TForm;
  static LRESULT CALLBACK AppWndProc(HWND, UINT, WPARAM, LPARAM);
  bool ProcessMessage();
  void FreeReleasedForms();
  void HideForms();
  void ScheduleRestore();
  void FormDestroyed(TForm* form);

  HWND hwnd_ = nullptr;
  std::wstring title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool restorePosted_ = false;
  int depth_ = 0;
  std::vector<TComponent::TWeakRef*> released_;
  std::vector<TComponent::TWeakRef*> hiddenForms_;
};

// The screen: its size and the cursor shown over every window of the
// application while it is not crDefault.
class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  int Width() const;
  int Height() const;

 private:
  TCursor cursor_ = crDefault;
};

HCURSOR LoadCursorOf(TCursor cursor);

extern TApplication* Application;
extern TScreen* Screen;
