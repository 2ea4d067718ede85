/*
 * Looks up a household's postal code in the default table and either copies City and State into
 * the household's row or, after a question, adds the typed combination to the table.
 */
#include "app/members/postal_code_lookup.h"

#include <string>

#include "app/foundation/dm1.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

void ApplyPostalCodeLookup(TDataSet& aHousehold, bool aOverwriteCity) {
  ksdb::TKSDBTable& csz = *DM1()->tblDefault_CSZ;
  if (!csz.Active()) csz.Open();
  // Brings in rows other users have added since the table was opened, so a known code is not
  // offered again.
  csz.Refresh();
  const std::string code = aHousehold.FieldByName("Postal_Code")->AsString();
  const std::string city = aHousehold.FieldByName("City")->AsString();
  const std::string state = aHousehold.FieldByName("State")->AsString();
  if (Trim(code).empty()) return;
  if (csz.Locate("Postal_Code", Variant(code), {})) {
    if (city.empty() || aOverwriteCity) aHousehold.FieldByName("City")->SetAsString(csz.FieldByName("City")->AsString());
    aHousehold.FieldByName("State")->SetAsString(csz.FieldByName("State")->AsString());
    return;
  }
  if (Trim(city).empty() || Trim(state).empty()) return;
  if (!AskYesNo(city + ", " + state + "  " + code +
                "\rwas not found in the default City/State/Postal Code lookup table.\r\rIf you are sure this City, "
                "State and Postal Code combination is valid, would you like to add it?"))
    return;
  // This path changes only the lookup table; the household keeps what was typed.
  csz.Append();
  csz.FieldByName("City")->SetAsString(city);
  csz.FieldByName("State")->SetAsString(state);
  csz.FieldByName("Postal_Code")->SetAsString(code);
  csz.Post();
}

}  // namespace ks
