// The new-year run's passes over the members: archiving, the clubber list,
// grade and club promotion, the resets and the members' session rows.
#include <algorithm>
#include <cmath>
#include <set>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_run.h"
#include "engine/access/query.h"
#include "platform/ui/containers.h"

namespace ks {

namespace {

std::string InQuotes(const std::string& aText) { return "\"" + aText + "\""; }

// The date of a field; a missing date is the earliest of all.
TDateTime DateOrEarliest(TField* aField) { return aField->IsNull() ? -1e9 : std::floor(aField->AsDateTime()); }

// The date so many years earlier; 29 February becomes 28 February.
TDateTime YearsBefore(TDateTime aDate, int aYears) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aDate, y, m, d);
  y -= aYears;
  if (m == 2 && d == 29 && !IsLeapYear(y)) d = 28;
  return EncodeDate(y, m, d);
}

}  // namespace

void TNewYearSetupRun::UpdatePersonStatus(int32_t aPersonID, const std::string& aStatus) {
  const bool clearsGrade = aStatus == "Graduated" || aStatus == "Archived";
  TRavirQuery(std::string("update Person set Status = :s") + (clearsGrade ? ", Grade = NULL" : "") +
              ", Modified = :t, Modified_By = :u where Person_ID = :p")
      .Str("s", aStatus)
      .Stamp("t", UiNow())
      .Int("u", CurrentUserID())
      .Int("p", aPersonID)
      .Exec();
  SetHouseholdStatus(GetHouseholdIDOfPerson(aPersonID));
}

void TNewYearSetupRun::ArchiveAbsent(const std::string& aMemberType, TDateTime aBefore) {
  std::vector<int32_t> people;
  {
    TRavirQuery q(
        "select Person_ID from Person where Status <> 'Archived' and Member_Type = :m and Last_Attend < :d order by "
        "Person_ID");
    for (ksdb::TKSDBQuery& r = q.Str("m", aMemberType).Date("d", aBefore).Open(); !r.Eof(); r.Next())
      people.push_back(r.FieldByName("Person_ID")->AsInteger());
  }
  for (int32_t person : people) UpdatePersonStatus(person, "Archived");
}

void TNewYearSetupRun::LoadClubberList() {
  FClubbers.clear();
  TRavirQuery q(
      "select p.Person_ID, p.Household_ID, p.Filing_Name, p.Mailing_Name, r.Team_Name, r.Team_Color from Person p "
      "join Role r on r.Person_ID = p.Person_ID where p.Member_Type = 'Clubber' and r.Club_Year = :y and r.IsPrimary "
      "= True and r.Role_Name <> 'Leader-in-Training' and p.Status <> 'Graduated' and p.Status <> 'Archived' order "
      "by p.Filing_Name, p.Person_ID");
  for (ksdb::TKSDBQuery& r = q.Str("y", CurrentClubYear()).Open(); !r.Eof(); r.Next()) {
    TClubber c;
    c.PersonID = r.FieldByName("Person_ID")->AsInteger();
    c.HouseholdID = r.FieldByName("Household_ID")->IsNull() ? 0 : r.FieldByName("Household_ID")->AsInteger();
    c.FilingName = r.FieldByName("Filing_Name")->AsString();
    c.MailingName = r.FieldByName("Mailing_Name")->AsString();
    c.TeamName = r.FieldByName("Team_Name")->AsString();
    c.TeamColor = r.FieldByName("Team_Color")->AsString();
    FClubbers.push_back(c);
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
  std::set<int32_t> done;
  int position = 0;
  for (const TClubber& c : FClubbers) {
    Progress(++position, static_cast<int>(FClubbers.size()));
    if (!done.insert(c.PersonID).second) continue;
    TRavirQuery person("select Grade, Birth_Date, Mailing_Name from Person where Person_ID = :p");
    ksdb::TKSDBQuery& p = person.Int("p", c.PersonID).Open();
    if (p.Eof()) continue;
    const std::string grade = p.FieldByName("Grade")->AsString();
    if (valid.count(grade) == 0) {
      TRavirQuery("update Person set Grade = '' where Person_ID = :p").Int("p", c.PersonID).Exec();
      Log(" ");
      Log("   ATTENTION: The Grade value for " + p.FieldByName("Mailing_Name")->AsString() + " was ");
      Log(InQuotes(grade));
      Log(" which is invalid. The Grade has been reset to blank and no promotions will be done for this member.You "
          "will need to edit this member's record to set the correct Grade and Club Name and assign any applicable "
          "entrance booklet.");
      Log(" ");
      continue;
    }
    if (grade == "12") {
      UpdatePersonStatus(c.PersonID, "Graduated");
      SetPersonSessionAndBookStatus(c.PersonID, "Graduated");
      continue;
    }
    const std::string next = NewGrade(grade, DateOrEarliest(p.FieldByName("Birth_Date")), age3, age5, usesTK);
    TRavirQuery("update Person set Grade = :g where Person_ID = :p").Str("g", next).Int("p", c.PersonID).Exec();
    if (FIn.GraduateAtGrade && !next.empty() && TMemberLookups::GetNumericValueOfGrade(next) >= graduation) {
      UpdatePersonStatus(c.PersonID, "Graduated");
      SetPersonSessionAndBookStatus(c.PersonID, "Graduated");
    }
  }
  Log(first ? "- Grade Levels will not be updated." : "- Grade Levels have been updated.");
}

void TNewYearSetupRun::PromoteClubs() {
  const std::string& year = FIn.Year;
  const bool first = FIn.FirstTimeNewYearSetup;
  Log("");
  Log(first ? "The First-time New Year Setup process is running. Please wait..."
            : "- Now promoting clubbers to their new club based on Grade Level and Gender...");
  Log("  Clubbers with a change in Base Club will be listed below:");
  std::set<int32_t> done;
  int position = 0;
  for (const TClubber& c : FClubbers) {
    Progress(++position, static_cast<int>(FClubbers.size()));
    if (!done.insert(c.PersonID).second) continue;
    TRavirQuery person("select Grade, Gender, LIT, Member_Type from Person where Person_ID = :p");
    ksdb::TKSDBQuery& p = person.Int("p", c.PersonID).Open();
    if (p.Eof()) {
      ShowGuardedWarning("DM1.tblPerson was unable to locate Person_ID; " + std::to_string(c.PersonID) +
                         " Therefore the Club Promotion will be incorrect.");
      continue;
    }
    const std::string grade = p.FieldByName("Grade")->AsString();
    const std::string gender = p.FieldByName("Gender")->AsString();
    const std::string oldClub = TClubCalendarRoutines::GetClubNameForClubber(c.PersonID, CurrentClubYear());
    const std::string day = TClubCalendarRoutines::GetClubMeetingDayInYear(oldClub, CurrentClubYear());
    std::string newClub = day.empty() ? TAttendanceCounts::GetClubAssignment(grade, gender, year)
                                      : TAttendanceCounts::GetClubAssignmentByMeetingDay(grade, gender, year, day);
    if (newClub.empty()) newClub = TAttendanceCounts::GetClubAssignment(grade, gender, year);
    const std::string oldBase =
        GetBaseClubOfClubName(FPrior, TClubCalendarRoutines::GetClubNameForClubber(c.PersonID, FPrior));
    const TDateTime now = UiNow();
    if (TRavirQuery("select count(*) from Role where Person_ID = :p and Club_Year = :y and Role_Name = 'Clubber' and "
                    "IsPrimary = True")
            .Int("p", c.PersonID)
            .Str("y", year)
            .IntScalar() == 0)
      TRavirQuery(
          "insert into Role (Person_ID, Club_Year, Club_Name, Team_Name, Team_Color, Role_Name, IsPrimary, Created, "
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
    if (p.FieldByName("LIT")->AsString() == "Yes") {
      std::string litClub;
      if (!FIn.ClearLITClubs) {
        TRavirQuery lit(
            "select Club_Name from Role where Person_ID = :p and Role_Name = 'Leader-in-Training' and Club_Year = :y");
        ksdb::TKSDBQuery& l = lit.Int("p", c.PersonID).Str("y", FPrior).Open();
        if (!l.Eof()) litClub = l.FieldByName("Club_Name")->AsString();
      }
      // The LIT club must be one of the new year's clubs.
      if (!litClub.empty() &&
          TRavirQuery("select count(*) from Gen_Club_Name where Club_Name = :c and Club_Year = :y")
                  .Str("c", litClub)
                  .Str("y", year)
                  .IntScalar() > 0 &&
          TRavirQuery("select count(*) from Role where Person_ID = :p and Club_Year = :y and Role_Name = "
                      "'Leader-in-Training'")
                  .Int("p", c.PersonID)
                  .Str("y", year)
                  .IntScalar() == 0)
        TRavirQuery(
            "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary, Modified, Modified_By) values "
            "(:p, :y, :c, 'Leader-in-Training', False, :t, :u)")
            .Int("p", c.PersonID)
            .Str("y", year)
            .Str("c", litClub)
            .Stamp("t", now)
            .Int("u", CurrentUserID())
            .Exec();
    }
    const std::string newBase = GetBaseClubOfClubName(year, newClub);
    if (!newBase.empty() && newBase != oldBase) {
      Log(".... " + c.FilingName + " was promoted to " + newClub);
      if (FIn.ClearUniforms && p.FieldByName("Member_Type")->AsString() == "Clubber")
        TRavirQuery("update Person set Has_Uniform = 'No', Uniform_Description = '' where Person_ID = :p")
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
  std::string set = "Registration_Current = 'No', Registration_Date = NULL";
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
  std::set<int32_t> done;
  int position = 0;
  for (const TClubber& c : FClubbers) {
    Progress(++position, static_cast<int>(FClubbers.size()));
    if (!done.insert(c.PersonID).second) continue;
    TRavirQuery("update Person set " + set + " where Person_ID = :p")
        .Stamp("t", UiNow())
        .Int("u", CurrentUserID())
        .Int("p", c.PersonID)
        .Exec();
    if (FIn.ResetActiveToInactive)
      TRavirQuery("update Person set Status = 'Inactive' where Person_ID = :p and Status = 'Active'")
          .Int("p", c.PersonID)
          .Exec();
    if (FIn.ResetVisitorsToInactive)
      TRavirQuery("update Person set Status = 'Inactive' where Person_ID = :p and Status = 'Visitor'")
          .Int("p", c.PersonID)
          .Exec();
    if (FIn.ClearTeamColors)
      TRavirQuery("update Role set Team_Color = 'None' where Person_ID = :p and Club_Year = :y and Role_Name = "
                  "'Clubber' and IsPrimary = True")
          .Int("p", c.PersonID)
          .Str("y", year)
          .Exec();
    if (FIn.ClearTeamNames)
      TRavirQuery("update Role set Team_Name = '' where Person_ID = :p and Club_Year = :y and Role_Name = 'Clubber' "
                  "and IsPrimary = True")
          .Int("p", c.PersonID)
          .Str("y", year)
          .Exec();
    if (FIn.ResetActiveToInactive || FIn.ResetVisitorsToInactive) {
      const int32_t household = GetHouseholdIDOfPerson(c.PersonID);
      if (household > 0) SetHouseholdStatus(household);
    }
  }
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
  struct TRow {
    int32_t Person;
    std::string Color, Team, Club;
  };
  std::vector<TRow> rows;
  {
    TRavirQuery q(
        "select r.Person_ID, r.Team_Color, r.Team_Name, r.Club_Name, p.Filing_Name from Role r join Person p on "
        "p.Person_ID = r.Person_ID where r.Club_Year = :y and r.IsPrimary = True and p.Status <> 'Graduated' and "
        "p.Status <> 'Prospect' and p.Status <> 'Archived' order by p.Filing_Name");
    for (ksdb::TKSDBQuery& r = q.Str("y", year).Open(); !r.Eof(); r.Next())
      rows.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Team_Color")->AsString(),
                      r.FieldByName("Team_Name")->AsString(), r.FieldByName("Club_Name")->AsString()});
  }
  int position = 0;
  for (const TRow& r : rows) {
    Progress(++position, static_cast<int>(rows.size()));
    if (BeforePersonSessionRows) BeforePersonSessionRows(r.Person);
    CreatePersonSessionRecordsFor(r.Person, year, r.Color, r.Team, r.Club);
  }
  if (!FIn.FirstTimeNewYearSetup) Log("- Done. The Session records have been created for all members.");
}

void TNewYearSetupRun::CreatePersonSessionRecordsFor(int32_t aPersonID, const std::string& aClubYear,
                                                     const std::string& aTeamColor, const std::string& aTeamName,
                                                     const std::string& aClubName) {
  TRavirQuery person("select Member_Type, Status, Mailing_Name from Person where Person_ID = :p");
  ksdb::TKSDBQuery& p = person.Int("p", aPersonID).Open();
  if (p.Eof()) {
    ShowGuardedError("error: UnitFormAdmin.CreatePersonSessionRecordsFor could not locate a Person_ID of " +
                     std::to_string(aPersonID));
    return;
  }
  const std::string type = p.FieldByName("Member_Type")->AsString();
  const std::string status = p.FieldByName("Status")->AsString();
  const std::string name = p.FieldByName("Mailing_Name")->AsString();
  struct TDate {
    int32_t Session;
    int32_t Week;
    TDateTime Date;
  };
  std::vector<TDate> dates;
  {
    TRavirQuery q(
        "select Session_ID, Week_Number, Session_Date from Club_Session where Club_Year = :y and Club_Name = :c and "
        "IsClubDate = True order by Session_Date");
    for (ksdb::TKSDBQuery& r = q.Str("y", aClubYear).Str("c", aClubName).Open(); !r.Eof(); r.Next())
      dates.push_back({r.FieldByName("Session_ID")->AsInteger(), r.FieldByName("Week_Number")->AsInteger(),
                       r.FieldByName("Session_Date")->AsDateTime()});
  }
  for (const TDate& d : dates) {
    // The table's key is the member and the date: a date he already has
    // under another club gets no second row.
    TRavirQuery existing("select Club_Name, Club_Year from Person_Session where Person_ID = :p and Session_Date = :d");
    ksdb::TKSDBQuery& e = existing.Int("p", aPersonID).Date("d", d.Date).Open();
    if (!e.Eof()) {
      if (e.FieldByName("Club_Name")->AsString() != aClubName || e.FieldByName("Club_Year")->AsString() != aClubYear)
        Log("... " + name + " already has a session record on " + DateToStr(d.Date) + ", so none was added for " +
            aClubName + ".");
      continue;
    }
    const TDateTime now = UiNow();
    TRavirQuery(
        "insert into Person_Session (Person_ID, Session_ID, Week_Number, Session_Date, Club_Year, Member_Type, "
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
        .Str("m", type)
        .Str("st", status)
        .Str("c", aClubName)
        .Str("tn", aTeamName)
        .Str("tc", aTeamColor.empty() ? "None" : aTeamColor)
        .Int("f", FIn.DefaultOfferingFundID)
        .Stamp("t", now)
        .Int("u", CurrentUserID())
        .Stamp("t2", now)
        .Int("u2", CurrentUserID())
        .Exec();
  }
}

}  // namespace ks
