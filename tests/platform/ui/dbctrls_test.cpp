// Data-aware controls over a dataset of the tests (the data layer's memory
// dataset, compiled into this executable).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/platform/data/memory_dataset.cpp"  // NOLINT: the data tests' helper dataset
#include "tests/platform/ui/test_forms.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

class DataControlsTest : public TUiTest {
 protected:
  void SetUp() override {
    TUiTest::SetUp();
    ds = new TMemoryDataSet(Application);
    ds->SetColumns({{"ID", ftInteger, 0, true},
                    {"Name", ftString, 20},
                    {"Registered", ftString, 3},
                    {"Born", ftDate},
                    {"Image", ftGraphic},
                    {"Dues_Amount", ftCurrency}});
    ds->AddRow({Variant(int32_t(1)), Variant("Ann"), Variant("Yes"), Variant(), Variant(), Variant()});
    ds->AddRow({Variant(int32_t(2)), Variant("Bob"), Variant("No"), Variant(), Variant(), Variant()});
    source = new TDataSource(Application);
    source->SetDataSet(ds);
    ds->Open();
    form = new TForm(Application);
    edit = new TDBEdit(form);
    edit->SetParent(form);
    edit->SetDataField("Name");
    edit->SetDataSource(source);
    date = new TDBDateEdit(form);
    date->SetParent(form);
    date->SetDataField("Born");
    date->SetDataSource(source);
    money = new TDBCurrencyEdit(form);
    money->SetParent(form);
    money->SetDataField("Dues_Amount");
    money->SetDataSource(source);
    check = new TDBCheckBox(form);
    check->SetParent(form);
    check->ValueChecked = "Yes";
    check->ValueUnchecked = "No";
    check->SetDataField("Registered");
    check->SetDataSource(source);
    form->Show();
  }
  TMemoryDataSet* ds = nullptr;
  TDataSource* source = nullptr;
  TForm* form = nullptr;
  TDBEdit* edit = nullptr;
  TDBDateEdit* date = nullptr;
  TDBCurrencyEdit* money = nullptr;
  TDBCheckBox* check = nullptr;
};

TEST_F(DataControlsTest, ShowTheFieldAndFollowTheRecord) {
  EXPECT_EQ(edit->Text(), "Ann");
  EXPECT_TRUE(check->Checked());
  ds->Next();
  EXPECT_EQ(edit->Text(), "Bob");
  EXPECT_FALSE(check->Checked());
  // Disabled controls stay silent until enabled again.
  ds->DisableControls();
  ds->First();
  EXPECT_EQ(edit->Text(), "Bob");
  ds->EnableControls();
  EXPECT_EQ(edit->Text(), "Ann");
}

TEST_F(DataControlsTest, TypingEditsTheRecordAndExitWritesTheValue) {
  ui().Type(edit, "e");
  EXPECT_EQ(ds->State(), dsEdit);  // the first keystroke edits
  EXPECT_EQ(edit->Text(), "Anne");
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Ann");  // not yet written
  ui().Focus(date);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Anne");
  ds->Post();
  EXPECT_EQ(ds->StoredValue(1, "Name").AsString(), "Anne");
  // PostEditValue writes a pending value without a focus change.
  ui().Type(edit, "!");
  edit->PostEditValue();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Anne!");
  ds->Cancel();
  EXPECT_EQ(edit->Text(), "Anne");
  // A post writes the value still pending in the focused editor first.
  ui().Type(edit, "x");
  ds->Post();
  EXPECT_EQ(ds->StoredValue(1, "Name").AsString(), "Annex");
}

TEST_F(DataControlsTest, RefusedEditDropsTheKeystroke) {
  source->AutoEdit = false;
  ui().Type(edit, "xyz");
  EXPECT_EQ(edit->Text(), "Ann");
  EXPECT_EQ(ds->State(), dsBrowse);
  source->AutoEdit = true;
  ds->FieldByName("Name")->ReadOnly = true;
  ui().Type(edit, "x");
  EXPECT_EQ(edit->Text(), "Ann");
  // A toggle of a check box on a refused edit changes nothing.
  ds->FieldByName("Registered")->ReadOnly = true;
  ui().Click(check);
  EXPECT_TRUE(check->Checked());
  ds->FieldByName("Registered")->ReadOnly = false;
  ui().Click(check);
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(ds->FieldByName("Registered")->AsString(), "No");
}

// A date or an amount takes no letters: the keystroke is dropped and the
// row not edited.  What still does not read as one is told once, in words
// that name the field, the focus stays, and it is no crash to report.
TEST_F(DataControlsTest, MistypedDatesAndAmountsAreToldOnceAndKeepTheFocus) {
  TempDir dir;
  auto* reporter = new TCrashReporter(Application);
  reporter->ReportFolder = dir.path();
  struct TCase {
    TCustomEdit* Editor;
    const char* Typed;
    const char* Kept;
    const char* Told;
  };
  const TCase cases[] = {
      {date, "31/02/x", "31/02/", "Born: Enter a date such as 9/21/2008"},
      {money, "1O.5O", "1.5", nullptr},
      {money, "1.2.3", "1.2.3", "Dues Amount: Enter an amount such as 12.50"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    ui().Focus(c.Editor);
    ui().Type(c.Editor, "x");
    EXPECT_EQ(ds->State(), dsBrowse) << "a refused letter edits nothing";
    ui().Type(c.Editor, c.Typed);
    EXPECT_EQ(c.Editor->Text(), c.Kept);
    if (c.Told != nullptr) ui().Expect(Box::Error(c.Told));
    ui().Focus(edit);
    ui().VerifyAllUsed();
    EXPECT_EQ(form->ActiveControl(), c.Told != nullptr ? c.Editor : static_cast<TCustomEdit*>(edit));
    ds->Cancel();
  }
  EXPECT_FALSE(std::ifstream(reporter->ReportFile()).good()) << "a typing mistake was reported as a crash";
  delete reporter;
}

TEST_F(DataControlsTest, LoginPhotoBindsToATestDataSource) {
  auto* f = MakeForm<TFormLogin>(Application);
  EXPECT_FALSE(f->cxDBImage1->Picture.Empty());  // the placeholder
  std::ifstream in(FormsDir() + "/images/login_logo.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ds->Edit();
  ds->FieldByName("Image")->SetAsBytes(png);
  ds->Post();
  f->cxDBImage1->SetDataField("Image");
  f->cxDBImage1->SetDataSource(source);
  EXPECT_EQ(f->cxDBImage1->Picture.Format(), "PNG");
  EXPECT_EQ(f->cxDBImage1->Picture.Width(), 120);
  ds->Next();  // no photo on the second record
  EXPECT_TRUE(f->cxDBImage1->Picture.Empty());
  // The photo is editable: a new picture edits the row and is posted with it.
  EXPECT_TRUE(f->cxDBImage1->LoadPicture(png));
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Image")->AsBytes().size(), png.size());
  delete f;
}

// The lookup box over a list of the two names: the records' ID is its key.
TEST_F(DataControlsTest, ALookupBoxThatTakesTypedTextKeepsATextWithoutARow) {
  auto* list = new TMemoryDataSet(Application);
  list->SetColumns({{"ID", ftInteger, 0, true}, {"Name", ftString, 20}});
  list->AddRow({Variant(int32_t(1)), Variant("Ann")});
  list->AddRow({Variant(int32_t(2)), Variant("Bob")});
  list->Open();
  auto* listSource = new TDataSource(Application);
  listSource->SetDataSet(list);
  ds->Edit();
  ds->FieldByName("Registered")->SetAsString("1");
  ds->Post();
  auto* box = new TDBLookupComboBox(form);
  box->SetParent(form);
  box->KeyField = "ID";
  box->ListField = "Name";
  box->SetListSource(listSource);
  box->SetDataField("Registered");
  box->SetDataSource(source);
  EXPECT_EQ(box->Text(), "Ann");

  box->Style = TComboBoxStyle::csDropDown;
  ui().Retype(box, "Zed");
  ui().Focus(edit);
  EXPECT_EQ(box->Text(), "Zed");
  EXPECT_TRUE(ds->FieldByName("Registered")->IsNull());
  ui().Retype(box, "Bob");
  ui().Focus(edit);
  EXPECT_EQ(ds->FieldByName("Registered")->AsString(), "2");

  // The plain style shows nothing for a key without a row.
  box->Style = TComboBoxStyle::csDropDownList;
  ds->Cancel();
  ds->Edit();
  ds->FieldByName("Registered")->Clear();
  EXPECT_EQ(box->Text(), "");
  ds->Cancel();
}

TEST_F(DataControlsTest, ALookupBoxFollowsAFilterOfItsList) {
  auto* list = new TMemoryDataSet(Application);
  list->SetColumns({{"ID", ftInteger, 0, true}, {"Name", ftString, 20}});
  for (int i = 1; i <= 3; ++i) list->AddRow({Variant(int32_t(i)), Variant(std::string(1, char('A' + i - 1)))});
  list->Open();
  auto* listSource = new TDataSource(Application);
  listSource->SetDataSet(list);
  auto* box = new TLookupComboBox(form);
  box->KeyField = "ID";
  box->ListField = "Name";
  box->SetListSource(listSource);
  EXPECT_EQ(box->Items.Count(), 3);
  list->SetOnFilterRecordValue([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() != 2; });
  list->SetFilteredValue(true);
  EXPECT_EQ(box->Items.Text(), "A\nC\n");
  list->SetFilteredValue(false);
  EXPECT_EQ(box->Items.Count(), 3);
}

// A box reads its list's records once: the same source again, a second box
// over the same rows, another walk over them, a changed filter of the box
// and a new current record read none; a posted change reads them again.
TEST_F(DataControlsTest, ALookupBoxOverAListItAlreadyHoldsDoesNotReadItAgain) {
  auto* list = new TMemoryDataSet(Application);
  list->SetColumns({{"ID", ftInteger, 0, true}, {"Name", ftString, 20}, {"Status", ftString, 10}});
  list->AddRow({Variant(int32_t(1)), Variant("Ann"), Variant("Active")});
  list->AddRow({Variant(int32_t(2)), Variant("Bob"), Variant("Inactive")});
  list->AddRow({Variant(int32_t(3)), Variant("Cy"), Variant("Visitor")});
  list->Open();
  auto* listSource = new TDataSource(Application);
  listSource->SetDataSet(list);
  auto reads = [&] {
    int n = 0;
    for (const std::string& c : list->Calls()) n += c.rfind("GetRecord", 0) == 0 ? 1 : 0;
    list->Calls().clear();
    return n;
  };
  auto makeBox = [&] {
    auto* box = new TLookupComboBox(form);
    box->KeyField = "ID";
    box->ListField = "Name";
    box->SetListFilter("Status", {});
    box->SetListSource(listSource);
    return box;
  };
  TLookupComboBox* first = makeBox();
  EXPECT_EQ(first->Items.Text(), "Ann\nBob\nCy\n");
  // The fill is one read walk of the list.
  const std::vector<std::string>& c = list->Calls();
  const auto begin = std::find(c.begin(), c.end(), "BeginReadWalk");
  const auto firstRead = std::find(c.begin(), c.end(), "InternalFirst");
  const auto end = std::find(c.begin(), c.end(), "EndReadWalk");
  EXPECT_TRUE(begin < firstRead && firstRead < end && end != c.end());
  EXPECT_GT(reads(), 0);

  first->SetKeyValue("3");
  first->SetListSource(listSource);
  TLookupComboBox* second = makeBox();
  EXPECT_EQ(second->Items.Text(), "Ann\nBob\nCy\n");
  EXPECT_EQ(second->Keys(), (std::vector<std::string>{"1", "2", "3"}));
  list->DisableControls();
  for (list->First(); !list->Eof(); list->Next()) {
  }
  list->Calls().clear();
  list->EnableControls();
  list->Locate("ID", Variant(int32_t(2)), {});
  list->Calls().clear();
  second->SetListFilter("Status", {"Active", "Visitor"});
  EXPECT_EQ(second->Items.Text(), "Ann\nCy\n");
  EXPECT_EQ(second->Keys(), (std::vector<std::string>{"1", "3"}));
  second->SetListFilter("Status", {});
  EXPECT_EQ(second->Items.Count(), 3);
  second->RefreshItems();
  EXPECT_EQ(reads(), 0);
  EXPECT_EQ(first->KeyValue(), "3");
  EXPECT_EQ(first->Text(), "Cy");

  list->Edit();
  list->FieldByName("Name")->SetAsString("Bea");
  list->Post();
  EXPECT_EQ(first->Items.Text(), "Ann\nBea\nCy\n");
  EXPECT_EQ(second->Items.Text(), "Ann\nBea\nCy\n");
  EXPECT_EQ(first->KeyValue(), "3");
}

}  // namespace
}  // namespace kstest
