/*
 * Takes a finished page model to the preview or the installed report devices, and works out the
 * PDF name proposed for print-to-file. PrintReport runs the layout, then ShowOrPrint either opens
 * the preview or calls PrintWithDialog, which turns the dialog's choices into a job for the
 * devices. The devices get the whole model together with the job; the headless ones cut it down
 * with SelectPages. They live in one slot shared by the whole process, headless until
 * SetReportDevices replaces them.
 */
#include "platform/report/output.h"

#include <cstdlib>
#include <fstream>

#include "platform/report/preview.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/formloader.h"

namespace ks {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string HomeFolder() {
  const std::string home = Env("HOME");
  return home.empty() ? "/" : home;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs; "" when absent.
std::string XdgDocumentsFolder() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = HomeFolder() + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    const size_t k = line.find(key);
    // The key has to be the first text on its line, so a line commented out with # is passed over.
    if (k == std::string::npos || line.find_first_not_of(" \t") != k) continue;
    std::string v = line.substr(k + key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Only a leading $HOME is expanded: with HOME=/home/u, "$HOME/Documents" becomes
    // "/home/u/Documents".
    if (v.rfind("$HOME", 0) == 0) v = HomeFolder() + v.substr(5);
    // Only absolute folders count; the format allows nothing else.
    if (!v.empty() && v[0] == '/') return v;
  }
  return "";
}

}  // namespace

std::string ExpandReportFolder(const std::string& folder) {
  std::string f = folder;
  const std::string token = "($MyDocuments)";
  if (f.rfind(token, 0) == 0) {
    std::string docs = XdgDocumentsFolder();
    if (docs.empty()) docs = HomeFolder();
    f = docs + f.substr(token.size());
  }
  for (char& c : f) {
    if (c == '\\') c = '/';
  }
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

std::string PrintFileName(const std::string& folder, const std::string& title) {
  std::string name;
  for (char c : title) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 titles; where char is signed they would
    // compare below 0x20 and be dropped.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    name += (c == '/' || c == '\\') ? ' ' : c;
  }
  // The length test comes first because size() - 4 would wrap on a shorter name and make substr
  // throw.
  if (name.size() < 4 || !SameText(name.substr(name.size() - 4), ".pdf")) name += ".pdf";
  return ExpandReportFolder(folder) + "/" + name;
}

TPageModel SelectPages(const TPageModel& model, const TPrintJob& job) {
  // A bound of 0 is open: of 10 pages, 0 to 3 gives 1 to 3, and 8 to 0 gives 8 to 10. A range that
  // starts past the last page gives a model without pages.
  if (job.FromPage <= 0 && job.ToPage <= 0) return model;
  TPageModel out;
  out.DocumentName = model.DocumentName;
  out.PaperBin = model.PaperBin;
  const int from = std::max(1, job.FromPage);
  const int to = job.ToPage <= 0 ? static_cast<int>(model.Pages.size()) : job.ToPage;
  for (int p = from; p <= to && p <= static_cast<int>(model.Pages.size()); ++p) {
    out.Pages.push_back(model.Pages[static_cast<size_t>(p - 1)]);
  }
  return out;
}

void THeadlessReportDevices::Print(const TPageModel& model, const TPrintJob& job) {
  Jobs.push_back({job, SelectPages(model, job)});
}

namespace {
std::unique_ptr<TReportDevices>& DevicesSlot() {
  static std::unique_ptr<TReportDevices> devices = std::make_unique<THeadlessReportDevices>();
  return devices;
}
}  // namespace

TReportDevices& ReportDevices() { return *DevicesSlot(); }

void SetReportDevices(std::unique_ptr<TReportDevices> devices) {
  // Null brings the headless devices back. The old devices are destroyed here, so a reference kept
  // from ReportDevices() no longer holds.
  DevicesSlot() = devices ? std::move(devices) : std::make_unique<THeadlessReportDevices>();
}

void RegisterReportClasses(TClassRegistry& r) {
  if (r.Find("TReportPreviewPage") != nullptr) return;
  r.Register<TReportPreviewPage>("TReportPreviewPage", "TControl");
}

bool PrintWithDialog(const TReportLayout& layout, const TPageModel& model) {
  RegisterReportClasses(TClassRegistry::Instance());
  std::unique_ptr<TFormReportPrintDialog> dlg(MakeForm<TFormReportPrintDialog>(nullptr));
  TReportDevices& devices = ReportDevices();
  const std::string proposal =
      layout.AllowPrintToFile ? PrintFileName(layout.FileFolder, layout.FileTitle.empty() ? layout.DocumentName
                                                                                         : layout.FileTitle)
                              : "";
  dlg->SetUp(devices.Printers(), static_cast<int>(model.Pages.size()), layout.AllowPrintToFile, proposal);
  if (dlg->ShowModal() != mrOk) return false;
  TPrintJob job = dlg->Job();
  // The dialog knows nothing of these two; they come from the layout.
  job.DocumentName = layout.DocumentName;
  job.PaperBin = layout.Page.PaperBin;
  // The event runs before the job is sent, so an exception from the handler keeps it from
  // printing.
  if (layout.OnPrintDialogClose) layout.OnPrintDialogClose(job.ToFile ? job.FileName : "");
  devices.Print(model, job);
  return true;
}

void ShowOrPrint(const TReportLayout& layout, TPageModel model, TReportDevice device) {
  if (device == TReportDevice::Printer) {
    PrintWithDialog(layout, model);
    return;
  }
  RegisterReportClasses(TClassRegistry::Instance());
  TFormReportPreview* preview = MakeForm<TFormReportPreview>(nullptr);
  preview->SetModel(std::move(model), layout);
  // The handler runs after SetModel, so what it changes on the form is not overwritten, and before
  // the window shows.
  if (layout.OnPreviewFormCreate) layout.OnPreviewFormCreate(*preview);
  if (layout.Preview.Modal) {
    std::unique_ptr<TFormReportPreview> owned(preview);
    owned->ShowModal();
  } else {
    // A modeless preview frees itself when it closes.
    preview->OnClose = [](TPersistent*, TCloseAction& action) { action = TCloseAction::caFree; };
    preview->Show();
  }
}

TPageModel PrintReport(const TReportLayout& layout, TReportDevice device, const TReportRunOptions& options) {
  TPageModel model = RunReport(layout, options);
  // Passes a copy, since the caller gets the model back.
  ShowOrPrint(layout, model, device);
  return model;
}

}  // namespace ks
