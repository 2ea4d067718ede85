/*
 * Gives handbooks to members and takes them away, keeps the primary book and the percent complete
 * in step with the sections, and looks books up in the curriculum. Assigning copies a Gen_Book row
 * and its Gen_Section rows into the member's Book and Section rows, and later changes work on
 * those copies. Assigning and deleting a member's book run in a transaction, and the questions
 * come before it opens. Error lines raised inside a deletion wait in FDeferredLogLines until the
 * transaction has ended. The queries write past the shared tables, so those are refreshed
 * afterwards.
 */
#include "app/main/handbook_assignment.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/dm0.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/curriculum_values.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

std::string HandbookText(TDataSet* aRow, const char* aName) { return aRow->FieldByName(aName)->AsString(); }

// A null reads as 0, so callers cannot tell the two apart. SetCurrentHandbook relies on this: a
// null Primary_Book_ID counts as no old primary book.
int32_t HandbookInt(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

bool HandbookBool(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return !f->IsNull() && f->AsBoolean();
}

// Each Post ends the edit state, so UpdateBookPercentComplete calls this before every new group of
// changes. A row already being edited or inserted is left in that state.
void EditHandbookRow(TDataSet* aRow) {
  if (aRow->State() != dsEdit && aRow->State() != dsInsert) aRow->Edit();
}

// A live result on database "Ravir" whose current row is changed or
// deleted.
std::unique_ptr<ksdb::TKSDBQuery> LiveHandbookQuery(const std::string& aSql) {
  auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetSQL(aSql);
  // The query is returned closed: the caller binds the parameters, opens it and owns it through
  // the unique_ptr.
  q->SetRequestLive(true);
  return q;
}

// A closed table is left closed, since it has no rows on show that could be out of date.
void RefreshHandbookTable(ksdb::TKSDBTable* aTable) {
  if (aTable->Active()) aTable->Refresh();
}

// Both statements touch only rows whose primary flag is set, so modified_by does not change on the
// member's other books. They differ in one point: the first also ends the book's time as a current
// book.
const char* const kClearPrimaryAndCurrent =
    "update book set IsCurrent=False, IsPrimary = False, modified_by = :vModified_By "
    "where person_id = :vPerson_ID and IsPrimary <> False ";
const char* const kClearPrimaryOnly =
    "update book set IsPrimary = False, modified_by = :vModified_By "
    "where person_id = :vPerson_ID and IsPrimary <> False ";

std::string HandbookNotFoundText(int32_t aBook_ID) {
  return "The Handbook with Book_ID of " + IntToStr(aBook_ID) + " could not be found. Procedure Aborted.";
}

// The question when the item's translation is not the member's.
std::string TranslationQuestion(const std::string& aMailingName, const std::string& aPreferred,
                                const std::string& anItemTranslation) {
  const std::string no = "\"No\"", yes = "\"Yes\"";
  return aMailingName + "'s preferred translation is " + aPreferred + ", which does not match the translation (" +
         anItemTranslation + ") of the book " + "being assigned. Do you want to assign this " + anItemTranslation +
         " book anyway?" + LineBreak + LineBreak + "Answering " + no +
         " means the book assignment will be skipped. " + LineBreak + "Answering " + yes + " means the " +
         anItemTranslation + " translation will be assigned. " + LineBreak + LineBreak + "Note: If you answer " + no +
         ", after this procedure is complete, you should either: " + LineBreak +
         "   a) change this member's preferred translation (if it's incorrect), or " + LineBreak +
         "   b) assign the correct translation";
}

const char* const kBookPutBackFailed =
    "When this Book was assigned, the related Inventory Item's \"Qty in Stock\" was reduced. Now that the Book has "
    "been deleted, the system attempted to add the item back into Inventory and increase the \"Qty in Stock\", but "
    "was unable to do so.";
const char* const kBookPutBackReasons =
    "   a) the Inventory Item record is currently locked because you or another user is editing it, or ";
const char* const kBookPutBackAdvice =
    "   b) the Item no longer exists in your Inventory file. In either case, you should examine the Admin > Error "
    "Log for more information and take the appropriate action.";

}  // namespace

// The three queries are members so that UpdateBookPercentComplete can run them again for one book
// after another, binding only new IDs.
THandbookAssignment::THandbookAssignment()
    : FCompletedRequired(
          "select count(*) from Section where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) "
          "and (Required = 'Yes') and (Completed = 'Yes')"),
      FLastCompletedRequired(
          "select Max(Completed_Date) from Section where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) "
          "and (Required = 'Yes') and (Completed = 'Yes')"),
      FReqSectionCount("select Req_Section_Count from Gen_Book where Book_ID = :vBook_ID") {}

THandbookAssignment::~THandbookAssignment() = default;

// ---- assignment

void THandbookAssignment::ClearOldPrimaryFlags(int32_t aPerson_ID, const std::string& aBase_Club) {
  // Decides whether the old primary book also stops being current. With an old book at 60 percent,
  // a new book of the same base club clears both flags, while one of another club clears only
  // IsPrimary. At 100 percent both flags go whatever the club. Only the first primary row is
  // looked at for this choice, but the update covers all of them.
  TRavirQuery old("select Book_ID, Percent_Complete from Book where Person_ID = :vPerson_ID and IsPrimary = True");
  old.Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& r = old.Open();
  const char* sql = kClearPrimaryOnly;
  if (!r.Eof()) {
    const int32_t book = HandbookInt(&r, "Book_ID");
    const int32_t percent = HandbookInt(&r, "Percent_Complete");
    r.Close();
    // An unfinished primary book of another club stays current.
    if (GetBookBaseClub(book) == aBase_Club || percent >= 100) sql = kClearPrimaryAndCurrent;
  }
  TRavirQuery(sql).Int("vModified_By", CurrentUserID()).Int("vPerson_ID", aPerson_ID).Exec();
}

// Returns an empty text when there is nothing to ask: the item is in the preferred translation or
// fits any translation. A caller can show the question ahead of time and then pass
// aTranslationConfirmed as true, so that AssignHandbookToMember does not ask again.
std::string HandbookTranslationQuestion(int32_t aPerson_ID, const std::string& anItem_Number) {
  TRavirQuery person("select Mailing_Name, Translation from Person where Person_ID = :vPerson_ID");
  person.Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& p = person.Open();
  std::string mailingName, preferred;
  if (!p.Eof()) {
    mailingName = HandbookText(&p, "Mailing_Name");
    preferred = HandbookText(&p, "Translation");
  }
  p.Close();
  const std::string itemTranslation = GetItemTranslation(anItem_Number);
  if (preferred == itemTranslation || itemTranslation == AnyTranslation) return "";
  return TranslationQuestion(mailingName, preferred, itemTranslation);
}

// Returns true once the book, its sections and the primary book fields are written. False means
// that the user declined the translation, that the member already has the book, or that an error
// was rolled back and reported here. Inside a caller's transaction an error is thrown on instead,
// so such a caller must be ready to catch it.
bool THandbookAssignment::AssignHandbookToMember(int32_t aBook_ID, int32_t aPerson_ID, int32_t Is_Current,
                                                 int32_t Is_Primary, const std::string& anItem_Number,
                                                 bool aTranslationConfirmed) {
  std::string mailingName, status;
  {
    TRavirQuery person("select Mailing_Name, Status from Person where Person_ID = :vPerson_ID");
    person.Int("vPerson_ID", aPerson_ID);
    ksdb::TKSDBQuery& p = person.Open();
    if (!p.Eof()) {
      mailingName = HandbookText(&p, "Mailing_Name");
      status = HandbookText(&p, "Status");
    }
    p.Close();
    // Asked before the transaction opens, so that no other copy of the program waits while the
    // user thinks.
    if (!aTranslationConfirmed) {
      const std::string question = HandbookTranslationQuestion(aPerson_ID, anItem_Number);
      if (!question.empty() && !AskYesNo(question)) return false;
    }
  }
  {
    TRavirQuery duplicate(
        "Select Book_ID, Person_ID from Book "
        "Where Book_ID = :vBook_ID "
        "and Person_ID = :vPerson_ID ");
    duplicate.Int("vBook_ID", aBook_ID).Int("vPerson_ID", aPerson_ID);
    if (!duplicate.Open().Eof()) {
      // In the new year setup a book the member already has is passed over without a box; the
      // return value is still false.
      if (!RunningNewYearSetup) ShowGuardedInformation(GetHandbookName(aBook_ID) + " is already assigned to " + mailingName + ".");
      return false;
    }
  }
  // The old primary book's flags are cleared inside the transaction: a
  // failure further on must not leave the member without a primary book.
  TDatabaseTransaction transaction;
  try {
    TRavirQuery curriculum(
        "select Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, IsEntranceBooklet, Required, "
        "Default_Award_Set from Gen_Book where Book_ID = :vBook_ID");
    curriculum.Int("vBook_ID", aBook_ID);
    ksdb::TKSDBQuery& g = curriculum.Open();
    const bool found = !g.Eof();
    const std::string baseClub = found ? HandbookText(&g, "Base_Club") : std::string();
    // Must come before the insert: the clearing statement matches every primary row of the member
    // and would take the flag from the new book too. It needs the base club of the new book, which
    // is why the curriculum row is read first.
    if (Is_Primary == 1) ClearOldPrimaryFlags(aPerson_ID, baseClub);
    // Logged below, once the rollback cannot take the line back.
    if (!found) throw ERecordNotFoundError(HandbookNotFoundText(aBook_ID));
    // Copied into a string because it is needed again for the Person row, after the curriculum
    // query has been closed.
    const std::string bookName = HandbookText(&g, "Book_Name");
    // One time for the whole assignment, so the book and all its sections carry the same Created
    // and Modified stamps.
    const TDateTime now = UiNow();
    TRavirQuery book(
        "insert into Book (Person_ID, Book_ID, ClubOrder_BookOrder, Book_Name, Book_Order, IsEntranceBooklet, "
        "Required, Person_Status, Item_Number, Percent_Complete, Completed, IsCurrent, IsPrimary, AdjustInventory, "
        "Award_Set, Created, Created_By, Modified, Modified_By) values (:vPerson_ID, :vBook_ID, :vClubOrder, "
        ":vBook_Name, :vBook_Order, :vEntrance, :vRequired, :vStatus, :vItem_Number, 0, 'No', :vIsCurrent, "
        ":vIsPrimary, False, :vAward_Set, :vCreated, :vCreated_By, :vModified, :vModified_By)");
    book.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Int("vClubOrder", HandbookInt(&g, "ClubOrder_BookOrder"));
    book.Str("vBook_Name", bookName).Int("vBook_Order", HandbookInt(&g, "Book_Order"));
    book.Bool("vEntrance", HandbookBool(&g, "IsEntranceBooklet")).Str("vRequired", HandbookText(&g, "Required"));
    book.Str("vStatus", status).Str("vItem_Number", anItem_Number);
    // The two integers are flags in which only 1 means yes; 0 or any other number is stored as
    // False.
    book.Bool("vIsCurrent", Is_Current == 1).Bool("vIsPrimary", Is_Primary == 1);
    book.Str("vAward_Set", HandbookText(&g, "Default_Award_Set"));
    book.Stamp("vCreated", now).Int("vCreated_By", CurrentUserID()).Stamp("vModified", now).Int("vModified_By", CurrentUserID());
    // Closed only now, because the bindings above still read their values from this row.
    g.Close();
    book.Exec();

    TRavirQuery sections(
        "Select * from Gen_Section "
        "Where Book_ID = :vBook_ID ");
    sections.Int("vBook_ID", aBook_ID);
    TRavirQuery insert(
        "insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, "
        "Section_Points, Required, Group_Name, Completed, Created, Created_By, Modified, Modified_By) values "
        "(:vPerson_ID, :vBook_ID, :vSection_ID, :vUnit_Order, :vSection_Order, :vSection_Name, :vSection_Points, "
        ":vRequired, :vGroup_Name, 'No', :vCreated, :vCreated_By, :vModified, :vModified_By)");
    // Copies every section of the book, required or not, each starting as not completed. The
    // insert query is reused, so every parameter is bound again on each pass. A book without
    // sections in the curriculum adds no rows.
    for (ksdb::TKSDBQuery& s = sections.Open(); !s.Eof(); s.Next()) {
      insert.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Int("vSection_ID", HandbookInt(&s, "Section_ID"));
      insert.Int("vUnit_Order", HandbookInt(&s, "Unit_Order")).Int("vSection_Order", HandbookInt(&s, "Section_Order"));
      insert.Str("vSection_Name", HandbookText(&s, "Section_Name")).Int("vSection_Points", HandbookInt(&s, "Section_Points"));
      insert.Str("vRequired", HandbookText(&s, "Required")).Str("vGroup_Name", HandbookText(&s, "Group_Name"));
      insert.Stamp("vCreated", now).Int("vCreated_By", CurrentUserID());
      insert.Stamp("vModified", now).Int("vModified_By", CurrentUserID());
      insert.Exec();
    }
    // Person repeats the name and ID of the primary book. The pair has to change together with the
    // IsPrimary flag, within the same transaction, or the two tables would name different books.
    if (Is_Primary == 1) {
      TRavirQuery("update Person set Primary_Book = :vBook_Name, Primary_Book_ID = :vBook_ID where Person_ID = :vPerson_ID")
          .Str("vBook_Name", bookName)
          .Int("vBook_ID", aBook_ID)
          .Int("vPerson_ID", aPerson_ID)
          .Exec();
    }
    transaction.Commit();
    RefreshHandbookTable(DM1()->tblPerson);
    return true;
  } catch (const std::exception& e) {
    // Rolled back first: the box must not hold every other copy waiting,
    // and the log line must outlive the rollback.
    // Inside a caller's transaction the caller rolls back and reports.
    if (transaction.Joined()) throw;
    transaction.Rollback();
    WriteErrorLog(std::string("FormMain.AssignHandbookToMember: ") + e.what());
    if (Application != nullptr) Application->HandleException(nullptr, e);
    return false;
  }
}

// ---- deletion

int32_t THandbookAssignment::BookAwardCount(int32_t aPerson_ID, int32_t aBook_ID) {
  // Counts the awards of every source, while DeleteBookAwards may restrict itself to those with
  // the source 'Book'.
  TRavirQuery awards(
      "select Award_ID, Book_ID, Person_ID from Award "
      "where (Book_ID = :vBook_ID) and (Person_ID = :vPerson_ID) ");
  awards.Int("vBook_ID", aBook_ID).Int("vPerson_ID", aPerson_ID);
  return awards.RowCount();
}

namespace {

// The two questions of an award deletion: asked is false after No to the
// first; putBack is the answer to the second.
struct THandbookAwardAnswers {
  bool Delete = false, PutBack = false;
};

THandbookAwardAnswers AskAboutHandbookAwards(int32_t aCount) {
  THandbookAwardAnswers a;
  // With no awards nothing is asked and both answers stay false, which the caller reads as nothing
  // to delete.
  if (aCount == 0) return a;
  a.Delete = AskYesNo("Do you want to delete the " + IntToStr(aCount) + " Award record(s) related to this handbook?");
  if (a.Delete) {
    a.PutBack = AskYesNo(
        "If the Award item(s) about to be deleted were previously subtracted from Inventory, Do you want to add them "
        "back into Inventory and thus increase your Qty in Stock?");
  }
  return a;
}

void RefreshHandbookAwards() {
  RefreshHandbookTable(DM1()->tblAward);
  if (FormManager() != nullptr) FormManager()->RefreshAList(0);
}

}  // namespace

// Writes the deletion journal first, then deletes the Book row and last its Section rows. It opens
// no transaction: on an error it queues the log line and throws on, and the caller has to roll
// back so that the book does not vanish while its sections stay.
void THandbookAssignment::DeleteBook(TDataSet* aDataSet) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  // Both IDs are copied out now, because after Delete the dataset no longer stands on this row and
  // the section query still needs them.
  const int32_t person = HandbookInt(aDataSet, "Person_ID"), book = HandbookInt(aDataSet, "Book_ID");
  int32_t journal = 0;
  try {
    journal = main.LogDeletedRecord("Book", "Book_ID;Person_ID", IntToStr(book) + ";" + IntToStr(person),
                                    HandbookText(aDataSet, "Book_Name"), person, GetHouseholdIDOfPerson(person),
                                    TDeletionLog::GetCheckoutKeyForPerson(person));
    aDataSet->Delete();
    TRavirQuery(
        "Delete from Section where Person_ID = :vPerson_ID "
        "and Book_ID = :vBook_ID")
        .Int("vPerson_ID", person)
        .Int("vBook_ID", book)
        .Exec();
  } catch (const std::exception& e) {
    const std::string text = std::string("FormMain.DeleteBook: ") + e.what();
    ShowGuardedError(text);
    // Written after the caller's rollback, which would take it back.
    FDeferredLogLines.push_back(text);
    try {
      TDeletionLog::DeleteDeletionLogRecord(journal);
    } catch (const std::exception&) {
      // The rollback of the caller takes the journal row back as well.
    }
    // DeleteMemberHandbook catches this, rolls back and writes the queued line. Swallowing the
    // error here would let it commit half a deletion.
    throw;
  }
}

// A member who does not have the book is no error: nothing is deleted and only the shared tables
// are refreshed. Like DeleteBook, it leaves the transaction to its caller.
void THandbookAssignment::DeleteBookAndSections(int32_t aPerson_ID, int32_t aBook_ID) {
  auto book = LiveHandbookQuery(
      "select * from Book where Person_ID = :vPerson_ID "
      "and Book_ID = :vBook_ID");
  book->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  book->ParamByName("vBook_ID")->SetAsInteger(aBook_ID);
  book->Open();
  if (!book->IsEmpty()) DeleteBook(book.get());
  book->Close();
  RefreshHandbookTable(DM1()->tblBook);
  RefreshHandbookTable(DM1()->tblSection);
}

// Which awards go depends on whether the member still has the book. If so, only awards with the
// source 'Book' are deleted; once the Book row is gone, every award with this book ID goes. A
// caller that removes both must therefore delete the book first to reach all of them.
void THandbookAssignment::DeleteBookAwards(int32_t aPerson_ID, int32_t aBook_ID, bool aPutBack) {
  TRavirQuery has("select Book_ID from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
  has.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID);
  const bool stillHasBook = !has.Open().Eof();
  has.Query().Close();
  // Read first, then deleted one by one through a live result of the key.
  std::vector<int32_t> ids;
  {
    TRavirQuery found(stillHasBook ? "select Award_ID from Award where (Book_ID = :vBook_ID) "
                                     "and (Person_ID = :vPerson_ID) and (Award_Source = 'Book')"
                                   : "select Award_ID from Award where (Book_ID = :vBook_ID) "
                                     "and (Person_ID = :vPerson_ID) ");
    found.Int("vBook_ID", aBook_ID).Int("vPerson_ID", aPerson_ID);
    for (ksdb::TKSDBQuery& r = found.Open(); !r.Eof(); r.Next()) ids.push_back(HandbookInt(&r, "Award_ID"));
  }
  auto award = LiveHandbookQuery("select * from Award where Award_ID = :vAward_ID");
  for (int32_t id : ids) {
    // The query is closed before the next ID is bound, so that Open runs it again for that award
    // and does not keep the old row.
    award->Close();
    award->ParamByName("vAward_ID")->SetAsInteger(id);
    award->Open();
    // The IDs were read earlier, so an award may be gone by the time its turn comes; it is then
    // passed over.
    if (award->IsEmpty()) continue;
    // Stock is put back only for an award that was itself subtracted: with aPutBack true, an award
    // whose AdjustInventory is False or null is deleted without touching the quantity.
    const bool adjusted = HandbookBool(award.get(), "AdjustInventory");
    // A false return from DeleteAward ends the loop, and the awards after it stay.
    if (!RoutinesOf(*this).DeleteAward(award.get(), aPutBack && adjusted)) break;
  }
  award->Close();
}

void THandbookAssignment::DeleteBookRelatedAwards(int32_t aPerson_ID, int32_t aBook_ID, bool confirm) {
  const int32_t count = BookAwardCount(aPerson_ID, aBook_ID);
  if (count == 0) return;
  // Without confirmation the awards are deleted and their items put back. With it, the first No
  // ends the method before anything is changed, and the second answer replaces this default.
  bool putBack = true;
  if (confirm) {
    const THandbookAwardAnswers a = AskAboutHandbookAwards(count);
    if (!a.Delete) return;
    putBack = a.PutBack;
  }
  DeleteBookAwards(aPerson_ID, aBook_ID, putBack);
  RefreshHandbookAwards();
}

// Fees are matched by item number and member, since the query has no book ID to go by. A single
// match is deleted. With two or more it is not clear which one belongs to the book, so none is
// deleted and the user is told to look. No match does nothing.
void THandbookAssignment::DeleteBookRelatedFees(int32_t aPerson_ID, int32_t aBook_ID, const std::string& anItem_Number,
                                                bool) {
  std::vector<int32_t> fees;
  {
    TRavirQuery q(
        "select Fee_ID, Item_Number from Fee "
        "where (Item_Number = :vItem_Number) and (Person_ID = :vPerson_ID) ");
    q.Str("vItem_Number", anItem_Number).Int("vPerson_ID", aPerson_ID);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) fees.push_back(HandbookInt(&r, "Fee_ID"));
  }
  if (fees.size() == 1) {
    // The table is refreshed before the search, so that a fee just read by the query is also found
    // in the shared table, which DeleteFee then works on.
    ksdb::TKSDBTable& fee = RefreshedShared(DM1()->tblFee);
    if (fee.Locate("Fee_ID", Variant(fees.front()), {})) RoutinesOf(*this).DeleteFee(&fee, false);
    if (FormManager() != nullptr) FormManager()->RefreshAList(3);
  } else if (fees.size() > 1) {
    ShowErrorMessage("The procedure that deletes Book related Fees unexpectedly found more than one Fee record for the \"" +
                     GetHandbookName(aBook_ID) + "\" book just deleted for " + GetPersonMailingName(aPerson_ID) + ". " +
                     LineBreak + LineBreak + "You should review this person's Member record to be sure there are not "
                     "extra Fees that " + "may need to be deleted.");
    WriteErrorLog("DeleteBookRelatedFees unexpectedly found more than one Fee record for Person_ID=" +
                  IntToStr(aPerson_ID) + " Book_ID=" + IntToStr(aBook_ID));
  }
}

// Runs in a fixed order: questions, stock, book and sections, awards, commit, and only then the
// fees. A failed stock change is reported but does not stop the deletion; an error in the steps
// after it rolls everything back, including the stock change.
void THandbookAssignment::DeleteMemberHandbook(TDataSet* aDataSet, bool AdjustInventory) {
  // Read before anything is deleted: the row will be gone when the awards and fees are looked up
  // with these values.
  const int32_t person = HandbookInt(aDataSet, "Person_ID"), book = HandbookInt(aDataSet, "Book_ID");
  const std::string item = HandbookText(aDataSet, "Item_Number");
  // Every question before the transaction: nothing waits on the user while
  // every other copy is held.
  const THandbookAwardAnswers awards = AskAboutHandbookAwards(BookAwardCount(person, book));
  bool committed = false;
  {
    TDatabaseTransaction transaction;
    try {
      // False is to mean that putting back was tried and failed. With AdjustInventory false it
      // starts true and no message follows. With AdjustInventory true it starts false and becomes
      // true only if UpdateInventoryCount returns true, so an exception also leads to the message.
      bool putBack = !AdjustInventory;
      try {
        if (AdjustInventory) putBack = UpdateInventoryCount(item, 1);
      } catch (const std::exception& e) {
        // The box below tells the user; the deletion goes on.
        FDeferredLogLines.push_back(std::string("FormMain.DeleteMemberHandbook: ") + e.what());
      }
      if (!putBack) {
        transaction.Keep(TDatabaseTransaction::TBox::Information, std::string(kBookPutBackFailed) + LineBreak +
                                                                      LineBreak + "This may happen if: " + LineBreak +
                                                                      kBookPutBackReasons + LineBreak + kBookPutBackAdvice);
      }
      // The book goes before its awards, so that DeleteBookAwards no longer finds it and takes
      // awards of every source.
      DeleteBookAndSections(person, book);
      if (awards.Delete) DeleteBookAwards(person, book, awards.PutBack);
      transaction.Commit();
      committed = true;
      // After the commit these lines stand on their own. The error branch writes them after the
      // rollback for the same reason, and both branches empty the list so that the next deletion
      // does not log them again.
      for (const std::string& line : FDeferredLogLines) WriteErrorLog(line);
      FDeferredLogLines.clear();
    } catch (const std::exception& e) {
      transaction.Rollback();
      for (const std::string& line : FDeferredLogLines) WriteErrorLog(line);
      FDeferredLogLines.clear();
      WriteErrorLog(std::string("FormMain.DeleteMemberHandbook: ") + e.what());
      ShowErrorMessage(std::string("An error occurred during the handbook deletion and the transaction has been rolled "
                                   "back.") +
                       LineBreak + LineBreak + "Error: " + e.what());
    }
  }
  // Refreshed after a rollback too, so that the shared tables show the rows that came back.
  RefreshHandbookTable(DM1()->tblBook);
  RefreshHandbookTable(DM1()->tblSection);
  if (!committed) return;
  if (awards.Delete) RefreshHandbookAwards();
  // Reached only after a commit and outside that transaction, so a problem with the fee cannot
  // bring the deleted book back.
  DeleteBookRelatedFees(person, book, item, true);
}

// ---- the primary book

int32_t THandbookAssignment::SetCurrentHandbook(int32_t aPerson_ID) {
  // Picks the primary book in three steps, each tried only if the one before found none: the first
  // uncompleted current book of the member's base club, then the old primary book if the member
  // still has it, then the first uncompleted book of RavirBaseClub. Returns its Book_ID, or 0 when
  // no book qualifies or the member is not found.
  TMainWindowRoutines& main = RoutinesOf(*this);
  RefreshedShared(DM1()->tblRole);
  // During the new year setup the club is looked up in the year being set up, not in the current
  // one.
  const std::string year = RunningNewYearSetup ? NYS_Club_Year : CurrentClubYear();
  int32_t oldID = 0;
  std::string oldName;
  {
    TRavirQuery person("select Primary_Book_ID, Primary_Book from Person where Person_ID = :vPerson_ID");
    person.Int("vPerson_ID", aPerson_ID);
    ksdb::TKSDBQuery& p = person.Open();
    if (p.Eof()) {
      const std::string text = "TFormMain.SetCurrentHandbook: Could not locate a Person record for: " + IntToStr(aPerson_ID);
      WriteErrorLog(text);
      ShowErrorMessage(text);
      return 0;
    }
    oldID = HandbookInt(&p, "Primary_Book_ID");
    oldName = HandbookText(&p, "Primary_Book");
  }
  const std::string baseClub = GetBaseClubOfClubName(year, main.GetPrimaryClubNameForMember(aPerson_ID));
  const TDateTime now = UiNow();
  // Takes the flag from all the member's books, so that the one makePrimary call further down
  // leaves exactly one primary book. IsCurrent is not touched. The old primary ID was read from
  // Person above, before any update could overwrite it.
  TRavirQuery(
      "Update Book Set IsPrimary = False, "
      "Modified = :vModified, Modified_By = :vModified_By "
      "where Person_ID = :vPerson_ID ")
      .Stamp("vModified", now)
      .Int("vModified_By", CurrentUserID())
      .Int("vPerson_ID", aPerson_ID)
      .Exec();

  const auto setPerson = [&](const std::string& aName, int32_t aID, bool aStamped) {
    TRavirQuery update(aStamped ? "update Person set Primary_Book = :vName, Primary_Book_ID = :vID, Modified = "
                                  ":vModified, Modified_By = :vModified_By where Person_ID = :vPerson_ID"
                                : "update Person set Primary_Book = :vName, Primary_Book_ID = :vID where Person_ID = "
                                  ":vPerson_ID");
    update.Str("vName", aName).Int("vID", aID).Int("vPerson_ID", aPerson_ID);
    // The stamp parameters exist only in the longer statement, so they are bound under the same
    // condition that chose it. makePrimary follows the same rule.
    if (aStamped) update.Stamp("vModified", now).Int("vModified_By", CurrentUserID());
    update.Exec();
  };
  const auto makePrimary = [&](int32_t aBook, bool aCurrentToo, bool aStamped) {
    TRavirQuery update(std::string("update Book set IsPrimary = True") + (aCurrentToo ? ", IsCurrent = True" : "") +
                       (aStamped ? ", Modified = :vModified, Modified_By = :vModified_By" : "") +
                       " where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
    update.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook);
    if (aStamped) update.Stamp("vModified", now).Int("vModified_By", CurrentUserID());
    update.Exec();
  };
  struct TBookRow {
    int32_t ID;
    std::string Name, Completed;
  };
  // The rows are copied out so that the updates below do not run while a query on the same table
  // is being read. The sort order decides which book counts as the first one.
  const auto books = [&](bool aCurrentOnly) {
    TRavirQuery q(std::string("select Book_ID, Book_Name, Completed, ClubOrder_BookOrder from Book where Person_ID = :vPerson_ID") +
                  (aCurrentOnly ? " and IsCurrent = True" : "") + " order by ClubOrder_BookOrder");
    q.Int("vPerson_ID", aPerson_ID);
    std::vector<TBookRow> rows;
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      rows.push_back({HandbookInt(&r, "Book_ID"), HandbookText(&r, "Book_Name"), HandbookText(&r, "Completed")});
    return rows;
  };
  // The first open book of the base club among the rows.
  const auto firstOpen = [&](const std::vector<TBookRow>& aRows, const std::string& aBase) -> const TBookRow* {
    // The result points into aRows, so it holds only while that vector lives unchanged. Pass a
    // named vector, as the calls below do, and not the direct result of books().
    for (const TBookRow& b : aRows)
      if (b.Completed == "No" && GetBookBaseClub(b.ID) == aBase) return &b;
    return nullptr;
  };

  int32_t result = 0;
  const std::vector<TBookRow> current = books(true);
  // Clearing Person here is not final: the later steps may still find a book and write its name
  // and ID.
  if (current.empty()) {
    setPerson("", 0, true);
  } else if (const TBookRow* b = firstOpen(current, baseClub)) {
    // These rows were chosen by IsCurrent, so the flag needs no second setting. The two later
    // steps pick from all books and have to set it.
    makePrimary(b->ID, false, true);
    setPerson(b->Name, b->ID, true);
    result = b->ID;
  }
  std::vector<TBookRow> all;
  // The old primary book returns even if it is completed, as only its presence is tested. With an
  // old ID of 12 and no open current book, book 12 becomes primary and current again. If the
  // member no longer has it, the name and ID in Person are cleared.
  if (result == 0 && oldID > 0) {
    all = books(false);
    bool stillHas = false;
    for (const TBookRow& b : all) stillHas |= b.ID == oldID;
    if (stillHas) {
      makePrimary(oldID, true, false);
      setPerson(oldName, oldID, false);
      result = oldID;
    } else {
      setPerson("", 0, false);
    }
  }
  if (result == 0) {
    // The list may already have been read in the step above; it is read here only when that step
    // did not run or found no books.
    if (all.empty()) all = books(false);
    if (all.empty()) {
      setPerson("", 0, true);
    } else if (const TBookRow* b = firstOpen(all, RavirBaseClub)) {
      makePrimary(b->ID, true, true);
      setPerson(b->Name, b->ID, true);
      result = b->ID;
    }
  }
  ksdb::TKSDBTable& shared = *DM1()->tblBook;
  // The shared table may still carry a filter or index from other work. Both are dropped before
  // the refresh, so the new primary book cannot be hidden by them.
  shared.SetFilter("");
  shared.SetFilteredValue(false);
  shared.SetIndexName("");
  RefreshHandbookTable(&shared);
  RefreshHandbookTable(DM1()->tblPerson);
  return result;
}

// ---- percent complete

void THandbookAssignment::UpdateBookPercentComplete(TDataSet* aBookTable, bool UpdateBookAwardsToo,
                                                    bool InHistoryMode) {
  // Recounts one book from its sections and brings Percent_Complete, Completed and Completed_Date
  // into line, with the awards if asked. The dataset must stand on the book's row. Errors end as a
  // line in the log memo and are not thrown on, so a caller working through many books can
  // continue.
  TMainWindowRoutines& main = RoutinesOf(*this);
  // Declared outside the try so that the error line can name the book and the member, as far as
  // they had been read.
  int32_t person = 0, book = 0;
  std::string bookName;
  aBookTable->DisableControls();
  try {
    // Pending changes are posted first, so that they are stored and the edits below start from a
    // settled row.
    if (aBookTable->State() == dsEdit || aBookTable->State() == dsInsert) aBookTable->Post();
    person = HandbookInt(aBookTable, "Person_ID");
    book = HandbookInt(aBookTable, "Book_ID");
    bookName = HandbookText(aBookTable, "Book_Name");
    const auto bind = [&](TRavirQuery& q) { q.Int("vPerson_ID", person).Int("vBook_ID", book); };
    const int32_t done = FCompletedRequired.IntWith(bind);
    const int32_t req = FReqSectionCount.IntWith([&](TRavirQuery& q) { q.Int("vBook_ID", book); });
    if (req != 0) {
      EditHandbookRow(aBookTable);
      // Multiplying first matters in whole numbers: 7 of 9 sections gives 700 / 9 = 77, whereas 7
      // / 9 would already be 0. The fraction is dropped, and the test above keeps a count of 0
      // from being divided by.
      aBookTable->FieldByName("Percent_Complete")->SetAsInteger(done * 100 / req);
      aBookTable->Post();
    }
    // A completed book falls back when a required section was taken back or the required count
    // went up: 8 of 9 makes a 'Yes' into 'No' and clears the date. The award routine then gets 0
    // as the date, which tells it that the book is no longer complete.
    if (HandbookText(aBookTable, "Completed") == "Yes" && done < req) {
      EditHandbookRow(aBookTable);
      aBookTable->FieldByName("Completed")->SetAsString("No");
      aBookTable->FieldByName("Completed_Date")->Clear();
      aBookTable->Post();
      if (UpdateBookAwardsToo) main.UpdateBookAwards(book, person, 0, false, InHistoryMode);
    }
    if (done >= req) {
      // The book's date is the latest one among its completed required sections; 0 means that none
      // of them has a date, and the field is then left null.
      const TDateTime date = FLastCompletedRequired.DateWith(bind);
      EditHandbookRow(aBookTable);
      aBookTable->FieldByName("Completed")->SetAsString("Yes");
      if (date == 0) aBookTable->FieldByName("Completed_Date")->Clear();
      else aBookTable->FieldByName("Completed_Date")->SetAsDateTime(date);
      // Sets the figure straight when more sections are done than required: 10 of 9 gave 111
      // above.
      aBookTable->FieldByName("Percent_Complete")->SetAsInteger(100);
      aBookTable->Post();
      // Without a completion date the award routine would take the awards
      // away as for a book no longer complete.
      if (UpdateBookAwardsToo && date != 0) main.UpdateBookAwards(book, person, date, false, InHistoryMode);
    }
    aBookTable->EnableControls();
    if (TFormManager* manager = FormManager()) {
      manager->RefreshAList(0);
      manager->RefreshMemberHandbookDataForPersonID(person);
    }
  } catch (const std::exception& e) {
    // Matches DisableControls on the error path as well; without it the controls bound to this
    // table would stay frozen.
    aBookTable->EnableControls();
    try {
      // Drops a half-made change, so that the dataset is not left in edit state with values that
      // were never posted.
      if (aBookTable->State() == dsEdit || aBookTable->State() == dsInsert) aBookTable->Cancel();
    } catch (const std::exception&) {
      // The memo line below reports the failure.
    }
    main.AddLineToLogMemo(">>> Error: UpdateBookPercentComplete encountered an error when working on " + bookName +
                          " for " + GetPersonMailingName(person) + ". " + e.what());
  }
}

// ---- the curriculum

void THandbookAssignment::DeleteGenBookAndSections(int32_t aBook_ID) {
  // Sections go first, so that a failure between the two statements leaves a book without sections
  // and not sections without a book. Only the curriculum is touched; the members' copies are in
  // Book and Section.
  TRavirQuery("Delete from Gen_Section where Book_ID = :vBook_ID").Int("vBook_ID", aBook_ID).Exec();
  TRavirQuery("Delete from Gen_Book where Book_ID = :vBook_ID").Int("vBook_ID", aBook_ID).Exec();
  RefreshHandbookTable(DM1()->tblGen_Book);
  RefreshHandbookTable(DM1()->tblGen_Section);
}

void THandbookAssignment::DeleteGenericHandbook(int32_t aBookID, const std::string& aHandbookName) {
  if (!AskYesNo("Are you SURE you want to delete the book named: " + aHandbookName + "?" + LineBreak + LineBreak +
                "Note: Deleting a book from the Master Curriculum is NOT recommended " +
                "unless you have been instructed to do so by Tech Support. " + LineBreak + LineBreak +
                "Deleting a book from this curriculum list does not affect existing members " +
                "that may be using this book.")) {
    return;
  }
  DeleteGenBookAndSections(aBookID);
}

// Counts afresh from Gen_Section, while GetRequiredSectionCountFromGenBook returns the figure
// stored in Gen_Book.
int32_t THandbookAssignment::GetCalculatedRequiredSectionCount(int32_t aBookID) {
  return TRavirQuery(
             "select count(Required) from Gen_Section "
             "where (Required = 'Yes') and (Book_ID = :vBookID)")
      .Int("vBookID", aBookID)
      .IntScalar();
}

// Brings the stored counts, which UpdateBookPercentComplete divides by, back into line with the
// sections. Only rows that differ are written. A null is always replaced, even when the calculated
// count is 0.
void THandbookAssignment::UpdateRequiredSectionCountForAllGenBooks() {
  auto books = LiveHandbookQuery("select * from Gen_Book");
  books->Open();
  for (books->First(); !books->Eof(); books->Next()) {
    const int32_t calculated = GetCalculatedRequiredSectionCount(HandbookInt(books.get(), "Book_ID"));
    TField* stored = books->FieldByName("Req_Section_Count");
    if (!stored->IsNull() && stored->AsInteger() == calculated) continue;
    books->Edit();
    stored->SetAsInteger(calculated);
    books->Post();
  }
  books->Close();
  RefreshHandbookTable(DM1()->tblGen_Book);
}

// Returns -1 when the book is not in the curriculum; a book whose count is null gives 0.
int32_t THandbookAssignment::GetRequiredSectionCountFromGenBook(int32_t aBook_ID) {
  TRavirQuery q("select Req_Section_Count from Gen_Book where Book_ID = :vBook_ID");
  q.Int("vBook_ID", aBook_ID);
  ksdb::TKSDBQuery& r = q.Open();
  return r.Eof() ? -1 : HandbookInt(&r, "Req_Section_Count");
}

int32_t THandbookAssignment::GetExtraCreditSectionCount(int32_t aBookID) {
  return TRavirQuery("select Count(Section_ID) as CountOfExtraSections " + std::string("from Gen_Section where Book_ID = :vBook_ID and Required = ") +
                     QuotedSqlText("No"))
      .Int("vBook_ID", aBookID)
      .IntScalar();
}

// An ID of 0 or less means no book and gives an empty name without a query.
std::string THandbookAssignment::GetHandbookName(int32_t aBook_ID) {
  if (aBook_ID <= 0) return std::string();
  TRavirQuery q("select Book_Name from Gen_Book where Book_ID = :vBook_ID");
  q.Int("vBook_ID", aBook_ID);
  return VarToStr(q.Scalar());
}

// The name has to match the stored one as the query compares it. An empty or unknown name gives
// -1, not 0.
int32_t THandbookAssignment::GetHandbookID(const std::string& aBook_Name) {
  if (aBook_Name.empty()) return -1;
  TRavirQuery q("select Book_ID from Gen_Book where Book_Name = :vBook_Name");
  q.Str("vBook_Name", aBook_Name);
  ksdb::TKSDBQuery& r = q.Open();
  return r.Eof() ? -1 : HandbookInt(&r, "Book_ID");
}

// A missing book also gives false, after an error box, so the result alone does not show that the
// book exists.
bool THandbookAssignment::GetEntranceBookletValue(int32_t aBook_ID) {
  TRavirQuery q("select IsEntranceBooklet from Gen_Book where Book_ID = :vBook_ID");
  q.Int("vBook_ID", aBook_ID);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) {
    ShowErrorMessage("Error: Function GetEntranceBookletValue could not locate Book_ID: " + IntToStr(aBook_ID));
    return false;
  }
  return HandbookBool(&r, "IsEntranceBooklet");
}

// ---- entrance booklets

int32_t THandbookAssignment::GetEntranceBookIDForBaseClubAndGrade(const std::string& aBaseClub,
                                                                  const std::string& aGrade) {
  // Returns the ID when exactly one entrance booklet fits, -1 when none does and -2 when several
  // do. The two failures are both negative so that callers need only test for a value above 0.
  // Only books in use in the default translation of the administration row are considered.
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  const std::string translation = admin.IsEmpty() ? std::string() : HandbookText(&admin, "Default_Translation");
  // The grade reaches the LIKE condition as a parameter, never as text.
  TRavirQuery q(
      "select GB.Book_ID from Gen_Book GB, Gen_Book_Translation GBT, Gen_Book_Club GBC "
      "where GB.IsEntranceBooklet=True and GB.Used_By_Grades like :vGrades "
      "and GB.Book_ID = GBT.Book_ID and GBT.In_Use=True and GBT.Translation = :vTranslation "
      "and GBC.Base_Club = :vBase_Club and GBC.Book_ID = GBT.Book_ID ");
  // The grade may stand anywhere in the list of grades: "3" becomes "%3%" and finds a book marked
  // "3&4".
  q.Str("vGrades", "%" + aGrade + "%").Str("vTranslation", translation).Str("vBase_Club", aBaseClub);
  std::vector<int32_t> ids;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) ids.push_back(HandbookInt(&r, "Book_ID"));
  if (ids.empty()) return -1;
  if (ids.size() == 1) return ids.front();
  const std::string text = "GetEntranceBookIDForBaseClubAndGrade: found more than one Entrance Booklet for " + aBaseClub + ".";
  WriteErrorLog(text);
  ShowErrorMessage(text + LineBreak + LineBreak + "Since there are multiple books identified as Entrance Booklets, none will be " +
                   "automatically assigned (you will have to assign one manually). " + LineBreak + LineBreak +
                   "Note: To resolve this issue, go to Admin > Curriculum and open the generic " +
                   "book records and then clear any \"In Use\" checkboxes for translations that " + "you don't use. " +
                   LineBreak + LineBreak + "(Tip: Ideally you want only one specific Entrance Booklet " +
                   "identified for each Base Club and \"Used by Grades\" combination. For example, " +
                   "T&T would use \"Start Zone - Ultimate Adventure\" for grades 3&4, and grades " +
                   "5&6 would use \"Start Zone - Ultimate Challenge\".)");
  return -2;
}

// Gives an item number only when exactly one row fits. With no row, or with two, the result is
// empty, because there would be no telling which item is meant.
std::string THandbookAssignment::ItemNumberInTranslation(int32_t aBook_ID, const std::string& aTranslation) {
  TRavirQuery q(
      "select * from Gen_Book_Translation where Book_ID = :vBook_ID "
      "and Translation = :vTranslation ");
  q.Int("vBook_ID", aBook_ID).Str("vTranslation", aTranslation);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) return std::string();
  // Read before Next, which leaves this row to see whether there is a second one.
  const std::string item = HandbookText(&r, "Item_Number");
  r.Next();
  return r.Eof() ? item : std::string();
}

std::string THandbookAssignment::GetEntranceBookItemNumberForBaseClub(const std::string& aBase_Club,
                                                                      const std::string& aGrade,
                                                                      const std::string& aTranslation) {
  const int32_t book = GetEntranceBookIDForBaseClubAndGrade(aBase_Club, aGrade);
  // The test covers both -1 and -2. The book was chosen by the default translation; aTranslation
  // only picks which of its item numbers is returned.
  return book > 0 ? ItemNumberInTranslation(book, aTranslation) : std::string();
}

int32_t THandbookAssignment::GetEntranceBookIDForClubGradeGender(const std::string& aClubYear,
                                                                 const std::string& aClub, const std::string& aGrade,
                                                                 const std::string& aGender) {
  ksdb::TKSDBTable& assignment = OpenShared(DM1()->tblGen_Club_Assignment);
  // The values have to follow the order of the field list, which is not the order of the
  // parameters: the club name comes last here but second in the signature.
  if (!assignment.Locate("Club_Year;Grade;Gender;Club_Name", VarArrayOf({aClubYear, aGrade, aGender, aClub}), {}))
    return 0;
  // A row without an entrance book gives 0, just as a missing row does.
  return HandbookInt(&assignment, "Entrance_Book_ID");
}

std::string THandbookAssignment::GetEntranceBookItemNumberForClubGradeGenderTranslation(
    const std::string& aClubYear, const std::string& aClub, const std::string& aGrade, const std::string& aGender,
    const std::string& aTranslation) {
  // Here the club assignment names the book directly, so neither the default translation nor the
  // "In Use" mark plays a part in choosing it.
  const int32_t book = GetEntranceBookIDForClubGradeGender(aClubYear, aClub, aGrade, aGender);
  return book > 0 ? ItemNumberInTranslation(book, aTranslation) : std::string();
}

}  // namespace ks
