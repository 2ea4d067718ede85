// The calendar questions every window asks about the clubs: the club dates
// of a club year, of a club or of a quarter, week numbers, quarters,
// meeting days and intervals, the next club date, session counts, the club
// a member belongs to and the club year before another.
//
// Only rows with IsClubDate true are club dates.  "None" is the zero date,
// empty text or 0.  The keyed look-ups work on TDM1's shared tables and
// leave them on the row found; the rest run parameterised queries of their
// own.  Failures of the engine reach the caller.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ks {

// The statements of the club-date bounds and counts, for routines that
// keep them prepared (parameters :vClub_Year, :vClub_Name, :vPlaceholder
// with PlaceholderClubDate(), :vFrom, :vSession_Date).
TDateTime PlaceholderClubDate();
std::string FirstClubDateSql(bool aForClub);
std::string LastClubDateSql(bool aForClub);
std::string ClubDateCountSql(bool aFrom);
inline constexpr const char* WeekNumberFromClubDateSql =
    "select Week_Number from Club_Session where Session_Date = :vSession_Date";

class TClubCalendarRoutines : public virtual TMainWindowState {
 public:
  // ---- Club_Session
  // The year's first club date after the placeholder date 1 January 1900.
  static TDateTime GetFirstDateInClubYear(const std::string& aClub_Year);
  static TDateTime GetLastDateInClubYear(const std::string& aClub_Year);
  static TDateTime GetFirstDateInClubYearForClub(const std::string& aClub_Year, const std::string& aClub_Name);
  static TDateTime GetLastDateInClubYearForClub(const std::string& aClub_Year, const std::string& aClub_Name);
  static TDateTime GetLastDateInQuarter(const std::string& aClub_Year, const std::string& aQuarter);
  // The next club date of CurrentClubYear on the weekday of aCurrent_Date.
  static TDateTime GetNextClubDateOnSameMeetingDay(TDateTime aCurrent_Date);
  // Any club, any year.
  static int32_t GetWeekNumberFromClubDate(TDateTime aSessionDate);
  static std::string GetClubQuarterByDate(TDateTime aDate);
  // The quarter of the year's latest row before aDate; "1st" without one.
  static std::string GetEstimatedQuarterForNewDate(const std::string& aClubYear, TDateTime aDate);
  static int32_t GetLastWeekInQuarter(const std::string& aClub_Year, const std::string& aQuarter);
  static int32_t GetNumberOfSessionsByClubYearForClub(const std::string& aClub_Year, const std::string& aClub_Name);
  // The club dates on or after CurrentClubDate.
  static int32_t GetNumberOfSessionsRemainingInClubYearForClub(const std::string& aClub_Year,
                                                              const std::string& aClub_Name);
  static int32_t GetSessionIDBySessionDateAndClubName(TDateTime aDate, const std::string& aClub_Name);
  // Flags the club date for a recount of its attendance, stamped; sets
  // NeedToRefreshHomePageAttendance.  Nothing when the row is missing or
  // already flagged.
  void SetClubSessionNeedsToBeUpdatedFlag(TDateTime aSession_Date, const std::string& aClub_Name);
  // Of the calendar's club years, the last in Logical_Order.
  static std::string GetLatestClubSessionClubYear();

  // ---- club years and clubs
  static int32_t GetClubYearMeetingInterval(const std::string& aClub_Year);
  // The year before aClub_Year among the years of its meeting interval in
  // Logical_Order; the first gives itself.  Empty when the interval has
  // fewer than two years or aClub_Year is not one of them.
  static std::string GetCalculatedClubYearPrior(const std::string& aClub_Year);
  static std::string GetClubMeetingDayInYear(const std::string& aClub_Name, const std::string& aClub_Year);
  // In CurrentClubYear: the same session count and the same first and last
  // club dates.
  static bool CheckForMatchingClubSessionDatesForClubs(const std::string& Club1, const std::string& Club2);
  // Sets OneClubSessionPerWeek and Administration.OneClubSessionPerWeek
  // from the weekdays of the current club year's active clubs; without an
  // active club it reports the inconsistency and changes nothing.
  void UpdateAdminOneClubSessionPerWeekValue();

  // ---- a member
  static TDateTime GetFirstAttendDateInClubYear(int32_t aPerson_ID, const std::string& aClub_Year);
  static TDateTime GetFirstAttendDateInClubYearForClub(int32_t aPerson_ID, const std::string& aClub_Year,
                                                       const std::string& aClub_Name);
  static std::string GetClubNameForClubber(int32_t aPerson_ID, const std::string& aClub_Year);
  // The club of the member's primary role in CurrentClubYear, or in
  // NYS_Club_Year while the new-year set-up runs.
  std::string GetPrimaryClubNameForMember(int32_t aPerson_ID);
  // The same for every member with such a role, read in one statement: a
  // list that shows the club on each row looks it up here instead.
  std::unordered_map<int32_t, std::string> GetPrimaryClubNamesOfMembers();
  static std::string GetClubNameFromPersonSession(int32_t aPerson_ID, TDateTime aClubDate);
};

}  // namespace ks
