/*
 * Runs the store window: the chosen date, club, member type and status become a filter on the
 * attendance table, the table's current row decides the member, and a sale or void goes to the
 * TClubStoreSales object working on that same table. Created builds that object, so it has to run
 * before SetupRecord shows a member. FNetPoints is the shared cache of available points:
 * ApplyStoreFilter reloads it for the whole club year, a sale or void replaces one member's entry,
 * and both the points label and the grid column read it. Refreshing applies the filter first and
 * calls ShowMember last, because the filter decides which row is current.
 */
#include "app/finances/club_store.h"

#include <exception>

#include "app/foundation/form_manager.h"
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

// A row still being edited is cancelled, not posted, when the window goes away. Sales and voids
// are not affected, since they are posted at once.
TFormClubStore::~TFormClubStore() {
  if (tblPerson_Session != nullptr && tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State()))
    tblPerson_Session->Cancel();
}

void TFormClubStore::Created() {
  TFormDataEntryAncestor::Created();
  // The sales object keeps a reference to the table, so it works on whatever row is current at the
  // time of the sale, the same row CurrentPerson reads.
  FSales = std::make_unique<TClubStoreSales>(*tblPerson_Session);
  TStringList lines;
  for (const char* line : kInstructions) lines.Add(line);
  cxMemoInstructions->SetLines(lines);
  // A main window at 200, 100 puts this one at 300, 155. With no main window, or when this is the
  // main window itself, the position stays and only the size is set.
  if (Application != nullptr && Application->MainForm() != nullptr && Application->MainForm() != this) {
    TForm* main = Application->MainForm();
    SetBounds(main->Left() + 100, main->Top() + 55, 760, 570);
  } else {
    SetBounds(Left(), Top(), 760, 570);
  }
}

void TFormClubStore::SetupRecord(int aRecordID) {
  FFormRecordID = aRecordID;
  Tag = aRecordID;
  // The lists come first because the filter is built from their selected texts, and the filter is
  // set before the table is opened.
  FillLists();
  ApplyStoreFilter();
  if (!tblPerson_Session->Active()) tblPerson_Session->Open();
  ShowMember();
  Show();
}

void TFormClubStore::FillLists() {
  // FilterChange returns at once while this is set, so selecting items here cannot apply a filter
  // from half-filled lists. The caller applies the filter afterwards.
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
    // Only the whole-day part is compared, so a time of day on either side does not prevent a
    // match. The size is read before the date is added, which makes it the index of this date.
    if (static_cast<int64_t>(d) == static_cast<int64_t>(CurrentClubDate())) selected = static_cast<int>(FDates.size());
    FDates.push_back(d);
    cxComboBoxClubDate->Items.Add(DateToStr(d));
  }
  // When the current club date is not in the list the first entry is taken, the earliest date of
  // the year. With no dates at all nothing is selected and ApplyStoreFilter works with date 0.
  cxComboBoxClubDate->SetItemIndex(FDates.empty() ? -1 : std::max(selected, 0));
  cxComboBoxClub->Items.Clear();
  // This entry has to be the first one, since index 0 is selected below and stands for no club
  // condition.
  cxComboBoxClub->Items.Add(ClubStoreAllClubs);
  TRavirQuery clubs("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year order by Club_Name");
  clubs.Str("vClub_Year", CurrentClubYear());
  for (ksdb::TKSDBQuery& r = clubs.Open(); !r.Eof(); r.Next()) cxComboBoxClub->Items.Add(r.Fields().Fields(0)->AsString());
  cxComboBoxClub->SetItemIndex(0);
  cxComboBoxShow->SetItemIndex(0);
  cxComboBoxStatus->SetItemIndex(1);
  FFilling = false;
}

void TFormClubStore::ApplyStoreFilter() {
  const int index = cxComboBoxClubDate->ItemIndex();
  // FDates runs parallel to the combo box items, so the item index finds the date without parsing
  // its text. An index outside the list gives 0, which leaves the week and date texts blank.
  const TDateTime date = index >= 0 && index < static_cast<int>(FDates.size()) ? FDates[index] : 0;
  // A pending edit is stored before the filter changes the rows under it.
  if (tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
  // One grouped query loads every member's points, so painting the net points column needs no
  // query for each cell.
  FNetPoints = LoadNetPointsOfYear(CurrentClubYear());
  tblPerson_Session->SetFilter(ClubStoreFilter(date, cxComboBoxClub->Text(), cxComboBoxShow->Text(),
                                               cxComboBoxStatus->Text()));
  tblPerson_Session->SetFilteredValue(true);
  const std::string dateText = date != 0 ? DateToStr(date) : std::string();
  lblWeek->SetCaption("Week " + (date != 0 ? std::to_string(TClubCalendarRoutines::GetWeekNumberFromClubDate(date))
                                           : std::string()));
  SetCaption("Club Store: " + dateText);
}

// Being at both ends at once means there are no rows. The result is then 0, which callers treat as
// no member by testing for a value above 0.
int32_t TFormClubStore::CurrentPerson() const {
  if (!tblPerson_Session->Active() || (tblPerson_Session->Eof() && tblPerson_Session->Bof())) return 0;
  return tblPerson_Session->FieldByName("Person_ID")->AsInteger();
}

void TFormClubStore::ShowMember() {
  const int32_t person = CurrentPerson();
  // This has to come before the items are listed below, because a change of member empties them.
  FSales->RowChanged(person);
  lblMailingName->SetCaption(person > 0 ? GetPersonMailingName(person) : std::string());
  const auto net = FNetPoints.find(person);
  // A member without an entry gets a blank label here, whereas the grid column shows 0 for him.
  lblAvailablePoints->SetCaption(person > 0 && net != FNetPoints.end() ? std::to_string(net->second) : std::string());
  cxListBoxItemsSold->Items.Clear();
  for (const std::string& item : FSales->Items()) cxListBoxItemsSold->Items.Add(item);
  const bool locked = person > 0 && PersonIsLocked(person);
  // With no current member the sale and void are off although the status panel reads Unlocked,
  // since locked needs a member.
  const bool enabled = person > 0 && !locked;
  cxGridStoreTV1->Editing = !locked;
  cxSpinEditItemPointCost->ReadOnly = !enabled;
  ActionSale->SetEnabled(enabled);
  ActionVoid->SetEnabled(enabled);
  StatusBar->Panels(0)->SetText(locked ? "Locked" : "Unlocked");
}

void TFormClubStore::RefreshOtherWindows() {
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(11);
    manager->RefreshMemberAttendanceData();
  }
}

bool TFormClubStore::SubtractPoints() {
  const int32_t person = CurrentPerson();
  // The action's enabled state carries the lock found by ShowMember. It is tested here because the
  // Enter key calls this method directly, without going through the action.
  if (person <= 0 || !ActionSale->Enabled()) return false;
  const int32_t cost = static_cast<int32_t>(cxSpinEditItemPointCost->Value());
  bool made = true;
  try {
    FSales->Sale(cost);
  } catch (const std::exception& e) {
    made = false;
    ShowErrorMessage(std::string(ClubStoreSaleFailedText) + e.what());
  }
  // Only this member's total is read again. After a failed sale the cached total stays as it was.
  if (made && FormMain() != nullptr) FNetPoints[person] = FormMain()->GetPersonNetPoints(person, CurrentClubYear());
  // The list is rebuilt after a failure too, since the sale then took its line off the items
  // again.
  cxListBoxItemsSold->Items.Clear();
  for (const std::string& item : FSales->Items()) cxListBoxItemsSold->Items.Add(item);
  const auto net = FNetPoints.find(person);
  lblAvailablePoints->SetCaption(net != FNetPoints.end() ? std::to_string(net->second) : std::string());
  cxSpinEditItemPointCost->SetValue(0);
  cxSpinEditItemPointCost->SelectAll();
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
  // After a posted void the list comes back empty. A failed void leaves the items in place,
  // because they are cleared only once the post has succeeded.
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
  ApplyStoreFilter();
  tblPerson_Session->Refresh();
  ShowMember();
}

void TFormClubStore::FilterChange(TPersistent*) {
  if (FFilling) return;
  ApplyStoreFilter();
  ShowMember();
}

void TFormClubStore::ActionOpenClubberExecute(TPersistent*) {
  const int32_t person = CurrentPerson();
  if (person > 0 && FormManager() != nullptr) FormManager()->OpenForm("TFormMember", person);
}

void TFormClubStore::ActionPreviewExecute(TPersistent*) {
  if (FormMain() != nullptr) FormMain()->PrintTheGrid(cxGridStore);
}

// Setting Key to 0 uses up the Enter key, so it gets no further handling after the sale.
void TFormClubStore::cxSpinEditItemPointCostKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Key = 0;
  SubtractPoints();
}

void TFormClubStore::cxGridStoreTV1FocusedRecordChanged(TGridView*, int, int) { ShowMember(); }

// The cell's own text is taken as a Person_ID and replaced by the name. Text that is not a number
// is looked up as 0.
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
