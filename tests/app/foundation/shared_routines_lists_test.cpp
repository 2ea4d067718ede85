// The selection-list helpers: the "in" conditions and their literals, the
// fillers over the starting DATA folder and the address-copy helpers.
#include "app/foundation/shared_routines_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"
#include "platform/ui/editors.h"
#include "platform/ui/forms.h"
#include "tests/app/foundation/shared_routines_fixture.h"

namespace ks {
namespace {

using TTexts = std::vector<std::string>;

// Fills real controls on a form with the list helpers and compares their items, selected text and
// check marks with the expected lists. The condition builders are tested both as text and by
// running their literals through SQL and a table filter. Each test makes its own controls, while
// the data modules and session values come from the shared fixture.
class ListRoutinesTest : public kstest::foundation::SharedRoutinesTest {
 protected:
  // The base set-up goes first, since it opens the data modules and sets the session's user and
  // club year.
  void SetUp() override {
    SharedRoutinesTest::SetUp();
    FForm = new TForm(Application);
  }
  // The form is passed as owner and set as parent, so tests keep plain pointers and delete
  // nothing.
  template <typename T>
  T* Control() {
    auto* c = new T(FForm);
    c->SetParent(FForm);
    return c;
  }
  // Copies the list into a vector so that one comparison covers content, order and length.
  static TTexts Items(const TStrings& List) {
    TTexts out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(List[i]);
    return out;
  }

 private:
  TForm* FForm = nullptr;
};

TEST_F(ListRoutinesTest, InClausesOfCheckedItems) {
  auto* status = Control<TCheckComboBox>();
  for (const char* s : {"Active", "Inactive", "Visitor"}) status->Items.Add(s);
  // With nothing checked the whole condition is empty, not an "in" with an empty list, so it can
  // be appended to a query as it is.
  EXPECT_EQ(BuildCheckComboAndInClause(status, "Status"), "");
  EXPECT_EQ(GetCheckComboQuotedList(status), "");
  status->SetChecked(0, true);
  status->SetChecked(2, true);
  // The leading " and " and the trailing space let the text go straight between other conditions.
  EXPECT_EQ(BuildCheckComboAndInClause(status, "Status"), " and Status in ('Active', 'Visitor') ");
  EXPECT_EQ(BuildCheckComboInClause(status, "Status", false), "Status in ('Active', 'Visitor') ");
  UncheckAllCheckComboItems(status);
  EXPECT_EQ(BuildCheckComboInClause(status, "Status", true), "");

  auto* clubs = Control<TCheckListBox>();
  for (const char* s : {"Sparks", "Children's Club"}) clubs->Items.Add(s);
  EXPECT_EQ(GetCheckedListBoxQuotedList(clubs), "");
  clubs->SetChecked(1, true);
  // The apostrophe is doubled inside the literal; left single, it would end the text early.
  EXPECT_EQ(GetCheckedListBoxQuotedList(clubs), "'Children''s Club'");
}

TEST_F(ListRoutinesTest, AQuotedTextOfAnyBytesFindsItsOwnRowInSqlAndInAFilter) {
  // The fixed seed yields the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20261217);
  std::vector<std::string> texts;
  for (int id = 9001; id <= 9040; ++id) {
    std::string t;
    const int length = 1 + static_cast<int>(random() % 40);
    // Covers byte values 1 to 255, including quotes, line breaks and bytes above ASCII; only the
    // zero byte is left out.
    for (int i = 0; i < length; ++i) t += static_cast<char>(1 + random() % 255);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // A text made only of spaces is empty after the trimming above.
    if (t.empty()) t = "x";
    if (id == 9001) t = "Children's Club";
    // A text that is itself two apostrophes must come back as two, not be taken for one escaped
    // apostrophe.
    if (id == 9002) t = "''";
    texts.push_back(t);
    // Stored through parameters, so the quoting under test plays no part in writing the rows.
    TRavirQuery("insert into Household (Household_ID, Filing_Name) values (:vID, :vName)")
        .Int("vID", id)
        .Str("vName", t)
        .Exec();
  }
  ksdb::TKSDBTable& households = *Dm1().tblHousehold;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string literal = QuotedSqlText(texts[i]);
    // IDs follow the order of insertion: texts[1] belongs to household 9002.
    const std::string id = std::to_string(9001 + i);
    EXPECT_EQ(Rows("select Household_ID from Household where Filing_Name = " + literal),
              (std::vector<std::vector<std::string>>{{id}}))
        << literal;
    // The same literal is now tried in a table filter, with the table closed while the filter
    // changes and reopened to apply it.
    households.Close();
    households.SetFilter("Filing_Name = " + literal);
    households.SetFilteredValue(true);
    households.Open();
    EXPECT_EQ(households.RecordCount(), 1) << literal;
    EXPECT_EQ(households.FieldByName("Household_ID")->AsString(), id) << literal;
  }
  // The table belongs to the data module, so the filter is taken off again instead of staying for
  // later users.
  households.Close();
  households.SetFilteredValue(false);
  households.SetFilter("");
}

TEST_F(ListRoutinesTest, FillersOverTheStartingFolder) {
  // One session in the earlier year is enough to make that year appear in the lists, below the
  // newer one.
  Exec(
      "insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values "
      "('2025-2026', 'Sparks', '2026-05-06', True)");
  SetCurrentClubDate(EncodeDate(2026, 9, 16));
  auto* years = Control<TComboBox>();
  FillComboWithClubYears(years);
  EXPECT_EQ(Items(years->Items), (TTexts{"2026-2027", "2025-2026"}));
  EXPECT_EQ(years->Text(), "2026-2027");

  auto* dates = Control<TComboBox>();
  FillComboWithClubDates(dates, "2026-2027");
  // Stops the test here if the list is too short, before items are read by index.
  ASSERT_GE(dates->Items.Count(), 60);
  EXPECT_EQ(dates->Items[0], DateToStr(EncodeDate(2026, 9, 6)));
  EXPECT_EQ(dates->Items[1], DateToStr(EncodeDate(2026, 9, 9)));
  EXPECT_EQ(dates->Items[dates->Items.Count() - 1], DateToStr(EncodeDate(2027, 5, 26)));
  // The current club date is selected, not the first date of the list.
  EXPECT_EQ(dates->Text(), DateToStr(EncodeDate(2026, 9, 16)));

  auto* barYears = Control<TComboBox>();
  auto* barDates = Control<TComboBox>();
  FillBarCombosWithClubYearsAndDates(barYears, barDates, "2025-2026");
  EXPECT_EQ(Items(barYears->Items), (TTexts{"(All)", "2026-2027", "2025-2026"}));
  // The year shown is the session's current one, although the dates beside it were filled for
  // 2025-2026.
  EXPECT_EQ(barYears->Text(), "2026-2027");
  EXPECT_EQ(Items(barDates->Items), (TTexts{"All Dates", DateToStr(EncodeDate(2026, 5, 6))}));
  EXPECT_EQ(barDates->ItemIndex(), 0);
  // Choosing all years offers no single dates, and the date from the fill before is gone.
  FillBarComboWithClubDates(barDates, "(All)");
  EXPECT_EQ(Items(barDates->Items), TTexts{"All Dates"});

  const TTexts clubs = {"Puggles", "Cubbies", "Sparks", "T&T", "Trek", "Journey"};
  auto* active = Control<TCheckComboBox>();
  // This filler appends and keeps what is there, unlike the check-list filler below, which
  // replaces the old items.
  active->Items.Add("(All Clubs)");
  FillCheckComboWithActiveClubNames(active, "2026-2027");
  TTexts expected = {"(All Clubs)"};
  expected.insert(expected.end(), clubs.begin(), clubs.end());
  EXPECT_EQ(Items(active->Items), expected);
  EXPECT_TRUE(active->CheckedItems().empty());

  auto* onDate = Control<TCheckComboBox>();
  FillCheckComboWithClubNamesOnDate(onDate, EncodeDate(2026, 9, 13));  // a Sunday
  // Only the clubs meeting that day are listed, here with Journey before Trek, the reverse of
  // their order in the active club list.
  EXPECT_EQ(Items(onDate->Items), (TTexts{"Journey", "Trek"}));

  auto* list = Control<TCheckListBox>();
  list->Items.Add("stale");
  // The stale item is checked at index 0 to show that its mark does not pass to the first club.
  list->SetChecked(0, true);
  FillCheckListBoxWithActiveClubNames(list, "2026-2027");
  EXPECT_EQ(Items(list->Items), clubs);
  for (int i = 0; i < list->Items.Count(); ++i) EXPECT_FALSE(list->Checked(i)) << i;

  auto* teams = Control<TCheckComboBox>();
  FillCheckComboWithTeamNames(teams, list, "2026-2027");
  // Without a checked club there is not even the "(All Teams)" entry.
  EXPECT_EQ(teams->Items.Count(), 0);
  list->SetChecked(0, true);  // Puggles: Red, Blue
  list->SetChecked(4, true);  // Trek: Silver, Gold
  FillCheckComboWithTeamNames(teams, list, "2026-2027");
  // The teams of both clubs are merged into one alphabetical list.
  EXPECT_EQ(Items(teams->Items), (TTexts{"(All Teams)", "Blue", "Gold", "Red", "Silver"}));

  auto* payors = Control<TComboBox>();
  FillComboWithHouseholdPayors(payors, 9999);
  // The blank entry is there even for a household without payments.
  EXPECT_EQ(Items(payors->Items), TTexts{""});
  Exec("insert into Payment (Household_ID, Payor) values (9999, 'Ann Reed')");
  // A repeated payor must appear only once in the list.
  Exec("insert into Payment (Household_ID, Payor) values (9999, 'Ann Reed')");
  Exec("insert into Payment (Household_ID, Payor) values (9999, 'Bob Reed')");
  FillComboWithHouseholdPayors(payors, 9999);
  EXPECT_EQ(Items(payors->Items), (TTexts{"", "Ann Reed", "Bob Reed"}));
}

TEST_F(ListRoutinesTest, AddressHelpers) {
  EXPECT_EQ(GetEmailSeparator(), "; ");
  Exec("update DB_User set Email_Separator = 'Comma' where User_ID = 100");
  // The update went past the open table, which must be refreshed before the helper can see the new
  // separator.
  Dm1().tblDB_User->Refresh();
  EXPECT_EQ(GetEmailSeparator(), ", ");
  EXPECT_EQ(GetCarrierDomain("Summit Cellular"), "text.summit.example.org");
  EXPECT_EQ(GetCarrierDomain("Nobody"), "");
  // Spaces, punctuation and letters are dropped and the result ends at ten characters:
  // 555012345612 becomes 5550123456, which removes the extension.
  EXPECT_EQ(NormalizePhoneNumber("(555) 012-3456 x12"), "5550123456");
  EXPECT_EQ(NormalizePhoneNumber("555.0123"), "5550123");
  EXPECT_EQ(NormalizePhoneNumber("+1 555 012 3456"), "+155501234");
}

}  // namespace
}  // namespace ks
