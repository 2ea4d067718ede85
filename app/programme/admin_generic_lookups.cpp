// The Generic Lookups tab of the administration window: the categories,
// the columns of each lookup table, the rules a row must meet before it is
// posted and the rename of a value everywhere it is stored.
#include <algorithm>
#include <cctype>
#include <map>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_window.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr uint16_t kDuplicateKey = 9729;

// A column of a lookup table as the grid shows it.
struct TColumnLayout {
  const char* Field;
  const char* Caption;  // nullptr: the field's name
  int Width;
};

// The tables whose columns are laid out field by field, in the order shown.
const std::map<std::string, std::vector<TColumnLayout>>& FieldLayouts() {
  static const std::map<std::string, std::vector<TColumnLayout>> layouts = {
      {"Gen_Club_Year",
       {{"Club_Year", "Club Year", 75},
        {"Logical_Order", "Logical Order", 60},
        {"Meeting_Interval", "Meeting Interval (1 for VBS/Camp, 7 for Ravir)", 150}}},
      {"Gen_Comm_Type",
       {{"Comm_Type", "Communication Type", 150},
        {"Auto_Add", "Automatically add this row when creating new members", 310},
        {"Category", "Category", 80}}},
      {"Gen_Donation_Fund",
       {{"Fund", "Fund Name", 220}, {"Fund_ID", "Fund ID", 75}, {"IsDefault", "Select only ONE record as the Default", 220}}},
      {"Vendor",
       {{"vendor_id", "Vendor ID", 65},
        {"vendor_name", "Vendor Name", 150},
        {"Customer_Number", "Our Customer Number", 150},
        {"Address_Line", "Address Line 1", 100},
        {"Address_Line2", "Address Line 2", 100},
        {"City", nullptr, 100},
        {"State", nullptr, 40},
        {"Postal_Code", "Postal Code", 70},
        {"Contact_Name", "Contact Person", 150},
        {"Phone", "Phone 1", 75},
        {"Phone2", "Phone 2", 75},
        {"Fax", nullptr, 75},
        {"Email", nullptr, 100},
        {"Website", nullptr, 100},
        {"Note", nullptr, 150}}},
  };
  return layouts;
}

bool IsIntegerField(const TField* aField) {
  if (aField == nullptr) return false;
  switch (aField->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

bool IsDigits(const std::string& aText) {
  return !aText.empty() && std::all_of(aText.begin(), aText.end(), [](unsigned char c) { return std::isdigit(c); });
}

const char* const kProtectedCommTypes[] = {"Home Phone", "Work Phone", "Cell Phone", "Emergency", "E-mail"};

bool IsProtectedCommType(const std::string& aValue) {
  return std::any_of(std::begin(kProtectedCommTypes), std::end(kProtectedCommTypes),
                     [&](const char* p) { return aValue == p; });
}

}  // namespace

const std::vector<TGenericCategory>& GenericCategories() {
  static const std::vector<TGenericCategory> categories = {
      {"Cell Phone Carriers", "Gen_Carrier_Domain", "", "Carrier Name"},
      {"Church Names", "Gen_Church_Name", "", "Church Name"},
      {"City, State, Zip", "Default_CSZ", "", "Postal Code"},
      {"Club Years", "Gen_Club_Year", "Logical_Order_ndx", "Club Year"},
      {"Comm Types", "Gen_Comm_Type", "", "Communication Type"},
      {"Contact Purposes", "Gen_Contact_Purpose", "", "Contact Purpose"},
      {"Contact Relationships", "Gen_Contact_Relationship", "", "Contact Relationship"},
      {"Contact Types", "Gen_Contact_Type", "", "Contact Type"},
      {"Donation Purpose/Funds", "Gen_Donation_Fund", "", "Fund Name"},
      {"Events", "Gen_Event", "", "Event Name"},
      {"Expense Categories", "Gen_Expense_Category", "", "Category Name"},
      {"Inventory Categories", "Gen_Inventory_Category", "", "Category Name"},
      {"Languages", "Gen_Language", "", "Language Name"},
      {"Leadership Roles", "Gen_Leadership_Role", "Leadership_Role_ndx", "Leadership Role"},
      {"Leadership Training", "Gen_Training", "", "Description"},
      {"School Names", "Gen_School_Name", "", "School Name"},
      {"Section Group Names", "Gen_Section_Group", "", "Group Name"},
      {"Shipping Methods", "Gen_Shipping_Method", "", "Shipping Method     "},
      {"States", "Gen_State", "", "State"},
      {"Titles", "Gen_Title", "", "Title"},
      {"Vendors", "Vendor", "", "Vendor ID"},
  };
  return categories;
}

std::string ClubYearFormatMessage(const std::string& aClubYear) {
  for (const char* shortForm : {"2018-19", "2019-20", "2020-21", "2021-22"})
    if (aClubYear == shortForm)
      return "A Club Year value must have the full 4-digits for both years. For example, do NOT use \"2019-20\", "
             "instead use \"2019-2020\".";
  const bool school = aClubYear.size() == 9 && aClubYear[4] == '-' && IsDigits(aClubYear.substr(0, 4)) &&
                      IsDigits(aClubYear.substr(5));
  const bool vbs = aClubYear.size() == 8 && aClubYear.rfind("VBS ", 0) == 0 && IsDigits(aClubYear.substr(4));
  const bool camp = aClubYear.size() == 9 && aClubYear.rfind("Camp ", 0) == 0 && IsDigits(aClubYear.substr(5));
  if (school || vbs || camp) return {};
  return "A Club Year value must be formatted as \"####-####\", \"VBS ####\" or \"Camp ####\".";
}

// ---- the categories ----------------------------------------------------------------------------

void TFormAdmin::cxListBoxGenericClick(TPersistent*) {
  if (FSettingUpForm) return;
  OpenGenericCategory();
}

void TFormAdmin::OpenGenericCategory() {
  const int index = cxListBoxGeneric->ItemIndex();
  if (index < 0 || index >= static_cast<int>(GenericCategories().size())) return;
  TCursorGuard wait;
  Save();
  CloseTabDatasets();
  memoGenericNotes->Hide();
  FCategory = &GenericCategories()[static_cast<size_t>(index)];
  if (std::string(FCategory->Table) == "Gen_Training") {
    cxPageControlGeneric->SetActivePage(TabSheetGenericTraining);
    if (TDM1* dm = DM1()) {
      OpenShared(dm->tblGen_Base_Club);
      OpenShared(dm->tblGen_Training);
      dsGen_Base_Club->SetDataSet(dm->tblGen_Base_Club);
      dsGen_Training->SetDataSet(dm->tblGen_Training);
    }
    ApplySecurityRules();
    return;
  }
  cxPageControlGeneric->SetActivePage(TabSheetGenericGrid);
  if (tblGeneric->Active() && IsEditMode(tblGeneric->State())) tblGeneric->Post();
  tblGeneric->Close();
  tblGeneric->SetIndexName("");
  tblGeneric->SetTableName(FCategory->Table);
  tblGeneric->SetIndexName(FCategory->Index);
  tblGeneric->Open();
  BuildGenericColumns();
  if (std::string(FCategory->Table) == "Gen_Club_Year") ShowClubYearNotes();
  ApplySecurityRules();
}

void TFormAdmin::BuildGenericColumns() {
  TGridTableView* view = cxGridGenericTV1;
  while (view->ColumnCount() > 0) {
    TGridColumn* c = view->Columns(0);
    c->SetView(nullptr);
    delete c;
  }
  const std::string table = FCategory->Table;
  const auto layout = FieldLayouts().find(table);
  std::vector<std::string> fields;
  for (int i = 0; i < tblGeneric->Fields().Count(); ++i) fields.push_back(tblGeneric->Fields().Fields(i)->FieldName());
  if (layout != FieldLayouts().end()) {
    // The listed fields first, in their order; any other field after them.
    std::vector<std::string> ordered;
    for (const TColumnLayout& l : layout->second)
      if (tblGeneric->FindField(l.Field) != nullptr) ordered.push_back(tblGeneric->FindField(l.Field)->FieldName());
    for (const std::string& f : fields)
      if (std::find(ordered.begin(), ordered.end(), f) == ordered.end()) ordered.push_back(f);
    fields = ordered;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    TGridColumn* c = view->CreateColumn();
    c->SetName("cxGridGenericTV1" + fields[i]);
    c->SetFieldName(fields[i]);
    c->Caption = fields[i];
    c->SetWidth(100);
    if (layout != FieldLayouts().end()) {
      for (const TColumnLayout& l : layout->second) {
        if (!SameText(l.Field, fields[i])) continue;
        if (l.Caption != nullptr) c->Caption = l.Caption;
        c->SetWidth(l.Width);
        c->MinWidth = table == "Vendor" ? 20 : l.Width;
      }
    } else if (i == 0) {
      c->Caption = FCategory->Caption;
      c->SetWidth(160);
      c->MinWidth = 160;
    }
  }
  if (table == "Default_CSZ")
    for (int i = 0; i < view->ColumnCount() && i < 3; ++i) view->Columns(i)->SetWidth(std::vector<int>{100, 160, 60}[i]);
  if (table == "Gen_Club_Year")
    if (TGridColumn* c = view->ColumnByFieldName("Logical_Order")) c->SetSortOrder(TGridSortOrder::soAscending);
  if (table == "Gen_Comm_Type") {
    if (TGridColumn* c = view->ColumnByFieldName("Auto_Add")) {
      c->Properties().Kind = TGridEditorKind::ekCheckBox;
      c->Properties().ValueChecked = "Yes";
      c->Properties().ValueUnchecked = "No";
    }
    if (TGridColumn* c = view->ColumnByFieldName("Category")) {
      c->Properties().Kind = TGridEditorKind::ekComboBox;
      c->Properties().Items = {"E-mail", "Phone", "Other"};
    }
  }
  if (table == "Gen_Donation_Fund")
    if (TGridColumn* c = view->ColumnByFieldName("Fund_ID")) c->ReadOnly = true;
}

void TFormAdmin::ShowClubYearNotes() {
  TStringList notes;
  const char* lines[] = {
      "IMPORTANT NOTES ABOUT CLUB YEARS:",
      "RAVIR CLUB YEARS must be formatted as \"####-####\"  (A four digit year followed by a dash then another four "
      "digit year). A valid example is: \"2016-2017\" ",
      "VBS CLUB YEARS must be formatted as \"VBS ####\"  (The letters \"VBS\" followed by a space and then a four "
      "digit year). A valid example is: \"VBS 2016\" ",
      "CAMP CLUB YEARS must be formatted as \"Camp ####\"  (The letters \"Camp\" followed by a space and then a four "
      "digit year). A valid example is: \"Camp 2016\" ",
      "THE LOGICAL ORDER field is used to sort the records in the order in which they would logically occur so be "
      "sure you assign the correct values to any club year records that you enter. Example: VBS 2016 would come "
      "AFTER 2015-2016 but before 2016-2017.",
      "THE MEETING INTERVAL field is used to determine how the attendance records get created. For the typical Ravir "
      "club year, that would be one session every 7 days. However, VBS typically meets every day from start to "
      "finish, thus the interval between sessions would be \"1\".",
  };
  bool first = true;
  for (const char* line : lines) {
    if (!first) notes.Add("");
    notes.Add(line);
    first = false;
  }
  memoGenericNotes->SetLines(notes);
  memoGenericNotes->SetWidth(380);
  memoGenericNotes->Show();
}

// ---- the rules of a row ------------------------------------------------------------------------

std::string TFormAdmin::LookupValueField() const {
  if (!tblGeneric->Active() || tblGeneric->Fields().Count() == 0) return {};
  if (IsIntegerField(tblGeneric->Fields().Fields(0)) && tblGeneric->Fields().Count() > 1) return tblGeneric->Fields().Fields(1)->FieldName();
  return tblGeneric->Fields().Fields(0)->FieldName();
}

std::string TFormAdmin::GenericRowMessage(TDataSet* d) const {
  const std::string table = FCategory != nullptr ? FCategory->Table : "";
  const auto text = [d](const char* f) { return d->FindField(f) != nullptr ? Trim(d->FieldByName(f)->AsString()) : ""; };
  TGridColumn* first = cxGridGenericTV1->ColumnCount() > 0 ? cxGridGenericTV1->Columns(0) : nullptr;
  if (table != "Vendor" && first != nullptr && d->FindField(first->FieldName()) != nullptr &&
      Trim(d->FieldByName(first->FieldName())->AsString()).empty())
    return "The " + first->Caption + " is required.";
  if (table == "Gen_Club_Year") {
    const std::string format = ClubYearFormatMessage(text("Club_Year"));
    if (format.rfind("A Club Year value must have", 0) == 0) return format;
    const std::string interval = text("Meeting_Interval");
    if (interval != "1" && interval != "7")
      return "The Meeting Interval must be either \"1\" or \"7\".  A value of \"1\" indicates that meetings are on "
             "CONSECUTIVE weekdays (i.e. Monday, Tuesday, Wednesday, etc), whereas a \"7\" indicates meetings are "
             "once each week on the same weekday (i.e. every Wednesday).";
    return format;
  }
  if (table == "Default_CSZ") {
    if (d->Fields().Count() > 1 && Trim(d->Fields().Fields(1)->AsString()).empty()) return "The City is required.";
    if (d->Fields().Count() > 2 && Trim(d->Fields().Fields(2)->AsString()).empty()) return "The State is required.";
  }
  if (table == "Vendor" && text("vendor_name").empty()) return "The Vendor Name is required.";
  if (table == "Gen_Comm_Type" && text("Category").empty()) return "The Communication Category is required.";
  return {};
}

void TFormAdmin::BindGenericEvents() {
  const auto refuse = [this](TDataSet*) {
    if (!FEditingAllowed && !FRestoringRename) Abort();
  };
  tblGeneric->BeforeInsert = refuse;
  tblGeneric->BeforeDelete = refuse;
  tblGeneric->BeforeEdit = [this, refuse](TDataSet* d) {
    refuse(d);
    const std::string field = LookupValueField();
    FGenericValueBeforeEdit = field.empty() ? "" : d->FieldByName(field)->AsString();
    if (FCategory != nullptr && std::string(FCategory->Table) == "Gen_Leadership_Role" &&
        FGenericValueBeforeEdit == "Student Leader") {
      FGenericValueBeforeEdit.clear();
      ShowErrorMessage(
          "The Leadership Role named \"Student Leader\" must not be changed because the system relies on this value "
          "to trigger certain functionality.");
      Abort();
    }
  };
  tblGeneric->AfterInsert = [this](TDataSet* d) {
    FGenericValueBeforeEdit.clear();
    if (FCategory != nullptr && std::string(FCategory->Table) == "Gen_Donation_Fund") {
      int next = 1;
      TRavirQuery q("select max(Fund_ID) from Gen_Donation_Fund");
      ksdb::TKSDBQuery& r = q.Open();
      if (!r.Eof() && !r.Fields().Fields(0)->IsNull()) next = r.Fields().Fields(0)->AsInteger() + 1;
      d->FieldByName("Fund_ID")->SetAsInteger(next);
    }
  };
  tblGeneric->BeforePost = [this](TDataSet* d) {
    if (FRestoringRename) return;
    if (FCategory != nullptr && std::string(FCategory->Table) == "Gen_Comm_Type" &&
        IsProtectedCommType(FGenericValueBeforeEdit) &&
        d->FieldByName("Comm_Type")->AsString() != FGenericValueBeforeEdit) {
      ShowInformationMessage(
          "Generic communication types of: \r\"Home Phone\", \"Work Phone\", \"Cell Phone\", \"Emergency\", and "
          "\"E-mail\" cannot be changed because the system relies on these specific literal values.");
      d->FieldByName("Comm_Type")->SetAsString(FGenericValueBeforeEdit);
    }
    const std::string message = GenericRowMessage(d);
    if (message.empty()) return;
    ShowErrorMessage(message);
    d->Cancel();
    FGenericValueBeforeEdit.clear();
    Abort();
  };
  tblGeneric->OnPostError = [this](TDataSet*, EDatabaseError& e, TDataAction& action) {
    auto* engine = dynamic_cast<ksdb::EKSDBEngineError*>(&e);
    if (engine == nullptr || engine->ErrorCode() != kDuplicateKey) return;
    ShowErrorMessage(FCategory != nullptr && std::string(FCategory->Table) == "Default_CSZ"
                         ? "The Zip Code value must be unique, and there is already a record using this Zip Code. "
                           "Press ESC to cancel this entry."
                         : "The key value must be unique, and there is already a record using this value. Press ESC "
                           "to cancel this entry.");
    action = daAbort;
  };
  tblGeneric->AfterPost = [this](TDataSet*) {
    if (FRestoringRename) return;
    RenameAfterPost();
  };
  tblGeneric->AfterDelete = [this](TDataSet*) {
    if (TDM1* dm = DM1(); dm != nullptr && FCategory != nullptr) dm->RefreshDataSetsUsingTableName(FCategory->Table);
  };
}

void TFormAdmin::RenameAfterPost() {
  const std::string table = FCategory != nullptr ? FCategory->Table : "";
  const std::string field = LookupValueField();
  FGenericValueAfterEdit = field.empty() ? "" : tblGeneric->FieldByName(field)->AsString();
  const std::string before = FGenericValueBeforeEdit, after = FGenericValueAfterEdit;
  FGenericValueBeforeEdit.clear();
  FGenericValueAfterEdit.clear();
  TDM1* dm = DM1();
  if (!before.empty() && before != after) {
    tblGeneric->FlushBuffers();
    if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
    bool renamed = true;
    if (TMainWindowRoutines* main = FormMain()) renamed = main->GlobalUpdateOfGenericValue(table, field, before, after, true);
    if (!renamed && tblGeneric->Active() && tblGeneric->Locate(field, Variant(after), {})) {
      // The rest kept the old value: so does the lookup row.
      FRestoringRename = true;
      try {
        tblGeneric->Edit();
        tblGeneric->FieldByName(field)->SetAsString(before);
        tblGeneric->Post();
      } catch (...) {
        FRestoringRename = false;
        throw;
      }
      FRestoringRename = false;
    }
    if (dm != nullptr) dm->RefreshDataSetsUsingTableName(table);
  }
  if (dm != nullptr && table == "Gen_Carrier_Domain" && dm->tblGen_Carrier_Domain->Active())
    dm->tblGen_Carrier_Domain->Refresh();
  if (dm != nullptr && table == "Gen_State") {
    if (dm->tblGen_State->Active()) dm->tblGen_State->Refresh();
    PopulateComboBoxes();
  }
}

}  // namespace ks
