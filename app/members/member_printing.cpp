// The member window's two printed reports, shown by the report windows
// registered under their class names.
#include "app/foundation/form_manager.h"
#include "app/foundation/shared_routines_members.h"
#include "app/members/member_window.h"
#include "app/members/people_list_seams.h"
#include "app/members/registration_window.h"

namespace ks {

void TFormMember::ActionPrintProfileExecute(TPersistent*) {
  if (IsEditMode(tblPerson->State())) SaveAll();
  TFormManager::ShowReport(MemberProfileReportClass, "Member Profile", {GetPersonFilingName(FFormPerson_ID)},
                           FFormMemberType);
}

// A leader is preselected by his own name, a clubber by his household's:
// the report window lists leaders by name and clubbers by household.
void TFormMember::ActionPrintRegistrationFormExecute(TPersistent*) {
  if (IsEditMode(tblPerson->State())) SaveAll();
  const bool leader = FFormMemberType == "Leader";
  TFormManager::ShowReport(RegistrationFormReportClass, "Registration Form",
                           {leader ? GetPersonFilingName(FFormPerson_ID) : GetHouseholdFilingName(FFormHousehold_ID)},
                           leader ? "Leader" : "Clubber");
}

}  // namespace ks
