/*
 * Supplies the data behind the home page: it runs the queries for the calendar, books, visitors
 * and birthdays, works out the attendance figures, and reads and writes the chart settings and the
 * users' layouts. The kept queries are made on first use; opening one closes it, sets its
 * parameters from the current club year or date and runs it again. The openings for books,
 * visitors and birthdays also return the caption for their box. Birthdays use a query of the data
 * module, and settings and layouts use its shared tables, so DM1() must exist before those methods
 * are called.
 */
#include "app/main/home_page_routines.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/data/params.h"

namespace ks {

namespace {

// Moves a date into 2000, keeping month and day. 2000 is a leap year, so 29 February stays a valid
// date.
TDateTime In2000(TDateTime aDate) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aDate, y, m, d);
  return EncodeDate(2000, m, d);
}

int YearOfDate(TDateTime aDate) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aDate, y, m, d);
  return y;
}

// The columns of the handbook alerts: the member, the club of the primary
// role of the year and the book.
const char* const kBookColumns =
    "select P.Person_ID, P.Filing_Name, P.Status, P.Member_Type, R.Club_Name, B.Book_Name, B.Percent_Complete "
    "from Person P, Role R, Book B "
    "where (B.Person_ID = P.Person_ID) and (R.Person_ID = P.Person_ID) and (R.IsPrimary = True) "
    "and (R.Club_Year = :vClub_Year) ";

// "1 <one>", "<n> <many>" or, with none, aNone.
std::string CountCaption(int32_t aCount, const std::string& aOne, const std::string& aMany, const std::string& aNone) {
  if (aCount == 0) return aNone;
  if (aCount == 1) return "1 " + aOne;
  return std::to_string(aCount) + " " + aMany;
}

int32_t RowsOf(ksdb::TKSDBQuery& aQuery) { return aQuery.RecordCount(); }

}  // namespace

// Turns the days from the club date to the day before the next one into one or two ranges within
// 2000, so that birthdays compare by month and day alone. Club dates of 10 and 17 January 2024
// give 10 to 16 January 2000. Club dates of 20 December 2023 and 10 January 2024 give 20 to 31
// December 2000 and a second range that ends, as WrapTo, on 9 January 2000.
TBirthdayWindow BirthdayWindowOf(TDateTime aClubDate, TDateTime aNextClubDate) {
  TBirthdayWindow w;
  w.From = In2000(aClubDate);
  const int year = YearOfDate(aClubDate);
  TDateTime last = 0;
  if (aNextClubDate != 0) {
    last = aNextClubDate - 1;
  } else {
    // Without a next club date the window ends at the club year's usual
    // end; past it, at the end of the next one.
    last = EncodeDate(year, 9, 1);
    // A club date of 15 October 2023 is past 1 September 2023, so the window ends on 1 September
    // 2024 and wraps over the year's end.
    if (aClubDate > last) last = EncodeDate(year + 1, 9, 1);
  }
  w.LastDay = last;
  if (YearOfDate(last) == year) {
    w.To = In2000(last);
  } else {
    w.To = EncodeDate(2000, 12, 31);
    w.Wraps = true;
    w.WrapTo = In2000(last);
  }
  return w;
}

// The parameter names depend on Wraps, and OpenBirthdays must set exactly the names of the form
// returned here.
std::string BirthdayCondition(const TBirthdayWindow& aWindow) {
  // "and" binds tighter than "or": the whole window goes in brackets so the
  // status, year and session conditions hold for both ranges.
  if (!aWindow.Wraps) return "(P.BDate_Hidden between :vFromDate and :vToDate)";
  return "((P.BDate_Hidden between :vFromDate and :vEndOfYearDate) or "
         "(P.BDate_Hidden between :vStartOfYearDate and :vNextClubDate))";
}

namespace {

// Both ends of "between" count, so 90 and 99 are in and 100 is out; HomepageBooksCaption repeats
// the range in words.
const char* const kHomepageBooksSql =
    "and (P.Status = 'Active') and (B.IsCurrent = True) and (B.Percent_Complete between 90 and 99) "
    "order by B.Percent_Complete desc, P.Filing_Name";
// Does not ask for the status Active as the alerts do, but shuts out Archived and Graduated.
// Completed_Date must equal the date passed in.
const char* const kFinishedBooksSql =
    "and (B.Completed = 'Yes') and (B.Completed_Date = :vCompleted_Date) "
    "and (P.Status <> 'Archived') and (P.Status <> 'Graduated') order by P.Filing_Name";
const char* const kHomepageVisitorSql =
    "select Visitor_Name, Club_Visited, Brought_By_Name, Person_ID from Visitor "
    "where Date_Visited = :vDate_Visited order by Visitor_Name";

// The query of aSlot, made on first use: the main window exists before the
// database is open.
TRavirQuery& Kept(std::unique_ptr<TRavirQuery>& aSlot, const std::string& aSql) {
  // aSql counts only when the query is created; later calls ignore it, so a changed text has to go
  // through SetSQL, as in OpenClubSessionQuery.
  if (!aSlot) aSlot = std::make_unique<TRavirQuery>(aSql);
  return *aSlot;
}

}  // namespace

// This is exactly the text OpenClubSessionQuery builds for the club dates of all clubs. With those
// choices its comparison finds no change and leaves the statement alone.
THomePageRoutines::THomePageRoutines()
    : FClubSessionSql(
          "select * from Club_Session where Club_Year = :vClub_Year and IsClubDate=True order by Session_Date, "
          "Club_Name") {}

THomePageRoutines::~THomePageRoutines() = default;

ksdb::TKSDBQuery& THomePageRoutines::qryClubSession() { return Kept(FClubSession, FClubSessionSql).Query(); }
ksdb::TKSDBQuery& THomePageRoutines::qryHomepageBooks() {
  return Kept(FHomepageBooks, std::string(kBookColumns) + kHomepageBooksSql).Query();
}
ksdb::TKSDBQuery& THomePageRoutines::qryFinishedBooks() {
  return Kept(FFinishedBooks, std::string(kBookColumns) + kFinishedBooksSql).Query();
}
ksdb::TKSDBQuery& THomePageRoutines::qryHomepageVisitor() { return Kept(FHomepageVisitor, kHomepageVisitorSql).Query(); }

void THomePageRoutines::OpenClubSessionQuery() {
  std::string sql = "select * from Club_Session where Club_Year = :vClub_Year";
  if (CalendarDates == TCalendarDates::ClubDates) sql += " and IsClubDate=True";
  if (CalendarDates == TCalendarDates::NonClubDates) sql += " and IsClubDate=False";
  // An empty club and the entry "(All)" both mean every club. The text holds :vClub_Name only when
  // this is true, so the parameter is set under the same test below.
  const bool oneClub = !CalendarClub.empty() && CalendarClub != "(All)";
  if (oneClub) sql += " and Club_Name = :vClub_Name";
  sql += " order by Session_Date, Club_Name";
  ksdb::TKSDBQuery& q = qryClubSession();
  q.Close();
  // The text changes only with the tool bar's choices; the prepared
  // statement is kept otherwise.
  if (sql != FClubSessionSql) {
    FClubSessionSql = sql;
    q.SetSQL(sql);
  }
  FClubSession->Str("vClub_Year", CurrentClubYear());
  if (oneClub) FClubSession->Str("vClub_Name", CalendarClub);
  q.Open();
}

std::string THomePageRoutines::OpenHomepageBooks() {
  ksdb::TKSDBQuery& q = qryHomepageBooks();
  q.Close();
  FHomepageBooks->Str("vClub_Year", CurrentClubYear());
  q.Open();
  return HomepageBooksCaption(RowsOf(q));
}

std::string THomePageRoutines::OpenFinishedBooks() {
  ksdb::TKSDBQuery& q = qryFinishedBooks();
  q.Close();
  FFinishedBooks->Str("vClub_Year", CurrentClubYear()).Date("vCompleted_Date", CurrentClubDate());
  q.Open();
  return FinishedBooksCaption(RowsOf(q), CurrentClubDate());
}

std::string THomePageRoutines::OpenHomepageVisitors() {
  ksdb::TKSDBQuery& q = qryHomepageVisitor();
  q.Close();
  FHomepageVisitor->Date("vDate_Visited", CurrentClubDate());
  q.Open();
  return VisitorsCaption(RowsOf(q), CurrentClubDate());
}

// To be listed, a member needs a Person_Session row on the current club date and a primary role in
// the current club year. The window is worked out before the query is touched, because the
// statement's text depends on whether it wraps.
std::string THomePageRoutines::OpenBirthdays() {
  const TDateTime date = CurrentClubDate();
  const TBirthdayWindow w = BirthdayWindowOf(date, TClubCalendarRoutines::GetNextClubDateOnSameMeetingDay(date));
  ksdb::TKSDBQuery& q = *DM1()->qryBirthdays;
  q.DisableControls();
  try {
    q.Close();
    // Distinct: a member with session rows of two clubs on the date is
    // listed once.
    q.SetSQL(
        "select distinct P.Filing_Name, R.Club_Name, P.Member_Type, P.Birth_Date, P.Person_ID "
        "from Person P, Role R, Person_Session PS where " +
        BirthdayCondition(w) +
        " and (P.Status = 'Active') and (R.Club_Year = :vClub_Year) and "
        "(R.IsPrimary=True) and (R.Person_ID = P.Person_ID) "
        "and (P.Person_ID = PS.Person_ID) and (PS.session_date = :vCurrentClubDate) "
        "order by Filing_Name");
    q.ParamByName("vFromDate")->SetAsDate(w.From);
    if (w.Wraps) {
      q.ParamByName("vEndOfYearDate")->SetAsDate(w.To);
      q.ParamByName("vStartOfYearDate")->SetAsDate(EncodeDate(2000, 1, 1));
      q.ParamByName("vNextClubDate")->SetAsDate(w.WrapTo);
    } else {
      q.ParamByName("vToDate")->SetAsDate(w.To);
    }
    q.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
    q.ParamByName("vCurrentClubDate")->SetAsDate(date);
    q.Open();
  } catch (...) {
    q.EnableControls();
    throw;
  }
  q.EnableControls();
  return BirthdaysCaption(RowsOf(q), date, w.LastDay);
}

// Gives low, high and average of the weekly sums over all clubs. Weekly totals of 20, 30 and 41
// give low 20, high 41 and, from 91 / 3 in whole numbers, an average of 30.
std::pair<std::string, std::string> THomePageRoutines::AttendanceStatistics() {
  struct TStats {
    int32_t Low = 0, High = 0, Avg = 0;
    bool Any = false;
  };
  const auto stats = [](const char* aColumn) {
    TStats s;
    const std::string column = aColumn;
    // A column name cannot be a query parameter, so it is joined into the text; the two calls
    // below pass fixed names.
    TRavirQuery total("select Sum(" + column + ") from Club_Session where Club_Year = :vClub_Year");
    total.Str("vClub_Year", CurrentClubYear());
    const int32_t sum = total.IntScalar();
    if (sum == 0) return s;
    // Rows of 0 are left out, so a week in which nobody was counted does not pull down the low or
    // the average.
    TRavirQuery weeks("select Sum(" + column + ") as Total, Week_Number from Club_Session where Club_Year = "
                      ":vClub_Year and " + column + " > 0 group by Week_Number");
    weeks.Str("vClub_Year", CurrentClubYear());
    std::vector<int32_t> totals;
    ksdb::TKSDBQuery& r = weeks.Open();
    for (r.First(); !r.Eof(); r.Next()) totals.push_back(r.Fields().Fields(0)->AsInteger());
    if (totals.empty()) return s;
    std::sort(totals.begin(), totals.end());
    s.Any = true;
    s.Low = totals.front();
    s.High = totals.back();
    s.Avg = sum / static_cast<int32_t>(totals.size());
    return s;
  };
  const auto line = [](const char* aHead, const TStats& s) {
    return std::string(aHead) + "Low " + std::to_string(s.Low) + "   High " + std::to_string(s.High) + "   Avg " +
           std::to_string(s.Avg);
  };
  const TStats clubbers = stats("Clubbers");
  const TStats leaders = stats("Leaders");
  std::string leaderText = line("Leaders: ", leaders);
  if (leaders.Any) {
    // A week counts only with leaders above 0, so the average is at least 1.
    const std::string ratio = ClubberRatioText(clubbers.Avg, leaders.Avg);
    leaderText += "   Clubbers/Leader: " + (ratio.empty() ? std::string("0/1") : ratio);
  }
  return {line("Clubbers: ", clubbers), leaderText};
}

// Reads the rows of club dates only, while AttendanceStatistics reads all rows of the year, and
// keeps weeks with a total of 0. Any column name but "Leaders" becomes "Clubbers", so the word
// joined into the statement is one of two fixed ones.
std::vector<std::pair<int32_t, int32_t>> THomePageRoutines::WeeklyAttendance(const std::string& aColumn) {
  const std::string column = aColumn == "Leaders" ? "Leaders" : "Clubbers";
  TRavirQuery q("select Sum(" + column + ") as Total, Week_Number from Club_Session " +
                "where (Club_Year = :vClub_Year) and (IsClubDate=True) " + "group by Week_Number ");
  q.Str("vClub_Year", CurrentClubYear());
  std::vector<std::pair<int32_t, int32_t>> out;
  ksdb::TKSDBQuery& r = q.Open();
  for (r.First(); !r.Eof(); r.Next()) {
    TField* total = r.FieldByName("Total");
    out.emplace_back(r.FieldByName("Week_Number")->AsInteger(), total->IsNull() ? 0 : total->AsInteger());
  }
  // The statement has no "order by", so the pairs are sorted here, by week first.
  std::sort(out.begin(), out.end());
  return out;
}

// The settings come from the table's first row. An empty table gives the defaults of
// TChartSettings, and WriteChartSettings then stores nothing either.
TChartSettings THomePageRoutines::ReadChartSettings() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  TChartSettings s;
  if (option.IsEmpty()) return s;
  s.SeriesType = option.FieldByName("Chart1_SeriesType")->AsString();
  s.ShowLeaders = option.FieldByName("Chart1_ShowLeaders")->AsBoolean();
  s.View3D = option.FieldByName("Chart1_View3D")->AsBoolean();
  s.ShowLegend = option.FieldByName("Chart1_ShowLegend")->AsBoolean();
  s.LegendPosition = option.FieldByName("Chart1_Legend_Position")->AsString();
  return s;
}

void THomePageRoutines::WriteChartSettings(const TChartSettings& aSettings) {
  ksdb::TKSDBTable& option = RefreshedShared(DM1()->tblOption);
  option.First();
  if (option.IsEmpty()) return;
  option.Edit();
  try {
    option.FieldByName("Chart1_SeriesType")->SetAsString(aSettings.SeriesType);
    option.FieldByName("Chart1_ShowLeaders")->SetAsBoolean(aSettings.ShowLeaders);
    option.FieldByName("Chart1_View3D")->SetAsBoolean(aSettings.View3D);
    option.FieldByName("Chart1_ShowLegend")->SetAsBoolean(aSettings.ShowLegend);
    option.FieldByName("Chart1_Legend_Position")->SetAsString(aSettings.LegendPosition);
    option.Post();
  } catch (...) {
    // A failed Post can leave the shared table in edit state, so the edit is cancelled before the
    // exception goes on. The state is tested because Cancel is meant for an edit still under way.
    if (option.State() == dsEdit) option.Cancel();
    throw;
  }
}

// False, with aLayout untouched, when no row has the User_ID. A null size comes back as 0, which
// ActionResetHomepageLayoutExecute takes as never stored.
bool THomePageRoutines::ReadHomePageLayout(int32_t aUser_ID, THomePageLayout& aLayout) {
  ksdb::TKSDBTable& users = RefreshedShared(DM1()->tblDB_User);
  if (!users.Locate("User_ID", Variant(aUser_ID), {})) return false;
  const auto size = [&](const char* aName) {
    TField* f = users.FieldByName(aName);
    return f->IsNull() ? 0 : f->AsInteger();
  };
  aLayout.PanelHomepageLeft_Width = size("PanelHomepageLeft_Width");
  aLayout.GroupBoxCalendar_Height = size("GroupBoxCalendar_Height");
  aLayout.GroupBoxBirthdays_Height = size("GroupBoxBirthdays_Height");
  aLayout.Chart1_Height = size("Chart1_Height");
  aLayout.PgCtrlCalendarAndNotesPageIndex = size("PgCtrlCalendarAndNotesPageIndex");
  return true;
}

// Returns false before any edit when the user has no row; a failure while writing is raised
// instead, so the caller's "unable to locate" message fits the false result alone.
bool THomePageRoutines::WriteHomePageLayout(int32_t aUser_ID, const THomePageLayout& aLayout) {
  ksdb::TKSDBTable& users = RefreshedShared(DM1()->tblDB_User);
  if (!users.Locate("User_ID", Variant(aUser_ID), {})) return false;
  users.Edit();
  try {
    users.FieldByName("PanelHomepageLeft_Width")->SetAsInteger(aLayout.PanelHomepageLeft_Width);
    users.FieldByName("GroupBoxCalendar_Height")->SetAsInteger(aLayout.GroupBoxCalendar_Height);
    users.FieldByName("GroupBoxBirthdays_Height")->SetAsInteger(aLayout.GroupBoxBirthdays_Height);
    users.FieldByName("Chart1_Height")->SetAsInteger(aLayout.Chart1_Height);
    users.FieldByName("PgCtrlCalendarAndNotesPageIndex")->SetAsInteger(aLayout.PgCtrlCalendarAndNotesPageIndex);
    users.Post();
  } catch (...) {
    if (users.State() == dsEdit) users.Cancel();
    throw;
  }
  return true;
}

std::string THomePageRoutines::HomepageBooksCaption(int32_t aCount) {
  return CountCaption(aCount, "Active member is close to finishing a book",
                      "Active members are close to finishing a book",
                      "No Active members are between 90 to 99% finished with their book");
}

std::string THomePageRoutines::FinishedBooksCaption(int32_t aCount, TDateTime aDate) {
  const std::string date = DateToStr(aDate);
  return CountCaption(aCount, "Active member finished a book on " + date,
                      "Active members finished a book on " + date, "No Active members finished a book on " + date);
}

std::string THomePageRoutines::VisitorsCaption(int32_t aCount, TDateTime aDate) {
  return std::to_string(aCount) + " Visitors on " + DateToStr(aDate);
}

// Both dates carry their real years: OpenBirthdays passes LastDay here, not To or WrapTo, which
// lie in 2000.
std::string THomePageRoutines::BirthdaysCaption(int32_t aCount, TDateTime aFrom, TDateTime aLastDay) {
  return std::to_string(aCount) + " Birthdays from " + DateToStr(aFrom) + " to " + DateToStr(aLastDay);
}

}  // namespace ks
