// QtCanvas: what it draws on an image and in a PDF stands where the
// recording canvas says, measured with the width table.
#include <gtest/gtest.h>

#include <QImage>
#include <regex>
#include <string>
#include <vector>

#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtconvert.h"
#include "platform/runtime/encoding.h"
#include "tests/platform/qt/qt_test.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

// Draws the same texts on a recording canvas and on a Qt canvas, then compares the recorded boxes
// with what really came out. For a PDF the positions come from the pdftotext tool, for an image
// from its non-white pixels. The remaining tests check font registration, the exact pixels that
// shapes cover and the result for a file that cannot be written. Each test calls QtApp before it
// uses anything from Qt.
struct TextCase {
  const char* fontName;
  int size;
  uint8_t style;
  int x, y;
  std::string text;  // Windows-1252
};

const std::vector<TextCase> kTexts = {
    {"Tahoma", 8, 0, 40, 30, "Clubbers"},
    {"Arial", 12, fsBold, 200, 80, "Attendance"},
    {"Courier New", 10, 0, 60, 150, "Weeks"},
    {"Segoe UI", 9, 0, 300, 200, "Zo\xEB"},          // Zoë
    {"Arial", 10, fsItalic, 120, 260, "M\xFCller"},  // Müller
};

// Both canvases must get the same font before TextOut, or their boxes could not be compared.
void Apply(TCanvas& c, const TextCase& t) {
  c.Font.Name = t.fontName;
  c.Font.Size = t.size;
  c.Font.Style = t.style;
  c.Font.Color = clBlack;
}

TEST(QtCanvas, AllWidthTableFontsRegister) {
  QtApp();
  EXPECT_EQ(qt::RegisterWidthTableFonts(), "");
}

TEST(QtCanvas, TextOnThePdfIsFoundByPdftotextWhereTheRecordingCanvasPutsIt) {
  QtApp();
  TempDir dir;
  const std::string pdf = dir.File("texts.pdf");
  TRecordingCanvas recording;
  {
    qt::TPdfDocument doc(pdf, 5.0, 4.0, 96, "Canvas test");
    for (const TextCase& t : kTexts) {
      Apply(doc.Canvas(), t);
      doc.Canvas().TextOut(t.x, t.y, t.text);
      Apply(recording, t);
      recording.TextOut(t.x, t.y, t.text);
    }
    // Finish completes the file, and the block then destroys the document, before pdftotext reads
    // it.
    ASSERT_TRUE(doc.Finish());
  }
  const std::string html = CommandOutput("pdftotext -bbox '" + pdf + "' -");
  ASSERT_NE(html.find("<word"), std::string::npos) << html;
  // Groups 1 to 4 are the left, top, right and bottom edges and group 5 the text. pdftotext splits
  // at spaces, so a sample text has to be a single word to be found.
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  ASSERT_EQ(recording.Items().size(), kTexts.size());
  for (const auto& item : recording.Items()) {
    const std::string utf8 = Win1252ToUtf8(item.text);
    bool found = false;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
      if ((*it)[5] != utf8) continue;
      found = true;
      // Points are 72 per inch; the canvas had 96.
      const double k = 72.0 / 96.0;
      // A text at x = 40 pixels should start at 30 points. The 1.5 points allowed are 2 pixels.
      EXPECT_NEAR(std::stod((*it)[1]), item.rect.Left * k, 1.5) << utf8;
      EXPECT_NEAR(std::stod((*it)[3]), item.rect.Right * k, 1.5) << utf8;
      // The word's box lies within the line box the table gives.
      EXPECT_GE(std::stod((*it)[2]), item.rect.Top * k - 1.0) << utf8;
      EXPECT_LE(std::stod((*it)[4]), item.rect.Bottom * k + 1.0) << utf8;
    }
    EXPECT_TRUE(found) << utf8 << " not in\n" << html;
  }
}

// The columns and rows of an image that hold anything but white.
QRect Ink(const QImage& image) {
  // Stays null when every pixel is white, which callers can test with isNull. The right and bottom
  // of a QRect are its last pixels inside, so a strip from x = 5 to 14 has a width of 10.
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(QtCanvas, ImageTextInksWithinItsMeasuredBox) {
  QtApp();
  for (const TextCase& t : kTexts) {
    TRecordingCanvas recording;
    Apply(recording, t);
    recording.TextOut(10, 10, t.text);
    const TRect box = recording.Items()[0].rect;
    // The 20 spare pixels leave room for ink beyond the box, which would otherwise be cut off and
    // go unnoticed.
    const QImage image = qt::PaintImage(box.Right + 20, box.Bottom + 20, [&](TCanvas& c) {
      Apply(c, t);
      c.TextOut(10, 10, t.text);
    });
    const QRect ink = Ink(image);
    ASSERT_FALSE(ink.isNull()) << t.text;
    EXPECT_GE(ink.left(), box.Left - 1) << t.text;
    EXPECT_LE(ink.right(), box.Right + 1) << t.text;
    // The last letter reaches close to the measured end.
    EXPECT_GE(ink.right(), box.Right - t.size) << t.text;
    EXPECT_GE(ink.top(), box.Top) << t.text;
    EXPECT_LE(ink.bottom(), box.Bottom) << t.text;
  }
}

TEST(QtCanvas, ShapesCoverTheirRectanglesExactly) {
  QtApp();
  const QImage image = qt::PaintImage(60, 40, [](TCanvas& c) {
    c.Brush.Color = clBlue;
    c.FillRect(TRect{5, 5, 15, 25});
    c.Pen.Color = clRed;
    c.Brush.Color = clYellow;
    c.Rectangle(TRect{20, 5, 40, 25});
    c.Pen.Color = clGreen;
    c.Line(45, 5, 45, 30);
  });
  // The copy stops at x = 18, before the outlined rectangle at 20, so only the filled one is
  // measured. Right and bottom edges are exclusive: 5 to 15 covers ten columns, the last being 14.
  EXPECT_EQ(Ink(image.copy(0, 0, 18, 40)), QRect(5, 5, 10, 20));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(14, 24), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(20, 5), QColor(255, 0, 0));   // outline inside the rectangle
  EXPECT_EQ(image.pixelColor(39, 24), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(30, 15), QColor(255, 255, 0));
  EXPECT_EQ(image.pixelColor(40, 15), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(45, 10), QColor(0, 128, 0));
}

TEST(QtCanvas, PdfOfAnUnwritableFileReportsFailure) {
  QtApp();
  qt::TPdfDocument doc("/nonexistent-folder/x.pdf", 2, 2);
  doc.Canvas().TextOut(1, 1, "x");
  // Drawing on such a document has to be harmless, as the failure is reported only here.
  EXPECT_FALSE(doc.Finish());
}

}  // namespace
}  // namespace kstest
