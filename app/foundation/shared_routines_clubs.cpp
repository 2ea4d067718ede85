#include "app/foundation/shared_routines_clubs.h"

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/query.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The values of the first column joined with Separator.
std::string JoinFirstColumn(TRavirQuery& q, const std::string& Separator) {
  // Only the first column is used; a query may return more columns just to sort by them. The
  // values A and B with the separator ", " give "A, B", and no rows give empty text.
  ksdb::TKSDBQuery& r = q.Open();
  std::string out;
  for (r.First(); !r.Eof(); r.Next()) {
    if (!out.empty()) out += Separator;
    out += r.Fields().Fields(0)->AsString();
  }
  return out;
}

// The names in aFields and the values in aValues must match in number and order. Empty text can
// mean either that no role matches or that the column is blank.
std::string RoleText(const std::string& aFields, const Variant& aValues, const char* aResult) {
  ksdb::TKSDBTable& role = OpenShared(DM1()->tblRole);
  if (!role.Locate(aFields, aValues, {})) return std::string();
  return role.FieldByName(aResult)->AsString();
}

// Edits one column of the member's Role of the club in CurrentClubYear.
// False when there is no such role.
bool SetRoleColumn(int32_t aPersonID, const std::string& aClubName, const char* aColumn, const std::string& aValue) {
  ksdb::TKSDBTable& role = OpenShared(DM1()->tblRole);
  // The key names the member, year and club but no role, so the edit goes to the row that Locate
  // stops at.
  if (!role.Locate("Person_ID;Club_Year;Club_Name", VarArrayOf({aPersonID, CurrentClubYear(), aClubName}), {})) {
    return false;
  }
  try {
    role.Edit();
    role.FieldByName(aColumn)->SetAsString(aValue);
    role.FieldByName("Modified")->SetAsDateTime(UiNow());
    role.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
    role.Post();
  } catch (...) {
    // The table is shared, so a failed edit must not leave it in edit state for the next user. The
    // test is needed because Edit itself may have failed. The exception then goes on to the
    // caller, which logs it.
    if (role.State() == dsEdit) role.Cancel();
    throw;
  }
  return true;
}

// Text of nothing but spaces also counts as no colour. Other text is returned as given, untrimmed.
std::string TeamColorOrNone(const std::string& aTeamColor) {
  return Trim(aTeamColor).empty() ? std::string("None") : aTeamColor;
}

}  // namespace

bool ClubYearHasClubDates(const std::string& aClubYear) {
  // Sessions that are not marked as club dates do not count, so a year holding only such sessions
  // gives false.
  TRavirQuery q("select count(*) from Club_Session where Club_Year = :vClub_Year and IsClubDate = True");
  q.Str("vClub_Year", aClubYear);
  return q.IntScalar() > 0;
}

std::string GetBaseClubOfClubName(const std::string& aClubYear, const std::string& aClubName) {
  ksdb::TKSDBTable& club = OpenShared(DM1()->tblGen_Club_Name);
  if (!club.Locate("Club_Year;Club_Name", VarArrayOf({aClubYear, aClubName}), {})) return std::string();
  return club.FieldByName("Base_Club")->AsString();
}

std::string GetActiveBaseClubList(const std::string& aClubYear) {
  // Logical_Order is in the select list because a distinct query can sort only by columns it
  // returns; the join below ignores it.
  TRavirQuery q(
      "select distinct Base_Club, Logical_Order from Gen_Club_Name where Club_Year = :vClub_Year and "
      "Club_Status = 'Active' order by Logical_Order");
  q.Str("vClub_Year", aClubYear);
  return JoinFirstColumn(q, ", ");
}

std::string GetActiveClubNameList(const std::string& aClubYear) {
  TRavirQuery q(
      "select Club_Name, Logical_Order from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active' "
      "order by Logical_Order");
  q.Str("vClub_Year", aClubYear);
  return JoinFirstColumn(q, ", ");
}

std::string GetQuotedClubNamesMeetingOnDate(TDateTime aDate) {
  // The session table supplies who meets on the date, and the club table keeps only clubs active
  // in the current club year. A club with several sessions that day appears once.
  TRavirQuery q(
      "select distinct S.Club_Name from Club_Session S, Gen_Club_Name N where S.Session_Date = :vSession_Date "
      "and N.Club_Name = S.Club_Name and N.Club_Year = :vClub_Year and N.Club_Status = 'Active' "
      "order by S.Club_Name");
  q.Date("vSession_Date", aDate).Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& r = q.Open();
  std::string out;
  for (r.First(); !r.Eof(); r.Next()) {
    if (!out.empty()) out += ", ";
    // Quoting each name makes the result usable inside an SQL "in (...)" list. It is empty when no
    // club meets, and a caller must handle that case, as an empty list is not valid there.
    out += QuotedSqlText(r.FieldByName("Club_Name")->AsString());
  }
  return out;
}

std::string GetClubNameForCurrentMeetingDay() {
  const std::string year = UpperCase(CurrentClubYear());
  // The base club follows from the name of the year: one containing VBS or CAMP, in any letter
  // case, selects that club, and one such as "2019-2020" selects the third. VBS is tested first
  // and wins if both occur.
  const char* base = year.find("VBS") != std::string::npos    ? "VBS"
                     : year.find("CAMP") != std::string::npos ? "Camp"
                                                              : "Ravir";
  ksdb::TKSDBTable& club = OpenShared(DM1()->tblGen_Club_Name);
  // The weekday comes from the club date being worked in, so the answer changes with that date and
  // not with today's.
  if (!club.Locate("Base_Club;Club_Year;Meeting_Day",
                   VarArrayOf({base, CurrentClubYear(), GetDayOfWeekName(CurrentClubDate())}), {})) {
    return std::string();
  }
  return club.FieldByName("Club_Name")->AsString();
}

int32_t GetClubYearLogicalOrder(const std::string& aClubYear) {
  ksdb::TKSDBTable& year = RefreshedShared(DM1()->tblGen_Club_Year);
  // An unlisted year gives 0, which a caller cannot tell from a stored order of 0.
  if (!year.Locate("Club_Year", Variant(aClubYear), {})) return 0;
  return year.FieldByName("Logical_Order")->AsInteger();
}

int32_t GetMaxClubYearLogicalOrder() {
  TRavirQuery q("select max(Logical_Order) from Gen_Club_Year");
  return q.IntScalar();
}

std::string GetClubYearOfSessionDate(TDateTime aDate) {
  // A value below 1 holds no whole day and is treated as no date.
  if (aDate < 1) return std::string();
  ksdb::TKSDBTable& session = OpenShared(DM1()->tblClub_Session);
  // The conversion to an integer drops the time of day: 43710.75 becomes 43710. The match is on
  // the exact value, so a date with a time would otherwise miss its session.
  if (!session.Locate("Session_Date", Variant::FromDateTime(static_cast<double>(static_cast<int64_t>(aDate))), {})) {
    return std::string();
  }
  return session.FieldByName("Club_Year")->AsString();
}

std::string GetClubYearEncompassingADate(TDateTime aDate) {
  try {
    // Dates up to 1 January 1900 are taken as unset and give empty text without a message.
    if (aDate <= EncodeDate(1900, 1, 1)) return std::string();
    TRavirQuery q(
        "select Session_Date, Club_Year from Club_Session where Session_Date <= :vSession_Date "
        "order by Session_Date");
    q.Date("vSession_Date", aDate);
    ksdb::TKSDBQuery& r = q.Open();
    if (!r.IsEmpty()) {
      // The rows are sorted by ascending date and end at aDate, so the last one is the latest
      // session on or before it. Its year wins over the calendar rule below.
      r.Last();
      const std::string year = r.FieldByName("Club_Year")->AsString();
      if (!year.empty()) return year;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(aDate, y, m, d);
    // Without such a session, or when it has no year, the calendar decides: January to June belong
    // to the year that began the summer before. 15 March 2020 gives "2019-2020" and 1 July 2020
    // gives "2020-2021".
    return m <= 6 ? IntToStr(y - 1) + "-" + IntToStr(y) : IntToStr(y) + "-" + IntToStr(y + 1);
  } catch (const std::exception&) {
    ShowErrorMessage("GetClubYearEncompassingADate:  could not decode a date value of \"" + DateToStr(aDate) + "\"." +
                     LineBreak + LineBreak +
                     "Please check your Regional settings to be sure your PC is set up correctly.  Click Start > "
                     "Control Panel > Regional and Language Settings and then examine the choice selected for "
                     "Standards and Formats.");
    return std::string();
  }
}

// Borrows the shared club year table with an index and filter of its own, and hands it back with
// its former settings.
std::string GetPreviousClubYearForInterval(const std::string& aClubYear, int32_t aMeetingInterval) {
  ksdb::TKSDBTable& years = *DM1()->tblGen_Club_Year;
  const bool wasActive = years.Active();
  // Copied before the changes below, since the table keeps only its current settings.
  const std::string index = years.IndexName(), fields = years.IndexFieldNames(), filter = years.Filter();
  const bool filtered = years.Filtered();
  // A guard object, so that the settings return after the early return and after an exception as
  // well as at the normal end.
  struct TRestore {
    ksdb::TKSDBTable& T;
    bool Active, Filtered;
    std::string Index, Fields, Filter;
    ~TRestore() {
      // Nothing may leave this destructor: an exception escaping from it would end the program.
      try {
        T.Close();
        // The filter is switched off before its text changes and gets its old state back only when
        // text and index are restored.
        T.SetFilteredValue(false);
        T.SetFilter(Filter);
        // A table sorted by field names gets those back; otherwise the index name is restored,
        // even if it is empty.
        if (!Fields.empty()) {
          T.SetIndexFieldNames(Fields);
        } else {
          T.SetIndexName(Index);
        }
        T.SetFilteredValue(Filtered);
        if (Active) T.Open();
      } catch (...) {
        // The routine's own failure, if any, is the one that reaches the caller.
      }
    }
  } restore{years, wasActive, filtered, index, fields, filter};
  years.Close();
  years.SetIndexName("Logical_Order_ndx");
  // The filter hides years of other meeting intervals, so Prior steps over them. With years A, B
  // and C in order and B on another interval, the year before C is A.
  years.SetFilter("Meeting_Interval = " + IntToStr(aMeetingInterval));
  years.SetFilteredValue(true);
  years.Open();
  // Empty both for an unknown year and for one whose interval differs from aMeetingInterval, as
  // the filter hides it.
  if (!years.Locate("Club_Year", Variant(aClubYear), {})) return std::string();
  years.Prior();
  // The result is built before the guard closes the table, so the text survives the restoring.
  return years.FieldByName("Club_Year")->AsString();
}

int32_t GetClubSessionWeekNumber(const std::string& aClubName, TDateTime aDate) {
  // Club name and date identify the session; no club year is involved.
  return TRavirQuery(
             "select Week_Number from Club_Session where Club_Name = :vClub_Name and Session_Date = :vSession_Date")
      .Str("vClub_Name", aClubName)
      .Date("vSession_Date", aDate)
      .IntScalar();
}

// Looks at the primary role in the current club year only, whereas GetRoleTeamName accepts any
// role of the club in a given year.
std::string GetPrimaryRoleTeamName(int32_t aPersonID, const std::string& aClubName) {
  return RoleText("Person_ID;Club_Year;Club_Name;IsPrimary",
                  VarArrayOf({aPersonID, CurrentClubYear(), aClubName, true}), "Team_Name");
}

std::string GetRoleTeamName(int32_t aPersonID, const std::string& aClubName, const std::string& aClubYear) {
  return RoleText("Person_ID;Club_Year;Club_Name", VarArrayOf({aPersonID, aClubYear, aClubName}), "Team_Name");
}

std::string GetLITClubName(int32_t aPersonID, const std::string& aClubYear) {
  return RoleText("Person_ID;Club_Year;Role_Name", VarArrayOf({aPersonID, aClubYear, "Leader-in-Training"}),
                  "Club_Name");
}

int32_t GetLITRoleCount(int32_t aPersonID) {
  // Counts over all clubs and years, since the query limits neither.
  return TRavirQuery("select count(*) from Role where Person_ID = :vPerson_ID and Role_Name = 'Leader-in-Training'")
      .Int("vPerson_ID", aPersonID)
      .IntScalar();
}

int32_t GetPersonSessionCount(int32_t aPersonID, const std::string& aClubName) {
  // Counts rows whether or not the member attended; GetAttendedSessionCount adds that condition.
  TRavirQuery q(
      "select count(*) from Person_Session where Person_ID = :vPerson_ID and Club_Name = :vClub_Name and "
      "Club_Year = :vClub_Year");
  q.Int("vPerson_ID", aPersonID).Str("vClub_Name", aClubName).Str("vClub_Year", CurrentClubYear());
  return q.IntScalar();
}

int32_t GetAttendedSessionCount(int32_t aPersonID, const std::string& aClubName) {
  TRavirQuery q(
      "select count(*) from Person_Session where Person_ID = :vPerson_ID and Club_Name = :vClub_Name and "
      "Club_Year = :vClub_Year and Attend = 1");
  q.Int("vPerson_ID", aPersonID).Str("vClub_Name", aClubName).Str("vClub_Year", CurrentClubYear());
  return q.IntScalar();
}

int32_t CountNonZeroSessionCategories(TDataSet* aSessionRow) {
  static const char* const categories[] = {
      "Attend",         "Uniform",        "Bible",    "Handbook",     "Visitors",    "SS_Attend", "Bonus",
      "Custom_Chkbox1", "Custom_Chkbox2", "Offering", "Other_Points", "Game_Points", "Sections"};
  int32_t n = 0;
  // A comparison adds 1 when true and 0 when false. With Attend 1, Bible 1, Offering 2.5 and the
  // rest 0 the result is 3: amounts do not matter, only that they are above zero. The row itself
  // is not moved or changed.
  for (const char* name : categories) n += aSessionRow->FieldByName(name)->AsFloat() > 0;
  return n;
}

bool SetPersonTeamColor(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamColor) {
  try {
    if (SetRoleColumn(aPersonID, aClubName, "Team_Color", TeamColorOrNone(aTeamColor))) return true;
    ShowGuardedWarning("SetPersonTeamColor: Could not locate a Role record for " + GetPersonMailingName(aPersonID) +
                       " and therefore cannot complete the Team Color assignment.  If this is unexpected, open the "
                       "Member record and select a valid Club Name and Team Color.");
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("SetPersonTeamColor: ") + e.what());
  }
  return false;
}

bool SetPersonSessionTeamName(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamName) {
  try {
    if (SetRoleColumn(aPersonID, aClubName, "Team_Name", aTeamName)) return true;
    ShowGuardedWarning("UnitQueryUtils.SetPersonSessionTeamName: Could not locate Role record for " +
                       GetPersonMailingName(aPersonID) + LineBreak +
                       " and therefore cannot complete the Team Name assignment. Open this member's individual "
                       "record and select a valid Club Name and Team Name.");
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMain.SetPersonSessionTeamName: ") + e.what());
  }
  return false;
}

bool SetPersonSessionTeamColorForFuture(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamColor,
                                        TDateTime aFromDate) {
  try {
    // The year is the one that contains aFromDate, not the current one, so sessions of later club
    // years keep their colour. Success means that the statement ran; it is true even when no
    // session matched.
    TRavirQuery(
        "update Person_Session set Team_Color = :vTeam_Color, Modified = :vModified, Modified_By = :vModified_By "
        "where Person_ID = :vPerson_ID and Club_Name = :vClub_Name and Session_Date >= :vFromDate and "
        "Club_Year = :vClub_Year")
        .Str("vTeam_Color", TeamColorOrNone(aTeamColor))
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vPerson_ID", aPersonID)
        .Str("vClub_Name", aClubName)
        .Date("vFromDate", aFromDate)
        .Str("vClub_Year", GetClubYearEncompassingADate(aFromDate))
        .Exec();
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("SetPersonSessionTeamColorForFuture: ") + e.what());
    return false;
  }
}

bool SetPersonSessionTeamNameForFuture(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamName,
                                       TDateTime aFromDate) {
  try {
    // Has no condition on the club year, so the name reaches every session of the club from the
    // date on, including those of later years.
    TRavirQuery(
        "update Person_Session set Team_Name = :vTeam_Name, Modified = :vModified, Modified_By = :vModified_By "
        "where Person_ID = :vPerson_ID and Club_Name = :vClub_Name and Session_Date >= :vFromDate")
        .Str("vTeam_Name", aTeamName)
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vPerson_ID", aPersonID)
        .Str("vClub_Name", aClubName)
        .Date("vFromDate", aFromDate)
        .Exec();
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMain.SetPersonSessionTeamNameForFuture: ") + e.what());
    return false;
  }
}

void MovePersonSessionsToClub(int32_t aPersonID, const std::string& aOldClubName, const std::string& aNewClubName,
                              TDateTime aFromDate) {
  // Sessions before aFromDate stay with the old club, so the member's history there is kept.
  TRavirQuery(
      "update Person_Session set Club_Name = :vNewClub_Name, Modified = :vModified, Modified_By = :vModified_By "
      "where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Club_Name = :vOldClub_Name and "
      "Session_Date >= :vFromDate")
      .Str("vNewClub_Name", aNewClubName)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPersonID)
      .Str("vClub_Year", CurrentClubYear())
      .Str("vOldClub_Name", aOldClubName)
      .Date("vFromDate", aFromDate)
      .Exec();
}

void MoveLeaderServiceToClub(int32_t aPersonID, const std::string& aRoleName, const std::string& aOldClubName,
                             const std::string& aNewClubName, TDateTime aFromDate) {
  // Here aFromDate is the new start date written to the rows, not a limit on which rows change.
  // The role, club and current year select them.
  TRavirQuery(
      "update Leader_Service set Club_Name = :vNewClub_Name, From_Date = :vFrom_Date, Modified = :vModified, "
      "Modified_By = :vModified_By where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
      "Leadership_Role = :vLeadership_Role and Club_Name = :vOldClub_Name")
      .Str("vNewClub_Name", aNewClubName)
      .Date("vFrom_Date", aFromDate)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPersonID)
      .Str("vClub_Year", CurrentClubYear())
      .Str("vLeadership_Role", aRoleName)
      .Str("vOldClub_Name", aOldClubName)
      .Exec();
}

void MoveRoleToClub(int32_t aPersonID, const std::string& aRoleName, const std::string& aOldClubName,
                    const std::string& aNewClubName) {
  // Changes the Role table only. Sessions and leader service keep the old club until the two
  // routines above are called for them.
  TRavirQuery(
      "update Role set Club_Name = :vNewClub_Name, Modified = :vModified, Modified_By = :vModified_By "
      "where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Role_Name = :vRole_Name and "
      "Club_Name = :vOldClub_Name")
      .Str("vNewClub_Name", aNewClubName)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPersonID)
      .Str("vClub_Year", CurrentClubYear())
      .Str("vRole_Name", aRoleName)
      .Str("vOldClub_Name", aOldClubName)
      .Exec();
}

int32_t GetTotalYearsOfService(int32_t aPersonID) {
  // Adds up all service rows of the member, in any club, role or year.
  return TRavirQuery("select sum(Yr_Count) from Leader_Service where Person_ID = :vPerson_ID")
      .Int("vPerson_ID", aPersonID)
      .IntScalar();
}

int32_t GetServicePinYears(int32_t aPersonID) {
  // The same sum restricted to rows marked for the service pin, so it can be lower than the total.
  return TRavirQuery("select sum(Yr_Count) from Leader_Service where Person_ID = :vPerson_ID and Service_Pin = 1")
      .Int("vPerson_ID", aPersonID)
      .IntScalar();
}

void UpdatePersonYearsOfService(int32_t aPersonID) {
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  if (!person.Locate("Person_ID", Variant(aPersonID), {})) return;
  // The total is worked out before the row enters edit state, so a failing query leaves the shared
  // table merely positioned and not half edited. An unknown member was already skipped without a
  // message.
  const int32_t years = GetTotalYearsOfService(aPersonID);
  person.Edit();
  person.FieldByName("Yrs_of_Service")->SetAsInteger(years);
  person.Post();
}

void UpdatePersonServicePinYears(int32_t aPersonID) {
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  if (!person.Locate("Person_ID", Variant(aPersonID), {})) return;
  // Also summed before Edit, for the same reason as in UpdatePersonYearsOfService.
  const int32_t years = GetServicePinYears(aPersonID);
  person.Edit();
  person.FieldByName("Service_Pin_Yrs")->SetAsInteger(years);
  StampCreatedAndModified(&person);
  person.Post();
}

}  // namespace ks
