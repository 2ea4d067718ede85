#include "app/finances/club_store.h"

#include <exception>
#include <filesystem>

#include "app/foundation/form_manager.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/program_folders.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/members/record_window_creator.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kInstructions[] = {
    "- Use this screen to deduct points spent during Store Night. If you can't use this screen live during Store "
    "time, use the Point List Worksheet Report to keep track of points spent and enter the data later.",
    "- Select the Clubber, then enter the Item Point Cost (or Total Points Spent) and then press Enter.",
    "- Use the Club Name filter to reduce number of names in the grid you need to search through. Hide columns you "
    "don't need to see.",
    "- Keyboard users: Tab into grid and use incremental search to select clubbers, then press tab to set focus on "
    "Item Point Cost.",
    "- After entering the Item Cost, pressing Enter is the same as clicking the \"Sale! Subtract Points\" button.",
};

}  // namespace

void RegisterFormClubStore() { RegisterRecordFormClass<TFormClubStore>(ClubStoreFormClass); }

TFormClubStore::~TFormClubStore() {
  if (tblPerson_Session != nullptr && tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State()))
    tblPerson_Session->Cancel();
}

void TFormClubStore::Created() {
  TFormDataEntryAncestor::Created();
  FSales = std::make_unique<TClubStoreSales>(*tblPerson_Session);
  TStringList lines;
  for (const char* line : kInstructions) lines.Add(line);
  cxMemoInstructions->SetLines(lines);
  if (Application != nullptr && Application->MainForm() != nullptr && Application->MainForm() != this) {
    TForm* main = Application->MainForm();
    SetBounds(main->Left() + 100, main->Top() + 55, 760, 570);
  } else {
    SetBounds(Left(), Top(), 760, 570);
  }
  StatusBar->Panels(2)->SetControl(panelLock);
  const std::string images = ProgramResourceFolder() + "/forms/images/";
  for (auto [image, file] : {std::pair{imgLockClosed, "lock_closed.png"}, std::pair{imgLockOpen, "lock_open.png"}}) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(images + file, ec)) continue;
    try {
      image->Picture.LoadFromFile(images + file);
    } catch (const std::exception&) {
      // Without its picture the lock state still shows in the first panel.
    }
  }
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridStoreTV1);
  ShowGridToolStates();
}

void TFormClubStore::ShowGridToolStates() {
  ActionGroupByBox->SetChecked(cxGridStoreTV1->GroupByBox);
  ActionEvenRows->SetChecked(cxGridStoreTV1->EvenRowColoring);
}

void TFormClubStore::SetupRecord(int aRecordID) {
  FFormRecordID = aRecordID;
  Tag = aRecordID;
  FillLists();
  cxGridStoreTV1->FullCollapse();
  ApplyStoreFilter();
  if (!tblPerson_Session->Active()) tblPerson_Session->Open();
  ShowMember();
  Show();
}

void TFormClubStore::FillLists() {
  FFilling = true;
  FDates.clear();
  cxComboBoxClubDate->Items.Clear();
  TRavirQuery dates(
      "select distinct Session_Date from Club_Session where Club_Year = :vClub_Year and IsClubDate = True "
      "order by Session_Date");
  dates.Str("vClub_Year", CurrentClubYear());
  int selected = FDates.empty() ? 0 : -1;
  for (ksdb::TKSDBQuery& r = dates.Open(); !r.Eof(); r.Next()) {
    const TDateTime d = r.Fields().Fields(0)->AsDateTime();
    if (static_cast<int64_t>(d) == static_cast<int64_t>(CurrentClubDate())) selected = static_cast<int>(FDates.size());
    FDates.push_back(d);
    cxComboBoxClubDate->Items.Add(DateToStr(d));
  }
  cxComboBoxClubDate->SetItemIndex(FDates.empty() ? -1 : std::max(selected, 0));
  cxComboBoxClub->Items.Clear();
  cxComboBoxClub->Items.Add(ClubStoreAllClubs);
  TRavirQuery clubs("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year order by Club_Name");
  clubs.Str("vClub_Year", CurrentClubYear());
  for (ksdb::TKSDBQuery& r = clubs.Open(); !r.Eof(); r.Next()) cxComboBoxClub->Items.Add(r.Fields().Fields(0)->AsString());
  cxComboBoxClub->SetItemIndex(0);
  cxComboBoxShow->SetItemIndex(0);
  cxComboBoxStatus->SetItemIndex(1);
  FFilling = false;
}

void TFormClubStore::ApplyStoreFilter(bool aReadPoints) {
  const int index = cxComboBoxClubDate->ItemIndex();
  const TDateTime date = index >= 0 && index < static_cast<int>(FDates.size()) ? FDates[index] : 0;
  if (tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
  // A change of club, type or status shows members of the same date: their
  // points stay (a sale or void here updates its member's own value).
  if (aReadPoints || date != FNetPointsDate) {
    FNetPoints = LoadNetPointsOfDate(CurrentClubYear(), date);
    FNetPointsDate = date;
  }
  tblPerson_Session->SetFilter(ClubStoreFilter(date, cxComboBoxClub->Text(), cxComboBoxShow->Text(),
                                               cxComboBoxStatus->Text()));
  tblPerson_Session->SetFilteredValue(true);
  const std::string dateText = date != 0 ? DateToStr(date) : std::string();
  lblWeek->SetCaption("Week " + (date != 0 ? std::to_string(TClubCalendarRoutines::GetWeekNumberFromClubDate(date))
                                           : std::string()));
  SetCaption("Club Store: " + dateText);
}

int32_t TFormClubStore::CurrentPerson() const {
  if (!tblPerson_Session->Active() || (tblPerson_Session->Eof() && tblPerson_Session->Bof())) return 0;
  return tblPerson_Session->FieldByName("Person_ID")->AsInteger();
}

void TFormClubStore::ShowMember() {
  const int32_t person = CurrentPerson();
  FSales->RowChanged(person);
  lblMailingName->SetCaption(person > 0 ? GetPersonMailingName(person) : std::string());
  const auto net = FNetPoints.find(person);
  lblAvailablePoints->SetCaption(person > 0 && net != FNetPoints.end() ? std::to_string(net->second) : std::string());
  cxListBoxItemsSold->Items.Clear();
  for (const std::string& item : FSales->Items()) cxListBoxItemsSold->Items.Add(item);
  const bool locked = person > 0 && PersonIsLocked(person);
  const bool enabled = person > 0 && !locked;
  cxGridStoreTV1->Editing = !locked;
  cxSpinEditItemPointCost->ReadOnly = !enabled;
  ActionSale->SetEnabled(enabled);
  ActionVoid->SetEnabled(enabled);
  StatusBar->Panels(0)->SetText(locked ? "Locked" : "Unlocked");
  imgLockClosed->SetVisible(locked);
  imgLockOpen->SetVisible(!locked);
}

void TFormClubStore::FocusPointCost() {
  if (cxSpinEditItemPointCost->CanFocus()) cxSpinEditItemPointCost->SetFocus();
  cxSpinEditItemPointCost->SelectAll();
}

void TFormClubStore::RefreshOtherWindows() {
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(11);
    manager->RefreshMemberAttendanceData();
  }
}

bool TFormClubStore::SubtractPoints() {
  const int32_t person = CurrentPerson();
  if (person <= 0 || !ActionSale->Enabled()) return false;
  const int32_t cost = static_cast<int32_t>(cxSpinEditItemPointCost->Value());
  bool made = true;
  try {
    FSales->Sale(cost);
  } catch (const std::exception& e) {
    made = false;
    ShowErrorMessage(std::string(ClubStoreSaleFailedText) + e.what());
  }
  if (made && FormMain() != nullptr) FNetPoints[person] = FormMain()->GetPersonNetPoints(person, CurrentClubYear());
  cxListBoxItemsSold->Items.Clear();
  for (const std::string& item : FSales->Items()) cxListBoxItemsSold->Items.Add(item);
  const auto net = FNetPoints.find(person);
  lblAvailablePoints->SetCaption(net != FNetPoints.end() ? std::to_string(net->second) : std::string());
  cxSpinEditItemPointCost->SetValue(0);
  cxSpinEditItemPointCost->SelectAll();
  if (ActionFocusGridAfterEnter->Checked() && cxGridClubStore->CanFocus()) cxGridClubStore->SetFocus();
  if (made) RefreshOtherWindows();
  return made;
}

bool TFormClubStore::VoidSale() {
  const int32_t person = CurrentPerson();
  if (person <= 0 || !ActionVoid->Enabled()) return false;
  bool made = true;
  try {
    FSales->Void();
  } catch (const std::exception& e) {
    made = false;
    ShowErrorMessage(std::string(ClubStoreSaleFailedText) + e.what());
  }
  if (made && FormMain() != nullptr) FNetPoints[person] = FormMain()->GetPersonNetPoints(person, CurrentClubYear());
  cxListBoxItemsSold->Items.Clear();
  for (const std::string& item : FSales->Items()) cxListBoxItemsSold->Items.Add(item);
  const auto net = FNetPoints.find(person);
  lblAvailablePoints->SetCaption(net != FNetPoints.end() ? std::to_string(net->second) : std::string());
  cxSpinEditItemPointCost->SetValue(0);
  cxSpinEditItemPointCost->SelectAll();
  if (made) RefreshOtherWindows();
  return made;
}

void TFormClubStore::DoRefresh() {
  ApplyStoreFilter(true);
  tblPerson_Session->Refresh();
  ShowMember();
}

void TFormClubStore::FilterChange(TPersistent* Sender) {
  if (FFilling) return;
  ApplyStoreFilter();
  if (Sender == cxComboBoxClub) cxGridStoreTV1->FullExpand();
  ShowMember();
}

void TFormClubStore::ActionOpenClubberExecute(TPersistent*) {
  const int32_t person = CurrentPerson();
  if (person > 0 && FormManager() != nullptr) FormManager()->OpenForm("TFormMember", person);
}

void TFormClubStore::ActionPreviewExecute(TPersistent*) {
  if (FormMain() != nullptr) FormMain()->PrintTheGrid(cxGridClubStore);
}

void TFormClubStore::ActionExportExecute(TPersistent*) {
  // The dialog is modal: this window must not stay above it.
  dxBarButtonStayOnTop->SetDown(false);
  SetFormStyle(TFormStyle::fsNormal);
  dxBarButtonStayOnTop->ImageIndex = 153;
  // The dialog frees itself when it closes.
  auto* dialog = MakeForm<TFormExportDlg>(Application);
  dialog->SetGrid(cxGridStoreTV1);
  dialog->SetFilename("ClubStore");
  dialog->ShowModal();
}

void TFormClubStore::ActionExpandAllExecute(TPersistent*) { cxGridStoreTV1->FullExpand(); }

void TFormClubStore::ActionCollapseAllExecute(TPersistent*) { cxGridStoreTV1->FullCollapse(); }

void TFormClubStore::ActionCustomFilterExecute(TPersistent*) {
  cxGridStoreTV1->ShowCustomFilterDialog();
  ShowGridToolStates();
}

void TFormClubStore::ActionCustomizationExecute(TPersistent*) {
  cxGridStoreTV1->ShowCustomizationForm();
  ShowGridToolStates();
}

void TFormClubStore::ActionGroupByBoxExecute(TPersistent*) {
  cxGridStoreTV1->GroupByBox = ActionGroupByBox->Checked();
  cxGridStoreTV1->Invalidate();
}

void TFormClubStore::ActionEvenRowsExecute(TPersistent*) {
  cxGridStoreTV1->EvenRowColoring = ActionEvenRows->Checked();
  cxGridStoreTV1->Invalidate();
}

void TFormClubStore::ActionSaveLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->SaveGridLayout(*cxGridStoreTV1);
}

void TFormClubStore::ActionResetLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridStoreTV1);
  ShowGridToolStates();
}

void TFormClubStore::ActionRestoreDefaultLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->RestoreDefaultGridLayout(*cxGridStoreTV1);
  TGridTableView* tv = cxGridStoreTV1;
  for (int i = 0; i < tv->ColumnCount(); ++i) tv->Columns(i)->SetGroupIndex(-1);
  for (int i = 0; i < tv->ColumnCount(); ++i) {
    TGridColumn* c = tv->Columns(i);
    c->SetVisible(c == cxGridStoreTV1vLast_Name || c == cxGridStoreTV1vFirst_Name || c == cxGridStoreTV1vNet_Points ||
                  c == cxGridStoreTV1Points_Spent);
  }
  tv->Invalidate();
  ShowGridToolStates();
}

void TFormClubStore::cxSpinEditItemPointCostKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Key = 0;
  SubtractPoints();
}

void TFormClubStore::cxGridStoreTV1FocusedRecordChanged(TGridView*, int, int) { ShowMember(); }

void TFormClubStore::cxGridStoreTV1CellClick(TGridView*, int, TGridColumn*) {
  if (ActionFocusCostAfterSelecting->Checked()) FocusPointCost();
}

void TFormClubStore::cxGridStoreTV1KeyDown(TPersistent*, TKey& Key, TShiftState Shift) {
  if (Key != VK_TAB || (Shift & ssShift) != 0) return;
  Key = 0;
  FocusPointCost();
}

void TFormClubStore::cxGridStoreTV1SummaryText(TGridView*, TGridSummaryItem* Item, const Variant&, std::string& Text) {
  // The net points are worked out per member, not held by the rows.
  if (Item->Group || Item->Column() != cxGridStoreTV1vNet_Points) return;
  int64_t sum = 0;
  for (int record : cxGridStoreTV1->SortedRecords()) {
    const auto net = FNetPoints.find(cxGridStoreTV1->DataController().Value(record, cxGridStoreTV1vNet_Points).AsInteger());
    if (net != FNetPoints.end()) sum += net->second;
  }
  Text = std::to_string(sum);
}

void TFormClubStore::cxGridStoreTV1vLast_NameGetDisplayText(TGridColumn*, int, std::string& Text) {
  Text = GetPersonLastName(StrToIntDef(Text, 0));
}

void TFormClubStore::cxGridStoreTV1vFirst_NameGetDisplayText(TGridColumn*, int, std::string& Text) {
  Text = GetPersonFirstName(StrToIntDef(Text, 0));
}

void TFormClubStore::cxGridStoreTV1vNet_PointsGetDisplayText(TGridColumn*, int, std::string& Text) {
  const auto net = FNetPoints.find(StrToIntDef(Text, 0));
  Text = net != FNetPoints.end() ? std::to_string(net->second) : "0";
}

}  // namespace ks
