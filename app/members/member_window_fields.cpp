// The member window's rules on the person and household fields of the Main
// and "Misc " tabs: derived names and greeting, duplicate warnings, title
// to gender, birth date to grade and age, postal code to city and state,
// parent name, status, permissions and the before-post rules.
#include <memory>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/member_window.h"
#include "app/members/postal_code_lookup.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

ksdb::TKSDBTable& OptionRow();

namespace {

// Trims each word and drops blank ones, so a missing title or suffix leaves no double or trailing
// space: {"", "Ann", " Lee ", ""} gives "Ann Lee".
std::string JoinWords(std::initializer_list<std::string> Words) {
  std::string out;
  for (const std::string& w : Words) {
    const std::string t = Trim(w);
    if (t.empty()) continue;
    if (!out.empty()) out += " ";
    out += t;
  }
  return out;
}

}  // namespace

// Callers can use this before each write: it starts an edit when none is running and leaves a
// running one alone.
void TFormMember::EditPerson() {
  if (!IsEditMode(tblPerson->State())) tblPerson->Edit();
}

void TFormMember::EditHousehold() {
  if (!IsEditMode(tblHousehold->State())) tblHousehold->Edit();
}

// The name used in the filing and mailing names: Preferred_Name when it holds more than blanks,
// otherwise First_Name.
std::string TFormMember::FirstNameForNames() const {
  const std::string preferred = Trim(tblPerson->FieldByName("Preferred_Name")->AsString());
  return preferred.empty() ? Trim(tblPerson->FieldByName("First_Name")->AsString()) : preferred;
}

void TFormMember::ApplyPreferredNameDefault() {
  // A preferred name that is already there is kept. A blank one takes the nickname, or failing
  // that the first name: Nickname "Bob" with First_Name "Robert" gives "Bob". When both are blank
  // the method returns before it starts an edit.
  if (!Trim(tblPerson->FieldByName("Preferred_Name")->AsString()).empty()) return;
  const std::string nickname = Trim(tblPerson->FieldByName("Nickname")->AsString());
  const std::string value = nickname.empty() ? Trim(tblPerson->FieldByName("First_Name")->AsString()) : nickname;
  if (value.empty()) return;
  EditPerson();
  tblPerson->FieldByName("Preferred_Name")->SetAsString(value);
}

// ---- derived names ----------------------------------------------------------------

void TFormMember::UpdateFilingName() {
  // Kept as a function and called only once the edit has begun, because the retry below reads the
  // row again and the name must come from the fields as they then stand.
  const auto build = [this] {
    return TMainServices::FormatFilingName(FirstNameForNames(), tblPerson->FieldByName("Last_Name")->AsString(),
                                           tblPerson->FieldByName("Suffix")->AsString());
  };
  try {
    EditPerson();
  } catch (const ksdb::EKSDBEngineError& e) {
    // Only engine error 8708 is retried; other errors go on to the caller. The retry refreshes the
    // table, finds this person again by FFormPerson_ID, since the refresh may have moved the
    // cursor, and edits once more. A second failure is not caught.
    if (e.ErrorCode() != 8708) throw;
    tblPerson->Refresh();
    tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {});
    tblPerson->Edit();
  }
  const std::string name = build();
  tblPerson->FieldByName("Filing_Name")->SetAsString(name);
  // Visitor rows hold their own copy of the name. The rows that differ are looked up first and
  // their IDs collected, so that the updates do not run while the query is still being walked.
  TRavirQuery visits("select Visitor_ID from Visitor where Person_ID = :vPerson_ID and Visitor_Name <> :vName");
  visits.Int("vPerson_ID", FFormPerson_ID).Str("vName", name);
  std::vector<int32_t> ids;
  for (ksdb::TKSDBQuery& q = visits.Open(); !q.Eof(); q.Next()) ids.push_back(q.Fields().Fields(0)->AsInteger());
  for (int32_t id : ids)
    TRavirQuery("update Visitor set Visitor_Name = :vName where Visitor_ID = :vID").Str("vName", name).Int("vID", id).Exec();
  // The name is also copied into the visits of people this person brought, which are found by
  // Brought_By_ID.
  TRavirQuery("update Visitor set Brought_By_Name = :vBrought_By_Name where Brought_By_ID = :vBrought_By_ID")
      .Str("vBrought_By_Name", name)
      .Int("vBrought_By_ID", FFormPerson_ID)
      .Exec();
  // The updates above went through separate queries, so tables already open must be refreshed to
  // show the new names.
  if (tblVisitor->Active()) tblVisitor->Refresh();
  if (tblVisit->Active()) tblVisit->Refresh();
  if (FFormMemberType == "Leader") FLeaderFilingNameHasChanged = true;
  // The person is posted before the household step, which is given only the household's ID and
  // none of the unsaved values. Callers that go on to change the person must therefore start a new
  // edit, as UpdateMailingName and DeriveGreeting do through EditPerson.
  if (IsEditMode(tblPerson->State())) tblPerson->Post();
  // Clears the mark only once the household took the name too, so that a
  // save stopped there redoes this step.
  RederiveHouseholdFilingName();
}

void TFormMember::RederiveHouseholdFilingName() {
  // With the household table closed nothing is derived, and FNeedToUpdateFilingName keeps its
  // value for a later try. Otherwise the mark is cleared last, so an exception on the way leaves
  // it set. The household is left in edit mode, not posted.
  if (!tblHousehold->Active()) return;
  EditHousehold();
  tblHousehold->FieldByName("Filing_Name")->SetAsString(BuildHouseholdFilingName(FFormHousehold_ID));
  FNeedToUpdateFilingName = false;
}

void TFormMember::UpdateMailingName() {
  const std::string first = Trim(tblPerson->FieldByName("First_Name")->AsString());
  const std::string last = Trim(tblPerson->FieldByName("Last_Name")->AsString());
  if (!first.empty() && !last.empty()) {
    const std::string current = tblPerson->FieldByName("Mailing_Name")->AsString();
    // A mailing name the user has typed is kept. It is replaced only when it is empty, still
    // contains the "<new" marker, or the last name has just changed, which
    // cxDBTextEditLastNameExit signals through FLastNameHasChanged.
    if (current.empty() || current.find("<new") != std::string::npos || FLastNameHasChanged) {
      const std::string suffix = tblPerson->FieldByName("Suffix")->AsString();
      // With Title "Mrs", first name "Ann", last name "Lee" and no suffix, the option "Yes" gives
      // "Mrs Ann Lee" and any other value gives "Ann Lee".
      const std::string name =
          OptionRow().FieldByName("Use_Title_In_Mailing_Name")->AsString() == "Yes"
              ? JoinWords({tblPerson->FieldByName("Title")->AsString(), FirstNameForNames(), last, suffix})
              : JoinWords({FirstNameForNames(), last, suffix});
      EditPerson();
      tblPerson->FieldByName("Mailing_Name")->SetAsString(name);
      FMailingName = name;
      Recaption();
    }
  }
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
  FNeedToUpdateMailingName = false;
}

void TFormMember::UpdateHouseholdMailingName() {
  if (!tblHousehold->Active()) return;
  const std::string name = tblHousehold->FieldByName("Mailing_Name")->AsString();
  // " Family" is what this method itself writes when the last name is empty, so it counts as not
  // yet filled. Once Last_Name is "Lee" the next call turns it into "Lee Family"; other names are
  // left as they are.
  if (name.empty() || name == " Family" || name.find("<new") != std::string::npos) {
    EditHousehold();
    tblHousehold->FieldByName("Mailing_Name")->SetAsString(tblPerson->FieldByName("Last_Name")->AsString() + " Family");
  }
  FNeedToUpdateHHMailingName = false;
}

void TFormMember::DeriveGreeting() {
  if (OptionRow().FieldByName("Derive_Greeting")->AsString() != "Yes") return;
  const std::string field = Trim(OptionRow().FieldByName("Greeting_Field")->AsString());
  const std::string nickname = Trim(tblPerson->FieldByName("Nickname")->AsString());
  // The first name is the fallback for each setting of Greeting_Field. With the word "Dear", the
  // field "Nickname" and First_Name "Robert", a nickname "Bob" gives "Dear Bob" and a blank one
  // gives "Dear Robert".
  std::string name = Trim(tblPerson->FieldByName("First_Name")->AsString());
  if (field == "Nickname" && !nickname.empty()) name = nickname;
  if (field == "Preferred_Name") {
    const std::string preferred = Trim(tblPerson->FieldByName("Preferred_Name")->AsString());
    if (!preferred.empty()) name = preferred;
  }
  EditPerson();
  tblPerson->FieldByName("Greeting")->SetAsString(OptionRow().FieldByName("Greeting_Word")->AsString() + " " + name);
}

void TFormMember::SetDefaultParentName() {
  if (!tblHousehold->Active()) return;
  const std::string parent = tblHousehold->FieldByName("Parent_Name")->AsString();
  // For a clubber only an empty or "<new" parent name is filled, for example with "Mr and Mrs
  // Lee", so a typed one stays. For other member types the parent name is emptied, but only when
  // the household has no clubbers who would need it.
  if (FFormMemberType == "Clubber") {
    if (parent.empty() || parent.find("<new") != std::string::npos) {
      EditHousehold();
      tblHousehold->FieldByName("Parent_Name")->SetAsString("Mr and Mrs " + tblPerson->FieldByName("Last_Name")->AsString());
    }
  } else if (TRolesRoutines::GetNumberOfClubbersInHousehold(FFormHousehold_ID) == 0 && !parent.empty()) {
    EditHousehold();
    tblHousehold->FieldByName("Parent_Name")->SetAsString("");
  }
}

// ---- editor handlers --------------------------------------------------------------

void TFormMember::NameChange(TPersistent*) {
  // Values put into the editors while a record or the form is being set up are not changes by the
  // user and must not mark the derived names as out of date.
  if (FSettingUpRecord || FSettingUpForm) return;
  FNeedToUpdateFilingName = FNeedToUpdateMailingName = true;
}

void TFormMember::HouseholdNameChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm) return;
  FNeedToUpdateHHMailingName = true;
}

void TFormMember::cxDBTextEditFirstNameExit(TPersistent*) {
  if (FSettingUpRecord || !IsEditMode(tblPerson->State())) return;
  // The order matters: FirstNameForNames looks at Preferred_Name first, so its default has to be
  // in place before the filing name, the mailing name and the greeting are built.
  ApplyPreferredNameDefault();
  UpdateFilingName();
  UpdateMailingName();
  DeriveGreeting();
  SetVisitorCaptions();
}

void TFormMember::cxDBTextEditPreferredNameExit(TPersistent*) {
  if (FSettingUpRecord || !IsEditMode(tblPerson->State())) return;
  // If the user has blanked the preferred name it is filled again here, before the greeting reads
  // it.
  ApplyPreferredNameDefault();
  DeriveGreeting();
}

void TFormMember::cxDBTextEditNicknameExit(TPersistent*) {
  if (FSettingUpRecord || !IsEditMode(tblPerson->State())) return;
  TField* nick = tblPerson->FieldByName("Nickname");
  // Written back only when trimming changes something, so an already trimmed nickname causes no
  // needless field change.
  if (nick->AsString() != Trim(nick->AsString())) nick->SetAsString(Trim(nick->AsString()));
  UpdateFilingName();
  UpdateMailingName();
  DeriveGreeting();
}

void TFormMember::cxDBTextEditSuffixExit(TPersistent*) {
  if (FSettingUpRecord || !IsEditMode(tblPerson->State())) return;
  UpdateFilingName();
  UpdateMailingName();
}

void TFormMember::cxDBTextEditLastNameEnter(TPersistent*) {
  // Remembered on entry so that the exit handler can tell a real change from merely passing
  // through the field.
  FLastNameBeforeEdit = tblPerson->FieldByName("Last_Name")->AsString();
}

void TFormMember::cxDBTextEditLastNameExit(TPersistent*) {
  if (FSettingUpRecord || !IsEditMode(tblPerson->State())) return;
  const std::string last = tblPerson->FieldByName("Last_Name")->AsString();
  // An unchanged name ends here, which avoids a repeated duplicate warning and needless
  // rebuilding. The new name then becomes the one to compare with, so a second exit without a
  // change does nothing.
  if (last == FLastNameBeforeEdit) return;
  FLastNameHasChanged = true;
  FLastNameBeforeEdit = last;
  const int32_t other =
      TMemberLookups::CheckForDuplicateMember(last, tblPerson->FieldByName("First_Name")->AsString(), FFormPerson_ID);
  // The match is only reported, with the other person's mailing name and birth date to help tell
  // them apart. It does not stop the edit, and the names are derived afterwards either way.
  if (other > 0) {
    TRavirQuery q("select Mailing_Name, Birth_Date from Person where Person_ID = :vPerson_ID");
    ksdb::TKSDBQuery& r = q.Int("vPerson_ID", other).Open();
    ShowWarningMessage(
        "A member record already exists with the same First and Last Name, therefore you may want to review the "
        "existing record to be sure it is not the same person before you save this new one. \r\rUse the \"Search "
        "Members\" field in the main toolbar to find all clubbers that match the same first or last name. \r\rIf this "
        "new member truly is a different person from the one already in the database with the same name, you should "
        "include a middle initial after the first names of each person and modify the household names so you will be "
        "able to distinguish one person from another.\r\rExisting record:   \r" +
        r.FieldByName("Mailing_Name")->AsString() + "    Birthdate: " + r.FieldByName("Birth_Date")->AsString());
  }
  UpdateFilingName();
  UpdateMailingName();
  // The flag lets UpdateMailingName overwrite an existing mailing name, so it is set before that
  // call and cleared straight after. Left set, it would let later calls replace names the user had
  // typed.
  FLastNameHasChanged = false;
  SetDefaultParentName();
  UpdateHouseholdMailingName();
}

void TFormMember::dbcboTitleExit(TPersistent*) {
  if (FSettingUpRecord || !IsEditMode(tblPerson->State())) return;
  const std::string title = dbcboTitle->Text();
  if (title == "Mr" || title == "Pastor" || title == "Mr.") {
    tblPerson->FieldByName("Gender")->SetAsString("Male");
    return;
  }
  // A title in neither list, such as "Dr", leaves the gender alone and goes on to the mailing name
  // and greeting.
  if (title == "Mrs" || title == "Ms" || title == "Miss" || title == "Mrs." || title == "Ms.")
    tblPerson->FieldByName("Gender")->SetAsString("Female");
  UpdateMailingName();
  DeriveGreeting();
}

void TFormMember::cxDBTextEditMailingNameExit(TPersistent*) {
  if (FSettingUpRecord) return;
  if (Trim(cxDBTextEditMailingName->Text()).empty()) {
    // The emptied text has to reach the field first, because UpdateMailingName looks at the field
    // and would otherwise still find the old name and keep it.
    cxDBTextEditMailingName->PostEditValue();
    UpdateMailingName();
  }
}

void TFormMember::ApplyGradeFromBirthDate() {
  TField* dob = tblPerson->FieldByName("Birth_Date");
  // The grade is derived only for an unlocked clubber with a birth date who is neither graduated
  // nor archived. A grade already present is kept, except on a new record, where a corrected birth
  // date replaces it.
  if (dob->IsNull() || FFormMemberType != "Clubber" || FIsLocked) return;
  const std::string status = tblPerson->FieldByName("Status")->AsString();
  if (status == "Graduated" || status == "Archived") return;
  if (!tblPerson->FieldByName("Grade")->AsString().empty() && !FNewRecord) return;
  const std::string grade = TMemberLookups::GetGrade(dob->AsDateTime());
  EditPerson();
  tblPerson->FieldByName("Grade")->SetAsString(grade);
}

void TFormMember::cxDBDateEditBirthDateExit(TPersistent*) {
  if (FSettingUpRecord) return;
  ApplyGradeFromBirthDate();
  // The age is refreshed even when ApplyGradeFromBirthDate returned early, since it concerns
  // members without a grade too.
  SetAgeLabel();
}

void TFormMember::cxDBComboBoxGradeExit(TPersistent*) {
  if (FSettingUpRecord) return;
  // Clearing the grade asks for it to be worked out again from the birth date; the club is
  // assigned afterwards because it depends on that grade.
  if (tblPerson->FieldByName("Grade")->AsString().empty() && !tblPerson->FieldByName("Birth_Date")->IsNull()) {
    ApplyGradeFromBirthDate();
    AssignClubByGradeAndGender();
  }
}

void TFormMember::GradeOrGenderChange(TPersistent*) {
  // Changes made by the program during setup or unlocking must not reassign the club; only an edit
  // in progress does.
  if (FSettingUpRecord || FSettingUpForm || FUnlockingMember || !IsEditMode(tblPerson->State())) return;
  AssignClubByGradeAndGender();
}

void TFormMember::ComboDeleteKeyDown(TPersistent* Sender, TKey& Key, TShiftState) {
  if (Key != VK_DELETE) return;
  if (auto* box = dynamic_cast<TDBComboBox*>(Sender)) {
    box->SetItemIndex(-1);
    box->SetText("");
  }
}

void TFormMember::cxDBComboBoxStatusChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm || FUnlockingMember || !IsEditMode(tblPerson->State())) return;
  // Both marks only note that work is due; the household's own status is not changed in this
  // handler.
  FStatusHasChanged = FNeedToSetHouseholdStatus = true;
  const std::string status = cxDBComboBoxStatus->Text();
  cxDBDateEditDateJoined->SetEnabled(status != "Visitor" && status != "Prospect" && status != "Archived");
  // The editor's value is written to the field before the tabs are set, so the Status field
  // already holds the new choice by then.
  cxDBComboBoxStatus->PostEditValue();
  SetTabsForStatus();
}

void TFormMember::cxDBTextEditHHFilingNameExit(TPersistent*) {
  if (FSettingUpRecord || !tblHousehold->Active() || !IsEditMode(tblHousehold->State())) return;
  cxDBTextEditHHFilingName->PostEditValue();
  TField* name = tblHousehold->FieldByName("Filing_Name");
  name->SetAsString(Trim(name->AsString()));
  // A household needs a filing name, so blanking it brings back the derived one; a typed name is
  // only trimmed.
  if (name->AsString().empty()) RederiveHouseholdFilingName();
}

void TFormMember::cxDBTextEditHHMailingNameExit(TPersistent*) {
  if (FSettingUpRecord) return;
  cxDBTextEditHHMailingName->PostEditValue();
  UpdateHouseholdMailingName();
}

void TFormMember::cxDBTextEditParentNameExit(TPersistent*) {
  if (FSettingUpRecord || !tblHousehold->Active()) return;
  cxDBTextEditParentName->PostEditValue();
  const std::string parent = tblHousehold->FieldByName("Parent_Name")->AsString();
  if (parent.empty()) SetDefaultParentName();
  // Read again because SetDefaultParentName may just have filled a blank name. The name now in the
  // field is what gets compared and offered to the contact records.
  const std::string now = tblHousehold->FieldByName("Parent_Name")->AsString();
  // Without an earlier name there is nothing to look for among the contact persons, so a first
  // entry raises no question.
  if (now == FParentNameBeforeEdit || FParentNameBeforeEdit.empty()) return;
  TRavirQuery q(
      "select Display_As, Contact_Person from Communication where Household_ID = :vHousehold_ID and Contact_Person "
      "like :vContact");
  q.Int("vHousehold_ID", FFormHousehold_ID).Str("vContact", FParentNameBeforeEdit);
  if (q.RowCount() == 0) return;
  if (!AskYesNo("The previous Parent Name of: \r          \"" + FParentNameBeforeEdit +
                "\" \ris being used as the Contact Person for one or more phone or e-mail records. Would you like the "
                "system to update those records to match the new name of: \r          \"" +
                now + "\" ?"))
    return;
  TRavirQuery(
      "update Communication set Contact_Person = :vParentName where Household_ID = :vHousehold_ID and Contact_Person "
      "like :vContact")
      .Str("vParentName", now)
      .Int("vHousehold_ID", FFormHousehold_ID)
      .Str("vContact", FParentNameBeforeEdit)
      .Exec();
  // Posting saves the new parent name alongside the contact records just updated.
  // tblHouseholdAfterPost takes the posted name as the one to compare with next time.
  if (IsEditMode(tblHousehold->State())) tblHousehold->Post();
  // The update bypassed this table, so an open one is read again to show the new contact person.
  if (tblCommunication->Active()) tblCommunication->Refresh();
}

void TFormMember::cxDBTextEditAddressExit(TPersistent*) {
  // Only a new record is offered an existing household; editing the address of a saved member
  // never moves that member.
  if (FSettingUpRecord || !FNewRecord || !tblHousehold->Active()) return;
  cxDBTextEditAddress->PostEditValue();
  const int32_t other = TMemberLookups::CheckForDuplicateHousehold(tblHousehold->FieldByName("Address_Line1")->AsString());
  // Zero or less means no match, and a match with the member's own household calls for no move.
  if (other <= 0 || other == FFormHousehold_ID) return;
  TRavirQuery q(
      "select Household_ID, Filing_Name, Mailing_Name, Parent_Name, Address_Line1, City, State, Postal_Code from "
      "Household where (Household_ID = :vHousehold_ID) ");
  ksdb::TKSDBQuery& h = q.Int("vHousehold_ID", other).Open();
  if (h.Eof()) return;
  const auto v = [&h](const char* f) { return h.FieldByName(f)->AsString(); };
  if (!AskYesNo("A household already exists with the same street address: \r\r     " + v("Mailing_Name") + "\r     " +
                v("Parent_Name") + "\r     " + v("Address_Line1") + "\r     " + v("City") + ", " + v("State") + " " +
                v("Postal_Code") + "\r\rDo you want to assign this new person to this existing household?"))
    return;
  // The typed address belongs to the household being left, so that edit is cancelled before the
  // table closes. The person then takes the other household's ID and is posted, FFormHousehold_ID
  // follows, and only after that is the household table opened again.
  if (IsEditMode(tblHousehold->State())) tblHousehold->Cancel();
  tblHousehold->Close();
  EditPerson();
  tblPerson->FieldByName("Household_ID")->SetAsInteger(other);
  tblPerson->Post();
  FFormHousehold_ID = other;
  FNeedToSave = true;
  tblHousehold->Open();
  EditHousehold();
  // The person is now stored as part of the joined household, so its filing name is built afresh.
  RederiveHouseholdFilingName();
}

void TFormMember::cxDBTextEditPostalCodeExit(TPersistent*) {
  if (FSettingUpRecord || !tblHousehold->Active() || !IsEditMode(tblHousehold->State())) return;
  // The typed code must be in the household record before the lookup, which is handed the table
  // rather than the text.
  cxDBTextEditPostalCode->PostEditValue();
  ApplyPostalCodeLookup(*tblHousehold, OptionRow().FieldByName("OverwriteCityOnPostalCodeLookup")->AsBoolean());
}

void TFormMember::LookupBoxCloseUp(TPersistent* Sender) {
  auto* box = dynamic_cast<TComboBox*>(Sender);
  // Choices other than "<new>" are ordinary values and need nothing from this handler.
  if (box == nullptr || box->Text() != "<new>") return;
  struct TLookup {
    TComboBox* Box;
    const char* Table;
    const char* Column;
    const char* Caption;
  };
  // Ties each box to the table and column that feed its list. The names joined into the SQL below
  // come from these rows, because a box missing here is turned away first.
  const TLookup lookups[] = {{cxDBComboBoxChurch, "Gen_Church_Name", "Church_Name", " Church Name "},
                             {cxDBComboBoxSchool, "Gen_School_Name", "School_Name", " School Name "},
                             {cxDBComboBoxState, "Gen_State", "State", " State "}};
  const TLookup* lookup = nullptr;
  for (const TLookup& l : lookups)
    if (l.Box == box) lookup = &l;
  auto* db = dynamic_cast<TDBComboBox*>(box);
  TField* f = db != nullptr ? db->Field() : nullptr;
  if (lookup == nullptr || !TFormManager::DialogClassRegistered(AddLookupValueDialogClass)) {
    ShowInformationMessage(LookupValueNotAvailableText);
    // "<new>" is an entry to act on, not a value to keep, so the box goes back to what the field
    // holds, or to blank without a field. Cancelling the add dialog does the same.
    box->SetText(f != nullptr ? f->AsString() : "");
    return;
  }
  if (!ShowAddLookupValueDialog(lookup->Table, lookup->Caption)) {
    box->SetText(f != nullptr ? f->AsString() : "");
    return;
  }
  // The list again, its first items ("", "<new>") kept, and the new value
  // chosen.
  const std::string value = FormMain() != nullptr ? FormMain()->LastNewLookupValueAdded : std::string();
  // The first item is copied before Clear, which would otherwise lose it.
  const std::string first = box->Items.Count() > 0 ? box->Items[0] : std::string();
  box->Items.Clear();
  box->Items.Add(first);
  box->Items.Add("<new>");
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(std::string("select ") + lookup->Column + " from " + lookup->Table + " order by " + lookup->Column);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) box->Items.Add(q.Fields().Fields(0)->AsString());
  // The value goes into the field as well as the box, and the field's data set is put into edit
  // mode first because a field cannot be written outside it.
  if (f != nullptr && f->DataSet() != nullptr) {
    if (!IsEditMode(f->DataSet()->State())) f->DataSet()->Edit();
    f->SetAsString(value);
  }
  // The index can be looked up only after the list has been refilled, as the new value was not in
  // it before.
  box->SetItemIndex(box->Items.IndexOf(value));
}

void TFormMember::cxDBCheckBoxOtherPermissionClick(TPersistent*) {
  cxDBTextEditOtherPermissionType->SetEnabled(cxDBCheckBoxOtherPermission->Checked());
}

void TFormMember::cxDBCheckBoxChristianClick(TPersistent*) { SetChristianControls(); }

void TFormMember::cxDBCheckBoxHasUniformClick(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm || FUnlockingMember || !IsEditMode(tblPerson->State())) return;
  // The box writes its field once this handler is over.
  Application->Post([this, alive = std::make_shared<TComponentRef<TForm>>(this)] {
    if (alive->Get() != nullptr && tblPerson->Active()) SyncUniformFeeItemReceived();
  });
}

void TFormMember::SyncUniformFeeItemReceived() {
  // The uniform's fee is recognised by its description being equal to the person's
  // Uniform_Description. With no description or no such fee there is nothing to bring into line.
  const std::string uniform = tblPerson->FieldByName("Uniform_Description")->AsString();
  if (uniform.empty()) return;
  TRavirQuery fee(
      "select Fee_ID, Item_Number, Fee_Description, Item_Received from Fee where Person_ID = :vPerson_ID and "
      "Fee_Description = :vFee_Description");
  ksdb::TKSDBQuery& found = fee.Int("vPerson_ID", FFormPerson_ID).Str("vFee_Description", uniform).Open();
  if (found.Eof()) return;
  // The fee's values are copied out of the query before SaveAll and the message, so the later
  // steps do not depend on its current row.
  const int32_t feeID = found.FieldByName("Fee_ID")->AsInteger();
  const std::string item = found.FieldByName("Item_Number")->AsString();
  const std::string description = found.FieldByName("Fee_Description")->AsString();
  const std::string received = found.FieldByName("Item_Received")->AsString();
  const std::string hasUniform = tblPerson->FieldByName("Has_Uniform")->AsString();
  // A pending edit is saved before the comparison, so the person's change is kept even when the
  // fee already agrees.
  if (IsEditMode(tblPerson->State())) SaveAll();
  if (received == hasUniform) return;
  const bool yes = hasUniform == "Yes";
  // Taken once, so the date shown in the message is the one stored.
  const TDateTime now = UiNow();
  ShowInformationMessage("This member has a Fee record matching the Uniform Description of Item # " + item + " \"" +
                         description + "\", therefore its Item Received value will be changed from \"" + received +
                         "\" to \"" + hasUniform + "\", and the Date Received will be " +
                         (yes ? "set to " + DateToStr(now) : std::string("cleared.")));
  if (!tblFee->Active()) tblFee->Open();
  if (!tblFee->Locate("Fee_ID", Variant(feeID), {})) return;
  tblFee->Edit();
  tblFee->FieldByName("Item_Received")->SetAsString(hasUniform);
  // Going from "No" to "Yes" sets the received date to now; going from "Yes" to "No" clears it, so
  // that an item not received carries no date.
  if (yes)
    tblFee->FieldByName("Date_Received")->SetAsDateTime(now);
  else
    tblFee->FieldByName("Date_Received")->Clear();
  StampCreatedAndModified(tblFee);
  tblFee->Post();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(3);
    manager->RefreshAList(FFormMemberType == "Clubber" ? 8 : 9);
  }
}

void TFormMember::cxDBDateEditBaptismExit(TPersistent*) { cxPageControlMember->SetActivePage(cxTabSheetMisc); }

// ---- before-post and errors ----------------------------------------------------------

void TFormMember::tblPersonAfterOpen(TDataSet*) {
  // The role table is opened and closed along with the person table; the checks avoid a second
  // open or close.
  if (!tblRole->Active()) tblRole->Open();
}

void TFormMember::tblPersonAfterClose(TDataSet*) {
  if (tblRole->Active()) tblRole->Close();
}

void TFormMember::tblPersonBeforePost(TDataSet* DataSet) {
  // An empty title is stored as null rather than as an empty string.
  if (DataSet->FieldByName("Title")->AsString().empty()) DataSet->FieldByName("Title")->Clear();
  if (DataSet->FieldByName("Translation")->AsString().empty()) {
    // A person without a translation gets the default from the administration table, which is
    // opened here if it is not open yet.
    ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
    if (!admin.Active()) admin.Open();
    DataSet->FieldByName("Translation")->SetAsString(admin.FieldByName("Default_Translation")->AsString());
  }
  StampCreatedAndModified(DataSet);
}

void TFormMember::tblHouseholdBeforeEdit(TDataSet*) {
  // Keeps the name from before the edit, which cxDBTextEditParentNameExit needs to find contact
  // persons still under it.
  FParentNameBeforeEdit = tblHousehold->FieldByName("Parent_Name")->AsString();
}

void TFormMember::tblHouseholdAfterEdit(TDataSet*) {
  // Edits begun while a record is being set up do not count as a change to the household.
  if (!FSettingUpRecord) FHouseholdRecordHasChanged = true;
}

void TFormMember::tblHouseholdBeforePost(TDataSet* DataSet) {
  // Catches a save made before the mailing name was derived; a name that is already there is not
  // touched.
  if (FNeedToUpdateHHMailingName && DataSet->FieldByName("Mailing_Name")->AsString().empty())
    DataSet->FieldByName("Mailing_Name")->SetAsString(tblPerson->FieldByName("Last_Name")->AsString() + " Family");
  StampCreatedAndModified(DataSet);
}

void TFormMember::tblHouseholdAfterPost(TDataSet*) {
  // What has just been posted is now the earlier name, so the same change is not offered to the
  // contact records twice.
  FParentNameBeforeEdit = tblHousehold->FieldByName("Parent_Name")->AsString();
  if (FormManager() != nullptr) FormManager()->RefreshAList(10);
}

void TFormMember::StampBeforePost(TDataSet* DataSet) { StampCreatedAndModified(DataSet); }

void TFormMember::DataSetEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
  Action = HandleDataSetError(DataSet, E);
}

}  // namespace ks
