#include "app/programme/admin_window.h"
#include "app/programme/admin_datasets.h"

#include <exception>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_tables.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "platform/data/fields.h"
#include "platform/grid/gridprint.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

bool gPopulatingComboBoxes = false;


// The buttons and actions of the other tabs, enabled by name as they come.
const char* const kUtilityButtons[] = {"btnNewYearSetup", "btnDataImport", "btnPurgeSampleData", "btnMiscProcedures",
                                       "btnDatabaseConfiguration"};
const char* const kEditActions[] = {"ActionSave",      "ActionNewClub",        "ActionDeleteClub",
                                    "ActionMergeClubs", "ActionAddDeleteDates", "ActionCopyThemes"};
// The five folder paths every user may change.
const char* const kPathFields[] = {"cxButtonEditReportPath", "cxButtonEditBackupPath", "cxButtonEditHelpPath",
                                   "cxButtonEditFilterPath", "cxButtonEditTempPath"};

void SetItems(TComboBox* aList, const std::vector<std::string>& anItems) {
  aList->Items.Clear();
  for (const std::string& s : anItems) aList->Items.Add(s);
}

void SelectText(TComboBox* aList, const std::string& aText) { aList->SetItemIndex(aList->Items.IndexOf(aText)); }

std::vector<std::string> ColumnValues(const std::string& aSql) {
  std::vector<std::string> values;
  TRavirQuery q(aSql);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) values.push_back(r.Fields().Fields(0)->AsString());
  return values;
}

}  // namespace

bool AdminPopulatingComboBoxes() { return gPopulatingComboBoxes; }

TFormAdmin::TFormAdmin(TComponent* Owner) : TFormAdminLayout(Owner) { RegisterProgramComponentClasses(); }

TFormAdmin::~TFormAdmin() = default;

// ---- creation ----------------------------------------------------------------------------------

void TFormAdmin::Created() {
  TQuorSysForm::Created();
  FSettingUpForm = true;
  PanelAdminHeader->SetParent(panelClientArea);
  cxPageControlAdmin->SetParent(panelClientArea);
  PanelAdminHeader->SetAlign(TAlign::alTop);
  cxPageControlAdmin->SetAlign(TAlign::alClient);
  qryDB_User->SetSQL(
      "select User_ID, Screen_Name, User_Full_Name, Active_Ind, Account_Type, Is_Logged_In, Last_Login, Last_Logout, "
      "Modified from DB_User where Deleted = 'No' and User_ID > 99");
  for (TPageControl* pc : {cxPageControlAdmin, cxPageControlOptions, cxPageControlGeneric, cxPageControlGeneral,
                           cxPageControlCurriculum, cxPageControlClubSetup})
    if (pc->PageCount() > 0) pc->SetActivePage(pc->Pages(0));
  BindGenericEvents();
  for (TDataSet* d : {static_cast<TDataSet*>(tblGen_Club_Name), static_cast<TDataSet*>(tblGen_Club_Assignment),
                      static_cast<TDataSet*>(tblClub_Session), static_cast<TDataSet*>(tblGen_Club_Team_Name)}) {
    d->BeforeEdit = [this](TDataSet*) {
      if (!FEditingAllowed) Abort();
    };
    d->BeforeInsert = d->BeforeEdit;
    d->BeforeDelete = d->BeforeEdit;
  }
  BindClubSetupEvents();
  BindClubCalendarEvents();
  cxListBoxGeneric->SetItemIndex(0);
  FCategory = &GenericCategories()[0];
  ApplySecuritySettings();
  PopulateComboBoxes();
  SetUpSettingsTabs();
  if (IMainWindowShell* shell = MainWindowShell())
    if (TForm* main = shell->ShellForm())
      if (auto* tab = dynamic_cast<TTabSheet*>(main->FindComponent("TabSheetAdministration"))) {
        SetParent(tab);
        SetAlign(TAlign::alClient);
      }
  if (TDM1* dm = DM1()) {
    OpenShared(dm->tblGen_Club_Team_Name);
    OpenShared(dm->tblGen_Club_Name);
    OpenShared(dm->tblGen_Club_Year);
    dm->tblDB_User->SetFilteredValue(false);
    dm->tblDB_User->SetFilter(kDBUserFilter);
    dm->tblDB_User->SetFilteredValue(true);
    // The shared Administration row is also written by the program's own
    // routines (club date, logins, folders) for every user, so it gets no
    // edit guard: without the right, its editors here are read-only instead.
    ksdb::TKSDBTable& admin = OpenShared(dm->tblAdministration);
    admin.First();
    if (!admin.IsEmpty() && admin.FindField("Default_Translation") != nullptr)
      FDefaultTranslationBeforeEdit = admin.FieldByName("Default_Translation")->AsString();
  }
  if (CurrentClubYear().empty()) SetCurrentClubYear(GetClubYearEncompassingADate(Date()));
  SetClubYear();
  if (dxBarComboCalendarClubNames->Items.Count() > 0) dxBarComboCalendarClubNames->SetItemIndex(0);
  TabSheetBaseClubs->SetTabVisible(CurrentUserID() < 100);
  SetCustomFieldDisplayName();
  FSettingUpForm = false;
  Show();
  btnSupportTools->SetVisible(CurrentUserID() < 100);
  btnSupportSQL->SetVisible(CurrentUserID() < 100);
}

TTabSheet* TFormAdmin::AdminTabSheet(const std::string& aName) {
  if (aName == "TabSheetCurriculum") return TabSheetCurriculum;
  if (aName == "TabSheetBooks") return TabSheetBooks;
  return dynamic_cast<TTabSheet*>(FindComponent(aName));
}

// ---- security ----------------------------------------------------------------------------------

void TFormAdmin::ApplySecuritySettings() {
  FApplyingSecuritySettings = true;
  cxPageControlAdmin->SetActivePage(cxPageControlAdmin->Pages(0));
  FApplyingSecuritySettings = false;
  ApplySecurityRules();
}

void TFormAdmin::ApplySecurityRules() {
  FApplyingSecuritySettings = true;
  const bool primary = IsPrimaryDatabase();
  const bool utilities = CurrentAccountType() == "Administrator" && primary;
  FEditingAllowed = CurrentAdminAccess() == 2 && primary;
  PanelAdminHeader->Hide();
  PanelAdminHeader->SetCaption("");
  PanelAdminHeader->SetHeight(0);
  for (const char* name : kUtilityButtons)
    if (auto* c = dynamic_cast<TControl*>(FindComponent(name))) c->SetEnabled(utilities);
  TabSheetUsers->SetTabVisible(utilities);
  lblUtilitiesNote->SetVisible(!utilities);
  btnCheckOutCheckIn->SetEnabled(FEditingAllowed);
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (auto* data = dynamic_cast<IDataAwareControl*>(c)) data->SetReadOnly(!FEditingAllowed);
    else if (dynamic_cast<TDateEdit*>(c) != nullptr || dynamic_cast<TSpinEdit*>(c) != nullptr ||
             dynamic_cast<TMemo*>(c) != nullptr || dynamic_cast<TButtonEdit*>(c) != nullptr)
      static_cast<TCustomEdit*>(c)->ReadOnly = !FEditingAllowed;
    if (auto* view = dynamic_cast<TGridView*>(c)) view->Editing = FEditingAllowed;
  }
  memoGenericNotes->ReadOnly = true;
  for (const char* name : kEditActions)
    if (auto* a = dynamic_cast<TAction*>(FindComponent(name))) a->SetEnabled(FEditingAllowed);
  if (!FEditingAllowed) {
    PanelAdminHeader->SetHeight(17);
    PanelAdminHeader->SetColor(clYellow);
    PanelAdminHeader->SetCaption(primary ? kAdminReadOnlyHeader : kAdminSecondaryHeader);
    PanelAdminHeader->Show();
  }
  for (const char* name : kPathFields) {
    TComponent* c = FindComponent(name);
    if (auto* data = dynamic_cast<IDataAwareControl*>(c)) data->SetReadOnly(false);
    else if (auto* edit = dynamic_cast<TCustomEdit*>(c)) edit->ReadOnly = false;
  }
  ApplySettingsSecurity(utilities);
  FApplyingSecuritySettings = false;
}

// ---- tab changes -------------------------------------------------------------------------------

void TFormAdmin::CloseTabDatasets() {
  tblGen_Club_Assignment->Close();
  tblGen_Club_Name->Close();
  tblClub_Session->Close();
  qryDB_User->Close();
  if (FormManager() != nullptr)
    if (auto* awards = dynamic_cast<IAdminAwardsWindow*>(FormManager()->FormAdminAwards())) awards->CloseAllDatasets();
}

void TFormAdmin::cxPageControlAdminChange(TPersistent*) {
  if (FApplyingSecuritySettings || FSettingUpForm) return;
  TCursorGuard wait;
  SaveSettingsTexts();
  PostAdminChanges();
  if (auto* main = dynamic_cast<TFormMain*>(FormMain()); main != nullptr && main->NeedToRunAdminNYSFollowup)
    RunNewYearFollowup();
  CloseTabDatasets();
  if (TDM1* dm = DM1()) OpenShared(dm->tblAdministration);
  TTabSheet* page = cxPageControlAdmin->ActivePage();
  if (page == TabSheetGeneral) {
    if (TDM1* dm = DM1()) {
      dm->tblGen_Event->Close();
      dm->tblGen_Event_Award->Close();
    }
  } else if (page == TabSheetGeneric) {
    if (!tblGeneric->Active() || FCategory == nullptr) OpenGenericCategory();
    else tblGeneric->Refresh();
  } else if (page == TabSheetAwards) {
    DockAwardsWindow();
  } else if (page == TabSheetCurriculum) {
    if (FormManager() != nullptr) FormManager()->DisplayListOnTabSheet(cxPageControlCurriculum->ActivePage());
  } else if (page == TabSheetOptions) {
    ShowOptionsPage();
  } else if (page == TabSheetUsers) {
    RefreshUserList();
  } else if (page == TabSheetClubSetup) {
    ClubSetupTabShown();
  }
  UpdateUserActions();
}

void TFormAdmin::cxPageControlCurriculumChange(TPersistent*) {
  if (FApplyingSecuritySettings || FSettingUpForm || FormManager() == nullptr) return;
  FormManager()->DisplayListOnTabSheet(cxPageControlCurriculum->ActivePage());
}

void TFormAdmin::DockAwardsWindow() {
  TFormManager* manager = FormManager();
  if (manager == nullptr) return;
  if (auto* awards = dynamic_cast<IAdminAwardsWindow*>(manager->FormAdminAwards())) {
    awards->OpenAllDatasets();
    return;
  }
  if (!TFormManager::FormClassRegistered("TFormAdminAwards")) return;
  manager->OpenAdminAwardsForm();
  if (TForm* form = manager->FormAdminAwards()) {
    form->SetParent(TabSheetAwards);
    form->SetAlign(TAlign::alClient);
    form->Show();
  }
}

void TFormAdmin::RunNewYearFollowup() {
  auto* main = dynamic_cast<TFormMain*>(FormMain());
  if (main == nullptr) return;
  if (TDM1* dm = DM1()) admin::RefreshOrOpen(dm->tblClub_Session);
  PopulateComboBoxes();
  main->NeedToRefreshHomePageAttendance = true;
  main->RefreshHomePage();
  if (FormManager() != nullptr) FormManager()->RefreshAList(11);
  main->cxPageControlMain->SetEnabled(true);
  main->RunningNewYearSetup = false;
  main->PopulateCurrentClubYear();
  SelectText(main->cxComboBoxCurrentClubYear, main->NYS_Club_Year);
  SetClubYear();
  main->NeedToRunAdminNYSFollowup = false;
}

// ---- saving and refreshing ---------------------------------------------------------------------

void TFormAdmin::PostAdminChanges() {
  if (TMainWindowRoutines* main = FormMain(); main != nullptr && main->DatabaseWasJustRestored()) return;
  TDM1* dm = DM1();
  try {
    if (dm != nullptr) {
      admin::PostPending(dm->tblAdministration);
      admin::PostPending(dm->tblOption);
    }
    admin::PostPending(tblGeneric);
    admin::PostPending(tblGen_Club_Assignment);
    admin::PostPending(tblGen_Club_Name);
    // The Club Setup tab's other grids: a tab change closes them.
    admin::PostPending(tblClub_Session);
    admin::PostPending(tblGen_Club_Team_Name);
    if (dm != nullptr) {
      admin::PostPending(dm->tblGen_Grade_Assignment);
      admin::PostPending(dm->tblGen_Base_Club);
      admin::PostPending(dm->tblCustom_Field);
      admin::PostPending(dm->tblOrder);
      admin::PostPending(dm->tblOrder_Default);
      if (admin::IsOpen(dm->tblOption)) dm->tblOption->Refresh();
    }
    if (FormManager() != nullptr)
      if (auto* awards = dynamic_cast<IAdminAwardsWindow*>(FormManager()->FormAdminAwards())) awards->Save();
  } catch (const EDatabaseError& e) {
    WriteErrorLog(std::string("FormAdmin.PostAdminChanges: ") + e.what());
    ShowErrorMessage(e.what());
  }
}

void TFormAdmin::Save() {
  TDM1* dm = DM1();
  const auto postAndRefresh = [dm](TDataSet* d, const std::string& aTable) {
    if (!admin::Editing(d)) return;
    d->Post();
    if (dm != nullptr) dm->RefreshDataSetsUsingTableName(aTable);
  };
  postAndRefresh(tblGeneric, tblGeneric->TableName());
  if (dm != nullptr) admin::PostPending(dm->tblAdministration);
  postAndRefresh(tblGen_Club_Assignment, "Gen_Club_Assignment");
  postAndRefresh(tblGen_Club_Name, "Gen_Club_Name");
  if (admin::Editing(tblClub_Session)) {
    tblClub_Session->Post();
    if (dm != nullptr && admin::IsOpen(dm->tblClub_Session)) dm->tblClub_Session->Refresh();
  }
  if (dm != nullptr) {
    admin::PostPending(dm->tblGen_Event);
    admin::PostPending(dm->tblGen_Event_Award);
    admin::PostPending(dm->tblOption);
    admin::PostPending(dm->tblOrder_Default);
  }
  if (admin::Editing(tblGen_Club_Team_Name)) {
    tblGen_Club_Team_Name->Post();
    if (dm != nullptr && admin::IsOpen(dm->tblGen_Club_Team_Name)) dm->tblGen_Club_Team_Name->Refresh();
  }
  if (dm != nullptr) {
    admin::PostPending(dm->tblGen_Grade_Assignment);
    admin::PostPending(dm->tblGen_Base_Club);
    admin::PostPending(dm->tblCustom_Field);
  }
  if (FormManager() != nullptr)
    if (auto* awards = dynamic_cast<IAdminAwardsWindow*>(FormManager()->FormAdminAwards())) awards->Save();
}

void TFormAdmin::RefreshAdmin() {
  if (TDM1* dm = DM1()) {
    for (TDataSet* q : {static_cast<TDataSet*>(dm->qryInventoryAward), static_cast<TDataSet*>(dm->qryInventoryFee),
                        static_cast<TDataSet*>(dm->qryInventoryItem)}) {
      q->Close();
      q->Open();
    }
  }
  for (TDataSet* d : {static_cast<TDataSet*>(tblGeneric), static_cast<TDataSet*>(tblGen_Club_Name),
                      static_cast<TDataSet*>(tblGen_Club_Assignment), static_cast<TDataSet*>(tblClub_Session)})
    if (admin::IsOpen(d)) d->Refresh();
  if (TDM1* dm = DM1()) {
    admin::RefreshOrOpen(dm->tblAdministration);
    admin::RefreshOrOpen(dm->tblDB_User);
    admin::RefreshOrOpen(dm->tblError_Log);
  }
  if (FormManager() != nullptr)
    if (auto* awards = dynamic_cast<IAdminAwardsWindow*>(FormManager()->FormAdminAwards())) awards->Refresh();
  if (cxPageControlAdmin->ActivePage() == TabSheetClubSetup && cxPageControlClubSetup->ActivePage() == TabSheetTeamNames) {
    if (TDM1* dm = DM1()) {
      OpenShared(dm->tblGen_Club_Year);
      OpenShared(dm->tblGen_Club_Name);
    }
    if (!tblGen_Club_Name->Active()) tblGen_Club_Name->Open();
    admin::RefreshOrOpen(tblGen_Club_Team_Name);
  }
}

// ---- the lists ---------------------------------------------------------------------------------

void TFormAdmin::PopulateComboBoxes() {
  gPopulatingComboBoxes = true;
  try {
    std::vector<std::string> states;
    if (TDM1* dm = DM1()) {
      ksdb::TKSDBTable& state = *dm->tblGen_State;
      admin::RefreshOrOpen(&state);
      for (state.First(); !state.Eof(); state.Next()) states.push_back(state.FieldByName("State")->AsString());
      state.First();
    }
    for (TComboBox* list : {cbChurchState, cbMissionaryState, cbShipToState}) SetItems(list, states);

    std::vector<std::string> years = ColumnValues(
        "select Club_Year, Logical_Order from Gen_Club_Year where Club_Year in (select Club_Year from Club_Session "
        "where IsClubDate = True) order by Logical_Order desc");
    if (years.empty()) {
      const std::vector<std::string> all = ColumnValues("select Club_Year, Logical_Order from Gen_Club_Year order by Logical_Order");
      if (all.size() >= 2) years = {all[all.size() - 2], all.back()};
      else years = all;
    }
    SetItems(dxBarComboClubNamesClubYear, years);
    std::vector<std::string> withAll = {"(All)"};
    withAll.insert(withAll.end(), years.begin(), years.end());
    for (TComboBox* list : {dxBarComboClubCalendarsClubYear, dxBarComboClubAssignmentsClubYear, dxBarComboTeamNamesClubYear})
      SetItems(list, withAll);

    std::vector<std::string> clubs = {"(All)"};
    for (const std::string& c : ColumnValues("select distinct Club_Name from Gen_Club_Name order by Club_Name"))
      clubs.push_back(c);
    SetItems(dxBarComboCalendarClubNames, clubs);
    dxBarComboCalendarClubNames->SetItemIndex(0);

    std::vector<std::string> translations = {""};
    for (const std::string& t : ColumnValues(
             "select distinct translation from Gen_Book_Translation where translation <> 'Any' and translation <> "
             "'English' order by translation"))
      translations.push_back(t);
    SetItems(cbDefaultTranslation, translations);
  } catch (...) {
    gPopulatingComboBoxes = false;
    throw;
  }
  gPopulatingComboBoxes = false;
}

void TFormAdmin::SetClubYear() {
  for (TComboBox* list : {dxBarComboClubNamesClubYear, dxBarComboClubCalendarsClubYear,
                          dxBarComboClubAssignmentsClubYear, dxBarComboTeamNamesClubYear})
    SelectText(list, CurrentClubYear());
}

// ---- printing ----------------------------------------------------------------------------------

TGrid* TFormAdmin::PrintGrid(std::string& aTitle) const {
  if (TGrid* clubSetup = ClubSetupPrintGrid(aTitle)) return clubSetup;
  if (cxPageControlAdmin->ActivePage() == TabSheetUsers) {
    aTitle = "User Accounts";
    return cxGridUsers;
  }
  if (cxPageControlAdmin->ActivePage() != TabSheetGeneric || FCategory == nullptr) return nullptr;
  if (std::string(FCategory->Table) == "Gen_Training") {
    aTitle = "Generic Lookup Values for Leadership Training";
    return cxGridTraining;
  }
  aTitle = "Generic Lookup Values for " + tblGeneric->TableName();
  return cxGridGeneric;
}

void TFormAdmin::ActionPrintAdminExecute(TPersistent*) {
  std::string title;
  TGrid* grid = PrintGrid(title);
  if (grid == nullptr) return;
  TGridPrintLink link(nullptr);
  if (TGridView* view = PrintView(grid)) link.SetView(view);
  else if (grid == cxGridUsers) link.SetView(cxGridUsersTV1);
  else link.SetView(grid == cxGridTraining ? static_cast<TGridView*>(cxGridTrainingTV1) : cxGridGenericTV1);
  link.ReportTitle = title;
  FLastPrintTitle = title;
  link.Preview();
}

void RegisterAdminWindow() {
  TFormManager::RegisterFormClass("TFormAdmin", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    return MakeForm<TFormAdmin>(Owner);
  });
}

}  // namespace ks
