// The Data Purge window: the getting-started checklist (the program
// folder's "GettingStartedChecklist.rtf", or the checklist built in), its
// printout, and the go-live purge behind a check box and a question.
//
// The purge is gated as the misc procedures are, when the window is made:
// with a Secondary copy checked out, or a second account logged in, Purge
// stays disabled.  The window shows itself when it is made, is not modal
// and frees itself when it closes; a purge ends the program.
#pragma once

#include <string>

#include "app/maintenance/data_purge.h"
#include "platform/report/layout.h"
#include "platform/report/pagemodel.h"
#include "layouts/TFormDataPurgeDlg.layout.h"

namespace ks {

inline constexpr const char* DataPurgeDialogClass = "TFormDataPurgeDlg";
inline constexpr const char* ChecklistFileName = "GettingStartedChecklist.rtf";

// The checklist built into the window, as plain text (lines parted by CR
// LF).
const std::string& BuiltInChecklistText();

class TFormDataPurgeDlg : public TFormDataPurgeDlgLayout<TFormDataPurgeDlg> {
  friend TFormDataPurgeDlgLayout;

 public:
  using TFormDataPurgeDlgLayout::TFormDataPurgeDlgLayout;

  // Why Purge is disabled for the window's life ("" when it is not).
  const std::string& GateText() const { return FGate; }
  bool DataPurged() const { return FDataPurgedFlag; }
  // The printout's layout over the checklist as shown, and the pages of the
  // last "Print Instructions".
  TReportLayout InstructionsLayout() const;
  const TPageModel& LastPrint() const { return FLastPrint; }

 protected:
  void Created() override;
  // The purge's seam: a test makes a table's deletion fail here.
  virtual void BeforeDelete(int /*aPosition*/, const std::string& /*aTable*/) {}
  // The status line of a running purge, repainted at once.
  virtual void ShowStatus(const std::string& aText);

 private:
  void LoadChecklist();
  void ShowForumLink();
  void UpdateRunButton();
  void cbReadyClick(TPersistent* Sender);
  void btnPrintClick(TPersistent* Sender);
  void btnRunClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);
  void LabelForumLinkClick(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);

  // The checklist as the report prints it: the file's rich text, or the
  // text shown.
  std::string FChecklistPrintText;
  std::string FGate;
  bool FDataPurgedFlag = false;
  TPageModel FLastPrint;
};

// Registers the window with the window manager as "TFormDataPurgeDlg".
void RegisterDataPurgeDialog();

}  // namespace ks
