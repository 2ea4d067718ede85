// The photo list and the member window's photo box: resizing with Undo and
// the temporary files, the refused home folder, Resize All, new and deleted
// photos with the primary rule and the count, the panels and the lock, and
// the box's size warning, count label and "View/Edit the photo".
#include <cstdlib>
#include <filesystem>
#include <random>
#include <tuple>

#include "app/foundation/dm0.h"
#include "app/main/main_routines.h"
#include "app/members/photo_list.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/pictures.h"
#include "tests/app/members/member_window_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// A picture of the size whose halves differ, so a resize that loses its
// layout shows.
std::vector<uint8_t> TestPicture(int aWidth, int aHeight, bool aNoise = false) {
  TBitmap b(aWidth, aHeight);
  // The fixed seed gives the noise the same pixels on each run, so a check on the size of the
  // encoded picture cannot pass once and fail the next time.
  std::mt19937 random(7);
  for (int y = 0; y < aHeight; ++y)
    for (int x = 0; x < aWidth; ++x)
      b.SetPixelColor(x, y, aNoise ? static_cast<TColor>(random() & 0xFFFFFF) : (y < aHeight / 2 ? clRed : clBlue));
  return EncodeJpeg(b, 90);
}

// Decodes the bytes instead of trusting a stored width, so a check on the result also shows that
// the bytes still load as a JPEG. The pair is width first, then height.
std::pair<int, int> SizeOf(const std::vector<uint8_t>& aBytes) {
  TJPEGImage jpeg;
  jpeg.LoadFromBytes(aBytes);
  return {jpeg.Width(), jpeg.Height()};
}

// Tests act through the window but check through the helpers here, which read and write the Photo
// and Person rows directly. What a check sees is therefore what was posted, not what the window
// still holds in an edit.
class PhotoListTest : public MemberWindowTest {
 protected:
  void SetUp() override {
    // The base goes first because the lines below need its test folder and its open database.
    MemberWindowTest::SetUp();
    RegisterPhotoList();
    Work = Dir().path() + "/work";
    fs::create_directories(Work);
    // The resize writes its temporary files to the session's private folder. Pointing it at Work
    // lets a test look for the files by name, and lets one test make that folder the home folder.
    Dm0().KSDBDatabase1->Session()->SetPrivateDir(Work);
  }
  void TearDown() override {
    // Each window frees itself at the next pump after its close.
    Application->ProcessMessages();
    // Done after the pump, when no list window is left, and before the base takes down the rest.
    // It undoes the registration in SetUp, which runs again for the next test.
    TFormManager::UnregisterDialogClass(PhotoListDialogClass);
    MemberWindowTest::TearDown();
  }
  // Goes round the windows, so none of their photo rules are applied by this code: IsPrimary is
  // stored as given and the member's other rows are not touched here. A second photo for the same
  // member needs aPrimary false to keep a single primary one.
  int AddPhoto(int aPerson, const std::vector<uint8_t>& aBytes, bool aPrimary = true,
               TDateTime aDate = EncodeDate(2026, 10, 1)) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Photo");
    t.Open();
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(aPerson);
    // Empty bytes leave Image unassigned, which makes a row without a picture.
    if (!aBytes.empty()) t.FieldByName("Image")->SetAsBytes(aBytes);
    t.FieldByName("Photo_Date")->SetAsDateTime(aDate);
    t.FieldByName("Club_Year")->SetAsString("2026-2027");
    t.FieldByName("IsPrimary")->SetAsBoolean(aPrimary);
    // The test of the status panels repeats these two stamps to the minute, and expects user 100
    // to appear as "Demo", so a change here must be made there too.
    t.FieldByName("Created")->SetAsDateTime(EncodeDate(2026, 10, 1) + EncodeTime(9, 30, 0, 0));
    t.FieldByName("Created_By")->SetAsInteger(100);
    t.FieldByName("Modified")->SetAsDateTime(EncodeDate(2026, 10, 2) + EncodeTime(10, 15, 0, 0));
    t.FieldByName("Modified_By")->SetAsInteger(100);
    t.Post();
    // The count is taken from the rows after the Post instead of being raised by one, so the
    // second photo of a member gives 2 whatever Photos held before.
    Exec("update Person set Photos = " + std::to_string(Count("Photo where Person_ID = " + std::to_string(aPerson))) +
         " where Person_ID = " + std::to_string(aPerson));
    // The key is not set above, so it can only be read after the Post, while the table still
    // stands on the new row.
    return t.FieldByName("Photo_ID")->AsInteger();
  }
  // Opens a table of its own on each call, so it finds the posted picture and not one in the
  // window's edit buffer. A photo that is not there gives empty bytes; tests that expect a
  // deletion count the rows instead.
  std::vector<uint8_t> StoredBytes(int aPhoto) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Photo");
    t.Open();
    if (!t.Locate("Photo_ID", Variant(aPhoto), {})) return {};
    return t.FieldByName("Image")->AsBytes();
  }
  TFormPhotoList* OpenList(int aPerson) {
    auto* list = MakeForm<TFormPhotoList>(Application);
    // The window shows no particular member until this call. Tests end with CloseList, which also
    // frees the window.
    list->SetupRecord(aPerson);
    return list;
  }
  // The pump after the close frees the window, so aList must not be used once this returns.
  void CloseList(TFormPhotoList* aList) {
    aList->ActionClose->Execute();
    Application->ProcessMessages();
  }
  // Rows are joined with "|", so comparing the result with one ID also proves that the member has
  // no second primary photo.
  std::string Primaries(int aPerson) {
    return Rows("select Photo_ID from Photo where IsPrimary = True and Person_ID = " + std::to_string(aPerson));
  }
  std::string Work;
};

TEST_F(PhotoListTest, ResizeShrinksToTheFrameWidthAndUndoPutsTheBytesBack) {
  // The width becomes 285 and the height follows in proportion. 2048 * 285 / 1536 is exactly 380,
  // while 480 * 285 / 640 is 213.75 and must be rounded to 214, so the second size catches a
  // height that is cut off instead.
  for (auto [w, h, newHeight] : {std::tuple{1536, 2048, 380}, std::tuple{640, 480, 214}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // Both sizes use member 9101, so the rows of the first pass must go before Member adds the
    // same ID again.
    Exec("delete from Photo");
    Exec("delete from Person where Person_ID = 9101");
    Member(9101, "Ann", "Sparks");
    const std::vector<uint8_t> original = TestPicture(w, h);
    const int photo = AddPhoto(9101, original);
    TFormPhotoList* list = OpenList(9101);
    EXPECT_EQ(list->Caption(), "Photo of: Ann Tester");
    // The label, the yellow border and the enabled Resize command all say that the picture is
    // wider than the frame. They must change together, as the checks after the resize confirm.
    EXPECT_TRUE(list->lblLargerThanFrame->Visible());
    EXPECT_EQ(list->cxDBImage1->BorderColor.Get(), clYellow);
    ASSERT_TRUE(list->ActionResize->Enabled());
    list->ActionResize->Execute();
    // Nothing is saved by the test between the command and this read, so the resize has to post
    // its result itself.
    const std::vector<uint8_t> resized = StoredBytes(photo);
    EXPECT_EQ(SizeOf(resized), std::pair(285, newHeight));
    EXPECT_FALSE(list->lblLargerThanFrame->Visible());
    EXPECT_EQ(list->cxDBImage1->BorderColor.Get(), clNavy);
    EXPECT_FALSE(list->ActionResize->Enabled());
    // Both files stay after the resize and are looked for again after the close, which has to
    // remove them.
    EXPECT_TRUE(fs::exists(Work + "/KS_tempPhoto_1.jpg"));
    EXPECT_TRUE(fs::exists(Work + "/KS_tempPhoto_2.jpg"));
    EXPECT_EQ(TempPath(), Work);
    ASSERT_TRUE(list->ActionUndo->Enabled());
    list->ActionUndo->Execute();
    // The whole byte string is compared, not the size. A picture enlarged or encoded again would
    // not match, so Undo has to put the old bytes back.
    EXPECT_EQ(StoredBytes(photo), original);
    EXPECT_EQ(PersonValue(9101, "Photos"), "1");
    // Set by hand so that the last check means something: the value must go from this photo's ID
    // to 0 when the list closes, and is not simply 0 all along.
    Main().PhotoIDForPhotoList = photo;
    CloseList(list);
    EXPECT_FALSE(fs::exists(Work + "/KS_tempPhoto_1.jpg"));
    EXPECT_FALSE(fs::exists(Work + "/KS_tempPhoto_2.jpg"));
    EXPECT_EQ(Main().PhotoIDForPhotoList, 0);
  }
}

TEST_F(PhotoListTest, ANarrowPictureIsABlankRowAndTheHomeFolderIsRefused) {
  Member(9101, "Ann", "Sparks");
  // The picture is 400 high, so it is its width of 20 that makes the row count as blank.
  const int narrow = AddPhoto(9101, TestPicture(20, 400));
  // The log may hold rows already, so the check below looks at the growth by one and not at the
  // total.
  const int journal = Count("Deletion_Log");
  TFormPhotoList* list = OpenList(9101);
  ui().Expect(Box::Information("The blank photo record will be deleted for Tester, Ann"));
  // Called directly because the action would not hand back the result, which tells a deleted row
  // from a resized one.
  EXPECT_EQ(list->ResizeToStandard(list->tblPhoto), TFormPhotoList::TResizeResult::Deleted);
  EXPECT_EQ(Count("Photo where Photo_ID = " + std::to_string(narrow)), 0);
  EXPECT_EQ(Count("Deletion_Log") - journal, 1);
  EXPECT_EQ(PersonValue(9101, "Photos"), "0");
  CloseList(list);

  // The home folder stands for a drive's root: nothing is written there.
  const std::vector<uint8_t> wide = TestPicture(640, 480);
  const int photo = AddPhoto(9101, wide);
  const char* home = std::getenv("HOME");
  // Copied before setenv, which may make the pointer from getenv invalid. A null pointer must not
  // reach the string, so an unset HOME is taken as empty.
  const std::string savedHome = home != nullptr ? home : "";
  // Work is the temp folder already, so naming it as home makes the two the same, which is the
  // case the resize has to refuse.
  setenv("HOME", Work.c_str(), 1);
  list = OpenList(9101);
  ui().Expect(Box::Error("The current TempPath is " + Work +
                         " and cannot be used for temp files. Change the folder being used for the temp files under "
                         "Admin > Options > Paths and exit and restart the database and try this action again."));
  list->ActionResize->Execute();
  // Put back before the checks, so the code after this point no longer sees the changed home
  // folder.
  setenv("HOME", savedHome.c_str(), 1);
  // At 640 wide the picture would have shrunk to 285, so unchanged bytes show that the refusal
  // came before any write to the row.
  EXPECT_EQ(StoredBytes(photo), wide);
  EXPECT_FALSE(fs::exists(Work + "/KS_tempPhoto_1.jpg"));
  CloseList(list);
}

TEST_F(PhotoListTest, ResizeAllShrinksOnlyWidePicturesAndRecountsEveryMember) {
  // One width for each outcome: 1536 and 640 shrink to 285, 200 fits and is left alone, 25 is
  // narrow enough to be deleted as blank. The heights below come out as 2048, 853, 266 and 33.
  const int widths[] = {1536, 640, 200, 25};
  std::vector<int> photos;
  std::vector<std::vector<uint8_t>> before;
  for (int i = 0; i < 4; ++i) {
    Member(9101 + i, std::string("M") + char('a' + i), "Sparks");
    before.push_back(TestPicture(widths[i], widths[i] * 4 / 3));
    photos.push_back(AddPhoto(9101 + i, before.back()));
  }
  // AddPhoto has just stored 1. This member's picture is 200 wide and is not changed, so only a
  // recount of every member can turn the 5 back into 1.
  Exec("update Person set Photos = 5 where Person_ID = 9103");  // a stale count
  TFormPhotoList* list = OpenList(9101);
  // Prefix matches just the start of the question. The answer No comes first, because the pictures
  // must still be untouched for the second run.
  ui().Expect(Box::Question("Resize ALL member photos?").Prefix()).Answer(mrNo);
  list->ActionResizeAll->Execute();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StoredBytes(photos[i]), before[i]);

  ui().Expect(Box::Question("Resize ALL member photos?").Prefix()).Answer(mrYes);
  ui().Expect(Box::Information("All photos have been resized and photo counts have been updated. Remember to run "
                               "the Optimize utility under Admin > Database Utilities."));
  list->ActionResizeAll->Execute();
  EXPECT_EQ(SizeOf(StoredBytes(photos[0])).first, 285);
  EXPECT_EQ(SizeOf(StoredBytes(photos[1])).first, 285);
  // The same bytes, not just the same width: a picture that fits must not be enlarged or encoded
  // again.
  EXPECT_EQ(StoredBytes(photos[2]), before[2]);
  EXPECT_EQ(Count("Photo where Photo_ID = " + std::to_string(photos[3])), 0);
  // 9103 has lost its stale 5, and 9104 is at 0 because its only photo was deleted as blank.
  EXPECT_EQ(Rows("select Person_ID, Photos from Person where Person_ID between 9101 and 9104 order by Person_ID"),
            "9101,1|9102,1|9103,1|9104,0");
  // The run goes through the photos of other members too, yet the window must end on the member it
  // was opened for.
  EXPECT_EQ(list->PersonID(), 9101);
  EXPECT_FALSE(list->cxProgressBar1->Visible());
  EXPECT_EQ(list->cxDBImage1->EmptyCaption.Get(), "< no photo - right click here to add one >");
  CloseList(list);
}

TEST_F(PhotoListTest, ResizeAllLeavesALockedMembersPhotosAndCountAlone) {
  Member(9101, "Ann", "Sparks");
  Member(9102, "Bob", "Sparks");
  const std::vector<uint8_t> annWide = TestPicture(640, 480);
  const int ann = AddPhoto(9101, annWide);
  // Bob's wide photo would be encoded again and his tiny one deleted.
  const std::vector<uint8_t> bobWide = TestPicture(1536, 2048), bobTiny = TestPicture(25, 30);
  const int bobFirst = AddPhoto(9102, bobWide), bobSecond = AddPhoto(9102, bobTiny, false);
  // Must follow the AddPhoto calls, which write Photos themselves. Bob has two photos, so a
  // recount would turn the 5 into 2 and show that the lock was ignored.
  Exec("update Person set Photos = 5, IsCheckedOut = True, Checkout_Key = 10001 where Person_ID = 9102");
  // The stamps are read along with the count, so a write that leaves the count alone but marks the
  // row as modified is noticed too.
  const std::string bobBefore = Rows("select Photos, Modified, Modified_By from Person where Person_ID = 9102");
  TFormPhotoList* list = OpenList(9101);
  ui().Expect(Box::Question("Resize ALL member photos?").Prefix()).Answer(mrYes);
  ui().Expect(Box::Information("All photos have been resized and photo counts have been updated, except those of 1 "
                               "locked member, which were skipped. Remember to run the Optimize utility under "
                               "Admin > Database Utilities."));
  list->ActionResizeAll->Execute();
  EXPECT_EQ(SizeOf(StoredBytes(ann)).first, 285);
  EXPECT_EQ(StoredBytes(bobFirst), bobWide);
  EXPECT_EQ(StoredBytes(bobSecond), bobTiny);
  EXPECT_EQ(Rows("select Photos, Modified, Modified_By from Person where Person_ID = 9102"), bobBefore);
  EXPECT_EQ(PersonValue(9101, "Photos"), "1");
  CloseList(list);
}

TEST_F(PhotoListTest, ANewPastedPhotoBecomesThePrimaryAndDeletingItPromotesTheOther) {
  Member(9101, "Ann", "Sparks");
  const int older = AddPhoto(9101, TestPicture(100, 120));
  TFormPhotoList* list = OpenList(9101);
  list->ActionNewPhoto->Execute();
  // The width of 90 differs from the 100 of the older photo, so the size check below tells the two
  // apart. It is also under 285, so the picture is stored at its own size.
  TBitmap pasted(90, 120);
  Application->Backend().SetClipboardPicture(pasted);
  ASSERT_TRUE(list->cxDBImage1->PasteFromClipboard());
  // Posted at once, shown first, the only primary one.
  EXPECT_EQ(list->tblPhoto->State(), dsBrowse);
  const int added = list->tblPhoto->FieldByName("Photo_ID")->AsInteger();
  EXPECT_NE(added, older);
  list->tblPhoto->First();
  EXPECT_EQ(list->tblPhoto->FieldByName("Photo_ID")->AsInteger(), added);
  EXPECT_EQ(Primaries(9101), std::to_string(added));
  EXPECT_EQ(PersonValue(9101, "Photos"), "2");
  EXPECT_EQ(SizeOf(StoredBytes(added)), std::pair(90, 120));

  // A new row whose picture never came, or was cleared, is not stored.
  list->ActionNewPhoto->Execute();
  list->ActionSave->Execute();
  EXPECT_EQ(Count("Photo where Person_ID = 9101"), 2);
  // The discarded row leaves the cursor at a place the test does not rely on, so the photo is
  // looked up by its key.
  ASSERT_TRUE(list->tblPhoto->Locate("Photo_ID", Variant(added), {}));
  const std::vector<uint8_t> kept = StoredBytes(added);
  // Clearing a stored photo is taken back as well: the table is out of its edit, the stored bytes
  // are the same and the box shows the picture again.
  ASSERT_TRUE(list->cxDBImage1->ClearPicture());
  EXPECT_EQ(list->tblPhoto->State(), dsBrowse);
  EXPECT_EQ(StoredBytes(added), kept);
  EXPECT_FALSE(list->cxDBImage1->Picture.Empty());

  const int journal = Count("Deletion_Log");
  // The first row is the primary photo, as checked above. Deleting it, and not the older one, is
  // what forces the other photo to be promoted.
  list->tblPhoto->First();
  ui().Expect(Box::Question("Delete the photo for Ann Tester?")).Answer(mrYes);
  list->ActionDeletePhoto->Execute();
  EXPECT_EQ(Count("Photo where Person_ID = 9101"), 1);
  EXPECT_EQ(Primaries(9101), std::to_string(older));
  EXPECT_EQ(PersonValue(9101, "Photos"), "1");
  EXPECT_EQ(Count("Deletion_Log") - journal, 1);

  // The navigator's delete asks the same question.
  ui().Expect(Box::Question("Delete the photo for Ann Tester?")).Answer(mrNo);
  list->cxDBNavigatorPhoto->BtnClick(TNavigateBtn::nbDelete);
  EXPECT_EQ(Count("Photo where Person_ID = 9101"), 1);
  CloseList(list);
}

TEST_F(PhotoListTest, ThePanelsShowTheStampsAndALockedMemberIsReadOnly) {
  Member(9101, "Ann", "Sparks");
  Member(9102, "Bob", "Sparks");
  AddPhoto(9101, TestPicture(200, 260));
  TFormPhotoList* list = OpenList(9101);
  EXPECT_EQ(list->dxStatusBarState->Text(), "Browse");
  EXPECT_EQ(list->dxStatusBarCreated->Text(),
            "Created " + DateTimeToStr(EncodeDate(2026, 10, 1) + EncodeTime(9, 30, 0, 0)));
  EXPECT_EQ(list->dxStatusBarModified->Text(),
            "Modified " + DateTimeToStr(EncodeDate(2026, 10, 2) + EncodeTime(10, 15, 0, 0)) + " by Demo");
  EXPECT_EQ(list->lblCurrentSize->Caption(), "200x260");
  // 200 is less than the frame width of 285, so there is nothing to shrink and no warning to show.
  EXPECT_FALSE(list->ActionResize->Enabled());
  EXPECT_FALSE(list->lblLargerThanFrame->Visible());
  CloseList(list);

  list = OpenList(9102);
  EXPECT_EQ(list->dxStatusBarCreated->Text(), "No photo exists");
  EXPECT_EQ(list->dxStatusBarModified->Text(), "");
  EXPECT_FALSE(list->ActionDeletePhoto->Enabled());
  CloseList(list);

  // Choosing a checked-out member in the grid locks the window's commands.
  Exec("update Person set IsCheckedOut = True where Person_ID = 9101");
  // Opens on Bob, who is not checked out, so the lock seen later can only come from the change of
  // row in the grid.
  list = OpenList(9102);
  EXPECT_FALSE(list->MemberIsLocked());
  EXPECT_TRUE(list->ActionResizeAll->Enabled());
  TGridDriver grid(ui());
  // The row is found by its Person_ID, since its place depends on the other members in the grid.
  // The loop stops at the first match, and -1 left over means that Ann is not listed.
  int ann = -1;
  for (int r = 0; r < list->cxGridPersonTV1->DataController().RecordCount() && ann < 0; ++r)
    if (list->cxGridPersonTV1->CellText(r, list->cxGridPersonTV1Person_ID) == "9101") ann = r;
  ASSERT_GE(ann, 0);
  ASSERT_TRUE(grid.FocusRow(list->cxGridPersonTV1, ann));
  EXPECT_EQ(list->PersonID(), 9101);
  EXPECT_TRUE(list->MemberIsLocked());
  EXPECT_EQ(list->Caption(), "Photo of: Ann Tester   [ Locked ]");
  EXPECT_EQ(list->dxStatusBarState->Text(), "Locked");
  for (TAction* a : {list->ActionResize, list->ActionResizeAll, list->ActionDeletePhoto}) EXPECT_FALSE(a->Enabled());
  Application->Backend().SetClipboardPicture(TBitmap(40, 40));
  // The paste has to be refused outright; the count after it shows that no new row was begun and
  // posted for the locked member.
  EXPECT_FALSE(list->cxDBImage1->PasteFromClipboard());
  EXPECT_EQ(Count("Photo where Person_ID = 9101"), 1);
  // An edit that gets past the frame turns the whole window read-only.
  EXPECT_THROW(list->tblPhoto->Edit(), EAbort);
  Application->ProcessMessages();
  EXPECT_FALSE(list->ActionSaveAndClose->Enabled());
  EXPECT_FALSE(list->cxDBTextEditDescription->Enabled());
  EXPECT_TRUE(list->tblPhoto->ReadOnly());
  EXPECT_EQ(list->Caption(), "Photo of: Ann Tester   [ Locked ]");
  CloseList(list);
}

TEST_F(PhotoListTest, ChangingThePhotoDateSetsItsClubYear) {
  Member(9101, "Ann", "Sparks");
  const int photo = AddPhoto(9101, TestPicture(60, 80));
  TFormPhotoList* list = OpenList(9101);
  list->tblPhoto->Edit();
  // 15 October 2025 lies in the club year 2025-2026, while AddPhoto stored 2026-2027. The expected
  // value can therefore only come from the changed date.
  list->cxDBDateEdit1->SetText(DateToStr(EncodeDate(2025, 10, 15)));
  list->ActionSave->Execute();
  EXPECT_EQ(Value("select Club_Year from Photo where Photo_ID = " + std::to_string(photo)), "2025-2026");
  CloseList(list);
}

// ---- the member window's photo box

TEST_F(PhotoListTest, TheMemberWindowOpensTheListOnTheShownPhotoAndWarnsOfBigPictures) {
  SavableClubber(9101, "Ann", "Sparks");
  // The primary photo has the earlier date, so a window that simply showed the newest photo first
  // would fail the check below.
  const int primary = AddPhoto(9101, TestPicture(60, 80), true, EncodeDate(2026, 9, 1));
  const int second = AddPhoto(9101, TestPicture(70, 90), false, EncodeDate(2026, 10, 1));
  TFormMember* w = Open(9101);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->tblPhoto->FieldByName("Photo_ID")->AsInteger(), primary);
  EXPECT_EQ(w->lblPhotoCount->Caption(), "2 photos");

  // Moves off the primary photo, so that the list can only open on this one if the member window
  // passes its ID on.
  ASSERT_TRUE(w->tblPhoto->Locate("Photo_ID", Variant(second), {}));
  int shown = 0;
  // Set up before the command runs, because the script drives the list while it is open as a modal
  // window. It has to close the list, or Execute would not return.
  ui().ExpectModal<TFormPhotoList>([&](TFormPhotoList& list, TUiDriver&) {
    shown = list.tblPhoto->FieldByName("Photo_ID")->AsInteger();
    EXPECT_EQ(list.PersonID(), 9101);
    list.ActionClose->Execute();
  });
  w->ActionViewPhoto->Execute();
  EXPECT_EQ(shown, second);
  // The ID passed to the list is back at 0, so it cannot steer a later list to this photo.
  EXPECT_EQ(Main().PhotoIDForPhotoList, 0);

  // A big picture put straight into the box is warned about.
  const std::vector<uint8_t> big = TestPicture(270, 270, true);
  ASSERT_GT(big.size(), 60000u);
  w->tblPhoto->Insert();
  ASSERT_TRUE(w->cxDBImagePhoto->LoadPicture(big));
  // Expected only now because loading the picture shows no box; the warning comes with the Post.
  ui().Expect(Box::Warning(
      "The image size for this photo is BIG!  Storing large image sizes is not necessary and will bloat your data "
      "folder and reduce performance. Double-click the photo to open the Photo List dialog and then click the "
      "Resize button."));
  w->tblPhoto->Post();
  EXPECT_EQ(w->lblPhotoCount->Caption(), "3 photos");
  EXPECT_EQ(PersonValue(9101, "Photos"), "3");
  const int added = w->tblPhoto->FieldByName("Photo_ID")->AsInteger();
  // A photo added in the member window follows the same rule as one added in the list: it takes
  // over as the only primary one.
  EXPECT_EQ(Primaries(9101), std::to_string(added));

  // The same picture posted in the list is not, and the list's save
  // refreshes the open member window.
  TFormPhotoList* list = OpenList(9101);
  list->ActionNewPhoto->Execute();
  ASSERT_TRUE(list->cxDBImage1->LoadPicture(big));
  // The row is in the database before any save, since loading a picture into a new row posts it.
  // The member window still has 3 rows until ActionSave makes it read them again.
  EXPECT_EQ(Count("Photo where Person_ID = 9101"), 4);
  EXPECT_EQ(w->tblPhoto->RecordCount(), 3);
  list->ActionSave->Execute();
  EXPECT_EQ(w->tblPhoto->RecordCount(), 4);
  EXPECT_EQ(w->lblPhotoCount->Caption(), "4 photos");
  CloseList(list);
}

TEST_F(PhotoListTest, TheListMadeByTheManagerStartsAtTheFirstMemberByFilingName) {
  // Made by its registered class name, unlike in OpenList, so this also checks the registration in
  // SetUp. The manager returns a plain TForm, hence the cast.
  TForm* dialog = TFormManager::CreateDialog(PhotoListDialogClass, Application);
  ASSERT_NE(dialog, nullptr);
  auto* list = dynamic_cast<TFormPhotoList*>(dialog);
  ASSERT_NE(list, nullptr);
  // No member has the ID -1, so the window has to choose one itself.
  list->SetupRecord(-1);
  // The expected member is worked out from the table, so the test does not depend on which members
  // the fixture holds.
  const std::string first = Value("select min(Filing_Name) from Person");
  const int firstID = std::stoi(Value("select Person_ID from Person where Filing_Name = '" + first + "'"));
  EXPECT_EQ(list->PersonID(), firstID);
  EXPECT_EQ(list->tblPerson->FieldByName("Filing_Name")->AsString(), first);
  EXPECT_EQ(list->cxGridPersonTV1->CellText(0, list->cxGridPersonTV1vClub_Name),
            Value("select R.Club_Name from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True "
                  "and R.Club_Year = '2026-2027' and P.Filing_Name = '" + first + "'"));
  // "Open Member and Close" opens the member chosen and closes the list.
  list->ActionOpenMember->Execute();
  // The list goes away in this pump, which leaves the member window as the only one in the
  // manager's list.
  Application->ProcessMessages();
  ASSERT_EQ(Manager->Windows().size(), 1u);
  auto* member = dynamic_cast<TFormMember*>(Manager->Windows().front());
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->PersonID(), firstID);
}

}  // namespace
}  // namespace ks
