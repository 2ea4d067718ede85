// Report output through Qt: PDF files through QPdfWriter (fonts embedded)
// and printers through QPrinter, both drawing with the one page renderer.
#pragma once

#include <string>
#include <vector>

#include "platform/report/output.h"

namespace ks::qt {

// Writes the pages of `model` as a PDF whose title is its document name.
// Raises Exception "Cannot write the file <name>" when the file cannot be
// written.
void WriteReportPdf(const TPageModel& model, const std::string& fileName);

class TQtReportDevices : public TReportDevices {
 public:
  std::vector<std::string> Printers() override;
  void Print(const TPageModel& model, const TPrintJob& job) override;
};

// Makes reports print and write PDFs through Qt.
void InstallQtReportDevices();

}  // namespace ks::qt
