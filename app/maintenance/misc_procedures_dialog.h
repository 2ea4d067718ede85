// The misc procedures: one modal window of bulk repair and reset
// procedures over the whole database, one button each.  The gates are read
// once, when the window is made: a Secondary copy checked out, or a second
// account logged in, disables every procedure button for the window's
// life.
//
// One procedure runs at a time.  The procedures let window messages
// through during their pauses, so a click on any procedure button while one
// runs does nothing, and Close only asks the running procedure to stop; the
// window closes once it has returned.
//
// Failures: procedures 1 to 6 log "MiscProcedures." + the button's name +
// ": " + the message and show it; procedures 7 to 10 roll their
// transaction back and log it without a box; procedures 13 and 14 roll
// back, log and show it.  The renumberings roll their updates back, log
// and show it, and end maintenance mode when they had switched it on; the
// handbook award check puts the inventory option and its flag back before
// a failure reaches the application's handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TFormDBMiscUtils.layout.h"

namespace ks {

inline constexpr const char* MiscProceduresDialogClass = "TFormDBMiscUtils";

class TFormDBMiscUtils : public TFormDBMiscUtilsLayout<TFormDBMiscUtils> {
  friend TFormDBMiscUtilsLayout;

 public:
  using TFormDBMiscUtilsLayout::TFormDBMiscUtilsLayout;

  // Disables all twenty-four procedure buttons; Close reads "Cancel".
  void DisableAllProcedureButtons();
  // Enables the procedure buttons but the handbook award check (left
  // disabled in a gated window); Close reads "Close" again.
  void EnableAllProcedureButtons();
  // The twenty-four procedure buttons in the order of the two tabs' lists.
  std::vector<TButton*> ProcedureButtons() const;

  // A line of the log box of the Advanced tab (an empty line kept), and its
  // lines.
  void AddLogLine(const std::string& aLine);
  std::vector<std::string> LogLines() const;
  // The message line, repainted at once.
  void SetMessage(const std::string& aText);

  bool ProcedureRunning() const { return FProcedureRunning; }
  bool ProceduresGated() const { return FProceduresGated; }

 protected:
  void Created() override;

  // Moves the progress bar to aStage after a stage of procedures 1 to 6
  // and pauses; a failure raised here ends the procedure as any other.
  virtual void StageDone(int aStage);
  // Just before a procedure that runs in one transaction commits.
  virtual void BeforeCommit() {}
  // The relink of one member's session rows (procedure 15).
  virtual void RelinkSessionIDs(int32_t aPerson_ID, const std::string& aClub_Name);
  // Lets pending window messages through, then waits aMs.
  void PauseWithMessages(uint32_t aMs);
  // A renumbering's progress after each row, and each of its updates.
  virtual void RenumberProgress(int aPosition) { cxProgressBar1->SetPosition(aPosition); }
  virtual void RenumberRowUpdated(int /*aRow*/, int /*aColumn*/) {}
  // The award check's call of the section award routine.
  virtual void CheckSectionAwards(int32_t aBook_ID, int32_t aSection_ID, int32_t aPerson_ID,
                                  TDateTime aCompleted_Date, const std::string& anAward_Set,
                                  const std::string& aGroup_Name);

 private:
  // Marks a procedure running for its scope; on the way out, closes the
  // window when Close was pressed meanwhile.
  class TRunning {
   public:
    explicit TRunning(TFormDBMiscUtils& aForm);
    ~TRunning();
    TRunning(const TRunning&) = delete;
    TRunning& operator=(const TRunning&) = delete;

   private:
    TFormDBMiscUtils& FForm;
  };

  void SetupForm();
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cxButtonCloseClick(TPersistent* Sender);
  void cxButtonBackupClick(TPersistent* Sender);

  // Procedures 1 to 6 and 13 (misc_procedures_members.cpp).
  void cxButtonClearLeaderNameClick(TPersistent* Sender);
  void cxButtonClearMemberCodeClick(TPersistent* Sender);
  void cxButtonClearTeamNameClick(TPersistent* Sender);
  void cxButtonResetTeamColorsClick(TPersistent* Sender);
  void cxButtonSetActiveClubbersToInactiveClick(TPersistent* Sender);
  void cxButtonSetActiveLeadersToInactiveClick(TPersistent* Sender);
  void cxButtonDeleteAndRecreateRolesClick(TPersistent* Sender);
  // Procedures 7 to 12 (misc_procedures_bulk.cpp).
  void cxButtonDeleteAllHandbooksClick(TPersistent* Sender);
  void cxButtonResetInventoryClick(TPersistent* Sender);
  void cxButtonResetInventoryQOOClick(TPersistent* Sender);
  void cxButtonResetMemberPointsToZeroClick(TPersistent* Sender);
  void cxButtonRecalcBalanceOnAllFeesClick(TPersistent* Sender);
  void cxButtonSetGuidepostsAsCompletedClick(TPersistent* Sender);
  // Procedures 14 and 15 (misc_procedures_duplicates.cpp).
  void cxButtonDeleteDupClub_SessionRecordsClick(TPersistent* Sender);
  void cxButtonDeleteDupPerson_SessionRecordsClick(TPersistent* Sender);
  // The handbook award check (handbook_award_check.cpp).
  void cxButtonCheckAllHandbooksForAwardsClick(TPersistent* Sender);
  // The eight renumberings (id_renumbering.cpp).
  void cxButtonFixPersonIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixHouseholdIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixPaymentIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixAwardIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixSessionIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixItemIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixCommunicationIDAutoIncValuesClick(TPersistent* Sender);
  void cxButtonFixVisitorIDAutoIncValuesClick(TPersistent* Sender);
  // The frame of the renumberings: the plan, the question, maintenance
  // mode, the run; a failure logged and shown.
  void RunRenumbering(TButton* aButton, const std::string& aTable);

  // The frame of procedures 1 to 6: the question, the list windows closed,
  // Steps, the closing box; a failure logged and shown.
  void RunMemberProcedure(TButton* aButton, const std::string& aQuestion, const std::string& aClosing,
                          const std::function<void()>& aSteps);
  // The frame of procedures 7 to 10: the question, Statements inside one
  // transaction (over aTables only when given), the lists refreshed; a
  // failure rolled back and logged.
  void RunInTransaction(TButton* aButton, const std::string& aQuestion, const std::vector<std::string>& aTables,
                        const std::function<void()>& aStatements, const std::vector<int>& aLists);
  // "MiscProcedures." + the button's name + ": " + aMessage.
  static void LogProcedureFailure(TButton* aButton, const std::string& aMessage);
  // Logged, then "An error occurred during this Procedure" and aMessage.
  static void ShowProcedureFailure(TButton* aButton, const std::string& aMessage);
  // Maintenance mode on for procedures 14 and 15; false when the user had
  // it on already (then it is left on afterwards).
  bool InvokeMaintenanceMode();
  void ReleaseMaintenanceMode(bool aInvoked);

  // The question tail of procedures 3 to 6.
  static std::string YearQuestion(const std::string& aStart);

  bool FProcedureRunning = false;
  bool FCloseWhenDone = false;
  bool FProceduresGated = false;
};

void RegisterMiscProceduresDialog();

}  // namespace ks
