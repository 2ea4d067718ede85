// The handbook steps of the content updates: the check of every member's
// sections and percentages, and the sections of books 138 and 157.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class HandbookStepsTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    ReplaceUpdateBodies(RecordingBodies());
    W = MakeForm<TFormUpdates>(Application);
    // Book 9701: two required sections and an extra one.
    Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder, Required, Req_Section_Count) values (9701, "
         "'Test Book', 9701, 'Yes', 2)");
    GenSection(970101, 9701, "Section A", "Yes");
    GenSection(970102, 9701, "Section B", "Yes");
    GenSection(970103, 9701, "Extra C", "No");
  }
  void GenSection(int Id, int Book, const std::string& Name, const std::string& Required) {
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Required, "
         "Section_Points) values (" + std::to_string(Id) + ", " + std::to_string(Book) + ", 1, " +
         std::to_string(Id % 100) + ", '" + Name + "', '" + Required + "', 1)");
  }
  // The member's book row and the sections listed (Section_ID, completed
  // date or empty).
  void HasBook(int Person, int Book, const std::string& Status, const std::string& Completed,
               const std::string& CompletedDate, int Percent,
               const std::vector<std::pair<int, std::string>>& Sections) {
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Required, Completed, Completed_Date, Percent_Complete, "
         "Person_Status) values (" + std::to_string(Person) + ", " + std::to_string(Book) + ", 'Test Book', 'Yes', '" +
         Completed + "', " + (CompletedDate.empty() ? "NULL" : "'" + CompletedDate + "'") + ", " +
         std::to_string(Percent) + ", '" + Status + "')");
    for (const auto& [section, date] : Sections) {
      const std::string id = std::to_string(section);
      const std::string name = Value("select Section_Name from Gen_Section where Section_ID = " + id);
      const std::string required = Value("select Required from Gen_Section where Section_ID = " + id);
      Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Required, Completed, Completed_Date) "
           "values (" + std::to_string(Person) + ", " + std::to_string(Book) + ", " + id + ", '" + name + "', '" +
           required + "', '" + (date.empty() ? "No" : "Yes") + "', " + (date.empty() ? "NULL" : "'" + date + "'") + ")");
    }
  }
  std::string BookOf(int Person, const std::string& Columns, int Book = 9701) {
    return Rows("select " + Columns + " from Book where Person_ID = " + std::to_string(Person) +
                " and Book_ID = " + std::to_string(Book));
  }
  std::vector<std::string> LinesSince(size_t From) const {
    return std::vector<std::string>(W->Log().begin() + static_cast<long>(From), W->Log().end());
  }
  static bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }
  static bool HasImportant(const std::vector<std::string>& Lines) {
    return std::any_of(Lines.begin(), Lines.end(),
                       [](const std::string& l) { return l.rfind(">>> IMPORTANT! As noted above", 0) == 0; });
  }

  TFormUpdates* W = nullptr;
};

TEST_F(HandbookStepsTest, VerifyingMendsSectionsAndPercentages) {
  const int arch = Member(9201, "Arch", "Sparks");
  Exec("update Person set Status = 'Archived' where Person_ID = 9201");
  HasBook(arch, 9701, "Archived", "No", "", 120, {{970101, ""}, {970102, ""}});
  const int done = Member(9202, "Done", "Sparks");
  HasBook(done, 9701, "Active", "Yes", "2026-10-01", 100, {{970101, "2026-09-01"}, {970102, "2026-10-01"}});
  const int over = Member(9203, "Over", "Sparks");
  HasBook(over, 9701, "Active", "Yes", "2026-10-01", 120,
          {{970101, "2026-09-01"}, {970102, "2026-10-01"}, {970103, ""}});
  const int wrong = Member(9204, "Wrong", "Sparks");
  HasBook(wrong, 9701, "Visitor", "No", "", 10, {{970101, "2026-09-01"}, {970102, ""}, {970103, ""}});
  const int full = Member(9205, "Full", "Sparks");
  HasBook(full, 9701, "Active", "No", "", 100, {{970101, "2026-10-02"}, {970102, "2026-10-05"}, {970103, ""}});

  const size_t start = W->Log().size();
  W->VerifyAllHandbookSections();
  const std::vector<std::string> lines = LinesSince(start);

  // Any status: the archived member's missing section, his percentage
  // left alone.
  EXPECT_EQ(Count("Section where Person_ID = 9201 and Section_ID = 970103 and Completed = 'No'"), 1);
  EXPECT_TRUE(Has(lines, "... Arch Tester was missing Extra C from Test Book"));
  const std::vector<std::string> errors = ErrorLogDescriptions();
  EXPECT_TRUE(Has(errors, "Fixed: Arch Tester was missing Extra C from Test Book"));
  EXPECT_EQ(BookOf(arch, "Percent_Complete"), "120");
  // A completed book's new section is completed on the book's date.
  EXPECT_EQ(Value("select Completed_Date from Section where Person_ID = 9202 and Section_ID = 970103"),
            DateToStr(EncodeDate(2026, 10, 1)));
  EXPECT_EQ(Rows("select Completed from Section where Person_ID = 9202 and Section_ID = 970103"), "Yes");
  // Above 100.
  EXPECT_EQ(BookOf(over, "Percent_Complete, Completed"), "100,Yes");
  EXPECT_TRUE(Has(lines, "... Test Book for Tester, Over was corrected from 120 to 100% complete."));
  // Recomputed.
  EXPECT_EQ(BookOf(wrong, "Percent_Complete, Completed"), "50,No");
  EXPECT_TRUE(Has(lines, "... Test Book for Tester, Wrong was corrected from 10 to 50% complete."));
  // At 100 but not marked.
  EXPECT_EQ(BookOf(full, "Percent_Complete, Completed"), "100,Yes");
  EXPECT_EQ(Value("select Completed_Date from Book where Person_ID = 9205"), DateToStr(EncodeDate(2026, 10, 5)));
  EXPECT_TRUE(Has(lines, "... Test Book for Tester, Full showed 100% but was not marked as \"Completed\" so this has "
                         "been corrected."));
  EXPECT_EQ(lines.front(), " ");
  EXPECT_EQ(lines[1], "Verifying all Handbook Section records ...");
  EXPECT_TRUE(HasImportant(lines));
  EXPECT_EQ(lines.back().find("to you can use it to follow up on the aforementioned clubbers."),
            lines.back().size() - std::string("to you can use it to follow up on the aforementioned clubbers.").size());

  // Nothing missing the second time: no IMPORTANT text.
  const size_t again = W->Log().size();
  W->VerifyAllHandbookSections();
  EXPECT_FALSE(HasImportant(LinesSince(again)));
  EXPECT_FALSE(Has(LinesSince(again), "... Arch Tester was missing Extra C from Test Book"));
}

TEST_F(HandbookStepsTest, AFailureOfVerifyingIsLoggedAndTheStepReturns) {
  const int over = Member(9203, "Over", "Sparks");
  HasBook(over, 9701, "Active", "Yes", "2026-10-01", 120,
          {{970101, "2026-09-01"}, {970102, "2026-10-01"}, {970103, ""}});
  TOtherCopy other(DataFolder(), "Book");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(over), {}));
  other.Table.Edit();
  const size_t start = W->Log().size();
  EXPECT_NO_THROW(W->VerifyAllHandbookSections());
  other.Table.Cancel();
  const std::vector<std::string> errors = ErrorLogDescriptions();
  ASSERT_FALSE(errors.empty());
  const std::string prefix = "FormDatabaseUtilitiesDlg.HandbookSectionVerification: ";
  ASSERT_EQ(errors.back().rfind(prefix, 0), 0u) << errors.back();
  EXPECT_TRUE(Has(LinesSince(start), " > Error: " + errors.back().substr(prefix.size())));
  EXPECT_EQ(BookOf(over, "Percent_Complete"), "120");
}

TEST_F(HandbookStepsTest, TheNewSectionsOfBooks138And157ReachTheirMembers) {
  for (int book : {138, 157}) {
    Exec("delete from Gen_Section where Book_ID = " + std::to_string(book));
    GenSection(book * 1000 + 1, book, "New " + std::to_string(book), "Yes");
    GenSection(book * 1000 + 2, book, "Other " + std::to_string(book), "No");
  }
  const int lacking = Member(9301, "Lacking", "Sparks");
  HasBook(lacking, 138, "Active", "Yes", "2026-10-01", 100, {{138001, "2026-10-01"}});
  HasBook(lacking, 157, "Archived", "No", "", 0, {});
  const int whole = Member(9302, "Whole", "Sparks");
  HasBook(whole, 138, "Active", "No", "", 0, {{138001, ""}, {138002, ""}});
  const int other = Member(9303, "Other", "Sparks");
  HasBook(other, 9701, "Active", "No", "", 0, {});

  const size_t start = W->Log().size();
  W->AddNewHandbookSection();
  EXPECT_EQ(LinesSince(start), (std::vector<std::string>{" ", "Adding the new Ravir GO sections to existing books..."}));
  EXPECT_EQ(Rows("select Book_ID, Section_ID, Completed from Section where Person_ID = 9301 order by Section_ID"),
            "138,138001,Yes|138,138002,No|157,157001,No|157,157002,No");
  EXPECT_EQ(Count("Section where Person_ID = 9302"), 2);
  EXPECT_EQ(Count("Section where Person_ID = 9303"), 0);
}

TEST_F(HandbookStepsTest, AFailureOfAddingSectionsIsLoggedAndTheStepReturns) {
  Exec("delete from Gen_Section where Book_ID = 138");
  GenSection(138001, 138, "New 138", "Yes");
  const int lacking = Member(9301, "Lacking", "Sparks");
  HasBook(lacking, 138, "Active", "No", "", 0, {});
  TOtherCopy other(DataFolder(), "Section");
  ASSERT_TRUE(other.Table.LockTable());
  const size_t start = W->Log().size();
  EXPECT_NO_THROW(W->AddNewHandbookSection());
  other.Table.UnlockTable();
  const std::vector<std::string> errors = ErrorLogDescriptions();
  ASSERT_FALSE(errors.empty());
  const std::string prefix = "AddNewHandbookSection: ";
  ASSERT_EQ(errors.back().rfind(prefix, 0), 0u) << errors.back();
  EXPECT_TRUE(Has(LinesSince(start), " > Error: " + errors.back().substr(prefix.size())));
  EXPECT_EQ(Count("Section where Person_ID = 9301"), 0);
}

}  // namespace
}  // namespace kstest::foundation
