// The curriculum's windows shown for real (Qt, offscreen) over the starting
// folder (pictures under $KS_SCREENSHOTS when set):
//
// curriculum-book-list.png: "Curriculum - Books" docked on the
// administration window's Books tab, "All Books" chosen and every base
// club's group expanded, the header text above the grid.
// section-point-values-dialog.png: "Section Point Values" with the books by
// name and "Sparks Handbook 1" ticked, the required box ticked at 15,
// "Some Sections*" with its two dates enabled.
// handbook-general.png, handbook-sections.png, handbook-group-awards.png,
// handbook-cumulative-awards.png: the editor of "Sparks Handbook 1" on each
// of its four pages: the book's fields, flags, translations and club links;
// the sections grid with its count; the group awards; the cumulative
// awards with the entrance-booklet note.  The translation's item, the red
// jewel and the cumulative award's item have pictures of their own (blue
// and yellow stripes, red and white, green and white); the general page
// lists the Sparks books of the club link.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/programme/curriculum_book_list.h"
#include "app/programme/handbook_editor.h"
#include "app/programme/programme_registration.h"
#include "app/programme/section_point_values_dialog.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class TAdminPictureHost : public TForm {
 public:
  explicit TAdminPictureHost(TComponent* Owner) : TForm(Owner) {
    SetName("FormAdmin");
    auto* outer = new TPageControl(this);
    outer->SetParent(this);
    outer->SetAlign(TAlign::alClient);
    Curriculum = Tab(outer, "TabSheetCurriculum", "Curriculum");
    auto* inner = new TPageControl(this);
    inner->SetParent(Curriculum);
    inner->SetAlign(TAlign::alClient);
    Tab(inner, "TabSheetBooks", "Books");
    SetBounds(0, 0, 1100, 650);
    Show();
  }
  TTabSheet* Curriculum;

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

TAdminPictureHost* Host = nullptr;

class CurriculumQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  // A striped picture of the item in Inventory_Photo.
  void Photo(const std::string& anItem, TColor aColor) {
    TBitmap b(160, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) b.SetPixelColor(x, y, (x / 20) % 2 == 0 ? aColor : (aColor == clNavy ? clYellow : clWhite));
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Inventory_Photo");
    t.Open();
    t.Append();
    t.FieldByName("Item_Number")->SetAsString(anItem);
    t.FieldByName("Image_JPG")->SetAsBytes(EncodeJpeg(b, 90));
    StampCreatedAndModified(&t);
    t.Post();
  }
  kstest::TempDir Dir;
};

TEST_F(CurriculumQtTest, PicturesOfTheBookListAndThePointValuesDialog) {
  SetIsPrimaryDatabase(true);
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  TFormManager::RegisterFormClass("TFormAdmin", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    Host = new TAdminPictureHost(Owner);
    return Host;
  });
  manager.OpenAdminForm();
  manager.DisplayListOnTabSheet(Host->Curriculum);
  qt::TurnEventLoop();
  auto* list = dynamic_cast<TFormCurriculumBookList*>(manager.FormsWithList(19));
  ASSERT_NE(list, nullptr);
  list->cbShow->UserSelect(0);
  list->View()->FullExpand();
  qt::TurnEventLoop();
  ASSERT_GT(list->View()->DataController().RecordCount(), 0);
  kstest::qtpictures::SaveWindowPng(*Host, Dir.path(), "curriculum-book-list.png");

  auto* d = MakeForm<TFormSectionPointValuesDlg>(list);
  d->Show();
  qt::TurnEventLoop();
  ASSERT_GT(d->BooksTable()->RecordCount(), 0);
  ASSERT_TRUE(d->BooksTable()->Locate("Book_ID", Variant(302), {}));
  d->BooksTable()->Edit();
  d->BooksTable()->FieldByName("IsSelected")->SetAsBoolean(true);
  d->BooksTable()->Post();
  qt::ClickControl(*d->cbRequired, 6, d->cbRequired->Height() / 2);
  d->seRequired->SetValue(15);
  qt::ClickControl(*d->rbSomeSections, 6, d->rbSomeSections->Height() / 2);
  qt::TurnEventLoop();
  EXPECT_TRUE(d->seRequired->Enabled());
  EXPECT_TRUE(d->deFrom->Enabled());
  EXPECT_EQ(d->SelectedBooks().size(), 1u);
  kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "section-point-values-dialog.png");
  delete d;
  delete list;
  SetFormManager(nullptr);
}

TEST_F(CurriculumQtTest, PicturesOfTheHandbookEditorsPages) {
  SetIsPrimaryDatabase(true);
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values "
       "(302, 2, 'Jewels', '83077')");
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values "
       "(302, 4, 'Jewels', 'KA302WB')");
  Photo("KS0302", clNavy);
  Photo("83085", clRed);
  Photo("83077", clGreen);
  auto* w = MakeForm<TFormHandbook>(Application);
  w->SetupRecord(302);
  qt::TurnEventLoop();
  ASSERT_EQ(w->Caption(), "Handbook: Sparks - Sparks Handbook 1");
  const std::pair<TTabSheet*, const char*> pages[] = {{w->TabSheetGeneral, "handbook-general.png"},
                                                      {w->TabSheetSections, "handbook-sections.png"},
                                                      {w->TabSheetGroupAwards, "handbook-group-awards.png"},
                                                      {w->TabSheetAccumAwards, "handbook-cumulative-awards.png"}};
  for (const auto& [page, name] : pages) {
    w->cxPageControl1->SetActivePage(page);
    if (page == w->TabSheetGroupAwards) w->tblGroupAward->Locate("Item_Number", Variant("83085"), {});
    qt::TurnEventLoop();
    kstest::qtpictures::SaveWindowPng(*w, Dir.path(), name);
  }
  EXPECT_GT(w->tvSection->DataController().RecordCount(), 0);
  delete w;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
