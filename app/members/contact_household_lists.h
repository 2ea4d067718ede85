// The Contacts tab's list (list 2), also a member's contacts on his window,
// and the Households tab's list (list 10): households with their members
// nested below each.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TFormContactList.layout.h"
#include "layouts/TFormHouseholdList.layout.h"

namespace ks {

class TFormContactList : public TFormContactListLayout<TFormContactList, TFormListAncestor>, public IClubYearList {
  friend TFormContactListLayout;

 public:
  using TFormContactListLayout::TFormContactListLayout;

  // Selects the current club year in the "Show:" box.
  void SetClubYear() override;
  ksdb::TKSDBQuery* ListQuery() const { return FQuery; }

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void HideMemberLinkActions() override;
  void SetPrintLinkTitles() override;
  void DoNew() override;
  void DoOpen() override;
  void DoDelete() override;

 private:
  void ApplyFilter();
  void cbClubYearChange(TPersistent* Sender);

  ksdb::TKSDBQuery* FQuery = nullptr;
};

class TFormHouseholdList : public TFormHouseholdListLayout<TFormHouseholdList, TFormListAncestor>, public IHouseholdList {
  friend TFormHouseholdListLayout;

 public:
  using TFormHouseholdListLayout::TFormHouseholdListLayout;

  // Re-reads households and members and moves to the household.
  void RefreshTheListWithID(int aHousehold_ID) override;
  // The member level's own grid layout file.
  std::string MemberLayoutFileName() const;

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;

 private:
  void ApplyStatusFilter();
  void CreateFields();
  // Reads the households' primary phone and e-mail and the members'
  // primary clubs once: looking each up per row cost a scan of the
  // queries' results, or a search of the roles, each.
  void LoadPrimaryContacts();
  bool OnMemberRows() const;

  void cbStatusChange(TPersistent* Sender);
  void ActionRederiveFilingNameExecute(TPersistent* Sender);
  void ActionPrintRegistrationFormExecute(TPersistent* Sender);
  // Runs after the ancestor's handler of the action.
  void After(TAction* aAction, std::function<void()> aThen);
  void tvMembersDblClick(TPersistent* Sender);
  void cxGridHouseholdKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);

  // Household_ID -> Display_As of its first primary phone and e-mail row.
  std::unordered_map<int32_t, std::string> FPrimaryPhones, FPrimaryEmails;
  // Person_ID -> the club of the member's primary role of the year, read
  // when the main window is there to tell the year.
  std::unordered_map<int32_t, std::string> FPrimaryClubs;
  bool FPrimaryClubsRead = false;
};

}  // namespace ks
