#include "app/reports/achievement_report.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/members/list_fields.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace achievement_report_detail {

enum TGroupBy { gbClub, gbGrade, gbTeamColor, gbGradeTeamColor, gbTeamName };

// The groups below the club's that each Group By choice keeps.
const std::vector<std::string> kKeptGroups[] = {
    {}, {"Grade"}, {"Team_Color"}, {"Grade", "Team_Color"}, {"Team_Name"}};
const char* const kAllGroups[] = {"Session_Date", "Club_Name", "Grade", "Team_Color", "Team_Name"};
const char* const kGroupOrders[] = {"PS.Session_Date, PS.Club_Name, ", "PS.Session_Date, PS.Club_Name, P.Grade, ",
                                    "PS.Session_Date, PS.Club_Name, PS.Team_Color, ",
                                    "PS.Session_Date, PS.Club_Name, P.Grade, PS.Team_Color, ",
                                    "PS.Session_Date, PS.Club_Name, PS.Team_Name, "};
const char* const kDetailSorts[] = {"P.Preferred_Name, P.Last_Name ", "P.Last_Name, P.Preferred_Name ",
                                    "PS.Sections desc, P.Last_Name, P.Preferred_Name ",
                                    "PS.Points desc, P.Preferred_Name, P.Last_Name "};
const char* const kSums[] = {"SumReqSections", "SumReqPoints", "SumExtraSections", "SumExtraPoints", "SumTotalPoints",
                             "SumTotalSections"};
const char* const kSummed[] = {"Req_Section_Num", "Req_Section_Points", "Extra_Section_Num", "Extra_Section_Points",
                               "Points", "Sections"};
const char* const kTexts[] = {"Filing_Name", "First_Name", "Last_Name", "Preferred_Name", "Club_Name", "Code",
                              "Team_Color", "Team_Name", "Grade", "Member_Type", "Status"};

std::string AchievementText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

std::string AchievementCommaBlank(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

}  // namespace achievement_report_detail

namespace ard2 = achievement_report_detail;

TReportAchievement::~TReportAchievement() {
  for (ksdb::TKSDBQuery* q : {qryAchievement, qryTemp, qryMemberSummary})
    if (q != nullptr) q->Close();
  FreeScratchTable(memTable1);
}

void TReportAchievement::SetupReport() {
  qryAchievement->Close();
  qryMemberSummary->Close();
  qryAchievement->OnCalcFields = [this](TDataSet* d) { qryMemberReportNameCalcFields(d); };
  qryMemberSummary->OnCalcFields = [this](TDataSet* d) { qryMemberReportNameCalcFields(d); };
  FDesign = AchievementLayout(qryAchievement);
  FSummaryDesign = AchievementSummaryLayout(qryMemberSummary);
  // Named per window, so that two windows keep their own rows.
  static int windows = 0;
  memTable1 = new ksdb::TKSDBTable(nullptr);
  ksdb::TKSDBTable& t = *memTable1;
  t.SetDatabaseName(MemoryDatabaseName);
  t.SetTableName("memTable1_" + std::to_string(++windows));
  t.FieldDefs().Clear();
  t.IndexDefs().Clear();
  t.FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
  const std::pair<const char*, int> texts[] = {{"Filing_Name", 40}, {"First_Name", 25}, {"Last_Name", 25},
                                               {"Preferred_Name", 25}, {"Club_Name", 20}, {"Code", 5},
                                               {"Team_Color", 10}, {"Team_Name", 20}, {"Grade", 3},
                                               {"Member_Type", 10}, {"Status", 10}};
  for (const auto& [name, size] : texts) t.FieldDefs().Add(name, ftString, size);
  t.FieldDefs().Add("Person_ID", ftInteger, 0);
  for (const char* sum : ard2::kSums) t.FieldDefs().Add(sum, ftInteger, 0);
  t.IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  if (t.Exists()) t.DeleteTable();
  t.CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
}

void TReportAchievement::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubDates(cxComboBoxFromDate, CurrentClubYear());
  cxComboBoxToDate->Items = cxComboBoxFromDate->Items;
}

void TReportAchievement::FormShow(TPersistent*) {
  const std::string date = DateToStr(CurrentClubDate());
  cxComboBoxFromDate->SetItemIndex(cxComboBoxFromDate->Items.IndexOf(date));
  cxComboBoxToDate->SetItemIndex(cxComboBoxToDate->Items.IndexOf(date));
  cxRadioGroupReportTypePropertiesEditValueChanged(cxRadioGroupReportType);
  UpdateTeamNote();
  EnablePrintButtons();
}

bool TReportAchievement::CanPrintReport() {
  return !cxComboBoxFromDate->Text().empty() && !cxComboBoxToDate->Text().empty();
}

void TReportAchievement::cxRadioGroupReportTypePropertiesEditValueChanged(TPersistent*) {
  const int type = ReportType();
  cxRadioGroupGroupBy->SetEnabled(type != 2);
  cxRadioGroupSortBy->SetEnabled(type != 3);
  applyShadingCheckBox->SetEnabled(type != 3);
  applyShadingColorCombo->SetEnabled(type != 3 && applyShadingCheckBox->Checked());
}

void TReportAchievement::cxRadioGroupGroupByPropertiesEditValueChanged(TPersistent*) { UpdateTeamNote(); }

bool TReportAchievement::DatesCrossed() const {
  const std::string from = cxComboBoxFromDate->Text(), to = cxComboBoxToDate->Text();
  TDateTime f = 0, t = 0;
  if (from.empty() || to.empty() || !TryStrToDate(from, f, DefaultFormatSettings()) ||
      !TryStrToDate(to, t, DefaultFormatSettings()))
    return false;
  return f > t;
}

void TReportAchievement::cxComboBoxFromDatePropertiesEditValueChanged(TPersistent*) {
  if (DatesCrossed()) cxComboBoxToDate->SetItemIndex(cxComboBoxToDate->Items.IndexOf(cxComboBoxFromDate->Text()));
  UpdateTeamNote();
  EnablePrintButtons();
}

void TReportAchievement::cxComboBoxToDatePropertiesEditValueChanged(TPersistent*) {
  if (DatesCrossed()) cxComboBoxFromDate->SetItemIndex(cxComboBoxFromDate->Items.IndexOf(cxComboBoxToDate->Text()));
  UpdateTeamNote();
  EnablePrintButtons();
}

void TReportAchievement::UpdateTeamNote() {
  const int groupBy = cxRadioGroupGroupBy->ItemIndex();
  const bool teams = groupBy == ard2::gbTeamColor || groupBy == ard2::gbGradeTeamColor || groupBy == ard2::gbTeamName;
  cxLabelMessage->SetCaption(teams && cxComboBoxFromDate->Text() != cxComboBoxToDate->Text()
                                 ? "Note: Team Names and Team Colors may change from week to week. Be mindful of "
                                   "this if you select more than 1 week and group by Team Name or Team Color."
                                 : "");
}

void TReportAchievement::PrepareReport() {
  const int type = ReportType();
  if (type == 2) {
    FLayout = FSummaryDesign;
    FLayout.BeforePrint = [this](TReportLayout&, TReportContext&) { ResetShading(); };
    FLayout.AfterPrint = [this](TReportLayout&, TReportContext&) {
      qryMemberSummary->Close();
      memTable1->Close();
    };
  } else {
    FLayout = FDesign;
    const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 4);
    std::vector<std::string> kept = {"Session_Date", "Club_Name"};
    for (const std::string& g : ard2::kKeptGroups[groupBy]) kept.push_back(g);
    for (const char* name : ard2::kAllGroups)
      if (std::find(kept.begin(), kept.end(), name) == kept.end()) FLayout.RemoveGroup(name);
    FLayout.BeforePrint = [this](TReportLayout& layout, TReportContext& ctx) { ppReportBeforePrint(layout, ctx); };
  }
  ApplyShading(FLayout, "ppShapeShading");
  TReportDataEntryAncestor::PrepareReport();
}

void TReportAchievement::ppReportBeforePrint(TReportLayout& Layout, TReportContext&) {
  ResetShading();
  if (ReportType() != 3) return;
  // Totals only: the date headers and the footers' sums with their labels.
  Layout.Detail.Visible = false;
  for (const char* heading : {"ppLabelMember", "ppLabelClubName"})
    if (TReportItem* i = Layout.FindItem(heading)) i->Visible = false;
  for (TReportGroup& g : Layout.Groups) {
    if (g.Name != "Session_Date") g.Header.Visible = false;
    for (TReportItem& i : g.Footer.Items)
      if (i.Kind == TReportItemKind::Line) i.Visible = false;
  }
}

void TReportAchievement::BuildAndOpenQuery() {
  clubNameDBFieldName = "PS.Club_Name";
  teamNameDBFieldName = "PS.Team_Name";
  memberTypeDBFieldName = "P.Member_Type";
  statusDBFieldName = "P.Status";
  memberCodeDBFieldName = "P.Code";
  const int type = ReportType();
  const int sort = std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 3);
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 4);
  std::string columns;
  if (type == 2) {
    columns = "P.Filing_Name, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, PS.Club_Name, P.Code, P.Status, "
              "PS.Member_Type, PS.Team_Color, PS.Team_Name, P.Grade, P.Gender, PS.Person_ID, "
              "Sum(PS.Req_Section_Num) as SumReqSections, Sum(PS.Req_Section_Points) as SumReqPoints, "
              "Sum(PS.Extra_Section_Num) as SumExtraSections, Sum(PS.Extra_Section_Points) as SumExtraPoints, "
              "Sum(PS.Points) as SumTotalPoints, Sum(PS.Sections) as SumTotalSections ";
  } else {
    columns = "PS.*, P.Filing_Name, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, P.Code, P.Grade, P.Gender ";
  }
  std::string sql = "select " + columns +
                    "from Person_Session PS, Person P, Role R where PS.Session_Date >= :vFrom_Date and "
                    "PS.Session_Date <= :vTo_Date and PS.Person_ID = P.Person_ID and R.Person_ID = P.Person_ID and "
                    "R.Club_Name = PS.Club_Name and R.Club_Year = :vClub_Year " +
                    GetCriteriaWhereClause();
  // The members' sums are put in order below: the engine orders by no sum.
  if (type == 2) sql += " Group by PS.Person_ID ";
  else sql += " Order by " + std::string(ard2::kGroupOrders[groupBy]) + ard2::kDetailSorts[sort];
  SortByFirstName = sort == 0;

  const TDateTime from = StrToDate(cxComboBoxFromDate->Text());
  const TDateTime to = StrToDate(cxComboBoxToDate->Text());
  const auto bind = [&](ksdb::TKSDBQuery* q) {
    q->ParamByName("vFrom_Date")->SetAsDate(from);
    q->ParamByName("vTo_Date")->SetAsDate(to);
    q->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  };
  if (type != 2) {
    qryAchievement->Close();
    qryAchievement->SetSQL(sql);
    bind(qryAchievement);
    CreateListFields(*qryAchievement, {{"vMemberReportName", 40}}, {});
    qryAchievement->Open();
    if (qryAchievement->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
    return;
  }
  // The members' sums, in the statement's order.
  qryMemberSummary->Close();
  memTable1->Close();
  memTable1->EmptyTable();
  memTable1->Open();
  qryTemp->Close();
  qryTemp->SetSQL(sql);
  bind(qryTemp);
  qryTemp->Open();
  struct TMemberSums {
    std::vector<std::string> Texts;
    int32_t Person = 0;
    int32_t Sums[6] = {};
    const std::string& Text(const char* aName) const {
      for (size_t i = 0; i < std::size(ard2::kTexts); ++i)
        if (std::string(ard2::kTexts[i]) == aName) return Texts[i];
      return Texts[0];
    }
  };
  std::vector<TMemberSums> members;
  for (qryTemp->First(); !qryTemp->Eof(); qryTemp->Next()) {
    TMemberSums m;
    for (const char* name : ard2::kTexts) m.Texts.push_back(ard2::AchievementText(qryTemp, name));
    m.Person = qryTemp->FieldByName("Person_ID")->AsInteger();
    for (size_t i = 0; i < 6; ++i) {
      TField* f = qryTemp->FieldByName(ard2::kSums[i]);
      m.Sums[i] = f->IsNull() ? 0 : f->AsInteger();
    }
    members.push_back(std::move(m));
  }
  qryTemp->Close();
  // By the sort: names, sections or points (high to low) and then names.
  const auto names = [sort](const TMemberSums& a, const TMemberSums& b) {
    const char* one = sort == 0 ? "Preferred_Name" : "Last_Name";
    const char* two = sort == 0 ? "Last_Name" : "Preferred_Name";
    if (a.Text(one) != b.Text(one)) return a.Text(one) < b.Text(one);
    return a.Text(two) < b.Text(two);
  };
  std::stable_sort(members.begin(), members.end(), [&](const TMemberSums& a, const TMemberSums& b) {
    if (sort == 2 && a.Sums[5] != b.Sums[5]) return a.Sums[5] > b.Sums[5];
    if (sort == 3 && a.Sums[4] != b.Sums[4]) return a.Sums[4] > b.Sums[4];
    return names(a, b);
  });
  for (const TMemberSums& m : members) {
    memTable1->Append();
    for (size_t i = 0; i < std::size(ard2::kTexts); ++i) memTable1->FieldByName(ard2::kTexts[i])->SetAsString(m.Texts[i]);
    memTable1->FieldByName("Person_ID")->SetAsInteger(m.Person);
    for (size_t i = 0; i < 6; ++i) memTable1->FieldByName(ard2::kSums[i])->SetAsInteger(m.Sums[i]);
    memTable1->Post();
  }
  memTable1->Close();
  std::string select = "select PrimaryKey, Person_ID";
  for (const char* name : ard2::kTexts) select += std::string(", ") + name;
  for (const char* sum : ard2::kSums) select += std::string(", ") + sum;
  qryMemberSummary->SetSQL(select + " from \"\\Memory\\" + memTable1->TableName() + "\" order by PrimaryKey");
  CreateListFields(*qryMemberSummary, {{"vMemberReportName", 40}}, {});
  qryMemberSummary->Open();
  if (qryMemberSummary->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportAchievement::SetReportTitles() {
  const std::string from = cxComboBoxFromDate->Text(), to = cxComboBoxToDate->Text();
  const std::string title = "Achievement Report: " + (from == to ? from : from + " - " + to);
  const std::string type = memberTypeComboBox->Text();
  const std::string members =
      type == "Clubber" ? "Clubbers" : type == "Leader" ? "Leaders" : "Clubbers and Leaders";
  const std::string code = Trim(memberCodeText->Text()).empty() ? std::string() : " Code " + memberCodeText->Text() + " ";
  const std::string base = memberStatusCheckComboBox->Text() + " " + members + " " + code;
  const std::string groupBy = cxRadioGroupGroupBy->Items[std::max(0, cxRadioGroupGroupBy->ItemIndex())];
  const std::string sortBy = cxRadioGroupSortBy->Items[std::max(0, cxRadioGroupSortBy->ItemIndex())];
  std::string subtitle;
  if (ReportType() == 2) subtitle = base + "  Sorted by " + sortBy;
  else if (ReportType() == 3) subtitle = base;
  else subtitle = base + "  Grouped by " + groupBy + ", Sorted by " + sortBy;
  FLayout.FindItem("ppLabelTitle")->Caption = title;
  FLayout.FindItem("ppLabelSubTitle")->Caption = subtitle;
  FLayout.FindItem("ppLabelClubs")->Caption = ard2::AchievementCommaBlank(clubNameCheckComboBox->Text());
  FLayout.FindItem("ppLabelTeams")->Caption = ard2::AchievementCommaBlank(teamNameCheckComboBox->Text());
  FLayout.FindItem("ppLabelReportType")->Caption = ReportType() == 1 ? std::string() : "Summary";
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    FLayout.FindItem("ppLabelChurchName")->Caption = ard2::AchievementText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = ard2::AchievementText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = ard2::AchievementText(&admin, "City_State_Postal_Code");
  }
}

void TReportAchievement::qryMemberReportNameCalcFields(TDataSet* DataSet) {
  const std::string preferred = ard2::AchievementText(DataSet, "Preferred_Name");
  const std::string last = ard2::AchievementText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
}

}  // namespace ks
