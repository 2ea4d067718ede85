// The home page's chart under Qt: its peer paints through QtCanvas what the
// recording canvas records, so the bars stand where the display list says.
#include <QImage>
#include <QPixmap>

#include "platform/chart/chart.h"
#include "tests/platform/qt/qt_test.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;
using Item = TRecordingCanvas::Item;

class ChartWindowTest : public QtUiTest {};

TEST_F(ChartWindowTest, GrabbedChartHasTheBarsOfTheDisplayList) {
  TempDir dir;
  auto* form = new TForm(Application);
  form->SetName("FormHome");
  form->SetClientWidth(540);
  form->SetClientHeight(280);
  auto* box = new TGroupBox(form);
  box->SetName("GroupBoxAttendance");
  box->SetCaption("Attendance");
  box->SetParent(form);
  box->SetBounds(20, 20, 500, 240);
  auto* chart = new TChart(form);
  chart->SetName("Chart1");
  chart->SetParent(box);
  chart->SetAlign(TAlign::alClient);
  chart->SetTitle("Club Attendance");
  const std::pair<const char*, TColor> kinds[] = {{"Clubbers", clBlue}, {"Leaders", clRed}};
  for (const auto& [title, color] : kinds) {
    auto* s = new TBarSeries(form);
    s->SetTitle(title);
    s->SetSeriesColor(color);
    s->SetParentChart(chart);
  }
  for (int week = 1; week <= 8; ++week) {
    chart->Series(0)->Add(12 + (week * 7) % 9, std::to_string(week));
    chart->Series(1)->Add(3 + week % 4, std::to_string(week));
  }
  form->Show();
  const QImage shot = W(box)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(box->Width(), box->Height()));
  EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(dir.path(), "home-chart.png"))));

  TRecordingCanvas recording;
  chart->Paint(recording);
  int bars = 0;
  for (const Item& i : recording.Items()) {
    if (i.kind != Item::Rectangle || (i.brush.Color != clBlue && i.brush.Color != clRed)) continue;
    ++bars;
    // The chart's own origin inside the box.
    const TRect r{i.rect.Left + chart->Left(), i.rect.Top + chart->Top(), i.rect.Right + chart->Left(),
                  i.rect.Bottom + chart->Top()};
    const QColor fill = qt::ToQColor(i.brush.Color), edge = qt::ToQColor(i.pen.Color);
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    SCOPED_TRACE(testing::Message() << "bar at " << r.Left << "," << r.Top);
    EXPECT_EQ(shot.pixelColor(cx, cy), fill);
    auto barPixel = [&](int x, int y) {
      const QColor c = shot.pixelColor(x, y);
      return c == fill || c == edge;
    };
    int left = cx, right = cx, top = cy;
    // Outward from the centre until the bar's outline ends (bars of two
    // series touch, so the neighbour's outline stops the walk too).
    while (left > 0 && barPixel(left - 1, cy)) {
      if (shot.pixelColor(left, cy) == edge && shot.pixelColor(left - 1, cy) != edge) break;
      --left;
    }
    while (right + 1 < shot.width() && barPixel(right + 1, cy)) {
      if (shot.pixelColor(right, cy) == edge && shot.pixelColor(right + 1, cy) != edge) break;
      ++right;
    }
    while (top > 0 && barPixel(cx, top - 1)) --top;
    EXPECT_NEAR(left, r.Left, 1);
    EXPECT_NEAR(right, r.Right - 1, 1);
    EXPECT_NEAR(top, r.Top, 1);
  }
  EXPECT_EQ(bars, 16 + 2);  // the bars and the legend's two swatches
}

// The chart follows the skin: on a dark skin its background is dark and
// its title and axis labels light; on the light skin the reverse.  A chart
// with a colour of its own (as printed) keeps it.
TEST_F(ChartWindowTest, TheChartFollowsTheSkinUnlessItHasAColourOfItsOwn) {
  TempDir dir;
  auto* form = new TForm(Application);
  form->SetName("FormSkinnedChart");
  form->SetClientWidth(400);
  form->SetClientHeight(220);
  auto* chart = new TChart(form);
  chart->SetName("Chart1");
  chart->SetParent(form);
  chart->SetAlign(TAlign::alClient);
  chart->SetTitle("Club Attendance");
  auto* series = new TBarSeries(form);
  series->SetTitle("Clubbers");
  series->SetSeriesColor(clBlue);
  series->SetParentChart(chart);
  for (int week = 1; week <= 4; ++week) series->Add(10 + week, std::to_string(week));
  form->Show();
  auto shoot = [&](const std::string& name) {
    W(chart)->update();
    QApplication::processEvents();
    const QImage shot = W(chart)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QString::fromStdString(ScreenshotPath(dir.path(), name)));
    return shot;
  };
  // The title's band: the background at its corner, the text the pixel
  // furthest from it.
  auto contrast = [](const QImage& shot, int& background) {
    background = qGray(shot.pixel(2, 2));
    int furthest = 0;
    for (int y = 4; y < 22; ++y)
      for (int x = 0; x < shot.width(); ++x) furthest = std::max(furthest, std::abs(qGray(shot.pixel(x, y)) - background));
    return furthest;
  };
  for (const char* skin : {"Native", "DarkSide", "Black"}) {
    SCOPED_TRACE(skin);
    Application->Backend().SkinChanged(skin);
    const QImage shot = shoot(std::string("chart-") + skin + ".png");
    int background = 0;
    const int text = contrast(shot, background);
    if (std::string(skin) == "Native") EXPECT_GT(background, 200);
    else EXPECT_LT(background, 100) << "a dark skin's chart is dark";
    EXPECT_GT(text, 100) << "its title reads against it";
  }
  chart->SetColor(clWhite);
  Application->Backend().SkinChanged("DarkSide");
  int background = 0;
  const int text = contrast(shoot("chart-own-colour.png"), background);
  EXPECT_EQ(background, 255);
  EXPECT_GT(text, 100);
  Application->Backend().SkinChanged("Native");
  delete form;
}

}  // namespace
}  // namespace kstest
