// TFormDonationList: the donations of every member (list 4) on the main
// window's Donations tab, and one member's donations on a member window's
// Donations tab (without the member columns, whatever year is chosen).
//
// "Show:" picks a club year or "(All)"; New and Open go through the window
// manager's donation dialog; Delete works on the selected rows (or the
// focused one), skipping locked donors and the offering rows the check-in
// screen keeps while they hold an amount.
//
// TFormDonationsAdoptedClubList (list 15) follows below.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormDonationList.layout.h"
#include "layouts/TFormDonationsAdoptedClubList.layout.h"

namespace ks {

void RegisterDonationLists();

class TFormDonationList : public TFormDonationListLayout<TFormDonationList, TFormListAncestor>, public IClubYearList {
  friend TFormDonationListLayout;

 public:
  using TFormDonationListLayout::TFormDonationListLayout;

  // ---- IClubYearList
  // Refills "Show:" with "(All)" and the club years and selects the
  // current one.
  void SetClubYear() override;

  // The filter the donation table runs with (empty: every donation).
  std::string FilterText() const;
  void SetPrintLinkTitles() override;
  const TGridPrintLink* PrintLink() const { return PrinterLink.get(); }

 protected:
  void SetupTheList() override;
  void HideMemberLinkActions() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

 private:
  void cbClubYearChange(TPersistent* Sender);
  void ApplyFilter();
  void CalcRow(TDataSet* DataSet);

  // The Donation_ID values of the selected rows, or of the focused row.
  std::vector<int32_t> ActedOnIDs() const;

  // The calculated values of one donor, read once per refresh.
  struct TMemberValues {
    std::string Name, Type, Club;
    bool ClubRead = false;
  };
  const TMemberValues& ValuesOf(int32_t aPerson_ID);
  std::unordered_map<int32_t, TMemberValues> FMembers;
  bool FMembersRead = false;
  bool FCalcMembers = true;
  bool FFilling = false;
};

}  // namespace ks

namespace ks {

// TFormDonationsAdoptedClubList: the clubs elsewhere the church supports
// with donations (list 15), each edited in the adopted-club dialog on the
// list's table.
class TFormDonationsAdoptedClubList
    : public TFormDonationsAdoptedClubListLayout<TFormDonationsAdoptedClubList, TFormListAncestor> {
  friend TFormDonationsAdoptedClubListLayout;

 public:
  using TFormDonationsAdoptedClubListLayout::TFormDonationsAdoptedClubListLayout;

  // Deletes the adopted club in a transaction of its own; donations that
  // name it keep its ID.  A failure rolls back, is logged and goes to the
  // application's exception handler.
  void PerformClubDeletion(int32_t anAdoptAClub_ID);

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

 private:
  // The dialog on the table's current row (inserted or edited); OK posts.
  void ShowClubDialog();
};

}  // namespace ks
