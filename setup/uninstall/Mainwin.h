// TMainForm of the uninstaller: one question, the removal with its progress,
// and the batch file that removes what is left once the program has ended.
#pragma once

#include <functional>
#include <string>

#include "classlib/Stringlist.h"
#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"
#include "setup/core/Setupmsgwin.h"
#include "setup/core/Uninstallroutine.h"

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);

  TLabel* Main_BK_Lab = nullptr;
  TLabel* Top_BK_Lab = nullptr;
  TLabel* Top_Title_Lab = nullptr;
  TLabel* Main_BK_Up_Lab = nullptr;
  TLabel* Main_BK_Down_Lab = nullptr;
  TImage* Logo_Product_Img = nullptr;
  TLabel* Main_Title_Lab = nullptr;
  TLabel* NextBtn_BK_Lab = nullptr;
  TLabel* NextBtn_Lab = nullptr;
  TLabel* QuitBtn_BK_Lab = nullptr;
  TLabel* QuitBtn_Lab = nullptr;
  TPanel* Main_Pan = nullptr;
  TImage* Step_1_Img = nullptr;
  TImage* Step_2_Img = nullptr;
  TImage* Step_3_Img = nullptr;
  TImage* Step_Arrow_0_Img = nullptr;
  TImage* Step_Arrow_1_Img = nullptr;
  TImage* Main_BK_Logo_Img = nullptr;
  TLabel* MainMsg_Lab = nullptr;
  TPanel* Progress_Pan = nullptr;
  TLabel* Progress_BK_Black_Lab = nullptr;
  TLabel* Progress_BK_White_Lab = nullptr;
  TLabel* Progress_BK_Bar_Lab = nullptr;
  TLabel* Progress_Percent_Lab = nullptr;
  TProgressBar* Progress_Bar = nullptr;
  // The installer's language choice and licence text: in the form, always
  // hidden (the uninstaller asks for no language).
  TPanel* Start_Pan = nullptr;
  TLabel* Lang_Lab = nullptr;
  TComboBox* Lang_CBox = nullptr;
  TMemo* License_Memo = nullptr;

  int Wizard_State = 3;  // 3 question, 4 removing, 5 done
  int Lang_Id = 1033;
  BYTE Font_Charset = DEFAULT_CHARSET;
  TStringList Lang_Table;
  bool Uninstall_Done = false;
  const TColor Title_Color = 0xC38031;
  const TColor Header_Color = 0xFFF4DF;
  const TColor Hover_Color = 0xC38031;

  // What the removal and the end of the program use; tests put in stand-ins.
  setup::UNINSTALL_REMOVERS Removers;
  setup::SELF_DELETE_STEPS SelfDelete;
  // The folder of the batch prepared for the end of the program (empty: none,
  // or already started or discarded), and the text of the done page.
  std::wstring Batch_Folder;
  int Done_Text_Id = setup::TEXT_UNINSTALL_COMPLETED;

  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void Top_Title_LabMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void NextBtn_LabClick(TObject* Sender);
  void QuitBtn_LabClick(TObject* Sender);
  void NextBtn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void QuitBtn_LabMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void NextBtn_LabMouseLeave(TObject* Sender);
  void QuitBtn_LabMouseLeave(TObject* Sender);

  void BuildWindowLayout();
  void BuildMainPanel();
  void BuildProgressPage();
  void LayoutRightToLeft();
  void ApplyLanguage(int lcid);
  void ShowWizardPage();
  void ShowInstallingPage();
  void ShowDonePage();
  void SetInstallProgress(int percent);
  void RunUninstall();
  void ShowSetupMessage(int kind, const std::wstring& text);
  // The last step, once: the prepared batch started when the window goes
  // (the restart takes the uninstaller when it does not start), or, when
  // the session ends first, the batch discarded and the restart told.
  void FinishSelfDelete(bool sessionEnding);

 protected:
  bool WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void CreateComponents();
  void HideUnusedComponents();
  void BindEvents();
  void SetStepPictures(int first, int second, int third);
  std::wstring Text(int id) const;
};
