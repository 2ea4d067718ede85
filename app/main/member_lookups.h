// Small member rules of the main window: a member by filing name, likely
// duplicate members, households and login names, a household's primary
// phone and e-mail, a member's last attended date, age, the school grade a
// birth date implies, the sort value of a grade, the category of a phone
// type and the display form of a phone number.
//
// The primary phone, primary e-mail and last-attendance look-ups run for
// every row of the member lists, so their queries are prepared once.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ksdb {
class TKSDBQuery;
}

namespace ks {

class TMemberLookups : public virtual TMainWindowState {
 public:
  TMemberLookups();
  ~TMemberLookups() override;

  // -1 for a blank name and after reporting a database failure; 0 when no
  // member has the filing name.
  static int32_t GetPersonID(const std::string& aFilingName);
  // Another member of the same names in any letter case; 0 when none.
  static int32_t CheckForDuplicateMember(const std::string& aLastName, const std::string& aFirstName,
                                         int32_t aPerson_ID);
  // 0 for a blank address and when no household has it.
  static int32_t CheckForDuplicateHousehold(const std::string& aStreet_Address);
  static int32_t CheckForDuplicateUserName(const std::string& aUserName);

  std::string GetPrimaryPhone(int32_t aHousehold_ID);
  std::string GetPrimaryEmail(int32_t aHousehold_ID);
  std::string GetPrimaryPhoneByPersonID(int32_t aPerson_ID);
  std::string GetPrimaryEmailByPersonID(int32_t aPerson_ID);
  // Every household's primary phone and e-mail (first and second) at once,
  // as GetPrimaryPhone and GetPrimaryEmail give them one by one; a
  // household without either is not listed.
  std::unordered_map<int32_t, std::pair<std::string, std::string>> GetPrimaryPhonesAndEmails();
  // The latest attended date; 0 when the member never attended.
  TDateTime GetLastAttendanceDate(int32_t aPerson_ID);

  // Whole years from dob to today (the UI clock).
  static int32_t Age(TDateTime dob);
  // The grade of Gen_Grade_Assignment for the age on the reference day of
  // the current club year; empty after reporting a failure.
  static std::string GetGrade(TDateTime aBirth_Date);
  // N -4, P0 -3, P1 -2, P2 -1, TK and K 0, else the number; -99 for a blank
  // grade.  A grade that is not a number raises EConvertError.
  static int32_t GetNumericValueOfGrade(const std::string& aGrade);
  static std::string GetPhoneTypeCategory(const std::string& aType);
  // "(area) 555-0123" for seven digits (with UseDefaultAreacode), or an
  // eight-character "555-0123", "555-0123" without; "(217) 555-0123" for
  // ten digits; any other text as given.
  std::string FormatPhone(const std::string& aPhoneString);

 private:
  std::string PrimaryDisplayAs(TKeptQuery& aQuery, int32_t aHousehold_ID);

  TKeptQuery FPrimaryPhone;
  TKeptQuery FPrimaryEmail;
  // TDM1's last-attendance query once it was given its text.
  ksdb::TKSDBQuery* FLastAttend = nullptr;
};

// Whole years from aEarlier to aLater by the calendar: one less when
// aLater's month and day come before aEarlier's.  Negative when the dates
// come the other way round.
int32_t YearsBetween(TDateTime aLater, TDateTime aEarlier);

}  // namespace ks
