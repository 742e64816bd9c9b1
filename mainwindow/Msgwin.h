// TMsgForm: the application's own borderless message box. Only TMainForm's
// ShowInfoMessage, ShowAlertMessage and AskYesNo create it.
#pragma once

#include <string>

#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"

// Pictures of the box (resource type "BINRES").
const int MSG_ICON_SUCCESS = 28021;   // green round mark with a tick
const int MSG_ICON_FAILURE = 28022;   // red round mark with a cross
const int MSG_ICON_QUESTION = 28023;  // yellow triangle with "!"

class TMsgForm : public TForm {
 public:
  // Lays the box out with the given colours (Theme_Colors of the main window)
  // and character set; centred on the owner's main form when there is one.
  TMsgForm(TComponent* AOwner, const TColor* themeColors, BYTE charset);

  TPanel* Message_Panel = nullptr;
  TLabel* Message_Title_Label = nullptr;
  TLabel* Message_BK_Label = nullptr;
  TImage* Msg_Ico_Img = nullptr;
  TLabel* Msg_Lab = nullptr;
  TLabel* Message_Info_Separate_Label = nullptr;
  TShape* Left_Btn_BK_Shape = nullptr;
  TLabel* Left_Btn_Label = nullptr;
  TShape* Center_Btn_BK_Shape = nullptr;
  TLabel* Center_Btn_Lab = nullptr;
  TShape* Right_Btn_BK_Shape = nullptr;
  TLabel* Right_Btn_Label = nullptr;

  // 0 at creation; the left and centre buttons set 1, the right button 0.
  int Msg_Result = 0;

  void Left_Btn_LabelClick(TObject* Sender);
  void Center_Btn_LabClick(TObject* Sender);
  void Right_Btn_LabelClick(TObject* Sender);
  void Message_PanelClick(TObject* Sender);
  void FormClick(TObject* Sender);
  void Message_Title_LabelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  // One "OK" button (centre) or "Yes" and "No" (left and right).
  void SetButtons(bool yesNo, const std::wstring& first, const std::wstring& second);
  void SetIcon(int pictureId);
  // The text; a text taller than its area makes the box taller (moving the
  // separator and the buttons down) so that it is shown whole.
  void SetText(const std::wstring& text);
  // The picture id now shown (0 before SetIcon).
  int IconId() const { return iconId_; }

 private:
  void Layout(const TColor* themeColors, BYTE charset);
  void FitHeightToText();
  void CloseBox();
  int iconId_ = 0;
};

// The box now shown modally, or null (the newest when boxes nest).
TMsgForm* GetActiveMsgForm();
