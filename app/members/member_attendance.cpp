// The member window's Attendance tab: the grid of the member's session rows
// with its year filter, the editing rules of a row, the mark columns and
// their points, the bar's ratio texts, the captions and the grid commands.
// The dues, the team cells and the deletions have files of their own.
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/main/session_row_edits.h"
#include "app/members/member_window.h"
#include "platform/grid/gridprint.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The check boxes that only change the row's points.
constexpr const char* kPointMarks[] = {"Bible",  "Bonus", "Custom_Chkbox1", "Custom_Chkbox2",
                                       "Handbook", "Offering", "SS_Attend", "Uniform"};
constexpr const char* kCheckBoxes[] = {"Attend",   "Attend_Excused", "SS_Attend",      "SS_Attend_Excused",
                                       "Dues_Pd",  "Uniform",        "Bible",          "Handbook",
                                       "Bonus",    "Custom_Chkbox1", "Custom_Chkbox2", "Visitors"};
// Each of these gets a sum in the grid's footer. A name the view has no column for is skipped, so
// the list may name more than the grid holds.
constexpr const char* kFooterSums[] = {"Attend",         "Attend_Excused",     "SS_Attend",          "SS_Attend_Excused",
                                       "Dues_Pd",        "Dues_Pd_Amt",        "Offering",           "Uniform",
                                       "Bible",          "Handbook",           "Bonus",              "Custom_Chkbox1",
                                       "Custom_Chkbox2", "Visitors",           "Visitors_Num",       "Game_Points",
                                       "Other_Points",   "Req_Section_Num",    "Req_Section_Points", "Extra_Section_Num",
                                       "Extra_Section_Points", "Sections",     "Points",             "Points_Spent"};
// Closed to typing whatever the row. AttendanceEditing decides about the other cells row by row.
constexpr const char* kReadOnlyColumns[] = {"Club_Year",         "Club_Name",          "Week_Number",       "Session_Date",
                                            "Person_Status",     "Session_ID",         "Member_Type",       "Person_ID",
                                            "Req_Section_Num",   "Req_Section_Points", "Extra_Section_Num", "Extra_Section_Points",
                                            "Points",            "Modified",           "Modified_By",       "Created",
                                            "Created_By"};

}  // namespace

// Sets up the columns by field name and then hooks the grid and dataset events. The table has to
// be opened after this: tblPerson_SessionAfterOpen is what hooks the field handlers, fills the
// year list and applies the filter, and it runs only if it is assigned before the opening.
void TFormMember::SetupAttendanceTab() {
  TGridBandedTableView* tv = cxGridMemberAttendanceTV1;
  for (const char* f : kCheckBoxes)
    if (TGridColumn* c = tv->ColumnByFieldName(f)) {
      c->Properties().Kind = TGridEditorKind::ekCheckBox;
      c->Properties().ImmediatePost = true;
    }
  for (const char* f : {"Dues_Pd_Amt", "Offering"})
    if (TGridColumn* c = tv->ColumnByFieldName(f)) c->Properties().Kind = TGridEditorKind::ekCurrency;
  for (const char* f : kReadOnlyColumns)
    if (TGridColumn* c = tv->ColumnByFieldName(f)) c->Editing = false;
  if (TGridColumn* c = tv->ColumnByFieldName("Team_Color")) {
    c->Properties().Kind = TGridEditorKind::ekImageComboBox;
    c->Properties().ImmediatePost = true;
    // The same colour string is stored twice in each item, so the combo in the grid offers the
    // colours of the form's own colour box, in that box's order and with its images.
    for (int i = 0; i < cxImageComboBoxTeamColor->Items.Count(); ++i) {
      const std::string colour = cxImageComboBoxTeamColor->Items[i];
      c->Properties().ImageItems.push_back({colour, -1, colour});
    }
    c->Properties().Images = cxImageComboBoxTeamColor->Images;
  }
  if (TGridColumn* c = tv->ColumnByFieldName("Team_Name")) {
    c->Properties().Kind = TGridEditorKind::ekComboBox;
    c->Properties().ImmediatePost = true;
  }
  // Validation sees the typed amount before the field does, so DuesPdAmtValidate can lower it
  // first; DuesPdAmtChange then works with the amount that was kept.
  if (TGridColumn* c = tv->ColumnByFieldName("Dues_Pd_Amt"))
    c->Properties().OnValidate = [this](TGridColumn* col, Variant& v, std::string& text, bool& error) {
      DuesPdAmtValidate(col, v, text, error);
    };
  for (const char* f : kFooterSums)
    if (TGridColumn* c = tv->ColumnByFieldName(f)) {
      auto* item = new TGridSummaryItem(this);
      item->Kind = TGridSummaryKind::skSum;
      item->SetColumn(c);
      tv->AdoptSummary(item);
    }
  // The count sits under Session_Date, where a sum would mean nothing, and tells how many session
  // rows the view has.
  auto* count = new TGridSummaryItem(this);
  count->Kind = TGridSummaryKind::skCount;
  count->SetColumn(tv->ColumnByFieldName("Session_Date"));
  tv->AdoptSummary(count);
  if (TGridColumn* c = tv->ColumnByFieldName("Session_Date")) {
    c->SetSortOrder(TGridSortOrder::soAscending);
    c->SetSortIndex(0);
  }
  tv->OnEditing = [this](TGridView* v, int record, TGridColumn* column, bool& allow) {
    AttendanceEditing(v, record, column, allow);
  };
  tblPerson_Session->AfterOpen = [this](TDataSet* d) { tblPerson_SessionAfterOpen(d); };
  tblPerson_Session->BeforeEdit = [this](TDataSet* d) { tblPerson_SessionBeforeEdit(d); };
  tblPerson_Session->AfterEdit = [this](TDataSet* d) { tblPerson_SessionAfterEdit(d); };
  tblPerson_Session->BeforePost = [this](TDataSet* d) { tblPerson_SessionBeforePost(d); };
  tblPerson_Session->AfterPost = [this](TDataSet* d) { tblPerson_SessionAfterPost(d); };
  // The speed-check setting lives in the main window, so the button starts in the state it was
  // last given there. ActionAutoCheckExecute writes it back.
  if (TMainWindowRoutines* main = FormMain()) ActionAutoCheck->SetChecked(main->CheckInListSpeedCheck);
  ActionAttendanceGroupByBox->SetChecked(tv->GroupByBox);
  // Gives RelevantAttendanceYear an answer before the user has touched the year box.
  FRelevantClubYear = CurrentClubYear();
  SetAttendanceCaptions();
}

// ---- the year list and the filter -------------------------------------------------

void TFormMember::FillAttendanceYearList() {
  // "(All)" comes first, so position 0 is also what is selected when the person has no row in the
  // current club year. If the person has rows in the current year and in one earlier year, the
  // items are "(All)", current, earlier, and position 1 is selected.
  std::vector<std::string> items{"(All)"};
  TRavirQuery q("select distinct Club_Year from Person_Session where Person_ID = :vPerson_ID order by Club_Year desc");
  q.Int("vPerson_ID", FFormPerson_ID);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(r.Fields().Fields(0)->AsString());
  // Filling the box must not count as a choice by the user: while the flag is up,
  // cxComboBoxShowYearChange returns at once. The old value is put back rather than false, because
  // the caller may be in the middle of setting up the record itself.
  const bool wasSettingUp = FSettingUpRecord;
  FSettingUpRecord = true;
  cxComboBoxShowYear->Items.Clear();
  int selected = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    cxComboBoxShowYear->Items.Add(items[i]);
    if (items[i] == CurrentClubYear()) selected = static_cast<int>(i);
  }
  cxComboBoxShowYear->SetItemIndex(selected);
  FSettingUpRecord = wasSettingUp;
}

// For all years the filter goes and the rows are grouped under a visible Club_Year column. For a
// single year the rows are filtered and the column, which would repeat one value, is ungrouped and
// hidden. Callers that still have to move to another row or read the balance pass false and show
// the ratios themselves later.
void TFormMember::ApplyAttendanceYearFilter(bool aShowRatios) {
  const std::string year = AttendanceShowText();
  TGridColumn* yearColumn = cxGridMemberAttendanceTV1->ColumnByFieldName("Club_Year");
  if (year.empty() || year == "(All)") {
    tblPerson_Session->SetFilteredValue(false);
    tblPerson_Session->SetFilter("");
    yearColumn->SetVisible(true);
    yearColumn->SetGroupIndex(0);
  } else {
    // The same filter again would only make the engine select the rows anew.
    const std::string filter = "Club_Year = " + QuotedSqlText(year);
    // Text and switch are tested apart, since a filter may be set but turned off, for instance
    // when the same text is already there and only needs turning on.
    if (tblPerson_Session->Filter() != filter) tblPerson_Session->SetFilter(filter);
    if (!tblPerson_Session->Filtered()) tblPerson_Session->SetFilteredValue(true);
    yearColumn->SetGroupIndex(-1);
    yearColumn->SetVisible(false);
  }
  cxGridMemberAttendanceTV1->FullExpand();
  if (aShowRatios) ShowAttendanceAndDuesRatios();
}

void TFormMember::cxComboBoxShowYearChange(TPersistent*) {
  if (FSettingUpRecord) return;
  FRelevantClubYear = cxComboBoxShowYear->Text();
  // An edit still open is posted first, because the new filter may take its row out of the table's
  // view.
  PostAttendanceRow();
  ApplyAttendanceYearFilter();
}

std::string TFormMember::RelevantAttendanceYear() const {
  if (!FRelevantClubYear.empty()) return FRelevantClubYear;
  const std::string shown = AttendanceShowText();
  if (!shown.empty() && shown != "(All)") return shown;
  // The last resorts: the current row's own year while the table is open, otherwise the current
  // club year.
  return tblPerson_Session->Active() ? tblPerson_Session->FieldByName("Club_Year")->AsString() : CurrentClubYear();
}

// Shows the club column and the group-by box for a person whose rows can belong to more than one
// club: one marked LIT, or a Leader with two or more primary roles. It only turns them on. For
// anyone else it returns and leaves the layout as it was, so it does not undo an earlier call.
void TFormMember::SetAttendanceClubColumn() {
  if (!tblPerson->Active()) return;
  const bool lit = tblPerson->FieldByName("LIT")->AsString() == "Yes";
  bool show = lit;
  // The roles are counted only for a Leader who is not LIT; the LIT mark alone settles the other
  // case. A count of 2 shows the column, a count of 1 does not.
  if (!lit && FFormMemberType == "Leader") show = TAttendanceCounts::GetCountOfPrimaryRolesForPerson(FFormPerson_ID) > 1;
  if (!show) return;
  cxGridMemberAttendanceTV1->ColumnByFieldName("Club_Name")->SetVisible(true);
  cxGridMemberAttendanceTV1->GroupByBox = true;
  ActionAttendanceGroupByBox->SetChecked(true);
}

// Puts the club's own names on the custom columns and the meeting mode on the week column. Both
// places here that call ResetGridLayout call this afterwards, so these captions have the last word
// over the loaded layout.
void TFormMember::SetAttendanceCaptions() {
  TGridBandedTableView* tv = cxGridMemberAttendanceTV1;
  for (const char* f : {"Custom_Chkbox1", "Custom_Chkbox2", "SS_Attend"})
    tv->ColumnByFieldName(f)->Caption = TAttendanceCounts::GetCustomDisplayName(f);
  if (TMainWindowRoutines* main = FormMain()) tv->ColumnByFieldName("Week_Number")->Caption = main->Current_Meeting_Mode;
  tv->Invalidate();
}

void TFormMember::SetCustomFieldDisplayName() { SetAttendanceCaptions(); }

// ---- the rows ----------------------------------------------------------------------------------

void TFormMember::tblPerson_SessionAfterOpen(TDataSet* DataSet) {
  // The handlers belong to the field objects, so they are hooked at each opening, when the fields
  // are sure to exist. The marks in this list need only a new point count; the fields below have
  // further effects and get handlers of their own.
  for (const char* f : kPointMarks)
    DataSet->FieldByName(f)->OnChange = [this](TField* s) { AttendanceMarkChange(s); };
  DataSet->FieldByName("Attend")->OnChange = [this](TField* s) { AttendChange(s); };
  DataSet->FieldByName("Visitors")->OnChange = [this](TField* s) { VisitorsChange(s); };
  DataSet->FieldByName("Dues_Pd")->OnChange = [this](TField* s) { DuesPdChange(s); };
  DataSet->FieldByName("Dues_Pd_Amt")->OnChange = [this](TField* s) { DuesPdAmtChange(s); };
  DataSet->FieldByName("Team_Color")->OnChange = [this](TField* s) { TeamColorChange(s); };
  DataSet->FieldByName("Team_Name")->OnChange = [this](TField* s) { TeamNameChange(s); };
  FillAttendanceYearList();
  // The ratios follow once the row of the club date is found.
  ApplyAttendanceYearFilter(false);
  DataSet->First();
  FStartingDuesPdValue = DataSet->FieldByName("Dues_Pd")->AsInteger();
  // Moves to the row of the current club date. Only when there is one are the team names read, for
  // that row's club and year, into the list of the Team_Name cell. Without it the cell keeps the
  // list it had.
  const bool found = DataSet->Locate("Session_Date", Variant::FromDateTime(CurrentClubDate()), {});
  if (found) {
    qryTeamNames->Close();
    qryTeamNames->ParamByName("vClub_Name")->SetAsString(DataSet->FieldByName("Club_Name")->AsString());
    qryTeamNames->ParamByName("vClub_Year")->SetAsString(DataSet->FieldByName("Club_Year")->AsString());
    qryTeamNames->Open();
    std::vector<std::string>& names = cxGridMemberAttendanceTV1->ColumnByFieldName("Team_Name")->Properties().Items;
    names.clear();
    for (qryTeamNames->First(); !qryTeamNames->Eof(); qryTeamNames->Next())
      names.push_back(qryTeamNames->FieldByName("Team_Name")->AsString());
  }
  // The balance is read before the ratios are shown at the end, since their text prints the stored
  // value.
  ReadPersonDuesBalance();
  // The saved layout goes in first. The club column and the captions follow, so that a layout
  // saved without them cannot hide or rename them.
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridMemberAttendanceTV1);
  SetAttendanceClubColumn();
  SetAttendanceCaptions();
  ShowAttendanceAndDuesRatios();
}

// Can only forbid an edit: Allow is set to false or left as it came. For a locked person cell
// selection is turned off as well, and it comes back at the next attempt on a row whose person is
// not locked. Otherwise SessionCellIsEditable decides by the row and the column.
void TFormMember::AttendanceEditing(TGridView*, int, TGridColumn* Column, bool& Allow) {
  if (FSettingUpForm || !tblPerson_Session->Active() || tblPerson_Session->IsEmpty()) return;
  if (PersonIsLocked(tblPerson_Session->FieldByName("Person_ID")->AsInteger())) {
    cxGridMemberAttendanceTV1->CellSelect = false;
    Allow = false;
    return;
  }
  cxGridMemberAttendanceTV1->CellSelect = true;
  if (!SessionCellIsEditable(*tblPerson_Session, Column != nullptr ? Column->FieldName() : "")) Allow = false;
}

// Keeps the values the user starts from. The dues mark is later compared by ApplyDuesPaidChange,
// the dues amount by SplitTypedDuesAmount, and the offering by the work before and after the post.
// Edits made by the program itself run with FChangingAttendanceRow up and must not replace these
// values.
void TFormMember::tblPerson_SessionBeforeEdit(TDataSet* DataSet) {
  if (FChangingAttendanceRow) return;
  FStartingDuesPdValue = DataSet->FieldByName("Dues_Pd")->AsInteger();
  FStartingDuesPdAmt = DataSet->FieldByName("Dues_Pd_Amt")->AsCurrency();
  FStartingOfferingAmt = DataSet->FieldByName("Offering")->AsCurrency();
}

void TFormMember::tblPerson_SessionAfterEdit(TDataSet*) { FNeedToRefreshCheckInList = true; }

void TFormMember::tblPerson_SessionBeforePost(TDataSet* DataSet) {
  PrepareSessionRowPost(FormMain(), *DataSet, FStartingOfferingAmt, FChangingAttendanceRow);
}

// Carries a posted row on to everything that depends on it: the session's update flag, the dues
// payment, the offering, the last attended date, the ratios, the open lists and a leader's service
// record. None of it runs while a dues payment is being created or when the program posts the row
// for its own changes, or one user edit would set it off repeatedly.
void TFormMember::tblPerson_SessionAfterPost(TDataSet* DataSet) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || main->RunningCreateOrEditDuesPaymentProc || FChangingAttendanceRow) return;
  // Read now, because the steps below may post, refresh or move the table.
  const int32_t person = DataSet->FieldByName("Person_ID")->AsInteger();
  const TDateTime date = DataSet->FieldByName("Session_Date")->AsDateTime();
  main->SetClubSessionNeedsToBeUpdatedFlag(date, DataSet->FieldByName("Club_Name")->AsString());
  if (FNeedToDeleteAndRecreateDuesPayment) {
    // The flag goes down before the rebuild, so that a post made during the rebuild does not start
    // a second one.
    FNeedToDeleteAndRecreateDuesPayment = false;
    RecreateDuesPayment();
  }
  PostSessionOffering(*main, *DataSet, FStartingOfferingAmt);
  // The person's row is locked by this window's own edit (a row posted
  // beside it, or by the person's post as its detail): the shared table
  // could not write the date now.
  FNeedToUpdateLastAttend = true;
  // While the person's record is being edited the flag simply stays up, and the date waits for a
  // later call of UpdateLastAttendWhenDue.
  if (!tblPerson->Active() || !IsEditMode(tblPerson->State())) UpdateLastAttendWhenDue();
  ShowAttendanceAndDuesRatios();
  if (FormManager() != nullptr) {
    // The first list is the one RefreshCheckInList also refreshes. It is refreshed here only while
    // this tab is in front; the second is refreshed whichever tab is shown.
    if (cxPageControlMember->ActivePage() == cxTabSheetAttendance) FormManager()->RefreshAList(11, true);
    FormManager()->RefreshAList(3);
  }
  if (DataSet->FieldByName("Member_Type")->AsString() == "Leader") main->UpdateLeaderServiceRecord(person);
}

void TFormMember::UpdateLastAttendWhenDue() {
  // Does nothing when no update is due or the person's record is in edit. In the latter case, as
  // when there is no main window, the flag is left up, so the update is put off and not lost.
  if (!FNeedToUpdateLastAttend || (tblPerson->Active() && IsEditMode(tblPerson->State()))) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  FNeedToUpdateLastAttend = false;
  main->UpdateMemberLastAttendDate(FFormPerson_ID);
  // The date was written through another routine, so the window's own copy of the person is read
  // again.
  if (tblPerson->Active()) tblPerson->Refresh();
}

void TFormMember::PostAttendanceRow() {
  // Harmless to call at any time: a closed table or a row not in edit is left alone. The commands
  // call it first, so that they work on what the user sees in the grid and not on a row still
  // being typed.
  if (tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
}

// ---- the marks ---------------------------------------------------------------------------------

void TFormMember::RecalculateRowPoints() {
  RecountSessionRowPoints(FormMain(), *tblPerson_Session, FChangingAttendanceRow);
}

void TFormMember::AttendanceMarkChange(TField*) { RecalculateRowPoints(); }

void TFormMember::AttendChange(TField*) {
  if (FChangingAttendanceRow) return;
  // The marks are copied before the points are counted, so the one count takes in both Attend and
  // the marks that followed it.
  if (ActionAutoCheck->Checked()) AutoCheckCategories();
  RecalculateRowPoints();
}

void TFormMember::VisitorsChange(TField*) {
  if (FChangingAttendanceRow) return;
  // The number of visitors is matched to the mark first; only then are the points counted.
  MatchVisitorsNumber(*tblPerson_Session, FChangingAttendanceRow);
  RecalculateRowPoints();
}

void TFormMember::AutoCheckCategories() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  // Tells CopyAttendanceToMarks whether a mark's column exists and is visible, so the copy can go
  // by what the user has on screen.
  const auto shown = [this](const char* aField) {
    TGridColumn* c = cxGridMemberAttendanceTV1->ColumnByFieldName(aField);
    return c != nullptr && c->Visible();
  };
  CopyAttendanceToMarks(*main, *tblPerson_Session, shown, FChangingAttendanceRow);
}

void TFormMember::ActionAutoCheckExecute(TPersistent*) {
  const bool down = ActionAutoCheck->Checked();
  // Stored in the main window, where SetupAttendanceTab picks it up for the next member window.
  // The highlight on Attend shows that ticking it will tick other marks too.
  if (TMainWindowRoutines* main = FormMain()) main->CheckInListSpeedCheck = down;
  cxGridMemberAttendanceTV1->ColumnByFieldName("Attend")->Highlighted = down;
  cxGridMemberAttendanceTV1->Invalidate();
}

// ---- the bar's texts ---------------------------------------------------------------------------

void TFormMember::ShowAttendanceAndDuesRatios() {
  // Builds the two texts of the bar. Nothing is shown while the record is being set up, when the
  // ratios would be counted for values about to change, or without an open person table, whose
  // fields are read below.
  TMainWindowRoutines* main = FormMain();
  if (FSettingUpRecord || main == nullptr || !tblPerson->Active()) return;
  const std::string show = AttendanceShowText();
  std::string text = "Attendance Ratio: ";
  if (tblPerson->FieldByName("LIT")->AsString() != "Yes") {
    text += main->GetAttendanceRatioByClub(FFormPerson_ID, show, FFormPrimaryClubName);
  } else {
    // A person marked LIT has two ratios, one for the primary club and one for the LIT club, each
    // after its club's name. Everyone else gets a single ratio with no name.
    const std::string litClub = GetLITClubName(FFormPerson_ID, CurrentClubYear());
    text += FFormPrimaryClubName + " " + main->GetAttendanceRatioByClub(FFormPerson_ID, show, FFormPrimaryClubName) +
            " " + litClub + " " + main->GetAttendanceRatioByClub(FFormPerson_ID, show, litClub);
  }
  const TDateTime last = tblPerson->FieldByName("Last_Attend")->AsDateTime();
  // A date of 0 or 1 counts as no date, and the text then ends after the ratio.
  if (last > 1) text += "  Last Attended on: " + DateToStr(last);
  lblAttendanceRatio->SetCaption(text);
  // The balance is the stored one and is not read again here. Code that changes dues has to call
  // ReadPersonDuesBalance first, as DuesPaidChanged and DuesPdAmtChange do.
  lblDuesRatio->SetCaption("Dues: " +
                           main->GetDuesRatio(FFormPerson_ID, CurrentWeekNumber(),
                                              tblPerson->FieldByName("Registration_Date")->AsDateTime(),
                                              CurrentClubYear(), FFormPrimaryClubName) +
                           "  Balance: " + MoneyText(FPersonDuesBalance));
}

std::string TFormMember::AttendanceRatioText() const { return lblAttendanceRatio->Caption(); }
std::string TFormMember::DuesRatioText() const { return lblDuesRatio->Caption(); }

void TFormMember::ReadPersonDuesBalance() { FPersonDuesBalance = TDuesEngine::GetPersonBalanceForDues(FFormPerson_ID); }

// ---- refresh, leaving the grid, the grid commands ------------------------------------------------

void TFormMember::RefreshAttendanceData() {
  // With the person's table closed there is nothing to refresh, so the whole record is set up
  // again and the window goes back to its main tab.
  if (!tblPerson->Active()) {
    SetupRecord(FFormPerson_ID, FFormMemberType);
    DoRefresh();
    cxPageControlMember->SetActivePage(cxTabSheetMain);
    LoadClubBoxes();
    return;
  }
  tblPerson->Refresh();
  if (tblPerson_Session->Active()) {
    // The rows are refreshed only if the tab's table has been opened; the balance belongs to the
    // same tab and is read with them.
    ReadPersonDuesBalance();
    RefreshAttendanceRows();
  }
  LoadClubBoxes();
}

void TFormMember::RefreshAttendanceRows() {
  tblPerson_Session->Refresh();
  FillAttendanceYearList();
}

void TFormMember::RefreshCheckInList() {
  if (FormManager() != nullptr) FormManager()->RefreshAList(11);
}

void TFormMember::cxGridAttendanceExit(TPersistent*) {
  // Leaving the grid saves the row, so no half-finished edit stays behind while the user works
  // elsewhere in the window.
  PostAttendanceRow();
}

void TFormMember::ActionAttendancePrintPreviewExecute(TPersistent*) {
  TGridPrintLink link(nullptr);
  link.SetView(cxGridMemberAttendanceTV1);
  link.ReportTitle = AttendanceShowText() + " Club Year Attendance and Check-in records for " + FMailingName;
  link.Caption = Caption() + " - Grid View";
  link.Preview();
}

void TFormMember::ActionAttendanceExportExecute(TPersistent*) {
  // The dialog frees itself when it closes.
  auto* dialog = MakeForm<TFormExportDlg>(Application);
  dialog->SetGrid(cxGridMemberAttendanceTV1);
  dialog->SetFilename(tblPerson->FieldByName("Preferred_Name")->AsString() + " " +
                      tblPerson->FieldByName("Last_Name")->AsString() + " Attendance Data");
  dialog->ShowModal();
}

void TFormMember::ActionAttendanceSaveLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->SaveGridLayout(*cxGridMemberAttendanceTV1);
}

void TFormMember::ActionAttendanceResetLayoutExecute(TPersistent*) {
  // The same order as when the table opens: the layout first, then the column and the captions
  // that have to override it.
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridMemberAttendanceTV1);
  SetAttendanceClubColumn();
  SetAttendanceCaptions();
}

void TFormMember::ActionAttendanceRestoreLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->RestoreDefaultGridLayout(*cxGridMemberAttendanceTV1);
  // The grid on screen is not rebuilt here, which is why the user is told to open the form again.
  ShowInformationMessage(
      "The previously saved layout settings have been cleared. To restore the default layout of the Attendance grid, "
      "please close and reopen this member form.");
}

void TFormMember::ActionAttendanceGroupByBoxExecute(TPersistent*) {
  cxGridMemberAttendanceTV1->GroupByBox = ActionAttendanceGroupByBox->Checked();
  cxGridMemberAttendanceTV1->Invalidate();
}

void TFormMember::ActionAttendanceRefreshExecute(TPersistent*) { RefreshAttendanceData(); }

void TFormMember::PopupMenuAttendancePopup(TPersistent*) {
  // The row is posted before the menu looks at the table, so the items and the caption go by saved
  // values.
  PostAttendanceRow();
  const bool rows = tblPerson_Session->Active() && !tblPerson_Session->IsEmpty();
  const bool oneYear = AttendanceShowText() != "(All)";
  // Both commands need rows and a single year; with "(All)" both are off. A locked record
  // additionally turns off the verification, which writes, but not the selection, which changes no
  // row.
  ActionSelectEveryOtherRow->SetEnabled(rows && oneYear);
  ActionVerifySessionIDs->SetEnabled(rows && oneYear && !FIsLocked);
  // Club and year come from the current row, the same row ActionDeleteClubYearSessionsExecute
  // reads, so the caption names what would be deleted.
  if (rows)
    ActionDeleteClubYearSessions->SetCaption("Delete All Session records for the " +
                                             tblPerson_Session->FieldByName("Club_Name")->AsString() + " club in " +
                                             tblPerson_Session->FieldByName("Club_Year")->AsString());
}

void TFormMember::SelectEveryOtherRow() {
  PostAttendanceRow();
  TGridBandedTableView* tv = cxGridMemberAttendanceTV1;
  // A position in the grid, not a record, and taken before the sorting changes. It marks where the
  // selection starts, not which session it starts with.
  const int start = tv->FocusedRow();
  for (TGridColumn* c : tv->SortingColumns()) c->SetSortOrder(TGridSortOrder::soNone);
  TGridColumn* date = tv->ColumnByFieldName("Session_Date");
  TGridColumn* attend = tv->ColumnByFieldName("Attend");
  date->SetSortOrder(TGridSortOrder::soAscending);
  date->SetSortIndex(0);
  // Second in the order, so Attend matters only between rows of the same date, where the attended
  // one comes first.
  attend->SetSortOrder(TGridSortOrder::soDescending);
  attend->SetSortIndex(1);
  tv->ClearSelection();
  // From position 3 in a grid of 8 rows this selects 3, 5 and 7. With no focused row the position
  // is negative and the selection starts at 0, giving 0, 2, 4 and 6.
  for (int row = start < 0 ? 0 : start; row < tv->RowCount(); row += 2) tv->SelectRow(row, true);
}

void TFormMember::ActionSelectEveryOtherRowExecute(TPersistent*) { SelectEveryOtherRow(); }

}  // namespace ks
