#include "app/reports/point_list_report.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string PointListText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// Every "," followed by a blank.
std::string PointListCommaBlank(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

std::string PointListClubCaption(const std::string& aClub) {
  return aClub.empty() || aClub == "None" ? std::string("<no club name>") : aClub;
}

}  // namespace

void TReportPointList::FormShow(TPersistent*) { cxRadioGroupGroupByClick(cxRadioGroupGroupBy); }

void TReportPointList::cxRadioGroupGroupByClick(TPersistent*) { cxCheckBoxSeparatePages->SetEnabled(Grouped()); }

void TReportPointList::PrepareReport() {
  cxRadioGroupGroupByClick(cxRadioGroupGroupBy);
  FLayout = PointListLayout(qryMember, Grouped());
  FPageClub.clear();
  if (Grouped()) {
    const bool separate = SeparatePages();
    FLayout.BeforePrint = [separate](TReportLayout& layout, TReportContext&) {
      if (TReportGroup* g = layout.FindGroup("Club_Name")) g->NewPage = separate;
    };
    // A club's header is made before the pages its members go on.
    FLayout.FindBand("ppGroupHeaderBand4")->BeforePrint = [this](TReportBand&, TReportContext&) {
      FPageClub = PointListText(qryMember, "Club_Name");
    };
    if (TReportItem* club = FLayout.FindItem("ppDBTextClubName"))
      club->OnGetText = [](TReportItem&, std::string& text, TReportContext&) {
        text = (text.empty() ? std::string("<no club name>") : text) + " ";
      };
  }
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppHeaderBandBeforePrint(band, ctx); };
  TReportDataEntryAncestor::PrepareReport();
}

void TReportPointList::BuildAndOpenQuery() {
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  FClubYear = CurrentClubYear();
  const std::string sql =
      "select P.Last_Name, P.First_Name, P.Preferred_Name, P.Grade, P.Status, P.Code, P.Person_ID, R.Club_Name, "
      "P.Household_ID, P.Filing_Name, P.Member_Type, 'aConstant' as aConstant from Person P, Role R "
      "where P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True " +
      GetCriteriaWhereClause() + (Grouped() ? " Order by aConstant, Club_Name " : " Order by aConstant ") +
      (firstName ? ", Preferred_Name, Last_Name " : ", Last_Name, First_Name ");
  SortByFirstName = firstName;
  qryMember->Close();
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vClub_Year")->SetAsString(FClubYear);
  qryMember->OnCalcFields = [this](TDataSet* d) { qryMemberCalcFields(d); };
  CreateListFields(*qryMember, {{"vMemberReportName", 40}}, {"vPoints"});
  qryMember->Open();
  if (qryMember->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportPointList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption =
      "Point Listing as of " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())));
  const std::string type = memberTypeComboBox->Text();
  std::string subtitle = memberStatusCheckComboBox->Text() + " " +
                         (type == "Clubber" ? "Clubbers" : type == "Leader" ? "Leaders" : "Clubbers and Leaders") + " ";
  if (!Trim(memberCodeText->Text()).empty()) subtitle += " Code " + memberCodeText->Text() + " ";
  FLayout.FindItem("ppLabelSubTitle")->Caption = PointListCommaBlank(subtitle);
  FLayout.FindItem("ppLabelTeams")->Caption =
      "Team: " + (teamNameCheckComboBox->CheckedItems().empty() ? std::string("(All Teams)")
                                                                : PointListCommaBlank(teamNameCheckComboBox->Text()));
  FLayout.FindItem("ppLabelClubs")->Caption = PointListCommaBlank(clubNameCheckComboBox->Text());
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    FLayout.FindItem("ppLabelChurchName")->Caption = PointListText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = PointListText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = PointListText(&admin, "City_State_Postal_Code");
  }
}

void TReportPointList::ppHeaderBandBeforePrint(TReportBand& Band, TReportContext&) {
  TReportItem* clubs = Band.Find("ppLabelClubs");
  if (clubs == nullptr) return;
  // A page of one club names it.
  if (SeparatePages())
    clubs->Caption = PointListClubCaption(FPageClub);
  else
    clubs->Caption = PointListCommaBlank(clubNameCheckComboBox->Text());
}

void TReportPointList::qryMemberCalcFields(TDataSet* DataSet) {
  const std::string preferred = PointListText(DataSet, "Preferred_Name"), last = PointListText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
  int32_t points = 0;
  TField* person = DataSet->FindField("Person_ID");
  if (TMainWindowRoutines* main = FormMain(); main != nullptr && person != nullptr && !person->IsNull())
    points = main->GetPersonNetPoints(person->AsInteger(), FClubYear);
  DataSet->FieldByName("vPoints")->SetAsInteger(points);
}

}  // namespace ks
