// The section point values dialog and its run: the generic update of the
// ticked books, the copies into the members' sections for each
// synchronisation option, the dialog's own selection marks, a book whose
// synchronisation fails, and the point recalculation opened on close.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/main/session_points.h"
#include "app/programme/programme_registration.h"
#include "app/programme/section_point_values_dialog.h"
#include "app/programme/section_points_sync.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/application.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Stands in for the point recalculation dialog: who owned it.
class TRecalculationStandIn : public TForm {
 public:
  using TForm::TForm;
};

class SectionPointValuesTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    RegisterProgrammeWindows();
    TFormManager::RegisterDialogClass(RecalculateTotalPointsDialogClass, [](TComponent* Owner) -> TForm* {
      return new TRecalculationStandIn(Owner);
    });
    // Two books of the test's own: A with a required and an extra-credit
    // section, B with a required one; each generic section at 5 points.
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, IsSelected) "
         "values (9501, 'Aardvark Book', 'T&T', 1, 901, 'Yes', False)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, IsSelected) "
         "values (9502, 'Aardwolf Book', 'T&T', 2, 902, 'Yes', True)");
    Exec("insert into Gen_Section (Section_ID, Book_ID, Required, Section_Points) values (9601, 9501, 'Yes', 5)");
    Exec("insert into Gen_Section (Section_ID, Book_ID, Required, Section_Points) values (9602, 9501, 'No', 5)");
    Exec("insert into Gen_Section (Section_ID, Book_ID, Required, Section_Points) values (9603, 9502, 'Yes', 5)");
    // Members' copies, 5 points each: completed in an earlier club year,
    // within the run's dates, after them, and not completed.
    Copy(9101, 9501, 9601, "Yes", "2024-10-02");
    Copy(9102, 9501, 9601, "Yes", "2026-10-07");
    Copy(9103, 9501, 9601, "Yes", "2027-06-15");
    Copy(9104, 9501, 9601, "No", "");
    Copy(9101, 9501, 9602, "No", "");
    Copy(9101, 9502, 9603, "No", "");
  }
  void TearDown() override {
    SectionPointsBeforeSync = nullptr;
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  void Copy(int32_t aPerson, int32_t aBook, int32_t aSection, const char* aCompleted, const std::string& aDate) {
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Required, Section_Points, Completed, Completed_Date) "
         "values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", " + std::to_string(aSection) +
         ", 'Yes', 5, '" + aCompleted + "', " + (aDate.empty() ? std::string("NULL") : "'" + aDate + "'") + ")");
  }
  std::string Generic() { return Rows("select Section_ID, Section_Points from Gen_Section where Book_ID >= 9501 order by Section_ID"); }
  std::string Copies() {
    return Rows("select Person_ID, Section_ID, Section_Points from Section where Book_ID >= 9501 "
                "order by Section_ID, Person_ID");
  }
  // Ticks the book's "Select" cell as a user clicks it.
  void Tick(TFormSectionPointValuesDlg& d, int32_t aBook) {
    TGridDriver grid(ui());
    TGridView* v = d.tvBooks;
    const int row = v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(aBook)));
    EXPECT_TRUE(grid.ClickCell(v, row, "tvBooksIsSelected")) << grid.LastRefusal();
  }
  // Opens the dialog modally; Script drives it and closes it.
  void Open(std::function<void(TFormSectionPointValuesDlg&, TUiDriver&)> aScript) {
    ui().ExpectModal<TFormSectionPointValuesDlg>(std::move(aScript));
    ShowModalAndFree(MakeForm<TFormSectionPointValuesDlg>(nullptr));
  }
  std::unique_ptr<TFormManager> FManager;
};

struct TRunCase {
  const char* name;
  std::vector<int32_t> books;
  int required;       // 0: the box stays unticked
  int extraCredit;    // 0: the box stays unticked
  bool someSections;  // from 1 September 2026 to 31 May 2027
  const char* generic;
  const char* copies;
};

TEST_F(SectionPointValuesTest, RunsSetTheGenericSectionsAndTheirCopies) {
  const TDateTime from = EncodeDate(2026, 9, 1), to = EncodeDate(2027, 5, 31);
  const TRunCase cases[] = {
      {"no book", {}, 15, 25, false, "9601,5|9602,5|9603,5", "9101,9601,5|9102,9601,5|9103,9601,5|9104,9601,5|9101,9602,5|9101,9603,5"},
      {"required of A, all copies", {9501}, 15, 0, false, "9601,15|9602,5|9603,5",
       "9101,9601,15|9102,9601,15|9103,9601,15|9104,9601,15|9101,9602,5|9101,9603,5"},
      {"both of A, some copies", {9501}, 15, 25, true, "9601,15|9602,25|9603,5",
       "9101,9601,5|9102,9601,15|9103,9601,5|9104,9601,15|9101,9602,25|9101,9603,5"},
      {"neither box, both books", {9501, 9502}, 0, 0, false, "9601,5|9602,5|9603,5",
       "9101,9601,5|9102,9601,5|9103,9601,5|9104,9601,5|9101,9602,5|9101,9603,5"},
  };
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Generic values that differ from the copies show the copy being made.
    if (c.required == 0 && c.extraCredit == 0) {
      Exec("update Section set Section_Points = 7 where Book_ID >= 9501");
    } else {
      Exec("update Section set Section_Points = 5 where Book_ID >= 9501");
    }
    Exec("update Gen_Section set Section_Points = 5 where Book_ID >= 9501");
    const std::string marks = Rows("select Book_ID, IsSelected from Gen_Book order by Book_ID");
    bool synchronized = false;
    Open([&](TFormSectionPointValuesDlg& d, TUiDriver& u) {
      for (int32_t book : c.books) Tick(d, book);
      if (c.required != 0) {
        EXPECT_FALSE(d.seRequired->Enabled());
        EXPECT_TRUE(u.Check(d.cbRequired, true));
        EXPECT_TRUE(u.Retype(d.seRequired, std::to_string(c.required)));
      }
      if (c.extraCredit != 0) {
        EXPECT_TRUE(u.Check(d.cbExtraCredit, true));
        EXPECT_TRUE(u.Retype(d.seExtraCredit, std::to_string(c.extraCredit)));
      }
      if (c.someSections) {
        EXPECT_FALSE(d.deFrom->Enabled());
        EXPECT_TRUE(u.Click(d.rbSomeSections));
        EXPECT_TRUE(u.Retype(d.deFrom, DateToStr(from)));
        EXPECT_TRUE(u.Retype(d.deTo, DateToStr(to)));
        ui().Expect(Box::Information("Synchronization Complete. All incomplete section records as well as those "
                                     "completed from " + DateToStr(from) + " to " + DateToStr(to) +
                                     " in the selected handbooks have been updated to the new values."));
      } else {
        ui().Expect(Box::Information("Synchronization Complete. All section records in the selected handbooks "
                                     "have been updated to the new values."));
      }
      EXPECT_TRUE(u.Click(d.btnRun));
      EXPECT_EQ(d.lblFootnote->Caption(), "Process Complete.");
      EXPECT_TRUE(d.SelectedBooks().empty());
      synchronized = d.Synchronized();
      if (synchronized) {
        ui().Expect(Box::Information(
            "Since the section points have been modified, the Total Points earned by each clubber need to be "
            "recalculated. The Point Recalculation utility will now open to handle that task. When you see the "
            "next dialog click Run."));
        ui().ExpectModal<TRecalculationStandIn>([](TRecalculationStandIn& r, TUiDriver& ru) { EXPECT_TRUE(ru.CloseWindow(&r)); });
      }
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    ui().VerifyAllUsed();
    EXPECT_EQ(synchronized, !c.books.empty());
    EXPECT_EQ(Generic(), c.generic);
    EXPECT_EQ(Copies(), c.copies);
    EXPECT_EQ(Rows("select Book_ID, IsSelected from Gen_Book order by Book_ID"), marks);
  }
}

TEST_F(SectionPointValuesTest, AFailingBookIsRolledBackAndTheBooksBeforeItStay) {
  const ksdb::EKSDBEngineError failure(8708);
  const std::string error = failure.what();
  SectionPointsBeforeSync = [&](int32_t aBook) {
    if (aBook == 9502) throw failure;
  };
  Open([&](TFormSectionPointValuesDlg& d, TUiDriver& u) {
    Tick(d, 9501);
    Tick(d, 9502);
    EXPECT_TRUE(u.Check(d.cbRequired, true));
    EXPECT_TRUE(u.Retype(d.seRequired, "15"));
    ui().Expect(Box::Error("An error was encountered and the transaction has been rolled back. \r\rError: " + error));
    EXPECT_TRUE(u.Click(d.btnRun));
    EXPECT_TRUE(d.SelectedBooks().empty());
    ui().Expect(Box::Information(
        "Since the section points have been modified, the Total Points earned by each clubber need to be "
        "recalculated. The Point Recalculation utility will now open to handle that task. When you see the "
        "next dialog click Run."));
    ui().ExpectModal<TRecalculationStandIn>([](TRecalculationStandIn& r, TUiDriver& ru) { EXPECT_TRUE(ru.CloseWindow(&r)); });
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  ui().VerifyAllUsed();
  const std::vector<std::string> log = ErrorLogDescriptions();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "FormSectionPointValuesDlg.Run: " + error);
  EXPECT_EQ(Generic(), "9601,15|9602,5|9603,5");
  EXPECT_EQ(Copies(), "9101,9601,15|9102,9601,15|9103,9601,15|9104,9601,15|9101,9602,5|9101,9603,5");
}

TEST_F(SectionPointValuesTest, ClosingAfterARunOpensTheRecalculationOwnedByTheDialog) {
  TComponent* owner = nullptr;
  TFormSectionPointValuesDlg* dialog = nullptr;
  Open([&](TFormSectionPointValuesDlg& d, TUiDriver& u) {
    dialog = &d;
    Tick(d, 9502);
    ui().Expect(Box::Information("Synchronization Complete. All section records in the selected handbooks "
                                 "have been updated to the new values."));
    EXPECT_TRUE(u.Click(d.btnRun));
    ui().Expect(Box::Information(
        "Since the section points have been modified, the Total Points earned by each clubber need to be "
        "recalculated. The Point Recalculation utility will now open to handle that task. When you see the "
        "next dialog click Run."));
    ui().ExpectModal<TRecalculationStandIn>([&](TRecalculationStandIn& r, TUiDriver& ru) {
      owner = r.Owner();
      EXPECT_TRUE(ru.CloseWindow(&r));
    });
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  ui().VerifyAllUsed();
  EXPECT_EQ(owner, dialog);
}

}  // namespace
}  // namespace kstest::foundation
