/*
 * Generates households with their members, roles and contact rows and writes them to a folder in
 * one transaction. WriteSampleMembers prepares the application, session values, database and data
 * module; the TMemberWriter constructor then loads the name lists and lookup rows, and Run writes
 * household by household. All random choices draw from one seeded generator, so adding, removing
 * or reordering a draw changes the rows that follow it. Guards undo the setup in reverse order on
 * success and on failure alike.
 */
#include "app/foundation/sample_members.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/inifile.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace ks {

// The text "A, ,B," gives A and B: the blank item is trimmed to nothing and dropped. An empty text
// gives an empty list, which TMemberWriter refuses for the lists it cannot do without.
std::vector<std::string> SplitSampleList(const std::string& Text) {
  std::vector<std::string> out;
  std::stringstream s(Text);
  std::string item;
  while (std::getline(s, item, ',')) {
    item = Trim(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

namespace {

// The builder's own rows carry this moment when no application runs.
const TDateTime kBuildMoment = EncodeDate(2026, 8, 1) + EncodeTime(9, 0, 0, 0);
// The session values the step changes, put back on every way out.
class TSessionValues {
 public:
  TSessionValues()
      : FUserID(CurrentUserID()),
        FScreenName(CurrentUserScreenName()),
        FFullName(CurrentUserFullName()),
        FAccountType(CurrentAccountType()),
        FAdminAccess(CurrentAdminAccess()),
        FClubYear(CurrentClubYear()),
        FPrimary(IsPrimaryDatabase()) {}
  // The guard is declared before the database, so it is destroyed after it: the builder's user and
  // club year stay in force until the data module and the database are closed.
  ~TSessionValues() {
    SetCurrentUser(FUserID, FScreenName, FFullName, FAccountType, FAdminAccess);
    SetCurrentClubYear(FClubYear);
    SetIsPrimaryDatabase(FPrimary);
  }

 private:
  // These are copies on purpose. The text getters return references into the live session state,
  // which would show the builder's values by the time they are put back.
  int32_t FUserID;
  std::string FScreenName, FFullName, FAccountType;
  int32_t FAdminAccess;
  std::string FClubYear;
  bool FPrimary;
};

// One row of Gen_Club_Assignment. The three values are used together, so a clubber gets only a
// combination that the folder already defines.
struct TAssignment {
  std::string Grade, Gender, Club;
};

// A member as drawn, before any row is written. Grade and Team stay empty for a leader; Person
// then leaves the Grade column unset and writes the team colour as "None".
struct TMember {
  std::string First, Last, Gender, MemberType, Status, Grade, Club, Team, RoleName;
  TDateTime BirthDate = 0;
};

// Create it only with the database open and the current club year set, because the constructor
// already queries the folder for that year.
class TMemberWriter {
 public:
  // The seed arithmetic is unsigned and wraps on overflow; seed 1 becomes 7936. Since 7919 is odd,
  // different seeds stay different after wrapping.
  TMemberWriter(const TMemIniFile& Sample, uint32_t Seed) : FRandom(Seed * 7919u + 17u) {
    FFemale = SplitSampleList(Sample.ReadString("Names", "Female", ""));
    FMale = SplitSampleList(Sample.ReadString("Names", "Male", ""));
    FLast = SplitSampleList(Sample.ReadString("Names", "Last", ""));
    FStreets = SplitSampleList(Sample.ReadString("Town", "Streets", ""));
    FPostalCodes = SplitSampleList(Sample.ReadString("Town", "Postal_Codes", ""));
    FCarriers = SplitSampleList(Sample.ReadString("Town", "Carriers", ""));
    FCity = Sample.ReadString("Church", "City", "");
    FState = Sample.ReadString("Church", "State", "");
    FCountry = Sample.ReadString("Church", "Country", "");
    FChurch = Sample.ReadString("Church", "Church_Name", "");
    FAreaCode = Sample.ReadString("Church", "Area_Code", "");
    // Pick takes a remainder by the size of its list, so these lists must hold something. Carriers
    // may be missing, because Communication tests for that before picking one.
    if (FFemale.empty() || FMale.empty() || FLast.empty() || FStreets.empty() || FPostalCodes.empty()) {
      throw std::runtime_error("the sample data lacks the names, streets or postal codes of its members");
    }
    ReadFolder();
  }

  void Run(int32_t Count) {
    // Household sizes of 1 to 3 (2 on average), the last one cut to fit.
    std::vector<int> sizes;
    for (int32_t left = Count; left > 0;) {
      const uint32_t r = FRandom() % 4;
      // Remainder 0 gives one member, 1 and 2 give two, 3 gives three, an average of (1 + 2 + 2 +
      // 3) / 4 = 2. With one place left, any draw gives 1, so the sizes add up to exactly Count.
      const int size = std::min<int32_t>(left, r == 0 ? 1 : r == 3 ? 3 : 2);
      sizes.push_back(size);
      left -= size;
    }
    // About one member in seven leads, each in a household of its own
    // choosing; with children in the household the leader is their parent.
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Shuffling the indexes and marking the first few gives distinct households, which drawing
    // random indexes one by one would not.
    std::shuffle(order.begin(), order.end(), FRandom);
    std::vector<bool> led(sizes.size(), false);
    // Adding 3 rounds to the nearest seventh: 50 members give 53 / 7 = 7 leaders, 4 give one and 3
    // give none. The household count is the upper limit, as a household has at most one leader.
    const size_t leaders = std::min(sizes.size(), static_cast<size_t>((Count + 3) / 7));
    for (size_t i = 0; i < leaders; ++i) led[order[i]] = true;
    for (size_t h = 0; h < sizes.size(); ++h) Household(sizes[h], led[h]);
  }

 private:
  template <typename T>
  const T& Pick(const std::vector<T>& From) {
    // Needs a list that is not empty. The result refers to the list's own element, so it holds
    // only while the list is unchanged.
    return From[FRandom() % From.size()];
  }
  // The draw is 0 to 99, so Chance(60) is true for the 60 values 0 to 59.
  bool Chance(int Percent) { return static_cast<int>(FRandom() % 100) < Percent; }
  // The last part runs from 10 to 99, which keeps the numbers between 555-0110 and 555-0199,
  // inside the range set aside for fictional use.
  std::string Phone() { return "(" + FAreaCode + ") 555-01" + std::to_string(10 + FRandom() % 90); }

  // Loads what the members are built from, once, so that writing a household needs none of these
  // queries again. The braces end each query object's life before the next one is created.
  void ReadFolder() {
    FClubYear = CurrentClubYear();
    {
      TRavirQuery q("select Grade, Gender, Club_Name from Gen_Club_Assignment where Club_Year = :vClub_Year");
      q.Str("vClub_Year", FClubYear);
      ksdb::TKSDBQuery& r = q.Open();
      for (r.First(); !r.Eof(); r.Next()) {
        FAssignments.push_back({r.FieldByName("Grade")->AsString(), r.FieldByName("Gender")->AsString(),
                                r.FieldByName("Club_Name")->AsString()});
      }
    }
    // Clubber cannot draw anyone without an assignment. Missing team names are acceptable: the
    // clubber then simply has no team.
    if (FAssignments.empty()) throw std::runtime_error("the current club year has no club assignments");
    {
      TRavirQuery q("select Club_Name, Team_Name from Gen_Club_Team_Name where Club_Year = :vClub_Year");
      q.Str("vClub_Year", FClubYear);
      ksdb::TKSDBQuery& r = q.Open();
      for (r.First(); !r.Eof(); r.Next()) {
        FTeams.push_back({r.FieldByName("Club_Name")->AsString(), r.FieldByName("Team_Name")->AsString()});
      }
    }
    {
      TRavirQuery q(
          "select Club_Name, Logical_Order from Gen_Club_Name where Club_Year = :vClub_Year order by Logical_Order");
      q.Str("vClub_Year", FClubYear);
      ksdb::TKSDBQuery& r = q.Open();
      for (r.First(); !r.Eof(); r.Next()) FClubs.push_back(r.FieldByName("Club_Name")->AsString());
    }
    {
      TRavirQuery q("select Age, Grade from Gen_Grade_Assignment");
      ksdb::TKSDBQuery& r = q.Open();
      for (r.First(); !r.Eof(); r.Next()) {
        FAgeOfGrade.push_back({r.FieldByName("Grade")->AsString(), r.FieldByName("Age")->AsInteger()});
      }
    }
    {
      // The sort order matters beyond appearance: Communication makes the first type of each
      // category the primary one, so the order settles which type that is.
      TRavirQuery q("select Comm_Type, Category from Gen_Comm_Type where Auto_Add = 'Yes' order by Comm_Type");
      ksdb::TKSDBQuery& r = q.Open();
      for (r.First(); !r.Eof(); r.Next()) {
        FCommTypes.push_back({r.FieldByName("Comm_Type")->AsString(), r.FieldByName("Category")->AsString()});
      }
    }
    {
      TRavirQuery q("select GradeReferenceMonth, GradeReferenceDay from \"Option\"");
      ksdb::TKSDBQuery& r = q.Open();
      if (!r.IsEmpty()) {
        // The limits keep EncodeDate valid for any year: a stored day 31 becomes 28, which exists
        // in every month, and a stored 0 becomes 1. Without an Option row the reference day stays
        // 1 September.
        FReferenceMonth = std::clamp(r.FieldByName("GradeReferenceMonth")->AsInteger(), 1, 12);
        FReferenceDay = std::clamp(r.FieldByName("GradeReferenceDay")->AsInteger(), 1, 28);
      }
    }
    FTranslation = VarToStr(TRavirQuery("select Default_Translation from Administration").Scalar());
    // Only the leading digits are read, so "2019-2020" gives 2019. A year name that starts with
    // letters gives 0 and is refused on the next line.
    FFirstYear = std::atoi(FClubYear.c_str());
    if (FFirstYear < 1900) throw std::runtime_error("the current club year " + FClubYear + " names no year");
  }

  // A birth date of a member of that age in whole years on the grade
  // reference day of the club year.
  TDateTime BirthDateForAge(int Age) {
    // With first year 2026, age 10 and 1 September, the range is 2 September 2015 to 1 September
    // 2016. Someone born on the first day turns 11 a day after the reference day, and someone born
    // on the last turns 10 on it.
    const TDateTime latest = EncodeDate(FFirstYear - Age, FReferenceMonth, FReferenceDay);
    const TDateTime earliest = EncodeDate(FFirstYear - Age - 1, FReferenceMonth, FReferenceDay) + 1;
    // The added 1 counts both end dates, 366 days in that example, so the latest date can be drawn
    // too.
    return earliest + static_cast<double>(FRandom() % static_cast<uint32_t>(latest - earliest + 1));
  }

  // The first matching row decides when several ages share a grade. An unknown grade stops the
  // build, since no birth date could be made to agree with it.
  int AgeOfGrade(const std::string& Grade) const {
    for (const auto& [grade, age] : FAgeOfGrade)
      if (grade == Grade) return age;
    throw std::runtime_error("no age gives the grade " + Grade);
  }

  // Gender, grade and club come from one assignment, and the birth date is worked back from the
  // grade, so the four agree with each other. The last name comes from the household.
  TMember Clubber(const std::string& Last) {
    const TAssignment& a = Pick(FAssignments);
    TMember m;
    m.Gender = a.Gender;
    m.First = Pick(a.Gender == "Female" ? FFemale : FMale);
    m.Last = Last;
    m.MemberType = "Clubber";
    m.Grade = a.Grade;
    m.Club = a.Club;
    m.BirthDate = BirthDateForAge(AgeOfGrade(a.Grade));
    m.RoleName = "Clubber";
    std::vector<std::string> teams;
    // Only teams of the clubber's own club are candidates. Without any, nothing is drawn and Team
    // stays empty.
    for (const auto& [club, team] : FTeams)
      if (club == a.Club) teams.push_back(team);
    if (!teams.empty()) m.Team = Pick(teams);
    // One draw is cut into bands: 0 to 3 Visitor, 4 to 6 Prospect, 7 to 9 Inactive and 10 to 99
    // Active, that is 4, 3, 3 and 90 percent.
    const uint32_t r = FRandom() % 100;
    m.Status = r < 4 ? "Visitor" : r < 7 ? "Prospect" : r < 10 ? "Inactive" : "Active";
    return m;
  }

  TMember Leader(const std::string& Last) {
    TMember m;
    m.Gender = Chance(60) ? "Female" : "Male";
    m.First = Pick(m.Gender == "Female" ? FFemale : FMale);
    m.Last = Last;
    m.MemberType = "Leader";
    m.Club = Pick(FClubs);
    static const char* const roles[] = {"Commander", "Director", "Secretary", "Game Director", "Listener"};
    // Three in four are plain leaders; the others share the five roles evenly. The 5 must follow
    // the length of the array when a role is added or removed.
    m.RoleName = Chance(75) ? "Leader" : roles[FRandom() % 5];
    // One leader is born on 29 February, whose birthday falls on that day
    // of the year 2000 in the birthday lists.
    if (!FLeapDayWritten) {
      m.BirthDate = EncodeDate(1988, 2, 29);
      // The flag belongs to the writer, so the first leader of a run takes the leap day and later
      // ones get a drawn age of 25 to 59.
      FLeapDayWritten = true;
    } else {
      m.BirthDate = BirthDateForAge(25 + static_cast<int>(FRandom() % 35));
    }
    m.Status = Chance(6) ? "Inactive" : "Active";
    return m;
  }

  // The leader counts towards Size: a led household of one is a leader alone, and one of three is
  // a leader with two clubbers. The members are drawn completely before the household row is
  // begun.
  void Household(int Size, bool Led) {
    const std::string last = Pick(FLast);
    std::vector<TMember> members;
    if (Led) {
      // Now and then a parent keeps a last name of their own.
      members.push_back(Leader(Size == 2 && Chance(15) ? Pick(FLast) : last));
    }
    while (static_cast<int>(members.size()) < Size) members.push_back(Clubber(last));

    const std::string parent = Pick(FFemale) + " and " + Pick(FMale) + " " + last;
    ksdb::TKSDBTable& household = OpenShared(DM1()->tblHousehold);
    household.Append();
    household.FieldByName("Filing_Name")->SetAsString(last);
    household.FieldByName("Mailing_Name")->SetAsString("The " + last + " Family");
    household.FieldByName("Parent_Name")->SetAsString(parent);
    // House numbers run from 10 to 899.
    household.FieldByName("Address_Line1")->SetAsString(std::to_string(10 + FRandom() % 890) + " " + Pick(FStreets));
    household.FieldByName("City")->SetAsString(FCity);
    household.FieldByName("State")->SetAsString(FState);
    household.FieldByName("Postal_Code")->SetAsString(Pick(FPostalCodes));
    household.FieldByName("Country")->SetAsString(FCountry);
    household.FieldByName("Church_Name")->SetAsString(FChurch);
    household.FieldByName("Status")->SetAsString("Active");
    StampCreatedAndModified(&household);
    household.Post();
    // The number exists only once the row is posted. It links the person and contact rows written
    // below to this household.
    const int32_t householdID = household.LastAutoIncValue();

    for (const TMember& m : members) Person(householdID, m);
    Communication(householdID, last, parent);
    // These two run last, when the members' rows are posted, because they work from the
    // household's number alone and need the complete household in the tables.
    UpdateHouseholdFilingName(householdID);
    SetHouseholdStatus(householdID);
  }

  // Writes the Person row and then its one Role row, which needs the number that posting the
  // person produced.
  void Person(int32_t HouseholdID, const TMember& m) {
    ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
    const bool clubber = m.MemberType == "Clubber";
    // An active leader is always registered, an active clubber in nine cases of ten, and a member
    // of another status never. The chance is drawn only for active clubbers.
    const bool registered = clubber ? (m.Status == "Active" && Chance(90)) : m.Status == "Active";
    int y = 0, mo = 0, d = 0;
    DecodeDate(m.BirthDate, y, mo, d);
    person.Append();
    person.FieldByName("Household_ID")->SetAsInteger(HouseholdID);
    person.FieldByName("First_Name")->SetAsString(m.First);
    person.FieldByName("Last_Name")->SetAsString(m.Last);
    person.FieldByName("Preferred_Name")->SetAsString(m.First);
    person.FieldByName("Filing_Name")->SetAsString(FormatFilingName(m.First, m.Last, ""));
    person.FieldByName("Mailing_Name")->SetAsString(m.First + " " + m.Last);
    person.FieldByName("Greeting")->SetAsString(m.First);
    person.FieldByName("Gender")->SetAsString(m.Gender);
    person.FieldByName("Member_Type")->SetAsString(m.MemberType);
    person.FieldByName("Status")->SetAsString(m.Status);
    // 1 September of the club year's first year or of one of the three years before it.
    person.FieldByName("Date_Joined")->SetAsDateTime(EncodeDate(FFirstYear - static_cast<int>(FRandom() % 4), 9, 1));
    person.FieldByName("Birth_Date")->SetAsDateTime(m.BirthDate);
    // The birthday is carried over to 2000. Being a leap year, it also has a 29 February, so a
    // birth date of 29 February 1988 becomes 29 February 2000 instead of an invalid date.
    person.FieldByName("BDate_Hidden")->SetAsDateTime(EncodeDate(2000, mo, d));
    if (!m.Grade.empty()) person.FieldByName("Grade")->SetAsString(m.Grade);
    for (const char* flag : {"Activity_Permission", "Photo_Permission", "Travel_Permission", "Medical_Release"}) {
      person.FieldByName(flag)->SetAsString(Chance(90) ? "Yes" : "No");
    }
    person.FieldByName("Registration_Current")->SetAsString(registered ? "Yes" : "No");
    if (registered) {
      // A day from 1 to 30 August of the club year's first year.
      person.FieldByName("Registration_Date")
          ->SetAsDateTime(EncodeDate(FFirstYear, 8, 1) + static_cast<double>(FRandom() % 30));
    }
    person.FieldByName("Translation")->SetAsString(FTranslation);
    person.FieldByName("LIT")->SetAsString("No");
    person.FieldByName("Has_Uniform")->SetAsString(Chance(50) ? "Yes" : "No");
    person.FieldByName("Training_Completed")->SetAsString(clubber ? "No" : (Chance(70) ? "Yes" : "No"));
    person.FieldByName("Approved")->SetAsString(clubber ? "No" : "Yes");
    person.FieldByName("Yrs_of_Service")->SetAsInteger(0);
    person.FieldByName("Service_Pin_Yrs")->SetAsInteger(0);
    person.FieldByName("Photos")->SetAsInteger(0);
    person.FieldByName("IsCheckedOut")->SetAsBoolean(false);
    person.FieldByName("Checkout_Key")->SetAsInteger(0);
    person.FieldByName("LockChanged")->SetAsBoolean(false);
    StampCreatedAndModified(&person);
    person.Post();
    const int32_t personID = person.LastAutoIncValue();

    ksdb::TKSDBTable& role = OpenShared(DM1()->tblRole);
    role.Append();
    role.FieldByName("Person_ID")->SetAsInteger(personID);
    role.FieldByName("Club_Year")->SetAsString(FClubYear);
    role.FieldByName("Club_Name")->SetAsString(m.Club);
    role.FieldByName("Role_Name")->SetAsString(m.RoleName);
    role.FieldByName("Team_Name")->SetAsString(m.Team);
    // The sample's teams are named by their colours.
    role.FieldByName("Team_Color")->SetAsString(m.Team.empty() ? "None" : m.Team);
    role.FieldByName("IsPrimary")->SetAsBoolean(true);
    StampCreatedAndModified(&role);
    role.Post();
  }

  // One row of each automatic contact type; the first of each category is
  // the household's primary entry.
  void Communication(int32_t HouseholdID, const std::string& Last, const std::string& Parent) {
    ksdb::TKSDBTable& comm = OpenShared(DM1()->tblCommunication);
    std::vector<std::string> categories;
    for (const auto& [type, category] : FCommTypes) {
      // A category not met before makes its row primary. Types of the categories Phone, Phone and
      // E-mail come out as primary, not primary, primary.
      const bool primary = std::find(categories.begin(), categories.end(), category) == categories.end();
      if (primary) categories.push_back(category);
      const bool email = category == "E-mail";
      const bool cell = type == "Cell Phone";
      std::string lower = Last;
      // The parameter is an unsigned char because tolower is undefined for negative values, which
      // a plain char can hold for letters outside ASCII.
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      comm.Append();
      comm.FieldByName("Household_ID")->SetAsInteger(HouseholdID);
      // Zero ties the row to the household and to no single member.
      comm.FieldByName("Person_ID")->SetAsInteger(0);
      comm.FieldByName("Category")->SetAsString(category);
      comm.FieldByName("Type")->SetAsString(type);
      // The household number keeps the mail addresses of families with the same last name apart.
      comm.FieldByName("Display_As")
          ->SetAsString(email ? lower + std::to_string(HouseholdID) + "@example.org" : Phone());
      comm.FieldByName("Contact_Person")->SetAsString(Parent);
      if (cell && !FCarriers.empty()) comm.FieldByName("Carrier")->SetAsString(Pick(FCarriers));
      comm.FieldByName("OkToText")->SetAsBoolean(cell);
      comm.FieldByName("IsPrimary")->SetAsBoolean(primary);
      comm.FieldByName("IsPrivate")->SetAsBoolean(false);
      StampCreatedAndModified(&comm);
      comm.Post();
    }
  }

  std::mt19937 FRandom;
  std::vector<std::string> FFemale, FMale, FLast, FStreets, FPostalCodes, FCarriers, FClubs;
  std::string FCity, FState, FCountry, FChurch, FAreaCode, FTranslation, FClubYear;
  std::vector<TAssignment> FAssignments;
  // The pairs hold club and team name in FTeams, and contact type and category in FCommTypes.
  std::vector<std::pair<std::string, std::string>> FTeams, FCommTypes;
  std::vector<std::pair<std::string, int>> FAgeOfGrade;
  int FReferenceMonth = 9, FReferenceDay = 1, FFirstYear = 0;
  bool FLeapDayWritten = false;
};

}  // namespace

// Does nothing for a Count of zero or less. Other obstacles, such as an unreadable sample file or
// missing lookup rows, are thrown as exceptions, and rows already posted are rolled back.
void WriteSampleMembers(const std::string& Folder, const std::string& SampleFile, uint32_t Seed, int32_t Count) {
  if (Count <= 0) return;
  // The shared routines work on the one module that DM1() returns, so a module already open over
  // another folder would clash with the one created here.
  if (DM1() != nullptr) throw std::runtime_error("the sample members are written with the data modules closed");
  TMemIniFile sample;
  if (!sample.LoadFromFile(SampleFile)) throw std::runtime_error("cannot read " + SampleFile);

  // Without a running application the stamps take the builder's moment from
  // a headless one of our own, whose clock stands still.
  std::unique_ptr<TApplication> ownApplication;
  if (Application == nullptr) {
    auto backend = std::make_unique<THeadlessBackend>(kBuildMoment);
    // Turning a reported failure into an exception sends it through the rollback below instead of
    // letting the run continue.
    backend->OnFailure = [](const std::string& message) { throw std::runtime_error(message); };
    ownApplication = std::make_unique<TApplication>(std::move(backend));
  }
  // Must come before the two calls below, as it records the values they replace.
  TSessionValues restore;
  SetCurrentUser(kBuilderUser, "", "", "", 0);
  SetIsPrimaryDatabase(true);

  ksdb::TKSDBDatabase database(nullptr);
  database.SetDatabaseName(RavirDatabaseName);
  database.SetDirectory(Folder);
  // The routines open and close their queries over the same few tables for
  // every household; kept open, the tables are not looked up again each time.
  database.SetKeepTablesOpen(true);
  database.Open();
  // Declared after the database and so destroyed before it: the data module goes first, while its
  // database is still open. If creating the module throws, Dm1 is still null and deleting it does
  // nothing.
  struct TClose {
    ksdb::TKSDBDatabase& D;
    TDM1* Dm1 = nullptr;
    ~TClose() {
      delete Dm1;
      D.Close();
    }
  } close{database};
  close.Dm1 = new TDM1(nullptr);
  // Needs the open database, and must come before TMemberWriter is created, because its
  // constructor reads the current club year.
  SetCurrentClubYear(VarToStr(TRavirQuery("select Current_Club_Year from Administration").Scalar()));
  // One transaction: the rows reach the files once, not row by row.
  database.StartTransaction();
  try {
    // The writer's lookups run inside the transaction as well, so a failure while reading takes
    // the same way out as one while writing.
    TMemberWriter(sample, Seed).Run(Count);
    database.Commit();
  } catch (...) {
    database.Rollback();
    throw;
  }
}

}  // namespace ks
