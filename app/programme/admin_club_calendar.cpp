// The Club Setup tab of the administration window, continued: the club
// assignments by grade and gender (and the move of members when a grade's
// club changes), the club calendars with their offering funds, and the
// dialogs the calendar opens.
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_datasets.h"
#include "app/programme/admin_window.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/copy_themes_dialog.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {


TFormMain* CalendarMainForm() { return dynamic_cast<TFormMain*>(FormMain()); }

std::vector<std::string> CalendarColumn(const std::string& aSql, const std::string& aClubYear) {
  std::vector<std::string> values;
  TRavirQuery q(aSql);
  if (!aClubYear.empty()) q.Str("vClub_Year", aClubYear);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) values.push_back(r.Fields().Fields(0)->AsString());
  return values;
}

std::string CalendarQuoted(const std::string& aText) { return "\"" + aText + "\""; }

// The order grades are promoted in: N, P0, P1, P2, TK, K, then 1 to 12.
int CalendarGradeSequence(const std::string& aGrade) {
  static const char* const kEarly[] = {"N", "P0", "P1", "P2", "TK", "K"};
  for (int i = 0; i < 6; ++i)
    if (aGrade == kEarly[i]) return i - 2;
  try {
    size_t used = 0;
    const int grade = std::stoi(aGrade, &used);
    if (used == aGrade.size()) return grade + 3;
  } catch (const std::exception&) {
  }
  return 0;
}

}  // namespace

// ---- club assignments --------------------------------------------------------------------------

void TFormAdmin::FillAssignmentChoices() {
  const std::string shown = dxBarComboClubAssignmentsClubYear->Text();
  colAssignmentClub_Name->Properties().Items =
      shown.empty() || shown == "(All)"
          ? CalendarColumn("select distinct Club_Name from Gen_Club_Name order by Club_Name", "")
          : CalendarColumn("select distinct Club_Name from Gen_Club_Name where Club_Year = :vClub_Year order by Club_Name",
                   shown);
  colAssignmentMeeting_Day->Properties().Items =
      CalendarColumn("select distinct Meeting_Day from Gen_Club_Name where Club_Year = :vClub_Year order by Meeting_Day",
             CurrentClubYear());
}

void TFormAdmin::BindClubCalendarEvents() {
  ksdb::TKSDBTable* assignments = tblGen_Club_Assignment;
  const TDataSetNotifyEvent refuse = assignments->BeforeEdit;
  assignments->BeforeEdit = [this, refuse](TDataSet* d) {
    if (refuse) refuse(d);
    FClubAssignmentClubNameBeforeEdit = d->FieldByName("Club_Name")->AsString();
    FClubAssignmentGradeBeforeEdit = d->FieldByName("Grade")->AsString();
    FClubAssignmentGenderBeforeEdit = d->FieldByName("Gender")->AsString();
  };
  assignments->BeforeInsert = [this, refuse](TDataSet* d) {
    if (refuse) refuse(d);
    FClubAssignmentClubNameBeforeEdit.clear();
    FClubAssignmentGradeBeforeEdit.clear();
    FClubAssignmentGenderBeforeEdit.clear();
  };
  assignments->AfterInsert = [this](TDataSet* d) {
    // The row belongs to the year it is typed under, so it stays shown.
    d->FieldByName("Club_Year")->SetAsString(ShownClubYearOr(dxBarComboClubAssignmentsClubYear));
    d->FieldByName("Grade_Sequence")->SetAsInteger(0);
  };
  assignments->AfterOpen = [](TDataSet* d) {
    d->FieldByName("Club_Name")->OnChange = [d](TField* f) {
      if (!IsEditMode(d->State())) return;
      d->FieldByName("Meeting_Day")
          ->SetAsString(TClubCalendarRoutines::GetClubMeetingDayInYear(f->AsString(),
                                                                       d->FieldByName("Club_Year")->AsString()));
    };
  };
  assignments->BeforePost = [this](TDataSet* d) {
    for (const char* field : {"Grade", "Gender", "Club_Name", "Meeting_Day"})
      if (Trim(d->FieldByName(field)->AsString()).empty()) {
        ShowInformationMessage("Values are required for all fields");
        Abort();
      }
    d->FieldByName("Grade_Sequence")->SetAsInteger(CalendarGradeSequence(d->FieldByName("Grade")->AsString()));
    FAssignmentWasEdited = d->State() == dsEdit;
  };
  assignments->AfterPost = [this](TDataSet* d) {
    const std::string oldClub = FClubAssignmentClubNameBeforeEdit;
    const std::string newClub = d->FieldByName("Club_Name")->AsString();
    const bool edited = FAssignmentWasEdited;
    FAssignmentWasEdited = false;
    FClubAssignmentClubNameBeforeEdit.clear();
    // The question speaks of the current year's members: a row set up for
    // another year moves nobody.
    if (!edited || oldClub.empty() || oldClub == newClub || d->FieldByName("Club_Year")->AsString() != CurrentClubYear())
      return;
    ReassignMembers(oldClub, newClub, FClubAssignmentGradeBeforeEdit, FClubAssignmentGenderBeforeEdit);
  };
  assignments->OnEditError = [](TDataSet* d, EDatabaseError& e, TDataAction& action) {
    action = HandleDataSetError(d, e);
  };
  assignments->OnPostError = assignments->OnEditError;
  assignments->OnDeleteError = assignments->OnEditError;

  ksdb::TKSDBTable* calendar = tblClub_Session;
  const TDataSetNotifyEvent refuseCalendar = calendar->BeforeEdit;
  calendar->BeforeEdit = [this, refuseCalendar](TDataSet* d) {
    if (FRestoringOfferingFund) return;
    if (refuseCalendar) refuseCalendar(d);
    FOfferingFundBeforeEdit = d->FieldByName("Offering_Fund")->AsString();
  };
  // Club dates are added and deleted by the club date dialog only.
  calendar->BeforeInsert = [](TDataSet*) { Abort(); };
  calendar->BeforeDelete = [](TDataSet*) { Abort(); };
  calendar->BeforePost = [](TDataSet* d) { StampModified(d); };
  calendar->AfterPost = [this](TDataSet*) {
    if (FRestoringOfferingFund) return;
    OfferingFundAfterPost();
  };
}

void TFormAdmin::ReassignMembers(const std::string& aOldClub, const std::string& aNewClub, const std::string& aGrade,
                                 const std::string& aGender) {
  const std::string year = CurrentClubYear();
  const std::string match =
      " from Role inner join Person on (Role.Person_ID = Person.Person_ID) where Role.Club_Year = :vClub_Year and "
      "Role.Club_Name = :vClub_Name and Person.Grade = :vGrade and Person.Gender = :vGender";
  const auto bind = [&](TRavirQuery& q) -> TRavirQuery& {
    return q.Str("vClub_Year", year).Str("vClub_Name", aOldClub).Str("vGrade", aGrade).Str("vGender", aGender);
  };
  int count = 0;
  {
    TRavirQuery q("select distinct Role.Person_ID" + match);
    count = bind(q).RowCount();
  }
  const std::string members = "Grade " + aGrade + " " + aGender + " members using the old Club Name of: " + CalendarQuoted(aOldClub);
  if (count <= 0) {
    ShowInformationMessage("There are no " + members + " therefore it will not be necessary to update any member records.");
    return;
  }
  if (!AskYesNo("There are " + std::to_string(count) + " " + members + "." + "\r\r" +
                "Do you want to update those records to the new Club Name of: " + CalendarQuoted(aNewClub) + "?" + "\r\r" +
                "Note: Only the Member's session records for the Current Club Year will be updated, thereby leaving "
                "previous Club Year session records intact."))
    return;
  TCursorGuard wait;
  if (TFormManager* manager = FormManager()) {
    manager->CloseAllWindows();
    manager->CloseSomeForms(false, true);
  }
  struct TMover {
    int32_t Person_ID;
    std::string Mailing_Name;
  };
  std::vector<TMover> movers, locked;
  {
    TRavirQuery q("select distinct Role.Person_ID, Person.Mailing_Name" + match + " and Role.IsPrimary = True");
    for (ksdb::TKSDBQuery& r = bind(q).Open(); !r.Eof(); r.Next()) {
      TMover m{r.Fields().Fields(0)->AsInteger(), r.Fields().Fields(1)->AsString()};
      (PersonIsLocked(m.Person_ID) ? locked : movers).push_back(m);
    }
  }
  std::string failure;
  try {
    TDatabaseTransaction transaction;
    for (const TMover& m : movers) {
      for (const char* table : {"Role", "Person_Session"}) {
        TRavirQuery update(std::string("update ") + table +
                           " set Club_Name = :vNew where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
                           "Club_Name = :vOld");
        update.Str("vNew", aNewClub).Int("vPerson_ID", m.Person_ID).Str("vClub_Year", year).Str("vOld", aOldClub).Exec();
      }
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    WriteErrorLog("FormAdmin.ReassignClub: " + failure);
    ShowErrorMessage("FormAdmin.ReassignClub: " + failure);
  } else {
    for (const TMover& m : locked)
      ShowWarningMessage(m.Mailing_Name + " is currently checked out, so you cannot change the Club Name at this time.");
  }
  if (TDM1* dm = DM1())
    for (const char* table : {"Person", "Role", "Gen_Club_Assignment"}) dm->RefreshDataSetsUsingTableName(table);
}

// ---- club calendars ----------------------------------------------------------------------------

void TFormAdmin::OfferingFundAfterPost() {
  TDataSet* d = tblClub_Session;
  const std::string before = FOfferingFundBeforeEdit;
  const std::string after = d->FieldByName("Offering_Fund")->AsString();
  FOfferingFundBeforeEdit.clear();
  TMainWindowRoutines* main = FormMain();
  IMainWindowShell* shell = MainWindowShell();
  // A date without a fund had no offerings under one to move; a date
  // whose fund is cleared keeps its offerings where they are.
  const int32_t fundID = main != nullptr && !after.empty() ? main->GetFundID(after) : -1;
  // (A fund name that names no one fund has nothing to move the offerings to.)
  if (main != nullptr && !before.empty() && fundID >= 0 && before != after) {
    const TDateTime date = d->FieldByName("Session_Date")->AsDateTime();
    const std::string club = d->FieldByName("Club_Name")->AsString();
    const std::string year = d->FieldByName("Club_Year")->AsString();
    const int32_t sessionID = d->FieldByName("Session_ID")->AsInteger();
    if (!FOfferingFundChangeMessageHasBeenShown) {
      FOfferingFundChangeMessageHasBeenShown = true;
      ShowInformationMessage(
          "When the Offering Fund is changed here, all session records for the corresponding Club and Date will be "
          "updated to use the newly assigned Fund, and all auto-created Donation records used to track the offering "
          "amounts for each member will be updated to use the new Fund.");
    }
    struct TOffering {
      int32_t Person_ID;
      Currency Amount;
    };
    std::vector<TOffering> offerings;
    {
      TRavirQuery q(
          "select Person_ID, Offering from Person_Session where Session_Date = :vSession_Date and Club_Name = "
          ":vClub_Name and Offering > 0");
      q.Date("vSession_Date", date).Str("vClub_Name", club);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
        offerings.push_back({r.Fields().Fields(0)->AsInteger(), r.Fields().Fields(1)->AsCurrency()});
    }
    std::string failure;
    if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(offerings.size()));
    try {
      TDatabaseTransaction transaction;
      TRavirQuery sessions(
          "update Person_Session set Fund_ID = :vFund_ID where Session_Date = :vSession_Date and Club_Name = "
          ":vClub_Name");
      sessions.Int("vFund_ID", fundID).Date("vSession_Date", date).Str("vClub_Name", club).Exec();
      for (const TOffering& o : offerings) {
        TRavirQuery move(
            "update Donation set Fund = :vFund, Fund_ID = :vFund_ID where Person_ID = :vPerson_ID and Date_Received = "
            ":vDate_Received and Fund = :vOld_Fund and AutoCreated = True");
        move.Str("vFund", after)
            .Int("vFund_ID", fundID)
            .Int("vPerson_ID", o.Person_ID)
            .Date("vDate_Received", date)
            .Str("vOld_Fund", before)
            .Exec();
        main->UpdateOfferingDonationTotal(o.Person_ID, fundID, date, year, o.Amount);
        if (shell != nullptr) shell->LongProcessProgress();
      }
      transaction.Commit();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (shell != nullptr) shell->LongProcessCleanup(nullptr);
    if (!failure.empty()) {
      // Nothing moved: the date keeps the fund its offerings are under.
      TRavirQuery restore("update Club_Session set Offering_Fund = :vFund where Session_ID = :vSession_ID");
      restore.Str("vFund", before).Int("vSession_ID", sessionID).Exec();
      FRestoringOfferingFund = true;
      try {
        d->Refresh();
      } catch (...) {
        FRestoringOfferingFund = false;
        throw;
      }
      FRestoringOfferingFund = false;
      WriteErrorLog("FormAdmin.OfferingFundChange: " + failure);
      ShowErrorMessage("FormAdmin.OfferingFundChange: " + failure);
    }
    if (TDM1* dm = DM1()) {
      dm->RefreshDataSetsUsingTableName("Person_Session");
      dm->RefreshDataSetsUsingTableName("Donation");
    }
  }
  if (TFormMain* shown = CalendarMainForm()) shown->SetCurrentWeekCaptions();
}

void TFormAdmin::ActionExpandAllExecute(TPersistent*) { cxGridCalendarTV1->FullExpand(); }

void TFormAdmin::ActionCollapseAllExecute(TPersistent*) { cxGridCalendarTV1->FullCollapse(); }

void TFormAdmin::CopyThemes() {
  admin::PostPending(tblClub_Session);
  auto* dialog = MakeForm<TFormCopyThemesDlg>(Application);
  dialog->SetClub_Year(ShownClubYearOr(dxBarComboClubCalendarsClubYear));
  ShowModalAndFree(dialog);
  if (admin::IsOpen(tblClub_Session)) tblClub_Session->Refresh();
}

void TFormAdmin::AddOrDeleteDates() {
  admin::PostPending(tblClub_Session);
  ShowModalAndFree(MakeForm<TFormSessionModDlg>(Application));
  tblClub_Session->Close();
  tblClub_Session->Open();
  SetGenClubCalendarFilters();
}

void TFormAdmin::ExportCalendar() {
  // The dialog frees itself when it closes.
  auto* dialog = MakeForm<TFormExportDlg>(Application);
  dialog->SetGrid(cxGridCalendarTV1);
  dialog->SetFilename("Club_Calenders");
  dialog->ShowModal();
}

}  // namespace ks
