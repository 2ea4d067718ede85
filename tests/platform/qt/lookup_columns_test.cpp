// A lookup combo of several columns under Qt: its drop-down is a table
// with a header row, and the box shows the chosen column.
#include <QComboBox>
#include <QHeaderView>
#include <QTreeView>

#include "tests/platform/data/memory_dataset.h"
#include "tests/platform/qt/qt_test.h"

namespace kstest {
namespace {

using namespace ks;

// Shows lookup combos over in-memory data sets and compares each with the QComboBox that presents
// it. Rows go from a data set through a TDataSource into the combo and on to the box's model, and
// a pick in the box comes back as the combo's key value. The typed text test binds the combo to a
// second data set as well: one supplies the rows, the other holds the key being edited.
class LookupColumnsQtTest : public QtUiTest {};

TEST_F(LookupColumnsQtTest, TheDropDownIsATableWithAHeaderRow) {
  auto* teams = new TMemoryDataSet(Application);
  teams->SetColumns({{"Club_Name", ftString, 20}, {"Team_Name", ftString, 20}, {"Location", ftString, 20}});
  teams->AddRow({Variant("Sparks"), Variant("Flames"), Variant("Hall")});
  teams->AddRow({Variant("T&T"), Variant("Eagles"), Variant("Gym")});
  teams->Open();
  auto* source = new TDataSource(Application);
  source->SetDataSet(teams);
  auto* form = new TForm(Application);
  form->SetName("FormTeams");
  auto* combo = new TLookupComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 200, 21);
  combo->KeyField = "Team_Name";
  combo->ListFieldNames = "Club_Name;Team_Name;Location";
  // Runs parallel to ListFieldNames: the first caption heads the first field, and so on, separated
  // by semicolons.
  combo->ListColumnCaptions = "Club Name;Team Name;Location";
  // Counts from zero, so 1 is Team_Name. With the key "Eagles" the closed box shows "Eagles" and
  // not the club "T&T".
  combo->ListFieldIndex = 1;
  combo->SetListSource(source);
  combo->SetKeyValue("Eagles");
  form->Show();
  auto* box = qobject_cast<QComboBox*>(W(combo));
  ASSERT_NE(box, nullptr);
  auto* view = qobject_cast<QTreeView*>(box->view());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->header()->isVisibleTo(view) || !view->header()->isHidden());
  ASSERT_EQ(box->model()->columnCount(), 3);
  EXPECT_EQ(box->model()->headerData(0, Qt::Horizontal).toString(), "Club Name");
  // Row 1, column 2, both from zero: the second team's Location.
  EXPECT_EQ(box->model()->index(1, 2).data().toString(), "Gym");
  EXPECT_EQ(box->currentText(), "Eagles");
  box->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
  // signal is emitted by hand to stand for a pick. Row 0 then gives the key "Flames".
  emit box->activated(0);
  EXPECT_EQ(combo->KeyValue(), "Flames");
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

using namespace ks;

class LookupTypedTextQtTest : public QtUiTest {};

// A box that takes typed text keeps a text without a row, its key empty,
// and its drop-down follows a filter of its list.
TEST_F(LookupTypedTextQtTest, TypedTextWithoutARowStaysAndAFilterRefillsTheRows) {
  auto* names = new TMemoryDataSet(Application);
  names->SetColumns({{"ID", ftInteger, 0, true}, {"Name", ftString, 20}});
  // Makes the rows 1 A, 2 B and 3 C.
  for (int i = 1; i <= 3; ++i) names->AddRow({Variant(int32_t(i)), Variant(std::string(1, char('A' + i - 1)))});
  names->Open();
  auto* listSource = new TDataSource(Application);
  listSource->SetDataSet(names);
  auto* rows = new TMemoryDataSet(Application);
  rows->SetColumns({{"Key", ftString, 10}});
  // The key is stored as the string "1" while the list's ID is an integer; the lookup still has to
  // match them and show "A".
  rows->AddRow({Variant("1")});
  rows->Open();
  auto* source = new TDataSource(Application);
  source->SetDataSet(rows);
  auto* form = new TForm(Application);
  form->SetName("FormTyped");
  auto* combo = new TDBLookupComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 200, 21);
  combo->Style = TComboBoxStyle::csDropDown;
  combo->KeyField = "ID";
  combo->ListField = "Name";
  combo->SetListSource(listSource);
  combo->SetDataField("Key");
  combo->SetDataSource(source);
  form->Show();
  auto* box = qobject_cast<QComboBox*>(W(combo));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->currentText(), "A");
  rows->Edit();
  combo->SetText("Zed");
  // Carries the typed text to the bound field. No row is named "Zed", so the field becomes null
  // while the combo and the box keep the text.
  combo->PostEditValue();
  EXPECT_TRUE(rows->FieldByName("Key")->IsNull());
  EXPECT_EQ(combo->Text(), "Zed");
  EXPECT_EQ(box->currentText(), "Zed");
  EXPECT_EQ(box->count(), 3);
  // Drops ID 2 and keeps 1 and 3, so the box goes from three rows to two while the data set stays
  // open.
  names->SetOnFilterRecordValue([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() != 2; });
  names->SetFilteredValue(true);
  EXPECT_EQ(box->count(), 2);
  // Ends the edit begun above without posting the null key.
  rows->Cancel();
}

}  // namespace
}  // namespace kstest
