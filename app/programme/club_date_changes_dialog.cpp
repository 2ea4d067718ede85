#include "app/programme/club_date_changes_dialog.h"

#include <exception>
#include <initializer_list>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/formmain.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr const char* kCheckedOut = "*** THIS UTILITY SHOULD NOT BE RUN WHEN CLUBS ARE CHECKED OUT ***";

}  // namespace

TFormSessionModDlg::TFormSessionModDlg(TComponent* Owner)
    : TFormSessionModDlgLayout(Owner), FClubYearAtCreate(CurrentClubYear()) {}

std::vector<std::string> TFormSessionModDlg::CheckedClubs() const {
  std::vector<std::string> clubs;
  for (int i = 0; i < clbClubs->Items.Count(); ++i)
    if (clbClubs->Checked(i)) clubs.push_back(clbClubs->Items[i]);
  return clubs;
}

std::string TFormSessionModDlg::CheckedClubsText() const {
  std::string text;
  for (const std::string& club : CheckedClubs()) text += (text.empty() ? "" : ",") + QuotedSqlText(club);
  return text;
}

std::string TFormSessionModDlg::Kind() const { return ClubDates() ? "Club Session" : "general Non-Club"; }

void TFormSessionModDlg::SetMessage(const std::string& aText) {
  lblMessage->SetCaption(aText);
}

void TFormSessionModDlg::SetProgress(int aPosition) {
  ProgressBar1->SetPosition(aPosition);
}

void TFormSessionModDlg::FillClubs() {
  clbClubs->Items.Clear();
  TRavirQuery q("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year order by Club_Name");
  q.Str("vClub_Year", FClubYearAtShow);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) clbClubs->Items.Add(r.Fields().Fields(0)->AsString());
  for (int i = 0; i < clbClubs->Items.Count(); ++i) clbClubs->SetChecked(i, true);
}

void TFormSessionModDlg::FillClubYears(TComboBox* aCombo) {
  aCombo->Items.Clear();
  TRavirQuery q("select Club_Year, Logical_Order from Gen_Club_Year order by Logical_Order");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) aCombo->Items.Add(r.Fields().Fields(0)->AsString());
  aCombo->SetItemIndex(aCombo->Items.IndexOf(CurrentClubYear()));
}

void TFormSessionModDlg::FillDeleteDates() {
  TCursorGuard hourglass;
  const std::string chosen = cbDeleteDate->Text();
  cbDeleteDate->Items.Clear();
  const std::string clubs = CheckedClubsText();
  if (clubs.empty()) return;
  TRavirQuery q("select distinct Session_Date from Club_Session where Club_Year = :vClub_Year and IsClubDate = :vClub "
                "and Club_Name in (" + clubs + ") order by Session_Date");
  q.Str("vClub_Year", FClubYearAtShow).Bool("vClub", ClubDates());
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    cbDeleteDate->Items.Add(DateToStr(r.Fields().Fields(0)->AsDateTime()));
  cbDeleteDate->SetItemIndex(cbDeleteDate->Items.IndexOf(chosen));
}

void TFormSessionModDlg::FormShow(TPersistent*) {
  FClubYearAtShow = CurrentClubYear();
  OpenTable(DM1()->tblGen_Club_Year);
  OpenTable(DM1()->tblAdministration);
  FillClubs();
  FillClubYears(cbDeleteAllYear);
  FillClubYears(cbAddYear);
  rbDeleteAll->SetChecked(true);
  ApplyDateType();
  ApplyAction();
  // A Secondary copy never changes calendars; a checked-out club would come
  // back over the change.
  FRunForbidden = !IsPrimaryDatabase();
  if (GetNumberOfCheckoutKeysInUse() > 0) {
    FRunForbidden = true;
    ShowWarningMessage(
        "WARNING: There are currently one or more clubs checked out. This utility should not be run until all "
        "clubs are checked in.");
    SetCaption(std::string("Club Date Modifications   ") + kCheckedOut);
    SetMessage(kCheckedOut);
  }
  btnRun->SetVisible(!FRunForbidden);
  EnableRun();
}

void TFormSessionModDlg::OpenTable(ksdb::TKSDBTable* aTable) {
  if (aTable != nullptr && !aTable->Active()) aTable->Open();
}

void TFormSessionModDlg::ApplyDateType() {
  const bool club = ClubDates();
  rbDeleteDate->SetCaption(club ? "Delete a specific Club Session Date*  . . . . . . . . . . . :"
                                : "Delete a specific non-Club Date* . . . . . . . . . . . . . :");
  rbAddDate->SetCaption(club ? "Add a new Club Session Date*. . . . . . . . . . . . . . . . . :"
                             : "Add a new general non-Club Date* . . . . . . . . . . . . . :");
  rbDeleteAll->SetEnabled(club);
  if (!club && rbDeleteAll->Checked()) {
    rbDeleteDate->SetChecked(true);
    ApplyAction();
  }
  FillDeleteDates();
  // Both the choice and its combo: delete-all is for club dates only.
  cbDeleteAllYear->SetEnabled(club && rbDeleteAll->Checked());
}

void TFormSessionModDlg::ApplyAction() {
  const bool all = rbDeleteAll->Checked(), one = rbDeleteDate->Checked(), add = rbAddDate->Checked();
  cbDeleteAllYear->SetEnabled(all && ClubDates());
  cbDeleteDate->SetEnabled(one);
  for (TControl* c : std::initializer_list<TControl*>{edAddDate, cbAddYear, cbQuarter, edTheme, edNote,
                                                       edResponsibilities})
    c->SetEnabled(add);
  lblMessage->SetCaption(FRunForbidden ? lblMessage->Caption() : "");
  cbQuarter->SetItemIndex(-1);
  if (add) {
    cbAddYear->SetItemIndex(cbAddYear->Items.IndexOf(CurrentClubYear()));
    if (edAddDate->Date() > 1)
      cbQuarter->SetItemIndex(cbQuarter->Items.IndexOf(
          TClubCalendarRoutines::GetEstimatedQuarterForNewDate(cbAddYear->Text(), edAddDate->Date())));
  }
}

void TFormSessionModDlg::EnableRun() {
  bool ready = !FRunForbidden && !CheckedClubs().empty();
  if (rbDeleteDate->Checked()) ready = ready && cbDeleteDate->ItemIndex() >= 0;
  if (rbAddDate->Checked()) ready = ready && edAddDate->Date() > 1 && cbAddYear->ItemIndex() >= 0;
  if (rbDeleteAll->Checked()) ready = ready && ClubDates() && cbDeleteAllYear->ItemIndex() >= 0;
  btnRun->SetEnabled(ready);
}

void TFormSessionModDlg::DateTypeClick(TPersistent*) {
  ApplyDateType();
  EnableRun();
}

void TFormSessionModDlg::ActionClick(TPersistent*) {
  ApplyAction();
  EnableRun();
}

void TFormSessionModDlg::clbClubsClickCheck(TPersistent*) {
  FillDeleteDates();
  EnableRun();
}

void TFormSessionModDlg::InputChange(TPersistent*) { EnableRun(); }

void TFormSessionModDlg::cbDeleteDateDropDown(TPersistent*) { FillDeleteDates(); }

void TFormSessionModDlg::edAddDateChange(TPersistent*) {
  if (rbAddDate->Checked() && edAddDate->Date() > 1 && cbAddYear->ItemIndex() >= 0)
    cbQuarter->SetItemIndex(cbQuarter->Items.IndexOf(
        TClubCalendarRoutines::GetEstimatedQuarterForNewDate(cbAddYear->Text(), edAddDate->Date())));
  EnableRun();
}

void TFormSessionModDlg::btnRunClick(TPersistent*) {
  if (FRunForbidden) return;
  TCursorGuard hourglass;
  btnRun->SetEnabled(false);
  // No other window may hold session rows the run changes.
  if (TFormManager* manager = FormManager()) {
    manager->CloseAllWindows();
    manager->CloseSomeForms(false, true);
  }
  if (CheckedClubs().empty()) {
    ShowErrorMessage("You must select at least one Club Name.");
    if (clbClubs->CanFocus()) clbClubs->SetFocus();
    return;
  }
  std::string year;
  if (rbDeleteAll->Checked()) {
    year = cbDeleteAllYear->Text();
    DeleteAllSessionRecords(year);
  } else if (rbDeleteDate->Checked()) {
    if (cbDeleteDate->ItemIndex() < 0) return;
    const TDateTime date = StrToDate(cbDeleteDate->Text());
    year = GetClubYearEncompassingADate(date);
    DeleteASessionDate(date);
  } else {
    year = cbAddYear->Text();
    AddASessionDate(year, edAddDate->Date());
  }
  RefreshAfterRun(year);
  FillDeleteDates();
  btnRun->SetEnabled(false);
}

void TFormSessionModDlg::RefreshAfterRun(const std::string&) {
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) {
    if (ClubDates()) {
      main->PopulateCurrentClubDate();
      main->SetCurrentClubSessionInfo();
    }
    main->SetCurrentWeekCaptions();
  }
}

void TFormSessionModDlg::btnCloseClick(TPersistent*) {
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(11);
    manager->RefreshMemberAttendanceData();
  }
  if (TDM1* dm = DM1()) {
    dm->RefreshDataSetsUsingTableName("Club_Session");
    dm->RefreshDataSetsUsingTableName("Person_Session");
  }
  Close();
}

void TFormSessionModDlg::FormClose(TPersistent*, TCloseAction& Action) {
  try {
    SetCurrentClubYear(FClubYearAtCreate);
    if (auto* main = dynamic_cast<TFormMain*>(FormMain())) {
      TComboBox* years = main->cxComboBoxCurrentClubYear;
      if (years->Text() != FClubYearAtCreate) years->SetItemIndex(years->Items.IndexOf(FClubYearAtCreate));
    }
  } catch (const std::exception& e) {
    WriteErrorLog("FormSessionModDlg.FormClose An error occured while trying to reset gCurrentClubYear to " +
                  FClubYearAtCreate + "  " + e.what());
    ShowErrorMessage("An error occured while trying to reset the Current Club Year in the main toolbar.");
  }
  Action = TCloseAction::caFree;
}

void RegisterClubDateChangesDialog() {
  TFormManager::RegisterDialogClass(SessionModDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormSessionModDlg>(Owner);
  });
}

}  // namespace ks
