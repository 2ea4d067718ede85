// The import's passes over households and their contacts, after every
// staged row has been written: households that share an address become one,
// the staged phone numbers and e-mail addresses become Communication rows,
// shared emergency numbers become household-level contacts, duplicates go,
// a single phone and e-mail address become primary, and every household's
// status and the imported households' filing names are brought up to date.
//
// The families of this run are the households the staged rows name.  The
// passes that delete or merge touch only groups that hold one of them, so
// that an import never rearranges families the church keeps apart; and a
// household holding a locked member (checked out elsewhere) is never merged
// and never renamed or re-stated here.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/import_pass_steps.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string ColumnText(ksdb::TKSDBQuery& q, const char* aName) { return q.FieldByName(aName)->AsString(); }
int32_t ColumnInt(ksdb::TKSDBQuery& q, const char* aName) {
  TField* f = q.FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

// The households of the staged rows, ascending.
std::vector<int32_t> StagedHouseholds() {
  std::vector<int32_t> ids;
  TRavirQuery q("select distinct Household_ID from Imported where Household_ID <> null order by Household_ID");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) ids.push_back(ColumnInt(r, "Household_ID"));
  return ids;
}

// The households holding a member that the open copy may not change (the
// lock rule of PersonIsLocked, over every member at once).
std::set<int32_t> HouseholdsWithLockedMembers() {
  std::set<int32_t> locked;
  const bool primary = IsPrimaryDatabase();
  TRavirQuery q("select Household_ID, IsCheckedOut from Person");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    TField* out = r.FieldByName("IsCheckedOut");
    const bool checkedOut = !out->IsNull() && out->AsBoolean();
    if (primary == checkedOut) locked.insert(ColumnInt(r, "Household_ID"));
  }
  return locked;
}

// A household's rows of the tables that point to it, moved to another.
// Deletion_Log keeps the history it recorded.
void MoveHouseholdRows(int32_t aFrom, int32_t aTo) {
  const TDateTime now = UiNow();
  for (const char* table : {"Person", "Payment", "Communication", "Fee"}) {
    TRavirQuery(std::string("update ") + table +
                " set Household_ID = :vNew_ID, Modified = :vModified, Modified_By = :vModified_By"
                " where Household_ID = :vHousehold_ID")
        .Int("vNew_ID", aTo)
        .Stamp("vModified", now)
        .Int("vModified_By", CurrentUserID())
        .Int("vHousehold_ID", aFrom)
        .Exec();
  }
  TRavirQuery("update Imported set Household_ID = :vNew_ID where Household_ID = :vHousehold_ID")
      .Int("vNew_ID", aTo)
      .Int("vHousehold_ID", aFrom)
      .Exec();
  TRavirQuery("delete from Household where Household_ID = :vHousehold_ID").Int("vHousehold_ID", aFrom).Exec();
}

// The text before the first occurrence of aWhat; empty when there is none.
std::string TextBefore(const std::string& aText, const std::string& aWhat) {
  const size_t at = aText.find(aWhat);
  return at == std::string::npos ? std::string() : aText.substr(0, at);
}

}  // namespace

// ---- the merge

void TFormDataImportDlg::MergeHouseholdsByAddress() {
  SetMessage("Now running the Household Merge procedure...");
  struct THousehold {
    int32_t ID;
    std::string Filing_Name;
  };
  // Every household with an address line and a postal code, grouped by the
  // two stored values exactly as they are; each group in ascending ID order.
  std::map<std::pair<std::string, std::string>, std::vector<THousehold>> groups;
  int count = 0;
  {
    TRavirQuery q("select Household_ID, Filing_Name, Address_Line1, Postal_Code from Household order by Household_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      ++count;
      const std::string line = ColumnText(r, "Address_Line1"), code = ColumnText(r, "Postal_Code");
      if (Trim(line).empty() || Trim(code).empty()) continue;
      groups[{line, code}].push_back({ColumnInt(r, "Household_ID"), ColumnText(r, "Filing_Name")});
    }
  }
  const std::vector<int32_t> staged = StagedHouseholds();
  const std::set<int32_t> ofThisRun(staged.begin(), staged.end());
  const std::set<int32_t> locked = HouseholdsWithLockedMembers();
  // The groups in the order of their lowest household.
  std::vector<const std::vector<THousehold>*> order;
  for (const auto& [address, members] : groups)
    if (members.size() > 1) order.push_back(&members);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->front().ID < b->front().ID; });

  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max(count, 1));
  for (const std::vector<THousehold>* members : order) {
    const bool touchesThisRun = std::any_of(members->begin(), members->end(),
                                            [&](const THousehold& h) { return ofThisRun.count(h.ID) > 0; });
    if (!touchesThisRun) continue;
    std::vector<int32_t> merged;
    bool mergesThisRun = false;
    for (const THousehold& h : *members) {
      if (locked.count(h.ID) > 0) {
        AddLogLine(" - Note: The " + h.Filing_Name + " household holds a locked member, so it was not merged.");
        continue;
      }
      merged.push_back(h.ID);
      mergesThisRun = mergesThisRun || ofThisRun.count(h.ID) > 0;
    }
    if (mergesThisRun)
      for (size_t i = 1; i < merged.size(); ++i) MoveHouseholdRows(merged[i], merged[0]);
    cxProgressBar1->StepBy(static_cast<int>(members->size()));
    LetImportMessagesThrough();
  }
  cxProgressBar1->SetPosition(0);
  SetMessage("");
}

// ---- the contacts

void TFormDataImportDlg::DeleteOldContactsOfType(int32_t aHouseholdID, const std::string& aType) {
  TRavirQuery("delete from Communication where Household_ID = :vHousehold_ID and Type = :vType"
              " and Modified < :vModified")
      .Int("vHousehold_ID", aHouseholdID)
      .Str("vType", aType)
      .Stamp("vModified", FContactsPassStart - 720.0 / 24.0)
      .Exec();
}

void TFormDataImportDlg::ImportPhonesAndEmails() {
  FContactsPassStart = UiNow();
  const bool online = IsOnlineRegistration();
  ksdb::TKSDBTable& staged = *tblImported;
  if (staged.Active()) staged.Close();
  staged.SetIndexName("Household_ID_ndx");
  staged.Open();
  ksdb::TKSDBTable& contacts = *tblCommunication;
  if (!contacts.Active()) contacts.Open();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max(staged.RecordCount(), 1));

  const auto field = [&](const char* aName) { return staged.FieldByName(aName)->AsString(); };
  const auto trimmed = [&](const char* aName) { return Trim(field(aName)); };
  for (staged.First(); !staged.Eof(); staged.Next()) {
    // An emergency contact given by its first and last names.
    bool changed = false;
    for (const char* prefix : {"EmergencyContact1", "EmergencyContact2"}) {
      const std::string p = prefix;
      const std::string first = trimmed((p + "_FName").c_str());
      if (trimmed((p + "_Name").c_str()).empty() && !first.empty()) {
        if (!changed) staged.Edit();
        staged.FieldByName(p + "_Name")->SetAsString(first + " " + trimmed((p + "_LName").c_str()));
        changed = true;
      }
    }
    if (changed) staged.Post();

    const int32_t person = staged.FieldByName("Person_ID")->AsInteger();
    const int32_t household = staged.FieldByName("Household_ID")->AsInteger();
    // A row of a locked member was written nowhere.
    if (staged.FieldByName("Household_ID")->IsNull()) {
      cxProgressBar1->StepIt();
      continue;
    }
    enum TPrivacy { kLeftEmpty, kNotPrivate };
    const auto add = [&](const char* aType, const char* aCategory, bool aOfMember, const std::string& aDisplayAs,
                         const std::string& aContactPerson, const std::string& aRelationship, TPrivacy aPrivacy,
                         bool aDeleteFirst) {
      if (online && aDeleteFirst) DeleteOldContactsOfType(household, aType);
      contacts.Append();
      contacts.FieldByName("Household_ID")->SetAsInteger(household);
      if (aOfMember) contacts.FieldByName("Person_ID")->SetAsInteger(person);
      contacts.FieldByName("Type")->SetAsString(aType);
      contacts.FieldByName("Category")->SetAsString(aCategory);
      contacts.FieldByName("Display_As")->SetAsString(aDisplayAs);
      contacts.FieldByName("Contact_Person")->SetAsString(aContactPerson);
      if (!aRelationship.empty()) contacts.FieldByName("Contact_Relationship")->SetAsString(aRelationship);
      contacts.FieldByName("IsPrimary")->SetAsBoolean(false);
      if (aPrivacy == kNotPrivate) contacts.FieldByName("IsPrivate")->SetAsBoolean(false);
      contacts.Post();
    };
    const std::string memberName = trimmed("Preferred_Name") + " " + trimmed("Last_Name");
    const auto relationship = [&](const char* aName) {
      const std::string r = trimmed(aName);
      return r.empty() ? std::string("Parent") : r;
    };

    if (!trimmed("Home_Phone").empty())
      add("Home Phone", "Phone", false, trimmed("Home_Phone"), field("HH_Mailing_Name"), "", kLeftEmpty, false);
    bool firstEmergency = false;
    if (!trimmed("EmergencyContact1_Name").empty() || !trimmed("EmergencyContact1_Phone").empty()) {
      add("Emergency", "Phone", true, trimmed("EmergencyContact1_Phone"), trimmed("EmergencyContact1_Name"),
          trimmed("EmergencyContact1_Relationship"), kNotPrivate, true);
      firstEmergency = true;
    }
    if (firstEmergency && (!trimmed("EmergencyContact2_Name").empty() || !trimmed("EmergencyContact2_Phone").empty()))
      add("Emergency", "Phone", true, trimmed("EmergencyContact2_Phone"), trimmed("EmergencyContact2_Name"),
          trimmed("EmergencyContact2_Relationship"), kNotPrivate, false);
    if (!trimmed("Cell_Phone").empty())
      add("Cell Phone", "Phone", true, trimmed("Cell_Phone"), memberName, "", kNotPrivate, true);
    if (!trimmed("Email_Address").empty())
      add("E-mail", "E-mail", true, trimmed("Email_Address"), memberName, "", kNotPrivate, true);
    struct TParentSource {
      const char* Field;
      const char* Type;
      const char* Category;
      int Parent;
      bool Trimmed;
      TPrivacy Privacy;
    };
    static const TParentSource kParentSources[] = {
        {"Parent1_Email_Address", "E-mail", "E-mail", 1, true, kNotPrivate},
        {"Parent2_Email_Address", "E-mail", "E-mail", 2, true, kNotPrivate},
        {"Parent1_Cell_Phone", "Cell Phone", "Phone", 1, true, kNotPrivate},
        {"Parent2_Cell_Phone", "Cell Phone", "Phone", 2, true, kNotPrivate},
        {"Parent1_Home_Phone", "Home Phone", "Phone", 1, false, kLeftEmpty},
        {"Parent2_Home_Phone", "Home Phone", "Phone", 2, false, kLeftEmpty},
        {"Parent1_Work_Phone", "Work Phone", "Phone", 1, false, kLeftEmpty},
        {"Parent2_Work_Phone", "Work Phone", "Phone", 2, false, kLeftEmpty},
    };
    for (const TParentSource& s : kParentSources) {
      const std::string value = trimmed(s.Field);
      if (value.empty()) continue;
      const char* names = s.Parent == 1 ? "Parent1_Names" : "Parent2_Names";
      add(s.Type, s.Category, false, value, s.Trimmed ? trimmed(names) : field(names),
          relationship(s.Parent == 1 ? "Parent1_Relationship" : "Parent2_Relationship"), s.Privacy, true);
    }
    cxProgressBar1->StepIt();
    LetImportMessagesThrough();
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDataImportDlg::ShareEmergencyContacts() {
  SetMessage("Now reviewing Emergency Contact numbers...");
  // Each household once (its first staged row comes in household order),
  // with how often each emergency number appears in it.
  std::vector<std::pair<int32_t, std::map<std::string, int>>> households;
  int rows = 0;
  for (int32_t household : StagedHouseholds()) {
    std::map<std::string, int> numbers;
    TRavirQuery q("select Display_As from Communication where Household_ID = :vHousehold_ID and Type = 'Emergency'");
    q.Int("vHousehold_ID", household);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next(), ++rows) ++numbers[ColumnText(r, "Display_As")];
    households.push_back({household, std::move(numbers)});
  }
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max(rows, 1));
  const TDateTime now = UiNow();
  for (const auto& [household, numbers] : households) {
    for (const auto& [number, count] : numbers) {
      cxProgressBar1->StepBy(count);
      // A contact without a number shares nothing.
      if (count < 2 || Trim(number).empty()) continue;
      TRavirQuery("update Communication set Person_ID = NULL, Modified = :vModified, Modified_By = :vModified_By"
                  " where Household_ID = :vHousehold_ID and Display_As = :vDisplay_As")
          .Stamp("vModified", now)
          .Int("vModified_By", CurrentUserID())
          .Int("vHousehold_ID", household)
          .Str("vDisplay_As", number)
          .Exec();
    }
    LetImportMessagesThrough();
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDataImportDlg::RemoveDuplicateContacts() {
  SetMessage("Now removing duplicate Phone numbers and E-mail addresses within the same household... ");
  const std::vector<int32_t> households = StagedHouseholds();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max<int>(static_cast<int>(households.size()), 1));
  for (int32_t household : households) {
    // Member rows group by member and number, household rows by number;
    // the first row of a group (the lowest ID) stays.
    std::set<std::pair<int32_t, std::string>> seen;
    std::vector<int32_t> duplicates;
    {
      TRavirQuery q("select Communication_ID, Person_ID, Display_As from Communication"
                    " where Household_ID = :vHousehold_ID order by Communication_ID");
      q.Int("vHousehold_ID", household);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
        const std::string number = ColumnText(r, "Display_As");
        if (Trim(number).empty()) continue;
        TField* person = r.FieldByName("Person_ID");
        const int32_t owner = person->IsNull() ? -1 : person->AsInteger();
        if (!seen.insert({owner, number}).second) duplicates.push_back(ColumnInt(r, "Communication_ID"));
      }
    }
    for (int32_t id : duplicates)
      TRavirQuery("delete from Communication where Communication_ID = :vCommunication_ID")
          .Int("vCommunication_ID", id)
          .Exec();
    cxProgressBar1->StepIt();
    LetImportMessagesThrough();
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDataImportDlg::SetPrimaryPhoneAndEmail() {
  SetMessage("Trying to set Primary Phone and E-mail address for each Household...");
  // Each household once, in the order of its first staged row by mailing
  // name.
  std::vector<std::pair<int32_t, std::string>> households;
  {
    std::set<int32_t> seen;
    TRavirQuery q("select HH_Mailing_Name, Household_ID from Imported order by HH_Mailing_Name");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const int32_t id = ColumnInt(r, "Household_ID");
      if (id != 0 && seen.insert(id).second) households.push_back({id, ColumnText(r, "HH_Mailing_Name")});
    }
  }
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max<int>(static_cast<int>(households.size()), 1));
  const TDateTime now = UiNow();
  for (const auto& [household, mailingName] : households) {
    SetMessage("Now reviewing phones in the " + mailingName + " household...");
    struct TCategory {
      const char* Name;
      const char* Several;
    };
    for (const TCategory& c : {TCategory{"Phone", "multiple phone numbers"},
                               TCategory{"E-mail", "multiple e-mail addresses"}}) {
      TRavirQuery q("select Communication_ID from Communication where Household_ID = :vHousehold_ID"
                    " and Category = :vCategory");
      q.Int("vHousehold_ID", household).Str("vCategory", c.Name);
      const int rows = q.RowCount();
      if (rows == 1) {
        TRavirQuery("update Communication set IsPrimary = True, Modified = :vModified, Modified_By = :vModified_By"
                    " where Communication_ID = :vCommunication_ID")
            .Stamp("vModified", now)
            .Int("vModified_By", CurrentUserID())
            .Int("vCommunication_ID", q.IntScalar())
            .Exec();
      } else if (rows > 1) {
        AddLogLine("The " + mailingName + " household contains " + c.Several +
                   " so you will need to select one of them as primary.");
      }
    }
    cxProgressBar1->StepIt();
    LetImportMessagesThrough();
  }
  SetMessage("process finished successfully");
  cxProgressBar1->SetPosition(0);
  PauseImportOneSecond();
}

// ---- status and filing names

void TFormDataImportDlg::CheckHouseholdStatuses() {
  const std::set<int32_t> locked = HouseholdsWithLockedMembers();
  std::vector<std::pair<int32_t, std::string>> households;
  {
    TRavirQuery q("select Filing_Name, Household_ID from Household order by Filing_Name");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      households.push_back({ColumnInt(r, "Household_ID"), ColumnText(r, "Filing_Name")});
  }
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max<int>(static_cast<int>(households.size()), 1));
  for (const auto& [household, filingName] : households) {
    if (locked.count(household) == 0) {
      SetMessage("Now checking the household of: " + filingName);
      SetHouseholdStatus(household);
    }
    cxProgressBar1->StepIt();
    LetImportMessagesThrough();
  }
  SetMessage("Household Status Check completed successfully");
  cxProgressBar1->SetPosition(0);
  PauseImportOneSecond();
}

void TFormDataImportDlg::RebuildHouseholdFilingNames() {
  for (ksdb::TKSDBTable* t : {tblPerson, tblHousehold}) {
    if (t->Active()) {
      if (t->State() == dsEdit || t->State() == dsInsert) t->Post();
      t->FlushBuffers();
      t->Close();
    }
  }
  ksdb::TKSDBTable& households = *tblHousehold;
  households.Open();
  const std::set<int32_t> locked = HouseholdsWithLockedMembers();
  struct TStaged {
    std::string Filing_Name, Last_Name;
    int32_t Household_ID;
  };
  std::vector<TStaged> rows;
  {
    TRavirQuery q("select Filing_Name, Last_Name, Household_ID from Imported order by Filing_Name");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      rows.push_back({ColumnText(r, "Filing_Name"), ColumnText(r, "Last_Name"), ColumnInt(r, "Household_ID")});
  }
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(std::max<int>(static_cast<int>(rows.size()), 1));
  // A household's name is built once, from its first staged row: a second
  // row would rebuild the same name.
  std::set<int32_t> done;
  for (const TStaged& s : rows) {
    SetMessage("Now updating the Household Filing Name for: " + s.Filing_Name);
    cxProgressBar1->StepIt();
    LetImportMessagesThrough();
    if (s.Household_ID == 0 || locked.count(s.Household_ID) > 0 || !done.insert(s.Household_ID).second) continue;
    const std::string current = GetHouseholdFilingName(s.Household_ID);
    std::string last;
    const std::string beforeFamily = TextBefore(current, "Family");
    if (current.find("Family") != std::string::npos) {
      last = beforeFamily.empty() ? std::string() : beforeFamily.substr(0, beforeFamily.size() - 1);
    } else {
      last = TextBefore(current, " - ");
    }
    if (last.empty()) last = TextBefore(current, ", ");
    if (last.empty()) last = s.Last_Name;
    if (last.empty()) continue;
    if (!households.Locate("Household_ID", Variant(s.Household_ID), {})) continue;
    households.Edit();
    households.FieldByName("Filing_Name")->SetAsString(last + " - " + GetHouseholdPreferredNames(s.Household_ID));
    households.Post();
  }
  cxProgressBar1->SetPosition(0);
}

}  // namespace ks
