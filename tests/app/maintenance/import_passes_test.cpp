// The data import's passes over the whole set, each run over staged rows and
// tables the case sets up, in the window over a copy of the starting folder
// as the sample administrator.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/maintenance/data_import_window_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class ImportPassesTest : public DataImportWindowTest {
 protected:
  void SetUp() override {
    DataImportWindowTest::SetUp();
  }

  TFormDataImportDlg& Open() {
    FManager->OpenForm("TFormDataImportDlg", 0);
    ui().Pump();
    for (TForm* f : FManager->Windows())
      if (auto* w = dynamic_cast<TFormDataImportDlg*>(f)) return *w;
    throw std::runtime_error("no import window");
  }
  // Chooses the scenario on Step 3 as the user does.
  void Scenario(TFormDataImportDlg& w, bool aOnline) {
    ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 3: Select Options"));
    ASSERT_TRUE(ui().Click(aOnline ? w.cxRadioButtonOnlineRegistration : w.cxRadioButtonInitialDataLoad));
  }

  // A household of the test's own.
  void House(int32_t aID, const std::string& aFiling, const std::string& aLine = "", const std::string& aCode = "") {
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Address_Line1, Postal_Code) values (" +
         std::to_string(aID) + ", " + Q(aFiling) + ", " + Q(aFiling) + ", " + Q(aLine) + ", " + Q(aCode) + ")");
  }
  // A member of the household, born on the date (yyyy-mm-dd, or empty).
  void Person(int32_t aID, int32_t aHousehold, const std::string& aFirst, const std::string& aLast,
              const std::string& aBirth = "", const std::string& aStatus = "Active") {
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Filing_Name, "
         "Member_Type, Status, Birth_Date) values (" + std::to_string(aID) + ", " + std::to_string(aHousehold) +
         ", " + Q(aFirst) + ", " + Q(aLast) + ", " + Q(aFirst) + ", " + Q(aLast + ", " + aFirst) + ", 'Clubber', " +
         Q(aStatus) + ", " + (aBirth.empty() ? "NULL" : "'" + aBirth + "'") + ")");
  }
  // A staged row of the member and household with the given fields.
  void Stage(int32_t aPerson, int32_t aHousehold, const std::map<std::string, std::string>& aFields = {}) {
    std::string columns = "Person_ID, Household_ID", values = std::to_string(aPerson) + ", " + std::to_string(aHousehold);
    std::map<std::string, std::string> fields = aFields;
    if (!fields.count("Filing_Name")) {
      const std::string last = Value("select Last_Name from Person where Person_ID = " + std::to_string(aPerson));
      const std::string first = Value("select First_Name from Person where Person_ID = " + std::to_string(aPerson));
      fields["Filing_Name"] = last + ", " + first;
      if (!fields.count("Last_Name")) fields["Last_Name"] = last;
      if (!fields.count("First_Name")) fields["First_Name"] = first;
      if (!fields.count("Preferred_Name")) fields["Preferred_Name"] = first;
    }
    if (!fields.count("HH_Mailing_Name"))
      fields["HH_Mailing_Name"] = Value("select Mailing_Name from Household where Household_ID = " + std::to_string(aHousehold));
    for (const auto& [column, value] : fields) {
      columns += ", " + column;
      values += ", " + Q(value);
    }
    Exec("insert into Imported (" + columns + ") values (" + values + ")");
  }
  static std::string Q(const std::string& aText) {
    std::string out = "'";
    for (char c : aText) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  // The household's contacts in the order they were added, without their IDs.
  std::string Contacts(int32_t aHousehold, const std::string& aColumns =
                                               "Type, Category, Person_ID, Display_As, Contact_Person, "
                                               "Contact_Relationship, IsPrivate, IsPrimary") {
    const std::string rows = Rows("select " + aColumns + ", Communication_ID from Communication where Household_ID = " +
                                  std::to_string(aHousehold) + " order by Communication_ID");
    std::string out;
    for (size_t start = 0; start < rows.size();) {
      size_t end = rows.find('|', start);
      if (end == std::string::npos) end = rows.size();
      const std::string row = rows.substr(start, end - start);
      out += (out.empty() ? "" : "|") + row.substr(0, row.rfind(','));
      start = end + 1;
    }
    return out;
  }
  void Contact(int32_t aHousehold, const std::string& aPerson, const std::string& aType, const std::string& aNumber,
               double aDaysAgo = 0) {
    ExecAt("insert into Communication (Household_ID, Person_ID, Type, Category, Display_As, IsPrimary, Modified) "
           "values (" + std::to_string(aHousehold) + ", " + (aPerson.empty() ? "NULL" : aPerson) + ", " + Q(aType) +
           ", " + Q(aType == "E-mail" ? "E-mail" : "Phone") + ", " + Q(aNumber) + ", False, :vMoment)",
           UiNow() - aDaysAgo);
  }
  // The test's sample households (below the test's own IDs), lowest first.
  std::vector<int32_t> SampleHouseholds(size_t aCount) {
    std::vector<int32_t> ids;
    TRavirQuery q("select Household_ID from Household where Household_ID < 9000 order by Household_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof() && ids.size() < aCount; r.Next())
      ids.push_back(r.FieldByName("Household_ID")->AsInteger());
    return ids;
  }
  std::vector<std::string> Log(TFormDataImportDlg& w) {
    std::vector<std::string> lines;
    const TStringList l = w.LogLines();
    for (int i = 0; i < l.Count(); ++i) lines.push_back(l[i]);
    return lines;
  }
  int Tally(const char* aTable) { return Count(aTable); }

};

// ---- the merge ------------------------------------------------------------------------------------------------

TEST_F(ImportPassesTest, FamiliesOfOneAddressEndInItsLowestHouseholdWhenOneOfThemIsImported) {
  const std::vector<int32_t> sample = SampleHouseholds(3);
  ASSERT_EQ(sample.size(), 3u);
  struct THouse {
    int32_t ID;
    bool Imported;
  };
  struct TCase {
    const char* Name;
    std::string Line, Code;
    std::vector<THouse> Houses;
    // The household each of Houses ends in.
    std::vector<int32_t> Ends;
  };
  const std::vector<TCase> cases = {
      {"two imported families", "12 Oak St", "60601", {{9101, true}, {9102, true}}, {9101, 9101}},
      {"a sample household absorbs one", "40 Elm Rd", "60602", {{sample[0], false}, {9103, true}},
       {sample[0], sample[0]}},
      {"two sample households, no import", "7 Pine Ct", "60603", {{sample[1], false}, {sample[2], false}},
       {sample[1], sample[2]}},
      {"empty address line", "", "60604", {{9104, true}, {9105, true}}, {9104, 9105}},
      {"a blank in the code", "5 Birch Ln", "K1A 0B1", {{9106, true}}, {9106}},
      {"no blank in the code", "5 Birch Ln", "K1A0B1", {{9107, true}}, {9107}},
      {"lower-case code", "5 Birch Ln", "k1a 0b1", {{9108, true}}, {9108}},
      {"three imported households", "99 Maple Ave", "60605", {{9109, true}, {9110, true}, {9111, true}},
       {9109, 9109, 9109}},
  };
  // Each household holds one member with a payment, a fee and a contact.
  int32_t person = 9201;
  std::map<int32_t, int32_t> memberOf;
  for (const TCase& c : cases) {
    for (const THouse& h : c.Houses) {
      if (h.Imported) {
        House(h.ID, "H" + std::to_string(h.ID) + " Family", c.Line, c.Code);
      } else {
        Exec("update Household set Address_Line1 = " + Q(c.Line) + ", Postal_Code = " + Q(c.Code) +
             " where Household_ID = " + std::to_string(h.ID));
      }
      Person(person, h.ID, "M" + std::to_string(person), "H" + std::to_string(h.ID));
      if (h.Imported) Stage(person, h.ID);
      const std::string ids = std::to_string(h.ID) + ", " + std::to_string(person);
      Exec("insert into Payment (Household_ID, Person_ID, Amount) values (" + ids + ", 5)");
      Exec("insert into Fee (Household_ID, Person_ID, Fee_Description, Amount) values (" + ids + ", 'Dues', 5)");
      Contact(h.ID, std::to_string(person), "Cell Phone", "555-0" + std::to_string(person));
      memberOf[h.ID] = person++;
    }
  }
  const int households = Tally("Household"), persons = Tally("Person"), payments = Tally("Payment"),
            fees = Tally("Fee"), contacts = Tally("Communication");
  TFormDataImportDlg& w = Open();
  w.MergeHouseholdsByAddress();

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (size_t i = 0; i < c.Houses.size(); ++i) {
      const int32_t id = c.Houses[i].ID, ends = c.Ends[i];
      const std::string member = std::to_string(memberOf[id]);
      EXPECT_EQ(Count("Household where Household_ID = " + std::to_string(id)), id == ends ? 1 : 0) << id;
      for (const char* table : {"Person", "Payment", "Fee", "Communication"})
        EXPECT_EQ(Value(std::string("select Household_ID from ") + table + " where Person_ID = " + member),
                  std::to_string(ends))
            << table << " of " << id;
      if (c.Houses[i].Imported)
        EXPECT_EQ(Value("select Household_ID from Imported where Person_ID = " + member), std::to_string(ends));
    }
  }
  EXPECT_EQ(Tally("Household"), households - 4);
  EXPECT_EQ(Tally("Person"), persons);
  EXPECT_EQ(Tally("Payment"), payments);
  EXPECT_EQ(Tally("Fee"), fees);
  EXPECT_EQ(Tally("Communication"), contacts);
  EXPECT_EQ(w.cxLabelMessage->Caption(), "");
}

TEST_F(ImportPassesTest, AHouseholdWithALockedMemberIsNotMergedNorRenamedNorRestated) {
  const int32_t locked = SampleHouseholds(1).at(0);
  Exec("update Household set Address_Line1 = '12 Oak St', Postal_Code = '60601', Status = 'Odd' where Household_ID = " +
       std::to_string(locked));
  Exec("update Person set IsCheckedOut = True where Household_ID = " + std::to_string(locked));
  const std::string before = Rows("select * from Household where Household_ID = " + std::to_string(locked));
  const std::string filing = Value("select Filing_Name from Household where Household_ID = " + std::to_string(locked));
  House(9101, "Smith Family", "12 Oak St", "60601");
  Person(9201, 9101, "Anna", "Smith", "2015-03-09");
  Stage(9201, 9101);
  // A staged row of the locked household too: the names and the status
  // leave it alone all the same.
  const int32_t lockedMember =
      std::stoi(Value("select Person_ID from Person where Household_ID = " + std::to_string(locked)));
  Stage(lockedMember, locked);

  TFormDataImportDlg& w = Open();
  w.MergeHouseholdsByAddress();
  w.CheckHouseholdStatuses();
  w.RebuildHouseholdFilingNames();
  EXPECT_EQ(Count("Household where Household_ID = 9101"), 1);
  EXPECT_EQ(Value("select Household_ID from Person where Person_ID = 9201"), "9101");
  EXPECT_EQ(Rows("select * from Household where Household_ID = " + std::to_string(locked)), before);
  const std::vector<std::string> log = Log(w);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " - Note: The " + filing + " household holds a locked member, so it was not merged."),
            log.end());
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9101"), "Smith - Anna");
}

TEST_F(ImportPassesTest, AHouseholdRowAnotherCopyHoldsStopsTheMergeThere) {
  House(9101, "Adams Family", "12 Oak St", "60601");
  House(9102, "Baker Family", "12 Oak St", "60601");
  Person(9201, 9101, "Al", "Adams");
  Person(9202, 9102, "Bo", "Baker");
  Stage(9201, 9101);
  Stage(9202, 9102);
  TFormDataImportDlg& w = Open();
  {
    TOtherCopy other(DataFolder(), "Household");
    ASSERT_TRUE(other.Table.Locate("Household_ID", Variant(9102), {}));
    other.Table.Edit();
    EXPECT_ANY_THROW(w.MergeHouseholdsByAddress());
    other.Table.Cancel();
  }
  // Nothing is undone: the member moved, the household stays.
  EXPECT_EQ(Count("Household where Household_ID = 9102"), 1);
  EXPECT_EQ(Value("select Household_ID from Person where Person_ID = 9202"), "9101");
}

// ---- contacts -------------------------------------------------------------------------------------------------

TEST_F(ImportPassesTest, EachNonEmptySourceGivesOneContactOfItsKind) {
  House(9101, "Smith Family");
  Exec("update Household set Mailing_Name = 'The Smiths' where Household_ID = 9101");
  Person(9201, 9101, "Anna", "Smith");
  Person(9202, 9101, "Ben", "Smith");
  Person(9203, 9101, "Cara", "Smith");
  Stage(9201, 9101,
        {{"Preferred_Name", " Annie "},
         {"Home_Phone", " 555-0100 "},
         {"EmergencyContact1_Name", " Gran Smith "},
         {"EmergencyContact1_Phone", "555-0101 "},
         {"EmergencyContact1_Relationship", " Grandmother"},
         {"EmergencyContact2_Phone", "555-0102"},
         {"Cell_Phone", "555-0103"},
         {"Email_Address", " anna@example.org"},
         {"Parent1_Names", " Tom Smith "},
         {"Parent1_Relationship", "Father"},
         {"Parent2_Names", "Liz Smith "},
         {"Parent1_Email_Address", "tom@example.org"},
         {"Parent2_Email_Address", "liz@example.org"},
         {"Parent1_Cell_Phone", "555-0104"},
         {"Parent2_Cell_Phone", "555-0105"},
         {"Parent1_Home_Phone", "555-0106"},
         {"Parent2_Home_Phone", "555-0107"},
         {"Parent1_Work_Phone", "555-0108"},
         {"Parent2_Work_Phone", " 555-0109"}});
  // The name from the first and last names; no second contact without a
  // first one.
  Stage(9202, 9101, {{"EmergencyContact1_FName", " Carl "}, {"EmergencyContact1_LName", "Moss "},
                     {"EmergencyContact1_Phone", "555-0110"}});
  Stage(9203, 9101, {{"EmergencyContact2_Name", "Dora Moss"}, {"EmergencyContact2_Phone", "555-0111"}});
  EXPECT_EQ(Contacts(9101), "");

  TFormDataImportDlg& w = Open();
  w.ImportPhonesAndEmails();
  const std::string got = Contacts(9101);
  const std::vector<std::string> expected = {
      "Home Phone,Phone,,555-0100,The Smiths,,,False",
      "Emergency,Phone,9201,555-0101,Gran Smith,Grandmother,False,False",
      "Emergency,Phone,9201,555-0102,,,False,False",
      "Cell Phone,Phone,9201,555-0103,Annie Smith,,False,False",
      "E-mail,E-mail,9201,anna@example.org,Annie Smith,,False,False",
      "E-mail,E-mail,,tom@example.org,Tom Smith,Father,False,False",
      "E-mail,E-mail,,liz@example.org,Liz Smith,Parent,False,False",
      "Cell Phone,Phone,,555-0104,Tom Smith,Father,False,False",
      "Cell Phone,Phone,,555-0105,Liz Smith,Parent,False,False",
      "Home Phone,Phone,,555-0106, Tom Smith,Father,,False",
      "Home Phone,Phone,,555-0107,Liz Smith,Parent,,False",
      "Work Phone,Phone,,555-0108, Tom Smith,Father,,False",
      "Work Phone,Phone,,555-0109,Liz Smith,Parent,,False",
      "Emergency,Phone,9202,555-0110,Carl Moss,,False,False",
  };
  std::string joined;
  for (const std::string& row : expected) joined += (joined.empty() ? "" : "|") + row;
  EXPECT_EQ(got, joined);
  EXPECT_EQ(Value("select EmergencyContact1_Name from Imported where Person_ID = 9202"), "Carl Moss");
}

TEST_F(ImportPassesTest, UnderOnlineRegistrationOnlyContactsOfABroughtTypeOlderThan30DaysGo) {
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "Online Registration" : "Initial Data Load");
    Exec("delete from Communication where Household_ID = 9101");
    Exec("delete from Imported");
    Exec("delete from Household where Household_ID = 9101");
    Exec("delete from Person where Person_ID = 9201");
    House(9101, "Smith Family");
    Person(9201, 9101, "Anna", "Smith");
    Contact(9101, "", "Cell Phone", "555-0131", 31);
    Contact(9101, "", "Cell Phone", "555-0129", 29);
    Contact(9101, "", "Work Phone", "555-0231", 31);
    Stage(9201, 9101, {{"Parent1_Cell_Phone", "555-0300"}, {"Parent1_Names", "Tom Smith"}});
    TFormDataImportDlg& w = Open();
    Scenario(w, online);
    w.ImportPhonesAndEmails();
    const std::string numbers = Rows("select Display_As from Communication where Household_ID = 9101 order by Display_As");
    EXPECT_EQ(numbers, online ? "555-0129|555-0231|555-0300" : "555-0129|555-0131|555-0231|555-0300");
    w.Close();
    ui().Pump();
  }
}

TEST_F(ImportPassesTest, SharedEmergencyNumbersBecomeTheHouseholdsAndDuplicatesGoWithinEachGroup) {
  House(9101, "Adams Family");  // two siblings, one emergency number
  Person(9201, 9101, "Al", "Adams");
  Person(9202, 9101, "Bo", "Adams");
  Stage(9201, 9101, {{"EmergencyContact1_Name", "Gran"}, {"EmergencyContact1_Phone", "555-0100"}});
  Stage(9202, 9101, {{"EmergencyContact1_Name", "Gran"}, {"EmergencyContact1_Phone", "555-0100"}});
  House(9102, "Baker Family");  // a parent's cell and home phone of one number
  Person(9203, 9102, "Cy", "Baker");
  Stage(9203, 9102, {{"Parent1_Cell_Phone", "555-0200"}, {"Parent1_Home_Phone", "555-0200"}});
  House(9103, "Clark Family");  // a member's cell phone equal to a parent's
  Person(9204, 9103, "Di", "Clark");
  Stage(9204, 9103, {{"Cell_Phone", "555-0300"}, {"Parent1_Cell_Phone", "555-0300"}});
  House(9104, "Davis Family");  // one cell phone for two members
  Person(9205, 9104, "Ed", "Davis");
  Person(9206, 9104, "Flo", "Davis");
  Stage(9205, 9104, {{"Cell_Phone", "555-0400"}});
  Stage(9206, 9104, {{"Cell_Phone", "555-0400"}});
  // A sample household outside the import with two rows of one number.
  const int32_t outside = SampleHouseholds(1).at(0);
  Contact(outside, "", "Home Phone", "555-0500");
  Contact(outside, "", "Cell Phone", "555-0500");
  const std::string outsideBefore = Contacts(outside);

  TFormDataImportDlg& w = Open();
  w.ImportPhonesAndEmails();
  const auto firstID = [this](int32_t aHousehold) {
    return Value("select min(Communication_ID) from Communication where Household_ID = " + std::to_string(aHousehold));
  };
  const std::map<int32_t, std::string> lowest = {
      {9101, firstID(9101)}, {9102, firstID(9102)}, {9103, firstID(9103)}, {9104, firstID(9104)}};
  w.ShareEmergencyContacts();
  w.RemoveDuplicateContacts();

  const auto rowsOf = [this](int32_t aHousehold) { return Contacts(aHousehold, "Type, Person_ID, Display_As"); };
  EXPECT_EQ(rowsOf(9101), "Emergency,,555-0100");
  EXPECT_EQ(rowsOf(9102), "Cell Phone,,555-0200");
  EXPECT_EQ(rowsOf(9103), "Cell Phone,9204,555-0300|Cell Phone,,555-0300");
  EXPECT_EQ(rowsOf(9104), "Cell Phone,9205,555-0400|Cell Phone,9206,555-0400");
  for (const auto& [household, id] : lowest) EXPECT_EQ(firstID(household), id) << household;
  EXPECT_EQ(Contacts(outside), outsideBefore);
}

TEST_F(ImportPassesTest, ASingleContactOfAKindBecomesPrimaryAndSeveralAreReported) {
  House(9101, "Adams Family");
  Exec("update Household set Mailing_Name = 'The Adams' where Household_ID = 9101");
  Person(9201, 9101, "Al", "Adams");
  Stage(9201, 9101, {{"Home_Phone", "555-0100"}, {"Email_Address", "al@example.org"}});
  House(9102, "Baker Family");
  Exec("update Household set Mailing_Name = 'The Bakers' where Household_ID = 9102");
  Person(9202, 9102, "Bo", "Baker");
  Person(9203, 9102, "Cy", "Baker");
  Stage(9202, 9102, {{"Cell_Phone", "555-0201"}});
  Stage(9203, 9102, {{"Cell_Phone", "555-0202"}});

  TFormDataImportDlg& w = Open();
  w.ImportPhonesAndEmails();
  w.SetPrimaryPhoneAndEmail();
  EXPECT_EQ(Rows("select Category, IsPrimary from Communication where Household_ID = 9101 order by Category"),
            "E-mail,True|Phone,True");
  EXPECT_EQ(Rows("select IsPrimary from Communication where Household_ID = 9102"), "False|False");
  const std::vector<std::string> log = Log(w);
  const std::string several =
      "The The Bakers household contains multiple phone numbers so you will need to select one of them as primary.";
  EXPECT_EQ(std::count(log.begin(), log.end(), several), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("The ", 0) == 0; }), 1);
  EXPECT_EQ(w.cxLabelMessage->Caption(), "process finished successfully");
}

// ---- status and filing names ----------------------------------------------------------------------------------

TEST_F(ImportPassesTest, StatusesFollowTheMembersAndImportedHouseholdsAreFiledByTheirMembers) {
  struct TCase {
    int32_t ID;
    const char* Filing;
    std::vector<std::pair<const char*, const char*>> Members;  // preferred name, birth date
    const char* Status;
    const char* LastName;
    const char* Filed;
  };
  const std::vector<TCase> cases = {
      {9101, "Smith Family", {{"Ben", "2012-05-01"}, {"Anna", "2010-02-01"}}, "Active", "Smith", "Smith - Anna, Ben"},
      {9102, "Jones, Tom", {{"Tom", "2011-01-01"}}, "Inactive", "Jones", "Jones - Tom"},
      {9103, "Lee - Old Names", {{"Kim", "2013-01-01"}}, "Prospect", "Lee", "Lee - Kim"},
      {9104, "Unnamed", {{"Max", "2014-01-01"}}, "Visitor", "Young", "Young - Max"},
  };
  int32_t person = 9201;
  for (const TCase& c : cases) {
    House(c.ID, c.Filing);
    for (const auto& [name, born] : c.Members) {
      Person(person, c.ID, name, c.LastName, born, c.Status);
      Stage(person++, c.ID);
    }
  }
  Exec("update Household set Status = 'Stale'");
  TFormDataImportDlg& w = Open();
  w.CheckHouseholdStatuses();
  EXPECT_EQ(w.cxLabelMessage->Caption(), "Household Status Check completed successfully");
  w.RebuildHouseholdFilingNames();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filing);
    EXPECT_EQ(Value("select Status from Household where Household_ID = " + std::to_string(c.ID)), c.Status);
    EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = " + std::to_string(c.ID)), c.Filed);
  }
  // Every household of the database, the sample's too.
  EXPECT_EQ(Count("Household where Status = 'Stale'"), 0);
  const int32_t sample = SampleHouseholds(1).at(0);
  const std::string sampleStatus =
      Value("select Status from Household where Household_ID = " + std::to_string(sample));
  SetHouseholdStatus(sample);
  EXPECT_EQ(Value("select Status from Household where Household_ID = " + std::to_string(sample)), sampleStatus);
}

// ---- lookups --------------------------------------------------------------------------------------------------

TEST_F(ImportPassesTest, NewChurchSchoolAndPostalCodeValuesAreAddedOnce) {
  const std::string known = Value("select Postal_Code from Default_CSZ");
  ASSERT_FALSE(known.empty());
  House(9101, "Adams Family");
  House(9102, "Baker Family");
  House(9103, "Clark Family");
  House(9104, "Davis Family");
  Exec("update Household set Church_Name = 'Grace Chapel', City = 'Chicago', State = 'IL', Postal_Code = '60601' "
       "where Household_ID in (9101, 9102)");
  Exec("update Household set City = 'Elsewhere', State = 'IL', Postal_Code = " + Q(known) +
       " where Household_ID = 9103");
  Exec("update Household set Church_Name = 'GRACE CHAPEL', City = 'Chicago Heights', State = 'IL', "
       "Postal_Code = '60601' where Household_ID = 9104");
  Person(9201, 9101, "Al", "Adams");
  Person(9202, 9102, "Bo", "Baker");
  Exec("update Person set School_Name = 'Lincoln Elementary' where Person_ID in (9201, 9202)");
  const int churches = Tally("Gen_Church_Name"), schools = Tally("Gen_School_Name"), codes = Tally("Default_CSZ");
  const std::string knownRow = Rows("select * from Default_CSZ where Postal_Code = " + Q(known));

  TFormDataImportDlg& w = Open();
  w.AddChurchNamesToLookup();
  w.AddSchoolNamesToLookup();
  w.AddPostalCodesToLookup();
  EXPECT_EQ(Tally("Gen_Church_Name"), churches + 1);
  EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'Grace Chapel'"), 1);
  EXPECT_EQ(Tally("Gen_School_Name"), schools + 1);
  EXPECT_EQ(Count("Gen_School_Name where School_Name = 'Lincoln Elementary'"), 1);
  EXPECT_EQ(Tally("Default_CSZ"), codes + 1);
  EXPECT_EQ(Rows("select City, State from Default_CSZ where Postal_Code = '60601'"), "Chicago,IL");
  EXPECT_EQ(Rows("select * from Default_CSZ where Postal_Code = " + Q(known)), knownRow);
}

// ---- registration ---------------------------------------------------------------------------------------------

TEST_F(ImportPassesTest, RegisteredClubbersOweTheFullAnnualDuesAndProRatingIsKept) {
  Exec("update \"Option\" set ProRateAnnualDues = True, ProRateAnnualDues_AfterWeek = 0, DuesAreCollected = True");
  struct TCase {
    int32_t ID;
    const char* Status;
    const char* Registered;  // the staged registration date
    bool Online;
    bool Registers;
  };
  const std::vector<TCase> cases = {
      {9201, "Inactive", "2026-09-10", false, true},
      {9202, "Prospect", "2026-09-10", false, false},
      {9203, "Inactive", "2026-08-01", false, false},
      {9204, "Inactive", "2026-08-01", true, true},
      {9205, "Archived", "2026-09-10", true, false},
  };
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "Online Registration" : "Initial Data Load");
    Exec("delete from Imported");
    for (const TCase& c : cases) {
      if (c.Online != online) continue;
      Member(c.ID, "M" + std::to_string(c.ID), "T&T");
      Exec("update Person set Status = " + Q(c.Status) + ", Registration_Current = 'No' where Person_ID = " +
           std::to_string(c.ID));
      Stage(c.ID, Household, {{"Status", c.Status}, {"Registration_Date", c.Registered}});
    }
    TFormDataImportDlg& w = Open();
    Scenario(w, online);
    w.cxDateEditInitialDataLoad->SetDate(EncodeDate(2026, 9, 1));
    w.RegisterImportedMembers();
    EXPECT_EQ(Value("select ProRateAnnualDues from \"Option\""), "True");
    EXPECT_EQ(w.cxLabelMessage->Caption(), "Registrations have been completed successfully.");
    for (const TCase& c : cases) {
      if (c.Online != online) continue;
      SCOPED_TRACE(c.ID);
      const std::string id = std::to_string(c.ID);
      EXPECT_EQ(Rows("select Status, Registration_Current from Person where Person_ID = " + id),
                c.Registers ? "Active,Yes" : std::string(c.Status) + ",No");
      EXPECT_EQ(Money("select Amount from Fee where For_Dues = True and Person_ID = " + id),
                c.Registers ? Cur("35") : Currency());
      if (c.Registers)
        EXPECT_EQ(Value("select Registration_Date from Person where Person_ID = " + id),
                  Value("select Registration_Date from Imported where Person_ID = " + id));
    }
    EXPECT_EQ(Value("select Status from Household where Household_ID = " + std::to_string(Household)), "Active");
    w.Close();
    ui().Pump();
  }
}

// ---- the clean-up ---------------------------------------------------------------------------------------------

TEST_F(ImportPassesTest, TheCleanUpEmptiesZeroDatesAndReportsOrphansInTheLog) {
  House(9101, "Adams Family");
  Person(9201, 9101, "Al", "Adams");
  Person(9202, 9101, "Bo", "Adams");
  Exec("update Person set Baptism_Date = '1899-12-30', ReBirth_Date = '1899-12-30' where Person_ID = 9201");
  Exec("update Person set Baptism_Date = '2019-04-21' where Person_ID = 9202");
  Contact(9999, "", "Home Phone", "555-0100");
  TFormDataImportDlg& w = Open();
  w.CleanUpImportedDates();
  w.CleanUpOrphanRecords();
  EXPECT_EQ(Rows("select Person_ID, Baptism_Date, ReBirth_Date from Person where Person_ID in (9201, 9202) "
                 "order by Person_ID"),
            "9201,,|9202," + DateToStr(EncodeDate(2019, 4, 21)) + ",");
  const std::vector<std::string> log = Log(w);
  EXPECT_NE(std::find(log.begin(), log.end(), " > 1 Orphan records were found and deleted from Communication"),
            log.end());
  EXPECT_EQ(Count("Communication where Household_ID = 9999"), 0);
}

}  // namespace
}  // namespace kstest::foundation
