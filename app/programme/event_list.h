// TFormEventList: the events members attended (list 1).  On the main
// window's Events tab it lists every member's events, on a member window's
// Events tab only that member's (without the member columns), whatever
// year "Show:" holds.  New and Open go through the window manager's event
// dialog; Delete works on the selected rows (or the focused one), skips
// locked members and deletes each event's awards with it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormEventList.layout.h"

namespace ks {

void RegisterEventList();

class TFormEventList : public TFormEventListLayout<TFormEventList, TFormListAncestor>, public IClubYearList {
  friend TFormEventListLayout;

 public:
  using TFormEventListLayout::TFormEventListLayout;

  // ---- IClubYearList
  // Refills "Show:" with "(All)" and the club years and selects the
  // current one.
  void SetClubYear() override;

  // The filter the event table runs with (empty: every event).
  std::string FilterText() const;
  void SetPrintLinkTitles() override;
  const TGridPrintLink* PrintLink() const { return PrinterLink.get(); }

 protected:
  void SetupTheList() override;
  void HideMemberLinkActions() override;
  void RefreshTheList() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

 private:
  void cbClubYearChange(TPersistent* Sender);
  void ApplyFilter();
  void CalcRow(TDataSet* DataSet);

  // The member columns of one member: his Person row's values, the year's
  // primary clubs and the households' primary phones and e-mails read at
  // once for every member; kept until the list is refreshed.
  struct TMemberValues {
    std::string Name, Type, Grade, BirthDate, Gender, Club, Phone, Email;
    int32_t Household_ID = -1;  // -1: no such person
    bool LookedUp = false;
  };
  const TMemberValues& ValuesOf(int32_t aPerson_ID);
  std::unordered_map<int32_t, TMemberValues> FMembers;
  // The year's primary clubs of all members, and every household's primary
  // phone and e-mail.
  std::unordered_map<int32_t, std::string> FPrimaryClubs;
  std::unordered_map<int32_t, std::pair<std::string, std::string>> FHouseholdContacts;
  bool FMembersRead = false;
  bool FCalcMembers = true;
  bool FFilling = false;
};

}  // namespace ks
