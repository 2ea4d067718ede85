// The photo list shown for real (Qt, offscreen) over the starting folder,
// and the picture clipboard through QClipboard (pictures under
// $KS_SCREENSHOTS when set):
//
// photo-list-larger-than-frame.png: the first active sample clubber with a
// 640 x 480 photo: the member grid on the left, the picture in the frame
// with its yellow border, "Photo is larger than frame ... click Resize" in
// red, Resize enabled, "640x480" under "Original:" and "Current:", the
// audit stamps in the status bar and the tips.
// photo-list-resized.png: the same after Resize: 285 x 214 in a navy
// frame, the warning gone, Undo enabled.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/table.h"
#include "app/main/main_routines.h"
#include "app/members/members_registration.h"
#include "app/members/photo_list.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

TBitmap Stripes(int aWidth, int aHeight) {
  TBitmap b(aWidth, aHeight);
  for (int y = 0; y < aHeight; ++y)
    for (int x = 0; x < aWidth; ++x) b.SetPixelColor(x, y, (x / 40) % 2 == 0 ? clNavy : clYellow);
  return b;
}

class PhotoListQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  kstest::TempDir Dir;
};

TEST_F(PhotoListQtTest, PicturesOfALargePhotoBeforeAndAfterItsResize) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  SetTempPath(Dir.path());
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  const std::string clubber =
      Value("select min(Person_ID) from Person where Status = 'Active' and Member_Type = 'Clubber' and IsCheckedOut "
            "= False");
  {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Photo");
    t.Open();
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(std::stoi(clubber));
    t.FieldByName("Image")->SetAsBytes(EncodeJpeg(Stripes(640, 480), 90));
    t.FieldByName("Photo_Date")->SetAsDateTime(EncodeDate(2026, 10, 1));
    t.FieldByName("Club_Year")->SetAsString("2026-2027");
    t.FieldByName("IsPrimary")->SetAsBoolean(true);
    StampCreatedAndModified(&t);
    t.Post();
  }
  auto* list = MakeForm<TFormPhotoList>(Application);
  list->SetupRecord(std::stoi(clubber));
  list->Show();
  EXPECT_TRUE(list->lblLargerThanFrame->Visible());
  EXPECT_TRUE(list->ActionResize->Enabled());
  EXPECT_EQ(list->lblCurrentSize->Caption(), "640x480");
  Save(*list, "photo-list-larger-than-frame.png");
  list->ActionResize->Execute();
  EXPECT_FALSE(list->lblLargerThanFrame->Visible());
  EXPECT_EQ(list->lblCurrentSize->Caption(), "285x214");
  Save(*list, "photo-list-resized.png");
  list->ActionClose->Execute();
  Application->ProcessMessages();
  SetFormManager(nullptr);
}

// QClipboard keeps the pixels: a picture copied from one image box pastes
// into another as the same picture.
TEST_F(PhotoListQtTest, ThePictureClipboardCarriesPixelsThroughQt) {
  const TBitmap stripes = Stripes(120, 90);
  Application->Backend().SetClipboardPicture(stripes);
  TBitmap back;
  ASSERT_TRUE(Application->Backend().ClipboardPicture(back));
  EXPECT_EQ(back, stripes);

  // Text replaces the picture.
  Application->Backend().SetClipboardText("no picture");
  TBitmap none;
  EXPECT_FALSE(Application->Backend().ClipboardPicture(none) && !none.Empty());

  TDBImage source(nullptr);
  source.Picture.SetBytes(EncodeJpeg(stripes, 95));
  ASSERT_TRUE(source.CopyToClipboard());
  TBitmap copied;
  ASSERT_TRUE(Application->Backend().ClipboardPicture(copied));
  EXPECT_EQ(copied.Width(), 120);
  EXPECT_EQ(copied.Height(), 90);
  TJPEGImage decoded;
  decoded.LoadFromBytes(EncodeJpeg(stripes, 95));
  EXPECT_EQ(copied, decoded.Bitmap());
}

}  // namespace
}  // namespace ks
