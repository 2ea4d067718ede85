// A member's roles of a club year, the leader in training (a clubber who
// also serves in another club: a "Leader-in-Training" role, session rows
// made as for a leader and a service row, created and removed together),
// the conversion of a leader record into the LIT record of the same
// person's clubber record, the yearly Leader_Service row with its service
// year and pin, and a clubber's assigned leader.
//
// Only ConvertLeaderToLITClubber catches errors; the others let engine
// errors reach the caller.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/main_window_state.h"

namespace ks {

class TDataSet;

inline constexpr const char* LITRoleName = "Leader-in-Training";

class TRolesRoutines : public virtual TMainWindowState {
 public:
  // Set when a service row was added; the member window's save and the
  // roles dialog reload the Service History list and clear it.
  bool NeedToRefreshLeaderServiceData = false;

  // The new Role_ID, or -1 when a role of the same five values exists.
  static int32_t CreateRole(int32_t aPerson_ID, const std::string& aClub_Year, const std::string& aClub_Name,
                            const std::string& aRole, bool IsPrimary);

  // For the member of the role dataset: the LIT role, the session rows and
  // the service row of the club in CurrentClubYear, each made only when
  // missing.  The dataset is left on the LIT role.  Refused with a warning,
  // nothing made or moved, when the member has rows of another club on the
  // club's dates (one row per member and date).
  void CreateLITRoleSessionServiceRecords(TDataSet* aDataset, const std::string& aClubName);
  // The member's session rows of every club of the year but the primary
  // one, their LIT service rows and the LIT role, each journaled.
  void DeleteLITRoleSessionServiceRecords(int32_t aPerson_ID);
  void DeleteLITRole(int32_t aPerson_ID, const std::string& aClub_Year);
  void DeleteLITLeaderService(int32_t aPerson_ID, const std::string& aClub_Year, const std::string& aClub_Name);
  // The LIT role, the session rows from the new club's first club date on
  // and the service row (From_Date that date) move to the new club.
  void UpdateLITRoleSessionServiceRecords(int32_t aPerson_ID, const std::string& anOldClubName,
                                          const std::string& aNewClubName);

  // Moves every row of the leader record onto the clubber record in one
  // whole-database transaction and marks the clubber LIT.  Session dates
  // that clash with the clubber's own stay with the leader record and are
  // named after the commit.  The moved fees and payments join the
  // clubber's household, with the ledger payments that pay only the
  // leader's fees, and so do all the money and phones of a leader record
  // alone in its household; a primary role of a year where the clubber has
  // one becomes a second role.  False (after the rollback, its
  // box and log line) on any other error, and for an ID of 0 or less.
  bool ConvertLeaderToLITClubber(int32_t aLeader_ID, int32_t aClubber_ID);

  // The member's service row of CurrentClubYear counted (a service year and
  // pin from LeaderServicePinAttendanceReq attended dates) with the years
  // of service that follow; made first from the year's primary role (a
  // leader) or LIT role (anyone else) when missing.
  void UpdateLeaderServiceRecord(int32_t aPerson_ID);
  // A service row from the current row of a role dataset, uncounted.
  void CreateALeaderServiceRecord(TDataSet* aDataset);

  static void UpdateLeaderNameInClubbers(int32_t aPerson_ID, const std::string& aFiling_Name);
  static void AssignLeaderToClubber(int32_t aClubber_ID, int32_t aLeader_ID, const std::string& aLeader_Name);
  static int32_t GetNumberOfClubbersInHousehold(int32_t aHousehold_ID);

 private:
  void CreateServiceRow(int32_t aPerson_ID, const std::string& aClub_Year, const std::string& aClub_Name,
                        const std::string& aRole_Name);
  // The session rows of the leader record whose dates the clubber record
  // lacks move; the clashing dates are returned.
  static std::string MoveSessionRowsToClubber(int32_t aLeader_ID, int32_t aClubber_ID);
};

}  // namespace ks
