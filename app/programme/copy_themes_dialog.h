// TFormCopyThemesDlg ("Copy Themes"): copies the themes of one club's club
// dates to the club dates of another club of the same club year with the
// same week number, and by choice their notes, responsibilities and
// offering funds, and the general dates matched by date.  The whole copy is
// one whole-database transaction.
#pragma once

#include <string>

#include "app/foundation/form_ancestors.h"
// After the kinds it names.
#include "layouts/TFormCopyThemesDlg.layout.h"

namespace ks {

inline constexpr const char* CopyThemesDialogClass = "TFormCopyThemesDlg";

class TFormCopyThemesDlg : public TFormCopyThemesDlgLayout<TFormCopyThemesDlg> {
  friend TFormCopyThemesDlgLayout;

 public:
  explicit TFormCopyThemesDlg(TComponent* Owner);

  // The club year whose calendars are copied; the current club year until
  // set.
  void SetClub_Year(const std::string& aClub_Year);

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void ClubChange(TPersistent* Sender);
  void btnCopyClick(TPersistent* Sender);
  void FillClubs();

  std::string FClub_Year;
};

void RegisterCopyThemesDialog();

}  // namespace ks
