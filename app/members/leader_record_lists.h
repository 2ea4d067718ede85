// The Leaders tab's service history (list 5), training history (list 6)
// and leadership roles (list 7).  The service and training lists also
// serve one member on a member window, where they show only his rows and
// no status box.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "layouts/TFormLeaderRecordListBase.layout.h"
#include "layouts/TFormLeaderRoleList.layout.h"
#include "layouts/TFormLeaderServiceList.layout.h"
#include "layouts/TFormLeaderTrainingList.layout.h"

namespace ks {

class TFormLeaderRecordListBase : public TFormLeaderRecordListBaseLayout<TFormLeaderRecordListBase, TFormListAncestor> {
  friend TFormLeaderRecordListBaseLayout;

 public:
  using TFormLeaderRecordListBaseLayout::TFormLeaderRecordListBaseLayout;

  ksdb::TKSDBQuery* ListQuery() const { return FQuery; }
  void RunQuery();

 protected:
  virtual std::string QueryName() const = 0;
  // The statement; a member's list names the member as :vPerson_ID.
  virtual std::string BuildSql() const = 0;
  // After the first run of set-up.
  virtual void AfterFirstRun() {}
  // The query's calculated text fields (name, size) and their values.
  virtual std::vector<std::pair<std::string, int>> CalculatedFields() const { return {}; }
  virtual void CalcRow(TDataSet*) {}
  // After each run.
  virtual void QueryRan() {}

  void SetupTheList() override;
  void HideMemberLinkActions() override;

  // The status condition of the main list; nothing in a member's list.
  std::string StatusCondition() const;

  struct TDeletion {
    std::string KeyField;
    // The question for one row (the dataset on it) and for more.
    std::function<std::string(TDataSet*)> One;
    std::string More;
    // Deletes the dataset's current row; true when it went.
    std::function<bool(TDataSet*)> Delete;
    int ListNo = 0;
  };
  void DeleteSelectedRows(const TDeletion& aDeletion);

 private:
  void cbStatusChange(TPersistent* Sender);

  ksdb::TKSDBQuery* FQuery = nullptr;
};

class TFormLeaderServiceList : public TFormLeaderServiceListLayout<TFormLeaderServiceList, TFormLeaderRecordListBase> {
  friend TFormLeaderServiceListLayout;

 public:
  using TFormLeaderServiceListLayout::TFormLeaderServiceListLayout;

 protected:
  std::string QueryName() const override { return "qryService"; }
  std::string BuildSql() const override;
  void HideMemberLinkActions() override;
  void SetPrintLinkTitles() override;
  void RefreshTheList() override;
  void DoNew() override;
  void DoOpen() override;
  void DoDelete() override;

 private:
  void FillTotals();
};

class TFormLeaderTrainingList : public TFormLeaderTrainingListLayout<TFormLeaderTrainingList, TFormLeaderRecordListBase> {
  friend TFormLeaderTrainingListLayout;

 public:
  using TFormLeaderTrainingListLayout::TFormLeaderTrainingListLayout;

 protected:
  std::string QueryName() const override { return "qryTraining"; }
  std::string BuildSql() const override;
  void SetPrintLinkTitles() override;
  void RefreshTheList() override;
  void DoNew() override;
  void DoOpen() override;
  void DoDelete() override;
};

// The hint of an empty list while no status is ticked.
inline constexpr const char* SelectStatusHint = "< To display records, select status value(s) from the \"Show\" field >";

class TFormLeaderRoleList : public TFormLeaderRoleListLayout<TFormLeaderRoleList, TFormLeaderRecordListBase> {
  friend TFormLeaderRoleListLayout;

 public:
  using TFormLeaderRoleListLayout::TFormLeaderRoleListLayout;

 protected:
  std::string QueryName() const override { return "qryRole"; }
  std::string BuildSql() const override;
  std::vector<std::pair<std::string, int>> CalculatedFields() const override {
    return {{"vClub_Location", 10}, {"vTeam_Location", 10}};
  }
  void CalcRow(TDataSet* DataSet) override;
  void AfterFirstRun() override;
  void QueryRan() override;
  void RefreshTheList() override;
  void DoOpen() override { ActionOpenMember->Execute(); }
};

}  // namespace ks
