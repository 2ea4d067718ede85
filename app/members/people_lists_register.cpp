/*
 * Ties list numbers to the people list classes, so that the window manager can make a list from
 * its number alone. One template supplies the factory for them all.
 */
#include "app/foundation/form_manager.h"
#include "app/members/clubber_list.h"
#include "app/members/contact_household_lists.h"
#include "app/members/leader_list.h"
#include "app/members/leader_record_lists.h"
#include "app/members/members_registration.h"

namespace ks {

namespace {

template <class T>
void RegisterPeopleList(int aListNo) {
  // The class is fixed by T, so the lambda captures nothing; owner, tab and person number arrive
  // when a list is made.
  TFormManager::RegisterListClass(aListNo, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<T>(Owner, Tab, PersonID);
  });
}

}  // namespace

void RegisterPeopleLists() {
  RegisterPeopleList<TFormClubberList>(8);
  RegisterPeopleList<TFormLeaderList>(9);
  RegisterPeopleList<TFormLeaderServiceList>(5);
  RegisterPeopleList<TFormLeaderTrainingList>(6);
  RegisterPeopleList<TFormLeaderRoleList>(7);
  RegisterPeopleList<TFormContactList>(2);
  RegisterPeopleList<TFormHouseholdList>(10);
}

}  // namespace ks
