// The preview window and the print dialog of reports.
//
// TFormReportPreview shows a page model one page at a time: First, Prior,
// Next and Last move between pages (disabled where they lead nowhere), the
// zoom box chooses "100 %", "Page Width" or "Whole Page", and Print opens
// the print dialog for the same pages.  TReportPreviewPage is the painted
// control that draws the current page with the page renderer.
//
// TFormReportPrintDialog offers the backend's printers, the number of
// copies, all pages or a range, and "Print to file" with its file name.
#pragma once

#include <string>

#include "platform/report/layout.h"
#include "platform/report/output.h"
#include "platform/ui/ui.h"

namespace ks {

class TReportPreviewPage : public TControl {
 public:
  explicit TReportPreviewPage(TComponent* owner) : TControl(owner) {}
  std::string ClassName() const override { return "TReportPreviewPage"; }
  const TPageModel* Model = nullptr;
  size_t PageIndex = 0;
  TPreviewZoom Zoom = TPreviewZoom::WholePage;
  // Canvas pixels per 1/10000 inch at the zoom and the control's size now,
  // so the page follows the window when it is resized.
  double Scale() const;
  void Paint(TCanvas& canvas) override;
  // Asks the peer to paint again.
  void Repaint() { Changed("Invalidate"); }
};

}  // namespace ks

// The layouts' members and bindings; they name TReportPreviewPage.
#include "layouts/TFormReportPreview.layout.h"
#include "layouts/TFormReportPrintDialog.layout.h"

namespace ks {

class TFormReportPreview : public TFormReportPreviewLayout<TFormReportPreview> {
  friend TFormReportPreviewLayout;

 public:
  using TFormReportPreviewLayout::TFormReportPreviewLayout;

  // The pages shown and the layout whose print settings Print uses.
  void SetModel(TPageModel model, const TReportLayout& layout);
  const TPageModel& Model() const { return model_; }
  size_t PageIndex() const { return page_; }
  void GoToPage(size_t index);
  TPreviewZoom Zoom() const;
  void SetZoom(TPreviewZoom zoom);
  // Pixels per 1/10000 inch at the current zoom and window size.
  double Scale() const;

 private:
  void NavClick(TPersistent* sender);
  void ZoomChange(TPersistent* sender);
  void PrintClick(TPersistent* sender);
  void CloseClick(TPersistent* sender);
  void Update();
  TPageModel model_;
  TReportLayout layout_;
  size_t page_ = 0;
};

class TFormReportPrintDialog : public TFormReportPrintDialogLayout<TFormReportPrintDialog> {
  friend TFormReportPrintDialogLayout;

 public:
  using TFormReportPrintDialogLayout::TFormReportPrintDialogLayout;

  // Fills the dialog: the printers, the page count, the proposed file.
  void SetUp(const std::vector<std::string>& printers, int pageCount, bool allowFile, const std::string& fileName);
  // What the user chose.
  TPrintJob Job() const;

 private:
  void PrintToFileClick(TPersistent* sender);
  void RangeClick(TPersistent* sender);
  void UpdateControls();
};

}  // namespace ks
