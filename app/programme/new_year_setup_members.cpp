// The new-year run's passes over the members: archiving, the clubber list,
// grade and club promotion, the resets and the members' session rows.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_run.h"
#include "engine/access/query.h"
#include "platform/ui/containers.h"

namespace ks {

namespace {

std::string InQuotes(const std::string& aText) { return "\"" + aText + "\""; }

// The date so many years earlier; 29 February becomes 28 February.
TDateTime YearsBefore(TDateTime aDate, int aYears) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aDate, y, m, d);
  y -= aYears;
  if (m == 2 && d == 29 && !IsLeapYear(y)) d = 28;
  return EncodeDate(y, m, d);
}

}  // namespace

void TNewYearSetupRun::SetPersonStatus(int32_t aPersonID, const std::string& aStatus) {
  const bool clearsGrade = aStatus == "Graduated" || aStatus == "Archived";
  Kept(clearsGrade ? "update Person set Status = :s, Grade = NULL, Modified = :t, Modified_By = :u where Person_ID = :p"
                   : "update Person set Status = :s, Modified = :t, Modified_By = :u where Person_ID = :p")
      .Str("s", aStatus)
      .Stamp("t", UiNow())
      .Int("u", CurrentUserID())
      .Int("p", aPersonID)
      .Exec();
}

void TNewYearSetupRun::UpdatePersonStatus(int32_t aPersonID, const std::string& aStatus) {
  SetPersonStatus(aPersonID, aStatus);
  SetHouseholdStatus(GetHouseholdIDOfPerson(aPersonID));
}

void TNewYearSetupRun::ArchiveAbsent(const std::string& aMemberType, TDateTime aBefore) {
  std::vector<std::pair<int32_t, int32_t>> people;
  {
    TRavirQuery q(
        "select Person_ID, Household_ID from Person where Status <> 'Archived' and Member_Type = :m and Last_Attend < "
        ":d order by Person_ID");
    ksdb::TKSDBQuery& r = q.Str("m", aMemberType).Date("d", aBefore).Open();
    TField* person = r.FieldByName("Person_ID");
    TField* household = r.FieldByName("Household_ID");
    for (; !r.Eof(); r.Next())
      people.emplace_back(person->AsInteger(), household->IsNull() ? 0 : household->AsInteger());
  }
  // A household's status follows from its members' statuses alone: it is
  // set once, after the last of its members has been archived.
  std::vector<int32_t> households;
  std::set<int32_t> seen;
  for (const auto& [person, household] : people) {
    SetPersonStatus(person, "Archived");
    if (household > 0 && seen.insert(household).second) households.push_back(household);
  }
  for (int32_t household : households) SetHouseholdStatus(household);
}

void TNewYearSetupRun::LoadClubberList() {
  FClubbers.clear();
  FMembers.clear();
  TRavirQuery q(
      "select p.Person_ID, p.Household_ID, p.Filing_Name, p.Mailing_Name, p.Member_Type, p.Status, p.Grade, p.LIT, "
      "p.Gender, p.Birth_Date, r.Team_Name, r.Team_Color from Person p join Role r on r.Person_ID = p.Person_ID "
      "where p.Member_Type = 'Clubber' and r.Club_Year = :y and r.IsPrimary = True and r.Role_Name <> "
      "'Leader-in-Training' and p.Status <> 'Graduated' and p.Status <> 'Archived' order by p.Filing_Name, "
      "p.Person_ID");
  ksdb::TKSDBQuery& r = q.Str("y", CurrentClubYear()).Open();
  TField* id = r.FieldByName("Person_ID");
  TField* household = r.FieldByName("Household_ID");
  TField* birth = r.FieldByName("Birth_Date");
  for (; !r.Eof(); r.Next()) {
    TClubber c;
    c.PersonID = id->AsInteger();
    c.TeamName = r.FieldByName("Team_Name")->AsString();
    c.TeamColor = r.FieldByName("Team_Color")->AsString();
    FClubbers.push_back(c);
    if (FMembers.count(c.PersonID) != 0) continue;
    TMember& m = FMembers[c.PersonID];
    m.HouseholdID = household->IsNull() ? 0 : household->AsInteger();
    m.FilingName = r.FieldByName("Filing_Name")->AsString();
    m.MailingName = r.FieldByName("Mailing_Name")->AsString();
    m.MemberType = r.FieldByName("Member_Type")->AsString();
    m.Status = r.FieldByName("Status")->AsString();
    m.Grade = r.FieldByName("Grade")->AsString();
    m.Gender = r.FieldByName("Gender")->AsString();
    m.LIT = r.FieldByName("LIT")->AsString();
    m.HasBirthDate = !birth->IsNull();
    m.BirthDate = m.HasBirthDate ? std::floor(birth->AsDateTime()) : 0;
  }
}

std::string TNewYearSetupRun::NewGrade(const std::string& aGrade, TDateTime aBirth, TDateTime aAge3,
                                       TDateTime aAge5, bool aUsesTK) const {
  if (aGrade.empty()) return aGrade;
  if (aGrade == "N") return aBirth <= aAge3 ? "P1" : "P0";
  if (aGrade == "P0") return aBirth <= aAge3 ? "P1" : "P0";
  if (aGrade == "P1") return aBirth <= aAge5 ? "K" : (aUsesTK ? "TK" : "P2");
  if (aGrade == "P2") return aBirth <= aAge5 ? "K" : "P2";
  // "TK" sits between "P2" and "K" in the chart's order.
  if (aGrade == "TK") return "K";
  if (aGrade == "K") return "1";
  if (aGrade == "12") return aGrade;
  return std::to_string(std::stoi(aGrade) + 1);
}

void TNewYearSetupRun::PromoteGrades() {
  const bool first = FIn.FirstTimeNewYearSetup;
  Log(first ? "- The First-time New Year Setup process is running. Please wait..." : "- Now updating the Grade Levels...");
  if (FIn.GraduateAtGrade)
    Log("- Clubbers with a new Grade = " + FIn.GraduationGrade + " will be set to " + InQuotes("Graduated") + ".");
  const TDateTime age3 = YearsBefore(FIn.Age3Deadline, 3);
  const TDateTime age5 = YearsBefore(FIn.Age5Deadline, 5);
  const bool usesTK =
      TRavirQuery("select count(*) from Gen_Club_Assignment where Club_Year = :y and Grade = 'TK'")
          .Str("y", FIn.Year)
          .IntScalar() > 0;
  std::set<std::string> valid = {"", "N", "P0", "P1", "P2", "K"};
  if (usesTK) valid.insert("TK");
  for (int g = 1; g <= 12; ++g) valid.insert(std::to_string(g));
  // "Pre" stands for the last pre-school grade.
  const int32_t graduation =
      TMemberLookups::GetNumericValueOfGrade(FIn.GraduationGrade == "Pre" ? "P2" : FIn.GraduationGrade);
  // A household's status follows from its members' statuses alone: it is
  // set once, after the pass.
  std::vector<int32_t> households;
  std::set<int32_t> seen;
  const auto graduate = [&](int32_t aPersonID, TMember& aMember) {
    SetPersonStatus(aPersonID, "Graduated");
    if (aMember.HouseholdID > 0 && seen.insert(aMember.HouseholdID).second) households.push_back(aMember.HouseholdID);
    SetPersonSessionAndBookStatus(aPersonID, "Graduated");
    aMember.Status = "Graduated";
    aMember.Grade.clear();
  };
  const char* setGrade = "update Person set Grade = :g where Person_ID = :p";
  std::set<int32_t> done;
  int position = 0;
  for (const TClubber& c : FClubbers) {
    Progress(++position, static_cast<int>(FClubbers.size()));
    if (!done.insert(c.PersonID).second) continue;
    TMember& m = FMembers[c.PersonID];
    const std::string grade = m.Grade;
    if (valid.count(grade) == 0) {
      Kept(setGrade).Str("g", "").Int("p", c.PersonID).Exec();
      m.Grade.clear();
      Log(" ");
      Log("   ATTENTION: The Grade value for " + m.MailingName + " was ");
      Log(InQuotes(grade));
      Log(" which is invalid. The Grade has been reset to blank and no promotions will be done for this member.You "
          "will need to edit this member's record to set the correct Grade and Club Name and assign any applicable "
          "entrance booklet.");
      Log(" ");
      continue;
    }
    if (grade == "12") {
      graduate(c.PersonID, m);
      continue;
    }
    const std::string next = NewGrade(grade, m.HasBirthDate ? m.BirthDate : -1e9, age3, age5, usesTK);
    if (next != grade) Kept(setGrade).Str("g", next).Int("p", c.PersonID).Exec();
    m.Grade = next;
    if (FIn.GraduateAtGrade && !next.empty() && TMemberLookups::GetNumericValueOfGrade(next) >= graduation)
      graduate(c.PersonID, m);
  }
  for (int32_t household : households) SetHouseholdStatus(household);
  Log(first ? "- Grade Levels will not be updated." : "- Grade Levels have been updated.");
}

namespace {

// The club of each member's primary "Clubber" role in a year (the first
// role when he has several).
std::unordered_map<int32_t, std::string> ClubberClubs(const std::string& aClubYear, const char* aRoleName,
                                                     bool aPrimaryOnly) {
  std::unordered_map<int32_t, std::string> clubs;
  if (aClubYear.empty()) return clubs;
  TRavirQuery q(std::string("select Role_ID, Person_ID, Club_Name from Role where Club_Year = :y and Role_Name = :r") +
                (aPrimaryOnly ? " and IsPrimary = True" : "") + " order by Role_ID");
  ksdb::TKSDBQuery& r = q.Str("y", aClubYear).Str("r", aRoleName).Open();
  TField* person = r.FieldByName("Person_ID");
  TField* club = r.FieldByName("Club_Name");
  for (; !r.Eof(); r.Next()) clubs.emplace(person->AsInteger(), club->AsString());
  return clubs;
}

// A routine's answer for each distinct key, asked once.
template <class Key, class Ask>
const std::string& Remembered(std::map<Key, std::string>& aAnswers, const Key& aKey, Ask&& aAsk) {
  auto it = aAnswers.find(aKey);
  if (it == aAnswers.end()) it = aAnswers.emplace(aKey, aAsk()).first;
  return it->second;
}

}  // namespace

void TNewYearSetupRun::PromoteClubs() {
  const std::string& year = FIn.Year;
  const std::string current = CurrentClubYear();
  const bool first = FIn.FirstTimeNewYearSetup;
  Log("");
  Log(first ? "The First-time New Year Setup process is running. Please wait..."
            : "- Now promoting clubbers to their new club based on Grade Level and Gender...");
  Log("  Clubbers with a change in Base Club will be listed below:");
  const std::unordered_map<int32_t, std::string> currentClubs = ClubberClubs(current, "Clubber", true);
  const std::unordered_map<int32_t, std::string> priorClubs = ClubberClubs(FPrior, "Clubber", true);
  const std::unordered_map<int32_t, std::string> litClubs =
      FIn.ClearLITClubs ? std::unordered_map<int32_t, std::string>() : ClubberClubs(FPrior, "Leader-in-Training", false);
  const std::set<std::string> newClubs = ClubNamesOfYear(year);
  // The roles the year holds already: its primary clubber roles and its
  // LIT roles.
  std::set<int32_t> hasClubberRole, hasLITRole;
  {
    TRavirQuery q("select Person_ID, Role_Name, IsPrimary from Role where Club_Year = :y");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next()) {
      const std::string role = r.FieldByName("Role_Name")->AsString();
      const int32_t person = r.FieldByName("Person_ID")->AsInteger();
      if (role == "Clubber" && !r.FieldByName("IsPrimary")->IsNull() && r.FieldByName("IsPrimary")->AsBoolean())
        hasClubberRole.insert(person);
      if (role == "Leader-in-Training") hasLITRole.insert(person);
    }
  }
  const auto clubOf = [](const std::unordered_map<int32_t, std::string>& aClubs, int32_t aPerson) {
    const auto it = aClubs.find(aPerson);
    return it == aClubs.end() ? std::string() : it->second;
  };
  std::map<std::string, std::string> meetingDays, baseClubs;
  std::map<std::tuple<std::string, std::string, std::string>, std::string> assignments;
  std::set<int32_t> done;
  int position = 0;
  for (const TClubber& c : FClubbers) {
    Progress(++position, static_cast<int>(FClubbers.size()));
    if (!done.insert(c.PersonID).second) continue;
    const TMember& m = FMembers[c.PersonID];
    const std::string oldClub = clubOf(currentClubs, c.PersonID);
    const std::string& day = Remembered(meetingDays, oldClub, [&] {
      return TClubCalendarRoutines::GetClubMeetingDayInYear(oldClub, current);
    });
    const auto assignment = [&](const std::string& aDay) {
      return Remembered(assignments, std::make_tuple(m.Grade, m.Gender, aDay), [&] {
        return aDay.empty() ? TAttendanceCounts::GetClubAssignment(m.Grade, m.Gender, year)
                            : TAttendanceCounts::GetClubAssignmentByMeetingDay(m.Grade, m.Gender, year, aDay);
      });
    };
    std::string newClub = assignment(day);
    if (newClub.empty()) newClub = assignment(std::string());
    const std::string priorClub = clubOf(priorClubs, c.PersonID);
    const std::string oldBase = Remembered(baseClubs, FPrior + "\n" + priorClub,
                                           [&] { return GetBaseClubOfClubName(FPrior, priorClub); });
    const TDateTime now = UiNow();
    if (hasClubberRole.insert(c.PersonID).second)
      Kept("insert into Role (Person_ID, Club_Year, Club_Name, Team_Name, Team_Color, Role_Name, IsPrimary, Created, "
           "Created_By, Modified, Modified_By) values (:p, :y, :c, :tn, :tc, 'Clubber', True, :t, :u, :t2, :u2)")
          .Int("p", c.PersonID)
          .Str("y", year)
          .Str("c", newClub)
          .Str("tn", c.TeamName)
          .Str("tc", c.TeamColor.empty() ? "None" : c.TeamColor)
          .Stamp("t", now)
          .Int("u", CurrentUserID())
          .Stamp("t2", now)
          .Int("u2", CurrentUserID())
          .Exec();
    if (m.LIT == "Yes") {
      // The LIT club must be one of the new year's clubs.
      const std::string litClub = clubOf(litClubs, c.PersonID);
      if (!litClub.empty() && newClubs.count(litClub) != 0 && hasLITRole.insert(c.PersonID).second)
        Kept("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary, Modified, Modified_By) values "
             "(:p, :y, :c, 'Leader-in-Training', False, :t, :u)")
            .Int("p", c.PersonID)
            .Str("y", year)
            .Str("c", litClub)
            .Stamp("t", now)
            .Int("u", CurrentUserID())
            .Exec();
    }
    const std::string newBase =
        Remembered(baseClubs, year + "\n" + newClub, [&] { return GetBaseClubOfClubName(year, newClub); });
    if (!newBase.empty() && newBase != oldBase) {
      Log(".... " + m.FilingName + " was promoted to " + newClub);
      if (FIn.ClearUniforms && m.MemberType == "Clubber")
        Kept("update Person set Has_Uniform = 'No', Uniform_Description = '' where Person_ID = :p")
            .Int("p", c.PersonID)
            .Exec();
    }
  }
  Log("");
  Log(first ? "- The First-time New Year Setup process is still working..." : "Promotions have been completed.");
}

void TNewYearSetupRun::LogResetChoices() {
  Log("");
  Log("- Registration Current and Registration Date values will be cleared...");
  if (FIn.ClearMedicalRelease) Log("- Medical Release values will be cleared...");
  if (FIn.ClearActivityPermission) Log("- Activity permission values will be cleared...");
  if (FIn.ClearPhotoPermission) Log("- Photo Use permission values will be clearedt...");
  if (FIn.ClearTravelPermission) Log("- Travel permission values will be cleared...");
  if (FIn.ClearOtherPermission) Log("- Other permission values will be cleared...");
  if (FIn.ResetActiveToInactive)
    Log("- Member Status of " + InQuotes("Active") + " will be set to " + InQuotes("Inactive") + "...");
  if (FIn.ResetVisitorsToInactive)
    Log("- Member Status of " + InQuotes("Visitor") + " will be set to " + InQuotes("Inactive") + "...");
  Log(FIn.ResetPointsToZero ? "- Member points will be reset to zero..." : "- Member points will be carried over...");
  if (FIn.ClearUniforms) Log("- Member Uniform field values will be cleared if their base club changes...");
  if (FIn.WaiveUnpaidFees) Log("- All unpaid Fee balances will be waived...");
  if (FIn.ClearTeamColors) Log("- Team Colors will be cleared...");
  if (FIn.ClearTeamNames) Log("- Team Names will be cleared...");
  if (FIn.ClearLeaderAssignments) Log("- Leader assignments will be cleared...");
  if (FIn.ClearCodes) Log("- Codes will be cleared...");
  if (FIn.ClearLITClubs) Log("- LIT Club Assignments will be cleared...");
  if (FIn.ClearLeadershipRoles) Log("- Club Assignments (Leadership Roles) will be cleared...");
  if (!FIn.DefaultOfferingFund.empty()) Log("- The default Offering Fund will be " + InQuotes(FIn.DefaultOfferingFund));
  Log(" ");
}

void TNewYearSetupRun::ResetMembers() {
  const std::string& year = FIn.Year;
  FResetPointsToZero = FIn.ResetPointsToZero;
  if (!FIn.ClearLeadershipRoles) FNeedToCreateRolesForLeaders = true;
  if (FClubbers.empty()) return;
  // The statements over every leader and household run once, before the
  // members' own statuses are set.
  if (FIn.ResetActiveToInactive) {
    TRavirQuery("update Person set Status = 'Inactive' where Member_Type = 'Leader' and Status = 'Active'").Exec();
    TRavirQuery(std::string("update Household set Status = 'Inactive' where Status = 'Active'") +
                (FIn.ResetVisitorsToInactive ? " or Status = 'Visitor'" : ""))
        .Exec();
  }
  std::string set = "Registration_Current = 'No', Registration_Date = NULL, Status = :s";
  const std::pair<bool, const char*> boxes[] = {{FIn.ClearMedicalRelease, "Medical_Release"},
                                                {FIn.ClearActivityPermission, "Activity_Permission"},
                                                {FIn.ClearPhotoPermission, "Photo_Permission"},
                                                {FIn.ClearTravelPermission, "Travel_Permission"},
                                                {FIn.ClearOtherPermission, "Other_Permission"}};
  for (const auto& [ticked, column] : boxes)
    if (ticked) set += std::string(", ") + column + " = 'No'";
  if (FIn.ClearLeaderAssignments) set += ", Leader_Name = '', Leader_ID = NULL";
  if (FIn.ClearCodes) set += ", Code = ''";
  set += ", Modified = :t, Modified_By = :u";
  const std::string update = "update Person set " + set + " where Person_ID = :p";
  const bool householdsChange = FIn.ResetActiveToInactive || FIn.ResetVisitorsToInactive;
  std::vector<int32_t> households;
  std::set<int32_t> seen, done;
  int position = 0;
  for (const TClubber& c : FClubbers) {
    Progress(++position, static_cast<int>(FClubbers.size()));
    if (!done.insert(c.PersonID).second) continue;
    TMember& m = FMembers[c.PersonID];
    if ((FIn.ResetActiveToInactive && m.Status == "Active") || (FIn.ResetVisitorsToInactive && m.Status == "Visitor"))
      m.Status = "Inactive";
    Kept(update).Str("s", m.Status).Stamp("t", UiNow()).Int("u", CurrentUserID()).Int("p", c.PersonID).Exec();
    if (householdsChange && m.HouseholdID > 0 && seen.insert(m.HouseholdID).second) households.push_back(m.HouseholdID);
  }
  // Only this pass's members hold a clubber role of the new year.
  const char* clubberRoles = " where Club_Year = :y and Role_Name = 'Clubber' and IsPrimary = True";
  if (FIn.ClearTeamColors) TRavirQuery(std::string("update Role set Team_Color = 'None'") + clubberRoles).Str("y", year).Exec();
  if (FIn.ClearTeamNames) TRavirQuery(std::string("update Role set Team_Name = ''") + clubberRoles).Str("y", year).Exec();
  // A household's status follows from its members' statuses alone: it is
  // set once, after the last of its members in the list.
  for (int32_t household : households) SetHouseholdStatus(household);
}

void TNewYearSetupRun::WaiveFees() {
  std::vector<int32_t> fees;
  {
    TRavirQuery q("select Fee_ID from Fee where Balance_Due > 0 order by Fee_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) fees.push_back(r.FieldByName("Fee_ID")->AsInteger());
  }
  if (!fees.empty()) Log("- Now waiving all unpaid Fee balances...");
  for (int32_t fee : fees) FMain.WaiveTheBalanceOnFee(fee);
}

void TNewYearSetupRun::CreateSessionRecordsForMembers() {
  const std::string& year = FIn.Year;
  Log("");
  Log("- Now Generating a set of Session records for each member...");
  FClubDates.clear();
  struct TRow {
    int32_t Person;
    std::string Color, Team, Club, MemberType, Status, MailingName;
  };
  std::vector<TRow> rows;
  {
    TRavirQuery q(
        "select r.Person_ID, r.Team_Color, r.Team_Name, r.Club_Name, p.Filing_Name, p.Member_Type, p.Status, "
        "p.Mailing_Name from Role r join Person p on p.Person_ID = r.Person_ID where r.Club_Year = :y and r.IsPrimary "
        "= True and p.Status <> 'Graduated' and p.Status <> 'Prospect' and p.Status <> 'Archived' order by "
        "p.Filing_Name");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next())
      rows.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Team_Color")->AsString(),
                      r.FieldByName("Team_Name")->AsString(), r.FieldByName("Club_Name")->AsString(),
                      r.FieldByName("Member_Type")->AsString(), r.FieldByName("Status")->AsString(),
                      r.FieldByName("Mailing_Name")->AsString()});
  }
  // The rows members have already on the days of the year's calendar, read
  // at once.
  std::unordered_map<int32_t, TDaysTaken> taken;
  {
    TRavirQuery range("select min(Session_Date) as a, max(Session_Date) as b from Club_Session where Club_Year = :y");
    ksdb::TKSDBQuery& r = range.Str("y", year).Open();
    if (!r.Eof() && !r.FieldByName("a")->IsNull()) {
      TRavirQuery q(
          "select Person_ID, Session_Date, Club_Name, Club_Year from Person_Session where Session_Date >= :a and "
          "Session_Date <= :b");
      ksdb::TKSDBQuery& e =
          q.Date("a", r.FieldByName("a")->AsDateTime()).Date("b", r.FieldByName("b")->AsDateTime()).Open();
      for (; !e.Eof(); e.Next())
        taken[e.FieldByName("Person_ID")->AsInteger()].emplace(
            static_cast<int64_t>(std::floor(e.FieldByName("Session_Date")->AsDateTime())),
            std::make_pair(e.FieldByName("Club_Name")->AsString(), e.FieldByName("Club_Year")->AsString()));
    }
  }
  int position = 0;
  for (const TRow& r : rows) {
    Progress(++position, static_cast<int>(rows.size()));
    if (BeforePersonSessionRows) BeforePersonSessionRows(r.Person);
    AddPersonSessionRows(r.Person, r.MemberType, r.Status, r.MailingName, year, r.Color, r.Team, r.Club,
                         taken[r.Person]);
  }
  if (!FIn.FirstTimeNewYearSetup) Log("- Done. The Session records have been created for all members.");
}

const std::vector<TNewYearSetupRun::TClubDate>& TNewYearSetupRun::ClubDates(const std::string& aClubYear,
                                                                             const std::string& aClubName) {
  const auto key = std::make_pair(aClubYear, aClubName);
  auto it = FClubDates.find(key);
  if (it != FClubDates.end()) return it->second;
  std::vector<TClubDate> dates;
  TRavirQuery q(
      "select Session_ID, Week_Number, Session_Date from Club_Session where Club_Year = :y and Club_Name = :c and "
      "IsClubDate = True order by Session_Date");
  for (ksdb::TKSDBQuery& r = q.Str("y", aClubYear).Str("c", aClubName).Open(); !r.Eof(); r.Next())
    dates.push_back({r.FieldByName("Session_ID")->AsInteger(), r.FieldByName("Week_Number")->AsInteger(),
                     r.FieldByName("Session_Date")->AsDateTime()});
  return FClubDates.emplace(key, std::move(dates)).first->second;
}

void TNewYearSetupRun::CreatePersonSessionRecordsFor(int32_t aPersonID, const std::string& aClubYear,
                                                     const std::string& aTeamColor, const std::string& aTeamName,
                                                     const std::string& aClubName) {
  TRavirQuery& person = Kept("select Member_Type, Status, Mailing_Name from Person where Person_ID = :p");
  ksdb::TKSDBQuery& p = person.Int("p", aPersonID).Open();
  if (p.Eof()) {
    p.Close();
    ShowGuardedError("error: UnitFormAdmin.CreatePersonSessionRecordsFor could not locate a Person_ID of " +
                     std::to_string(aPersonID));
    return;
  }
  const std::string type = p.FieldByName("Member_Type")->AsString();
  const std::string status = p.FieldByName("Status")->AsString();
  const std::string name = p.FieldByName("Mailing_Name")->AsString();
  p.Close();
  TDaysTaken taken;
  const std::vector<TClubDate>& dates = ClubDates(aClubYear, aClubName);
  if (!dates.empty()) {
    TRavirQuery& q = Kept(
        "select Session_Date, Club_Name, Club_Year from Person_Session where Person_ID = :p and Session_Date >= :a "
        "and Session_Date <= :b");
    ksdb::TKSDBQuery& e = q.Int("p", aPersonID).Date("a", dates.front().Date).Date("b", dates.back().Date).Open();
    for (; !e.Eof(); e.Next())
      taken.emplace(static_cast<int64_t>(std::floor(e.FieldByName("Session_Date")->AsDateTime())),
                    std::make_pair(e.FieldByName("Club_Name")->AsString(), e.FieldByName("Club_Year")->AsString()));
    e.Close();
  }
  AddPersonSessionRows(aPersonID, type, status, name, aClubYear, aTeamColor, aTeamName, aClubName, taken);
}

void TNewYearSetupRun::AddPersonSessionRows(int32_t aPersonID, const std::string& aMemberType,
                                            const std::string& aStatus, const std::string& aMailingName,
                                            const std::string& aClubYear, const std::string& aTeamColor,
                                            const std::string& aTeamName, const std::string& aClubName,
                                            TDaysTaken& aTaken) {
  for (const TClubDate& d : ClubDates(aClubYear, aClubName)) {
    // The table's key is the member and the date: a date he already has
    // under another club gets no second row.
    const int64_t day = static_cast<int64_t>(std::floor(d.Date));
    const auto it = aTaken.find(day);
    if (it != aTaken.end()) {
      if (it->second.first != aClubName || it->second.second != aClubYear)
        Log("... " + aMailingName + " already has a session record on " + DateToStr(d.Date) +
            ", so none was added for " + aClubName + ".");
      continue;
    }
    const TDateTime now = UiNow();
    Kept("insert into Person_Session (Person_ID, Session_ID, Week_Number, Session_Date, Club_Year, Member_Type, "
         "Person_Status, Club_Name, Team_Name, Team_Color, Attend, Attend_Excused, Uniform, Bible, Handbook, Dues_Pd, "
         "Visitors, Visitors_Num, SS_Attend, SS_Attend_Excused, Bonus, Custom_Chkbox1, Custom_Chkbox2, Other_Points, "
         "Game_Points, Req_Section_Points, Extra_Section_Points, Req_Section_Num, Extra_Section_Num, Sections, Points, "
         "Points_Spent, Dues_Pd_Amt, Offering, Fund_ID, Note, Created, Created_By, Modified, Modified_By) values (:p, "
         ":s, :w, :d, :y, :m, :st, :c, :tn, :tc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0.00, 0.00, :f, '', :t, :u, :t2, :u2)")
        .Int("p", aPersonID)
        .Int("s", d.Session)
        .Int("w", d.Week)
        .Date("d", d.Date)
        .Str("y", aClubYear)
        .Str("m", aMemberType)
        .Str("st", aStatus)
        .Str("c", aClubName)
        .Str("tn", aTeamName)
        .Str("tc", aTeamColor.empty() ? "None" : aTeamColor)
        .Int("f", FIn.DefaultOfferingFundID)
        .Stamp("t", now)
        .Int("u", CurrentUserID())
        .Stamp("t2", now)
        .Int("u2", CurrentUserID())
        .Exec();
    aTaken.emplace(day, std::make_pair(aClubName, aClubYear));
  }
}

}  // namespace ks
