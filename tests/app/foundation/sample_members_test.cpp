// The sample members and households of the starting DATA folder follow the
// program's rules: filing names, statuses, roles, clubs by grade and
// gender, birth dates fitting the grade, contacts and stamps.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/shared_routines_members.h"
#include "tests/app/foundation/shared_routines_fixture.h"

namespace ks {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Checks the sample data against the program's own rules instead of against a list of expected
// rows. The household routines are run again and must change nothing, and the club and grade
// tables of the database tell what a clubber's row should hold. Fixed totals are compared exactly,
// while numbers that may vary are held within limits. Apart from the household routines, the tests
// only read.
class SampleMembersTest : public kstest::foundation::SharedRoutinesTest {};

TEST_F(SampleMembersTest, HouseholdsFollowTheRulesOfTheirRoutines) {
  EXPECT_EQ(Value("select count(*) from Person"), "300");
  const int households = std::stoi(Value("select count(*) from Household"));
  // For 300 people these limits mean roughly 1.8 to 2.3 people to a household.
  EXPECT_GE(households, 130);
  EXPECT_LE(households, 170);
  EXPECT_EQ(Value("select count(*) from Household where Household_ID not in (select Household_ID from Person)"), "0");

  const std::string all = "select Household_ID, Filing_Name, Status from Household order by Household_ID";
  // A snapshot taken before the routines run. The query's order by makes it comparable, row by
  // row, with the second reading.
  const TRows before = Rows(all);
  for (const auto& row : before) {
    UpdateHouseholdFilingName(std::stoi(row[0]));
    SetHouseholdStatus(std::stoi(row[0]));
  }
  EXPECT_EQ(Rows(all), before);
  EXPECT_TRUE(NewLogLines().empty());

  // Members' own filing and mailing names, and the church's translation.
  for (const auto& p : Rows("select First_Name, Last_Name, Filing_Name, Mailing_Name, Translation from Person")) {
    EXPECT_EQ(p[2], FormatFilingName(p[0], p[1], ""));
    EXPECT_EQ(p[3], p[0] + " " + p[1]);
    EXPECT_EQ(p[4], "KJV");
  }
}

TEST_F(SampleMembersTest, RolesClubsGradesAndBirthDates) {
  // Each member's primary role, and the two leaders in training's LIT roles.
  EXPECT_EQ(Value("select count(*) from Role"), "302");
  // The 300 primary roles of the year and these two non-primary ones add up to the 302 above,
  // which leaves no room for any other role.
  EXPECT_EQ(Value("select count(*) from Role where Role_Name = 'Leader-in-Training' and IsPrimary = False"), "2");
  EXPECT_EQ(Value("select count(*) from Role where Club_Year = '2026-2027' and IsPrimary = True"), "300");
  // 300 different people among 300 primary roles means one each; the count alone would also pass
  // if one member had two and another had none.
  EXPECT_EQ(Rows("select distinct Person_ID from Role where Club_Year = '2026-2027' and IsPrimary = True").size(),
            300u);

  std::map<std::pair<std::string, std::string>, std::string> clubOf;
  for (const auto& a : Rows("select Grade, Gender, Club_Name from Gen_Club_Assignment where Club_Year = '2026-2027'"))
    clubOf[{a[0], a[1]}] = a[2];
  std::map<int, std::string> gradeOfAge;
  for (const auto& g : Rows("select Age, Grade from Gen_Grade_Assignment")) gradeOfAge[std::stoi(g[0])] = g[1];
  const auto reference = Rows("select GradeReferenceMonth, GradeReferenceDay from \"Option\"").front();
  const int refMonth = std::stoi(reference[0]), refDay = std::stoi(reference[1]);

  std::map<std::string, int> kinds;
  int registered = 0, clubbers = 0, leapDay = 0, parents = 0;
  // The indexes of m below follow this select list: 2 is the grade, 3 the gender, 4 the club, 8
  // the birth date, 9 the hidden birth date and 11 the household.
  const TRows members = Rows(
      "select P.Member_Type, P.Status, P.Grade, P.Gender, R.Club_Name, R.Role_Name, R.Team_Name, R.Team_Color, "
      "cast(P.Birth_Date as varchar(10)), cast(P.BDate_Hidden as varchar(10)), P.Registration_Current, "
      "P.Household_ID from Person P, Role R where R.Person_ID = P.Person_ID and R.Club_Year = '2026-2027' and "
      "R.IsPrimary = True");
  ASSERT_EQ(members.size(), 300u);
  // Filled in a pass of its own because the rows come in no stated order, and a leader may precede
  // the clubbers of the same household.
  std::set<std::string> clubberHouseholds;
  for (const auto& m : members) {
    if (m[0] == "Clubber") clubberHouseholds.insert(m[11]);
  }
  for (const auto& m : members) {
    ++kinds[m[0] + " " + m[1]];
    int y = 0, mo = 0, d = 0;
    ASSERT_EQ(std::sscanf(m[8].c_str(), "%d-%d-%d", &y, &mo, &d), 3) << m[8];
    // The hidden date keeps month and day but has 2000 as its year: 2015-03-07 becomes 2000-03-07.
    // As 2000 is a leap year, 29 February stays a valid date.
    EXPECT_EQ(m[9], "2000" + m[8].substr(4)) << m[8];
    leapDay += m[8].substr(5) == "02-29";
    if (m[0] == "Clubber") {
      ++clubbers;
      registered += m[10] == "Yes";
      EXPECT_EQ(m[4], clubOf[std::make_pair(m[2], m[3])]) << m[2] << " " << m[3];
      EXPECT_EQ(m[5], "Clubber");
      EXPECT_FALSE(m[6].empty());
      EXPECT_EQ(m[7], m[6]);
      // Whole years on the grade reference day of 2026.
      const int age = 2026 - y - ((mo > refMonth || (mo == refMonth && d > refDay)) ? 1 : 0);
      // If the reference day were 1 September, a birth on 2016-08-31 or 2016-09-01 would give age
      // 10, and one on 2016-09-02 would give 2026 - 2016 - 1 = 9. An age missing from the table
      // yields an empty grade.
      EXPECT_EQ(gradeOfAge[age], m[2]) << m[8] << " grade " << m[2];
    } else {
      EXPECT_EQ(m[0], "Leader");
      EXPECT_TRUE(m[5] == "Leader" || m[5] == "Commander" || m[5] == "Director" || m[5] == "Secretary" ||
                  m[5] == "Game Director" || m[5] == "Listener")
          << m[5];
      EXPECT_EQ(m[2], "");
      // A leader who shares a household with a clubber is counted as a parent.
      parents += clubberHouseholds.count(m[11]) > 0;
    }
  }
  EXPECT_EQ(leapDay, 1);
  const int leaders = 300 - clubbers;
  EXPECT_GE(leaders, 35);
  EXPECT_LE(leaders, 50);
  EXPECT_GT(parents, 5);
  // Multiplying before dividing keeps the integer loss below one: 261 clubbers give 783 / 4 = 195.
  EXPECT_GT(registered, clubbers * 3 / 4);
  for (const char* kind : {"Clubber Visitor", "Clubber Prospect", "Clubber Inactive"})
    EXPECT_GT(kinds[kind], 0) << kind;
}

TEST_F(SampleMembersTest, ContactsAndStamps) {
  const TRows types = Rows("select Comm_Type from Gen_Comm_Type where Auto_Add = 'Yes'");
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(types.empty());
  const std::string households = Value("select count(*) from Household");
  for (const auto& t : types) {
    EXPECT_EQ(
        std::to_string(Rows("select distinct Household_ID from Communication where Type = '" + t[0] + "'").size()),
        households)
        << t[0];
  }
  EXPECT_EQ(Rows("select Household_ID, Category, count(*) as N from Communication where IsPrimary = True "
                 "group by Household_ID, Category having count(*) > 1"),
            TRows{});
  // With 150 households, for example, there must be 300 primary contacts.
  EXPECT_EQ(Value("select count(*) from Communication where IsPrimary = True"),
            std::to_string(std::stoi(households) * 2));  // one phone, one e-mail each
  for (const char* table : {"Person", "Household", "Role", "Communication"}) {
    EXPECT_EQ(Value(std::string("select count(*) from ") + table +
                    " where Created is null or Created_By is null or Modified is null or Modified_By is null"),
              "0")
        << table;
  }
  for (const auto& row : Rows("select Display_As, Type from Communication")) {
    if (row[1] == "E-mail") {
      // The domain is one reserved for examples, and numbers of the form 555-01xx are set aside
      // for fiction, so the sample contacts belong to nobody.
      EXPECT_NE(row[0].find("@example.org"), std::string::npos) << row[0];
    } else {
      EXPECT_NE(row[0].find(") 555-01"), std::string::npos) << row[0];
    }
  }
  // The households' postal codes are the town's, each known to Default_CSZ.
  EXPECT_EQ(Value("select count(*) from Household where Postal_Code not in (select Postal_Code from Default_CSZ)"),
            "0");
}

}  // namespace
}  // namespace ks
