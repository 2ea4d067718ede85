/*
 * Edits one leader service row: set-up fills the lookup lists and a new row's defaults, the
 * control handlers keep dependent fields in step, and the save posts the row and then updates the
 * person's service totals. FFormPerson_ID follows the member box and decides whose totals are
 * updated. The values RecordReady keeps let later steps undo a club choice or notice that the row
 * went to another leader. FSettingUpRecord stops several handlers from taking the loading of a
 * record for the user's input.
 */
#include "app/members/service_dialog.h"

#include <cctype>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/main/main_routines.h"
#include "app/members/add_lookup_value_dialog.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kNewEntry = "<new>";

// The caller must make sure that four characters exist from aAt on, as there is no length check
// here. On false aValue may hold the digits read so far.
bool FourDigits(const std::string& aText, size_t aAt, int32_t& aValue) {
  aValue = 0;
  for (size_t i = aAt; i < aAt + 4; ++i) {
    // The cast is needed because isdigit is undefined for a negative char, which an accented
    // letter can be.
    if (!std::isdigit(static_cast<unsigned char>(aText[i]))) return false;
    aValue = aValue * 10 + (aText[i] - '0');
  }
  return true;
}

}  // namespace

// The difference of the two years: "2019-2020" gives 1, "2015-2020" gives 5 and "2020-2020" gives
// 0. A span that runs backwards is refused, and aCount is left untouched on false. The length test
// comes first, so the reads behind it stay inside the text.
bool ServiceYearCount(const std::string& aClubYear, int32_t& aCount) {
  int32_t first = 0, second = 0;
  if (aClubYear.size() != 9 || aClubYear[4] != '-' || !FourDigits(aClubYear, 0, first) ||
      !FourDigits(aClubYear, 5, second) || second < first)
    return false;
  aCount = second - first;
  return true;
}

void TFormServiceDlg::Created() {
  TRecordDialog::Created();
  // The lookup tables belong to the shared data module, so they are opened only when they are not
  // open yet.
  if (!DM1()->tblGen_Church_Name->Active()) DM1()->tblGen_Church_Name->Open();
  if (!DM1()->tblGen_Leadership_Role->Active()) DM1()->tblGen_Leadership_Role->Open();
  const int32_t required = FormMain() != nullptr ? FormMain()->LeaderServicePinAttendanceReq : 0;
  lblAttendance->SetCaption("+ A leader must attend at least " + IntToStr(required) +
                            " times in the club year to earn a service year credit and to qualify for the Service Pin "
                            "Award.  To edit this requirement, go to Admin > Awards > Leadership Awards.");
}

void TFormServiceDlg::OpenLookups() {
  FillChurchList();
  FillItems(cbRole, DM1()->tblGen_Leadership_Role, "Leadership_Role");
  FillMemberList();
  // The active clubs of the current club year; the year is a parameter.
  qryClubName->Close();
  qryClubName->SetSQL(
      "Select Club_Name, Logical_Order from Gen_Club_Name \nwhere Club_Year = :vClub_Year and Club_Status = 'Active' "
      "\nOrder By Logical_Order");
  qryClubName->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  FillItems(cbClubName, qryClubName, "Club_Name");
  qryClubName->Close();
}

void TFormServiceDlg::FillMemberList() {
  std::string type = FormMain() != nullptr ? FormMain()->GetMemberType(FFormPerson_ID) : std::string();
  // With no main window or no known type for the person, the list falls back to leaders.
  if (type.empty()) type = "Leader";
  // A new record offers active members only, under a caption such as "Active Leaders". An existing
  // one lists every status, so that a member who is no longer active can still be found in the
  // list.
  const bool isNew = FFormRecord_ID == 0;
  FMemberColumnCaption = (isNew ? "Active " : "") + type + "s";
  cbMember->ListColumnCaptions = FMemberColumnCaption + ";Status";
  qryMember->Close();
  qryMember->SetSQL(std::string("select Person_ID, Filing_Name, Status, Member_Type from Person where Member_Type = "
                                ":vMember_Type") +
                    (isNew ? " and Status = 'Active'" : "") + " order by Filing_Name");
  qryMember->ParamByName("vMember_Type")->SetAsString(type);
  qryMember->Open();
}

void TFormServiceDlg::FillChurchList() {
  ksdb::TKSDBTable* churches = DM1()->tblGen_Church_Name;
  // An open table is refreshed so that a church just added through the "<new>" entry shows up when
  // cbChurchSelect refills the list.
  if (churches->Active()) churches->Refresh();
  FillItems(cbChurch, churches, "Church_Name", {"", kNewEntry});
}

void TFormServiceDlg::SetNewRowDefaults() {
  ksdb::TKSDBTable* t = tblService;
  ksdb::TKSDBTable* admin = DM1()->tblAdministration;
  if (!admin->Active()) admin->Open();
  admin->First();
  if (!admin->Eof()) t->FieldByName("Church_Name")->SetAsString(admin->FieldByName("Church_Name")->AsString());
  const std::string year = CurrentClubYear();
  t->FieldByName("Club_Year")->SetAsString(year);
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYear(year);
  const TDateTime last = TClubCalendarRoutines::GetLastDateInClubYear(year);
  // A date of zero or less means the calendar gave none for the year, and the field is then left
  // as it is.
  if (first > 0) t->FieldByName("From_Date")->SetAsDateTime(first);
  if (last > 0) t->FieldByName("To_Date")->SetAsDateTime(last);
  t->FieldByName("Yr_Count")->SetAsInteger(1);
  t->FieldByName("Service_Pin")->SetAsInteger(1);
}

void TFormServiceDlg::RecordReady() {
  // cbClubNameSelect puts this name back when it refuses a change of club.
  FClubNameBeforeEdit = FNewRecord ? std::string() : tblService->FieldByName("Club_Name")->AsString();
  TField* person = tblService->FieldByName("Person_ID");
  // Zero stands for no former leader, so the save then updates the totals of the current person
  // only.
  FPersonIDBeforeEdit = FNewRecord || person->IsNull() ? 0 : person->AsInteger();
  lblTip->SetColor(FNewRecord ? clYellow : clBtnFace);
}

std::vector<TRecordDialog::TRequired> TFormServiceDlg::RequiredFields() {
  return {{cbMember->Text().empty(), cbMember, "A Member Name is required"},
          {cbRole->Text().empty(), cbRole, "A Leadership Role is required"},
          {Trim(cbClubYear->Text()).empty(), cbClubYear,
           "A Club Year is required.\nNote: You may enter a span of years to indicate several years of service. If "
           "you do enter a span, be sure the \"Count As\" value is set correctly."}};
}

void TFormServiceDlg::cbMemberSelect(TPersistent*) {
  if (cbMember->KeyValue().empty()) return;
  FFormPerson_ID = StrToIntDef(cbMember->KeyValue(), 0);
  // While a record is loading, its stored role and club must stay. Only a choice made afterwards
  // replaces them with the member's primary role and club of the current year.
  if (!FSettingUpRecord && FormMain() != nullptr) {
    if (!Editing()) tblService->Edit();
    PostComponentEditValues();
    tblService->FieldByName("Leadership_Role")
        ->SetAsString(TAttendanceCounts::GetPrimaryLeaderRoleInYear(FFormPerson_ID, CurrentClubYear()));
    tblService->FieldByName("Club_Name")->SetAsString(FormMain()->GetPrimaryClubNameForMember(FFormPerson_ID));
  }
  UpdateCaption();
}

// Keeps the date range in step with the year. A year without calendar dates clears both fields, so
// the dates of the year entered before do not stay behind.
void TFormServiceDlg::cbClubYearChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm || FFormClosing || FIsLocked) return;
  const std::string year = Trim(cbClubYear->Text());
  if (year.empty() || !tblService->Active()) return;
  if (!Editing()) tblService->Edit();
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYear(year);
  const TDateTime last = TClubCalendarRoutines::GetLastDateInClubYear(year);
  TField* from = tblService->FieldByName("From_Date");
  TField* to = tblService->FieldByName("To_Date");
  if (first > 0) from->SetAsDateTime(first);
  else from->Clear();
  if (last > 0) to->SetAsDateTime(last);
  else to->Clear();
}

// Works out the count when the box is left, since a half-typed year would fail the test on each
// keystroke. Leaving it with "2015-2020" while the row is being edited sets the count to 5.
void TFormServiceDlg::cbClubYearExit(TPersistent*) {
  const std::string year = Trim(cbClubYear->Text());
  if (year.empty() || FFormClosing || FIsLocked) return;
  int32_t count = 0;
  // Only a span of two four-digit years counts; anything else (a VBS or
  // camp year, "2019-20") would store a wrong count, so it stays.
  if (!ServiceYearCount(year, count)) {
    ShowInformationMessage("Unable to calculate the # Yrs based on this Club Year value");
    return;
  }
  if (Editing()) tblService->FieldByName("Yr_Count")->SetAsInteger(count);
}

void TFormServiceDlg::cbClubNameSelect(TPersistent*) {
  if (FSettingUpRecord || FPerformingValidation) return;
  // Only a Leader-in-Training row of the current club year is held back; other roles and years may
  // change club freely.
  if (tblService->FieldByName("Leadership_Role")->AsString() != "Leader-in-Training" ||
      Trim(cbClubYear->Text()) != CurrentClubYear())
    return;
  ShowWarningMessage(
      "You should not use this Leadership Service dialog to change a member's Leader-in-Training Club Name for the "
      "current club year. (Prior club years are ok to edit however.)\n\nInstead, open the member form for this "
      "person and change the LIT Club Name there.");
  // Putting the old name back may fire this handler again, and the flag makes that call return at
  // once instead of warning twice.
  FPerformingValidation = true;
  cbClubName->SetText(FClubNameBeforeEdit);
  if (Editing()) tblService->FieldByName("Club_Name")->SetAsString(FClubNameBeforeEdit);
  SetActiveControl(cbClubName);
  FPerformingValidation = false;
}

bool TFormServiceDlg::AddChurchNameLookupValue() {
  return ShowAddLookupValueDialog("Gen_Church_Name", " Church Name ");
}

void TFormServiceDlg::cbChurchSelect(TPersistent*) {
  if (FSettingUpRecord || cbChurch->Text() != kNewEntry) return;
  const bool added = AddChurchNameLookupValue();
  FillChurchList();
  // The add dialog hands the new name over through the main window, so it is read only when
  // something was added. Otherwise an earlier addition could be taken for this one.
  const std::string value = added && FormMain() != nullptr ? FormMain()->LastNewLookupValueAdded : std::string();
  if (!Editing()) tblService->Edit();
  if (!value.empty()) {
    cbChurch->SetText(value);
    tblService->FieldByName("Church_Name")->SetAsString(value);
  } else {
    // After a cancel the "<new>" entry must not stay in the box, or it could be stored as a church
    // name.
    cbChurch->SetText("");
    tblService->FieldByName("Church_Name")->Clear();
  }
}

// A date of zero or less is stored as null, so that an empty date does not become a real day in
// the row.
void TFormServiceDlg::BeforePostRow() {
  for (const char* name : {"From_Date", "To_Date"}) {
    TField* f = tblService->FieldByName(name);
    if (!f->IsNull() && f->AsDateTime() <= 0) f->Clear();
  }
}

bool TFormServiceDlg::SaveAllChanges() {
  // The pending control values go to the row before the checks and the post.
  PostComponentEditValues();
  if (!Validate()) return false;
  try {
    const std::string year = Trim(cbClubYear->Text());
    if (FNewRecord) {
      ksdb::TKSDBQuery* q = OwnQuery();
      q->SetSQL("select Leader_Service_ID from Leader_Service where Person_ID = :vPerson_ID and Club_Year = :vClub_Year");
      q->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
      q->ParamByName("vClub_Year")->SetAsString(year);
      q->Open();
      // Any row for this person with the same year text blocks a new one. The answer is kept so
      // that the query can be closed before the message is shown.
      const bool taken = !q->Eof();
      q->Close();
      if (taken) {
        ShowInformationMessage(
            "There is already a Service record for the " + year +
            " Club Year.  You should enter only one service record per club year. (If you have more than one "
            "record for the same year, the total years of service calculation would be inaccurate.) \n\nSelect "
            "the primary leadership role for this leader for this year of service ,and use the Note field if you "
            "want to track any secondary leadership role.");
        FRecordHasChanged = true;
        return false;
      }
    }
    if (Editing()) tblService->Post();
    // Cleared right after the post: a second save would otherwise find the row just stored and
    // refuse it as a duplicate. This also holds when one of the updates below throws.
    FNewRecord = false;
    // The totals come after the post so that they can take in the row as saved.
    UpdatePersonYearsOfService(FFormPerson_ID);
    UpdatePersonServicePinYears(FFormPerson_ID);
    // A row moved to another leader leaves the former one's sums short.
    if (FPersonIDBeforeEdit != 0 && FPersonIDBeforeEdit != FFormPerson_ID) {
      UpdatePersonYearsOfService(FPersonIDBeforeEdit);
      UpdatePersonServicePinYears(FPersonIDBeforeEdit);
    }
    // The next save compares against the person just saved, so a second move updates the right
    // former leader.
    FPersonIDBeforeEdit = FFormPerson_ID;
    FRecordHasChanged = false;
    return true;
  } catch (const std::exception& e) {
    // A failed post or update is logged and shown, and FRecordHasChanged is not reset on this
    // path.
    const std::string message = e.what();
    WriteErrorLog(std::string("FormServiceDlg.SaveAllChanges: ") + message);
    ShowErrorMessage(message);
    return false;
  }
}

}  // namespace ks
