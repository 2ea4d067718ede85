// The optimize procedure's checks of the attendance rows (paid-dues flags,
// clubs, counts, duplicates, leaders-in-training, team colours) and of
// orphan rows and empty photos.
#include <set>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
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

const char* const kSessionQuestion = "Do you want to cancel the Club Session verification procedure?";
const char* const kNoClubNote =
    "... Note: A Club Name should be assigned to all Active and Visiting members. You should open each of the "
    "members listed above and assign the appropriate Club Name. Remember, Leaders who serve in multiple clubs can be "
    "assigned to the general Club Name of \"Ravir\".";
const char* const kDuplicateSolution =
    "Solution: Open each member and under the Attendance tab, examine records for the club year indicated below, "
    "then use the applicable popup menu item action to select and delete the errant set of records (the set without "
    "any attendance marked).";
const char* const kTeamColorNote =
    "Note: Changing the Team Color values from: blank, null, or \"No Color\" to \"None\" is a one-time correction to "
    "make records consistent and eliminate the problem where some reports show more than one page with a heading "
    "like \"<no Team Color assigned>\" when you would expect to see only one.";
const char* const kMissingWeeksReview =
    "You should review the Attendance records for any member listed above if the weeks listed as missing are prior "
    "to the current club date because the records just recreated will be blank.";

int32_t SessionRowCount(int32_t aPersonID, const std::string& aClubYear, const std::string& aClub) {
  return TRavirQuery(
             "select count(*) from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
             "Club_Name = :vClub_Name")
      .Int("vPerson_ID", aPersonID)
      .Str("vClub_Year", aClubYear)
      .Str("vClub_Name", aClub)
      .IntScalar();
}

struct TRoleMember {
  int32_t ID;
  std::string Club, Mailing, Filing, MemberType;
};

}  // namespace

void TFormDatabaseUtilitiesDlg::FixNullDuesPaid() {
  const int32_t nulls = TRavirQuery("select count(*) from Person_Session where Dues_Pd is null").IntScalar();
  if (nulls > 0) {
    AddLogLine(" ");
    AddLogLine("Warning: " + IntToStr(nulls) +
               " Person_Session records were found with a Dues_Pd value = null (it should have been zero). These "
               "records have been corrected. If you see this message again in the future, please contact Tech "
               "Support.");
    AddLogLine(" ");
  }
  // The rows already 0 are left as they are.
  TRavirQuery(
      "update Person_Session set Dues_Pd = 0 where ((Dues_Pd <> 1) and (Dues_Pd <> 0)) or (Dues_Pd is null)")
      .Exec();
}

void TFormDatabaseUtilitiesDlg::RunClubSessionVerification() {
  TMainWindowRoutines& main = RowChecksMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  const std::string year = CurrentClubYear();
  SetStatus("Verifying Club Session records for each active and inactive member...");
  AddLogLine(" ");
  AddLogLine("Verifying Club Session records for each active and inactive member...");
  state.CancelRequested = false;
  bool cancelled = false;
  bool weeksCreated = false;

  TRavirQuery("delete from Person_Session where Week_Number = 0").Exec();

  {
    TRavirQuery rows(
        "select S.Person_ID, S.Session_Date, S.Club_Year, S.Member_Type, P.Mailing_Name from Person_Session S, "
        "Person P where P.Person_ID = S.Person_ID and ((S.Club_Name is null) or (S.Club_Name = '')) and "
        "S.Person_Status = :vStatus order by Person_ID, Session_Date");
    rows.Str("vStatus", "Active");
    bool any = false;
    int32_t previous = 0;
    for (ksdb::TKSDBQuery& r = rows.Open(); !r.Eof(); r.Next()) {
      any = true;
      const int32_t id = r.FieldByName("Person_ID")->AsInteger();
      if (id != previous)
        AddLogLine("... " + r.FieldByName("Club_Year")->AsString() + " Session records with no Club Name exist for: " +
                   r.FieldByName("Member_Type")->AsString() + " " + r.FieldByName("Mailing_Name")->AsString());
      previous = id;
      if (CancelConfirmed(kSessionQuestion)) {
        cancelled = true;
        break;
      }
    }
    if (any) AddLogLine(kNoClubNote);
  }

  if (!cancelled) {
    std::vector<TRoleMember> roles;
    {
      TRavirQuery q(
          "select R.Person_ID, R.Club_Name, P.Mailing_Name, P.Filing_Name, P.Member_Type from Role R, Person P "
          "where P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True and ((P.Status is "
          "null) or not (P.Status in (" +
          QuotedSqlText("Graduated") + ", " + QuotedSqlText("Prospect") + ", " + QuotedSqlText("Archived") +
          "))) order by Filing_Name");
      q.Str("vClub_Year", year);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
        roles.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString(),
                         r.FieldByName("Mailing_Name")->AsString(), r.FieldByName("Filing_Name")->AsString(),
                         r.FieldByName("Member_Type")->AsString()});
    }
    StartTableProgress(roles.size());
    for (const TRoleMember& m : roles) {
      const int32_t n = SessionRowCount(m.ID, year, m.Club);
      const int32_t dates = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(year, m.Club);
      if (n < dates && !LeftAsCheckedOut(m.ID, m.Mailing)) {
        main.MissingClubSessionWeeks.clear();
        main.CreateSessionPointRecords(m.ID, m.Club, m.MemberType);
        const std::string weeks = main.MissingClubSessionWeeks;
        if (!Trim(weeks).empty()) {
          weeksCreated = true;
          AddLogLine("... " + m.Mailing + "  " + "was missing week number(s): " + weeks);
          WriteErrorLog("Optimize procedure fixed a Person_Session record count mismatch for " + m.Filing +
                        " - Missing weeks(s): " + weeks);
        }
      } else if (n > dates) {
        AddLogLine("... ATTENTION: " + m.Mailing + " has " + IntToStr(n) + " session records and there should be " +
                   IntToStr(dates) +
                   ". Open his/her member record and check the Attendance records. (right-click popup menu has "
                   "delete options)");
      }
      cxProgressBar1->StepBy(1);
      if (CancelConfirmed(kSessionQuestion)) {
        cancelled = true;
        break;
      }
    }
    cxProgressBar1->SetPosition(0);
  }

  if (!cancelled) {
    // Under the table's key (one row per member and date) no set can
    // repeat; the block stays for a table that lost its key.
    std::vector<std::string> texts;
    std::set<std::string> seen;
    TRavirQuery q(
        "select Person_ID, Club_Year, Club_Name, Session_Date, count(*) as N from Person_Session group by "
        "Person_ID, Club_Year, Club_Name, Session_Date having count(*) > 1");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const int32_t id = r.FieldByName("Person_ID")->AsInteger();
      const std::string text =
          IntToStr(id) + "  " + r.FieldByName("Club_Year")->AsString() + "  " + GetPersonFilingName(id);
      if (seen.insert(text).second) texts.push_back(text);
    }
    if (!texts.empty()) {
      AddLogLine("");
      AddLogLine("Warning!: " + IntToStr(static_cast<int32_t>(texts.size())) +
                 " persons have more than one set of attendance records with the same Club Year and Club Name. The "
                 "duplicate records should be deleted. ");
      AddLogLine(kDuplicateSolution);
      AddLogLine("");
      AddLogLine("ID     Club Year  Member Name");
      for (const std::string& t : texts) AddLogLine(t);
      AddLogLine("");
    }
  }

  AddLogLine("Done.");
  SetStatus("Verifying LIT Club Session records...");
  AddLogLine(" ");
  AddLogLine("Verifying LIT Club Session records...");
  if (!cancelled) {
    std::vector<TRoleMember> lits;
    {
      TRavirQuery q(
          "select R.Person_ID, R.Club_Name, P.Mailing_Name, P.Filing_Name from Role R, Person P where P.Person_ID = "
          "R.Person_ID and R.Club_Year = :vClub_Year and R.Role_Name = :vRole_Name and P.Status in (" +
          QuotedSqlText("Active") + ", " + QuotedSqlText("Inactive") + ") order by Filing_Name");
      q.Str("vClub_Year", year).Str("vRole_Name", LITRoleName);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
        lits.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString(),
                        r.FieldByName("Mailing_Name")->AsString(), r.FieldByName("Filing_Name")->AsString(), ""});
    }
    StartTableProgress(lits.size());
    for (const TRoleMember& m : lits) {
      const std::string primary = main.GetPrimaryClubNameForMember(m.ID);
      const int32_t n =
          TRavirQuery(
              "select count(*) from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
              "((Club_Name is null) or (Club_Name <> :vClub_Name))")
              .Int("vPerson_ID", m.ID)
              .Str("vClub_Year", year)
              .Str("vClub_Name", primary)
              .IntScalar();
      const int32_t dates = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(year, m.Club);
      if (n < dates && !LeftAsCheckedOut(m.ID, m.Mailing)) {
        main.MissingClubSessionWeeks.clear();
        main.CreateSessionPointRecords(m.ID, m.Club, "Leader", false);
        const std::string weeks = main.MissingClubSessionWeeks;
        if (!Trim(weeks).empty()) {
          weeksCreated = true;
          AddLogLine("... " + m.Mailing + "  " + "was missing LIT Club week number(s): " + weeks);
          WriteErrorLog("Optimize procedure fixed an LIT Person_Session record count mismatch for " + m.Filing +
                        " - Missing weeks(s): " + weeks);
        }
      } else if (n > dates) {
        AddLogLine("... ATTENTION: " + m.Mailing + " has " + IntToStr(n) + " session records and there should be " +
                   IntToStr(dates) +
                   ". Check the Attendance records of his/her Member form. (right-click popup menu has delete "
                   "options)");
      }
      cxProgressBar1->StepBy(1);
      if (CancelConfirmed(kSessionQuestion)) {
        cancelled = true;
        break;
      }
    }
  }

  struct TColourFix {
    const char* Sql;
    const char* Line;
  };
  const TColourFix fixes[] = {
      {"update Role set Team_Color = 'None' where Team_Color = ''", " Role.Team_Color values were corrected from '' to \"None\"."},
      {"update Role set Team_Color = 'None' where Team_Color is null",
       " Role.Team_Color values were corrected from null to \"None\"."},
      {"update Role set Team_Color = 'None' where Team_Color = 'No Color'",
       " Role.Team_Color values were corrected from 'No Color' to \"None\"."},
      {"update Person_Session set Team_Color = 'None' where Team_Color = ''",
       " Person_Session.Team_Color values were corrected from '' to \"None\"."},
      {"update Person_Session set Team_Color = 'None' where Team_Color is null",
       " Person_Session.Team_Color values were corrected from null to \"None\"."},
      {"update Person_Session set Team_Color = 'None' where Team_Color = 'No Color'",
       " Person_Session.Team_Color values were corrected from 'No Color' to \"None\"."},
  };
  bool anyColour = false;
  for (const TColourFix& f : fixes) {
    const int32_t changed = TRavirQuery(f.Sql).Exec();
    if (changed > 0) {
      AddLogLine("");
      AddLogLine("... " + IntToStr(changed) + f.Line);
      anyColour = true;
    }
  }
  if (anyColour) AddLogLine(kTeamColorNote);

  if (cancelled) AddLogLine("Club Session verification was cancelled.");
  if (weeksCreated) {
    AddLogLine("");
    AddLogLine(kMissingWeeksReview);
    AddLogLine("");
  }
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
  if (Application != nullptr) Application->Sleep(1000);
}

void TFormDatabaseUtilitiesDlg::DeleteEmptyPhotos() {
  const int32_t deleted = TRavirQuery("delete from Photo where Image is null").Exec();
  if (deleted > 0) AddLogLine(IntToStr(deleted) + " empty photos were deleted.");
}

void TFormDatabaseUtilitiesDlg::RunOrphanCheck() {
  SetStatus("Checking for orphan records...");
  RowChecksMain().RunOrphanRecordCleanup(cxMemo1, cxProgressBar1, "TFormDatabaseUtilitiesDlg");
  DeleteEmptyPhotos();
  SetStatus("Orphan record check and clean-up procedure completed successfully");
  cxProgressBar1->SetPosition(0);
  if (Application != nullptr) Application->Sleep(500);
}

}  // namespace ks
