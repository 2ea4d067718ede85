// The item assignment dialogs shown for real (Qt, offscreen) over the
// starting folder's sample members and curriculum, club year 2026-2027
// (pictures under $KS_SCREENSHOTS when set):
//
// handbook-assignment-one-member.png: "Assign Handbooks" for a Sparks
// clubber: his header, the books in use of his translation that he does not
// have (he has both Sparks books, listed under "Handbooks already
// assigned:"), "Translation:" with its tip, "The Primary book" and "A
// Current book" ticked and the three actions.
// handbook-assignment-three-members.png: the same dialog for three members:
// the header "The selected book(s) will be assigned to the 3 selected
// members", no assigned-books grid.
// uniform-assignment-lit.png: "Assign a Uniform" for a T&T clubber who is an
// LIT in Sparks: the first display choice naming his club and his LIT club,
// and under it the T&T vest and the Sparks student leader shirt (not the
// commander's vest), the three actions ticked as the options say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/programme_registration.h"
#include "app/programme/uniform_assignment_dialog.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AssignmentDialogsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    SetIsPrimaryDatabase(true);
    SetFormManager(&Manager);
    RegisterProgrammeWindows();
  }
  void TearDown() override {
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  // The Active clubbers whose primary club of the year is aClub.
  static std::vector<int32_t> Clubbers(const std::string& aClub) {
    TRavirQuery q(
        "select P.Person_ID from Person P, Role R where R.Person_ID = P.Person_ID and R.IsPrimary = True and "
        "R.Club_Year = '2026-2027' and R.Club_Name = :vClub and P.Status = 'Active' and P.Member_Type = 'Clubber' "
        "order by P.Person_ID");
    std::vector<int32_t> out;
    for (ksdb::TKSDBQuery& r = q.Str("vClub", aClub).Open(); !r.Eof(); r.Next())
      out.push_back(r.FieldByName("Person_ID")->AsInteger());
    return out;
  }
  void Picture(TForm* aDialog, const std::string& aName) {
    aDialog->Show();
    qt::TurnEventLoop();
    kstest::qtpictures::SaveWindowPng(*aDialog, Dir.path(), aName);
  }
  TMainWindowRoutines Routines;
  TFormManager Manager;
  kstest::TempDir Dir;
};

TEST_F(AssignmentDialogsQtTest, PicturesOfTheHandbookDialogForOneAndForThreeMembers) {
  const std::vector<int32_t> sparks = Clubbers("Sparks");
  ASSERT_GE(sparks.size(), 3u);
  auto* one = MakeForm<TFormHandbookAssignmentDlg>(Application);
  one->SetupAssignment("Sparks", sparks[0]);
  // He has his club's two books: the list shows every book in use.
  one->rgDisplayOptions->SetItemIndex(1);
  Picture(one, "handbook-assignment-one-member.png");
  EXPECT_TRUE(one->cxGridAssigned->Visible());
  EXPECT_GT(one->tvItems->RowCount(), 0);
  EXPECT_TRUE(one->cbPrimary->Checked());
  EXPECT_TRUE(one->cbCurrent->Checked());
  delete one;

  auto* three = MakeForm<TFormHandbookAssignmentDlg>(Application);
  three->SetupAssignment("Sparks", 0);
  for (size_t i = 0; i < 3; ++i) three->AddPersonID(std::to_string(sparks[i]));
  Picture(three, "handbook-assignment-three-members.png");
  EXPECT_EQ(three->lblHeader->Caption(), "The selected book(s) will be assigned to the 3 selected members");
  EXPECT_FALSE(three->cxGridAssigned->Visible());
  delete three;
}

TEST_F(AssignmentDialogsQtTest, PictureOfTheUniformDialogOfAnLIT) {
  const std::vector<int32_t> tnt = Clubbers("T&T");
  ASSERT_FALSE(tnt.empty());
  const int32_t lit = tnt.front();
  TRavirQuery("update Person set LIT = 'Yes' where Person_ID = :vID").Int("vID", lit).Exec();
  TRavirQuery(
      "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (:vID, '2026-2027', 'Sparks', "
      "'Leader-in-Training', False)")
      .Int("vID", lit)
      .Exec();
  // The sample holds no uniforms: his club's, a leader's and his LIT
  // club's student leader shirt.
  for (const char* row : {"'KSU01', 'T&T Vest', 18, 'Truth & Training'", "'KSU02', 'T&T Commander Vest', 25, 'Truth & Training'",
                          "'KSU03', 'Sparks Student Leader Shirt', 15, 'Sparks'"})
    TRavirQuery(std::string("insert into Inventory (Item_Number, Description, Sell_Price, Base_Club, qty_in_stock, "
                            "Is_Uniform, In_Use, Obsolete) values (") + row + ", 12, True, True, False)")
        .Exec();
  auto* d = MakeForm<TFormUniformAssignmentDlg>(Application);
  d->SetupAssignment("T&T", lit);
  Picture(d, "uniform-assignment-lit.png");
  EXPECT_EQ(d->MemberType, "LIT");
  EXPECT_EQ(d->tvItems->RowCount(), 2);
  EXPECT_EQ(d->rgDisplayOptions->Items[0],
            "Show \"T&&T\" Clubber and \"Sparks\" LIT uniforms marked as \"In Use\"");
  delete d;
}

}  // namespace
}  // namespace ks
