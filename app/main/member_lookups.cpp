#include "app/main/member_lookups.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_user.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/club_calendar_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Packs a date so that comparing the numbers compares the dates. With year 0 only month and day
// count: 31 March gives 331 and 1 April gives 401.
int32_t DateNumber(int y, int m, int d) { return y * 10000 + m * 100 + d; }

// Expects aLater not to be before aEarlier. From 15 September 2010 to 1 September 2020 the years
// differ by 10, but 901 is below 915, so the result is 9. Someone born on 29 February completes a
// year on 1 March in a common year, as 228 is below 229.
int32_t PositiveYearsBetween(TDateTime aLater, TDateTime aEarlier) {
  int yx = 0, mx = 0, dx = 0, yy = 0, my = 0, dy = 0;
  DecodeDate(aLater, yx, mx, dx);
  DecodeDate(aEarlier, yy, my, dy);
  int32_t years = yx - yy;
  if (years > 0 && DateNumber(0, mx, dx) < DateNumber(0, my, dy)) --years;
  return years;
}

// Reads the first row of the table; an empty table gives empty text instead of a failed field
// read.
std::string AdministrationText(const char* aColumn) {
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  return admin.IsEmpty() ? std::string() : admin.FieldByName(aColumn)->AsString();
}

}  // namespace

// The later date is always passed first, and the sign is put back afterwards: the same two dates
// the other way round give -9.
int32_t YearsBetween(TDateTime aLater, TDateTime aEarlier) {
  return aLater >= aEarlier ? PositiveYearsBetween(aLater, aEarlier) : -PositiveYearsBetween(aEarlier, aLater);
}

// Both statements must keep the parameter name vHousehold_ID, because PrimaryDisplayAs binds that
// name whichever query it is given.
TMemberLookups::TMemberLookups()
    : FPrimaryPhone(
          "select Display_As, OkToText from Communication "
          "where (Household_ID = :vHousehold_ID) "
          "and (Category = 'Phone') and (IsPrimary = True) "),
      FPrimaryEmail(
          "select Display_As from Communication "
          "where (Household_ID = :vHousehold_ID) "
          "and (Category = 'E-mail') and (IsPrimary = True) ") {}

TMemberLookups::~TMemberLookups() = default;

int32_t TMemberLookups::GetPersonID(const std::string& aFilingName) {
  if (Trim(aFilingName).empty()) return -1;
  try {
    TRavirQuery q(
        "select Person_ID from Person "
        "where Filing_Name = :vFilingName ");
    // Trimming serves only the blank test; the name is searched exactly as passed, including
    // spaces around it.
    q.Str("vFilingName", aFilingName);
    return q.IntScalar();
  } catch (const std::exception& e) {
    ShowErrorMessage("Database Error: Unable to locate a Member record with a FilingName of: " + aFilingName);
    WriteErrorLog("FormMain.GetPersonID unable to locate Person with Filing_Name of: " + aFilingName + " " +
                  e.what());
    return -1;
  }
}

// Both sides are compared in upper case, and the member's own ID is left out so that an existing
// record does not match itself. The statement sets no order, so with several namesakes it is not
// fixed whose ID comes back.
int32_t TMemberLookups::CheckForDuplicateMember(const std::string& aLastName, const std::string& aFirstName,
                                                int32_t aPerson_ID) {
  TRavirQuery q(
      "select Person_ID, Filing_Name, Birth_Date from Person "
      "where (Upper(Last_Name) = :vLast_Name) and (Upper(First_Name) = :vFirst_Name) "
      "and (Person_ID <> :vPerson_ID)");
  q.Str("vLast_Name", UpperCase(aLastName)).Str("vFirst_Name", UpperCase(aFirstName)).Int("vPerson_ID", aPerson_ID);
  return q.IntScalar();
}

int32_t TMemberLookups::CheckForDuplicateHousehold(const std::string& aStreet_Address) {
  if (Trim(aStreet_Address).empty()) return 0;
  TRavirQuery q(
      "select Household_ID from Household "
      "where (Address_Line1 = :vAddress_Line1) ");
  // Unlike the member names, the address is passed as typed, with no change of case on either
  // side.
  q.Str("vAddress_Line1", aStreet_Address);
  return q.IntScalar();
}

int32_t TMemberLookups::CheckForDuplicateUserName(const std::string& aUserName) {
  // The ks:: prefix is needed: without it the name would mean this method, which would call itself
  // without end.
  return ks::CheckForDuplicateUserName(aUserName);
}

std::string TMemberLookups::PrimaryDisplayAs(TKeptQuery& aQuery, int32_t aHousehold_ID) {
  TRavirQuery& q = aQuery.Use();
  q.Int("vHousehold_ID", aHousehold_ID);
  const std::string text = TextScalar(q);
  // The text is already copied, so the kept query can be closed and is ready for the next
  // household.
  q.Query().Close();
  return text;
}

std::string TMemberLookups::GetPrimaryPhone(int32_t aHousehold_ID) { return PrimaryDisplayAs(FPrimaryPhone, aHousehold_ID); }

std::string TMemberLookups::GetPrimaryEmail(int32_t aHousehold_ID) { return PrimaryDisplayAs(FPrimaryEmail, aHousehold_ID); }

std::unordered_map<int32_t, std::pair<std::string, std::string>> TMemberLookups::GetPrimaryPhonesAndEmails() {
  TRavirQuery q(
      "select Household_ID, Category, Display_As from Communication where (IsPrimary = True) and "
      "((Category = 'Phone') or (Category = 'E-mail'))");
  ksdb::TKSDBQuery& rows = q.Open();
  TField* household = rows.FieldByName("Household_ID");
  TField* category = rows.FieldByName("Category");
  TField* shown = rows.FieldByName("Display_As");
  std::unordered_map<int32_t, std::pair<std::string, std::string>> contacts;
  // The first row of a household and category, as the single look-ups read it.
  std::unordered_map<int32_t, std::pair<bool, bool>> seen;
  for (; !rows.Eof(); rows.Next()) {
    if (household->IsNull()) continue;
    const int32_t id = household->AsInteger();
    const bool phone = SameText(category->AsString(), "Phone");
    std::pair<bool, bool>& done = seen[id];
    if (phone ? done.first : done.second) continue;
    (phone ? done.first : done.second) = true;
    (phone ? contacts[id].first : contacts[id].second) = shown->IsNull() ? std::string() : shown->AsString();
  }
  return contacts;
}

std::string TMemberLookups::GetPrimaryPhoneByPersonID(int32_t aPerson_ID) {
  return GetPrimaryPhone(GetHouseholdIDOfPerson(aPerson_ID));
}

std::string TMemberLookups::GetPrimaryEmailByPersonID(int32_t aPerson_ID) {
  return GetPrimaryEmail(GetHouseholdIDOfPerson(aPerson_ID));
}

TDateTime TMemberLookups::GetLastAttendanceDate(int32_t aPerson_ID) {
  ksdb::TKSDBQuery* q = DM1()->qryGetLastAttend;
  // The query object belongs to DM1, so its text is set only when it is not the object remembered
  // from an earlier call. Later calls just close it and bind a new person.
  if (FLastAttend != q) {
    q->Close();
    q->SetSQL(
        "select Max (Session_Date) as Session_Date "
        "from Person_Session where Person_ID = :vPerson_ID and Attend = 1 ");
    FLastAttend = q;
  } else {
    q->Close();
  }
  if (!q->Prepared()) q->Prepare();
  q->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  q->Open();
  TField* date = q->Fields().Fields(0);
  // Max over no rows still returns one row, holding null, so the null test is what catches a
  // member who never attended.
  const TDateTime last = q->Eof() || date->IsNull() ? TDateTime(0) : date->AsDateTime();
  q->Close();
  return last;
}

// The cast drops the time of day, so the age is counted to the start of today.
int32_t TMemberLookups::Age(TDateTime dob) { return YearsBetween(static_cast<int64_t>(UiNow()), dob); }

// The age is taken on the reference day in the year in which the club year begins, not today.
// Example: with a start in 2023 and a reference day of 1 September, a child born on 10 October
// 2015 is 7, and the row for age 7 gives the grade. An age without a row gives empty text and no
// message.
std::string TMemberLookups::GetGrade(TDateTime aBirth_Date) {
  try {
    int year = 0, month = 0, day = 0;
    DecodeDate(TClubCalendarRoutines::GetFirstDateInClubYear(CurrentClubYear()), year, month, day);
    ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
    option.First();
    const TDateTime reference = EncodeDate(year, option.FieldByName("GradeReferenceMonth")->AsInteger(),
                                           option.FieldByName("GradeReferenceDay")->AsInteger());
    ksdb::TKSDBTable& grades = OpenShared(DM1()->tblGen_Grade_Assignment);
    if (!grades.Locate("Age", Variant(YearsBetween(reference, aBirth_Date)), {})) return std::string();
    return grades.FieldByName("Grade")->AsString();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMain.GetGrade: ") + e.what());
    ShowErrorMessage(std::string("The GetGrade function encountered a problem: ") + LineBreak + e.what());
    return std::string();
  }
}

// The values put the grades in school order, with blank ones before the rest. The letters are
// compared in upper case only, so a small "k" goes on to StrToInt.
int32_t TMemberLookups::GetNumericValueOfGrade(const std::string& aGrade) {
  const std::string grade = Trim(aGrade);
  if (grade.empty()) return -99;
  if (grade == "N") return -4;
  if (grade == "P0") return -3;
  if (grade == "P1") return -2;
  if (grade == "P2") return -1;
  if (grade == "TK" || grade == "K") return 0;
  return StrToInt(grade);
}

std::string TMemberLookups::GetPhoneTypeCategory(const std::string& aType) {
  ksdb::TKSDBTable& types = OpenShared(DM1()->tblGen_CommType);
  if (!types.Locate("Comm_Type", Variant(aType), {})) return std::string();
  return types.FieldByName("Category")->AsString();
}

// The form is chosen by length alone; the characters are not checked to be digits. "2175550123"
// has ten and becomes "(217) 555-0123".
std::string TMemberLookups::FormatPhone(const std::string& aPhoneString) {
  // The digits are counted and taken from the trimmed text, so a blank
  // before the number shifts nothing.
  const std::string t = Trim(aPhoneString);
  // Kept as a function so that the Administration table is read only for the lengths that may need
  // an area code.
  const auto area = [this]() {
    return UseDefaultAreacode ? "(" + AdministrationText("Area_Code") + ") " : std::string();
  };
  switch (t.size()) {
    case 7:
      return area() + t.substr(0, 3) + "-" + t.substr(3, 4);
    case 8:
      // The fourth character is taken to be a separator and replaced by a hyphen, so "555.0123"
      // becomes "555-0123".
      return area() + t.substr(0, 3) + "-" + t.substr(4, 4);
    case 10:
      return "(" + t.substr(0, 3) + ") " + t.substr(3, 3) + "-" + t.substr(6, 4);
    default:
      // The untrimmed text is returned, so unrecognised input keeps its outer spaces.
      return aPhoneString;
  }
}

}  // namespace ks
