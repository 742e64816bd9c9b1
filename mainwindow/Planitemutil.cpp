// The items of the schedule and plans pages: controls, texts, run report.
#include <winsock2.h>

#include "mainwindow/Planitemutil.h"

#include <climits>

#include "classlib/Formlayoututil.h"
#include "engine/Runhistoryutil.h"
#include "foundation/Numtextutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "phonelink/Phonequeueutil.h"
#include "phonelink/Phonesocketutil.h"

// Restore plans get one fixed title and only plan-file plans get any other; a snapshot or realtime
// plan shows its own title, and every other plan-file plan shows the scheduled title with its next
// run time.
std::wstring FormatPlanTitleText(const TMainForm& form, const BACKUP_PLAN& plan) {
  if (plan.Source == PLAN_SOURCE_RESTORE) return form.LangText(20027);
  if (plan.Source != PLAN_SOURCE_PLAN_FILE) return std::wstring();
  if (plan.Snapshot) return form.LangText(20318);
  if (plan.Realtime) return form.LangText(20247);
  wchar_t dateSeparator = L'/';
  wchar_t timeSeparator = L':';
  // The '/' and ':' defaults are passed by pointer so that GetRunTimeSeparators can put the
  // system's separators in their place before the time is formatted.
  GetRunTimeSeparators(&dateSeparator, &timeSeparator);
  std::wstring next = FormatRunTime(plan.NextRun, dateSeparator, timeSeparator);
  if (next.size() > 3) next.resize(next.size() - 3);  // to the minute
  return form.LangText(20317) + L" ( " + form.LangText(20319) + L" : " + next + L" )";
}

std::wstring FormatPlanFrequencyText(const TMainForm& form, const BACKUP_PLAN& plan) {
  // The week-day field indexes this table from 0 to 6, so 0 picks the first text id and 1 the
  // second.
  static const int kWeekDayTexts[7] = {20095, 20089, 20090, 20091, 20092, 20093, 20094};
  const std::wstring* f = plan.ScheduleFields;
  int weekDay = 1;  // a field that is no number names Monday
  if (!ParseIntW(f[SCHEDULE_WEEK_DAY], INT_MIN, INT_MAX, &weekDay)) weekDay = 1;
  const std::wstring dayName = weekDay >= 0 && weekDay <= 6 ? form.LangText(kWeekDayTexts[weekDay]) : std::wstring();
  // Snapshot is tested before Realtime and the recurrence flags, so a snapshot plan never shows a
  // schedule; a plan-file snapshot names the phone text or the snapshot text by device kind.
  if (plan.Snapshot) {
    if (plan.Source == PLAN_SOURCE_RESTORE) return form.LangText(20027);
    if (plan.Source == PLAN_SOURCE_PLAN_FILE)
      return form.LangText(plan.DeviceKind == PLAN_DEVICE_PHONE ? 20423 : 20318);
    return std::wstring();
  }
  if (plan.Realtime) return form.LangText(20247);
  // The recurrence flags are tried in the order hour, day, week, month; the first one set decides
  // the text, and a plan with none set shows nothing.
  if (plan.EveryHour) return form.LangText(20375) + L" " + f[SCHEDULE_HOUR_MINUTE] + L" " + form.LangText(20124);
  if (plan.EveryDay) return form.LangText(20376) + L" " + f[SCHEDULE_DAY_HOUR] + L" : " + f[SCHEDULE_DAY_MINUTE];
  if (plan.EveryWeek) {
    return form.LangText(20378) + L" " + dayName + L" " + f[SCHEDULE_WEEK_HOUR] + L" : " + f[SCHEDULE_WEEK_MINUTE];
  }
  if (plan.EveryMonth) return form.LangText(20379) + L" " + f[SCHEDULE_MONTH_DAY];
  return std::wstring();
}

// The first phone entry with this id and a non-empty name wins; on false, *name is left as it was.
bool FindListedPhoneName(const TMainForm& form, const std::string& id, std::string* name) {
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : form.External_Storage_List) {
    if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId == id && !d->PhoneName.empty()) {
      *name = d->PhoneName;
      return true;
    }
  }
  return false;
}

namespace {

// A phone plan shows the phone by its name as the device column does: its
// listed entry's (a phone renamed on the LAN by its new name), else the name
// it was queued under.
std::wstring PhonePlanName(const TMainForm& form, const BACKUP_PLAN& plan) {
  std::string id;
  std::string listed;
  // A PlanId without an exact ANSI form, or an id with no named listed entry, falls back to the
  // name the phone was queued under in SourcePath.
  if (WideToAnsiChecked(plan.PlanId, id) && FindListedPhoneName(form, id, &listed)) return PhoneNameToWide(listed);
  return QueuedPhoneNameToWide(plan.SourcePath);
}

}  // namespace

// Phone plans are handled before Source is looked at, so a phone plan always shows a name; among
// the rest only restore plans and drive plan-file plans show any text.
std::wstring FormatPlanSourceText(const TMainForm& form, const BACKUP_PLAN& plan) {
  if (plan.DeviceKind == PLAN_DEVICE_PHONE) return PhonePlanName(form, plan);
  if (plan.Source == PLAN_SOURCE_RESTORE) return plan.SourcePath;
  if (plan.DeviceKind != PLAN_DEVICE_DRIVE || plan.Source != PLAN_SOURCE_PLAN_FILE) return std::wstring();
  if (plan.BasicFolder) {
    if (plan.AllData) return form.LangText(20351);
    if (plan.UserData) return form.LangText(20353);
    // Every chosen folder adds its text followed by " , ", so choosing Documents and Music gives
    // both texts each followed by " , ", the last one included; AllData wins over UserData, and
    // both win over the single folders.
    const std::pair<BYTE, int> folders[] = {{plan.Documents, 20355}, {plan.Music, 20357},     {plan.Pictures, 20359},
                                            {plan.Videos, 20361},    {plan.Downloads, 20363}, {plan.Desktop, 20365}};
    std::wstring text;
    for (const auto& folder : folders) {
      if (folder.first) text += form.LangText(folder.second) + L" , ";
    }
    return text;
  }
  if (plan.SpecifyFolder || plan.Cloud) return plan.SourcePath;
  return std::wstring();
}

// Only drive plan-file plans have a report path; for any other plan the path is empty, and
// OpenPlanReport shows that as a missing report.
std::wstring PlanReportPath(const BACKUP_PLAN& plan) {
  if (plan.DeviceKind != PLAN_DEVICE_DRIVE || plan.Source != PLAN_SOURCE_PLAN_FILE) return std::wstring();
  // Showing a report only reads: nothing is created on the drive.
  return GetPlanRecordLogPath(plan.DeviceRoot, GetRunLogKey(plan), false);
}

// A null plan, an empty path and a path that does not exist all get the same alert; otherwise the
// report opens with its own folder as the working folder.
void OpenPlanReport(TMainForm& form, const BACKUP_PLAN* plan) {
  const std::wstring path = plan ? PlanReportPath(*plan) : std::wstring();
  if (path.empty() || !PathExists(path)) {
    form.ShowAlertMessage(form.LangText(20380));
    return;
  }
  form.OpenWithShell(path, GetParentFolder(path), SW_SHOW);
}

void FillPlanItemTexts(const TMainForm& form, UI_SCHEDULE_PANEL_LISTITEM* item, const BACKUP_PLAN& plan,
                       bool planItem) {
  const bool phone = plan.DeviceKind == PLAN_DEVICE_PHONE;
  LoadBinresImage(item->Image, phone ? 22001 : 22002);
  // A phone shown on the schedule list gets the phone title and the phone backup target, falling
  // back to the plan's DeviceRoot when no target is set.
  if (phone && !planItem) {
    item->Title_Label->SetCaption(form.LangText(20423));
    item->TargetDrive_Label->SetCaption(form.Mobile_Backup_Target.empty() ? plan.DeviceRoot
                                                                          : form.Mobile_Backup_Target);
  } else {
    item->Title_Label->SetCaption(FormatPlanTitleText(form, plan));
    item->TargetDrive_Label->SetCaption(plan.DeviceRoot);
  }
  item->Frequency_Label->SetCaption(FormatPlanFrequencyText(form, plan));
  item->SourcePath_Title_Label->SetCaption(form.LangText(20313) + L" : ");
  item->SourcePath_Label->SetCaption(FormatPlanSourceText(form, plan));
  item->TargetDrive_Title_Label->SetCaption(form.LangText(20314) + L" : ");
  item->Btn1_Label->SetCaption(form.LangText(20315));
  item->Btn2_Label->SetCaption(form.LangText(20316));
  // Only plan items get captions for the third and fourth buttons, matching MakePlanItemControls,
  // which hides those two on the other items.
  if (planItem) {
    item->Btn3_Label->SetCaption(form.LangText(20321));
    item->Btn4_Label->SetCaption(form.LangText(20322));
  }
  item->PlanId = plan.PlanId;
  item->DeviceRoot = plan.DeviceRoot;
}

void MakePlanItemControls(TMainForm& form, UI_SCHEDULE_PANEL_LISTITEM* item, TScrollBox* box, int top, bool planItem) {
  // As wide as the "Processing now" panel: both lists' boxes are the width
  // of the work area.
  const int pw = box->Width() - 15 - 25;
  // The panel is owned by the form and parented to the box; every control below is owned by the
  // panel, so it goes when the panel goes.
  TPanel* p = new TPanel(&form);
  p->SetParent(box);
  item->Panel = p;
  PlacePagePanel(p, 15, top, pw, PLAN_ITEM_HEIGHT, clSilver);
  auto label = [&]() {
    TLabel* l = new TLabel(p);
    l->SetParent(p);
    return l;
  };
  item->BK_Label = label();
  // Inset by 1 pixel on each side and starting under the 36-pixel title band, the white background
  // leaves a silver border; SendToBack keeps it under the texts.
  PlaceColourLabel(item->BK_Label, 1, 36, pw - 2, PLAN_ITEM_HEIGHT - 37, clWhite);
  item->BK_Label->SendToBack();
  item->Title_Label = label();
  PlacePageLabel(item->Title_Label, 15, 0, pw - 30, 36, 20, clWhite, form.Font_Charset);
  item->Title_Label->SetLayout(tlCenter);
  item->Title_Label->SetWordWrap(true);
  item->Title_Label->SetTransparent(true);
  item->Image = new TImage(p);
  item->Image->SetParent(p);
  PlacePageImage(item->Image, 15, 45, 61, 61);
  // The texts start at 86, right of the 61-pixel picture, and keep a 15-pixel right margin: a
  // 800-wide box gives pw 760 and a text width of 657.
  const int textWidth = (pw - 2) - 86 - 15;
  auto text = [&](TLabel* l, int left, int top2, int width) {
    PlacePageLabel(l, left, top2, width, 20, 16, clBlack, form.Font_Charset);
    l->SetWordWrap(true);
    l->SetTransparent(true);
  };
  item->Frequency_Label = label();
  text(item->Frequency_Label, 86, 45, textWidth);
  item->SourcePath_Title_Label = label();
  text(item->SourcePath_Title_Label, 86, 65, 50);
  item->SourcePath_Label = label();
  text(item->SourcePath_Label, 136, 65, textWidth);
  item->TargetDrive_Title_Label = label();
  text(item->TargetDrive_Title_Label, 86, 85, 50);
  item->TargetDrive_Label = label();
  text(item->TargetDrive_Label, 136, 85, textWidth);
  item->Separate_Label = label();
  PlaceColourLabel(item->Separate_Label, 1, 140, pw - 2, 1, form.Theme_Colors[2]);
  TShape** shapes[] = {&item->Btn1_BK_Shape, &item->Btn2_BK_Shape, &item->Btn3_BK_Shape, &item->Btn4_BK_Shape};
  TLabel** labels[] = {&item->Btn1_Label, &item->Btn2_Label, &item->Btn3_Label, &item->Btn4_Label};
  for (int b = 0; b < 4; ++b) {
    *shapes[b] = new TShape(p);
    (*shapes[b])->SetParent(p);
    *labels[b] = label();
    // Buttons are laid out from right to left, 110 pixels apart, below the separator at 140; with
    // pw 760 their lefts are 650, 540, 430 and 320.
    PlaceShapeButton(*shapes[b], *labels[b], pw - 110 * (b + 1), 144, form.Theme_Colors[0], 16, form.Font_Charset);
    // Schedule items still create all four buttons but hide the last two, so no button pointer on
    // an item is ever left null.
    if (!planItem && b >= 2) {
      (*shapes[b])->Hide();
      (*labels[b])->Hide();
    }
  }
  // One face for the row: a long translation shrinks all its buttons alike.
  TLabel::ShareFace(planItem
                        ? std::vector<TLabel*>{item->Btn1_Label, item->Btn2_Label, item->Btn3_Label, item->Btn4_Label}
                        : std::vector<TLabel*>{item->Btn1_Label, item->Btn2_Label});
}
