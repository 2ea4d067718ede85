// A lookup combo of several columns: the rows carry every column, the box
// shows and matches the chosen one, Delete empties the choice, and the
// state lists the rows as "col1 | col2".
#include <gtest/gtest.h>

#include "tests/platform/data/memory_dataset.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

// Sets up a two-row team table behind a data source and a lookup combo on a shown form, then
// checks what the combo makes of it. Rows flow from the data set through the source into the
// combo's items and columns, while the key value follows the user's selection. The tests share
// this set-up and change the combo's properties afterwards, so each depends on the starting values
// given here.
class LookupColumnsTest : public TUiTest {
 protected:
  void SetUp() override {
    TUiTest::SetUp();
    teams = new TMemoryDataSet(Application);
    teams->SetColumns({{"Club_Name", ftString, 20}, {"Team_Name", ftString, 20}, {"Location", ftString, 20}});
    teams->AddRow({Variant("Sparks"), Variant("Flames"), Variant("Hall")});
    teams->AddRow({Variant("T&T"), Variant("Eagles"), Variant("Gym")});
    teams->Open();
    source = new TDataSource(Application);
    source->SetDataSet(teams);
    form = new TForm(Application);
    form->SetName("FormTeams");
    combo = new TLookupComboBox(form);
    combo->SetName("lcbTeam");
    combo->SetParent(form);
    combo->SetBounds(8, 8, 200, 21);
    combo->KeyField = "Team_Name";
    combo->ListFieldNames = "Club_Name;Team_Name;Location";
    // Two captions for three fields: the third column falls back to its field name, "Location", as
    // the first test expects.
    combo->ListColumnCaptions = "Club Name;Team Name";
    // Counts from 0, so 1 makes Team_Name the column shown in the box and matched by Select.
    combo->ListFieldIndex = 1;
    combo->ClearKeyOnDelete = true;
    combo->SetDropDownRows(12);
    combo->SetListSource(source);
    form->Show();
  }
  TMemoryDataSet* teams = nullptr;
  TDataSource* source = nullptr;
  TForm* form = nullptr;
  TLookupComboBox* combo = nullptr;
};

TEST_F(LookupColumnsTest, RowsShowEveryColumnAndTheBoxTheChosenOne) {
  // Items holds just the chosen column, with a line end after every row, the last included.
  EXPECT_EQ(combo->Items.Text(), "Flames\nEagles\n");
  ASSERT_EQ(combo->Rows().size(), 2u);
  EXPECT_EQ(combo->Rows()[1], (std::vector<std::string>{"T&T", "Eagles", "Gym"}));
  EXPECT_EQ(combo->ColumnCaptions(), (std::vector<std::string>{"Club Name", "Team Name", "Location"}));
  EXPECT_EQ(combo->DropDownRows(), 12);
  EXPECT_NE(combo->DescribeState().find("\n  Sparks | Flames | Hall\n  T&T | Eagles | Gym"), std::string::npos);

  ASSERT_TRUE(ui().Select(combo, "Eagles"));
  EXPECT_EQ(combo->KeyValue(), "Eagles");
  EXPECT_EQ(combo->Text(), "Eagles");
  ui().Key(combo, VK_DELETE);
  EXPECT_EQ(combo->KeyValue(), "");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // With the flag off, the same key press must leave the selection alone.
  combo->ClearKeyOnDelete = false;
  ASSERT_TRUE(ui().Select(combo, "Flames"));
  ui().Key(combo, VK_DELETE);
  EXPECT_EQ(combo->KeyValue(), "Flames") << "Delete clears only when asked to";
}

TEST_F(LookupColumnsTest, OneListFieldStaysOneColumn) {
  // With the list of several fields emptied, ListField decides the single column. RefreshItems
  // then rebuilds the rows from the changed properties.
  combo->ListFieldNames.clear();
  combo->ListField = "Location";
  combo->RefreshItems();
  EXPECT_EQ(combo->Items.Text(), "Hall\nGym\n");
  EXPECT_EQ(combo->Rows()[0], (std::vector<std::string>{"Hall"}));
}

}  // namespace
}  // namespace kstest
