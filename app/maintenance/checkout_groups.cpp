// Step 3 of the wizard: the three choices and their pages, the proposed
// group name, the ticking of saved groups and of household letters with
// their counts, and the grids' context menu with the reset and the deletion
// of a group.
#include <map>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "platform/ui/dialogs.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

void TFormDataMergeDlg::RecountHouseholdCheckout() {
  // A household's letter is the upper-cased first character of its
  // Filing_Name, as the check-out's lock statement has it.
  std::map<std::string, int32_t> counts;
  {
    ksdb::TKSDBQuery households(nullptr);
    households.SetDatabaseName(RavirDatabaseName);
    households.SetSQL(
        "select UPPER(SUBSTRING(Filing_Name FROM 1 FOR 1)) as Letter from Household "
        "where Status is null or Status <> 'Archived'");
    households.Open();
    for (; !households.Eof(); households.Next()) ++counts[households.Fields().Fields(0)->AsString()];
  }
  const TDateTime now = UiNow();
  TDatabaseTransaction transaction(DM0()->KSDBDatabase1);
  try {
    ksdb::TKSDBQuery letters(nullptr);
    letters.SetDatabaseName(RavirDatabaseName);
    letters.SetSQL("select Letter from Household_Checkout");
    letters.Open();
    std::vector<std::string> all;
    for (; !letters.Eof(); letters.Next()) all.push_back(letters.Fields().Fields(0)->AsString());
    letters.Close();
    ksdb::TKSDBQuery update(nullptr);
    update.SetDatabaseName(RavirDatabaseName);
    update.SetSQL(
        "update Household_Checkout set Hh_Count = :vCount, Modified = :vNow, Modified_By = :vUser "
        "where Letter = :vLetter");
    for (const std::string& letter : all) {
      const auto found = counts.find(UpperCase(letter));
      update.ParamByName("vCount")->SetAsInteger(found == counts.end() ? 0 : found->second);
      update.ParamByName("vNow")->SetAsDateTime(now);
      update.ParamByName("vUser")->SetAsInteger(CurrentUserID());
      update.ParamByName("vLetter")->SetAsString(letter);
      update.ExecSQL();
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    transaction.Rollback(e.what());
    throw;
  }
  if (tblHousehold_Checkout->Active()) tblHousehold_Checkout->Refresh();
}

}  // namespace ks

namespace ks {

namespace {

const char* const kAllColorsItem = "(All Colors)";
const char* const kAllTeamsItem = "(All Teams)";

std::string ReplaceAll(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size())) {
    aText.replace(at, aFrom.size(), aTo);
  }
  return aText;
}

// Keeps a combo's "all" item exclusive: ticking it unticks the others,
// ticking another item unticks it.  aBefore holds the ticks of the last
// change.
void KeepAllItemExclusive(TCheckComboBox* aCombo, const std::string& aAll, std::vector<bool>& aBefore) {
  const int count = aCombo->Items.Count();
  const int all = aCombo->Items.IndexOf(aAll);
  aBefore.resize(static_cast<size_t>(count), false);
  if (all >= 0 && aCombo->Checked(all) && !aBefore[static_cast<size_t>(all)]) {
    for (int i = 0; i < count; ++i) {
      if (i != all && aCombo->Checked(i)) aCombo->SetChecked(i, false);
    }
  } else if (all >= 0 && aCombo->Checked(all)) {
    for (int i = 0; i < count; ++i) {
      if (i != all && aCombo->Checked(i) && !aBefore[static_cast<size_t>(i)]) {
        aCombo->SetChecked(all, false);
        break;
      }
    }
  }
  for (int i = 0; i < count; ++i) aBefore[static_cast<size_t>(i)] = aCombo->Checked(i);
}

bool AnyKeyInUse() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select count(*) as n from Club_Checkout where Checkout_Key > 0");
  q.Open();
  int32_t n = q.FieldByName("n")->AsInteger();
  q.Close();
  q.SetSQL("select count(*) as n from Household_Checkout where Checkout_Key > 0");
  q.Open();
  n += q.FieldByName("n")->AsInteger();
  return n > 0;
}

std::string ResetNotes(const std::string& aItemA) {
  return "\r\n\r\nImportant:\r\nTypically you should only perform a reset if: \r\n" + aItemA +
         "\r\n   b) you are certain that no data has been edited in the checked out Secondary database and you just "
         "want to quickly release the locks. \r\n\r\nNote: If you force a reset you will NOT be able to later perform "
         "a check-in procedure if the USB drive is found or fixed. Contact Tech Support if you require further "
         "assistance.";
}

}  // namespace

std::string TFormDataMergeDlg::BuildSecondaryDbName() {
  std::string name;
  for (int i = 0; i < cxCheckListBoxClubNames->Items.Count(); ++i) {
    if (!cxCheckListBoxClubNames->Checked(i)) continue;
    if (!name.empty()) name += ", ";
    name += cxCheckListBoxClubNames->Items[i];
  }
  name = ReplaceAll(ReplaceAll(name, "Truth & Training", "T&T"), "T & T", "T&T");
  const std::string colors = cxCheckComboBoxTeamColors->Text();
  if (!colors.empty() && colors != kAllColorsItem) name += " " + ReplaceAll(colors, ";", "/");
  const std::string teams = cxCheckComboBoxTeamNames->Text();
  if (!teams.empty() && teams != kAllTeamsItem) {
    name += (cxCheckComboBoxTeamNames->CheckedItems().size() == 1 ? " Team " : " Teams: ") + teams;
  }
  // The group's name column holds 40 characters.
  if (name.size() > 40) name.resize(40);
  cxTextEditSecondaryDbName->SetText(name);
  return name;
}

void TFormDataMergeDlg::ShowStep3Texts() {
  cxLabelStep3->SetEnabled(true);
  cxLabelStatusTitle->SetCaption("Secondary Databases Currently Checked Out:");
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  for (TRadioButton* r : {cxRadioButtonClubNames, cxRadioButtonExistingGroups, cxRadioButtonHouseholdNames}) {
    r->SetEnabled(true);
    r->SetVisible(true);
  }
  const bool checkIn = CheckInChosen();
  if (checkIn && FCheckoutBasis == "Club Names") {
    cxLabelStep3->SetCaption("Step 3. The selected Secondary Db will be checked in:");
    cxRadioButtonClubNames->SetVisible(false);
    cxRadioButtonClubNames->SetEnabled(false);
    cxRadioButtonExistingGroups->SetChecked(true);
    cxRadioButtonHouseholdNames->SetEnabled(false);
  } else if (checkIn && FCheckoutBasis == "Household Names") {
    cxLabelStep3->SetCaption("Step 3. The selected groups will be checked in:");
    cxRadioButtonHouseholdNames->SetChecked(true);
    cxRadioButtonClubNames->SetEnabled(false);
  } else if (!checkIn && FCheckoutBasis == "Club Names") {
    cxLabelStep3->SetCaption("Step 3. Select club(s) to be checked out:");
    cxRadioButtonHouseholdNames->SetEnabled(false);
  } else if (!checkIn && FCheckoutBasis == "Household Names") {
    cxLabelStep3->SetCaption("Step 3. Select households to be checked out:");
    cxRadioButtonHouseholdNames->SetChecked(true);
    cxRadioButtonClubNames->SetEnabled(false);
    cxRadioButtonExistingGroups->SetEnabled(false);
  } else {
    cxLabelStep3->SetCaption("Step 3. Select records based on: ");
  }
  FSuppressEvents = suppressed;
  ShowStep3Page();
}

void TFormDataMergeDlg::ShowStep3Page() {
  TTabSheet* page = cxRadioButtonClubNames->Checked()       ? cxTabSheetClubs
                    : cxRadioButtonHouseholdNames->Checked() ? cxTabSheetHouseholds
                                                             : cxTabSheetExistingGroups;
  if (cxPageControlStep3->ActivePage() != page) cxPageControlStep3->SetActivePage(page);
  cxLabelHouseholdFootnote->SetVisible(page == cxTabSheetHouseholds);
}

void TFormDataMergeDlg::cxRadioButtonClubNamesClick(TPersistent*) {
  if (FSuppressEvents) return;
  ShowStep3Page();
  ExecWithKey(RavirDatabaseName, "update Club_Checkout set IsSelected = False", 0, false);
  if (tblClub_Checkout->Active()) tblClub_Checkout->Refresh();
}

void TFormDataMergeDlg::cxRadioButtonExistingGroupsClick(TPersistent*) {
  if (FSuppressEvents) return;
  ShowStep3Page();
}

void TFormDataMergeDlg::cxRadioButtonHouseholdNamesClick(TPersistent*) {
  if (FSuppressEvents) return;
  ShowStep3Texts();
}

void TFormDataMergeDlg::cxPageControlStep3Change(TPersistent*) {
  if (tblClub_Checkout->Active()) tblClub_Checkout->Refresh();
  cxLabelHouseholdFootnote->SetVisible(cxPageControlStep3->ActivePage() != cxTabSheetClubs);
}

void TFormDataMergeDlg::ClubChoiceChanged() {
  CountSelectedMembers();
  BuildSecondaryDbName();
  UpdateRunButton();
}

void TFormDataMergeDlg::cxCheckListBoxClubNamesEditValueChanged(TPersistent*) {
  if (FSuppressEvents || FUpdatingCheckComboBox) return;
  FUpdatingCheckComboBox = true;
  try {
    FillCheckComboWithTeamNames(cxCheckComboBoxTeamNames, cxCheckListBoxClubNames, CurrentClubYear());
  } catch (const std::exception&) {
    // The list of teams stays as it was.
  }
  FTeamsBefore.clear();
  for (int i = 0; i < cxCheckComboBoxTeamNames->Items.Count(); ++i) FTeamsBefore.push_back(cxCheckComboBoxTeamNames->Checked(i));
  FUpdatingCheckComboBox = false;
  ClubChoiceChanged();
}

void TFormDataMergeDlg::cxCheckComboBoxTeamColorsPropertiesEditValueChanged(TPersistent*) {
  if (FSuppressEvents || FUpdatingCheckComboBox) return;
  FUpdatingCheckComboBox = true;
  KeepAllItemExclusive(cxCheckComboBoxTeamColors, kAllColorsItem, FColorsBefore);
  FUpdatingCheckComboBox = false;
  ClubChoiceChanged();
}

void TFormDataMergeDlg::cxCheckComboBoxTeamNamesPropertiesEditValueChanged(TPersistent*) {
  if (FSuppressEvents || FUpdatingCheckComboBox) return;
  FUpdatingCheckComboBox = true;
  KeepAllItemExclusive(cxCheckComboBoxTeamNames, kAllTeamsItem, FTeamsBefore);
  FUpdatingCheckComboBox = false;
  ClubChoiceChanged();
}

void TFormDataMergeDlg::cxCheckBoxExcludePropertiesEditValueChanged(TPersistent*) {
  if (FSuppressEvents) return;
  CountSelectedMembers();
}

void TFormDataMergeDlg::tblClub_CheckoutAfterPost(TDataSet*) {
  if (FSuppressEvents || FPostingGroupTick) return;
  FPostingGroupTick = true;
  const bool ticked = tblClub_Checkout->FieldByName("IsSelected")->AsBoolean();
  if (ticked && CheckOutChosen() && tblClub_Checkout->FieldByName("Checkout_Key")->AsInteger() > 0) {
    // A group that is out cannot be taken again.
    tblClub_Checkout->Edit();
    tblClub_Checkout->FieldByName("IsSelected")->SetAsBoolean(false);
    tblClub_Checkout->Post();
    FPostingGroupTick = false;
    return;
  }
  if (ticked) {
    ClearClubChoices();
    FSecondaryDbName = tblClub_Checkout->FieldByName("SecondaryDb_Name")->AsString();
    FClubNames = tblClub_Checkout->FieldByName("Club_Names")->AsString();
    FTeamColors = tblClub_Checkout->FieldByName("Team_Colors")->AsString();
    FTeamNames = tblClub_Checkout->FieldByName("Team_Names")->AsString();
    ksdb::TKSDBQuery others(nullptr);
    others.SetDatabaseName(RavirDatabaseName);
    others.SetSQL("update Club_Checkout set IsSelected = False where SecondaryDb_Name <> :vName");
    others.ParamByName("vName")->SetAsString(FSecondaryDbName);
    others.ExecSQL();
    tblClub_Checkout->Refresh();
    CountSelectedMembers();
    UpdateRunButton();
  } else {
    FSecondaryDbName.clear();
    FClubNames.clear();
    FTeamColors.clear();
    FTeamNames.clear();
    FNumberOfMembersSelected = 0;
    cxLabelMemberCount->SetCaption("Members Selected: 0");
    UpdateRunButton();
  }
  FPostingGroupTick = false;
}

void TFormDataMergeDlg::tblHousehold_CheckoutBeforePost(TDataSet*) {
  tblHousehold_Checkout->FieldByName("Modified")->SetAsDateTime(UiNow());
  tblHousehold_Checkout->FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
}

void TFormDataMergeDlg::tblHousehold_CheckoutAfterPost(TDataSet*) {
  if (FSuppressEvents || FPostingGroupTick) return;
  FPostingGroupTick = true;
  if (CheckOutChosen() && tblHousehold_Checkout->FieldByName("IsSelected")->AsBoolean() &&
      tblHousehold_Checkout->FieldByName("Checkout_Key")->AsInteger() > 0) {
    tblHousehold_Checkout->Edit();
    tblHousehold_Checkout->FieldByName("IsSelected")->SetAsBoolean(false);
    tblHousehold_Checkout->Post();
  }
  CountTickedLetters();
  UpdateRunButton();
  FPostingGroupTick = false;
}

void TFormDataMergeDlg::CountTickedLetters() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Hh_Count from Household_Checkout where IsSelected = True");
  q.Open();
  FNumberOfLettersSelected = 0;
  FNumberOfHouseholdsSelected = 0;
  for (; !q.Eof(); q.Next()) {
    ++FNumberOfLettersSelected;
    FNumberOfHouseholdsSelected += q.Fields().Fields(0)->AsInteger();
  }
}

void TFormDataMergeDlg::cxGrid2DBTV1SummaryText(TGridView*, TGridSummaryItem* aItem, const Variant&,
                                                std::string& aText) {
  if (aItem->Column() == cxGrid2DBTV1Letter) {
    CountTickedLetters();
    aText = std::to_string(FNumberOfLettersSelected);
  } else if (aItem->Column() == cxGrid2DBTV1Hh_Count) {
    CountTickedLetters();
    aText = std::to_string(FNumberOfHouseholdsSelected) + " households out of ";
  }
}

void TFormDataMergeDlg::cxGridDBTV1FocusedRecordChanged(TGridView* aView, int, int) {
  const bool groups = aView == cxGrid1DBTV1;
  ksdb::TKSDBTable* table = groups ? tblClub_Checkout : tblHousehold_Checkout;
  TGridColumn* select = groups ? cxGrid1DBTV1Select : cxGrid2DBTV1IsSelected;
  select->ReadOnly = CheckOutChosen() && table->Active() && !table->IsEmpty() &&
                     table->FieldByName("Checkout_Key")->AsInteger() > 0;
}

void TFormDataMergeDlg::cxGridDBTV1CellClick(TGridView* aView, int, TGridColumn* aColumn) {
  // A tick posts its row at once: the row's handlers take the choice.
  if (aColumn != cxGrid1DBTV1Select && aColumn != cxGrid2DBTV1IsSelected) return;
  ksdb::TKSDBTable* table = aView == cxGrid1DBTV1 ? tblClub_Checkout : tblHousehold_Checkout;
  if (table->State() == dsEdit) table->Post();
}

void TFormDataMergeDlg::cxGridDBTV1KeyDown(TPersistent* aSender, TKey& aKey, TShiftState aShift) {
  // Space on a tick is taken as a click on it, so that the row is posted
  // at once as well.
  auto* view = dynamic_cast<TGridView*>(aSender);
  if (view == nullptr || aKey != VK_SPACE || (aShift & (ssCtrl | ssAlt)) != 0 || view->FocusedRow() < 0) return;
  TGridColumn* column = view->FocusedColumn();
  if (column != cxGrid1DBTV1Select && column != cxGrid2DBTV1IsSelected) return;
  aKey = 0;
  view->LastRefusal = view->ClickCell(view->FocusedRow(), column);
}

void TFormDataMergeDlg::PopupMenuGridPopup(TPersistent*) {
  if (cxPageControlStep3->ActivePage() == cxTabSheetHouseholds) {
    const int32_t key = tblHousehold_Checkout->Active() && !tblHousehold_Checkout->IsEmpty()
                            ? tblHousehold_Checkout->FieldByName("Checkout_Key")->AsInteger()
                            : 0;
    mnuResetClubAsBeingCheckedIn->SetCaption("Reset and unlock all records using Checkout_Key " + std::to_string(key));
    mnuResetClubAsBeingCheckedIn->Enabled = key > 0;
    mnuDeleteSecondaryDbName->Enabled = false;
    return;
  }
  const bool row = tblClub_Checkout->Active() && !tblClub_Checkout->IsEmpty();
  mnuResetClubAsBeingCheckedIn->SetCaption("Reset and unlock records in the selected group");
  mnuResetClubAsBeingCheckedIn->Enabled = row && tblClub_Checkout->FieldByName("Checkout_Key")->AsInteger() > 0;
  mnuDeleteSecondaryDbName->Enabled = row && !tblClub_Checkout->FieldByName("IsCheckedOut")->AsBoolean();
}

void TFormDataMergeDlg::mnuResetClubAsBeingCheckedInClick(TPersistent*) {
  const bool letters = cxPageControlStep3->ActivePage() == cxTabSheetHouseholds;
  ksdb::TKSDBTable* table = letters ? tblHousehold_Checkout : tblClub_Checkout;
  if (!table->Active() || table->IsEmpty()) return;
  const int32_t key = table->FieldByName("Checkout_Key")->AsInteger();
  if (key <= 0) return;
  const std::string keyText = std::to_string(key);
  bool reset = false;
  if (!letters) {
    const std::string name = table->FieldByName("SecondaryDb_Name")->AsString();
    if (AskYesNo("Are you sure you want to reset the records in the \r\n" + name +
                 " group as being checked in, without running the actual check-in procedure?" +
                 ResetNotes("   a) the USB flash drive that contains the checked out group(s) was lost or damaged, "
                            "or has un-repairable file corruption, or "))) {
      ReleaseCheckoutKey(key);
      tblClub_Checkout->Refresh();
      cxMemoStatus->SetText("");
      ShowInformationMessage("All records in the " + name + " group have been reset.");
      SaveCheckoutBasis();
      ShowStepTexts();
      cxRadioButtonCheckIn->SetEnabled(AnyKeyInUse());
      reset = true;
    }
  } else if (AskYesNo("Are you sure you want to reset all members with a Checkout_Key of " + keyText +
                      " as being checked in, without running the actual check-in procedure?" +
                      ResetNotes("   a) the USB flash drive that contains the checked out database was lost or "
                                 "damaged, or has un-repairable file corruption, or "))) {
    ReleaseCheckoutKey(key);
    tblHousehold_Checkout->Refresh();
    cxMemoStatus->SetText("");
    ShowInformationMessage("All members with a Checkout_Key of " + keyText + " have been reset.");
    SaveCheckoutBasis();
    ShowStepTexts();
    cxRadioButtonCheckOut->SetChecked(true);
    cxRadioButtonClubNames->SetChecked(true);
    cxRadioButtonHouseholdNames->SetChecked(false);
    ShowStep3Page();
    reset = true;
  }
  (void)reset;
  if (FormMain() != nullptr) FormMain()->SetFormCaption();
}

void TFormDataMergeDlg::mnuDeleteSecondaryDbNameClick(TPersistent*) {
  if (!tblClub_Checkout->Active() || tblClub_Checkout->IsEmpty()) return;
  if (tblClub_Checkout->FieldByName("IsCheckedOut")->AsBoolean()) return;
  const std::string name = tblClub_Checkout->FieldByName("SecondaryDb_Name")->AsString();
  if (!AskYesNo("Are you sure you want to delete the saved selection criteria for the Secondary Db Named: \r\n     \"" +
                name + "\"?\r\n\r\nNote: Only the saved selection criteria and group name is deleted. No club data "
                "will be affected.")) {
    return;
  }
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("delete from Club_Checkout where SecondaryDb_Name = :vName");
  q.ParamByName("vName")->SetAsString(name);
  q.ExecSQL();
  tblClub_Checkout->Refresh();
}

}  // namespace ks
