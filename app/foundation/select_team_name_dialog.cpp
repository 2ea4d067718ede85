/*
 * Lists the current club year's team names on creation, enlarging the dialog for a note when there
 * are none. OK copies the chosen key out, and closing the form closes the query.
 */
#include "app/foundation/select_team_name_dialog.h"

#include "app/foundation/session_state.h"

namespace ks {

void TFormSelectTeamNameDlg::Created() {
  SetHeight(SelectTeamNameDialogHeight);
  qryTeamNames->SetSQL(
      "select Club_Name, Team_Name, Location from Gen_Club_Team_Name where Club_Year = :vClub_Year "
      "order by Club_Name, Team_Name");
  qryTeamNames->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryTeamNames->Open();
  if (qryTeamNames->IsEmpty()) {
    SetHeight(SelectTeamNameDialogHeightWithNote);
    lblNoTeamNames->SetVisible(true);
  }
  SetActiveControl(lcbTeamName);
}

// Runs on OK alone, so after a cancel the member keeps its earlier value.
void TFormSelectTeamNameDlg::btnOKClick(TPersistent*) { FSelectedTeam_Name = lcbTeamName->KeyValue(); }

void TFormSelectTeamNameDlg::FormClose(TPersistent*, TCloseAction&) { qryTeamNames->Close(); }

}  // namespace ks
