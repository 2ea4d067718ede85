#include "app/reports/checkin_worksheet_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/reports/report_columns_dialog.h"
#include "app/reports/report_text.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace checkin_worksheet_detail {

enum TGroupBy { gbNone, gbClub, gbGrade, gbTeamColor, gbTeamName, gbLeaderName };

const char* const kGroupBreaks[] = {"Session_Date",        "Club_Name",          "vClubName_Grade",
                                    "vClubName_TeamColor", "vClubName_TeamName", "vClubName_LeaderName"};
const char* const kGroupOrders[] = {"", ", PS.Club_Name", ", PS.Club_Name, P.Grade", ", PS.Club_Name, PS.Team_Color",
                                    ", PS.Club_Name, PS.Team_Name", ", PS.Club_Name, P.Leader_Name"};

constexpr const char* kNoRecords =
    "No records match the selection criteria.\n\nNote: If you recently ran the New Year Setup, you may have set all "
    "clubbers to an \"Inactive\" status and that is why there are no records that match the criteria. Or, you may "
    "have multiple club dates per week and you have selected an invalid Club Date/Club Name combination.";

std::string Replace(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}

TUnits Centre(const TReportItem& aOver, const TReportItem& aCaption) {
  return aOver.Left + (aOver.Width - aCaption.Width) / 2;
}

// A zero or empty value of a text column prints as blanks.
TGetTextEvent BlankWhen(std::vector<std::string> aZeros, int aBlanks) {
  return [zeros = std::move(aZeros), aBlanks](TReportItem&, std::string& text, TReportContext&) {
    const std::string t = Trim(text);
    if (t.empty() || std::find(zeros.begin(), zeros.end(), t) != zeros.end()) text = std::string(aBlanks, ' ');
  };
}

// An empty team value ("None" too) prints as a line to write on.
void UnderlineWhenEmpty(TReportItem& item, std::string& text, TReportContext&) {
  const std::string t = Trim(text);
  if (t.empty() || t == "None") {
    text = std::string(8, ' ');
    item.Font.Style = static_cast<uint8_t>(item.Font.Style | fsUnderline);
  } else {
    item.Font.Style = static_cast<uint8_t>(item.Font.Style & ~fsUnderline);
  }
}

}  // namespace checkin_worksheet_detail

namespace cwd = checkin_worksheet_detail;

void TReportCheckInProgressRptWksheet::SetupReport() {
  statusDBFieldName = "P.Status";
  memberTypeDBFieldName = "P.Member_Type";
  memberCodeDBFieldName = "P.Code";
  cxDateEditVisitorAttendanceDate->SetDate(CurrentClubDate() - 14);
  qryClubber->OnCalcFields = [this](TDataSet* d) { qryClubberCalcFields(d); };
  qryBook->OnCalcFields = [this](TDataSet* d) { qryBookCalcFields(d); };
  FDesign = CheckInWorksheetLayout(qryClubber, qryBook);
  FVisitorsBlock = CheckInWorksheetVisitorsBlock();
  // The note lives in its Report_Text row, not among the saved criteria.
  ExcludeFromSettings(cxMemo1);
  tblNote->Open();
  if (tblNote->Locate("ReportID;Text_Name", VarArrayOf({130, std::string(kNoteName)}), {}))
    cxMemo1->SetText(ReportFieldText(tblNote, "Text_Value"));
  FMemoChanged = false;
}

void TReportCheckInProgressRptWksheet::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubDates(cxComboBoxClubDate, CurrentClubYear());
}

void TReportCheckInProgressRptWksheet::FormShow(TPersistent*) {
  ReopenColumns();
  cxComboBoxClubDate->SetItemIndex(cxComboBoxClubDate->Items.IndexOf(DateToStr(CurrentClubDate())));
  cxComboBoxClubDatePropertiesChange(cxComboBoxClubDate);
  memberStatusCheckComboBoxPropertiesEditValueChanged(memberStatusCheckComboBox);
  cxRadioGroupInfoClick(cxRadioGroupInfo);
  cxCheckBox1PropertiesEditValueChanged(cxCheckBoxIncludeNote);
  FMemoChanged = false;
}

void TReportCheckInProgressRptWksheet::memberStatusCheckComboBoxPropertiesEditValueChanged(TPersistent*) {
  cxCheckBoxPriorAttendance->SetEnabled(IsVisitorStatusSelected(false) ||
                                        memberStatusCheckComboBox->CheckedItems().empty());
  cxCheckBoxPriorAttendancePropertiesChange(cxCheckBoxPriorAttendance);
}

void TReportCheckInProgressRptWksheet::cxCheckBoxPriorAttendancePropertiesChange(TPersistent*) {
  cxDateEditVisitorAttendanceDate->SetEnabled(cxCheckBoxPriorAttendance->Enabled() &&
                                              cxCheckBoxPriorAttendance->Checked());
}

void TReportCheckInProgressRptWksheet::cxComboBoxClubDatePropertiesChange(TPersistent*) {
  TDateTime date = 0;
  const bool past = TryStrToDate(cxComboBoxClubDate->Text(), date, DefaultFormatSettings()) &&
                    static_cast<int64_t>(date) < static_cast<int64_t>(UiNow());
  cxLabelClubDateCaution->SetVisible(past);
}

void TReportCheckInProgressRptWksheet::cxRadioGroupInfoClick(TPersistent*) {
  cxTextEditOtherColumnHeading->SetEnabled(cxRadioGroupInfo->ItemIndex() == 1);
}

void TReportCheckInProgressRptWksheet::cxCheckBox1PropertiesEditValueChanged(TPersistent*) {
  cxMemo1->SetEnabled(cxCheckBoxIncludeNote->Checked());
}

void TReportCheckInProgressRptWksheet::cxMemo1Change(TPersistent*) { FMemoChanged = true; }

void TReportCheckInProgressRptWksheet::cxMemo1Exit(TPersistent*) {
  if (!FMemoChanged) return;
  // A missing row is created: a typed note is never dropped.
  if (!tblNote->Active()) tblNote->Open();
  tblNote->Refresh();
  if (tblNote->Locate("ReportID;Text_Name", VarArrayOf({130, std::string(kNoteName)}), {})) {
    tblNote->Edit();
  } else {
    tblNote->Insert();
    tblNote->FieldByName("ReportID")->SetAsInteger(130);
    tblNote->FieldByName("Text_Name")->SetAsString(kNoteName);
  }
  tblNote->FieldByName("Text_Value")->SetAsString(cxMemo1->Text());
  StampCreatedAndModified(tblNote);
  tblNote->Post();
  FMemoChanged = false;
}

void TReportCheckInProgressRptWksheet::cxButtonColumnsClick(TPersistent*) {
  auto* dialog = MakeForm<TFormReportColumnsDlg>(this);
  dialog->SetReportID(130);
  ShowModalAndFree(dialog);
  ReopenColumns();
}

void TReportCheckInProgressRptWksheet::ReopenColumns() {
  qryColumns->Close();
  qryColumns->SetSQL("select ReportID, SortOrder, FieldName, IsVisible, DisplayName from Report_Column "
                     "where ReportID = 130 order by SortOrder");
  qryColumns->Open();
}

int TReportCheckInProgressRptWksheet::VisibleColumnCount() {
  int n = 0;
  for (qryColumns->First(); !qryColumns->Eof(); qryColumns->Next())
    if (qryColumns->FieldByName("IsVisible")->AsBoolean()) ++n;
  return n;
}

bool TReportCheckInProgressRptWksheet::ColumnVisible(const std::string& aFieldName) {
  for (qryColumns->First(); !qryColumns->Eof(); qryColumns->Next())
    if (ReportFieldText(qryColumns, "FieldName") == aFieldName) return qryColumns->FieldByName("IsVisible")->AsBoolean();
  return false;
}

bool TReportCheckInProgressRptWksheet::VisitorFilterOn() const {
  return cxCheckBoxPriorAttendance->Enabled() && cxCheckBoxPriorAttendance->Checked();
}

std::string TReportCheckInProgressRptWksheet::GroupByText() const {
  const int i = cxRadioGroupGroupBy->ItemIndex();
  return i < 0 ? std::string() : cxRadioGroupGroupBy->Items[i];
}

void TReportCheckInProgressRptWksheet::SetMemberColumnCaptions() {
  const std::string type = memberTypeComboBox->Text();
  FLayout.FindItem("ppLabelMemberName")->Caption =
      type == "Clubber" ? "Clubber Name" : type == "Leader" ? "Leader Name" : "Member Name";
  FLayout.FindItem("ppLabelGrade2")->Caption = type == "Leader" ? "" : "Gr";
}

void TReportCheckInProgressRptWksheet::PrepareReport() {
  FLayout = FDesign;
  // A pending change of the church's row goes in first.
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active() && (admin.State() == dsEdit || admin.State() == dsInsert)) admin.Post();
  SetMemberColumnCaptions();

  // At least one column, asked for before anything runs.
  ReopenColumns();
  if (VisibleColumnCount() == 0) {
    ShowErrorMessage("You must select at least one column to be included on the report.");
    cxButtonColumnsClick(cxButtonColumns);
    if (VisibleColumnCount() == 0) throw EAbort();
  }

  // Only the chosen group stays; the visitors and notes close it.
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5);
  for (int i = 0; i < 6; ++i)
    if (i != groupBy) FLayout.RemoveGroup(cwd::kGroupBreaks[i]);
  TReportItem block = FVisitorsBlock;
  ppRegionVisitorsAndNotesPrint(block);
  FLayout.Groups.front().Footer.Items = {block};
  FLayout.Groups.front().Footer.Height = block.Height;

  FLayout.BeforePrint = [this](TReportLayout& layout, TReportContext& ctx) { ppReportBeforePrint(layout, ctx); };
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppHeaderBandBeforePrint(band, ctx); };
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppDetailBandBeforePrint(band, ctx); };
  TReportLayout& books = *FLayout.FindItem("ppSubReportBook")->SubReport;
  books.Detail.BeforePrint = [](TReportBand& band, TReportContext& ctx) {
    // The book's name moves up over its skipped sections.
    const bool skipped = ctx.Pipeline != nullptr && !ReportFieldText(ctx.Pipeline, "vSkippedSections").empty();
    band.Find("ppDBTextBookName")->Top = Inches(skipped ? 0.0104 : 0.1046);
  };
  FLayout.FindItem("ppDBTextDuesAmt")->OnGetText = cwd::BlankWhen({"$0.00", "0"}, 7);
  FLayout.FindItem("ppDBTextOffering")->OnGetText = cwd::BlankWhen({"$0.00", "0"}, 7);
  FLayout.FindItem("ppDBTextVisitorsNum")->OnGetText = cwd::BlankWhen({"0"}, 4);
  FLayout.FindItem("ppDBTextOtherPoints")->OnGetText = cwd::BlankWhen({"0"}, 7);
  FLayout.FindItem("ppDBTextTeamColor")->OnGetText = cwd::UnderlineWhenEmpty;
  FLayout.FindItem("ppDBTextTeamName")->OnGetText = cwd::UnderlineWhenEmpty;

  TReportDataEntryAncestor::PrepareReport();
}

void TReportCheckInProgressRptWksheet::BuildAndOpenQuery() {
  FClubDate = 0;
  if (!TryStrToDate(cxComboBoxClubDate->Text(), FClubDate, DefaultFormatSettings()))
    throw ENoRecordsToDisplayError(cwd::kNoRecords);
  FClubYear = GetClubYearOfSessionDate(FClubDate);
  FPoints.clear();
  FBookLines.clear();
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5);
  SortByFirstName = cxRadioGroupSortBy->ItemIndex() == 0;
  FDuesCollected = TRavirQuery("select DuesAreCollected from \"Option\"").Scalar().AsBoolean();

  // The visitors who came since the visitor date.
  FRecentVisitors.clear();
  if (VisitorFilterOn()) {
    qryVisitorAttend->Close();
    qryVisitorAttend->SetSQL("select distinct Person_ID from Person_Session where Session_Date >= :vVisitor_Date "
                             "and Attend = 1 and Person_Status = 'Visitor'");
    qryVisitorAttend->ParamByName("vVisitor_Date")->SetAsDate(cxDateEditVisitorAttendanceDate->Date());
    qryVisitorAttend->Open();
    for (; !qryVisitorAttend->Eof(); qryVisitorAttend->Next())
      FRecentVisitors.insert(qryVisitorAttend->FieldByName("Person_ID")->AsInteger());
    qryVisitorAttend->Close();
  }
  // The dues balances of the year, read once.
  FDuesBalances.clear();
  Query1->Close();
  Query1->SetSQL("select Person_ID, Balance_Due from Fee where For_Dues = True and Club_Year = :vClub_Year");
  Query1->ParamByName("vClub_Year")->SetAsString(FClubYear);
  Query1->Open();
  for (; !Query1->Eof(); Query1->Next()) {
    TField* balance = Query1->FieldByName("Balance_Due");
    FDuesBalances[Query1->FieldByName("Person_ID")->AsInteger()] = balance->IsNull() ? 0.0 : balance->AsFloat();
  }
  Query1->Close();

  qryClubber->Close();
  qryClubber->SetSQL(
      "select P.Person_ID, P.Last_Name, P.First_Name, P.Nickname, P.Grade, P.Status, P.Preferred_Name, P.Code, "
      "P.Household_ID, P.Filing_Name, P.Member_Type, P.Leader_ID, P.Leader_Name, P.Primary_Book, P.Primary_Book_ID, "
      "P.Registration_Current, R.IsPrimary, PS.Club_Year, PS.Session_Date, PS.Week_Number, PS.Club_Name, "
      "PS.Team_Name, PS.Team_Color, PS.Attend, PS.SS_Attend, PS.Uniform, PS.Bible, PS.Handbook, PS.Dues_Pd, "
      "PS.Dues_Pd_Amt, PS.Bonus, PS.Visitors, PS.Visitors_Num, PS.Other_Points, PS.Game_Points, PS.Points, "
      "PS.Offering, PS.Custom_Chkbox1, PS.Custom_Chkbox2 "
      "from Person_Session PS, Person P, Role R where PS.Person_ID = P.Person_ID and PS.Session_Date = :vSession_Date "
      "and R.Person_ID = P.Person_ID and R.Club_Name = PS.Club_Name and R.Club_Year = :vClub_Year " +
      GetCriteriaWhereClause() + " order by PS.Session_Date" + cwd::kGroupOrders[groupBy] +
      (SortByFirstName ? ", P.Preferred_Name, P.Last_Name" : ", P.Last_Name, P.Preferred_Name"));
  qryClubber->ParamByName("vSession_Date")->SetAsDate(FClubDate);
  qryClubber->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  CreateListFields(*qryClubber,
                   {{"vMemberReportName", 60},
                    {"vClubName_Grade", 60},
                    {"vClubName_TeamColor", 60},
                    {"vClubName_TeamName", 80},
                    {"vClubName_LeaderName", 90}},
                   {"vPoints"});
  qryClubber->Open();

  qryBook->Close();
  qryBook->SetSQL("select Person_ID, Book_ID, Book_Name, ClubOrder_BookOrder, Percent_Complete, Completed from Book "
                  "where Person_ID = :Person_ID and IsCurrent = True order by ClubOrder_BookOrder");
  CreateListFields(*qryBook, {{"vBookNameAndLastSection", 120}, {"vSkippedSections", 250}}, {});
  qryBook->Open();

  if (qryClubber->IsEmpty()) throw ENoRecordsToDisplayError(cwd::kNoRecords);
}

void TReportCheckInProgressRptWksheet::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Check-in & Progress Report ";
  TMainWindowRoutines* main = FormMain();
  const std::string mode = main != nullptr ? main->Current_Meeting_Mode : std::string("Week");
  FLayout.FindItem("ppLabelSubTitle")->Caption =
      "Club Date: " + DateToStr(FClubDate) + "   " + mode + " # " +
      std::to_string(GetClubSessionWeekNumber(GetFirstSelectedClubName(), FClubDate));
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) {
    admin.Open();
    admin.First();
  }
  FLayout.FindItem("ppLabelChurchName")->Caption = ReportFieldText(&admin, "Club_Name");
  FLayout.FindItem("ppLabelAddressLine1")->Caption = ReportFieldText(&admin, "Address_Line1");
  FLayout.FindItem("ppLabelCityStatePostal")->Caption = ReportFieldText(&admin, "City_State_Postal_Code");
}

void TReportCheckInProgressRptWksheet::ppReportBeforePrint(TReportLayout& Layout, TReportContext&) {
  const bool landscape = Landscape();
  Layout.Page.Landscape = landscape;
  const TUnits width = Layout.Page.Width() - Layout.Page.LeftMargin - Layout.Page.RightMargin;
  Layout.FindItem("ppLabelGroup")->Left = Inches(landscape ? 4.6 : 3.35);
  Layout.FindItem("ppLabelGroupedBy")->Left = Inches(landscape ? 4.6 : 3.35);
  Layout.FindItem("ppShapeTeamColor")->Left = Inches(landscape ? 4.25 : 3.0);
  for (const char* church : {"ppLabelChurchName", "ppLabelAddressLine1", "ppLabelCityStatePostal"}) {
    TReportItem* c = Layout.FindItem(church);
    c->Left = Inches(landscape ? 7.0 : 4.5);
    c->Width = width - c->Left;
  }
  for (const char* line : {"ppLineHeader", "ppLineCaptions", "ppLineFooter"}) Layout.FindItem(line)->Width = width;
  TReportItem* member = Layout.FindItem("ppRegionMember");
  member->Width = width;
  member->Find("ppShapeShading")->Width = width;
  member->Find("ppShapeShading")->Brush.Color = GetShadingColor();
  Layout.FindItem("ppSystemVariablePage")->Left = width - Layout.FindItem("ppSystemVariablePage")->Width;
  ResetShading();

  ApplyColumnVisibility(Layout);
  LayoutColumns(Layout);

  std::string legend = "~ Registration not current";
  if (VisitorFilterOn())
    legend += std::string(17, ' ') + "(This report includes visitors who have attended since " +
              DateToStr(cxDateEditVisitorAttendanceDate->Date()) + ")";
  Layout.FindItem("ppLabelLegend")->Caption = legend;
}

void TReportCheckInProgressRptWksheet::ApplyColumnVisibility(TReportLayout& Layout) {
  TMainWindowRoutines* main = FormMain();
  for (const TCheckInColumn& c : CheckInColumns()) {
    const std::string field = c.FieldName;
    bool visible = ColumnVisible(field);
    if (field == "Dues_Pd") visible = visible && FDuesCollected;
    const std::string key = std::string(c.Item).substr(c.Box ? 12 : 8);
    Layout.FindItem(c.Item)->Visible = visible;
    for (const char* n : {"1", "2"})
      if (TReportItem* caption = Layout.FindItem("ppLabel" + key + n)) caption->Visible = visible;
    if (field == "Dues_Pd") Layout.FindItem("ppDBTextDuesAmt")->Visible = visible;
    if (field == "Visitors") Layout.FindItem("ppDBTextVisitorsNum")->Visible = visible;
  }
  if (main != nullptr) {
    Layout.FindItem("ppLabelSSAttend2")->Caption = main->GetCustomDisplayName("SS_Attend");
    // A name of two words or more takes both caption lines.
    for (const char* key : {"Custom1", "Custom2"}) {
      const std::string name =
          Trim(main->GetCustomDisplayName(std::string("Custom_Chkbox") + (key[6] == '1' ? "1" : "2")));
      const size_t blank = name.find(' ');
      Layout.FindItem(std::string("ppLabel") + key + "1")->Caption = blank == std::string::npos ? "" : name.substr(0, blank);
      Layout.FindItem(std::string("ppLabel") + key + "2")->Caption =
          blank == std::string::npos ? name : Trim(name.substr(blank + 1));
    }
  }
}

void TReportCheckInProgressRptWksheet::LayoutColumns(TReportLayout& Layout) {
  const TUnits step = Inches(0.37 + 0.075);
  TUnits x = Inches(1.4);
  for (const TCheckInColumn& c : CheckInColumns()) {
    TReportItem* item = Layout.FindItem(c.Item);
    if (!item->Visible) continue;
    const std::string field = c.FieldName;
    const std::string key = std::string(c.Item).substr(c.Box ? 12 : 8);
    TReportItem* caption1 = Layout.FindItem("ppLabel" + key + "1");
    TReportItem* caption2 = Layout.FindItem("ppLabel" + key + "2");
    TUnits advance = step;
    bool centred = true;
    item->Left = x;
    if (field == "Grade") {
      advance -= Inches(0.19);
    } else if (field == "Attend") {
      item->Left = x + Inches(0.05);
    } else if (field == "SS_Attend") {
      advance -= Inches(0.04);
    } else if (field == "Dues_Pd") {
      item->Left = x - Inches(0.04);
      advance += Inches(0.085);
      centred = false;
      caption1->Left = item->Left;
      caption1->Alignment = TTextAlignment::Left;
      Layout.FindItem("ppLabelPdInFull")->Left = item->Left + Inches(0.04);
      Layout.FindItem("ppDBTextDuesAmt")->Left = item->Left + item->Width - Inches(0.02);
    } else if (field == "Offering") {
      advance += Inches(0.085);
      centred = false;
      caption1->Left = item->Left - Inches(0.05);
      caption2->Left = item->Left + Inches(0.04);
      caption1->Alignment = caption2->Alignment = TTextAlignment::Left;
    } else if (field == "Uniform") {
      item->Left = x + Inches(0.04);
    } else if (field == "Visitors") {
      advance += Inches(0.085);
      centred = false;
      caption1->Left = item->Left - Inches(0.02);
      caption1->Alignment = TTextAlignment::Left;
      Layout.FindItem("ppDBTextVisitorsNum")->Left = item->Left + item->Width + Inches(0.04);
    }
    if (centred)
      for (TReportItem* caption : {caption1, caption2})
        if (caption != nullptr) caption->Left = cwd::Centre(*item, *caption);
    x += advance;
  }

  // The area right of the columns, to an inch before the paper's edge.
  const TUnits right = Layout.Page.Width() - Inches(1.0) - Layout.Page.LeftMargin;
  TReportItem* books = Layout.FindItem("ppSubReportBook");
  TReportItem* last = Layout.FindItem("ppLabelLastSection");
  TReportItem* today = Layout.FindItem("ppLabelSectionsToday");
  TReportItem* heading = Layout.FindItem("ppLabelOtherHeading");
  TReportItem* other = Layout.FindItem("ppLineOther");
  const bool bookInfo = cxRadioGroupInfo->ItemIndex() != 1;
  books->Visible = last->Visible = today->Visible = bookInfo;
  heading->Visible = other->Visible = !bookInfo;
  books->Left = last->Left = heading->Left = other->Left = x;
  // The book's text takes up to 2.5 in, and leaves the sections of the
  // night at least an inch.
  const TUnits today_offset = std::clamp<TUnits>(right - x - Inches(1.0), Inches(1.2), Inches(2.5));
  today->Left = x + today_offset;
  books->Width = std::max<TUnits>(right - x, today_offset + Inches(0.1));
  TReportBand& book = books->SubReport->Detail;
  for (const char* text : {"ppDBTextBookName", "ppDBTextSkippedSections"})
    book.Find(text)->Width = today_offset - Inches(0.05);
  last->Width = today_offset - Inches(0.05);
  // A narrow area takes its caption on two lines.
  if (today_offset < Inches(1.6)) {
    last->Top -= Inches(0.17);
    last->Height = Inches(0.33);
    last->WordWrap = true;
  }
  TReportItem* line = book.Find("ppLineSectionsToday");
  line->Left = today_offset;
  line->Width = std::max<TUnits>(books->Width - line->Left, Inches(0.1));
  heading->Caption = cxTextEditOtherColumnHeading->Text();
  other->Width = std::max<TUnits>(right - x, Inches(0.1));
}

void TReportCheckInProgressRptWksheet::ppHeaderBandBeforePrint(TReportBand& Band, TReportContext& Ctx) {
  if (!qryClubber->Active() || qryClubber->IsEmpty()) return;
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5);
  const std::string club = ReportFieldText(qryClubber, "Club_Name");
  TReportItem* group = Band.Find("ppLabelGroup");
  if (groupBy == cwd::gbNone) {
    const std::string clubs = clubNameCheckComboBox->Text();
    group->Caption = clubs.empty() ? static_cast<const std::string&>(clubNameCheckComboBox->EmptyText)
                                   : cwd::Replace(clubs, ",", ", ");
  } else {
    const std::string location = TMainWindowRoutines::GetClubLocation(CurrentClubYear(), club);
    group->Caption = location.empty() ? club : club + " - " + location;
  }

  std::string groupedBy;
  switch (groupBy) {
    case cwd::gbGrade: {
      const std::string grade = ReportFieldText(qryClubber, "Grade");
      groupedBy = grade.empty() ? "<grade unknown>" : "Grade " + grade;
      break;
    }
    case cwd::gbTeamColor: {
      const std::string color = ReportFieldText(qryClubber, "Team_Color");
      groupedBy = color.empty() || color == "None" ? "<no team color assigned>" : color + " Team";
      break;
    }
    case cwd::gbTeamName: {
      const std::string team = ReportFieldText(qryClubber, "Team_Name");
      const std::string location = TMainWindowRoutines::GetTeamLocation(CurrentClubYear(), club, team);
      groupedBy = team.empty() && location.empty() ? "<no team name assigned>" : team + "   " + location;
      break;
    }
    case cwd::gbLeaderName: {
      const std::string leader = GetPersonMailingName(ReportFieldInt(qryClubber, "Leader_ID"));
      groupedBy = leader.empty() ? "<no leader assigned>" : "Leader: " + leader;
      break;
    }
    default: break;
  }
  Band.Find("ppLabelGroupedBy")->Caption = groupedBy;

  // The themes of the date's sessions of the club.
  std::string themes;
  Query1->Close();
  Query1->SetSQL("select distinct Theme from Club_Session where Session_Date = :vSession_Date and "
                 "Club_Name = :vClub_Name");
  Query1->ParamByName("vSession_Date")->SetAsDate(FClubDate);
  Query1->ParamByName("vClub_Name")->SetAsString(club);
  Query1->Open();
  for (; !Query1->Eof(); Query1->Next()) {
    const std::string theme = Trim(ReportFieldText(Query1, "Theme"));
    if (!theme.empty()) themes += (themes.empty() ? "" : "  ") + theme;
  }
  Query1->Close();
  Band.Find("ppLabelTheme")->Caption = "Theme/Event: " + themes;

  // The team colour block.
  TReportItem* block = Band.Find("ppShapeTeamColor");
  block->Visible = cxCheckBoxColorPrinter->Checked() && groupBy == cwd::gbTeamColor;
  block->Brush.Color = TeamColorFill(ReportFieldText(qryClubber, "Team_Color"));
  (void)Ctx;
}

void TReportCheckInProgressRptWksheet::ppDetailBandBeforePrint(TReportBand& Band, TReportContext& Ctx) {
  // A new pass starts the shading over.
  if (Ctx.Pass != FShadingPass) {
    FShadingPass = Ctx.Pass;
    ResetShading();
  }
  Band.Visible = true;
  TReportItem* pdInFull = Band.Find("ppLabelPdInFull");
  pdInFull->Visible = false;
  const int32_t person = ReportFieldInt(qryClubber, "Person_ID");
  if (VisitorFilterOn() && ReportFieldText(qryClubber, "Status") == "Visitor" && FRecentVisitors.count(person) == 0) {
    Band.Visible = false;
    return;
  }
  const bool leader = ReportFieldText(qryClubber, "Member_Type") == "Leader";
  TMainWindowRoutines* main = FormMain();
  if (leader && main != nullptr && main->OneClubSessionPerWeek && !qryClubber->FieldByName("IsPrimary")->AsBoolean()) {
    Band.Visible = false;
    return;
  }
  if (Band.Find("ppDBCheckBoxDues")->Visible) {
    TReportItem* amount = Band.Find("ppDBTextDuesAmt");
    const auto fee = FDuesBalances.find(person);
    if (leader) {
      amount->Visible = false;
    } else if (fee != FDuesBalances.end() && fee->second <= 0) {
      amount->Visible = false;
      pdInFull->Visible = true;
    }
  }
  Band.Find("ppShapeShading")->Visible = NextBandShaded();
}

void TReportCheckInProgressRptWksheet::ppRegionVisitorsAndNotesPrint(TReportItem& Region) {
  const bool landscape = Landscape();
  auto place = [&Region](const std::string& aKey, double aLeft, double aWidth) {
    Region.Find("ppLabel" + aKey)->Left = Inches(aLeft);
    for (int k = 1; k <= 3; ++k) {
      TReportItem* line = Region.Find("ppLine" + aKey + std::to_string(k));
      line->Left = Inches(aLeft);
      line->Width = Inches(aWidth);
    }
  };
  if (landscape) {
    place("BroughtBy", 6.0, 1.33);
    place("Sections", 7.41, 2.57);
  } else {
    place("BroughtBy", 5.45, 0.73);
    place("Sections", 6.25, 1.25);
  }
  Region.Find("ppLabelSections")->Caption = landscape ? "Notes / Sections Completed" : "Sections Completed";
  Region.Find("ppMemoNote")->Width = Inches(landscape ? 4.75 : 4.25);
  const double leader = landscape ? 5.25 : 4.4, leaderLines = landscape ? 4.75 : 3.1;
  Region.Find("ppLabelNoteLeader")->Left = Inches(leader);
  for (int k = 1; k <= 3; ++k) {
    TReportItem* line = Region.Find("ppLineLeader" + std::to_string(k));
    line->Left = Inches(leader);
    line->Width = Inches(leaderLines);
  }
  Region.Find("ppLineSignature")->Left = Region.Find("ppLabelSignature")->Left = Inches(leader);
  Region.Find("ppLineSignatureDate")->Left = Region.Find("ppLabelSignatureDate")->Left = Inches(landscape ? 7.13 : 6.2);
  Region.Find("ppLabelFirstTime")->Visible = landscape;
  for (int k = 1; k <= 3; ++k) Region.Find("ppLineFirstTime" + std::to_string(k))->Visible = landscape;
  Region.Width = Inches(landscape ? 10.5 : 8.0);
  Region.Find("ppLineVisitorsTop")->Width = Region.Width;
  Region.Find("ppMemoNote")->Caption = cxCheckBoxIncludeNote->Checked() ? cxMemo1->Text() : std::string();
}

void TReportCheckInProgressRptWksheet::qryClubberCalcFields(TDataSet* DataSet) {
  const std::string preferred = ReportFieldText(DataSet, "Preferred_Name"), last = ReportFieldText(DataSet, "Last_Name");
  std::string name = SortByFirstName ? preferred + " " + last : last + ", " + preferred;
  if (ReportFieldText(DataSet, "Registration_Current") == "No") name += " ~";
  DataSet->FieldByName("vMemberReportName")->SetAsString(name);
  TMainWindowRoutines* main = FormMain();
  const int32_t person = ReportFieldInt(DataSet, "Person_ID");
  auto points = FPoints.find(person);
  if (points == FPoints.end())
    points = FPoints.emplace(person, main != nullptr ? main->GetPersonNetPoints(person, FClubYear) : 0).first;
  DataSet->FieldByName("vPoints")->SetAsInteger(points->second);
  const std::string club = ReportFieldText(DataSet, "Club_Name");
  DataSet->FieldByName("vClubName_Grade")->SetAsString(club + "-" + ReportFieldText(DataSet, "Grade"));
  DataSet->FieldByName("vClubName_TeamColor")->SetAsString(club + "-" + ReportFieldText(DataSet, "Team_Color"));
  DataSet->FieldByName("vClubName_TeamName")->SetAsString(club + "-" + ReportFieldText(DataSet, "Team_Name"));
  DataSet->FieldByName("vClubName_LeaderName")->SetAsString(club + "-" + ReportFieldText(DataSet, "Leader_Name"));
}

void TReportCheckInProgressRptWksheet::qryBookCalcFields(TDataSet* DataSet) {
  const int32_t person = ReportFieldInt(DataSet, "Person_ID"), book = ReportFieldInt(DataSet, "Book_ID");
  const auto known = FBookLines.find({person, book});
  if (known != FBookLines.end()) {
    DataSet->FieldByName("vBookNameAndLastSection")->SetAsString(known->second.first);
    DataSet->FieldByName("vSkippedSections")->SetAsString(known->second.second);
    return;
  }
  TMainWindowRoutines* main = FormMain();
  std::string name = cwd::Replace(ReportFieldText(DataSet, "Book_Name"), "Frequent Flyer", "FF");
  name = cwd::Replace(name, "Ultimate", "Ult");
  std::string line, skipped;
  if (ReportFieldText(DataSet, "Completed") != "Yes") {
    line = name + " " + (main != nullptr ? main->GetLastCompletedReqSection(person, book) : std::string());
    if (main != nullptr) skipped = main->GetSkippedSections(person, book, "Required");
  } else {
    line = name + " (All req sections done)";
    if (ReportFieldInt(DataSet, "Percent_Complete") == 100 && main != nullptr)
      skipped = main->GetSkippedSections(person, book, "Extra");
  }
  FBookLines[{person, book}] = {line, skipped};
  DataSet->FieldByName("vBookNameAndLastSection")->SetAsString(line);
  DataSet->FieldByName("vSkippedSections")->SetAsString(skipped);
}

}  // namespace ks
