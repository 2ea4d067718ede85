// The award rules of whole books: completing a handbook earns its own
// awards (Gen_Book_Award) and the accumulated award of the number of books
// completed (Gen_Accum_Book_Award); the high-school club counts its study
// guides and Bible-reading plans in sets toward yearly achievement pins
// (Gen_Journey_Pin_Award); a finished Trek Bible-reading book completes the
// "Bible Readings" section of the member's Trek handbook.
//
// Existing awards are never made twice: book and accumulated awards are
// matched by member, item and book, Journey awards and pins by member and
// item.  No transaction is held; the award message dialog opens after the
// awards are posted.  Awards an un-completed book removes are journalled
// first, so a Secondary copy's check-in removes them from the Primary too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TBookAwards : public virtual TMainWindowState {
 public:
  // The names of the awards one run of UpdateBookAwards added; emptied at
  // the start and the end of each run.
  std::vector<std::string> NewBookAwardNames;
  // The pin count of the last count of eligible books (the handbook
  // status report reads it).
  int32_t CountForCurrentHbkStatusRptJourneyPinAwards = 0;

  // After a book's completion changed: aCompleted_Date is its completion
  // date, 0 when it is no longer complete (its "Book" awards go, items
  // put back).  SuppressMessages silences the "already exists" boxes and
  // the award message dialog.
  void UpdateBookAwards(int32_t aBook_ID, int32_t aPerson_ID, TDateTime aCompleted_Date, bool SuppressMessages,
                        bool InHistoryMode);
  int32_t GetCountOfCompletedRequiredNonEntranceBooks(int32_t aPerson_ID, const std::string& aBase_Club);
  // The member's completed books that count toward accumulated awards,
  // plus the pins earned (a Sparks member: only Sparks books that count).
  // The book and the date do not change the result.
  int32_t GetCountOfCompletedBooksEligibleForAccumAwards(int32_t aPerson_ID, int32_t aBook_ID,
                                                         TDateTime aCompleted_Date);
  void UpdateJourneyAccumBookAwards(int32_t aPerson_ID, int32_t aBook_ID, TDateTime aCompleted_Date,
                                    bool InHistoryMode);
  // aDate 0: a book was un-completed, and the one pin no longer justified
  // goes.
  void UpdateJourneyAchievementPinAwards(int32_t aPerson_ID, int32_t aCountRelativeToJourneyPin, TDateTime aDate);
  // After a section of the member's Bible-reading book aBook_ID was
  // completed on aDate.
  void UpdateTrekBibleReadingsSection(int32_t aPerson_ID, int32_t aBook_ID, TDateTime aDate, bool InHistoryMode);

 private:
  struct TJourneyCount {
    int32_t Books = 0, StudyGuides = 0, BibleReadings = 0, Pins = 0;
    int32_t Eligible() const { return Books + Pins; }
  };
  // The counting over the member's completed books; sets the suppress flag
  // when a study guide or plan is left over.  SparksOnly counts only the
  // Sparks books that count.
  TJourneyCount CountCompletedBooks(int32_t aPerson_ID, bool SparksOnly);
  // The member's base club in the current club year.
  std::string MemberBaseClub(int32_t aPerson_ID);
  // Appends the candidate to memTableAward (not received).
  void AddBookCandidate(int32_t aPerson_ID, int32_t aBook_ID, const std::string& anItem, const std::string& aName,
                        const char* aSource, const std::string& aNote, TDateTime aEarned, bool anAccumulated);
  void CreateBookAward(int32_t aBook_ID, int32_t aPerson_ID, bool InHistoryMode, bool IsAccumAward,
                       const std::string& anAward_Received, const std::string& anItem_Number,
                       const std::string& anAward_Name, const std::string& aNote, TDateTime aDate_Received,
                       TDateTime aDate_Earned, int32_t aBooksCount);
  void CreateAwardFromMemTableRow();
  int32_t GetTrekBibleReadingBookCount(int32_t aPerson_ID);
  // The awards of the member's book that are "Book" awards: items put
  // back, journalled, deleted.
  void RemoveBookAwards(int32_t aPerson_ID, int32_t aBook_ID);
};

}  // namespace ks
