#include "app/reports/completed_handbooks_report.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/members/list_fields.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace completed_handbooks_detail {

enum TGroupBy { gbNone, gbClub, gbGrade, gbTeamColor, gbTeamName, gbLeaderName };

// The break field of each choice's own group (the club's for "Club Name",
// NoGroup's for "<none>"); below the club, the club is part of the field,
// so that a page of one group never runs on into the next club's.
const char* const kGroupFields[] = {"NoGroup", "Club_Name", "vClubNameGrade", "vClubNameTeamColor",
                                    "vClubNameTeamName", "vClubNameLeaderName"};
const char* const kGroupOrders[] = {"Order by NoGroup ",              "Order by Club_Name ",
                                    "Order by Club_Name, Grade ",     "Order by Club_Name, Team_Color ",
                                    "Order by Club_Name, Team_Name ", "Order by Club_Name, Leader_Name "};

std::string HandbooksText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

}  // namespace completed_handbooks_detail

namespace chd = completed_handbooks_detail;

TReportCompletedHandbooks::~TReportCompletedHandbooks() {
  for (ksdb::TKSDBQuery* q : {qryAward, qryMember})
    if (q != nullptr) q->Close();
}

void TReportCompletedHandbooks::SetupReport() {
  if (!DM1()->tblGen_Book->Active()) DM1()->tblGen_Book->Open();
  qryMember->OnCalcFields = [this](TDataSet* d) { qryMemberCalcFields(d); };
  FDesign = CompletedHandbooksLayout(qryMember, qryAward);
  EnableByRadioButton();
}

void TReportCompletedHandbooks::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubYears(cxComboBoxClubYear);
}

void TReportCompletedHandbooks::FormShow(TPersistent*) {
  cxComboBoxClubYear->SetItemIndex(cxComboBoxClubYear->Items.IndexOf(CurrentClubYear()));
  EnableByRadioButton();
  cxRadioGroupGroupByPropertiesEditValueChanged(cxRadioGroupGroupBy);
  EnablePrintButtons();
}

int TReportCompletedHandbooks::GroupBy() const { return std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5); }

void TReportCompletedHandbooks::EnableByRadioButton() {
  const bool year = YearMode();
  cxLabelYear->SetEnabled(year);
  cxComboBoxClubYear->SetEnabled(year);
  for (TControl* c : std::initializer_list<TControl*>{cxLabelFrom, cxDateEditFrom, cxLabelTo, cxDateEditTo})
    c->SetEnabled(!year);
}

void TReportCompletedHandbooks::cxRadioButtonClubYearClick(TPersistent*) {
  EnableByRadioButton();
  if (!cxComboBoxClubYear->Text().empty()) FillClubNamesForYear(cxComboBoxClubYear->Text());
  EnablePrintButtons();
}

void TReportCompletedHandbooks::cxRadioButton2Click(TPersistent*) {
  EnableByRadioButton();
  FillClubNamesForYear(CurrentClubYear());
  EnablePrintButtons();
}

void TReportCompletedHandbooks::cxComboBoxClubYearPropertiesEditValueChanged(TPersistent*) {
  if (YearMode() && !cxComboBoxClubYear->Text().empty()) FillClubNamesForYear(cxComboBoxClubYear->Text());
}

void TReportCompletedHandbooks::cxDateEditFromPropertiesEditValueChanged(TPersistent*) {
  // The range ends with the club year the from date is in.
  const TDateTime from = cxDateEditFrom->Date();
  const std::string year = from != 0 ? GetClubYearOfSessionDate(from) : std::string();
  cxDateEditTo->SetMaxDate(year.empty() ? 0 : TClubCalendarRoutines::GetLastDateInClubYear(year));
  if (from != 0 && cxDateEditTo->Date() == 0) cxDateEditTo->SetDate(std::floor(static_cast<double>(UiNow())));
  EnablePrintButtons();
}

void TReportCompletedHandbooks::cxDateEditToPropertiesEditValueChanged(TPersistent*) { EnablePrintButtons(); }

void TReportCompletedHandbooks::cxRadioGroupGroupByPropertiesEditValueChanged(TPersistent*) {
  cxCheckBoxNewPage->SetEnabled(GroupBy() != chd::gbNone);
}

bool TReportCompletedHandbooks::CanPrintReport() {
  if (YearMode()) return true;
  return cxDateEditFrom->Date() != 0 && cxDateEditTo->Date() != 0;
}

void TReportCompletedHandbooks::PrepareReport() {
  FLayout = FDesign;
  if (!YearMode() && cxDateEditFrom->Date() != 0 && cxDateEditTo->Date() == 0)
    cxDateEditTo->SetDate(std::floor(static_cast<double>(UiNow())));
  const int groupBy = GroupBy();
  const bool newPage = NewPage();
  std::vector<std::string> kept;
  if (groupBy == chd::gbNone) kept = {"NoGroup"};
  else if (groupBy == chd::gbClub) kept = {"Club_Name"};
  else if (newPage) kept = {chd::kGroupFields[groupBy]};
  else kept = {"Club_Name", chd::kGroupFields[groupBy]};
  for (const char* name : chd::kGroupFields)
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) FLayout.RemoveGroup(name);
  if (newPage && !FLayout.Groups.empty()) {
    // The page header names the group instead.
    TReportGroup& inner = FLayout.Groups.back();
    inner.NewPage = true;
    inner.ResetPageNumbers = true;
    inner.Header.Visible = false;
  }
  if (!FLayout.Groups.empty()) {
    // A group's header is made before the pages its books go on.
    TBandEvent own = FLayout.Groups.back().Header.BeforePrint;
    FLayout.Groups.back().Header.BeforePrint = [this, own](TReportBand& band, TReportContext& ctx) {
      if (own) own(band, ctx);
      FPageClub = chd::HandbooksText(qryMember, "Club_Name");
      switch (GroupBy()) {
        case chd::gbGrade: {
          const std::string grade = chd::HandbooksText(qryMember, "Grade");
          FPageGroup = grade.empty() ? "<grade unknown>" : "Grade " + grade;
          break;
        }
        case chd::gbTeamColor: {
          const std::string color = chd::HandbooksText(qryMember, "Team_Color");
          FPageGroup = color.empty() || color == "None" ? "<no team color>" : color + " Team";
          break;
        }
        case chd::gbTeamName: {
          const std::string team = chd::HandbooksText(qryMember, "Team_Name");
          FPageGroup = team.empty() ? "<no team name>" : team;
          break;
        }
        case chd::gbLeaderName: {
          const std::string leader = chd::HandbooksText(qryMember, "Leader_Name");
          FPageGroup = leader.empty() ? "<no leader>" : leader;
          break;
        }
        default: FPageGroup.clear(); break;
      }
    };
  }
  FLayout.FindItem("ppLabelMemberName")->Caption = groupBy == chd::gbNone ? "Member Name" : "Club and Member Name";

  // All books of one member in one shade.
  FLayout.BeforePrint = [this](TReportLayout& layout, TReportContext&) {
    FLastMember.clear();
    FShaded = false;
    if (TReportItem* shape = layout.FindItem("ppShapeShading")) shape->Brush.Color = GetShadingColor();
  };
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext&) {
    const std::string member = chd::HandbooksText(qryMember, "vMemberReportName");
    if (applyShadingCheckBox->Checked() && member != FLastMember) FShaded = !FShaded;
    if (TReportItem* shape = band.Find("ppShapeShading")) {
      shape->Visible = applyShadingCheckBox->Checked() && FShaded;
      shape->Brush.Color = GetShadingColor();
      shape->Pen.Color = shape->Brush.Color;
    }
  };
  FLayout.Detail.AfterPrint = [this](TReportBand&, TReportContext&) {
    FLastMember = chd::HandbooksText(qryMember, "vMemberReportName");
  };
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppHeaderBand1BeforePrint(band, ctx); };
  FPageClub.clear();
  FPageGroup.clear();
  TReportDataEntryAncestor::PrepareReport();
}

void TReportCompletedHandbooks::BuildAndOpenQuery() {
  const int groupBy = GroupBy();
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  TDateTime from = 0, to = 0;
  std::string clubYear;
  if (YearMode()) {
    clubYear = cxComboBoxClubYear->Text();
    from = TClubCalendarRoutines::GetFirstDateInClubYear(clubYear);
    to = TClubCalendarRoutines::GetLastDateInClubYear(clubYear);
    FSubtitle = "Completed in Club Year: " + clubYear;
  } else {
    from = cxDateEditFrom->Date();
    to = cxDateEditTo->Date();
    if (to == 0) to = TClubCalendarRoutines::GetLastDateInClubYear(cxComboBoxClubYear->Text());
    clubYear = GetClubYearOfSessionDate(from);
    FSubtitle = "Completed From: " + cxDateEditFrom->Text() + " to: " + DateToStr(to);
  }
  const std::string sql =
      "select P.Person_ID, P.First_Name, P.Last_Name, R.Club_Name, P.Preferred_Name, R.Team_Color, R.Team_Name, "
      "P.Grade, P.Leader_Name, P.Member_Type, P.Code, B.Book_ID, B.Book_Name, B.IsEntranceBooklet, B.Completed, "
      "B.Completed_Date, 'NoGroup' as NoGroup, R.Club_Name || '|' || P.Grade as vClubNameGrade, "
      "R.Club_Name || '|' || R.Team_Color as vClubNameTeamColor, R.Club_Name || '|' || R.Team_Name as vClubNameTeamName, "
      "R.Club_Name || '|' || P.Leader_Name as vClubNameLeaderName "
      "from Person P, Book B, Role R where P.Person_ID = B.Person_ID and B.Completed = 'Yes' and "
      "B.Completed_Date >= :vFromDate and B.Completed_Date <= :vToDate " +
      GetCriteriaWhereClause() +
      " and (B.IsEntranceBooklet = False or B.IsEntranceBooklet is null) and R.Person_ID = P.Person_ID and "
      "R.Club_Year = :vClub_Year and R.IsPrimary = True " +
      chd::kGroupOrders[groupBy] + (firstName ? ", Preferred_Name, P.Last_Name, Completed_Date " : ", Last_Name, P.Preferred_Name, Completed_Date ");
  SortByFirstName = firstName;
  qryAward->Close();
  qryMember->Close();
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vFromDate")->SetAsDate(from);
  qryMember->ParamByName("vToDate")->SetAsDate(to);
  qryMember->ParamByName("vClub_Year")->SetAsString(clubYear);
  CreateListFields(*qryMember, {{"vMemberReportName", 40}}, {});
  qryMember->Open();
  qryAward->SetSQL(
      "select Person_ID, Book_ID, Award_Name, Award_Received, Date_Earned, Date_Received from Award "
      "where Person_ID = :Person_ID and Book_ID = :Book_ID and Award_Source in ('Book', 'Achievement') "
      "order by Award_Name");
  qryAward->Open();
  if (qryMember->IsEmpty()) {
    if (!clubYear.empty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
    throw ENoRecordsToDisplayError(
        "No records match the selection criteria.\rNote: The \"From\" Date must be within a valid club year.");
  }
}

void TReportCompletedHandbooks::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Completed Handbooks";
  FLayout.FindItem("ppLabelSortBy")->Caption =
      cxRadioGroupSortBy->ItemIndex() == 0 ? "Sorted by First Name, Last Name " : "Sorted by Last Name, First Name ";
  FLayout.FindItem("ppLabelClubs")->Caption = clubNameCheckComboBox->Text();
  FLayout.FindItem("ppLabelSubTitle")->Caption = FSubtitle;
  const std::string type = memberTypeComboBox->Text();
  std::string second = type == "Clubber" ? "Clubbers " : type == "Leader" ? "Leaders " : "Clubbers and Leaders ";
  second += " ";
  if (!Trim(memberCodeText->Text()).empty()) second += " Code: " + memberCodeText->Text() + " ";
  FLayout.FindItem("ppLabelSubTitle2")->Caption = second;
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    FLayout.FindItem("ppLabelChurchName")->Caption = chd::HandbooksText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = chd::HandbooksText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = chd::HandbooksText(&admin, "City_State_Postal_Code");
  }
}

void TReportCompletedHandbooks::ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext&) {
  TReportItem* clubs = Band.Find("ppLabelClubs");
  TReportItem* grouping = Band.Find("ppLabelGrouping");
  clubs->Caption = clubNameCheckComboBox->Text();
  grouping->Caption = teamNameCheckComboBox->Text();
  if (!NewPage()) return;
  // A page of one group names it.
  clubs->Caption = FPageClub;
  grouping->Caption = FPageGroup;
}

void TReportCompletedHandbooks::qryMemberCalcFields(TDataSet* DataSet) {
  const std::string preferred = chd::HandbooksText(DataSet, "Preferred_Name");
  const std::string last = chd::HandbooksText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
}

}  // namespace ks
