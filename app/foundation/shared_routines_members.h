// The routines every window uses on members and households: the audit
// stamp, the lock rule, single values of a member, a household, a user or a
// payment, and the updates of members and households that must always be
// made alike (the household's filing name and status, a member's status
// with all that follows from it).  They keep no state: each works on the
// shared tables of TDM1 (which it opens when closed and leaves positioned
// on the row it found) or on a query of its own that it frees.
#pragma once

#include <cstdint>
#include <string>

namespace ks {

class TDataSet;

// Before a post: in insert or edit state, Created and Created_By are set
// while Created is empty, and Modified and Modified_By always, from the UI
// clock and CurrentUserID.  Any other state is left alone; never posts.
void StampCreatedAndModified(TDataSet* aDataSet);
// The same for the rows that keep their Created as it came: only Modified
// and Modified_By.
void StampModified(TDataSet* aDataSet);

// Whether the member may not be changed in the open copy: in the Primary a
// checked-out member, in a Secondary one that is not checked out.  0 is
// false without a lookup; an unknown member is false and logged.
bool PersonIsLocked(int32_t aPersonID);

// Single values by key; empty (0, -1) when the row is missing.
std::string GetPersonMailingName(int32_t aPersonID);
std::string GetPersonFilingName(int32_t aPersonID);
std::string GetPersonFirstName(int32_t aPersonID);
std::string GetPersonLastName(int32_t aPersonID);
std::string GetPersonPreferredName(int32_t aPersonID);
std::string GetPersonPreferredFullName(int32_t aPersonID);
std::string GetPersonStatus(int32_t aPersonID);
std::string GetPersonMemberType(int32_t aPersonID);
std::string GetPersonTranslation(int32_t aPersonID);
int32_t GetBookPercentComplete(int32_t aPersonID, int32_t aBookID);
// -1 also when more than one row answers.
int32_t GetHouseholdIDOfPerson(int32_t aPersonID);
std::string GetHouseholdFilingName(int32_t aHouseholdID);
std::string GetHouseholdMailingName(int32_t aHouseholdID);
std::string GetCityOfPostalCode(const std::string& aPostalCode);
std::string GetUserScreenName(int32_t aUserID);
int32_t GetActiveAdministratorCount();
int32_t GetPaymentSessionID(int32_t aPaymentID);
std::string GetSecondaryDbName(int32_t aCheckoutKey);

// Member updates.  SetPersonFlag warns (member missing) or logs (any
// failure) and returns false; the others let failures reach the caller
// unless they return a Boolean.
bool SetPersonFlag(int32_t aPersonID, const std::string& aFlag);
// Status (Grade cleared for "Graduated" and "Archived"), the member's
// session and book rows, the household's status, and for a leader made
// "Active" the main window's leader-service update.
void SetPersonStatus(int32_t aPersonID, const std::string& aStatus);
void SetPersonSessionAndBookStatus(int32_t aPersonID, const std::string& aStatus);
void SetPersonTrainingCompleted(int32_t aPersonID, bool aCompleted);
void SetPersonApproved(int32_t aPersonID, bool aApproved);
bool SetPersonHasUniformValue(int32_t aPersonID, const std::string& aValue);
bool SetPersonUniformValues(int32_t aPersonID, const std::string& aHasUniform, const std::string& aDescription);
void SetPersonLIT(int32_t aPersonID, const std::string& aLIT);

// The household's members' preferred names, oldest first (those without
// a birth date first), joined with ", ".
std::string GetHouseholdPreferredNames(int32_t aHouseholdID);
// "<Last> - <preferred names>", several last names ascending joined by
// "/"; empty for a household without members.
std::string BuildHouseholdFilingName(int32_t aHouseholdID);
// Stores BuildHouseholdFilingName (no stamps).  A name longer than the
// column is stored cut, with one error-log line naming the household.
void UpdateHouseholdFilingName(int32_t aHouseholdID);
// Whether aFilingName belongs to this household alone.
bool IsFilingNameOfHousehold(int32_t aHouseholdID, const std::string& aFilingName);
// The household's status from its members' statuses, stamped and posted.
void SetHouseholdStatus(int32_t aHouseholdID);

// "<last>, <first> <suffix>", each part and the whole trimmed.
std::string FormatFilingName(const std::string& aFirstName, const std::string& aLastName, const std::string& aSuffix);

}  // namespace ks
