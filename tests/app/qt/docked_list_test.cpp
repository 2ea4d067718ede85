// A list docked by the window manager, shown for real (Qt, offscreen).
//
// docked-list.png shows a stand-in main window with one tab, "Clubbers", and
// on it the test list of the sample members: the list's tool bar (Close,
// Refresh, Open, New, Delete, Print Preview, Export..., then the buttons of
// the alternate grouping style, the alternate row colours and the automatic
// refresh), the group-by box, and the grid with its Person_ID, Household_ID,
// Last_Name and First_Name columns, the first row focused and every other
// row shaded.
#include <gtest/gtest.h>

#include <memory>

#include "app/foundation/form_manager.h"
#include "platform/report/preview.h"
#include "tests/app/foundation/list_fixture.h"
#include "tests/app/qt/qt_pictures.h"

namespace ks {
namespace {

class DockedListQtTest : public kstest::qtpictures::TDataModulesQtTest {};

TEST_F(DockedListQtTest, PictureOfAListOnItsTab) {
  TShell shell;
  TFormManager manager;
  SetFormManager(&manager);
  TFormManager::RegisterListClass(8, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormTestList>(Owner, Tab, PersonID);
  });
  shell.Main->SetBounds(0, 0, 900, 520);
  shell.Clubbers->PageControl()->SetAlign(TAlign::alClient);
  shell.Main->Show();
  manager.DisplayListOnTabSheet(shell.Clubbers);
  ASSERT_NE(manager.FormsWithList(8), nullptr);
  kstest::TempDir dir;
  kstest::qtpictures::SaveWindowPng(*shell.Main, dir.path(), "docked-list.png");
  TFormManager::UnregisterListClass(8);
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
