// The plan wizard's state, set-up, step navigation, the "Basic" page, the
// selection summary, the target volume page, the loading of an edited plan
// and the save of the plan record.
#include "dialogs/Addbackupplan_win.h"

#include <climits>
#include <initializer_list>

#include "device/Externaldriveutil.h"
#include "dialogs/Folderlistviewutil.h"
#include "dialogs/Windowhost.h"
#include "engine/Planrecordfile.h"
#include "engine/Runhistoryutil.h"
#include "engine/Scheduletable.h"
#include "foundation/Numtextutil.h"
#include "foundation/Winfolderutil.h"

namespace {

// ShowStep loads the CURRENT picture for the visible step. When step 1 is not visible it shows its
// PASSED picture. Steps 2 and 3 show their IDLE picture whenever they are not visible, even after
// step 3 has left step 2 behind.
const int STEP_PICTURE_1_CURRENT = 24021;
const int STEP_PICTURE_1_PASSED = 24022;
const int STEP_PICTURE_2_CURRENT = 24023;
const int STEP_PICTURE_2_IDLE = 24024;
const int STEP_PICTURE_3_CURRENT = 24025;
const int STEP_PICTURE_3_IDLE = 24026;

// Language text ids for the summary, indexed by WIZARD_BASIC_ENTRY. UpdateSelectionSummary uses
// index 0 or 1 on its own, and joins indexes 2 to 7.
const int kSummaryIds[BASIC_ENTRY_COUNT] = {20351, 20353, 20355, 20357, 20359, 20361, 20363, 20365};

// Text 20446 tells the user that no target volume is there to take the plan.
const int TEXT_NO_TARGET = 20446;
// Shown at step 1 when the cloud tab is visible and the summary caption holds no '/'.
const int TEXT_FILE_NOT_SELECTED = 20107;
// Used only by SaveFailureText, for the two disk-full errors.
const int TEXT_NO_SPACE = 20134;

// The alert of a failed save tells its true reason. A full drive and a
// drive that is gone have their own texts. No language text says that a
// drive which is there takes no writes (write-protected, access denied, a
// folder in the way): such a failure names the plan file and the Windows
// error, in the form a failed run uses for a file it could not write.
std::wstring SaveFailureText(clWindowHost& host, const std::wstring& root, DWORD error) {
  // Either error means a write ran out of room, so both get the "no space" text.
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return host.LangText(TEXT_NO_SPACE);
  // ERROR_BAD_PATHNAME leads to the same text SaveBackupPlan shows itself for an empty root. The
  // PathExists check catches a drive that went away between the volume page and the save.
  if (error == ERROR_BAD_PATHNAME || !PathExists(root)) return host.LangText(TEXT_NO_TARGET);
  // Any other error becomes a one-item failure list that names the plan file under root together
  // with the Windows error.
  return BuildRunFailureText({FormatFailedItem(GetPlanFilePath(root, false), error)}, 0);
}

// Only fixed and removable drives may take a plan. A letter of any other type is skipped both by
// PresetTargetDrive and by BuildTargetVolumePanels.
bool IsEligibleDriveType(int32_t type) { return type == DRIVE_FIXED || type == DRIVE_REMOVABLE; }

// Caps the device's letter count at EXTERNAL_MAX_LETTERS. A LetterCount above that maximum yields
// the maximum, so the per-letter loops stop there.
uint32_t LetterCountOf(const EXTERNAL_STORAGE_INFO_LISTITEM& d) {
  return d.LetterCount < static_cast<uint32_t>(EXTERNAL_MAX_LETTERS) ? d.LetterCount
                                                                     : static_cast<uint32_t>(EXTERNAL_MAX_LETTERS);
}

}  // namespace

// ---------------------------------------------------------------- construction

TAddBackupPlan_Form::TAddBackupPlan_Form(TComponent* AOwner, clWindowHost& host) : TForm(AOwner), host_(host) {
  // Translations may run longer than the boxes: labels fit their texts.
  SetFitTexts(true);
  // The constructor only makes, lays out and wires controls. Everything that reads the host's
  // devices or the edited plan waits for OnCreate, which BindHandlers binds to FormCreate.
  MakeComponents();
  FillImageLists();
  BuildLayout();
  BindHandlers();
  // If the Basic panel is visible, the default flags (UserData ticked, AllData not) make the
  // summary show the UserData text.
  UpdateSelectionSummary();
}

// The items' controls belong to the scroll box; only the records are ours.
TAddBackupPlan_Form::~TAddBackupPlan_Form() = default;

std::wstring TAddBackupPlan_Form::Text(int id) const { return host_.LangText(id); }

TColor TAddBackupPlan_Form::ThemeColor(int index) const { return host_.ThemeColor(index); }

// Maps a WIZARD_BASIC_ENTRY index to its named field so loops can read and write the flags. entry
// must be 0 to BASIC_ENTRY_COUNT - 1; nothing checks the range.
bool& TAddBackupPlan_Form::BasicFlag(int entry) {
  bool* flags[BASIC_ENTRY_COUNT] = {&Basic_AllData_Flag,   &Basic_UserData_Flag, &Basic_Documents_Flag,
                                    &Basic_Music_Flag,     &Basic_Pictures_Flag, &Basic_Videos_Flag,
                                    &Basic_Downloads_Flag, &Basic_Desktop_Flag};
  return *flags[entry];
}

// Same as BasicFlag, for WIZARD_FREQUENCY indexes 0 to FREQ_COUNT - 1.
bool& TAddBackupPlan_Form::FrequencyFlag(int choice) {
  bool* flags[FREQ_COUNT] = {&Frequency_Realtime_Flag,  &Frequency_EveryHour_Flag,  &Frequency_EveryDay_Flag,
                             &Frequency_EveryWeek_Flag, &Frequency_EveryMonth_Flag, &Frequency_Snapshot_Flag};
  return *flags[choice];
}

void TAddBackupPlan_Form::BindHandlers() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  // One drag handler serves both the form and the title label, so a press on either moves the
  // window.
  auto drag = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { TitleMouseDown(s, b, sh, x, y); };
  OnMouseDown = drag;
  Title_Label->OnMouseDown = drag;
  Close_Image->OnClick = [this](TObject* s) { Close_ImageClick(s); };
  Minimize_Image->OnClick = [this](TObject* s) { Minimize_ImageClick(s); };
  Step_Next_Btn_Label->OnClick = [this](TObject* s) { Step_Next_Btn_LabelClick(s); };
  Step_Back_Btn_Label->OnClick = [this](TObject* s) { Step_Back_Btn_LabelClick(s); };
  BasicFolder_Label->OnClick = [this](TObject*) { ShowContentTab(0); };
  SpecifyFolder_Label->OnClick = [this](TObject*) { ShowContentTab(1); };
  Cloud_Label->OnClick = [this](TObject*) { ShowContentTab(2); };
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) {
    // i is captured by value, so each tick image reports its own entry.
    Basic_Entries[i].Check_Image->OnClick = [this, i](TObject*) { Basic_Check_ImageClick(i); };
  }
  Volume_00_Btn_Label->OnClick = [this](TObject* s) { Volume_00_Btn_LabelClick(s); };
  Src_DriveLetter_ListView->OnClick = [this](TObject* s) { Src_DriveLetter_ListViewClick(s); };
  Src_Files_ListView->OnClick = [this](TObject* s) { Src_Files_ListViewClick(s); };
  Src_Files_ListView->OnDblClick = [this](TObject* s) { Src_Files_ListViewDblClick(s); };
  Cloud_Type_ListView->OnClick = [this](TObject* s) { Cloud_Type_ListViewClick(s); };
  Cloud_SrcFiles_ListView->OnClick = [this](TObject* s) { Cloud_SrcFiles_ListViewClick(s); };
  Cloud_SrcFiles_ListView->OnDblClick = [this](TObject* s) { Cloud_SrcFiles_ListViewDblClick(s); };
  for (int i = 0; i < FREQ_COUNT; ++i) {
    Frequency_Choices[i].Check_Image->OnClick = [this, i](TObject*) { Frequency_Check_ImageClick(i); };
  }
  for (int f = 0; f < FIELD_COUNT; ++f) {
    WIZARD_VALUE_CONTROLS& v = Frequency_Fields[f];
    // The week-day field gets no OnChange handler: Week_Day holds its number and ShowWeekDay
    // writes the day into the edit.
    if (f != FIELD_WEEK_DAY) v.Edit->OnChange = [this, f](TObject*) { Frequency_EditChange(f); };
    v.Dec_Label->OnMouseDown = [this, f](TObject*, TMouseButton, TShiftState, int, int) {
      Frequency_StepMouseDown(f, -1);
    };
    v.Inc_Label->OnMouseDown = [this, f](TObject*, TMouseButton, TShiftState, int, int) {
      Frequency_StepMouseDown(f, +1);
    };
  }
}

// The order matters. LoadPlanForEdit looks up volume root captions and source drive list items, so
// the lists and panels must exist first. UpdateFrequencyPage runs last so it shows the loaded
// frequency flags.
void TAddBackupPlan_Form::FormCreate(TObject*) {
  // Presets the first eligible letter as the target, so step 2 can pass without a volume click.
  PresetTargetDrive();
  FillSourceDriveList();
  FillCloudTypeList();
  BuildTargetVolumePanels();
  LoadPlanForEdit();
  UpdateFrequencyPage();
}

// ---------------------------------------------------------------- window

void TAddBackupPlan_Form::TitleMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  // Releasing the capture and sending this system command lets a press on the form or its title
  // label drag the window.
  SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);  // SC_MOVE | HTCAPTION
  Application->ProcessMessages();
}

void TAddBackupPlan_Form::Close_ImageClick(TObject*) {
  // A cloud listing pumps messages while it waits. A close during it would destroy the form under
  // the running listing, so the click is dropped.
  if (cloud_listing_) return;
  Close();
}

void TAddBackupPlan_Form::Minimize_ImageClick(TObject*) { Application->Minimize(); }

// ---------------------------------------------------------------- steps

int TAddBackupPlan_Form::CurrentStep() const {
  // The step is derived from panel visibility, checked from 3 down. ShowStep shows exactly one of
  // the three panels.
  if (Step3_SetFrequency_Panel->Visible()) return 3;
  if (Step2_SelectTargetDrive_Panel->Visible()) return 2;
  return 1;
}

void TAddBackupPlan_Form::ShowStep(int step) {
  Step1_BackupContent_Panel->SetVisible(step == 1);
  Step2_SelectTargetDrive_Panel->SetVisible(step == 2);
  Step3_SetFrequency_Panel->SetVisible(step == 3);
  LoadBinresImage(Add_Step1_Image, step == 1 ? STEP_PICTURE_1_CURRENT : STEP_PICTURE_1_PASSED);
  LoadBinresImage(Add_Step2_Image, step == 2 ? STEP_PICTURE_2_CURRENT : STEP_PICTURE_2_IDLE);
  LoadBinresImage(Add_Step3_Image, step == 3 ? STEP_PICTURE_3_CURRENT : STEP_PICTURE_3_IDLE);
  // The Back button is hidden on step 1. The Next caption is left to the callers.
  Step_Back_Btn_BK_Shape->SetVisible(step != 1);
  Step_Back_Btn_Label->SetVisible(step != 1);
}

void TAddBackupPlan_Form::Step_Next_Btn_LabelClick(TObject*) {
  if (cloud_listing_) return;
  switch (CurrentStep()) {
    case 1:
      // Only the cloud tab is checked here. Its summary is Cloud_Source_Path, and a path without
      // '/' counts as no cloud folder chosen.
      if (Cloud_Panel->Visible() && Selected_Files_Label->Caption().find(L'/') == std::wstring::npos) {
        host_.ShowAlertMessage(Text(TEXT_FILE_NOT_SELECTED));
        return;
      }
      ShowStep(2);
      break;
    case 2:
      // A plan is never saved without a target.
      if (Selected_TargetDrive_Label->Caption().empty()) {
        host_.ShowAlertMessage(Text(TEXT_NO_TARGET));
        return;
      }
      ShowStep(3);
      {
        // The real-time row is hidden for a cloud source and shown again for the other tabs, each
        // time step 3 is entered.
        const bool cloud = Cloud_Panel->Visible();
        for (TControl* c : std::initializer_list<TControl*>{Frequency_Choices[FREQ_REALTIME].Check_Image,
                                                            Frequency_Choices[FREQ_REALTIME].Label,
                                                            Frequency_Choices[FREQ_REALTIME].Des_Label}) {
          c->SetVisible(!cloud);
        }
        // A cloud-source plan never runs in real time: the schedule must not
        // say it does.
        if (cloud && Frequency_Realtime_Flag) {
          // For example, with Realtime ticked, every flag is cleared except Snapshot, which is
          // set. The page is then redrawn.
          for (int i = 0; i < FREQ_COUNT; ++i) FrequencyFlag(i) = i == FREQ_SNAPSHOT;
          UpdateFrequencyPage();
        }
      }
      Step_Next_Btn_BK_Shape->Show();
      Step_Next_Btn_Label->Show();
      // From here the next click on this label saves the plan.
      Step_Next_Btn_Label->SetCaption(L"OK");
      break;
    case 3:
      if (!SaveBackupPlan()) return;  // the alert has been shown; the wizard stays open
      Close();
      break;
  }
}

void TAddBackupPlan_Form::Step_Back_Btn_LabelClick(TObject*) {
  // Back does nothing on step 1, where its button is hidden anyway.
  if (cloud_listing_) return;
  switch (CurrentStep()) {
    case 2:
      ShowStep(1);
      break;
    case 3:
      ShowStep(2);
      Step_Next_Btn_BK_Shape->Show();
      Step_Next_Btn_Label->Show();
      // Leaving step 3 restores the Next caption that step 2 replaced with "OK".
      Step_Next_Btn_Label->SetCaption(L"Next");
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- tabs, "Basic" page, summary

void TAddBackupPlan_Form::ShowContentTab(int tab) {
  // The visible tab panel decides which source the summary shows and which source the save writes.
  // Switching tabs is refused while a cloud listing runs.
  if (cloud_listing_) return;
  BasicFolder_HighLight_UnderLine_Label->SetVisible(tab == 0);
  SpecifyFolder_HighLight_UnderLine_Label->SetVisible(tab == 1);
  Cloud_HighLight_UnderLine_Label->SetVisible(tab == 2);
  BasicFolder_Panel->SetVisible(tab == 0);
  SpecifyFolder_Panel->SetVisible(tab == 1);
  Cloud_Panel->SetVisible(tab == 2);
  UpdateSelectionSummary();
}

void TAddBackupPlan_Form::SetCheckPicture(TImage* image, bool ticked) {
  LoadBinresImage(image, ticked ? WIZARD_PICTURE_TICKED : WIZARD_PICTURE_EMPTY);
}

void TAddBackupPlan_Form::Basic_Check_ImageClick(int entry) {
  // The rules: ticking AllData ticks everything, and unticking it leaves the others. Ticking
  // UserData ticks Documents to Desktop, and unticking it clears AllData. Unticking any single
  // folder clears both AllData and UserData. Ticking a single folder never sets UserData, even
  // when all six folders end up ticked.
  const bool set = !BasicFlag(entry);
  BasicFlag(entry) = set;
  if (entry == BASIC_ALLDATA) {
    if (set) {
      for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) BasicFlag(i) = true;
    }
  } else if (entry == BASIC_USERDATA) {
    if (set) {
      for (int i = BASIC_DOCUMENTS; i < BASIC_ENTRY_COUNT; ++i) BasicFlag(i) = true;
    } else {
      Basic_AllData_Flag = false;
    }
  } else if (!set) {
    Basic_AllData_Flag = false;
    Basic_UserData_Flag = false;
  }
  // Every picture is redrawn, since one click can change several flags.
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) SetCheckPicture(Basic_Entries[i].Check_Image, BasicFlag(i));
  UpdateSelectionSummary();
}

// The caption also serves as the step-1 check for a cloud source.
void TAddBackupPlan_Form::UpdateSelectionSummary() {
  std::wstring text;
  if (BasicFolder_Panel->Visible()) {
    if (Basic_AllData_Flag) {
      text = Text(kSummaryIds[BASIC_ALLDATA]);
    } else if (Basic_UserData_Flag) {
      text = Text(kSummaryIds[BASIC_USERDATA]);
    } else {
      for (int i = BASIC_DOCUMENTS; i < BASIC_ENTRY_COUNT; ++i) {
        // Each ticked folder adds its text followed by " , ", the last one too. Documents and
        // Music give "<Documents> , <Music> , ". Nothing ticked gives an empty caption.
        if (BasicFlag(i)) text += Text(kSummaryIds[i]) + L" , ";
      }
    }
  } else if (SpecifyFolder_Panel->Visible()) {
    text = Folder_Source_Path;
  } else {
    text = Cloud_Source_Path;
  }
  Selected_Files_Label->SetCaption(text);
}

// ---------------------------------------------------------------- target volume page

void TAddBackupPlan_Form::PresetTargetDrive() {
  const EXTERNAL_STORAGE_INFO_LISTITEM* d = host_.SelectedDevice();
  // With no selected device the caption stays empty, and step 2 then needs a volume click.
  if (!d) return;
  for (uint32_t i = 0; i < LetterCountOf(*d); ++i) {
    if (IsEligibleDriveType(d->DriveTypes[i])) {
      // Letter 'E' gives "E:\", the three-character root that SaveBackupPlan cuts back out with
      // substr(0, 3).
      Selected_TargetDrive_Label->SetCaption(MakeCharString(d->Letters[i]) + L":\\");
      return;
    }
  }
}

void TAddBackupPlan_Form::FillVolumeItem(TLabel* name, TLabel* capacity, TLabel* barTrack, TLabel* bar,
                                         TLabel* freeSpace, TLabel* root, TLabel* totalText, TLabel* freeText,
                                         wchar_t letter, ULONGLONG total, ULONGLONG freeBytes) {
  const std::wstring drive(1, letter);
  name->SetCaption(drive + L":");
  capacity->SetAutoSize(false);
  capacity->SetCaption(L"  " + FormatSizeText(total) + L"  ");
  capacity->SetAutoSize(true);
  freeSpace->SetCaption(FormatSizeText(freeBytes) + L" " + Text(20367));
  root->SetCaption(drive + L":\\");
  totalText->SetCaption(Text(20040) + FormatSizeText(total));
  freeText->SetCaption(Text(20041) + FormatSizeText(freeBytes));
  // The bar shows the free share of the track, rounded. For example, 250 GB free of 1000 GB on a
  // 200-pixel track gives 0.25 * 200 + 0.5 = 50.5, so 50 pixels. A total of zero gives width 0 and
  // avoids the division.
  const double share = total ? static_cast<double>(freeBytes) / static_cast<double>(total) : 0.0;
  bar->SetWidth(total ? static_cast<int>(share * barTrack->Width() + 0.5) : 0);
}

void TAddBackupPlan_Form::BuildTargetVolumePanels() {
  // Re-entry guard, as AddVolumePanel pumps messages.
  if (building_volumes_) return;
  const EXTERNAL_STORAGE_INFO_LISTITEM* d = host_.SelectedDevice();
  if (d) {
    // The device list may change while AddVolumePanel pumps messages: work
    // on a copy of the entry.
    const EXTERNAL_STORAGE_INFO_LISTITEM device = *d;
    for (uint32_t i = 0; i < LetterCountOf(device); ++i) {
      if (!IsEligibleDriveType(device.DriveTypes[i])) continue;
      const wchar_t letter = static_cast<wchar_t>(device.Letters[i]);
      // The first eligible letter fills the design-time Volume_00 item. Each later eligible letter
      // gets a new panel appended to Volume_Panels_List.
      if (!Volume_Template_Used) {
        Volume_Template_Used = true;
        FillVolumeItem(Volume_00_Info_Name_Label, Volume_00_Info_Capacity_Label,
                       Volume_00_Info_Capacity_Progress_BK_Label, Volume_00_Info_Capacity_Progress_Bar_Label,
                       Volume_00_Info_FreeSpace_Label, Volume_00_RootPath_Label, Volume_00_Capacity_Label,
                       Volume_00_FreeSpace_Label, letter, device.TotalBytes[i], device.FreeBytes[i]);
        continue;
      }
      AddVolumePanel();
      UI_VOLUME_PANEL_LISTITEM* item = Volume_Panels_List.back().get();
      // The name and hint use i, the letter's index in the device entry, not the panel count.
      // VolumeItem_Btn_LabelClick finds the clicked item by this name.
      item->Panel->SetName(L"PartitionIndex" + std::to_wstring(i) + L"Panel");
      item->Panel->SetHint(std::to_wstring(i));
      FillVolumeItem(item->Info_Name_Label, item->Info_Capacity_Label, item->Info_Capacity_Progress_BK_Label,
                     item->Info_Capacity_Progress_Bar_Label, item->Info_FreeSpace_Label, item->RootPath_Label,
                     item->Capacity_Label, item->FreeSpace_Label, letter, device.TotalBytes[i], device.FreeBytes[i]);
    }
  }
  // With no eligible letter the template is hidden. Step 2 then offers nothing to click.
  if (!Volume_Template_Used) Volume_00_Panel->Hide();
}

void TAddBackupPlan_Form::Volume_00_Btn_LabelClick(TObject*) {
  if (building_volumes_) return;
  // Panel colour is the selection state: theme colour 8 marks the chosen item, and every other
  // item gets 2. TakeSelectedVolume reads it back.
  Volume_00_Panel->SetColor(ThemeColor(8));
  for (const std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>& item : Volume_Panels_List) item->Panel->SetColor(ThemeColor(2));
  TakeSelectedVolume();
}

void TAddBackupPlan_Form::VolumeItem_Btn_LabelClick(TObject* Sender) {
  if (building_volumes_) return;
  auto* label = dynamic_cast<TControl*>(Sender);
  // The parent panel's name identifies the clicked item. A null sender or a missing parent gives
  // an empty name, so no run-time panel matches and every item is left unmarked.
  const std::wstring parentName = label && label->Parent() ? label->Parent()->Name() : std::wstring();
  Volume_00_Panel->SetColor(ThemeColor(2));
  for (const std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>& item : Volume_Panels_List) {
    item->Panel->SetColor(item->Panel->Name() == parentName ? ThemeColor(8) : ThemeColor(2));
  }
  TakeSelectedVolume();
}

void TAddBackupPlan_Form::TakeSelectedVolume() {
  const TColor chosen = ThemeColor(8);
  // If no item carries the chosen colour, the caption keeps its previous value, such as the preset
  // drive.
  if (Volume_00_Panel->Color() == chosen) {
    Selected_TargetDrive_Label->SetCaption(Volume_00_RootPath_Label->Caption());
    return;
  }
  for (const std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>& item : Volume_Panels_List) {
    if (item->Panel->Color() == chosen) {
      Selected_TargetDrive_Label->SetCaption(item->RootPath_Label->Caption());
      return;
    }
  }
}

// ---------------------------------------------------------------- editing a plan

void TAddBackupPlan_Form::LoadPlanForEdit() {
  AddPlan_Mode = host_.AddPlanMode();
  // In any other mode nothing is loaded and the defaults stay.
  if (AddPlan_Mode != ADDPLAN_MODE_EDIT_FROM_SCHEDULE && AddPlan_Mode != ADDPLAN_MODE_EDIT_FROM_PLAN) return;
  const BACKUP_PLAN* plan = host_.EditedPlan();
  if (!plan || plan->PlanId.empty()) {
    // Without the plan there is nothing to change: a save would write a
    // record without an id. The wizard then makes a new plan instead.
    AddPlan_Mode = ADDPLAN_MODE_ADD;
    return;
  }

  // 3. Tabs.
  ShowContentTab(plan->Cloud ? 2 : plan->SpecifyFolder ? 1 : 0);
  // 4. The plan's volume.
  Edited_Plan_Root = plan->DeviceRoot;
  // The template is compared only once it has been filled.
  if (Volume_Template_Used && Volume_00_RootPath_Label->Caption() == Edited_Plan_Root) {
    Volume_00_Btn_LabelClick(Volume_00_Btn_Label);
  } else {
    for (const std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>& item : Volume_Panels_List) {
      if (item->RootPath_Label->Caption() == Edited_Plan_Root) {
        VolumeItem_Btn_LabelClick(item->Btn_Label);
        break;
      }
    }
  }
  // 5. Flags.
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) {
    // The plan's flags follow WIZARD_BASIC_ENTRY order from PLAN_FLAG_ALLDATA, and
    // WIZARD_FREQUENCY order from PLAN_FLAG_REALTIME. The frequency pictures are left to
    // UpdateFrequencyPage, which FormCreate calls next.
    BasicFlag(i) = PlanFlagAt(*plan, PLAN_FLAG_ALLDATA + i) != 0;
    SetCheckPicture(Basic_Entries[i].Check_Image, BasicFlag(i));
  }
  for (int i = 0; i < FREQ_COUNT; ++i) FrequencyFlag(i) = PlanFlagAt(*plan, PLAN_FLAG_REALTIME + i) != 0;
  // 6. Schedule values.
  Frequency_EveryHour_SetMin_Edit->SetText(plan->ScheduleFields[SCHEDULE_HOUR_MINUTE]);
  Frequency_EveryDay_SetHour_Edit->SetText(plan->ScheduleFields[SCHEDULE_DAY_HOUR]);
  Frequency_EveryDay_SetMin_Edit->SetText(plan->ScheduleFields[SCHEDULE_DAY_MINUTE]);
  Frequency_EveryWeek_SetHour_Edit->SetText(plan->ScheduleFields[SCHEDULE_WEEK_HOUR]);
  Frequency_EveryWeek_SetMin_Edit->SetText(plan->ScheduleFields[SCHEDULE_WEEK_MINUTE]);
  Frequency_EveryMonth_SetDay_Edit->SetText(plan->ScheduleFields[SCHEDULE_MONTH_DAY]);
  // A field that is no number keeps the wizard's first week day.
  if (!ParseIntW(plan->ScheduleFields[SCHEDULE_WEEK_DAY], INT_MIN, INT_MAX, &Week_Day)) Week_Day = 1;
  ShowWeekDay();
  // 7.
  Edited_Plan_Id = plan->PlanId;
  // 8. Source.
  const std::wstring source = plan->SourcePath;
  if (plan->Cloud) {
    Cloud_Source_Path = source;
    // The parent folder goes into the path edit and the listing is refreshed from it. The item
    // named by the last path component is then selected if the listing holds it.
    Cloud_SrcPath_Edit->SetText(GetCloudParentFolder(source));
    RefreshCloudSourceList();
    const std::wstring last = GetLastCloudPathComponent(source);
    for (int i = 0; i < Cloud_SrcFiles_ListView->ItemCount(); ++i) {
      if (Cloud_SrcFiles_ListView->Item(i)->Caption() == last) {
        Cloud_SrcFiles_ListView->SetItemIndex(i);
        break;
      }
    }
  } else {
    Folder_Source_Path = source;
    // The first three characters are taken as the drive root. For example, "D:\Data\Photos" gives
    // "D:\", which is matched against the drive list captions.
    const std::wstring root = source.substr(0, 3);
    for (int i = 0; i < Src_DriveLetter_ListView->ItemCount(); ++i) {
      if (Src_DriveLetter_ListView->Item(i)->Caption() == root) {
        Src_DriveLetter_ListView->SetItemIndex(i);
        break;
      }
    }
    // The parent folder is listed, then "Photos" in the example above is selected if present.
    SourcePath_Edit->SetText(GetParentFolder(source));
    FillFolderListView(Src_Files_ListView, SourcePath_Edit->Text(), false);
    const std::wstring last = GetLastPathComponent(source);
    for (int i = 0; i < Src_Files_ListView->ItemCount(); ++i) {
      if (Src_Files_ListView->Item(i)->Caption() == last) {
        Src_Files_ListView->SetItemIndex(i);
        break;
      }
    }
  }
  // 9.
  UpdateSelectionSummary();
}

// ---------------------------------------------------------------- the save

bool TAddBackupPlan_Form::SaveBackupPlan() {
  // Cleared so that a caller sees 0 after a successful save.
  Last_Save_Error = 0;
  // An empty caption gives an empty root, which is refused before anything is written.
  const std::wstring root = Selected_TargetDrive_Label->Caption().substr(0, 3);
  if (root.empty()) {
    Last_Save_Error = ERROR_BAD_PATHNAME;
    host_.ShowAlertMessage(Text(TEXT_NO_TARGET));
    return false;
  }
  PLAN_RECORD_TEXT record;
  // The flags line is 3 tab digits, 8 Basic digits and 6 frequency digits: 17 characters, each '0'
  // or '1'. The Basic tab with default flags and Snapshot gives "100" "01111111" "000001".
  record.FlagsLine += BasicFolder_Panel->Visible() ? L'1' : L'0';
  record.FlagsLine += SpecifyFolder_Panel->Visible() ? L'1' : L'0';
  record.FlagsLine += Cloud_Panel->Visible() ? L'1' : L'0';
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) record.FlagsLine += BasicFlag(i) ? L'1' : L'0';
  for (int i = 0; i < FREQ_COUNT; ++i) record.FlagsLine += FrequencyFlag(i) ? L'1' : L'0';
  // Only the visible tab's source path is written.
  record.SourceLine = Cloud_Panel->Visible() ? Cloud_Source_Path : Folder_Source_Path;
  // The fields follow the record's third line. The week day comes from Week_Day as a number, not
  // from its edit's text.
  std::wstring fields[SCHEDULE_FIELD_COUNT] = {
      Frequency_EveryHour_SetMin_Edit->Text(),  Frequency_EveryDay_SetHour_Edit->Text(),
      Frequency_EveryDay_SetMin_Edit->Text(),   std::to_wstring(Week_Day),
      Frequency_EveryWeek_SetHour_Edit->Text(), Frequency_EveryWeek_SetMin_Edit->Text(),
      Frequency_EveryMonth_SetDay_Edit->Text()};
  record.ScheduleLine = FormatScheduleLine(fields);

  std::wstring id;
  const DWORD e = SavePlanRecord(root, record, AddPlan_Mode, Edited_Plan_Root, Edited_Plan_Id, &id);
  if (e == ERROR_NOT_FOUND) return true;  // the edited plan was deleted meanwhile: nothing to write
  if (e) {
    Last_Save_Error = e;
    host_.ShowAlertMessage(SaveFailureText(host_, root, e));
    return false;
  }
  // Set only here, after the record has been written without error.
  Plan_Saved = true;
  return true;
}
