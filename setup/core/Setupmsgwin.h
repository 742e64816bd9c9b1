// TSetupMsgForm: the setup programs' own message and question box, drawn in
// the style of their windows (title bar, icon, wrapped text, one or two flat
// buttons), mirrored for Arabic.
#pragma once

#include <string>

#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"

class TStringList;

namespace setup {

// Pictures of the box (resource type "BINRES", 32 by 32).
const int SETUP_ICON_ERROR = 22001;
const int SETUP_ICON_INFO = 22002;
const int SETUP_ICON_QUESTION = 22003;
const int SETUP_ICON_WARNING = 22004;
const int SETUP_MSG_ERROR = 1;  // message kinds
const int SETUP_MSG_INFO = 2;

// What the box takes from the main window of the program it runs in.
struct SETUP_MSG_HOST {
  int LangId;
  BYTE Charset;
  TColor TitleColor;
  std::wstring TitleCaption;  // the caption of the main window's title bar
  const TStringList* LangTable;
};

class TSetupMsgForm : public TForm {
 public:
  TSetupMsgForm(TComponent* AOwner, const SETUP_MSG_HOST& host);

  TLabel* Main_BK_Black_Lab = nullptr;
  TLabel* Main_BK_White_Lab = nullptr;
  TLabel* Top_BK_Lab = nullptr;
  TLabel* Top_Title_Lab = nullptr;
  TLabel* Msg_Lab = nullptr;
  TImage* MsgLogo_Img = nullptr;
  TPanel* Btn_Left_Pan = nullptr;
  TPanel* Btn_Right_Pan = nullptr;
  TLabel* LB_Btn_Lab = nullptr;
  TLabel* RB_Btn_Lab = nullptr;

  // True only when the left button (Yes) closed the box.
  bool Msg_Result = false;

  void FormCreate(TObject* Sender);
  void LB_Btn_LabClick(TObject* Sender);
  void RB_Btn_LabClick(TObject* Sender);
  void Top_Title_LabMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void LB_Btn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void RB_Btn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void LB_Btn_LabMouseLeave(TObject* Sender);
  void RB_Btn_LabMouseLeave(TObject* Sender);

  void BuildLayout();
  void LayoutRightButton();
  void LayoutLeftButton();
  void LayoutRightToLeft();

  // Fills the box for one message (one button, OK) or one question (Yes, No).
  void PrepareMessage(int kind, const std::wstring& text);
  void PrepareQuestion(const std::wstring& text);

 private:
  void CreateComponents();
  void StyleButtonLabel(TLabel* label, const wchar_t* caption);
  SETUP_MSG_HOST host_;
};

// The box of a message of the kind (1 error, 2 information, other warning),
// shown modally.
void ShowSetupMessage(const SETUP_MSG_HOST& host, int kind, const std::wstring& text);
// A question: true for Yes; every other way of closing the box answers No.
bool AskSetupQuestion(const SETUP_MSG_HOST& host, const std::wstring& text);
// The box now shown modally, or null (tests play the user through it).
TSetupMsgForm* GetActiveSetupMsgForm();

}  // namespace setup
