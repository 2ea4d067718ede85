#include "platform/qt/qtreport.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtconvert.h"
#include "platform/runtime/sysutils.h"

namespace ks::qt {

namespace {
// Canvas units of a PDF page: tenths of a point, fine enough for the page
// model's 1/10000 inch to land within 0.1 pt.
constexpr int kPdfUnitsPerInch = 720;
}  // namespace

void WriteReportPdf(const TPageModel& model, const std::string& fileName) {
  const double w = model.Pages.empty() ? 8.5 : model.Pages[0].Width / static_cast<double>(kUnitsPerInch);
  const double h = model.Pages.empty() ? 11 : model.Pages[0].Height / static_cast<double>(kUnitsPerInch);
  TPdfDocument pdf(fileName, w, h, kPdfUnitsPerInch, model.DocumentName);
  for (size_t p = 0; p < model.Pages.size(); ++p) {
    if (p > 0) pdf.NewPage();
    RenderPage(model.Pages[p], pdf.Canvas(), static_cast<double>(kPdfUnitsPerInch) / kUnitsPerInch);
  }
  if (!pdf.Finish()) throw Exception("Cannot write the file " + fileName);
}

std::vector<std::string> TQtReportDevices::Printers() {
  std::vector<std::string> out;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) out.push_back(FromQtLossy(name));
  return out;
}

void TQtReportDevices::Print(const TPageModel& all, const TPrintJob& job) {
  const TPageModel model = SelectPages(all, job);
  if (job.ToFile) {
    WriteReportPdf(model, job.FileName);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(ToQt(job.Printer));
  printer.setDocName(ToQt(job.DocumentName));
  printer.setCopyCount(std::max(1, job.Copies));
  printer.setFullPage(true);
  if (!model.Pages.empty()) {
    const TPage& first = model.Pages[0];
    printer.setPageSize(QPageSize(QSizeF(first.Width / 10000.0, first.Height / 10000.0), QPageSize::Inch));
  }
  // Qt names paper sources by kind, not by the driver's bin names: a bin
  // whose name says manual feed asks for that source, others keep the
  // printer's default.
  if (job.PaperBin.find("Manual") != std::string::npos) printer.setPaperSource(QPrinter::Manual);
  QPainter painter;
  if (!painter.begin(&printer)) throw Exception("Cannot print to " + job.Printer);
  const int dpi = printer.resolution();
  QtCanvas canvas(painter, dpi);
  for (size_t p = 0; p < model.Pages.size(); ++p) {
    if (p > 0) printer.newPage();
    RenderPage(model.Pages[p], canvas, static_cast<double>(dpi) / kUnitsPerInch);
  }
  painter.end();
}

void InstallQtReportDevices() { SetReportDevices(std::make_unique<TQtReportDevices>()); }

}  // namespace ks::qt
