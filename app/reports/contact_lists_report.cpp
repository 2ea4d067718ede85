#include "app/reports/contact_lists_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/member_lookups.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string ContactText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet == nullptr ? nullptr : aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// The text a check combo shows: its checked items, else its empty text.
std::string ContactShownText(const TCheckComboBox* aCombo) {
  return aCombo->Text().empty() ? std::string(aCombo->EmptyText) : aCombo->Text();
}

std::string ContactCommaSpaced(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

std::string ContactChurchText(const char* aField) {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) {
    admin.Open();
    admin.First();
  }
  return ContactText(&admin, aField);
}

void SetContactChurchHeader(TReportLayout& aLayout) {
  aLayout.FindItem("ppLabelChurchName")->Caption = ContactChurchText("Club_Name");
  aLayout.FindItem("ppLabelAddressLine1")->Caption = ContactChurchText("Address_Line1");
  aLayout.FindItem("ppLabelCityStatePostal")->Caption = ContactChurchText("City_State_Postal_Code");
}

// Both confidential captions show the option's text; none when it is empty.
void SetConfidentialCaptions(TReportLayout& aLayout) {
  const std::string text = ReportConfidentialText();
  for (const char* name : {"ppLabelConfidentialHeader", "ppLabelConfidentialFooter"}) {
    TReportItem* item = aLayout.FindItem(name);
    item->Caption = text;
    item->Visible = !Trim(text).empty();
  }
}

// Keeps only the named group of the layout.
void KeepOnlyContactGroup(TReportLayout& aLayout, const std::vector<std::string>& aGroups, const std::string& aKept) {
  for (const std::string& name : aGroups)
    if (name != aKept) aLayout.RemoveGroup(name);
}

const std::vector<std::string> kClubberGroups = {"Current_Club_Year", "Grade", "Team_Color", "Team_Name",
                                                 "Leader_Name"};
const std::vector<std::string> kLeaderGroups = {"NoGroup", "Club_Name"};

}  // namespace

std::string ReportConfidentialText() {
  TRavirQuery q("select Report_Confidential_Text from \"Option\"");
  ksdb::TKSDBQuery& r = q.Open();
  return r.Eof() ? std::string() : ContactText(&r, "Report_Confidential_Text");
}

std::string MemberReportName(TDataSet* aDataSet) {
  const std::string preferred = ContactText(aDataSet, "Preferred_Name"), last = ContactText(aDataSet, "Last_Name");
  return SortByFirstName ? preferred + " " + last : last + ", " + preferred;
}

// ---- the clubber list -------------------------------------------------------

TReportClubberList::~TReportClubberList() {
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblCommunication, tblHousehold, qryClubber})
    if (d != nullptr) d->Close();
}

void TReportClubberList::SetupReport() {
  FDesign = ClubberListLayout(qryClubber, tblHousehold, tblCommunication);
  tblHousehold->Open();
  tblCommunication->Open();
}

void TReportClubberList::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubDates(cxComboBoxClubDate, CurrentClubYear());
}

void TReportClubberList::FormShow(TPersistent*) {
  cxComboBoxClubDate->SetItemIndex(cxComboBoxClubDate->Items.IndexOf(DateToStr(CurrentClubDate())));
  memberStatusCheckComboBoxPropertiesEditValueChanged(memberStatusCheckComboBox);
}

bool TReportClubberList::FollowUp() const {
  return IsVisitorStatusSelected(true) && cxCheckBoxVisitorFollowUp->Checked();
}

void TReportClubberList::memberStatusCheckComboBoxPropertiesEditValueChanged(TPersistent*) {
  cxCheckBoxVisitorFollowUp->SetEnabled(IsVisitorStatusSelected(true));
  cxCheckBoxVisitorFollowUpPropertiesChange(cxCheckBoxVisitorFollowUp);
}

void TReportClubberList::cxCheckBoxVisitorFollowUpPropertiesChange(TPersistent*) {
  const bool on = FollowUp();
  lblVisitedOn->SetEnabled(on);
  lblClubDate->SetEnabled(on);
  cxComboBoxClubDate->SetEnabled(on);
}

void TReportClubberList::PrepareReport() {
  FLayout = FDesign;
  KeepOnlyContactGroup(FLayout, kClubberGroups, kClubberGroups[std::min(Grouping(), 4)]);
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) {
    ppHeaderBand1BeforePrint(band, ctx);
  };
  TReportDataEntryAncestor::PrepareReport();
  FLayout.FindItem("ppLabelGuestOf")->Visible = FVisitorMode;
  SetConfidentialCaptions(FLayout);
}

void TReportClubberList::BuildAndOpenQuery() {
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  SortByFirstName = firstName;
  FVisitorMode = IsVisitorStatusSelected(true);
  FFollowUp = FVisitorMode && cxCheckBoxVisitorFollowUp->Checked() && cxCheckBoxVisitorFollowUp->Enabled();
  TDateTime visitDate = 0;
  if (FFollowUp && !TryStrToDate(cxComboBoxClubDate->Text(), visitDate, DefaultFormatSettings()))
    throw EDBEditError(cxComboBoxClubDate->Text() + " is not a valid date.");
  const std::string roleYear = FFollowUp ? GetClubYearEncompassingADate(visitDate) : CurrentClubYear();

  std::string sql =
      "select P.Person_ID, P.Household_ID, P.Filing_Name, P.Last_Name, P.First_Name, P.Nickname, P.Preferred_Name, "
      "P.Gender, P.Birth_Date, P.Grade, P.Leader_Name, P.Status, P.Code, R.Club_Name, R.Team_Name, R.Team_Color, "
      "A.Current_Club_Year";
  const std::string role =
      " left outer join Role R on (P.Person_ID = R.Person_ID and R.IsPrimary = True and R.Club_Year = :vClub_Year) ";
  if (FVisitorMode) {
    sql += ", V.Date_Visited, V.Brought_By_Name from Person P, Administration A, Visitor V" + role +
           "where P.Member_Type = 'Clubber' and P.Person_ID = V.Person_ID ";
    if (FFollowUp) sql += "and V.Date_Visited = :vDate_Visited ";
  } else {
    sql += " from Person P, Administration A" + role + "where P.Member_Type = 'Clubber' ";
  }
  sql += GetCriteriaWhereClause();
  const char* const groupOrders[] = {"", ", Grade", ", Team_Color", ", Team_Name", ", Leader_Name"};
  sql += std::string(" order by Current_Club_Year") + groupOrders[std::min(Grouping(), 4)] +
         (firstName ? ", Preferred_Name, Last_Name" : ", Last_Name, Preferred_Name");
  tblCommunication->Close();
  tblHousehold->Close();
  qryClubber->Close();
  qryClubber->SetSQL(sql);
  qryClubber->ParamByName("vClub_Year")->SetAsString(roleYear);
  if (FFollowUp) qryClubber->ParamByName("vDate_Visited")->SetAsDate(visitDate);
  qryClubber->Open();
  tblHousehold->Open();
  tblCommunication->Open();
  if (qryClubber->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportClubberList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Clubber List - Contact Information";
  SetContactChurchHeader(FLayout);
  FLayout.FindItem("ppLabelStatus")->Caption =
      ContactCommaSpaced(FFollowUp ? "Visitors who attended " + cxComboBoxClubDate->Text()
                            : ContactShownText(memberStatusCheckComboBox) + " Clubbers ");
}

void TReportClubberList::ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext&) {
  const std::string club = ContactShownText(clubNameCheckComboBox);
  std::string subtitle;
  const auto field = [this](const char* aName) { return ContactText(qryClubber, aName); };
  switch (Grouping()) {
    case gbGrade: {
      const std::string grade = field("Grade");
      subtitle = club + (grade.empty() ? "  -  <grade unknown>" : "  -  Grade " + grade);
      break;
    }
    case gbTeamColor: {
      const std::string color = field("Team_Color");
      subtitle = club + (color.empty() || color == "None" ? "  -  <no team color assigned>" : "  -  " + color + " Team");
      break;
    }
    case gbTeamName: {
      const std::string team = field("Team_Name");
      subtitle = club + (team.empty() || team == "None" ? "  -  <no team assigned>" : "  -  " + team);
      break;
    }
    case gbLeaderName: {
      const std::string leader = field("Leader_Name");
      subtitle = club + (leader.empty() ? "  -  <no leader assigned>" : "  -  Leader: " + leader);
      break;
    }
    default:
      subtitle = club;
      if (!teamNameCheckComboBox->CheckedItems().empty()) subtitle += "   " + ContactShownText(teamNameCheckComboBox);
      break;
  }
  Band.Find("ppLabelSubTitle")->Caption = ContactCommaSpaced(subtitle);
}

// ---- the leader list --------------------------------------------------------

TReportLeaderList::~TReportLeaderList() {
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblRole, tblCommunication, tblHousehold, qryLeader})
    if (d != nullptr) d->Close();
}

void TReportLeaderList::SetupReport() {
  FDesign = LeaderListLayout(qryLeader, tblHousehold, tblCommunication, tblRole);
}

void TReportLeaderList::cxRadioGroupSortByClick(TPersistent*) { SortByFirstName = cxRadioGroupSortBy->ItemIndex() == 0; }

void TReportLeaderList::PrepareReport() {
  FLayout = FDesign;
  KeepOnlyContactGroup(FLayout, kLeaderGroups, GroupedByClub() ? "Club_Name" : "NoGroup");
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext&) {
    band.Find("ppLabelSubTitle")->Caption = Subtitle();
  };
  TReportDataEntryAncestor::PrepareReport();
  SetConfidentialCaptions(FLayout);
}

void TReportLeaderList::BuildAndOpenQuery() {
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  SortByFirstName = firstName;
  const std::string year = CurrentClubYear();
  std::string sql =
      "select P.Person_ID, P.Household_ID, P.Filing_Name, P.Mailing_Name, P.First_Name, P.Last_Name, "
      "P.Preferred_Name, P.Gender, P.Birth_Date, P.Grade, P.Leader_ID, P.Status, P.Code, P.Member_Type, P.LIT, "
      "P.Training_Completed, P.Approved, R.Club_Name, R.Team_Color, R.IsPrimary, R.Role_Name, 1 as NoGroup "
      "from Person P, Role R where P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and "
      "R.Role_Name <> 'Clubber' " + GetCriteriaWhereClause();
  if (!cxCheckBoxIncludeLITs->Checked()) sql += " and R.Role_Name <> 'Leader-in-Training' ";
  sql += " group by P.Person_ID order by " + std::string(GroupedByClub() ? "Club_Name" : "NoGroup") +
         (firstName ? ", Preferred_Name, Last_Name" : ", Last_Name, Preferred_Name");
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblRole, tblCommunication, tblHousehold, qryLeader}) d->Close();
  qryLeader->SetSQL(sql);
  qryLeader->ParamByName("vClub_Year")->SetAsString(year);
  qryLeader->Open();
  // A filter takes no parameters: the year goes in as a quoted literal.
  tblRole->SetFilter("Club_Year = " + QuotedSqlText(year) + " and Role_Name <> 'Clubber'");
  tblRole->SetFilteredValue(true);
  tblHousehold->Open();
  tblCommunication->Open();
  tblRole->Open();
  if (qryLeader->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

std::string TReportLeaderList::Subtitle() const {
  std::string where = ContactShownText(clubNameCheckComboBox);
  if (GroupedByClub()) {
    where = qryLeader->Active() && !qryLeader->IsEmpty() ? ContactText(qryLeader, "Club_Name") : std::string();
    if (where.empty()) where = "<no club assigned>";
  }
  const std::string status = memberStatusCheckComboBox->CheckedItems().empty()
                                 ? std::string("All")
                                 : ContactShownText(memberStatusCheckComboBox);
  return ContactCommaSpaced(status + " Leaders in " + where);
}

void TReportLeaderList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Leader List - Contact Information";
  SetContactChurchHeader(FLayout);
  FLayout.FindItem("ppLabelSubTitle")->Caption = Subtitle();
}

}  // namespace ks
