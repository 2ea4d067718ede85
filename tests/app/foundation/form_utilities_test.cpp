// Opening and copying from the selected rows of a list's grid view (an
// unbound view with the columns the lists have).
#include "app/foundation/form_utilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "engine/access/query.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/shell_stand_in.h"

namespace ks {
namespace {

// Checks opening windows and copying addresses from the selected rows of a grid. The fixture
// builds an unbound grid view, which Rows fills and Select marks, and registers a factory under
// "TFormMember" that makes plain windows and notes their ids in Opened. The progress recorder
// reads that same list, so its log ties each step to the number of windows opened so far. Rows has
// to come before Select, since there is nothing to select until the records exist.
struct TRow {
  int PersonID;
  std::string Email;
  bool OkToText;
  std::string Phone;
  std::string Carrier;
};

// A main window that records the long-operation protocol, with the number
// of windows opened at each step.
class TProgressShell : public kstest::foundation::TShellStandIn {
 public:
  // Holds a reference and no copy, so the count stays current; the list has to outlive this
  // object.
  explicit TProgressShell(const std::vector<int>& Opened) : FOpened(Opened) {}
  void LongProcessPrepare(TDataSet*, int aMaxNum) override { Calls.push_back("Prepare " + std::to_string(aMaxNum)); }
  // Logged under a different word from the overload without an argument, so a call to the wrong
  // one fails the comparison.
  void LongProcessProgress(int) override { Calls.push_back("Position"); }
  void LongProcessProgress() override { Calls.push_back("Step " + std::to_string(FOpened.size())); }
  void LongProcessCleanup(TDataSet*) override { Calls.push_back("Cleanup"); }
  std::vector<std::string> Calls;

 private:
  const std::vector<int>& FOpened;
};

class FormUtilitiesTest : public kstest::foundation::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
    SetCurrentUser(100, "admin", "The Administrator", "Administrator", 2);
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    // The factory captures the fixture, which is why TearDown unregisters it before the fixture is
    // gone.
    TFormManager::RegisterFormClass("TFormMember", [this](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      Opened.push_back(Args.RecordID);
      auto* f = new TForm(Owner);
      f->Tag = Args.RecordID;
      return f;
    });
    // Created directly and not through the manager, so it does not count among the manager's
    // windows.
    Form = new TForm(Application);
    Grid = new TGrid(Form);
    Grid->SetParent(Form);
    View = new TGridTableView(Form);
    Grid->AddView(View);
    View->MultiSelect = true;
    View->CellSelect = false;
    for (const char* f : {"Person_ID", "vPrimary_Email", "OkToText", "Primary_Phone", "Carrier"}) {
      TGridColumn* c = View->CreateColumn();
      // Rows finds the columns by these names, so "vPrimary_Email" becomes "colvPrimary_Email".
      c->SetName(std::string("col") + f);
      c->SetFieldName(f);
    }
    Form->Show();
  }
  void TearDown() override {
    TFormManager::UnregisterFormClass("TFormMember");
    Manager.reset();
    FoundationTest::TearDown();
  }
  void Rows(const std::vector<TRow>& Rows) {
    // The records must exist before values can be set by row index.
    View->DataController().SetRecordCount(static_cast<int>(Rows.size()));
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i) {
      const TRow& r = Rows[static_cast<size_t>(i)];
      TGridDataController& d = View->DataController();
      d.SetValue(i, View->FindColumn("colPerson_ID"), Variant(r.PersonID));
      d.SetValue(i, View->FindColumn("colvPrimary_Email"), Variant(r.Email));
      d.SetValue(i, View->FindColumn("colOkToText"), Variant(r.OkToText));
      d.SetValue(i, View->FindColumn("colPrimary_Phone"), Variant(r.Phone));
      d.SetValue(i, View->FindColumn("colCarrier"), Variant(r.Carrier));
    }
  }
  void Select(const std::vector<int>& Rows) {
    // Drops the earlier selection, so only the rows given here end up selected, in the order
    // given.
    View->ClearSelection();
    TGridDriver grid(ui());
    ASSERT_TRUE(grid.Select(View, Rows));
  }
  std::unique_ptr<TFormManager> Manager;
  std::vector<int> Opened;
  TForm* Form = nullptr;
  TGrid* Grid = nullptr;
  TGridTableView* View = nullptr;
};

TEST_F(FormUtilitiesTest, OpenSelectedRecordsAsksForMoreThanOne) {
  std::vector<TRow> rows;
  // Row i holds id 500 + i, so selecting row 4 must open record 504.
  for (int i = 0; i < 20; ++i) rows.push_back({500 + i, "", false, "", ""});
  Rows(rows);
  Select({4});
  OpenSelectedRecords("TFormMember", View);
  EXPECT_EQ(Opened, std::vector<int>({504}));

  Opened.clear();
  Select({1, 2});
  // Two rows are worded as "both"; larger selections name their number.
  ui().Expect(Box::Question("Are you sure you want to open both Members?")).Answer(mrNo);
  OpenSelectedRecords("TFormMember", View);
  EXPECT_TRUE(Opened.empty());

  // Fifteen, selected out of order: opened in selection order.
  std::vector<int> selection = {9, 3};
  // Adds rows 10 to 19, then i % 20 wraps 20, 21 and 22 to rows 0, 1 and 2. With 9 and 3 that
  // makes fifteen different rows, not in grid order.
  for (int i = 10; i < 23 && selection.size() < 15; ++i) selection.push_back(i % 20);
  Select(selection);
  ui().Expect(Box::Question("Are you sure you want to open all 15 Members?")).Answer(mrNo);
  OpenSelectedRecords("TFormMember", View);
  EXPECT_TRUE(Opened.empty());
  // Yes: the main window's progress bar steps once per window opened.
  TProgressShell shell(Opened);
  ui().Expect(Box::Question("Are you sure you want to open all 15 Members?")).Answer(mrYes);
  OpenSelectedRecords("TFormMember", View);
  std::vector<int> expected;
  for (int i : selection) expected.push_back(500 + i);
  EXPECT_EQ(Opened, expected);
  std::vector<std::string> progress = {"Prepare 15"};
  // The number is the size of Opened at the time of the call, so "Step 1" proves that the bar
  // moves after a window opens and not before.
  for (int step = 1; step <= 15; ++step) progress.push_back("Step " + std::to_string(step));
  progress.push_back("Cleanup");
  EXPECT_EQ(shell.Calls, progress);
  // Clearing Opened did not close the window for 504, and row 4 is not among the fifteen, so 1 +
  // 15 gives 16.
  EXPECT_EQ(Manager->Windows().size(), 16u) << "the one opened first and the fifteen";
  EXPECT_EQ(View->SelectedRowCount(), 0);
}

TEST_F(FormUtilitiesTest, CopiesOfEmailAndTextMessageAddresses) {
  // Taken from the carrier table, so that the carrier has a domain to build addresses from.
  const std::string carrier = [] {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Carrier from Gen_Carrier_Domain");
    q.Open();
    return q.FieldByName("Carrier")->AsString();
  }();
  ASSERT_FALSE(GetCarrierDomain(carrier).empty());
  // The first two rows share an email address to test duplicates. For text messages, row 0 must
  // lose its punctuation and extension to give 5550123456, row 1 is not OK to text, row 2 has only
  // seven digits, and row 3 uses dots.
  Rows({{1, "ann@example.org", true, "(555) 012-3456 x12", carrier},
        {2, "ann@example.org", false, "555-012-9999", carrier},
        {3, "", true, "012-3456", carrier},
        {4, "bob@example.org", true, "555.012.7777", carrier}});
  const std::string sep = GetEmailSeparator();

  // Nothing is selected for these three calls, so each ends in a message; the first differs
  // because its flag is false.
  ui().Expect(Box::Information("Grid calculations are presently turned off.").Prefix()).Answer(mrOk);
  CopySelectedEmailAddresses(false, View);
  ui().Expect(Box::Information("Please select the members who have email addresses that you wish to copy."))
      .Answer(mrOk);
  CopySelectedEmailAddresses(true, View);
  ui().Expect(Box::Information("Please select the members who have Textible Phone Numbers that you wish to copy."))
      .Answer(mrOk);
  CopySelectedTextMessageAddresses(View);
  EXPECT_EQ(ui().Clipboard(), "");

  Select({0, 1});
  CopySelectedEmailAddresses(true, View);
  // The shared address is copied once, and the separator follows even the last address.
  EXPECT_EQ(ui().Clipboard(), "ann@example.org" + sep);
  EXPECT_EQ(View->SelectedRowCount(), 0);

  Select({0, 1, 2, 3});
  CopySelectedTextMessageAddresses(View);
  const std::string domain = GetCarrierDomain(carrier);
  // Only rows 0 and 3 qualify, giving two addresses in row order, each followed by the separator.
  EXPECT_EQ(ui().Clipboard(), "5550123456@" + domain + sep + "5550127777@" + domain + sep);
  EXPECT_EQ(View->SelectedRowCount(), 0);
}

}  // namespace
}  // namespace ks
