// The member look-ups, age, grade, grade order and phone format.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/messages.h"
#include "app/main/formmain.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/calendar_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

using MemberLookupsTest = CalendarTest;

TEST_F(MemberLookupsTest, AgeAndGrade) {
  struct TYears {
    TDateTime Later, Earlier;
    int32_t Expected;
  };
  // Only completed years count: 14 March 2020 is one day short of the tenth anniversary and gives
  // 9, the next day gives 10. A birth on 29 February 2012 completes its first year on 1 March
  // 2013, not on 28 February. With the dates the wrong way round the part year is dropped toward
  // zero, so the result is -9, not -10.
  for (const TYears& c : {TYears{D(2020, 3, 14), D(2010, 3, 15), 9}, {D(2020, 3, 15), D(2010, 3, 15), 10},
                          {D(2013, 2, 28), D(2012, 2, 29), 0}, {D(2013, 3, 1), D(2012, 2, 29), 1},
                          {D(2010, 3, 15), D(2020, 3, 14), -9}})
    EXPECT_EQ(YearsBetween(c.Later, c.Earlier), c.Expected) << DateToStr(c.Later) << " " << DateToStr(c.Earlier);
  // Today is 16 December 2026.
  EXPECT_EQ(Main().Age(D(2016, 12, 16)), 10);
  EXPECT_EQ(Main().Age(D(2016, 12, 17)), 9);

  Exec("update Option set GradeReferenceMonth = 9, GradeReferenceDay = 1");
  // Leaves ages 5 and 6 as the only ones with a grade, so that any other age has nothing to find.
  Exec("delete from Gen_Grade_Assignment");
  Exec("insert into Gen_Grade_Assignment (Age, Grade) values (5, 'K')");
  Exec("insert into Gen_Grade_Assignment (Age, Grade) values (6, '1')");
  // Exec changes the rows by SQL, apart from these shared table objects; closing them keeps
  // GetGrade from working on rows read before the change.
  Dm1().tblOption->Close();
  Dm1().tblGen_Grade_Assignment->Close();
  // The expected grades put the reference date at 1 September 2019, not in the year of today's
  // date: a child born on 1 September 2013 is 6 that day, one born a day later is still 5.
  EXPECT_EQ(Main().GetGrade(D(2013, 9, 1)), "1");
  EXPECT_EQ(Main().GetGrade(D(2013, 9, 2)), "K");
  EXPECT_EQ(Main().GetGrade(D(2000, 1, 1)), "") << "no grade for the age";

  // The month is still 9 and September has no 31st, so no reference date can be built. GetGrade
  // then shows an error box, writes to the error log and returns an empty grade instead of
  // throwing.
  Exec("update Option set GradeReferenceDay = 31");
  Dm1().tblOption->Close();
  ui().Expect(Box::Error(std::string("The GetGrade function encountered a problem: ") + LineBreak).Prefix());
  EXPECT_EQ(Main().GetGrade(D(2013, 9, 1)), "");
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.GetGrade: ", 0), 0u) << ErrorLogDescriptions().back();

  struct TGrade {
    const char* Grade;
    int32_t Expected;
  };
  // The numbers give a sort order: the N and P grades run from -4 to -1, below K and TK at 0, and
  // a blank grade comes before them all at -99. Surrounding spaces are ignored.
  for (const TGrade& g : {TGrade{" K ", 0}, {"TK", 0}, {"3", 3}, {"12", 12}, {"", -99}, {"  ", -99}, {"N", -4},
                          {"P0", -3}, {"P1", -2}, {"P2", -1}})
    EXPECT_EQ(Main().GetNumericValueOfGrade(g.Grade), g.Expected) << "'" << g.Grade << "'";
  // Other text has no fallback number; the conversion error reaches the caller.
  EXPECT_THROW(Main().GetNumericValueOfGrade("x"), EConvertError);
}

TEST_F(MemberLookupsTest, FormatPhone) {
  Exec("update Administration set Area_Code = '217'");
  Dm1().tblAdministration->Close();
  struct TCase {
    const char* Text;
    bool AreaCode;
    const char* Expected;
  };
  // Seven digits take the default area code only when the flag is on, ten digits bring their own
  // whatever the flag says, and a number of another length, such as 55501, comes back as typed.
  for (const TCase& c : {TCase{"5550123", true, "(217) 555-0123"}, {"5550123", false, "555-0123"},
                         {"555-0123", true, "(217) 555-0123"}, {"555-0123", false, "555-0123"},
                         {"2175550123", true, "(217) 555-0123"}, {"2175550123", false, "(217) 555-0123"},
                         {"55501", true, "55501"}, {"55501", false, "55501"},
                         {" 5550123", false, "555-0123"}, {" 5550123", true, "(217) 555-0123"}}) {
    // The flag is state of the main window, not an argument, so it has to be set before each call.
    Main().UseDefaultAreacode = c.AreaCode;
    EXPECT_EQ(Main().FormatPhone(c.Text), c.Expected) << "'" << c.Text << "' " << c.AreaCode;
  }
}

TEST_F(MemberLookupsTest, MembersHouseholdsAndContacts) {
  TMainWindowRoutines& m = Main();
  Exec("insert into Household (Address_Line1) values ('1 Quarry Row')");
  const std::string hh = Value("select max(Household_ID) from Household");
  // Two members with the same name, so that the duplicate check has another one to find when given
  // either ID.
  for (int i = 0; i < 2; ++i)
    Exec("insert into Person (Household_ID, First_Name, Last_Name, Member_Type, Filing_Name) values (" + hh +
         ", 'Ann', 'Smith', 'Clubber', 'Smith, Ann')");
  Exec("insert into Person (Household_ID, First_Name, Last_Name, Member_Type, Filing_Name) values (" + hh +
       ", 'Cy', 'Smith', 'Clubber', 'Smith, Cy')");
  const int32_t ann1 = std::stoi(Value("select min(Person_ID) from Person where Filing_Name = 'Smith, Ann'"));
  const int32_t ann2 = std::stoi(Value("select max(Person_ID) from Person where Filing_Name = 'Smith, Ann'"));
  const int32_t cy = std::stoi(Value("select max(Person_ID) from Person where Filing_Name = 'Smith, Cy'"));
  const auto contact = [&](const char* Category, const char* Text, bool Primary) {
    Exec("insert into Communication (Household_ID, Category, Display_As, IsPrimary) values (" + hh + ", '" +
         Category + "', '" + Text + "', " + (Primary ? "True" : "False") + ")");
  };
  // The phone that is not primary goes in first, so taking the first phone row would give the
  // wrong number.
  contact("Phone", "(217) 555-0199", false);
  contact("Phone", "(217) 555-0100", true);
  contact("E-mail", "smith@example.org", true);
  Attendance(cy, "2019-2020", "Sparks", "2019-09-10", 1);
  Attendance(cy, "2019-2020", "Sparks", "2019-09-17", 1);
  // The latest date carries 0 where the others carry 1, so the last attended date stays 17
  // September.
  Attendance(cy, "2019-2020", "Sparks", "2019-11-12", 0);
  Exec("insert into Gen_Comm_Type (Comm_Type, Category) values ('Test Pager', 'Phone')");

  // The lambdas capture by reference and run only in RunCases, after all rows exist. A blank
  // filing name gives -1 but an unknown one 0. The duplicate member check ignores case and leaves
  // out the ID passed to it: ann1 finds ann2, while cy finds nobody.
  const std::vector<TLookupCase> cases = {
      {"person by filing name", [&] { return N(m.GetPersonID("Smith, Cy")); }, N(cy)},
      {"blank filing name", [&] { return N(m.GetPersonID("  ")); }, "-1"},
      {"unknown filing name", [&] { return N(m.GetPersonID("Nobody, Ann")); }, "0"},
      {"the other Ann Smith", [&] { return N(m.CheckForDuplicateMember("smith", "ann", ann1)); }, N(ann2)},
      {"no other Cy Smith", [&] { return N(m.CheckForDuplicateMember("SMITH", "cy", cy)); }, "0"},
      {"household by address", [&] { return N(m.CheckForDuplicateHousehold("1 Quarry Row")); }, hh},
      {"blank address", [&] { return N(m.CheckForDuplicateHousehold(" ")); }, "0"},
      {"unknown address", [&] { return N(m.CheckForDuplicateHousehold("2 Quarry Row")); }, "0"},
      {"login name in another case", [&] { return N(m.CheckForDuplicateUserName("DEMO")); }, "100"},
      {"primary phone", [&] { return m.GetPrimaryPhone(std::stoi(hh)); }, "(217) 555-0100"},
      {"primary e-mail", [&] { return m.GetPrimaryEmail(std::stoi(hh)); }, "smith@example.org"},
      {"primary phone of a member", [&] { return m.GetPrimaryPhoneByPersonID(cy); }, "(217) 555-0100"},
      {"primary e-mail of a member", [&] { return m.GetPrimaryEmailByPersonID(ann1); }, "smith@example.org"},
      {"no phone", [&] { return m.GetPrimaryPhone(-7); }, ""},
      {"last attended date", [&] { return DateToStr(m.GetLastAttendanceDate(cy)); }, DateToStr(D(2019, 9, 17))},
      {"never attended", [&] { return std::to_string(m.GetLastAttendanceDate(ann1)); }, std::to_string(0.0)},
      {"phone type", [&] { return m.GetPhoneTypeCategory("Test Pager"); }, "Phone"},
      {"unknown phone type", [&] { return m.GetPhoneTypeCategory("Carrier Pigeon"); }, ""},
  };
  RunCases(cases);
}

}  // namespace
}  // namespace kstest::foundation
