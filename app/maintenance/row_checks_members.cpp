// The optimize procedure's checks of the members: blank members, the roles
// of clubbers and the clubs of leaders' attendance, status copies, leader
// references, household statuses, key sizes and check-out flags.
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/row_checks_common.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

const char* const kWrongClubNote =
    "Note: One or more clubbers (listed above) have a Club Name that is incorrect according to your Admin > Club "
    "Setup > Club Assignment chart. If you have a special case where a clubber has been intentionally assigned to a "
    "different club, you can of course can ignore this message. However, if any names listed above are not special "
    "cases, then you should open the Member record for each clubber listed above and correct their Club Name. ";
const char* const kWrongClubTip =
    "Tip: If any names shown above are clubbers who attended long ago, you may want to change their Status from "
    "\"Inactive\" or \"Visitor\" to \"Archived\". Doing so will remove them from this list and may improve "
    "application performance.";
const char* const kAutoIncLimit =
    " AutoIncrement value exceeds 1 million. You may continue to use the database, but this issue warrants "
    "investigation. Please contact Technical Support.";

// "'Graduated', 'Prospect', 'Archived'" for an "in (...)" list.
std::string RowCheckQuotedList(std::initializer_list<const char*> aWords) {
  std::string list;
  for (const char* w : aWords) list += (list.empty() ? "" : ", ") + QuotedSqlText(w);
  return list;
}

}  // namespace

void TFormDatabaseUtilitiesDlg::DeleteBlankMembers() {
  TCursorGuard hourglass;
  SetStatus("Checking for blank Member records...");
  std::vector<int32_t> blank;
  {
    TRavirQuery q(
        "select Person_ID from Person where ((First_Name is null) or (First_Name = '')) and ((Last_Name is null) or "
        "(Last_Name = '')) order by Person_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) blank.push_back(r.FieldByName("Person_ID")->AsInteger());
  }
  int32_t deleted = 0;
  for (int32_t id : blank) {
    if (RowChecksMain().DeletePerson(id, "<blank>", false)) {
      ++deleted;
    } else {
      AddLogLine("... The blank member record " + IntToStr(id) + " is locked and was not deleted.");
    }
  }
  if (deleted == 1) {
    AddLogLine(" ");
    AddLogLine("1 Member record with a blank First and Last Name was deleted.");
  } else if (deleted > 1) {
    AddLogLine(" ");
    AddLogLine(IntToStr(deleted) + " Member records with a blank First and Last Name were deleted.");
  }
}

int32_t TFormDatabaseUtilitiesDlg::CountBlankClubSessions(int32_t aPersonID, const std::string& aClubYear) {
  return TRavirQuery(
             "select count(*) from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
             "((Club_Name is null) or (Club_Name = ''))")
      .Int("vPerson_ID", aPersonID)
      .Str("vClub_Year", aClubYear)
      .IntScalar();
}

void TFormDatabaseUtilitiesDlg::RunRoleVerification() {
  TMainWindowRoutines& main = RowChecksMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  const std::string year = CurrentClubYear();
  SetStatus("Role verification process underway...");
  AddLogLine(" ");
  AddLogLine("Verifying Role records for each active and inactive clubber...");
  const TDateTime firstDate = TClubCalendarRoutines::GetFirstDateInClubYear(year);

  const int32_t general =
      TRavirQuery(
          "delete from Role where Club_Year = :vClub_Year and Club_Name = :vClub_Name and Person_ID in (select "
          "Person_ID from Person where Member_Type = :vMember_Type and LIT = :vLIT)")
          .Str("vClub_Year", year)
          .Str("vClub_Name", "Ravir")
          .Str("vMember_Type", "Clubber")
          .Str("vLIT", "No")
          .Exec();
  if (general > 0)
    AddLogLine("... " + IntToStr(general) +
               " errant Role record(s) for Clubbers using a Club_Name of \"Ravir\" were deleted.");
  const int32_t blank =
      TRavirQuery(
          "delete from Role where Club_Year = :vClub_Year and IsPrimary = True and ((Club_Name is null) or "
          "(Club_Name = '')) and Role_Name = :vRole_Name")
          .Str("vClub_Year", year)
          .Str("vRole_Name", "Clubber")
          .Exec();
  if (blank > 0)
    AddLogLine("... " + IntToStr(blank) + " errant Role record(s) for Clubbers with a blank Club_Name were deleted.");

  struct TClubber {
    int32_t ID;
    std::string Mailing, Grade, Gender, LIT;
  };
  std::vector<TClubber> clubbers;
  {
    TRavirQuery q(
        "select Person_ID, Filing_Name, Mailing_Name, Grade, Gender, LIT from Person where Member_Type = "
        ":vMember_Type and ((Status is null) or not (Status in (" +
        RowCheckQuotedList({"Graduated", "Prospect", "Archived"}) + "))) order by Filing_Name");
    q.Str("vMember_Type", "Clubber");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      clubbers.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Mailing_Name")->AsString(),
                          r.FieldByName("Grade")->AsString(), r.FieldByName("Gender")->AsString(),
                          r.FieldByName("LIT")->AsString()});
  }
  state.CancelRequested = false;
  StartTableProgress(clubbers.size());
  int32_t wrongClubs = 0;
  bool cancelled = false;
  for (const TClubber& c : clubbers) {
    bool lockNoted = false;
    // One line for a checked-out member however many changes he would get.
    auto locked = [&] {
      if (!PersonIsLocked(c.ID)) return false;
      if (!lockNoted) LeftAsCheckedOut(c.ID, c.Mailing);
      lockNoted = true;
      return true;
    };
    const std::string litClub = c.LIT == "Yes" ? GetLITClubName(c.ID, year) : std::string();
    if (c.Grade.empty()) AddLogLine("... " + c.Mailing + "'s missing Grade prevented the Club Name verification.");
    if (c.Gender.empty()) AddLogLine("... " + c.Mailing + "'s missing Gender prevented the Club Name verification.");
    const std::string primary = main.GetPrimaryClubNameForMember(c.ID);
    if (!c.Grade.empty() && !c.Gender.empty()) {
      const std::string day = TClubCalendarRoutines::GetClubMeetingDayInYear(primary, year);
      const std::string chart = TAttendanceCounts::GetClubAssignmentByMeetingDay(c.Grade, c.Gender, year, day);
      if (!chart.empty() && chart != primary) {
        ++wrongClubs;
        AddLogLine("... " + c.Mailing + "'s Club Name is \"" + primary + "\" but it should be \"" + chart + "\".");
      }
    }
    if (c.LIT == "No") {
      TRavirQuery others(
          "select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and ((Role_Name is "
          "null) or (Role_Name <> :vRole_Name))");
      others.Int("vPerson_ID", c.ID).Str("vClub_Year", year).Str("vRole_Name", "Clubber");
      if (others.IntScalar() > 0 && !locked()) {
        TRavirQuery(
            "delete from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and ((Role_Name is null) or "
            "(Role_Name <> :vRole_Name))")
            .Int("vPerson_ID", c.ID)
            .Str("vClub_Year", year)
            .Str("vRole_Name", "Clubber")
            .Exec();
        AddLogLine("...an obsolete Role record was found and removed for " + c.Mailing);
      }
    }
    {
      std::string sql =
          "select Session_Date, Club_Name, Member_Type from Person_Session where Person_ID = :vPerson_ID and "
          "Club_Year = :vClub_Year and not (Club_Name is null) and (Club_Name <> :vPrimary)";
      if (c.LIT != "No" && !litClub.empty()) sql += " and (Club_Name <> :vLITClub)";
      TRavirQuery rows(sql + " order by Session_Date");
      rows.Int("vPerson_ID", c.ID).Str("vClub_Year", year).Str("vPrimary", primary);
      if (c.LIT != "No" && !litClub.empty()) rows.Str("vLITClub", litClub);
      ksdb::TKSDBQuery& r = rows.Open();
      if (!r.Eof()) {
        const std::string club = r.FieldByName("Club_Name")->AsString();
        const std::string type = r.FieldByName("Member_Type")->AsString();
        TRavirQuery role(
            "select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Club_Name = "
            ":vClub_Name");
        role.Int("vPerson_ID", c.ID).Str("vClub_Year", year).Str("vClub_Name", club);
        if (role.IntScalar() == 0 && !locked()) {
          TRolesRoutines::CreateRole(c.ID, year, club, type, false);
          AddLogLine("... " + c.Mailing + " has Session records with a Club Name of \"" + club +
                     "\", but there wasn't a matching Role record with this Club Name so one was created. You may "
                     "want to open this member's record and review their Club Name and Attendance records.");
        }
      }
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Role verification procedure?")) {
      cancelled = true;
      break;
    }
  }
  if (cancelled) {
    AddLogLine("Role verification was cancelled.");
  } else if (wrongClubs > 0) {
    AddLogLine(" ");
    AddLogLine(kWrongClubNote);
    AddLogLine(" ");
    AddLogLine(kWrongClubTip);
  }
  AddLogLine("Done.");

  AddLogLine(" ");
  SetStatus("Now verifying Club_Name values in Person_Session records for Leaders...");
  AddLogLine("Verifying Club_Name values in Person_Session records for Leaders...");
  struct TLeader {
    int32_t ID;
    std::string Mailing, Club;
  };
  std::vector<TLeader> leaders;
  {
    TRavirQuery q(
        "select P.Person_ID, P.Filing_Name, P.Mailing_Name, R.Club_Name from Person P, Role R where R.Person_ID = "
        "P.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True and P.Member_Type = :vMember_Type and "
        "((P.Status is null) or (P.Status <> :vArchived)) order by Filing_Name");
    q.Str("vClub_Year", year).Str("vMember_Type", "Leader").Str("vArchived", "Archived");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      leaders.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Mailing_Name")->AsString(),
                         r.FieldByName("Club_Name")->AsString()});
  }
  state.CancelRequested = false;
  StartTableProgress(leaders.size());
  bool leadersCancelled = false;
  for (const TLeader& l : leaders) {
    if (!l.Club.empty() && CountBlankClubSessions(l.ID, year) > 0 && !LeftAsCheckedOut(l.ID, l.Mailing)) {
      // An empty club name matches the rows without one.
      MovePersonSessionsToClub(l.ID, "", l.Club, firstDate);
      AddLogLine("...The Club Name was changed from <blank> to \"" + l.Club + "\" on the " + year +
                 " Session records for " + l.Mailing + ".");
    }
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the verification of Club_Name values in Person_Session records?")) {
      leadersCancelled = true;
      break;
    }
  }
  SetStatus("The Club Name verification process completed successfully");
  if (leadersCancelled) AddLogLine("The Club Name verification process was cancelled.");
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

int32_t TFormDatabaseUtilitiesDlg::SyncPersonStatus(int32_t aPersonID, const std::string& aStatus) {
  const std::string year = CurrentClubYear();
  const int32_t sessions =
      TRavirQuery(
          "select count(*) from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
          "((Person_Status is null) or (Person_Status <> :vStatus))")
          .Int("vPerson_ID", aPersonID)
          .Str("vClub_Year", year)
          .Str("vStatus", aStatus)
          .IntScalar();
  if (sessions > 0)
    TRavirQuery(
        "update Person_Session set Person_Status = :vStatus where Person_ID = :vPerson_ID and Club_Year = "
        ":vClub_Year")
        .Str("vStatus", aStatus)
        .Int("vPerson_ID", aPersonID)
        .Str("vClub_Year", year)
        .Exec();
  const int32_t books =
      TRavirQuery(
          "update Book set Person_Status = :vStatus where Person_ID = :vPerson_ID and ((Person_Status is null) or "
          "(Person_Status <> :vStatus))")
          .Str("vStatus", aStatus)
          .Int("vPerson_ID", aPersonID)
          .Exec();
  return sessions + books;
}

void TFormDatabaseUtilitiesDlg::VerifyPersonStatusValues() {
  TCursorGuard hourglass;
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  state.CancelRequested = false;
  AddLogLine(" ");
  AddLogLine("Checking status of Person_Session and Book records for non-archived members...");
  SetStatus("Checking status of Person_Session and Book records for non-archived members...");
  struct TMember {
    int32_t ID;
    std::string Filing, Mailing, Status;
  };
  std::vector<TMember> members;
  {
    TRavirQuery q(
        "select Person_ID, Filing_Name, Mailing_Name, Status from Person where (Status is null) or (Status <> "
        ":vArchived) order by Filing_Name");
    q.Str("vArchived", "Archived");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      members.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Filing_Name")->AsString(),
                         r.FieldByName("Mailing_Name")->AsString(), r.FieldByName("Status")->AsString()});
  }
  StartTableProgress(members.size());
  bool cancelled = false;
  for (const TMember& m : members) {
    SetStatus("Now verifying Person_Session and Book.Status values for: " + m.Filing);
    if (SyncPersonStatus(m.ID, m.Status) > 0) AddLogLine("... Corrections were made for: " + m.Filing);
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Person_Session and Book.Status values verification?")) {
      cancelled = true;
      break;
    }
  }
  AddLogLine(cancelled ? "Verification of Person_Session and Book.Status values was cancelled." : "Done.");
  cxProgressBar1->SetPosition(0);
}

void TFormDatabaseUtilitiesDlg::VerifyLeaderIdAndName() {
  SetStatus("Checking person leader_id and leader_name values...");
  AddLogLine("");
  AddLogLine("Checking person leader_id and leader_name values...");
  RowChecksPause(500);
  struct TMember {
    int32_t ID;
    std::string Mailing, Leader;
  };
  std::vector<TMember> blankNames;
  {
    TRavirQuery q(
        "select Person_ID, Mailing_Name from Person where not (Leader_ID is null) and ((Leader_Name is null) or "
        "(Leader_Name = '')) order by Person_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      blankNames.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Mailing_Name")->AsString(), ""});
  }
  int32_t cleared = 0;
  for (const TMember& m : blankNames) {
    if (LeftAsCheckedOut(m.ID, m.Mailing)) continue;
    cleared += TRavirQuery("update Person set Leader_ID = null where Person_ID = :vPerson_ID")
                   .Int("vPerson_ID", m.ID)
                   .Exec();
  }
  if (cleared > 0)
    AddLogLine(IntToStr(cleared) + " person.leader_id values were set to null because the leader_name values were "
               "blank.");

  std::vector<TMember> unlinked;
  {
    TRavirQuery q(
        "select Person_ID, Mailing_Name, Leader_Name from Person where (Leader_ID is null) and not (Leader_Name is "
        "null) and (Leader_Name <> '') order by Person_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      unlinked.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Mailing_Name")->AsString(),
                          r.FieldByName("Leader_Name")->AsString()});
  }
  for (const TMember& m : unlinked) {
    if (LeftAsCheckedOut(m.ID, m.Mailing)) continue;
    const int32_t namesakes = TRavirQuery("select count(*) from Person where Filing_Name = :vFiling_Name")
                                  .Str("vFiling_Name", m.Leader)
                                  .IntScalar();
    if (namesakes > 1) {
      AddLogLine("_ " + m.Mailing + "'s leader_name of \"" + m.Leader +
                 "\" matches more than one member, so the leader_id value was left blank.");
      continue;
    }
    const int32_t leader = TMemberLookups::GetPersonID(m.Leader);
    if (leader < 1) {
      TRavirQuery("update Person set Leader_Name = null, Leader_ID = null where Person_ID = :vPerson_ID")
          .Int("vPerson_ID", m.ID)
          .Exec();
      AddLogLine("_ " + m.Mailing + "'s leader_id value was blank and the stored leader_name of \"" + m.Leader +
                 " could not be located, therefore the leader_id value has been set to null.");
    } else {
      TRavirQuery("update Person set Leader_ID = :vLeader_ID where Person_ID = :vPerson_ID")
          .Int("vLeader_ID", leader)
          .Int("vPerson_ID", m.ID)
          .Exec();
      AddLogLine("_ " + m.Mailing + "'s leader_id value was blank but has been updated to " + IntToStr(leader) +
                 " to match their leader_name of \"" + m.Leader + "\".");
    }
  }
  SetStatus("Leader ID/Name verification procedure completed successfully");
  AddLogLine("Done.");
  RowChecksPause(500);
}

void TFormDatabaseUtilitiesDlg::CheckHouseholdStatus() {
  TCursorGuard hourglass;
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  AddLogLine(" ");
  AddLogLine("Checking the Status of all Households...");
  SetStatus("Checking the Status of all Households...");
  std::vector<std::pair<int32_t, std::string>> households;
  {
    TRavirQuery q("select Household_ID, Filing_Name from Household order by Filing_Name");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      households.emplace_back(r.FieldByName("Household_ID")->AsInteger(), r.FieldByName("Filing_Name")->AsString());
  }
  state.CancelRequested = false;
  StartTableProgress(households.size());
  bool cancelled = false;
  for (const auto& [id, filing] : households) {
    SetStatus("Now checking the household of: " + filing);
    SetHouseholdStatus(id);
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the Household Status check procedure?")) {
      cancelled = true;
      break;
    }
  }
  if (cancelled) AddLogLine("Household Status Check was cancelled.");
  SetStatus("Household Status Check completed successfully");
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
  RowChecksPause(1000);
}

void TFormDatabaseUtilitiesDlg::CheckAutoIncLimits() {
  TCursorGuard hourglass;
  const std::pair<const char*, const char*> keys[] = {{"Household_ID", "select max(Household_ID) as M from Household"},
                                                      {"Person_ID", "select max(Person_ID) as M from Person"}};
  for (const auto& [key, sql] : keys) {
    SetStatus(std::string("Checking the ") + key + " AutoIncrement values...");
    if (TRavirQuery(sql).IntScalar() > 1000000) {
      AddLogLine("");
      AddLogLine(std::string(">>> IMPORTANT! The ") + key + kAutoIncLimit);
      AddLogLine("Done.");
    }
  }
}

void TFormDatabaseUtilitiesDlg::ResetNullCheckoutFlags() {
  TRavirQuery("update Person set IsCheckedOut = False where IsCheckedOut is null").Exec();
}

}  // namespace ks
