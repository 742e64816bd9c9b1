// The plan wizard driven through its component tree: layout, defaults, the
// three steps, the "Basic" and "Advanced" pages, the target volumes and the
// record it writes (read back from the file byte by byte).
#include <regex>

#include "engine/Planrecordfile.h"
#include "tests/dialogs/Wizardfixture.h"
#include "tests/support/Formtestutil.h"

namespace {

const TColor CHOSEN = 0xD3961E;  // Theme_Colors[8]
const TColor IDLE = 0xC0C0C0;    // Theme_Colors[2]

// Returns null when the name is missing or the component is not a TControl.
TControl* Find(TComponent* owner, const wchar_t* name) { return dynamic_cast<TControl*>(owner->FindComponent(name)); }

bool IsGuidLine(const std::string& s) {
  // The whole line must be a braced GUID in upper-case hex; lower-case digits do not match.
  static const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  return std::regex_match(s, guid);
}

int PictureOf(TComponent* owner, const wchar_t* name) {
  auto* image = dynamic_cast<TImage*>(owner->FindComponent(name));
  // -1 when there is no TImage of that name.
  return image ? image->PictureId() : -1;
}

using PlanWizard = PlanWizardTest;

TEST_F(PlanWizard, LayoutOfFrameStepsAndSummary) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  // The form is 800 by 600 and stays hidden while the test drives it.
  EXPECT_EQ(w.Width(), 800);
  EXPECT_EQ(w.Height(), 600);
  EXPECT_FALSE(w.Visible());
  EXPECT_EQ(w.Color(), 0xDEB685u);
  ExpectBounds(w.Title_Image, 10, 10, 31, 31);
  ExpectBounds(w.Title_Label, 46, 10, 500, 31);
  EXPECT_EQ(w.Title_Label->Caption(), L"Add backup plan");
  // 759 = 800 - 10 - 31: the close picture sits flush with the 10-pixel margin, and minimize sits
  // 36 pixels to its left.
  ExpectBounds(w.Close_Image, 759, 10, 31, 31);
  ExpectBounds(w.Minimize_Image, 723, 10, 31, 31);
  EXPECT_FALSE(w.Minimize_Image->Visible());
  ExpectBounds(w.AddBackupPlan_Panel, 10, 51, 780, 499);
  ExpectBounds(w.Add_Step1_Label, 46, 10, 170, 31);
  ExpectBounds(w.Add_Arrow1_Image, 221, 15, 21, 21);
  ExpectBounds(w.Add_Step2_Image, 262, 10, 31, 31);
  ExpectBounds(w.Add_Step2_Label, 298, 10, 170, 31);
  ExpectBounds(w.Add_Arrow2_Image, 473, 15, 21, 21);
  ExpectBounds(w.Add_Step3_Image, 514, 10, 31, 31);
  ExpectBounds(w.Add_Step3_Label, 550, 10, 170, 31);
  EXPECT_EQ(w.Add_Step3_Label->Caption(), L"Set frequency of  backup");
  for (TPanel* page : {w.Step1_BackupContent_Panel, w.Step2_SelectTargetDrive_Panel, w.Step3_SetFrequency_Panel}) {
    ExpectBounds(page, 10, 51, 760, 358);
  }
  ExpectBounds(w.BackupContent_Separate_Label, 10, 419, 760, 2);
  ExpectBounds(w.Selected_Files_Label, 10, 431, 760, 20);
  // The title is as wide as its text; the value starts where the text ends.
  const TLabel* destTitle = w.Selected_WillBeBackupTo_Title_Label;
  EXPECT_EQ(destTitle->Caption(), L"Backup destination : ");
  EXPECT_EQ(destTitle->Top(), 451);
  EXPECT_EQ(destTitle->Width(), destTitle->TextExtent().cx);
  EXPECT_GT(destTitle->Width(), 100);
  EXPECT_EQ(w.Selected_TargetDrive_Label->Left(), 10 + destTitle->Width());
  // The frequency summary sits one title height below the destination line.
  EXPECT_EQ(w.Selected_Frequency_Title_Label->Top(), 451 + destTitle->Height());
  EXPECT_EQ(w.Selected_Frequency_Label->Left(), 10 + w.Selected_Frequency_Title_Label->Width());
  ExpectBounds(w.Step_Back_Btn_BK_Shape, 10, 558, 100, 32);
  ExpectBounds(w.Step_Next_Btn_BK_Shape, 690, 558, 100, 32);
  EXPECT_FALSE(w.Step_Back_Btn_Label->Visible());
  EXPECT_EQ(w.Step_Next_Btn_Label->Caption(), L"Next >");
  EXPECT_EQ(w.Step_Next_Btn_Label->Font().Height(), 18);
  EXPECT_EQ(w.Step_Back_Btn_Label->Font().Height(), 16);

  // Step 1: tabs, pages and the basic entries.
  ExpectBounds(w.SpecifyFolder_Label, 101, 0, 100, 20);
  ExpectBounds(w.Cloud_HighLight_UnderLine_Label, 202, 20, 100, 2);
  ExpectBounds(w.BackupContent_Tag_Separate_Label, 0, 22, 760, 2);
  for (TPanel* page : {w.BasicFolder_Panel, w.SpecifyFolder_Panel, w.Cloud_Panel}) ExpectBounds(page, 0, 34, 760, 324);
  ExpectBounds(Find(&w, L"Basic_Music_Check_Image"), 0, 248, 31, 31);
  ExpectBounds(Find(&w, L"Basic_Music_Label"), 36, 243, 300, 36);
  ExpectBounds(Find(&w, L"Basic_Music_Des_Label"), 36, 279, 300, 40);
  ExpectBounds(Find(&w, L"Basic_Pictures_Check_Image"), 396, 35, 31, 31);
  ExpectBounds(Find(&w, L"Basic_Desktop_Label"), 432, 243, 300, 36);
  ExpectBounds(w.SourcePath_Edit, 7, 7, 750, 22);
  ExpectBounds(w.Src_DriveLetter_ListView, 1, 34, 256, 284);
  ExpectBounds(w.Src_Files_ListView, 258, 34, 501, 284);
  EXPECT_EQ(w.Src_Files_ListView->Column(0)->Width(), 477);
  EXPECT_TRUE(w.SourcePath_Edit->ReadOnly());
  EXPECT_FALSE(w.Cloud_SrcPath_Edit->ReadOnly());
  EXPECT_EQ(w.Cloud_SrcFiles_ListView->Column(1)->Width(), 0);

  // Step 2: the box, the first item and one created item for the second volume.
  ExpectBounds(w.DiskVolumes_ScrollBox, 0, 24, 760, 334);
  ExpectBounds(w.Volume_00_Panel, 0, 10, 250, 294);
  ExpectBounds(w.Volume_00_Info_Name_Label, 84, 25, 158, 18);
  ExpectBounds(w.Volume_00_RootPath_Label, 15, 131, 227, 20);
  ExpectBounds(w.Volume_00_Btn_Label, 1, 1, 248, 292);
  ASSERT_EQ(w.Volume_Panels_List.size(), 1u);
  // 270 = 250 panel width + 20 gap; the scroll range 540 covers two panels of 270.
  EXPECT_EQ(w.Volume_Panels_List[0]->Panel->Left(), 270);
  EXPECT_EQ(w.DiskVolumes_ScrollBox->HorzScrollBar().Range(), 540);

  // Step 3: the choices and value fields start after their descriptions.
  ExpectBounds(Find(&w, L"Frequency_Realtime_Check_Image"), 0, 69, 31, 31);
  ExpectBounds(Find(&w, L"Frequency_EveryDay_Check_Image"), 0, 271, 31, 31);
  ExpectBounds(Find(&w, L"Frequency_Snapshot_Label"), 432, 266, 300, 36);
  const TLabel* hourDes = w.Frequency_Choices[FREQ_EVERYHOUR].Des_Label;
  EXPECT_EQ(hourDes->Top(), 201);
  EXPECT_EQ(hourDes->Width(), hourDes->TextExtent().cx);
  const WIZARD_VALUE_CONTROLS& minute = w.Frequency_Fields[FIELD_HOUR_MIN];
  // The minute field begins 5 pixels after the description's text and shares its top.
  ExpectBounds(minute.Dec_Label, hourDes->Left() + hourDes->Width() + 5, 201, 15, 20);
  EXPECT_EQ(minute.Edit_BK_Lower_Label->Width(), 30);
  EXPECT_EQ(minute.Edit->Width(), 18);
  // The increment label follows the 18-pixel edit, inside the 30-pixel background.
  EXPECT_EQ(minute.Inc_Label->Left(), minute.Edit->Left() + 18);
  EXPECT_EQ(w.Frequency_Fields[FIELD_WEEK_DAY].Edit_BK_Lower_Label->Width(), 100);
  EXPECT_EQ(w.Frequency_Fields[FIELD_WEEK_DAY].Edit->Width(), 88);
  // The week-hour group starts 15 pixels (the increment width) plus a 20-pixel gap after the
  // week-day increment.
  EXPECT_EQ(w.Frequency_Fields[FIELD_WEEK_HOUR].Dec_Label->Left(),
            w.Frequency_Fields[FIELD_WEEK_DAY].Inc_Label->Left() + 15 + 20);
  EXPECT_EQ(w.Frequency_EveryDay_SetHourMin_Colon_Label->Left(),
            w.Frequency_Fields[FIELD_DAY_HOUR].Inc_Label->Left() + 15);
  EXPECT_EQ(w.Frequency_Fields[FIELD_DAY_MIN].Dec_Label->Left(),
            w.Frequency_EveryDay_SetHourMin_Colon_Label->Left() + 15);
}

TEST_F(PlanWizard, NewWizardDefaults) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  EXPECT_EQ(w.CurrentStep(), 1);
  EXPECT_TRUE(w.BasicFolder_Panel->Visible());
  EXPECT_FALSE(w.SpecifyFolder_Panel->Visible());
  EXPECT_FALSE(w.Cloud_Panel->Visible());
  // A new plan starts with Personal files as its content and Snapshot as its frequency.
  EXPECT_EQ(w.Selected_Files_Label->Caption(), L"Personal files");
  // Picture 24004 marks a set entry, as BasicPageCouplings compares, so All files starts unset and
  // Desktop set.
  EXPECT_EQ(PictureOf(&w, L"Basic_AllData_Check_Image"), 24005);
  EXPECT_EQ(PictureOf(&w, L"Basic_Desktop_Check_Image"), 24004);
  EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), Root1());
  EXPECT_EQ(w.Volume_00_Panel->Color(), CHOSEN);
  EXPECT_EQ(w.Volume_Panels_List[0]->Panel->Color(), IDLE);
  EXPECT_EQ(w.Volume_00_RootPath_Label->Caption(), Root1());
  EXPECT_EQ(w.Volume_00_Info_Capacity_Label->Caption(), L"  500.0 GB  ");
  EXPECT_EQ(w.Volume_00_Capacity_Label->Caption(), L"Capacity :500.0 GB");
  EXPECT_EQ(w.Volume_00_FreeSpace_Label->Caption(), L"Free Space:300.0 GB");
  EXPECT_EQ(w.Volume_00_Info_FreeSpace_Label->Caption(), L"300.0 GB free");
  // 300/500 of 158 is 94.8 and 16/64 of 158 is 39.5; both are rounded up, to 95 and 40.
  EXPECT_EQ(w.Volume_00_Info_Capacity_Progress_Bar_Label->Width(), 95);  // 300/500 of 158
  const UI_VOLUME_PANEL_LISTITEM& second = *w.Volume_Panels_List[0];
  EXPECT_EQ(second.Panel->Name(), L"PartitionIndex2Panel");  // the letter's index on the device
  EXPECT_EQ(second.Panel->Hint(), L"2");
  EXPECT_EQ(second.RootPath_Label->Caption(), Root2());
  EXPECT_EQ(second.Info_Capacity_Progress_Bar_Label->Width(), 40);  // 16/64 of 158
  EXPECT_EQ(w.Selected_Frequency_Label->Caption(), L"Snapshot");
  EXPECT_EQ(PictureOf(&w, L"Frequency_Snapshot_Check_Image"), 24004);
  EXPECT_EQ(PictureOf(&w, L"Frequency_Realtime_Check_Image"), 24005);
  for (const WIZARD_VALUE_CONTROLS& v : w.Frequency_Fields) {
    // Every value field starts disabled, with its decrement shown in the idle colour.
    EXPECT_FALSE(v.Edit->Enabled());
    EXPECT_FALSE(v.Inc_Label->Enabled());
    EXPECT_EQ(v.Dec_Label->Color(), IDLE);
  }
  EXPECT_EQ(w.Frequency_EveryWeek_SetDay_Edit->Text(), L"Monday");
  EXPECT_EQ(w.Frequency_EveryMonth_SetDay_Edit->Text(), L"1");
  // Drive, folder, file, Dropbox and Google Drive pictures for the lists.
  EXPECT_EQ(w.FileIcon_ImageList->Count(), 5);
  EXPECT_EQ(w.CloudType_ImageList->Count(), 1);
  EXPECT_EQ(w.Src_DriveLetter_ListView->Item(0)->ImageIndex(), 0);
  EXPECT_EQ(w.Src_Files_ListView->Item(0)->ImageIndex(), 1);
}

TEST_F(PlanWizard, DefaultPlanThroughThreeStepsWritesTheDefaultRecord) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  // Each Next click moves one step and updates the three step pictures; the back button appears
  // from step 2 on.
  w.Step_Next_Btn_Label->Click();
  EXPECT_EQ(w.CurrentStep(), 2);
  EXPECT_TRUE(w.Step_Back_Btn_Label->Visible());
  EXPECT_EQ(w.Add_Step1_Image->PictureId(), 24022);
  EXPECT_EQ(w.Add_Step2_Image->PictureId(), 24023);
  EXPECT_EQ(w.Add_Step3_Image->PictureId(), 24026);
  w.Step_Next_Btn_Label->Click();
  EXPECT_EQ(w.CurrentStep(), 3);
  EXPECT_EQ(w.Step_Next_Btn_Label->Caption(), L"OK");
  EXPECT_EQ(w.Add_Step2_Image->PictureId(), 24024);
  EXPECT_EQ(w.Add_Step3_Image->PictureId(), 24025);
  w.Step_Back_Btn_Label->Click();
  EXPECT_EQ(w.CurrentStep(), 2);
  EXPECT_EQ(w.Step_Next_Btn_Label->Caption(), L"Next");
  w.Step_Back_Btn_Label->Click();
  EXPECT_EQ(w.CurrentStep(), 1);
  EXPECT_FALSE(w.Step_Back_Btn_Label->Visible());
  EXPECT_EQ(w.Add_Step1_Image->PictureId(), 24021);
  // GoToStep3 runs from step 1, and the OK click at step 3 writes the record.
  GoToStep3();
  EXPECT_EQ(w.Step_Next_Btn_Label->Caption(), L"OK");
  w.Step_Next_Btn_Label->Click();
  EXPECT_TRUE(w.Plan_Saved);

  const std::vector<std::string> lines = PlanLines(Root1());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "10001111111000001");
  EXPECT_EQ(lines[1], Narrow(SourceRoot()));  // the "Advanced" page's path at the time
  EXPECT_EQ(lines[2], "0;0;0;1;0;0;1;");
  EXPECT_TRUE(IsGuidLine(lines[3])) << lines[3];
  EXPECT_EQ(lines[4], "- - - - -");
  std::wstring id(lines[3].begin(), lines[3].end());
  // Saving also creates the plan's time log, empty.
  const std::wstring log = GetPlanTimeLogPath(Root1(), id, false);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 0u);
  // Only the chosen volume receives a record.
  EXPECT_TRUE(PlanLines(Root2()).empty());
}

TEST_F(PlanWizard, BasicPageCouplings) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  // Flag order: All files, Personal files, Documents, Music, Pictures, Videos, Downloads, Desktop.
  auto flags = [&] {
    std::string s;
    for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) s += w.BasicFlag(i) ? '1' : '0';
    return s;
  };
  auto pictures = [&] {
    std::string s;
    for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) s += w.Basic_Entries[i].Check_Image->PictureId() == 24004 ? '1' : '0';
    return s;
  };
  struct Step {
    int Entry;
    const char* Flags;
    const wchar_t* Summary;
  };
  // Clearing Documents from the all-set state clears All files, Personal files and Documents.
  // Setting it again restores only Documents, so having all six folders set does not set Personal
  // files again. The folder summary lists each set folder followed by " , ".
  const Step steps[] = {
      {BASIC_ALLDATA, "11111111", L"All files"},
      // Clearing a folder clears All files and Personal files too.
      {BASIC_DOCUMENTS, "00011111", L"Music , Pictures , Videos , Downloads , Desktop , "},
      {BASIC_DOCUMENTS, "00111111", L"Documents , Music , Pictures , Videos , Downloads , Desktop , "},
      {BASIC_USERDATA, "01111111", L"Personal files"},
      {BASIC_USERDATA, "00111111", L"Documents , Music , Pictures , Videos , Downloads , Desktop , "},
      {BASIC_ALLDATA, "11111111", L"All files"},
      {BASIC_ALLDATA, "01111111", L"Personal files"},  // clearing All files alone
      {BASIC_USERDATA, "00111111", L"Documents , Music , Pictures , Videos , Downloads , Desktop , "},
      {BASIC_MUSIC, "00101111", L"Documents , Pictures , Videos , Downloads , Desktop , "},
  };
  for (const Step& s : steps) {
    w.Basic_Entries[s.Entry].Check_Image->Click();
    EXPECT_EQ(flags(), s.Flags);
    EXPECT_EQ(pictures(), s.Flags);
    EXPECT_EQ(w.Selected_Files_Label->Caption(), s.Summary);
  }
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) {
    // After every remaining set flag is cleared, the summary is empty.
    if (w.BasicFlag(i)) w.Basic_Entries[i].Check_Image->Click();
  }
  EXPECT_EQ(w.Selected_Files_Label->Caption(), L"");
}

TEST_F(PlanWizard, AdvancedPageBrowsesAndChoosesOneFolder) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  // The tab click shows the Advanced page and moves the highlight to its tab.
  w.SpecifyFolder_Label->Click();
  EXPECT_TRUE(w.SpecifyFolder_Panel->Visible());
  EXPECT_TRUE(w.SpecifyFolder_HighLight_UnderLine_Label->Visible());
  EXPECT_FALSE(w.BasicFolder_HighLight_UnderLine_Label->Visible());
  ASSERT_EQ(w.Src_DriveLetter_ListView->ItemCount(), 1);
  EXPECT_EQ(w.Src_DriveLetter_ListView->Item(0)->Caption(), SourceRoot());
  EXPECT_EQ(w.Src_DriveLetter_ListView->ItemIndex(), 0);
  EXPECT_EQ(w.SourcePath_Edit->Text(), SourceRoot());
  EXPECT_EQ(w.Selected_Files_Label->Caption(), SourceRoot());
  // A root lists its folders without "..", files and system folders left out.
  std::vector<std::wstring> names;
  for (int i = 0; i < w.Src_Files_ListView->ItemCount(); ++i) names.push_back(w.Src_Files_ListView->Item(i)->Caption());
  // Sorted because the listing order is not checked, only the set of names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"Beta"}));

  // Only moves the selection; each caller then sends the click itself.
  auto select = [&](const wchar_t* caption) {
    for (int i = 0; i < w.Src_Files_ListView->ItemCount(); ++i) {
      if (w.Src_Files_ListView->Item(i)->Caption() == caption) w.Src_Files_ListView->SetItemIndex(i);
    }
  };
  select(L"Alpha");
  w.Src_Files_ListView->Click();
  // A single click chooses the folder, while the listing stays at the root.
  EXPECT_EQ(w.Folder_Source_Path, SourceRoot() + L"Alpha");
  // A double click enters the folder, whose listing starts with "..".
  w.Src_Files_ListView->DblClick();
  EXPECT_EQ(w.SourcePath_Edit->Text(), SourceRoot() + L"Alpha");
  ASSERT_EQ(w.Src_Files_ListView->ItemCount(), 2);
  EXPECT_EQ(w.Src_Files_ListView->Item(0)->Caption(), L"..");
  EXPECT_EQ(w.Src_Files_ListView->Item(1)->Caption(), L"Inner");
  select(L"Inner");
  w.Src_Files_ListView->Click();
  EXPECT_EQ(w.Selected_Files_Label->Caption(), SourceRoot() + L"Alpha\\Inner");
  select(L"..");
  // A click on ".." chooses the folder being listed, Alpha.
  w.Src_Files_ListView->Click();
  EXPECT_EQ(w.Folder_Source_Path, SourceRoot() + L"Alpha");
  w.Src_Files_ListView->DblClick();
  EXPECT_EQ(w.SourcePath_Edit->Text(), SourceRoot());
  EXPECT_EQ(w.Folder_Source_Path, SourceRoot() + L"Alpha");  // the last single click chose it
  // Clicks on empty space change nothing.
  w.Src_Files_ListView->SetItemIndex(-1);
  w.Src_Files_ListView->Click();
  EXPECT_EQ(w.Folder_Source_Path, SourceRoot() + L"Alpha");

  GoToStep3();
  w.Step_Next_Btn_Label->Click();
  const std::vector<std::string> lines = PlanLines(Root1());
  ASSERT_EQ(lines.size(), 5u);
  // This record differs from the default only in its first two characters, and its second line
  // holds the chosen folder.
  EXPECT_EQ(lines[0], "01001111111000001");
  EXPECT_EQ(lines[1], Narrow(SourceRoot() + L"Alpha"));
}

TEST_F(PlanWizard, SecondVolumeTakesThePlan) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  w.Step_Next_Btn_Label->Click();
  // Volume_Panels_List[0] is the second volume, so this click moves both the colours and the
  // target.
  w.Volume_Panels_List[0]->Btn_Label->Click();
  EXPECT_EQ(w.Volume_00_Panel->Color(), IDLE);
  EXPECT_EQ(w.Volume_Panels_List[0]->Panel->Color(), CHOSEN);
  EXPECT_EQ(w.Selected_TargetDrive_Label->Caption(), Root2());
  w.Step_Next_Btn_Label->Click();
  w.Step_Next_Btn_Label->Click();
  // The record goes to the second volume, and the first gets none.
  EXPECT_EQ(PlanLines(Root2()).size(), 5u);
  EXPECT_TRUE(PlanLines(Root1()).empty());
  // Back to the first item.
  TAddBackupPlan_Form& again = *OpenWizard(ADDPLAN_MODE_ADD);
  // A fresh wizard starts on the first volume again, and clicking the second and then the first
  // returns the plan to it.
  again.Volume_Panels_List[0]->Btn_Label->Click();
  again.Volume_00_Btn_Label->Click();
  EXPECT_EQ(again.Volume_00_Panel->Color(), CHOSEN);
  EXPECT_EQ(again.Selected_TargetDrive_Label->Caption(), Root1());
}

}  // namespace

namespace {

TEST_F(PlanWizardTest, TranslatedTextsMoveTheValuesAfterTheirTitles) {
  // Loads the German table (1031) before the wizard opens, so every caption below comes from it.
  ASSERT_EQ(LoadLanguageTable(&host_.Lang_Text_StringList, 1031), 0u);  // German
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  EXPECT_EQ(w.Title_Label->Caption(), host_.LangText(20335));
  const TLabel* destTitle = w.Selected_WillBeBackupTo_Title_Label;
  EXPECT_EQ(destTitle->Caption(), host_.LangText(20062) + L" : ");
  EXPECT_EQ(destTitle->Width(), destTitle->TextExtent().cx);
  EXPECT_EQ(w.Selected_TargetDrive_Label->Left(), 10 + destTitle->Width());
  const TLabel* dayDes = w.Frequency_Choices[FREQ_EVERYDAY].Des_Label;
  EXPECT_EQ(dayDes->Caption(), host_.LangText(20376));
  // The day-hour field starts at 36 + text width + 5. The minute field sits 69 pixels further on:
  // the 15-pixel decrement plus the 30-pixel background less 6 reaches the increment, then 15 to
  // the colon and 15 more to the minute's decrement.
  EXPECT_EQ(w.Frequency_Fields[FIELD_DAY_HOUR].Dec_Label->Left(), 36 + dayDes->TextExtent().cx + 5);
  // The fields of one row keep their spacing among themselves.
  EXPECT_EQ(w.Frequency_Fields[FIELD_DAY_MIN].Dec_Label->Left() - w.Frequency_Fields[FIELD_DAY_HOUR].Dec_Label->Left(),
            15 + 30 - 6 + 15 + 15);
  // The week-day field shows the translated first day in place of "Monday".
  EXPECT_EQ(w.Frequency_EveryWeek_SetDay_Edit->Text(), host_.LangText(20089));
  // Left-to-right whatever the language: the close picture stays at the right.
  EXPECT_EQ(w.Close_Image->Left(), 759);
}

}  // namespace
