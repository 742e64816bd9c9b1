/*
 * Builds the plan wizard fixture. SetUp makes three temporary drives, gives either a new main
 * window or the test host the English table, one device made from the two target drives and the
 * source root, then fills the source with folders and a file. OpenWizard creates the wizard on
 * whichever host was chosen, and a weak reference lets CloseWizard free it only while it still
 * exists. RunExpectingAlert uses a polling timer to answer a message box that appears while an
 * action runs.
 */
#include "tests/dialogs/Wizardfixture.h"

#include "classlib/Langtextutil.h"
#include "tests/mainwindow/Pagesfixture.h"

// The 30 ms timer is enabled before action runs, so it can fire while action is still inside a
// message box; only the first box found is read and closed.
std::wstring RunExpectingAlert(const std::function<void()>& action) {
  std::wstring text;
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(30);
  timer->OnTimer = [&](TObject*) {
    TMsgForm* box = GetActiveMsgForm();
    if (!box) return;
    // Stopped first, so that no later tick, including one during the Click, handles a second box.
    timer->SetEnabled(false);
    text = box->Msg_Lab->Caption();
    box->Center_Btn_Lab->Click();
  };
  timer->SetEnabled(true);
  action();
  timer->SetEnabled(false);
  return text;
}

namespace {

// The caller owns the result. With 'P' and 'Q' the letters are P, Z and Q, and LettersText is "P:
// Q:"; volume Z has no sizes set.
EXTERNAL_STORAGE_INFO_LISTITEM* MakeDevice(wchar_t a, wchar_t b) {
  auto* item = new EXTERNAL_STORAGE_INFO_LISTITEM();
  item->Kind = STORAGE_ITEM_DRIVE;
  item->UsbDevInst = 7;
  item->Manufacturer = L"Maker";
  item->Product = L"Disk";
  item->LetterCount = 3;
  // An optical volume between the two: only fixed and removable ones are offered.
  item->Letters[0] = static_cast<uint8_t>(a);
  item->DriveTypes[0] = DRIVE_FIXED;
  item->TotalBytes[0] = 500ull << 30;
  item->FreeBytes[0] = 300ull << 30;
  item->Letters[1] = static_cast<uint8_t>('Z');
  item->DriveTypes[1] = DRIVE_CDROM;
  item->Letters[2] = static_cast<uint8_t>(b);
  item->DriveTypes[2] = DRIVE_REMOVABLE;
  item->TotalBytes[2] = 64ull << 30;
  item->FreeBytes[2] = 16ull << 30;
  item->LettersText = std::wstring(1, a) + L": " + std::wstring(1, b) + L":";
  return item;
}

// Any CreateDirectoryW failure is ignored; attributes of 0 leave the folder as it was created.
void MakeFolder(const std::wstring& path, DWORD attributes = 0) {
  CreateDirectoryW(path.c_str(), nullptr);
  if (attributes) SetFileAttributesW(path.c_str(), attributes);
}

}  // namespace

void PlanWizardTest::SetUp() {
  target1_ = std::make_unique<TempDrive>(L'P', L'Y');
  target2_ = std::make_unique<TempDrive>(L'P', L'Y');
  source_ = std::make_unique<TempDrive>(L'P', L'Y');
  ASSERT_TRUE(target1_->Ok() && target2_->Ok() && source_->Ok());
  // With the main window, the device goes into its storage list and is chosen by index 0; without
  // it, the host points at device_.
  if (use_main_window_) {
    main_ = new TMainForm(Application);
    ASSERT_EQ(LoadLanguageTable(&main_->Lang_Text_StringList, 1033), 0u);
    main_->External_Storage_List.push_back(MakeDevice(target1_->Letter(), target2_->Letter()));
    main_->Plan_Runner.Selected_Device_Index = 0;
    main_->Local_Drive_Roots.Count = 1;
    main_->Local_Drive_Roots.Roots[0] = SourceRoot();
  } else {
    ASSERT_EQ(LoadLanguageTable(&host_.Lang_Text_StringList, 1033), 0u);
    device_.reset(MakeDevice(target1_->Letter(), target2_->Letter()));
    host_.Selected_Device = device_.get();
    host_.Local_Drive_Roots.Count = 1;
    host_.Local_Drive_Roots.Roots[0] = SourceRoot();
  }
  MakeFolder(SourceRoot() + L"Alpha");
  MakeFolder(SourceRoot() + L"Alpha\\Inner");
  MakeFolder(SourceRoot() + L"Beta");
  MakeFolder(SourceRoot() + L"Hidden system", FILE_ATTRIBUTE_SYSTEM);
  HANDLE f = CreateFileW((SourceRoot() + L"file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// The wizard is closed before the main window is freed, and the drives are removed last.
void PlanWizardTest::TearDown() {
  CloseWizard();
  if (main_) {
    FreeMainFormForTest(main_);
    main_ = nullptr;
  }
  Application->ResetForTests();
  source_.reset();
  target2_.reset();
  target1_.reset();
}

TAddBackupPlan_Form* PlanWizardTest::OpenWizard(int mode) {
  CloseWizard();
  if (main_) main_->AddPlan_Mode = mode;
  host_.Add_Plan_Mode = mode;
  // The cast gives both branches the same reference type, clWindowHost&.
  wizard_ = new TAddBackupPlan_Form(Application, main_ ? static_cast<clWindowHost&>(main_->Window_Host) : host_);
  wizardRef_ = std::make_unique<TComponent::TWeakRef>(wizard_);
  wizard_->DoCreate();
  return wizard_;
}

void PlanWizardTest::CloseWizard() {
  // The weak reference is checked before Free, so a wizard that no longer exists is never freed
  // twice.
  if (wizardRef_ && wizardRef_->Alive()) wizard_->Free();
  wizardRef_.reset();
  wizard_ = nullptr;
}

std::vector<std::string> PlanWizardTest::PlanLines(const std::wstring& root) {
  std::vector<std::string> lines;
  const std::wstring path = GetPlanFilePath(root, false);
  if (!PathExists(path)) return lines;
  EXPECT_TRUE(ReadCrLfLines(path, &lines)) << "every line ends with CR LF";
  return lines;
}

void PlanWizardTest::GoToStep3() {
  wizard_->Step_Next_Btn_Label->Click();
  ASSERT_EQ(wizard_->CurrentStep(), 2);
  wizard_->Step_Next_Btn_Label->Click();
  ASSERT_EQ(wizard_->CurrentStep(), 3);
}
