// A member's attendance and dues ratios, the counts of a club date, the
// symbol strings that reports draw with a symbol font, and small look-ups
// of roles, clubs, teams, members, fees, awards and orders; and the recount
// of the home page's statistics of the club dates flagged as changed.
//
// The ratio, count and visitor queries are prepared on first use and kept.
// The look-ups give the empty value of their type when nothing is found;
// only GetPersonIDByFirstNameAndHHID reports a failure itself.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ks {

// The name of the attendance award dialog's class.
inline constexpr const char* AttendanceAwardsDialogClass = "TFormAttendanceAwardsDlg";
inline constexpr const char* AttendanceAwardsNotAvailableMessage =
    "The attendance awards procedure is not available in this version.";

class TAttendanceCounts : public virtual TMainWindowState {
 public:
  TAttendanceCounts();
  ~TAttendanceCounts() override;

  // ---- ratios and counts
  // "<attended>/<club dates of the club in the year>"; empty when the club
  // or the year is empty.
  std::string GetAttendanceRatioByClub(int32_t aPerson_ID, const std::string& aClub_Year,
                                       const std::string& aClub_Name);
  // "<dues paid>/<sessions>" over the member's rows from the registration
  // date on.  aWeek_Number is not used.
  std::string GetDuesRatio(int32_t aPerson_ID, int32_t aWeek_Number, TDateTime aRegistration_Date,
                           const std::string& aClub_Year, const std::string& aClub_Name);
  int32_t GetAttendanceCountFromPersonSession(const std::string& aClub_Name, const std::string& aMember_Type,
                                              TDateTime aSession_Date);
  int32_t GetAttendanceCountByPersonAndClubFromTo(int32_t aPerson_ID, const std::string& aClub_Name,
                                                  TDateTime aFrom_Date, TDateTime aTo_Date);
  int32_t GetAttendanceCountFromTo(int32_t aPerson_ID, TDateTime aFromDate, TDateTime aToDate);
  int32_t GetVisitorCountForClubNameAndDate(const std::string& aClub_Name, TDateTime aSession_Date);
  // 0 when the sum is empty or not positive.
  int32_t GetTotalSectionCountForDateAndClub(TDateTime aSession_Date, const std::string& aClub_Name);

  // ---- symbol strings: one character per row of the member in the year
  // and club, in date order, by graphic style ("Checkboxes", "Circles",
  // "Blocks"; any other gives an empty string).
  std::string GetStringGraphOfAttendance(int32_t aPersonID, const std::string& aClub_Year,
                                         const std::string& aClub_Name, const std::string& aGraphicStyle);
  std::string GetStringGraphOfSSAttendance(int32_t aPersonID, const std::string& aClub_Year,
                                           const std::string& aClub_Name, const std::string& aGraphicStyle);
  std::string GetStringGraphOfDues(int32_t aPersonID, const std::string& aClub_Year, const std::string& aClub_Name,
                                   const std::string& aGraphicStyle);

  // ---- roles, clubs and teams
  // In CurrentClubYear; "None" when the member has no role in the club.
  static std::string GetPersonTeamColor(int32_t aPerson_ID, const std::string& aClub_Name);
  static std::string GetPrimaryLeaderRoleInYear(int32_t aPerson_ID, const std::string& aClub_Year);
  static int32_t GetPrimaryRoleIDInYear(int32_t aPerson_ID, const std::string& aClub_Year);
  static int32_t GetCountOfPrimaryRolesForPerson(int32_t aPerson_ID);
  // An empty year is CurrentClubYear.
  static std::string GetClubLocation(const std::string& aClub_Year, const std::string& aClub_Name);
  static std::string GetTeamLocation(const std::string& aClub_Year, const std::string& aClub_Name,
                                     const std::string& aTeam_Name);
  static std::string GetClubAssignment(const std::string& aGrade, const std::string& aGender,
                                       const std::string& aClub_Year);
  static std::string GetClubAssignmentByMeetingDay(const std::string& aGrade, const std::string& aGender,
                                                   const std::string& aClub_Year, const std::string& aMeeting_Day);

  // ---- members, fees, awards, orders
  static std::string GetMemberGrade(int32_t aPerson_ID);
  static std::string GetMemberType(int32_t aPerson_ID);
  static int32_t GetCountOfMemberTypeInHousehold(const std::string& aMember_Type, int32_t aHousehold_ID);
  // 0 when none; -1 after reporting a database failure.
  static int32_t GetPersonIDByFirstNameAndHHID(const std::string& aFirstName, int32_t aHouseholdID);
  static int32_t GetDistinctYearsOfServiceCount(int32_t aPerson_ID);
  // The Amount of the member's dues fee of the year, on the shared Fee table.
  static double GetDuesFeeAmountForPerson(int32_t aPerson_ID, const std::string& aClub_Year);
  static std::string GetClubAttendanceAwardItemNumber(const std::string& aBase_Club);
  static std::string GetSSAttendanceAwardItemNumber(const std::string& aBase_Club);
  static std::string GetAACDonationAward(int32_t aPerson_ID, int32_t aDonation_ID);
  // The quantity on "Submitted" orders, ordered under the item's number or
  // its multipack's.
  static int32_t GetQtyOnOrder(const std::string& anItem_Number);
  static std::string GetCustomDisplayName(const std::string& aFieldName);
  // Makes the photo the member's one primary photo.
  static void SetPrimaryPhotoForMember(int32_t aPerson_ID, int32_t aPhoto_ID);

  // ---- actions
  // Shows the attendance award dialog modally, or says that it is not
  // available while no unit registered it.
  void ActionRunAttendanceAwardsExecute();
  // Recounts Clubbers, Leaders, Visitors, Sections and Clubber_Ratio of
  // every club date flagged NeedsToBeUpdated, stamps and unflags it, and
  // clears NeedToRefreshHomePageAttendance.  Drives the main window's
  // progress bar when a shell is registered.  A failure reaches the caller
  // after the bar, the caption and the controls are restored.
  void UpdateClubSessionAttendance();

 private:
  std::string GraphOf(const char* aColumns, int32_t aPersonID, const std::string& aClub_Year,
                      const std::string& aClub_Name, const std::string& aGraphicStyle, bool aDues);

  TKeptQuery FAttendedCount;
  TKeptQuery FDuesPaidCount;
  TKeptQuery FDuesSessionCount;
  TKeptQuery FDateAttendance;
  TKeptQuery FClubAttendanceFromTo;
  TKeptQuery FAttendanceFromTo;
  TKeptQuery FVisitorCount;
  TKeptQuery FSectionTotal;
};

// "<clubbers per leader>/1", rounded to one decimal with halves to even
// and without a trailing ".0"; empty without clubbers or leaders.
std::string ClubberRatioText(int32_t aClubbers, int32_t aLeaders);

}  // namespace ks
