// The member window's Handbooks tab: showing the tab with its caption and
// command states, the entry mode and default completion date, the book
// commands (assign, delete, the windows they open, the grid layout), the
// statistics panel and the refresh.  The section rows and the book rows
// have files of their own.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/members/member_window.h"
#include "app/members/people_list_seams.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Drives the handbook grids of the member window. SetupHandbooksTab ties the grid columns, tblBook
// and the two section queries to their handlers, and ShowHandbooksTab opens the data when the tab
// comes up. The current row of tblBook decides what the rest shows: OpenSectionQueries binds both
// section queries to that book and to the member. Assigning and deleting end in a reread through
// RefreshHandbookData and ReopenBookAndSections. FChangingHandbookRow is the shared flag that
// keeps the row handlers quiet while code itself moves or edits book rows.
constexpr const char* kNoClubCaption = "<< A Club Name must be assigned first";
constexpr const char* kNoClubDateText =
    "The Current Club Date has not been selected. You will not be able to edit handbook sections until you run the "
    "New Year Setup and/or select a valid Club Date.";
constexpr const char* kHandbookEditorNotAvailableText = "The handbook editor is not available in this version.";
constexpr const char* kInventoryNotAvailableText = "The inventory item window is not available in this version.";

// The book grid's editable columns; the others only show.
constexpr const char* kEditableBookColumns[] = {"IsCurrent", "IsPrimary", "Award_Set", "Completed", "Completed_Date",
                                                "Notes"};

std::string OneDecimal(double aValue) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::round(aValue * 10.0) / 10.0);
  return text;
}

// The two texts have to match what the field holds: "True" and "False" for the flags read with
// AsBoolean, "Yes" and "No" for Completed, which the handlers compare with "Yes".
void CheckBoxColumn(TGridColumn* aColumn, const char* aChecked, const char* anUnchecked) {
  aColumn->Properties().Kind = TGridEditorKind::ekCheckBox;
  aColumn->Properties().ImmediatePost = true;
  aColumn->Properties().ValueChecked = aChecked;
  aColumn->Properties().ValueUnchecked = anUnchecked;
}

}  // namespace

// Has to run before tblBook is first opened, since tblBookAfterOpen does the first loading of
// sections, award sets and notes image.
void TFormMember::SetupHandbooksTab() {
  // Locks every column first, so a column added to the grid stays read-only until it is named in
  // kEditableBookColumns.
  for (int i = 0; i < cxGridBooksTV1->ColumnCount(); ++i) cxGridBooksTV1->Columns(i)->Editing = false;
  for (const char* f : kEditableBookColumns) cxGridBooksTV1->ColumnByFieldName(f)->Editing = true;
  CheckBoxColumn(cxGridBooksTV1->ColumnByFieldName("IsCurrent"), "True", "False");
  CheckBoxColumn(cxGridBooksTV1->ColumnByFieldName("IsPrimary"), "True", "False");
  CheckBoxColumn(cxGridBooksTV1->ColumnByFieldName("Completed"), "Yes", "No");
  cxGridBooksTV1->ColumnByFieldName("Completed_Date")->Properties().Kind = TGridEditorKind::ekDate;
  cxGridBooksTV1->ColumnByFieldName("Notes")->Properties().Kind = TGridEditorKind::ekMemo;
  // The choices are not set here: they depend on the book, so FillAwardSetList refills them for
  // the current row.
  TGridEditorProperties& sets = cxGridBooksTV1->ColumnByFieldName("Award_Set")->Properties();
  sets.Kind = TGridEditorKind::ekComboBox;
  sets.ImmediatePost = true;
  for (TGridTableView* tv : {cxGridSectionReqTV1, cxGridSectionExtraTV1}) {
    for (const char* f : {"Section_Name", "Section_Points", "Section_Order"}) tv->ColumnByFieldName(f)->Editing = false;
    CheckBoxColumn(tv->ColumnByFieldName("Completed"), "Yes", "No");
    tv->ColumnByFieldName("Completed_Date")->Properties().Kind = TGridEditorKind::ekDate;
  }
  // A double click or Enter opens the book's curriculum; Enter inside a
  // cell's editor stays the editor's.
  cxGridBooksTV1->OnDblClick = [this](TPersistent*) { ActionOpenGenericHandbookExecute(nullptr); };
  // Key is passed by reference; setting it to 0 marks Enter as used, so the grid does not act on
  // it as well.
  cxGridBooksTV1->OnKeyDown = [this](TPersistent*, TKey& Key, TShiftState) {
    if (Key != VK_RETURN || cxGridBooksTV1->IsEditing()) return;
    Key = 0;
    ActionOpenGenericHandbookExecute(nullptr);
  };
  // These are the three fields tblBookCalcFields fills, so they have to exist before the table is
  // opened. The last two hold 1 or 0.
  CreateListFields(*tblBook, {{"vBase_Club", 20}}, {"vIsBibleReading", "vCountsInAccumAward"});
  tblBook->OnCalcFields = [this](TDataSet* d) { tblBookCalcFields(d); };
  tblBook->AfterOpen = [this](TDataSet* d) { tblBookAfterOpen(d); };
  tblBook->AfterScroll = [this](TDataSet* d) { tblBookAfterScroll(d); };
  tblBook->BeforeEdit = [this](TDataSet* d) { tblBookBeforeEdit(d); };
  tblBook->BeforePost = [this](TDataSet* d) { tblBookBeforePost(d); };
  tblBook->AfterPost = [this](TDataSet* d) { tblBookAfterPost(d); };
  tblBook->FieldByName("Completed")->OnChange = [this](TField* f) { BookCompletedChange(f); };
  tblBook->FieldByName("IsCurrent")->OnChange = [this](TField* f) { BookCurrentChange(f); };
  tblBook->FieldByName("IsPrimary")->OnChange = [this](TField* f) { BookPrimaryChange(f); };
  tblBook->FieldByName("Completed_Date")->OnChange = [this](TField* f) { BookCompletedDateChange(f); };
  // Both queries share one set of handlers, which can tell them apart only by the dataset passed
  // in.
  for (ksdb::TKSDBQuery* q : {qrySectionReq, qrySectionExtra}) {
    q->AfterOpen = [this](TDataSet* d) { qrySectionAfterOpen(d); };
    q->BeforeEdit = [this](TDataSet* d) { qrySectionBeforeEdit(d); };
    q->AfterEdit = [this](TDataSet* d) { qrySectionAfterEdit(d); };
    q->BeforePost = [this](TDataSet* d) { qrySectionBeforePost(d); };
    q->AfterPost = [this](TDataSet* d) { qrySectionAfterPost(d); };
  }
  cxComboBoxEntryMode->SetItemIndex(0);
  // Goes through SetDefaultDateBox so that the starting date is not taken for one the user typed.
  SetDefaultDateBox(CurrentClubDate());
}

// ---- showing the tab ---------------------------------------------------------------

void TFormMember::ShowHandbooksTab() {
  if (!tblPerson_Session->Active()) tblPerson_Session->Open();
  // Opening the table runs tblBookAfterOpen, which loads the sections itself. A table that is
  // already open raises no such event, so its sections are reopened by hand.
  if (!tblBook->Active())
    tblBook->Open();
  else
    OpenSectionQueries();
  GoToFirstOpenRequiredSection();
  cxDateEditDefaultSectionDate->SetVisible(true);
  SetDefaultSectionDate();
  SetHandbookCommandStates();
  SetPrimaryBookCaption();
  // A date below 1 counts as no club date. The three grids are then disabled together, and the
  // message tells the user why.
  const bool clubDate = CurrentClubDate() >= 1;
  for (TGrid* g : {cxGridBooks, cxGridSectionReq, cxGridSectionExtra}) g->SetEnabled(clubDate);
  if (!clubDate) ShowInformationMessage(kNoClubDateText);
  lblStatNeeded->SetCaption(
      "Average needed to finish this club year ending " +
      DateToStr(TClubCalendarRoutines::GetLastDateInClubYearForClub(CurrentClubYear(), FFormPrimaryClubName)) + ":");
}

// Works from three conditions: a club, at least one book, and a record that is not locked. A
// locked member with books can still open the book and its item, but nothing can be assigned or
// deleted. Call it again after anything that may add the first book or remove the last one.
void TFormMember::SetHandbookCommandStates() {
  const bool club = !FFormPrimaryClubName.empty();
  const bool books = tblBook->Active() && !tblBook->IsEmpty();
  ActionAssignHandbook->SetEnabled(club && !FIsLocked);
  ActionAssignHandbook->SetHint(club ? "Assign a Handbook to this member"
                                     : "Assign this member to a club before assigning a handbook.");
  ActionDeleteHandbook->SetEnabled(club && books && !FIsLocked);
  ActionOpenGenericHandbook->SetEnabled(books);
  ActionOpenItem->SetEnabled(books);
  ActionCalculateHandbookStats->SetEnabled(books);
  cxComboBoxEntryMode->SetEnabled(club && !FIsLocked);
  cxDateEditDefaultSectionDate->SetEnabled(!FIsLocked);
}

// Changes a copy of the label's font and sets it back, so size and style stay as they were.
void TFormMember::SetPrimaryCaptionColor(TColor aColor) {
  TFont font = lblPrimaryBook->Font();
  font.Color = aColor;
  lblPrimaryBook->SetFont(font);
}

namespace {

// A book name in a label: "&" would mark an access key ("T&T" read "TT").
std::string LiteralCaption(const std::string& aText) {
  std::string caption;
  // Doubles each "&", so "T&T" is stored as "T&&T" and drawn as "T&T". PrimaryBookCaption reverses
  // this.
  for (char c : aText) caption += c == '&' ? std::string("&&") : std::string(1, c);
  return caption;
}

}  // namespace

// Gives the caption as the user reads it, by turning each "&&" back into one "&". For "T&&T" the
// loop skips the first "&" of the pair and copies the second, giving "T&T". A single "&" is copied
// unchanged.
std::string TFormMember::PrimaryBookCaption() const {
  const std::string& caption = lblPrimaryBook->Caption();
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
    shown += caption[i];
  }
  return shown;
}

// Reads the name from the member's row in tblPerson, not from the IsPrimary mark in tblBook, so a
// new primary book shows here only once tblPerson holds it.
void TFormMember::SetPrimaryBookCaption() {
  if (FFormPrimaryClubName.empty()) {
    lblPrimaryBook->SetCaption(kNoClubCaption);
    SetPrimaryCaptionColor(clRed);
    return;
  }
  // The colour is put back on each call, or the red of the missing club would stay after a club is
  // assigned.
  SetPrimaryCaptionColor(clWindowText);
  const std::string book = tblPerson->Active() ? tblPerson->FieldByName("Primary_Book")->AsString() : "";
  lblPrimaryBook->SetCaption(book.empty() ? "A Handbook needs to be assigned >>" : "Primary: " + LiteralCaption(book));
}

// Loads both section lists for the current book. Rereading loses the position in them, so callers
// that care place the cursor afterwards.
void TFormMember::OpenSectionQueries() {
  const bool book = tblBook->Active() && !tblBook->IsEmpty();
  const int32_t id = book ? tblBook->FieldByName("Book_ID")->AsInteger() : 0;
  for (ksdb::TKSDBQuery* q : {qrySectionReq, qrySectionExtra}) {
    q->Close();
    // Without a book both queries stay closed, which is why other methods test Active() before
    // they use them.
    if (!book) continue;
    q->ParamByName("Person_ID")->SetAsInteger(FFormPerson_ID);
    q->ParamByName("Book_ID")->SetAsInteger(id);
    q->Open();
  }
  cxDBMemoBookNotes->SetEnabled(book);
}

// Places the cursor where work on the required sections goes on, judging by the last row first. A
// value other than "Yes" counts as open, an empty one included. Closed or empty lists are left
// alone.
void TFormMember::GoToFirstOpenRequiredSection() {
  ksdb::TKSDBQuery* q = qrySectionReq;
  if (!q->Active() || q->IsEmpty()) return;
  const auto open = [q] { return q->FieldByName("Completed")->AsString() != "Yes"; };
  q->Last();
  if (!open()) {
    // The last section is done, so an open one can only be a gap further up. If no "No" is found,
    // the cursor returns to the last row.
    if (!q->Locate("Completed", Variant("No"), {})) q->Last();
    return;
  }
  // The last section is open, so the walk goes upwards until it meets a done one and rests there.
  // With Yes, No, Yes, No, No it passes rows five and four and stops on row three; the gap in row
  // two is not looked for.
  while (open()) {
    q->Prior();
    if (q->Bof()) break;
  }
  // Still open here means the walk ran into the top without meeting a done section, so the list
  // starts at its first row.
  if (open()) q->First();
}

// ---- entry mode and default date --------------------------------------------------------

void TFormMember::SetDefaultDateBox(TDateTime aDate) {
  FSettingDefaultDate = true;
  cxDateEditDefaultSectionDate->SetDate(aDate);
  FSettingDefaultDate = false;
}

// Outside history mode the box takes the current club date. In history mode it takes the last date
// typed, but only one before the club date. With a club date of 10 March, a last date of 3 March
// is used, while 10 March or no date leaves the box as it is.
void TFormMember::SetDefaultSectionDate() {
  TMainWindowRoutines* main = FormMain();
  if (!InHistoryMode())
    SetDefaultDateBox(CurrentClubDate());
  else if (main != nullptr && main->LastDefaultDate > 0 && main->LastDefaultDate < CurrentClubDate())
    SetDefaultDateBox(main->LastDefaultDate);
  // Copies whatever the box now shows, whichever branch ran, so the main window's completion date
  // agrees with it.
  if (main != nullptr) main->TempHandbookCompletedDate = cxDateEditDefaultSectionDate->Date();
}

void TFormMember::cxComboBoxEntryModeChange(TPersistent*) {
  if (FSettingUpForm) return;
  // The stored copy is what the percentage and award calls pass on, so it has to follow the box at
  // each change.
  FInHistoryMode = InHistoryMode();
  SetDefaultSectionDate();
  FNeedToUpdateTotalPoints = true;
}

void TFormMember::cxDateEditDefaultSectionDateChange(TPersistent*) {
  if (FSettingDefaultDate || FSettingUpForm) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  const TDateTime date = cxDateEditDefaultSectionDate->Date();
  // A cleared box is not remembered as a choice. LastDefaultDate keeps its value, and
  // SetDefaultSectionDate may use it to fill the box again.
  if (date <= 0) {
    SetDefaultSectionDate();
    return;
  }
  main->LastDefaultDate = date;
  main->TempHandbookCompletedDate = date;
}

// ---- assign and delete --------------------------------------------------------------------

void TFormMember::ActionAssignHandbookExecute(TPersistent*) { RunHandbookAssignment(); }

void TFormMember::RunHandbookAssignment() {
  // Pending edits are stored first, because the member's data is reread after the dialog.
  if (IsEditMode(tblPerson->State())) SaveAll();
  const TModalResult answer = RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook assignment dialog",
                                                  FFormPrimaryClubName, FFormPerson_ID, InHistoryMode());
  if (answer == mrOk) {
    // Books entered as history leave the remembered primary book alone. Otherwise the dialog may
    // have changed it, so it is read again before the rows are searched for it.
    if (!InHistoryMode()) FPrimaryBook_ID = GetPrimaryBookID(FFormPerson_ID);
    RefreshMemberData();
    RefreshHandbookData();
    // RefreshHandbookData returns to the book that was current before the dialog, so the move to
    // the primary book has to come after it.
    if (tblBook->Active()) tblBook->Locate("Book_ID", Variant(FPrimaryBook_ID), {});
    SetPrimaryBookCaption();
  }
  SetHandbookCommandStates();
}

// Deletes the current book after a question, has the member's points recalculated and, if the book
// was the primary one, passes that mark to another current book. The lists and the tab are
// refreshed at the end.
void TFormMember::ActionDeleteHandbookExecute(TPersistent*) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !tblBook->Active() || tblBook->IsEmpty() || FIsLocked) return;
  // SetPrimaryBook may reread and edit this same row later, so pending edits are stored now. They
  // stay stored even if the user answers No below.
  if (IsEditMode(tblPerson->State())) tblPerson->Post();
  FPersonRecordHasChanged = false;
  // Name and mark are read before the delete, since the row is gone when they are needed.
  const std::string name = tblBook->FieldByName("Book_Name")->AsString();
  const bool wasPrimary = tblBook->FieldByName("IsPrimary")->AsBoolean();
  if (!AskYesNo("Delete the \"" + name + "\" for " + FMailingName + "?")) return;
  bool putBack = false;
  // Asked only when the assignment took the item out of stock. Answering No keeps the stock as it
  // is but still deletes the book.
  if (tblBook->FieldByName("AdjustInventory")->AsBoolean())
    putBack = AskYesNo("When this book was assigned, Item # " + tblBook->FieldByName("Item_Number")->AsString() +
                       " - " + name +
                       " was removed from Inventory. Do you want this item added back into Inventory and thus "
                       "increase the Qty in Stock?");
  TCursorGuard cursor;
  main->DeleteMemberHandbook(tblBook, putBack);
  // Comes after the delete, so that the points are counted without this book.
  main->RecalculateMemberPoints(FFormPerson_ID);
  TFormManager* manager = FormManager();
  if (manager != nullptr) manager->RefreshAList(0);
  tblBook->Refresh();
  if (wasPrimary) {
    int32_t last = 0;
    std::string lastName;
    // Each current book overwrites the one before, so the last in table order wins: with current
    // books 4, 7 and 9 in that order, 9 becomes primary.
    for (tblBook->First(); !tblBook->Eof(); tblBook->Next())
      if (tblBook->FieldByName("IsCurrent")->AsBoolean()) {
        last = tblBook->FieldByName("Book_ID")->AsInteger();
        lastName = tblBook->FieldByName("Book_Name")->AsString();
      }
    if (last > 0 && tblBook->Locate("Book_ID", Variant(last), {})) {
      // The flag keeps BookPrimaryChange and the follow-up work of tblBookAfterPost from running
      // for this edit; the member's row is updated below instead.
      FChangingHandbookRow = true;
      tblBook->Edit();
      tblBook->FieldByName("IsPrimary")->SetAsBoolean(true);
      tblBook->Post();
      FChangingHandbookRow = false;
    }
    // With no current book left these are 0 and an empty name, which clears the member's primary
    // book.
    FPrimaryBook_ID = last;
    SetPrimaryBook(lastName, last);
  }
  FPersonRecordHasChanged = false;
  RefreshHandbookData();
  if (manager != nullptr) {
    manager->RefreshAList(11);
    manager->RefreshAList(FFormMemberType == "Leader" ? 9 : 8);
    manager->RefreshInventoryItem();
    manager->RefreshAList(17);
  }
  FNeedToUpdateTotalPoints = true;
  SetHandbookCommandStates();
}

// ---- the other windows and the grid layout -------------------------------------------------

void TFormMember::ActionOpenGenericHandbookExecute(TPersistent*) {
  if (!tblBook->Active() || tblBook->IsEmpty()) return;
  if (StandInWhenMissing("TFormHandbook", kHandbookEditorNotAvailableText)) return;
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormHandbook", tblBook->FieldByName("Book_ID")->AsInteger());
}

// The window is opened by inventory ID, while the book row holds an item number, so the ID is
// looked up first.
void TFormMember::ActionOpenItemExecute(TPersistent*) {
  if (!tblBook->Active() || tblBook->IsEmpty()) return;
  if (StandInWhenMissing("TFormInventory", kInventoryNotAvailableText)) return;
  if (FormManager() != nullptr)
    FormManager()->OpenForm("TFormInventory",
                            GetInventoryIDByItemNumber(tblBook->FieldByName("Item_Number")->AsString()));
}

void TFormMember::ActionHandbookSaveLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->SaveGridLayout(*cxGridBooksTV1);
}

void TFormMember::ActionHandbookResetLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridBooksTV1);
}

void TFormMember::ActionHandbookRestoreLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->RestoreDefaultGridLayout(*cxGridBooksTV1);
  ShowInformationMessage(
      "The previously saved layout settings have been cleared. To restore the default layout of the Handbook grid, "
      "please close and reopen this member form.");
}

void TFormMember::cxPageControlSectionsChange(TPersistent*) {
  if (FSettingUpForm || FSettingUpRecord) return;
  // OpenSectionQueries reopens both lists, so the required sections lose their position too. The
  // test keeps that from happening on each change of page.
  if (cxPageControlSections->ActivePage() == cxTabSheetExtra && !qrySectionExtra->Active()) OpenSectionQueries();
  cxDBMemoBookNotes->SetEnabled(tblBook->Active() && !tblBook->IsEmpty());
}

void TFormMember::cxDBMemoBookNotesExit(TPersistent*) {
  // Leaving the memo stores the whole pending book row, so tblBookBeforePost and tblBookAfterPost
  // run here as well.
  if (tblBook->Active() && IsEditMode(tblBook->State())) tblBook->Post();
  SetTabsheetNotesImage();
}

// ---- statistics -------------------------------------------------------------------------

void TFormMember::ActionCalculateHandbookStatsExecute(TPersistent*) { CalculateHandbookStatistics(); }

// Fills the four boxes for the current book. A locked record leaves them untouched; having no book
// empties them.
void TFormMember::CalculateHandbookStatistics() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || FIsLocked) return;
  TEdit* boxes[] = {cxTextEditStatRequired, cxTextEditStatAverage, cxTextEditStatEstimate, cxTextEditStatNeeded};
  if (!tblBook->Active() || tblBook->IsEmpty()) {
    for (TEdit* e : boxes) e->SetText("");
    return;
  }
  TCursorGuard cursor;
  // Has to come first, because Percent_Complete is read further down to decide between a date and
  // "<done>".
  main->UpdateBookPercentComplete(tblBook, false, FInHistoryMode);
  const int32_t book = tblBook->FieldByName("Book_ID")->AsInteger();
  FCurrBookProjCompletionDate = main->GetEstimatedCompletionDate(FFormPerson_ID, book);
  const int32_t thisYear = main->GetCompletedRequiredSectionCountThisYearInBook(FFormPerson_ID, book);
  const int32_t total = main->GetCompletedRequiredSectionCountInBook(FFormPerson_ID, book);
  // Reads as this year / in total of required: "3 / 12 of 20" means 3 sections this year and 12
  // altogether out of 20.
  cxTextEditStatRequired->SetText(IntToStr(thisYear) + " / " + IntToStr(total) + " of " +
                                  IntToStr(GetRequiredSectionCount(book)));
  // The 1 counts the starting week itself: first section in week 5 and now week 8 gives 4 weeks,
  // so 6 sections average 1.5.
  int32_t weeks = CurrentWeekNumber() - main->GetWeekNumOfFirstCompletedSectionInBookThisYear(FFormPerson_ID, book) + 1;
  // Keeps the division below from meeting zero or a negative count, as when the first section lies
  // in a later week than the current one: 8 - 9 + 1 is 0 and becomes 1.
  if (weeks <= 0) weeks = 1;
  cxTextEditStatAverage->SetText(OneDecimal(static_cast<double>(thisYear) / weeks));
  const int32_t percent = tblBook->FieldByName("Percent_Complete")->AsInteger();
  // A finished book shows "<done>" whatever the estimate says; a date of 0 or less shows
  // "<unknown>".
  if (percent >= 100)
    cxTextEditStatEstimate->SetText("<done>");
  else
    cxTextEditStatEstimate->SetText(FCurrBookProjCompletionDate > 0 ? DateToStr(FCurrBookProjCompletionDate)
                                                                    : "<unknown>");
  cxTextEditStatNeeded->SetText(OneDecimal(main->GetSectionsPerWeekNeededToFinish(FFormPerson_ID, book)));
}

// ---- refresh -------------------------------------------------------------------------------

void TFormMember::RefreshHandbookData() {
  TMainWindowRoutines* main = FormMain();
  if ((main != nullptr && main->UpdatingASectionCompletedValue) || !tblBook->Active()) return;
  const int32_t book = tblBook->IsEmpty() ? 0 : tblBook->FieldByName("Book_ID")->AsInteger();
  ReopenBookAndSections(book, 0);
  SetPrimaryBookCaption();
  SetHandbookCommandStates();
}

// Rereads the books, returns to the given one and loads its sections. An ID of 0 means no
// particular row: the book stays where the refresh leaves it, and the section is chosen by
// GoToFirstOpenRequiredSection.
void TFormMember::ReopenBookAndSections(int32_t aBook_ID, int32_t aSection_ID) {
  // The old value is kept because callers such as BookPrimaryChange already hold the flag. Setting
  // it to plain false afterwards would wake the handlers before they are finished.
  const bool changing = FChangingHandbookRow;
  FChangingHandbookRow = true;
  tblBook->Refresh();
  if (aBook_ID > 0) tblBook->Locate("Book_ID", Variant(aBook_ID), {});
  FChangingHandbookRow = changing;
  // The scroll handler was silenced above, so its work is done here once instead of for each
  // cursor move.
  OpenSectionQueries();
  if (aSection_ID > 0) {
    // The section may be in either list, so both are searched.
    for (ksdb::TKSDBQuery* q : {qrySectionReq, qrySectionExtra})
      if (q->Active()) q->Locate("Section_ID", Variant(aSection_ID), {});
  } else {
    GoToFirstOpenRequiredSection();
  }
  FillAwardSetList();
  SetTabsheetNotesImage();
}

}  // namespace ks
