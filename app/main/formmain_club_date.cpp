// The main window's current club year and club date: the start's choice,
// the header's two selectors and their change handlers, the week caption
// and the push of a change to the open windows and the home page.
#include <functional>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/formmain.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Runs its routine when the scope ends, however it ends.
class TOnExit {
 public:
  explicit TOnExit(std::function<void()> Routine) : FRoutine(std::move(Routine)) {}
  ~TOnExit() {
    // A destructor is noexcept by default, so an exception leaving the routine would end the
    // process. It is swallowed here instead.
    try {
      FRoutine();
    } catch (...) {
      // The failure that ended the scope, if any, is the one the caller sees.
    }
  }
  // A copy would run the routine a second time when it goes out of scope.
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  std::function<void()> FRoutine;
};

// Dates count days with the time of day as the fraction, so cutting to an integer gives midnight:
// 45678.75 becomes 45678.
TDateTime Today() { return static_cast<double>(static_cast<int64_t>(UiNow())); }

// Selects the item of that text, or none.
void SelectText(TComboBox* aCombo, const std::string& aText) { aCombo->SetItemIndex(aCombo->Items.IndexOf(aText)); }

}  // namespace

// An empty table counts as a "no" for its option. OneClubSessionPerWeek has to be read before
// SetCurrentClubSessionInfo runs, because the week caption built there uses it.
void TFormMain::ReadClubDateOptions() {
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  OneClubSessionPerWeek = !admin.IsEmpty() && admin.FieldByName("OneClubSessionPerWeek")->AsBoolean();
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  UseDefaultAreacode = !option.IsEmpty() && option.FieldByName("Use_Default_Area_Code")->AsString() == "Yes";
}

void TFormMain::SetCurrentClubSessionInfo() {
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  if (admin.FieldByName("FirstTimeLogin")->AsBoolean()) {
    TRavirQuery sessions("select count(*) from Club_Session");
    if (sessions.IntScalar() == 0) return;
  }
  // The year is set first because the queries below and the selector lists read CurrentClubYear().
  SetCurrentClubYear(admin.FieldByName("Current_Club_Year")->AsString());

  TRavirQuery latest(
      "Select Club_Year, Max(Session_Date) as Latest_Session_Date from Club_Session "
      "where (Club_Year = :vClub_Year) and (Session_Date <= :vCurrent_Date) "
      "and (IsClubDate = True) "
      "Group by Club_Year ");
  latest.Str("vClub_Year", CurrentClubYear()).Date("vCurrent_Date", Today());
  ksdb::TKSDBQuery& r = latest.Open();
  // Zero stands for "no date found". A year whose club dates are all still to come gives no row,
  // the date stays 0, and the test for a value below 1 falls back to the year's first date.
  TDateTime date = 0;
  if (!r.Eof() && !r.FieldByName("Latest_Session_Date")->IsNull())
    date = r.FieldByName("Latest_Session_Date")->AsDateTime();
  if (date < 1) date = GetFirstDateInClubYear(CurrentClubYear());
  SetCurrentClubDate(date);
  // Week number and quarter are looked up by the session's club date, so both calls must follow
  // SetCurrentClubDate.
  SetCurrentWeekNumber();
  SetCurrentClubQuarter();
  cxTabSheetClubCalendar->SetCaption(CurrentClubYear() + " Club Calendar");

  PopulateCurrentClubYear();
  SelectText(cxComboBoxCurrentClubYear, CurrentClubYear());
  // A stored year without a Club_Session row is not in the list and leaves nothing selected. The
  // selector then shows the year that contains today, while CurrentClubYear() keeps the stored
  // value.
  if (cxComboBoxCurrentClubYear->ItemIndex() < 0)
    SelectText(cxComboBoxCurrentClubYear, GetClubYearEncompassingADate(Today()));
  PopulateCurrentClubDate();
  SelectText(cxComboBoxCurrentClubDate, DateToStr(CurrentClubDate()));
  PopulateHomepageCalendarClubNames();
  SetCurrentMeetingInterval(cxComboBoxCurrentClubYear->Text());
  SetCurrentWeekCaptions();
}

void TFormMain::PopulateCurrentClubYear() {
  TRavirQuery q(
      "select distinct Club_Year from Club_Session "
      "Order by Club_Year desc");
  ksdb::TKSDBQuery& r = q.Open();
  // The list is cleared after the query has opened, so a query that throws leaves the previous
  // entries in place.
  cxComboBoxCurrentClubYear->Items.Clear();
  for (r.First(); !r.Eof(); r.Next()) cxComboBoxCurrentClubYear->Items.Add(r.Fields().Fields(0)->AsString());
}

void TFormMain::PopulateCurrentClubDate() {
  // Several clubs can meet on the same day; distinct gives such a day one entry.
  TRavirQuery q(
      "Select distinct (Session_Date) from Club_Session "
      "where IsClubDate = True and Club_Year = :vClub_Year "
      "Order By Session_Date");
  q.Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& r = q.Open();
  cxComboBoxCurrentClubDate->Items.Clear();
  for (r.First(); !r.Eof(); r.Next())
    cxComboBoxCurrentClubDate->Items.Add(DateToStr(r.Fields().Fields(0)->AsDateTime()));
}

void TFormMain::SetCurrentWeekNumber() {
  TRavirQuery q(
      "Select Week_Number from Club_Session where Session_Date = :vSession_Date "
      "and Club_Year = :vClub_Year ");
  q.Date("vSession_Date", CurrentClubDate()).Str("vClub_Year", CurrentClubYear());
  // A result of 0 or less is replaced by 1, so the week number kept for the session is at least 1.
  const int32_t week = q.IntScalar();
  // The ks:: prefix is required: the member of the same name hides the free function that stores
  // the value.
  ks::SetCurrentWeekNumber(week > 0 ? week : 1);
}

void TFormMain::SetCurrentClubQuarter() {
  TRavirQuery q(
      "Select Quarter from Club_Session "
      "where (Session_Date = :vSession_Date) ");
  q.Date("vSession_Date", CurrentClubDate());
  ks::SetCurrentClubQuarter(TextScalar(q));
}

// Looks the year up in the shared club year table. When the year is not found, or the data module
// is gone, the interval keeps its value and the mode is still derived from it: 1 gives "Day", any
// other interval, such as 7, gives "Week".
void TFormMain::SetCurrentMeetingInterval(const std::string& aClubYear) {
  if (DM1() != nullptr) {
    ksdb::TKSDBTable& years = OpenShared(DM1()->tblGen_Club_Year);
    if (years.Locate("Club_Year", Variant(aClubYear), {}))
      Current_Meeting_Interval = years.FieldByName("Meeting_Interval")->AsInteger();
  }
  Current_Meeting_Mode = Current_Meeting_Interval == 1 ? "Day" : "Week";
}

void TFormMain::SetCurrentWeekCaptions() {
  // Several clubs may share the year: the club of its earliest club date
  // (the lowest name on a tie) stands for them.
  TRavirQuery first(
      "select Club_Name, Session_Date from Club_Session where Club_Year = :vClub_Year and IsClubDate = True "
      "order by Session_Date, Club_Name");
  first.Str("vClub_Year", CurrentClubYear());
  const std::string club = TextScalar(first);
  // Refreshes Current_Meeting_Mode and Current_Meeting_Interval, which the caption below is built
  // from.
  SetCurrentMeetingInterval(CurrentClubYear());
  if (CurrentClubDate() < 1) {
    dxBarStaticCurrentWeek->SetCaption("");
    return;
  }
  // With mode "Week", week 9, one session per week and 30 sessions, this grows to "Week 9 of 30".
  // If 9 is also the last week of a quarter whose text is "1st" and the interval is 7, " (last
  // Week of the 1st Qtr)" follows.
  std::string caption = Current_Meeting_Mode + " " + IntToStr(CurrentWeekNumber());
  if (OneClubSessionPerWeek)
    caption += " of " + IntToStr(GetNumberOfSessionsByClubYearForClub(CurrentClubYear(), club));
  if (Current_Meeting_Interval == 7 &&
      GetLastWeekInQuarter(CurrentClubYear(), CurrentClubQuarter()) == CurrentWeekNumber())
    caption += " (last " + Current_Meeting_Mode + " of the " + CurrentClubQuarter() + " Qtr)";
  dxBarStaticCurrentWeek->SetCaption(caption);
}

TDateTime TFormMain::SelectedClubDate() const {
  const std::string text = cxComboBoxCurrentClubDate->Text();
  // The list entries were written with DateToStr, so StrToDate has to read that same format. The 0
  // for an empty selector is the "no date" value that the tests for a date below 1 recognise.
  return text.empty() ? TDateTime(0) : StrToDate(text);
}

void TFormMain::ApplyCurrentClubDateSelection() {
  if (MainFormIsLoading || cxComboBoxCurrentClubDate->Text().empty()) return;
  try {
    // Every value is found before any is taken, so a failure leaves the
    // current year and date as they were.
    const std::string year = cxComboBoxCurrentClubYear->Text();
    const TDateTime date = SelectedClubDate();
    const int32_t week = GetWeekNumberFromClubDate(date);
    const std::string quarter = GetClubQuarterByDate(date);
    SetCurrentClubYear(year);
    SetCurrentClubDate(date);
    ks::SetCurrentWeekNumber(week);
    ks::SetCurrentClubQuarter(quarter);
    SetCurrentMeetingInterval(year);
    // Reads the year, date, week and quarter back from the session, so it must come after they are
    // stored.
    SetCurrentWeekCaptions();
    cxTabSheetClubCalendar->SetCaption(year + " Club Calendar");
  } catch (const std::exception& e) {
    // The failure ends here and does not reach the caller, so a year change in progress goes on to
    // choose the new year's first date.
    ShowErrorMessage(e.what());
    cxComboBoxCurrentClubDate->SetText(DateToStr(CurrentClubDate()));
    cxComboBoxCurrentClubDate->SelectAll();
  }
}

void TFormMain::cxComboBoxCurrentClubYearPropertiesChange(TPersistent*) {
  if (MainFormIsLoading) return;
  TCursorGuard hourglass;
  // Clears the flag and puts the caption back on a failure too; a flag left set would make the
  // date handler and RefreshDataAfterClubDateChange return at once from then on.
  TOnExit restore([this] {
    FInProcessOfChangingClubYear = false;
    SetFormCaption();
  });
  const std::string year = cxComboBoxCurrentClubYear->Text();
  SetCaption(">>> Please wait while the Current Club Year is set to " + year + " ...");
  // Lets the waiting caption be painted before the long work starts.
  Application->ProcessMessages();
  // While this is set the date handler returns at once, so emptying and refilling the date list
  // below starts no refresh of its own.
  FInProcessOfChangingClubYear = true;
  SetCurrentClubYear(year);
  SetCurrentMeetingInterval(year);
  ApplyCurrentClubDateSelection();
  SetCurrentClubDate(GetFirstDateInClubYear(CurrentClubYear()));
  PopulateCurrentClubDate();
  // The first date is chosen even when the refilled list already shows it
  // first, and its change runs exactly once.
  cxComboBoxCurrentClubDate->SetItemIndex(cxComboBoxCurrentClubDate->Items.Count() > 0 ? 0 : -1);
  FInProcessOfChangingClubYear = false;
  // Called by hand now that the flag is down. Passing the year selector as the sender keeps the
  // focus from jumping to the date selector.
  if (cxComboBoxCurrentClubDate->Items.Count() > 0) cxComboBoxClubDatePropertiesChange(cxComboBoxCurrentClubYear);
  // The refresh inside the date handler ran as a date change and left out the club year on the
  // forms and the check-in combo boxes. This second one, with both flags down, includes them.
  RefreshDataAfterClubDateChange();
  if (TFormManager* manager = FormManager()) manager->RefreshAllOpenLists();
}

void TFormMain::cxComboBoxClubDatePropertiesChange(TPersistent* Sender) {
  if (FInProcessOfChangingClubYear || MainFormIsLoading) return;
  FInProcessOfChangingClubDate = true;
  TCursorGuard hourglass;
  // Put in place before the page control is disabled, so an exception cannot leave the main tabs
  // disabled.
  TOnExit restore([this] {
    cxPageControlMain->SetEnabled(true);
    SetFormCaption();
    FInProcessOfChangingClubDate = false;
  });
  SetCaption(">>> Please wait while the Current Club Date is set to " + cxComboBoxCurrentClubDate->Text() + " ...");
  // Messages are processed during the change; with the tabs disabled the user cannot start work on
  // them halfway through it.
  cxPageControlMain->SetEnabled(false);
  Application->ProcessMessages();
  const int32_t interval = GetClubYearMeetingInterval(CurrentClubYear());
  // An interval of 0 is taken as unknown and leaves the current one unchanged.
  if (interval != 0) Current_Meeting_Interval = interval;
  if (TFormManager* manager = FormManager()) manager->SetCheckInListCurrentPersonID();
  // During the new year set-up, or with no date selected, the session's date, week and quarter
  // stay as they are, but the refresh below still runs.
  if (!RunningNewYearSetup && !cxComboBoxCurrentClubDate->Text().empty()) {
    SetCurrentClubDate(SelectedClubDate());
    // The order matters: the week comes from the date just stored, the quarter is queried by it,
    // and the caption reads all three.
    ks::SetCurrentWeekNumber(GetWeekNumberFromClubDate(CurrentClubDate()));
    SetCurrentClubQuarter();
    SetCurrentWeekCaptions();
  }
  RefreshDataAfterClubDateChange();
  if (Sender == cxComboBoxCurrentClubDate && cxComboBoxCurrentClubDate->Visible() &&
      cxComboBoxCurrentClubDate->CanFocus())
    cxComboBoxCurrentClubDate->SetFocus();
  Application->ProcessMessages();
}

void TFormMain::RefreshDataAfterClubDateChange() {
  // The year handler calls this again once it has finished, so a call in the middle of a year
  // change would only show half-changed values.
  if (FInProcessOfChangingClubYear) return;
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAttendanceRelatedData();
    manager->SetClubDateOnForms();
    // A change of date within the same year leaves the year on the forms and the check-in lists
    // valid, so that work is skipped.
    if (!FInProcessOfChangingClubDate) {
      manager->SetClubYearOnForms();
      manager->RefreshCheckInComboBoxes();
    }
  }
  SetAttendanceStatistics();
  RefreshHomePageVisitors();
  if (!MainFormIsLoading) RefreshHomePage();
  FocusClubCalendarRowOfCurrentClubDate();
}

void TFormMain::PopulateHomepageCalendarClubNames() {
  TRavirQuery q(
      "select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year "
      "order by Club_Name");
  q.Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& r = q.Open();
  TComboBox* clubs = dxBarComboHomepageCalendarClubNames;
  clubs->Items.Clear();
  clubs->Items.Add("(All)");
  for (r.First(); !r.Eof(); r.Next()) clubs->Items.Add(r.Fields().Fields(0)->AsString());
  // Index 0 is "(All)", added before the query's rows, so a year without clubs still has a
  // selection.
  clubs->SetItemIndex(0);
}

void TFormMain::SetFormCaption() {
  std::string church;
  if (DM1() != nullptr) {
    ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
    admin.First();
    if (!admin.IsEmpty()) church = admin.FieldByName("Church_Name")->AsString();
  }
  SetCaption("Keystead Database - " + church);
}

}  // namespace ks
