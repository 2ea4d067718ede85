// The preview window and the print dialog of reports.
//
// TFormReportPreview shows a page model one page at a time: First, Prior,
// Next and Last move between pages (disabled where they lead nowhere), the
// zoom box chooses "100 %", "Page Width" or "Whole Page", and Print opens
// the print dialog for the same pages; Page Up and Page Down turn pages.
// TReportPreviewPage is the painted control that draws the current page with
// the page renderer: a page larger than its view scrolls by pixels (both
// ways, the wheel scrolls down and up), one smaller is centred.
//
// TFormReportPrintDialog offers the backend's printers, the number of
// copies, all pages or a range, and "Print to file" with its file name.
#pragma once

#include <algorithm>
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
  // Canvas pixels per 1/10000 inch at the zoom and the view's size now,
  // so the page follows the window when it is resized.
  double Scale() const;
  void Paint(TCanvas& canvas) override;
  // Asks the peer to paint again.
  void Repaint() { Changed("Invalidate"); }

  // ---- scrolling
  // The part of the control that shows the page: what a backend shows
  // inside its scroll bars; 0 (the default, headless) for the whole control.
  void SetViewSize(int width, int height);
  int ViewWidth() const { return viewWidth_ > 0 ? viewWidth_ : Width(); }
  int ViewHeight() const { return viewHeight_ > 0 ? viewHeight_ : Height(); }
  // The page, and the page with its grey margin, in pixels at the current
  // scale.
  TPoint PageSize() const;
  TPoint ContentSize() const;
  int MaxScrollX() const { return std::max(0, ContentSize().X - ViewWidth()); }
  int MaxScrollY() const { return std::max(0, ContentSize().Y - ViewHeight()); }
  int ScrollX() const { return std::min(scrollX_, MaxScrollX()); }
  int ScrollY() const { return std::min(scrollY_, MaxScrollY()); }
  // Clamped to the scroll range.
  void ScrollTo(int x, int y);
  // A turn of the wheel, `delta` in eighths of a degree as the platform
  // counts (120 a notch, positive away from the user: up the page).
  void MouseWheel(int delta);
  // Where the page's top-left corner is painted in the view.
  TPoint PageOrigin() const;
  // Pixels of grey on each side of the page.
  static constexpr int kMargin = 8;
  // Pixels one notch of the wheel scrolls.
  static constexpr int kWheelStep = 48;

 private:
  int viewWidth_ = 0, viewHeight_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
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

 protected:
  void Created() override;

 private:
  void PreviewKeyDown(TPersistent* sender, TKey& key, TShiftState shift);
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
