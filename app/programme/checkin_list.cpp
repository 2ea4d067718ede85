// The check-in list's set-up, filter, reload, refresh, calculated fields,
// theme and offering captions and status bar.
#include "app/programme/checkin_list.h"

#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/members/member_window.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/editors.h"
#include "platform/ui/stdctrls.h"

namespace ks {

namespace {

// Fills the check-in grid for the current club date and keeps its captions, status bar and lock
// sign in step with the focused row. SetupTheList binds events and fills the filter boxes, and
// after that every filter change goes through GetPersonSessionPointRecords, which builds the
// table's filter and makes sure the lookups are loaded. The calculated fields read members and
// dues from the maps FPersons and FDuesBalances, so these must be filled before the table opens.
// The clubs part of the filter is kept here at file level, because the offering caption's query
// and CheckInListClubsCondition use it too.
std::string GClubsCondition;

// Null when no main window shell is registered, so callers must test the result before looking up
// a control in it.
TForm* ShellForm() {
  IMainWindowShell* shell = MainWindowShell();
  return shell != nullptr ? shell->ShellForm() : nullptr;
}

// The cast gives null both without a shell and when the shell's form is not a TFormMain;
// ChangingClubDate then answers false.
TFormMain* RealMainWindow() { return dynamic_cast<TFormMain*>(ShellForm()); }

bool ChangingClubDate() {
  TFormMain* main = RealMainWindow();
  return main != nullptr && main->InProcessOfChangingClubDate();
}

// Doubled "&" signs show as themselves in a caption.
std::string ShownAmpersands(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// The comma-separated items of a list, each trimmed.
std::vector<std::string> ListItems(const std::string& aText) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test is "<=" so that text ending in a comma gets one last pass with an empty item, which
  // is dropped: "Sparks, ,Cubbies," gives "Sparks" and "Cubbies". Empty text gives an empty list.
  while (start <= aText.size()) {
    const size_t comma = aText.find(',', start);
    const std::string item = Trim(aText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

// Returns a reference to the live text, not a copy: it changes with each reload and is emptied
// when the list window is destroyed.
const std::string& CheckInListClubsCondition() { return GClubsCondition; }

const char* const EmptyCheckInListHint =
    "An empty grid may be the result of:\r"
    "  -  The \"Show\" options filtering out Inactive members      (and you recently ran a New Year Setup setting "
    "members to Inactive) \r"
    "  -  Other filters being applied for which there is no matching data \r"
    "  -  The New Year Setup has not been run yet and there are no session records.";

// The clubs condition outlives the window, so it is cleared here; otherwise
// CheckInListClubsCondition would go on returning the filter of a closed list.
TFormCheckInList::~TFormCheckInList() {
  FCurrentPerson_ID = 0;
  GClubsCondition.clear();
}

// Lowers the count that PostCheckInChanges and SaveAllChanges test. While it is above zero they
// write nothing and only set FPostWhenHandlerEnds.
TFormCheckInList::TOwnHandler::~TOwnHandler() { --List.FOwnHandlers; }

// ---- set-up ------------------------------------------------------------------------------------

void TFormCheckInList::CreateFields() {
  // Fields are made once; a second call finds them and leaves. The stored columns come first, then
  // the calculated ones, and FCalc last, because it looks up fields of both kinds by name.
  if (tblCheckIn->FieldCount() > 0) return;
  TDataSet& rows = *tblCheckIn;
  rows.FieldDefs().Update();
  for (int i = 0; i < rows.FieldDefs().Count(); ++i) rows.FieldDefs()[i]->CreateField(&rows);
  const auto add = [this](TField* f, const char* aName, int aSize = 0) {
    f->SetFieldName(aName);
    // The size applies to text fields only; for the integer, date and currency fields it stays 0
    // and is skipped.
    if (aSize > 0)
      if (auto* s = dynamic_cast<TStringField*>(f)) s->SetSize(aSize);
    f->SetFieldKind(fkCalculated);
    f->SetDataSet(tblCheckIn);
  };
  for (const auto& [name, size] : std::vector<std::pair<const char*, int>>{
           {"vFiling_Name", 60}, {"vPreferred_Name", 30}, {"vLast_Name", 30}, {"vReg_Current", 3}, {"vLeader_Name", 40},
           {"vCode", 10}, {"vFlag", 10}, {"vGrade", 3}, {"vGender", 10}, {"vTeam_Location", 10}, {"vPrimary_Book", 35}})
    add(new TStringField(tblCheckIn), name, size);
  for (const char* name : {"Household_ID", "vNet_Points", "vCheckout_Key"}) add(new TIntegerField(tblCheckIn), name);
  for (const char* name : {"vDate_Joined", "vRegistration_Date"}) add(new TDateField(tblCheckIn), name);
  add(new TCurrencyField(tblCheckIn), "vPerson_Dues_Balance");
  const auto f = [this](const char* aName) { return tblCheckIn->FieldByName(aName); };
  // Assigned by position, so this order must follow the members of TCalcFields; a swapped pair of
  // the same type would compile and show values in the wrong column. Holding the pointers spares
  // tblCheckInCalcFields a name lookup per field and row.
  FCalc = {f("Person_ID"),      f("Club_Name"),        f("Team_Name"),      f("vNet_Points"),
           f("vTeam_Location"), f("vPerson_Dues_Balance"), f("vFiling_Name"), f("vPreferred_Name"),
           f("vLast_Name"),     f("vGrade"),           f("vGender"),        f("vLeader_Name"),
           f("vPrimary_Book"),  f("vReg_Current"),     f("vCode"),          f("vFlag"),
           f("Household_ID"),   f("vCheckout_Key"),    f("vDate_Joined"),   f("vRegistration_Date")};
}

// Rereads the whole member lookup into FPersons, keyed by Person_ID. The query is closed first so
// that it runs again and brings current values; should an ID come twice, the later row wins.
void TFormCheckInList::ReadPersonLookup() {
  qryPersonLookup->Close();
  qryPersonLookup->Open();
  FPersons.clear();
  const auto text = [this](const char* f) { return qryPersonLookup->FieldByName(f)->AsString(); };
  for (qryPersonLookup->First(); !qryPersonLookup->Eof(); qryPersonLookup->Next()) {
    TPersonValues& p = FPersons[qryPersonLookup->FieldByName("Person_ID")->AsInteger()];
    p.Household_ID = qryPersonLookup->FieldByName("Household_ID")->AsInteger();
    p.Filing_Name = text("Filing_Name");
    p.Last_Name = text("Last_Name");
    p.Preferred_Name = text("Preferred_Name");
    p.Gender = text("Gender");
    p.Grade = text("Grade");
    p.Code = text("Code");
    p.Flag = text("Flag");
    p.Leader_Name = text("Leader_Name");
    p.Registration_Current = text("Registration_Current");
    p.Primary_Book = text("Primary_Book");
    p.Date_Joined = qryPersonLookup->FieldByName("Date_Joined")->AsDateTime();
    p.Registration_Date = qryPersonLookup->FieldByName("Registration_Date")->AsDateTime();
    p.Checkout_Key = qryPersonLookup->FieldByName("Checkout_Key")->AsInteger();
  }
}

void TFormCheckInList::ReadDuesBalances() {
  qryDuesBalance->Close();
  // The year must be set before the query opens. FRelevantClubYear is filled by
  // SetRelevantClubYear during set-up.
  qryDuesBalance->ParamByName("vClub_Year")->SetAsString(FRelevantClubYear);
  qryDuesBalance->Open();
  FDuesBalances.clear();
  // Rows of the same member add up: balances of 20 and 15 give 35. A member without a row gets no
  // entry, and the calculated field then shows zero.
  for (qryDuesBalance->First(); !qryDuesBalance->Eof(); qryDuesBalance->Next())
    FDuesBalances[qryDuesBalance->FieldByName("Person_ID")->AsInteger()] +=
        qryDuesBalance->FieldByName("Balance_Due")->AsCurrency();
}

// Brings one member's balance up to date without rereading all of them. The sum replaces the old
// entry instead of being added to it, so repeated calls do not count a fee twice.
void TFormCheckInList::ReadDuesBalanceOf(int32_t aPerson_ID) {
  TRavirQuery q("select sum(Balance_Due) from Fee where For_Dues = True and Club_Year = :vClub_Year and "
                "Person_ID = :vPerson_ID");
  q.Str("vClub_Year", FRelevantClubYear).Int("vPerson_ID", aPerson_ID);
  FDuesBalances[aPerson_ID] = q.MoneyScalar();
}

// Sets up the window in a fixed order: events and fields, then the filter boxes with their change
// handlers held off, then the first load. Without a club date it warns, sets FNeedToClose and
// returns before loading anything.
void TFormCheckInList::SetupTheList() {
  FInitialLoadingIsComplete = false;
  CurrentTV = cxGridBandedTV;
  DataSet = tblCheckIn;
  dsList->SetDataSet(tblCheckIn);
  ShowListInView(CurrentTV, {cxGridTV, cxGridCardView});
  cxGrid->OnKeyDown = [this](TPersistent* s, TKey& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyDown = [this](TPersistent* s, TKey& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  // A pending edit is posted before the inherited close unregisters the
  // list.
  const TCloseEvent inheritedClose = OnClose;
  OnClose = [this, inheritedClose](TPersistent* s, TCloseAction& a) {
    PostCheckInChanges();
    if (inheritedClose) inheritedClose(s, a);
  };
  if (!DM1()->tblPerson->Active()) DM1()->tblPerson->Open();
  CreateFields();
  // Bound after CreateFields, because the handler works through the pointers in FCalc.
  tblCheckIn->OnCalcFields = [this](TDataSet* d) { tblCheckInCalcFields(d); };
  BindRowEvents();
  SetupSectionPanel();
  BindActions();
  for (const auto& [column, order] : std::vector<std::pair<TGridColumn*, int>>{
           {colvLast_Name, 0}, {colvPreferred_Name, 1}, {colvFiling_Name, 2}}) {
    column->SetSortOrder(TGridSortOrder::soAscending);
    column->SetSortIndex(order);
  }
  StatusBar->Panels(5)->SetControl(cxCheckBoxSuppressAwardMessages);
  // The handler already on the view is kept and called first, so assigning a new one does not lose
  // what it did.
  const auto selectionChanged = cxGridBandedTV->OnSelectionChanged;
  cxGridBandedTV->OnSelectionChanged = [this, selectionChanged](TGridView* v) {
    if (selectionChanged) selectionChanged(v);
    if (!AppSettingUpForm) SetStatusBarMessage();
    UpdateActionStates();
  };
  FInitialLoadingIsComplete = true;
  // While this is set, the filter boxes' change handlers and GetPersonSessionPointRecords return
  // at once, so filling the boxes does not start a reload for each tick.
  AppSettingUpForm = true;
  try {
    SetRelevantClubYear();
    PopulateComboBoxes();
    // Set again here because PopulateComboBoxes clears the flag when it ends.
    FLoadingComboBoxes = true;
    FillCheckComboWithActiveClubNames(cxCheckComboBoxClubs, CurrentClubYear());
    // In a database that is not the primary one, the clubs listed as checked out to it are ticked,
    // so the first load is limited to them.
    if (!IsPrimaryDatabase()) {
      // Whole names only: a club "Spark" is not "Sparks" checked out.
      std::vector<std::string> out;
      if (TMainWindowRoutines* main = FormMain())
        out = ListItems(main->GetStringOfCheckedOutClubs(RavirDatabaseName));
      for (int i = 0; i < cxCheckComboBoxClubs->Items.Count(); ++i)
        for (const std::string& club : out)
          if (cxCheckComboBoxClubs->Items[i] == club) cxCheckComboBoxClubs->SetChecked(i, true);
    }
    FLoadingComboBoxes = false;
    SetClubDate();
    StatusBar->Show();
    for (int i = 1; i <= 4; ++i) StatusBar->Panels(i)->SetText("");
  } catch (...) {
    // Both flags are cleared before the error goes on; left set, they would keep the filter boxes
    // from ever reloading the list.
    AppSettingUpForm = false;
    FLoadingComboBoxes = false;
    throw;
  }
  // Must be cleared before GetPersonSessionPointRecords below, which does nothing while it is set.
  AppSettingUpForm = false;
  if (!ClubDateSelected()) {
    std::string text =
        "No Current Club Date is selected in the main toolbar, therefore the Check-in List will be unable to display "
        "any records. This is normal if you have just purged the sample data and are preparing to set up the "
        "database for your first live use. The Check-in List module will now close.\r\r";
    text += CurrentAccountType() == "Administrator" ? "Please complete your setup within the Admin module."
                                                     : "Please contact your System Administrator.";
    ShowWarningMessage(text);
    FNeedToClose = true;
    return;
  }
  GetPersonSessionPointRecords();
  ShowTheme();
  SetCustomFieldDisplayName();
  if (!DM1()->tblOption->Active()) DM1()->tblOption->Open();
  CurrentTV->FullExpand();
  cxPageControlHandbookSections->SetActivePage(cxTabSheetRequired);
  ShowOfferingFunds();
  if (tblCheckIn->IsEmpty()) ShowEmptyGridHint();
}

// The main toolbar's date box decides when it can be found, even if CurrentClubDate holds a value;
// an item index of -1 means no choice. Only without the box does the current date itself count.
bool TFormCheckInList::ClubDateSelected() const {
  if (TForm* shell = ShellForm())
    if (auto* combo = dynamic_cast<TComboBox*>(shell->FindComponent("cxComboBoxCurrentClubDate")))
      return combo->ItemIndex() >= 0;
  return CurrentClubDate() > 0;
}

void TFormCheckInList::ShowEmptyGridHint() { ShowInformationMessage(EmptyCheckInListHint); }

void TFormCheckInList::SetRelevantClubYear() { FRelevantClubYear = CurrentClubYear(); }

// Stores 0 when the list is closed or empty; SetClubDate takes that as no member to return to.
void TFormCheckInList::SetCurrentPersonID() {
  FCurrentPerson_ID =
      tblCheckIn->Active() && !tblCheckIn->IsEmpty() ? tblCheckIn->FieldByName("Person_ID")->AsInteger() : 0;
}

void TFormCheckInList::PopulateComboBoxes() {
  FLoadingComboBoxes = true;
  TBookmark mark;
  // The row is remembered only once loading has got far enough and there is a row to mark; an
  // empty bookmark skips the return below.
  if (FInitialLoadingIsComplete && tblCheckIn->Active() && !tblCheckIn->IsEmpty()) mark = tblCheckIn->Bookmark();
  cxCheckComboBoxStatus->CheckOnly({"Active", "Visitor"});
  FLoadingComboBoxes = false;
  if (!mark.empty() && tblCheckIn->Active()) {
    try {
      tblCheckIn->GotoBookmark(mark);
    } catch (const std::exception&) {
      // The row left the filter: the list stays where it is.
    }
  }
}

void TFormCheckInList::SetCustomFieldDisplayName() {
  colCustom_Chkbox1->Caption = TAttendanceCounts::GetCustomDisplayName("Custom_Chkbox1");
  colCustom_Chkbox2->Caption = TAttendanceCounts::GetCustomDisplayName("Custom_Chkbox2");
  colSS_Attend->Caption = TAttendanceCounts::GetCustomDisplayName("SS_Attend");
  CurrentTV->Invalidate();
}

std::string TFormCheckInList::MemberTypeText() const { return cxComboBoxMemberType->Text(); }

// ---- the filter --------------------------------------------------------------------------------

void TFormCheckInList::GetPersonSessionPointRecords() {
  if (AppSettingUpForm || CurrentClubDate() <= 0) return;
  TCursorGuard cursor;
  FRecordsAreLoading = true;
  // Clears the loading flag on every way out, also when a query below throws.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FRecordsAreLoading};
  // The date condition comes first without "and"; each later part is appended with its own leading
  // "and". For clubbers only, the text goes on with " and Member_Type = " and the quoted
  // "Clubber". Any other type than the two tested adds nothing, so clubbers and leaders both stay
  // in.
  std::string filter = "Session_Date = " + QuotedSqlText(ksdb::KSDBDateToAnsiStr(CurrentClubDate()));
  const std::string type = MemberTypeText();
  if (type == "Clubbers only") filter += " and Member_Type = " + QuotedSqlText("Clubber");
  else if (type == "Leaders only") filter += " and Member_Type = " + QuotedSqlText("Leader");
  filter += BuildCheckComboAndInClause(cxCheckComboBoxStatus, "Person_Status");
  // Kept apart from the rest of the filter because ShowOfferingFunds puts the same condition into
  // its own query.
  GClubsCondition = BuildCheckComboAndInClause(cxCheckComboBoxClubs, "Club_Name");
  filter += GClubsCondition;
  if (!FSearchString.empty()) {
    TRavirQuery q(
        "select Person_ID from Person where (Upper(Filing_Name) like :vSearch) "
        "or (Upper(First_Name) like :vSearch) or (Upper(Preferred_Name) like :vSearch)");
    // FSearchString is already in upper case from the callers, to match the Upper() columns. "SMI"
    // becomes "%SMI%" and finds the letters anywhere in the three names.
    q.Str("vSearch", "%" + FSearchString + "%");
    std::string ids;
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      ids += (ids.empty() ? "" : ",") + IntToStr(r.Fields().Fields(0)->AsInteger());
    // The search becomes a list of IDs, such as "3,7,12". With no match the list is "0", which
    // keeps the condition valid and leaves the grid empty instead of unfiltered.
    filter += " and (Person_ID in (" + (ids.empty() ? std::string("0") : ids) + ")) ";
  }
  // Members are read only when not loaded yet, dues on every reload. Both come before the table is
  // filtered and opened, because its calculated fields draw on them.
  if (!qryPersonLookup->Active() || FPersons.empty()) ReadPersonLookup();
  if (!qryTeamNames->Active()) qryTeamNames->Open();
  ReadDuesBalances();
  // The filter is assigned only if its text has changed, so a reload with the same choices does
  // not filter the table again.
  if (tblCheckIn->Filter() != filter) tblCheckIn->SetFilter(filter);
  if (!tblCheckIn->Filtered()) tblCheckIn->SetFilteredValue(true);
  if (!tblCheckIn->Active()) tblCheckIn->Open();
  if (!tblBook->Active()) tblBook->Open();
  OpenSectionDatasets();
  CurrentTV->DataController().Refresh();
}

void TFormCheckInList::OpenSectionDatasets() {
  if (!FOkToOpenSectionDatasets) return;
  if (!qrySectionReq->Active()) qrySectionReq->Open();
  // The extra sections are opened only once their page is showing; until then their query is not
  // run.
  if (cxPageControlHandbookSections->ActivePage() == cxTabSheetExtra && !qrySectionExtra->Active())
    qrySectionExtra->Open();
}

void TFormCheckInList::cxCheckComboBoxStatusChange(TPersistent*) {
  if (FLoadingComboBoxes || AppSettingUpForm) return;
  GetPersonSessionPointRecords();
}

void TFormCheckInList::cxComboBoxMemberTypeChange(TPersistent*) {
  if (FLoadingComboBoxes || AppSettingUpForm) return;
  // The grid holds its updates during the reload. EndUpdate must match BeginUpdate on both paths,
  // or the grid would stay frozen after an error.
  CurrentTV->DataController().BeginUpdate();
  try {
    GetPersonSessionPointRecords();
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  ShowTheme();
  CurrentTV->FullExpand();
  if (CurrentTV->RowCount() > 0) CurrentTV->SetFocusedRow(0);
}

void TFormCheckInList::cxCheckComboBoxClubsChange(TPersistent*) {
  if (FLoadingComboBoxes || AppSettingUpForm) return;
  ReloadKeepingMember();
  ShowTheme();
  ShowOfferingFunds();
}

// Reloads under a new filter and returns to the same member. The ID is read before the reload
// moves the table, and the guard turns the controls on again even if the reload throws. If the
// member is no longer in the list, the failed search is ignored.
void TFormCheckInList::ReloadKeepingMember() {
  const int32_t person =
      tblCheckIn->Active() && !tblCheckIn->IsEmpty() ? tblCheckIn->FieldByName("Person_ID")->AsInteger() : 0;
  tblCheckIn->DisableControls();
  struct TEnable {
    TDataSet* Data;
    ~TEnable() { Data->EnableControls(); }
  } enable{tblCheckIn};
  GetPersonSessionPointRecords();
  if (person > 0) tblCheckIn->Locate("Person_ID", Variant(person), {});
}

void TFormCheckInList::cxTextEditSearchKeyUp(TPersistent*, TKey& Key, TShiftState) {
  // The text is taken over at every key, but only Enter and Delete reload here. A half-typed
  // search therefore also takes effect if another filter box triggers a reload. Delete empties the
  // whole box, not one character.
  FSearchString = UpperCase(cxTextEditSearch->Text());
  if (Key == VK_RETURN) {
    GetPersonSessionPointRecords();
  } else if (Key == VK_DELETE) {
    cxTextEditSearch->SetText("");
    FSearchString.clear();
    GetPersonSessionPointRecords();
  }
}

void TFormCheckInList::ActionSearchExecute(TPersistent*) {
  FSearchString = UpperCase(cxTextEditSearch->Text());
  GetPersonSessionPointRecords();
}

void TFormCheckInList::FilterBoxKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift) {
  // Plain Tab only: Shift+Tab keeps its usual way back. Setting Key to 0 below marks the key as
  // used, so that focus does not move a second time.
  if (Key != VK_TAB || (Shift & ssShift) != 0) return;
  if (Sender == cxCheckComboBoxStatus) {
    cxComboBoxMemberType->SetFocus();
    Key = 0;
  } else if (Sender == cxComboBoxMemberType) {
    cxCheckComboBoxClubs->SetFocus();
    Key = 0;
  }
}

// Reached from both the form and the grid. Ctrl+E or Alt+E goes to the search box, Alt+D to the
// main toolbar's club date, Alt+B to the clubs and Alt+O to the status box. Letters are compared
// in upper case because virtual key codes of letters are the capitals.
void TFormCheckInList::FormKeyDown(TPersistent*, TKey& Key, TShiftState Shift) {
  const bool ctrl = (Shift & ssCtrl) != 0, alt = (Shift & ssAlt) != 0;
  if ((ctrl || alt) && Key == 'E') {
    cxTextEditSearch->SetFocus();
    Key = 0;
  } else if (alt && Key == 'D') {
    if (TForm* shell = ShellForm())
      if (auto* combo = dynamic_cast<TWindowedControl*>(shell->FindComponent("cxComboBoxCurrentClubDate")))
        combo->SetFocus();
    Key = 0;
  } else if (alt && Key == 'B') {
    cxCheckComboBoxClubs->SetFocus();
    Key = 0;
  } else if (alt && Key == 'O') {
    cxCheckComboBoxStatus->SetFocus();
    Key = 0;
  }
}

// While the grid has the focus, the toolbar label shows its D underlined, matching the Alt+D
// handled in FormKeyDown; cxGridExit takes the mark away again.
void TFormCheckInList::cxGridEnter(TPersistent*) {
  if (TForm* shell = ShellForm())
    if (auto* label = dynamic_cast<TLabel*>(shell->FindComponent("LabelCurrentClubDate"))) label->SetCaption("Club &Date:");
}

void TFormCheckInList::cxGridExit(TPersistent*) {
  PostCheckInChanges();
  if (TForm* shell = ShellForm())
    if (auto* label = dynamic_cast<TLabel*>(shell->FindComponent("LabelCurrentClubDate"))) label->SetCaption("Club Date:");
}

// ---- reload, refresh, posting ------------------------------------------------------------------

void TFormCheckInList::SetClubDate() {
  // Needs an open table: the first load is made by SetupTheList, and this method only moves an
  // already loaded list to a new date.
  if (AppSettingUpForm || FLoadingComboBoxes || !tblCheckIn->Active()) return;
  try {
    // The member is noted and the pending edit posted before the filter changes, since the new
    // date brings other rows.
    SetCurrentPersonID();
    PostCheckInChanges();
    CurrentTV->DataController().BeginUpdate();
    try {
      GetPersonSessionPointRecords();
      ShowTheme();
      CurrentTV->FullExpand();
    } catch (...) {
      CurrentTV->DataController().EndUpdate();
      throw;
    }
    CurrentTV->DataController().EndUpdate();
    if (FCurrentPerson_ID > 0) tblCheckIn->Locate("Person_ID", Variant(FCurrentPerson_ID), {});
  } catch (const std::exception& e) {
    // A failed reload is reported by the application and not passed to the caller, so the offering
    // caption below is still brought up to date.
    Application->HandleException(this, e);
  }
  ShowOfferingFunds();
}

void TFormCheckInList::PostCheckInChanges() {
  // Posting while one of the list's own handlers runs is put off: the request is noted and the row
  // stays in edit mode.
  if (FOwnHandlers > 0) {
    FPostWhenHandlerEnds = true;
    return;
  }
  FPostWhenHandlerEnds = false;
  if (tblCheckIn->Active() && IsEditMode(tblCheckIn->State())) tblCheckIn->Post();
}

void TFormCheckInList::SaveAllChanges() {
  if (FOwnHandlers > 0) {
    FPostWhenHandlerEnds = true;
    return;
  }
  // The book and section edits go first and the check-in row last, through PostCheckInChanges.
  for (TDataSet* d : std::vector<TDataSet*>{tblBook, qrySectionReq}) {
    try {
      if (d->Active() && IsEditMode(d->State())) d->Post();
    } catch (const ksdb::EKSDBEngineError& e) {
      // A book or section edit that cannot be written is logged and given
      // up, so that the check-in row (its master) can still be written.
      WriteErrorLog(std::string("CheckInList.SaveAllChanges: ") + e.what());
      if (IsEditMode(d->State())) d->Cancel();
    }
  }
  if (qrySectionExtra->Active() && IsEditMode(qrySectionExtra->State())) qrySectionExtra->Post();
  PostCheckInChanges();
}

// Rereads members, dues, check-in rows and open section data, then returns to the same member. It
// leaves at once while the main window is updating a section's completed value.
void TFormCheckInList::RefreshTheList() {
  TMainWindowRoutines* main = FormMain();
  if (main != nullptr && main->UpdatingASectionCompletedValue) return;
  FRefreshingTheList = true;
  CurrentTV->DataController().BeginUpdate();
  // Undoes the grid lock and the refreshing flag on every exit, including the early return below
  // when the list could not be opened.
  struct TDone {
    TFormCheckInList& List;
    ~TDone() {
      List.CurrentTV->DataController().EndUpdate();
      List.FRefreshingTheList = false;
    }
  } done{*this};
  ksdb::TKSDBTable& person = *DM1()->tblPerson;
  if (person.Active()) person.Refresh();
  else person.Open();
  // Both maps are refreshed before the table is opened again, so its calculated fields show the
  // new values.
  ReadPersonLookup();
  ReadDuesBalances();
  if (!tblCheckIn->Active()) GetPersonSessionPointRecords();
  if (!tblCheckIn->Active()) return;
  const int32_t current = tblCheckIn->IsEmpty() ? 0 : tblCheckIn->FieldByName("Person_ID")->AsInteger();
  // Pending edits are saved before the close, and the current ID was read before that, because
  // closing loses the position.
  SaveAllChanges();
  tblCheckIn->Close();
  tblCheckIn->Open();
  if (current > 0) tblCheckIn->Locate("Person_ID", Variant(current), {});
  if (tblBook->Active()) tblBook->Refresh();
  // Only queries already open are run again, so the extra sections stay unloaded until their page
  // is shown.
  for (TDataSet* d : std::vector<TDataSet*>{qrySectionReq, qrySectionExtra})
    if (d->Active()) {
      d->Close();
      d->Open();
    }
  // Cleared only after a full reread; a refresh that left early keeps the mark.
  FNeedsRefreshing = false;
  SetStatusBarMessage();
  CurrentTV->DataController().Refresh();
  ShowOfferingFunds();
}

void TFormCheckInList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  PrinterLink->ReportTitle = MemberTypeText() + " " + "Check-in Listing for " + DateToStr(CurrentClubDate()) + " - " +
                             cxCheckComboBoxClubs->Text();
}

void TFormCheckInList::DoOpen() {
  PostCheckInChanges();
  if (tblBook->Active()) tblBook->Refresh();
  ActionOpenMember->Execute();
}

// ---- calculated fields and captions ------------------------------------------------------------

void TFormCheckInList::tblCheckInCalcFields(TDataSet*) {
  const TCalcFields& c = FCalc;
  const int32_t id = c.Person_ID->AsInteger();
  TMainWindowRoutines* main = FormMain();
  if (main != nullptr && colvNet_Points->Visible())
    c.Net_Points->SetAsInteger(main->GetPersonNetPoints(id, CurrentClubYear()));
  if (colvTeam_Location->Visible())
    c.Team_Location->SetAsString(
        TAttendanceCounts::GetTeamLocation(CurrentClubYear(), c.Club_Name->AsString(), c.Team_Name->AsString()));
  const auto b = FDuesBalances.find(id);
  c.Dues_Balance->SetAsCurrency(b == FDuesBalances.end() ? Currency() : b->second);
  const auto it = FPersons.find(id);
  // A member missing from the lookup leaves the remaining calculated fields blank; the dues above
  // are set either way.
  if (it == FPersons.end()) return;
  const TPersonValues& p = it->second;
  c.Filing_Name->SetAsString(p.Filing_Name);
  c.Preferred_Name->SetAsString(p.Preferred_Name);
  c.Last_Name->SetAsString(p.Last_Name);
  c.Grade->SetAsString(p.Grade);
  c.Gender->SetAsString(p.Gender);
  c.Leader_Name->SetAsString(p.Leader_Name);
  c.Primary_Book->SetAsString(p.Primary_Book);
  c.Reg_Current->SetAsString(p.Registration_Current);
  c.Code->SetAsString(p.Code);
  c.Flag->SetAsString(p.Flag);
  c.Household_ID->SetAsInteger(p.Household_ID);
  c.Checkout_Key->SetAsInteger(p.Checkout_Key);
  // A date of 0 means none. The field is then left empty, since 0 as a TDateTime would show as a
  // day in 1899.
  if (p.Date_Joined > 0) c.Date_Joined->SetAsDateTime(p.Date_Joined);
  if (p.Registration_Date > 0) c.Registration_Date->SetAsDateTime(p.Registration_Date);
}

// Shows the theme of the focused row's session. A closed or empty list, or a theme of blanks only,
// gives the standard text.
void TFormCheckInList::ShowTheme() {
  std::string theme;
  if (tblCheckIn->Active() && !tblCheckIn->IsEmpty()) {
    TRavirQuery q("select Theme from Club_Session where Session_ID = :vSession_ID");
    q.Int("vSession_ID", tblCheckIn->FieldByName("Session_ID")->AsInteger());
    theme = VarToStr(q.Scalar());
  }
  dxBarStaticTheme->SetCaption(Trim(theme).empty() ? std::string("No Theme or Event") : ShownAmpersands(theme));
}

// Names the funds of the row's date for the clubs chosen in the filter. It relies on the condition
// left by the last GetPersonSessionPointRecords, so it must be called after the reload. Without a
// fund the caption is empty.
void TFormCheckInList::ShowOfferingFunds() {
  std::string caption;
  if (tblCheckIn->Active() && !tblCheckIn->IsEmpty()) {
    TRavirQuery q("select distinct Offering_Fund from Club_Session where Session_Date = :vSession_Date " +
                  GClubsCondition + " and Offering_Fund <> null");
    q.Date("vSession_Date", tblCheckIn->FieldByName("Session_Date")->AsDateTime());
    std::vector<std::string> funds;
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) funds.push_back(r.Fields().Fields(0)->AsString());
    if (funds.size() == 1) {
      caption = "Offerings go to: " + funds[0];
    } else if (funds.size() > 1) {
      caption = "Offerings go to: ";
      // Each fund is followed by " & " and the last sign is cut off again: "Missions" and "Camp"
      // give "Offerings go to: Missions & Camp & " and then "Offerings go to: Missions & Camp".
      for (const std::string& f : funds) caption += f + " & ";
      caption = Trim(caption);
      if (!caption.empty() && caption.back() == '&') caption = Trim(caption.substr(0, caption.size() - 1));
    }
  }
  dxBarStaticOfferingFunds->SetCaption(ShownAmpersands(caption));
}

// Fills panel 1 with the name or number of selected members, 2 with the registration date, 3 with
// attendance and 4 with the household's balances. The band above the book grid gets the same name
// as panel 1.
void TFormCheckInList::SetStatusBarMessage() {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) {
    for (int i = 1; i <= 4; ++i) StatusBar->Panels(i)->SetText("");
    return;
  }
  const int selected = CurrentTV->SelectedRowCount();
  const std::string name = selected > 1 ? IntToStr(selected) + " members selected"
                                        : tblCheckIn->FieldByName("vPreferred_Name")->AsString() + " " +
                                              tblCheckIn->FieldByName("vLast_Name")->AsString();
  StatusBar->Panels(1)->SetText(name);
  if (cxGridBookTV->BandCount() > 0) cxGridBookTV->Bands(0)->Caption = name;
  const int32_t person = tblCheckIn->FieldByName("Person_ID")->AsInteger();
  FLockIsClosed = PersonIsLocked(person);
  // Has the lock panel painted anew; StatusBarDrawPanel reads FLockIsClosed, which was set just
  // above.
  dxStatusBarLock->MarkChanged();
  // The name and lock are current by now; the attendance and balance lookups below are skipped
  // while the club date is changing or the form is being set up.
  if (ChangingClubDate() || AppSettingUpForm) return;
  try {
    const TDateTime reg = tblCheckIn->FieldByName("vRegistration_Date")->AsDateTime();
    StatusBar->Panels(2)->SetText(reg >= 1 ? "Reg " + DateToStr(reg) : std::string());
  } catch (const std::exception& e) {
    const std::string line = "SetStatusBarMessage encountered an error processing the Registration_Date for " +
                             tblCheckIn->FieldByName("vFiling_Name")->AsString() + " : " + e.what();
    WriteErrorLog(line);
    ShowErrorMessage(line);
  }
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  StatusBar->Panels(3)->SetText(
      "Attend " + main->GetAttendanceRatioByClub(person, FRelevantClubYear, tblCheckIn->FieldByName("Club_Name")->AsString()));
  const int32_t household = tblCheckIn->FieldByName("Household_ID")->AsInteger();
  if (!DM1()->tblOption->Active()) DM1()->tblOption->Open();
  const std::string total = "  Total " + MoneyText(main->GetHouseholdBalance(household)) + "  Unapplied: " +
                            MoneyText(main->GetSumOfUnappliedPaymentsInHousehold(household));
  if (DM1()->tblOption->FieldByName("DuesAreCollected")->AsBoolean())
    StatusBar->Panels(4)->SetText("Household Bal: Dues " + MoneyText(main->GetHouseholdBalanceForDues(household)) +
                                  total);
  else
    StatusBar->Panels(4)->SetText("Household Bal:" + total);
}

void TFormCheckInList::StatusBarDrawPanel(TStatusBar*, TStatusPanel* Panel, const TRect& Rect, TCanvas& Canvas) {
  if (Panel != dxStatusBarLock) return;
  // A padlock: the body, and its shackle closed into it or swung open.
  const int x = Rect.Left + 6, y = Rect.Top + 3;
  // With the panel's corner at 0,0 the body spans 6 to 17 across and 9 to 18 down. The closed
  // shackle reaches down to 10, into the body; the open one is shifted 4 right and 2 up and ends
  // at 8, just clear of it.
  Canvas.Brush.Color = FLockIsClosed ? clMaroon : clGreen;
  Canvas.Pen.Color = Canvas.Brush.Color;
  Canvas.FillRect(TRect{x, y + 6, x + 11, y + 15});
  // A clear brush leaves the shackle as an outline; it is set back to solid at the end so that
  // later fills on this canvas are not affected.
  Canvas.Brush.Style = TBrushStyle::bsClear;
  if (FLockIsClosed) Canvas.Rectangle(TRect{x + 2, y, x + 9, y + 7});
  else Canvas.Rectangle(TRect{x + 6, y - 2, x + 13, y + 5});
  Canvas.Brush.Style = TBrushStyle::bsSolid;
}

void TFormCheckInList::StatusBarClick(TPersistent*) {
  // Only the household balance panel reacts, and only with a row to take the household from.
  if (StatusBar->HitPanel() != 4 || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  const int32_t household = tblCheckIn->FieldByName("Household_ID")->AsInteger();
  if (!TFormManager::FormClassRegistered("TFormHouseholdLedger") || FormManager() == nullptr) {
    ShowInformationMessage(LedgerNotAvailableText);
    return;
  }
  FormManager()->OpenForm("TFormHouseholdLedger", household);
}

void TFormCheckInList::cxCheckBoxSuppressAwardMessagesClick(TPersistent*) {
  // One box drives both of the main window's flags, for all clubs and for Cubbies. The yellow
  // colour keeps it in sight that messages are being held back.
  const bool on = cxCheckBoxSuppressAwardMessages->Checked();
  if (TMainWindowRoutines* main = FormMain()) {
    main->SuppressAwardMessagesForAllClubs = on;
    main->SuppressAwardMessagesForCubbies = on;
  }
  cxCheckBoxSuppressAwardMessages->SetColor(on ? clYellow : clBtnFace);
}

// ---- the focused row ---------------------------------------------------------------------------

void TFormCheckInList::cxGridBandedTVFocusedRecordChanged(TGridView*, int, int) {
  if (AppSettingUpForm || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  const int32_t person = tblCheckIn->FieldByName("Person_ID")->AsInteger();
  // The event may come again for the same member, for instance after a reload; the queries below
  // then need not run, and the chosen section page stays as it is.
  if (person == FLastFocusedPerson) return;
  FLastFocusedPerson = person;
  cxPageControlHandbookSections->SetActivePage(cxTabSheetRequired);
  SizeBookGrid();
  ApplyLockRule();
  // The team names of the row's club.
  const std::string club = tblCheckIn->FieldByName("Club_Name")->AsString();
  // The query is given new SQL for the row's club, so it has to be closed first. The names go into
  // the column's own item list through a reference, which is emptied first so that another club's
  // teams do not remain.
  qryTeamNames->Close();
  qryTeamNames->SetSQL("select Team_Name from Gen_Club_Team_Name where (Club_Name = :vClub_Name) order by Team_Name ");
  qryTeamNames->ParamByName("vClub_Name")->SetAsString(club);
  qryTeamNames->Open();
  std::vector<std::string>& names = colTeam_Name->Properties().Items;
  names.clear();
  for (qryTeamNames->First(); !qryTeamNames->Eof(); qryTeamNames->Next())
    names.push_back(qryTeamNames->FieldByName("Team_Name")->AsString());
  SetStatusBarMessage();
  ShowTheme();
  UpdateActionStates();
  if (Visible()) FocusUsefulSection();
}

// For a locked member cells can't be selected. The setting belongs to the whole view, so it has to
// be renewed each time another member gets the focus.
void TFormCheckInList::ApplyLockRule() {
  const bool locked = PersonIsLocked(tblCheckIn->FieldByName("Person_ID")->AsInteger());
  CurrentTV->CellSelect = !locked;
  FLockIsClosed = locked;
}

}  // namespace ks
