/*
 * Keeps three things in step while a donation is edited: the Donation row, the award boxes, which
 * belong to no Donation field, and the member's grid of earlier donation awards. RecordReady fills
 * the boxes and the grid once a row is loaded, and the select handlers refresh them as the user
 * changes member, fund or award. Saving runs through SaveAllChanges, which posts the donation
 * first and only then lets CreateDonationAward add an Award row that carries its Donation_ID.
 * FSettingUpRecord silences the handlers while code fills the controls, and FRecordHasChanged
 * remembers edits that the table's state can't show.
 */
#include "app/members/donation_dialog.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/award_dialog.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

// The name box is emptied here because just an existing donation shows it; RecordReady then fills
// it from the person's filing name.
void TFormDonationDlg::OpenLookups() {
  if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
  cbMember->SetListSource(DM1()->dsMember);
  FillItems(cbFund, DM1()->tblGen_Donation_Fund, "Fund");
  edMemberName->SetText("");
}

void TFormDonationDlg::SetNewRowDefaults() {
  tblDonation->FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
  tblDonation->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  FNeedToSave = true;
}

// The query is needed just long enough to copy the descriptions into the box. Group_Item_Order
// sets the order of the list, and RecordReady relies on it when it turns a count of earlier awards
// into a list index.
void TFormDonationDlg::FillAwardNameList() {
  qryDonationAwards->Close();
  qryDonationAwards->SetSQL(
      "select Description, Group_Item_Order from Inventory where Is_Donation_Award = True order by Group_Item_Order");
  FillItems(cbAwardName, qryDonationAwards, "Description");
  qryDonationAwards->Close();
}

// Reads the awards of the person in FFormPerson_ID, so set that first. RecordReady also uses the
// row count of this result to choose the next award.
void TFormDonationDlg::OpenAwardGrid() {
  qryAwardGrid->Close();
  qryAwardGrid->SetSQL(
      "select Award_ID, Date_Earned, Award_Name from Award where Person_ID = :vPerson_ID and Award_Source = "
      "'Donation' order by Date_Earned");
  qryAwardGrid->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  qryAwardGrid->Open();
}

void TFormDonationDlg::SetAwardReceived(const std::string& aText) {
  const int i = cbAwardReceived->Items.IndexOf(aText);
  // IndexOf gives -1 for a text the list lacks; the first entry is then selected rather than
  // leaving the box blank.
  cbAwardReceived->SetItemIndex(i < 0 ? 0 : i);
}

// Takes the state from the award tied to both this member and this donation. A donation without an
// award shows "No".
void TFormDonationDlg::SetAwardReceivedFromLookup() {
  qryAwardLookup->Close();
  qryAwardLookup->SetSQL(
      "select Award_Received from Award where Person_ID = :vPerson_ID and Donation_ID = :vDonation_ID");
  qryAwardLookup->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  qryAwardLookup->ParamByName("vDonation_ID")->SetAsInteger(FFormRecord_ID);
  qryAwardLookup->Open();
  SetAwardReceived(qryAwardLookup->Eof() ? "No" : qryAwardLookup->FieldByName("Award_Received")->AsString());
  qryAwardLookup->Close();
}

void TFormDonationDlg::EnableAwardPart(bool aEnabled) {
  for (TControl* c : std::initializer_list<TControl*>{cbAwardName, lblAwardName, cbAwardReceived, lblAwardReceived})
    c->SetEnabled(aEnabled);
  // The date is open just when the award part is enabled and the award was received, so set the
  // received box before calling this. With "No" in the box, EnableAwardPart(true) still leaves the
  // date disabled.
  const bool date = aEnabled && cbAwardReceived->Text() == "Yes";
  deAwardDate->SetEnabled(date);
  lblAwardDate->SetEnabled(date);
}

// Looks the lock up again for the current member; with no member chosen (0) nothing is locked. The
// buttons follow the result both ways, but the member box is only ever made read-only here, so
// code that wants it editable again has to reset it itself.
void TFormDonationDlg::ApplyDonationLock() {
  FIsLocked = FFormPerson_ID != 0 && PersonIsLocked(FFormPerson_ID);
  for (TControl* b : LockedButtons()) b->SetEnabled(!FIsLocked);
  if (FIsLocked) cbMember->SetReadOnly(true);
}

void TFormDonationDlg::RecordReady() {
  TField* received = tblDonation->FieldByName("Date_Received");
  // Moves the club year along with the received date. The tests keep this from happening while a
  // row is being set up, when the record is locked, before a member is chosen, or when the date is
  // cleared.
  received->OnChange = [this](TField* f) {
    if (FSettingUpRecord || FIsLocked || FFormPerson_ID == 0 || f->IsNull()) return;
    ClubYearFromDate(f->AsDateTime());
  };
  if (!FNewRecord) edMemberName->SetText(GetPersonFilingName(FFormPerson_ID));
  TField* autoCreated = tblDonation->FieldByName("AutoCreated");
  FAutoCreated = !autoCreated->IsNull() && autoCreated->AsBoolean();
  // The list has to be filled before an entry can be selected below, and the grid opened before
  // its rows can be counted.
  FillAwardNameList();
  if (FNewRecord) SetAwardReceived("No");
  else SetAwardReceivedFromLookup();
  OpenAwardGrid();
  // The count of earlier donation awards serves as the list index. With 5 entries, a member with 2
  // awards gets index 2, the third entry; one with 7 gets index 4, the last.
  if (FNewRecord) {
    const int k = qryAwardGrid->RecordCount();
    const int entries = cbAwardName->Items.Count();
    // A member past the top of the ladder is offered its top rung again.
    if (entries > 1) cbAwardName->SetItemIndex(k < entries ? k : entries - 1);
  } else {
    const std::string name = TOfferings::GetAwardNameByDonationID(FFormRecord_ID);
    cbAwardName->SetItemIndex(cbAwardName->Items.IndexOf(name));
  }
  // An existing donation that a user entered keeps its award part disabled; a new or an
  // automatically created one can still be given an award.
  EnableAwardPart(FNewRecord || FAutoCreated);
  cbMember->SetVisible(FNewRecord);
  edMemberName->SetVisible(!FNewRecord);
  lblAutoCreated->SetVisible(FAutoCreated);
  // The amount, date, member, club year and fund of such a row are made read-only, which leaves
  // the other editors usable.
  if (FAutoCreated) {
    lblAmount->SetCaption("Total Amount*:");
    lblReceived->SetCaption("Last Received*:");
    for (IDataAwareControl* c : std::initializer_list<IDataAwareControl*>{ceAmount, deReceived, cbMember, cbClubYear, cbFund})
      c->SetReadOnly(true);
  }
  // 0 stands for no fund, so later code can test for an ID above 0 before it writes one.
  FFormFund_ID = tblDonation->FieldByName("Fund_ID")->IsNull() ? 0 : tblDonation->FieldByName("Fund_ID")->AsInteger();
  // A lock that is already set is not looked up again; the member box is just frozen to match it.
  if (!FIsLocked) ApplyDonationLock();
  else cbMember->SetReadOnly(true);
  // A new row counts as changed from the start, so SaveAllChanges goes on to the award step even
  // if the user touched nothing else.
  FRecordHasChanged = FNewRecord;
}

// Each entry pairs a condition that means "missing" with a control and a message. The member
// counts as missing only when both name controls are empty, since a new donation uses the box and
// an existing one the plain edit.
std::vector<TRecordDialog::TRequired> TFormDonationDlg::RequiredFields() {
  return {{cbMember->Text().empty() && edMemberName->Text().empty(), cbMember, "A Member Name is required"},
          {Trim(ceAmount->Text()).empty(), ceAmount, "An amount is required"},
          {Trim(cbFund->Text()).empty(), ceAmount,
           "A purpose/fund is required. \nNote: If you need to create a new choice, you may do that under Admin > "
           "Generic Lookups."},
          {Trim(deReceived->Text()).empty(), deReceived, "The Date Received is required."}};
}

// Derives Fund_ID from the fund's name just before the row is written, so the two agree. A name
// that yields no positive ID leaves the Fund_ID field as it was, and without the main window there
// is no lookup at all.
void TFormDonationDlg::BeforePostRow() {
  if (FormMain() == nullptr) return;
  const std::string fund = tblDonation->FieldByName("Fund")->AsString();
  FFormFund_ID = FormMain()->GetFundID(fund);
  if (FFormFund_ID > 0) tblDonation->FieldByName("Fund_ID")->SetAsInteger(FFormFund_ID);
}

void TFormDonationDlg::cbMemberSelect(TPersistent*) {
  if (!FSettingUpRecord && !cbMember->KeyValue().empty()) {
    // The person must be set before the calls below, as the lock, the grid and the award lookup
    // all read FFormPerson_ID. A key that is not a number becomes 0, which means no member.
    FFormPerson_ID = StrToIntDef(cbMember->KeyValue(), 0);
    if (FormMain() != nullptr) FFormFund_ID = FormMain()->GetFundID(cbFund->Text());
    ApplyDonationLock();
    OpenAwardGrid();
    SetAwardReceivedFromLookup();
  }
  UpdateCaption();
}

void TFormDonationDlg::cbFundSelect(TPersistent*) {
  if (FSettingUpRecord) return;
  if (FFormPerson_ID != 0) ApplyDonationLock();
  if (FormMain() != nullptr && Editing()) {
    FFormFund_ID = FormMain()->GetFundID(cbFund->Text());
    // Pending editor values go into the row first, then the ID that matches the chosen fund is
    // written beside them.
    PostComponentEditValues();
    if (FFormFund_ID > 0) tblDonation->FieldByName("Fund_ID")->SetAsInteger(FFormFund_ID);
  }
}

void TFormDonationDlg::cbAwardNameSelect(TPersistent*) {
  // The award choice is not held in the Donation row, so choosing one does not put the table into
  // edit mode. Without this flag SaveAllChanges would see no change and skip the award.
  if (!FSettingUpRecord) FRecordHasChanged = true;
}

void TFormDonationDlg::cbAwardReceivedSelect(TPersistent*) {
  if (FSettingUpRecord) return;
  FRecordHasChanged = true;
  const bool yes = cbAwardReceived->Text() == "Yes";
  deAwardDate->SetEnabled(yes);
  lblAwardDate->SetEnabled(yes);
  // "No" clears the date, while "Yes" offers the current club date but keeps a date the user has
  // already typed.
  if (!yes) deAwardDate->SetText("");
  else if (Trim(deAwardDate->Text()).empty()) deAwardDate->SetDate(CurrentClubDate());
}

void TFormDonationDlg::dsDonationStateChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm) return;
  if (Editing()) FRecordHasChanged = true;
  UpdateStatusPanel();
}

// Runs two checks before it inserts anything: whether the member has this item from a donation in
// the same club year, which he may override, and whether this very donation has an award, which
// ends the matter. The donation is already posted by then, so both refusals close the dialog with
// OK.
bool TFormDonationDlg::CreateDonationAward(const std::string& aClubYear) {
  const std::string name = cbAwardName->Text();
  const std::string item = GetInventoryItemNumberByDescription(name);
  ksdb::TKSDBQuery* q = OwnQuery();
  q->SetSQL(
      "select Award_ID from Award \nwhere (Person_ID = :vPerson_ID) and (Item_Number = :vItem_Number) \nand "
      "(Award_Source = 'Donation')\nand (Club_Year = :vClub_Year)");
  q->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  q->ParamByName("vItem_Number")->SetAsString(item);
  q->ParamByName("vClub_Year")->SetAsString(aClubYear);
  q->Open();
  const bool earned = !q->Eof();
  // The same query object serves both checks, so it is closed before it gets its next statement.
  q->Close();
  if (earned && !AskYesNo("The donation has been posted, however this member has already earned a " + name +
                          " for the " + aClubYear + " Club Year. Are you sure you want to create another?")) {
    CloseWith(mrOk);
    return false;
  }
  q->SetSQL("select Award_ID from Award where Person_ID = :vPerson_ID and Donation_ID = :vDonation_ID and "
            "Award_Source = 'Donation'");
  q->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  q->ParamByName("vDonation_ID")->SetAsInteger(FFormRecord_ID);
  q->Open();
  const bool hasAward = !q->Eof();
  q->Close();
  if (hasAward) {
    CloseWith(mrOk);
    return false;
  }
  try {
    if (!tblAward->Active()) tblAward->Open();
    tblAward->Insert();
    tblAward->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
    tblAward->FieldByName("Award_Name")->SetAsString(name);
    tblAward->FieldByName("Donation_ID")->SetAsInteger(FFormRecord_ID);
    // An award name with no matching inventory item still gets its row, just without an item
    // number and, further down, without a stock change.
    if (!item.empty()) tblAward->FieldByName("Item_Number")->SetAsString(item);
    tblAward->FieldByName("Award_Source")->SetAsString("Donation");
    tblAward->FieldByName("Award_Info")->SetAsString(CurrentClubYear());
    tblAward->FieldByName("Note")->SetAsString(cbFund->Text() + " donation");
    tblAward->FieldByName("Award_Received")->SetAsString(cbAwardReceived->Text());
    if (cbAwardReceived->Text() != "No" && deAwardDate->Date() > 0)
      tblAward->FieldByName("Date_Received")->SetAsDateTime(deAwardDate->Date());
    TField* received = tblDonation->FieldByName("Date_Received");
    // The award counts as earned on the day the donation was received, not on the day it is
    // entered.
    if (!received->IsNull()) tblAward->FieldByName("Date_Earned")->SetAsDateTime(received->AsDateTime());
    if (!aClubYear.empty()) tblAward->FieldByName("Club_Year")->SetAsString(aClubYear);
    StampCreatedAndModified(tblAward);
    // The tests run left to right, so stock is reduced by one only when reduction is enabled and
    // the item is known. AdjustInventory is set only if that update reports success.
    if (InventoryReductionEnabled() && !item.empty() && UpdateInventoryCount(item, -1))
      tblAward->FieldByName("AdjustInventory")->SetAsBoolean(true);
    tblAward->Post();
    return true;
  } catch (const std::exception& e) {
    const std::string message = e.what();
    WriteErrorLog("FormDonationDlg.cxButtonOkClick with tblAward: " + message);
    ShowErrorMessage(message);
    // A failed post leaves the new row pending; cancelling it returns the table to browsing. The
    // false result keeps SaveAndClose from closing the dialog, so the user sees the message and
    // still has his entries.
    if (tblAward->State() == dsInsert) tblAward->Cancel();
    return false;
  }
}

bool TFormDonationDlg::SaveAllChanges() {
  PostComponentEditValues();
  if (!Validate()) return false;
  // Read before the post, because posting ends edit mode and Editing() would then no longer tell
  // that something had changed.
  const bool changed = FRecordHasChanged || Editing();
  if (Editing()) tblDonation->Post();
  FRecordHasChanged = false;
  FNewRecord = false;
  FFormPerson_ID = tblDonation->FieldByName("Person_ID")->AsInteger();
  TField* received = tblDonation->FieldByName("Date_Received");
  // The award's club year comes from the date received, not from the donation's own Club_Year
  // field. Without a date it is empty, and the award's Club_Year is then left unset.
  const std::string year = received->IsNull() ? std::string() : GetClubYearOfSessionDate(received->AsDateTime());
  // An unchanged donation, or one with no award name chosen, is complete at this point and counts
  // as saved.
  if (!changed || cbAwardName->Text().empty()) return true;
  return CreateDonationAward(year);
}

void TFormDonationDlg::SaveAndClose() {
  if (SaveAllChanges()) CloseWith(mrOk);
}

void TFormDonationDlg::CancelAndClose() {
  // An award row still being inserted is dropped before the base class closes the dialog, so it
  // can't be posted later by accident.
  if (tblAward->Active() && tblAward->State() == dsInsert) tblAward->Cancel();
  TRecordDialog::CancelAndClose();
}

void TFormDonationDlg::btnNewSameMemberClick(TPersistent*) {
  PostComponentEditValues();
  // The current donation must be saved in full before a new row starts. A false result also covers
  // the cases where CreateDonationAward has already closed the dialog.
  if (!Validate() || !SaveAllChanges()) return;
  // Keeps the change handlers quiet while the blank row and its boxes are filled; the flag is
  // dropped before the award part is enabled again.
  FSettingUpRecord = true;
  tblDonation->Insert();
  tblDonation->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  tblDonation->FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
  tblDonation->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  cbFund->SetText("");
  cbAwardName->SetItemIndex(-1);
  SetAwardReceived("No");
  deAwardDate->SetText("");
  FSettingUpRecord = false;
  FNeedToSave = true;
  StartedNewRow();
  EnableAwardPart(true);
  SetActiveControl(ceAmount);
}

void TFormDonationDlg::btnSameDonationNewMemberClick(TPersistent*) {
  PostComponentEditValues();
  if (!Validate()) return;
  // The values to carry over are read before the save and the insert, since the inserted row would
  // no longer show them.
  ksdb::TKSDBTable* t = tblDonation;
  const std::string award = cbAwardName->Text();
  TField* amountField = t->FieldByName("Amount");
  const Currency amount = amountField->IsNull() ? Currency() : amountField->AsCurrency();
  const std::string fund = cbFund->Text();
  const std::string note = t->FieldByName("Note")->AsString();
  TField* dateField = t->FieldByName("Date_Received");
  // A missing date, or one of 1 or less, is carried as 0, which means no date and leaves the new
  // row's field alone.
  const TDateTime date = !dateField->IsNull() && dateField->AsDateTime() > 1 ? dateField->AsDateTime() : 0;
  const std::string year = t->FieldByName("Club_Year")->AsString();
  const std::string received = cbAwardReceived->Text();
  const std::string awardDate = received == "Yes" ? deAwardDate->Text() : std::string();
  if (!SaveAllChanges()) return;
  FSettingUpRecord = true;
  cbMember->SetText("");
  SetMemberListFilter(false);
  t->Insert();
  amountField->SetAsCurrency(amount);
  t->FieldByName("Fund")->SetAsString(fund);
  if (FFormFund_ID > 0) t->FieldByName("Fund_ID")->SetAsInteger(FFormFund_ID);
  if (date > 0) dateField->SetAsDateTime(date);
  t->FieldByName("Club_Year")->SetAsString(year);
  t->FieldByName("Note")->SetAsString(note);
  // The grid still lists the previous member's awards; it stays closed until cbMemberSelect opens
  // it for the new one.
  qryAwardGrid->Close();
  cbAwardName->SetItemIndex(cbAwardName->Items.IndexOf(award));
  SetAwardReceived(received);
  deAwardDate->SetText(awardDate);
  FSettingUpRecord = false;
  // No member is chosen yet, so the handlers that need one do nothing until cbMemberSelect sets
  // the ID.
  FFormPerson_ID = 0;
  FNeedToSave = true;
  StartedNewRow();
  EnableAwardPart(true);
  cbMember->SetVisible(true);
  // Undoes the read-only state that a lock or an existing record may have left on the box, as the
  // user must now pick a member.
  cbMember->SetReadOnly(false);
  edMemberName->SetVisible(false);
  edMemberName->SetText("");
  UpdateCaption();
  SetActiveControl(cbMember);
}

void TFormDonationDlg::cxGridAwardsViewDblClick(TPersistent*) {
  if (!qryAwardGrid->Active() || qryAwardGrid->Eof()) return;
  // An award row still in edit or insert is posted before the award dialog opens. The grid is read
  // again only when that dialog returns true.
  if (tblAward->Active() && tblAward->State() != dsBrowse) tblAward->Post();
  const int awardID = qryAwardGrid->FieldByName("Award_ID")->AsInteger();
  if (FormManager() != nullptr && FormManager()->ShowAwardDialog(awardID, FFormPerson_ID)) OpenAwardGrid();
}

}  // namespace ks
