/*
 * Lets the user edit one visit of a member, or merge an old leader record into a clubber record.
 * The visit dialog works directly on the caller's dataset: showing it notes the starting bringer
 * and date, the change handlers mark that something was touched, and OK posts the row and compares
 * old with new to move credit and attendance. The leader dialog offers the clubbers of the
 * leader's household and, once the merge succeeds, has the leader deleted. Both reach the other
 * tables through the main window's routines, so without a main window their OK does nothing.
 */
#include "app/members/member_small_dialogs.h"

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The rows of aSql (first column a text) as items after an empty one.
void FillList(TComboBox* aCombo, const std::string& aSql, const std::string& aClubYear = "") {
  aCombo->Items.Clear();
  // Item 0 is the empty choice; the names from the query begin at index 1.
  aCombo->Items.Add("");
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  // Setting a parameter the SQL doesn't have would fail, so the year is passed only where one is
  // declared.
  if (q.Params().Count() > 0) q.ParamByName("vClub_Year")->SetAsString(aClubYear);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) aCombo->Items.Add(q.Fields().Fields(0)->AsString());
}

}  // namespace

void RefreshAfterVisitChange() {
  if (TFormManager* m = FormManager()) {
    for (int list : {8, 11, 10}) m->RefreshAList(list);
    m->RefreshMemberAttendanceData();
    m->RefreshMemberVisitorData();
    m->RefreshMemberRoleData();
  }
  // The home page belongs to the concrete main form, so the step is skipped when another object
  // supplies the routines.
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) main->RefreshHomePageVisitors();
}

// ---- TFormVisitDlg ------------------------------------------------------------

void TFormVisitDlg::Created() {
  TDialogAncestor::Created();
  FRecordHasChanged = false;
  // The names keep their own IDs: two members may share a filing name.
  cxComboBoxGuestOf->Items.Clear();
  cxComboBoxGuestOf->Items.Add("");
  // Runs parallel to the combo's items: each Add needs its push_back, or a selected name would
  // yield another member's ID.
  FGuestIDs = {0};
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Person_ID, Filing_Name from Person where (Person_ID > 0) Order by Filing_Name");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    cxComboBoxGuestOf->Items.Add(q.FieldByName("Filing_Name")->AsString());
    FGuestIDs.push_back(q.FieldByName("Person_ID")->AsInteger());
  }
}

TDataSet* TFormVisitDlg::Visit() const { return dsVisit->DataSet(); }

int32_t TFormVisitDlg::SelectedGuestID() const {
  const int i = cxComboBoxGuestOf->ItemIndex();
  // Nothing selected (-1), the empty item (0) and an index beyond the list all give -1.
  return i > 0 && i < static_cast<int>(FGuestIDs.size()) ? FGuestIDs[i] : -1;
}

void TFormVisitDlg::FormShow(TPersistent*) {
  // Held while the controls are filled, so the change handlers don't take the loading for the
  // user's work.
  FSettingUpForm = true;
  TDataSet* v = Visit();
  if (FNewRecord) {
    if (!IsEditMode(v->State())) v->Edit();
    v->FieldByName("Date_Visited")->SetAsDateTime(CurrentClubDate());
  }
  lblMemberName->SetCaption(GetPersonMailingName(v->FieldByName("Person_ID")->AsInteger()));
  FStartingBringerID = v->FieldByName("Brought_By_ID")->AsInteger();
  const std::string bringer = v->FieldByName("Brought_By_Name")->AsString();
  // Matched by ID because the names can repeat. A bringer who is gone leaves -1, and the label
  // shows his stored name instead.
  int index = -1;
  if (!FNewRecord && FStartingBringerID > 0)
    for (size_t i = 1; i < FGuestIDs.size(); ++i)
      if (FGuestIDs[i] == FStartingBringerID) index = static_cast<int>(i);
  cxComboBoxGuestOf->SetItemIndex(index);
  lblNoLongerInDatabase->SetCaption(index < 0 && !bringer.empty() ? "(" + bringer + " is no longer in the database)"
                                                                   : "");
  // Together with FStartingBringerID this is the old pair that OK compares with the new one.
  FStartingDate = v->FieldByName("Date_Visited")->AsDateTime();
  LoadClubList();
  btnOK->SetEnabled(!v->FieldByName("Date_Visited")->IsNull());
  FSettingUpForm = false;
}

void TFormVisitDlg::LoadClubList() {
  TDataSet* v = Visit();
  // The editor's date: a date being typed is written to the row at OK.
  const TDateTime date = cxDBDateEditDateVisited->Date();
  cxComboBoxClubVisited->SetEnabled(date > 0);
  FillList(cxComboBoxClubVisited, "select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year Order by Club_Name",
           date > 0 ? GetClubYearOfSessionDate(date) : std::string("-"));
  // A club not offered in that year gives -1, which leaves the box without a selection.
  cxComboBoxClubVisited->SetItemIndex(cxComboBoxClubVisited->Items.IndexOf(v->FieldByName("Club_Visited")->AsString()));
}

void TFormVisitDlg::cxDBDateEditDateVisitedChange(TPersistent*) {
  if (FSettingUpForm) return;
  FRecordHasChanged = true;
  btnOK->SetEnabled(cxDBDateEditDateVisited->Date() > 0);
  // Read before LoadClubList, which rebuilds the items and selects the row's stored club; the
  // user's choice is then put back if the new year offers it.
  const std::string club = cxComboBoxClubVisited->Text();
  LoadClubList();
  if (!club.empty()) cxComboBoxClubVisited->SetItemIndex(cxComboBoxClubVisited->Items.IndexOf(club));
}

void TFormVisitDlg::cxComboBoxGuestOfChange(TPersistent*) {
  if (!FSettingUpForm) FRecordHasChanged = true;
}

void TFormVisitDlg::cxComboBoxClubVisitedChange(TPersistent*) {
  // A club-only change is a change too: it would be dropped at OK.
  if (!FSettingUpForm) FRecordHasChanged = true;
}

void TFormVisitDlg::btnOKClick(TPersistent*) {
  PostComponentEditValues();
  TMainWindowRoutines* main = FormMain();
  // An untouched existing visit isn't posted, so no credit or attendance moves.
  if (main == nullptr || (!FRecordHasChanged && !FNewRecord)) return;
  TDataSet* v = Visit();
  if (!IsEditMode(v->State())) v->Edit();
  const int32_t person = v->FieldByName("Person_ID")->AsInteger();
  const int32_t bringer = SelectedGuestID();
  v->FieldByName("Visitor_Name")->SetAsString(GetPersonFilingName(person));
  v->FieldByName("Brought_By_Name")->SetAsString(cxComboBoxGuestOf->Text());
  v->FieldByName("Brought_By_ID")->SetAsInteger(bringer);
  v->FieldByName("Club_Visited")->SetAsString(cxComboBoxClubVisited->Text());
  v->Post();
  // Read back from the posted row, so the credit and attendance use the date as saved.
  const TDateTime date = v->FieldByName("Date_Visited")->AsDateTime();
  // The credit follows the (bringer, date) pair: the pair the row had gives
  // one back, the new pair gets one.  An empty guest box credits nobody.
  const bool dateMoved = !FNewRecord && FStartingDate > 0 && FStartingDate != date;
  const bool pairChanged = FNewRecord || dateMoved || bringer != FStartingBringerID;
  // If bringer 7 is changed to 9 on the same date, 7 loses one guest and 9 gains one. If only the
  // date moves, the same bringer loses one on the old date and gains one on the new. A change of
  // club alone moves nothing.
  if (pairChanged) {
    if (!FNewRecord && FStartingBringerID > 0 && FStartingDate > 0)
      main->CreditClubberForVisitorBrought(FStartingBringerID, person, -1, FStartingDate);
    if (bringer > 0) main->CreditClubberForVisitorBrought(bringer, person, 1, date);
  }
  main->SetAttendanceForDateVisited(person, date);
  if (dateMoved) main->ClearAttendanceForDateVisited(person, FStartingDate);
  RefreshAfterVisitChange();
}

void TFormVisitDlg::btnCancelClick(TPersistent*) {
  // Cancelling an appended row removes it, so a new visit leaves nothing behind.
  if (TDataSet* v = Visit(); v != nullptr && IsEditMode(v->State())) v->Cancel();
}

// ---- TFormLeaderToLITClubberDlg -------------------------------------------------

void TFormLeaderToLITClubberDlg::FormShow(TPersistent*) {
  qryClubbers->Close();
  qryClubbers->SetSQL(
      "select Filing_Name, Person_ID, Birth_Date from Person where Household_ID = :vHousehold_ID and Member_Type = "
      "'Clubber' order by Filing_Name ");
  qryClubbers->ParamByName("vHousehold_ID")->SetAsInteger(GetHouseholdIDOfPerson(FLeader_ID));
  qryClubbers->Open();
  cxLookupComboBoxClubber->KeyField = "Person_ID";
  cxLookupComboBoxClubber->ListField = "Filing_Name";
  cxLookupComboBoxClubber->SetListSource(dsClubbers);
  cxTextEditLeader->SetText(GetPersonFilingName(FLeader_ID));
  btnOK->SetEnabled(false);
}

void TFormLeaderToLITClubberDlg::cxLookupComboBoxClubberChange(TPersistent*) {
  // OK is off from the start and comes on with a choice, since the key chosen here is what
  // btnRunClick converts.
  btnOK->SetEnabled(!cxLookupComboBoxClubber->KeyValue().empty());
}

void TFormLeaderToLITClubberDlg::btnRunClick(TPersistent*) {
  const std::string key = cxLookupComboBoxClubber->KeyValue();
  TMainWindowRoutines* main = FormMain();
  if (key.empty() || main == nullptr) return;
  if (!AskYesNo("Are you sure want to convert this Leader to an LIT Clubber?")) return;
  // The key is a Person_ID as text, because FormShow makes that column the KeyField.
  if (main->ConvertLeaderToLITClubber(FLeader_ID, std::stoi(key))) {
    ShowInformationMessage(
        "The LIT Clubber conversion process completed successfully.\r"
        "The old Leader record will now be deleted. If you have this member's Clubber file open, remember to click "
        "its Refresh button.");
    // Deleted only after the merge has succeeded, when the leader's sessions, awards and other
    // rows already belong to the clubber.
    main->DeletePerson(FLeader_ID, GetPersonMailingName(FLeader_ID), false);
  } else {
    ShowErrorMessage(
        "The conversion process was NOT successful.  Check the Error Log under Admin > Database Utilities for an "
        "indication of the problem. Contact Tech Support for assistance.");
  }
  // Off after either outcome, so a second click can't repeat the conversion; choosing a clubber
  // again turns it on.
  btnOK->SetEnabled(false);
}

void RegisterMemberSmallDialogs() {
  TFormManager::RegisterDialogClass(VisitDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormVisitDlg>(Owner); });
  TFormManager::RegisterDialogClass(LeaderToLITClubberDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormLeaderToLITClubberDlg>(Owner);
  });
}

}  // namespace ks
