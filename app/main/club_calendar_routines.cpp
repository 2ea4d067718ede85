/*
 * Answers questions about club dates, quarters, weeks and clubs from the calendar, role and
 * attendance tables. Minimums, maximums and counts come from parameterised queries, while look-ups
 * of one row by key call Locate on a table shared through DM1. An optional club or start date
 * travels through the helpers as a pointer, and null leaves that condition out of the statement.
 * Two methods write: each edits a shared row, cancels on failure and sets its in-memory flag once
 * the post has succeeded.
 */
#include "app/main/club_calendar_routines.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The null test picks the statement and also decides whether :vClub_Name is bound, so the two must
// stay in step. A minimum over no rows is null, which DateScalar turns into the zero date.
TDateTime FirstClubDate(const std::string& aClub_Year, const std::string* aClub_Name) {
  TRavirQuery q(FirstClubDateSql(aClub_Name != nullptr));
  q.Str("vClub_Year", aClub_Year).Date("vPlaceholder", PlaceholderClubDate());
  if (aClub_Name != nullptr) q.Str("vClub_Name", *aClub_Name);
  return DateScalar(q);
}

TDateTime LastClubDate(const std::string& aClub_Year, const std::string* aClub_Name) {
  TRavirQuery q(LastClubDateSql(aClub_Name != nullptr));
  q.Str("vClub_Year", aClub_Year);
  if (aClub_Name != nullptr) q.Str("vClub_Name", *aClub_Name);
  return DateScalar(q);
}

// A start date counts itself, because the statement compares with >=: with club dates on the 6th,
// 13th and 20th and a start on the 13th, the result is 2.
int32_t ClubDateCount(const std::string& aClub_Year, const std::string& aClub_Name, const TDateTime* aFrom) {
  TRavirQuery q(ClubDateCountSql(aFrom != nullptr));
  q.Str("vClub_Year", aClub_Year).Str("vClub_Name", aClub_Name);
  if (aFrom != nullptr) q.Date("vFrom", *aFrom);
  return q.IntScalar();
}

// The dates come from Person_Session, not the calendar, so a date counts by Attend = 1 and
// IsClubDate is not tested.
TDateTime FirstAttendDate(int32_t aPerson_ID, const std::string& aClub_Year, const std::string* aClub_Name) {
  TRavirQuery q(std::string("select min(Session_Date) from Person_Session where Person_ID = :vPerson_ID and "
                            "Club_Year = :vClub_Year ") +
                (aClub_Name != nullptr ? "and Club_Name = :vClub_Name " : "") + "and Attend = 1");
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year);
  if (aClub_Name != nullptr) q.Str("vClub_Name", *aClub_Name);
  return DateScalar(q);
}

// aValues must hold one value for each field named in aFields, in the same order.
std::string RoleClubName(const std::string& aFields, const Variant& aValues) {
  ksdb::TKSDBTable& role = OpenShared(DM1()->tblRole);
  if (!role.Locate(aFields, aValues, {})) return std::string();
  return role.FieldByName("Club_Name")->AsString();
}

}  // namespace

TDateTime PlaceholderClubDate() { return EncodeDate(1900, 1, 1); }

// The placeholder test keeps a row dated 1 January 1900 from winning the minimum; the comparison
// is strict, so that date itself is excluded. Callers must bind :vPlaceholder in both forms of the
// statement, but :vClub_Name only with aForClub.
std::string FirstClubDateSql(bool aForClub) {
  return std::string("select min(Session_Date) from Club_Session where Club_Year = :vClub_Year ") +
         (aForClub ? "and Club_Name = :vClub_Name " : "") + "and IsClubDate = True and Session_Date > :vPlaceholder";
}

// A maximum passes over a placeholder row as soon as the year has a later club date, so there is
// no :vPlaceholder to bind.
std::string LastClubDateSql(bool aForClub) {
  return std::string("select max(Session_Date) from Club_Session where Club_Year = :vClub_Year ") +
         (aForClub ? "and Club_Name = :vClub_Name " : "") + "and IsClubDate = True";
}

std::string ClubDateCountSql(bool aFrom) {
  return std::string("select count(*) from Club_Session where Club_Year = :vClub_Year and Club_Name = "
                     ":vClub_Name and IsClubDate = True") +
         (aFrom ? " and Session_Date >= :vFrom" : "");
}

TDateTime TClubCalendarRoutines::GetFirstDateInClubYear(const std::string& aClub_Year) {
  return FirstClubDate(aClub_Year, nullptr);
}

TDateTime TClubCalendarRoutines::GetLastDateInClubYear(const std::string& aClub_Year) {
  return LastClubDate(aClub_Year, nullptr);
}

TDateTime TClubCalendarRoutines::GetFirstDateInClubYearForClub(const std::string& aClub_Year,
                                                               const std::string& aClub_Name) {
  return FirstClubDate(aClub_Year, &aClub_Name);
}

TDateTime TClubCalendarRoutines::GetLastDateInClubYearForClub(const std::string& aClub_Year,
                                                              const std::string& aClub_Name) {
  return LastClubDate(aClub_Year, &aClub_Name);
}

TDateTime TClubCalendarRoutines::GetLastDateInQuarter(const std::string& aClub_Year, const std::string& aQuarter) {
  TRavirQuery q(
      "select max(Session_Date) from Club_Session where Club_Year = :vClub_Year and IsClubDate = True and "
      "Quarter = :vQuarter");
  q.Str("vClub_Year", aClub_Year).Str("vQuarter", aQuarter);
  return DateScalar(q);
}

// Meeting_Day is compared with a weekday name, so GetDayOfWeekName must spell it as the calendar
// does. The strict comparison leaves aCurrent_Date itself out.
TDateTime TClubCalendarRoutines::GetNextClubDateOnSameMeetingDay(TDateTime aCurrent_Date) {
  TRavirQuery q(
      "select min(Session_Date) from Club_Session where Club_Year = :vClub_Year and IsClubDate = True and "
      "Meeting_Day = :vMeeting_Day and Session_Date > :vSession_Date");
  q.Str("vClub_Year", CurrentClubYear())
      .Str("vMeeting_Day", GetDayOfWeekName(aCurrent_Date))
      .Date("vSession_Date", aCurrent_Date);
  return DateScalar(q);
}

int32_t TClubCalendarRoutines::GetWeekNumberFromClubDate(TDateTime aSessionDate) {
  TRavirQuery q(WeekNumberFromClubDateSql);
  q.Date("vSession_Date", aSessionDate);
  return q.IntScalar();
}

std::string TClubCalendarRoutines::GetClubQuarterByDate(TDateTime aDate) {
  ksdb::TKSDBTable& session = OpenShared(DM1()->tblClub_Session);
  // DateKey drops the time of day, so a moment such as 45000.75 is looked up as day 45000. When
  // several clubs meet that day, the row Locate finds decides the quarter.
  if (!session.Locate("Session_Date", DateKey(aDate), {})) return std::string();
  return session.FieldByName("Quarter")->AsString();
}

std::string TClubCalendarRoutines::GetEstimatedQuarterForNewDate(const std::string& aClubYear, TDateTime aDate) {
  TRavirQuery q(
      "select Quarter, Session_Date from Club_Session where Club_Year = :vClub_Year and Session_Date < :vSession_Date "
      "order by Session_Date desc");
  q.Str("vClub_Year", aClubYear).Date("vSession_Date", aDate);
  ksdb::TKSDBQuery& r = q.Open();
  // Rows come latest first, so the first one holds the answer. Rows that are not club dates take
  // part too, but a row on aDate itself does not: with "1st" on the 6th and "2nd" on the 13th,
  // asking for the 13th gives "1st".
  if (r.Eof()) return "1st";
  return r.FieldByName("Quarter")->AsString();
}

int32_t TClubCalendarRoutines::GetLastWeekInQuarter(const std::string& aClub_Year, const std::string& aQuarter) {
  TRavirQuery q(
      "select Max (Week_Number) from Club_Session where Club_Year = :vClub_Year "
      "and Quarter = :vQuarter and IsClubDate = True");
  q.Str("vClub_Year", aClub_Year).Str("vQuarter", aQuarter);
  return q.IntScalar();
}

int32_t TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(const std::string& aClub_Year,
                                                                    const std::string& aClub_Name) {
  return ClubDateCount(aClub_Year, aClub_Name, nullptr);
}

int32_t TClubCalendarRoutines::GetNumberOfSessionsRemainingInClubYearForClub(const std::string& aClub_Year,
                                                                             const std::string& aClub_Name) {
  const TDateTime from = CurrentClubDate();
  return ClubDateCount(aClub_Year, aClub_Name, &from);
}

int32_t TClubCalendarRoutines::GetSessionIDBySessionDateAndClubName(TDateTime aDate, const std::string& aClub_Name) {
  ksdb::TKSDBTable& session = OpenShared(DM1()->tblClub_Session);
  if (!session.Locate("Session_Date;Club_Name", VarArrayOf({DateKey(aDate), aClub_Name}), {})) return 0;
  return session.FieldByName("Session_ID")->AsInteger();
}

void TClubCalendarRoutines::SetClubSessionNeedsToBeUpdatedFlag(TDateTime aSession_Date,
                                                               const std::string& aClub_Name) {
  ksdb::TKSDBTable& session = OpenShared(DM1()->tblClub_Session);
  if (!session.Locate("Session_Date;Club_Name", VarArrayOf({DateKey(aSession_Date), aClub_Name}), {})) return;
  // A row already flagged keeps its earlier Modified stamp, and the home page flag is left as it
  // is.
  if (session.FieldByName("NeedsToBeUpdated")->AsBoolean()) return;
  try {
    session.Edit();
    session.FieldByName("NeedsToBeUpdated")->SetAsBoolean(true);
    session.FieldByName("Modified")->SetAsDateTime(UiNow());
    session.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
    session.Post();
  } catch (...) {
    // A failed Post can leave the shared table in edit state for its next user. The state is
    // tested first, since Edit itself may be what failed.
    if (session.State() == dsEdit) session.Cancel();
    throw;
  }
  NeedToRefreshHomePageAttendance = true;
}

std::string TClubCalendarRoutines::GetLatestClubSessionClubYear() {
  TRavirQuery q(
      "select * from Gen_Club_Year where Club_Year in (select distinct Club_Year from Club_Session)"
      "order by Logical_Order");
  ksdb::TKSDBQuery& r = q.Open();
  if (r.IsEmpty()) return std::string();
  r.Last();
  return r.FieldByName("Club_Year")->AsString();
}

int32_t TClubCalendarRoutines::GetClubYearMeetingInterval(const std::string& aClub_Year) {
  ksdb::TKSDBTable& years = OpenShared(DM1()->tblGen_Club_Year);
  if (!years.Locate("Club_Year", Variant(aClub_Year), {})) return 0;
  return years.FieldByName("Meeting_Interval")->AsInteger();
}

// Walks the interval's years in order, remembering the one before. With years A, B and C, asking
// for C gives B and asking for A gives A. A year that the table does not hold is not found, so the
// result is empty.
std::string TClubCalendarRoutines::GetCalculatedClubYearPrior(const std::string& aClub_Year) {
  TRavirQuery q(
      "select Club_Year, Logical_Order from Gen_Club_Year where Meeting_Interval = :vInterval order by Logical_Order");
  q.Int("vInterval", GetClubYearMeetingInterval(aClub_Year));
  ksdb::TKSDBQuery& r = q.Open();
  std::string prior;
  int rows = 0;
  bool found = false;
  for (r.First(); !r.Eof() && !found; r.Next()) {
    const std::string year = r.FieldByName("Club_Year")->AsString();
    ++rows;
    if (year == aClub_Year) {
      found = true;
      if (prior.empty()) prior = year;
    } else {
      prior = year;
    }
  }
  // When found ends the loop, its Next has already run, so the cursor is past aClub_Year and the
  // count below does not take that row twice. A lone year stays at 1 and gives empty text.
  if (!found) return std::string();
  // The interval must hold a second year, wherever it stands.
  for (; rows < 2 && !r.Eof(); r.Next()) ++rows;
  return rows < 2 ? std::string() : prior;
}

std::string TClubCalendarRoutines::GetClubMeetingDayInYear(const std::string& aClub_Name,
                                                           const std::string& aClub_Year) {
  ksdb::TKSDBTable& club = OpenShared(DM1()->tblGen_Club_Name);
  if (!club.Locate("Club_Name;Club_Year", VarArrayOf({aClub_Name, aClub_Year}), {})) return std::string();
  return club.FieldByName("Meeting_Day")->AsString();
}

bool TClubCalendarRoutines::CheckForMatchingClubSessionDatesForClubs(const std::string& Club1,
                                                                     const std::string& Club2) {
  const std::string year = CurrentClubYear();
  TRavirQuery q("select Session_Count from Gen_Club_Name where Club_Year = :vClub_Year and Club_Name = :vClub_Name");
  q.Str("vClub_Year", year).Str("vClub_Name", Club1);
  const int32_t count1 = q.IntScalar();
  // Closed before the second club name is bound; the club year stays bound from the first run.
  q.Query().Close();
  q.Str("vClub_Name", Club2);
  const int32_t count2 = q.IntScalar();
  q.Query().Close();
  // The counts are compared first, and && skips the date queries when they differ. Bounds that are
  // missing for both clubs compare equal, as zero dates.
  return count1 == count2 &&
         GetFirstDateInClubYearForClub(year, Club1) == GetFirstDateInClubYearForClub(year, Club2) &&
         GetLastDateInClubYearForClub(year, Club1) == GetLastDateInClubYearForClub(year, Club2);
}

void TClubCalendarRoutines::UpdateAdminOneClubSessionPerWeekValue() {
  TRavirQuery q(
      "select distinct Meeting_Day from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active'");
  q.Str("vClub_Year", CurrentClubYear());
  // The statement gives one row per distinct weekday: three active clubs meeting on Wednesday make
  // 1, and a fourth on Sunday makes 2.
  const int32_t days = q.RowCount();
  if (days == 0) {
    const std::string text = "FormMain.UpdateAdminOneClubSessionPerWeekValue result = 0";
    WriteErrorLog(text);
    ShowErrorMessage("Error: " + text);
    return;
  }
  const bool one = days == 1;
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  try {
    admin.Edit();
    admin.FieldByName("OneClubSessionPerWeek")->SetAsBoolean(one);
    admin.Post();
  } catch (...) {
    if (admin.State() == dsEdit) admin.Cancel();
    throw;
  }
  OneClubSessionPerWeek = one;
}

TDateTime TClubCalendarRoutines::GetFirstAttendDateInClubYear(int32_t aPerson_ID, const std::string& aClub_Year) {
  return FirstAttendDate(aPerson_ID, aClub_Year, nullptr);
}

TDateTime TClubCalendarRoutines::GetFirstAttendDateInClubYearForClub(int32_t aPerson_ID,
                                                                     const std::string& aClub_Year,
                                                                     const std::string& aClub_Name) {
  return FirstAttendDate(aPerson_ID, aClub_Year, &aClub_Name);
}

// Asks for role "Clubber" as well as IsPrimary, so a member whose primary role is a different one
// gets empty text here, though GetPrimaryClubNameForMember can still give a club.
std::string TClubCalendarRoutines::GetClubNameForClubber(int32_t aPerson_ID, const std::string& aClub_Year) {
  return RoleClubName("Person_ID;Club_Year;Role_Name;IsPrimary",
                      VarArrayOf({aPerson_ID, aClub_Year, std::string("Clubber"), true}));
}

std::string TClubCalendarRoutines::GetPrimaryClubNameForMember(int32_t aPerson_ID) {
  const std::string year = RunningNewYearSetup ? NYS_Club_Year : CurrentClubYear();
  return RoleClubName("Person_ID;Club_Year;IsPrimary", VarArrayOf({aPerson_ID, year, true}));
}

std::unordered_map<int32_t, std::string> TClubCalendarRoutines::GetPrimaryClubNamesOfMembers() {
  const std::string year = RunningNewYearSetup ? NYS_Club_Year : CurrentClubYear();
  TRavirQuery q("select Person_ID, Club_Name from Role where Club_Year = :vClub_Year and IsPrimary = True");
  q.Str("vClub_Year", year);
  ksdb::TKSDBQuery& roles = q.Open();
  TField* person = roles.FieldByName("Person_ID");
  TField* club = roles.FieldByName("Club_Name");
  std::unordered_map<int32_t, std::string> names;
  // emplace keeps the first entry of a Person_ID, so a second primary role in the year is ignored.
  // Members without one are absent from the map; look them up with find, as operator[] would add
  // an empty name.
  for (; !roles.Eof(); roles.Next()) names.emplace(person->AsInteger(), club->AsString());
  return names;
}

// Reads the club recorded on the member's session row for that date, so it can differ from the
// club of the current primary role.
std::string TClubCalendarRoutines::GetClubNameFromPersonSession(int32_t aPerson_ID, TDateTime aClubDate) {
  TRavirQuery q("select Club_Name from Person_Session where Person_ID = :vPerson_ID and Session_Date = :vSession_Date");
  q.Int("vPerson_ID", aPerson_ID).Date("vSession_Date", aClubDate);
  return TextScalar(q);
}

}  // namespace ks
