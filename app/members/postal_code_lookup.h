// The household boxes' postal-code rule, shared by the member and the
// registration windows.
#pragma once

namespace ks {

class TDataSet;

// On leaving a household's postal-code box (the row in edit): a code of the
// default City/State/Postal Code table fills an empty City (or replaces it
// when aOverwriteCity) and always replaces State; a code not there, with City
// and State filled, is offered for the table.
void ApplyPostalCodeLookup(TDataSet& aHousehold, bool aOverwriteCity);

}  // namespace ks
