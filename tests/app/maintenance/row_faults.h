// Faults the optimize procedure's row checks find, each planted into a copy
// of the starting folder (club year 2026-2027) by plain statements, with
// the log lines it must give and the values its rows must end with.  The
// row checks' tests and their benchmark share them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kstest::rowfaults {

// Where a fault is planted: a statement, and the first value of a select
// ("" without a row).
struct TFaultDb {
  std::function<void(const std::string&)> Exec;
  std::function<std::string(const std::string&)> Value;
};

// What the procedure must show for a planted fault.
struct TFaultExpect {
  std::vector<std::string> Lines;   // each a whole line of the log
  std::vector<std::string> Absent;  // lines that must not appear
  // A select's first value after the run.
  std::vector<std::pair<std::string, std::string>> After;
  // The run needs the fee option (the other four then off).
  bool Fees = false;
  bool AllYears = false;
};

struct TRowFault {
  std::string Name;
  std::function<void(TFaultDb&, TFaultExpect&)> Plant;
};

inline constexpr int32_t kHousehold = 9901;
inline constexpr const char* kYear = "2026-2027";

inline std::string Q(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}
inline std::string N(int64_t v) { return std::to_string(v); }

// A planted member: "<First> Faulty", filed as "Faulty, <First>".
struct TPlantedMember {
  int32_t ID = 0;
  std::string First;
  std::string Club = "Sparks";
  std::string Type = "Clubber";
  std::string Grade = "K";
  std::string Gender = "Female";
  std::string Status = "Active";
  std::string LIT = "No";
  int32_t Household = kHousehold;
  // One attendance row for each club date of the club.
  bool Sessions = true;
  std::string Mailing() const { return First + " Faulty"; }
  std::string Filing() const { return "Faulty, " + First; }
};

inline void PlantHousehold(TFaultDb& db, int32_t aID, const std::string& aStatus = "Active") {
  if (db.Value("select count(*) from Household where Household_ID = " + N(aID)) != "0") return;
  db.Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (" + N(aID) +
          ", 'Faulty - Planted', 'The Faultys', " + Q(aStatus) + ")");
}

// A member row without names, as tables of older versions held them (the
// names' NOT NULL came later).
inline void PlantBlankMember(TFaultDb& db, int32_t aID, bool aCheckedOut = false) {
  PlantHousehold(db, kHousehold);
  db.Exec("ALTER TABLE Person REDEFINE First_Name NULLABLE, REDEFINE Last_Name NULLABLE");
  db.Exec("insert into Person (Person_ID, Household_ID, Member_Type, Status, IsCheckedOut, Checkout_Key) values (" +
          N(aID) + ", " + N(kHousehold) + ", 'Clubber', 'Active', " + (aCheckedOut ? "True, 5)" : "False, 0)"));
}

inline int32_t ClubDates(TFaultDb& db, const std::string& aClub) {
  return std::stoi(db.Value("select count(*) from Club_Session where Club_Year = " + Q(kYear) +
                            " and Club_Name = " + Q(aClub) + " and IsClubDate = True"));
}

// The member's rows of the club's dates, as the check-in list makes them.
inline void PlantSessions(TFaultDb& db, int32_t aID, const std::string& aClub, const std::string& aType) {
  db.Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, Club_Name, "
          "Team_Color, Member_Type, Person_Status, Dues_Pd, Attend) select " +
          N(aID) + ", Session_ID, Club_Year, Session_Date, Week_Number, Club_Name, 'Red', " + Q(aType) +
          ", 'Active', 0, 0 from Club_Session where Club_Year = " + Q(kYear) + " and Club_Name = " + Q(aClub) +
          " and IsClubDate = True");
}

inline TPlantedMember PlantMember(TFaultDb& db, TPlantedMember m) {
  PlantHousehold(db, m.Household);
  db.Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, "
          "Filing_Name, Member_Type, Status, Grade, Gender, LIT, IsCheckedOut, Checkout_Key) values (" +
          N(m.ID) + ", " + N(m.Household) + ", " + Q(m.First) + ", 'Faulty', " + Q(m.First) + ", " +
          Q(m.Mailing()) + ", " + Q(m.Filing()) + ", " + Q(m.Type) + ", " + Q(m.Status) + ", " + Q(m.Grade) +
          ", " + Q(m.Gender) + ", " + Q(m.LIT) + ", False, 0)");
  db.Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (" +
          N(m.ID) + ", " + Q(kYear) + ", " + Q(m.Club) + ", " + Q(m.Type == "Leader" ? "Leader" : "Clubber") +
          ", 'Red', True)");
  if (m.Type == "Leader") {
    db.Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) "
            "values (" + N(m.ID) + ", " + Q(kYear) + ", " + Q(m.Club) + ", 'Leader', 1, 0)");
  }
  if (m.Sessions) PlantSessions(db, m.ID, m.Club, m.Type);
  return m;
}

// A curriculum book with at least three sections: its ID and name.
inline std::pair<int32_t, std::string> BookWithSections(TFaultDb& db) {
  const int32_t id = std::stoi(db.Value(
      "select min(Book_ID) from Gen_Section where Book_ID in (select Book_ID from Gen_Book) and Required = 'Yes'"));
  return {id, db.Value("select Book_Name from Gen_Book where Book_ID = " + N(id))};
}

inline void PlantBook(TFaultDb& db, int32_t aPerson, int32_t aBook, const std::string& aName,
                      const std::string& aCompleted, const std::string& aDate, int aPercent, bool aPrimary) {
  db.Exec("insert into Book (Person_ID, Book_ID, Book_Name, Completed, Completed_Date, Percent_Complete, IsPrimary, "
          "Person_Status) values (" + N(aPerson) + ", " + N(aBook) + ", " + Q(aName) + ", " + Q(aCompleted) + ", " +
          (aDate.empty() ? std::string("null") : Q(aDate)) + ", " + N(aPercent) + ", " +
          (aPrimary ? "True" : "False") + ", 'Active')");
}

// The book's sections for the member, completed on aDate, but those in
// aLeftOut (a list for "not in").
inline void PlantSections(TFaultDb& db, int32_t aPerson, int32_t aBook, const std::string& aDate,
                          const std::string& aLeftOut = "0") {
  db.Exec("insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, Required, "
          "Section_Points, Completed, Completed_Date) select " + N(aPerson) + ", Book_ID, Section_ID, Unit_Order, "
          "Section_Order, Section_Name, Required, Section_Points, 'Yes', " + Q(aDate) +
          " from Gen_Section where Book_ID = " + N(aBook) + " and not Section_ID in (" + aLeftOut + ")");
}

const char* const kUrgentDues =
    "Urgent! If the ANNUAL Dues Amount is > $0.00, then the WEEKLY Dues Amount must also be set > $0.00 and vice "
    "versa. Basically, if one field is non-zero the other field must be non-zero too. This is important so that "
    "dues-related calculations will function properly. Please make corrections to the records under Admin > Club "
    "Setup > Club Names and then run this Optimize procedure again.";

inline std::string CountOf(const std::string& aFromWhere) { return "select count(*) from " + aFromWhere; }

// The faults of the set-up, member and attendance checks.
inline std::vector<TRowFault> SetupMemberAndAttendanceFaults() {
  return {
      {"AnnualDuesWithoutWeekly",
       [](TFaultDb& db, TFaultExpect& e) {
         db.Exec("update Gen_Club_Name set Dues_Amt_Annual = 120, Dues_Amt = 0 where Club_Year = '2026-2027' and "
                 "Club_Name = 'Sparks'");
         e.Lines = {"   CAUTION! The Weekly Dues for Sparks is set to $0.00, but the Annual Dues are $120.00.",
                    kUrgentDues};
         e.After = {{"select Dues_Amt_Annual from Gen_Club_Name where Club_Year = '2026-2027' and Club_Name = "
                     "'Sparks'",
                     "120"}};
       }},
      {"WeeklyDuesWithoutAnnual",
       [](TFaultDb& db, TFaultExpect& e) {
         db.Exec("update Gen_Club_Name set Dues_Amt_Annual = null, Dues_Amt = 3 where Club_Year = '2026-2027' and "
                 "Club_Name = 'Sparks'");
         e.Lines = {"   CAUTION! The Weekly Dues for Sparks is set to $3.00, but Annual Dues are $0.00.", kUrgentDues};
       }},
      {"OneBlankMember",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantBlankMember(db, 9101);
         e.Lines = {"1 Member record with a blank First and Last Name was deleted."};
         e.After = {{CountOf("Person where Person_ID = 9101"), "0"}};
       }},
      {"TwoBlankMembers",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantBlankMember(db, 9101);
         PlantBlankMember(db, 9102);
         e.Lines = {"2 Member records with a blank First and Last Name were deleted."};
         e.After = {{CountOf("Person where Person_ID in (9101, 9102)"), "0"}};
       }},
      {"AGeneralClubEndsTheAttention",
       [](TFaultDb& db, TFaultExpect& e) {
         db.Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day) values "
                 "('2026-2027', 'Ravir', 'Ravir', 'Active', 'Wednesday')");
         e.Absent = {
             "... ATTENTION: A general Base_Club name of \"Ravir\" was not found in your Club Setup records. Leaders "
             "such as the Sparks Director for example, would have \"Sparks\" as their club name because they work "
             "exclusively in that club. However, other leaders who are \"floaters\" and serve wherever they are "
             "needed would use the general club name of \"Ravir\". The Commander, Secretary, Games Director, and "
             "Pastor for example would also be assigned to the general \"Ravir\" club. To fix this problem, go to "
             "Admin > Club Setup > Club Names... and click the \"New Club\" button and create a new \"Ravir\" club "
             "name. After creating this club, open all Leader records that are missing a Club Name and select the "
             "\"Ravir\" club name."};
       }},
      {"ActiveClubMissingFromTheChart",
       [](TFaultDb& db, TFaultExpect& e) {
         db.Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day) values "
                 "('2026-2027', 'Stars', 'Stars', 'Active', 'Wednesday')");
         e.Lines = {"...\"Stars\" is defined as an Active club under Admin > Club Setup, but it is not being used in "
                    "the Club Assignment grid."};
       }},
      {"ChartRowNamingNoClub",
       [](TFaultDb& db, TFaultExpect& e) {
         db.Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) "
                 "values ('2026-2027', 99, '13', 'Female', 'Comets', 'Wednesday')");
         e.Lines = {"...An invalid club name of \"Comets\" is being used in the Club Assignment grid."};
       }},
      {"TwoMembersWithoutGender",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9111, .First = "Gail", .Gender = ""});
         PlantMember(db, {.ID = 9112, .First = "Hope", .Gender = ""});
         e.Lines = {"Warning!: The following member record(s) are missing a Gender value.", "ID     Member Name",
                    "9111  Faulty, Gail", "9112  Faulty, Hope",
                    "... Gail Faulty's missing Gender prevented the Club Name verification."};
       }},
      {"ClubberKeepsNoLeaderRole",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9120, .First = "Olive"});
         db.Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9120, "
                 "'2026-2027', 'Sparks', 'Leader', 'Red', False)");
         e.Lines = {"...an obsolete Role record was found and removed for Olive Faulty"};
         e.After = {{CountOf("Role where Person_ID = 9120 and Role_Name = 'Leader'"), "0"},
                    {CountOf("Role where Person_ID = 9120"), "1"}};
       }},
      {"SessionsOfAClubNoRoleNames",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9121, .First = "Pia"});
         PlantSessions(db, 9121, "Trek", "Clubber");
         e.Lines = {"... Pia Faulty has Session records with a Club Name of \"Trek\", but there wasn't a "
                    "matching Role record with this Club Name so one was created. You may want to open this "
                    "member's record and review their Club Name and Attendance records."};
         e.After = {{CountOf("Role where Person_ID = 9121 and Club_Name = 'Trek' and IsPrimary = False and "
                             "Role_Name = 'Clubber'"),
                     "1"}};
       }},
      {"ClubberInTheWrongClubByTheChart",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9122, .First = "Ruth", .Grade = "3"});
         e.Lines = {"... Ruth Faulty's Club Name is \"Sparks\" but it should be \"T&T\".",
                    "Note: One or more clubbers (listed above) have a Club Name that is incorrect according to your "
                    "Admin > Club Setup > Club Assignment chart. If you have a special case where a clubber has been "
                    "intentionally assigned to a different club, you can of course can ignore this message. "
                    "However, if any names listed above are not special cases, then you should open the Member "
                    "record for each clubber listed above and correct their Club Name. ",
                    "Tip: If any names shown above are clubbers who attended long ago, you may want to change their "
                    "Status from \"Inactive\" or \"Visitor\" to \"Archived\". Doing so will remove them from this "
                    "list and may improve application performance."};
         e.After = {{"select Club_Name from Role where Person_ID = 9122", "Sparks"},
                    {CountOf("Person_Session where Person_ID = 9122 and Club_Name = 'Sparks'"),
                     N(ClubDates(db, "Sparks"))}};
       }},
      {"LeaderRowsWithoutAClub",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9123, .First = "Sam", .Type = "Leader", .Gender = "Male"});
         db.Exec("update Person_Session set Club_Name = null where Person_ID = 9123 and Week_Number in (1, 2)");
         e.Lines = {"...The Club Name was changed from <blank> to \"Sparks\" on the 2026-2027 Session records for "
                    "Sam Faulty."};
         e.After = {{CountOf("Person_Session where Person_ID = 9123 and Club_Name = 'Sparks'"),
                     N(ClubDates(db, "Sparks"))}};
       }},
      {"TwoMissingWeeks",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9130, .First = "Tess"});
         db.Exec("delete from Person_Session where Person_ID = 9130 and Week_Number in (3, 4)");
         e.Lines = {"... Tess Faulty  was missing week number(s): 3,4,",
                    "You should review the Attendance records for any member listed above if the weeks listed as "
                    "missing are prior to the current club date because the records just recreated will be blank."};
         e.After = {{CountOf("Person_Session where Person_ID = 9130"), N(ClubDates(db, "Sparks"))},
                    {CountOf("Error_Log where Error_Description = 'Optimize procedure fixed a Person_Session record "
                             "count mismatch for Faulty, Tess - Missing weeks(s): 3,4,'"),
                     "1"}};
       }},
      {"OneRowTooMany",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9131, .First = "Uma"});
         db.Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, "
                 "Club_Name, Team_Color, Member_Type, Person_Status, Dues_Pd) values (9131, 0, '2026-2027', "
                 "'2026-08-26', 99, 'Sparks', 'Red', 'Clubber', 'Active', 0)");
         const int32_t m = ClubDates(db, "Sparks");
         e.Lines = {"... ATTENTION: Uma Faulty has " + N(m + 1) + " session records and there should be " + N(m) +
                    ". Open his/her member record and check the Attendance records. (right-click popup menu has "
                    "delete options)"};
       }},
      {"AWeekZeroRowGoes",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9132, .First = "Vera"});
         db.Exec("update Person_Session set Week_Number = 0 where Person_ID = 9132 and Week_Number = 5");
         e.After = {{CountOf("Person_Session where Week_Number = 0"), "0"}};
       }},
      {"LeaderInTrainingMissingAWeek",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9133, .First = "Will", .Club = "Trek", .Grade = "7", .Gender = "Male", .LIT = "Yes"});
         db.Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9133, "
                 "'2026-2027', 'Sparks', 'Leader-in-Training', 'Red', False)");
         PlantSessions(db, 9133, "Sparks", "Leader");
         db.Exec("delete from Person_Session where Person_ID = 9133 and Club_Name = 'Sparks' and Week_Number = 6");
         e.Lines = {"... Will Faulty  was missing LIT Club week number(s): 6,"};
         e.After = {{CountOf("Person_Session where Person_ID = 9133 and Club_Name = 'Sparks'"),
                     N(ClubDates(db, "Sparks"))}};
       }},
      {"LeaderInTrainingWithEveryWeek",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9133, .First = "Will", .Club = "Trek", .Grade = "7", .Gender = "Male", .LIT = "Yes"});
         db.Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9133, "
                 "'2026-2027', 'Sparks', 'Leader-in-Training', 'Red', False)");
         PlantSessions(db, 9133, "Sparks", "Leader");
         e.Absent = {"... Will Faulty  was missing LIT Club week number(s): "};
       }},
      {"TeamColoursBecomeNone",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9134, .First = "Xena"});
         PlantMember(db, {.ID = 9135, .First = "Yara"});
         PlantMember(db, {.ID = 9136, .First = "Zoe"});
         db.Exec("update Role set Team_Color = '' where Person_ID = 9134");
         db.Exec("update Role set Team_Color = null where Person_ID = 9135");
         db.Exec("update Role set Team_Color = 'No Color' where Person_ID = 9136");
         db.Exec("update Person_Session set Team_Color = '' where Person_ID = 9134 and Week_Number = 1");
         db.Exec("update Person_Session set Team_Color = null where Person_ID = 9135 and Week_Number = 1");
         db.Exec("update Person_Session set Team_Color = 'No Color' where Person_ID = 9136 and Week_Number = 1");
         // The engine stores an empty text as null: the first update of
         // each table takes both rows, and the null updates find none.
         e.Lines = {"... 2 Role.Team_Color values were corrected from '' to \"None\".",
                    "... 2 Person_Session.Team_Color values were corrected from '' to \"None\".",
                    "... 1 Role.Team_Color values were corrected from 'No Color' to \"None\".",
                    "... 1 Person_Session.Team_Color values were corrected from 'No Color' to \"None\".",
                    "Note: Changing the Team Color values from: blank, null, or \"No Color\" to \"None\" is a "
                    "one-time correction to make records consistent and eliminate the problem where some reports "
                    "show more than one page with a heading like \"<no Team Color assigned>\" when you would expect "
                    "to see only one."};
         e.Absent = {"... 1 Role.Team_Color values were corrected from null", "... 1 Person_Session.Team_Color values "
                     "were corrected from null"};
         e.After = {{CountOf("Role where Person_ID in (9134, 9135, 9136) and Team_Color = 'None'"), "3"},
                    {CountOf("Person_Session where Person_ID in (9134, 9135, 9136) and Week_Number = 1 and "
                             "Team_Color = 'None'"),
                     "3"}};
       }},
      {"StatusCopiesFollowTheMember",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9140, .First = "Anna"});
         db.Exec("update Person_Session set Person_Status = 'Inactive' where Person_ID = 9140 and Week_Number < 3");
         PlantBook(db, 9140, 99990, "Planted Book", "Yes", "2026-10-07", 100, false);
         db.Exec("update Book set Person_Status = 'Visitor' where Person_ID = 9140");
         e.Lines = {"... Corrections were made for: Faulty, Anna"};
         e.After = {{CountOf("Person_Session where Person_ID = 9140 and Person_Status <> 'Active'"), "0"},
                    {"select Person_Status from Book where Person_ID = 9140", "Active"}};
       }},
      {"LeaderIDWithoutAName",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9141, .First = "Bea"});
         db.Exec("update Person set Leader_ID = 5, Leader_Name = '' where Person_ID = 9141");
         e.Lines = {"1 person.leader_id values were set to null because the leader_name values were blank."};
         e.After = {{CountOf("Person where Person_ID = 9141 and Leader_ID is null"), "1"}};
       }},
      {"LeaderNameFoundOnce",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9142, .First = "Cleo"});
         PlantMember(db, {.ID = 9143, .First = "Lead", .Type = "Leader", .Gender = "Male"});
         db.Exec("update Person set Leader_Name = 'Faulty, Lead' where Person_ID = 9142");
         e.Lines = {"_ Cleo Faulty's leader_id value was blank but has been updated to 9143 to match their "
                    "leader_name of \"Faulty, Lead\"."};
         e.After = {{"select Leader_ID from Person where Person_ID = 9142", "9143"}};
       }},
      {"LeaderNameOfNobody",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9144, .First = "Dora"});
         db.Exec("update Person set Leader_Name = 'Nobody, Here' where Person_ID = 9144");
         e.Lines = {"_ Dora Faulty's leader_id value was blank and the stored leader_name of \"Nobody, Here could "
                    "not be located, therefore the leader_id value has been set to null."};
         e.After = {{CountOf("Person where Person_ID = 9144 and Leader_ID is null and Leader_Name is null"), "1"}};
       }},
      {"LeaderNameOfTwoMembers",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9145, .First = "Edie"});
         PlantMember(db, {.ID = 9146, .First = "Twin", .Type = "Leader", .Gender = "Male"});
         PlantMember(db, {.ID = 9147, .First = "Twin", .Type = "Leader", .Gender = "Male"});
         db.Exec("update Person set Leader_Name = 'Faulty, Twin' where Person_ID = 9145");
         e.Lines = {"_ Edie Faulty's leader_name of \"Faulty, Twin\" matches more than one member, so the leader_id "
                    "value was left blank."};
         e.After = {{CountOf("Person where Person_ID = 9145 and Leader_ID is null and Leader_Name = 'Faulty, Twin'"),
                     "1"}};
       }},
      {"AnEmptyPhoto",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9148, .First = "Faye"});
         db.Exec("insert into Photo (Person_ID, Image, Description) values (9148, null, 'Planted')");
         e.Lines = {"1 empty photos were deleted."};
         e.After = {{CountOf("Photo where Person_ID = 9148"), "0"}};
       }},
      {"AHouseholdOfAnInactiveMember",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9149, .First = "Gwen", .Status = "Inactive", .Household = 9902});
         e.After = {{"select Status from Household where Household_ID = 9902", "Inactive"}};
       }},
      {"HouseholdKeyOfOneMillion",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9150, .First = "Hana", .Household = 1000000});
         e.Absent = {">>> IMPORTANT! The Household_ID AutoIncrement value exceeds 1 million. You may continue to use "
                     "the database, but this issue warrants investigation. Please contact Technical Support."};
       }},
      {"HouseholdKeyAboveOneMillion",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9150, .First = "Hana", .Household = 1000001});
         e.Lines = {">>> IMPORTANT! The Household_ID AutoIncrement value exceeds 1 million. You may continue to use "
                    "the database, but this issue warrants investigation. Please contact Technical Support."};
       }},
      {"NullFlags",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9151, .First = "Iris"});
         db.Exec("update Person set IsCheckedOut = null where Person_ID = 9151");
         db.Exec("update Person_Session set Dues_Pd = null where Person_ID = 9151 and Week_Number = 1");
         db.Exec("update Person_Session set Dues_Pd = 1 where Person_ID = 9151 and Week_Number = 2");
         e.Lines = {"Warning: 1 Person_Session records were found with a Dues_Pd value = null (it should have been "
                    "zero). These records have been corrected. If you see this message again in the future, please "
                    "contact Tech Support."};
         e.After = {{"select IsCheckedOut from Person where Person_ID = 9151", "False"},
                    {"select Dues_Pd from Person_Session where Person_ID = 9151 and Week_Number = 1", "0"},
                    {"select Dues_Pd from Person_Session where Person_ID = 9151 and Week_Number = 2", "1"}};
       }},
  };
}

// The faults of the handbook, leader and fee checks.
inline std::vector<TRowFault> HandbookLeaderAndFeeFaults() {
  return {
      {"SectionsOfABookTheMemberLacks",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9160, .First = "Jade"});
         PlantMember(db, {.ID = 9161, .First = "Kim"});
         const auto [book, name] = BookWithSections(db);
         PlantBook(db, 9160, 99990, "Planted Book", "Yes", "2026-10-07", 100, false);
         PlantBook(db, 9161, book, name, "Yes", "2026-10-07", 100, false);
         PlantSections(db, 9161, book, "2026-10-07");
         PlantSections(db, 9160, book, "2026-10-07");
         e.Lines = {"... A problem is being fixed for Jade Faulty", "1 problem(s) were found and fixed."};
         e.After = {{CountOf("Section where Person_ID = 9160"), "0"}};
       }},
      {"ACompletedBookLackingTwoSections",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9162, .First = "Lena"});
         const auto [book, name] = BookWithSections(db);
         const std::string first = db.Value("select min(Section_ID) from Gen_Section where Book_ID = " + N(book));
         const std::string last = db.Value("select max(Section_ID) from Gen_Section where Book_ID = " + N(book));
         PlantBook(db, 9162, book, name, "Yes", "2026-10-07", 100, false);
         PlantSections(db, 9162, book, "2026-09-30", first + ", " + last);
         const std::string firstName = db.Value("select Section_Name from Gen_Section where Section_ID = " + first);
         const std::string lastName = db.Value("select Section_Name from Gen_Section where Section_ID = " + last);
         e.Lines = {"... Lena Faulty was missing " + firstName + " from " + name,
                    "... Lena Faulty was missing " + lastName + " from " + name,
                    ">>> IMPORTANT! As noted above, one or more handbook sections were missing. This procedure has "
                    "replaced the missing record(s) but you should review them to determine if they need to be "
                    "marked as completed. (If the book was already completed, then the newly inserted missing "
                    "sections will also be marked as completed.) If there are several, you may want to Save this "
                    "log to you can use it to follow up on the aforementioned clubbers."};
         e.After = {{CountOf("Section where Person_ID = 9162 and Completed = 'Yes' and Completed_Date = '2026-10-07' "
                             "and Section_ID in (" + first + ", " + last + ")"),
                     "2"},
                    {CountOf("Error_Log where Error_Description = " +
                             Q("Fixed: Lena Faulty was missing " + firstName + " from " + name)),
                     "1"}};
       }},
      {"APercentageAboveOneHundred",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9163, .First = "Mae"});
         const auto [book, name] = BookWithSections(db);
         PlantBook(db, 9163, book, name, "No", "", 105, false);
         PlantSections(db, 9163, book, "2026-10-14");
         e.Lines = {"... " + name + " for Faulty, Mae was corrected from 105 to 100% complete."};
         e.After = {{CountOf("Book where Person_ID = 9163 and Percent_Complete = 100 and Completed = 'Yes' and "
                             "Completed_Date = '2026-10-14'"),
                     "1"}};
       }},
      {"TwoPrimaryBooks",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9164, .First = "Nia"});
         PlantBook(db, 9164, 99990, "Planted One", "Yes", "2026-10-07", 100, true);
         PlantBook(db, 9164, 99991, "Planted Two", "Yes", "2026-10-07", 100, true);
         db.Exec("update Person set Primary_Book_ID = 99990, Primary_Book = 'Planted One' where Person_ID = 9164");
         e.Lines = {"Warning!: The following person(s) have more than one book marked as Primary.", "9164  Faulty, Nia"};
         e.After = {{"select Primary_Book_ID from Person where Person_ID = 9164", "99990"}};
       }},
      {"APrimaryBookTheMemberDoesNotName",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9165, .First = "Opal"});
         PlantBook(db, 9165, 99992, "Planted Book", "Yes", "2026-10-07", 100, true);
         db.Exec("update Person set Primary_Book_ID = 1, Primary_Book = 'Old Book' where Person_ID = 9165");
         e.Lines = {"... Opal Faulty's person.primary_book corrected from \"Old Book\" to \"Planted Book\""};
         e.After = {{"select Primary_Book_ID from Person where Person_ID = 9165", "99992"}};
       }},
      {"ALeaderWithoutAServiceRow",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9166, .First = "Paul", .Type = "Leader", .Gender = "Male"});
         db.Exec("delete from Leader_Service where Person_ID = 9166");
         e.Lines = {" - a 2026-2027 Sparks \"Leader\" Service record was added for Paul Faulty"};
         e.After = {{CountOf("Leader_Service where Person_ID = 9166 and Club_Year = '2026-2027' and Club_Name = "
                             "'Sparks' and Yr_Count = 0 and Service_Pin = 0 and Church_Name = " +
                             Q(db.Value("select Church_Name from Administration"))),
                     "1"},
                    {"select From_Date from Leader_Service where Person_ID = 9166",
                     db.Value("select min(Session_Date) from Club_Session where Club_Year = '2026-2027' and "
                              "Club_Name = 'Sparks' and IsClubDate = True")}};
       }},
      {"ATrainingForEveryLeader",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9167, .First = "Quin", .Type = "Leader", .Gender = "Male"});
         db.Exec("insert into Gen_Training (Description, Base_Club, Required, AutoAdd) values ('Safety', 'Ravir', "
                 "'Yes', True)");
         e.Lines = {" - \"Safety\" was added for Quin Faulty"};
         e.After = {{CountOf("Leader_Training where Description = 'Safety'"),
                     db.Value("select count(*) from Role R, Person P where P.Person_ID = R.Person_ID and "
                              "R.Club_Year = '2026-2027' and R.IsPrimary = True and R.Role_Name <> 'Clubber' and "
                              "P.Status = 'Active'")}};
       }},
      {"ATrainingForSparksLeaders",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9167, .First = "Quin", .Type = "Leader", .Gender = "Male"});
         PlantMember(db, {.ID = 9168, .First = "Rex", .Club = "Trek", .Type = "Leader", .Gender = "Male"});
         db.Exec("insert into Gen_Training (Description, Base_Club, Required, AutoAdd) values ('Sparks Games', "
                 "'Sparks', 'No', True)");
         e.Lines = {" - \"Sparks Games\" was added for Quin Faulty"};
         e.Absent = {" - \"Sparks Games\" was added for Rex Faulty"};
         e.After = {{CountOf("Leader_Training T where T.Description = 'Sparks Games' and not T.Person_ID in (select "
                             "R.Person_ID from Role R where R.Club_Year = '2026-2027' and R.IsPrimary = True and "
                             "R.Club_Name = 'Sparks')"),
                     "0"},
                    {CountOf("Leader_Training where Person_ID = 9167 and Description = 'Sparks Games' and Required = "
                             "'No'"),
                     "1"}};
       }},
      {"NoTrainingToAddAutomatically",
       [](TFaultDb& db, TFaultExpect& e) {
         db.Exec("update Gen_Training set AutoAdd = False");
         e.Lines = {"No Leadership Training records are set up to be automatically added."};
         e.After = {{CountOf("Leader_Training"), db.Value(CountOf("Leader_Training"))}};
       }},
      {"AnApplicationAbovePayment",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9170, .First = "Sara"});
         db.Exec("insert into Fee (Fee_ID, Household_ID, Person_ID, Fee_Description, Club_Year, Amount, Balance_Due) "
                 "values (99001, 9901, 9170, 'Planted', '2026-2027', 50, 0)");
         db.Exec("insert into Payment (Payment_ID, Household_ID, Club_Year, Amount, Unapplied_Amt) values (99001, "
                 "9901, '2026-2027', 25, 0)");
         db.Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount) values (99001, 99001, 9170, 30)");
         // A fee of the year before with a wrong balance: the current year's
         // recalculation leaves it.
         db.Exec("insert into Fee (Fee_ID, Household_ID, Person_ID, Fee_Description, Club_Year, Amount, Balance_Due) "
                 "values (99002, 9901, 9170, 'Planted', '2025-2026', 40, 7)");
         e.Fees = true;
         e.After = {{"select Amount from Fee_Payment where Fee_ID = 99001", "25"},
                    {"select Balance_Due from Fee where Fee_ID = 99001", "25"},
                    {"select Unapplied_Amt from Payment where Payment_ID = 99001", "0"},
                    {"select Balance_Due from Fee where Fee_ID = 99002", "7"}};
       }},
      {"AllYearsRecalculatesAnEarlierFee",
       [](TFaultDb& db, TFaultExpect& e) {
         PlantMember(db, {.ID = 9170, .First = "Sara"});
         db.Exec("insert into Fee (Fee_ID, Household_ID, Person_ID, Fee_Description, Club_Year, Amount, Balance_Due) "
                 "values (99002, 9901, 9170, 'Planted', '2025-2026', 40, 7)");
         db.Exec("insert into Payment (Payment_ID, Household_ID, Club_Year, Amount, Unapplied_Amt) values (99002, "
                 "9901, '2025-2026', 20, 3)");
         e.Fees = true;
         e.AllYears = true;
         e.After = {{"select Balance_Due from Fee where Fee_ID = 99002", "40"},
                    {"select Unapplied_Amt from Payment where Payment_ID = 99002", "20"}};
       }},
  };
}

}  // namespace kstest::rowfaults
