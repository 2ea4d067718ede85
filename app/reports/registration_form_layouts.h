// The registration form report's page layouts.
#pragma once

#include <vector>

#include "platform/report/layout.h"

namespace ks {

class TReportRegistrationForm;

enum class TRegistrationFormKind { BlankClubber, PrefilledClubber, BlankLeader, PrefilledLeader };

// The form layout of that kind over the window's queries and titles.
TReportLayout RegistrationFormLayout(TReportRegistrationForm& aWindow, TRegistrationFormKind aKind);
// A column of the clubber forms' medical section, in inches from the
// band's left edge.
struct TMedicalColumn {
  double Left = 0;
  double Width = 0;
  bool Visible = true;
};
// The columns Child, Doctor, Dentist, Insurance, Last Td Shot and Allergies
// for the chosen options: a column left out takes no width and the columns
// after it close up, and the allergies run to the right edge.
std::vector<TMedicalColumn> RegistrationMedicalColumns(bool aGrid, bool aDentist, bool aInsurance, bool aTetanus,
                                                       bool aPrefilled);
// The mailing labels over the label lines: three columns of ten on a sheet.
TReportLayout RegistrationLabelsLayout(TDataSet* aLines);

}  // namespace ks
