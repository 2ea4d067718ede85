/*
 * Edits the contact rows of one household in a grid over the live query qryComm, with rules for
 * category, phone format and the primary mark. Created prepares the queries and a memory table of
 * member links; SetupRecord must follow, since it opens the data and clears FSettingUp, which
 * until then silences the field handlers. Posts of qryComm pass through qryCommBeforePost, so rows
 * posted outside Save are validated too. ApplyPrimaryRule writes through a second query and then
 * reopens qryComm. A refused row travels as an EDBEditError from Refuse to TrySave, which shows
 * its text.
 */
#include "app/members/phone_edit_dialog.h"

#include <memory>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Returns the first column of the result. The query is closed before its SQL changes and again at
// the end, so one query can serve several lists in a row. With aWithEmpty a blank entry comes
// first, even when the table has no rows.
std::vector<std::string> ListOf(ksdb::TKSDBQuery& aQuery, const std::string& aSql, bool aWithEmpty) {
  std::vector<std::string> items;
  if (aWithEmpty) items.push_back("");
  aQuery.Close();
  aQuery.SetSQL(aSql);
  aQuery.Open();
  for (aQuery.First(); !aQuery.Eof(); aQuery.Next()) items.push_back(aQuery.Fields().Fields(0)->AsString());
  aQuery.Close();
  return items;
}

}  // namespace

void TFormPhoneEditDlg::Created() {
  // Stays set until the end of SetupRecord, so values written while the dialog is being filled do
  // not trigger the row rules.
  FSettingUp = true;
  qryComm->SetRequestLive(true);
  qryComm->SetSQL("select * from Communication where Household_ID = :vHousehold_ID");
  // The household is not entered in the grid; each inserted row takes it from FHousehold_ID, which
  // SetupRecord sets before it opens the query.
  qryComm->AfterInsert = [this](TDataSet* d) { d->FieldByName("Household_ID")->SetAsInteger(FHousehold_ID); };
  qryComm->BeforePost = [this](TDataSet* d) { qryCommBeforePost(d); };
  qryMember->SetSQL(
      "select Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Birth_Date, Member_Type from Person "
      "where Household_ID = :vHousehold_ID Order by Preferred_Name");

  MemoryTable = new ksdb::TKSDBTable(this);
  MemoryTable->SetDatabaseName(MemoryDatabaseName);
  MemoryTable->SetTableName(PhoneEditMemoryTableName);
  ksdb::TKSDBFieldDefs& f = MemoryTable->FieldDefs();
  f.Clear();
  f.Add("PrimaryKey_ID", ftAutoInc, 0, true);
  f.Add("Person_ID", ftInteger);
  f.Add("Preferred_Name", ftString, 25);
  MemoryTable->IndexDefs().Clear();
  MemoryTable->IndexDefs().Add("", "PrimaryKey_ID", TIndexOptions{ixPrimary});
  // The table has a fixed name, so one that still exists is dropped first and the new one gets
  // exactly the fields defined above.
  if (MemoryTable->Exists()) MemoryTable->DeleteTable();
  MemoryTable->CreateTable();
  MemoryTable->SetExclusive(true);
  MemoryTable->Open();
  dsMemberLink->SetDataSet(MemoryTable);

  cxGrid1TV1->OnFocusedItemChanged = [this](TGridView* v, TGridColumn* p, TGridColumn* c) {
    FocusedItemChanged(v, p, c);
  };
  cxGrid1TV1Type->Properties().DropDownRows = 12;
  cxGrid1TV1Carrier->Properties().DropDownRows = 20;
  cxGrid1TV1->OnEditing = [this](TGridView* v, int r, TGridColumn* c, bool& allow) { Editing(v, r, c, allow); };

  ksdb::TKSDBTable* option = DM1()->tblOption;
  if (!option->Active()) option->Open();
  // Remembered so that closing writes the option back only if the button's state has changed.
  FInfoDownAtStart = option->FieldByName("PhoneEdit_BtnInfo_Down")->AsBoolean();
  dxBarButtonInfo->SetDown(FInfoDownAtStart);
  ApplyInfoState();
}

// Keeps panel and window height in step with the button: down gives a panel of 235 in a window of
// 540, up gives 0 and 290.
void TFormPhoneEditDlg::ApplyInfoState() {
  const bool down = dxBarButtonInfo->Down();
  panelInfo->SetHeight(down ? 235 : 0);
  panelInfo->SetVisible(down);
  SetHeight(down ? 540 : 290);
}

// True while the current row has unposted changes; the overload with four parameters is the grid's
// handler that allows or forbids an editor.
bool TFormPhoneEditDlg::Editing() const { return IsEditMode(qryComm->State()); }

// A closed query gives an empty text, which matches neither "Phone" nor "E-mail", so the rules for
// those categories do not apply.
std::string TFormPhoneEditDlg::Category() const {
  return qryComm->Active() ? qryComm->FieldByName("Category")->AsString() : std::string();
}

// Loads the choice lists, the member links and the household's rows, then places the cursor. An
// aCommunication_ID of 0 or less starts a new row; a positive one is looked up.
void TFormPhoneEditDlg::SetupRecord(int32_t aHousehold_ID, int32_t aCommunication_ID) {
  FSettingUp = true;
  TCursorGuard cursor;
  FHousehold_ID = aHousehold_ID;
  FCommunication_ID = aCommunication_ID;
  Query1->Close();
  cxGrid1TV1Contact_Relationship->Properties().Items = ListOf(
      *Query1, "Select Contact_Relationship from Gen_Contact_Relationship Order By Contact_Relationship", true);
  cxGrid1TV1Carrier->Properties().Items =
      ListOf(*Query1, "select Carrier from Gen_Carrier_Domain order by Carrier", false);
  cxGrid1TV1Type->Properties().Items = ListOf(*Query1, "select Comm_Type from Gen_Comm_Type order by Comm_Type", true);

  // The member-link list: a blank row, then the household's members.
  MemoryTable->EmptyTable();
  // Posted without a Person_ID; MemberLinkChanged leaves the contact name alone for a null link.
  MemoryTable->Append();
  MemoryTable->FieldByName("Preferred_Name")->SetAsString("");
  MemoryTable->Post();
  qryMember->Close();
  qryMember->ParamByName("vHousehold_ID")->SetAsInteger(aHousehold_ID);
  qryMember->Open();
  for (qryMember->First(); !qryMember->Eof(); qryMember->Next()) {
    MemoryTable->Append();
    MemoryTable->FieldByName("Person_ID")->SetAsInteger(qryMember->FieldByName("Person_ID")->AsInteger());
    MemoryTable->FieldByName("Preferred_Name")->SetAsString(qryMember->FieldByName("Preferred_Name")->AsString());
    MemoryTable->Post();
  }
  qryMember->Close();

  qryComm->Close();
  qryComm->ParamByName("vHousehold_ID")->SetAsInteger(aHousehold_ID);
  qryComm->Open();
  // The handlers are attached to the fields of the opened query, so this follows Open here and in
  // Reopen.
  BindFieldEvents();
  ActionDelete->SetEnabled(!qryComm->IsEmpty());
  if (aCommunication_ID <= 0) {
    qryComm->Last();
    qryComm->Append();
    cxGrid1TV1->SetFocusedColumn(cxGrid1TV1Type);
  } else {
    qryComm->Locate("Communication_ID", Variant(aCommunication_ID), {});
  }
  FHouseholdName = GetHouseholdFilingName(aHousehold_ID);
  SetCaption("E-Contacts (Phones/Email/Other) for: " + FHouseholdName);
  FSettingUp = false;
}

void TFormPhoneEditDlg::BindFieldEvents() {
  qryComm->FieldByName("Type")->OnChange = [this](TField* f) { TypeChanged(f); };
  qryComm->FieldByName("Person_ID")->OnChange = [this](TField* f) { MemberLinkChanged(f); };
  qryComm->FieldByName("IsPrimary")->OnChange = [this](TField* f) { PrimaryChanged(f); };
}

// Shows rows that were changed through another query. Closing would cut across a pending edit, so
// callers post first. With an aCommunication_ID of 0 no row is looked up.
void TFormPhoneEditDlg::Reopen(int32_t aCommunication_ID) {
  qryComm->Close();
  qryComm->Open();
  BindFieldEvents();
  if (aCommunication_ID > 0) qryComm->Locate("Communication_ID", Variant(aCommunication_ID), {});
  ActionDelete->SetEnabled(!qryComm->IsEmpty());
}

// SetupRecord puts the focus on the Type column for a new row only; this does it for an existing
// row as well.
void TFormPhoneEditDlg::FormShow(TPersistent*) {
  cxGrid1TV1->SetFocusedColumn(cxGrid1TV1Type);
  if (cxGrid1->CanFocus()) cxGrid1->SetFocus();
}

// ---- the rules of a row --------------------------------------------------------

void TFormPhoneEditDlg::TypeChanged(TField* Sender) {
  // Category follows from Type and is rewritten at each change of it; the phone and e-mail rules
  // test Category, not Type.
  if (FSettingUp) return;
  qryComm->FieldByName("Category")->SetAsString(TMemberLookups::GetPhoneTypeCategory(Sender->AsString()));
}

void TFormPhoneEditDlg::MemberLinkChanged(TField* Sender) {
  // A link that is null or not positive leaves the contact name as it is. Otherwise an empty name
  // is filled without asking, an equal one is left, and a different one, such as "Ann" when the
  // member is "Bob", is replaced only after a yes.
  if (FSettingUp || Sender->IsNull() || Sender->AsInteger() <= 0) return;
  const std::string name = GetPersonPreferredName(Sender->AsInteger());
  TField* contact = qryComm->FieldByName("Contact_Person");
  const std::string old = contact->AsString();
  if (old.empty()) {
    contact->SetAsString(name);
  } else if (old != name &&
             AskYesNo("Replace \"" + old + "\" with \"" + name + "\" as the Contact Person?")) {
    contact->SetAsString(name);
  }
}

void TFormPhoneEditDlg::PrimaryChanged(TField* Sender) {
  if (FSettingUp) return;
  // The rule posts and rewrites rows: not inside the field's own change.
  const bool primary = Sender->AsBoolean();
  // The dialog may be gone by the time the posted call runs, so the call holds a reference it can
  // test before it touches any member.
  auto alive = std::make_shared<TComponentRef<TForm>>(this);
  Application->Post([this, alive, primary] {
    // Clearing the mark only posts the row; no other row is made primary in its place.
    if (alive->Get() == nullptr || !primary) {
      if (alive->Get() != nullptr && Editing()) qryComm->Post();
      return;
    }
    // Posting comes first: a row that fails validation throws here, before other rows lose their
    // mark, and Communication_ID is read from the posted row.
    if (Editing()) qryComm->Post();
    ApplyPrimaryRule(Category(), qryComm->FieldByName("Communication_ID")->AsInteger());
  });
}

void TFormPhoneEditDlg::FormatPhoneOfRow() {
  TField* shown = qryComm->FieldByName("Display_As");
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || Category() != "Phone" || shown->AsString().empty()) return;
  const std::string formatted = main->FormatPhone(shown->AsString());
  // Written only when the text differs, so an already formatted number is not set again.
  if (formatted != shown->AsString()) shown->SetAsString(formatted);
}

void TFormPhoneEditDlg::FocusedItemChanged(TGridView*, TGridColumn*, TGridColumn* Column) {
  if (FSettingUp || !qryComm->Active()) return;
  const bool editing = Editing();
  // Formats the number once the focus is on a column other than Display_As, so the text is not
  // rewritten while the user is still in that column.
  if (editing && Column != cxGrid1TV1Display_As) FormatPhoneOfRow();
  const bool phoneOnly = Column == cxGrid1TV1Carrier || Column == cxGrid1TV1OkToText;
  lblToolbarNote->SetVisible(editing && phoneOnly && Category() != "Phone");
}

void TFormPhoneEditDlg::Editing(TGridView*, int, TGridColumn* Column, bool& Allow) {
  // Carrier and OkToText belong to phones only. For another category the editor is kept shut and
  // the note tells why.
  if ((Column == cxGrid1TV1Carrier || Column == cxGrid1TV1OkToText) && Category() != "Phone") {
    Allow = false;
    lblToolbarNote->SetVisible(true);
  }
}

[[noreturn]] void TFormPhoneEditDlg::Refuse(TGridColumn* Column, const std::string& Text) {
  // The focus moves before the throw, so the user is already on the faulty cell when the message
  // appears.
  cxGrid1TV1->SetFocusedColumn(Column);
  throw EDBEditError(Text);
}

void TFormPhoneEditDlg::ValidateRow() {
  // A closed query, or an empty one with no row being entered, has nothing to check and passes.
  if (!qryComm->Active() || (qryComm->IsEmpty() && !Editing())) return;
  if (qryComm->FieldByName("Type")->AsString().empty()) Refuse(cxGrid1TV1Type, "The Type is required.");
  const std::string category = Category();
  const std::string shown = qryComm->FieldByName("Display_As")->AsString();
  // An empty address is accepted. Otherwise the text needs both signs somewhere: "ann@site" passes
  // the first test and is refused by the second.
  if (category == "E-mail" && !shown.empty()) {
    if (shown.find('@') == std::string::npos) Refuse(cxGrid1TV1Display_As, "E-mail Address is missing @ sign.");
    if (shown.find('.') == std::string::npos) Refuse(cxGrid1TV1Display_As, "E-mail Address is missing the dot.");
  }
  if (category == "Phone" && qryComm->FieldByName("OkToText")->AsBoolean()) {
    if (qryComm->FieldByName("Carrier")->AsString().empty())
      Refuse(cxGrid1TV1Carrier,
             "The Phone Number is marked as \"Ok to Text\" but the Carrier name is not specified.");
    // The cut to 10 caps the count: a normalized number of 11 characters passes, while one of 7 is
    // refused with 7 in the message.
    const size_t digits = NormalizePhoneNumber(shown).substr(0, 10).size();
    if (digits < 10) {
      // The mark is taken off before Refuse, which does not return. Save can get here with the row
      // not in edit state, so it is opened for editing first. The change stays in the row, and the
      // next save no longer meets this rule.
      if (!Editing()) qryComm->Edit();
      qryComm->FieldByName("OkToText")->SetAsBoolean(false);
      Refuse(cxGrid1TV1Display_As, "This Phone Number is marked as \"Ok to Text\" but there are only " +
                                       std::to_string(digits) + " digits and 10 are required.");
    }
  }
}

void TFormPhoneEditDlg::qryCommBeforePost(TDataSet* DataSet) {
  // Validation goes first, since its exception stops the post before the row is formatted or
  // stamped.
  ValidateRow();
  FormatPhoneOfRow();
  StampCreatedAndModified(DataSet);
}

// Leaves aCommunication_ID as the only primary row of its category in the household. With rows 4,
// 7 and 9, where 4 is primary and 7 is given, 4 becomes false, 7 becomes true and 9 is skipped if
// already false. The query does not filter on IsPrimary, so changing the mark does not take a row
// out of the set being walked. qryComm must have no pending edit, because Reopen closes it.
void TFormPhoneEditDlg::ApplyPrimaryRule(const std::string& aCategory, int32_t aCommunication_ID) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetRequestLive(true);
  q.SetSQL(
      "select Communication_ID, Household_ID, IsPrimary from Communication where (Household_ID = :vHousehold_ID) and "
      "(Category = :vCategory)");
  q.ParamByName("vHousehold_ID")->SetAsInteger(FHousehold_ID);
  q.ParamByName("vCategory")->SetAsString(aCategory);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const bool primary = q.FieldByName("Communication_ID")->AsInteger() == aCommunication_ID;
    // A null mark may read as false, so it is tested separately and gets a stored value.
    if (q.FieldByName("IsPrimary")->AsBoolean() == primary && !q.FieldByName("IsPrimary")->IsNull()) continue;
    q.Edit();
    q.FieldByName("IsPrimary")->SetAsBoolean(primary);
    q.Post();
  }
  Reopen(aCommunication_ID);
}

// ---- saving, deleting, closing ----------------------------------------------------

void TFormPhoneEditDlg::Save() {
  // Moves the text still in the open cell editor into the field, so that validation and the post
  // see it.
  cxGrid1TV1->PostEditValue();
  ValidateRow();
  if (Editing()) qryComm->Post();
  // Taken before the loop, because ApplyPrimaryRule reopens qryComm on the row it marks; the last
  // Reopen returns to this one.
  const int32_t current = qryComm->IsEmpty() ? 0 : qryComm->FieldByName("Communication_ID")->AsInteger();
  // A household's only phone is its primary phone; its only e-mail address
  // its primary address.
  for (const char* category : {"Phone", "E-mail"}) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Communication_ID from Communication where (Household_ID = :vHousehold_ID) and "
             "(Category = :vCategory)");
    q.ParamByName("vHousehold_ID")->SetAsInteger(FHousehold_ID);
    q.ParamByName("vCategory")->SetAsString(category);
    q.Open();
    // With none there is nothing to mark, and with two or more the user's choice stands.
    if (q.RecordCount() == 1) ApplyPrimaryRule(category, q.FieldByName("Communication_ID")->AsInteger());
  }
  Reopen(current);
}

// Catches only EDBEditError, the type Refuse throws; other exceptions pass to the caller. False
// means the row has not been accepted.
bool TFormPhoneEditDlg::TrySave() {
  try {
    Save();
    return true;
  } catch (const EDBEditError& e) {
    ShowInformationMessage(e.Message());
    return false;
  }
}

void TFormPhoneEditDlg::dxBarButtonNewClick(TPersistent*) {
  // A row that cannot be saved keeps the cursor, so its input is not left behind for a new row.
  if (Editing() && !TrySave()) return;
  qryComm->Last();
  qryComm->Append();
  cxGrid1TV1->SetFocusedColumn(cxGrid1TV1Type);
}

void TFormPhoneEditDlg::dxBarButtonDeleteClick(TPersistent*) {
  if (qryComm->IsEmpty() || !AskYesNo("Delete this record?")) return;
  if (Editing()) qryComm->Cancel();
  if (TMainWindowRoutines* main = FormMain()) main->DeleteCommunication(qryComm);
  qryComm->First();
  if (FormManager() != nullptr) FormManager()->RefreshMembersOf(FHousehold_ID);
  ActionDelete->SetEnabled(!qryComm->IsEmpty());
}

void TFormPhoneEditDlg::dxBarButtonSaveClick(TPersistent*) { TrySave(); }

void TFormPhoneEditDlg::dxBarButtonSaveAndCloseClick(TPersistent*) {
  // After a successful save no edit is pending, so FormCloseQuery asks nothing.
  if (TrySave()) Close();
}

void TFormPhoneEditDlg::dxBarButtonCloseClick(TPersistent*) { Close(); }

void TFormPhoneEditDlg::dxBarButtonInfoClick(TPersistent*) {
  // Compared with the state at opening, so pressing the button twice leaves nothing to write.
  FNeedToUpdatePhoneEdit_BtnInfo_Down = dxBarButtonInfo->Down() != FInfoDownAtStart;
  ApplyInfoState();
}

void TFormPhoneEditDlg::FormCloseQuery(TPersistent*, bool& CanClose) {
  CanClose = true;
  if (!qryComm->Active()) return;
  // An editor may hold text the row does not have yet; it is moved over before the test for
  // changes, or that text would go unnoticed.
  cxGrid1TV1->PostEditValue();
  if (!Editing()) return;
  if (AskYesNo("Do you want to save changes?")) {
    // CanClose stays true on every path here. If the save is refused, its message is shown, the
    // edit is cancelled and the window closes.
    if (!TrySave() && Editing()) qryComm->Cancel();
  } else {
    qryComm->Cancel();
  }
}

void TFormPhoneEditDlg::FormClose(TPersistent*, TCloseAction& Action) {
  // The grid's link source lets go of the table before it is closed, and the table is closed
  // before it is deleted.
  dsMemberLink->SetDataSet(nullptr);
  MemoryTable->Close();
  if (MemoryTable->Exists()) MemoryTable->DeleteTable();
  if (FNeedToUpdatePhoneEdit_BtnInfo_Down) {
    ksdb::TKSDBTable* option = DM1()->tblOption;
    if (!option->Active()) option->Open();
    option->Edit();
    option->FieldByName("PhoneEdit_BtnInfo_Down")->SetAsBoolean(dxBarButtonInfo->Down());
    option->Post();
  }
  // The form is freed on closing, so callers must not use their pointer to it afterwards.
  Action = TCloseAction::caFree;
}

void RegisterPhoneEditDialog() {
  TFormManager::RegisterDialogClass(PhoneEditDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormPhoneEditDlg>(Owner); });
}

}  // namespace ks
