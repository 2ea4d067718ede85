// Every window layout of resources/forms loads and binds with its window
// class: the program's windows and the platform's report preview and print
// dialog.  A layout whose program class a later change brings is named as
// waiting; any other layout without a class fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/finances/adopt_a_club_dialog.h"
#include "app/finances/club_store.h"
#include "app/finances/donation_lists.h"
#include "app/finances/household_ledger.h"
#include "app/finances/fee_dialog.h"
#include "app/finances/inventory_item_window.h"
#include "app/finances/inventory_list.h"
#include "app/finances/inventory_quick_reference.h"
#include "app/finances/order_contact_dialog.h"
#include "app/finances/order_list.h"
#include "app/finances/ledger_fee_list.h"
#include "app/finances/ledger_payment_lists.h"
#include "app/finances/order_window.h"
#include "app/foundation/component_classes.h"
#include "app/foundation/data_not_found_dialog.h"
#include "app/foundation/dialog_select_member.h"
#include "app/foundation/error_log_window.h"
#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_user.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/formmaintenancelogin.h"
#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/formsmallwindows.h"
#include "app/foundation/formsplash.h"
#include "app/foundation/list_ancestor.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/register_and_pay_dialog.h"
#include "app/foundation/select_team_name_dialog.h"
#include "app/main/formmain.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/data_merge_dialog.h"
#include "app/maintenance/data_purge_dialog.h"
#include "app/maintenance/database_config_dialog.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "app/maintenance/sql_workbench.h"
#include "app/updates/form_updates.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/check_for_updates_dialog.h"
#include "app/updates/update_history_window.h"
#include "app/members/add_a_visitor_dialog.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/award_dialog.h"
#include "app/members/clubber_list.h"
#include "app/members/contact_dialog.h"
#include "app/members/contact_household_lists.h"
#include "app/members/donation_dialog.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/event_dialog.h"
#include "app/members/leader_list.h"
#include "app/members/leader_record_lists.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/member_window.h"
#include "app/members/member_window_dialogs.h"
#include "app/members/phone_edit_dialog.h"
#include "app/members/photo_list.h"
#include "app/members/record_dialog.h"
#include "app/programme/admin_awards.h"
#include "app/programme/admin_window.h"
#include "app/programme/award_list.h"
#include "app/programme/award_message_dialog.h"
#include "app/programme/attendance_awards_dialog.h"
#include "app/programme/checkin_list.h"
#include "app/programme/event_list.h"
#include "app/programme/kiosk.h"
#include "app/programme/new_year_setup_window.h"
#include "app/programme/recalculate_points_dialog.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/add_new_club_dialog.h"
#include "app/programme/copy_themes_dialog.h"
#include "app/programme/merge_clubs_dialog.h"
#include "app/programme/assignment_dialog.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/uniform_assignment_dialog.h"
#include "app/programme/curriculum_book_list.h"
#include "app/programme/section_point_values_dialog.h"
#include "app/programme/handbook_editor.h"
#include "app/members/registration_window.h"
#include "app/members/role_dialog.h"
#include "app/members/select_completed_date_dialog.h"
#include "app/members/select_leader_dlg.h"
#include "app/members/service_dialog.h"
#include "app/members/training_dialog.h"
#include "app/reports/achievement_report.h"
#include "app/reports/attendance_report.h"
#include "app/reports/attendance_worksheet_report.h"
#include "app/reports/checkin_worksheet_report.h"
#include "app/reports/contact_lists_report.h"
#include "app/reports/email_gatherer_dialog.h"
#include "app/reports/visitor_report.h"
#include "app/reports/award_list_report.h"
#include "app/reports/citation_progress_report.h"
#include "app/reports/completed_handbooks_report.h"
#include "app/reports/handbook_status_report.h"
#include "app/reports/leader_history_reports.h"
#include "app/reports/receipts_report.h"
#include "app/reports/household_account_statement.h"
#include "app/reports/household_list_reports.h"
#include "app/reports/registration_form_report.h"
#include "app/reports/member_profile_report.h"
#include "app/reports/point_list_report.h"
#include "app/reports/member_lists_report.h"
#include "app/reports/mailing_labels_report.h"
#include "app/reports/name_tags_report.h"
#include "app/reports/report_columns_dialog.h"
#include "app/reports/report_list.h"
#include "app/reports/report_window_base.h"
#include "engine/access/registration.h"
#include "platform/chart/chart.h"
#include "platform/grid/grid.h"
#include "platform/report/preview.h"
#include "tests/app/access_keys.h"
#include "tests/platform/ui/ui_test.h"

namespace ks {
namespace {

// Goes through the forms directory and, for each layout, makes the window whose entry in a table
// bears the file's name, checks it and deletes it again. The component classes must be registered
// before the first window is made, since loading a layout depends on them. Windows are made as
// TBoundOnly of their class, and base classes that leave operations open first get a small
// subclass that fills them in. At the end the table is compared with the files found, so a
// mismatch shows from either side.
class ProgramLayoutTest : public kstest::TUiTest {};

// A window of class T loaded and bound, its creation steps left out (they
// need the data modules and more; each window's own tests run them).
template <class T>
class TBoundOnly : public T {
 public:
  using T::T;

 protected:
  // Overrides the creation step for whatever class is wrapped, without calling the inherited one.
  // The inherited constructors stay available, so a window with extra constructor arguments can be
  // wrapped too.
  void Created() override {}
};

// The list ancestor with its two abstract operations empty.
class TListAncestorOnly : public TFormListAncestor {
 public:
  using TFormListAncestor::TFormListAncestor;

 protected:
  // Both bodies can stay empty because the layout test itself never asks the window to fill its
  // list.
  void SetupTheList() override {}
  void RefreshTheList() override {}
};

// The member lists' base with its abstract operations empty.
class TMemberListBaseOnly : public TFormMemberListBase {
 public:
  using TFormMemberListBase::TFormMemberListBase;

 protected:
  // The answers serve only to complete the class; the layout test does not look at them.
  std::string MemberType() const override { return "Clubber"; }
  std::string QueryName() const override { return "qryTest"; }
  void CalcRow(TDataSet*) override {}
};

// The payments lists' base with its statement left empty.
class TPaymentsListBaseOnly : public TFormLedgerPaymentsListBase {
 public:
  using TFormLedgerPaymentsListBase::TFormLedgerPaymentsListBase;

 protected:
  std::string SelectSql() const override { return ""; }
  std::string DateSql() const override { return ""; }
  std::string OrderSql() const override { return ""; }
};

// The base of the leader record lists with the operations its lists supply filled in, so that its
// own layout can be loaded without going through one of those lists.
class TLeaderRecordListBaseOnly : public TFormLeaderRecordListBase {
 public:
  using TFormLeaderRecordListBase::TFormLeaderRecordListBase;

 protected:
  std::string QueryName() const override { return "qryTest"; }
  std::string BuildSql() const override { return ""; }
  void RefreshTheList() override {}
};

// The report windows' base with what each report supplies left empty.
class TReportBaseOnly : public TReportDataEntryAncestor {
 public:
  using TReportDataEntryAncestor::TReportDataEntryAncestor;
  // These five overrides stand in the public part, unlike those of the other helper classes here.
  // The empty layout and the 0 are not looked at by the test.
  void SetupReport() override {}
  int GetReportID() override { return 0; }
  TReportLayout GetReportToPrint() override { return {}; }
  void BuildAndOpenQuery() override {}
};

// The record dialogs' ancestor with what each dialog supplies left empty.
class TRecordDialogOnly : public TRecordDialog {
 public:
  using TRecordDialog::TRecordDialog;

 protected:
  // The test never asks for the table, the member box or the first editor, so null serves for all
  // three. A test that went on to use the dialog would need real ones.
  ksdb::TKSDBTable* RecordTable() const override { return nullptr; }
  TDBLookupComboBox* MemberBox() const override { return nullptr; }
  TWindowedControl* FirstEditor() const override { return nullptr; }
  std::vector<TRequired> RequiredFields() override { return {}; }
};

// Gives every window class a maker with the same signature, returning a plain TForm pointer, so
// that makers of unrelated windows fit into one table. It suits classes that can be made from the
// owner alone; TReportAwardList also takes a text and therefore has a lambda of its own in the
// table.
template <class T>
TForm* Bound() {
  return MakeForm<TBoundOnly<T>>(Application);
}

TEST_F(ProgramLayoutTest, EveryLayoutLoadsAndBindsWithItsWindowClass) {
  // Only what the program itself registers: a layout naming a class the
  // program leaves out fails here.
  RegisterProgramComponentClasses();
  const std::map<std::string, std::function<TForm*()>> classes = {
      {"TDialogAncestor", Bound<TDialogAncestor>},
      {"TDialogDataNotFound", Bound<TDialogDataNotFound>},
      {"TDialogSelectMember", Bound<TDialogSelectMember>},
      {"TFormAboutBox", Bound<TFormAboutBox>},
      {"TFormAddAVisitorDlg", Bound<TFormAddAVisitorDlg>},
      {"TFormAddLookupValueDlg", Bound<TFormAddLookupValueDlg>},
      {"TFormDrivingDirectionsDlg", Bound<TFormDrivingDirectionsDlg>},
      {"TFormLeaderToLITClubberDlg", Bound<TFormLeaderToLITClubberDlg>},
      {"TFormPhoneEditDlg", Bound<TFormPhoneEditDlg>},
      {"TFormPhotoList", Bound<TFormPhotoList>},
      {"TFormRegistration", Bound<TFormRegistration>},
      {"TFormRoleDlg", Bound<TFormRoleDlg>},
      {"TFormVisitDlg", Bound<TFormVisitDlg>},
      {"TFormAwardDlg", Bound<TFormAwardDlg>},
      {"TFormContactDlg", Bound<TFormContactDlg>},
      {"TFormDonationDlg", Bound<TFormDonationDlg>},
      {"TFormEventDlg", Bound<TFormEventDlg>},
      {"TFormServiceDlg", Bound<TFormServiceDlg>},
      {"TFormTrainingDlg", Bound<TFormTrainingDlg>},
      {"TRecordDialog", Bound<TRecordDialogOnly>},
      {"TFormChangePasswordDlg", Bound<TFormChangePasswordDlg>},
      {"TFormDataEntryAncestor", Bound<TFormDataEntryAncestor>},
      {"TFormErrorLogDlg", Bound<TFormErrorLogDlg>},
      {"TFormExportDlg", Bound<TFormExportDlg>},
      {"TFormDatabaseUtilitiesDlg", Bound<TFormDatabaseUtilitiesDlg>},
      {"TFormDataMergeDlg", Bound<TFormDataMergeDlg>},
      {"TFormDBMiscUtils", Bound<TFormDBMiscUtils>},
      {"TFormDataPurgeDlg", Bound<TFormDataPurgeDlg>},
      {"TFormDatabaseConfigDlg", Bound<TFormDatabaseConfigDlg>},
      {"TFormSQLWorkbench", Bound<TFormSQLWorkbench>},
      {"TFormDataImportDlg", Bound<TFormDataImportDlg>},
      {"TFormUpdates", Bound<TFormUpdates>},
      {"TFormCheckForUpdates", Bound<TFormCheckForUpdates>},
      {"TFormAccountAndUpdateInfo", Bound<TFormAccountAndUpdateInfo>},
      {"TFormUpdateHistoryDlg", Bound<TFormUpdateHistoryDlg>},
      {"TFormListAncestor", Bound<TListAncestorOnly>},
      {"TFormMemberListBase", Bound<TMemberListBaseOnly>},
      {"TFormClubberList", Bound<TFormClubberList>},
      {"TFormCheckInList", Bound<TFormCheckInList>},
      {"TFormKiosk", Bound<TFormKiosk>},
      {"TFormNewYearSetup", Bound<TFormNewYearSetup>},
      {"TFormRecalculateTotalPointsDlg", Bound<TFormRecalculateTotalPointsDlg>},
      {"TFormSessionModDlg", Bound<TFormSessionModDlg>},
      {"TFormAddNewClubDlg", Bound<TFormAddNewClubDlg>},
      {"TFormCopyThemesDlg", Bound<TFormCopyThemesDlg>},
      {"TFormMergeClubsDlg", Bound<TFormMergeClubsDlg>},
      {"TFormAdminAwards", Bound<TFormAdminAwards>},
      {"TFormAdmin", Bound<TFormAdmin>},
      {"TFormAwardList", Bound<TFormAwardList>},
      {"TFormAwardMessageEditDlg", Bound<TFormAwardMessageEditDlg>},
      {"TFormAssignmentDlg", Bound<TFormAssignmentDlg>},
      {"TFormHandbookAssignmentDlg", Bound<TFormHandbookAssignmentDlg>},
      {"TFormUniformAssignmentDlg", Bound<TFormUniformAssignmentDlg>},
      {"TFormAttendanceAwardsDlg", Bound<TFormAttendanceAwardsDlg>},
      {"TFormCurriculumBookList", Bound<TFormCurriculumBookList>},
      {"TFormSectionPointValuesDlg", Bound<TFormSectionPointValuesDlg>},
      {"TFormHandbook", Bound<TFormHandbook>},
      {"TFormLeaderList", Bound<TFormLeaderList>},
      {"TFormContactList", Bound<TFormContactList>},
      {"TFormHouseholdList", Bound<TFormHouseholdList>},
      {"TFormLeaderRecordListBase", Bound<TLeaderRecordListBaseOnly>},
      {"TFormLeaderServiceList", Bound<TFormLeaderServiceList>},
      {"TFormLeaderTrainingList", Bound<TFormLeaderTrainingList>},
      {"TFormLeaderRoleList", Bound<TFormLeaderRoleList>},
      {"TFormSelectLeaderDlg", Bound<TFormSelectLeaderDlg>},
      {"TFormLogin", Bound<TFormLogin>},
      {"TFormMain", Bound<TFormMain>},
      {"TFormMaintenanceModeLoginMsgDlg", Bound<TFormMaintenanceModeLoginMsgDlg>},
      {"TFormMaintenanceModeMessageDlg", Bound<TFormMaintenanceModeMessageDlg>},
      {"TFormMember", Bound<TFormMember>},
      {"TFormMemberDeleteDlg", Bound<TFormMemberDeleteDlg>},
      {"TFormRegisterAndPayDlg", Bound<TFormRegisterAndPayDlg>},
      {"TFormSelectTeamNameDlg", Bound<TFormSelectTeamNameDlg>},
      {"TFormSelectCompletedDateDlg", Bound<TFormSelectCompletedDateDlg>},
      {"TFormSelectHouseholdDlg", Bound<TFormSelectHouseholdDlg>},
      {"TFormUnlockMemberDlg", Bound<TFormUnlockMemberDlg>},
      {"TFormNewAdminUserDlg", Bound<TFormNewAdminUserDlg>},
      {"TFormSplash", Bound<TFormSplash>},
      {"TFormInventory", Bound<TFormInventory>},
      {"TFormFeeDlg", Bound<TFormFeeDlg>},
      {"TFormInventoryList", Bound<TFormInventoryList>},
      {"TFormInventoryQuickReference", Bound<TFormInventoryQuickReference>},
      {"TFormUser", Bound<TFormUser>},
      {"TFormReportPreview", Bound<TFormReportPreview>},
      {"TFormReportPrintDialog", Bound<TFormReportPrintDialog>},
      {"TQuorSysForm", Bound<TQuorSysForm>},
      {"TReportDataEntryAncestor", Bound<TReportBaseOnly>},
      {"TReportAwardList", [] { return static_cast<TForm*>(MakeForm<TBoundOnly<TReportAwardList>>(Application, std::string())); }},
      {"TFormReportList", Bound<TFormReportList>},
      {"TFormReportColumnsDlg", Bound<TFormReportColumnsDlg>},
      {"TFormHouseholdLedger", Bound<TFormHouseholdLedger>},
      {"TFormClubStore", Bound<TFormClubStore>},
      {"TFormOrder", Bound<TFormOrder>},
      {"TFormOrderList", Bound<TFormOrderList>},
      {"TFormLedgerFeeList", Bound<TFormLedgerFeeList>},
      {"TFormDonationList", Bound<TFormDonationList>},
      {"TFormEventList", Bound<TFormEventList>},
      {"TFormDonationsAdoptedClubList", Bound<TFormDonationsAdoptedClubList>},
      {"TFormAdoptAClubDlg", Bound<TFormAdoptAClubDlg>},
      {"TFormLedgerPaymentsListBase", Bound<TPaymentsListBaseOnly>},
      {"TFormLedgerPaymentsReceivedList", Bound<TFormLedgerPaymentsReceivedList>},
      {"TFormLedgerPaymentsAppliedList", Bound<TFormLedgerPaymentsAppliedList>},
      {"TFormLedgerPaymentsUnappliedList", Bound<TFormLedgerPaymentsUnappliedList>},
      {"TFormOrderContactAndShipToDlg", Bound<TFormOrderContactAndShipToDlg>},
      {"TReportRegistrationForm", Bound<TReportRegistrationForm>},
      {"TReportHouseholdAccountStatement", Bound<TReportHouseholdAccountStatement>},
      {"TReportMemberProfile", Bound<TReportMemberProfile>},
      {"TReportReceipts", Bound<TReportReceipts>},
      {"TReportAttendance", Bound<TReportAttendance>},
      {"TReportCheckInProgressRptWksheet", Bound<TReportCheckInProgressRptWksheet>},
      {"TReportAttendanceWorksheet", Bound<TReportAttendanceWorksheet>},
      {"TReportPointList", Bound<TReportPointList>},
      {"TReportAchievement", Bound<TReportAchievement>},
      {"TReportCompletedHandbooks", Bound<TReportCompletedHandbooks>},
      {"TReportCitationAwardProgress", Bound<TReportCitationAwardProgress>},
      {"TReportCurrentHandbookStatus", Bound<TReportCurrentHandbookStatus>},
      {"TReportBirthdayList", Bound<TReportBirthdayList>},
      {"TReportMedicalList", Bound<TReportMedicalList>},
      {"TReportMemberListWithPhotos", Bound<TReportMemberListWithPhotos>},
      {"TReportVisitorList", Bound<TReportVisitorList>},
      {"TReportClubberList", Bound<TReportClubberList>},
      {"TReportLeaderList", Bound<TReportLeaderList>},
      {"TReportMailingLabels", Bound<TReportMailingLabels>},
      {"TReportNameTags", Bound<TReportNameTags>},
      {"TReportLeaderServiceHistory", Bound<TReportLeaderServiceHistory>},
      {"TReportLeaderTrainingHistory", Bound<TReportLeaderTrainingHistory>},
      {"TReportHouseholdList", Bound<TReportHouseholdList>},
      {"TReportHouseholdIDList", Bound<TReportHouseholdIDList>},
      {"TFormGatherEmailAddresses", Bound<TFormGatherEmailAddresses>},
  };
  // Layouts whose window classes are still to come.
  const std::set<std::string> waiting = {};
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(kstest::FormsDir())) {
    if (entry.path().extension() != ".form") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    seen.insert(name);
    const auto it = classes.find(name);
    if (it == classes.end()) {
      if (waiting.count(name) == 0) ADD_FAILURE() << "no window class loads " << name;
      continue;
    }
    EXPECT_EQ(waiting.count(name), 0u) << "a window class binds it: take its name off the waiting list";
    TForm* form = it->second();
    EXPECT_EQ(form->ClassName(), name);
    EXPECT_FALSE(form->IsLoading());
    // No two controls a user reaches at once share an access key.
    for (const std::string& clash : kstest::AccessKeyClashes(*form)) ADD_FAILURE() << clash;
    delete form;
  }
  for (const auto& [name, make] : classes) EXPECT_EQ(seen.count(name), 1u) << name << " has no layout";
  for (const std::string& name : waiting) EXPECT_EQ(seen.count(name), 1u) << name << " waits for a layout it lacks";
}

}  // namespace
}  // namespace ks
