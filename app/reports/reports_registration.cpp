#include "app/reports/reports_registration.h"

#include "app/reports/registration_form_report.h"
#include "app/reports/report_list.h"

namespace ks {

void RegisterReportWindows() {
  TFormManager::RegisterListClass(16, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormReportList>(Owner, Tab, PersonID);
  });
  TFormManager::RegisterReportClass("TReportRegistrationForm", ReportWindowCreator<TReportRegistrationForm>());
}

}  // namespace ks
