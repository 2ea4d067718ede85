// The household list: the households of a status and family church in
// filing-name order, each with its public contacts and members, the
// external IDs and birth data by the options, and the confidential text.
#include <gtest/gtest.h>

#include "app/reports/household_list_reports.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class HouseholdListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 150");
    Exec("insert into Gen_Church_Name (Church_Name) values ('St. Anne''s Chapel')");
    House(9601, "Zeller", "Active", "'St. Anne''s Chapel'", "Z-1");
    House(9602, "Abbott", "Active", "'St. Anne''s Chapel'", "A-7");
    House(9603, "Moss", "Inactive", "'St. Anne''s Chapel'", "M-2");
    House(9604, "Quillfeather", "Archived", "null", "Q-1");
    House(9605, "Rookwood", "Archived", "'Grace Chapel'", "R-1");
    Exec("insert into Communication (Household_ID, Type, Display_As, Contact_Person, IsPrivate) values "
         "(9602, 'Home Phone', '555-0101', 'Ada', False)");
    Exec("insert into Communication (Household_ID, Type, Display_As, Contact_Person, IsPrivate) values "
         "(9602, 'Email', 'secret@abbott.test', 'Ada', True)");
    Household = 9602;
    Member(9611, "Amy", "Sparks");
    Exec("update Person set Last_Name = 'Abbott', Grade = '3', Birth_Date = '2018-05-04', External_ID = 'P-11' "
         "where Person_ID = 9611");
    Member(9612, "Art", "Sparks", "Leader");
    Exec("update Person set Last_Name = 'Abbott', Birth_Date = '1980-01-02' where Person_ID = 9612");
  }
  void House(int32_t aID, const std::string& aName, const std::string& aStatus, const std::string& aChurch,
             const std::string& aExternal) {
    Exec("insert into Household (Household_ID, Filing_Name, Parent_Name, Address_Line1, City, State, Postal_Code, "
         "Church_Name, External_ID, Status) values (" + std::to_string(aID) + ", '" + aName + "', 'Ada " + aName +
         "', '1 Elm St', 'Millbrook', 'IL', '60199', " + aChurch + ", '" + aExternal + "', '" + aStatus + "')");
  }
  TReportHouseholdList* Open() {
    auto* w = MakeForm<TReportHouseholdList>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportHouseholdList* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  std::vector<std::string> Run(TReportHouseholdList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return ReportLines(RunReport(w->GetReportToPrint(), options));
  }
  static std::vector<std::string> Names(const std::vector<std::string>& aLines) {
    std::vector<std::string> out;
    for (const std::string& l : aLines)
      for (const char* n : {"Zeller", "Abbott", "Moss", "Quillfeather", "Rookwood"})
        if (l.rfind(n, 0) == 0 && l.rfind(std::string(n) + ",", 0) != 0) out.push_back(l.substr(0, l.find(" | ")));
    return out;
  }
};

TEST_F(HouseholdListTest, OneChurchsHouseholdsWithPublicContactsAndMembers) {
  TReportHouseholdList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Household List");
  EXPECT_EQ(w->cboStatus->Text(), "Active");
  EXPECT_EQ(w->cxComboBoxChurchName->Text(), "(All Churches)");
  // A church name with an apostrophe.
  ui().Select(w->cxComboBoxChurchName, "St. Anne's Chapel");
  std::vector<std::string> lines = Run(w);
  EXPECT_EQ(Names(lines), (std::vector<std::string>{"Abbott", "Zeller"}));
  EXPECT_TRUE(HasLine(lines, "Household List - Contact Information | Millbrook Ravir Clubs"));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelSubTitle")->Caption,
            "Status = 'Active' and Church_Name = 'St. Anne''s Chapel'");
  const std::string all = [&] {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }();
  // The public contact only; the members with status, club as a clubber
  // and type, and birth data for the clubber alone; the confidential text
  // at the top and the bottom.
  const std::vector<std::string> abbott(std::find(lines.begin(), lines.end(), "Abbott | Home Phone | 555-0101 | Ada"),
                                        std::find(lines.begin(), lines.end(), "Zeller"));
  EXPECT_EQ(abbott, (std::vector<std::string>{"Abbott | Home Phone | 555-0101 | Ada", "Ada Abbott | Family Church:",
                                              "1 Elm St | St. Anne's Chapel", "Millbrook, IL 60199",
                                              "Abbott, Amy | Active Sparks Clubber | Grade: 3 | dob:  | 5/4/2018 | Age: 8",
                                              "Abbott, Art | Active  Leader"}));
  EXPECT_EQ(all.find("secret@abbott.test"), std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Confidential: for club leaders only"), 2);

  // External IDs after the household name and as "ID: ..."; birth data
  // for every member.
  ui().Check(w->cxCheckBoxExternalID, true);
  ui().Select(w->cxRadioGroupAge, "Show for all members");
  lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "Abbott  A-7 | Home Phone | 555-0101 | Ada"));
  EXPECT_TRUE(HasLine(lines, "Abbott, Amy | Active Sparks Clubber | Grade: 3 | dob:  | 5/4/2018 | Age: 8 | ID: P-11"));
  EXPECT_TRUE(HasLine(lines, "Abbott, Art | Active  Leader | dob:  | 1/2/1980 | Age: 46 | ID: "));
  ui().Select(w->cxRadioGroupAge, "Do not show for anyone");
  EXPECT_TRUE(HasLine(Run(w), "Abbott, Amy | Active Sparks Clubber | Grade: 3 | ID: P-11"));
  Close(w);
}

TEST_F(HouseholdListTest, ArchivedWithoutChurchNoHouseholdAndNoConfidentialText) {
  Exec("update Option set Report_Confidential_Text = ''");
  TReportHouseholdList* w = Open();
  ui().Select(w->cboStatus, "Archived");
  ui().Select(w->cxComboBoxChurchName, "(blank)");
  const std::vector<std::string> lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "Quillfeather"));
  EXPECT_FALSE(HasLine(lines, "Rookwood"));
  EXPECT_FALSE(HasLine(lines, "Confidential: for club leaders only"));
  EXPECT_FALSE(HasLine(lines, ""));
  ui().Select(w->cboStatus, "Inactive");
  ui().Select(w->cxComboBoxChurchName, "(blank)");
  Exec("update Household set Church_Name = 'Grace Chapel' where Status = 'Inactive'");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
