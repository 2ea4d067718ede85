// TFormAddNewClubDlg ("New Club for the <year> Club Year"): adds a club to
// a club year with its calendar.  The calendar is copied from a pattern
// club (its club dates, by choice its general dates and texts) or made one
// date a week from a starting to an ending date, skipping every date of
// Club_Date_Exclude; the point values and dues come from the pattern club
// either way.  The club row and its calendar are written in one
// whole-database transaction, so a failure leaves no part of the club.
#pragma once

#include <string>

#include "app/foundation/form_ancestors.h"
#include "platform/grid/grid.h"
// After the kinds it names.
#include "layouts/TFormAddNewClubDlg.layout.h"

namespace ks {

inline constexpr const char* AddNewClubDialogClass = "TFormAddNewClubDlg";
// The width of Club_Name.
inline constexpr size_t kClubNameLength = 20;

class TFormAddNewClubDlg : public TFormAddNewClubDlgLayout<TFormAddNewClubDlg> {
  friend TFormAddNewClubDlgLayout;

 public:
  explicit TFormAddNewClubDlg(TComponent* Owner);

  // The club year the club joins; the current club year until set.
  void SetClub_Year(const std::string& aClub_Year);
  const std::string& Club_Year() const { return FClub_Year; }

 protected:
  // Opens the shared Gen_Club_Name and Club_Date_Exclude tables.
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void InputChange(TPersistent* Sender);
  void WayClick(TPersistent* Sender);
  // A finished date: the ending date must be a week after the start.
  void DateExit(TPersistent* Sender);
  void btnAddExcludedDateClick(TPersistent* Sender);
  void btnCreateClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);

  void FillLists();
  void ApplyWay();
  void EnableCreate();
  bool Copying() const { return rbCopyClub->Checked(); }
  // Writes the club row and its calendar; the number of club dates.
  int32_t CreateClub(const std::string& aClub_Name, TDateTime aStart, TDateTime aEnd);

  std::string FClub_Year;
};

void RegisterAddNewClubDialog();

}  // namespace ks
