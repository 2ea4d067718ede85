// The routines on clubs and club years (which clubs are active, which club
// year a date falls in, which club meets on the current club date), on a
// member's club, team, role and session rows when the member changes club,
// team or team colour during a year, and on a leader's years of service.
// No state: TDM1's shared tables (left positioned on the row found) or
// queries of their own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;

bool ClubYearHasClubDates(const std::string& aClubYear);
std::string GetBaseClubOfClubName(const std::string& aClubYear, const std::string& aClubName);
// The year's active base clubs (or club names) in club order, joined with ", ".
std::string GetActiveBaseClubList(const std::string& aClubYear);
std::string GetActiveClubNameList(const std::string& aClubYear);
// The active clubs of CurrentClubYear with a club session on aDate, by
// name, each an SQL text literal, joined with ", " for an "in (...)" list.
std::string GetQuotedClubNamesMeetingOnDate(TDateTime aDate);
// The club of the current club year's base club ("VBS", "Camp" or
// "Ravir") that meets on the weekday of CurrentClubDate.
std::string GetClubNameForCurrentMeetingDay();
int32_t GetClubYearLogicalOrder(const std::string& aClubYear);
int32_t GetMaxClubYearLogicalOrder();
std::string GetClubYearOfSessionDate(TDateTime aDate);
// The club year of the latest club session on or before aDate, else the
// school year of the date ("2019-2020" from July 2019 to June 2020); empty
// for a date on or before 1 January 1900 and, after a message, when the
// date cannot be used.
std::string GetClubYearEncompassingADate(TDateTime aDate);
// The club year before aClubYear among the years of that meeting interval
// (aClubYear itself for the first); empty when it is not one of them.
// The shared Gen_Club_Year table's index, filter and state are as before
// afterwards, a failure included.
std::string GetPreviousClubYearForInterval(const std::string& aClubYear, int32_t aMeetingInterval);
int32_t GetClubSessionWeekNumber(const std::string& aClubName, TDateTime aDate);

std::string GetPrimaryRoleTeamName(int32_t aPersonID, const std::string& aClubName);
std::string GetRoleTeamName(int32_t aPersonID, const std::string& aClubName, const std::string& aClubYear);
std::string GetLITClubName(int32_t aPersonID, const std::string& aClubYear);
int32_t GetLITRoleCount(int32_t aPersonID);
int32_t GetPersonSessionCount(int32_t aPersonID, const std::string& aClubName);
int32_t GetAttendedSessionCount(int32_t aPersonID, const std::string& aClubName);
// How many of the 13 attendance categories of the current Person_Session
// row are above zero.
int32_t CountNonZeroSessionCategories(TDataSet* aSessionRow);

// Team and club changes; each stamps Modified and Modified_By on the rows
// it changes.
bool SetPersonTeamColor(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamColor);
bool SetPersonSessionTeamName(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamName);
bool SetPersonSessionTeamColorForFuture(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamColor,
                                        TDateTime aFromDate);
bool SetPersonSessionTeamNameForFuture(int32_t aPersonID, const std::string& aClubName, const std::string& aTeamName,
                                       TDateTime aFromDate);
void MovePersonSessionsToClub(int32_t aPersonID, const std::string& aOldClubName, const std::string& aNewClubName,
                              TDateTime aFromDate);
void MoveLeaderServiceToClub(int32_t aPersonID, const std::string& aRoleName, const std::string& aOldClubName,
                             const std::string& aNewClubName, TDateTime aFromDate);
void MoveRoleToClub(int32_t aPersonID, const std::string& aRoleName, const std::string& aOldClubName,
                    const std::string& aNewClubName);

int32_t GetTotalYearsOfService(int32_t aPersonID);
int32_t GetServicePinYears(int32_t aPersonID);
// Yrs_of_Service posted without stamps.
void UpdatePersonYearsOfService(int32_t aPersonID);
// Service_Pin_Yrs, stamped and posted.
void UpdatePersonServicePinYears(int32_t aPersonID);

}  // namespace ks
