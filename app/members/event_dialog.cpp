/*
 * Edits one event record together with the awards tied to it. RecordReady fills the award list
 * from the event's name, then either keeps the default ticks (new record) or replaces them with
 * the ticks read from Award. Award rows are written by SaveWithAwards, after the event row is
 * saved, because they carry its ID. FSettingUpRecord and FSettingTicks mark changes made by code,
 * so the handlers that test them don't take these for the user's. FRecordHasChanged, or an open
 * edit, decides whether there is anything to save.
 */
#include "app/members/event_dialog.h"

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/members/award_dialog.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

// The tables belong to the shared data module and may be open already, so each is opened only when
// inactive.
void TFormEventDlg::OpenLookups() {
  if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
  if (!DM1()->tblOption->Active()) DM1()->tblOption->Open();
  cbMember->SetListSource(DM1()->dsMember);
  FillItems(cbEventName, tblGen_Event, "Event_Name");
}

void TFormEventDlg::RecordReady() {
  // Dates written while a record is being set up are passed over. That lets
  // btnSameEventNewMemberClick copy a club year and a date without the date working out the year
  // again.
  tblEvent->FieldByName("Event_Date")->OnChange = [this](TField* f) {
    if (FSettingUpRecord || f->IsNull()) return;
    ClubYearFromDate(f->AsDateTime());
  };
  // The list must be filled before TickExistingAwards runs, since that method ticks entries by
  // their name in the list.
  FListedEventName.clear();
  FillAwardList();
  SetAwardPart();
  if (!FNewRecord) TickExistingAwards();
  // A new record counts as changed from the start, so SaveWithAwards goes on to save it even if
  // the user touches nothing. An existing one starts unchanged.
  FRecordHasChanged = FNewRecord;
  UpdateButtons();
}

// The text "<new>" in the event box counts as no name, just like an empty box.
std::vector<TRecordDialog::TRequired> TFormEventDlg::RequiredFields() {
  const std::string name = cbEventName->Text();
  return {{cbMember->Text().empty(), cbMember, "A Member Name is required"},
          {name.empty() || name == "<new>", cbEventName, "An Event Name is required"},
          {cbClubYear->Text().empty(), cbClubYear, "A Club Year is required"}};
}

// Rebuilds the list for the name shown in the event box, not the one stored in the row, and
// remembers that name for cbEventNameSelect. An empty name leaves an empty list.
void TFormEventDlg::FillAwardList() {
  const std::string name = cbEventName->Text();
  FListedEventName = name;
  FSettingTicks = true;
  lstAwards->Clear();
  if (!name.empty()) {
    qryGen_Event_Award->Close();
    qryGen_Event_Award->SetSQL("select * from Gen_Event_Award where Event_Name = :vEvent_Name order by Sort_Order ");
    qryGen_Event_Award->ParamByName("vEvent_Name")->SetAsString(name);
    qryGen_Event_Award->Open();
    for (qryGen_Event_Award->First(); !qryGen_Event_Award->Eof(); qryGen_Event_Award->Next()) {
      lstAwards->Items.Add(qryGen_Event_Award->FieldByName("Award_Name")->AsString());
      TField* ticked = qryGen_Event_Award->FieldByName("Default_AsChecked");
      // The entry just added is the last one, hence Count() - 1. A null default counts as
      // unticked.
      lstAwards->SetChecked(lstAwards->Items.Count() - 1, !ticked->IsNull() && ticked->AsBoolean());
    }
    qryGen_Event_Award->Close();
  }
  FSettingTicks = false;
}

// Makes the ticks match the Award rows of this person and event. With A, B and C listed and rows
// for B and D, only B ends up ticked: D isn't in the list, so IndexOf gives a negative index and
// it is passed over.
void TFormEventDlg::TickExistingAwards() {
  FSettingTicks = true;
  // The default ticks set by FillAwardList have to go first, or awards never earned would show as
  // earned.
  for (int i = 0; i < lstAwards->Items.Count(); ++i) lstAwards->SetChecked(i, false);
  qryAward->Close();
  qryAward->SetSQL("select * from Award where (Person_ID = :vPerson_ID) and (Event_ID = :vEvent_ID)");
  qryAward->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  qryAward->ParamByName("vEvent_ID")->SetAsInteger(FFormRecord_ID);
  qryAward->Open();
  for (qryAward->First(); !qryAward->Eof(); qryAward->Next()) {
    const int i = lstAwards->Items.IndexOf(qryAward->FieldByName("Award_Name")->AsString());
    if (i >= 0) lstAwards->SetChecked(i, true);
  }
  qryAward->Close();
  FSettingTicks = false;
}

// The received choice can be made only on a new, unlocked record, because WriteAwardRows reads it
// just once, when that record is first saved.
void TFormEventDlg::SetAwardPart() {
  const bool isNew = FNewRecord && !FIsLocked;
  lblAwardList->SetCaption(isNew ? "Select awards earned by this member for this event:"
                                 : "Awards \"checked\" were earned by this member for this event:");
  cbAwardReceived->SetItemIndex(0);
  cbAwardReceived->SetEnabled(isNew);
  lblAwardReceived->SetEnabled(isNew);
  lblDateReceived->SetEnabled(isNew);
  // The date stays off until cbAwardReceivedSelect sees "Yes".
  deDateReceived->SetEnabled(false);
}

// This is looser than RequiredFields: a missing club year leaves the buttons enabled and is caught
// by the required-field list instead.
void TFormEventDlg::UpdateButtons() {
  const bool ok = !FIsLocked && !cbMember->Text().empty() && !cbEventName->Text().empty();
  for (TControl* b : LockedButtons()) b->SetEnabled(ok);
}

void TFormEventDlg::cbMemberSelect(TPersistent*) {
  UpdateCaption();
  UpdateButtons();
  if (FSettingUpRecord) return;
  // The ticks depend on the person as well as the event, so a saved event reads them again for the
  // member now chosen.
  if (!FNewRecord) TickExistingAwards();
}

// A user's pick only: the shown text also changes while the row is posted
// and re-read, and a refill then would lose the ticks.
void TFormEventDlg::cbEventNameSelect(TPersistent*) {
  if (cbEventName->Text() != FListedEventName) FillAwardList();
  UpdateButtons();
}

void TFormEventDlg::dsEventStateChange(TPersistent*) {
  // Moving to or inserting a row during set-up also changes the state, and that must not mark the
  // record as changed.
  if (FSettingUpRecord || FSettingUpForm) return;
  if (Editing()) FRecordHasChanged = true;
  UpdateStatusPanel();
}

void TFormEventDlg::lstAwardsClickCheck(TPersistent*) {
  if (FSettingTicks || FSettingUpRecord) return;
  // The awards of a saved event are changed through the award dialog: a
  // user's tick there is taken back.
  if (!FNewRecord || FIsLocked) {
    // Reading the rows again restores the whole list, whichever tick was clicked.
    TickExistingAwards();
    return;
  }
  FRecordHasChanged = true;
  UpdateStatusPanel();
}

// The keyboard starts on the first award; a selection left behind would
// read as a choice.
void TFormEventDlg::lstAwardsEnter(TPersistent*) {
  if (lstAwards->Items.Count() > 0) lstAwards->SetItemIndex(0);
}

void TFormEventDlg::lstAwardsExit(TPersistent*) { lstAwards->SetItemIndex(-1); }

void TFormEventDlg::cbAwardReceivedSelect(TPersistent*) {
  const bool yes = cbAwardReceived->Text() == "Yes";
  deDateReceived->SetEnabled(yes);
  lblDateReceived->SetEnabled(yes);
  // The event's date is offered only when the box is blank, so a date already entered survives
  // switching the choice back and forth.
  if (yes && Trim(deDateReceived->Text()).empty()) {
    TField* date = tblEvent->FieldByName("Event_Date");
    if (!date->IsNull()) deDateReceived->SetDate(date->AsDateTime());
  }
}

// Replaces the Award rows of this person and event with one row for each ticked entry.
// FFormPerson_ID and FFormRecord_ID must already be those of the saved event.
void TFormEventDlg::WriteAwardRows() {
  const bool reduce = InventoryReductionEnabled();
  ksdb::TKSDBQuery* q = OwnQuery();
  // Stock must be given back before the delete, as the old rows hold the item numbers and the
  // AdjustInventory marks. An item whose row is marked gets 1 back here and loses 1 again below if
  // its award is still ticked, so its count ends where it began.
  if (reduce) {
    q->SetSQL("select Item_Number, AdjustInventory from Award where (Person_ID = :vPerson_ID) and (Event_ID = :vEvent_ID)");
    q->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
    q->ParamByName("vEvent_ID")->SetAsInteger(FFormRecord_ID);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      TField* adjusted = q->FieldByName("AdjustInventory");
      if (adjusted->IsNull() || !adjusted->AsBoolean()) continue;
      if (!UpdateInventoryCount(q->FieldByName("Item_Number")->AsString(), 1))
        ShowErrorMessage("The system was unable to add this item back into the Inventory count");
    }
    q->Close();
  }
  q->SetSQL("delete from Award where (Person_ID = :vPerson_ID) and (Event_ID = :vEvent_ID) ");
  q->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  q->ParamByName("vEvent_ID")->SetAsInteger(FFormRecord_ID);
  q->ExecSQL();
  ksdb::TKSDBTable* award = DM1()->tblAward;
  if (!award->Active()) award->Open();
  TField* eventDate = tblEvent->FieldByName("Event_Date");
  const bool received = cbAwardReceived->Text() == "Yes";
  const TDateTime receivedDate = deDateReceived->Date();
  for (int i = 0; i < lstAwards->Items.Count(); ++i) {
    if (!lstAwards->Checked(i)) continue;
    const std::string name = lstAwards->Items[i];
    award->Insert();
    award->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
    award->FieldByName("Event_ID")->SetAsInteger(FFormRecord_ID);
    award->FieldByName("Award_Source")->SetAsString("Event");
    award->FieldByName("Award_Name")->SetAsString(name);
    const std::string item = GetInventoryItemNumberByDescription(name);
    // An award without a matching inventory item is still written, but without an item number and
    // without touching the stock.
    if (!item.empty()) award->FieldByName("Item_Number")->SetAsString(item);
    if (!eventDate->IsNull() && eventDate->AsDateTime() > 0)
      award->FieldByName("Date_Earned")->SetAsDateTime(eventDate->AsDateTime());
    award->FieldByName("Award_Received")->SetAsString(cbAwardReceived->Text());
    if (received && receivedDate > 0) award->FieldByName("Date_Received")->SetAsDateTime(receivedDate);
    award->FieldByName("Club_Year")->SetAsString(cbClubYear->Text());
    StampCreatedAndModified(award);
    // The mark is set only when the count was really lowered, so the add-back above never returns
    // an item that wasn't taken.
    if (reduce && !item.empty() && UpdateInventoryCount(item, -1))
      award->FieldByName("AdjustInventory")->SetAsBoolean(true);
    award->Post();
  }
  lstAwards->SetItemIndex(-1);
}

bool TFormEventDlg::SaveWithAwards() {
  if (!FRecordHasChanged && !Editing()) return true;
  // The new-record state is noted before saving, so the choice to write awards doesn't hang on
  // what SaveAllChanges does to the flag. An existing event's awards are left alone.
  const bool wasNew = FNewRecord;
  if (!SaveAllChanges()) return false;
  if (wasNew) WriteAwardRows();
  FNewRecord = false;
  return true;
}

// Closing with nothing changed answers mrCancel, so the caller can tell it from a save. A failed
// save leaves the dialog open.
void TFormEventDlg::SaveAndClose() {
  if (!FRecordHasChanged && !Editing()) {
    CloseWith(mrCancel);
    return;
  }
  if (SaveWithAwards()) CloseWith(mrOk);
}

void TFormEventDlg::btnNewSameMemberClick(TPersistent*) {
  if (!SaveWithAwards()) return;
  if (FormManager() != nullptr) FormManager()->RefreshAList(1);
  FSettingUpRecord = true;
  StartedNewRow();
  tblEvent->Insert();
  if (FFormPerson_ID != 0) tblEvent->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  // Emptying the name before FillAwardList leaves the award list blank until an event is picked.
  cbEventName->SetText("");
  FillAwardList();
  FSettingUpRecord = false;
  SetAwardPart();
  UpdateStatusPanel();
  UpdateButtons();
  SetActiveControl(cbEventName);
}

void TFormEventDlg::btnSameEventNewMemberClick(TPersistent*) {
  if (!SaveWithAwards()) return;
  ksdb::TKSDBTable* t = tblEvent;
  // The values are copied out after the save and before Insert, which moves the table to a blank
  // row.
  const std::string name = t->FieldByName("Event_Name")->AsString();
  const std::string location = t->FieldByName("Location")->AsString();
  TField* dateField = t->FieldByName("Event_Date");
  // A date of 1 or less becomes 0, meaning none, and Event_Date is then left unset in the new row.
  const TDateTime date = !dateField->IsNull() && dateField->AsDateTime() > 1 ? dateField->AsDateTime() : 0;
  const std::string note = t->FieldByName("Note")->AsString();
  const std::string year = t->FieldByName("Club_Year")->AsString();
  const std::string received = cbAwardReceived->Text();
  const std::string receivedDate = deDateReceived->Text();
  FSettingUpRecord = true;
  StartedNewRow();
  FFormPerson_ID = 0;
  SetMemberListFilter(false);
  t->Insert();
  t->FieldByName("Event_Name")->SetAsString(name);
  t->FieldByName("Location")->SetAsString(location);
  t->FieldByName("Club_Year")->SetAsString(year);
  t->FieldByName("Note")->SetAsString(note);
  if (date > 0) dateField->SetAsDateTime(date);
  cbMember->SetText("");
  FListedEventName.clear();
  FillAwardList();
  FSettingUpRecord = false;
  SetAwardPart();
  // The received choice and its date carry over to the next member.
  cbAwardReceived->SetText(received);
  deDateReceived->SetText(receivedDate);
  // SetAwardPart has just reset the choice and turned the date off, so both are restored after it,
  // and the date box is enabled to match the choice.
  deDateReceived->SetEnabled(received == "Yes");
  UpdateStatusPanel();
  UpdateCaption();
  UpdateButtons();
  SetActiveControl(cbMember);
}

void TFormEventDlg::lstAwardsDblClick(TPersistent*) {
  const int i = lstAwards->ItemIndex();
  if (i < 0) return;
  // Saving first gives a new event its Award rows; without them the Locate below would find
  // nothing to open.
  if (Editing()) {
    if (!SaveWithAwards()) return;
  }
  ksdb::TKSDBTable* award = DM1()->tblAward;
  if (!award->Active()) award->Open();
  else award->Refresh();
  if (!award->Locate("Person_ID;Event_ID;Award_Name",
                     VarArrayOf({FFormPerson_ID, FFormRecord_ID, lstAwards->Items[i]}), {})) {
    ShowInformationMessage("Only those existing awards, identified with a checkmark, may be opened.");
    return;
  }
  const int awardID = award->FieldByName("Award_ID")->AsInteger();
  // The award may have been altered in its dialog, so the ticks are read again once it reports
  // success.
  if (FormManager() != nullptr && FormManager()->ShowAwardDialog(awardID, FFormPerson_ID)) TickExistingAwards();
}

}  // namespace ks
