#include "app/programme/copy_themes_dialog.h"

#include <exception>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

TFormCopyThemesDlg::TFormCopyThemesDlg(TComponent* Owner)
    : TFormCopyThemesDlgLayout(Owner), FClub_Year(CurrentClubYear()) {}

void TFormCopyThemesDlg::SetClub_Year(const std::string& aClub_Year) {
  FClub_Year = aClub_Year;
  if (Visible()) FillClubs();
}

void TFormCopyThemesDlg::FillClubs() {
  lblClubYear->SetCaption("The selected Club Year is " + FClub_Year);
  for (TComboBox* combo : {cbSourceClub, cbTargetClub}) combo->Items.Clear();
  TRavirQuery q("select Club_Name, Logical_Order from Gen_Club_Name where Club_Status = 'Active' "
                "and Club_Year = :vClub_Year order by Logical_Order");
  q.Str("vClub_Year", FClub_Year);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    for (TComboBox* combo : {cbSourceClub, cbTargetClub}) combo->Items.Add(r.Fields().Fields(0)->AsString());
  btnCopy->SetEnabled(false);
}

void TFormCopyThemesDlg::FormShow(TPersistent*) {
  FillClubs();
  // A Secondary copy changes no calendar.
  btnCopy->SetVisible(IsPrimaryDatabase());
}

void TFormCopyThemesDlg::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

void TFormCopyThemesDlg::ClubChange(TPersistent*) {
  btnCopy->SetEnabled(cbSourceClub->ItemIndex() >= 0 && cbTargetClub->ItemIndex() >= 0 &&
                      cbSourceClub->Text() != cbTargetClub->Text());
}

void TFormCopyThemesDlg::btnCopyClick(TPersistent*) {
  if (!IsPrimaryDatabase() || !btnCopy->Enabled()) return;
  const std::string source = cbSourceClub->Text(), target = cbTargetClub->Text();
  struct TSourceRow {
    int week;
    TDateTime date;
    bool clubDate;
    std::string theme, note, responsibilities, fund;
  };
  std::vector<TSourceRow> rows;
  int clubDates = 0;
  {
    TRavirQuery q("select Week_Number, Session_Date, IsClubDate, Theme, Note, Responsibilities, Offering_Fund "
                  "from Club_Session where Club_Name = :vClub_Name and Club_Year = :vClub_Year "
                  "order by Session_Date");
    q.Str("vClub_Name", source).Str("vClub_Year", FClub_Year);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      TSourceRow row{r.FieldByName("Week_Number")->AsInteger(), r.FieldByName("Session_Date")->AsDateTime(),
                     r.FieldByName("IsClubDate")->AsBoolean(), r.FieldByName("Theme")->AsString(),
                     r.FieldByName("Note")->AsString(), r.FieldByName("Responsibilities")->AsString(),
                     r.FieldByName("Offering_Fund")->AsString()};
      clubDates += row.clubDate;
      rows.push_back(std::move(row));
    }
  }
  if (clubDates == 0) {
    ShowInformationMessage("There are no club session records for " + source + " in the " + FClub_Year +
                           " Club Year.");
    return;
  }
  const bool note = chkNote->Checked(), responsibilities = chkResponsibilities->Checked(),
             fund = chkOfferingFund->Checked(), general = chkNonClubDates->Checked();
  std::string set = "Theme = :vTheme, Modified = :vModified, Modified_By = :vModified_By";
  if (note) set += ", Note = :vNote";
  if (responsibilities) set += ", Responsibilities = :vResponsibilities";
  if (fund) set += ", Offering_Fund = :vOffering_Fund";
  const std::string update = "update Club_Session set " + set +
                             " where Club_Name = :vClub_Name and Club_Year = :vClub_Year and IsClubDate = :vClub and ";
  try {
    TCursorGuard hourglass;
    TDatabaseTransaction transaction;
    TRavirQuery byWeek(update + "Week_Number = :vWeek_Number");
    TRavirQuery byDate(update + "Session_Date = :vSession_Date");
    const TDateTime now = UiNow();
    for (const TSourceRow& row : rows) {
      if (!row.clubDate && !general) continue;
      TRavirQuery& q = row.clubDate ? byWeek : byDate;
      q.Str("vTheme", row.theme).Stamp("vModified", now).Int("vModified_By", CurrentUserID());
      if (note) q.Str("vNote", row.note);
      if (responsibilities) q.Str("vResponsibilities", row.responsibilities);
      if (fund) q.Str("vOffering_Fund", row.fund);
      q.Str("vClub_Name", target).Str("vClub_Year", FClub_Year).Bool("vClub", row.clubDate);
      if (row.clubDate) q.Int("vWeek_Number", row.week);
      else q.Date("vSession_Date", row.date);
      q.Exec();
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormCopyThemesDlg.cxButtonCopy: ") + e.what());
    ShowErrorMessage(std::string("Error: ") + e.what());
    return;
  }
  if (TDM1* dm = DM1()) dm->RefreshDataSetsUsingTableName("Club_Session");
  cbSourceClub->SetItemIndex(-1);
  cbTargetClub->SetItemIndex(-1);
  btnCopy->SetEnabled(false);
  if (TFormManager* manager = FormManager()) manager->RefreshAdminForm();
  ShowInformationMessage("Process Complete.");
}

void RegisterCopyThemesDialog() {
  TFormManager::RegisterDialogClass(CopyThemesDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormCopyThemesDlg>(Owner);
  });
}

}  // namespace ks
