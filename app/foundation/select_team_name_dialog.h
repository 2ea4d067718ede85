// The choice of a team name for the members selected in a list: the
// Gen_Club_Team_Name rows of the current club year in three columns.
// Closing with OK leaves the chosen Team_Name in FSelectedTeam_Name (empty
// when the choice was cleared with Delete).
#pragma once

#include <string>

#include "app/foundation/component_classes.h"
#include "engine/access/query.h"
#include "layouts/TFormSelectTeamNameDlg.layout.h"

namespace ks {

inline constexpr int SelectTeamNameDialogHeight = 245;
inline constexpr int SelectTeamNameDialogHeightWithNote = 290;

class TFormSelectTeamNameDlg : public TFormSelectTeamNameDlgLayout<TFormSelectTeamNameDlg> {
  friend TFormSelectTeamNameDlgLayout;

 public:
  using TFormSelectTeamNameDlgLayout::TFormSelectTeamNameDlgLayout;

  std::string FSelectedTeam_Name;

 protected:
  void Created() override;

 private:
  void btnOKClick(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
};

}  // namespace ks
