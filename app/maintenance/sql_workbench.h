// The SQL workbench: an administrator's typed statement run against the
// database, its result in the grid (editable in place while the live switch
// is on), SQL text saved to and loaded from files, the grid printed.
//
// The statement rules refuse what the workbench must not run; each refusal
// counts, and the fourth in one opening of the window locks the workbench
// for the rest of the program run.  One workbench at a time: the window
// manager finds it by its record ID 1.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/list_ancestor.h"
#include "layouts/TFormSQLWorkbench.layout.h"

namespace ks {

inline constexpr const char* SQLWorkbenchClass = "TFormSQLWorkbench";

class TFormSQLWorkbench : public TFormSQLWorkbenchLayout<TFormSQLWorkbench, TFormListAncestor>,
                          public ISQLWorkbenchWindow {
  friend TFormSQLWorkbenchLayout;

 public:
  using TFormSQLWorkbenchLayout::TFormSQLWorkbenchLayout;

  int RefusalCount() const { return FRefusalCount; }
  ksdb::TKSDBQuery* ResultQuery() const { return qrySQLWorkbench; }
  // "Run SQL".
  void RunSQL();

 protected:
  void SetupTheList() override;
  void RefreshTheList() override {}
  void SetPrintLinkTitles() override;
  void UpdateListActions() override;

 private:
  void ActionRunSQLExecute(TPersistent*) { RunSQL(); }
  void cxCheckBoxRequestLivePropertiesChange(TPersistent* Sender);
  void ActionSaveExecute(TPersistent* Sender);
  void ActionSaveSQLExecute(TPersistent* Sender);
  void ActionOpenSQLExecute(TPersistent* Sender);
  void ActionColumnAutoWidthExecute(TPersistent* Sender);
  void dxBarButtonStayOnTopClick(TPersistent* Sender);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void qrySQLWorkbenchAfterOpen(TDataSet* DataSet);
  void cxGridResultKeyDown(TPersistent*, TKey&, TShiftState) {}
  void cxGridResultDblClick(TPersistent*) {}

  // One refusal: its log row, its box, its count.
  void Refuse(const std::string& aLogText, const std::string& aBoxText, bool aMaySetLock);
  // The check of a query's result columns; false when T is refused or
  // could not be prepared.
  bool ColumnCheck(const std::string& T);
  void ShowRunError(const std::string& aMessage);
  void CloseForLock();
  void SetLiveHeader(bool aLive);
  void SetPanel(int aIndex, const std::string& aText);

  int FRefusalCount = 0;
};

// The workbench's lock: off at the start, on for the rest of the program
// run once a window counted its fourth refusal.
bool& SQLWorkbenchLocked();

// The time of a run as the report shows it: "hh:mm:ss", with a point and
// seven digits of fraction when not whole, preceded by the days and a point
// past a day.
std::string WorkbenchElapsedText(int64_t aMilliseconds);
// The report title a loaded file gives: its name without folder, without a
// leading "SQL_for_" and a trailing ".txt".
std::string WorkbenchTitleFromFile(const std::string& aFileName);
// Whether the current user may open the workbench: an administrator in the
// Primary, or a support account.
bool MayOpenSQLWorkbench();

// Registers the window with the window manager as "TFormSQLWorkbench".
void RegisterSQLWorkbench();

}  // namespace ks
