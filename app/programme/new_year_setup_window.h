// TFormNewYearSetup ("New Year Setup"): the wizard that prepares a club year
// without club dates.  Its pages gather the new year's clubs and dates (the
// memory table MemTableGenClubForNYS), the dates to leave out, the
// promotions, the grade-to-club chart of the year (Gen_Club_Assignment) and
// the resets; "Begin Processing" then runs TNewYearSetupRun inside one
// whole-database transaction, so that a failure leaves the database as it
// was.
//
// "Begin Processing" is enabled only when a year with clubs is chosen, the
// dates pass their checks, every club of the year has an assignment row, no
// Secondary copy is checked out, the last backup is at most one day old and
// the user is an Administrator in the Primary database.  While the run goes
// the wizard cannot be closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/programme/new_year_setup_run.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormNewYearSetup.layout.h"

namespace ks {

inline constexpr const char* kSelectAClubName = "<select a club name>";
inline constexpr const char* kCheckedOutCaution =
    "There are currently one or more clubs checked out. All Clubs must be checked in before you can run the New Year "
    "Setup procedure.";

// The club table as statements name it.
std::string NewYearClubTableSql();

class TFormNewYearSetup : public TFormNewYearSetupLayout<TFormNewYearSetup> {
  friend TFormNewYearSetupLayout;

 public:
  explicit TFormNewYearSetup(TComponent* Owner);
  ~TFormNewYearSetup() override;

  // ---- the window's state
  bool FFirstTimeNewYearSetup = false;
  bool FResetPointsToZero = false;
  bool FNeedToCreateRolesForLeaders = false;
  bool FSettingUpInitialClubNamesInMemTable = false;
  bool FTryingToClose = false;
  std::string FNYSDeletedBaseClubName;

  // ---- values the run shares
  std::string DefaultOfferingFund;
  int32_t DefaultOfferingFundID = -1;
  int32_t DaysSinceLastBackup = 0;
  int32_t NewYearMeetingInterval = 7;

  // The chosen club year ("" before a choice).
  std::string NewYear() const;
  bool Running() const { return FRunning; }
  // The log memo's lines.
  TStringList LogLines() const { return cxMemoLog->Lines(); }
  // Called with the run before it starts (a test injects a failure).
  std::function<void(TNewYearSetupRun&)> OnRunMade;

  void CheckLastBackupDate();
  void RefreshCautionCounts();
  void FillOfferingFunds();
  // True when the dates are acceptable; otherwise the error is shown and
  // the field focused.  The Step 1a fields while "* Ending Date:" has the
  // focus, the focused club row otherwise.
  bool ValidateStartingAndEndingDates();
  void PrepareClubsForNewYear();
  void AddDefaultClubs();
  void PrepareClubAssignments(const std::string& aYear);
  void ResetUnknownAssignmentClubNames();
  void CheckForMissingClubAssignments();
  // The year list: years from the current one on without club dates.
  void FillNewClubYears();
  // The gates of "Begin Processing", as every page change ends.
  void SetBeginProcessingEnabled();
  // The Grade_Sequence of a grade.
  static int32_t GradeSequenceOf(const std::string& aGrade);
  // The choices of the pages as the run takes them.
  TNewYearSetupInputs Inputs() const;

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cxButtonBackupClick(TPersistent* Sender);
  void cxButtonBeginProcessingClick(TPersistent* Sender);
  void cxButtonCancelClick(TPersistent* Sender);
  void cxButtonPrintTheLogClick(TPersistent* Sender);
  void cxButtonSaveTheNYSLogClick(TPersistent* Sender);
  void cxPageControlNewYearSetupChange(TPersistent* Sender);
  void cxComboBoxNewClubYearPropertiesInitPopup(TPersistent* Sender);
  void cxComboBoxNewClubYearPropertiesCloseUp(TPersistent* Sender);
  void cxComboBoxNewClubYearPropertiesEditValueChanged(TPersistent* Sender);
  void cxDateEditStartingDatePropertiesEditValueChanged(TPersistent* Sender);
  void cxDateEditEndingDatePropertiesEditValueChanged(TPersistent* Sender);
  void cxDateEditEndingDateExit(TPersistent* Sender);
  void cxDateEditAge3DeadlineExit(TPersistent* Sender);
  void cxDateEditAge5DeadlineExit(TPersistent* Sender);
  void cxComboBoxGradeLevelBumpPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxAutoSetToGraduatedInGradePropertiesEditValueChanged(TPersistent* Sender);
  void cxGridExcludeDatesExit(TPersistent* Sender);
  void cxGridGenClubForNYSExit(TPersistent* Sender);
  void cxLabelCautionClick(TPersistent* Sender);
  void cxLabelCaution2Click(TPersistent* Sender);

  // The datasets' rules (new_year_setup_grids.cpp).
  void BindDataSetEvents();
  void tblMemTableGenClubforNYSAfterInsert(TDataSet* DataSet);
  void tblMemTableGenClubforNYSBeforePost(TDataSet* DataSet);
  void tblMemTableGenClubforNYSAfterPost(TDataSet* DataSet);
  void tblMemTableGenClubforNYSBeforeDelete(TDataSet* DataSet);
  void tblMemTableGenClubforNYSAfterDelete(TDataSet* DataSet);
  void tblGenClubAssignmentforNYSAfterInsert(TDataSet* DataSet);
  void tblGenClubAssignmentforNYSBeforePost(TDataSet* DataSet);
  void tblGenClubAssignmentforNYSAfterPost(TDataSet* DataSet);
  void BaseClubChanged(TField* Field);
  void AssignmentClubChanged(TField* Field);

  // The check of one pair of dates; aQuiet checks without a box.
  bool DatesAreValid(TDateTime aStart, TDateTime aEnd, bool aQuiet, bool aGridRow);
  // Every club row's dates pass (no box).
  bool ClubRowsAreValid();
  // The meeting day of a club meeting from aStart to aEnd.
  std::string MeetingDayOf(TDateTime aStart, TDateTime aEnd) const;
  void SetClubRowMeetingDay(TDataSet* aRow);
  void ApplyStep1aDates(bool aStarting);
  void SetDefaultAgeDeadlines();
  void SetDefaultArchiveDates();
  void LoadPermissionResetDefaults();
  void ApplyFirstTimeDefaults();
  void FillAssignmentLists();
  void ShowPage(TTabSheet* aPage);
  bool ClubRowsOpen() const;
  int ClubCount();
  TDateTime EarliestStartingDate();
  void DeleteClubTable();
  void AddLogLine(const std::string& aLine);
  // Disables (or enables) the pages and the main window's page control.
  void SetPagesEnabled(bool aEnabled);
  void SetMainPageControlEnabled(bool aEnabled);
  void SetMinuteTimer(bool aEnabled);
  // The run in its transaction; false when it failed or was refused.
  bool RunInTransaction(const std::string& aYear);
  void AfterRun(const std::string& aYear);

  TStringList FLog;
  bool FRunning = false;
  bool FRavirDeleteRefused = false;
  bool FMinuteTimerStopped = false;
  // While a date check shows its error and moves the focus: the exits it
  // causes check nothing again.
  bool FCheckingDates = false;
};

// Makes the wizard (owned by the application) or brings the open one
// forward; the window shows itself.
void ShowNewYearSetup();

}  // namespace ks
