// TFormLedgerFeeList: the fees of every household (list 3) on the main
// window's Ledger tab, and one member's fees on a member window's Fees tab
// (that member's "All Fees", without the member columns).
//
// "Show:" (all, paid or unpaid fees) and "In Year:" filter the fee table;
// the bulk actions work on the selected rows, or on the focused row when
// none is selected, and skip the fees of a checked-out (locked) member:
// "Waive" waives each balance in a transaction of its own, "Rcvd" and
// "Not Rcvd" mark the items (a uniform also on the member), the pop-up's
// expense-category submenu sets the category, "Delete" deletes through the
// main window's DeleteFee, and "Hh Account Statement" prints the
// households' statements.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormLedgerFeeList.layout.h"

namespace ks {

void RegisterLedgerFeeList();

class TFormLedgerFeeList : public TFormLedgerFeeListLayout<TFormLedgerFeeList, TFormListAncestor>,
                           public IClubYearList,
                           public IClubDateList {
  friend TFormLedgerFeeListLayout;

 public:
  using TFormLedgerFeeListLayout::TFormLedgerFeeListLayout;

  // ---- IClubYearList, IClubDateList
  // Refills the year list and the received-date list, then selects the
  // current club year.
  void SetClubYear() override;
  // Selects the current club date in the received-date list (the first
  // entry when it is not there).
  void SetClubDate() override;

  // The filter the fee table runs with (empty: every fee).
  std::string FilterText() const;
  void SetPrintLinkTitles() override;
  const TGridPrintLink* PrintLink() const { return PrinterLink.get(); }

  // The bulk actions on the selection (the focused row without one).
  void WaiveSelected();
  void MarkSelectedReceived(bool aReceived);
  void SetExpenseCategoryOfSelected(const std::string& anExpense_Category);
  void PrintAccountStatements();

 protected:
  void SetupTheList() override;
  void HideMemberLinkActions() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

 private:
  void ActionWaiveExecute(TPersistent*) { WaiveSelected(); }
  void ActionRcvdExecute(TPersistent*) { MarkSelectedReceived(true); }
  void ActionNotRcvdExecute(TPersistent*) { MarkSelectedReceived(false); }
  void ActionAccountStatementExecute(TPersistent*) { PrintAccountStatements(); }
  void FilterChange(TPersistent* Sender);
  void cbClubYearChange(TPersistent* Sender);
  void dxBarPopupMenu1Popup(TPersistent* Sender);
  void ApplyFilter();
  void FillDateReceived();
  void CalcRow(TDataSet* DataSet);

  // The Fee_ID values of the selected rows, or of the focused row.
  std::vector<int32_t> ActedOnFeeIDs() const;
  // Locates the fee in the table; false when it is not (or no longer) there.
  bool LocateFee(int32_t aFee_ID);
  // The locked member's information box; true when the fee's member is
  // checked out.
  bool SkipLockedMember(int32_t aPerson_ID, const char* aWhat);
  // The lists that follow a change of fees.
  void RefreshAfterChange();

  // The calculated values of one member, read once per refresh.
  struct TMemberValues {
    std::string FilingName, MemberType, ClubName;
    bool ClubRead = false;
  };
  TMemberValues& ValuesOf(int32_t aPerson_ID);
  const std::string& HouseholdNameOf(int32_t aHousehold_ID);
  const std::string& TeamNameOf(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aClub_Year);
  void ForgetCalculatedValues();
  std::unordered_map<int32_t, TMemberValues> FMembers;
  std::unordered_map<int32_t, std::string> FHouseholds;
  std::map<std::string, std::string> FTeams;
  bool FMembersRead = false;
  bool FHouseholdsRead = false;
  bool FCalcMembers = true;
  bool FFilling = false;
};

}  // namespace ks
