// The import's passes as "Begin Processing" runs them after the per-row
// pass, over a copy of the starting folder as the sample administrator with
// a backup made an hour ago; each source file is a ".csv" the test makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/maintenance/data_import_window_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

using TRow = std::map<std::string, std::string>;

// The source columns and the fields they are mapped to.
const std::vector<std::pair<std::string, std::string>> kColumns = {
    {"First", "First_Name"},        {"Last", "Last_Name"},
    {"DOB", "Birth_Date"},          {"Address", "Address_Line1"},
    {"City", "City"},               {"Zip", "Postal_Code"},
    {"State", "State"},             {"Gender", "Gender"},
    {"Grade", "Grade"},             {"Club", "Club_Name"},
    {"Registered", "Registration_Date"}, {"Parent1", "Parent1_Names"},
    {"Parent2", "Parent2_Names"},   {"HomePhone", "Home_Phone"},
    {"Cell", "Cell_Phone"},         {"Email", "Email_Address"},
    {"ParentEmail", "Parent1_Email_Address"}, {"ParentCell", "Parent1_Cell_Phone"},
    {"Emergency", "EmergencyContact1_Name"}, {"EmergencyPhone", "EmergencyContact1_Phone"},
    {"Church", "Church_Name"},      {"Baptism", "Baptism_Date"},
    {"Paid", "Payment_Amount"},     {"PaidOn", "Payment_Date"},
};

// The headings of the passes in the order the run logs them.
const std::vector<std::string> kHeadings = {
    "Now grouping persons with the same Address_Line1 and Postal_Code into the same Household...",
    "Now importing Phone Numbers and E-mail addresses into each Household...",
    "Now removing duplicate Phone numbers and E-mail addresses within the same household... ",
    "Now trying to set a Primary Phone and E-mail address for each Household...",
    "Now setting Household Status...",
    "Now updating Household Filing Names to include member First Names...",
    "Now adding Church Names to the Generic Lookup tables...",
    "Now adding School Names to the Generic Lookup tables...",
    "Now adding unique City/State/Postal Codes to the Generic Lookup tables...",
    "Now registering all imported members with a valid club name...",
    "Checking for Orphan records... ",
    "Import Complete.",
};

class ImportRunPassesTest : public DataImportWindowTest {
 protected:
  void SetUp() override {
    DataImportWindowTest::SetUp();
    for (const auto& [column, field] : kColumns)
      Exec("update Import_Mapping set Source_Field_Name = '" + column + "' where KSdb_Field_Name = '" + field + "'");
  }

  std::string Csv(const std::vector<TRow>& aRows, const std::string& aName) {
    std::string text;
    for (size_t i = 0; i < kColumns.size(); ++i) text += (i ? "," : "") + kColumns[i].first;
    text += "\r\n";
    for (const TRow& r : aRows) {
      for (size_t i = 0; i < kColumns.size(); ++i) {
        const auto v = r.find(kColumns[i].first);
        text += (i ? "," : "") + (v == r.end() ? std::string() : v->second);
      }
      text += "\r\n";
    }
    const std::string path = Dir().File(aName);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Loads the file, chooses the scenario (its check box checked) and clicks
  // "Begin Processing"; aDuring runs at the run's first pump.
  TFormDataImportDlg& Run(const std::string& aPath, bool aOnline, std::function<void()> aDuring = {}) {
    if (Window() == nullptr) {
      FManager->OpenForm("TFormDataImportDlg", 0);
      ui().Pump();
    }
    TFormDataImportDlg& w = *Window();
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 1: Select the Source File"));
    EXPECT_TRUE(ui().Retype(w.cxButtonEditSourceFile, aPath));
    EXPECT_TRUE(ui().Key(w.cxButtonEditSourceFile, VK_RETURN));
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 3: Select Options"));
    EXPECT_TRUE(ui().Click(aOnline ? w.cxRadioButtonOnlineRegistration : w.cxRadioButtonInitialDataLoad));
    EXPECT_TRUE(ui().Check(aOnline ? w.cxCheckBoxOnlineRegistration : w.cxCheckBoxInitialDataLoad, true));
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
    EXPECT_TRUE(w.cxButtonBeginProcessing->Enabled());
    if (aDuring) ui().AtNextPump(aDuring);
    EXPECT_TRUE(ui().Click(w.cxButtonBeginProcessing));
    return w;
  }
  // The lines of this run: the log after its last "Import processing
  // started" line.
  std::vector<std::string> RunLog(TFormDataImportDlg& w) {
    std::vector<std::string> lines;
    const TStringList l = w.LogLines();
    for (int i = 0; i < l.Count(); ++i) {
      if (l[i].rfind("Import processing started: ", 0) == 0) lines.clear();
      lines.push_back(l[i]);
    }
    return lines;
  }
  static bool Has(const std::vector<std::string>& aLines, const std::string& aLine) {
    return std::find(aLines.begin(), aLines.end(), aLine) != aLines.end();
  }
  // The rows of the tables an import writes.
  std::map<std::string, int> Counts() {
    std::map<std::string, int> c;
    for (const char* t : {"Household", "Person", "Communication", "Payment", "Fee", "Gen_Church_Name", "Default_CSZ"})
      c[t] = Count(t);
    return c;
  }
  // The sample household whose address the case takes.
  int32_t SampleHousehold(const std::string& aLine, const std::string& aCode) {
    const int32_t id = ks::TRavirQuery("select min(Household_ID) from Household").IntScalar();
    Exec("update Household set Address_Line1 = '" + aLine + "', Postal_Code = '" + aCode +
         "' where Household_ID = " + std::to_string(id));
    return id;
  }

};

// Three families of 20 members: the Oaks at a sample household's address,
// the Pines and the Elms at addresses of their own.
std::vector<TRow> ThreeFamilies() {
  std::vector<TRow> rows;
  const struct {
    const char* Last;
    const char* Address;
    const char* Zip;
    int Members;
  } families[] = {{"Oak", "12 Oak St", "60601", 7}, {"Pine", "3 Pine Ct", "60602", 7}, {"Elm", "8 Elm Rd", "60603", 6}};
  int n = 0;
  for (const auto& f : families) {
    for (int i = 0; i < f.Members; ++i, ++n) {
      TRow r = {{"First", "Kid" + std::to_string(n)},
                {"Last", f.Last},
                {"DOB", "1/" + std::to_string(i + 1) + "/" + std::to_string(2012 + i % 5)},
                {"Address", f.Address},
                {"City", "Chicago"},
                {"Zip", f.Zip},
                {"State", "IL"},
                {"Gender", i % 2 ? "M" : "F"},
                {"Club", "T&T"},
                {"Registered", "9/10/2026"},
                {"Parent1", std::string("Pat ") + f.Last},
                {"Parent2", std::string("Lee ") + f.Last},
                {"HomePhone", std::string("555-01") + std::to_string(10 + n / 7)},
                {"ParentEmail", std::string("pat.") + f.Last + "@example.org"},
                {"ParentCell", std::string("555-02") + std::to_string(10 + n / 7)},
                {"Church", "Grace Chapel"}};
      if (i == 0) {
        r["Cell"] = "555-03" + std::to_string(10 + n);
        r["Email"] = "kid" + std::to_string(n) + "@example.org";
      }
      if (f.Last == std::string("Pine")) {
        r["Emergency"] = "Gran Pine";
        r["EmergencyPhone"] = "555-0499";
      }
      if (n == 0 || n == 7) {
        r["Paid"] = "25.00";
        r["PaidOn"] = "9/10/2026";
      }
      rows.push_back(r);
    }
  }
  return rows;
}

TEST_F(ImportRunPassesTest, AFileImportedUnderEachScenarioAndAgainCreatesNothingTwice) {
  Exec("update \"Option\" set DuesAreCollected = True");
  const int32_t sample = SampleHousehold("12 Oak St", "60601");
  const int sampleMembers = Count("Person where Household_ID = " + std::to_string(sample));
  const std::string path = Csv(ThreeFamilies(), "families.csv");
  const std::map<std::string, int> before = Counts();

  TFormDataImportDlg& w = Run(path, false);
  std::vector<std::string> log = RunLog(w);
  // Every heading once, in order.
  size_t at = 0;
  for (const std::string& heading : kHeadings) {
    const auto found = std::find(log.begin() + static_cast<long>(at), log.end(), heading);
    ASSERT_NE(found, log.end()) << heading;
    at = static_cast<size_t>(found - log.begin()) + 1;
  }
  EXPECT_EQ(log.back().rfind("Processing Ended: ", 0), 0u) << log.back();

  const std::map<std::string, int> first = Counts();
  EXPECT_EQ(first.at("Person"), before.at("Person") + 20);
  // The Oaks joined the sample household; the Pines and the Elms have one
  // household each; the fixture's household without members went in the
  // orphan clean-up, whose lines are the import's.
  EXPECT_EQ(first.at("Household"), before.at("Household") + 2 - 1);
  EXPECT_TRUE(Has(log, " > 1 Orphan records were found and deleted from Household"));
  EXPECT_EQ(Count("Person where Household_ID = " + std::to_string(sample)), sampleMembers + 7);
  EXPECT_EQ(first.at("Payment"), before.at("Payment") + 2);
  EXPECT_EQ(first.at("Fee"), before.at("Fee") + 20);
  EXPECT_EQ(first.at("Gen_Church_Name"), before.at("Gen_Church_Name") + 1);
  EXPECT_EQ(Count("Person where Last_Name = 'Pine' and Registration_Current = 'Yes' and Status = 'Active'"), 7);
  // The Pines' one emergency number is the household's.
  EXPECT_EQ(Rows("select c.Person_ID from Communication c, Person p where c.Household_ID = p.Household_ID and "
                 "p.First_Name = 'Kid7' and c.Type = 'Emergency'"),
            "");
  EXPECT_EQ(Count("Person where Last_Name in ('Oak', 'Pine', 'Elm') and Baptism_Date <> null"), 0);
  const std::string elms = Value("select Household_ID from Person where First_Name = 'Kid14'");
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = " + elms),
            "Elm - Kid14, Kid19, Kid15, Kid16, Kid17, Kid18");
  const std::string contacts = Rows("select Type, Person_ID, Display_As, IsPrimary, Communication_ID from "
                                    "Communication where Household_ID = " + elms + " order by Communication_ID");

  for (const char* again : {"Online Registration", "Online Registration again"}) {
    SCOPED_TRACE(again);
    Run(Csv(ThreeFamilies(), std::string(again) == "Online Registration" ? "second.csv" : "third.csv"), true);
    const std::map<std::string, int> now = Counts();
    for (const char* t : {"Household", "Person", "Payment", "Fee"}) EXPECT_EQ(now.at(t), first.at(t)) << t;
    // No contact twice in the three families' households (the sample
    // household's older contacts of the brought types were replaced).
    const std::string families =
        "Household_ID in (select Household_ID from Person where Last_Name in ('Oak', 'Pine', 'Elm'))";
    EXPECT_EQ(ks::TRavirQuery("select distinct Household_ID, Person_ID, Display_As from Communication where " +
                              families).RowCount(),
              Count("Communication where " + families));
    // The Elms keep the contacts of the first run, no more.
    EXPECT_EQ(Rows("select Type, Person_ID, Display_As, IsPrimary, Communication_ID from Communication where "
                   "Household_ID = " + elms + " order by Communication_ID"),
              contacts);
  }
}

TEST_F(ImportRunPassesTest, AnImportedFamilyAtALockedHouseholdsAddressKeepsItsOwnHousehold) {
  const int32_t locked = SampleHousehold("12 Oak St", "60601");
  Exec("update Person set IsCheckedOut = True where Household_ID = " + std::to_string(locked));
  const std::string filing = Value("select Filing_Name from Household where Household_ID = " + std::to_string(locked));
  const std::string before = Rows("select * from Household where Household_ID = " + std::to_string(locked));
  std::vector<TRow> oaks = ThreeFamilies();
  oaks.resize(2);
  TFormDataImportDlg& w = Run(Csv(oaks, "oaks.csv"), false);
  const std::vector<std::string> log = RunLog(w);
  EXPECT_TRUE(Has(log, " - Note: The " + filing + " household holds a locked member, so it was not merged."));
  const std::string oak = Value("select Household_ID from Person where First_Name = 'Kid0' and Last_Name = 'Oak'");
  EXPECT_NE(oak, std::to_string(locked));
  EXPECT_EQ(Value("select Household_ID from Person where First_Name = 'Kid1' and Last_Name = 'Oak'"), oak);
  EXPECT_EQ(Rows("select * from Household where Household_ID = " + std::to_string(locked)), before);
}

TEST_F(ImportRunPassesTest, AHouseholdRowHeldElsewhereStopsTheRunAtTheMerge) {
  std::vector<TRow> rows = ThreeFamilies();
  rows.resize(7);  // the Oaks: one household made per member, merged into the first
  std::unique_ptr<TOtherCopy> other;
  std::function<void()> holdOnceStaged;
  // At the pump before the merge, another copy takes the Oaks' last
  // household in edit.
  holdOnceStaged = [&] {
    TFormDataImportDlg& w = *Window();
    const TStringList l = w.LogLines();
    if (l.Count() == 0 || l[l.Count() - 1] != kHeadings[0]) {
      ui().AtNextPump(holdOnceStaged);
      return;
    }
    other = std::make_unique<TOtherCopy>(DataFolder(), "Household");
    const int32_t last = ks::TRavirQuery("select max(Household_ID) from Household").IntScalar();
    ASSERT_TRUE(other->Table.Locate("Household_ID", Variant(last), {}));
    other->Table.Edit();
  };
  TFormDataImportDlg& w = Run(Csv(rows, "oaks.csv"), false, holdOnceStaged);
  ASSERT_NE(other, nullptr);
  other->Table.Cancel();
  const std::vector<std::string> log = RunLog(w);
  const auto failed = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("Procedure MoveDataToDestinationTables encountered an error: ", 0) == 0;
  });
  ASSERT_NE(failed, log.end());
  EXPECT_TRUE(Has(log, kHeadings[0]));
  for (size_t i = 1; i < kHeadings.size(); ++i) EXPECT_FALSE(Has(log, kHeadings[i])) << kHeadings[i];
  EXPECT_EQ(log.back().rfind("Processing Ended: ", 0), 0u) << log.back();
}

// The registration routine that fails at its second member.
class TFailingRegistration : public TMainWindowRoutines {
 public:
  void UpdatePersonRegistration(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aReg_Status,
                                TDateTime aDate) override {
    if (++Calls == 2) throw std::runtime_error("the registration failed");
    TMainWindowRoutines::UpdatePersonRegistration(aPerson_ID, aClub_Name, aReg_Status, aDate);
  }
  int Calls = 0;
};

TEST_F(ImportRunPassesTest, ARegistrationThatFailsIsLoggedAndProRatingStaysOn) {
  Exec("update \"Option\" set ProRateAnnualDues = True, DuesAreCollected = True");
  std::vector<TRow> rows = ThreeFamilies();
  rows.resize(3);
  TFailingRegistration failing;
  TFormDataImportDlg& w = Run(Csv(rows, "oaks.csv"), true);
  const std::vector<std::string> log = RunLog(w);
  EXPECT_TRUE(Has(log, "Procedure MoveDataToDestinationTables encountered an error: the registration failed"));
  EXPECT_FALSE(Has(log, "Import Complete."));
  EXPECT_EQ(failing.Calls, 2);
  EXPECT_EQ(Value("select ProRateAnnualDues from \"Option\""), "True");
  RegisterMainWindowServices(&Main());
}

}  // namespace
}  // namespace kstest::foundation
