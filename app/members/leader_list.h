// The Leaders tab's list (list 9): the clubber list's window over the
// leaders, with their training, approval, club and role actions.
#pragma once

#include <string>

#include "app/members/member_list_base.h"
#include "layouts/TFormLeaderList.layout.h"

namespace ks {

// Supplies the base list with what is particular to leaders: the member type, the query's name,
// extra columns and the computed fields. The action handlers are private, reached through the
// befriended layout class.
class TFormLeaderList : public TFormLeaderListLayout<TFormLeaderList, TFormMemberListBase> {
  friend TFormLeaderListLayout;

 public:
  using TFormLeaderListLayout::TFormLeaderListLayout;

 protected:
  std::string MemberType() const override { return "Leader"; }
  std::string QueryName() const override { return "qryLeader"; }
  // The text starts with a comma because it continues a column list. ActionSetClubAndRoleExecute
  // reads Primary_Role_ID by this alias, so the two must stay in step.
  std::string ExtraRoleColumns() const override {
    return ", R.Role_Name as \"PrimaryLeadershipRole\", R.Role_ID as \"Primary_Role_ID\"";
  }
  void SetupTheList() override;
  void CalcRow(TDataSet* DataSet) override;
  void AfterFirstRun() override;
  void UpdateListActions() override;

 private:
  void ActionTrainingCompletedExecute(TPersistent* Sender);
  void ActionTrainingNotCompletedExecute(TPersistent* Sender);
  void ActionApprovedExecute(TPersistent* Sender);
  void ActionNotApprovedExecute(TPersistent* Sender);
  void ActionSetClubAndRoleExecute(TPersistent* Sender);
  void ActionConvertToLITExecute(TPersistent* Sender);
};

}  // namespace ks
