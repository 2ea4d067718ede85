// TFormSessionModDlg ("Club Date Modifications"): changes a club calendar
// during a club year.  For the checked clubs it deletes every session
// record of a club year, deletes one date, or adds one date; a club date
// (IsClubDate) carries one Person_Session row per member and a week number,
// a general date neither.
//
// Each run is one whole-database transaction: its question comes before,
// its boxes after, and nothing inside it waits on the user.  With a club
// checked out, or in a Secondary copy, the dialog opens but cannot run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/form_ancestors.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormSessionModDlg.layout.h"

namespace ks {

inline constexpr const char* SessionModDialogClass = "TFormSessionModDlg";

class TFormSessionModDlg : public TFormSessionModDlgLayout<TFormSessionModDlg> {
  friend TFormSessionModDlgLayout;

 public:
  explicit TFormSessionModDlg(TComponent* Owner);

  // The checked clubs, in list order.
  std::vector<std::string> CheckedClubs() const;
  // The checked clubs as quoted SQL texts joined by "," (empty when none
  // is checked): the club list of the statements and of the messages.
  std::string CheckedClubsText() const;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void DateTypeClick(TPersistent* Sender);
  void ActionClick(TPersistent* Sender);
  void clbClubsClickCheck(TPersistent* Sender);
  void InputChange(TPersistent* Sender);
  void cbDeleteDateDropDown(TPersistent* Sender);
  void edAddDateChange(TPersistent* Sender);
  void btnRunClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);

  static void OpenTable(ksdb::TKSDBTable* aTable);
  void FillClubs();
  void FillClubYears(TComboBox* aCombo);
  void FillDeleteDates();
  // The captions and enabled inputs of the chosen date type and action.
  void ApplyDateType();
  void ApplyAction();
  void EnableRun();
  bool ClubDates() const { return rbClubDates->Checked(); }
  // "Club Session" or "general Non-Club".
  std::string Kind() const;
  void SetMessage(const std::string& aText);
  void SetProgress(int aPosition);

  // ---- the runs (club_date_changes.cpp)
  void DeleteAllSessionRecords(const std::string& aClubYear);
  void DeleteASessionDate(TDateTime aDate);
  void AddASessionDate(const std::string& aClubYear, TDateTime aDate);
  // The member rows of a new club date of one club: its primary members,
  // or (aLITs) its leaders-in-training.
  void AddMemberRows(const std::string& aClubYear, const std::string& aClub_Name, int32_t aSession_ID,
                     TDateTime aDate, bool aLITs);
  // Week numbers 1, 2, 3 ... of the checked clubs' club dates of the year,
  // in Club_Session and Person_Session.
  void RenumberWeeks(const std::string& aClubYear);
  // Session_Count, Starting_Date and Ending_Date of every club of the year.
  void UpdateClubSummaries(const std::string& aClubYear);
  // The shared tables and the main window after a run.
  void RefreshAfterRun(const std::string& aClubYear);
  // The error of a failed run, after its rollback.
  void RunFailed(const std::string& aRoutine, const std::string& aMessage);

  // The current club year at creation (put back on close) and at show
  // (the club list and the date list).
  std::string FClubYearAtCreate;
  std::string FClubYearAtShow;
  // Found at show: no run for the dialog's whole life.
  bool FRunForbidden = false;
};

void RegisterClubDateChangesDialog();

}  // namespace ks
