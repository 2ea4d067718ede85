/*
 * Changes a member's registration together with the records that depend on it, and keeps the
 * attendance and guest credit of single session dates. A registration is written to the Person row
 * first; the session rows, the books, the household and the dues fee then follow from that posted
 * row. The visit routines change a Person_Session row and afterwards have its points and the
 * member's last attended date worked out again. The shared tables carry state between steps, since
 * the row a Locate finds is the one later calls edit or delete, so refreshing, locating and
 * posting must keep their order.
 */
#include "app/main/registration_routines.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr int kFeesList = 3, kClubbersList = 8, kLeadersList = 9, kCheckInList = 11;

// Without a form manager this does nothing, so the routines above the lists also run where no
// windows are managed.
void RefreshList(int aList) {
  if (TFormManager* manager = FormManager()) manager->RefreshAList(aList);
}

// The permissions registration sets or clears, each with its option.
struct TPermission {
  // A field of the Person row that holds the text "Yes" or "No".
  const char* Column;
  // A boolean field of the option row that decides whether registration touches the column.
  const char* Option;
};
const TPermission kPermissions[] = {{"Activity_Permission", "SetActivityPermissionOnRegister"},
                                    {"Photo_Permission", "SetPhotoPermissionOnRegister"},
                                    {"Travel_Permission", "SetTravelPermissionOnRegister"},
                                    {"Other_Permission", "SetOtherPermissionOnRegister"},
                                    {"Medical_Release", "SetMedicalReleaseOnRegister"}};

// A null option, or an option table without a row, counts as off, so a setting nobody has filled
// in changes no permission and makes no fee.
bool OptionOn(ksdb::TKSDBTable& aOption, const char* aName) {
  TField* f = aOption.FieldByName(aName);
  return !aOption.IsEmpty() && !f->IsNull() && f->AsBoolean();
}

ksdb::TKSDBTable& OptionRow() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  // The table is shared and may stand on another row after earlier use; the options are read from
  // the first one.
  option.First();
  return option;
}

// The shared Person_Session table on the member's row of the date.
ksdb::TKSDBTable* SessionRowOf(int32_t aPerson_ID, TDateTime aSession_Date) {
  // The refresh matters because SetVisitAttend writes by its own statement, past this table;
  // without it the points could be worked out from the old Attend value.
  ksdb::TKSDBTable& rows = RefreshedShared(DM1()->tblPerson_Session);
  if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({aPerson_ID, DateKey(aSession_Date)}), {})) return nullptr;
  return &rows;
}

// Any aAttend other than 1 writes 0. When the member has no row of that date the statement changes
// nothing, and the callers learn this from RecountVisitedRow.
void SetVisitAttend(int32_t aPerson_ID, TDateTime aSession_Date, int32_t aAttend) {
  TRavirQuery(std::string("update Person_Session set Attend = ") + (aAttend == 1 ? "1" : "0") +
              " where (Person_ID = :vPerson_ID) and (Session_Date = :vSession_Date) ")
      .Int("vPerson_ID", aPerson_ID)
      .Date("vSession_Date", aSession_Date)
      .Exec();
}

}  // namespace

// The lock check and the question both come before the first write, so a refusal leaves every
// table as it was. After that the Person row is posted before anything else, because the household
// and the dues fee are settled from what it then holds.
void TRegistrationRoutines::UpdatePersonRegistration(int32_t aPerson_ID, const std::string& aClub_Name,
                                                     const std::string& aReg_Status, TDateTime aDate) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  if (PersonIsLocked(aPerson_ID)) {
    ShowInformationMessage(GetPersonMailingName(aPerson_ID) +
                           " is currently checked out, so you cannot change the Status at this time.");
    return;
  }
  const std::string current = GetPersonStatus(aPerson_ID);
  if (current == "Graduated" || current == "Archived") {
    if (!AskYesNo(GetPersonMailingName(aPerson_ID) + " is currently listed as \"" + current + "\"." + LineBreak +
                      "Are you sure you want to change the Registration to \"current and Status to \"Active\"?",
                  TMsgDlgType::Warning))
      return;
  }
  const bool registers = aReg_Status == "Yes";
  ksdb::TKSDBTable& option = OptionRow();
  ksdb::TKSDBTable& persons = RefreshedShared(DM1()->tblPerson);
  // An unknown member ends here, before any session row, book or fee is changed.
  if (!persons.Locate("Person_ID", Variant(aPerson_ID), {})) return;
  if (persons.State() == dsBrowse) persons.Edit();
  persons.FieldByName("Status")->SetAsString(registers ? "Active" : "Inactive");
  persons.FieldByName("Registration_Current")->SetAsString(registers ? "Yes" : "No");
  if (registers) {
    persons.FieldByName("Registration_Date")->SetAsDateTime(aDate);
  } else {
    persons.FieldByName("Registration_Date")->Clear();
  }
  // Only permissions whose option is on are written, in both directions. With just
  // SetPhotoPermissionOnRegister on, registering sets Photo_Permission to "Yes", unregistering
  // sets it to "No", and the other four keep their values.
  for (const TPermission& p : kPermissions)
    if (OptionOn(option, p.Option)) persons.FieldByName(p.Column)->SetAsString(registers ? "Yes" : "No");
  if (OptionOn(option, "SetOtherPermissionOnRegister"))
    persons.FieldByName("Other_Permission_Type")->SetAsString(option.FieldByName("OtherPermissionTypeOnRegister")->AsString());
  StampCreatedAndModified(&persons);
  persons.Post();
  // Read while the shared table still stands on the member's row; the calls below may move it.
  const int32_t household = persons.FieldByName("Household_ID")->AsInteger();

  const std::string status = registers ? "Active" : "Inactive";
  // The club year goes in as a parameter like every other value.
  TRavirQuery(
      "Update Person_Session set Person_Status = :vStatus, Modified = :vModified, Modified_By = :vModified_By "
      "where Person_ID = :vPerson_ID and Club_Year = :vClub_Year")
      .Str("vStatus", status)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPerson_ID)
      .Str("vClub_Year", CurrentClubYear())
      .Exec();
  // Unlike the session rows, which change for the current club year only, the member's books of
  // every year take the new status.
  TRavirQuery(
      "Update Book set Person_Status = :vStatus, Modified = :vModified, Modified_By = :vModified_By "
      "where Person_ID = :vPerson_ID ")
      .Str("vStatus", status)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPerson_ID)
      .Exec();
  SetHouseholdStatus(household);
  // Must come after the Post: KeepDuesFee reads Registration_Current back from the Person table
  // and goes by that.
  KeepDuesFee(aPerson_ID, aClub_Name, !registers);
  RefreshList(main.GetMemberType(aPerson_ID) == "Clubber" ? kClubbersList : kLeadersList);
  RefreshList(kCheckInList);
}

// The posted Registration_Current chooses the branch: a current member may get a fee, while one
// who is not current may lose it, and then only if aInactive says this was an unregistration. A
// member with neither case to answer is left alone.
void TRegistrationRoutines::KeepDuesFee(int32_t aPerson_ID, const std::string& aClub_Name, bool aInactive) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  TRavirQuery member("select Registration_Current, Member_Type, Household_ID from Person where Person_ID = :vPerson_ID");
  member.Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& m = member.Open();
  if (m.Eof()) return;
  const bool current = m.FieldByName("Registration_Current")->AsString() == "Yes";
  const bool clubber = m.FieldByName("Member_Type")->AsString() == "Clubber";
  const int32_t household = m.FieldByName("Household_ID")->AsInteger();
  m.Close();
  TRavirQuery dues(
      "select Fee_ID, Created, Created_By, AdjustInventory from Fee "
      "where Person_ID = :vPerson_ID and For_Dues = True and Club_Year = :vClub_Year");
  dues.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& d = dues.Open();
  // One dues fee in the current club year is enough to count, so registering a member twice does
  // not charge twice.
  const bool hasFee = !d.Eof();
  if (current) {
    d.Close();
    if (!OptionOn(OptionRow(), "DuesAreCollected") || !clubber || hasFee) return;
    // Dues of zero or less make no fee, so a club without annual dues leaves no empty charge in
    // the ledger.
    if (TDuesEngine::GetAnnualDuesAmt(aClub_Name, CurrentClubYear()) <= Currency()) return;
    main.CreateFeeForAnnualDues(household, aPerson_ID, aClub_Name, "Default");
    RefreshList(kCheckInList);
    RefreshList(kFeesList);
    return;
  }
  if (!aInactive || !hasFee) return;
  // These fields belong to the open query, so their values are taken before d.Close().
  TField* created = d.FieldByName("Created");
  TField* createdBy = d.FieldByName("Created_By");
  // The same calendar day: a short date text without the year would take
  // a fee of a year ago for today's.
  const bool today = !created->IsNull() && std::floor(created->AsDateTime()) == std::floor(UiNow());
  // A fee without a recorded creator never counts as the user's own.
  const bool mine = !createdBy->IsNull() && createdBy->AsInteger() == CurrentUserID();
  const int32_t fee = d.FieldByName("Fee_ID")->AsInteger();
  const bool adjust = !d.FieldByName("AdjustInventory")->IsNull() && d.FieldByName("AdjustInventory")->AsBoolean();
  d.Close();
  // Both must hold. A fee stamped 45000.9 is kept at 45001.1, though less than five hours have
  // passed, because the whole days 45000 and 45001 differ.
  if (!today || !mine) return;
  ksdb::TKSDBTable& fees = RefreshedShared(DM1()->tblFee);
  // DeleteFee is handed the table rather than an ID, so the table has to stand on this fee first.
  if (!fees.Locate("Fee_ID", Variant(fee), {})) return;
  main.DeleteFee(&fees, adjust);
  RefreshList(kCheckInList);
  RefreshList(kFeesList);
}

bool TRegistrationRoutines::RecountVisitedRow(int32_t aPerson_ID, TDateTime aSession_Date) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  bool found = false;
  if (ksdb::TKSDBTable* row = SessionRowOf(aPerson_ID, aSession_Date)) {
    main.CalculateCategoryPoints(row);
    // The calculation may leave the row in edit; it is posted only then.
    if (row->State() == dsEdit) row->Post();
    found = true;
  }
  // Runs without a session row too, so the last attended date is brought up to date either way.
  main.UpdateMemberLastAttendDate(aPerson_ID);
  return found;
}

bool TRegistrationRoutines::SetAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date) {
  SetVisitAttend(aPerson_ID, aSession_Date, 1);
  return RecountVisitedRow(aPerson_ID, aSession_Date);
}

bool TRegistrationRoutines::ClearAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date) {
  TRavirQuery row(
      "select * from Person_Session where (Person_ID = :vPerson_ID) and (Session_Date = :vSession_Date) ");
  row.Int("vPerson_ID", aPerson_ID).Date("vSession_Date", aSession_Date);
  ksdb::TKSDBQuery& r = row.Open();
  bool other = false;
  if (!r.Eof()) {
    // Everything besides Attend that makes a row worth keeping. Null and 0 both count as unmarked,
    // and a single other value, such as Bonus = 1, keeps the attendance.
    for (const char* name : {"Sections", "SS_Attend", "Uniform", "Bible", "Handbook", "Visitors", "Bonus",
                             "Custom_Chkbox1", "Custom_Chkbox2", "Other_Points", "Game_Points"}) {
      TField* f = r.FieldByName(name);
      if (!f->IsNull() && f->AsInteger() != 0) other = true;
    }
  }
  r.Close();
  if (other) {
    ShowInformationMessage("The attendance checkbox for " + GetPersonMailingName(aPerson_ID) + " on " +
                           DateToStr(aSession_Date) +
                           " was not cleared because there are other items or sections marked for that date. If "
                           "you want the attendance cleared for this date (or you want the other data moved to a "
                           "different date) you will need to manually edit the session record(s).");
  } else {
    SetVisitAttend(aPerson_ID, aSession_Date, 0);
  }
  // Recounted even when the attendance stayed. The result tells whether the row exists, not
  // whether it was cleared.
  return RecountVisitedRow(aPerson_ID, aSession_Date);
}

bool TRegistrationRoutines::CreditClubberForVisitorBrought(int32_t aBroughtBy_Person_ID, int32_t aVisitor_Person_ID,
                                                           int32_t aCount, TDateTime aSession_Date) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  // The lock that matters is the bringer's, since his row is the one to be changed.
  if (PersonIsLocked(aBroughtBy_Person_ID)) {
    const std::string bringer = GetPersonPreferredName(aBroughtBy_Person_ID);
    ShowInformationMessage(GetPersonPreferredName(aVisitor_Person_ID) + "'s visit as a guest of " + bringer +
                           " has been recorded. However, " + bringer +
                           "'s club session record is locked and therefore the system is unable to award points on "
                           "the Check-in screen for bringing a visitor. You may want to share this info with the "
                           "user who has editing privileges for " +
                           bringer + "'s record.");
    return false;
  }
  ksdb::TKSDBTable* row = SessionRowOf(aBroughtBy_Person_ID, aSession_Date);
  if (row == nullptr) return false;
  TField* brought = row->FieldByName("Visitors_Num");
  // Taking back more guests than were credited leaves none, never a
  // negative count that would take points away.
  const int32_t guests = std::max(0, (brought->IsNull() ? 0 : brought->AsInteger()) + aCount);
  // With 1 guest credited and aCount -2 the count becomes 0 and Visitors 0; with a null count and
  // aCount 2 they become 2 and 1.
  row->Edit();
  brought->SetAsInteger(guests);
  row->FieldByName("Visitors")->SetAsInteger(guests >= 1 ? 1 : 0);
  // The guest count is saved before the points are worked out, and the calculation may put the row
  // in edit again, hence the second Post below.
  row->Post();
  main.CalculateCategoryPoints(row);
  if (row->State() == dsEdit) row->Post();
  main.UpdateMemberLastAttendDate(aBroughtBy_Person_ID);
  RefreshList(kCheckInList);
  return true;
}

}  // namespace ks
