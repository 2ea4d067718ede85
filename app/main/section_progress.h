// A member's progress in a handbook: the Section rows of the member's Book,
// each "Yes"/"No" in Completed with its Completed_Date.  These routines
// make and mark the rows, copy curriculum changes into every member's
// copy, bring a completed section's points into the session row of its
// date, count completed sections, find the last completed and the skipped
// ones, and estimate when a member will finish.
//
// Book order is Unit_Order, then Section_Order (ties: Completed_Date).
// "This club year" of a member starts at the later of the first club date
// of the member's primary club in the current club year and the member's
// Registration_Date; with neither the counts have no lower bound.  The
// counting queries are prepared once and kept while the object lives.
// Counts of missing rows are 0, texts empty, dates the zero date.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;

class TSectionProgress : public virtual TMainWindowState {
 public:
  TSectionProgress();
  ~TSectionProgress() override;

  // Set by the section grids to the Completed_Date the row had before the
  // edit being posted.
  TDateTime aSectionCompletedDate_BeforePost = 0;

  // ---- making and marking rows
  // One member Section row copied from the book's Gen_Section row, not
  // completed, stamped; nothing when the curriculum lacks the section.
  void CreateSectionRecord(int32_t aPerson_ID, int32_t aBook_ID, int32_t aSection_ID);
  void SetNewSectionAsCompleted(int32_t aPerson_ID, int32_t aBook_ID, int32_t aSection_ID, TDateTime aDate);
  // Dates the book's open required sections.
  void SetRequiredSectionsAsComplete(int32_t aPerson_ID, int32_t aBookID, TDateTime aDate);
  // Copies the Gen_Section row into every member's row of that section;
  // session rows are not recomputed.
  void UpdateMemberSection(int32_t aSection_ID);
  void DeleteMemberSection(int32_t aSection_ID);

  // ---- completion
  // True also for a book without required rows.
  bool AllRequiredSectionsInTheBookCompleted(int32_t aPerson_ID, int32_t aBook_ID);
  bool AllSectionsInTheGroupCompleted(int32_t aPerson_ID, int32_t aBook_ID, const std::string& aGroup_Name);

  // ---- counts
  int32_t GetCompletedSectionCountInBook(int32_t aPerson_ID, int32_t aBookID);
  int32_t GetCompletedRequiredSectionCountInBook(int32_t aPerson_ID, int32_t aBookID);
  // All books, since the start of this club year.
  int32_t GetCompletedSectionCountThisYear(int32_t aPerson_ID);
  int32_t GetCompletedRequiredSectionCountThisYear(int32_t aPerson_ID);
  // Since the first club date of the member's primary club this year.
  int32_t GetCompletedRequiredSectionCountThisYearInBook(int32_t aPerson_ID, int32_t aBookID);
  int32_t GetCompletedRequiredSectionCountThisDate(int32_t aPerson_ID, TDateTime aDate);
  int32_t GetCompletedExtraSectionCountThisDate(int32_t aPerson_ID, TDateTime aDate);
  // The week number of the book's first completion between the current
  // club year's first and last club dates (any club); 0 without one.
  int32_t GetWeekNumOfFirstCompletedSectionInBookThisYear(int32_t aPerson_ID, int32_t aBook_ID);

  // ---- look-ups
  // -1 when no member has the section.
  int32_t GetBookIDFromSectionID(int32_t aSection_ID);
  std::string GetLastCompletedReqSection(int32_t aPerson_ID, int32_t aBook_ID);
  int32_t GetLastCompletedReqSectionID(int32_t aPerson_ID, int32_t aBook_ID);
  int32_t GetLastCompletedNotReqSectionID(int32_t aPerson_ID, int32_t aBook_ID);
  TDateTime GetLastCompletedReqSectionDate(int32_t aPerson_ID, int32_t aBook_ID);
  TDateTime GetLastCompletedSectionDateInGroup(int32_t aPerson_ID, int32_t aBook_ID, const std::string& aGroup_Name);
  // Of the Gen_Section row.
  std::string GetSectionUnitName(int32_t aSection_ID);
  std::string GetSectionNum(int32_t aSection_ID);
  std::string GetSectionName(int32_t aSection_ID);
  // "Unit 1 1.1".
  std::string GetSectionUnitNameAndNum(int32_t aSection_ID);
  // The open sections before the last completed one of aType ("Required",
  // "Extra", anything else: both): "skipped: 1,1.2, 3," (a new unit starts
  // with its section's name, the same unit goes on with section numbers);
  // empty when none was skipped.
  std::string GetSkippedSections(int32_t aPerson_ID, int32_t aBook_ID, const std::string& aType);
  // One letter a required section in book order: "c" completed, "g" not.
  std::string GetStringGraphOfCompletedSections(int32_t aBookID, int32_t aPersonID);

  // ---- pace
  // The current club date plus the weeks the remaining required sections
  // take at this year's pace; the zero date without a pace, and after the
  // application's handler showed the failure (logged).
  TDateTime GetEstimatedCompletionDate(int32_t aPerson_ID, int32_t aBook_ID);
  // Sections a week to finish by the club year's last club date, to one
  // decimal; -1 for no book, 0 after a shown and logged failure.
  double GetSectionsPerWeekNeededToFinish(int32_t aPerson_ID, int32_t aBookID);

  // ---- session rows
  // aSectionTable on the member's changed Section row, aMasterTable on the
  // Person_Session row being edited (the check-in row): the completion
  // date's section totals go into the session row of that date.
  void UpdateCompletedSection(TDataSet* aSectionTable, TDataSet* aMasterTable);
  // Adds the section to the session row of its new date.
  void UpdateCompletedSectionDate(TDataSet* aSectionTable, TDataSet* aMasterTable);
  // aSectionType "Required" adds to the required columns, any other to the
  // extra ones; then the row's points.
  void UpdateSessionSectionValues(int32_t aPerson_ID, int32_t aSessionID, int32_t aPointValue, int32_t aSectionNum,
                                  TDateTime aDate, const std::string& aSectionType);

 protected:
  // The start of the member's club year as the two "this year" counts see
  // it; 0 when neither date exists.
  TDateTime StartOfMembersClubYear(int32_t aPerson_ID);

 private:
  struct TCurriculumSection {
    bool Found = false;
    std::string UnitName, SectionNum, SectionName;
  };
  TCurriculumSection CurriculumSection(int32_t aSection_ID);
  // The first club date of the club in the current club year.
  TDateTime FirstClubDateOf(const std::string& aClub_Name);
  int32_t Count(TKeptQuery& aQuery, int32_t aPerson_ID, int32_t aBook_ID);
  // The member's count since aFrom (a query with :vFrom), or of a query
  // without the bound when aFrom is 0.
  int32_t CountSince(TKeptQuery& aQuery, int32_t aPerson_ID, TDateTime aFrom);
  // The last row of a "last completed" query of the book.
  template <class T, class Read>
  T LastCompleted(TKeptQuery& aQuery, int32_t aPerson_ID, int32_t aBook_ID, T aNone, Read aRead);
  // Req_Section_Count of the book; raises the not-found text of aRoutine.
  int32_t RequiredSectionCount(int32_t aBook_ID, const char* aRoutine);

  TKeptQuery FGenSection;
  TKeptQuery FCompletedInBook, FCompletedRequiredInBook;
  TKeptQuery FOpenRequiredInBook, FOpenInGroup;
  TKeptQuery FCompletedSince, FCompletedRequiredSince, FCompletedEver, FCompletedRequiredEver;
  TKeptQuery FCompletedRequiredInBookSince;
  TKeptQuery FRequiredOnDate, FExtraOnDate;
  TKeptQuery FFirstCompletedBetween;
  TKeptQuery FBookOfSection;
  TKeptQuery FLastReqName, FLastReqID, FLastExtraID;
  TKeptQuery FLastReqDate, FLastDateInGroup;
  TKeptQuery FRequiredInBookOrder;
  TKeptQuery FSectionTotals;
  TKeptQuery FRegistrationDate;
  // The calendar's bounds, kept: a report asks them for every member.
  TKeptQuery FYearFirstDate, FYearLastDate, FClubFirstDate, FClubDateCount, FWeekOfDate;
};

}  // namespace ks
