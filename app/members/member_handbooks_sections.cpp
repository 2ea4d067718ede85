// The Handbooks tab's section rows: a "Done" tick dates the section and,
// in the Normal entry mode, recounts the session row of its date, runs the
// award engine and the book's percentage and may complete the book; the
// History and Speed modes only date the sections.  Re-dating a completed
// section recounts the member's points.
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_handbooks_rows.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

using handbook_rows::DateOf;
using handbook_rows::TFlagScope;

namespace {

// A date of 0 or less is stored as null, the counterpart of DateOf, which reads a null field as 0.
// Callers can therefore pass 0 to mean "no date", as the untick paths do.
void SetDateOrNull(TDataSet* aDataSet, const char* aField, TDateTime aDate) {
  if (aDate > 0)
    aDataSet->FieldByName(aField)->SetAsDateTime(aDate);
  else
    aDataSet->FieldByName(aField)->Clear();
}

// Safe to call on a closed dataset or one in browse state: both are left alone, so callers need
// not know whether an edit is pending.
void PostIfEditing(TDataSet* aDataSet) {
  if (aDataSet->Active() && IsEditMode(aDataSet->State())) aDataSet->Post();
}

}  // namespace

// The handler is attached to the Completed field of the dataset just opened. It receives the
// field, and SectionCompletedChange finds out from the field's dataset whether a required or an
// extra section was ticked.
void TFormMember::qrySectionAfterOpen(TDataSet* DataSet) {
  DataSet->FieldByName("Completed")->OnChange = [this](TField* f) { SectionCompletedChange(f); };
}

// Keeps the date the row had before the user's edit, 0 when it had none. Edits the code makes
// itself run with FChangingHandbookRow set and must not overwrite it, because unticking needs the
// old date to find the session row to recount.
void TFormMember::qrySectionBeforeEdit(TDataSet* DataSet) {
  if (!FChangingHandbookRow) FCompletedSectionDateBeforeEdit = DateOf(DataSet, "Completed_Date");
}

void TFormMember::qrySectionAfterEdit(TDataSet*) { FNeedToRefreshCheckInList = true; }

void TFormMember::qrySectionBeforePost(TDataSet* DataSet) {
  StampModified(DataSet);
  if (DataSet == qrySectionReq && !FChangingHandbookRow)
    if (TMainWindowRoutines* main = FormMain()) main->aSectionCompletedDate_BeforePost = FCompletedSectionDateBeforeEdit;
}

// Handles a date typed over an existing one. Posts made while a tick is being processed leave at
// once, since that path does its own recounting. With 45000 before and 45007 after, the section is
// re-dated; with 0 before, or with equal dates, nothing more happens here.
void TFormMember::qrySectionAfterPost(TDataSet* DataSet) {
  if (FChangingHandbookRow) return;
  const TDateTime before = FCompletedSectionDateBeforeEdit, after = DateOf(DataSet, "Completed_Date");
  if (DataSet == qrySectionReq) FNeedToUpdateTotalPoints = true;
  if (before > 1 && after > 1 && before != after) {
    // The key is read before the recount, which may move the cursor, and is used to return to the
    // row afterwards.
    const int32_t section = DataSet->FieldByName("Section_ID")->AsInteger();
    RedateSection(before, after);
    // The new date becomes the known one, so another post without a fresh edit compares equal and
    // does not recount again.
    FCompletedSectionDateBeforeEdit = after;
    static_cast<ksdb::TKSDBQuery*>(DataSet)->Locate("Section_ID", Variant(section), {});
  }
}

// Moves a completed section from one date to another. Both dates are flagged for the club, because
// the old session loses the section and the new one gains it. Without the main window's routines
// nothing is done.
void TFormMember::RedateSection(TDateTime aOld, TDateTime aNew) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  TCursorGuard cursor;
  cxGridSectionExtra->SetEnabled(false);
  main->SetClubSessionNeedsToBeUpdatedFlag(aOld, FFormPrimaryClubName);
  main->SetClubSessionNeedsToBeUpdatedFlag(aNew, FFormPrimaryClubName);
  main->RecalculateMemberPoints(FFormPerson_ID);
  {
    // The flag is raised for the refresh alone and gets its earlier value back at the end of the
    // block.
    TFlagScope updating(main->UpdatingASectionCompletedValue);
    if (tblPerson_Session->Active()) tblPerson_Session->Refresh();
  }
  SetDefaultDateBox(aNew);
  main->TempHandbookCompletedDate = aNew;
  cxGridSectionExtra->SetEnabled(CurrentClubDate() >= 1);
}

// ---- "Done" ------------------------------------------------------------------------------

void TFormMember::SectionCompletedChange(TField* Sender) {
  // The first test stops recursion: the steps below write Completed on other rows, which raises
  // this event again. The second ignores values set while the record is being loaded.
  if (FChangingHandbookRow || FSettingUpRecord || FormMain() == nullptr) return;
  auto* q = Sender->DataSet() == qrySectionReq ? qrySectionReq : qrySectionExtra;
  // Book and section are read up front because the steps below can move the cursor or cancel the
  // edit, and both the error path and the normal end need them to reopen the same place.
  const int32_t book = q->FieldByName("Book_ID")->AsInteger();
  const int32_t section = q->FieldByName("Section_ID")->AsInteger();
  TFlagScope changing(FChangingHandbookRow);
  TFlagScope updating(FormMain()->UpdatingASectionCompletedValue);
  TCursorGuard cursor;
  try {
    if (q == qrySectionReq)
      RequiredSectionCompleted(q);
    else
      ExtraSectionCompleted(q);
  } catch (...) {
    // An edit still pending is dropped and the rows are read again before the error goes on, so
    // the grid shows what is stored. Both flags are still set during the reopening and are
    // restored as the scope ends.
    if (IsEditMode(q->State())) q->Cancel();
    ReopenBookAndSections(book, section);
    throw;
  }
  if (q == qrySectionReq) {
    RefreshMemberData();
    FNeedToRefreshPersonTable = true;
  }
  ReopenBookAndSections(book, section);
  SetPrimaryBookCaption();
}

// Writes the default date for a tick or null for an untick, without touching session rows, awards
// or percentages. In Speed mode a tick also fills the earlier sections: ticking section 5 while 1
// is done and 2 to 4 read "No" marks 2, 3 and 4 with the same date and leaves 1 and 6 as they are.
void TFormMember::DateSectionInHistoryMode(ksdb::TKSDBQuery* aQuery) {
  const bool done = aQuery->FieldByName("Completed")->AsString() == "Yes";
  const TDateTime date = cxDateEditDefaultSectionDate->Date();
  SetDateOrNull(aQuery, "Completed_Date", done ? date : 0);
  PostIfEditing(aQuery);
  if (!InSpeedMode() || !done) return;
  // Ticking only the last section finished marks the ones before it too.
  const int32_t upTo = aQuery->FieldByName("Section_ID")->AsInteger();
  // The ticked row was posted above, so moving the cursor loses nothing. Order is judged by
  // Section_ID, not by row position, and a row whose Completed value is anything but "No" is
  // skipped. The cursor ends past the last row; the caller reopens the book at the saved section.
  for (aQuery->First(); !aQuery->Eof(); aQuery->Next()) {
    if (aQuery->FieldByName("Section_ID")->AsInteger() >= upTo ||
        aQuery->FieldByName("Completed")->AsString() != "No")
      continue;
    aQuery->Edit();
    aQuery->FieldByName("Completed")->SetAsString("Yes");
    SetDateOrNull(aQuery, "Completed_Date", date);
    aQuery->Post();
  }
}

// Recounts the session row of one date. A date of 1 or less means there is none to recount, and a
// date without a session row is passed over, as no row is added here.
void TFormMember::CountSectionOnItsSessionRow(ksdb::TKSDBQuery* aQuery, TDateTime aDate) {
  TMainWindowRoutines* main = FormMain();
  if (aDate <= 1) return;
  if (!tblPerson_Session->Active()) tblPerson_Session->Open();
  PostIfEditing(tblPerson_Session);
  // The filter is lifted so that a row it hides can still be found, and its former state is put
  // back after the recount. A pending edit is posted first, before the cursor moves.
  const bool filtered = tblPerson_Session->Filtered();
  tblPerson_Session->SetFilteredValue(false);
  if (tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(aDate), {})) {
    main->UpdateCompletedSection(aQuery, tblPerson_Session);
    PostIfEditing(tblPerson_Session);
  }
  tblPerson_Session->SetFilteredValue(filtered);
  // The shared data module has its own table object for the session rows, so it is refreshed to
  // pick up the new counts.
  if (DM1()->tblPerson_Session->Active()) DM1()->tblPerson_Session->Refresh();
}

// The order matters: the section is posted first, then its session row, awards and book percentage
// are worked out from what is stored. The completion check comes last.
void TFormMember::RequiredSectionCompleted(ksdb::TKSDBQuery* aQuery) {
  if (FInHistoryMode) {
    DateSectionInHistoryMode(aQuery);
    return;
  }
  TMainWindowRoutines* main = FormMain();
  const int32_t person = aQuery->FieldByName("Person_ID")->AsInteger();
  const int32_t book = aQuery->FieldByName("Book_ID")->AsInteger();
  const int32_t section = aQuery->FieldByName("Section_ID")->AsInteger();
  const std::string group = aQuery->FieldByName("Group_Name")->AsString();
  const bool done = aQuery->FieldByName("Completed")->AsString() == "Yes";
  const TDateTime date = done ? cxDateEditDefaultSectionDate->Date() : 0;
  SetDateOrNull(aQuery, "Completed_Date", date);
  PostIfEditing(aQuery);
  // An unticked section has no date any more, so the date held before the edit picks the session
  // row. Unticking a section dated 45000 recounts the session of 45000, while the award engine
  // below receives 0.
  CountSectionOnItsSessionRow(aQuery, done ? date : FCompletedSectionDateBeforeEdit);
  PostIfEditing(tblPerson);
  main->UpdateSectionAwards(book, section, person, date, tblBook->FieldByName("Award_Set")->AsString(), group, true,
                            FInHistoryMode);
  main->UpdateBookPercentComplete(tblBook, true, FInHistoryMode);
  if (GetBookBaseClub(book) == "Trek" && BookIsBibleReading(book))
    main->UpdateTrekBibleReadingsSection(person, book, date, FInHistoryMode);
  if (done && main->AllRequiredSectionsInTheBookCompleted(person, book)) AfterAllRequiredSectionsCompleted(book);
}

// Announces the finished book and offers the follow-up steps. The book row is refreshed and
// located again by key, so that the flags and name read below belong to this book and are current.
void TFormMember::AfterAllRequiredSectionsCompleted(int32_t aBook_ID) {
  TMainWindowRoutines* main = FormMain();
  tblBook->Refresh();
  tblBook->Locate("Book_ID", Variant(aBook_ID), {});
  const bool entrance = tblBook->FieldByName("IsEntranceBooklet")->AsBoolean();
  const bool extras = !entrance && GetNonRequiredSectionCount(aBook_ID) > 0;
  std::string text = "All \"Required\" sections have been completed, therefore this \"" +
                     tblBook->FieldByName("Book_Name")->AsString() + "\" book will be marked as \"Done\".  ";
  if (extras) text += "The clubber may of course continue working in this book on the Review and/or Extra Credit sections.";
  ShowInformationMessage(text);
  // For a primary book, SetCurrentHandbook gives the id to compare. If book 12 is finished and 15
  // comes back, another handbook is already in place and the question is skipped; 12 or 0 leads to
  // the question. A book that is not primary keeps its own id here and is asked about too.
  int32_t next = aBook_ID;
  if (tblBook->FieldByName("IsPrimary")->AsBoolean()) next = main->SetCurrentHandbook(FFormPerson_ID);
  if (next == 0 || next == aBook_ID) {
    std::string question = "Would you like to assign the next handbook?";
    if (extras)
      question +=
          "\r\rNote: Depending on the Clubber's grade, you may want them to continue working in the Extra "
          "Credit/Review sections instead of assigning the next book.";
    if (AskYesNo(question)) RunHandbookAssignment();
  }
  if (entrance && tblPerson->FieldByName("Has_Uniform")->AsString() != "Yes" &&
      AskYesNo("Would you like to assign a uniform?"))
    ActionCreateUniformFeeExecute(nullptr);
}

void TFormMember::ExtraSectionCompleted(ksdb::TKSDBQuery* aQuery) {
  if (FInHistoryMode) {
    DateSectionInHistoryMode(aQuery);
    return;
  }
  TMainWindowRoutines* main = FormMain();
  // The earlier date is handed to the main window here because qrySectionBeforePost does so for
  // required sections alone.
  main->aSectionCompletedDate_BeforePost = FCompletedSectionDateBeforeEdit;
  const bool done = aQuery->FieldByName("Completed")->AsString() == "Yes";
  const TDateTime date = done ? cxDateEditDefaultSectionDate->Date() : 0;
  SetDateOrNull(aQuery, "Completed_Date", date);
  PostIfEditing(aQuery);
  // As with required sections, an untick recounts the session of the former date. Extra sections
  // do not touch the book's percentage or its completion.
  CountSectionOnItsSessionRow(aQuery, done ? date : FCompletedSectionDateBeforeEdit);
  main->UpdateSectionAwards(aQuery->FieldByName("Book_ID")->AsInteger(), aQuery->FieldByName("Section_ID")->AsInteger(),
                            aQuery->FieldByName("Person_ID")->AsInteger(), date,
                            tblBook->FieldByName("Award_Set")->AsString(),
                            aQuery->FieldByName("Group_Name")->AsString(), true, FInHistoryMode);
}

}  // namespace ks
