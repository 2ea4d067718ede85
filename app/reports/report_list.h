// TFormReportList: the report catalogue docked on the Reports tab (list
// 16).  One card per Report row, in title order, with the title and the
// description; Open (Enter, a double-click) runs the report window named by
// the card's UnitName through the window manager.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "layouts/TFormReportList.layout.h"

namespace ks {

// The class names of the program's report windows; a UnitName outside
// them names no report.
const std::vector<std::string>& ReportWindowClassNames();

class TFormReportList : public TFormReportListLayout<TFormReportList, TFormListAncestor> {
  friend TFormReportListLayout;

 public:
  using TFormReportListLayout::TFormReportListLayout;
  ~TFormReportList() override;

  bool DescriptionsShown() const;

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void DoOpen() override;
  void UpdateListActions() override;

 private:
  void dxBarButtonShowDescriptionsClick(TPersistent* Sender);
  void FormShow(TPersistent* Sender);
  // A double-click on a card opens it, as Enter does.
  void cxGridCardViewDblClick(TPersistent* Sender);
  void qryReportAfterClose(TDataSet* DataSet);
  void UpdateDescriptionsCaption();
};

}  // namespace ks
