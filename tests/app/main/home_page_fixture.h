// The home page's routines over a small club year of their own: the
// starting folder's calendar, members, roles, session rows, books and
// visitors replaced by the rows each test adds, in club year 2026-2027.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/foundation/form_manager_windows.h"
#include "platform/ui/forms.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {

class HomePageTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    for (const char* table : {"Club_Session", "Person", "Role", "Person_Session", "Book", "Visitor"})
      Exec(std::string("delete from ") + table);
    ks::SetCurrentClubYear("2026-2027");
  }

  static std::string Iso(ks::TDateTime aDate) { return IsoDate(aDate); }
  // A club date (or, IsClubDate false, another calendar row) with its
  // attendance figures; Meeting_Day is the date's weekday unless given.
  void Session(const std::string& aClub, ks::TDateTime aDate, int aWeek, int aClubbers = 0, int aLeaders = 0,
               bool aIsClubDate = true, bool aNeedsUpdate = false, std::string aMeetingDay = "") {
    if (aMeetingDay.empty()) aMeetingDay = ks::GetDayOfWeekName(aDate);
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, IsClubDate, "
         "Clubbers, Leaders, NeedsToBeUpdated) values ('2026-2027', '" + aClub + "', '" + Iso(aDate) + "', " +
         std::to_string(aWeek) + ", '1st', '" + aMeetingDay + "', " + (aIsClubDate ? "True" : "False") + ", " +
         std::to_string(aClubbers) + ", " + std::to_string(aLeaders) + ", " + (aNeedsUpdate ? "True" : "False") + ")");
  }
  // A member with a primary role of the year in aClub; aBirthday (0: none)
  // also fills BDate_Hidden, the birthday moved into 2000.
  void Member(int32_t aID, const std::string& aFirst, const std::string& aClub, ks::TDateTime aBirthday = 0,
              const std::string& aStatus = "Active", const std::string& aType = "Clubber") {
    std::string birth = "null", hidden = "null";
    if (aBirthday != 0) {
      int y = 0, m = 0, d = 0;
      ks::DecodeDate(aBirthday, y, m, d);
      birth = "'" + Iso(aBirthday) + "'";
      hidden = "'" + Iso(ks::EncodeDate(2000, m, d)) + "'";
    }
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
         "Birth_Date, BDate_Hidden) values (" + std::to_string(aID) + ", 1, '" + aFirst + "', 'Tester', 'Tester, " +
         aFirst + "', '" + aType + "', '" + aStatus + "', " + birth + ", " + hidden + ")");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (" +
         std::to_string(aID) + ", '2026-2027', '" + aClub + "', '" + aType + "', 'Red', True)");
  }
  // A session row of the member on the date.
  void Attend(int32_t aID, const std::string& aClub, ks::TDateTime aDate) {
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
         "Attend) values (" + std::to_string(aID) + ", 1, '2026-2027', '" + aClub + "', '" + Iso(aDate) +
         "', 'Active', 1)");
  }
  // The first column of every row of aQuery's result, joined by ",".
  template <class Q>
  static std::string Names(Q& aQuery, const char* aColumn = "Filing_Name") {
    std::string out;
    for (aQuery.First(); !aQuery.Eof(); aQuery.Next())
      out += (out.empty() ? "" : ",") + aQuery.FieldByName(aColumn)->AsString();
    return out;
  }
};

using namespace ks;
// A member window that records what it was handed.
class TStandInMemberWindow : public TForm, public IMemberWindow {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormMember"; }
  void SetupRecord(int aRecordID, const std::string& aMemberType) override { Setup = {aRecordID, aMemberType}; }
  void LoadValuesFromExistingMember(int aPerson_ID, const std::string& aMemberType) override {
    Loaded = {aPerson_ID, aMemberType};
  }
  int PersonID() const override { return 0; }
  int HouseholdID() const override { return 0; }
  TComponentRef<TForm>& MemberList(int) override { return FList; }
  void RefreshAttendanceData() override {}
  void RefreshHandbookData() override {}
  void RefreshMemberData() override {}
  void RefreshOtherPersons() override {}
  void RefreshHouseholdData() override {}
  void RefreshPhoto() override {}
  void RefreshRoleData() override {}
  void RefreshVisitorData() override {}
  void SetCustomFieldDisplayName() override {}
  std::pair<int, std::string> Setup{-1, ""}, Loaded{-1, ""};

 private:
  TComponentRef<TForm> FList;
};

inline ks::TDateTime HomeDay(int y, int m, int d) { return ks::EncodeDate(y, m, d); }

}  // namespace kstest::foundation
