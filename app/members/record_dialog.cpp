/*
 * Carries one record of a member from opening to closing, for six dialogs that differ by a row of
 * constants and by virtual hooks. Created attaches the table's events, then SetupRecord locates or
 * inserts the row, applies a lock and fills the panels. Later edits reach TableAfterEdit, which
 * marks the record changed, and saving runs from the editors through Validate to Post, whose
 * events stamp the row and then take over its key. The set-up flags keep those events and the
 * status panel quiet until the record is ready.
 */
#include "app/members/record_dialog.h"

#include <stdexcept>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Built on the first call and kept for the program's life, so references to its rows stay valid.
// The last four values of a row are width, height, list number and whether an unchanged save
// cancels.
const std::vector<TRecordDialogFamily>& RecordDialogFamily() {
  static const std::vector<TRecordDialogFamily> family = {
      {"TFormAwardDlg", "FormAwardDlg", "Award_ID", "Unable to locate an Award record for Award_ID: ",
       "FormAwardDlg.SetupRecord, unable to locate Award record ", "Award", "FormAwardDlg", "Award for: ",
       "Award: <New>", 656, 570, 0, false},
      {"TFormContactDlg", "FormContactDlg", "Contact_ID", "Unable to locate a Contact record for Contact_ID: ",
       "FormContactDlg.SetupRecord, unable to locate Contact record ", "Contact", "FormContactDlg",
       "Contact with: ", "Contact: <New>", 612, 311, 2, true},
      {"TFormEventDlg", "FormEventDlg", "Event_ID", "Unable to locate an Event record for Event_ID: ",
       "FormEventDlg.SetupRecord, unable to locate Event record ", "Event", "FormEventDlg", "Event for: ",
       "Event: <New>", 580, 440, 1, true},
      // The donation dialog's log lines carry the name of the window it
      // grew out of; the error log's readers know them by it.
      {"TFormDonationDlg", "FormAdoptAClubDonationDlg", "Donation_ID",
       "Unable to locate an Donation record for Donation_ID: ",
       "FormAdoptAClubDonationDlg.SetupRecord, unable to locate Donation record ", "Donation",
       "FormAdoptAClubDonation", "Donation from: ", "Donation: <New>", 610, 494, 4, false},
      {"TFormServiceDlg", "FormServiceDlg", "Leader_Service_ID",
       "Unable to locate a Leadership Service record for Leader_Service_ID: ",
       "FormServiceDlg.SetupRecord, unable to locate Leader_Service record ", "Leader_Service", "FormServiceDlg",
       "Service for: ", "Service: <New>", 578, 329, -1, false},
      {"TFormTrainingDlg", "FormTrainingDlg", "Leader_Training_ID",
       "Unable to locate a Leadership Training record for Leader_Training_ID: ",
       "FormTrainingDlg.SetupRecord, unable to locate Leader_Training record ", "Leader_Training",
       "FormTrainingDlg", "Training for: ", "Training: <New>", 545, 257, -1, false},
  };
  return family;
}

// Compares the exact class name and throws when no row matches. Created already asks for the
// family, so a new dialog class needs its row here before it can be created at all.
const TRecordDialogFamily& RecordDialogFamilyOf(const std::string& aClassName) {
  for (const TRecordDialogFamily& f : RecordDialogFamily())
    if (aClassName == f.ClassName) return f;
  throw std::logic_error(aClassName + " is not a record dialog");
}

void TRecordDialog::Created() {
  TDialogAncestor::Created();
  // Holds back UpdateStatusPanel from creation until SetupRecord ends, on success or failure.
  FSettingUpForm = true;
  const TRecordDialogFamily& f = Family();
  SetBounds(Left(), Top(), f.Width, f.Height);
  ksdb::TKSDBTable* t = RecordTable();
  t->BeforePost = [this](TDataSet*) { TableBeforePost(); };
  t->AfterPost = [this](TDataSet*) { TableAfterPost(); };
  // Edit and insert share one handler, so a row inserted after set-up counts as changed at once.
  t->AfterEdit = [this](TDataSet*) { TableAfterEdit(); };
  t->AfterInsert = [this](TDataSet*) { TableAfterEdit(); };
}

// One query serves all callers in the dialog, is created on first use and is owned by the dialog.
// Every request closes it, so a caller must finish with its rows before anything else asks for the
// query.
ksdb::TKSDBQuery* TRecordDialog::OwnQuery() {
  if (FOwnQuery == nullptr) {
    FOwnQuery = new ksdb::TKSDBQuery(this);
    FOwnQuery->SetDatabaseName(RavirDatabaseName);
  }
  FOwnQuery->Close();
  return FOwnQuery;
}

bool TRecordDialog::Editing() const {
  const TDataSetState s = RecordTable()->State();
  return s == dsEdit || s == dsInsert;
}

// The Active test comes first, so this can be called when set-up failed before the table was
// opened.
void TRecordDialog::CancelPending() {
  if (RecordTable()->Active() && Editing()) RecordTable()->Cancel();
}

std::string TRecordDialog::MemberText() const {
  TDBLookupComboBox* box = MemberBox();
  return box == nullptr ? std::string() : box->Text();
}

// An ID of 0 inserts a row, any other ID must be found. FRecordLoaded is lowered at the start and
// raised only after every step has passed, so an early return or an exception leaves it false.
void TRecordDialog::SetupRecord(int aRecord_ID, int aPerson_ID) {
  const TRecordDialogFamily& f = Family();
  FFormRecord_ID = aRecord_ID;
  FFormPerson_ID = aPerson_ID;
  // While this is set, TableAfterEdit ignores the Insert below and MemberPicked leaves
  // FFormPerson_ID alone. That is why the new-row branch sets FRecordHasChanged itself.
  FSettingUpRecord = true;
  FRecordLoaded = false;
  TCursorGuard cursor;
  ksdb::TKSDBTable* t = RecordTable();
  try {
    // The member box is filtered before the row shows, so that the row's
    // member is among the entries; and before it is bound to the member
    // list, so that it reads the member status with the rows.
    if (UsesMemberFilter()) SetMemberListFilter(aRecord_ID != 0);
    OpenLookups();
    if (!t->Active()) t->Open();
    if (aRecord_ID != 0) {
      FNewRecord = false;
      FRecordHasChanged = false;
      Tag = aRecord_ID;
      if (!t->Locate(f.KeyField, Variant(aRecord_ID), {})) {
        FSettingUpRecord = false;
        FSettingUpForm = false;
        ShowErrorMessage(f.NotFoundText + IntToStr(aRecord_ID));
        WriteErrorLog(f.NotFoundLog + IntToStr(aRecord_ID));
        return;
      }
      // The lock is judged by the member stored in the row, not by aPerson_ID, which the caller
      // may have given as 0.
      TField* person = t->FieldByName("Person_ID");
      if (!person->IsNull() && PersonIsLocked(person->AsInteger())) ApplyLock();
    } else {
      Tag = 0;
      t->Insert();
      // Set before SetNewRowDefaults, so a dialog's defaults can build on the member. With no
      // member given, the field is left for the member box.
      if (aPerson_ID != 0) t->FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
      SetNewRowDefaults();
      FNewRecord = true;
      FRecordHasChanged = true;
    }
    RecordReady();
    if (TComboBox* years = ClubYearBox()) FillClubYearList(years);
    // With the member known, typing starts in the first editor; otherwise the member has to be
    // picked first.
    if (aPerson_ID != 0 && FirstEditor() != nullptr && FirstEditor()->Enabled()) SetActiveControl(FirstEditor());
    else if (MemberBox() != nullptr && MemberBox()->Visible()) SetActiveControl(MemberBox());
    // Both flags must fall before UpdateStatusPanel, which returns without writing while either is
    // set.
    FSettingUpRecord = false;
    FSettingUpForm = false;
    FRecordLoaded = true;
    UpdateStatusPanel();
    SetStatusBarModifiedBy();
    UpdateCaption();
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    FSettingUpForm = false;
    FRecordLoaded = false;
    const std::string message = std::string(e.what());
    ShowErrorMessage(std::string("Error: ") + f.KeyField + ": " + IntToStr(aRecord_ID) + ", " + message);
    // The failed set-up may have left an inserted row. A second failure while dropping it is
    // swallowed so that the first one still reaches the log.
    try {
      CancelPending();
    } catch (const std::exception&) {
    }
    WriteErrorLog(std::string(f.LogName) + ".SetupRecord: " + f.KeyField + ": " + IntToStr(aRecord_ID) + ", " +
                  message);
  }
}

// Closes every table and query the dialog owns, makes them read-only and opens again those that
// were open. The dialog's own table comes last, after its lookups, and is opened even if it was
// closed.
void TRecordDialog::ApplyLock() {
  FIsLocked = true;
  ksdb::TKSDBTable* own = RecordTable();
  const Variant id(FFormRecord_ID);
  std::vector<TDataSet*> reopen;
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* t = dynamic_cast<ksdb::TKSDBTable*>(Components(i))) {
      if (t->Active()) reopen.push_back(t);
      t->Close();
      t->SetReadOnly(true);
    } else if (auto* q = dynamic_cast<ksdb::TKSDBQuery*>(Components(i))) {
      if (q->Active()) reopen.push_back(q);
      q->Close();
      q->SetReadOnly(true);
    }
  }
  for (TDataSet* d : reopen)
    if (d != own) d->Open();
  own->Open();
  // Reopening loses the position, so the row is found again by its key; a new row has no key to
  // look for.
  if (FFormRecord_ID != 0) own->Locate(Family().KeyField, id, {});
  for (IDataAwareControl* c : DataAwareControls(this)) c->SetReadOnly(true);
  for (TControl* b : LockedButtons()) b->SetEnabled(false);
}

void TRecordDialog::UpdateStatusPanel() {
  if (FSettingUpRecord || FSettingUpForm) return;
  // A lock outranks a change: a locked record reads "Locked" even when FRecordHasChanged is set.
  StatusBar1->Panels(0)->SetText(FIsLocked ? "Locked" : FRecordHasChanged ? "Edit" : "Browse");
}

void TRecordDialog::SetStatusBarModifiedBy() {
  ksdb::TKSDBTable* t = RecordTable();
  if (!t->Active()) return;
  try {
    TField* created = t->FieldByName("Created");
    // A row without a creation time, such as a new one not yet posted, leaves the panels as they
    // are.
    if (created->IsNull() || created->AsDateTime() <= 0) return;
    StatusBar1->Panels(1)->SetText("Created " + DateTimeToStr(created->AsDateTime()));
    TField* modified = t->FieldByName("Modified");
    TField* by = t->FieldByName("Modified_By");
    const std::string name = by->IsNull() ? std::string() : GetUserScreenName(by->AsInteger());
    StatusBar1->Panels(2)->SetText("Modified " + (modified->IsNull() ? std::string() : DateTimeToStr(modified->AsDateTime())) +
                                   " by " + name);
  } catch (const std::exception& e) {
    const std::string message = std::string(e.what());
    ShowErrorMessage(message);
    WriteErrorLog(std::string(Family().StatusBarLogName) + ".SetStatusBarModifiedBy: " + message);
  }
}

void TRecordDialog::UpdateCaption() {
  const TRecordDialogFamily& f = Family();
  const std::string member = MemberText();
  // A locked award whose member box shows X reads "Award for: X   [ Locked ]"; with an empty box
  // it starts with "Award: <New>".
  std::string caption = member.empty() ? std::string(f.CaptionNew) : f.CaptionWithMember + member;
  if (FIsLocked) caption += LockedCaptionSuffix;
  SetCaption(caption);
}

void TRecordDialog::FillClubYearList(TComboBox* aBox) {
  ksdb::TKSDBQuery* q = OwnQuery();
  q->SetSQL("Select Club_Year from Gen_Club_Year \nOrder By Club_Year");
  q->Open();
  aBox->Items.Clear();
  aBox->Items.Add("");
  for (q->First(); !q->Eof(); q->Next()) aBox->Items.Add(q->FieldByName("Club_Year")->AsString());
  q->Close();
}

void TRecordDialog::FillItems(TComboBox* aBox, TDataSet* aDataSet, const std::string& aField,
                              const std::vector<std::string>& aLeading) {
  if (!aDataSet->Active()) aDataSet->Open();
  aBox->Items.Clear();
  for (const std::string& s : aLeading) aBox->Items.Add(s);
  // The bound controls do not follow the walk. It ends past the last row, so a caller that needs a
  // certain row of aDataSet must locate it afterwards.
  aDataSet->DisableControls();
  for (aDataSet->First(); !aDataSet->Eof(); aDataSet->Next()) aBox->Items.Add(aDataSet->FieldByName(aField)->AsString());
  aDataSet->EnableControls();
}

bool TRecordDialog::ClubYearFromDate(TDateTime aDate) {
  const std::string year = GetClubYearEncompassingADate(aDate);
  if (year.empty()) return false;
  ksdb::TKSDBTable* t = RecordTable();
  // An edit or insert under way is kept. A date without a club year has already returned, so it
  // never puts the row into editing.
  if (!Editing()) t->Edit();
  t->FieldByName("Club_Year")->SetAsString(year);
  return true;
}

// Stops at the first empty value, so the user sees one message at a time, in the dialog's order.
// The editor gets the focus only if it is visible and enabled; the message and the refusal come
// either way.
bool TRecordDialog::Validate() {
  FRequiredFieldIsEmpty = false;
  for (const TRequired& r : RequiredFields()) {
    if (!r.Empty) continue;
    if (r.Editor != nullptr && r.Editor->Visible() && r.Editor->Enabled()) SetActiveControl(r.Editor);
    ShowErrorMessage(r.Message);
    FRequiredFieldIsEmpty = true;
    return false;
  }
  return true;
}

void TRecordDialog::PostComponentEditValues() { PostEditValues(this); }

bool TRecordDialog::SaveAllChanges() {
  // Comes first so that a value still being typed is written before the checks and the post.
  PostComponentEditValues();
  if (!Validate()) return false;
  try {
    // Post runs TableBeforePost and TableAfterPost. With nothing in editing there is no post, and
    // the save still counts as successful.
    if (Editing()) RecordTable()->Post();
    FRecordHasChanged = false;
    return true;
  } catch (const std::exception& e) {
    const std::string message = std::string(e.what());
    WriteErrorLog(std::string(Family().LogName) + ".SaveAllChanges: " + message);
    ShowErrorMessage(message);
    return false;
  }
}

void TRecordDialog::CloseWith(TModalResult aResult) {
  FFormClosing = true;
  SetModalResult(aResult);
}

void TRecordDialog::RefreshFamilyList() {
  if (Family().ListNo >= 0 && FormManager() != nullptr) FormManager()->RefreshAList(Family().ListNo);
}

void TRecordDialog::SetMemberListFilter(bool aAllMembers) {
  if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
  // The shared member list stays on all members: filtering it again for
  // each new or existing row would make every box over it read all its
  // records again.  The box shows the part a new row offers from the rows
  // it holds.
  DM1()->SetMemberFilter(true);
  if (TDBLookupComboBox* box = MemberBox()) {
    std::vector<std::string> offered;
    // Only a new row is limited. SetupRecord asks for all members for an existing one, whose
    // member may have another status.
    if (!aAllMembers) offered = {"Active", "Visitor"};
    box->SetListFilter("Status", std::move(offered));
  }
}

// With the ID back at 0, the row counts as new until TableAfterPost takes its key.
void TRecordDialog::StartedNewRow() {
  Tag = 0;
  FFormRecord_ID = 0;
  FNewRecord = true;
  FRecordHasChanged = true;
  UpdateStatusPanel();
}

void TRecordDialog::MemberPicked() {
  TDBLookupComboBox* box = MemberBox();
  // An emptied box keeps the earlier member ID, while a key that is not a number gives 0.
  if (!FSettingUpRecord && box != nullptr && !box->KeyValue().empty())
    FFormPerson_ID = StrToIntDef(box->KeyValue(), 0);
  UpdateCaption();
}

void TRecordDialog::SaveAndClose() {
  // An untouched contact closes with mrCancel, while an untouched award is still validated and
  // closes with mrOk. A new row never takes this way out, because it starts as changed.
  if (Family().NothingChangedCancels && !FRecordHasChanged && !Editing()) {
    CloseWith(mrCancel);
    return;
  }
  if (SaveAllChanges()) CloseWith(mrOk);
}

void TRecordDialog::CancelAndClose() {
  // Raised before the cancel, so code that the cancel sets off already sees the window closing.
  FFormClosing = true;
  CancelPending();
  CloseWith(mrCancel);
}

void TRecordDialog::btnOKClick(TPersistent*) {
  FFormClosing = true;
  SaveAndClose();
  // A failed validation or post sets no modal result; the window stays open, so the flag is taken
  // back.
  if (ModalResult() == mrNone) FFormClosing = false;
}

void TRecordDialog::btnCancelClick(TPersistent*) { CancelAndClose(); }

void TRecordDialog::TableBeforePost() {
  // The dialog's own changes go in before the stamps, within the same post.
  BeforePostRow();
  StampCreatedAndModified(RecordTable());
}

void TRecordDialog::TableAfterPost() {
  ksdb::TKSDBTable* t = RecordTable();
  // The posted row's own key: the table's last automatic value may have
  // been moved by another copy of the program meanwhile.
  FFormRecord_ID = t->FieldByName(Family().KeyField)->AsInteger();
  Tag = FFormRecord_ID;
  TField* person = t->FieldByName("Person_ID");
  // The member may have been changed in the row, so the dialog follows what was posted; an empty
  // field keeps the earlier ID.
  if (!person->IsNull()) FFormPerson_ID = person->AsInteger();
  // Runs after the key and member are taken over, so the dialog's hook can rely on RecordID and
  // PersonID, even for a row that was new.
  AfterPostRow();
  UpdateStatusPanel();
  SetStatusBarModifiedBy();
  RefreshFamilyList();
}

void TRecordDialog::TableAfterEdit() {
  if (FSettingUpRecord) return;
  FRecordHasChanged = true;
  UpdateStatusPanel();
}

}  // namespace ks
