// The check-in's member step: each member of the group in the Secondary is
// added to the Primary (a member made in the copy, with his household and
// its phones) or brought up to date there (his row, the rows that hang on
// him, his household and its phones), one member per transaction.
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_members.h"
#include "app/maintenance/checkin_rules.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

void LetMemberStepMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

bool EditingRow(TDataSet& aDataSet) { return aDataSet.State() == dsEdit || aDataSet.State() == dsInsert; }

// The row's value as the household comparison logs it.
std::string QuotedOrNull(const TField& aField) {
  return aField.IsNull() ? std::string("<null>") : "\"" + aField.AsString() + "\"";
}

bool IsAuditColumn(const std::string& aName) {
  for (const char* audit : {"Created", "Created_By", "Modified", "Modified_By"}) {
    if (SameText(aName, audit)) return true;
  }
  return false;
}

// A blank Primary value of these columns is filled from the Secondary.
bool IsFillableHouseholdColumn(const std::string& aName) {
  for (const char* column : {"Address_Line1", "City", "State", "Postal_Code", "Church_Name", "Non_Parent_Pickup"}) {
    if (SameText(aName, column)) return true;
  }
  return false;
}

int32_t IntOf(TDataSet& aDataSet, const std::string& aField) {
  TField* f = aDataSet.FindField(aField);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

std::vector<std::string> SplitFields(const std::string& aFields) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= aFields.size()) {
    const size_t end = aFields.find(';', start);
    const std::string name = Trim(aFields.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!name.empty()) names.push_back(name);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

// The new row's own ID after its post: the value its first column took,
// or the table's last automatic value.
int32_t PostedID(ksdb::TKSDBTable& aTable) {
  const int32_t id = IntOf(aTable, aTable.Fields()[0]->FieldName());
  return id > 0 ? id : aTable.LastAutoIncValue();
}

}  // namespace

TCheckinCursors& TFormDataMergeDlg::CheckinCursors() {
  if (FCheckinCursors == nullptr) FCheckinCursors = std::make_shared<TCheckinCursors>();
  return *FCheckinCursors;
}

int32_t TFormDataMergeDlg::GetSecondaryHouseholdIDOfPerson(int32_t aPersonID) {
  ksdb::TKSDBQuery& q = CheckinCursors().Secondary("select Household_ID from Person where Person_ID = :vPerson_ID");
  q.ParamByName("vPerson_ID")->SetAsInteger(aPersonID);
  q.Open();
  int rows = 0;
  int32_t id = -1;
  for (; !q.Eof(); q.Next()) {
    if (++rows == 1) id = q.Fields()[0]->IsNull() ? 0 : q.Fields()[0]->AsInteger();
  }
  q.Close();
  return rows == 1 ? id : -1;
}

int32_t TFormDataMergeDlg::GetHouseholdIDByAddress(const std::string& aAddress, const std::string& aPostalCode) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Household_ID from Household where Address_Line1 = :vAddress and Postal_Code = :vPostal_Code");
  q.ParamByName("vAddress")->SetAsString(aAddress);
  q.ParamByName("vPostal_Code")->SetAsString(aPostalCode);
  q.Open();
  int rows = 0;
  int32_t id = -1;
  for (; !q.Eof(); q.Next()) {
    if (++rows == 1) id = q.Fields()[0]->AsInteger();
  }
  return rows == 1 ? id : -1;
}

// ---- the member step

void TFormDataMergeDlg::SyncCheckedOutMembers() {
  TCheckinCursors& cursors = CheckinCursors();
  for (const char* table : {"Person", "Household", "Communication"}) cursors.Primary(table);
  cxProgressBar1->SetPosition(0);
  cxLabelMessage->SetColor(clYellow);
  TFont font = cxLabelMessage->Font();
  font.Color = clBlack;
  cxLabelMessage->SetFont(font);
  // From here on the group's members can be edited in the Primary; their
  // key stays until the run has completed.
  ExecWithKey(RavirDatabaseName, "update Person set IsCheckedOut = False where Checkout_Key = :vCheckout_Key",
              FCheckoutKey);
  cursors.Primary("Person").Refresh();
  if (!FCheckinMembers.Active()) FCheckinMembers.Open();
  cxProgressBar1->SetMax(FCheckinMemberCount);
  AddLogLine("Now importing and synchronizing members from the Secondary database...");
  AddLogLine(" ");
  FImportedCommunications.clear();

  for (FCheckinMembers.First(); !FCheckinMembers.Eof(); FCheckinMembers.Next()) {
    const int32_t id = FCheckinMembers.FieldByName("Person_ID")->AsInteger();
    const std::string filing = FCheckinMembers.FieldByName("Filing_Name")->AsString();
    SetMessage("Now importing and synchronizing all records for: " + filing);
    AddLogLine(" - " + filing);
    const TCheckinIdMaps::TMark mark = FIdMaps.Mark();
    const size_t communications = FImportedCommunications.size();
    {
      TDatabaseTransaction transaction(DM0()->KSDBDatabase1);
      try {
        ksdb::TKSDBTable& person = cursors.Primary("Person");
        if (id > FPersonMark || !person.Locate("Person_ID", Variant(id), {})) {
          ImportNewMember(id);
        } else if (person.FieldByName("LockChanged")->AsBoolean()) {
          AddLogLine("!!! This member record was unlocked while it was checked out, therefore it will not be updated. !!!");
        } else if (IntOf(person, "Checkout_Key") != FCheckoutKey) {
          // The lock rule: only a member the Primary holds out to this copy
          // is written from it.
          AddLogLine(
              "!!! This member record is not checked out to this Secondary database, therefore it will not be "
              "updated. !!!");
        } else {
          SyncPersonAndRelatedRecords(id);
        }
        transaction.Commit();
      } catch (const std::exception& e) {
        const std::string message = e.what();
        cursors.CancelPrimaryEdits();
        FIdMaps.RemoveSince(mark);
        FImportedCommunications.resize(communications);
        AddLogLine("... " + message);
        // Shown once the member's rows have gone back.
        ShowGuardedError(message);
        try {
          transaction.Rollback(message);
        } catch (const std::exception& rollback) {
          WriteErrorLog(std::string("FormDataMergeDlg.SyncCheckedOutMembers: ") + rollback.what());
        }
        cursors.CancelPrimaryEdits();
      }
    }
    cxProgressBar1->StepBy(1);
    LetMemberStepMessagesThrough();
    if (FCancelRequested) {
      if (AskYesNo("Do you want to cancel the import procedure?")) {
        cxProgressBar1->SetPosition(0);
        break;
      }
      FCancelRequested = false;
    }
  }
  SetPersonIDsOnImportedCommunications();
}

void TFormDataMergeDlg::SetPersonIDsOnImportedCommunications() {
  if (FImportedCommunications.empty()) return;
  ksdb::TKSDBTable& communication = CheckinCursors().Primary("Communication");
  for (const auto& [communicationID, secondaryPerson] : FImportedCommunications) {
    const int32_t person = GetNewPersonID(secondaryPerson);
    if (person < 1 || person == secondaryPerson) continue;
    if (!communication.Locate("Communication_ID", Variant(communicationID), {})) continue;
    if (IntOf(communication, "Person_ID") != secondaryPerson) continue;
    communication.Edit();
    communication.FieldByName("Person_ID")->SetAsInteger(person);
    communication.Post();
  }
  FImportedCommunications.clear();
}

// ---- a new member

int32_t TFormDataMergeDlg::ImportNewMember(int32_t aOldPersonID) {
  TCheckinCursors& cursors = CheckinCursors();
  ksdb::TKSDBQuery& source = cursors.Secondary("select * from Person where Person_ID = :vPerson_ID");
  source.ParamByName("vPerson_ID")->SetAsInteger(aOldPersonID);
  source.Open();
  if (source.Eof()) throw std::runtime_error("The Secondary has no Person row of Person_ID " + std::to_string(aOldPersonID));
  ksdb::TKSDBTable& person = cursors.Primary("Person");
  person.Append();
  CopyRowByPosition(source, person);
  person.Post();
  const int32_t newID = PostedID(person);
  source.Close();
  AddIdMapEntry(TCheckinIdMap::Person, aOldPersonID, newID);

  for (const std::string& table : CheckinRelatedTables()) {
    ksdb::TKSDBQuery& rows = cursors.Secondary("select * from " + table +
                                               " where Person_ID = :vPerson_ID and Modified > :vCheckedOut");
    rows.ParamByName("vPerson_ID")->SetAsInteger(aOldPersonID);
    rows.ParamByName("vCheckedOut")->SetAsDateTime(FCheckoutTimestamp);
    rows.Open();
    ksdb::TKSDBTable& target = cursors.Primary(table);
    for (; !rows.Eof(); rows.Next()) {
      try {
        target.Append();
        CopyRowByPosition(rows, target);
        target.FieldByName("Person_ID")->SetAsInteger(newID);
        target.Post();
        if (table == "Donation") AddIdMapEntry(TCheckinIdMap::Donation, IntOf(rows, "Donation_ID"), PostedID(target));
      } catch (const std::exception& e) {
        if (EditingRow(target)) target.Cancel();
        ShowGuardedError(e.what());
      }
    }
    rows.Close();
  }
  SetHousehold(aOldPersonID, newID);
  return newID;
}

void TFormDataMergeDlg::SetHousehold(int32_t aOldPersonID, int32_t aNewPersonID) {
  TCheckinCursors& cursors = CheckinCursors();
  ksdb::TKSDBTable& household = cursors.Primary("Household");
  // A failure raises to the member step, which rolls the member back (a
  // member left with the copy's household number could name another
  // household of the Primary) and shows why.
  const int32_t secondaryID = GetSecondaryHouseholdIDOfPerson(aOldPersonID);
  int32_t primaryID = -1;
  bool compare = false;
  if (secondaryID > FHouseholdMark) {
    primaryID = GetNewHouseholdID(secondaryID);
  } else if (secondaryID > 0 && household.Locate("Household_ID", Variant(secondaryID), {})) {
    primaryID = secondaryID;
    compare = true;
  } else {
    // Deleted in the Primary while the copy was out; a second member of
    // it finds the household the first one was given.
    FCloseAfterRun = true;
    primaryID = GetNewHouseholdID(secondaryID);
  }

  ksdb::TKSDBQuery& source = cursors.Secondary("select * from Household where Household_ID = :vHousehold_ID");
  source.ParamByName("vHousehold_ID")->SetAsInteger(secondaryID);
  source.Open();
  int rows = 0;
  for (; !source.Eof(); source.Next()) ++rows;
  source.First();
  const bool found = rows == 1;
  if (primaryID < 1) {
    if (!found) {
      const std::string text =
          "Error in SetHousehold procedure, no record found in the Import Data for Household_ID: " +
          std::to_string(secondaryID);
      AddLogLine(text);
      ShowGuardedError(text);
    } else {
      const std::string address = Trim(source.FieldByName("Address_Line1")->AsString());
      const std::string postal = Trim(source.FieldByName("Postal_Code")->AsString());
      if (!address.empty()) {
        primaryID = GetHouseholdIDByAddress(address, postal);
        compare = primaryID > 0;
      }
    }
  }
  if (primaryID < 1) {
    household.Append();
    if (found) {
      CopyRowByPosition(source, household);
    } else {
      // No household to copy: one of the member's name, so that he is
      // never left in a household without a name.
      ksdb::TKSDBQuery& member = cursors.Secondary("select Last_Name from Person where Person_ID = :vPerson_ID");
      member.ParamByName("vPerson_ID")->SetAsInteger(aOldPersonID);
      member.Open();
      const std::string name = (member.Eof() ? std::string() : Trim(member.Fields()[0]->AsString())) + " Family";
      member.Close();
      household.FieldByName("Filing_Name")->SetAsString(name);
      household.FieldByName("Mailing_Name")->SetAsString(name);
      household.FieldByName("Status")->SetAsString("Active");
      StampCreatedAndModified(&household);
    }
    household.Post();
    primaryID = PostedID(household);
    AddIdMapEntry(TCheckinIdMap::Household, secondaryID, primaryID);
    AddLogLine("     * A new Household was created in the Primary DB (Household_ID: " + std::to_string(primaryID) +
               ")");
    compare = false;
  }

  if (compare && found && household.Locate("Household_ID", Variant(primaryID), {})) {
    bool differs = false;
    for (int i = 1; i < source.FieldCount() && i < household.FieldCount(); ++i) {
      TField* primary = household.Fields()[i];
      const TField* secondary = source.Fields()[i];
      const std::string name = primary->FieldName();
      if (IsAuditColumn(name) || !CheckinValuesDiffer(*primary, *secondary)) continue;
      if (IsFillableHouseholdColumn(name) && (primary->IsNull() || primary->AsString().empty())) {
        household.Edit();
        CopyFieldValue(*secondary, *primary);
        household.Post();
        AddLogLine("     [" + name + "] in Primary was blank but has been updated to: ");
        AddLogLine("     [\"" + secondary->AsString() + "\"");
      }
      differs = true;
      FHouseholdDataDiffers = true;
      AddLogLine("     [" + name + "] in Primary   = " + QuotedOrNull(*primary));
      AddLogLine("     [" + name + "] in Secondary = " + QuotedOrNull(*secondary));
    }
    if (differs) AddLogLine("!!! Household data did not match. You need to reconcile the differences !!!");
  }
  source.Close();

  ksdb::TKSDBTable& person = cursors.Primary("Person");
  if (person.Locate("Person_ID", Variant(aNewPersonID), {})) {
    person.Edit();
    person.FieldByName("Household_ID")->SetAsInteger(primaryID);
    person.Post();
  } else {
    const std::string text = "SetHousehold was unable to locate tblPerson.Person_ID of: " + std::to_string(aNewPersonID);
    AddLogLine(text);
    ShowGuardedError(text);
  }
  AddHouseholdCommunicationRecords(secondaryID, primaryID, aNewPersonID, aOldPersonID);
}

void TFormDataMergeDlg::AddHouseholdCommunicationRecords(int32_t aSecondaryHouseholdID, int32_t aPrimaryHouseholdID,
                                                         int32_t, int32_t) {
  TCheckinCursors& cursors = CheckinCursors();
  ksdb::TKSDBQuery& rows = cursors.Secondary("select * from Communication where Household_ID = :vHousehold_ID");
  rows.ParamByName("vHousehold_ID")->SetAsInteger(aSecondaryHouseholdID);
  rows.Open();
  ksdb::TKSDBTable& communication = cursors.Primary("Communication");
  for (; !rows.Eof(); rows.Next()) {
    const std::string display = rows.FieldByName("Display_As")->AsString();
    const std::string contact = rows.FieldByName("Contact_Person")->AsString();
    const int32_t secondaryPerson = IntOf(rows, "Person_ID");
    const bool found =
        contact.empty()
            ? communication.Locate("Household_ID;Display_As", VarArrayOf({aPrimaryHouseholdID, display}), {})
            : communication.Locate("Household_ID;Display_As;Contact_Person",
                                   VarArrayOf({aPrimaryHouseholdID, display, contact}), {});
    const int32_t person = secondaryPerson > 0 ? GetNewPersonID(secondaryPerson) : -1;
    if (found) {
      if (person >= 1) {
        communication.Edit();
        communication.FieldByName("Person_ID")->SetAsInteger(person);
        communication.Post();
      }
      continue;
    }
    communication.Append();
    CopyRowByPosition(rows, communication);
    communication.FieldByName("Household_ID")
        ->SetAsInteger(aPrimaryHouseholdID > 0 ? aPrimaryHouseholdID : aSecondaryHouseholdID);
    if (person >= 1) communication.FieldByName("Person_ID")->SetAsInteger(person);
    communication.Post();
    if (secondaryPerson > 0 && person < 1) FImportedCommunications.emplace_back(PostedID(communication), secondaryPerson);
    AddLogLine("     * " + rows.FieldByName("Type")->AsString() + ": " + display + " was added to the Primary DB");
  }
  rows.Close();
}

// ---- an existing member

void TFormDataMergeDlg::SyncPersonAndRelatedRecords(int32_t aPersonID) {
  TCheckinCursors& cursors = CheckinCursors();
  const bool details = ShowDetailsInLog();
  AddIdMapEntry(TCheckinIdMap::Person, aPersonID, aPersonID);

  ksdb::TKSDBQuery& source = cursors.Secondary("select * from Person where Person_ID = :vPerson_ID");
  source.ParamByName("vPerson_ID")->SetAsInteger(aPersonID);
  source.Open();
  ksdb::TKSDBTable& person = cursors.Primary("Person");
  if (source.Eof() || !person.Locate("Person_ID", Variant(aPersonID), {})) {
    source.Close();
    throw std::runtime_error("The member " + std::to_string(aPersonID) + " was not found.");
  }
  const int32_t secondaryHousehold = IntOf(source, "Household_ID");
  if (SecondaryIsNewer(source, person)) {
    person.Edit();
    CopyDifferingColumns(source, person, {"IsCheckedOut"}, [&](const TField& aPrimary, const TField& aSecondary) {
      if (details && !IsUnloggedColumn(aPrimary.FieldName()))
        AddLogLine("     Person " + ChangedFromText(aPrimary.FieldName(), CheckinValueText(aPrimary),
                                                     CheckinValueText(aSecondary)));
    });
    person.Post();
  }
  source.Close();

  // Day precision: a row changed in the copy on the check-out day itself
  // is looked at, and newer wins decides.
  const TDateTime since = std::floor(FCheckoutTimestamp);
  const std::string mailingName = GetPersonMailingName(aPersonID);
  for (const std::string& table : CheckinRelatedTables()) {
    ksdb::TKSDBQuery& rows = cursors.Secondary("select * from " + table +
                                               " where Person_ID = :vPerson_ID and Modified > :vSince");
    rows.ParamByName("vPerson_ID")->SetAsInteger(aPersonID);
    rows.ParamByName("vSince")->SetAsDateTime(since);
    rows.Open();
    ksdb::TKSDBTable& target = cursors.Primary(table);
    std::vector<std::string> keys = SplitFields(cursors.PrimaryKeyFields(table));
    bool hasPerson = false;
    for (const std::string& k : keys) hasPerson = hasPerson || SameText(k, "Person_ID");
    if (!hasPerson) keys.push_back("Person_ID");
    std::string keyFields;
    for (const std::string& k : keys) keyFields += (keyFields.empty() ? "" : ";") + k;
    for (; !rows.Eof(); rows.Next()) {
      std::string column;
      try {
        std::vector<Variant> values;
        for (const std::string& k : keys) {
          column = k;
          values.push_back(SameText(k, "Person_ID") ? Variant(aPersonID) : rows.FieldByName(k)->Value());
        }
        column.clear();
        if (!target.Locate(keyFields, VarArrayOf(values), {})) {
          target.Append();
          CopyRowByPosition(rows, target, {"Checkout_Key"}, &column);
          column = "Person_ID";
          target.FieldByName("Person_ID")->SetAsInteger(aPersonID);
          target.Post();
          if (table == "Donation") AddIdMapEntry(TCheckinIdMap::Donation, IntOf(rows, "Donation_ID"), PostedID(target));
          if (details) {
            if (table == "Book") {
              AddLogLine("   - " + rows.FieldByName("Book_Name")->AsString() + " book was added");
            } else if (table == "Award") {
              AddLogLine("     Award \"" + rows.FieldByName("Award_Name")->AsString() + "\" was added");
            } else if (table != "Section") {
              AddLogLine("     " + table + " record was added");
            }
          }
        } else if (SecondaryIsNewer(rows, target)) {
          target.Edit();
          if (table == "Photo") {
            AddLogLine("     Photo record was modified");
            CopyRowByPosition(rows, target, {"Checkout_Key"}, &column);
          } else {
            std::string prefix = "     " + table + " ";
            if (table == "Book") prefix = "     Book (" + target.FieldByName("Book_Name")->AsString() + ") ";
            if (table == "Section") prefix = "     Section (" + target.FieldByName("Section_Name")->AsString() + ") ";
            if (table == "Person_Session")
              prefix = "     Session " + DateToStr(target.FieldByName("Session_Date")->AsDateTime()) + " ";
            CopyDifferingColumns(rows, target, {"Checkout_Key"}, [&](const TField& aPrimary, const TField& aSecondary) {
              column = aPrimary.FieldName();
              if (details && !IsUnloggedColumn(column))
                AddLogLine(prefix + ChangedFromText(column, CheckinValueText(aPrimary), CheckinValueText(aSecondary)));
            });
          }
          target.Post();
          if (table == "Book" && rows.FieldByName("IsPrimary")->AsBoolean()) {
            person.Refresh();
            if (person.Locate("Person_ID", Variant(aPersonID), {})) {
              person.Edit();
              person.FieldByName("Primary_Book")->SetAsString(rows.FieldByName("Book_Name")->AsString());
              person.FieldByName("Primary_Book_ID")->SetAsInteger(IntOf(rows, "Book_ID"));
              person.Post();
            }
          }
        }
      } catch (const std::exception& e) {
        if (EditingRow(target)) target.Cancel();
        const std::string text = "Error: SyncPersonAndRelatedRecords processing " + mailingName + " " + table +
                                 " table, " + column + " field: " + e.what();
        AddLogLine("!! " + text + "!!");
        WriteErrorLog(text);
      }
    }
    rows.Close();
  }

  // A member moved in the copy into a household made there gets his
  // Primary household as a new member does; the Primary household that
  // happens to have the copy's number is not his.
  int32_t household = GetHouseholdIDOfPerson(aPersonID);
  if (secondaryHousehold > FHouseholdMark) {
    SetHousehold(aPersonID, aPersonID);
    household = GetHouseholdIDOfPerson(aPersonID);
  }
  SyncHouseholdAndCommunicationRecords(household, secondaryHousehold);
}

void TFormDataMergeDlg::SyncHouseholdAndCommunicationRecords(int32_t aPrimaryHouseholdID,
                                                             int32_t aSecondaryHouseholdID) {
  if (aSecondaryHouseholdID < 0) aSecondaryHouseholdID = aPrimaryHouseholdID;
  TCheckinCursors& cursors = CheckinCursors();
  const bool details = ShowDetailsInLog();
  ksdb::TKSDBTable& household = cursors.Primary("Household");
  if (!household.Locate("Household_ID", Variant(aPrimaryHouseholdID), {})) {
    const std::string id = std::to_string(aPrimaryHouseholdID);
    WriteErrorLog("TFormDataMergeDlg.SyncHouseholdAndCommunicationRecords could not locate Household_ID " + id +
                  " in the Primary DB therefore the Household values could not be Synchronized.");
    ShowGuardedError("Procedure SyncHouseholdAndCommunicationRecords could not locate Household_ID " + id +
                     " in the Primary DB therefore the Household values could not be Synchronized.");
    return;
  }
  ksdb::TKSDBQuery& source = cursors.Secondary("select * from Household where Household_ID = :vHousehold_ID");
  source.ParamByName("vHousehold_ID")->SetAsInteger(aSecondaryHouseholdID);
  source.Open();
  if (!source.Eof() && SecondaryIsNewer(source, household)) {
    AddLogLine("     Household record was modified");
    household.Edit();
    CopyDifferingColumns(source, household, {}, [&](const TField& aPrimary, const TField& aSecondary) {
      const std::string name = aPrimary.FieldName();
      if (details && !SameText(name, "Modified") && !SameText(name, "Modified_By"))
        AddLogLine("     - " + ChangedFromText(name, CheckinValueText(aPrimary), CheckinValueText(aSecondary)));
    });
    household.Post();
    AddLogLine("     !!! Household data has been updated by the Secondary Database !!!");
  }
  source.Close();

  // The copy's rows of the household keep its number there; in the
  // Primary they belong to the Primary's household.
  const bool moved = aPrimaryHouseholdID != aSecondaryHouseholdID;
  ksdb::TKSDBQuery& rows = cursors.Secondary("select * from Communication where Household_ID = :vHousehold_ID");
  rows.ParamByName("vHousehold_ID")->SetAsInteger(aSecondaryHouseholdID);
  rows.Open();
  ksdb::TKSDBTable& communication = cursors.Primary("Communication");
  for (; !rows.Eof(); rows.Next()) {
    const std::string display = rows.FieldByName("Display_As")->AsString();
    const std::string type = rows.FieldByName("Type")->AsString();
    const int32_t secondaryPerson = IntOf(rows, "Person_ID");
    bool found = false;
    if (!moved)
      found = communication.Locate("Communication_ID;Household_ID",
                                   VarArrayOf({rows.FieldByName("Communication_ID")->Value(), aPrimaryHouseholdID}), {});
    if (!found)
      found = communication.Locate("Household_ID;Display_As", VarArrayOf({aPrimaryHouseholdID, display}), {});
    if (found) {
      if (!SecondaryIsNewer(rows, communication)) continue;
      AddLogLine("     Communication record was modified");
      const std::string rowType = communication.FieldByName("Type")->AsString();
      communication.Edit();
      CopyDifferingColumns(rows, communication, moved ? std::vector<std::string>{"Household_ID"} : std::vector<std::string>{},
                           [&](const TField& aPrimary, const TField& aSecondary) {
                             const std::string name = aPrimary.FieldName();
                             if (!SameText(name, "Modified") && !SameText(name, "Modified_By"))
                               AddLogLine("     - " + rowType + ": " +
                                          ChangedFromText(name, CheckinValueText(aPrimary), CheckinValueText(aSecondary)));
                           });
    } else {
      AddLogLine("     " + type + ": " + display + " was added to the Primary DB");
      communication.Append();
      CopyRowByPosition(rows, communication);
      communication.FieldByName("Household_ID")->SetAsInteger(aPrimaryHouseholdID);
    }
    const int32_t person = secondaryPerson > 0 ? GetNewPersonID(secondaryPerson) : -1;
    if (person >= 1 && IntOf(communication, "Person_ID") == secondaryPerson)
      communication.FieldByName("Person_ID")->SetAsInteger(person);
    communication.Post();
    if (!found && secondaryPerson > 0 && person < 1)
      FImportedCommunications.emplace_back(PostedID(communication), secondaryPerson);
  }
  rows.Close();
}

}  // namespace ks
