// The procedures over every member: the leader, code, team name and team
// colour fields cleared, the clubbers and the leaders set inactive (no
// transaction: a rerun completes what a failure left), and the clubbers'
// roles of the current club year made again (one transaction).
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

std::vector<int32_t> MiscFirstColumnIDs(const std::string& aSql) {
  std::vector<int32_t> ids;
  TRavirQuery q(aSql);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) ids.push_back(r.Fields().Fields(0)->AsInteger());
  return ids;
}

// Book.Person_Status := the member's status on the books of every member of
// aMember_Type, one prepared statement run once a member.
void MiscCopyStatusToBooks(const std::string& aMember_Type) {
  TRavirQuery members("select Person_ID, Status from Person where Member_Type = :vMember_Type");
  members.Str("vMember_Type", aMember_Type);
  TRavirQuery books("update Book set Person_Status = :vStatus where Person_ID = :vPerson_ID");
  books.Query().Prepare();
  for (ksdb::TKSDBQuery& m = members.Open(); !m.Eof(); m.Next()) {
    books.Str("vStatus", m.FieldByName("Status")->AsString()).Int("vPerson_ID", m.FieldByName("Person_ID")->AsInteger());
    books.Exec();
  }
}

}  // namespace

void TFormDBMiscUtils::cxButtonClearLeaderNameClick(TPersistent*) {
  RunMemberProcedure(cxButtonClearLeaderName,
                     "Are you sure you want to clear the Leader assignments for All Members?\r\rThis will set each "
                     "Person.Leader_Name and Person.Leader_ID to null. Be advised that there is no undo feature for "
                     "this so you should run a backup first.",
                     "All Leader assignments have been cleared.", [this] {
                       TRavirQuery("update Person set Leader_ID = null").Exec();
                       StageDone(1);
                       TRavirQuery("update Person set Leader_Name = null").Exec();
                       StageDone(2);
                       StageDone(3);
                     });
}

void TFormDBMiscUtils::cxButtonClearMemberCodeClick(TPersistent*) {
  RunMemberProcedure(cxButtonClearMemberCode,
                     "Are you sure you want to clear the Code field for All Members? \r\rThis will update each Member "
                     "record and set the Code to null. Be advised that there is no undo feature for this so you "
                     "should run a backup first.",
                     "All Member Code values have been cleared.", [this] {
                       TRavirQuery("update Person set Code = null").Exec();
                       StageDone(1);
                       StageDone(2);
                       StageDone(3);
                     });
}

void TFormDBMiscUtils::cxButtonClearTeamNameClick(TPersistent*) {
  RunMemberProcedure(
      cxButtonClearTeamName,
      YearQuestion("Are you sure you want to clear the Team Name for All Members? \r\rThis will update each Clubber's "
                   "Member record and ALL Person Session records for the "),
      "All Team Name have been cleared.", [this] {
        const auto clubs = FormMain()->GetPrimaryClubNamesOfMembers();
        for (int32_t id : MiscFirstColumnIDs("select Person_ID from Person")) {
          const auto club = clubs.find(id);
          SetPersonSessionTeamName(id, club == clubs.end() ? std::string() : club->second, "");
        }
        StageDone(1);
        TRavirQuery("update Person_Session set Team_Name = null where Club_Year = :vClub_Year")
            .Str("vClub_Year", CurrentClubYear())
            .Exec();
        StageDone(2);
        StageDone(3);
      });
}

void TFormDBMiscUtils::cxButtonResetTeamColorsClick(TPersistent*) {
  RunMemberProcedure(
      cxButtonResetTeamColors,
      YearQuestion("Are you sure you want to clear the Team Color for All Members? \r\rThis will affect each Member "
                   "record and ALL Club Session records for the "),
      "All Team Colors have been cleared.", [this] {
        const auto clubs = FormMain()->GetPrimaryClubNamesOfMembers();
        for (int32_t id : MiscFirstColumnIDs("select Person_ID from Person")) {
          const auto club = clubs.find(id);
          SetPersonTeamColor(id, club == clubs.end() ? std::string() : club->second, "None");
        }
        StageDone(1);
        TRavirQuery("update Person_Session set Team_Color = 'None' where Club_Year = :vClub_Year")
            .Str("vClub_Year", CurrentClubYear())
            .Exec();
        StageDone(2);
        StageDone(3);
      });
}

void TFormDBMiscUtils::cxButtonSetActiveClubbersToInactiveClick(TPersistent*) {
  RunMemberProcedure(
      cxButtonSetActiveClubbersToInactive,
      YearQuestion("Are you sure you want to set All Active and Visitor Clubbers to Inactive? \r\rThis will affect "
                   "each Active and Visitor Clubber record, their Book records, and ALL Club Session records for the "),
      "All Active and Visitor Clubbers have been set to Inactive.", [this] {
        TRavirQuery(
            "update Person set Status = 'Inactive' where Member_Type = 'Clubber' and Status in ('Active', 'Visitor')")
            .Exec();
        StageDone(1);
        TRavirQuery(
            "update Person_Session set Person_Status = 'Inactive' where Club_Year = :vClub_Year and Member_Type = "
            "'Clubber' and Person_Status <> 'Graduated'")
            .Str("vClub_Year", CurrentClubYear())
            .Exec();
        StageDone(2);
        MiscCopyStatusToBooks("Clubber");
        StageDone(3);
      });
}

void TFormDBMiscUtils::cxButtonSetActiveLeadersToInactiveClick(TPersistent*) {
  RunMemberProcedure(
      cxButtonSetActiveLeadersToInactive,
      YearQuestion("Are you sure you want to set All Active Leaders to Inactive? \r\rThis will affect each Active "
                   "Leader record, their Book records, and ALL Club Session records for the "),
      "All Active Leaders have been set to Inactive.", [this] {
        TRavirQuery("update Person set Status = 'Inactive' where Member_Type = 'Leader' and Status = 'Active'").Exec();
        StageDone(1);
        TRavirQuery(
            "update Person_Session set Person_Status = 'Inactive' where Club_Year = :vClub_Year and Member_Type = "
            "'Leader' and Person_Status = 'Active'")
            .Str("vClub_Year", CurrentClubYear())
            .Exec();
        StageDone(2);
        MiscCopyStatusToBooks("Leader");
        StageDone(3);
        const std::vector<int32_t> households = MiscFirstColumnIDs("select Household_ID from Household");
        cxProgressBar1->SetMax(static_cast<int>(households.size()));
        cxProgressBar1->SetPosition(0);
        for (int32_t household : households) {
          SetHouseholdStatus(household);
          cxProgressBar1->StepIt();
        }
        cxProgressBar1->SetPosition(0);
      });
}

void TFormDBMiscUtils::cxButtonDeleteAndRecreateRolesClick(TPersistent*) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo("This procedure will delete all Role records for Clubbers for the Current Club Year and then recreate "
                "them. This will fix any instances where Club Names are blank, which may have resulted from a problem "
                "ocurring during the New Year Setup.\r\rNote: Leader records will not be affected.\r\rDo you want to "
                "run this procedure?"))
    return;
  DisableAllProcedureButtons();
  const std::string year = CurrentClubYear();
  std::string failure;
  try {
    TCursorGuard cursor;
    TDatabaseTransaction transaction;
    // A clubber without a session row of the year keeps the club of the
    // primary role deleted for him.
    std::map<int32_t, std::string> oldClubs;
    {
      TRavirQuery old(
          "select R.Person_ID, R.Club_Name from Role R, Person P where R.Person_ID = P.Person_ID and "
          "P.Member_Type = 'Clubber' and R.Club_Year = :vClub_Year and R.IsPrimary = True");
      old.Str("vClub_Year", year);
      for (ksdb::TKSDBQuery& r = old.Open(); !r.Eof(); r.Next())
        oldClubs.emplace(r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString());
    }
    // The Leader-in-Training roles stay: their club cannot be derived again.
    TRavirQuery(
        "delete from Role where Club_Year = :vClub_Year and Role_Name <> :vRole_Name and Person_ID in (select "
        "Person_ID from Person where Member_Type = 'Clubber')")
        .Str("vClub_Year", year)
        .Str("vRole_Name", LITRoleName)
        .Exec();
    SetMessage("Now deleting all Clubber Role records for " + year);
    PauseWithMessages(500);
    TRavirQuery clubbers("select Person_ID, Grade, Gender from Person where Member_Type = 'Clubber'");
    ksdb::TKSDBQuery& c = clubbers.Open();
    cxProgressBar1->SetMax(clubbers.RowCount());
    cxProgressBar1->SetPosition(0);
    SetMessage("Now recreating all Clubber Role records for " + year);
    TRavirQuery firstDate(
        "select Min(Session_Date) as First_Date from Person_Session where Person_ID = :vPerson_ID and Club_Year = "
        ":vClub_Year");
    firstDate.Query().Prepare();
    for (c.First(); !c.Eof(); c.Next()) {
      const int32_t person = c.FieldByName("Person_ID")->AsInteger();
      firstDate.Query().Close();
      firstDate.Int("vPerson_ID", person).Str("vClub_Year", year);
      ksdb::TKSDBQuery& d = firstDate.Open();
      std::string club;
      if (d.Eof() || d.Fields().Fields(0)->IsNull()) {
        const auto old = oldClubs.find(person);
        if (old != oldClubs.end()) club = old->second;
      } else {
        club = TAttendanceCounts::GetClubAssignmentByMeetingDay(
            c.FieldByName("Grade")->AsString(), c.FieldByName("Gender")->AsString(), year,
            GetDayOfWeekName(d.Fields().Fields(0)->AsDateTime()));
      }
      TRolesRoutines::CreateRole(person, year, club, "Clubber", true);
      cxProgressBar1->StepIt();
    }
    BeforeCommit();
    transaction.Commit();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  SetMessage("");
  cxProgressBar1->SetPosition(0);
  if (failure.empty()) {
    ShowInformationMessage("All " + year + " Role records for Clubbers have been " + "deleted and recreated.");
  } else {
    LogProcedureFailure(cxButtonDeleteAndRecreateRoles, failure);
    ShowErrorMessage(std::string("An error occurred during this Procedure \rError: ") + failure);
  }
  EnableAllProcedureButtons();
}

}  // namespace ks
