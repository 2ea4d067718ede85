// The export dialog: writes the rows a grid view shows to a file of one of
// the grid export's five types, in the report folder under the typed name
// (the type's extension is added).  The list window that opens it sets the
// grid and the proposed name; the chosen type is kept in
// Option.Export_Format_Index.
#pragma once

#include <string>

#include "layouts/TFormExportDlg.layout.h"
#include "platform/grid/grid.h"

namespace ks {

class TFormExportDlg : public TFormExportDlgLayout<TFormExportDlg> {
  friend TFormExportDlgLayout;

 public:
  using TFormExportDlgLayout::TFormExportDlgLayout;

  void SetGrid(const TGridView* aGrid) { FGrid = aGrid; }
  void SetFilename(const std::string& aFilename) { FFilename = aFilename; }

 protected:
  void Created() override;

 private:
  // One step of the progress bar every 30 ms of the UI clock, letting
  // messages through.
  void Advance(int aSteps);
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxButtonEditReportPathEnter(TPersistent* Sender);
  void cxButtonEditReportPathExit(TPersistent* Sender);
  void cxButtonEditReportPathButtonClick(TPersistent* Sender);
  void cxButtonRunClick(TPersistent* Sender);

  std::string FFilename;
  const TGridView* FGrid = nullptr;
  std::string FPathBeforeEdit;
  bool FSettingUpForm = false;
};

}  // namespace ks
