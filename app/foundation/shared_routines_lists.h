// The routines windows share for their selection controls: filling combo
// boxes, check combo boxes and check lists with club years, club dates,
// clubs, teams and payors; the SQL "in (...)" conditions made of checked
// items; and the small helpers of the address copies.
//
// The "in" texts go into engine table filters, which take no parameters,
// and into report SQL.  Every literal in them is made by QuotedSqlText;
// nothing else in the program builds a literal from a value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

class TComboBox;
class TCheckComboBox;
class TCheckListBox;
class TDataSet;

// The text as an SQL string literal: in single quotes, quote characters
// doubled, control characters as character codes.  The dataset
// components' own quoting.
std::string QuotedSqlText(const std::string& aText);

void UncheckAllCheckComboItems(TCheckComboBox* aCheckCombo);
// The checked items' texts, each quoted, joined with ", "; empty when none
// is checked.
std::string GetCheckedListBoxQuotedList(TCheckListBox* aCheckListBox);
std::string GetCheckComboQuotedList(TCheckComboBox* aCheckCombo);
// "<aFieldName> in (<quoted list>) ", after " and " when aWithAnd; empty
// when nothing is checked.
std::string BuildCheckComboInClause(TCheckComboBox* aCheckCombo, const std::string& aFieldName, bool aWithAnd);
std::string BuildCheckComboAndInClause(TCheckComboBox* aCheckCombo, const std::string& aFieldName);

// A list's filter by club year and member: no year condition for "(All)"
// or no year (rows without a club year show too); a member's own list adds
// his Person_ID.
std::string ClubYearAndMemberFilter(const std::string& aClubYear, int aPersonID);
// Filters the dataset by the text; an empty text shows every row.
void SetDataSetFilter(TDataSet* aDataSet, const std::string& aFilter);

// Fillers.  Dates are short date texts of the platform's format settings.
// A bar combo is a combo box on a tool bar.
void FillComboWithClubYears(TComboBox* aCombo);
void FillComboWithClubDates(TComboBox* aCombo, const std::string& aClubYear);
void FillBarComboWithClubYears(TComboBox* aBarCombo);
// Fills a bar combo with the club years and selects the current one (the
// first when the current one is not there).
void FillBarComboWithClubYearsAtCurrent(TComboBox* aBarCombo);
void FillBarComboWithClubDates(TComboBox* aBarCombo, const std::string& aClubYear);
void FillBarCombosWithClubYearsAndDates(TComboBox* aYearCombo, TComboBox* aDateCombo, const std::string& aClubYear);
void FillCheckComboWithActiveClubNames(TCheckComboBox* aCheckCombo, const std::string& aClubYear);
void FillCheckComboWithClubNamesOnDate(TCheckComboBox* aCheckCombo, TDateTime aDate);
void FillCheckListBoxWithActiveClubNames(TCheckListBox* aCheckListBox, const std::string& aClubYear);
void FillCheckComboWithTeamNames(TCheckComboBox* aCheckCombo, TCheckListBox* aClubCheckListBox,
                                 const std::string& aClubYear);
void FillComboWithHouseholdPayors(TComboBox* aCombo, int32_t aHouseholdID);

// ", " when the current user's Email_Separator is "Comma", else "; ".
std::string GetEmailSeparator();
// The carrier's e-mail-to-text domain; empty when unknown.
std::string GetCarrierDomain(const std::string& aCarrier);
// "(", ")", "-", ".", blanks, "," and "x" removed; the first 10 characters.
std::string NormalizePhoneNumber(const std::string& aPhone);

}  // namespace ks
