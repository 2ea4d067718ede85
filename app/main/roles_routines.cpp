/*
 * Keeps a member's roles, club session rows and leader service rows in step, for leaders and for
 * Leaders-in-Training. The role, the session rows and the service row are made, moved or removed
 * together, each step looking up its own rows by member, year and club. Converting a leader record
 * into a clubber record moves all its rows to the clubber's Person_ID inside one transaction, and
 * the steps that recognise rows by the old ID must run before the ID is replaced. Roles and
 * service rows are mostly handled through shared tables whose current row is what gets edited or
 * deleted, while bulk changes go by statement. NeedToRefreshLeaderServiceData and the service
 * history list carry the news to the windows.
 */
#include "app/main/roles_routines.h"

#include <set>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

constexpr int kServiceHistoryList = 5;

void RefreshServiceHistory() {
  if (TFormManager* manager = FormManager()) manager->RefreshAList(kServiceHistoryList);
}

std::string TextOf(TDataSet* aRow, const char* aName) { return aRow->FieldByName(aName)->AsString(); }

// The tables whose rows name their member by Person_ID, besides
// Person_Session, which moves date by date.
const char* const kConvertedTables[] = {"Book", "Section", "Award", "Event", "Contact", "Role", "Donation", "Fee",
                                        "Payment", "Leader_Service", "Leader_Training", "Communication",
                                        "Fee_Payment"};

// The caller treats a result of 0 or less as having no household.
int32_t HouseholdOf(int32_t aPerson_ID) {
  return TRavirQuery("select Household_ID from Person where Person_ID = :vPerson_ID")
      .Int("vPerson_ID", aPerson_ID)
      .IntScalar();
}

// aTable and aWhere become part of the statement's text, so they must be fixed text from this code
// and never user input. aWhere has to contain the parameter that aParam names, because aValue is
// bound to it.
void MoveToHousehold(const std::string& aTable, const std::string& aWhere, const char* aParam, int32_t aValue,
                     int32_t aHousehold_ID) {
  TRavirQuery("update " + aTable + " set Household_ID = :vNewHousehold_ID where " + aWhere)
      .Int("vNewHousehold_ID", aHousehold_ID)
      .Int(aParam, aValue)
      .Exec();
}

// The leader record's money goes to the clubber's household, whose ledger
// the clubber's fees are in: the leader's own fees and payments, and a
// payment taken at his household's ledger that pays his fees and nobody
// else's.  A leader record alone in its household takes the whole
// household's money and phones along: its deletion removes that household
// with its phones, and payments left behind would pay fees of another
// household.
void MoveLeaderHouseholdRows(int32_t aLeader_ID, int32_t aClubber_ID) {
  const int32_t from = HouseholdOf(aLeader_ID);
  const int32_t to = HouseholdOf(aClubber_ID);
  // Nothing moves when both records share a household already, or when the clubber has none to
  // receive the money.
  if (from == to || to <= 0) return;
  // A payment moves when it carries the leader's Person_ID, or when it was taken at his old
  // household and every fee it pays is his. One that pays his fees 1 and 2 moves; if fee 2 is
  // another member's, it stays unless the payment itself is in his name. The test needs the fees
  // still under his old Person_ID.
  TRavirQuery(
      "update Payment set Household_ID = :vNewHousehold_ID where Person_ID = :vOldPerson_ID or "
      "(Household_ID = :vOldHousehold_ID and Payment_ID in (select Payment_ID from Fee_Payment where Fee_ID in "
      "(select Fee_ID from Fee where Person_ID = :vOldPerson_ID)) and Payment_ID not in (select Payment_ID from "
      "Fee_Payment where Fee_ID not in (select Fee_ID from Fee where Person_ID = :vOldPerson_ID)))")
      .Int("vNewHousehold_ID", to)
      .Int("vOldHousehold_ID", from)
      .Int("vOldPerson_ID", aLeader_ID)
      .Exec();
  MoveToHousehold("Fee", "Person_ID = :vOldPerson_ID", "vOldPerson_ID", aLeader_ID, to);
  // The leader's own rows have moved by now. What follows selects by the old household's ID and
  // needs a real one.
  if (from <= 0) return;
  // The leader's Person row still exists here, so a count of 1 means he is the only member left;
  // with 2 or more the others keep the household's ledger and phones.
  const bool alone = TRavirQuery("select count(Person_ID) from Person where Household_ID = :vHousehold_ID")
                         .Int("vHousehold_ID", from)
                         .IntScalar() == 1;
  if (!alone) return;
  // A household has one primary entry of each category: the clubber's stays.
  TRavirQuery(
      "update Communication set IsPrimary = False where Household_ID = :vOldHousehold_ID and IsPrimary = True "
      "and Category in (select Category from Communication where Household_ID = :vHousehold_ID and IsPrimary = "
      "True)")
      .Int("vOldHousehold_ID", from)
      .Int("vHousehold_ID", to)
      .Exec();
  // Selecting by household also catches rows that do not name the leader. It has to follow the
  // IsPrimary update, because once moved the old primary entries could no longer be told from the
  // clubber's by household.
  for (const char* table : {"Fee", "Payment", "Communication"})
    MoveToHousehold(table, "Household_ID = :vOldHousehold_ID", "vOldHousehold_ID", from, to);
}

// A role of the leader record that is primary in a year where the clubber
// record has its primary role joins as a second role of that year.
void KeepClubberPrimaryRoles(int32_t aLeader_ID, int32_t aClubber_ID) {
  // Must run while the roles still carry two different Person_IDs. If the leader is primary in two
  // years and the clubber in the first of them only, the first year's leader role becomes
  // secondary and the second year's stays primary.
  TRavirQuery(
      "update Role set IsPrimary = False, Modified = :vModified, Modified_By = :vModified_By "
      "where Person_ID = :vOldPerson_ID and IsPrimary = True and Club_Year in "
      "(select Club_Year from Role where Person_ID = :vNewPerson_ID and IsPrimary = True)")
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vOldPerson_ID", aLeader_ID)
      .Int("vNewPerson_ID", aClubber_ID)
      .Exec();
}

// Session dates as whole day numbers, with any time of day cut off, so that two members' dates can
// be compared. The set also keeps them sorted, which puts the clash list in date order.
std::set<int64_t> SessionDays(int32_t aPerson_ID) {
  TRavirQuery q("select Session_Date from Person_Session where Person_ID = :vPerson_ID");
  q.Int("vPerson_ID", aPerson_ID);
  std::set<int64_t> days;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    days.insert(static_cast<int64_t>(r.Fields().Fields(0)->AsDateTime()));
  return days;
}

// The member's service row of the year (the first one), by its key and
// club; ID 0 when there is none.
struct TServiceRow {
  int32_t ID = 0;
  std::string Club;
};
// Ordering by the key makes the choice the same at each call when a year has several service rows.
TServiceRow ServiceRowOf(int32_t aPerson_ID, const std::string& aClub_Year) {
  TRavirQuery q(
      "select Leader_Service_ID, Club_Name from Leader_Service where Person_ID = :vPerson_ID and Club_Year = "
      ":vClub_Year order by Leader_Service_ID");
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year);
  ksdb::TKSDBQuery& r = q.Open();
  TServiceRow row;
  if (!r.Eof()) {
    row.ID = r.FieldByName("Leader_Service_ID")->AsInteger();
    row.Club = r.FieldByName("Club_Name")->AsString();
  }
  return row;
}

// The club of the member's first row on a club date of aClub_Name in the
// year that belongs to another club; empty when there is none.  The table
// keeps one row per member and date, so such a date cannot take a row of
// aClub_Name.
std::string ClubMeetingOnTheDatesOf(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aClub_Year) {
  TRavirQuery q(
      "select Club_Name, Session_Date from Person_Session where Person_ID = :vPerson_ID and Club_Name <> :vClub_Name "
      "and Session_Date in (select Session_Date from Club_Session where Club_Year = :vClub_Year "
      "and IsClubDate = True and Club_Name = :vLIT_Club_Name) order by Session_Date");
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Name", aClub_Name).Str("vClub_Year", aClub_Year);
  // The same club is bound twice: once to leave out the member's rows of that club, once to find
  // the dates it meets on.
  q.Str("vLIT_Club_Name", aClub_Name);
  ksdb::TKSDBQuery& r = q.Open();
  return r.Eof() ? std::string() : r.Fields().Fields(0)->AsString();
}

}  // namespace

// Returns the new role's ID, or -1 when the same role already exists. IsPrimary is part of the
// comparison, so a role that differs only in that flag is added as another one.
int32_t TRolesRoutines::CreateRole(int32_t aPerson_ID, const std::string& aClub_Year, const std::string& aClub_Name,
                                   const std::string& aRole, bool IsPrimary) {
  ksdb::TKSDBTable& roles = RefreshedShared(DM1()->tblRole);
  if (roles.Locate("Person_ID;Club_Year;Club_Name;Role_Name;IsPrimary",
                   VarArrayOf({aPerson_ID, aClub_Year, aClub_Name, aRole, IsPrimary}), {}))
    return -1;
  roles.Append();
  roles.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  roles.FieldByName("Club_Year")->SetAsString(aClub_Year);
  roles.FieldByName("Club_Name")->SetAsString(aClub_Name);
  roles.FieldByName("Role_Name")->SetAsString(aRole);
  roles.FieldByName("IsPrimary")->SetAsBoolean(IsPrimary);
  roles.FieldByName("Team_Color")->SetAsString("None");
  StampCreatedAndModified(&roles);
  roles.Post();
  // The key is assigned by the Post, so it is read after it and before the shared table takes
  // another row.
  return roles.LastAutoIncValue();
}

// Role, session rows and service row are each looked for before they are made, so a second call
// fills in only what is lacking. The clash of dates is checked before the first write, so a
// refusal leaves none of the three behind.
void TRolesRoutines::CreateLITRoleSessionServiceRecords(TDataSet* aDataset, const std::string& aClubName) {
  if (aClubName.empty()) return;
  const int32_t member = aDataset->FieldByName("Person_ID")->AsInteger();
  const std::string year = CurrentClubYear();
  const std::string other = ClubMeetingOnTheDatesOf(member, aClubName, year);
  if (!other.empty()) {
    ShowGuardedWarning(GetPersonMailingName(member) + " cannot serve as a Leader-in-Training in " + aClubName +
                       " because " + aClubName + " meets on the same dates as " + other +
                       ", where this member already has club session records." + LineBreak + LineBreak +
                       "No Leader-in-Training role, session records or service record were created for " +
                       aClubName + ".");
    return;
  }
  // Refresh and Locate move the dataset's cursor, which bound controls would follow. The catch
  // turns the controls back on before passing the error along, or the window would stay frozen.
  aDataset->DisableControls();
  try {
    const Variant key = VarArrayOf({member, LITRoleName, aClubName, year});
    if (!aDataset->Locate("Person_ID;Role_Name;Club_Name;Club_Year", key, {})) {
      // Not primary: the training role stands beside the member's primary one.
      const int32_t role = CreateRole(member, year, aClubName, LITRoleName, false);
      // CreateRole writes through the shared Role table, so the caller's dataset must be read
      // again before it can show the new row.
      aDataset->Refresh();
      // A result of -1 means the role was there but outside what this dataset shows, so there is
      // no new row to go to.
      if (role > 0) aDataset->Locate("Role_ID", Variant(role), {});
    }
  } catch (...) {
    aDataset->EnableControls();
    throw;
  }
  aDataset->EnableControls();
  // Session rows are created only when the member has none for the club, which keeps existing
  // points and avoids a second row for a date.
  if (GetPersonSessionCount(member, aClubName) == 0)
    RoutinesOf(*this).CreateSessionPointRecords(member, aClubName, "Leader", false);
  ksdb::TKSDBTable& service = RefreshedShared(DM1()->tblLeader_Service);
  if (!service.Locate("Person_ID;Club_Year;Club_Name;Leadership_Role",
                      VarArrayOf({member, year, aClubName, LITRoleName}), {})) {
    // From the values rather than the dataset's row: a role dataset that
    // does not show the new role still gets its service row.
    CreateServiceRow(member, year, aClubName, LITRoleName);
    NeedToRefreshLeaderServiceData = true;
  }
}

// Every club in which the member has session rows this year, apart from the primary one, loses its
// session rows and its training service row. With rows in clubs A and B and A as primary, only B's
// go. The role is removed once, at the end.
void TRolesRoutines::DeleteLITRoleSessionServiceRecords(int32_t aPerson_ID) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  const std::string year = CurrentClubYear();
  const std::string primary = main.GetPrimaryClubNameForMember(aPerson_ID);
  // The names are collected and the query is finished with before the deletions start, since those
  // change the very table it reads.
  std::vector<std::string> clubs;
  {
    TRavirQuery q(
        "select distinct Club_Name from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year ");
    q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", year);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) clubs.push_back(r.Fields().Fields(0)->AsString());
  }
  for (const std::string& club : clubs) {
    if (club == primary) continue;
    main.DeletePersonSessionRecordsForMember(aPerson_ID, year, club);
    DeleteLITLeaderService(aPerson_ID, year, club);
  }
  DeleteLITRole(aPerson_ID, year);
}

void TRolesRoutines::DeleteLITRole(int32_t aPerson_ID, const std::string& aClub_Year) {
  ksdb::TKSDBTable& roles = RefreshedShared(DM1()->tblRole);
  // The key leaves out the club, so the first training role of the year is taken. DeleteRole works
  // on the row the table stands on.
  if (roles.Locate("Person_ID;Club_Year;Role_Name", VarArrayOf({aPerson_ID, aClub_Year, LITRoleName}), {}))
    RoutinesOf(*this).DeleteRole(&roles);
}

void TRolesRoutines::DeleteLITLeaderService(int32_t aPerson_ID, const std::string& aClub_Year,
                                            const std::string& aClub_Name) {
  ksdb::TKSDBTable& service = RefreshedShared(DM1()->tblLeader_Service);
  // The role name in the key protects a service row the member has in the same club under another
  // role.
  if (service.Locate("Person_ID;Club_Year;Club_Name;Leadership_Role",
                     VarArrayOf({aPerson_ID, aClub_Year, aClub_Name, LITRoleName}), {}))
    RoutinesOf(*this).DeleteLeader_Service(&service);
  RefreshServiceHistory();
}

void TRolesRoutines::UpdateLITRoleSessionServiceRecords(int32_t aPerson_ID, const std::string& anOldClubName,
                                                        const std::string& aNewClubName) {
  // The date comes from the new club's calendar, and both the session move and the service move go
  // by it.
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(CurrentClubYear(), aNewClubName);
  MoveRoleToClub(aPerson_ID, LITRoleName, anOldClubName, aNewClubName);
  MovePersonSessionsToClub(aPerson_ID, anOldClubName, aNewClubName, first);
  MoveLeaderServiceToClub(aPerson_ID, LITRoleName, anOldClubName, aNewClubName, first);
}

// Returns the dates that could not move, as text, or an empty string when all rows moved. If the
// leader has days 3, 10 and 17 and the clubber has day 10, then 3 and 17 move and the text names
// only day 10.
std::string TRolesRoutines::MoveSessionRowsToClubber(int32_t aLeader_ID, int32_t aClubber_ID) {
  const std::set<int64_t> leader = SessionDays(aLeader_ID);
  const std::set<int64_t> clubber = SessionDays(aClubber_ID);
  std::vector<int64_t> clashes;
  for (int64_t day : leader)
    if (clubber.count(day) != 0) clashes.push_back(day);
  // Without a clash one statement moves everything.
  if (clashes.empty()) {
    TRavirQuery("update Person_Session set Person_ID = :vNewPerson_ID where Person_ID = :vOldPerson_ID ")
        .Int("vNewPerson_ID", aClubber_ID)
        .Int("vOldPerson_ID", aLeader_ID)
        .Exec();
    return std::string();
  }
  // A statement that fails is undone whole by the engine, so the rows that
  // can move go one date at a time and the clashing ones stay behind.
  for (int64_t day : leader) {
    // A day the clubber already has would make a second row for one member and date, so the
    // leader's row stays under his own ID.
    if (clubber.count(day) != 0) continue;
    TRavirQuery(
        "update Person_Session set Person_ID = :vNewPerson_ID "
        "where Person_ID = :vOldPerson_ID and Session_Date = :vSession_Date")
        .Int("vNewPerson_ID", aClubber_ID)
        .Int("vOldPerson_ID", aLeader_ID)
        .Date("vSession_Date", static_cast<TDateTime>(day))
        .Exec();
  }
  std::string dates;
  for (int64_t day : clashes) dates += (dates.empty() ? "" : ", ") + DateToStr(static_cast<TDateTime>(day));
  return dates;
}

// The order inside the transaction matters: sessions, primary roles and household money are
// settled while the leader's rows can still be told apart by his Person_ID, and only then does the
// loop replace that ID table by table. True means committed, even if some dates stayed behind.
bool TRolesRoutines::ConvertLeaderToLITClubber(int32_t aLeader_ID, int32_t aClubber_ID) {
  // Both records must exist as positive IDs; otherwise no transaction is started.
  if (aLeader_ID <= 0 || aClubber_ID <= 0) return false;
  // Declared outside the try so that the catch can still roll it back.
  TDatabaseTransaction transaction;
  try {
    SetPersonLIT(aClubber_ID, "Yes");
    const std::string clashes = MoveSessionRowsToClubber(aLeader_ID, aClubber_ID);
    KeepClubberPrimaryRoles(aLeader_ID, aClubber_ID);
    MoveLeaderHouseholdRows(aLeader_ID, aClubber_ID);
    // Fee and Role are among these tables, which is why the two calls above cannot come after this
    // loop.
    for (const char* table : kConvertedTables) {
      TRavirQuery(std::string("update ") + table +
                  " set Person_ID = :vNewPerson_ID where Person_ID = :vOldPerson_ID ")
          .Int("vNewPerson_ID", aClubber_ID)
          .Int("vOldPerson_ID", aLeader_ID)
          .Exec();
    }
    if (!clashes.empty()) {
      // Clashing dates are reported but do not stop the conversion; the commit follows and
      // everything else is transferred.
      transaction.Keep(TDatabaseTransaction::TBox::Error,
                       std::string("The Attendance information cannot be transferrred because it would conflict "
                                   "with the Clubber's existing club session records.") +
                           LineBreak + LineBreak + "Dates not transferred: " + clashes);
    }
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    // An error in any step above, the commit included, leads here, so the moves are taken back
    // together rather than left half done.
    transaction.Keep(TDatabaseTransaction::TBox::Error,
                     std::string("The Leader to Clubber LIT conversion process encountered an error and the "
                                 "transaction has been rolled back.") +
                         LineBreak + e.what());
    transaction.Rollback();
    WriteErrorLog(std::string("FormMain.ConvertLITLeaderToClubberLIT: ") + e.what());
    return false;
  }
}

// Finds or makes the year's service row, then sets its year count and pin from the attendance. A
// member with neither a service row nor a fitting role gets no row, and only the history list is
// refreshed.
void TRolesRoutines::UpdateLeaderServiceRecord(int32_t aPerson_ID) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  const std::string year = CurrentClubYear();
  // It runs at every status change of a leader: the row is read and
  // written by its key, without the shared table's refresh.
  TServiceRow row = ServiceRowOf(aPerson_ID, year);
  if (row.ID == 0) {
    // A leader's service row is built from the primary role, any other member's from the
    // Leader-in-Training role.
    TRavirQuery role(
        TAttendanceCounts::GetMemberType(aPerson_ID) == "Leader"
            ? "select Club_Name, Role_Name from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year "
              "and IsPrimary = True"
            : "select Club_Name, Role_Name from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year "
              "and Role_Name = 'Leader-in-Training'");
    role.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", year);
    ksdb::TKSDBQuery& r = role.Open();
    if (!r.Eof()) {
      const std::string club = r.FieldByName("Club_Name")->AsString();
      const std::string roleName = r.FieldByName("Role_Name")->AsString();
      // Club and role name are copied out before the query is closed and the new row is made.
      r.Close();
      CreateServiceRow(aPerson_ID, year, club, roleName);
      // Read back rather than assumed: the key is new, and CreateServiceRow stores "Ravir" where
      // the role had no club, so the club to count attendance for may differ from the role's.
      row = ServiceRowOf(aPerson_ID, year);
    }
  }
  if (row.ID != 0) {
    const int32_t attended = GetAttendedSessionCount(aPerson_ID, row.Club);
    // Reaching the requirement is enough. If it were 20, then 19 sessions give 0 and 20 give 1,
    // and the same number goes into Yr_Count and Service_Pin.
    const int32_t earned = attended < main.LeaderServicePinAttendanceReq ? 0 : 1;
    TRavirQuery(
        "update Leader_Service set Yr_Count = :vYr_Count, Service_Pin = :vService_Pin, Modified = :vModified, "
        "Modified_By = :vModified_By where Leader_Service_ID = :vLeader_Service_ID")
        .Int("vYr_Count", earned)
        .Int("vService_Pin", earned)
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vLeader_Service_ID", row.ID)
        .Exec();
    // The person's totals come after the update, when the year's new values are already in the
    // table.
    UpdatePersonYearsOfService(aPerson_ID);
    UpdatePersonServicePinYears(aPerson_ID);
  }
  RefreshServiceHistory();
}

// Takes its values from the row the dataset stands on, so the caller must have placed it on the
// role in question.
void TRolesRoutines::CreateALeaderServiceRecord(TDataSet* aDataset) {
  CreateServiceRow(aDataset->FieldByName("Person_ID")->AsInteger(), TextOf(aDataset, "Club_Year"),
                   TextOf(aDataset, "Club_Name"), TextOf(aDataset, "Role_Name"));
}

// Always appends and does not look for an existing row. CreateLITRoleSessionServiceRecords and
// UpdateLeaderServiceRecord check for one before they call it.
void TRolesRoutines::CreateServiceRow(int32_t aPerson_ID, const std::string& aClub_Year,
                                      const std::string& aClub_Name, const std::string& aRole_Name) {
  const std::string club = aClub_Name.empty() ? std::string("Ravir") : aClub_Name;
  // The dates are looked up under the name that will be stored, so an empty club gets the dates of
  // "Ravir".
  const TDateTime from = TClubCalendarRoutines::GetFirstDateInClubYearForClub(aClub_Year, club);
  const TDateTime to = TClubCalendarRoutines::GetLastDateInClubYearForClub(aClub_Year, club);
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  const std::string church = admin.FieldByName("Church_Name")->AsString();
  ksdb::TKSDBTable& service = OpenShared(DM1()->tblLeader_Service);
  service.Append();
  service.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  service.FieldByName("Club_Year")->SetAsString(aClub_Year);
  service.FieldByName("Club_Name")->SetAsString(club);
  service.FieldByName("Leadership_Role")->SetAsString(aRole_Name);
  service.FieldByName("Church_Name")->SetAsString(church);
  // A club without club dates that year leaves the dates open.
  if (from >= 1) service.FieldByName("From_Date")->SetAsDateTime(from);
  // Tested apart from the first date, so each one is filled in only when the calendar gives it.
  if (to >= 1) service.FieldByName("To_Date")->SetAsDateTime(to);
  // The row starts without credit; UpdateLeaderServiceRecord later raises both values when enough
  // sessions were attended.
  service.FieldByName("Yr_Count")->SetAsInteger(0);
  service.FieldByName("Service_Pin")->SetAsInteger(0);
  StampCreatedAndModified(&service);
  service.Post();
  NeedToRefreshLeaderServiceData = true;
  RefreshServiceHistory();
}

// Each clubber's row carries a copy of the leader's name beside Leader_ID, so a changed name has
// to be written to all rows with that ID. A leader without clubbers matches no row and nothing
// changes.
void TRolesRoutines::UpdateLeaderNameInClubbers(int32_t aPerson_ID, const std::string& aFiling_Name) {
  TRavirQuery(
      "update Person set Leader_Name = :vLeader_Name, Modified = :vModified, Modified_By = :vModified_By "
      "where Leader_ID = :vLeader_ID ")
      .Str("vLeader_Name", aFiling_Name)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vLeader_ID", aPerson_ID)
      .Exec();
}

// ID and name are written in one statement so the pair cannot drift apart. The name is taken as
// given, so the caller must pass the one that belongs to aLeader_ID.
void TRolesRoutines::AssignLeaderToClubber(int32_t aClubber_ID, int32_t aLeader_ID, const std::string& aLeader_Name) {
  TRavirQuery(
      "update Person set Leader_ID = :vLeader_ID, Leader_Name = :vLeader_Name, Modified = :vModified, "
      "Modified_By = :vModified_By where Person_ID = :vClubber_ID ")
      .Int("vLeader_ID", aLeader_ID)
      .Str("vLeader_Name", aLeader_Name)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vClubber_ID", aClubber_ID)
      .Exec();
}

// Counts by member type alone, whatever the member's status: two clubbers, one of them inactive,
// and a leader give 2.
int32_t TRolesRoutines::GetNumberOfClubbersInHousehold(int32_t aHousehold_ID) {
  return TRavirQuery(
             "select count(Person_ID) as aCount from Person where Member_Type = 'Clubber' and Household_ID = "
             ":vHousehold_ID")
      .Int("vHousehold_ID", aHousehold_ID)
      .IntScalar();
}

}  // namespace ks
