/*
 * Offers a filtered list of books and gives the chosen one to one member or to a list of selected
 * members. Setup fills the translation choice and defaults, then the base dialog builds the list
 * query from the select, where and order clauses, with SetItemParams binding the values.
 * AskBeforeAssigning must run before AssignInTransactions: it sets FBook_ID, FSkipped and
 * FTranslationConfirmed, which the assigning loop only reads. Throughout, an empty
 * FListOfPersonIDs means the single PersonID is used, and a filled one switches to the
 * several-member behaviour. CloseQuery empties that list when the dialog closes normally.
 */
#include "app/programme/handbook_assignment_dialog.h"

#include <algorithm>

#include "app/foundation/database_transaction.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/curriculum_values.h"
#include "app/main/handbook_assignment.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Doubles as a marker: BookListHalf compares the combo's text with it to leave out the translation
// condition, so both must use this same constant.
const char* const kAllTranslations = "(All)";
const char* const kStartZoneBaseClub = "Truth & Training";

// The main handbooks that include the Start Zone entrance sections.
bool IncludesStartZone(int32_t aBook_ID) { return aBook_ID >= 154 && aBook_ID <= 157; }

bool Contains(const std::vector<int32_t>& aIDs, int32_t anID) {
  return std::find(aIDs.begin(), aIDs.end(), anID) != aIDs.end();
}

// Falls back to an empty string when the setting is null or empty, so callers need no null check.
std::string DefaultTranslation() {
  TRavirQuery q("select Default_Translation from Administration");
  const Variant v = q.Scalar();
  return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
}

}  // namespace

void TFormHandbookAssignmentDlg::Created() {
  TFormAssignmentDlg::Created();
  // While this flag is set, cbTranslationChange does not call LoadItems, so filling the combo
  // cannot start a list query halfway through creation.
  FSettingUpForm = true;
  cbPrimary->SetChecked(true);
  cbCurrent->SetChecked(true);
  cbTranslation->Items.Clear();
  cbTranslation->Items.Add(kAllTranslations);
  // 'Any' books pass every translation's filter.
  TRavirQuery q(
      "select distinct Translation from Gen_Book_Translation where Translation <> :vAny order by Translation");
  // Blank translations are left out, since they would show as empty choices in the combo.
  for (ksdb::TKSDBQuery& r = q.Str("vAny", AnyTranslation).Open(); !r.Eof(); r.Next())
    if (!r.FieldByName("Translation")->AsString().empty()) cbTranslation->Items.Add(r.FieldByName("Translation")->AsString());
  FSettingUpForm = false;
}

// In list mode the order is kept and a repeated ID stays repeated. With no list, a PersonID of 0
// or less gives an empty result, so the loops over members do nothing.
std::vector<int32_t> TFormHandbookAssignmentDlg::Members() {
  std::vector<int32_t> out;
  if (FListOfPersonIDs.empty()) {
    if (PersonID > 0) out.push_back(PersonID);
    return out;
  }
  for (const std::string& text : FListOfPersonIDs) {
    // Text that is not a number becomes 0 and is dropped by the id > 0 test below, before the
    // query is run.
    const int32_t id = StrToIntDef(text, 0);
    TRavirQuery q("select Person_ID from Person where Person_ID = :vPerson_ID");
    if (id > 0 && q.Int("vPerson_ID", id).RowCount() > 0) out.push_back(id);
  }
  return out;
}

void TFormHandbookAssignmentDlg::SetupDialog() {
  // Remembered so that FormShow can tell whether members were added after this set-up and run it
  // again.
  FSetUpForCount = static_cast<int>(FListOfPersonIDs.size());
  const bool several = !FListOfPersonIDs.empty();
  // Several members may have different translations, so the default is used for them. One member's
  // own translation comes first, and the default only fills in when it is empty.
  std::string translation = several ? std::string() : GetPersonTranslation(PersonID);
  if (translation.empty()) translation = DefaultTranslation();
  cbTranslation->SetItemIndex(cbTranslation->Items.IndexOf(translation));
  TFormAssignmentDlg::SetupDialog();
  // Option 0 carries the club's name because BookListHalf limits that option to the club's base
  // club.
  rgDisplayOptions->Items.Put(0, Shown("Show \"" + ClubName + "\" books marked as \"In Use\""));
  lblAssigned->SetVisible(!several);
  cxGridAssigned->SetVisible(!several);
  qryAssigned->Close();
  // The grid of books already held makes sense for one member only, so for several members it is
  // hidden and its query stays closed.
  if (!several) {
    qryAssigned->SetSQL(
        "select Book_ID, Book_Name, ClubOrder_BookOrder from Book where Person_ID = :vPerson_ID "
        "order by ClubOrder_BookOrder");
    qryAssigned->ParamByName("vPerson_ID")->SetAsInteger(PersonID);
    qryAssigned->Open();
  }
  cbReduceInventory->SetChecked(AssignmentOption("AssignHandbookInventoryReductionDefault"));
  cbCreateFee->SetChecked(AssignmentOption("AssignHandbookFeeDefault"));
  cbItemReceived->SetChecked(AssignmentOption("AssignHandbookFeeDlg_Item_Received"));
  // The received box depends on a fee being created, so it starts out enabled only when the fee
  // box is ticked.
  cbItemReceived->SetEnabled(cbCreateFee->Checked());
}

void TFormHandbookAssignmentDlg::FormShow(TPersistent*) {
  FAssignmentAborted = false;
  // Keeps the translation combo's change handler from reloading the list while the set-up below
  // selects an entry.
  FSettingUpForm = true;
  // Set up again for the members added since SetupAssignment.
  if (FSetUpForCount != static_cast<int>(FListOfPersonIDs.size())) SetupDialog();
  lblHistoryTip->SetVisible(FInHistoryMode);
  // This must come after SetupDialog, which ticks these boxes from the saved options and would
  // otherwise undo the clearing.
  if (FInHistoryMode) {
    cbReduceInventory->SetChecked(false);
    cbCreateFee->SetChecked(false);
    cbItemReceived->SetChecked(false);
  }
  if (!FListOfPersonIDs.empty())
    lblHeader->SetCaption("The selected book(s) will be assigned to the " + IntToStr(static_cast<int>(FListOfPersonIDs.size())) +
                          " selected members");
  FSettingUpForm = false;
}

// The two selects must keep the same columns in the same order, because they are joined by a
// union. The half without an inventory item therefore supplies constants for Obsolete, Sell_Price
// and qty_in_stock. Parameter names end in 1 or 2, for example vPerson_ID1 and vPerson_ID2, so
// each half has its own set to bind.
std::string TFormHandbookAssignmentDlg::BookListHalf(bool aNoItem) {
  const std::string n = aNoItem ? "2" : "1";
  std::string sql =
      aNoItem ? "select G.ClubOrder_BookOrder, G.IsSelected, G.Book_Name, False as Obsolete, G.Base_Club, G.Note, "
                "G.Book_ID, T.Translation, T.Item_Number, T.In_Use, 0.00 as Sell_Price, 0 as qty_in_stock "
                "from Gen_Book G inner join Gen_Book_Translation T on (T.Book_ID = G.Book_ID) "
                "where (T.Item_Number = '0') "
              : "select G.ClubOrder_BookOrder, G.IsSelected, G.Book_Name, I.Obsolete, G.Base_Club, G.Note, "
                "G.Book_ID, T.Translation, T.Item_Number, T.In_Use, I.Sell_Price, I.qty_in_stock "
                "from Gen_Book G inner join Gen_Book_Translation T on (T.Book_ID = G.Book_ID) "
                "left outer join Inventory I on (I.Item_Number = T.Item_Number) "
                "where (T.Item_Number <> '0') ";
  // Hides the books the member already has. For several members SetItemParams binds 0 here instead
  // of a member's ID.
  sql += "and (G.Book_ID not in (select Book_ID from Book where Person_ID = :vPerson_ID" + n + ")) ";
  if (cbTranslation->Text() != kAllTranslations)
    sql += "and (T.Translation = :vTranslation" + n + " or T.Translation = :vAny" + n + ") ";
  const int choice = rgDisplayOptions->ItemIndex();
  // Option 0 applies both conditions, in use and the club's base club. Option 1 applies only the
  // first, and any other option applies neither.
  if (choice == 0 || choice == 1) sql += "and (T.In_Use = True) ";
  if (choice == 0) sql += "and (G.Base_Club = :vBase_Club" + n + ") ";
  return sql;
}

// Both halves of the book list: its two halves never hold the same row
// (an item number is "0" or it is not), so they are joined with UNION ALL.
std::string TFormHandbookAssignmentDlg::GetItemSelectClause() { return BookListHalf(false); }

std::string TFormHandbookAssignmentDlg::GetItemWhereClause() { return " union all " + BookListHalf(true); }

// The sort applies to the whole union, where the alias G is no longer known, so the column is
// named without it.
std::string TFormHandbookAssignmentDlg::GetItemOrderClause() { return " order by ClubOrder_BookOrder"; }

// Binds both halves in one loop. The translation and base club parameters exist only when
// BookListHalf added their conditions, so each one is looked up before it is set.
void TFormHandbookAssignmentDlg::SetItemParams() {
  const std::string base = GetBaseClubOfClubName(CurrentClubYear(), ClubName);
  for (const char* n : {"1", "2"}) {
    const auto set = [&](const std::string& aName, const std::string& aValue) {
      if (qryItems->Params().FindParam(aName + n) != nullptr) qryItems->ParamByName(aName + n)->SetAsString(aValue);
    };
    // Several members share one list, so no single member's books may be taken out of it. Members
    // accepts only IDs above 0, so 0 stands for nobody.
    if (qryItems->Params().FindParam(std::string("vPerson_ID") + n) != nullptr)
      qryItems->ParamByName(std::string("vPerson_ID") + n)->SetAsInteger(FListOfPersonIDs.empty() ? PersonID : 0);
    set("vTranslation", cbTranslation->Text());
    set("vAny", AnyTranslation);
    set("vBase_Club", base);
  }
}

void TFormHandbookAssignmentDlg::DisplayOptionChanged() {
  // Option 2 shows books whether in use or not, so the translation filter is lifted as well. This
  // has to happen before LoadItems, which reads the combo's text through BookListHalf.
  if (rgDisplayOptions->ItemIndex() == 2) cbTranslation->SetItemIndex(cbTranslation->Items.IndexOf(kAllTranslations));
  LoadItems();
}

void TFormHandbookAssignmentDlg::cbTranslationChange(TPersistent*) {
  if (!FSettingUpForm) LoadItems();
}

// Together with cbCurrentClick this keeps one rule: a primary book is also current. Ticking
// primary ticks current.
void TFormHandbookAssignmentDlg::cbPrimaryClick(TPersistent*) {
  if (cbPrimary->Checked() && !cbCurrent->Checked()) cbCurrent->SetChecked(true);
}

void TFormHandbookAssignmentDlg::cbCurrentClick(TPersistent*) {
  // Clearing current while primary is ticked puts the tick straight back, so primary has to be
  // cleared first.
  if (!cbCurrent->Checked() && cbPrimary->Checked()) cbCurrent->SetChecked(true);
}

// Returns true when assigning may go on, either because no matching section was completed since
// the first day of the club year or because the user answered Yes. A section without a completed
// date does not match the date comparison.
bool TFormHandbookAssignmentDlg::StartZoneCaution(int32_t aPerson_ID) {
  TRavirQuery worked(
      "select S.Section_ID from Section S inner join Gen_Book G on (G.Book_ID = S.Book_ID) "
      "where (S.Person_ID = :vPerson_ID) and (S.Completed_Date >= :vFirst) and (G.IsEntranceBooklet = True) "
      "and (G.Base_Club = :vBase_Club)");
  worked.Int("vPerson_ID", aPerson_ID)
      .Date("vFirst", TClubCalendarRoutines::GetFirstDateInClubYear(CurrentClubYear()))
      .Str("vBase_Club", kStartZoneBaseClub);
  if (worked.RowCount() == 0) return true;
  return AskYesNo("Caution: " + GetPersonMailingName(aPerson_ID) +
                  " has a Start Zone Entrance Booklet already assigned with one or more sections completed in the "
                  "current club year. " + LineBreak + LineBreak +
                  "Are you sure you want to assign this main handbook that INCLUDES the Start Zone sections? ");
}

// Returning false stops the assignment before any transaction. Returning true does not mean that
// each member gets the book, since those in FSkipped are passed over later.
bool TFormHandbookAssignmentDlg::AskBeforeAssigning() {
  FSkipped.clear();
  FTranslationConfirmed.clear();
  FBook_ID = 0;
  // With no open query or no rows there is no current book to read, so FBook_ID stays 0 and
  // nothing is assigned.
  if (!qryItems->Active() || (qryItems->Eof() && qryItems->Bof())) return false;
  FBook_ID = qryItems->FieldByName("Book_ID")->AsInteger();
  const std::string item = qryItems->FieldByName("Item_Number")->AsString();
  const bool several = !FListOfPersonIDs.empty();
  const std::vector<int32_t> members = Members();
  for (int32_t person : members) {
    if (PersonIsLocked(person)) {
      ShowWarningMessage(GetPersonMailingName(person) +
                         " is currently checked out, so you cannot edit this record at this time.");
      // A locked single member ends the attempt, while in a list the member is only skipped and
      // the rest go on.
      if (!several) return false;
      FSkipped.push_back(person);
      continue;
    }
    if (!several && IncludesStartZone(FBook_ID) && !StartZoneCaution(person)) {
      // Makes CloseQuery refuse the next close, so the dialog stays open for choosing another
      // book.
      FAssignmentAborted = true;
      LoadItems();
      return false;
    }
    const std::string question = HandbookTranslationQuestion(person, item);
    if (!question.empty()) {
      // No skips just this member. For a single member the method still returns true, and the
      // assigning loop then finds nobody to serve.
      if (!AskYesNo(question)) {
        FSkipped.push_back(person);
        continue;
      }
      FTranslationConfirmed.push_back(person);
    }
    // Asked last, so a member who was skipped above gets no fee question.
    if (!FeeWanted(person, item)) FNoFeeFor.push_back(person);
  }
  return true;
}

void TFormHandbookAssignmentDlg::AssignInTransactions() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) throw Exception("The main window is not available");
  const std::string item = qryItems->FieldByName("Item_Number")->AsString();
  const bool several = !FListOfPersonIDs.empty();
  // The entrance booklet's stock is touched only for one member, a book ID from 154 to 157, and a
  // reduction box both ticked and enabled. Book 155 for one member qualifies, but the same book
  // for a list does not.
  const bool reduceEntrance = !several && IncludesStartZone(FBook_ID) && cbReduceInventory->Checked() &&
                              cbReduceInventory->Enabled() && ReductionEnabled();
  SelectedBooksCount = 0;
  const std::vector<int32_t> members = Members();
  // Several members count on the main window's progress bar, hidden again
  // however the run ends.
  struct TProgress {
    IMainWindowShell* Shell;
    ~TProgress() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } progress{several ? MainWindowShell() : nullptr};
  if (progress.Shell != nullptr) progress.Shell->LongProcessPrepare(nullptr, static_cast<int>(members.size()));
  for (int32_t person : members) {
    // Counted before the skip test, so the bar still reaches its total: five members with two
    // skipped make five steps.
    if (progress.Shell != nullptr) progress.Shell->LongProcessProgress();
    if (Contains(FSkipped, person)) continue;
    // Opened inside the loop so that each member commits separately, and an exception leaves the
    // earlier members' commits in place.
    TDatabaseTransaction transaction;
    // When this returns false the member is not counted, and no stock or fee step runs. The
    // earlier answer to the translation question is passed along with the book.
    if (main->THandbookAssignment::AssignHandbookToMember(FBook_ID, person, cbCurrent->Checked() ? 1 : 0,
                                                           cbPrimary->Checked() ? 1 : 0, item,
                                                           Contains(FTranslationConfirmed, person))) {
      ++SelectedBooksCount;
      // The reduction is kept on the member's book, so that deleting the
      // book can put the item back.
      const bool reduced = AssignItemTo(person, item);
      SetBookAdjustInventory(person, FBook_ID, reduced);
      // Runs before Commit, so a change to the entrance booklet's stock belongs to the same
      // transaction as the member's book.
      if (reduceEntrance && !Contains(FNoFeeFor, person)) ReduceInventoryForRelevantEntranceBook(item);
    }
    transaction.Commit();
  }
}

void TFormHandbookAssignmentDlg::CreateFeeForItem(const std::string& anItem_Number, bool) {
  // The book's row, not the fee, records the stock it took.
  TFormAssignmentDlg::CreateFeeForItem(anItem_Number, false);
}

void TFormHandbookAssignmentDlg::RefreshAfterAssignment() {
  TFormAssignmentDlg::RefreshAfterAssignment();
  // The form manager may be null, in which case only the base refresh is done.
  if (TFormManager* manager = FormManager()) {
    manager->RefreshMemberHandbookData();
    manager->RefreshMemberData();
  }
}

void TFormHandbookAssignmentDlg::CloseQuery(bool& CanClose) {
  if (FAssignmentAborted) {
    FAssignmentAborted = false;
    CanClose = false;
    return;
  }
  // Clears the selection for the next use. If the last set-up was for three members and the dialog
  // is shown again with none added, FormShow sees 0 against 3 and sets up for the single member.
  FListOfPersonIDs.clear();
}

// Stock changes only when exactly one item matches. With none or several the method shows a
// message and leaves the quantities as they are.
void TFormHandbookAssignmentDlg::ReduceInventoryForRelevantEntranceBook(const std::string& anItem_Number) {
  const std::string translation = GetItemTranslation(anItem_Number);
  TRavirQuery q(
      "select distinct T.Item_Number from Gen_Book_Translation T inner join Gen_Book G on (G.Book_ID = T.Book_ID) "
      "inner join Inventory I on (I.Item_Number = T.Item_Number) "
      "where (T.In_Use = True) and (T.Translation like :vTranslation) and (G.IsEntranceBooklet = True) "
      "and (G.Base_Club = :vBase1) and (I.Is_Book = True) and (I.Base_Club = :vBase2) and (I.In_Use = True) "
      "and (I.Obsolete = False)");
  // The trailing % makes this a prefix match, so a translation whose name starts with the
  // handbook's and then continues also counts. The select is distinct, so an item number shared by
  // several rows is counted once.
  q.Str("vTranslation", translation + "%").Str("vBase1", kStartZoneBaseClub).Str("vBase2", kStartZoneBaseClub);
  std::vector<std::string> items;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(r.FieldByName("Item_Number")->AsString());
  const std::string inUse = "\"In Use\"";
  if (items.empty()) {
    ShowGuardedInformation(
        std::string("The system could not identify an Inventory Item Number for a related Entrance Booklet, "
                    "therefore no Quantity in Stock value was reduced.") +
        LineBreak + LineBreak +
        "Recommendation: If you want to reduce your Inventory Quantity in Stock values for the Entrance Booklets "
        "that you are handing out, open the correct Entrance Booklet under Admin > Curriculum and select the " +
        inUse + " checkbox for the Translation(s) you are using.");
  } else if (items.size() == 1) {
    UpdateInventoryCount(items[0], -1);
  } else {
    std::string list;
    for (const std::string& i : items) list += i + "  ";
    ShowGuardedInformation(
        "The system could not reduce the Inventory Quantity in Stock for a related Entrance Booklet because there "
        "were " + IntToStr(static_cast<int>(items.size())) + " that may be applicable:  " + list + LineBreak +
        LineBreak +
        "Recommendation: Determine which item number you DO use for your Entrance Booklets, then Edit the "
        "Inventory record(s) for the other item(s) listed and mark as \"Not In Use\".");
  }
}

}  // namespace ks
