// The attendance award procedure without its window: walks the Active
// members of the current club year, counts each one's unexcused absences
// of the chosen quarter or semester against the club and church attendance
// rules of Gen_Attendance_Award, and creates the Award rows of the eligible
// members.  The attendance award dialog drives it with its criteria and a
// callback that shows the progress and answers whether to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/main/kept_query.h"
#include "platform/runtime/datetime.h"

namespace ks {

inline constexpr const char* ClubAttendanceSource = "Club Attendance";
inline constexpr const char* ChurchAttendanceSource = "Church Attendance";
inline constexpr const char* UnknownAttendanceAwardName = "Attendance Award <Type Unknown>";
// The two items whose award set decides between them.
inline constexpr const char* OldJewelsAttendanceItem = "12896";
inline constexpr const char* JewelsAttendanceItem = "83069";

// What the dialog chose.  The club year is the current one.
struct TAttendanceAwardCriteria {
  std::string ClubYear;
  // "1st", "2nd", "3rd" or "4th".
  std::string Quarter;
  // "Clubber", "Leader" or "All Members".
  std::string MemberType = "Clubber";
  TDateTime DateEarned = 0;
  bool AwardReceived = false;
  TDateTime DateReceived = 0;
};

// One rule of Gen_Attendance_Award.
struct TAttendanceRule {
  bool Include = false;
  std::string Term;
  int32_t MaxUnexcused = 0;
  std::string AwardName;
  std::string ItemNumber;
};

class TAttendanceAwardsRun {
 public:
  // Called after each member with the number done and the total; True
  // stops the walk there (the caller asked whether to).
  using TAfterMember = std::function<bool(int32_t aDone, int32_t aTotal)>;

  TAttendanceAwardsRun();
  ~TAttendanceAwardsRun();

  // The warning that stops a run before it starts, or empty: an included
  // rule without its award, item or term, or with a term that is neither
  // "Quarter" nor "Semester"; the club rules are checked first.
  static std::string IncompleteCriteriaMessage();

  // The run.  Returns False when an engine failure ended it (logged and
  // shown; the awards made before it stay).
  bool ReviewMembers(const TAttendanceAwardCriteria& aCriteria, const TAfterMember& aAfterMember = {});

  // The member's unexcused absences on the club dates of the club in the
  // current club year within the term; 99 for a semester rule run for its
  // first quarter.  aChurch counts the church columns.
  int32_t CountAbsencesInTerm(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aTerm,
                              const std::string& aQuarter, bool aChurch);

  // Creates the member's award of the source (and the Wing Badge that goes
  // with the Jewels item), stock and rows in one transaction.  True when a
  // row was created; False when a matching one already exists.  An engine
  // failure is raised after the transaction was rolled back.
  bool CreateAttendanceAward(int32_t aPerson_ID, const std::string& aSource, const std::string& aBase_Club,
                             const std::string& anAward_Info);

  // "<year> <period> <term>": the chosen quarter for a quarter rule, the
  // semester of the quarter for a semester rule.
  static std::string AwardInfo(const std::string& aClub_Year, const std::string& aQuarter, const std::string& aTerm);

  // The results of the last run.
  std::vector<std::string> ClubList, ChurchList;
  int32_t ClubEligible = 0, ClubCreated = 0, ChurchEligible = 0, ChurchCreated = 0;
  bool Cancelled = false;
  // The members the last run walked.
  int32_t Reviewed = 0;
  // The two summaries of the last run.
  std::string ClubSummary() const;
  std::string ChurchSummary() const;

 // The rule of the base club and category ("Club" or "SS"); null without one.
  const TAttendanceRule* Rule(const std::string& aBase_Club, const char* aCategory) const;
 private:
  std::string BaseClub(const std::string& aClub_Name);
  std::string ItemFor(int32_t aPerson_ID, const std::string& aSource, const std::string& aBase_Club);
  bool AwardExists(int32_t aPerson_ID, const std::string& anItem, const std::string& aSource,
                   const std::string& anAward_Info);
  // Appends and posts one Award row; the stock first when reduction is on.
  void PostAward(int32_t aPerson_ID, const std::string& anItem, const std::string& aName, const std::string& aSource,
                 const std::string& anAward_Info);

  TAttendanceAwardCriteria FCriteria;
  bool FReduceStock = false;
  std::map<std::pair<std::string, std::string>, TAttendanceRule> FRules;
  std::map<std::string, std::string> FBaseClubs;
  TKeptQuery FClubAbsences, FChurchAbsences, FAwardExists, FPrimaryBook;
};

}  // namespace ks
