#include "app/main/book_awards.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/curriculum_values.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

std::string BookAwardText(TDataSet* aRow, const char* aName) { return aRow->FieldByName(aName)->AsString(); }

// A null field reads as 0, so callers cannot tell an absent number from a stored zero.
int32_t BookAwardInt(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

bool BookAwardBool(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return !f->IsNull() && f->AsBoolean();
}

// Zero stands for "no date" throughout this code: a null field becomes 0 here, and
// SetBookAwardDate turns 0 back into null.
TDateTime BookAwardDate(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? TDateTime(0) : f->AsDateTime();
}

void SetBookAwardDate(TDataSet* aRow, const char* aName, TDateTime aDate) {
  if (aDate == 0) aRow->FieldByName(aName)->Clear();
  else aRow->FieldByName(aName)->SetAsDateTime(aDate);
}

std::string BookAwardDateText(TDateTime aDate) { return aDate == 0 ? std::string() : DateToStr(aDate); }

// Whether the member holds an award of the item (of the book, when one
// is given).
bool HoldsBookAward(int32_t aPerson_ID, const std::string& anItem, int32_t aBook_ID = 0) {
  // With a book the same item can be earned once for each book; without one, a single award of the
  // item from whatever source blocks another. The rules in UpdateBookAwards use the first form,
  // the Journey and pin awards the second.
  TRavirQuery q(aBook_ID != 0 ? "select count(*) from Award where (Person_ID = :vPerson_ID) and (Item_Number = "
                                ":vItem_Number) and (Book_ID = :vBook_ID)"
                              : "select count(*) from Award where (Person_ID = :vPerson_ID) and (Item_Number = "
                                ":vItem_Number)");
  q.Int("vPerson_ID", aPerson_ID).Str("vItem_Number", anItem);
  if (aBook_ID != 0) q.Int("vBook_ID", aBook_ID);
  return q.IntScalar() > 0;
}

std::string BookAwardExistsText(const std::string& anAward, const std::string& aFirstName, const std::string& aBook) {
  return "The \"" + anAward + "\" award relevant to " + aFirstName + "'s completion of the " + aBook +
         " handbook already exists so it will not be duplicated.";
}

std::string JourneyPairsNote() {
  return "Completed " + IntToStr(StudyGuidesPerPin) + " Study Guides & " + IntToStr(BibleReadingPlansPerPin) +
         " Bible Reading Plan";
}

// A stock change taken back when the award it was for was not posted.
void PutBookAwardItemBack(const std::string& anItem) {
  // This runs while another exception is being handled. An error here is logged and swallowed so
  // that the caller's rethrow still delivers the original failure.
  try {
    UpdateInventoryCount(anItem, 1);
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMain.CreateBookAward: ") + e.what());
  }
}

}  // namespace

// ---- counts

std::string TBookAwards::MemberBaseClub(int32_t aPerson_ID) {
  // The base club comes from the member's primary club in the current club year, not from the year
  // in which a book was completed.
  return GetBaseClubOfClubName(CurrentClubYear(), RoutinesOf(*this).GetPrimaryClubNameForMember(aPerson_ID));
}

// Counts only books of the given base club that are both completed and required, leaving out
// entrance booklets. UpdateBookAwards uses the result as the Books_Completed value for Cubbies and
// Sparks rules.
int32_t TBookAwards::GetCountOfCompletedRequiredNonEntranceBooks(int32_t aPerson_ID, const std::string& aBase_Club) {
  TRavirQuery q(
      "select B.Book_ID, GB.Base_Club from Book B, Gen_Book GB\n"
      "where (B.Person_ID = :vPersonID) and (B.Completed = 'Yes') \n"
      "and (B.Required = 'Yes') and (B.IsEntranceBooklet = False) \n"
      "and (GB.Book_ID = B.Book_ID) and (GB.Base_Club = :vBase_Club) ");
  q.Int("vPersonID", aPerson_ID).Str("vBase_Club", aBase_Club);
  return q.RowCount();
}

// Reads every completed book of the member once and sorts it into full books, study guides and
// Bible readings. Besides returning the counts it changes shared state: it may set the message
// suppression flag, and it stores the pin count in CountForCurrentHbkStatusRptJourneyPinAwards.
TBookAwards::TJourneyCount TBookAwards::CountCompletedBooks(int32_t aPerson_ID, bool SparksOnly) {
  TRavirQuery q(
      "select B.Book_ID, GB.Base_Club, GB.CountsInAccumAward, GB.IsBibleReading, B.Completed_Date from Book B, Gen_Book GB "
      "where (B.Person_ID = :vPerson_ID) and (B.Completed = 'Yes') and (GB.Book_ID = B.Book_ID) "
      "order by B.Completed_Date");
  q.Int("vPerson_ID", aPerson_ID);
  TJourneyCount c;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    const std::string base = BookAwardText(&r, "Base_Club");
    const bool counts = BookAwardBool(&r, "CountsInAccumAward");
    // In this mode only Sparks books are tallied, so guides, readings and pins stay 0 and the
    // suppression flag is left alone.
    if (SparksOnly) {
      if (counts && base == SparksBaseClub) ++c.Books;
      continue;
    }
    if (counts && (base == TruthAndTrainingBaseClub || base == TrekBaseClub)) ++c.Books;
    if (counts && base == JourneyBaseClub) {
      // Journey books numbered up to LastJourneyStudyGuideID are study guides, which count only
      // through pins; higher numbers are full books in their own right.
      if (BookAwardInt(&r, "Book_ID") > LastJourneyStudyGuideID) ++c.Books;
      else ++c.StudyGuides;
    }
    // This test is independent of the ones above, so a Journey row flagged both as counting and as
    // Bible reading is tallied in both places.
    if (BookAwardBool(&r, "IsBibleReading") && base == JourneyBaseClub) ++c.BibleReadings;
  }
  // A pin needs a full set of guides and a full set of readings, so the scarcer kind decides.
  // Guides for two pins with readings for one give min(2, 1) = 1 pin.
  c.Pins = std::min(c.StudyGuides / StudyGuidesPerPin, c.BibleReadings / BibleReadingPlansPerPin);
  // Guides or readings beyond the full pins set the flag, which mutes the "already exists" message
  // for accumulated awards. With guides for one pin and no readings, Pins is 0 and the flag is
  // set. It is never cleared here; UpdateBookAwards does that at the end of its run.
  if (c.StudyGuides > c.Pins * StudyGuidesPerPin || c.BibleReadings > c.Pins * BibleReadingPlansPerPin)
    RoutinesOf(*this).SuppressAccumAwardAlreadyExistsMessage = true;
  CountForCurrentHbkStatusRptJourneyPinAwards = c.Pins;
  return c;
}

// The member's base club, not the book's, picks the way of counting: a Sparks member gets Sparks
// books only, and all others get the Truth and Training, Trek and Journey tally.
int32_t TBookAwards::GetCountOfCompletedBooksEligibleForAccumAwards(int32_t aPerson_ID, int32_t, TDateTime) {
  return CountCompletedBooks(aPerson_ID, MemberBaseClub(aPerson_ID) == SparksBaseClub).Eligible();
}

// Counts the Trek Bible reading books assigned to the member, whether completed or not.
int32_t TBookAwards::GetTrekBibleReadingBookCount(int32_t aPerson_ID) {
  return TRavirQuery("select Count(Book_ID) as aCount from Book where Person_ID = :vPerson_ID and Book_ID in "
                     "(select Book_ID from Gen_Book where Base_Club = " +
                     QuotedSqlText(TrekBaseClub) + " and " + "IsBibleReading=True)")
      .Int("vPerson_ID", aPerson_ID)
      .IntScalar();
}

// ---- creation

void TBookAwards::AddBookCandidate(int32_t aPerson_ID, int32_t aBook_ID, const std::string& anItem,
                                   const std::string& aName, const char* aSource, const std::string& aNote,
                                   TDateTime aEarned, bool anAccumulated) {
  // memTableAward must already exist here. UpdateBookAwards prepares it through
  // EmptiedMemTableAward, and the pin awards create it when it is null.
  ksdb::TKSDBTable& m = *RoutinesOf(*this).memTableAward;
  m.Append();
  m.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  // Achievement pins belong to no single book and pass 0, which leaves Book_ID null.
  if (aBook_ID != 0) m.FieldByName("Book_ID")->SetAsInteger(aBook_ID);
  m.FieldByName("Item_Number")->SetAsString(anItem);
  m.FieldByName("Award_Name")->SetAsString(aName);
  m.FieldByName("Award_Source")->SetAsString(aSource);
  m.FieldByName("Note")->SetAsString(aNote);
  SetBookAwardDate(&m, "Date_Earned", aEarned);
  m.FieldByName("Award_Received")->SetAsString("No");
  m.FieldByName("IsSingleSectionAward")->SetAsBoolean(false);
  m.FieldByName("IsAccumBookAward")->SetAsBoolean(anAccumulated);
  // The posted row stays current, and CreateAwardFromMemTableRow depends on that because it reads
  // whatever row the table stands on.
  m.Post();
}

void TBookAwards::CreateBookAward(int32_t aBook_ID, int32_t aPerson_ID, bool InHistoryMode, bool IsAccumAward,
                                  const std::string& anAward_Received, const std::string& anItem_Number,
                                  const std::string& anAward_Name, const std::string& aNote, TDateTime aDate_Received,
                                  TDateTime aDate_Earned, int32_t aBooksCount) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  main.AddLineToLogMemo(GetPersonFilingName(aPerson_ID) + " earned the " + anAward_Name + " on " +
                        BookAwardDateText(aDate_Earned));
  ksdb::TKSDBTable& award = OpenShared(DM1()->tblAward);
  award.Append();
  award.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  award.FieldByName("Book_ID")->SetAsInteger(aBook_ID);
  award.FieldByName("Award_Source")->SetAsString(BookAwardSource);
  award.FieldByName("Award_Name")->SetAsString(anAward_Name);
  award.FieldByName("Item_Number")->SetAsString(anItem_Number);
  SetBookAwardDate(&award, "Date_Earned", aDate_Earned);
  award.FieldByName("Club_Year")->SetAsString(GetClubYearEncompassingADate(aDate_Earned));
  // The bulk check of all handbooks hands its awards out at once.
  const bool bulk = main.CheckAllHandbooksForAwardsIsRunning;
  award.FieldByName("Award_Received")->SetAsString(bulk ? std::string("Yes") : anAward_Received);
  SetBookAwardDate(&award, "Date_Received", bulk ? aDate_Earned : aDate_Received);
  award.FieldByName("Award_Info")->SetAsString(IsAccumAward ? IntToStr(aBooksCount) + " books completed" : "");
  award.FieldByName("Note")->SetAsString(aNote);
  award.FieldByName("AdjustInventory")->SetAsBoolean(false);
  StampCreatedAndModified(&award);
  const TSectionAwards::TAwardOptions options = TSectionAwards::ReadAwardOptions();
  bool tookStock = false;
  try {
    if (options.InventoryReductionEnabled && !main.CheckAllHandbooksForAwardsIsRunning && !InHistoryMode &&
        UpdateInventoryCount(anItem_Number, -1)) {
      tookStock = true;
      award.FieldByName("AdjustInventory")->SetAsBoolean(true);
    }
    award.Post();
  } catch (const std::exception&) {
    if (award.State() == dsInsert) award.Cancel();
    if (tookStock) PutBookAwardItemBack(anItem_Number);
    throw;
  }
  main.aListOfNewAwardIDs.Add(IntToStr(award.LastAutoIncValue()));
}

void TBookAwards::CreateAwardFromMemTableRow() {
  TMainWindowRoutines& main = RoutinesOf(*this);
  ksdb::TKSDBTable& m = *main.memTableAward;
  const int32_t person = BookAwardInt(&m, "Person_ID");
  const std::string item = BookAwardText(&m, "Item_Number"), name = BookAwardText(&m, "Award_Name");
  const TDateTime earned = BookAwardDate(&m, "Date_Earned");
  main.AddLineToLogMemo(GetPersonFilingName(person) + " earned the " + name + " on " + BookAwardDateText(earned));
  ksdb::TKSDBTable& award = OpenShared(DM1()->tblAward);
  award.Append();
  award.FieldByName("Person_ID")->SetAsInteger(person);
  award.FieldByName("Award_Source")->SetAsString(BookAwardText(&m, "Award_Source"));
  award.FieldByName("Award_Name")->SetAsString(name);
  award.FieldByName("Item_Number")->SetAsString(item);
  SetBookAwardDate(&award, "Date_Earned", earned);
  award.FieldByName("Club_Year")->SetAsString(GetClubYearEncompassingADate(earned));
  const bool bulk = main.CheckAllHandbooksForAwardsIsRunning;
  award.FieldByName("Award_Received")->SetAsString(bulk ? std::string("Yes") : BookAwardText(&m, "Award_Received"));
  SetBookAwardDate(&award, "Date_Received", bulk ? earned : BookAwardDate(&m, "Date_Received"));
  award.FieldByName("Note")->SetAsString(BookAwardText(&m, "Note"));
  award.FieldByName("AdjustInventory")->SetAsBoolean(false);
  StampCreatedAndModified(&award);
  bool tookStock = false;
  try {
    if (TSectionAwards::ReadAwardOptions().InventoryReductionEnabled && !main.CheckAllHandbooksForAwardsIsRunning &&
        UpdateInventoryCount(item, -1)) {
      tookStock = true;
      award.FieldByName("AdjustInventory")->SetAsBoolean(true);
    }
    award.Post();
  } catch (const std::exception&) {
    if (award.State() == dsInsert) award.Cancel();
    if (tookStock) PutBookAwardItemBack(item);
    throw;
  }
  main.aListOfNewAwardIDs.Add(IntToStr(award.LastAutoIncValue()));
}

// ---- removal

void TBookAwards::RemoveBookAwards(int32_t aPerson_ID, int32_t aBook_ID) {
  // Withdraws the awards that a book earned, in a fixed order: read the rows, return their stock,
  // journal the deletions, then delete. The names, items and stock marks are needed after the
  // query has closed, so they are copied first.
  TMainWindowRoutines& main = RoutinesOf(*this);
  struct TGone {
    int32_t ID;
    std::string Name, Item;
    bool Adjusted;
  };
  std::vector<TGone> gone;
  {
    TRavirQuery q(
        "select Award_ID, Award_Name, Item_Number, AdjustInventory from Award where (Person_ID = :vPerson_ID) "
        "and (Book_ID = :vBook_ID) and (Award_Source = 'Book')");
    q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      gone.push_back({BookAwardInt(&r, "Award_ID"), BookAwardText(&r, "Award_Name"), BookAwardText(&r, "Item_Number"),
                      BookAwardBool(&r, "AdjustInventory")});
  }
  if (gone.empty()) return;
  if (TSectionAwards::ReadAwardOptions().InventoryReductionEnabled && !main.CheckAllHandbooksForAwardsIsRunning) {
    // Only awards marked as having taken stock give an item back; returning the others would raise
    // the count above what was taken.
    for (const TGone& g : gone)
      if (g.Adjusted) TSectionAwards::PutSectionAwardItemBack(g.Item);
  }
  // The check-in replays only journalled deletions.
  const int32_t household = GetHouseholdIDOfPerson(aPerson_ID);
  const int32_t key = TDeletionLog::GetCheckoutKeyForPerson(aPerson_ID);
  for (const TGone& g : gone)
    main.LogDeletedRecord("Award", "Award_ID", IntToStr(g.ID), g.Name, aPerson_ID, household, key);
  // The condition must stay the same as that of the select above, or rows would be deleted without
  // a journal entry, or journalled without being deleted.
  TRavirQuery(
      "Delete from Award where (Person_ID = :vPerson_ID) "
      "and (Book_ID = :vBook_ID) and (Award_Source = 'Book')")
      .Int("vPerson_ID", aPerson_ID)
      .Int("vBook_ID", aBook_ID)
      .Exec();
  if (DM1()->tblAward->Active()) DM1()->tblAward->Refresh();
  if (FormManager() != nullptr) FormManager()->RefreshAList(0);
}

// ---- the run

void TBookAwards::UpdateBookAwards(int32_t aBook_ID, int32_t aPerson_ID, TDateTime aCompleted_Date,
                                   bool SuppressMessages, bool InHistoryMode) {
  // The order matters here: the candidate table is emptied, the book is looked up, removal is
  // handled, the completed books are counted, and only then are rules matched and awards written.
  TMainWindowRoutines& main = RoutinesOf(*this);
  if (IsTrekOneBook(aBook_ID) && aCompleted_Date > 0 && GetTrekBibleReadingBookCount(aPerson_ID) == 0) {
    ShowInformationMessage("The \"Bible Readings\" section of this Trek One book has been marked as completed on " +
                           DateToStr(aCompleted_Date) + ", therefore it is not " +
                           "necessary to assign a separate Trek Bible Reading book.");
  }
  main.EmptiedMemTableAward();
  const std::string awardSet = GetBookAwardSet(aPerson_ID, aBook_ID);
  const std::string memberBase = MemberBaseClub(aPerson_ID);

  struct {
    std::string Base, Name;
    bool Counts = false, Entrance = false, BibleReading = false;
  } book;
  {
    TRavirQuery q(
        "select Base_Club, Book_Name, CountsInAccumAward, IsEntranceBooklet, IsBibleReading from Gen_Book "
        "where Book_ID = :vBook_ID");
    q.Int("vBook_ID", aBook_ID);
    ksdb::TKSDBQuery& r = q.Open();
    // An unknown book ends the run before the removal branch, so clearing the date of such a book
    // withdraws nothing.
    if (r.Eof()) {
      const std::string text = "TFormMain.UpdateBookAwards could not locate Book_ID of " + IntToStr(aBook_ID) +
                               " therefore this procedure aborted.";
      WriteErrorLog(text);
      ShowErrorMessage(text + LineBreak + LineBreak + "Please contact KSdb Tech Support for assistance.");
      return;
    }
    book.Base = BookAwardText(&r, "Base_Club");
    book.Name = BookAwardText(&r, "Book_Name");
    book.Counts = BookAwardBool(&r, "CountsInAccumAward");
    book.Entrance = BookAwardBool(&r, "IsEntranceBooklet");
    book.BibleReading = BookAwardBool(&r, "IsBibleReading");
  }
  // A cleared completion date means the book is no longer complete, so its awards go and no rule
  // is looked up.
  if (aCompleted_Date == 0) {
    RemoveBookAwards(aPerson_ID, aBook_ID);
    return;
  }
  // For any other base club, Journey included, this stays 0; Journey members get their own count
  // in UpdateJourneyAccumBookAwards.
  int32_t booksCompleted = 0;
  if (book.Base == CubbiesBaseClub || book.Base == SparksBaseClub)
    booksCompleted = GetCountOfCompletedRequiredNonEntranceBooks(aPerson_ID, book.Base);
  else if (book.Base == TruthAndTrainingBaseClub || book.Base == TrekBaseClub)
    booksCompleted = GetCountOfCompletedBooksEligibleForAccumAwards(aPerson_ID, aBook_ID, aCompleted_Date);

  NewBookAwardNames.clear();
  struct TRule {
    std::string Item, Name;
  };
  // Copies all matching rules out before any award is created, so the loops below do not depend on
  // an open query.
  const auto rules = [](TRavirQuery& q) {
    std::vector<TRule> out;
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      out.push_back({BookAwardText(&r, "Item_Number"), BookAwardText(&r, "Award_Name")});
    return out;
  };
  // Both date limits are exclusive: a rule whose Effective or Expiration equals the completion
  // date does not apply.
  TRavirQuery bookRules(
      "select * from Gen_Book_Award where Book_ID = :vBook_ID "
      "and Effective < :vCompleted_Date and Expiration > :vCompleted_Date "
      "order by Award_Name");
  bookRules.Int("vBook_ID", aBook_ID).Date("vCompleted_Date", aCompleted_Date);
  // Books_Completed must equal the count exactly. If rules exist for 3 and 5 books, a member with
  // 4 matches neither, and the rule for 3 is not caught up later.
  TRavirQuery accumRules(
      "select * from Gen_Accum_Book_Award "
      "where Books_Completed = :vBooks_Completed and Base_Club = :vBase_Club "
      "and Effective < :vCompleted_Date and Expiration > :vCompleted_Date "
      "order by Award_Name ");
  accumRules.Int("vBooks_Completed", booksCompleted).Str("vBase_Club", book.Base).Date("vCompleted_Date", aCompleted_Date);
  const std::string note = "Completed " + book.Name;
  const std::string firstName = GetPersonFirstName(aPerson_ID);

  try {
    for (const TRule& rule : rules(bookRules)) {
      if (!HoldsBookAward(aPerson_ID, rule.Item, aBook_ID)) {
        NewBookAwardNames.push_back(rule.Name);
        AddBookCandidate(aPerson_ID, aBook_ID, rule.Item, rule.Name, BookAwardSource, note, aCompleted_Date, false);
        CreateBookAward(aBook_ID, aPerson_ID, InHistoryMode, false, "No", rule.Item, rule.Name, note, 0,
                        aCompleted_Date, 0);
      } else if (!SuppressMessages) {
        ShowInformationMessage(BookAwardExistsText(rule.Name, firstName, book.Name));
      }
    }
    // The member's base club chooses the path, not the book's. Cubbies members also reach the
    // accumulated rules with a book not flagged as counting, provided it is not an entrance
    // booklet.
    if (memberBase == JourneyBaseClub && (book.Counts || book.BibleReading)) {
      UpdateJourneyAccumBookAwards(aPerson_ID, aBook_ID, aCompleted_Date, InHistoryMode);
    } else if (book.Counts || (memberBase == CubbiesBaseClub && !book.Entrance)) {
      for (const TRule& rule : rules(accumRules)) {
        if (HoldsBookAward(aPerson_ID, rule.Item, aBook_ID)) {
          if (book.BibleReading && memberBase == TrekBaseClub) main.SuppressAccumAwardAlreadyExistsMessage = true;
          if (!SuppressMessages && !main.SuppressAccumAwardAlreadyExistsMessage)
            ShowInformationMessage(BookAwardExistsText(rule.Name, firstName, book.Name));
        } else {
          NewBookAwardNames.push_back(rule.Name);
          AddBookCandidate(aPerson_ID, aBook_ID, rule.Item, rule.Name, BookAwardSource, note, aCompleted_Date, true);
          CreateBookAward(aBook_ID, aPerson_ID, InHistoryMode, true, "No", rule.Item, rule.Name, note, 0,
                          aCompleted_Date, booksCompleted);
        }
      }
    }
    bool showDialog = !NewBookAwardNames.empty() && !SuppressMessages;
    if ((memberBase == CubbiesBaseClub && main.SuppressAwardMessagesForCubbies) || main.SuppressAwardMessagesForAllClubs)
      showDialog = false;
    if (showDialog) {
      main.ShowAwardMessageDialog(aCompleted_Date, memberBase, awardSet, aBook_ID, aPerson_ID, 0);
      if (FormManager() != nullptr) FormManager()->RefreshAList(0);
    } else {
      // Without the dialog the collected IDs are dropped here, so they do not carry over into the
      // next run.
      main.aListOfNewAwardIDs.Clear();
    }
  } catch (...) {
    // The flag and the names outlive this call. Left set after a failure, they would mute messages
    // and list old awards in the next run.
    main.SuppressAccumAwardAlreadyExistsMessage = false;
    NewBookAwardNames.clear();
    throw;
  }
  main.SuppressAccumAwardAlreadyExistsMessage = false;
  NewBookAwardNames.clear();
}

void TBookAwards::UpdateJourneyAccumBookAwards(int32_t aPerson_ID, int32_t aBook_ID, TDateTime aCompleted_Date,
                                               bool InHistoryMode) {
  // CountCompletedBooks may also set the suppression flag, which stays set until UpdateBookAwards
  // finishes.
  const TJourneyCount count = CountCompletedBooks(aPerson_ID, false);
  const std::string completedBase = GetBookBaseClub(aBook_ID);
  const std::string bookName = GetBookName(aBook_ID);
  std::vector<std::string> items;
  {
    TRavirQuery q(
        "select * from gen_accum_book_award "
        "where books_completed = :vBooks_Completed and base_club = :vBase_Club "
        "and effective < :vCompleted_Date and expiration > :vCompleted_Date ");
    q.Int("vBooks_Completed", count.Eligible()).Str("vBase_Club", MemberBaseClub(aPerson_ID));
    q.Date("vCompleted_Date", aCompleted_Date);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(BookAwardText(&r, "Item_Number"));
  }
  for (const std::string& item : items) {
    // Checked without the book, so a member receives each accumulated Journey item once, whichever
    // book completed the count.
    if (HoldsBookAward(aPerson_ID, item)) continue;
    const std::string name = GetInventoryDescription(item);
    NewBookAwardNames.push_back(name);
    std::string note;
    if (item == TenYearsAwardItem) note = "Completed 10 years worth of Ravir Curriculum";
    else if (completedBase != JourneyBaseClub) note = "Completed " + bookName;
    else note = JourneyPairsNote();
    AddBookCandidate(aPerson_ID, aBook_ID, item, name, BookAwardSource, note, aCompleted_Date, true);
    CreateBookAward(aBook_ID, aPerson_ID, InHistoryMode, true, "No", item, name, note, 0, aCompleted_Date,
                    count.Eligible());
  }
  // Counts completed books numbered above the study guides, whatever their base club. The guides
  // enter through the pins instead: 4 such books and 1 pin look up year_num 5.
  const int32_t books =
      TRavirQuery("select Count(book_id) as aCount from book b, gen_book gb "
                  "where b.person_id = :vPersonID and b.completed = 'Yes' "
                  "and b.book_id = gb.book_id and gb.CountsInAccumAward=True and b.book_id >= " +
                  IntToStr(LastJourneyStudyGuideID + 1))
          .Int("vPersonID", aPerson_ID)
          .IntScalar();
  UpdateJourneyAchievementPinAwards(aPerson_ID, books + count.Pins, aCompleted_Date);
}

void TBookAwards::UpdateJourneyAchievementPinAwards(int32_t aPerson_ID, int32_t aCountRelativeToJourneyPin,
                                                    TDateTime aDate) {
  // Grants the pins for exactly this count. With a zero date it also looks for a pin no longer
  // earned: the held achievement items, less those the count entitles the member to, are the
  // candidates for deletion.
  TMainWindowRoutines& main = RoutinesOf(*this);
  std::vector<std::string> held;
  if (aDate == 0) {
    TRavirQuery q("select Item_Number from award where Person_ID = :vPerson_ID and Award_Source = " +
                  QuotedSqlText(AchievementAwardSource));
    q.Int("vPerson_ID", aPerson_ID);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) held.push_back(BookAwardText(&r, "Item_Number"));
  }
  std::vector<std::string> items;
  {
    TRavirQuery q(
        "select * from gen_journey_pin_award where effective <= :vDate and expiration >= :vDate and year_num = "
        ":vCount");
    // A zero date is replaced by the current club date for the look-up only; here both date limits
    // are inclusive.
    q.Date("vDate", aDate == 0 ? CurrentClubDate() : aDate).Int("vCount", aCountRelativeToJourneyPin);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      items.push_back(BookAwardText(&r, "award_1_item_number"));
      // One year can carry two items; an empty second number means there is just one.
      if (!BookAwardText(&r, "award_2_item_number").empty()) items.push_back(BookAwardText(&r, "award_2_item_number"));
    }
  }
  if (!items.empty() && main.memTableAward == nullptr) main.CreateMemTableAward();
  const std::string note = aCountRelativeToJourneyPin > LastPinYearOfPairs
                               ? std::string("Completed All Study Guide & Bible Reading Requirements")
                               : JourneyPairsNote();
  for (const std::string& item : items) {
    if (!HoldsBookAward(aPerson_ID, item)) {
      const std::string name = GetInventoryDescription(item);
      NewBookAwardNames.push_back(name);
      AddBookCandidate(aPerson_ID, 0, item, name, AchievementAwardSource, note, aDate, false);
      CreateAwardFromMemTableRow();
    }
    if (aDate == 0) held.erase(std::remove(held.begin(), held.end(), item), held.end());
  }
  // Deletion happens only when exactly one held item is left over. Holding A and B with a count
  // that earns A deletes B; holding A, B and C leaves two over, and nothing is deleted.
  if (aDate != 0 || held.size() != 1) return;
  auto award = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  award->SetDatabaseName(RavirDatabaseName);
  award->SetSQL(
      "select * from Award where (Person_ID = :vPerson_ID) and (Item_Number = :vItem_Number) "
      "and (Award_Source = :vAward_Source)");
  // A live result is requested because the open query itself is passed to DeleteAward, positioned
  // on the award to remove.
  award->SetRequestLive(true);
  award->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  award->ParamByName("vItem_Number")->SetAsString(held.front());
  award->ParamByName("vAward_Source")->SetAsString(AchievementAwardSource);
  award->Open();
  if (!award->IsEmpty()) main.DeleteAward(award.get(), true);
  award->Close();
  if (FormManager() != nullptr) FormManager()->RefreshAList(0);
}

void TBookAwards::UpdateTrekBibleReadingsSection(int32_t aPerson_ID, int32_t aBook_ID, TDateTime aDate,
                                                 bool InHistoryMode) {
  // Completing a separate Trek Bible reading book also completes the matching section in the
  // member's primary Trek book. Nothing happens without a date or while the reading book is below
  // 100 percent.
  if (aDate <= 0 || GetBookPercentComplete(aPerson_ID, aBook_ID) < 100) return;
  for (const TTrekBibleReadingsSection& t : TrekBibleReadingsSections) {
    TRavirQuery primary(
        "select count(*) from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID and IsPrimary = True");
    primary.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", t.Book_ID);
    if (primary.IntScalar() == 0) continue;
    TRavirQuery section(
        "select Completed from Section where Person_ID = :vPerson_ID and Book_ID = :vBook_ID and Section_ID = "
        ":vSection_ID");
    section.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", t.Book_ID).Int("vSection_ID", t.Section_ID);
    ksdb::TKSDBQuery& s = section.Open();
    if (s.Eof()) continue;
    const bool open = BookAwardText(&s, "Completed") == "No";
    s.Close();
    // A section already completed is skipped, except in TrekOneEssentialsBook, where its date is
    // overwritten without a message.
    if (!open && t.Book_ID != TrekOneEssentialsBook) continue;
    if (open) {
      ShowInformationMessage("The \"Bible Readings\" section of " + GetPersonMailingName(aPerson_ID) + "'s " + t.Text +
                             DateToStr(aDate) + ".");
    }
    TRavirQuery(
        "update Section set Completed = 'Yes', Completed_Date = :vDate, Modified = :vModified, Modified_By = "
        ":vModified_By where Person_ID = :vPerson_ID and Book_ID = :vBook_ID and Section_ID = :vSection_ID")
        .Date("vDate", aDate)
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vPerson_ID", aPerson_ID)
        .Int("vBook_ID", t.Book_ID)
        .Int("vSection_ID", t.Section_ID)
        .Exec();
    if (DM1()->tblSection->Active()) DM1()->tblSection->Refresh();
    // The section change alters how much of the book is done, so the Book row is opened live and
    // its percentage worked out again after the update.
    ksdb::TKSDBQuery book(nullptr);
    book.SetDatabaseName(RavirDatabaseName);
    book.SetSQL("select * from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
    book.SetRequestLive(true);
    book.ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
    book.ParamByName("vBook_ID")->SetAsInteger(t.Book_ID);
    book.Open();
    RoutinesOf(*this).UpdateBookPercentComplete(&book, true, InHistoryMode);
    book.Close();
    // Only the first entry that qualifies is updated; the order of TrekBibleReadingsSections
    // therefore decides when a member has several primary Trek books.
    return;
  }
}

}  // namespace ks
