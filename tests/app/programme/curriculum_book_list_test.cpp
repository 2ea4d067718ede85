// The curriculum's book list (list 19) on the administration window's
// Curriculum tab: its grouping and header, "Current Books" and "All
// Books", who may use its two actions, and the handbook they open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/programme/curriculum_book_list.h"
#include "app/programme/programme_registration.h"
#include "app/programme/section_point_values_dialog.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace {

// Stands in for the administration window: its Curriculum tab holds the
// Books tab the list docks on.
class TAdminStandIn : public TForm {
 public:
  explicit TAdminStandIn(TComponent* Owner) : TForm(Owner) {
    SetName("FormAdmin");
    auto* outer = new TPageControl(this);
    outer->SetName("cxPageControlAdmin");
    outer->SetParent(this);
    outer->SetAlign(TAlign::alClient);
    Curriculum = Tab(outer, "TabSheetCurriculum", "Curriculum");
    auto* inner = new TPageControl(this);
    inner->SetName("cxPageControlCurriculum");
    inner->SetParent(Curriculum);
    inner->SetAlign(TAlign::alClient);
    Books = Tab(inner, "TabSheetBooks", "Books");
    SetBounds(0, 0, 1100, 650);
    Show();
  }
  TTabSheet *Curriculum, *Books;

 private:
  TTabSheet* Tab(TPageControl* aPages, const char* aName, const char* aCaption) {
    auto* t = new TTabSheet(this);
    t->SetName(aName);
    t->SetCaption(aCaption);
    t->SetPageControl(aPages);
    t->Tag = -1;
    return t;
  }
};

// The handbooks opened through the manager.
std::vector<int>& OpenedHandbooks() {
  static std::vector<int> books;
  return books;
}

class CurriculumBookListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    RegisterProgrammeWindows();
    TFormManager::RegisterFormClass("TFormAdmin", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
      return new TAdminStandIn(Owner);
    });
    TFormManager::RegisterFormClass("TFormHandbook", [](TComponent*, const TFormOpenArgs& Args) -> TForm* {
      OpenedHandbooks().push_back(Args.RecordID);
      return nullptr;
    });
    OpenedHandbooks().clear();
    // A book no translation of which is in use any longer.
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required) "
         "values (9501, 'Retired Book', 'T&T', 9, 999, 'Yes')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9501, 'KJV', 'X1', False)");
  }
  void TearDown() override {
    if (TForm* list = FManager->FormsWithList(19)) delete list;
    FManager.reset();
    SetFormManager(nullptr);
    BusinessTest::TearDown();
  }
  TFormCurriculumBookList* Dock() {
    FManager->OpenAdminForm();
    auto* admin = dynamic_cast<TAdminStandIn*>(Application->FindComponent("FormAdmin"));
    if (admin == nullptr) return nullptr;
    FManager->DisplayListOnTabSheet(admin->Curriculum);
    Application->ProcessMessages();
    return dynamic_cast<TFormCurriculumBookList*>(FManager->FormsWithList(19));
  }
  // The Book_IDs of the list's data rows.
  static std::vector<int32_t> Books(TFormCurriculumBookList* w) {
    TGridView* tv = w->View();
    std::vector<int32_t> ids;
    for (int r = 0; r < tv->DataController().RecordCount(); ++r)
      ids.push_back(tv->DataController().Value(r, tv->ColumnByFieldName("Book_ID")).AsInteger());
    return ids;
  }
  static bool Holds(const std::vector<int32_t>& aBooks, int32_t aBook) {
    return std::find(aBooks.begin(), aBooks.end(), aBook) != aBooks.end();
  }
  std::unique_ptr<TFormManager> FManager;
};

TEST_F(CurriculumBookListTest, GroupsByBaseClubAndShowsCurrentBooksFirst) {
  TFormCurriculumBookList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridView* tv = w->View();
  ASSERT_EQ(tv->GroupingColumns().size(), 1u);
  EXPECT_EQ(tv->GroupingColumns().front()->FieldName(), "Base_Club");
  // Collapsed: only group rows show.
  ASSERT_GT(tv->RowCount(), 0);
  for (int r = 0; r < tv->RowCount(); ++r) EXPECT_NE(tv->Row(r).kind, TGridRow::Data) << r;
  EXPECT_EQ(w->lblHeader->Caption(), "Master View of the established Club Curriculum. Open the Handbook to edit its data. ");
  EXPECT_EQ(w->cbShow->Text(), "Current Books");
  const int current = Count("Gen_Book where Book_ID in (select Book_ID from Gen_Book_Translation where In_Use = True)");
  std::vector<int32_t> shown = Books(w);
  EXPECT_EQ(static_cast<int>(shown.size()), current);
  EXPECT_FALSE(Holds(shown, 9501));
  EXPECT_TRUE(ui().Select(w->cbShow, "All Books"));
  shown = Books(w);
  EXPECT_EQ(static_cast<int>(shown.size()), Count("Gen_Book"));
  EXPECT_TRUE(Holds(shown, 9501));
}

TEST_F(CurriculumBookListTest, TheActionsNeedFullRightsInThePrimary) {
  struct TCase {
    const char* name;
    int access;
    bool primary;
    bool enabled;
  } const cases[] = {{"access 2 in the Primary", 2, true, true},
                     {"access 1", 1, true, false},
                     {"a Secondary copy", 2, false, false}};
  TFormCurriculumBookList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridDriver grid(ui());
  ASSERT_TRUE(ui().Select(w->cbShow, "All Books"));
  ASSERT_TRUE(grid.Expand(w->View(), 0));
  const int row = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", c.access);
    SetIsPrimaryDatabase(c.primary);
    ASSERT_TRUE(grid.ClickCell(w->View(), row, "colBook_Name")) << grid.LastRefusal();
    w->ActionList1->UpdateActions();
    EXPECT_EQ(w->ActionOpenHandbook->Enabled(), c.enabled);
    EXPECT_EQ(w->ActionSetPointValues->Enabled(), c.enabled);
    OpenedHandbooks().clear();
    EXPECT_TRUE(grid.DoubleClick(w->View(), row));
    const int32_t book =
        w->View()->DataController().Value(w->View()->Row(row).record, w->View()->ColumnByFieldName("Book_ID")).AsInteger();
    EXPECT_EQ(OpenedHandbooks(), c.enabled ? std::vector<int>{book} : std::vector<int>{});
    if (c.enabled) {
      OpenedHandbooks().clear();
      w->ActionOpenHandbook->Execute();
      EXPECT_EQ(OpenedHandbooks(), std::vector<int>{book});
      ui().ExpectModal<TFormSectionPointValuesDlg>([](TFormSectionPointValuesDlg& d, TUiDriver& u) {
        EXPECT_TRUE(u.Click(d.btnClose));
      });
      w->ActionSetPointValues->Execute();
      ui().VerifyAllUsed();
    }
  }
}

TEST_F(CurriculumBookListTest, ThePointValuesDialogMarksTheListForRefresh) {
  TFormCurriculumBookList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbShow, "All Books"));
  EXPECT_FALSE(w->NeedsRefreshing());
  ui().ExpectModal<TFormSectionPointValuesDlg>([](TFormSectionPointValuesDlg& d, TUiDriver& u) {
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_TRUE(ui().Click(w->dxBarButtonSetPointValues));
  ui().VerifyAllUsed();
  // The list on the administration window is marked to read the books again.
  EXPECT_TRUE(w->NeedsRefreshing());
}

}  // namespace
}  // namespace ks
