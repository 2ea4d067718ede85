// Decoded pictures, the bound image's menu and the navigator's buttons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/runtime/classes.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/pictures.h"
#include "tests/platform/data/memory_dataset.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

// A picture whose left half is red and right half blue, with a dark
// vertical line every 8 pixels (a point-sampled shrink shows the lines
// or misses them; an averaged one tints the whole picture).
TBitmap TestBitmap(int width, int height) {
  TBitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixelColor(x, y, x % 8 == 0 ? 0x000000 : (x < width / 2 ? clRed : clBlue));
  return b;
}

int Red(TColor c) { return c & 0xFF; }
int Blue(TColor c) { return (c >> 16) & 0xFF; }

TEST(PicturesTest, JpegRoundTripKeepsSizeAndColours) {
  struct Case {
    int width, height;
  } cases[] = {{640, 480}, {1, 1}, {285, 380}, {33, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TJPEGImage jpeg;
    jpeg.CompressionQuality = 90;
    jpeg.Assign(TBitmap(c.width, c.height));
    jpeg.Compress();
    TPicture picture;
    picture.SetBytes(jpeg.Bytes());
    EXPECT_EQ(picture.Format(), "JPEG");
    TJPEGImage back;
    back.LoadFromPicture(picture);
    EXPECT_EQ(back.Width(), c.width);
    EXPECT_EQ(back.Height(), c.height);
  }
  // A lower quality gives fewer bytes of the same picture.
  const TBitmap photo = TestBitmap(400, 300);
  EXPECT_LT(EncodeJpeg(photo, 30).size(), EncodeJpeg(photo, 90).size());
  TJPEGImage decoded;
  decoded.LoadFromBytes(EncodeJpeg(photo, 90));
  EXPECT_GT(Red(decoded.Bitmap().PixelColor(100, 150)), 200);
  EXPECT_GT(Blue(decoded.Bitmap().PixelColor(300, 150)), 200);
}

TEST(PicturesTest, BytesThatAreNoJpegAreRefusedAndLeaveTheImageEmpty) {
  TJPEGImage jpeg;
  jpeg.LoadFromBytes(EncodeJpeg(TBitmap(10, 10), 90));
  ASSERT_FALSE(jpeg.Empty());
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{1, 2, 3}, png}) {
    EXPECT_THROW(jpeg.LoadFromBytes(bad), EConvertError);
    EXPECT_TRUE(jpeg.Empty());
  }
  jpeg.LoadFromBytes({});
  EXPECT_TRUE(jpeg.Empty());
  EXPECT_THROW(EncodeJpeg(TBitmap(), 90), EConvertError);
}

TEST(PicturesTest, StretchDrawAveragesTheAreaEachPixelCovers) {
  // Black and white columns shrunk to half: every pixel is mid grey.
  TBitmap stripes(8, 2);
  for (int x = 0; x < 8; x += 2)
    for (int y = 0; y < 2; ++y) stripes.SetPixelColor(x, y, clWhite);
  TBitmap half(4, 1);
  half.StretchDraw(TRect{0, 0, 4, 1}, stripes);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(Red(half.PixelColor(x, 0)), 128, 1) << x;

  // A shrink by a non-whole factor: 3 pixels into 2, the middle one shared.
  TBitmap three(3, 1);
  three.SetPixelColor(0, 0, clWhite);
  TBitmap two(2, 1);
  two.StretchDraw(TRect{0, 0, 2, 1}, three);
  EXPECT_NEAR(Red(two.PixelColor(0, 0)), 170, 1);  // 1 white + 1/2 black of 1.5
  EXPECT_EQ(Red(two.PixelColor(1, 0)), 0);

  // Into a part of the target only; the rest stays as it was, and the
  // parts outside the target are clipped.
  TBitmap target(4, 4);
  TBitmap white(2, 2);
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) white.SetPixelColor(x, y, clWhite);
  target.StretchDraw(TRect{2, 2, 6, 6}, white);
  EXPECT_EQ(target.PixelColor(3, 3), clWhite);
  EXPECT_EQ(target.PixelColor(1, 1), 0);

  // Enlarging repeats pixels; a photo shrinks to the frame with its halves.
  TBitmap big(4, 2);
  big.StretchDraw(TRect{0, 0, 4, 2}, three);
  EXPECT_EQ(big.PixelColor(0, 1), clWhite);
  TJPEGImage photo;
  photo.LoadFromBytes(EncodeJpeg(TestBitmap(1536, 2048), 90));
  TBitmap frame(285, 380);
  frame.StretchDraw(TRect{0, 0, 285, 380}, photo);
  EXPECT_GT(Red(frame.PixelColor(60, 190)), Blue(frame.PixelColor(60, 190)));
  EXPECT_GT(Blue(frame.PixelColor(220, 190)), Red(frame.PixelColor(220, 190)));
}

class BoundImageTest : public TUiTest {
 protected:
  void SetUp() override {
    TUiTest::SetUp();
    ds = new TMemoryDataSet(Application);
    ds->SetColumns({{"ID", ftInteger, 0, true}, {"Image", ftGraphic}});
    ds->AddRow({Variant(int32_t(1)), Variant()});
    ds->AddRow({Variant(int32_t(2)), Variant()});
    source = new TDataSource(Application);
    source->SetDataSet(ds);
    ds->Open();
    form = new TForm(Application);
    image = new TDBImage(form);
    image->SetParent(form);
    image->SetDataField("Image");
    image->SetDataSource(source);
    image->OnAssignPicture = [this](TPersistent*) { ++assigned; };
    form->Show();
  }
  std::vector<uint8_t> Stored() { return ds->FieldByName("Image")->AsBytes(); }
  TMemoryDataSet* ds = nullptr;
  TDataSource* source = nullptr;
  TForm* form = nullptr;
  TDBImage* image = nullptr;
  int assigned = 0;
};

TEST_F(BoundImageTest, PasteStoresTheClipboardPixelsAsAJpegOfTheQuality) {
  EXPECT_FALSE(ui().Menu(image->PopupMenu(), "Paste") && ds->State() == dsEdit);  // nothing on the clipboard
  EXPECT_EQ(assigned, 0);
  Application->Backend().SetClipboardPicture(TestBitmap(64, 48));
  ui().Menu(image->PopupMenu(), "Paste");
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(assigned, 1);
  ds->Post();
  const std::vector<uint8_t> stored = Stored();
  EXPECT_EQ(stored, EncodeJpeg(TestBitmap(64, 48), 90));
  EXPECT_EQ(image->Picture.Width(), 64);

  // Copy puts the decoded picture back; Cut also clears the field.
  Application->Backend().SetClipboardText("text");
  ui().Menu(image->PopupMenu(), "Copy");
  TBitmap copied;
  ASSERT_TRUE(Application->Backend().ClipboardPicture(copied));
  EXPECT_EQ(copied.Width(), 64);
  ui().Menu(image->PopupMenu(), "Cut");
  ds->Post();
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(Application->Backend().ClipboardPicture(copied));
  // A text written after it replaces the picture.
  Application->Backend().SetClipboardText("text");
  EXPECT_FALSE(Application->Backend().ClipboardPicture(copied));
}

TEST_F(BoundImageTest, DeleteLoadAndSaveGoThroughTheFieldAndTheJpegFilter) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("ks_picture_test_" + std::to_string(getpid()) + ".jpg")).string();
  const std::vector<uint8_t> bytes = EncodeJpeg(TestBitmap(40, 30), 75);
  {
    TMemoryStream m;
    m.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SaveToFile(file);
  }
  ui().Expect(FileOpen("Load Picture")).Answer(file);
  ui().Menu(image->PopupMenu(), "Load...");
  EXPECT_EQ(ui().LastFileDialog().filter, "JPEG |*.jpg");
  ds->Post();
  EXPECT_EQ(Stored(), bytes);  // a loaded file is stored as read
  EXPECT_EQ(assigned, 1);

  std::remove(file.c_str());
  ui().Expect(FileSave("Save Picture As")).Answer(file);
  ui().Menu(image->PopupMenu(), "Save As...");
  TMemoryStream saved;
  saved.LoadFromFile(file);
  EXPECT_EQ(saved.Bytes(), bytes);
  std::remove(file.c_str());

  ui().Menu(image->PopupMenu(), "Delete");
  EXPECT_TRUE(image->Picture.Empty());
  ds->Post();
  EXPECT_TRUE(Stored().empty());
}

TEST_F(BoundImageTest, AReadOnlyImageRefusesEveryEditButCopy) {
  ds->Edit();
  image->LoadPicture(EncodeJpeg(TestBitmap(20, 20), 90));
  ds->Post();
  image->SetReadOnly(true);
  Application->Backend().SetClipboardPicture(TestBitmap(30, 30));
  EXPECT_FALSE(image->PasteFromClipboard());
  EXPECT_FALSE(image->CutToClipboard());
  EXPECT_FALSE(image->ClearPicture());
  EXPECT_FALSE(image->LoadFromFileDialog());
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(image->Picture.Width(), 20);
  EXPECT_TRUE(image->CopyToClipboard());
  // Bytes that are no picture never put the row into edit.
  image->SetReadOnly(false);
  EXPECT_THROW(image->LoadPicture({1, 2, 3}), EConvertError);
  EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(BoundImageTest, TheEmptyCaptionShowsOnlyWithoutAPicture) {
  image->EmptyCaption = "< no photo >";
  EXPECT_NE(image->DescribeState().find("< no photo >"), std::string::npos);
  ds->Edit();
  image->LoadPicture(EncodeJpeg(TestBitmap(20, 20), 90));
  EXPECT_EQ(image->DescribeState().find("< no photo >"), std::string::npos);
}

class NavigatorTest : public BoundImageTest {
 protected:
  void SetUp() override {
    BoundImageTest::SetUp();
    nav = new TDBNavigator(form);
    nav->SetParent(form);
    nav->SetDataSource(source);
  }
  TDBNavigator* nav = nullptr;
};

TEST_F(NavigatorTest, OnlyTheVisibleButtonsAndTheCustomOneCanBePressed) {
  using B = TNavigateBtn;
  nav->SetVisibleButtons(NavigateBit(B::nbPrior) | NavigateBit(B::nbNext) | NavigateBit(B::nbDelete));
  nav->SetCustomButton(true);
  EXPECT_EQ(nav->ShownButtons(), (std::vector<B>{B::nbPrior, B::nbNext, B::nbDelete, B::nbCustom}));
  nav->BtnClick(B::nbLast);  // hidden
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  nav->BtnClick(B::nbNext);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);

  // The handler replaces the delete; the custom button has only the handler.
  std::vector<B> seen;
  nav->OnButtonClick = [&](TPersistent*, B b, bool& handled) {
    seen.push_back(b);
    handled = b == B::nbDelete;
  };
  nav->BtnClick(B::nbDelete);
  nav->BtnClick(B::nbCustom);
  EXPECT_EQ(seen, (std::vector<B>{B::nbDelete, B::nbCustom}));
  EXPECT_EQ(ds->RecordCount(), 2);
  nav->BtnClick(B::nbPrior);  // not handled: the button's own move
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  nav->SetEnabled(false);
  EXPECT_FALSE(nav->ButtonEnabled(B::nbCustom));
}

}  // namespace
}  // namespace kstest
