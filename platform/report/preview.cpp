/*
 * Shows a page model on screen and collects the choices of the print dialog. The page control
 * derives scale, page size and origin from the model, the zoom and the view size, then paints
 * through RenderPage. The preview form owns the model and a copy of the layout, and passes its
 * state to the control in Update, which has to run after a change of page, zoom or model. For the
 * dialog, SetUp fills the controls before it is shown and Job reads them back.
 */
#include "platform/report/preview.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/sysutils.h"

namespace ks {

// Canvas pixels per page unit. With 816 by 528 pixels left inside the margins, a Letter page of
// 85000 by 110000 units gets 0.0096 for PageWidth, which is actual size, and 0.0048 for WholePage,
// where the height decides.
double TReportPreviewPage::Scale() const {
  const double actual = 96.0 / kUnitsPerInch;
  if (Model == nullptr || PageIndex >= Model->Pages.size()) return actual;
  const TPage& p = Model->Pages[PageIndex];
  const double margin = 2 * kMargin;
  // The lower limit of 1 keeps the scale positive when the view is smaller than its margins.
  const double byWidth = std::max(1.0, ViewWidth() - margin) / p.Width;
  const double byHeight = std::max(1.0, ViewHeight() - margin) / p.Height;
  switch (Zoom) {
    case TPreviewZoom::Actual: return actual;
    case TPreviewZoom::PageWidth: return byWidth;
    case TPreviewZoom::WholePage: return std::min(byWidth, byHeight);
  }
  return actual;
}

TPoint TReportPreviewPage::ContentSize() const {
  if (Model == nullptr || PageIndex >= Model->Pages.size()) return TPoint{0, 0};
  const TPoint page = PageSize();
  return TPoint{page.X + 2 * kMargin, page.Y + 2 * kMargin};
}

TPoint TReportPreviewPage::PageSize() const {
  if (Model == nullptr || PageIndex >= Model->Pages.size()) return TPoint{0, 0};
  const TPage& page = Model->Pages[PageIndex];
  const double scale = Scale();
  return TPoint{static_cast<int>(std::lround(page.Width * scale)), static_cast<int>(std::lround(page.Height * scale))};
}

void TReportPreviewPage::SetViewSize(int width, int height) {
  if (width == viewWidth_ && height == viewHeight_) return;
  viewWidth_ = width;
  viewHeight_ = height;
  Repaint();
}

void TReportPreviewPage::ScrollTo(int x, int y) {
  // Clamping comes before the comparison, so scrolling on at either end causes no repaint.
  x = std::clamp(x, 0, MaxScrollX());
  y = std::clamp(y, 0, MaxScrollY());
  if (x == ScrollX() && y == ScrollY()) return;
  scrollX_ = x;
  scrollY_ = y;
  Repaint();
}

// A delta of 120 moves one kWheelStep, and a positive one moves towards the top. Multiplying
// before dividing keeps the share of smaller deltas.
void TReportPreviewPage::MouseWheel(int delta) { ScrollTo(ScrollX(), ScrollY() - delta * kWheelStep / 120); }

TPoint TReportPreviewPage::PageOrigin() const {
  const TPoint content = ContentSize();
  // Centred when it fits; else scrolled, with its margin at either end.
  const int x = content.X <= ViewWidth() ? (ViewWidth() - content.X) / 2 + kMargin : kMargin - ScrollX();
  // Each axis is decided alone, so a page can be centred across and scrolled down. Content 600
  // high in a view of 800 puts the page at 100 + kMargin.
  const int y = content.Y <= ViewHeight() ? (ViewHeight() - content.Y) / 2 + kMargin : kMargin - ScrollY();
  return TPoint{x, y};
}

void TReportPreviewPage::Paint(TCanvas& canvas) {
  const double scale = Scale();
  canvas.Brush = TBrush{clGray, TBrushStyle::bsSolid};
  // The grey goes first, over the whole view, so a control without a page still clears itself; the
  // white sheet and then the items cover it.
  canvas.FillRect(TRect{0, 0, ViewWidth(), ViewHeight()});
  if (Model == nullptr || PageIndex >= Model->Pages.size()) return;
  const TPage& page = Model->Pages[PageIndex];
  const TPoint size = PageSize();
  const TPoint origin = PageOrigin();
  canvas.Brush = TBrush{clWhite, TBrushStyle::bsSolid};
  canvas.FillRect(Bounds(origin.X, origin.Y, size.X, size.Y));
  RenderPage(page, canvas, scale, origin);
}

// ---- preview ------------------------------------------------------------------

void TFormReportPreview::Created() {
  TFormReportPreviewLayout<TFormReportPreview>::Created();
  // The page keys turn pages wherever the focus is.
  KeyPreview = true;
  OnKeyDown = [this](TPersistent* sender, TKey& key, TShiftState shift) { PreviewKeyDown(sender, key, shift); };
}

void TFormReportPreview::PreviewKeyDown(TPersistent*, TKey& key, TShiftState shift) {
  // Page keys with a modifier are left to the focused control.
  if ((shift & (ssAlt | ssCtrl | ssShift)) != 0 || model_.Pages.empty()) return;
  if (key == VK_NEXT) {
    // A zeroed key counts as handled, so the focused control does not act on it as well.
    key = 0;
    GoToPage(page_ + 1);
  } else if (key == VK_PRIOR) {
    key = 0;
    // page_ is unsigned: 0 - 1 would wrap, and GoToPage would clamp that to the last page.
    GoToPage(page_ > 0 ? page_ - 1 : 0);
  }
}

void TFormReportPreview::SetModel(TPageModel model, const TReportLayout& layout) {
  model_ = std::move(model);
  // A copy, because a modeless preview may outlive the caller's layout and PrintClick still needs
  // it.
  layout_ = layout;
  page_ = 0;
  SetCaption(layout.DocumentName.empty() ? "Print Preview" : layout.DocumentName);
  btnPrint->SetVisible(layout.Preview.PrintButton);
  if (layout.Preview.Maximized) SetWindowState(TWindowState::wsMaximized);
  // SetZoom calls Update, so model_ and page_ must be set by now.
  SetZoom(layout.Preview.Zoom);
  Update();
}

void TFormReportPreview::GoToPage(size_t index) {
  if (model_.Pages.empty()) return;
  // An index past the end lands on the last page: 7 of 5 pages becomes 4. The subtraction relies
  // on the empty check above.
  index = std::min(index, model_.Pages.size() - 1);
  // A page turned to is shown from its top.
  if (index != page_ && PageView != nullptr) PageView->ScrollTo(PageView->ScrollX(), 0);
  page_ = index;
  Update();
}

TPreviewZoom TFormReportPreview::Zoom() const {
  // The combo box itself holds the zoom, so these indexes must match those in SetZoom. No
  // selection counts as WholePage.
  switch (cbZoom->ItemIndex()) {
    case 0: return TPreviewZoom::Actual;
    case 1: return TPreviewZoom::PageWidth;
    default: return TPreviewZoom::WholePage;
  }
}

void TFormReportPreview::SetZoom(TPreviewZoom zoom) {
  cbZoom->SetItemIndex(zoom == TPreviewZoom::Actual ? 0 : zoom == TPreviewZoom::PageWidth ? 1 : 2);
  Update();
}

double TFormReportPreview::Scale() const { return PageView != nullptr ? PageView->Scale() : 96.0 / kUnitsPerInch; }

void TFormReportPreview::Update() {
  if (PageView == nullptr) return;
  const size_t count = model_.Pages.size();
  btnFirst->SetEnabled(page_ > 0);
  btnPrior->SetEnabled(page_ > 0);
  // Written as page_ + 1 < count because count - 1 would wrap for an empty model.
  btnNext->SetEnabled(page_ + 1 < count);
  btnLast->SetEnabled(page_ + 1 < count);
  lblPage->SetCaption(Format("Page %d of %d", count == 0 ? 0 : static_cast<int>(page_) + 1, static_cast<int>(count)));
  // The control only points at the form's model; SetModel replaces the contents in place, so the
  // pointer stays valid.
  PageView->Model = &model_;
  PageView->PageIndex = page_;
  PageView->Zoom = Zoom();
  PageView->Repaint();
}

void TFormReportPreview::NavClick(TPersistent* sender) {
  if (model_.Pages.empty()) return;
  if (sender == btnFirst) GoToPage(0);
  if (sender == btnPrior && page_ > 0) GoToPage(page_ - 1);
  if (sender == btnNext) GoToPage(page_ + 1);
  if (sender == btnLast) GoToPage(model_.Pages.size() - 1);
}

void TFormReportPreview::ZoomChange(TPersistent*) { Update(); }

// The result is not needed: the preview stays open whether the dialog was confirmed or cancelled.
void TFormReportPreview::PrintClick(TPersistent*) { PrintWithDialog(layout_, model_); }

void TFormReportPreview::CloseClick(TPersistent*) {
  // A modal preview ends through its result, which lets ShowModal return; a modeless one goes
  // through Close and so reaches the OnClose handler that frees it.
  if (IsModal()) {
    SetModalResult(mrClose);
  } else {
    Close();
  }
}

// ---- print dialog ----------------------------------------------------------------

void TFormReportPrintDialog::SetUp(const std::vector<std::string>& printers, int pageCount, bool allowFile,
                                   const std::string& fileName) {
  cbPrinter->Items.Clear();
  for (const std::string& p : printers) cbPrinter->Items.Add(p);
  cbPrinter->SetItemIndex(printers.empty() ? -1 : 0);
  seFromPage->MinValue = seToPage->MinValue = 1;
  // A model without pages still gets the range 1 to 1.
  seFromPage->MaxValue = seToPage->MaxValue = std::max(1, pageCount);
  seFromPage->SetValue(1);
  seToPage->SetValue(std::max(1, pageCount));
  cbPrintToFile->SetVisible(allowFile);
  cbPrintToFile->SetChecked(false);
  edFileName->SetText(fileName);
  // Comes last, because it reads the check box, the file name and the printer set above.
  UpdateControls();
}

TPrintJob TFormReportPrintDialog::Job() const {
  TPrintJob job;
  // A hidden check box counts as unchecked, so a layout that forbids files cannot yield a file
  // job. UpdateControls uses the same test, and the two must stay alike.
  job.ToFile = cbPrintToFile->Visible() && cbPrintToFile->Checked();
  if (job.ToFile) {
    job.FileName = edFileName->Text();
  } else {
    job.Printer = cbPrinter->Text();
  }
  job.Copies = std::max(1, static_cast<int>(seCopies->Value()));
  // For any other choice both bounds stay 0, which SelectPages takes as all pages.
  if (rgRange->ItemIndex() == 1) {
    job.FromPage = static_cast<int>(seFromPage->Value());
    job.ToPage = static_cast<int>(seToPage->Value());
  }
  return job;
}

void TFormReportPrintDialog::PrintToFileClick(TPersistent*) { UpdateControls(); }
void TFormReportPrintDialog::RangeClick(TPersistent*) { UpdateControls(); }

void TFormReportPrintDialog::UpdateControls() {
  const bool toFile = cbPrintToFile->Visible() && cbPrintToFile->Checked();
  edFileName->SetEnabled(toFile);
  // With no printers listed the box stays disabled even when printing to a printer is chosen.
  cbPrinter->SetEnabled(!toFile && cbPrinter->Items.Count() > 0);
  seCopies->SetEnabled(!toFile);
  seFromPage->SetEnabled(rgRange->ItemIndex() == 1);
  seToPage->SetEnabled(rgRange->ItemIndex() == 1);
  // Printing needs a printer or a file.
  btnOK->SetEnabled(toFile ? !Trim(edFileName->Text()).empty() : cbPrinter->ItemIndex() >= 0);
}

}  // namespace ks
