// The Handbooks tab's book rows: the calculated columns, the "Done" mark
// with the completion date dialog and MarkBookCompleted, the completion
// date moved with the sections of that date, the Current and Primary
// marks, the award-set default and choices and the notes page's image.
#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_handbooks_rows.h"
#include "app/members/member_window.h"
#include "app/members/select_completed_date_dialog.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

using handbook_rows::DateOf;
using handbook_rows::TFlagScope;

namespace {

// Reacts to edits of the book rows and keeps the sections, the member's record and the other books
// in step with them. A change to a field runs its handler, which raises FChangingHandbookRow so
// that its own edits do not start further handlers, posts the row and rereads the tab.
// MarkBookCompleted writes a finished book and its required sections in one transaction, with the
// date handed over in the main window's TempHandbookCompletedDate. Changes of the completion date
// are noted before and during the edit and carried to the sections after the post. SetPrimaryBook
// copies the primary book to the member's row.
constexpr const char* kManualCompletionQuestion =
    "A handbook is normally \"completed\" by the system when the last required section has been completed. Since "
    "you have indicated this manually, it is assumed that you are entering historical data. \r\rAre you sure you "
    "want to mark this handbook as completed? ";
constexpr const char* kStaysDoneText =
    "You cleared the handook's \"Done\" checkbox, however, since all required sections in the book have been "
    "completed, this book will remain marked as \"Done\". \r\rIf there are Extra Credit or Review sections in this "
    "book, Clubbers can still work on them and keep this as a \"current\" book even though it is marked as "
    "\"Done\".\r\rNote: If the book really is not done, clear the checkbox of any incomplete sections.";

// An empty award set takes the curriculum's default.  The box waits for
// the end of a transaction that holds the whole database.
void TakeDefaultAwardSet(TDataSet* aBook) {
  // A set of blanks counts as empty. The dataset has to be in edit mode already, since the default
  // is written straight into the field.
  if (!Trim(aBook->FieldByName("Award_Set")->AsString()).empty()) return;
  const int32_t book = aBook->FieldByName("Book_ID")->AsInteger();
  TRavirQuery q("select Default_Award_Set from Gen_Book where Book_ID = :vBook_ID");
  ksdb::TKSDBQuery& r = q.Int("vBook_ID", book).Open();
  if (!r.Eof()) {
    aBook->FieldByName("Award_Set")->SetAsString(r.Fields().Fields(0)->AsString());
    return;
  }
  // Reached when the curriculum has no such book. The field stays blank and the caller goes on, so
  // this does not stop a post.
  ShowGuardedError(
      "The Award Set value was blank and the system could not determine the proper default value. Please contact "
      "Technical Support for assistance.");
  WriteErrorLog("FormMember.tblBookBeforePost: Could not locate Book_ID " + IntToStr(book) +
                " in dm1.tblGen_Book when trying to get the default Award_Set value.");
}

}  // namespace

// Looks up the curriculum's facts by Book_ID for the row being calculated and writes only the
// three calculated fields, the flags as 1 or 0.
void TFormMember::tblBookCalcFields(TDataSet* DataSet) {
  const int32_t book = DataSet->FieldByName("Book_ID")->AsInteger();
  DataSet->FieldByName("vBase_Club")->SetAsString(GetBookBaseClub(book));
  DataSet->FieldByName("vIsBibleReading")->SetAsInteger(BookIsBibleReading(book) ? 1 : 0);
  DataSet->FieldByName("vCountsInAccumAward")->SetAsInteger(BookCountsInAccumAward(book) ? 1 : 0);
}

void TFormMember::tblBookAfterOpen(TDataSet* DataSet) {
  FPrimaryBook_ID = 0;
  {
    // The scan scrolls through each row, and the flag keeps tblBookAfterScroll from loading
    // sections for every one of them. Its scope ends before the real loading below.
    TFlagScope changing(FChangingHandbookRow);
    // If more than one row carries the mark, the last one in table order is remembered.
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
      if (DataSet->FieldByName("IsPrimary")->AsBoolean()) FPrimaryBook_ID = DataSet->FieldByName("Book_ID")->AsInteger();
    // The scan leaves the cursor at the end, so it is moved to the primary book or, without one,
    // to the first row.
    if (FPrimaryBook_ID == 0 || !DataSet->Locate("Book_ID", Variant(FPrimaryBook_ID), {})) DataSet->First();
  }
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridBooksTV1);
  SetHandbookCommandStates();
  // These four calls repeat what tblBookAfterScroll does, because it was silenced while the cursor
  // was placed.
  OpenSectionQueries();
  GoToFirstOpenRequiredSection();
  FillAwardSetList();
  SetTabsheetNotesImage();
}

void TFormMember::tblBookAfterScroll(TDataSet*) {
  // Code that moves the cursor under the flag has to load the sections itself afterwards, as
  // ReopenBookAndSections does.
  if (FChangingHandbookRow || FSettingUpRecord) return;
  OpenSectionQueries();
  GoToFirstOpenRequiredSection();
  FillAwardSetList();
  SetTabsheetNotesImage();
}

void TFormMember::SetTabsheetNotesImage() {
  const bool notes = tblBook->Active() && !tblBook->IsEmpty() && !tblBook->FieldByName("Notes")->AsString().empty();
  // An index of -1 shows no image. A closed or empty table counts as having no notes.
  cxTabSheetBookNotes->ImageIndex = notes ? 0 : -1;
}

// ---- the award sets ------------------------------------------------------------------------

void TFormMember::FillAwardSetList() {
  // A reference to the column's own list, so clearing and adding change the grid's choices
  // directly.
  std::vector<std::string>& items = cxGridBooksTV1->ColumnByFieldName("Award_Set")->Properties().Items;
  items.clear();
  if (!tblBook->Active() || tblBook->IsEmpty()) return;
  // The book's present value goes in first, even if neither table lists it, so it stays among the
  // choices.
  items.push_back(tblBook->FieldByName("Award_Set")->AsString());
  const int32_t book = tblBook->FieldByName("Book_ID")->AsInteger();
  for (const char* table : {"Gen_Section_Group_Award", "Gen_Accum_Section_Award"}) {
    TRavirQuery q(std::string("select distinct Award_Set from ") + table + " where Book_ID = :vBook_ID");
    for (ksdb::TKSDBQuery& r = q.Int("vBook_ID", book).Open(); !r.Eof(); r.Next()) {
      const std::string set = r.Fields().Fields(0)->AsString();
      // "distinct" removes repeats within one table only. With A on the book, A and B in the first
      // table and B and C in the second, the list becomes A, B, C.
      if (std::find(items.begin(), items.end(), set) == items.end()) items.push_back(set);
    }
  }
}

std::vector<std::string> TFormMember::AwardSetChoices() const {
  return cxGridBooksTV1->ColumnByFieldName("Award_Set")->Properties().Items;
}

// ---- editing and posting ------------------------------------------------------------------

void TFormMember::tblBookBeforeEdit(TDataSet* DataSet) {
  // Keeps the old date for tblBookAfterPost, which needs it to find the sections to move, and for
  // BookCompletedChange, which may put it back.
  FBookCompletedDateBeforeEdit = DateOf(DataSet, "Completed_Date");
}

void TFormMember::BookCompletedDateChange(TField*) {
  // Dates written by code under the flag are not noted, so only the user's own change carries over
  // to the sections.
  if (!FChangingHandbookRow) FBookCompletedDateHasChanged = true;
}

void TFormMember::tblBookBeforePost(TDataSet* DataSet) {
  StampModified(DataSet);
  // MarkBookCompleted sets FBookAwardSetChecked after filling the award set itself, so no query or
  // message box comes up inside its transaction.
  if (!FBookAwardSetChecked) TakeDefaultAwardSet(DataSet);
}

void TFormMember::tblBookAfterPost(TDataSet* DataSet) {
  SetHandbookCommandStates();
  // Posts made by code stop here, as the method that raised the flag does its own follow-up. Only
  // the command states are renewed for each post.
  if (FChangingHandbookRow) return;
  TMainWindowRoutines* main = FormMain();
  if (FNeedToRefreshCheckInList && FormManager() != nullptr) {
    FormManager()->RefreshAList(11);
    FNeedToRefreshCheckInList = false;
  }
  if (main != nullptr) main->SetClubSessionNeedsToBeUpdatedFlag(CurrentClubDate(), FFormPrimaryClubName);
  if (!FBookCompletedDateHasChanged) return;
  // Cleared before the work starts, so a later post without a new date does not move the sections
  // again.
  FBookCompletedDateHasChanged = false;
  const TDateTime before = FBookCompletedDateBeforeEdit, after = DateOf(DataSet, "Completed_Date");
  // Only a move between two real dates: a book without a date matches
  // no section, and a cleared date leaves the sections' dates alone.
  if (main != nullptr && before > 1 && after > 1 && before != after) {
    // Only sections that carried the book's old date move with it. If the book goes from 3 March
    // to 10 March, sections dated 3 March follow, while one dated 24 February keeps its date.
    TRavirQuery moved(
        "update section set completed_date = :vCompleted_Date where person_id = :vPerson_ID and Book_ID = :vBook_ID "
        "and completed_date = :vOld_Completed_Date ");
    const int32_t count = moved.Date("vCompleted_Date", after)
                              .Int("vPerson_ID", FFormPerson_ID)
                              .Int("vBook_ID", DataSet->FieldByName("Book_ID")->AsInteger())
                              .Date("vOld_Completed_Date", before)
                              .Exec();
    // If no section carried the old date, the member's points need no recount.
    if (count > 0) {
      // Both club dates are marked: one loses the sections and the other gains them.
      main->SetClubSessionNeedsToBeUpdatedFlag(before, FFormPrimaryClubName);
      main->SetClubSessionNeedsToBeUpdatedFlag(after, FFormPrimaryClubName);
      main->RecalculateMemberPoints(FFormPerson_ID);
      // While this flag is up RefreshHandbookData returns at once, so refreshing the attendance
      // rows cannot reopen the books in the middle of this handler.
      TFlagScope updating(main->UpdatingASectionCompletedValue);
      if (tblPerson_Session->Active()) tblPerson_Session->Refresh();
      FNeedToUpdateTotalPoints = true;
    }
  }
  // The update went straight to the section table, so the open lists have to be read again to show
  // the new dates.
  OpenSectionQueries();
}

// ---- "Done" --------------------------------------------------------------------------------

void TFormMember::BookCompletedChange(TField*) {
  TMainWindowRoutines* main = FormMain();
  if (FChangingHandbookRow || FSettingUpRecord || main == nullptr) return;
  TFlagScope changing(FChangingHandbookRow);
  const bool done = tblBook->FieldByName("Completed")->AsString() == "Yes";
  const int32_t percent = tblBook->FieldByName("Percent_Complete")->AsInteger();
  // Kept for the end, where the rows are reread and this book has to be found again.
  const int32_t book = tblBook->FieldByName("Book_ID")->AsInteger();
  if (done && percent < 100) {
    bool completed = false;
    if (MessageDlg(kManualCompletionQuestion, TMsgDlgType::Warning, mbOK | mbCancel) == mrOk) {
      cxGridBooksTV1->ColumnByFieldName("Completed_Date")->Editing = true;
      main->TempHandbookCompletedDate = cxDateEditDefaultSectionDate->Date();
      // A cancelled dialog gives -1 and ends the completion. A confirmed date of 0 would pass the
      // test below, and MarkBookCompleted would then take the last completed section's date.
      const TDateTime chosen = RunSelectCompletedDateDialog(main->TempHandbookCompletedDate)
                                   ? main->TempHandbookCompletedDate
                                   : -1;
      if (chosen >= 0 && MarkBookCompleted()) {
        // The recount of the percentage would date the book with its last
        // section again; the book's awards follow the date chosen.
        main->UpdateBookAwards(book, FFormPerson_ID, DateOf(tblBook, "Completed_Date"), false, FInHistoryMode);
        FPrimaryBook_ID = main->SetCurrentHandbook(FFormPerson_ID);
        RefreshMemberData();
        completed = true;
      }
    }
    // The fields are read again because a failed MarkBookCompleted has already cancelled the edit
    // and reread the row. The tick may then be gone, with nothing left to undo.
    if (!completed && tblBook->FieldByName("Completed")->AsString() == "Yes" &&
        tblBook->FieldByName("Percent_Complete")->AsInteger() < 100) {
      // The row may already have left edit mode, and the fields can be written only while it is
      // being edited.
      if (!IsEditMode(tblBook->State())) tblBook->Edit();
      tblBook->FieldByName("Completed")->SetAsString("No");
      tblBook->FieldByName("Completed_Date")->Clear();
      tblBook->Post();
    }
  } else if (!done && percent >= 100) {
    // The cleared tick is stored before the percentage is worked out again; the "Yes" is put back
    // by MarkBookCompleted below.
    if (IsEditMode(tblBook->State())) tblBook->Post();
    main->UpdateBookPercentComplete(tblBook, true, FInHistoryMode);
    ShowInformationMessage(kStaysDoneText);
    // The book stays done as it was: its own date, else its last section's,
    // never the default date of the entry box.
    main->TempHandbookCompletedDate = FBookCompletedDateBeforeEdit > 1 ? FBookCompletedDateBeforeEdit : 0;
    MarkBookCompleted();
  }
  ReopenBookAndSections(book, 0);
  SetPrimaryBookCaption();
}

// Takes its date from TempHandbookCompletedDate, where 0 means the date of the last completed
// required section, and resets it to 0 on both ways out. The caller must have checked that the
// main window exists and that a book is current. False means the error has been shown already.
bool TFormMember::MarkBookCompleted() {
  TMainWindowRoutines* main = FormMain();
  const int32_t book = tblBook->FieldByName("Book_ID")->AsInteger();
  const TDateTime date = main->TempHandbookCompletedDate > 0 ? main->TempHandbookCompletedDate
                                                              : main->GetLastCompletedReqSectionDate(FFormPerson_ID, book);
  TFlagScope changing(FChangingHandbookRow);
  try {
    // The row goes into editing and takes its award set before the whole
    // database is held: a refused edit's box and the award set's box both
    // wait on the user.
    if (!IsEditMode(tblBook->State())) tblBook->Edit();
    TakeDefaultAwardSet(tblBook);
    TFlagScope checked(FBookAwardSetChecked);
    // Covers the book row and its required sections, and Commit comes only after both are written,
    // so a book is not stored as done without its sections.
    TDatabaseTransaction transaction;
    tblBook->FieldByName("Completed")->SetAsString("Yes");
    // With no chosen date and no dated section the book is marked done without a date.
    if (date > 0)
      tblBook->FieldByName("Completed_Date")->SetAsDateTime(date);
    else
      tblBook->FieldByName("Completed_Date")->Clear();
    tblBook->FieldByName("Percent_Complete")->SetAsInteger(100);
    tblBook->Post();
    main->SetRequiredSectionsAsComplete(FFormPerson_ID, book, date);
    transaction.Commit();
  } catch (const std::exception& e) {
    // The transaction object was destroyed on the way into this handler, so it no longer exists
    // while the error message waits for the user. The unsaved edit is dropped before the rows are
    // reread.
    if (IsEditMode(tblBook->State())) tblBook->Cancel();
    main->TempHandbookCompletedDate = 0;
    ReopenBookAndSections(book, 0);
    Application->HandleException(this, e);
    return false;
  }
  main->TempHandbookCompletedDate = 0;
  // SetRequiredSectionsAsComplete changed the sections behind the open lists, so they are read
  // again.
  OpenSectionQueries();
  return true;
}

// ---- Current and Primary ------------------------------------------------------------------------

void TFormMember::BookCurrentChange(TField*) {
  if (FChangingHandbookRow || FSettingUpRecord) return;
  {
    TFlagScope changing(FChangingHandbookRow);
    // A primary book has to be current, so clearing Current takes the Primary mark with it.
    // BookPrimaryChange keeps the same rule from the other side.
    if (!tblBook->FieldByName("IsCurrent")->AsBoolean() && tblBook->FieldByName("IsPrimary")->AsBoolean())
      tblBook->FieldByName("IsPrimary")->SetAsBoolean(false);
    if (IsEditMode(tblBook->State())) tblBook->Post();
  }
  // Runs after the post, because the counts are fetched by member ID and not from the row being
  // edited.
  CheckForPrimaryBook();
}

// Only warns and brings the Handbooks page forward; it does not pick a primary book itself. A
// member without current books gets no warning.
void TFormMember::CheckForPrimaryBook() {
  if (GetCurrentBookCount(FFormPerson_ID) > 0 && GetPrimaryBookCount(FFormPerson_ID) == 0) {
    cxPageControlMember->SetActivePage(cxTabSheetHandbooks);
    ShowWarningMessage("A \"Primary\" book must be selected when one or more books are marked as \"Current\".");
  }
}

void TFormMember::BookPrimaryChange(TField*) {
  if (FChangingHandbookRow || FSettingUpRecord) return;
  TCursorGuard cursor;
  // Held to the end of the method, so setting IsCurrent below does not start BookCurrentChange and
  // the posts skip the follow-up work.
  TFlagScope changing(FChangingHandbookRow);
  const bool primary = tblBook->FieldByName("IsPrimary")->AsBoolean();
  const int32_t book = tblBook->FieldByName("Book_ID")->AsInteger();
  const std::string name = tblBook->FieldByName("Book_Name")->AsString();
  if (primary && !tblBook->FieldByName("IsCurrent")->AsBoolean()) tblBook->FieldByName("IsCurrent")->SetAsBoolean(true);
  // SetPrimaryBook rereads this row before editing it, so the user's pending changes are stored
  // first.
  if (IsEditMode(tblPerson->State())) tblPerson->Post();
  if (IsEditMode(tblBook->State())) tblBook->Post();
  if (primary) {
    // Leaves one primary book per member. If book 4 was primary and 7 is ticked, 7 is posted above
    // and this clears the mark on 4.
    TRavirQuery others("update Book set IsPrimary=False where Person_ID = :vPerson_ID and Book_ID <> :vBook_ID");
    others.Int("vPerson_ID", FFormPerson_ID).Int("vBook_ID", book).Exec();
    FPrimaryBook_ID = book;
    SetPrimaryBook(name, book);
  } else {
    FPrimaryBook_ID = 0;
    // An empty name and 0 stand for no primary book.
    SetPrimaryBook("", 0);
  }
  // The marks of the other books were cleared by a query, so the grid shows that only after the
  // rows are reread.
  ReopenBookAndSections(book, 0);
}

// Writes the primary book's name and ID to the member's row. Failures are dealt with here and not
// passed on, so callers carry on either way. Pending edits in tblPerson have to be posted
// beforehand.
void TFormMember::SetPrimaryBook(const std::string& aBook_Name, int32_t aBook_ID) {
  try {
    // Rereads the row first, so that the edit starts from what is stored now.
    tblPerson->Refresh();
    tblPerson->Edit();
    tblPerson->FieldByName("Primary_Book")->SetAsString(aBook_Name);
    tblPerson->FieldByName("Primary_Book_ID")->SetAsInteger(aBook_ID);
    tblPerson->Post();
    FPersonRecordHasChanged = false;
    SetPrimaryBookCaption();
    // The data module has a tblPerson of its own, which would go on showing the old book without
    // this.
    if (DM1()->tblPerson->Active()) DM1()->tblPerson->Refresh();
  } catch (const EAbort&) {
    // No to retrying the locked row: the edit handler has said so already.
    if (tblPerson->Active() && IsEditMode(tblPerson->State())) tblPerson->Cancel();
    if (tblPerson->Active()) tblPerson->Refresh();
  } catch (const std::exception& e) {
    // The book already carries the mark: saying nothing would leave the
    // member's primary book and his books disagreeing.
    if (tblPerson->Active() && IsEditMode(tblPerson->State())) tblPerson->Cancel();
    const auto* engine = dynamic_cast<const ksdb::EKSDBEngineError*>(&e);
    // A row locked elsewhere is an everyday case: the user sees the engine's own text and nothing
    // is logged. Other errors are logged and shown with the method's name in front.
    if (engine != nullptr && engine->ErrorCode() == ksdb::KSDB_RECLOCKFAILED) {
      ShowErrorMessage(e.what());
    } else {
      const std::string text = std::string("FormMember.SetPrimaryBook: ") + e.what();
      WriteErrorLog(text);
      ShowErrorMessage(text);
    }
    if (tblPerson->Active()) tblPerson->Refresh();
  }
}

}  // namespace ks
