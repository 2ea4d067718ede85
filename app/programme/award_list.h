// TFormAwardList: the awards members earned (list 0).  On the main window's
// Awards tab it lists every member's awards, on a member window's Awards
// tab only that member's (without the member columns and "On Date:").
// The filter bar picks the club year, the date earned and the received
// state; "Rcvd" (Ctrl+R) and "Not Rcvd" (Ctrl+T) mark the selected awards.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/foundation/list_ancestor.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormAwardList.layout.h"

namespace ks {

class TFormAwardList : public TFormAwardListLayout<TFormAwardList, TFormListAncestor>,
                       public IClubYearList,
                       public IClubDateList {
  friend TFormAwardListLayout;

 public:
  using TFormAwardListLayout::TFormAwardListLayout;

  // ---- IClubYearList, IClubDateList
  void SetClubYear() override;
  void SetClubDate() override;

  // The filter the list's table runs with (empty: every award).
  std::string FilterText() const;
  // Marks the selected awards received (with the header's date) or not.
  void MarkSelected(bool aReceived);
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
  void ActionRcvdExecute(TPersistent*) { MarkSelected(true); }
  void ActionNotRcvdExecute(TPersistent*) { MarkSelected(false); }
  void FilterChange(TPersistent* Sender);
  void cbClubYearChange(TPersistent* Sender);
  void ApplyFilter();
  void CalcRow(TDataSet* DataSet);

  // The calculated values of one member, read once per refresh.
  struct TMemberValues {
    std::string Name, Club, Type, TeamName, TeamColor, LeaderName;
  };
  const TMemberValues& ValuesOf(int32_t aPerson_ID);
  // Every member's values at once: a query of the people and one of this
  // club year's roles rather than several look-ups per member.  The values
  // are kept until the list is refreshed (a filter change keeps them).
  void ReadMemberValues();
  std::unordered_map<int32_t, TMemberValues> FMembers;
  bool FMembersRead = false;
  bool FCalcMembers = true;
};

void RegisterAwardList();

// A date column showing the zero date (a date never entered) as empty.
void ShowZeroDateEmpty(TGridColumn* aColumn);

}  // namespace ks
