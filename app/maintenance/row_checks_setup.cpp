// The optimize procedure's checks of the club set-up (dues, club
// assignments, missing genders) and what every row check shares: the
// handling of a check's own failures and the rule for checked-out members.
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/row_checks_common.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

const char* const kDuesUrgent =
    "Urgent! If the ANNUAL Dues Amount is > $0.00, then the WEEKLY Dues Amount must also be set > $0.00 and vice "
    "versa. Basically, if one field is non-zero the other field must be non-zero too. This is important so that "
    "dues-related calculations will function properly. Please make corrections to the records under Admin > Club "
    "Setup > Club Names and then run this Optimize procedure again.";

const char* const kNoGeneralClub =
    "... ATTENTION: A general Base_Club name of \"Ravir\" was not found in your Club Setup records. Leaders such as "
    "the Sparks Director for example, would have \"Sparks\" as their club name because they work exclusively in "
    "that club. However, other leaders who are \"floaters\" and serve wherever they are needed would use the "
    "general club name of \"Ravir\". The Commander, Secretary, Games Director, and Pastor for example would also be "
    "assigned to the general \"Ravir\" club. To fix this problem, go to Admin > Club Setup > Club Names... and "
    "click the \"New Club\" button and create a new \"Ravir\" club name. After creating this club, open all Leader "
    "records that are missing a Club Name and select the \"Ravir\" club name.";

const char* const kUnusedClubCaution =
    "Caution: One or more of the active club names defined under Admin > Club Setup are not matching those club "
    "names used in the Club Assignment grid. Please review the records under Admin > Club Setup > Club Names, and "
    "then go to the Club Assignment grid and select the appropriate club names. For example, if you have "
    "customized one or more club names such as \"T&T Boys\", make sure the Club Assignment grid is referring to "
    "\"T&T Boys\" and not the former club name of \"Truth & Training\". After making corrections, run this "
    "Optimize procedure again. Note: The base club of \"Ravir\" (used for leaders serving in more than one area) is "
    "the exception, and will not be used in the Club Assignment grid which is used only for Clubbers.";

const char* const kInvalidClubCaution =
    "Caution: The Club Assignment grid is referencing a Club Name that may not be valid for the current club year. "
    "Any members with an invalid Club Name will not appear on the Check-in List nor will they appear on some "
    "reports. Please review the records under Admin > Club Setup > Club Names, and then go to the Club Assignment "
    "grid and select the appropriate club names.  For example, if you have customized one or more club names such "
    "as \"T&T Boys\", make sure the Club Assignment grid is referring to \"T&T Boys\" and not the former club name "
    "of \"Truth & Training\". After making corrections, run this Optimize procedure again. ";

const char* const kInvalidClubException =
    "   EXCEPTION: If you see a club name listed above such as \"Journey\" or \"Nursery\", and you do not currently "
    "run a Journey or Nursery club, you can disregard this message. If you want to eliminate this message you can "
    "create a Journey or Nursery club under Admin > Club Setup and then set its Club Status value to \"Inactive\". ";

const Currency kOneCent = Currency::FromScaled(100);

}  // namespace

void TFormDatabaseUtilitiesDlg::RunOwnHandledCheck(const char* aName, void (TFormDatabaseUtilitiesDlg::*aCheck)()) {
  try {
    (this->*aCheck)();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormDatabaseUtilitiesDlg.") + aName + ": " + e.what());
    AddLogLine(std::string(" > Error: ") + e.what());
    cxProgressBar1->SetPosition(0);
  }
}

bool TFormDatabaseUtilitiesDlg::LeftAsCheckedOut(int32_t aPersonID, const std::string& aMailingName) {
  if (!PersonIsLocked(aPersonID)) return false;
  AddLogLine("... " + aMailingName + " is checked out, so this record was not changed.");
  return true;
}

void TFormDatabaseUtilitiesDlg::VerifyClubDues() {
  SetStatus("Gen Club Dues verification underway...");
  AddLogLine(" ");
  AddLogLine("Verifying Dues amounts established for each Club under Admin > Club Setup...");
  TRavirQuery clubs(
      "select Club_Name, Dues_Amt, Dues_Amt_Annual from Gen_Club_Name where Club_Year = :vClub_Year "
      "order by Club_Name");
  clubs.Str("vClub_Year", CurrentClubYear());
  bool any = false;
  for (ksdb::TKSDBQuery& r = clubs.Open(); !r.Eof(); r.Next()) {
    const std::string club = r.FieldByName("Club_Name")->AsString();
    const Currency weekly = r.FieldByName("Dues_Amt")->AsCurrency();
    const Currency annual = r.FieldByName("Dues_Amt_Annual")->AsCurrency();
    if (annual > Currency() && weekly < kOneCent) {
      AddLogLine("   CAUTION! The Weekly Dues for " + club + " is set to $0.00, but the Annual Dues are " +
                 MoneyText(annual) + ".");
      any = true;
    }
    if (weekly > Currency() && annual < kOneCent) {
      AddLogLine("   CAUTION! The Weekly Dues for " + club + " is set to " + MoneyText(weekly) +
                 ", but Annual Dues are $0.00.");
      any = true;
    }
  }
  if (any) {
    AddLogLine("");
    AddLogLine(kDuesUrgent);
  }
  AddLogLine("Done.");
}

void TFormDatabaseUtilitiesDlg::VerifyClubAssignments() {
  TMainWindowRoutines* main = FormMain();
  const std::string year = CurrentClubYear();
  SetStatus("Club Assignment verification underway...");
  AddLogLine(" ");
  AddLogLine("Verifying Club Assignment records...");

  TRavirQuery general(
      "select count(*) from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active' and "
      "Base_Club = 'Ravir'");
  general.Str("vClub_Year", year);
  const int32_t interval = main != nullptr ? main->Current_Meeting_Interval : 7;
  if (interval == 7 && general.IntScalar() == 0) {
    AddLogLine("");
    AddLogLine(kNoGeneralClub);
    AddLogLine("");
    if (Application != nullptr) Application->Sleep(4000);
  }

  TRavirQuery unused(
      "select Club_Name from Gen_Club_Name C where C.Club_Year = :vClub_Year and C.Club_Status = 'Active' and "
      "((C.Base_Club <> 'Ravir') or (C.Base_Club is null)) and not C.Club_Name in (select A.Club_Name from "
      "Gen_Club_Assignment A where A.Club_Year = :vClub_Year) order by Club_Name");
  unused.Str("vClub_Year", year);
  bool any = false;
  for (ksdb::TKSDBQuery& r = unused.Open(); !r.Eof(); r.Next()) {
    AddLogLine("...\"" + r.FieldByName("Club_Name")->AsString() +
               "\" is defined as an Active club under Admin > Club Setup, but it is not being used in the Club "
               "Assignment grid.");
    any = true;
  }
  if (any) {
    AddLogLine("");
    AddLogLine(kUnusedClubCaution);
  }

  TRavirQuery invalid(
      "select distinct Club_Name from Gen_Club_Assignment A where A.Club_Year = :vClub_Year and not A.Club_Name in "
      "(select C.Club_Name from Gen_Club_Name C where C.Club_Year = :vClub_Year) order by Club_Name");
  invalid.Str("vClub_Year", year);
  any = false;
  for (ksdb::TKSDBQuery& r = invalid.Open(); !r.Eof(); r.Next()) {
    AddLogLine("...An invalid club name of \"" + r.FieldByName("Club_Name")->AsString() +
               "\" is being used in the Club Assignment grid.");
    any = true;
  }
  if (any) {
    AddLogLine("");
    AddLogLine(kInvalidClubCaution);
    AddLogLine(kInvalidClubException);
  }
  AddLogLine("Done.");
}

void TFormDatabaseUtilitiesDlg::CheckMissingGender() {
  SetStatus("Checking for members with null Gender values...");
  AddLogLine(" ");
  AddLogLine("Checking non-archived members for a missing a Gender value...");
  TRavirQuery members(
      "select Person_ID, Filing_Name from Person where ((Gender is null) or (Gender = '')) and ((Status <> "
      ":vArchived) or (Status is null)) order by Filing_Name");
  members.Str("vArchived", "Archived");
  bool header = false;
  for (ksdb::TKSDBQuery& r = members.Open(); !r.Eof(); r.Next()) {
    if (!header) {
      AddLogLine(" ");
      AddLogLine("Warning!: The following member record(s) are missing a Gender value.");
      AddLogLine("ID     Member Name");
      header = true;
    }
    AddLogLine(r.FieldByName("Person_ID")->AsString() + "  " + r.FieldByName("Filing_Name")->AsString());
  }
  AddLogLine("Done.");
}

}  // namespace ks
