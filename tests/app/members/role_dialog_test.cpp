// The roles dialog, headless over the emptied starting folder's 2026-2027
// (Sparks and T&T meet on Wednesdays, Trek and Journey on Sundays), club
// date 16 December 2026: the rules of a new role, the club changes of a
// primary role, a leader's further roles, the service rows, the orphan
// session rows, deletion, Verify, closing, the help panel and the lock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/members/role_dialog.h"
#include "platform/grid/griddriver.h"
#include "tests/app/members/members_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const std::string kBlank = "\n\n";

class RoleDialogTest : public MembersTest {
 protected:
  void SetUp() override {
    MembersTest::SetUp();
    SetClubDate(Day(2026, 12, 16));
  }
  static std::string Id(int32_t a) { return std::to_string(a); }
  // A member of the household without any role.
  int32_t Bare(int32_t aID, const std::string& aFirst, const std::string& aType = "Clubber") {
    Member(aID, aFirst, "Sparks", aType);
    Exec("delete from Role where Person_ID = " + Id(aID));
    return aID;
  }
  // A leader with his primary role and his session rows in the club.
  int32_t Leader(int32_t aID, const std::string& aFirst, const std::string& aClub) {
    Member(aID, aFirst, aClub, "Leader");
    Main().CreateSessionPointRecords(aID, aClub, "Leader");
    return aID;
  }
  int32_t RoleOf(int32_t aPerson, const std::string& aClub) {
    return std::stoi(Value("select max(Role_ID) from Role where Person_ID = " + Id(aPerson) + " and Club_Name = '" +
                           aClub + "'"));
  }
  int SessionRows(int32_t aPerson, const std::string& aClub, const std::string& aMore = "") {
    return Count("Person_Session where Person_ID = " + Id(aPerson) + " and Club_Name = '" + aClub + "'" + aMore);
  }
  int ClubDates(const std::string& aClub) {
    return Count("Club_Session where Club_Year = '2026-2027' and IsClubDate = True and Club_Name = '" + aClub + "'");
  }
  std::string Roles(int32_t aPerson) {
    return Rows("select Club_Name, Role_Name, IsPrimary from Role where Person_ID = " + Id(aPerson) +
                " order by Club_Name, Role_Name, IsPrimary");
  }
  std::string Services(int32_t aPerson) {
    return Rows("select Club_Name, Leadership_Role from Leader_Service where Person_ID = " + Id(aPerson) +
                " order by Club_Name, Leadership_Role");
  }
  std::string Lit(int32_t aPerson) { return Value("select LIT from Person where Person_ID = " + Id(aPerson)); }
  void AttendFirst(int32_t aPerson, const std::string& aClub) {
    Exec("update Person_Session set Attend = 1 where Person_ID = " + Id(aPerson) + " and Club_Name = '" + aClub +
         "' and Session_Date = (select min(Session_Date) from Person_Session where Person_ID = " + Id(aPerson) +
         " and Club_Name = '" + aClub + "')");
  }
  // Shows the dialog on the role (0: a new one) while Script runs; the
  // boxes are expected in order.
  void Run(int32_t aRole, int32_t aPerson, std::function<void(TFormRoleDlg&, TUiDriver&)> aScript,
           const std::vector<TAnswer>& aBoxes = {}) {
    auto* d = MakeForm<TFormRoleDlg>(Application);
    d->SetupRecord(aRole, aPerson);
    ASSERT_TRUE(d->RecordLoaded());
    ui().ExpectModal<TFormRoleDlg>(std::move(aScript));
    for (const TAnswer& b : aBoxes) ui().Expect(b.box).Answer(b.answer);
    ShowModalAndFree(d);
  }
  // As a user's edit in the grid: the row goes into editing first.
  static void Set(TFormRoleDlg& d, const char* aField, const std::string& aValue) {
    if (!IsEditMode(d.qryRole->State())) d.qryRole->Edit();
    d.qryRole->FieldByName(aField)->SetAsString(aValue);
  }
};

TEST_F(RoleDialogTest, ANewRoleIsCheckedAndStoredByTheRules) {
  struct TCase {
    const char* Role;
    const char* Club;
    const char* Colour;
    const char* Error;   // "" when the save passes
    const char* Stored;  // Club, role, primary, colour
  };
  const TCase cases[] = {
      {"Clubber", "Sparks", "", "", "Sparks,Clubber,True,None"},
      {"Clubber", "Sparks", "Blue", "", "Sparks,Clubber,True,Blue"},
      {"", "Sparks", "", "The Role name must not be blank", ""},
      {"Clubber", "", "", "The Club name must not be blank", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Role) + "/" + c.Club + "/" + c.Colour);
    Exec("delete from Person_Session where Person_ID = 9101");
    Exec("delete from Person where Person_ID = 9101");
    Bare(9101, "Ann");
    std::vector<TAnswer> boxes;
    if (*c.Error != 0) boxes.push_back({Box::Error(c.Error)});
    Run(0, 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
      // The year's first role is primary without its box ticked.
      EXPECT_TRUE(d.qryRole->FieldByName("IsPrimary")->AsBoolean());
      Set(d, "Role_Name", c.Role);
      Set(d, "Club_Name", c.Club);
      Set(d, "Team_Color", c.Colour);
      drv.Click(d.dxBarButtonSave);
      drv.Click(d.dxBarButtonClose);
    }, boxes);
    EXPECT_EQ(Rows("select Club_Name, Role_Name, IsPrimary, Team_Color from Role where Person_ID = 9101"), c.Stored);
    EXPECT_EQ(SessionRows(9101, "Sparks"), *c.Error != 0 ? 0 : ClubDates("Sparks"));
  }
}

TEST_F(RoleDialogTest, ARoleTypedLitIsTheLeaderInTrainingRoleAndItsDeletionClearsTheMark) {
  Member(9101, "Ann", "Sparks");
  Sessions(9101, "Sparks");
  Run(0, 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    EXPECT_FALSE(d.qryRole->FieldByName("IsPrimary")->AsBoolean()) << "the member has a role this year";
    Set(d, "Role_Name", "lit");
    Set(d, "Club_Name", "Trek");
    drv.Click(d.dxBarButtonSave);
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Roles(9101), "Sparks,Clubber,True|Trek,Leader-in-Training,False");
  EXPECT_EQ(Lit(9101), "Yes");
  EXPECT_EQ(SessionRows(9101, "Trek", " and Member_Type = 'Leader'"), ClubDates("Trek"));

  Run(RoleOf(9101, "Trek"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    drv.Click(d.dxBarButtonDelete);
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Question("Delete this Leader-in-Training role for the Trek club? "), mrYes}});
  EXPECT_EQ(Roles(9101), "Sparks,Clubber,True");
  EXPECT_EQ(Lit(9101), "No");
  EXPECT_EQ(SessionRows(9101, "Trek"), 0);
  EXPECT_EQ(SessionRows(9101, "Sparks"), ClubDates("Sparks"));
}

}  // namespace
}  // namespace kstest::foundation
