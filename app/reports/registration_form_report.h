// TReportRegistrationForm: registration forms for a new club year, blank
// or pre-filled per household (clubbers) or per leader, and after
// pre-filled forms the mailing labels of the households printed.  The
// households or leaders of a pre-filled run are those who attended at
// least a minimum number of times in a period, or the names checked.
#pragma once

#include <string>
#include <vector>

#include "app/reports/report_window_base.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TReportRegistrationForm.layout.h"

namespace ks {

inline constexpr const char* RegistrationLabelsInfoText =
    "After printing one or more sets of pre-filled forms, you may use the Labels feature (see bottom of form) to "
    "print a set of matching mailing labels.  While this Registration Report Dialog is open, the system will keep "
    "track of households that have been printed and will not create duplicate labels, even if you run the report "
    "multiple times.  However, if you close the report dialog before printing the labels, the tracking is lost and "
    "you will need to regenerate the forms to create the labels, in which case you could use Preview instead of "
    "Print.";

class TReportRegistrationForm
    : public TReportRegistrationFormLayout<TReportRegistrationForm, TReportDataEntryAncestor> {
  friend TReportRegistrationFormLayout;

 public:
  using TReportRegistrationFormLayout::TReportRegistrationFormLayout;
  ~TReportRegistrationForm() override;

  void SetupReport() override;
  int GetReportID() override { return 200; }
  TReportLayout GetReportToPrint() override { return TReportLayout{}; }
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override { FillHouseholdList(); }
  void PopulateCheckComboBoxSelections(const std::vector<std::string>& aList, const std::string& aMemberType) override;
  bool CanPrintReport() override;

  void PrintRegistrationForm(TReportDevice aDevice);
  // The chosen form's data and layout, or the labels' of the households
  // printed so far, ready to run.
  TReportLayout PrepareRegistrationForm();
  TReportLayout PrepareLabels();
  bool ValidateDates();
  void BuildAttendanceCounts();
  void FillHouseholdList();
  void BuildLeaderQuery();
  void PrepareCommunicationTable();
  void UpdateControlStates();
  void UpdateMedicalOptions();
  void FillLabelTable();
  void OpenLabelQuery();
  void ShowLabelCount();

  // "Clubber" for the two clubber forms, "Leader" for the leader forms.
  std::string FormMemberType() const;
  bool PrefilledChosen() const;
  bool AttendanceCountsStale() const { return FCountsStale; }
  bool PrefilledPrinted() const { return FPrefilledPrinted; }

  // The texts the titles give the layouts.
  std::string ReportTitleText;
  std::string ReportClubNameText;
  std::string ReportSubtitleText;
  // The Report_Text rows of the chosen form, read at each print.
  std::string InstructionsText;
  std::string TermsText;
  std::string OfficeUseText;
  std::string MedicalAlternateText;
  std::string BackgroundCheckText;
  std::string ServiceOpportunitiesText;
  // The church address under the club name, and the confidential note of
  // the pre-filled clubber form's footer (its header always says
  // "- CONFIDENTIAL -").
  std::string ChurchAddressText;
  std::string ChurchCityText;
  std::string ConfidentialText;

  // The scratch tables, in database "Memory", and the window's queries.
  ksdb::TKSDBTable* memCommunication = nullptr;
  ksdb::TKSDBTable* MemTableAttendanceCount = nullptr;
  ksdb::TKSDBTable* MemTableLabels = nullptr;
  ksdb::TKSDBTable* memTable = nullptr;
  ksdb::TKSDBQuery* qryHousehold = nullptr;
  ksdb::TKSDBQuery* qryClubber = nullptr;
  ksdb::TKSDBQuery* qryClubberMedical = nullptr;
  ksdb::TKSDBQuery* qryLeader = nullptr;
  ksdb::TKSDBQuery* qryService = nullptr;
  ksdb::TKSDBQuery* qryTraining = nullptr;
  ksdb::TKSDBQuery* qryFees = nullptr;
  ksdb::TKSDBQuery* qryNeeds = nullptr;
  ksdb::TKSDBQuery* qryAttendanceCount = nullptr;
  ksdb::TKSDBQuery* qryList = nullptr;
  ksdb::TKSDBQuery* Query1 = nullptr;
  ksdb::TKSDBQuery* qryMemoryTable = nullptr;
  // The household's rows of memCommunication, ordered by type.
  ksdb::TKSDBQuery* qryContacts = nullptr;

 protected:
  void Created() override;

 private:
  void CreateScratchTables();
  void FreeScratchTables();
  // " in (...)" of the counted people's households or people; "(0)" for none.
  std::string CountedIdList(const char* aField);
  std::string CheckedNamesList() const;
  void AddLabelsFrom(TDataSet* aSource, const char* aMailingNameField);
  void PrintLabels(TReportDevice aDevice, const char* aHandler);

  void btnPrintClick(TPersistent* Sender);
  void btnPreviewClick(TPersistent* Sender);
  void cxRadioButtonBlankFormClick(TPersistent* Sender);
  void cxRadioButtonPrefilledFormClick(TPersistent* Sender);
  void cxRadioButtonAllHouseholdsClick(TPersistent* Sender);
  void cxRadioButtonSelectHouseholdsClick(TPersistent* Sender);
  void cxDateEditFromPropertiesEditValueChanged(TPersistent* Sender);
  void cxDateEditToPropertiesEditValueChanged(TPersistent* Sender);
  void cxSpinEdit1PropertiesChange(TPersistent* Sender);
  void cxCheckComboBoxHouseholdsPropertiesInitPopup(TPersistent* Sender);
  void cxCheckComboBoxHouseholdsPropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioButtonReportHeadingsClick(TPersistent* Sender);
  void cxRadioButtonMedicalClick(TPersistent* Sender);
  void cxRadioButtonMedicalAlternateClick(TPersistent* Sender);
  void cxButtonInfoClick(TPersistent* Sender);
  void cxButtonLabelsPrintClick(TPersistent* Sender);
  void cxButtonLabelsPreviewClick(TPersistent* Sender);
  void MarkCountsStale();
  // The Text_Value of the form's Report_Text row; "" without one.
  bool ReadReportText(const std::string& aName, std::string& aValue);
  void ReadFormTexts();
  void FocusDate(TDateEdit* aEdit);

  bool FCountsStale = true;
  bool FPrefilledPrinted = false;
  bool FQueriesMade = false;
  std::string FDefaultClubName;
  int FLabelSkip = 0;
};

}  // namespace ks
