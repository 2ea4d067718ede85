// The check-in list shown for real (Qt, offscreen) over the starting
// folder's sample activity of 11 November 2026, docked on the Check-in tab
// of a stand-in main window (pictures under $KS_SCREENSHOTS when set):
//
// checkin-list.png: the Clubbers of the date with the "Show" bar ("Active;
// Visitor", "Clubbers only", "(All Clubs)", the theme), the search and
// "Speed Check" on the default bar, the banded grid with its footer, the
// status bar of the first member and the section panel on the right.
// checkin-row-in-edit.png: "Speed Check" down, the club column highlighted
// and a row in edit after a click on its "Club" box and a typed offering.
// checkin-grouped.png: the grid grouped by club with the group summaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/main_routines.h"
#include "platform/qt/qtapp.h"
#include "tests/app/programme/checkin_fixture.h"
#include "tests/app/qt/qt_pictures.h"

namespace ks {
namespace {

class CheckInListQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aName) {
    qt::TurnEventLoop();
    kstest::qtpictures::SaveControlPicture(aForm, Dir.path(), aName);
  }
  static void Click(const TControl& aControl, const TRect& aRect) {
    ASSERT_GT(aRect.Width(), 0) << "out of sight";
    qt::ClickControl(aControl, (aRect.Left + aRect.Right) / 2, (aRect.Top + aRect.Bottom) / 2);
    qt::TurnEventLoop();
  }
  kstest::TempDir Dir;
};

TEST_F(CheckInListQtTest, PicturesOfTheListAndARowEditedByClicksAndKeys) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  Exec("update \"Option\" set AutoCheckAttend = False");
  TMainWindowRoutines routines;
  routines.SpeedCheck_Church = true;
  kstest::foundation::TCheckInShell shell;
  shell.Main->SetBounds(0, 0, 1280, 640);
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  manager.DisplayListOnTabSheet(shell.CheckIn);
  auto* w = dynamic_cast<TFormCheckInList*>(manager.FormsWithList(11));
  ASSERT_NE(w, nullptr);
  TGridBandedTableView* tv = w->cxGridBandedTV;
  ASSERT_GT(tv->RowCount(), 3);
  EXPECT_TRUE(w->panelClientRight->Visible());
  Save(*shell.Main, "checkin-list.png");

  // A real click on the "Speed Check" button, then on row 1's "Club" box.
  qt::ClickControl(*w->dxBarButtonSpeedCheck, w->dxBarButtonSpeedCheck->Width() / 2,
                   w->dxBarButtonSpeedCheck->Height() / 2);
  qt::TurnEventLoop();
  EXPECT_TRUE(routines.CheckInListSpeedCheck);
  EXPECT_TRUE(w->colAttend->Highlighted);
  const int32_t person =
      tv->DataController().Value(tv->Row(1).record, tv->ColumnByFieldName("Person_ID")).AsInteger();
  const std::string before = Value("select Attend from Person_Session where Person_ID = " + std::to_string(person) +
                                   " and Session_Date = '2026-11-11'");
  // The first edit's club-date reminder is answered as it comes up.
  qt::AnswerNextMessageBoxYes();
  Click(*w->cxGrid, qt::GridCellRect(*w->cxGrid, 1, w->colAttend));
  const std::string where = " from Person_Session where Person_ID = " + std::to_string(person) +
                            " and Session_Date = '2026-11-11'";
  const std::string after = Value("select Attend" + where) + "," + Value("select SS_Attend" + where);
  EXPECT_EQ(after, before == "1" ? "0,0" : "1,1") << "the click ticks Club, and the speed check Church";
  // A typed offering leaves the row in edit.
  Click(*w->cxGrid, qt::GridCellRect(*w->cxGrid, 1, w->colOffering));
  qt::SendKeyToControl(*w->cxGrid, '7');
  qt::TurnEventLoop();
  EXPECT_TRUE(IsEditMode(w->tblCheckIn->State()));
  Save(*shell.Main, "checkin-row-in-edit.png");
  qt::SendKeyToControl(*w->cxGrid, '\r');
  qt::TurnEventLoop();
  Application->Dispatch(w, [w] { w->PostCheckInChanges(); });
  EXPECT_EQ(Value("select Offering" + where), "7");
  EXPECT_EQ(Value("select Amount from Donation where AutoCreated = True and Date_Received = '2026-11-11' and "
                  "Person_ID = " + std::to_string(person)),
            "7");

  Application->Dispatch(w, [w, tv] {
    w->colClub_Name->SetGroupIndex(0);
    tv->FullExpand();
  });
  ASSERT_EQ(tv->Row(0).kind, TGridRow::Group);
  EXPECT_NE(tv->GroupRowText(0).find("present"), std::string::npos) << tv->GroupRowText(0);
  EXPECT_NE(tv->GroupRowText(0).find("Total Points: "), std::string::npos) << tv->GroupRowText(0);
  Save(*shell.Main, "checkin-grouped.png");
  manager.CloseAllLists();
  Application->ProcessMessages();
  TFormManager::UnregisterListClass(11);
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
