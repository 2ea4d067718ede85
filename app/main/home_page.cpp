// The main window's home page: the calendar grid with its tool bar and the
// attendance status bar, the handbook alerts, the visitors, the birthdays,
// the notes and the photo, the per-user sizes of the boxes, the layout
// set-up's home steps and the opening of members from the page's grids.
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/formmain.h"
#include "app/main/calendar_values.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/grid/grid.h"
#include "platform/grid/gridlayout.h"
#include "platform/grid/gridprint.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The boxes' least height when a user's stored sizes are reset.
constexpr int kLeastBoxHeight = 160;

const char* const kCalendarInfo =
    "The records shown here are read-only. If you have Admin privileges, you may edit these records under Admin > "
    "Club Setup > Club Calendars.You can use the Filtering, Grouping, Sorting, Column-hiding, Printing, and layout "
    "features of the grid to get the data to appear the way you want. You can save, reset, or restore default grid "
    "layout using the items under the Grid button.";

// The calendar's rows by the "Show:" choice.
TCalendarDates DatesOfChoice(int aItemIndex) {
  // Every index other than 0 and 2 ends as ClubDates, so the index 1 set by CreateHomePage shows
  // the club dates, and so does a combo box with nothing chosen.
  if (aItemIndex == 0) return TCalendarDates::All;
  if (aItemIndex == 2) return TCalendarDates::NonClubDates;
  return TCalendarDates::ClubDates;
}

// The dataset's Person_ID on its current row; 0 without one.
int32_t PersonIDOf(TDataSet& aDataSet) {
  if (!aDataSet.Active() || aDataSet.IsEmpty()) return 0;
  TField* f = aDataSet.FieldByName("Person_ID");
  return f->IsNull() ? 0 : f->AsInteger();
}

void OpenMember(int32_t aPerson_ID) {
  if (!TFormManager::FormClassRegistered("TFormMember")) {
    ShowInformationMessage(MemberWindowNotAvailableText);
    return;
  }
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormMember", aPerson_ID);
}

// The calendar query again with the tool bar's choices, its columns fitted
// and the current club date's row focused.
void ReopenClubSession(TFormMain& aMain) {
  // The query has to be open before the other two steps, which work on its rows. No attendance is
  // recounted here, unlike in RefreshClubCalendarGrid.
  aMain.OpenClubSessionQuery();
  aMain.cxGridSessionsTV1->ApplyBestFit();
  aMain.FocusClubCalendarRowOfCurrentClubDate();
}

}  // namespace

// The qry calls create the query objects without opening them, so the data sources can be joined
// before the database is open; the rows come with the later refreshes.
void TFormMain::CreateHomePage() {
  dsClubSession->SetDataSet(&qryClubSession());
  dsHomepageBooks->SetDataSet(&qryHomepageBooks());
  dsFinishedBooks->SetDataSet(&qryFinishedBooks());
  dsHomepageVisitor->SetDataSet(&qryHomepageVisitor());
  dxBarComboShowDates->SetItemIndex(1);
  cxPageControlClubCalendarAndNotes->SetActivePage(cxTabSheetClubCalendar);
  // Taken before a user's layout is laid over the grid, since InitializeHomePageLayout goes back
  // to this text and writes the default file from it.
  FDesignedCalendarLayout = GridLayoutText(*cxGridSessionsTV1);
  // The main tabs' change handler belongs to the shell; the home page's
  // refresh runs after it.
  TNotifyEvent shell = cxPageControlMain->OnChange;
  // The old handler is copied into the lambda by value because this assignment replaces it;
  // calling OnChange from inside would run the lambda again without end.
  cxPageControlMain->OnChange = [this, shell](TPersistent* Sender) {
    if (shell) shell(Sender);
    RefreshHomePageOnMainTabChange();
  };
}

// ---- the layout set-up

void TFormMain::InitializeHomePageLayout() {
  if (DM1() != nullptr) {
    dsBirthdays->SetDataSet(DM1()->qryBirthdays);
    dsHomepageNotes->SetDataSet(DM1()->tblAdministration);
    dsPhotoHome->SetDataSet(DM1()->tblPhoto_Home);
  }
  if (TDMActionsAndImages* images = DMActionsAndImages()) cxPageControlClubCalendarAndNotes->Images = images->ImageList16px;
  // The default file always holds the layout the program was built with,
  // and each user (Switch Users too) starts from it before the own file.
  ApplyGridLayoutText(*cxGridSessionsTV1, FDesignedCalendarLayout, "the designed layout");
  // The ks:: prefix picks the free function that takes a file name; the member SaveGridLayout
  // takes the view alone. The designed layout must be on the grid at this moment, or one user's
  // columns would become the default of the next.
  ks::SaveGridLayout(*cxGridSessionsTV1, DefaultCalendarLayoutFileName());
  // The birthdays box may not push the calendar out of the left panel.
  TSizeConstraints birthdays = cxGroupBoxBirthdays->Constraints();
  birthdays.MinHeight = kLeastBoxHeight;
  // The upper limit cannot fall under the lower one. With a panel of 700 and a calendar of 300 the
  // box may grow to 400; with a panel of 400 the difference of 100 gives way to 160.
  birthdays.MaxHeight = std::max(kLeastBoxHeight, PanelHomepageLeft->Height() - cxGroupBoxCalendar->Height());
  cxGroupBoxBirthdays->SetConstraints(birthdays);
  // Comes last, so that the default file written above holds the designed layout and not what this
  // call puts on the grid.
  ResetGridLayout(*cxGridSessionsTV1);
}

void TFormMain::InitializeHomePageAfterLogin() {
  if (!FDatabaseWasJustRestored) {
    ActionResetHomepageLayoutExecute(nullptr);
    RefreshHomePage();
  }
  SetHomepageNotesTabImage();
}

// ---- the refreshes

void TFormMain::RefreshHomePage() {
  if (DM1() == nullptr) return;
  RefreshedShared(DM1()->tblAdministration);
  // Still set when this method ends: the next change to the home or reports tab refreshes the
  // calendar, chart and books once more, and RefreshHomePageOnMainTabChange clears it.
  NeedToRefreshHomePageAttendance = true;
  // The calendar comes before the chart because it recounts the attendance. While the main form is
  // loading it returns at once, and the chart then shows the figures already stored.
  RefreshClubCalendarGrid();
  RefreshHomePageChart();
  LoadChartSettings();
  RefreshHomePageBooks();
  RefreshHomePageVisitors();
  RefreshHomePageBirthdays();
  if (!MainFormIsLoading) SetFormCaption();
}

// Recounts the attendance with the query closed and reopens it as the last step, so the grid shows
// rows read after the count. An exception from a step in between reaches the caller once the timer
// and the controls are back on.
void TFormMain::RefreshClubCalendarGrid() {
  if (MainFormIsLoading) return;
  ksdb::TKSDBQuery& q = qryClubSession();
  Timer1->SetEnabled(false);
  q.DisableControls();
  // A failing recount must not leave the grid frozen or the timer off: no
  // copy would then notice maintenance mode.
  const auto restore = [&] {
    // Tested first because calls to DisableControls and EnableControls have to balance.
    if (q.ControlsDisabled()) q.EnableControls();
    Timer1->SetEnabled(true);
  };
  try {
    q.Close();
    UpdateClubSessionAttendance();
    SetAttendanceStatistics();
    OpenClubSessionQuery();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  cxGridSessionsTV1->ApplyBestFit();
  FocusClubCalendarRowOfCurrentClubDate();
}

void TFormMain::SetAttendanceStatistics() {
  const auto [clubbers, leaders] = AttendanceStatistics();
  dxStatusBarAttendance->Panels(0)->SetText(clubbers);
  dxStatusBarAttendance->Panels(1)->SetText(leaders);
}

void TFormMain::FocusClubCalendarRowOfCurrentClubDate() {
  ksdb::TKSDBQuery& q = qryClubSession();
  // A date of 0 means there is no current club date. The result of Locate is not used: when the
  // tool bar's choices leave that date out, no row is found and nothing is reported.
  if (!q.Active() || CurrentClubDate() == 0) return;
  q.Locate("Session_Date", DateKey(CurrentClubDate()), {});
}

// Both Open calls run their query again and return the caption built from its row count, so
// caption and grid come from the same reading.
void TFormMain::RefreshHomePageBooks() {
  cxGroupBoxBooks->SetCaption(OpenHomepageBooks());
  cxGroupBoxFinishedBooks->SetCaption(OpenFinishedBooks());
}

void TFormMain::RefreshHomePageVisitors() { cxGroupBoxVisitors->SetCaption(OpenHomepageVisitors()); }

void TFormMain::RefreshHomePageBirthdays() {
  if (DM1() == nullptr) return;
  SetBirthdaysCaption(OpenBirthdays());
}

void TFormMain::SetBirthdaysCaption(const std::string& aCaption) {
  if (DM1()->qryBirthdays->Active()) cxGroupBoxBirthdays->SetCaption(aCaption);
}

void TFormMain::SetHomepageNotesTabImage() {
  if (DM1() == nullptr) return;
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  // IsEmpty is tested before the field is read, so a table without a row counts as having no
  // notes, and the tab gets the index -1, which shows no picture.
  const bool notes = !admin.IsEmpty() && !admin.FieldByName("Homepage_Notes")->AsString().empty();
  cxTabSheetHomepageNotes->ImageIndex = notes ? ImageHomepageNotes : -1;
}

void TFormMain::RefreshHomePageOnMainTabChange() {
  TTabSheet* page = cxPageControlMain->ActivePage();
  if (page == nullptr || DM1() == nullptr) return;
  const bool home = page == TabSheetHome;
  // Coming back to the home tab does not change the inner page, so its change handler does not
  // run; the photo table is opened here for a photo page that is already active.
  if (home && cxPageControlClubCalendarAndNotes->ActivePage() == cxTabSheetPhoto) OpenShared(DM1()->tblPhoto_Home);
  // Goes on only for the home or reports tab, and only while a refresh is pending. The reports tab
  // is recognised by its component name.
  if (!(home || page->Name() == "TabSheetReports") || !NeedToRefreshHomePageAttendance) return;
  if (!MainFormIsLoading) RefreshClubCalendarGrid();
  RefreshHomePageChart();
  RefreshHomePageBooks();
  // Cleared last: an exception in a refresh above leaves the flag set, and the next tab change
  // tries again.
  NeedToRefreshHomePageAttendance = false;
}

// ---- the per-user sizes

void TFormMain::ActionSaveHomepageLayoutExecute(TPersistent*) {
  THomePageLayout layout;
  layout.PanelHomepageLeft_Width = PanelHomepageLeft->Width();
  layout.GroupBoxCalendar_Height = cxGroupBoxCalendar->Height();
  layout.GroupBoxBirthdays_Height = cxGroupBoxBirthdays->Height();
  layout.Chart1_Height = cxGroupBoxAttendance->Height();
  layout.PgCtrlCalendarAndNotesPageIndex = cxPageControlClubCalendarAndNotes->ActivePageIndex();
  if (WriteHomePageLayout(CurrentUserID(), layout)) return;
  const std::string id = std::to_string(CurrentUserID());
  ShowErrorMessage("ActionSaveHomepageLayout was unable to locate User_ID " + id +
                   " therefore layout preferences will not be saved.");
  WriteErrorLog("FormMain.ActionSaveHomepageLayout was unable to locate User_ID " + id);
}

void TFormMain::ActionResetHomepageLayoutExecute(TPersistent*) {
  THomePageLayout layout;
  if (!ReadHomePageLayout(CurrentUserID(), layout)) return;
  // A size never stored (a new account's) keeps the designed one: a width
  // of 0 would hide the calendar and the birthdays.
  if (layout.PanelHomepageLeft_Width > 0) PanelHomepageLeft->SetWidth(layout.PanelHomepageLeft_Width);
  if (layout.GroupBoxCalendar_Height > 0) cxGroupBoxCalendar->SetHeight(layout.GroupBoxCalendar_Height);
  // Set without a test for 0 because the check at the end deals with heights under 160: a new
  // account's 0 becomes 160.
  cxGroupBoxBirthdays->SetHeight(layout.GroupBoxBirthdays_Height);
  if (layout.Chart1_Height > 0) cxGroupBoxAttendance->SetHeight(layout.Chart1_Height);
  const int page = layout.PgCtrlCalendarAndNotesPageIndex;
  if (page >= 0 && page < cxPageControlClubCalendarAndNotes->PageCount())
    cxPageControlClubCalendarAndNotes->SetActivePageIndex(page);
  // The box's own limits keep it at 160 or more; a stored height under that
  // is mended in the account too.
  if (layout.GroupBoxBirthdays_Height >= kLeastBoxHeight) return;
  cxGroupBoxBirthdays->SetHeight(kLeastBoxHeight);
  if (cxGroupBoxAttendance->Height() < kLeastBoxHeight) cxGroupBoxAttendance->SetHeight(kLeastBoxHeight);
  // The save reads the controls, so the account receives all the current sizes and the page,
  // including designed sizes that stood in for a stored 0.
  ActionSaveHomepageLayoutExecute(nullptr);
}

// ---- the calendar's tool bar

void TFormMain::dxBarComboShowDatesChange(TPersistent*) {
  // Stored even while the form is loading, so the first opening of the query already follows the
  // choice; only the reopening waits.
  CalendarDates = DatesOfChoice(dxBarComboShowDates->ItemIndex());
  if (!MainFormIsLoading && DM1() != nullptr) ReopenClubSession(*this);
}

void TFormMain::dxBarComboHomepageCalendarClubNamesChange(TPersistent*) {
  // The first entry, like no choice at all, becomes the empty string, for which
  // OpenClubSessionQuery adds no club condition.
  CalendarClub = dxBarComboHomepageCalendarClubNames->ItemIndex() > 0 ? dxBarComboHomepageCalendarClubNames->Text()
                                                                       : std::string();
  if (!MainFormIsLoading && DM1() != nullptr && qryClubSession().Active()) ReopenClubSession(*this);
}

void TFormMain::ActionRefreshExecute(TPersistent*) {
  TRavirQuery clubs("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year");
  clubs.Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& r = clubs.Open();
  // The flags are set for the year's clubs before RefreshHomePage, whose calendar step does the
  // recount; setting them afterwards would be too late for it.
  for (r.First(); !r.Eof(); r.Next()) SetClubSessionNeedsToBeUpdatedFlag(CurrentClubDate(), r.Fields().Fields(0)->AsString());
  r.Close();
  RefreshHomePage();
}

void TFormMain::ActionPrintCalendarExecute(TPersistent*) {
  const std::string club = dxBarComboHomepageCalendarClubNames->ItemIndex() > 0
                               ? dxBarComboHomepageCalendarClubNames->Text()
                               : std::string("All Clubs");
  TGridPrintLink& link = PrintLink();
  link.ReportTitle = CurrentClubYear() + " Club Calendar - " + club;
  link.Caption = link.ReportTitle;
  link.SetView(cxGridSessionsTV1);
  link.Preview();
}

void TFormMain::dxBarButton1Click(TPersistent*) {
  if (PrintLink().View() != nullptr) PrintLink().Preview();
}

void TFormMain::dxBarButtonExpandClick(TPersistent*) { cxGridSessionsTV1->FullExpand(); }
void TFormMain::dxBarButtonCollapseClick(TPersistent*) { cxGridSessionsTV1->FullCollapse(); }

void TFormMain::dxBarButtonGroupByBoxClick(TPersistent*) {
  cxGridSessionsTV1->GroupByBox = dxBarButtonGroupByBox->Checked();
  cxGridSessions->Changed("GroupByBox");
}

void TFormMain::dxBarButtonInfoClick(TPersistent*) { ShowInformationMessage(kCalendarInfo); }

void TFormMain::dxBarButtonResetGridLayoutClick(TPersistent*) { ResetGridLayout(*cxGridSessionsTV1); }
void TFormMain::dxBarButtonSaveGridLayoutClick(TPersistent*) { SaveGridLayout(*cxGridSessionsTV1); }
void TFormMain::dxBarButtonRestoreDefaultGridLayoutClick(TPersistent*) { RestoreDefaultGridLayout(*cxGridSessionsTV1); }

// ---- the calendar-and-notes pages

void TFormMain::cxPageControlClubCalendarAndNotesChange(TPersistent*) {
  if (DM1() == nullptr) return;
  TTabSheet* page = cxPageControlClubCalendarAndNotes->ActivePage();
  // A page's data is opened when the page is first shown; the Active tests keep later visits from
  // running the queries and the recount again.
  if (page == cxTabSheetBooks && !qryHomepageBooks().Active()) RefreshHomePageBooks();
  if (page == cxTabSheetClubCalendar && !qryClubSession().Active()) {
    RefreshClubCalendarGrid();
    // The recount may have changed the figures the chart shows.
    RefreshHomePageChart();
  }
  if (page == cxTabSheetHomepageNotes) OpenShared(DM1()->tblAdministration);
  if (page == cxTabSheetPhoto) OpenShared(DM1()->tblPhoto_Home);
}

void TFormMain::cxPageControlClubCalendarAndNotesResize(TPersistent*) {
  // A third of the page control in whole numbers, plus 20: a height of 600 gives 220.
  cxGroupBoxFinishedBooks->SetHeight(cxPageControlClubCalendarAndNotes->Height() / 3 + 20);
}

void TFormMain::cxDBMemoHomepageNotesExit(TPersistent*) { SetHomepageNotesTabImage(); }

// ---- opening members

void TFormMain::cxGridBirthdaysTV1DblClick(TPersistent*) {
  const int32_t id = DM1() != nullptr ? PersonIDOf(*DM1()->qryBirthdays) : 0;
  if (id > 0) OpenMember(id);
}

void TFormMain::cxGridVisitorsTV1DblClick(TPersistent*) {
  ksdb::TKSDBQuery& q = qryHomepageVisitor();
  const int32_t id = PersonIDOf(q);
  if (id <= 0) return;
  // A Visitor row holds a Person_ID of its own and is not joined to Person, so the member may have
  // been deleted since. The book and birthday queries read Person itself and need no such count.
  TRavirQuery person("select Count(Person_ID) from Person where Person_ID = :vPerson_ID");
  person.Int("vPerson_ID", id);
  if (person.IntScalar() == 0) {
    ShowInformationMessage("The member record for \"" + q.FieldByName("Visitor_Name")->AsString() +
                           "\" is no longer in the database.");
    return;
  }
  OpenMember(id);
}

void TFormMain::cxGridBooksTV1DblClick(TPersistent*) {
  if (qryHomepageBooks().Active() && !qryHomepageBooks().IsEmpty()) OpenMember(PersonIDOf(qryHomepageBooks()));
}

void TFormMain::cxGridFinishedBooksTV1DblClick(TPersistent*) {
  if (qryFinishedBooks().Active() && !qryFinishedBooks().IsEmpty()) OpenMember(PersonIDOf(qryFinishedBooks()));
}

void TFormMain::cxGridBirthdaysTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState) {
  if (Key == VK_RETURN) cxGridBirthdaysTV1DblClick(Sender);
}
void TFormMain::cxGridVisitorsTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState) {
  if (Key == VK_RETURN) cxGridVisitorsTV1DblClick(Sender);
}
void TFormMain::cxGridBooksTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState) {
  if (Key == VK_RETURN) cxGridBooksTV1DblClick(Sender);
}
void TFormMain::cxGridFinishedBooksTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState) {
  if (Key == VK_RETURN) cxGridFinishedBooksTV1DblClick(Sender);
}

}  // namespace ks
