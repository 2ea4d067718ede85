// The Clubbers tab's list (list 8): the clubbers with their role, household,
// phone and handbook, and the clubbers' own bulk actions: handbook, leader
// and uniform assignment and the member profile.
#pragma once

#include <string>

#include "app/members/member_list_base.h"
#include "layouts/TFormClubberList.layout.h"

namespace ks {

// The information an empty first fill shows.
inline constexpr const char* NoClubbersAfterNewYearHint =
    "If you just ran the New Year Setup and now you don't see any clubbers, it is probably because they were all "
    "set to Inactive and the grid is currently set to \"Show\" only Active clubbers.\r\rSolution: Click the "
    "\"Show\" drop down checklist box and select \"Inactive\".";

class TFormClubberList : public TFormClubberListLayout<TFormClubberList, TFormMemberListBase> {
  friend TFormClubberListLayout;

 public:
  using TFormClubberListLayout::TFormClubberListLayout;

 protected:
  std::string MemberType() const override { return "Clubber"; }
  std::string QueryName() const override { return "qryClubber"; }
  void CalcRow(TDataSet* DataSet) override;
  void AfterFirstRun() override;
  void UpdateListActions() override;

 private:
  void ActionAssignHandbookExecute(TPersistent* Sender);
  void ActionAssignLeaderExecute(TPersistent* Sender);
  void ActionAssignUniformExecute(TPersistent* Sender);
  void ActionPrintMemberProfileExecute(TPersistent* Sender);
  void PostPendingEdit();
};

}  // namespace ks
