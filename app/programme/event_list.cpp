#include "app/programme/event_list.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kEventCR = "\r";

int32_t EventIntAt(TGridView* aView, int aRecord, const char* aField) {
  return aView->DataController().Value(aRecord, aView->ColumnByFieldName(aField)).AsInteger();
}

}  // namespace

void RegisterEventList() {
  TFormManager::RegisterListClass(1, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormEventList>(Owner, Tab, PersonID);
  });
}

// ---- set-up ------------------------------------------------------------------------------------

void TFormEventList::SetupTheList() {
  FFilling = true;
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = tblEvent;
  dsList->SetDataSet(tblEvent);
  CreateListFields(*tblEvent, {{"vMember_Name", 60},
                               {"vMember_Type", 10},
                               {"vGrade", 3},
                               {"vBirth_Date", 10},
                               {"vGender", 6},
                               {"vClub_Name", 30},
                               {"vPrimary_Phone", 30},
                               {"vPrimary_Email", 60}});
  tblEvent->OnCalcFields = [this](TDataSet* d) { CalcRow(d); };
  tblEvent->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  CurrentTV->OnDblClick = [this](TPersistent*) { DoOpen(); };
  PanelClientAreaHeader->SetHeight(30);
  SetClubYear();
  FFilling = false;
  ApplyFilter();
  tblEvent->Open();
}

void TFormEventList::HideMemberLinkActions() {
  TFormListAncestor::HideMemberLinkActions();
  FCalcMembers = false;
  for (TGridColumn* c : {colvMember_Name, colvPrimary_Phone, colvPrimary_Email, colvMember_Type, colvBirth_Date,
                         colvGender, colvGrade, colvClub_Name})
    c->SetVisible(false);
  ApplyFilter();
}

void TFormEventList::SetClubYear() {
  const bool was = FFilling;
  FFilling = true;
  FillBarComboWithClubYearsAtCurrent(cbClubYear);
  FFilling = was;
  if (!FFilling && tblEvent->Active()) ApplyFilter();
}

void TFormEventList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  if (PersonID > 0) PrinterLink->ReportTitle = "Events for " + GetPersonMailingName(PersonID);
}

// ---- the filter --------------------------------------------------------------------------------

std::string TFormEventList::FilterText() const {
  // "(All)" is every event, those without a club year included.
  return ClubYearAndMemberFilter(cbClubYear->Text(), PersonID);
}

void TFormEventList::ApplyFilter() {
  TCursorGuard cursor;
  SetDataSetFilter(tblEvent, FilterText());
}

void TFormEventList::cbClubYearChange(TPersistent*) {
  if (!FFilling) ApplyFilter();
}

// ---- rows --------------------------------------------------------------------------------------

const TFormEventList::TMemberValues& TFormEventList::ValuesOf(int32_t aPerson_ID) {
  if (!FMembersRead) {
    FMembersRead = true;
    if (TMainWindowRoutines* main = FormMain()) {
      FPrimaryClubs = main->GetPrimaryClubNamesOfMembers();
      FHouseholdContacts = main->GetPrimaryPhonesAndEmails();
    }
    TRavirQuery q("select Person_ID, Household_ID, Filing_Name, Member_Type, Grade, Birth_Date, Gender from Person");
    ksdb::TKSDBQuery& r = q.Open();
    TField* id = r.FieldByName("Person_ID");
    TField* name = r.FieldByName("Filing_Name");
    TField* type = r.FieldByName("Member_Type");
    TField* grade = r.FieldByName("Grade");
    TField* birth = r.FieldByName("Birth_Date");
    TField* gender = r.FieldByName("Gender");
    TField* household = r.FieldByName("Household_ID");
    for (; !r.Eof(); r.Next()) {
      TMemberValues& v = FMembers[id->AsInteger()];
      v.Household_ID = household->IsNull() ? 0 : household->AsInteger();
      v.Name = name->AsString();
      v.Type = type->AsString();
      v.Grade = grade->AsString();
      // A birth date never entered is the zero date, or none.
      if (!birth->IsNull() && birth->AsDateTime() > 0) v.BirthDate = DateToStr(birth->AsDateTime());
      v.Gender = gender->AsString();
    }
  }
  auto it = FMembers.find(aPerson_ID);
  if (it == FMembers.end()) it = FMembers.emplace(aPerson_ID, TMemberValues{}).first;
  TMemberValues& v = it->second;
  if (!v.LookedUp) {
    v.LookedUp = true;
    // The primary club of the year, and the primary phone and e-mail of the
    // member's household.
    const auto club = FPrimaryClubs.find(aPerson_ID);
    if (club != FPrimaryClubs.end()) v.Club = club->second;
    const auto contacts = FHouseholdContacts.find(v.Household_ID);
    if (contacts != FHouseholdContacts.end()) {
      v.Phone = contacts->second.first;
      v.Email = contacts->second.second;
    }
  }
  return v;
}

void TFormEventList::CalcRow(TDataSet* d) {
  if (!FCalcMembers) return;
  const int32_t person = d->FieldByName("Person_ID")->AsInteger();
  if (person <= 0) return;
  const TMemberValues& v = ValuesOf(person);
  d->FieldByName("vMember_Name")->SetAsString(v.Name);
  d->FieldByName("vMember_Type")->SetAsString(v.Type);
  d->FieldByName("vGrade")->SetAsString(v.Grade);
  d->FieldByName("vBirth_Date")->SetAsString(v.BirthDate);
  d->FieldByName("vGender")->SetAsString(v.Gender);
  d->FieldByName("vClub_Name")->SetAsString(v.Club);
  d->FieldByName("vPrimary_Phone")->SetAsString(v.Phone);
  d->FieldByName("vPrimary_Email")->SetAsString(v.Email);
}

void TFormEventList::RefreshTheList() {
  TCursorGuard cursor;
  FMembers.clear();
  FPrimaryClubs.clear();
  FHouseholdContacts.clear();
  FMembersRead = false;
  ReopenKeepingRow(tblEvent, "Event_ID");
  FNeedsRefreshing = false;
}

// ---- the actions -------------------------------------------------------------------------------

void TFormEventList::DoNew() {
  if (TFormManager* manager = FormManager()) manager->ShowEventDialog(0, PersonID);
}

void TFormEventList::DoOpen() {
  TFormManager* manager = FormManager();
  const int record = CurrentTV->FocusedRecord();
  if (manager == nullptr || record < 0) return;
  manager->ShowEventDialog(EventIntAt(CurrentTV, record, "Event_ID"), EventIntAt(CurrentTV, record, "Person_ID"));
}

void TFormEventList::DoDelete() {
  TMainWindowRoutines* main = FormMain();
  std::vector<int32_t> ids;
  for (int record : CurrentTV->SelectedRecords()) ids.push_back(EventIntAt(CurrentTV, record, "Event_ID"));
  if (ids.empty() && CurrentTV->FocusedRecord() >= 0)
    ids.push_back(EventIntAt(CurrentTV, CurrentTV->FocusedRecord(), "Event_ID"));
  if (main == nullptr || ids.empty()) return;
  const auto locate = [this](int32_t anID) {
    return tblEvent->Active() && tblEvent->Locate("Event_ID", Variant(anID), {});
  };
  const std::string blank = std::string(kEventCR) + kEventCR;
  if (ids.size() == 1) {
    if (!locate(ids.front())) return;
    if (!AskYesNo("Delete the " + tblEvent->FieldByName("Event_Name")->AsString() + " Event record for " +
                  GetPersonMailingName(tblEvent->FieldByName("Person_ID")->AsInteger()) + "?" + blank +
                  "Note: Award records associated with this event will also be deleted."))
      return;
  } else if (!AskYesNo("Delete all of the selected Event records?" + blank +
                       "Note: Award records associated with these events will also be deleted.")) {
    return;
  }
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(ids.size()));
  struct TCleanup {
    IMainWindowShell* Shell;
    ~TCleanup() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } cleanup{shell};
  for (int32_t id : ids) {
    if (shell != nullptr) shell->LongProcessProgress();
    if (!locate(id)) continue;
    const int32_t person = tblEvent->FieldByName("Person_ID")->AsInteger();
    if (person > 0 && PersonIsLocked(person)) {
      ShowInformationMessage("The record for " + GetPersonMailingName(person) + " is locked and cannot be deleted.");
      continue;
    }
    // The routine reports its own failure.
    main->DeleteEvent(tblEvent);
  }
  CurrentTV->ClearSelection();
  RefreshTheList();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(0);
    manager->RefreshAList(1);
  }
}

}  // namespace ks
