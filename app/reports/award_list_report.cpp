#include "app/reports/award_list_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/reports/report_text.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// Stands first in the name list and adds no name condition; it is recognised by its text.
constexpr const char* kAllAwards = "(All Awards)";

// The values are the radio group's item indexes and also index the three tables below, so a new
// choice must go into all of them at the same position.
enum TGroupBy { gbNone, gbClub, gbGrade, gbTeamColor, gbTeamName, gbLeaderName };

// The break field of each Group By choice's second level (the club's for
// "Club Name", NoGroup's for "<none>").
const char* const kGroupFields[] = {"NoGroup", "Club_Name", "Grade", "vClubNameTeamColor", "vClubNameTeamName",
                                    "vClubNameLeaderName"};
// Rows of a group must arrive together. Grade needs Club_Name before it, while the joined fields
// already begin with the club name. BuildAndOpenQuery appends the name sort after a comma, so no
// entry may be empty.
const char* const kGroupOrders[] = {"Order by NoGroup ",           "Order by Club_Name ",
                                    "Order by Club_Name, Grade ",  "Order by vClubNameTeamColor ",
                                    "Order by vClubNameTeamName ", "Order by vClubNameLeaderName "};
const char* const kGroupCaptions[] = {"",
                                      "Grouped by: Club Name",
                                      "Grouped by: Club Name and Grade",
                                      "Grouped by: Club Name and Team Color",
                                      "Grouped by: Club Name and Team Name",
                                      "Grouped by: Club Name and Leader Name"};
// The award rows' height by vertical spacing.
const double kSpacings[] = {0.22, 0.5, 0.75, 1.0};

// Every "," followed by a blank.
}  // namespace

// The owner is kept because its class decides the preselected sources; the date text waits for
// FormShow.
TReportAwardList::TReportAwardList(TComponent* aOwner, const std::string& aDateString)
    : TReportAwardListLayout(aOwner), FOwner(aOwner), FDateString(aDateString) {}

void TReportAwardList::SetupReport() {
  cxComboBoxAwardName->SetItemIndex(0);
  cxComboBoxAwardStatus->SetItemIndex(0);
  // The calculated-field handlers are in place before either query is opened for a run, so the
  // report name and club column are filled from the first row.
  qryPerson->OnCalcFields = [this](TDataSet* d) { qryPersonCalcFields(d); };
  qryAward->OnCalcFields = [this](TDataSet* d) { qryAwardCalcFields(d); };
  FDesign = AwardListLayout(qryPerson, qryAward);
}

// Fills the lists after the base has filled its own. The dates chosen here are provisional, as
// FormShow selects them again.
void TReportAwardList::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  // The names of the current year's awards.
  qryAwardNames->Close();
  qryAwardNames->SetSQL("Select Distinct Award_Name from Award where Club_Year = :vClub_Year order by Award_Name");
  qryAwardNames->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryAwardNames->Open();
  cxComboBoxAwardName->Items.Clear();
  cxComboBoxAwardName->Items.Add(kAllAwards);
  for (qryAwardNames->First(); !qryAwardNames->Eof(); qryAwardNames->Next())
    cxComboBoxAwardName->Items.Add(qryAwardNames->FieldByName("Award_Name")->AsString());
  qryAwardNames->Close();
  // Clearing the items lost the selection made in SetupReport, so the first entry is chosen again.
  cxComboBoxAwardName->SetItemIndex(0);
  // The sources: the attendance awards' from the attendance awards dialog,
  // else the handbooks'.
  const bool fromAttendance = FOwner != nullptr && FOwner->ClassName() == "TFormAttendanceAwardsDlg";
  // The opener is known by its class name as text, so renaming that class means changing the test
  // above. CheckOnly names the full set to be checked.
  cxCheckComboBoxAwardSource->CheckOnly(fromAttendance ? std::vector<std::string>{"Church Attendance", "Club Attendance"}
                                                       : std::vector<std::string>{"Book", "Section", "Section Group"});
  FillComboWithClubDates(cxComboBoxFromDate, CurrentClubYear());
  // Both lists hold the same dates, so a date picked in one can be found by its text in the other.
  cxComboBoxToDate->Items = cxComboBoxFromDate->Items;
  cxComboBoxToDate->SetItemIndex(cxComboBoxFromDate->ItemIndex());
}

void TReportAwardList::FormShow(TPersistent*) {
  // The date the opener names when it is a club date of the list, else
  // the current club date.
  std::string date = DateToStr(CurrentClubDate());
  if (!FDateString.empty() && cxComboBoxFromDate->Items.IndexOf(FDateString) >= 0) date = FDateString;
  // A date missing from the list gives index -1 and leaves nothing selected. An empty From date
  // then makes the query use the club year.
  cxComboBoxFromDate->SetItemIndex(cxComboBoxFromDate->Items.IndexOf(date));
  cxComboBoxToDate->SetItemIndex(cxComboBoxToDate->Items.IndexOf(date));
  // Called directly so that the new-page box matches the grouping when the window opens.
  cxRadioGroupGroupByPropertiesEditValueChanged(cxRadioGroupGroupBy);
}

// An empty or unreadable date counts as not crossed, so nothing is corrected while the range is
// incomplete. Equal dates are a valid range of one day.
bool TReportAwardList::DatesCrossed() const {
  const std::string from = cxComboBoxFromDate->Text(), to = cxComboBoxToDate->Text();
  TDateTime f = 0, t = 0;
  if (from.empty() || to.empty() || !TryStrToDate(from, f, DefaultFormatSettings()) || !TryStrToDate(to, t, DefaultFormatSettings()))
    return false;
  return f > t;
}

void TReportAwardList::cxComboBoxFromDatePropertiesEditValueChanged(TPersistent*) {
  // The end just edited wins: with To on 2/24, choosing From 3/10 moves To to 3/10. The dates are
  // then equal, so the other handler finds nothing to correct and the two cannot chase each other.
  if (DatesCrossed()) cxComboBoxToDate->SetItemIndex(cxComboBoxToDate->Items.IndexOf(cxComboBoxFromDate->Text()));
}

void TReportAwardList::cxComboBoxToDatePropertiesEditValueChanged(TPersistent*) {
  if (DatesCrossed()) cxComboBoxFromDate->SetItemIndex(cxComboBoxFromDate->Items.IndexOf(cxComboBoxToDate->Text()));
}

void TReportAwardList::cxRadioGroupGroupByPropertiesEditValueChanged(TPersistent*) {
  // Disabling leaves the check mark as it is, which is why PrepareReport tests the grouping as
  // well as the box.
  cxCheckBoxNewPage->SetEnabled(cxRadioGroupGroupBy->ItemIndex() != gbNone);
}

void TReportAwardList::cxCheckComboBoxAwardSourcePropertiesCloseUp(TPersistent*) { EnablePrintButtons(); }

// Hands out a copy, so groups, captions and events must be set in FLayout before this is called.
TReportLayout TReportAwardList::GetReportToPrint() { return FLayout; }

void TReportAwardList::PrepareReport() {
  // Each run starts from the design, with every group.
  FLayout = FDesign;
  // The same default is applied again in BuildAndOpenQuery, which covers a current club date that
  // is not in the list.
  if (!cxComboBoxFromDate->Text().empty() && cxComboBoxToDate->Text().empty())
    cxComboBoxToDate->SetItemIndex(cxComboBoxToDate->Items.IndexOf(DateToStr(CurrentClubDate())));

  // No selection is index -1 and is taken as 0, no grouping; the value is then fit to index the
  // tables.
  const int groupBy = std::max(0, cxRadioGroupGroupBy->ItemIndex());
  const bool newPage = groupBy != gbNone && cxCheckBoxNewPage->Checked();
  // The groups that stay. Team Color keeps Club_Name and vClubNameTeamColor; with new pages it
  // keeps just the second, whose value already changes with the club, so no separate club bar is
  // needed.
  std::vector<std::string> kept;
  if (groupBy == gbNone) kept = {"NoGroup"};
  else if (groupBy == gbClub) kept = {"Club_Name"};
  else if (newPage) kept = {kGroupFields[groupBy]};
  else kept = {"Club_Name", kGroupFields[groupBy]};
  for (const char* name : kGroupFields)
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) FLayout.RemoveGroup(name);
  // A new page implies a grouping, so one group is left here and it is the last in the list.
  if (newPage && !FLayout.Groups.empty()) {
    // The page header names the group instead.
    TReportGroup& inner = FLayout.Groups.back();
    inner.NewPage = true;
    // Each group's pages are numbered from the start, so a group can be handed out as a report of
    // its own.
    inner.ResetPageNumbers = true;
    inner.Header.Visible = false;
  }

  const std::string type = memberTypeComboBox->Text();
  FLayout.FindItem("ppLabelMemberName")->Caption =
      type == "Clubber" ? "Clubber Name" : type == "Leader" ? "Leader Name" : "Member Name";

  // Before the run: the shading colour and the award rows' height.
  const int spacing = std::clamp(cxRadioGroupVerticalSpacing->ItemIndex(), 0, 3);
  // The items are looked up in the layout passed in, not in FLayout, because the one being printed
  // may be a copy. The spacing is captured by value, as the local is gone by then. Choice 2 makes
  // the rows 0.75 inch high.
  FLayout.BeforePrint = [this, spacing](TReportLayout& layout, TReportContext&) {
    if (TReportItem* awards = layout.FindItem("ppSubReportAward")) {
      TReportBand& rows = awards->SubReport->Detail;
      rows.Height = Inches(kSpacings[spacing]);
      if (TReportItem* shape = rows.Find("ppShapeShadingAward")) shape->Brush.Color = GetShadingColor();
    }
  };
  ApplyShading(FLayout, "ppShapeShading");
  // Keeps the handler present after ApplyShading. The new one calls it first and then reads the
  // shape's visibility, so the flag holds this member's final state; replacing the handler
  // outright would lose whatever it does.
  TBandEvent shade = FLayout.Detail.BeforePrint;
  FLayout.Detail.BeforePrint = [this, shade](TReportBand& band, TReportContext& ctx) {
    if (shade) shade(band, ctx);
    const TReportItem* shape = band.Find("ppShapeShading");
    FMemberShaded = shape != nullptr && shape->Visible;
  };
  if (TReportItem* awards = FLayout.FindItem("ppSubReportAward")) {
    // Award rows follow their member, not their own count: a shaded member with three awards has
    // three shaded rows. This relies on the member's band event running before his sub-report
    // prints.
    awards->SubReport->Detail.BeforePrint = [this](TReportBand& band, TReportContext&) {
      if (TReportItem* shape = band.Find("ppShapeShadingAward")) {
        shape->Visible = FMemberShaded;
        shape->Brush.Color = GetShadingColor();
      }
    };
    // No date received: blank.
    awards->SubReport->Detail.Find("ppDBText3")->OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
      TField* f = ctx.Pipeline != nullptr ? ctx.Pipeline->FindField("Date_Received") : nullptr;
      // Day zero of TDateTime is 12/30/1899, so a stored zero prints as that date. Both the text
      // and the field are tested, which covers null and zero alike.
      if (text == "12/30/1899" || f == nullptr || f->IsNull() || f->AsDateTime() == 0) text.clear();
    };
  }
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppHeaderBandBeforePrint(band, ctx); };

  // The base step comes last, when the groups, captions and events of this run are complete.
  TReportDataEntryAncestor::PrepareReport();
}

// Puts the same award condition into both queries, so the members listed and the awards under them
// agree. Throws ENoRecordsToDisplayError when either query comes back empty.
void TReportAwardList::BuildAndOpenQuery() {
  const int groupBy = std::max(0, cxRadioGroupGroupBy->ItemIndex());
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  // The award condition.
  FFromDate = cxComboBoxFromDate->Text();
  FToDate = cxComboBoxToDate->Text();
  if (!FFromDate.empty() && FToDate.empty()) FToDate = DateToStr(CurrentClubDate());
  std::string where;
  // With no source checked the condition matches any award, and still supplies the "where" that
  // the later "and" parts need.
  if (!cxCheckComboBoxAwardSource->CheckedItems().empty())
    where += "where A.Award_Source in (" + GetCheckComboQuotedList(cxCheckComboBoxAwardSource) + ") ";
  else
    where += "where (A.Award_ID is not null) ";
  if (cxCheckBoxExcludeEntranceBooklets->Checked()) {
    // Only the awards of an entrance booklet go; those of no book stay.
    const std::string books = GetEntranceBookIDString();
    // In SQL a null Book_ID makes "not in" unknown rather than true, hence the separate null test.
    // An empty book list is skipped, as "not in ()" would not be valid.
    if (!books.empty()) where += "and (A.Book_ID is null or A.Book_ID not in (" + books + ")) ";
  }
  if (cxComboBoxAwardStatus->Text() == "Not Received") where += "and (A.Award_Received = 'No') ";
  else if (cxComboBoxAwardStatus->Text() == "Received") where += "and (A.Award_Received = 'Yes') ";
  const std::string awardName = cxComboBoxAwardName->Text();
  // The name goes into the SQL as text, so it is quoted for names that hold an apostrophe.
  if (!awardName.empty() && awardName != kAllAwards) where += "and (A.Award_Name = " + QuotedSqlText(awardName) + ") ";
  // Roles are taken from the club year of the From date, so a range in an earlier year lists
  // members under the clubs and teams they had then.
  const std::string clubYear = FFromDate.empty() ? CurrentClubYear() : GetClubYearOfSessionDate(StrToDate(FFromDate));
  // Without club dates (a year that has none yet) the year's awards.
  if (!FFromDate.empty()) where += " and (A.Date_Earned >= :vFromDate) and (A.Date_Earned <= :vToDate) ";
  else where += " and (A.Club_Year = :vAwardClub_Year) ";
  // The condition ends in a blank, which lets the per-member part be appended directly below.
  FAwardSql = "select * from Award A " + where;

  // The members with a passing award: a group of members without one
  // would print as an empty group (a page of its own with new pages).
  const std::string personSql =
      "select P.Person_ID, P.First_Name, P.Preferred_Name, P.Last_Name, P.Filing_Name, P.Gender, P.Grade, "
      "P.Member_Type, P.Status, P.Leader_Name, P.Code, R.Club_Name, R.Team_Name, R.Team_Color, "
      "'NoGroup' as NoGroup, R.Club_Name || R.Team_Color as vClubNameTeamColor, "
      "R.Club_Name || R.Team_Name as vClubNameTeamName, R.Club_Name || P.Leader_Name as vClubNameLeaderName "
      "from Person P, Role R where P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True " +
      GetCriteriaWhereClause() + " and P.Person_ID in (select A.Person_ID from Award A " + where + ") " +
      kGroupOrders[groupBy] + (firstName ? ", Preferred_Name, P.Last_Name " : ", Last_Name, P.Preferred_Name ");

  // Set before the query opens, because the calculated name reads it for each row.
  SortByFirstName = firstName;
  qryPerson->Close();
  qryPerson->SetFilteredValue(false);
  qryPerson->SetSQL(personSql);
  qryPerson->ParamByName("vClub_Year")->SetAsString(clubYear);
  // The member query holds the award condition in its subselect and so needs the same parameters.
  // The role's year has its own name, vClub_Year, apart from vAwardClub_Year.
  BindAwardParams(qryPerson, clubYear);
  CreateListFields(*qryPerson, {{"vMemberReportName", 50}}, {});
  qryPerson->Open();

  // Loaded before the award query opens, since its calculated club name looks members up here.
  // Without a main window the map stays empty and the column blank.
  FPrimaryClubs.clear();
  if (TMainWindowRoutines* main = FormMain()) FPrimaryClubs = main->GetPrimaryClubNamesOfMembers();
  // The awards alone first: whether any passes.
  qryAward->Close();
  // Unlinked from the member query, so the check covers the awards of all members at once.
  qryAward->SetDataSource(nullptr);
  qryAward->SetSQL(FAwardSql);
  BindAwardParams(qryAward, clubYear);
  CreateListFields(*qryAward, {{"vClub_Name", 20}}, {});
  qryAward->Open();
  FLayout.FindItem("ppLabelFilter")->Caption.clear();
  // Needs the dates set above, and runs before the check so that the titles are in place even when
  // it throws.
  SetReportTitles();
  if (qryAward->IsEmpty()) throw ENoRecordsToDisplayError("No Award records match the selection criteria.");
  // Then each member's.
  qryAward->Close();
  qryAward->SetDataSource(dsPerson);
  // Person_ID is now supplied by the current member through dsPerson, so the rows follow as the
  // report moves from member to member.
  qryAward->SetSQL(FAwardSql + "and (A.Person_ID = :Person_ID) Order by Date_Earned");
  BindAwardParams(qryAward, clubYear);
  qryAward->Open();
  // Reached when awards pass but none belongs to a member who meets the member criteria.
  if (qryPerson->IsEmpty()) throw ENoRecordsToDisplayError("No Member records match the selection criteria.");
}

// Tests FFromDate just as the condition did, so it sets the parameters that the SQL contains. The
// two tests must stay alike, or a parameter is asked for that is not there. Both ends of the date
// range are included.
void TReportAwardList::BindAwardParams(ksdb::TKSDBQuery* aQuery, const std::string& aClubYear) {
  if (!FFromDate.empty()) {
    aQuery->ParamByName("vFromDate")->SetAsDate(StrToDate(FFromDate));
    aQuery->ParamByName("vToDate")->SetAsDate(StrToDate(FToDate));
  } else {
    aQuery->ParamByName("vAwardClub_Year")->SetAsString(aClubYear);
  }
}

void TReportAwardList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Award List";
  const std::string type = memberTypeComboBox->Text();
  std::string subtitle = memberStatusCheckComboBox->Text() + " " +
                         (type == "Clubber" ? "Clubbers " : type == "Leader" ? "Leaders " : "Clubbers and Leaders ");
  if (!Trim(memberCodeText->Text()).empty()) subtitle += " Code " + memberCodeText->Text() + "  ";
  FLayout.FindItem("ppLabelSubTitle")->Caption = CommaBlank(subtitle);
  FLayout.FindItem("ppLabelSubTitle2")->Caption =
      FFromDate.empty() ? std::string() : "Awards earned from " + FFromDate + " to " + FToDate;
  std::string awards = "Award Selection: " + cxComboBoxAwardName->Text() + "     Source(s): " +
                       cxCheckComboBoxAwardSource->Text();
  if (cxCheckBoxExcludeEntranceBooklets->Checked()) awards += "      (Entrance booklet awards have been excluded)";
  FLayout.FindItem("ppLabelAwardSelection")->Caption = CommaBlank(awards);
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    FLayout.FindItem("ppLabelChurchName")->Caption = ReportFieldText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = ReportFieldText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = ReportFieldText(&admin, "City_State_Postal_Code");
  }
}

void TReportAwardList::ppHeaderBandBeforePrint(TReportBand& Band, TReportContext&) {
  const int groupBy = std::max(0, cxRadioGroupGroupBy->ItemIndex());
  TReportItem* clubs = Band.Find("ppLabelClubs");
  TReportItem* teams = Band.Find("ppLabelTeams");
  TReportItem* grouping = Band.Find("ppLabelGrouping");
  clubs->Caption = CommaBlank(clubNameCheckComboBox->Text());
  teams->Caption = CommaBlank(teamNameCheckComboBox->Text());
  grouping->Caption = kGroupCaptions[groupBy];
  if (groupBy == gbNone || !cxCheckBoxNewPage->Checked() || !qryPerson->Active() || qryPerson->IsEmpty()) return;
  // A page of one group: its header names the group.
  clubs->Caption = ReportFieldText(qryPerson, "Club_Name");
  switch (groupBy) {
    case gbGrade: {
      const std::string grade = ReportFieldText(qryPerson, "Grade");
      grouping->Caption = grade.empty() ? "<grade unknown>" : "Grade " + grade;
      break;
    }
    case gbTeamColor: {
      const std::string color = ReportFieldText(qryPerson, "Team_Color");
      grouping->Caption = color.empty() || color == "None" ? "<no team color>" : color + " Team";
      break;
    }
    case gbTeamName: {
      const std::string team = ReportFieldText(qryPerson, "Team_Name");
      grouping->Caption = team.empty() ? "<no team name>" : team;
      break;
    }
    case gbLeaderName: {
      const std::string leader = ReportFieldText(qryPerson, "Leader_Name");
      grouping->Caption = leader.empty() ? "<no leader>" : leader;
      break;
    }
    default: break;
  }
}

void TReportAwardList::qryPersonCalcFields(TDataSet* DataSet) {
  const std::string preferred = ReportFieldText(DataSet, "Preferred_Name"), last = ReportFieldText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")
      ->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
}

void TReportAwardList::qryAwardCalcFields(TDataSet* DataSet) {
  TField* person = DataSet->FindField("Person_ID");
  if (person == nullptr || person->IsNull()) return;
  const auto it = FPrimaryClubs.find(person->AsInteger());
  // A member without an entry in the map keeps an empty club name.
  if (it != FPrimaryClubs.end()) DataSet->FieldByName("vClub_Name")->SetAsString(it->second);
}

}  // namespace ks
