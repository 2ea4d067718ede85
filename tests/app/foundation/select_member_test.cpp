// The member picker over a copy of the starting DATA folder whose sample
// members give way to a few whose filing names hold an apostrophe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/dialog_select_member.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/grid/griddriver.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Tests the member search by typing into the dialog, reading back the rows of its Query1 and
// checking which Person_ID reaches the main form's FFindDialogRecordID. SetUp leaves five people,
// three of whom have o'b in their filing name in some casing and at different positions; the other
// two show what must not match.
class SelectMemberTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    Exec("delete from Person");
    for (const char* filing : {"O'Brien, Pat", "Lobo, O'Brady", "Obrien, Sam", "Brown, Tom", "Zo'be, Ann"}) {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName(RavirDatabaseName);
      q.SetSQL("insert into Person (First_Name, Last_Name, Filing_Name, Member_Type, Status) "
               "values ('A', 'B', :vFiling, 'Clubber', 'Active')");
      // Bound as a parameter, so the apostrophe in the name needs no doubling.
      q.ParamByName("vFiling")->SetAsString(filing);
      q.ExecSQL();
    }
  }
  // Walks the dialog's own query, so the names come in the order the user sees, and puts the
  // cursor back on the first row afterwards.
  static std::vector<std::string> Names(TDialogSelectMember& d) {
    std::vector<std::string> names;
    for (d.Query1->First(); !d.Query1->Eof(); d.Query1->Next()) names.push_back(d.Query1->FieldByName("Filing_Name")->AsString());
    d.Query1->First();
    return names;
  }
  // The name is pasted into the SQL text, so the caller must double an apostrophe: O''Brien, Pat
  // finds O'Brien, Pat.
  int32_t IdOf(const std::string& filing) {
    return StrToInt(Value("select Person_ID from Person where Filing_Name = '" + filing + "'"));
  }
};

TEST_F(SelectMemberTest, SearchesWithTheTypedTextAsAParameter) {
  auto* dlg = MakeForm<TDialogSelectMember>(Application);
  ui().ExpectModal<TDialogSelectMember>([&](TDialogSelectMember& d, TUiDriver& drv) {
    EXPECT_EQ(d.ActiveControl(), d.cxTextEditSearch);
    drv.Type(d.cxTextEditSearch, "o'b");
    const std::vector<std::string> lower = Names(d);
    // The text may match anywhere, as in the middle of Zo'be, while Obrien without its apostrophe
    // stays out.
    EXPECT_EQ(lower, (std::vector<std::string>{"Lobo, O'Brady", "O'Brien, Pat", "Zo'be, Ann"}));
    EXPECT_EQ(d.Query1->SQL().Text().find("'B"), std::string::npos);
    EXPECT_EQ(d.Query1->SQL().Text().find("'b"), std::string::npos);
    for (int i = 0; i < 3; ++i) drv.Key(d.cxTextEditSearch, VK_BACK);
    drv.Type(d.cxTextEditSearch, "O'B");
    EXPECT_EQ(Names(d), lower);
    // The wildcards of LIKE stay wildcards.
    for (int i = 0; i < 3; ++i) drv.Key(d.cxTextEditSearch, VK_BACK);
    drv.Type(d.cxTextEditSearch, "b_o");
    // The underscore stands for exactly one character, so b_o matches the Bro of Brown and nothing
    // in the other four names.
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Brown, Tom"}));
    drv.Key(d.cxTextEditSearch, VK_ESCAPE);
  });
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  ui().Pump();
  EXPECT_EQ(Main().FFindDialogRecordID, 0);
}

TEST_F(SelectMemberTest, OkAndADoubleClickChooseTheFocusedMember) {
  for (bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick ? "double-click" : "OK");
    // Reset for each round, or the second could pass on the ID left by the first.
    Main().FFindDialogRecordID = 0;
    auto* dlg = MakeForm<TDialogSelectMember>(Application);
    dlg->SetSearchText("o'b");
    ui().ExpectModal<TDialogSelectMember>([&](TDialogSelectMember& d, TUiDriver& drv) {
      TGridDriver grid(drv);
      if (doubleClick) {
        // Rows count from zero, so 1 is O'Brien, Pat, the second of the three matches. Choosing
        // the first row would not show that the focus counts.
        grid.DoubleClick(d.cxGrid1DBTableView1, 1);
      } else {
        grid.FocusRow(d.cxGrid1DBTableView1, 1);
        drv.Click(d.btnOK);
      }
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    ui().Pump();
    EXPECT_EQ(Main().FFindDialogRecordID, IdOf("O''Brien, Pat"));
  }
}

}  // namespace
}  // namespace kstest::foundation
