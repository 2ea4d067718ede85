// The report windows' saved criteria in Report_Mod.
#include <gtest/gtest.h>

#include <map>

#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// A window with one control of every saved kind beside the base's, and
// three kinds that are not saved.
class ReportSettingsTest : public ReportTest {
 protected:
  // ReportTest::SetUp resets the steps, so Setup can be assigned only after it. The lambda runs in
  // SetupReport of every window opened, which gives each window its own fresh set of controls.
  void SetUp() override {
    ReportTest::SetUp();
    Steps().Setup = [](TReportDataEntryAncestor& w) {
      // The window owns each added control; that is what lets Find reach it by name through
      // FindComponent.
      auto* rg = new TRadioGroup(&w);
      rg->SetName("rgKind");
      rg->SetParent(w.optionsGroupBox);
      for (const char* item : {"Summary", "Detail", "Quick View"}) rg->Items.Add(item);
      rg->SetItemIndex(0);
      auto* se = new TSpinEdit(&w);
      se->SetName("seCopies");
      se->SetParent(w.optionsGroupBox);
      auto* cb = new TComboBox(&w);
      cb->SetName("cbOrder");
      cb->SetParent(w.optionsGroupBox);
      cb->Items.Add("By name");
      cb->SetItemIndex(0);
      auto* rb = new TRadioButton(&w);
      rb->SetName("rbLandscape");
      rb->SetParent(w.optionsGroupBox);
      auto* de = new TDateEdit(&w);
      de->SetName("deFrom");
      de->SetParent(w.optionsGroupBox);
      auto* memo = new TMemo(&w);
      memo->SetName("memoNote");
      memo->SetParent(w.optionsGroupBox);
      // The MRU edit is the combo box subclass that must not be saved, although it has items like
      // cbOrder.
      auto* mru = new TMRUEdit(&w);
      mru->SetName("mruFolder");
      mru->SetParent(w.optionsGroupBox);
      mru->Items.Add("/srv");
    };
  }
  template <class T>
  static T* Find(TReportTest* w, const char* aName) {
    // Null when the name is unknown or the control is of another class.
    return dynamic_cast<T*>(w->FindComponent(aName));
  }
  // Splits each line at its second space, so a value may itself hold spaces. "rgKind ItemIndex 2"
  // has spaces at 6 and 16 and gives the key "rgKind ItemIndex" and the value "2"; "memberCodeText
  // Value A 1" gives the value "A 1".
  std::map<std::string, std::string> SavedMap() {
    std::map<std::string, std::string> m;
    for (const std::string& line : Saved()) {
      const size_t a = line.find(' '), b = line.find(' ', a + 1);
      m[line.substr(0, b)] = line.substr(b + 1);
    }
    return m;
  }
};

TEST_F(ReportSettingsTest, EveryKindIsStoredUnderItsPropertyAndRestored) {
  TReportTest* w = Open();
  // Each control is moved off its starting state, so that a later match can come only from the
  // saved rows.
  Find<TRadioGroup>(w, "rgKind")->SetItemIndex(2);
  ui().Check(w->applyShadingCheckBox, true);
  ui().Select(w->applyShadingColorCombo, "LightBlue");
  Find<TSpinEdit>(w, "seCopies")->SetValue(3);
  Find<TComboBox>(w, "cbOrder")->SetItemIndex(-1);
  w->memberTypeComboBox->SetItemIndex(2);
  // Stored as one digit per item in list order. The items are Active, Inactive, Visitor, Graduated
  // and Prospect, so these three checks become "10110".
  ui().Check(w->memberStatusCheckComboBox, {"Active", "Visitor", "Graduated"});
  Find<TRadioButton>(w, "rbLandscape")->SetChecked(true);
  ui().Type(w->memberCodeText, "A 1");
  Find<TDateEdit>(w, "deFrom")->SetDate(EncodeDate(2026, 9, 1));
  Find<TMemo>(w, "memoNote")->SetText("kept nowhere");
  CloseWindow(w);

  // Saving happens as the window closes, so the rows are read only after CloseWindow.
  std::map<std::string, std::string> saved = SavedMap();
  // The colour is stored as a decimal number with blue in the high byte: LightBlue is red AD,
  // green D8, blue E6, which makes 0xE6D8AD, or 15128749.
  const std::map<std::string, std::string> expected = {
      {"rgKind ItemIndex", "2"},
      {"applyShadingCheckBox Checked", "True"},
      {"applyShadingColorCombo ColorValue", std::to_string(0xE6D8AD)},
      {"seCopies Value", "3"},
      {"cbOrder ItemIndex", "-1"},
      {"memberTypeComboBox ItemIndex", "2"},
      {"memberStatusCheckComboBox CheckComboValues", "10110"},
      {"rbLandscape Checked", "True"},
      {"memberCodeText Value", "A 1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(saved[key], value) << key;
  // The two club and team lists, and nothing of the date, the memo or the
  // subclass of a combo box.
  EXPECT_EQ(saved.count("clubNameCheckComboBox CheckComboValues"), 1u);
  // count is used because the index operator would add an absent key and so upset the size check
  // that follows.
  EXPECT_EQ(saved.count("teamNameCheckComboBox CheckComboValues"), 1u);
  EXPECT_EQ(saved.size(), expected.size() + 2);

  w = Open();
  EXPECT_EQ(Find<TRadioGroup>(w, "rgKind")->ItemIndex(), 2);
  EXPECT_TRUE(w->applyShadingCheckBox->Checked());
  // The restored check mark must also have its effect on the window: the colour combo is enabled
  // along with it.
  EXPECT_TRUE(w->applyShadingColorCombo->Enabled());
  EXPECT_EQ(w->applyShadingColorCombo->Text(), "LightBlue");
  EXPECT_EQ(Find<TSpinEdit>(w, "seCopies")->Value(), 3);
  EXPECT_EQ(Find<TComboBox>(w, "cbOrder")->ItemIndex(), -1);
  EXPECT_EQ(w->memberTypeComboBox->Text(), "Clubbers and Leaders");
  EXPECT_EQ(w->memberStatusCheckComboBox->CheckedItems(), (std::vector<std::string>{"Active", "Visitor", "Graduated"}));
  EXPECT_TRUE(Find<TRadioButton>(w, "rbLandscape")->Checked());
  EXPECT_EQ(w->memberCodeText->Text(), "A 1");
  // A new date edit holds 0, so the date set before the first close was not brought back.
  EXPECT_EQ(Find<TDateEdit>(w, "deFrom")->Date(), 0);
  // The next close updates the rows in place.
  ui().Check(w->applyShadingCheckBox, false);
  CloseWindow(w);
  saved = SavedMap();
  EXPECT_EQ(saved["applyShadingCheckBox Checked"], "False");
  EXPECT_EQ(saved.size(), expected.size() + 2);
  // The map would fold two rows of the same key into one; counting the table's rows shows that the
  // second close added none.
  EXPECT_EQ(Count("Report_Mod where ReportID = 999"), static_cast<int>(expected.size()) + 2);
}

// Digits are matched to items by position. A short string leaves the remaining items alone, and
// digits beyond the last item are ignored: "0010111111" checks the third and fifth of five items
// and drops the last five digits.
TEST_F(ReportSettingsTest, ASavedCheckStringAppliesByPositionAndOnlyChecks) {
  const struct {
    const char* saved;
    std::vector<std::string> checked;
  } cases[] = {
      {"1", {"Active"}},
      {"01", {"Inactive"}},
      {"0010111111", {"Visitor", "Prospect"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Closing the window at the end of each case writes rows for all its controls, so they are
    // cleared before the next string is inserted.
    Exec("delete from Report_Mod");
    Save("memberStatusCheckComboBox", "CheckComboValues", c.saved);
    TReportTest* w = Open();
    EXPECT_EQ(w->memberStatusCheckComboBox->CheckedItems(), c.checked) << c.saved;
    CloseWindow(w);
  }
  TCheckComboBox combo(nullptr);
  for (const char* item : {"A", "B", "C"}) combo.Items.Add(item);
  combo.CheckOnly({"B"});
  // The 0 in second place does not clear B: "100" adds A to the B already checked, and reading the
  // combo back gives "110".
  TReportDataEntryAncestor::SetCheckComboValues(&combo, "100");
  EXPECT_EQ(combo.CheckedItems(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(TReportDataEntryAncestor::GetCheckComboValues(&combo), "110");
}

TEST_F(ReportSettingsTest, PreselectedNamesWinOverTheSavedClubs) {
  TReportTest* w = Open();
  ASSERT_GE(w->clubNameCheckComboBox->Items.Count(), 2);
  // The names are copied, since the window and its items are gone after CloseWindow.
  const std::string first = w->clubNameCheckComboBox->Items[0], second = w->clubNameCheckComboBox->Items[1];
  CloseWindow(w);
  // The saved string now checks the first club only, which the next window without names confirms.
  Exec("update Report_Mod set Component_Value = '1' where Component_Name = 'clubNameCheckComboBox'");
  w = Open();
  EXPECT_EQ(w->clubNameCheckComboBox->CheckedItems(), (std::vector<std::string>{first}));
  CloseWindow(w);
  // Checked strings only add, so the saved "1" applied after the preselection would leave both
  // clubs checked. Just the second one shows that the given names have the last word.
  w = Open({second});
  EXPECT_EQ(w->clubNameCheckComboBox->CheckedItems(), (std::vector<std::string>{second}));
  CloseWindow(w);
}

TEST_F(ReportSettingsTest, AnExcludedControlIsNeitherWrittenNorRead) {
  Save("memberCodeText", "Value", "ZZ");
  // The fixture's step is kept and called first, so the added controls are still there; the
  // exclusion is set during SetupReport, before the saved values are applied.
  auto setup = Steps().Setup;
  Steps().Setup = [setup](TReportDataEntryAncestor& w) {
    setup(w);
    w.ExcludeFromSettings(w.memberCodeText);
  };
  TReportTest* w = Open();
  EXPECT_EQ(w->memberCodeText->Text(), "");
  ui().Type(w->memberCodeText, "B2");
  CloseWindow(w);
  // The old row still holds "ZZ" although "B2" was typed: exclusion leaves the stored row alone
  // and does not delete it.
  EXPECT_EQ(SavedMap()["memberCodeText Value"], "ZZ");
}

TEST_F(ReportSettingsTest, ABadValueStopsTheRestoringQuietlyAndIsOverwrittenAtClose) {
  Save("applyShadingCheckBox", "Checked", "True");
  // An empty text is no number, so converting it for the spin edit fails. The rows around it show
  // the effect: the shading check before it stays applied, the radio button after it is never
  // reached.
  Save("seCopies", "Value", "");
  Save("rbLandscape", "Checked", "True");
  const size_t logged = ErrorLogDescriptions().size();
  TReportTest* w = Open();
  EXPECT_TRUE(w->applyShadingCheckBox->Checked());
  EXPECT_EQ(Find<TSpinEdit>(w, "seCopies")->Value(), 0);
  EXPECT_FALSE(Find<TRadioButton>(w, "rbLandscape")->Checked());
  const std::vector<std::string> log = ErrorLogDescriptions();
  // One entry only, and no box is expected: a failed restore goes to the log and the window opens
  // as usual.
  ASSERT_EQ(log.size(), logged + 1);
  EXPECT_EQ(log.back(), "TReportDataEntryAncestor.LoadSettings: seCopies Value:  '' is not a valid floating point value");
  CloseWindow(w);
  EXPECT_EQ(SavedMap()["seCopies Value"], "0");
  // Closing writes the controls as they stand, so the saved True that was never restored is
  // replaced by False.
  EXPECT_EQ(SavedMap()["rbLandscape Checked"], "False");
}

TEST_F(ReportSettingsTest, ALockedTableAtCloseIsReportedOnceAndTheWindowStillCloses) {
  TReportTest* w = Open();
  // The window frees itself on closing. The reference turns null then, which lets the test check
  // the window's end without touching a dead pointer.
  TComponentRef<TReportTest> ref(w);
  kstest::foundation::TOtherCopy other(DataFolder(), "Report_Mod");
  // A second copy of the data holds the lock on Report_Mod, so the save at closing cannot write.
  ASSERT_TRUE(other.Table.LockTable());
  const size_t logged = ErrorLogDescriptions().size();
  // Only the beginning of the message is compared; what follows it is the text of the failure
  // itself.
  ui().Expect(Box::Error("TReportDataEntryAncestor.SaveSettings: ").Prefix());
  CloseWindow(w);
  EXPECT_EQ(ref.Get(), nullptr);
  const std::vector<std::string> log = ErrorLogDescriptions();
  // A single entry for the whole save: the first failure ends it, and the remaining controls do
  // not each report their own.
  ASSERT_EQ(log.size(), logged + 1);
  EXPECT_EQ(log.back().rfind("TReportDataEntryAncestor.SaveSettings: ", 0), 0u) << log.back();
  // Released before TearDown, so the lock does not outlast the check.
  other.Table.UnlockTable();
}

}  // namespace
}  // namespace kstest::foundation
