// TReportDataEntryAncestor: the ancestor of the report windows.  A report
// window is a modal dialog created by its opener and freed when it closes;
// it offers the criteria most reports share (clubs, teams, member type,
// status and code, alternating-row shading), builds their SQL condition,
// keeps every criteria control in Report_Mod between runs and runs the
// report's layout to the preview or the printer.
//
// Construction, in this order: the column-name fields get their defaults,
// the caption "Report:  " + the report's title, the default button,
// SetupReport, FillCriteriaLists, LoadSettings, the shading colour's
// enabled state, EnablePrintButtons, PopulateCheckComboBoxSelections.  The
// lists are filled before the saved state is applied, so a saved check
// combo applies to the items by position; preselected names come last and
// win.
//
// Every value the criteria put into SQL is a QuotedSqlText literal or a
// parameter; nothing typed or checked is joined unquoted.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "engine/access/query.h"
#include "platform/report/layout.h"
#include "platform/report/output.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/ui.h"
#include "layouts/TReportDataEntryAncestor.layout.h"

namespace ks {

// The report windows' one name-order choice: on, preferred name + " " +
// last name; off (at start), last name + ", " + preferred name.
extern bool SortByFirstName;

// The X11 colours of the shading choice, in X11 order.
struct TNamedColor {
  const char* Name;
  TColor Color;  // BGR, as TColor keeps it
};
const std::vector<TNamedColor>& X11Colors();

class TReportDataEntryAncestor : public TReportDataEntryAncestorLayout<TReportDataEntryAncestor> {
  friend TReportDataEntryAncestorLayout;

 public:
  // The first two forms: no preselected names, member type "Clubber".
  explicit TReportDataEntryAncestor(TComponent* aOwner);
  TReportDataEntryAncestor(TComponent* aOwner, const std::vector<std::string>& aList);
  TReportDataEntryAncestor(TComponent* aOwner, const std::string& aMemberType, const std::vector<std::string>& aList);
  ~TReportDataEntryAncestor() override;

  // ---- the descendants' slots, in this order
  virtual void SetupReport() = 0;
  virtual int GetReportID() = 0;
  // The layout to print or preview; built per run.
  virtual TReportLayout GetReportToPrint() = 0;
  // BuildAndOpenQuery, then SetReportTitles.
  virtual void PrepareReport();
  virtual void SetReportTitles() {}
  // Builds and opens the report's query; raises ENoRecordsToDisplayError
  // "No records match the selection criteria." when it has no rows.
  virtual void BuildAndOpenQuery() = 0;
  // FillClubNames, then FillTeamNames.
  virtual void FillCriteriaLists();
  // Checks the names of aList in a names check combo.
  virtual void PopulateCheckComboBoxSelections(const std::vector<std::string>& aList, const std::string& aMemberType) {
    (void)aList;
    (void)aMemberType;
  }
  virtual bool CanPrintReport() { return true; }

  // ---- the base's routines
  // The Report row's Title; empty without a row.
  std::string GetReportTitle();
  // The chosen colour while shading is checked, else white.
  TColor GetShadingColor() const;
  // " and ..." clauses of the visible common criteria; empty for none.
  std::string GetCriteriaWhereClause() const;
  void FillClubNames();
  void FillClubNamesForYear(const std::string& aClubYear);
  void FillTeamNames();
  void FillTeamNamesForYear(const std::string& aClubYear);
  // OnlyVisitor: exactly Visitor is checked; else Visitor is among them.
  bool IsVisitorStatusSelected(bool OnlyVisitor) const;
  int GetCheckedClubCount() const;
  // The first checked club, else the list's first item ("" for none).
  std::string GetFirstSelectedClubName() const;
  void SetDefaultButton();
  void EnablePrintButtons();
  void PrintOrPreview(TReportDevice aDevice);

  // ---- saved criteria (report_settings.cpp)
  void SaveSettings();
  void LoadSettings();
  void SaveSettingValue(const std::string& aComponentName, const std::string& aProperty, const std::string& aValue);
  // The saved value; false when there is no row.
  bool LoadSettingValue(const std::string& aComponentName, const std::string& aProperty, std::string& aValue);
  static std::string GetCheckComboValues(const TCheckComboBox* aCombo);
  static void SetCheckComboValues(TCheckComboBox* aCombo, const std::string& aValues);
  // Keeps a control out of SaveSettings and LoadSettings: a list of
  // people or households filled from the data, where a position names
  // whoever stands there now.
  void ExcludeFromSettings(TComponent* aControl);
  bool ExcludedFromSettings(const TComponent* aControl) const { return FExcluded.count(aControl) != 0; }

  // Whether the current run's shape should show on this detail band:
  // toggled per band while shading is checked.  Reports call it from the
  // BeforePrint of their detail band; ResetShading starts a run.
  void ResetShading() { FShadeNext = false; }
  bool NextBandShaded();
  // Sets up a layout's shading shape: its brush the shading colour, and
  // the detail band's BeforePrint toggling it on every other band.
  void ApplyShading(TReportLayout& aLayout, const std::string& aShapeName);

  // The column names of the common criteria.
  std::string clubNameDBFieldName;
  std::string teamNameDBFieldName;
  std::string statusDBFieldName;
  std::string memberTypeDBFieldName;
  std::string memberCodeDBFieldName;

 protected:
  void Created() override;
  // Hands a layout the settings every report layout shares: print to
  // file as PDF in the report folder under the report's title, the print
  // job's name, and the print dialog's file handed to SaveReportPath.
  void SetPrintFileSettings(TReportLayout& aLayout);

 private:
  void btnPrintClick(TPersistent* Sender);
  void btnPreviewClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void clubNameCheckComboBoxPropertiesCloseUp(TPersistent* Sender);
  void clubNameCheckComboBoxKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void applyShadingCheckBoxPropertiesChange(TPersistent* Sender);
  void applyShadingColorComboChange(TPersistent* Sender);
  void SizeToContents();

  std::string FMemberType;
  std::vector<std::string> FList;
  std::set<const TComponent*> FExcluded;
  bool FShadeNext = false;
  bool FSyncingColor = false;
  int FColorIndex = -1;
};

}  // namespace ks
