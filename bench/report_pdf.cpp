// Reports to PDF: mailing labels (30 a sheet) and photo badges of size 3
// (10 a sheet, a 30 KB JPEG each), 500 and 2,000 of each, laid out to the
// page model and written as PDF through QtCanvas.  Aims: 500 labels to PDF
// under 1 s, 500 badges under 5 s, and the cost growing linearly from 500
// to 2,000 (compare the two within one run: this machine is noisy).
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/platform/data/memory_dataset.cpp"  // NOLINT: an in-memory pipeline

namespace {

using namespace ks;
using Clock = std::chrono::steady_clock;

// A JPEG of about `bytes` bytes: noise compresses badly, so its size follows
// the pixel count.
std::string Photo(size_t bytes) {
  // Tries growing square images until the compressed size reaches `bytes`, so the result is the
  // first size at or above the target, not an exact match.
  int side = 120;
  std::string out;
  for (;;) {
    std::vector<uint8_t> rgb(static_cast<size_t>(side * side * 3));
    // The seed restarts on each pass, so the noise, and with it the photo, is the same on every
    // run. The shift keeps the top byte because the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (auto& b : rgb) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    tjhandle t = tjInitCompress();
    // A null buffer lets TurboJPEG allocate the output itself, so it must go back through tjFree,
    // after the bytes are copied into `out`.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(t, rgb.data(), side, 0, side, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    out.assign(reinterpret_cast<char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(t);
    if (out.size() >= bytes) return out;
    side += 8;
  }
}

// Values in AddRow follow the column order of SetColumns. An empty photo leaves Image null, which
// is how the label runs use it.
std::unique_ptr<kstest::TMemoryDataSet> Rows(int n, const std::string& photo) {
  auto ds = std::make_unique<kstest::TMemoryDataSet>();
  ds->SetColumns({{"ID", ftInteger}, {"Name", ftString, 40}, {"Street", ftString, 40}, {"Image", ftBlob}});
  for (int i = 1; i <= n; ++i) {
    ds->AddRow({Variant(int32_t(i)), Variant(("Household " + std::to_string(i)).c_str()),
                Variant((std::to_string(i) + " Main Street").c_str()), photo.empty() ? Variant() : Variant(photo)});
  }
  ds->Open();
  return ds;
}

TReportLayout Labels(TDataSet* ds) {
  TReportLayout l;
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Pipeline = ds;
  l.Columns = 3;
  // The gaps between columns differ, so each left edge is given: the first column ends at 6.35 +
  // 63.5 = 69.85 mm and the second starts at 77.724, a gap of 7.874 mm, while the next gap is
  // 6.096 mm.
  l.ColumnPositions = {Millimetres(6.35), Millimetres(77.724), Millimetres(147.32)};
  l.ColumnWidth = Millimetres(63.5);
  l.Detail.Height = Inches(1);
  l.Detail.Add(MakeDBText("vLine1", Inches(0.083), Inches(0.146), Inches(2.35), Inches(0.17), "Name"));
  l.Detail.Add(MakeDBText("vLine2", Inches(0.083), Inches(0.323), Inches(2.35), Inches(0.17), "Street"));
  l.Detail.Add(MakeLabel("vLine3", Inches(0.083), Inches(0.5), Inches(2.35), Inches(0.17), "Springfield, IL  62701"));
  return l;
}

TReportLayout Badges(TDataSet* ds) {
  TReportLayout l;
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Pipeline = ds;
  l.Columns = 2;
  l.ColumnWidth = Inches(4);
  l.Detail.Height = Inches(2);
  TReportItem photo = MakeDBText("ppDBImagePhoto", Inches(0.25), Inches(0.14), Inches(1), Inches(1.5), "Image");
  // The item is built as a text bound to the Image field, then switched to a picture; the binding
  // and the box stay.
  photo.Kind = TReportItemKind::DBImage;
  photo.KeepProportions = true;
  l.Detail.Add(photo);
  TReportItem name = MakeDBText("ppDBTextPreferred_Name_Photo", Inches(1.5), Inches(0.225), Inches(2.25), Inches(0.385), "Name");
  name.Font.Size = 22;
  name.Alignment = TTextAlignment::Center;
  l.Detail.Add(name);
  // The border fills the whole 4 by 2 inch cell. The name box ends at 1.5 + 2.25 = 3.75 inches, so
  // it stays inside.
  l.Detail.Add(MakeShape("ppShapeBorder", 0, 0, Inches(4), Inches(2), TShapeKind::RoundRect));
  return l;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Rows and layout description are built before the clock starts, so only RunReport and the PDF
// writing are timed. `ds` has to outlive the RunReport call, since the layout refers to it by
// pointer.
void Run(const char* what, int n, const std::string& photo, TReportLayout (*make)(TDataSet*), const std::string& dir) {
  auto ds = Rows(n, photo);
  const TReportLayout layout = make(ds.get());
  const auto t0 = Clock::now();
  const TPageModel m = RunReport(layout);
  const auto t1 = Clock::now();
  const std::string file = dir + "/" + what + std::to_string(n) + ".pdf";
  qt::WriteReportPdf(m, file);
  const auto t2 = Clock::now();
  // With linear cost the "ms each" figure stays level between the two sizes: 400 ms for 500 rows
  // and 1,600 ms for 2,000 are both 0.8 ms.
  std::printf("%-7s %5d: %4zu pages, layout %8.1f ms, PDF %8.1f ms, total %8.1f ms (%.3f ms each), %8.1f KB\n", what, n,
              m.Pages.size(), Ms(t1 - t0), Ms(t2 - t1), Ms(t2 - t0), Ms(t2 - t0) / n,
              std::filesystem::file_size(file) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  qt::TQtHost qt(argc, argv);
  const std::string dir = std::filesystem::temp_directory_path() / "ks_report_bench";
  std::filesystem::create_directories(dir);
  // Compressed once and shared by all badge rows, so JPEG encoding here stays out of the timings.
  const std::string photo = Photo(30 * 1024);
  std::printf("photo: %.1f KB JPEG\n", photo.size() / 1024.0);
  for (int n : {500, 2000}) Run("labels", n, "", Labels, dir);
  for (int n : {500, 2000}) Run("badges", n, photo, Badges, dir);
  std::filesystem::remove_all(dir);
  return 0;
}
