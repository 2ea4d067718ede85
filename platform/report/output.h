// Where a report goes: the preview, a printer, or a PDF file.
//
// PrintReport runs a layout and shows the preview ("Screen") or prints
// through the print dialog ("Printer"); the preview's Print button opens the
// same dialog.  The dialog's OK hands the chosen file name (or "" for a
// printer) to the layout's print-dialog close event and sends the pages to
// the report devices.  Both windows are ordinary forms with layout
// resources, so test scripts drive them like any other window.
//
// The report devices are the backend's: the headless ones list a fixed set
// of printers and record every job with its page model; the Qt backend
// installs devices that print through QPrinter and write PDFs with
// QPdfWriter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/engine.h"
#include "platform/report/layout.h"
#include "platform/report/pagemodel.h"

namespace ks {

// The report folder as a path: "($MyDocuments)" is the XDG documents folder
// (XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else the home
// folder); backslashes become "/".
std::string ExpandReportFolder(const std::string& folder);
// folder + "/" + the title made safe for a file name: each "/" or "\" a
// blank, control characters dropped, ".pdf" appended when it lacks it.
std::string PrintFileName(const std::string& folder, const std::string& title);

struct TPrintJob {
  std::string Printer;       // empty when ToFile
  bool ToFile = false;
  std::string FileName;      // the PDF when ToFile
  int Copies = 1;
  int FromPage = 0, ToPage = 0;  // 1-based, inclusive; 0: all pages
  std::string DocumentName;  // the print job's name and the PDF's title
  std::string PaperBin;      // for printers that have such a source
};

class TReportDevices {
 public:
  virtual ~TReportDevices() = default;
  virtual std::vector<std::string> Printers() = 0;
  // Prints the pages of `model` that the job selects; raises Exception on
  // failure (a file that cannot be written).
  virtual void Print(const TPageModel& model, const TPrintJob& job) = 0;
};

// Records jobs instead of printing: what tests look at.
class THeadlessReportDevices : public TReportDevices {
 public:
  struct Job {
    TPrintJob job;
    TPageModel model;  // the pages the job selected
  };
  std::vector<std::string> Printers() override { return {"Headless Printer", "Headless Label Printer"}; }
  void Print(const TPageModel& model, const TPrintJob& job) override;
  std::vector<Job> Jobs;
};

// The installed devices (headless ones until a backend installs its own).
TReportDevices& ReportDevices();
void SetReportDevices(std::unique_ptr<TReportDevices> devices);

// The pages of `model` a job selects.
TPageModel SelectPages(const TPageModel& model, const TPrintJob& job);

enum class TReportDevice { Screen, Printer };

// Runs `layout` and shows or prints it.  With a modal preview it returns
// when the preview closes; a modeless preview stays open (freed when it
// closes).  Returns the page model that was shown or printed.
TPageModel PrintReport(const TReportLayout& layout, TReportDevice device,
                       const TReportRunOptions& options = {});

// Shows or prints pages made elsewhere (a grid's print link builds its own
// page model): `settings` gives the preview options, the document name, the
// print-to-file proposal and the two events, as a layout does for its run.
void ShowOrPrint(const TReportLayout& settings, TPageModel model, TReportDevice device);

// The print dialog for `model`, then the job; false when cancelled.
bool PrintWithDialog(const TReportLayout& layout, const TPageModel& model);

// Registers the preview's page control with the layout loader (safe to
// call more than once); PrintReport does it itself.
class TClassRegistry;
void RegisterReportClasses(TClassRegistry& registry);

}  // namespace ks
