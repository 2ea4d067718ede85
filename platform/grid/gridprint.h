// TGridPrintLink: a grid view laid into the report page model as shown,
// then the report preview.
//
// The pages: landscape Letter; the report title, the band captions and the
// column headers on every page; group rows and data rows as shown; the
// view's footer after the last row; columns scaled down to fit the page
// width (never up); a page footer with the date and time printed at the
// left and "Page n of m" at the right.
#pragma once

#include <string>

#include "platform/grid/grid.h"
#include "platform/report/layout.h"
#include "platform/report/pagemodel.h"

namespace ks {

class TGridPrintLink : public TComponent {
 public:
  explicit TGridPrintLink(TComponent* owner) : TComponent(owner) {}
  ~TGridPrintLink() override;
  std::string ClassName() const override { return "TGridPrintLink"; }

  TGridView* View() const { return view_; }
  void SetView(TGridView* view);
  std::string ReportTitle;
  // The preview's caption (the list window's caption + " - Grid View").
  std::string Caption;
  TReportPageSetup Page = LandscapeLetter();
  TFont Font;

  // The pages; `printed` is the moment shown in the footer.
  TPageModel BuildPages(TDateTime printed) const;
  // The report preview of the pages (modal).
  void Preview();

  static TReportPageSetup LandscapeLetter();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TGridView* view_ = nullptr;
};

}  // namespace ks
