// The sample record window over a member-like dataset: what its data-aware
// editors show in each state, the common data-aware interface (one loop
// makes every editor read-only, one call posts every pending value), and
// access keys.
#include <gtest/gtest.h>

#include "tests/platform/data/memory_dataset.h"
#include "tests/platform/ui/test_forms.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

class RecordWindowTest : public TUiTest {
 protected:
  void SetUp() override {
    TUiTest::SetUp();
    clubs = new TMemoryDataSet(Application);
    clubs->SetColumns({{"Club_ID", ftInteger}, {"Club_Name", ftString, 30}, {"Fee", ftCurrency}});
    clubs->AddRow({Variant(int32_t(1)), Variant("Sparks"), Variant(1250.5)});
    clubs->AddRow({Variant(int32_t(2)), Variant("Trek"), Variant(-3.0)});
    clubs->Open();
    ds = new TMemoryDataSet(Application);
    ds->SetColumns({{"Person_ID", ftInteger},
                    {"Last_Name", ftString, 30},
                    {"Dues", ftCurrency},
                    {"Birth_Date", ftDate},
                    {"Club_ID", ftInteger},
                    {"Active", ftString, 3},
                    {"Household", ftString, 30},
                    {"Photo", ftGraphic},
                    {"Notes", ftMemo}});
    ds->AddRow({Variant(int32_t(7)), Variant("Smith"), Variant(12.5), Variant(EncodeDate(2015, 3, 9)),
                Variant(int32_t(2)), Variant("Yes"), Variant("Smith Family"), Variant(), Variant("Line one\r\nLine two")});
    ds->Open();
    form = MakeForm<TFormSampleRecord>(Application);
    Get<TDataSource>("dsClubs")->SetDataSet(clubs);
    Get<TDataSource>("dsRecord")->SetDataSet(ds);
    form->Show();
  }
  template <class T>
  T* Get(const std::string& name) const {
    auto* c = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  TMemoryDataSet* clubs = nullptr;
  TMemoryDataSet* ds = nullptr;
  TFormSampleRecord* form = nullptr;
};

TEST_F(RecordWindowTest, MemoAndMoneyShowTheirTextsInEveryState) {
  auto* memo = Get<TDBMemo>("dbmNotes");
  auto* dues = Get<TDBCurrencyEdit>("dbeDues");
  auto* household = Get<TDBText>("dbtHousehold");
  EXPECT_EQ(memo->Text(), "Line one\r\nLine two");
  EXPECT_EQ(dues->Text(), "$12.50");  // the currency default
  ds->Edit();
  EXPECT_EQ(memo->Text(), "Line one\r\nLine two");
  EXPECT_EQ(dues->Text(), "12.5");  // the editing text
  ds->Cancel();

  // A display format set on the field holds for edits, texts and lists.
  auto* fee = dynamic_cast<TNumericField*>(clubs->FieldByName("Fee"));
  fee->DisplayFormat = "$,0.00;-$,0.00";
  fee->EditFormat = "0.00";
  household->SetDataSource(Get<TDataSource>("dsClubs"));
  household->SetDataField("Fee");
  EXPECT_EQ(household->Caption(), "$1,250.50");
  auto* list = new TLookupComboBox(form);
  list->KeyField = "Club_ID";
  list->ListField = "Fee";
  list->SetListSource(Get<TDataSource>("dsClubs"));
  EXPECT_EQ(list->Items.Text(), "$1,250.50\n-$3.00\n");
  clubs->Edit();
  EXPECT_EQ(fee->Text(), "1250.50");
  clubs->Cancel();
}

TEST_F(RecordWindowTest, OneLoopMakesEveryEditorReadOnlyAndBack) {
  const std::vector<IDataAwareControl*> editors = DataAwareControls(form);
  ASSERT_EQ(editors.size(), 8u);
  for (IDataAwareControl* c : editors) c->SetReadOnly(true);
  for (IDataAwareControl* c : editors) EXPECT_TRUE(c->IsReadOnly());

  auto* last = Get<TDBEdit>("dbeLastName");
  auto* dues = Get<TDBCurrencyEdit>("dbeDues");
  auto* born = Get<TDBDateEdit>("dbeBirthDate");
  auto* active = Get<TDBCheckBox>("dbcActive");
  auto* club = Get<TDBLookupComboBox>("dblClub");
  // A keystroke reaching a read-only editor (the driver itself refuses
  // to type into one).
  form->SetActiveControl(last);
  char key = 'x';
  form->DispatchKeyPress(key);
  ui().Click(active);
  ui().Key(dues, VK_UP);
  ui().Key(born, VK_UP);
  club->UserSelect(0);
  EXPECT_FALSE(dues->UserStep(1));
  EXPECT_FALSE(born->UserPickDate(EncodeDate(2016, 1, 1)));
  EXPECT_FALSE(Get<TDBImage>("dbiPhoto")->LoadPicture({1, 2, 3}));
  // Nothing was put into edit, and every editor still shows the record.
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(last->Text(), "Smith");
  EXPECT_TRUE(active->Checked());
  EXPECT_EQ(dues->Text(), "$12.50");
  EXPECT_EQ(club->Text(), "Trek");

  for (IDataAwareControl* c : editors) c->SetReadOnly(false);
  EXPECT_FALSE(last->IsReadOnly());
  EXPECT_TRUE(Get<TDBText>("dbtHousehold")->IsReadOnly());  // a text never edits
  ui().Type(last, "e");
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(last->Text(), "Smithe");
}

TEST_F(RecordWindowTest, OneCallPostsEveryPendingValue) {
  auto* last = Get<TDBEdit>("dbeLastName");
  auto* dues = Get<TDBCurrencyEdit>("dbeDues");
  auto* born = Get<TDBDateEdit>("dbeBirthDate");
  ui().Type(last, "s");
  ui().Key(dues, VK_UP);
  ui().Key(born, VK_DOWN);
  ui().Select(Get<TPageControl>("pcRecord"), "Notes");
  ui().Type(Get<TDBMemo>("dbmNotes"), "!");
  // Typed but not yet written: the focus never left the memo.
  EXPECT_EQ(ds->FieldByName("Notes")->AsString(), "Line one\r\nLine two");
  PostEditValues(form);
  EXPECT_EQ(ds->FieldByName("Last_Name")->AsString(), "Smiths");
  EXPECT_DOUBLE_EQ(ds->FieldByName("Dues")->AsFloat(), 13.5);
  EXPECT_EQ(ds->FieldByName("Birth_Date")->AsDateTime(), EncodeDate(2015, 3, 8));
  EXPECT_EQ(ds->FieldByName("Notes")->AsString(), "Line one\r\nLine two!");
  ds->Post();
  EXPECT_EQ(ds->StoredValue(1, "Last_Name").AsString(), "Smiths");  // the first record stored
}

TEST_F(RecordWindowTest, AccessKeysFocusTheLabelsControlsAndClickButtons) {
  ui().Focus(form->editNote);
  ui().Key(form->editNote, 'L', ssAlt);
  EXPECT_EQ(form->ActiveControl(), Get<TDBEdit>("dbeLastName"));
  ui().Key(form->ActiveControl(), 'N', ssAlt);
  EXPECT_EQ(form->ActiveControl(), form->editNote);
  // A check box's access key toggles it; a letter no caption marks, or
  // one without Alt, does nothing of the kind.
  ui().Key(form->editNote, 'A', ssAlt);
  EXPECT_FALSE(Get<TDBCheckBox>("dbcActive")->Checked());
  EXPECT_EQ(ds->FieldByName("Active")->AsString(), "No");
  ui().Key(form->ActiveControl(), 'Q', ssAlt);
  ui().Key(form->ActiveControl(), 'L');
  EXPECT_EQ(form->ActiveControl(), Get<TDBCheckBox>("dbcActive"));
  // A label whose control is on a hidden tab has nothing to give the focus to.
  ui().Select(Get<TPageControl>("pcRecord"), "Notes");
  EXPECT_EQ(form->AccessKeyTarget('L'), nullptr);
  EXPECT_EQ(AccessKeyOf("Fish && &Chips"), 'C');
  EXPECT_EQ(AccessKeyOf("No marks && none"), 0);
}

}  // namespace
}  // namespace kstest
