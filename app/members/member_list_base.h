// The clubber and leader lists' one base: one row per member of the list's
// member type with his primary role of the current club year, household,
// primary phone and primary handbook; a search over the filing, first and
// preferred names, a status filter, calculated columns filled only while
// "Calculations:" reads "On", and the bulk actions on the selected rows.
//
// The statement is built at each run; the search text reaches it only as
// the parameter vSearch, so "%" and "_" stay wildcards and quotes are
// plain characters.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "layouts/TFormMemberListBase.layout.h"

namespace ks {

class TFormMemberListBase : public TFormMemberListBaseLayout<TFormMemberListBase, TFormListAncestor> {
  friend TFormMemberListBaseLayout;

 public:
  using TFormMemberListBaseLayout::TFormMemberListBaseLayout;

  void SetupRecord(int) {}
  bool CalculationsOn() const;
  ksdb::TKSDBQuery* ListQuery() const { return FQuery; }
  const std::string& SearchString() const { return FSearchString; }
  // Runs the list's statement again with the search and status choice.
  void RunQuery();

 protected:
  // "Clubber" or "Leader".
  virtual std::string MemberType() const = 0;
  // The query's name and the columns added after R.Team_Name.
  virtual std::string QueryName() const = 0;
  virtual std::string ExtraRoleColumns() const { return ""; }
  // Fills the calculated fields of the dataset's current row.
  virtual void CalcRow(TDataSet* DataSet) = 0;
  // After the first run of set-up.
  virtual void AfterFirstRun() {}
  // Set while the list sets itself up; the box handlers do nothing then.
  bool SettingUp() const;

  void SetupTheList() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

  // Display texts of zero dates: empty.
  void HideZeroDates(const std::vector<std::string>& aFieldNames);

  bool FSettingUp = false;

 private:
  std::string BuildSql() const;
  void CreateFields();
  void QueryCalcFields(TDataSet* DataSet);

  void ActionSearchExecute(TPersistent*) { RunQuery(); }
  void ActionSetTeamNameExecute(TPersistent* Sender);
  void ActionRegisterAndPayExecute(TPersistent* Sender);
  void ActionCopyEmailExecute(TPersistent* Sender);
  void ActionCopyTextExecute(TPersistent* Sender);
  void ActionPhotosExecute(TPersistent* Sender);
  void ActionStatusExecute(TPersistent* Sender);
  void ActionFlagExecute(TPersistent* Sender);
  void ActionPrintRegistrationFormExecute(TPersistent* Sender);
  void mnuTeamColorClick(TPersistent* Sender);
  void editSearchKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cbStatusChange(TPersistent* Sender);
  void cbCalculationsChange(TPersistent* Sender);
  void cxGridKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);

  ksdb::TKSDBQuery* FQuery = nullptr;
  std::string FSearchString;
};

}  // namespace ks
