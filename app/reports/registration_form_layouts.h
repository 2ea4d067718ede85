// The registration form report's page layouts.
#pragma once

#include "platform/report/layout.h"

namespace ks {

class TReportRegistrationForm;

enum class TRegistrationFormKind { BlankClubber, PrefilledClubber, BlankLeader, PrefilledLeader };

// The form layout of that kind over the window's queries and titles.
TReportLayout RegistrationFormLayout(TReportRegistrationForm& aWindow, TRegistrationFormKind aKind);
// The mailing labels over the label lines: three columns of ten on a sheet.
TReportLayout RegistrationLabelsLayout(TDataSet* aLines);

}  // namespace ks
