// The data import's checks on entering Step 4 and the scenario options of
// Step 3.
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_import_dialog.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kRequiredNote =
    "Note: The First_Name, Last_Name, and Birth_Date fields are required because they are used to match incoming "
    "persons with those already in the database. ";

}  // namespace

bool TFormDataImportDlg::CheckRequiredMappings() {
  FRequiredFieldsMapped = true;
  TDataSet& map = *tblImport_Mapping;
  OpenMappingTable();
  map.First();
  while (!map.Eof()) {
    const std::string field = map.FieldByName("KSdb_Field_Name")->AsString();
    if ((field == "First_Name" || field == "Last_Name" || field == "Birth_Date") &&
        map.FieldByName("Source_Field_Name")->AsString().empty()) {
      FRequiredFieldsMapped = false;
      ShowErrorMessage("Warning: No source column has been mapped to \"" + field +
                       "\" and this is a required field. \r\r" + kRequiredNote);
      const int record = map.RecNo() - 1;
      cxPageControl1->SetActivePage(cxTabSheetStep2);
      if (cxGridMapping->CanFocus()) cxGridMapping->SetFocus();
      cxGridMappingTV->SetFocusedRow(record);
      ShowFocusedMapping();
      return false;
    }
    map.Next();
  }
  return true;
}

void TFormDataImportDlg::CheckImportantMappings() {
  TDataSet& map = *tblImport_Mapping;
  map.First();
  while (!map.Eof()) {
    const std::string field = map.FieldByName("KSdb_Field_Name")->AsString();
    if ((field == "Address_Line1" || field == "City" || field == "Postal_Code" || field == "Gender" ||
         field == "Grade") &&
        map.FieldByName("Source_Field_Name")->AsString().empty()) {
      ShowWarningMessage("Caution: No source column has been mapped to \"" + field +
                         "\", and while not a required field, it is an important field that you will likely want to "
                         "import.");
      break;
    }
    map.Next();
  }
  map.First();
  if (!IsFieldMapped("Parent1_First_Name") && !IsFieldMapped("Parent1_Names") && !IsFieldMapped("Parent2_First_Name") &&
      !IsFieldMapped("Parent2_Names"))
    ShowWarningMessage(
        "Caution: No source column has been mapped to any of the KSdb Parent Name fields. Though not required, it is "
        "important to have a parent name otherwise the import procedure will populate the Household Parent Name field "
        "of clubbers with \"Mr and Mrs\" + {Last_Name of clubber}.");
}

// ---- the scenario options

void TFormDataImportDlg::SelectGivenDate(bool aSelect) {
  if (aSelect) {
    const bool wasSelected = cxRadioButtonGivenDate->Checked();
    cxRadioButtonGivenDate->SetChecked(true);
    cxRadioButtonMappedDate->SetChecked(false);
    if (!wasSelected || cxDateEditOnlineRegistration->Date() == 0) cxDateEditOnlineRegistration->SetDate(CurrentClubDate());
  } else {
    cxRadioButtonMappedDate->SetChecked(true);
    cxRadioButtonGivenDate->SetChecked(false);
  }
}

void TFormDataImportDlg::UpdateScenarioOptions() {
  if (FUpdatingOptions) return;
  FUpdatingOptions = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{FUpdatingOptions};
  const bool initial = cxRadioButtonInitialDataLoad->Checked();
  const bool online = cxRadioButtonOnlineRegistration->Checked();
  cxCheckBoxInitialDataLoad->SetEnabled(initial);
  cxDateEditInitialDataLoad->SetEnabled(initial && cxCheckBoxInitialDataLoad->Checked());
  for (TControl* c : std::initializer_list<TControl*>{cxCheckBoxOnlineRegistration, cxLabelRegistrationDateUse,
                                                      cxRadioButtonMappedDate, cxRadioButtonGivenDate,
                                                      cxDateEditOnlineRegistration})
    c->SetEnabled(online);
  if (!tblImport_Mapping->Active()) return;
  bool hasRow = false;
  TDataSet& map = *tblImport_Mapping;
  map.First();
  while (!map.Eof() && !hasRow) {
    hasRow = map.FieldByName("KSdb_Field_Name")->AsString() == "Registration_Date";
    if (!hasRow) map.Next();
  }
  map.First();
  if (!hasRow) return;
  const bool checked = cxCheckBoxOnlineRegistration->Checked();
  if (online && checked) {
    cxLabelRegistrationDateUse->SetEnabled(true);
    cxRadioButtonGivenDate->SetEnabled(true);
    if (IsFieldMapped("Registration_Date")) {
      cxRadioButtonMappedDate->SetEnabled(true);
      cxLabelNoRegistrationDate->SetVisible(false);
      SelectGivenDate(false);
    } else {
      cxRadioButtonMappedDate->SetEnabled(false);
      cxLabelNoRegistrationDate->SetVisible(true);
      SelectGivenDate(true);
    }
  } else {
    if (online) {
      cxLabelRegistrationDateUse->SetEnabled(false);
      cxRadioButtonGivenDate->SetEnabled(false);
    }
    SelectGivenDate(true);
    cxRadioButtonMappedDate->SetEnabled(false);
    cxLabelNoRegistrationDate->SetVisible(false);
  }
  cxDateEditOnlineRegistration->SetEnabled(online && checked && cxRadioButtonGivenDate->Checked());
}

void TFormDataImportDlg::ScenarioOptionClick(TPersistent*) { UpdateScenarioOptions(); }

void TFormDataImportDlg::RegistrationDateChoiceClick(TPersistent* Sender) {
  if (FUpdatingOptions) return;
  if (Sender == cxRadioButtonGivenDate && cxRadioButtonGivenDate->Checked()) {
    cxDateEditOnlineRegistration->SetDate(CurrentClubDate());
    cxDateEditOnlineRegistration->SetEnabled(true);
  } else if (Sender == cxRadioButtonMappedDate && cxRadioButtonMappedDate->Checked()) {
    cxDateEditOnlineRegistration->SetEnabled(false);
  }
}

bool TFormDataImportDlg::CheckOptionDates() {
  TDateEdit* box = nullptr;
  std::string text;
  if (cxRadioButtonInitialDataLoad->Checked() && cxCheckBoxInitialDataLoad->Checked() &&
      cxDateEditInitialDataLoad->Date() == 0) {
    box = cxDateEditInitialDataLoad;
    text = "A Date is required in this field when the corresponding checkbox option is selected.";
  } else if (cxRadioButtonOnlineRegistration->Checked() && cxRadioButtonGivenDate->Checked() &&
             cxDateEditOnlineRegistration->Date() == 0) {
    box = cxDateEditOnlineRegistration;
    text = "A Registration Date is required when not using the mapped Registration Date.";
  }
  if (box == nullptr) return true;
  ShowErrorMessage(text);
  cxPageControl1->SetActivePage(cxTabSheetStep3);
  if (box->CanFocus()) box->SetFocus();
  // Leaving the box moves the focus on after this check: it comes back.
  if (Application != nullptr)
    Application->Post([this, box] {
      if (FormManager() != nullptr && FormManager()->WindowIsOpen(this) && box->CanFocus()) box->SetFocus();
    });
  return false;
}

void TFormDataImportDlg::cxDateEditInitialDataLoadExit(TPersistent*) { CheckOptionDates(); }
void TFormDataImportDlg::cxDateEditOnlineRegistrationExit(TPersistent*) { CheckOptionDates(); }

}  // namespace ks
