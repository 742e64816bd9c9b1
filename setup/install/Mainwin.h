// TMainForm of the installer: the wizard (start, licence, options,
// installing, done), its layout in code for left-to-right and right-to-left
// languages, and the install routine's window side.
#pragma once

#include <functional>
#include <string>

#include "classlib/Stringlist.h"
#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"
#include "setup/core/Installroutine.h"
#include "setup/core/Setupmsgwin.h"

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);

  // On the window.
  TLabel *Main_BK_White_Lab = nullptr, *Main_BK_Black_Lab = nullptr, *Top_BK_Lab = nullptr, *Top_Title_Lab = nullptr;
  TLabel *Main_BK_Up_Lab = nullptr, *Main_BK_Down_Lab = nullptr, *Main_Title_Lab = nullptr;
  TImage* Logo_Product_Img = nullptr;
  TLabel *BackBtn_BK_Lab = nullptr, *BackBtn_Lab = nullptr, *QuitBtn_BK_Lab = nullptr, *QuitBtn_Lab = nullptr;
  TLabel *NextBtn_BK_Lab = nullptr, *NextBtn_Lab = nullptr;
  TMemo* License_Memo = nullptr;
  TPanel* Main_Pan = nullptr;
  // On Main_Pan.
  TPanel* Step_Pan[4] = {};        // Step_1_Pan to Step_4_Pan
  TLabel* Step_Lab[4] = {};        // Step_1_Lab to Step_4_Lab
  TImage* Step_Arrow_Img[3] = {};  // Step_Arrow_0_Img to Step_Arrow_2_Img
  TImage* Main_BK_Logo_Img = nullptr;
  TPanel *Start_Pan = nullptr, *Options_Pan = nullptr, *Progress_Pan = nullptr;
  // On Start_Pan.
  TLabel* Lang_Lab = nullptr;
  TComboBox* Lang_CBox = nullptr;
  TImage* Lic_Check_Img = nullptr;
  TLabel *Lic_Check_Lab = nullptr, *Lic_Link_Lab = nullptr, *UserNotice_Link_Lab = nullptr;
  // On Options_Pan.
  TLabel *SavePath_Title_Lab = nullptr, *SavePath_BK_Black_Lab = nullptr, *SavePath_BK_White_Lab = nullptr;
  TEdit* SavePath_Edit = nullptr;
  TImage *Shortcut_Check_Img = nullptr, *RunAafterBoot_Check_Img = nullptr;
  TLabel *Shortcut_Check_Lab = nullptr, *RunAafterBoot_Check_Lab = nullptr;
  // On Progress_Pan.
  TLabel *Progress_BK_Black_Lab = nullptr, *Progress_BK_White_Lab = nullptr, *Progress_BK_Bar_Lab = nullptr;
  TLabel* Progress_Percent_Lab = nullptr;
  TProgressBar* Progress_Bar = nullptr;

  int Wizard_State = 3;
  bool License_Ticked = false;
  bool Desktop_Shortcut_Flag = true;
  bool Run_After_Boot_Flag = true;
  int Lang_Id = 1033;
  BYTE Font_Charset = DEFAULT_CHARSET;
  TStringList Lang_Table;
  const TColor Title_Color = 0xC38031;
  const TColor Header_Color = 0xFFF4DF;
  const TColor Hover_Color = 0xC38031;
  const TColor Step_On_Color = 0xC38031;
  const TColor Step_Off_Color = 0xE6E6E6;
  const TColor Step_On_Text_Color = 0xFFFFFF;
  const TColor Step_Off_Text_Color = 0x000000;

  // The install routine's writers; tests put in stand-ins.
  setup::INSTALL_WRITERS Writers;
  // Opens a file with the program the system gives it ("open", SW_SHOW), in
  // the working folder when one is given; tests put in a stand-in.
  std::function<void(const std::wstring& file, const std::wstring& folder)> ShellOpen;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void BackBtn_LabClick(TObject* Sender);
  void NextBtn_LabClick(TObject* Sender);
  void Lic_Link_LabClick(TObject* Sender);
  void QuitBtn_LabClick(TObject* Sender);
  void Lic_Check_ImgClick(TObject* Sender);
  void Shortcut_Check_ImgClick(TObject* Sender);
  void RunAafterBoot_Check_ImgClick(TObject* Sender);
  void Lang_CBoxChange(TObject* Sender);
  void UserNotice_Link_LabClick(TObject* Sender);
  void Top_Title_LabMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void BackBtn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void NextBtn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void QuitBtn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void BackBtn_LabMouseLeave(TObject* Sender);
  void NextBtn_LabMouseLeave(TObject* Sender);
  void QuitBtn_LabMouseLeave(TObject* Sender);

  void ShowWizardPage();
  void ApplyLanguage(int lcid);
  void BuildWindowLayout();
  void BuildStepPanels();
  void BuildStartPage();
  void BuildOptionsPage();
  void BuildProgressPage();
  void LayoutLeftToRight();
  void LayoutRightToLeft();
  void RunInstall();
  void SetInstallProgress(int percent);
  void ShowSetupMessage(int kind, const std::wstring& text);
  bool AskSetupQuestion(const std::wstring& text);

 private:
  void CreateComponents();
  void BindEvents();
  void SetButtonHover(TLabel* label, TLabel* frame, bool over);
  void SetNextEnabled(bool enabled);
  void SetStep(int on);
  std::wstring Text(int id) const;
  bool activated_ = false;
};

// Right-to-left extended styles of the edit, the combo box and the memo.
void SetRightToLeftStyle(TWinControl* control, LONG bits);
void ClearRightToLeftStyle(TWinControl* control, LONG bits);
