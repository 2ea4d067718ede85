// The check-in list's handbook panel shown for real (Qt, offscreen) over
// the starting folder's sample activity of 11 November 2026 (pictures under
// $KS_SCREENSHOTS when set):
//
// checkin-sections-required.png: a Sparks clubber focused, the panel with
// his current books (the band captioned with his name) and the "Required"
// tab with each section's points, "Done" box and date.
// checkin-sections-notes.png: the same member's "Notes" tab with the text
// of his book, the tab's icon shown (then the panel's splitter is dragged
// with the pointer until the panel closes).
// checkin-popup-<sub-menu>.png: the grid's pop-up menu opened by a right
// click on the member's row, with one of its sub-menus open ("Set
// Attendance", "Excuse", "Clear Excused", "Set Status", "Set Flag", "Team
// Colors").
// checkin-sections-three-members.png: three Sparks clubbers of the date
// selected and "Done" clicked on a section: the question for all 3 members
// over the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  // The window with the menus and boxes that are up over it.
  void SaveWithWindows(TForm& aForm, const std::string& aName) {
    const std::string file = kstest::ScreenshotPath(Dir.path(), aName);
    std::string error;
    EXPECT_TRUE(qt::SaveFormWithWindowsPng(aForm, file, error)) << aName << ": " << error;
    EXPECT_TRUE(std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) << aName;
  }
  // The grid rows of the Sparks clubbers of the date with a current book.
  std::vector<int> SparksRowsWithBooks(TFormCheckInList* w, size_t aCount) {
    TGridBandedTableView* tv = w->cxGridBandedTV;
    std::vector<int> rows;
    for (int r = 0; r < tv->RowCount() && rows.size() < aCount; ++r) {
      if (tv->Row(r).kind != TGridRow::Data) continue;
      const std::string id = tv->DataController().Value(tv->Row(r).record, tv->ColumnByFieldName("Person_ID")).AsString();
      if (tv->DataController().Value(tv->Row(r).record, tv->ColumnByFieldName("Club_Name")).AsString() == "Sparks" &&
          !Value("select Book_ID from Book where IsCurrent = True and Person_ID = " + id).empty())
        rows.push_back(r);
    }
    return rows;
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
  // The splitter dragged with the pointer: narrower than 130 pixels the
  // sections close; closed, the toggle goes up.
  qt::DragControl(*w->cxSplitter3, 2, 20, 200, 0);
  qt::TurnEventLoop();
  EXPECT_EQ(w->panelClientRight->Width(), 85);
  EXPECT_FALSE(w->qrySectionReq->Active());
  qt::DragControl(*w->cxSplitter3, 2, 20, 80, 0);
  qt::TurnEventLoop();
  EXPECT_EQ(w->panelClientRight->Width(), 0);
  EXPECT_FALSE(w->ActionShowHideSections->Checked());
  manager.CloseAllLists();
  Application->ProcessMessages();
  TFormManager::UnregisterListClass(11);
  SetFormManager(nullptr);
}

TEST_F(CheckInSectionsQtTest, PicturesOfThePopUpMenusSubMenusAndTheThreeMemberQuestion) {
  StartOnTheClubDate();
  Exec("update \"Option\" set AutoCheckAttend = False");
  TMainWindowRoutines routines;
  routines.SuppressAwardMessagesForAllClubs = true;
  kstest::foundation::TCheckInShell shell;
  shell.Main->SetBounds(0, 0, 1280, 640);
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  manager.DisplayListOnTabSheet(shell.CheckIn);
  auto* w = dynamic_cast<TFormCheckInList*>(manager.FormsWithList(11));
  ASSERT_NE(w, nullptr);
  TGridBandedTableView* tv = w->cxGridBandedTV;
  const std::vector<int> rows = SparksRowsWithBooks(w, 3);
  ASSERT_EQ(rows.size(), 3u);
  Application->Dispatch(w, [tv, &rows] { tv->SetFocusedRow(rows[0]); });
  qt::TurnEventLoop();
  // A right click on the member's row, each sub-menu opened in turn.
  const TRect cell = qt::GridCellRect(*w->cxGrid, rows[0], w->colvLast_Name);
  ASSERT_FALSE(cell.Width() <= 0);
  struct TCase {
    const char* SubMenu;
    const char* File;
  };
  for (const TCase& c : {TCase{"Set Attendance", "checkin-popup-attendance.png"}, TCase{"Excuse", "checkin-popup-excuse.png"},
                         TCase{"Clear Excused", "checkin-popup-clear-excused.png"},
                         TCase{"Set Status", "checkin-popup-status.png"}, TCase{"Set Flag", "checkin-popup-flag.png"},
                         TCase{"Team Colors", "checkin-popup-team-colors.png"}}) {
    bool opened = false;
    qt::WhenPopupOrBoxShows([&] {
      opened = qt::OpenSubMenu(c.SubMenu);
      if (opened) SaveWithWindows(*shell.Main, c.File);
      qt::CloseAllMenus();
    });
    qt::ContextMenuAtControl(*w->cxGrid, cell.Left + 5, cell.Top + 5);
    qt::TurnEventLoop();
    EXPECT_TRUE(opened) << c.SubMenu;
  }
  // Three members selected, "Done" clicked on a section: the question.
  Application->Dispatch(w, [w, tv, &rows] {
    tv->ClearSelection();
    for (int r : rows) tv->ClickCell(r, w->colvLast_Name, ssCtrl);
  });
  qt::TurnEventLoop();
  ASSERT_EQ(tv->SelectedRowCount(), 3);
  ASSERT_TRUE(w->qrySectionReq->Active());
  ASSERT_FALSE(w->qrySectionReq->IsEmpty());
  std::string question;
  qt::WhenPopupOrBoxShows([&] {
    SaveWithWindows(*shell.Main, "checkin-sections-three-members.png");
    question = qt::AnswerMessageBox(mrNo);
  });
  // The focused member's first open section.
  TGridTableView* sections = w->cxGridReqSectionsTV1;
  int open = -1;
  for (int r = 0; r < sections->RowCount() && open < 0; ++r)
    if (VarToStr(sections->DataController().Value(sections->Row(r).record, w->colReqCompleted)) != "Yes") open = r;
  ASSERT_GE(open, 0);
  Application->Dispatch(w->cxGridReqSections, [w, open] { w->cxGridReqSectionsTV1->ClickCell(open, w->colReqCompleted, 0); });
  qt::TurnEventLoop();
  EXPECT_NE(question.find("section for all 3 members to \"Done\"?"), std::string::npos) << question;
  manager.CloseAllLists();
  Application->ProcessMessages();
  TFormManager::UnregisterListClass(11);
  SetFormManager(nullptr);
}

}  // namespace checkin_sections_pictures
}  // namespace ks
