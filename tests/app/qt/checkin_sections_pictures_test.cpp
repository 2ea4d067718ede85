// The check-in list's handbook panel shown for real (Qt, offscreen) over
// the starting folder's sample activity of 11 November 2026 (pictures under
// $KS_SCREENSHOTS when set):
//
// checkin-sections-required.png: a Sparks clubber focused, the panel with
// his current books (the band captioned with his name) and the "Required"
// tab with each section's points, "Done" box and date.
// checkin-sections-notes.png: the same member's "Notes" tab with the text
// of his book, the tab's icon shown.
#include <gtest/gtest.h>

#include <string>

#include "app/main/main_routines.h"
#include "platform/qt/qtapp.h"
#include "tests/app/programme/checkin_fixture.h"
#include "tests/app/qt/qt_pictures.h"

namespace ks {
namespace checkin_sections_pictures {

class CheckInSectionsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aName) {
    qt::TurnEventLoop();
    kstest::qtpictures::SaveControlPicture(aForm, Dir.path(), aName);
  }
  kstest::TempDir Dir;
};

TEST_F(CheckInSectionsQtTest, PicturesOfThePanelsRequiredAndNotesTabs) {
  StartOnTheClubDate();
  Exec("update \"Option\" set AutoCheckAttend = False");
  TMainWindowRoutines routines;
  kstest::foundation::TCheckInShell shell;
  shell.Main->SetBounds(0, 0, 1280, 640);
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  manager.DisplayListOnTabSheet(shell.CheckIn);
  auto* w = dynamic_cast<TFormCheckInList*>(manager.FormsWithList(11));
  ASSERT_NE(w, nullptr);
  TGridBandedTableView* tv = w->cxGridBandedTV;
  // A Sparks clubber of the date with a current book, a note on his books.
  int row = -1;
  std::string person;
  for (int r = 0; r < tv->RowCount() && row < 0; ++r) {
    if (tv->Row(r).kind != TGridRow::Data) continue;
    const std::string id = tv->DataController().Value(tv->Row(r).record, tv->ColumnByFieldName("Person_ID")).AsString();
    if (tv->DataController().Value(tv->Row(r).record, tv->ColumnByFieldName("Club_Name")).AsString() == "Sparks" &&
        !Value("select Book_ID from Book where IsCurrent = True and Person_ID = " + id).empty()) {
      row = r;
      person = id;
    }
  }
  ASSERT_GE(row, 0);
  Exec("update Book set Notes = 'Working on the review sections at home.' where IsCurrent = True and Person_ID = " +
       person);
  Application->Dispatch(w, [tv, row] { tv->SetFocusedRow(row); });
  qt::TurnEventLoop();
  ASSERT_TRUE(w->qrySectionReq->Active());
  EXPECT_FALSE(w->qrySectionReq->IsEmpty());
  EXPECT_EQ(w->panelClientRight->Width(), 285);
  Save(*shell.Main, "checkin-sections-required.png");
  Application->Dispatch(w, [w] { w->cxPageControlHandbookSections->SetActivePage(w->cxTabSheetNotes); });
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxTabSheetNotes->ImageIndex, 0);
  EXPECT_EQ(w->cxMemoNotes->Text(), "Working on the review sections at home.");
  Save(*shell.Main, "checkin-sections-notes.png");
  manager.CloseAllLists();
  Application->ProcessMessages();
  TFormManager::UnregisterListClass(11);
  SetFormManager(nullptr);
}

}  // namespace checkin_sections_pictures
}  // namespace ks
