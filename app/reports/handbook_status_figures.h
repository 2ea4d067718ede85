// The current handbook status report's figures: book credits and the date
// the accumulated award is looked up at, the Journey pin year, the award
// rows kept for the data grid and the projected award counts, the bar
// widths, the Quick View's short book names, the subtitles and the
// specific-names condition.  The on-schedule figures themselves are the
// handbook progress rule shared with the member profile
// (ComputeHandbookProgress).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/report/layout.h"
#include "platform/runtime/datetime.h"

namespace ks {

// One book row of the Summary, with the counts the main window gives for
// its member.
struct THandbookCreditInput {
  std::string BaseClub;          // GetBookBaseClub of the book
  int32_t PercentComplete = 0;
  bool IsEntranceBooklet = false;
  bool CountsInAccumAward = false;  // Gen_Book.CountsInAccumAward
  TDateTime CompletedDate = 0;   // the book's Completed_Date
  TDateTime LastClubDate = 0;    // the current club year's last club date
  // Cubbies: GetCountOfCompletedRequiredNonEntranceBooks for the base club.
  int32_t CompletedRequiredNonEntrance = 0;
  // Others: GetCountOfCompletedBooksEligibleForAccumAwards.
  int32_t EligibleForAccum = 0;
};

struct THandbookCredits {
  int32_t Credits = 0;           // "Bk Cr" and :vBooks_Completed
  TDateTime AwardDate = 0;       // :vCompleted_Date of the accumulated award
  bool ShowsAccumAward = false;  // a counting book that is no entrance booklet
};

THandbookCredits ComputeHandbookCredits(const THandbookCreditInput& aIn);

// The Journey pin year of a non-Bible-reading Journey book: the member's
// completed accumulated-award books of ID 350 or more, plus the pins
// counted, plus 1.
int32_t JourneyPinYear(int32_t aCompletedAccumBooksFrom350, int32_t aPinsCounted);

// The progress bar: aFullWidth at 100 %, nothing below 1 %.  The Summary
// and the Detail use 0.4 in, the Quick View 4.4 in.
TUnits HandbookStatusBarWidth(double aPercent, TUnits aFullWidth);

// The Quick View's book name: "Ultimate" as "Ult", "Frequent Flyer" as
// "FF".
std::string QuickViewBookName(const std::string& aBookName);

// The award rows of one Summary run.  A member's book award is kept once
// however often it prints, and the book's on-schedule value is the one its
// statistics gave during this run.
class THandbookAwardRows {
 public:
  void Clear();
  void SetOnSchedule(int32_t aPersonID, int32_t aBookID, bool aOnSchedule);
  bool OnSchedule(int32_t aPersonID, int32_t aBookID) const;
  // True when (member, book, item) was not kept yet; it is kept now.
  bool Keep(int32_t aPersonID, int32_t aBookID, const std::string& aItemNumber);

 private:
  std::map<std::pair<int32_t, int32_t>, bool> FOnSchedule;
  std::set<std::tuple<int32_t, int32_t, std::string>> FKept;
};

struct TAwardCount {
  int32_t Count = 0;
  std::string ItemNumber;
  std::string AwardName;
};

// The printed memo's lines: the heading, a line of one blank, then per
// item its count, item number and name.
std::vector<std::string> AwardCountLines(const std::vector<TAwardCount>& aCounts);
// The screen memo's lines: the title above the printed lines.
std::vector<std::string> AwardCountScreenLines(const std::vector<TAwardCount>& aCounts);

// The base's criteria condition made to apply to the award rows: every
// "R." outside string literals goes; the literals stay as they are.
std::string AwardCountCriteria(const std::string& aCriteriaWhereClause);

// " and (Filing_Name in ('A', 'B'))" for the checked names; each name is a
// quoted literal.  Empty when none is checked.
std::string SpecificNamesCondition(const std::vector<std::string>& aNames);

// The book statement of one member (:Person_ID), ordered by Book_Order.
// The Summary also lists books completed since :vFirstClubDate; with
// aPercentBound only books of at least :vPercent are listed (the entrance
// booklet too: :vEntrancePercent).  With aIncludeEntrance the member's
// current entrance booklet is listed when he has no current non-entrance
// book of at least :vMainPercent.  The three percents are the same figure.
std::string HandbookStatusBookSql(bool aSummary, bool aPercentBound, bool aIncludeEntrance);

// The sort choices of " Sort By ", in their order.
enum class THandbookStatusSort { FirstName, LastName, ClubLastName, ClubTeamColor, ClubTeamName, ClubLeaderName };

// The member statement (:vClub_Year): members with a primary role of the
// club year and a current book (an entrance booklet only with
// aIncludeEntrance).  In the criteria mode (aNames empty) a current book of
// at least :vPercent and the base's condition aCriteriaWhereClause; with
// names only those filing names.
std::string HandbookStatusMemberSql(bool aIncludeEntrance, bool aSpecificNames, const std::string& aCriteriaWhereClause,
                                    const std::vector<std::string>& aNames, THandbookStatusSort aSort);

// The check run before printing, in both modes (:vClub_Year,
// :vFirstClubDate, :vPercent): the members of the base's condition with a
// primary role of the club year and a book current or completed since the
// year's first club date, of at least :vPercent.
std::string HandbookStatusPreCheckSql(bool aIncludeEntrance, const std::string& aCriteriaWhereClause);

// The subtitles.  aMemberType is "Clubber", "Leader" or "Clubbers and
// Leaders"; aStatusText the status combo box's text.
std::string HandbookStatusMemberWords(const std::string& aMemberType);
std::string HandbookStatusSummarySubtitle(bool aSpecificNames, const std::string& aStatusText,
                                          const std::string& aMemberType, int32_t aPercent,
                                          const std::string& aCode);
std::string HandbookStatusQuickViewSubtitle(const std::string& aStatusText, const std::string& aMemberType,
                                            int32_t aPercent);

}  // namespace ks
