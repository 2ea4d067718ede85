// The new club year set-up run: the window-free procedure behind the
// new-year wizard's "Begin Processing".  It clears last year's
// registrations, archives absent members, promotes grades and clubs,
// applies the chosen resets, waives unpaid fees and makes the new year's
// clubs, calendars, roles, team names and session rows, writing its log
// line by line.
//
// The run starts no transaction: its caller holds one TDatabaseTransaction
// around it, so that a failure of any step rolls every step back.  A
// database failure reaches the caller as an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/datetime.h"

namespace ks {

class TKeptQuery;
class TMainWindowRoutines;
class TProgressBar;
class TRavirQuery;

// The wizard's choices.  Answers are true for "Yes".
struct TNewYearSetupInputs {
  std::string Year;
  // Step 2
  bool PromoteGrades = true;
  TDateTime Age3Deadline = 0;
  TDateTime Age5Deadline = 0;
  bool GraduateAtGrade = false;
  std::string GraduationGrade = "12";
  bool PromoteClubs = true;
  bool ArchiveClubbers = false;
  TDateTime ArchiveClubbersBefore = 0;
  bool ArchiveLeaders = false;
  TDateTime ArchiveLeadersBefore = 0;
  // Step 4
  bool ResetActiveToInactive = false;
  bool ResetVisitorsToInactive = false;
  bool ResetPointsToZero = false;
  bool ClearUniforms = false;
  bool WaiveUnpaidFees = false;
  bool ClearTeamColors = false;
  bool ClearTeamNames = false;
  bool ClearLeaderAssignments = false;
  bool ClearCodes = false;
  bool ClearLITClubs = false;
  bool ClearLeadershipRoles = false;
  bool ClearMedicalRelease = false;
  bool ClearActivityPermission = false;
  bool ClearPhotoPermission = false;
  bool ClearTravelPermission = false;
  bool ClearOtherPermission = false;
  std::string DefaultOfferingFund;
  int32_t DefaultOfferingFundID = 0;
  int32_t NewYearMeetingInterval = 7;
  bool FirstTimeNewYearSetup = false;
};

// The memory table of the new year's clubs (database "Memory", the columns
// of Gen_Club_Name), filled by the wizard before the run.
inline constexpr const char* NewYearClubTableName = "MemTableGenClubForNYS";

class TNewYearSetupRun {
 public:
  enum class TResult { Completed, Refused };
  using TLogSink = std::function<void(const std::string&)>;

  TNewYearSetupRun(TMainWindowRoutines& aMain, TNewYearSetupInputs aInputs, TLogSink aLog,
                   TProgressBar* aProgress = nullptr);
  ~TNewYearSetupRun();
  TNewYearSetupRun(const TNewYearSetupRun&) = delete;
  TNewYearSetupRun& operator=(const TNewYearSetupRun&) = delete;

  // The whole run; raises on a database failure.
  TResult NewYearSetup();

  // The steps, public for the wizard and the tests.
  void CreateMasterClubRecords();
  // False when a club already had dates (the step stopped there).
  bool CreateClubCalendars();
  void UpdateSessionCountsAndDues();
  void CreateLeaderRoles();
  void CreateTeamNames();
  void CreateSessionRecordsForMembers();
  void CreatePersonSessionRecordsFor(int32_t aPersonID, const std::string& aClubYear, const std::string& aTeamColor,
                                     const std::string& aTeamName, const std::string& aClubName);
  void CarryOverUnusedPoints();
  void UpdatePersonStatus(int32_t aPersonID, const std::string& aStatus);

  bool FResetPointsToZero = false;
  bool FNeedToCreateRolesForLeaders = false;
  // Called before each member's session rows; lets a test inject a failure.
  std::function<void(int32_t)> BeforePersonSessionRows;

 private:
  // What the run knows of a member of the clubber list; kept up to date as
  // the passes change his grade and status.
  struct TMember {
    int32_t HouseholdID = 0;
    std::string FilingName, MailingName, MemberType, Status, Grade, Gender, LIT;
    TDateTime BirthDate = 0;
    bool HasBirthDate = false;
  };
  // One row of the clubber list: a member and one of his roles.
  struct TClubber {
    int32_t PersonID = 0;
    std::string TeamName, TeamColor;
  };
  struct TClubDate {
    int32_t Session = 0;
    int32_t Week = 0;
    TDateTime Date = 0;
  };
  // A member's session rows by day: the club and year of each.
  using TDaysTaken = std::map<int64_t, std::pair<std::string, std::string>>;

  void Log(const std::string& aLine);
  void Progress(int aPosition, int aMax);
  // A statement of the run, prepared on its first use and kept for the
  // next rows.
  TRavirQuery& Kept(const std::string& aSql);
  void SetPersonStatus(int32_t aPersonID, const std::string& aStatus);
  void ArchiveAbsent(const std::string& aMemberType, TDateTime aBefore);
  void LoadClubberList();
  void PromoteGrades();
  void PromoteClubs();
  void ResetMembers();
  void LogResetChoices();
  void WaiveFees();
  void BulkResets(bool aResetsHadRows);
  void ClosingNotes();
  std::string NewGrade(const std::string& aGrade, TDateTime aBirth, TDateTime aAge3, TDateTime aAge5, bool aUsesTK) const;
  static std::set<std::string> ClubNamesOfYear(const std::string& aClubYear);
  // The club dates of a club in a year, read once.
  const std::vector<TClubDate>& ClubDates(const std::string& aClubYear, const std::string& aClubName);
  void AddPersonSessionRows(int32_t aPersonID, const std::string& aMemberType, const std::string& aStatus,
                            const std::string& aMailingName, const std::string& aClubYear,
                            const std::string& aTeamColor, const std::string& aTeamName,
                            const std::string& aClubName, TDaysTaken& aTaken);

  TMainWindowRoutines& FMain;
  TNewYearSetupInputs FIn;
  TLogSink FLog;
  TProgressBar* FProgress;
  std::string FPrior;
  std::vector<TClubber> FClubbers;
  std::unordered_map<int32_t, TMember> FMembers;
  std::map<std::string, std::unique_ptr<TKeptQuery>> FKept;
  std::map<std::pair<std::string, std::string>, std::vector<TClubDate>> FClubDates;
};

}  // namespace ks
