// A member's handbooks: assigning a curriculum book (its Book row and a
// copy of every Gen_Section row as the member's Section rows), deleting
// one with its sections, awards and fee, choosing the primary book again,
// and keeping a book's percent complete and completion in step with its
// completed required sections.  With them the small curriculum routines
// of the handbook window and the content updates: deleting a curriculum
// book, recounting required sections and finding entrance booklets.
//
// Invariant kept by SetCurrentHandbook: at most one of a member's books
// has IsPrimary, and Person.Primary_Book_ID names it (0 without one).
// Assignment and deletion each run in one whole-database transaction; no
// box shows while it is held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;

// The question asked before a book is assigned whose item is of another
// translation than the member prefers; empty when none is asked.
std::string HandbookTranslationQuestion(int32_t aPerson_ID, const std::string& anItem_Number);

class THandbookAssignment : public virtual TMainWindowState {
 public:
  THandbookAssignment();
  ~THandbookAssignment() override;

  // ---- assignment and deletion
  // Copies the curriculum book and its sections to the member; Is_Current
  // and Is_Primary are 1 for yes, and a new primary book takes the flags
  // of the old one first.  False when the user declined the translation
  // question, when the member has the book already (shown unless the
  // new-year set-up runs) and after a shown failure, which changed
  // nothing.  The caller handles fees and stock.  aTranslationConfirmed:
  // the caller has asked the translation question already (it holds a
  // transaction of its own, in which no box may wait) and the user said
  // Yes.  Inside a caller's transaction a failure is raised to it, which
  // rolls back its whole transaction.
  bool AssignHandbookToMember(int32_t aBook_ID, int32_t aPerson_ID, int32_t Is_Current, int32_t Is_Primary,
                              const std::string& anItem_Number, bool aTranslationConfirmed = false);
  // aDataSet on the member's Book row: deletes the book, its sections
  // and, as the user answers, its awards (each journalled, items put back
  // when asked); then the book's fee.  AdjustInventory puts the book's own
  // item back.  A failed book deletion rolls everything back.
  void DeleteMemberHandbook(TDataSet* aDataSet, bool AdjustInventory);
  // The member's awards of the book; with confirm after the two
  // questions, else with every item put back.
  void DeleteBookRelatedAwards(int32_t aPerson_ID, int32_t aBook_ID, bool confirm);
  // The member's one fee of the item (without a stock change); several
  // are reported and kept.  confirm has no effect.
  void DeleteBookRelatedFees(int32_t aPerson_ID, int32_t aBook_ID, const std::string& anItem_Number, bool confirm);

  // ---- the primary book
  // The first open current book of the member's base club in club and
  // book order, else the old primary book again, else the first open book
  // of base club "Ravir"; its Book_ID, 0 when none.  The shared Book table
  // ends unfiltered and without an index name.
  int32_t SetCurrentHandbook(int32_t aPerson_ID);

  // ---- percent complete
  // aBookTable on a member's Book row: its Percent_Complete, Completed and
  // Completed_Date from the completed required sections; with
  // UpdateBookAwardsToo the book awards follow.  A failure is a line of
  // the log memo.
  void UpdateBookPercentComplete(TDataSet* aBookTable, bool UpdateBookAwardsToo, bool InHistoryMode);

  // ---- the curriculum
  // After the question; members' books and sections stay.
  void DeleteGenericHandbook(int32_t aBookID, const std::string& aHandbookName);
  void UpdateRequiredSectionCountForAllGenBooks();
  int32_t GetCalculatedRequiredSectionCount(int32_t aBookID);
  // -1 when the book is missing.
  int32_t GetRequiredSectionCountFromGenBook(int32_t aBook_ID);
  int32_t GetExtraCreditSectionCount(int32_t aBookID);
  // Empty for an ID of 0 or less and for a missing book.
  std::string GetHandbookName(int32_t aBook_ID);
  // -1 for an empty name and for a name no book has.
  int32_t GetHandbookID(const std::string& aBook_Name);
  // False, after the error box, for a missing book.
  bool GetEntranceBookletValue(int32_t aBook_ID);

  // ---- entrance booklets
  // The base club's entrance booklet for the grade in the church's
  // translation: -1 without one, -2 (shown and logged) when several answer.
  int32_t GetEntranceBookIDForBaseClubAndGrade(const std::string& aBaseClub, const std::string& aGrade);
  // Its item number in aTranslation; empty unless exactly one answers.
  std::string GetEntranceBookItemNumberForBaseClub(const std::string& aBase_Club, const std::string& aGrade,
                                                   const std::string& aTranslation);
  // The club assignment's entrance booklet; 0 without the row.
  int32_t GetEntranceBookIDForClubGradeGender(const std::string& aClubYear, const std::string& aClub,
                                              const std::string& aGrade, const std::string& aGender);
  std::string GetEntranceBookItemNumberForClubGradeGenderTranslation(const std::string& aClubYear,
                                                                     const std::string& aClub,
                                                                     const std::string& aGrade,
                                                                     const std::string& aGender,
                                                                     const std::string& aTranslation);

 private:
  // The live Book row and its sections, inside the caller's transaction;
  // a failed deletion is shown, logged and raised again.
  void DeleteBookAndSections(int32_t aPerson_ID, int32_t aBook_ID);
  void DeleteBook(TDataSet* aDataSet);
  // The member's awards of the book through DeleteAward ("Book" awards
  // only while the member still has the book); stops at one that stays.
  void DeleteBookAwards(int32_t aPerson_ID, int32_t aBook_ID, bool aPutBack);
  int32_t BookAwardCount(int32_t aPerson_ID, int32_t aBook_ID);
  void DeleteGenBookAndSections(int32_t aBook_ID);
  // The item number of the book in the translation; empty unless exactly
  // one row answers.
  static std::string ItemNumberInTranslation(int32_t aBook_ID, const std::string& aTranslation);
  // Clears the flags of the member's primary book before a new primary
  // book of aBase_Club is added.
  void ClearOldPrimaryFlags(int32_t aPerson_ID, const std::string& aBase_Club);

  // Error-log lines of a failure inside a transaction, written once it
  // has ended.
  std::vector<std::string> FDeferredLogLines;
  TKeptQuery FCompletedRequired, FLastCompletedRequired, FReqSectionCount;
};

}  // namespace ks
