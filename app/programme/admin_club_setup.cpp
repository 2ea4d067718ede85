// The Club Setup tab of the administration window: the filters of its
// sub-tabs, the opening of each sub-tab, the club names with their dues,
// points and logos, and the club actions (new, delete, merge).
#include <set>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/attendance_counts.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/programme/add_new_club_dialog.h"
#include "app/programme/admin_datasets.h"
#include "app/programme/admin_window.h"
#include "app/programme/merge_clubs_dialog.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr const char* kAllRows = "(All)";
constexpr const char* kClubSetupBreak = "\r\r";


TFormMain* SetupMainForm() { return dynamic_cast<TFormMain*>(FormMain()); }

// The main window's minute timer is off while a filter applies, and on
// again however the filter ends.
class TClubFilterTimerPause {
 public:
  TClubFilterTimerPause() {
    if (TMainWindowRoutines* main = FormMain()) main->SetMinuteTimerEnabled(false);
  }
  ~TClubFilterTimerPause() {
    if (TMainWindowRoutines* main = FormMain()) main->SetMinuteTimerEnabled(true);
  }
  TClubFilterTimerPause(const TClubFilterTimerPause&) = delete;
  TClubFilterTimerPause& operator=(const TClubFilterTimerPause&) = delete;
};

// "(All)" sets no condition on its column.
void SetupAddCondition(std::string& aFilter, const std::string& aField, const std::string& aValue) {
  if (aValue == kAllRows) return;
  if (!aFilter.empty()) aFilter += " and ";
  aFilter += aField + " = " + QuotedSqlText(aValue);
}

void SetupApplyFilter(TDataSet* aDataSet, const std::string& aFilter) {
  aDataSet->SetFilteredValue(false);
  aDataSet->SetFilter(aFilter);
  aDataSet->SetFilteredValue(!aFilter.empty());
}

void SetupSelectIfEmpty(TComboBox* aList, const std::string& aText) {
  if (!aList->Text().empty()) return;
  aList->SetItemIndex(aList->Items.IndexOf(aText));
}

std::string SetupQuoted(const std::string& aText) { return "\"" + aText + "\""; }

Currency SetupMoneyOf(TField* aField) { return aField->IsNull() ? Currency() : aField->AsCurrency(); }

const Currency kClubDuesCent = Currency::FromScaled(100);

const char* const kClubNamesHelp[] = {
    "CLUB NAMES",
    "Each column is one club of the club year chosen under \"Show:\". Type over a value to change it; the change is "
    "saved when you leave the club or press Save.",
    "Changing a club's name renames the club in every record of that club year that uses it (roles, session "
    "records, assignments, team names). All record windows are closed first.",
    "DUES: When dues are collected, a club with an Annual Dues Amount must also have a Weekly Dues Amount, and the "
    "other way round. An empty annual amount is worked out from the weekly amount and the number of weeks.",
    "POINTS: Keep the points of each check-in category modest (100 or less); the points fields hold at most 32,768.",
    "LOGO: Use \"Load Logo...\" to choose a picture for the selected club, \"Clear Logo\" to remove it.",
    "To stop using a club, set its Club Status to \"Inactive\" rather than deleting it.",
};

const char* const kCalendarHelp[] = {
    "CLUB CALENDARS",
    "Each row is one date of a club's calendar. The theme, quarter, offering fund, note and responsibilities can be "
    "typed over; the dates themselves are changed with \"Add or Delete Dates\".",
    "Changing a date's Offering Fund moves the offerings of that date to the new fund.",
    "\"Copy Themes\" copies the themes of one club to another club of the same club year.",
};

template <size_t N>
void SetupToggleHelp(TMemo* aMemo, const char* const (&aLines)[N], int aWidth) {
  if (aMemo->Visible()) {
    aMemo->Hide();
    return;
  }
  TStringList lines;
  bool first = true;
  for (const char* line : aLines) {
    if (!first) lines.Add("");
    lines.Add(line);
    first = false;
  }
  aMemo->SetLines(lines);
  aMemo->SetWidth(aWidth);
  aMemo->Show();
}

}  // namespace

// ---- the filters -------------------------------------------------------------------------------

std::string TFormAdmin::ShownClubYearOr(TComboBox* aList) const {
  const std::string year = aList->Text();
  return year.empty() || year == kAllRows ? CurrentClubYear() : year;
}

void TFormAdmin::SetGenClubNameFilters() {
  if (FSettingUpForm) return;
  TClubFilterTimerPause pause;
  std::string filter;
  SetupAddCondition(filter, "Club_Year", dxBarComboClubNamesClubYear->Text());
  SetupAddCondition(filter, "Club_Status", dxBarComboClubStatus->Text().empty() ? kAllRows : dxBarComboClubStatus->Text());
  SetupApplyFilter(tblGen_Club_Name, filter);
  ShowClubNamesGrid();
}

void TFormAdmin::ShowClubNamesGrid() {
  if (tblGen_Club_Name->Active()) cxGridClubNames->SetVisible(!tblGen_Club_Name->IsEmpty());
}

void TFormAdmin::SetGenClubCalendarFilters() {
  if (FSettingUpForm || AdminPopulatingComboBoxes()) return;
  TClubFilterTimerPause pause;
  std::string filter;
  SetupAddCondition(filter, "Club_Year", dxBarComboClubCalendarsClubYear->Text());
  SetupAddCondition(filter, "Club_Name",
               dxBarComboCalendarClubNames->Text().empty() ? kAllRows : dxBarComboCalendarClubNames->Text());
  SetupApplyFilter(tblClub_Session, filter);
}

void TFormAdmin::SetGenClubAssignmentFilters() {
  if (FSettingUpForm || AdminPopulatingComboBoxes()) return;
  TClubFilterTimerPause pause;
  std::string filter;
  SetupAddCondition(filter, "Club_Year", dxBarComboClubAssignmentsClubYear->Text());
  SetupApplyFilter(tblGen_Club_Assignment, filter);
}

void TFormAdmin::SetGenTeamNameFilters() {
  if (FSettingUpForm || AdminPopulatingComboBoxes()) return;
  admin::RefreshOrOpen(tblGen_Club_Team_Name);
  std::string filter;
  SetupAddCondition(filter, "Club_Year", dxBarComboTeamNamesClubYear->Text());
  SetupApplyFilter(tblGen_Club_Team_Name, filter);
}

void TFormAdmin::dxBarComboClubAssignmentsClubYearChange(TPersistent*) {
  if (FSettingUpForm || AdminPopulatingComboBoxes()) return;
  FillAssignmentChoices();
  SetGenClubAssignmentFilters();
}

void TFormAdmin::dxBarComboClubCalendarsClubYearChange(TPersistent*) {
  if (FSettingUpForm || AdminPopulatingComboBoxes()) return;
  if (TMainWindowRoutines* main = FormMain()) {
    cardSession_Count->Caption = "Number of " + main->Current_Meeting_Mode + "s";
    colCalendarWeek_Number->Caption = main->Current_Meeting_Mode;
  }
  SetGenClubCalendarFilters();
}

// ---- opening the tab and its sub-tabs ----------------------------------------------------------

void TFormAdmin::ClubSetupTabShown() {
  TTabSheet* page = cxPageControlClubSetup->ActivePage();
  if (page == TabSheetClubNames) {
    admin::RefreshOrOpen(tblGen_Club_Team_Name);
    if (TDM1* dm = DM1()) {
      OpenShared(dm->tblGen_Club_Year);
      OpenShared(dm->tblGen_Club_Name);
    }
    SetGenTeamNameFilters();
    SetupSelectIfEmpty(dxBarComboClubNamesClubYear, CurrentClubYear());
    if (dxBarComboClubStatus->ItemIndex() < 0) dxBarComboClubStatus->SetItemIndex(0);
  } else if (page == TabSheetClubCalendars) {
    SetupSelectIfEmpty(dxBarComboClubCalendarsClubYear, CurrentClubYear());
    if (dxBarComboCalendarClubNames->ItemIndex() < 0 && dxBarComboCalendarClubNames->Items.Count() > 0)
      dxBarComboCalendarClubNames->SetItemIndex(0);
  }
  OpenClubSetupPage(page);
}

void TFormAdmin::cxPageControlClubSetupChange(TPersistent*) {
  if (FSettingUpForm || FApplyingSecuritySettings) return;
  TCursorGuard wait;
  PostAdminChanges();
  OpenClubSetupPage(cxPageControlClubSetup->ActivePage());
}

void TFormAdmin::OpenClubSetupPage(TTabSheet* aPage) {
  if (FSettingUpForm) return;
  TDM1* dm = DM1();
  if (aPage == TabSheetClubNames) {
    SetGenClubNameFilters();
    if (!tblGen_Club_Name->Active()) tblGen_Club_Name->Open();
    if (dm != nullptr) {
      OpenShared(dm->tblGen_Base_Club);
      dsGen_Base_Club->SetDataSet(dm->tblGen_Base_Club);
    }
    SetDuesCaptions();
    ShowClubNamesGrid();
  } else if (aPage == TabSheetClubCalendars) {
    if (dm != nullptr) {
      OpenShared(dm->tblGen_Donation_Fund);
      dsGen_Donation_Fund->SetDataSet(dm->tblGen_Donation_Fund);
    }
    if (!tblClub_Session->Active()) tblClub_Session->Open();
    SetupSelectIfEmpty(dxBarComboClubCalendarsClubYear, CurrentClubYear());
    SetGenClubCalendarFilters();
  } else if (aPage == TabSheetGradeAssignments) {
    if (dm != nullptr) {
      admin::RefreshOrOpen(dm->tblGen_Grade_Assignment);
      dsGen_Grade_Assignment->SetDataSet(dm->tblGen_Grade_Assignment);
      OpenShared(dm->tblOption);
      dsOption->SetDataSet(dm->tblOption);
    }
  } else if (aPage == TabSheetClubAssignments) {
    if (!qryEntranceBooks->Active()) {
      qryEntranceBooks->SetSQL(
          "select Book_ID, Book_Name from Gen_Book where IsEntranceBooklet=True and Book_ID in (select Book_ID from "
          "Gen_Book_Translation where In_Use=True) order by Book_Name");
      qryEntranceBooks->Open();
    }
    SetupSelectIfEmpty(dxBarComboClubAssignmentsClubYear, CurrentClubYear());
    FillAssignmentChoices();
    if (!tblGen_Club_Assignment->Active()) tblGen_Club_Assignment->Open();
    SetGenClubAssignmentFilters();
  } else if (aPage == TabSheetTeamNames) {
    if (dm != nullptr) {
      OpenShared(dm->tblGen_Club_Year);
      OpenShared(dm->tblGen_Club_Name);
      dsGen_Club_Year_Shared->SetDataSet(dm->tblGen_Club_Year);
      dsGen_Club_Name_Shared->SetDataSet(dm->tblGen_Club_Name);
    }
    admin::RefreshOrOpen(tblGen_Club_Name);
    admin::RefreshOrOpen(tblGen_Club_Team_Name);
    SetGenTeamNameFilters();
  } else if (aPage == TabSheetBaseClubs) {
    if (dm != nullptr) {
      OpenShared(dm->tblGen_Base_Club);
      dsGen_Base_Club->SetDataSet(dm->tblGen_Base_Club);
    }
  } else if (aPage == TabSheetCustomFields) {
    if (dm != nullptr) {
      OpenShared(dm->tblCustom_Field);
      dsCustom_Field->SetDataSet(dm->tblCustom_Field);
    }
  }
  ApplySecurityRules();
}

// ---- captions ----------------------------------------------------------------------------------

void TFormAdmin::SetDuesCaptions() {
  TMainWindowRoutines* main = FormMain();
  const int interval = main != nullptr ? main->Current_Meeting_Interval : 7;
  if (interval == 7) {
    cardDues_Amt->Caption = "Weekly Dues Amount";
    cardDues_Amt_Annual->Caption = "Annual Dues Amount";
  } else if (interval == 1) {
    cardDues_Amt->Caption = "Daily Dues Amount";
    cardDues_Amt_Annual->Caption = "Total Dues Amount";
  } else {
    cardDues_Amt->Caption = "<Meeting_Interval Undefined>";
    cardDues_Amt_Annual->Caption = "<Meeting_Interval Undefined>";
  }
  cxGridClubNamesCV1->Invalidate();
}

void TFormAdmin::SetCustomFieldDisplayName() {
  const std::string chkbox1 = TAttendanceCounts::GetCustomDisplayName("Custom_Chkbox1");
  const std::string chkbox2 = TAttendanceCounts::GetCustomDisplayName("Custom_Chkbox2");
  const std::string church = TAttendanceCounts::GetCustomDisplayName("SS_Attend");
  cardCustom_Chkbox1_Pts->Caption = "Pts for " + chkbox1 + " *";
  cardCustom_Chkbox2_Pts->Caption = "Pts for " + chkbox2 + " *";
  cardSS_Attend_Pts->Caption = "Pts for attending " + church + " *";
  cxGridClubNamesCV1->Invalidate();
}

// ---- editing a club ----------------------------------------------------------------------------

void TFormAdmin::BindClubSetupEvents() {
  ksdb::TKSDBTable* clubs = tblGen_Club_Name;
  const TDataSetNotifyEvent refuse = clubs->BeforeEdit;
  clubs->BeforeEdit = [this, refuse](TDataSet* d) {
    if (FRestoringClubName) return;
    if (refuse) refuse(d);
    FClubNameBeforeEdit = d->FieldByName("Club_Name")->AsString();
  };
  clubs->BeforeInsert = [this, refuse](TDataSet* d) {
    if (refuse) refuse(d);
    FClubNameBeforeEdit.clear();
  };
  clubs->BeforePost = [this](TDataSet* d) {
    if (FRestoringClubName) return;
    if (Trim(d->FieldByName("Club_Name")->AsString()).empty()) {
      ShowErrorMessage("A Club Name is required.");
      d->Cancel();
      FClubNameBeforeEdit.clear();
      Abort();
    }
    TField* weekly = d->FieldByName("Dues_Amt");
    TField* annual = d->FieldByName("Dues_Amt_Annual");
    if (d->State() == dsEdit && SetupMoneyOf(weekly) > kClubDuesCent && SetupMoneyOf(annual) < kClubDuesCent) {
      const TField* weeks = d->FieldByName("Session_Count");
      annual->SetAsCurrency((SetupMoneyOf(weekly) * (weeks->IsNull() ? 0 : weeks->AsInteger())).RoundTo(2));
    }
    FClubNameAfterEdit = d->FieldByName("Club_Name")->AsString();
    TDM1* dm = DM1();
    const bool duesCollected = dm != nullptr && OpenShared(dm->tblOption).FieldByName("DuesAreCollected")->AsBoolean();
    if (duesCollected) {
      const std::string base = d->FieldByName("Base_Club")->AsString();
      std::string refusal;
      if (SetupMoneyOf(weekly) == Currency() && SetupMoneyOf(annual) > Currency())
        refusal = "Important! If you have an Annual Dues Amount, you must enter a Weekly Dues Amount for this " + base +
                  " club, even if you will be collecting in a single payment.";
      else if (SetupMoneyOf(annual) == Currency() && SetupMoneyOf(weekly) > Currency())
        refusal = "Important! If you have a Weekly Dues Amount, you must enter an Annual Dues Amount for this " + base +
                  " club.";
      if (!refusal.empty()) {
        ShowInformationMessage(refusal);
        d->Cancel();
        FClubNameBeforeEdit.clear();
        FClubNameAfterEdit.clear();
        Abort();
      }
    }
    if (SetupMoneyOf(annual) < kClubDuesCent) annual->SetAsCurrency(Currency());
    if (SetupMoneyOf(weekly) < kClubDuesCent) weekly->SetAsCurrency(Currency());
    StampCreatedAndModified(d);
    bool highPoints = false;
    for (int i = 1; i < d->Fields().Count() && !highPoints; ++i) {
      TField* f = d->Fields().Fields(i);
      const std::string name = f->FieldName();
      if (name.size() >= 3 && name.compare(name.size() - 3, 3, "Pts") == 0 && !f->IsNull() && f->AsInteger() > 100)
        highPoints = true;
    }
    if (highPoints)
      ShowWarningMessage(
          "Warning: One or more categories have a point value > 100. We recommended that you not use point values "
          "greater than 100 for the various check-in categories (with the exception of perhaps \"bringing a "
          "visitor\") because the maximum point value allowed for completion of a handbook section is 100. You will "
          "want to ensure a reasonable balance between points earned for attendance categories and those earned for "
          "scripture memorization. (If you award clubbers high point values for simply showing up and bringing their "
          "book, you may reduce the incentive for them to earn points by completing handbook sections.)" +
          std::string(kClubSetupBreak) +
          "Another reason you want to use modest point values is that the fields that track points are limited to a "
          "maximum value of 32,768. This was by design in order to avoid the visual clutter and the horizontal space "
          "required to display 6 or 7 figure point values that may accumulate for yearly totals.");
  };
  clubs->AfterPost = [this](TDataSet*) {
    if (FRestoringClubName) return;
    ClubNameAfterPost();
  };
  clubs->AfterDelete = [](TDataSet*) {
    if (TDM1* dm = DM1(); dm != nullptr && admin::IsOpen(dm->tblGen_Club_Name)) dm->tblGen_Club_Name->Refresh();
  };
}

void TFormAdmin::ClubNameAfterPost() {
  const std::string before = FClubNameBeforeEdit, after = FClubNameAfterEdit;
  TDM1* dm = DM1();
  if (!before.empty() && before != after) {
    const std::string year = tblGen_Club_Name->FieldByName("Club_Year")->AsString();
    tblGen_Club_Name->FlushBuffers();
    if (TFormManager* manager = FormManager()) {
      manager->CloseAllWindows();
      manager->CloseSomeForms(false, true);
    }
    bool renamed = true;
    if (TMainWindowRoutines* main = FormMain())
      renamed = main->GlobalUpdateOfGenericValue("Gen_Club_Name", "Club_Name", before, after, true, year);
    if (!renamed &&
        tblGen_Club_Name->Locate("Club_Name;Club_Year", VarArrayOf({Variant(after), Variant(year)}), {})) {
      // The other tables kept the old name: so does the club.
      FRestoringClubName = true;
      try {
        tblGen_Club_Name->Edit();
        tblGen_Club_Name->FieldByName("Club_Name")->SetAsString(before);
        tblGen_Club_Name->Post();
      } catch (...) {
        FRestoringClubName = false;
        throw;
      }
      FRestoringClubName = false;
    }
    FClubNameBeforeEdit.clear();
    FClubNameAfterEdit.clear();
    if (dm != nullptr) dm->RefreshDataSetsUsingTableName("Gen_Club_Name");
  }
  if (!after.empty()) {
    SetGenClubNameFilters();
    if (dm != nullptr && admin::IsOpen(dm->tblGen_Club_Name)) dm->tblGen_Club_Name->Refresh();
  }
}

// ---- the logo ----------------------------------------------------------------------------------

void TFormAdmin::ActionLoadLogoExecute(TPersistent*) {
  if (!admin::IsOpen(tblGen_Club_Name) || tblGen_Club_Name->IsEmpty()) return;
  if (cxDBImageLogo->LoadFromFileDialog()) admin::PostPending(tblGen_Club_Name);
}

void TFormAdmin::ActionClearLogoExecute(TPersistent*) {
  if (!admin::IsOpen(tblGen_Club_Name) || tblGen_Club_Name->IsEmpty()) return;
  if (cxDBImageLogo->ClearPicture()) admin::PostPending(tblGen_Club_Name);
}

// ---- the club actions --------------------------------------------------------------------------

void TFormAdmin::NewClub() {
  const std::string question =
      "Are you sure you want to create a new club?" + std::string(kClubSetupBreak) +
      "Note: If your intent is to only change the name of an existing club, switching to \"T&T\" instead of \"Truth "
      "& Training\" for example, you may simply type over the current name. When the change is saved, all records "
      "using the old club name will be updated to the new name." +
      kClubSetupBreak +
      "You should only use this utility to create a new club in mid-year, after the New Year Setup has been run. If "
      "you are just preparing to run a New Year Setup and find that you need to create a new club name, you should "
      "add a new row in the club names grid under New Year Setup > Step 1 by clicking the \"+\" (plus sign) button "
      "located at thebottom of the grid." +
      kClubSetupBreak + "If you DO want to create an entirely new club to be used in the current club year, click \"Yes\".";
  if (!AskYesNo(question)) return;
  admin::PostPending(tblGen_Club_Name);
  auto* dialog = MakeForm<TFormAddNewClubDlg>(Application);
  dialog->SetClub_Year(ShownClubYearOr(dxBarComboClubNamesClubYear));
  ShowModalAndFree(dialog);
  if (admin::IsOpen(tblClub_Session)) tblClub_Session->Refresh();
  admin::RefreshOrOpen(tblGen_Club_Name);
  ShowClubNamesGrid();
  if (TMainWindowRoutines* main = FormMain()) main->UpdateAdminOneClubSessionPerWeekValue();
}

void TFormAdmin::DeleteClub() {
  if (!admin::IsOpen(tblGen_Club_Name) || tblGen_Club_Name->IsEmpty()) return;
  const std::string club = tblGen_Club_Name->FieldByName("Club_Name")->AsString();
  const std::string year = tblGen_Club_Name->FieldByName("Club_Year")->AsString();
  if (club == "Ravir") {
    ShowErrorMessage(
        "You should not delete the basic club name of \"Ravir\" as this is the club you would assign to those who "
        "serve more than one club such as your pastor, commander, game director, and secretary. It is also used for "
        "leaders who float around helping in many clubs from week to week.");
    return;
  }
  // A member of the club may have session rows, or only a role (a
  // prospect, or a member added before the calendar).
  std::set<int32_t> members;
  for (const char* sql : {"select distinct Person_ID from Person_Session where Club_Name = :vClub_Name and Club_Year = "
                          ":vClub_Year",
                          "select distinct Person_ID from Role where Club_Name = :vClub_Name and Club_Year = "
                          ":vClub_Year"}) {
    TRavirQuery q(sql);
    q.Str("vClub_Name", club).Str("vClub_Year", year);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) members.insert(r.Fields().Fields(0)->AsInteger());
  }
  TMainWindowRoutines* main = FormMain();
  if (members.empty()) {
    if (AskYesNo("There are no members using the club name " + SetupQuoted(club) + " in the " + year +
                 " club year. Are you sure you want to delete this Club?")) {
      admin::PostPending(tblGen_Club_Name);
      std::string failure;
      try {
        TDatabaseTransaction transaction;
        TRavirQuery dates("delete from Club_Session where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
        dates.Str("vClub_Name", club).Str("vClub_Year", year).Exec();
        TRavirQuery row("delete from Gen_Club_Name where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
        row.Str("vClub_Name", club).Str("vClub_Year", year).Exec();
        transaction.Commit();
      } catch (const std::exception& e) {
        failure = e.what();
      }
      if (!failure.empty()) {
        WriteErrorLog("FormAdmin.DeleteClub: " + failure);
        ShowErrorMessage(failure);
      }
      tblGen_Club_Name->Refresh();
      ShowClubNamesGrid();
      if (admin::IsOpen(tblClub_Session)) tblClub_Session->Refresh();
      if (TDM1* dm = DM1()) {
        if (admin::IsOpen(dm->tblGen_Club_Name)) dm->tblGen_Club_Name->Refresh();
        if (admin::IsOpen(dm->tblClub_Session)) dm->tblClub_Session->Refresh();
      }
    }
    if (TFormMain* shown = SetupMainForm()) {
      shown->PopulateCurrentClubDate();
      shown->SetCurrentClubSessionInfo();
    }
  } else {
    ShowInformationMessage(
        "You are not permitted to delete this record because there are " + std::to_string(members.size()) +
        " members using the " + SetupQuoted(club) + " club name in the " + year + " club year. " + kClubSetupBreak +
        "(Note: If you don't see any Clubbers or Leaders with this club name, check the LIT Club Names.)" + kClubSetupBreak +
        "Note: If your intent is to keep this club's name from appearing in various drop down lists, you can just set "
        "its Status to \"Inactive\". " +
        kClubSetupBreak +
        "To preserve historical accuracy, do not delete a club name that was used in prior club years, just set its "
        "Status to \"Inactive\". It IS safe to delete clubs that have not been used in the selected club year.");
  }
  if (main != nullptr) main->UpdateAdminOneClubSessionPerWeekValue();
}

void TFormAdmin::MergeClubs() {
  admin::PostPending(tblGen_Club_Name);
  ShowModalAndFree(MakeForm<TFormMergeClubsDlg>(Application));
  if (admin::IsOpen(tblClub_Session)) tblClub_Session->Refresh();
  admin::RefreshOrOpen(tblGen_Club_Name);
  ShowClubNamesGrid();
  if (cxGridClubNames->Visible() && cxGridClubNames->CanFocus()) cxGridClubNames->SetFocus();
}

void TFormAdmin::ActionClubSetupInfoExecute(TPersistent*) {
  if (cxPageControlClubSetup->ActivePage() == TabSheetClubCalendars) SetupToggleHelp(memoCalendarInfo, kCalendarHelp, 235);
  else if (cxPageControlClubSetup->ActivePage() == TabSheetClubNames) SetupToggleHelp(memoClubNamesInfo, kClubNamesHelp, 375);
}

// ---- printing ----------------------------------------------------------------------------------

TGrid* TFormAdmin::ClubSetupPrintGrid(std::string& aTitle) const {
  if (cxPageControlAdmin->ActivePage() != TabSheetClubSetup) return nullptr;
  TTabSheet* page = cxPageControlClubSetup->ActivePage();
  if (page == TabSheetClubNames) {
    aTitle = "Club Setup > Club Names/Logos/Dues/Points";
    return cxGridClubNames;
  }
  if (page == TabSheetClubCalendars) {
    aTitle = "Club Calendar ";
    return cxGridCalendar;
  }
  if (page == TabSheetClubAssignments) {
    aTitle = "Generic Club Assignments";
    return cxGridClubAssignments;
  }
  if (page == TabSheetTeamNames) {
    aTitle = "Generic Lookup Values for Club Team Names";
    return cxGridTeamNames;
  }
  return nullptr;
}

TGridView* TFormAdmin::PrintView(TGrid* aGrid) const {
  if (aGrid == cxGridClubNames) return cxGridClubNamesCV1;
  if (aGrid == cxGridCalendar) return cxGridCalendarTV1;
  if (aGrid == cxGridClubAssignments) return cxGridClubAssignmentsTV1;
  if (aGrid == cxGridTeamNames) return cxGridTeamNamesTV1;
  return nullptr;
}

}  // namespace ks
