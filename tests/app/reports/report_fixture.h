// The report windows' tests: the business routines' folder (club year
// 2026-2027), a Report row 999 "Test Report", headless report devices, and
// TReportTest, a report window of the base whose steps the test supplies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/reports/report_window_base.h"
#include "app/reports/reports_registration.h"
#include "platform/report/engine.h"
#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

using namespace ks;

// What a TReportTest does at each step; reset by each test.
struct TReportTestSteps {
  std::vector<std::string> Log;
  std::function<void(TReportDataEntryAncestor&)> Setup;
  std::function<void(TReportDataEntryAncestor&)> Build;
  std::function<TReportLayout(TReportDataEntryAncestor&)> Layout;
  std::vector<std::string> Populated;
};
inline TReportTestSteps& Steps() {
  static TReportTestSteps steps;
  return steps;
}

class TReportTest : public TReportDataEntryAncestor {
 public:
  using TReportDataEntryAncestor::TReportDataEntryAncestor;
  std::string ClassName() const override { return "TReportTest"; }
  std::string ResourceName() const override { return "TReportDataEntryAncestor"; }

  void SetupReport() override {
    Steps().Log.push_back("SetupReport");
    if (Steps().Setup) Steps().Setup(*this);
  }
  int GetReportID() override { return 999; }
  TReportLayout GetReportToPrint() override {
    if (Steps().Layout) return Steps().Layout(*this);
    TReportLayout layout;
    layout.Detail.Height = Inches(0.5);
    layout.Detail.Add(MakeLabel("lblLine", 0, 0, Inches(2), Inches(0.2), "One line"));
    return layout;
  }
  void BuildAndOpenQuery() override {
    Steps().Log.push_back("BuildAndOpenQuery");
    if (Steps().Build) Steps().Build(*this);
  }
  void FillCriteriaLists() override {
    Steps().Log.push_back("FillCriteriaLists");
    TReportDataEntryAncestor::FillCriteriaLists();
  }
  void PopulateCheckComboBoxSelections(const std::vector<std::string>& aList, const std::string& aMemberType) override {
    Steps().Log.push_back("PopulateCheckComboBoxSelections " + aMemberType);
    Steps().Populated = aList;
    // The names of aList are clubs here: exactly they are checked.
    if (!aList.empty()) clubNameCheckComboBox->CheckOnly(aList);
  }
  using TReportDataEntryAncestor::SetPrintFileSettings;
};

class ReportTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Steps() = TReportTestSteps{};
    devices_ = new THeadlessReportDevices;
    SetReportDevices(std::unique_ptr<TReportDevices>(devices_));
    Exec("insert into Report (ReportID, ReportGroup, UnitName, Title, Description) values "
         "(999, 'Tests', 'TReportTest', 'Test Report', 'A report of the tests.')");
    ks::SetReportPath("/srv/reports");
  }
  void TearDown() override {
    SetReportDevices(nullptr);
    Steps() = TReportTestSteps{};
    BusinessTest::TearDown();
  }

  // A new test report window, shown (it frees itself when it closes).
  TReportTest* Open(const std::vector<std::string>& aList = {}, const std::string& aMemberType = "Clubber") {
    auto* w = MakeForm<TReportTest>(Application, aMemberType, aList);
    w->Show();
    return w;
  }
  // Closes the window as its Close button does, and lets it go.
  void CloseWindow(TReportTest* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // The saved rows of report 999 as "name property value" lines, by name.
  std::vector<std::string> Saved() {
    std::vector<std::string> lines;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Ravir");
    q.SetSQL("select Component_Name, Component_Property, Component_Value from Report_Mod where ReportID = 999 "
             "order by Component_Name, Component_Property");
    q.Open();
    for (; !q.Eof(); q.Next())
      lines.push_back(q.Fields().Fields(0)->AsString() + " " + q.Fields().Fields(1)->AsString() + " " +
                      q.Fields().Fields(2)->AsString());
    q.Close();
    return lines;
  }
  void Save(const std::string& aName, const std::string& aProperty, const std::string& aValue) {
    Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values (999, '" +
         aName + "', '" + aProperty + "', '" + aValue + "')");
  }

  THeadlessReportDevices* devices_ = nullptr;
};

}  // namespace kstest::foundation
