#include "app/reports/reports_registration.h"

#include "app/reports/achievement_report.h"
#include "app/reports/attendance_report.h"
#include "app/reports/attendance_worksheet_report.h"
#include "app/reports/award_list_report.h"
#include "app/reports/checkin_worksheet_report.h"
#include "app/reports/citation_progress_report.h"
#include "app/reports/completed_handbooks_report.h"
#include "app/reports/contact_lists_report.h"
#include "app/reports/email_gatherer_dialog.h"
#include "app/reports/handbook_status_report.h"
#include "app/reports/household_account_statement.h"
#include "app/reports/household_list_reports.h"
#include "app/reports/leader_history_reports.h"
#include "app/reports/mailing_labels_report.h"
#include "app/reports/member_lists_report.h"
#include "app/reports/member_profile_report.h"
#include "app/reports/name_tags_report.h"
#include "app/reports/point_list_report.h"
#include "app/reports/receipts_report.h"
#include "app/reports/registration_form_report.h"
#include "app/reports/report_list.h"
#include "app/reports/visitor_report.h"

namespace ks {

void RegisterReportWindows() {
  TFormManager::RegisterListClass(16, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormReportList>(Owner, Tab, PersonID);
  });
  // The award list opens on the date its opener names (its one name).
  TFormManager::RegisterReportClass("TReportAwardList", [](TComponent* Owner, const std::vector<std::string>& aNames,
                                                           const std::string&) -> TForm* {
    return MakeForm<TReportAwardList>(Owner, aNames.empty() ? std::string() : aNames.front());
  });
  TFormManager::RegisterReportClass("TReportRegistrationForm", ReportWindowCreator<TReportRegistrationForm>());
  TFormManager::RegisterReportClass("TReportHouseholdAccountStatement",
                                    ReportWindowCreator<TReportHouseholdAccountStatement>());
  TFormManager::RegisterReportClass("TReportMemberProfile", ReportWindowCreator<TReportMemberProfile>());
  TFormManager::RegisterReportClass("TReportReceipts", ReportWindowCreator<TReportReceipts>());
  TFormManager::RegisterReportClass("TReportAttendance", ReportWindowCreator<TReportAttendance>());
  TFormManager::RegisterReportClass("TReportCheckInProgressRptWksheet",
                                    ReportWindowCreator<TReportCheckInProgressRptWksheet>());
  TFormManager::RegisterReportClass("TReportAttendanceWorksheet", ReportWindowCreator<TReportAttendanceWorksheet>());
  TFormManager::RegisterReportClass("TReportPointList", ReportWindowCreator<TReportPointList>());
  TFormManager::RegisterReportClass("TReportAchievement", ReportWindowCreator<TReportAchievement>());
  TFormManager::RegisterReportClass("TReportCompletedHandbooks", ReportWindowCreator<TReportCompletedHandbooks>());
  TFormManager::RegisterReportClass("TReportCitationAwardProgress",
                                    ReportWindowCreator<TReportCitationAwardProgress>());
  TFormManager::RegisterReportClass("TReportCurrentHandbookStatus", ReportWindowCreator<TReportCurrentHandbookStatus>());
  TFormManager::RegisterReportClass("TReportBirthdayList", ReportWindowCreator<TReportBirthdayList>());
  TFormManager::RegisterReportClass("TReportMedicalList", ReportWindowCreator<TReportMedicalList>());
  TFormManager::RegisterReportClass("TReportMemberListWithPhotos", ReportWindowCreator<TReportMemberListWithPhotos>());
  TFormManager::RegisterReportClass("TReportVisitorList", ReportWindowCreator<TReportVisitorList>());
  TFormManager::RegisterReportClass("TReportClubberList", ReportWindowCreator<TReportClubberList>());
  TFormManager::RegisterReportClass("TReportLeaderList", ReportWindowCreator<TReportLeaderList>());
  TFormManager::RegisterReportClass("TReportMailingLabels", ReportWindowCreator<TReportMailingLabels>());
  TFormManager::RegisterReportClass("TReportNameTags", ReportWindowCreator<TReportNameTags>());
  TFormManager::RegisterReportClass("TReportLeaderServiceHistory", ReportWindowCreator<TReportLeaderServiceHistory>());
  TFormManager::RegisterReportClass("TReportLeaderTrainingHistory", ReportWindowCreator<TReportLeaderTrainingHistory>());
  TFormManager::RegisterReportClass("TReportHouseholdList", ReportWindowCreator<TReportHouseholdList>());
  TFormManager::RegisterReportClass("TReportHouseholdIDList", ReportWindowCreator<TReportHouseholdIDList>());
  RegisterGatherEmailAddressesDialog();
}

}  // namespace ks
