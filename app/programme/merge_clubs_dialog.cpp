#include "app/programme/merge_clubs_dialog.h"

#include <exception>
#include <map>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

TFormMergeClubsDlg::TFormMergeClubsDlg(TComponent* Owner) : TFormMergeClubsDlgLayout(Owner) {}

void TFormMergeClubsDlg::SetProgress(int aPosition) {
  ProgressBar1->SetPosition(aPosition);
}

void TFormMergeClubsDlg::FillBaseClubs() {
  cbBaseClub->Items.Clear();
  TRavirQuery q("select Base_Club, Logical_Order from Gen_Base_Club where Club_Status = 'Active' "
                "order by Logical_Order");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) cbBaseClub->Items.Add(r.Fields().Fields(0)->AsString());
}

void TFormMergeClubsDlg::FillClubs() {
  for (TComboBox* combo : {cbFromClub, cbToClub}) {
    combo->Items.Clear();
    combo->SetEnabled(cbBaseClub->ItemIndex() >= 0);
  }
  if (cbBaseClub->ItemIndex() >= 0) {
    TRavirQuery q("select Club_Name, Logical_Order from Gen_Club_Name where Club_Status = 'Active' "
                  "and Club_Year = :vClub_Year and Base_Club = :vBase_Club order by Logical_Order");
    q.Str("vClub_Year", CurrentClubYear()).Str("vBase_Club", cbBaseClub->Text());
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      for (TComboBox* combo : {cbFromClub, cbToClub}) combo->Items.Add(r.Fields().Fields(0)->AsString());
  }
  btnRun->SetEnabled(false);
}

void TFormMergeClubsDlg::FormShow(TPersistent*) {
  FillBaseClubs();
  FillClubs();
  // A Secondary copy merges nothing.
  btnRun->SetVisible(IsPrimaryDatabase());
}

void TFormMergeClubsDlg::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

void TFormMergeClubsDlg::btnBackupClick(TPersistent*) {
  TForm* dialog = TFormManager::CreateDialog(DatabaseUtilitiesDialogClass, Application);
  if (dialog == nullptr) {
    ShowInformationMessage(UtilitiesNotAvailableMessage);
    return;
  }
  if (auto* utilities = dynamic_cast<IDatabaseUtilitiesDialog*>(dialog)) utilities->SetIsBackupOnly(true);
  ShowModalAndFree(dialog);
}

void TFormMergeClubsDlg::cbBaseClubChange(TPersistent*) { FillClubs(); }

void TFormMergeClubsDlg::ClubChange(TPersistent*) {
  btnRun->SetEnabled(cbFromClub->ItemIndex() >= 0 && cbToClub->ItemIndex() >= 0 &&
                     cbFromClub->Text() != cbToClub->Text());
}

void TFormMergeClubsDlg::Merge(const std::string& aFrom, const std::string& aTo) {
  const std::string year = CurrentClubYear();
  // The source's Session_ID of each date, and the target's of the same date.
  std::vector<std::pair<int32_t, int32_t>> relink;
  {
    std::map<double, int32_t> target;
    TRavirQuery to("select Session_Date, Session_ID from Club_Session where Club_Name = :vClub_Name "
                   "and Club_Year = :vClub_Year");
    to.Str("vClub_Name", aTo).Str("vClub_Year", year);
    for (ksdb::TKSDBQuery& r = to.Open(); !r.Eof(); r.Next())
      target[r.Fields().Fields(0)->AsDateTime()] = r.Fields().Fields(1)->AsInteger();
    TRavirQuery from("select Session_Date, Session_ID from Club_Session where Club_Name = :vClub_Name "
                     "and Club_Year = :vClub_Year");
    from.Str("vClub_Name", aFrom).Str("vClub_Year", year);
    for (ksdb::TKSDBQuery& r = from.Open(); !r.Eof(); r.Next()) {
      const auto t = target.find(r.Fields().Fields(0)->AsDateTime());
      if (t != target.end()) relink.emplace_back(r.Fields().Fields(1)->AsInteger(), t->second);
    }
  }
  SetProgress(20);
  const std::string where = " where Club_Name = :vClub_Name and Club_Year = :vClub_Year";
  TRavirQuery("delete from Club_Session" + where).Str("vClub_Name", aFrom).Str("vClub_Year", year).Exec();
  TRavirQuery("delete from Gen_Club_Name" + where).Str("vClub_Name", aFrom).Str("vClub_Year", year).Exec();
  SetProgress(70);
  // The rename joins this transaction: its failure fails the merge.
  if (TMainWindowRoutines* main = FormMain()) main->GlobalUpdateOfGenericValue("Gen_Club_Name", "Club_Name", aFrom, aTo, false);
  else throw Exception("The main window is not available");
  SetProgress(80);
  TRavirQuery sessions("update Person_Session set Session_ID = :vNew where Session_ID = :vOld");
  TRavirQuery payments("update Payment set Session_ID = :vNew where Session_ID = :vOld");
  TRavirQuery applied("update Fee_Payment set Session_ID = :vNew where Session_ID = :vOld");
  for (const auto& [oldID, newID] : relink)
    for (TRavirQuery* q : {&sessions, &payments, &applied}) q->Int("vNew", newID).Int("vOld", oldID).Exec();
  SetProgress(90);
}

void TFormMergeClubsDlg::btnRunClick(TPersistent*) {
  if (!IsPrimaryDatabase() || !btnRun->Enabled()) return;
  const std::string from = cbFromClub->Text(), to = cbToClub->Text();
  if (GetNumberOfCheckoutKeysInUse() > 0) {
    ShowWarningMessage(
        "WARNING: There are currently one or more clubs checked out. This utility should not be run until all "
        "clubs are checked in.");
    return;
  }
  if (!TClubCalendarRoutines::CheckForMatchingClubSessionDatesForClubs(from, to)) {
    ShowWarningMessage(
        "The two clubs do not have the same session dates in the current club year, so they cannot be merged.");
    return;
  }
  TCursorGuard hourglass;
  btnRun->SetEnabled(false);
  try {
    TDatabaseTransaction transaction;
    Merge(from, to);
    transaction.Commit();
  } catch (const std::exception& e) {
    SetProgress(0);
    WriteErrorLog(std::string("FormMergeClubsDlg: ") + e.what());
    ShowErrorMessage(std::string("Error: ") + e.what());
    return;
  }
  if (TDM1* dm = DM1()) {
    dm->RefreshDataSetsUsingTableName("Gen_Club_Name");
    // No window keeps the old club's rows cached.
    dm->CloseAllDataSets();
    dm->tblGen_Club_Name->Open();
    dm->tblClub_Session->Open();
  }
  if (TFormManager* manager = FormManager()) manager->RefreshAList(10);
  FillBaseClubs();
  FillClubs();
  SetProgress(100);
  lblMessage->SetCaption("IMPORTANT!  Check your Club Assignment records to be sure the old Club Name is no longer in use.");
  SetProgress(0);
}

void RegisterMergeClubsDialog() {
  TFormManager::RegisterDialogClass(MergeClubsDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormMergeClubsDlg>(Owner);
  });
}

}  // namespace ks
