/*
 * Reads and updates members and households, partly through the shared tables and partly through
 * SQL of its own. Lookups by Locate move the cursor of a shared table, so a caller must not count
 * on its position afterwards. A status change starts at the member's Person row, is copied to the
 * session and book rows, and ends in a household status worked out anew from the stored rows of
 * its members. Filing names are likewise rebuilt from those rows, so a member's change has to be
 * stored before the household routines run. The audit stamps apply only to a dataset in insert or
 * edit state, which puts them between Edit or Insert and Post.
 */
#include "app/foundation/shared_routines_members.h"

#include <algorithm>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The width of Household.Filing_Name.
constexpr size_t kHouseholdFilingNameSize = 50;

// A missing member and an empty column both give an empty text, so callers cannot tell the two
// apart. The shared table stays on the row found.
std::string PersonText(int32_t aPersonID, const char* aField) {
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  if (!person.Locate("Person_ID", Variant(aPersonID), {})) return std::string();
  return person.FieldByName(aField)->AsString();
}

// One SQL update of the member's Person row.
void UpdatePersonColumn(int32_t aPersonID, const std::string& aColumn, const std::string& aValue) {
  // A column name cannot be a query parameter, so it is joined into the text and must be a fixed
  // name from the code; the value is bound. Modified and Modified_By are not touched.
  TRavirQuery("update Person set " + aColumn + " = :vValue where Person_ID = :vPerson_ID")
      .Str("vValue", aValue)
      .Int("vPerson_ID", aPersonID)
      .Exec();
}

// A copy of the needed columns, so that the names and statuses can be sorted and counted after the
// table is closed. BirthDate has a meaning only while HasBirthDate is true.
struct THouseholdMember {
  std::string PreferredName, LastName, Status;
  bool HasBirthDate = false;
  TDateTime BirthDate = 0;
};

// The household's members, in the order of their records, read through a
// table of its own over the index by household (bulk callers run this for
// every household; a query would make a temporary result each time).
std::vector<THouseholdMember> HouseholdMembers(int32_t aHouseholdID) {
  ksdb::TKSDBTable person(nullptr);
  person.SetDatabaseName(RavirDatabaseName);
  person.SetTableName("Person");
  // The range below applies to the active index, so this index must be chosen before SetRange;
  // equal start and end values then limit the loop to the one household. With a separate table
  // object, the cursor of the shared tblPerson does not move.
  person.SetIndexName("Household_ID_ndx");
  person.Open();
  person.SetRange({Variant(aHouseholdID)}, {Variant(aHouseholdID)});
  std::vector<THouseholdMember> members;
  for (person.First(); !person.Eof(); person.Next()) {
    THouseholdMember m;
    m.PreferredName = Trim(person.FieldByName("Preferred_Name")->AsString());
    m.LastName = Trim(person.FieldByName("Last_Name")->AsString());
    m.Status = person.FieldByName("Status")->AsString();
    TField* birth = person.FieldByName("Birth_Date");
    // A stored date of 0 counts as no birth date, the same as null.
    m.HasBirthDate = !birth->IsNull() && birth->AsDateTime() != 0;
    if (m.HasBirthDate) m.BirthDate = birth->AsDateTime();
    members.push_back(std::move(m));
  }
  return members;
}

// Takes the list by value, because it sorts it and the caller's order must stay as it is.
std::string PreferredNames(std::vector<THouseholdMember> aMembers) {
  // Those without a birth date first, then the oldest.
  std::stable_sort(aMembers.begin(), aMembers.end(), [](const THouseholdMember& a, const THouseholdMember& b) {
    // Two members without a date both hold 0 and compare equal, so the stable sort keeps them in
    // record order. Ann without a date, Bob born 1980 and Cy born 1975 give "Ann, Cy, Bob".
    if (a.HasBirthDate != b.HasBirthDate) return !a.HasBirthDate;
    return a.BirthDate < b.BirthDate;
  });
  std::string out;
  for (const THouseholdMember& m : aMembers) out += (out.empty() ? "" : ", ") + m.PreferredName;
  return out;
}

}  // namespace

void StampCreatedAndModified(TDataSet* aDataSet) {
  if (aDataSet->State() != dsInsert && aDataSet->State() != dsEdit) return;
  TField* created = aDataSet->FieldByName("Created");
  // Created and Created_By are set together, and only while Created is empty, so a later edit
  // keeps the first author. An old row that never had a Created gets one at its next edit.
  if (created->IsNull() || created->AsDateTime() == 0) {
    created->SetAsDateTime(UiNow());
    aDataSet->FieldByName("Created_By")->SetAsInteger(CurrentUserID());
  }
  StampModified(aDataSet);
}

void StampModified(TDataSet* aDataSet) {
  if (aDataSet->State() != dsInsert && aDataSet->State() != dsEdit) return;
  aDataSet->FieldByName("Modified")->SetAsDateTime(UiNow());
  aDataSet->FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
}

bool PersonIsLocked(int32_t aPersonID) {
  if (aPersonID == 0) return false;
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  if (!person.Locate("Person_ID", Variant(aPersonID), {})) {
    WriteErrorLog("PersonIsLocked: could not locate Person_ID: " + IntToStr(aPersonID));
    return false;
  }
  // The same flag is read in opposite ways in the two kinds of copy, so for one flag value a
  // member can be changed in one kind and is locked in the other.
  const bool checkedOut = person.FieldByName("IsCheckedOut")->AsBoolean();
  return IsPrimaryDatabase() ? checkedOut : !checkedOut;
}

std::string GetPersonMailingName(int32_t aPersonID) { return PersonText(aPersonID, "Mailing_Name"); }
std::string GetPersonFilingName(int32_t aPersonID) { return PersonText(aPersonID, "Filing_Name"); }
std::string GetPersonFirstName(int32_t aPersonID) { return PersonText(aPersonID, "First_Name"); }
std::string GetPersonLastName(int32_t aPersonID) { return PersonText(aPersonID, "Last_Name"); }
std::string GetPersonPreferredName(int32_t aPersonID) { return PersonText(aPersonID, "Preferred_Name"); }
std::string GetPersonStatus(int32_t aPersonID) { return PersonText(aPersonID, "Status"); }
std::string GetPersonMemberType(int32_t aPersonID) { return PersonText(aPersonID, "Member_Type"); }
std::string GetPersonTranslation(int32_t aPersonID) { return PersonText(aPersonID, "Translation"); }

std::string GetPersonPreferredFullName(int32_t aPersonID) {
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  if (!person.Locate("Person_ID", Variant(aPersonID), {})) return std::string();
  return person.FieldByName("Preferred_Name")->AsString() + " " + person.FieldByName("Last_Name")->AsString();
}

int32_t GetBookPercentComplete(int32_t aPersonID, int32_t aBookID) {
  ksdb::TKSDBTable& book = OpenShared(DM1()->tblBook);
  // The values must stand in the order of the field names in the key. A missing book row gives 0,
  // just like a book not yet begun.
  if (!book.Locate("Person_ID;Book_ID", VarArrayOf({aPersonID, aBookID}), {})) return 0;
  return book.FieldByName("Percent_Complete")->AsInteger();
}

int32_t GetHouseholdIDOfPerson(int32_t aPersonID) {
  TRavirQuery q("select Household_ID from Person where Person_ID = :vPerson_ID");
  q.Int("vPerson_ID", aPersonID);
  // SetPersonStatus passes the result straight on to SetHouseholdStatus, so a -1 ends up there as
  // a household key to be located.
  if (q.RowCount() != 1) return -1;
  return q.Scalar().AsInteger();
}

std::string GetHouseholdFilingName(int32_t aHouseholdID) {
  ksdb::TKSDBTable& household = OpenShared(DM1()->tblHousehold);
  if (!household.Locate("Household_ID", Variant(aHouseholdID), {})) return std::string();
  return household.FieldByName("Filing_Name")->AsString();
}

std::string GetHouseholdMailingName(int32_t aHouseholdID) {
  ksdb::TKSDBTable& household = OpenShared(DM1()->tblHousehold);
  if (!household.Locate("Household_ID", Variant(aHouseholdID), {})) return std::string();
  return household.FieldByName("Mailing_Name")->AsString();
}

std::string GetCityOfPostalCode(const std::string& aPostalCode) {
  ksdb::TKSDBTable& csz = OpenShared(DM1()->tblDefault_CSZ);
  if (!csz.Locate("Postal_Code", Variant(aPostalCode), {})) return std::string();
  return csz.FieldByName("City")->AsString();
}

std::string GetUserScreenName(int32_t aUserID) {
  ksdb::TKSDBTable& user = OpenShared(DM1()->tblDB_User);
  if (!user.Locate("User_ID", Variant(aUserID), {})) return std::string();
  return user.FieldByName("Screen_Name")->AsString();
}

int32_t GetActiveAdministratorCount() {
  TRavirQuery q(
      "select count(*) from DB_User where Deleted = 'No' and User_ID > 99 and Active_Ind = 'Yes' and "
      "Account_Type = 'Administrator'");
  // A result without a value counts as 0, as a clear Variant is not converted.
  const Variant n = q.Scalar();
  return n.IsClear() ? 0 : n.AsInteger();
}

int32_t GetPaymentSessionID(int32_t aPaymentID) {
  ksdb::TKSDBTable& payment = RefreshedShared(DM1()->tblPayment);
  if (!payment.Locate("Payment_ID", Variant(aPaymentID), {})) return 0;
  return payment.FieldByName("Session_ID")->AsInteger();
}

std::string GetSecondaryDbName(int32_t aCheckoutKey) {
  TRavirQuery q("select SecondaryDb_Name from Club_Checkout where Checkout_Key = :vCheckout_Key");
  q.Int("vCheckout_Key", aCheckoutKey);
  return VarToStr(q.Scalar());
}

bool SetPersonFlag(int32_t aPersonID, const std::string& aFlag) {
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  try {
    if (!person.Locate("Person_ID", Variant(aPersonID), {})) {
      ShowWarningMessage("SetPersonFlag: Could not locate a Person record for " + GetPersonMailingName(aPersonID) +
                         " and therefore cannot complete the Flag assignment.");
      return false;
    }
    person.Edit();
    person.FieldByName("Flag")->SetAsString(aFlag);
    person.FieldByName("Modified")->SetAsDateTime(UiNow());
    person.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
    person.Post();
    return true;
  } catch (const std::exception& e) {
    // The table is shared, so a failed Post must not leave it in edit state for the next user. The
    // state is tested because the exception may also come from Locate or Edit, before there is
    // anything to cancel.
    if (person.State() == dsEdit) person.Cancel();
    WriteErrorLog(std::string("SetPersonFlag: ") + e.what());
    return false;
  }
}

// The Person row must be updated first, since SetHouseholdStatus reads the members' statuses back
// from that table and would otherwise work with the old one. An exception goes to the caller and
// leaves the later steps undone.
void SetPersonStatus(int32_t aPersonID, const std::string& aStatus) {
  const bool clearsGrade = aStatus == "Graduated" || aStatus == "Archived";
  TRavirQuery("update Person set Status = :vStatus, Modified = :vModified, Modified_By = :vModified_By" +
              std::string(clearsGrade ? ", Grade = NULL" : "") + " where Person_ID = :vPerson_ID")
      .Str("vStatus", aStatus)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPersonID)
      .Exec();
  SetPersonSessionAndBookStatus(aPersonID, aStatus);
  SetHouseholdStatus(GetHouseholdIDOfPerson(aPersonID));
  if (aStatus == "Active" && GetPersonMemberType(aPersonID) == "Leader") {
    // Without a main window there is no service to call, and the step is skipped.
    if (IMainWindowServices* main = MainWindowServices()) main->UpdateLeaderServiceRecord(aPersonID);
  }
}

void SetPersonSessionAndBookStatus(int32_t aPersonID, const std::string& aStatus) {
  // Both tables carry their own copy of the member's status in Person_Status. All rows of the
  // member are overwritten, whatever session or book they belong to.
  for (const char* table : {"Person_Session", "Book"}) {
    TRavirQuery(std::string("update ") + table +
                " set Person_Status = :vStatus, Modified = :vModified, Modified_By = :vModified_By "
                "where Person_ID = :vPerson_ID")
        .Str("vStatus", aStatus)
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vPerson_ID", aPersonID)
        .Exec();
  }
}

void SetPersonTrainingCompleted(int32_t aPersonID, bool aCompleted) {
  UpdatePersonColumn(aPersonID, "Training_Completed", aCompleted ? "Yes" : "No");
}

void SetPersonApproved(int32_t aPersonID, bool aApproved) {
  UpdatePersonColumn(aPersonID, "Approved", aApproved ? "Yes" : "No");
}

bool SetPersonHasUniformValue(int32_t aPersonID, const std::string& aValue) {
  try {
    UpdatePersonColumn(aPersonID, "Has_Uniform", aValue);
    // True means that the update ran without an exception; whether a row matched the member is not
    // checked.
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("SetPersonHasUniformValue: ") + e.what());
    return false;
  }
}

bool SetPersonUniformValues(int32_t aPersonID, const std::string& aHasUniform, const std::string& aDescription) {
  try {
    // One statement sets both columns, so the description cannot be stored without its matching
    // Has_Uniform value.
    TRavirQuery(
        "update Person set Has_Uniform = :vHas_Uniform, Uniform_Description = :vUniform_Description "
        "where Person_ID = :vPerson_ID")
        .Str("vHas_Uniform", aHasUniform)
        .Str("vUniform_Description", aDescription)
        .Int("vPerson_ID", aPersonID)
        .Exec();
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("SetPersonUniformValues: ") + e.what());
    return false;
  }
}

void SetPersonLIT(int32_t aPersonID, const std::string& aLIT) { UpdatePersonColumn(aPersonID, "LIT", aLIT); }

std::string GetHouseholdPreferredNames(int32_t aHouseholdID) { return PreferredNames(HouseholdMembers(aHouseholdID)); }

std::string BuildHouseholdFilingName(int32_t aHouseholdID) {
  const std::vector<THouseholdMember> members = HouseholdMembers(aHouseholdID);
  // Gives an empty name instead of a bare " - ".
  if (members.empty()) return std::string();
  std::vector<std::string> lastNames;
  for (const THouseholdMember& m : members) lastNames.push_back(m.LastName);
  // std::unique drops only neighbouring duplicates, so the names must be sorted first. Ann Smith
  // born 1980, Bob Jones born 1978 and Cy Smith born 2010 give "Jones/Smith - Bob, Ann, Cy".
  std::sort(lastNames.begin(), lastNames.end());
  lastNames.erase(std::unique(lastNames.begin(), lastNames.end()), lastNames.end());
  std::string joined;
  for (const std::string& name : lastNames) joined += (joined.empty() ? "" : "/") + name;
  return joined + " - " + PreferredNames(members);
}

void UpdateHouseholdFilingName(int32_t aHouseholdID) {
  std::string name = BuildHouseholdFilingName(aHouseholdID);
  if (name.size() > kHouseholdFilingNameSize) {
    // Logged before the cut, so that the log line holds the full name; a name of 57 characters is
    // then stored as its first 50.
    WriteErrorLog("UnitQueryUtils.UpdateHouseholdFilingName: the filing name of Household_ID " +
                  IntToStr(aHouseholdID) + " is longer than " + IntToStr(kHouseholdFilingNameSize) +
                  " characters and was stored cut: " + name);
    name.resize(kHouseholdFilingNameSize);
  }
  TRavirQuery("update Household set Filing_Name = :vFiling_Name where Household_ID = :vHousehold_ID")
      .Str("vFiling_Name", name)
      .Int("vHousehold_ID", aHouseholdID)
      .Exec();
}

bool IsFilingNameOfHousehold(int32_t aHouseholdID, const std::string& aFilingName) {
  TRavirQuery q("select Household_ID from Household where Filing_Name = :vFiling_Name");
  q.Str("vFiling_Name", aFilingName);
  // Several households with the same filing name also give false, as the name then does not single
  // out one of them.
  if (q.RowCount() != 1) return false;
  return q.Scalar().AsInteger() == aHouseholdID;
}

void SetHouseholdStatus(int32_t aHouseholdID) {
  int active = 0, archived = 0, inactive = 0, visitor = 0, prospect = 0, graduated = 0;
  for (const THouseholdMember& m : HouseholdMembers(aHouseholdID)) {
    active += m.Status == "Active";
    archived += m.Status == "Archived";
    inactive += m.Status == "Inactive";
    visitor += m.Status == "Visitor";
    prospect += m.Status == "Prospect";
    graduated += m.Status == "Graduated";
  }
  // Stands for a household without members, and for one where none of the rules below applies,
  // such as one graduated and one inactive member.
  std::string status = "Inactive";
  if (active > 0) {
    status = "Active";
  } else {
    // Later tests overwrite earlier ones, so their order is the ranking: visitor over prospect
    // over graduated. One graduated member and one prospect first give "Graduated", then
    // "Prospect". "Archived" needs at least one archived member and none of the other five
    // statuses.
    if (graduated > 0 && inactive == 0) status = "Graduated";
    if (prospect > 0) status = "Prospect";
    if (visitor > 0) status = "Visitor";
    if (archived > 0 && inactive == 0 && prospect == 0 && visitor == 0 && graduated == 0) status = "Archived";
  }
  ksdb::TKSDBTable& household = OpenShared(DM1()->tblHousehold);
  if (!household.Locate("Household_ID", Variant(aHouseholdID), {})) {
    const std::string text =
        "UnitQueryUtils.SetHouseholdStatus could not locate Household_ID of " + IntToStr(aHouseholdID);
    ShowErrorMessage(text);
    WriteErrorLog(text);
    return;
  }
  household.Edit();
  household.FieldByName("Status")->SetAsString(status);
  // Has to come after Edit, as the stamp does nothing in browse state, and before Post. The row is
  // stamped and posted even when the status has not changed.
  StampCreatedAndModified(&household);
  household.Post();
}

std::string FormatFilingName(const std::string& aFirstName, const std::string& aLastName, const std::string& aSuffix) {
  // The outer Trim removes the blank left by an empty suffix: "Ann", "Smith" and "" give "Smith,
  // Ann".
  return Trim(Trim(aLastName) + ", " + Trim(aFirstName) + " " + Trim(aSuffix));
}

}  // namespace ks
