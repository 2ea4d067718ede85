#include "app/reports/member_lists_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/member_lookups.h"
#include "app/members/list_fields.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

enum TAgeOption { aoClubbersOnly, aoEveryone, aoNobody };

// Every "," followed by a blank.
std::string WithCommaBlanks(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

std::string MemberText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// The same month and day in the year 2000 (a leap year).
TDateTime InYear2000(TDateTime aDate) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aDate, y, m, d);
  return EncodeDate(2000, m, d);
}

std::string MemberTypeWords(const std::string& aType) {
  return aType == "Clubber" ? "Clubbers" : aType == "Leader" ? "Leaders" : "Clubbers and Leaders";
}

}  // namespace

TDateTime BirthdayInRange(TDateTime aBirthDate, TDateTime aFrom, TDateTime aTo) {
  int by = 0, bm = 0, bd = 0, fy = 0, fm = 0, fd = 0, ty = 0, tm = 0, td = 0;
  DecodeDate(aBirthDate, by, bm, bd);
  DecodeDate(aFrom, fy, fm, fd);
  DecodeDate(aTo, ty, tm, td);
  int year = fy;
  if (ty != fy && (bm < fm || (bm == fm && bd < fd))) year = fy + 1;
  if (bm == 2 && bd == 29 && !IsLeapYear(year)) bd = 28;
  return EncodeDate(year, bm, bd);
}

// ---- the birthday list

void TReportBirthdayList::SetupReport() {
  const TDateTime today = static_cast<double>(static_cast<int64_t>(CurrentClubDate()));
  dateeditFrom->SetDate(today);
  dateeditTo->SetDate(today + 6);
  qryMember->OnCalcFields = [this](TDataSet* d) { qryMemberCalcFields(d); };
  FDesign = BirthdayListLayout(qryMember);
}

bool TReportBirthdayList::CanPrintReport() {
  return TReportDataEntryAncestor::CanPrintReport() && dateeditFrom->Date() != 0 && dateeditTo->Date() != 0;
}

void TReportBirthdayList::dateeditPropertiesChange(TPersistent*) { EnablePrintButtons(); }

void TReportBirthdayList::PrepareReport() {
  FLayout = FDesign;
  ApplyShading(FLayout, "ppShapeShading");
  TReportDataEntryAncestor::PrepareReport();
}

void TReportBirthdayList::BuildAndOpenQuery() {
  FFrom = static_cast<double>(static_cast<int64_t>(dateeditFrom->Date()));
  FTo = static_cast<double>(static_cast<int64_t>(dateeditTo->Date()));
  FToday = static_cast<double>(static_cast<int64_t>(UiNow()));
  int fy = 0, fm = 0, fd = 0, ty = 0, tm = 0, td = 0;
  DecodeDate(FFrom, fy, fm, fd);
  DecodeDate(FTo, ty, tm, td);
  const bool sameYear = fy == ty;
  std::string sql =
      "select P.Person_ID, P.Household_ID, P.Preferred_Name, P.First_Name, P.Middle_Name, P.Last_Name, "
      "P.Filing_Name, P.Mailing_Name, P.Nickname, P.Pronunciation, P.Gender, P.Member_Type, P.Status, P.Code, "
      "P.Birth_Date, P.BDate_Hidden, R.Club_Name, R.Team_Name, "
      "H.Address_Line1, H.City, H.State, H.Postal_Code "
      "from Person P left outer join Role R on R.Person_ID = P.Person_ID and R.Club_Year = :vClub_Year and "
      "R.IsPrimary = True left outer join Household H on P.Household_ID = H.Household_ID "
      "where P.Person_ID > 0 " +
      GetCriteriaWhereClause();
  if (sameYear)
    sql += " and (P.BDate_Hidden between :vFromDate and :vToDate) ";
  else
    sql += " and ((P.BDate_Hidden between :vFromDate and :vEndOfYearDate) or "
           "(P.BDate_Hidden between :vStartOfYearDate and :vToDate)) ";
  const int sortBy = cxRadioGroupSortBy->ItemIndex();
  sql += sortBy == 0   ? "order by BDate_Hidden"
         : sortBy == 2 ? "order by Club_Name, Team_Name, BDate_Hidden"
                       : "order by Club_Name, BDate_Hidden";
  qryMember->Close();
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryMember->ParamByName("vFromDate")->SetAsDate(InYear2000(FFrom));
  qryMember->ParamByName("vToDate")->SetAsDate(InYear2000(FTo));
  if (!sameYear) {
    qryMember->ParamByName("vStartOfYearDate")->SetAsDate(EncodeDate(2000, 1, 1));
    qryMember->ParamByName("vEndOfYearDate")->SetAsDate(EncodeDate(2000, 12, 31));
  }
  CreateListFields(*qryMember,
                   {{"vMemberReportName", 80},
                    {"vCityStateZip", 80},
                    {"vAgeText", 30},
                    {"vWeekDay", 12},
                    {"vBirthDateText", 12},
                    {"vPronounced", 80}},
                   {"vAge"});
  qryMember->Open();
  FLayout.FindItem("ppLabelFilter")->Caption.clear();
  if (qryMember->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportBirthdayList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Birthday List - " + DateToStr(FFrom) + " to " + DateToStr(FTo);
  const std::string clubs = clubNameCheckComboBox->CheckedItems().empty() ? std::string("All Clubs ")
                                                                          : WithCommaBlanks(clubNameCheckComboBox->Text());
  FLayout.FindItem("ppLabelClubSubTitle")->Caption = clubs;
  FLayout.FindItem("ppLabelMemberSubTitle")->Caption =
      MemberTypeWords(memberTypeComboBox->Text()) + "  with Status = " + WithCommaBlanks(memberStatusCheckComboBox->Text());
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    admin.First();
    FLayout.FindItem("ppLabelChurchName")->Caption = MemberText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = MemberText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = MemberText(&admin, "City_State_Postal_Code");
  }
}

void TReportBirthdayList::qryMemberCalcFields(TDataSet* DataSet) {
  const int ageOption = std::max(0, cxRadioGroupAge->ItemIndex());
  const std::string type = MemberText(DataSet, "Member_Type");
  TField* birth = DataSet->FindField("Birth_Date");
  TField* hidden = DataSet->FindField("BDate_Hidden");
  std::string ageText, weekDay, birthText;
  if (hidden != nullptr && !hidden->IsNull()) {
    const TDateTime b = BirthdayInRange(hidden->AsDateTime(), FFrom, FTo);
    weekDay = GetDayOfWeekName(b);
    int month = 0, day = 0, ignored = 0;
    DecodeDate(hidden->AsDateTime(), ignored, month, day);
    IMainWindowServices* main = MainWindowServices();
    const std::string locale = main != nullptr ? main->LocaleCode() : std::string();
    birthText = locale == "0c09" || locale == "1009" ? IntToStr(day) + "/" + IntToStr(month)
                                                     : IntToStr(month) + "/" + IntToStr(day);
    if (birth != nullptr && !birth->IsNull()) {
      int by = 0, bm = 0, bd = 0, y = 0, m = 0, d = 0;
      DecodeDate(birth->AsDateTime(), by, bm, bd);
      DecodeDate(b, y, m, d);
      // The age reached on that birthday.
      const int age = y - by;
      DataSet->FieldByName("vAge")->SetAsInteger(age);
      const std::string text = (b > FToday ? "will be " : "just turned ") + IntToStr(age);
      if (ageOption == aoEveryone || (ageOption == aoClubbersOnly && type == "Clubber")) ageText = text;
      if (ageOption == aoEveryone || (ageOption == aoClubbersOnly && type != "Leader"))
        birthText += "/" + IntToStr(by);
    }
  }
  DataSet->FieldByName("vAgeText")->SetAsString(ageText);
  DataSet->FieldByName("vWeekDay")->SetAsString(weekDay);
  DataSet->FieldByName("vBirthDateText")->SetAsString(birthText);
  const std::string pronunciation = MemberText(DataSet, "Pronunciation");
  DataSet->FieldByName("vPronounced")
      ->SetAsString(Trim(pronunciation).empty() ? std::string() : "pronounced \"" + pronunciation + "\"");
  DataSet->FieldByName("vCityStateZip")
      ->SetAsString(MemberText(DataSet, "City") + ", " + MemberText(DataSet, "State") + " " +
                    MemberText(DataSet, "Postal_Code"));
  DataSet->FieldByName("vMemberReportName")
      ->SetAsString(MemberText(DataSet, "First_Name") + " " + MemberText(DataSet, "Last_Name"));
}

}  // namespace ks

namespace ks {

// ---- the medical list

void TReportMedicalList::SetupReport() {
  qryClubber->OnCalcFields = [this](TDataSet* d) { qryClubberCalcFields(d); };
  FDesign = MedicalListLayout(qryClubber, qryContact);
}

void TReportMedicalList::PrepareReport() {
  FLayout = FDesign;
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppDetailBand1BeforePrint(band, ctx); };
  const std::string confidential =
      Trim(OpenShared(DM1()->tblOption).FieldByName("Report_Confidential_Text")->AsString());
  FLayout.FindItem("ppLabelConfidentialTop")->Caption = confidential;
  FLayout.FindItem("ppLabelConfidentialBottom")->Caption = confidential;
  TReportDataEntryAncestor::PrepareReport();
}

void TReportMedicalList::BuildAndOpenQuery() {
  const std::string sql =
      "select P.Person_ID, P.Household_ID, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, P.Filing_Name, "
      "P.Grade, P.Gender, P.Birth_Date, P.Member_Type, P.Status, P.Code, P.Allergies, P.Medical_Information, "
      "P.Special_Needs, P.Last_Td_Shot, P.Doctor_Name_Phone, P.Dentist_Name_Phone, R.Club_Name, R.Team_Name, "
      "H.Parent_Name, H.Address_Line1, H.City, H.State, H.Postal_Code "
      "from Person P, Role R, Household H where P.MedList_Print = 'Yes' and P.Person_ID = R.Person_ID and "
      "R.Club_Year = :vClub_Year and R.IsPrimary = True and H.Household_ID = P.Household_ID " +
      GetCriteriaWhereClause() + " order by P.Filing_Name";
  qryContact->Close();
  qryClubber->Close();
  qryClubber->SetSQL(sql);
  qryClubber->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  CreateListFields(*qryClubber, {{"vMemberReportName", 100}, {"vCityStateZip", 80}}, {"vAge"});
  qryClubber->Open();
  qryContact->SetSQL(
      "select Household_ID, Type, Contact_Person, Display_As from Communication where Household_ID = :Household_ID");
  qryContact->Open();
  if (qryClubber->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportMedicalList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Medical Listing";
  std::string subtitle = memberStatusCheckComboBox->Text() + " " + MemberTypeWords(memberTypeComboBox->Text()) + " ";
  if (!Trim(memberCodeText->Text()).empty()) subtitle += " Code " + memberCodeText->Text() + " ";
  subtitle += " " + teamNameCheckComboBox->Text();
  FLayout.FindItem("ppLabelSubTitle")->Caption = WithCommaBlanks(subtitle);
  FLayout.FindItem("ppLabelClubs")->Caption = WithCommaBlanks(clubNameCheckComboBox->Text());
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    admin.First();
    FLayout.FindItem("ppLabelChurchName")->Caption = MemberText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = MemberText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = MemberText(&admin, "City_State_Postal_Code");
  }
}

void TReportMedicalList::qryClubberCalcFields(TDataSet* DataSet) {
  TField* birth = DataSet->FindField("Birth_Date");
  if (birth != nullptr && !birth->IsNull())
    DataSet->FieldByName("vAge")->SetAsInteger(TMemberLookups::Age(birth->AsDateTime()));
  const std::string first = MemberText(DataSet, "First_Name"), last = MemberText(DataSet, "Last_Name"),
                    nick = MemberText(DataSet, "Nickname");
  std::string name;
  if (SortByFirstName) name = nick.empty() ? first + " " + last : first + " (" + nick + ") " + last;
  else name = nick.empty() ? last + ", " + first : last + ", " + first + "  (" + nick + ") ";
  DataSet->FieldByName("vMemberReportName")->SetAsString(name + " ");
  DataSet->FieldByName("vCityStateZip")
      ->SetAsString(MemberText(DataSet, "City") + ", " + MemberText(DataSet, "State") + " " +
                    MemberText(DataSet, "Postal_Code"));
}

void TReportMedicalList::ppDetailBand1BeforePrint(TReportBand& Band, TReportContext&) {
  const auto show = [&Band](const char* aName, bool aShown) {
    if (TReportItem* item = Band.Find(aName)) item->Visible = aShown;
  };
  const bool doctor = !MemberText(qryClubber, "Doctor_Name_Phone").empty();
  const bool dentist = !MemberText(qryClubber, "Dentist_Name_Phone").empty();
  const bool allergies = !MemberText(qryClubber, "Allergies").empty();
  const bool needs = MemberText(qryClubber, "Special_Needs") == "Yes";
  TField* shot = qryClubber->FindField("Last_Td_Shot");
  const bool tetanus = shot != nullptr && !shot->IsNull();
  show("ppLabelDoctor", doctor);
  show("ppDBTextDoctor", doctor);
  show("ppLabelDentist", dentist);
  show("ppDBTextDentist", dentist);
  show("ppLabelAllergies", allergies);
  show("ppDBTextAllergies", allergies);
  show("ppCheckBoxSpecialNeeds", needs);
  show("ppLabelSpecialNeeds", needs);
  show("ppLabelTetanus", tetanus);
  show("ppDBTextTetanus", tetanus);
}

}  // namespace ks

namespace ks {

// ---- the member list with photos

namespace {

enum TPhotoGroup { pgNone, pgClub, pgGrade, pgTeamColor, pgTeamName, pgLeaderName };

const char* const kPhotoGroupFields[] = {"", "Club_Name", "Grade", "Team_Color", "Team_Name", "Leader_Name"};
const char* const kPhotoGroupOrders[] = {"", ", Club_Name", ", Grade", ", Team_Color", ", Team_Name",
                                         ", Leader_Name, Team_Name"};

}  // namespace

void TReportMemberListWithPhotos::SetupReport() {
  qryMember->OnCalcFields = [this](TDataSet* d) { qryMemberCalcFields(d); };
  FDesign = PhotoListLayout(qryMember, qryPhone, qryPhoto);
}

void TReportMemberListWithPhotos::PrepareReport() {
  FLayout = FDesign;
  // Only the chosen group stays, below the constant one.
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5);
  for (int i = pgClub; i <= pgLeaderName; ++i)
    if (i != groupBy) FLayout.RemoveGroup(kPhotoGroupFields[i]);
  // The constant group breaks nowhere; its empty header would stand on a
  // page of its own before the first group's new page.
  if (groupBy != pgNone) FLayout.RemoveGroup("vStaticValue");
  const std::string confidential =
      Trim(OpenShared(DM1()->tblOption).FieldByName("Report_Confidential_Text")->AsString());
  FLayout.FindItem("ppLabelConfidentialTop")->Caption = confidential;
  FLayout.FindItem("ppLabelConfidentialBottom")->Caption = confidential;
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppHeaderBand1BeforePrint(band, ctx); };
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppDetailBand1BeforePrint(band, ctx); };
  TReportDataEntryAncestor::PrepareReport();
}

void TReportMemberListWithPhotos::BuildAndOpenQuery() {
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5);
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  const std::string sql =
      "select P.Person_ID, P.Household_ID, P.Title, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, "
      "P.Suffix, P.Filing_Name, P.Mailing_Name, P.Gender, P.Grade, P.Member_Type, P.Status, P.Leader_ID, "
      "P.Leader_Name, P.Birth_Date, P.Code, P.Pronunciation, R.Club_Name, R.Team_Name, R.Team_Color, R.Role_Name, "
      "'no group' as vStaticValue, H.Parent_Name, H.Address_Line1, H.City, H.State, H.Postal_Code "
      "from Person P inner join Role R on P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and "
      "R.IsPrimary = True left outer join Household H on H.Household_ID = P.Household_ID where P.Person_ID > 0 " +
      GetCriteriaWhereClause() + " order by vStaticValue" + kPhotoGroupOrders[groupBy] +
      (firstName ? ", First_Name, Last_Name" : ", Last_Name, First_Name");
  qryPhone->Close();
  qryPhoto->Close();
  qryMember->Close();
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  CreateListFields(*qryMember, {{"vMemberReportName", 100}, {"vCityStateZip", 80}}, {"vAge"});
  qryMember->Open();
  qryPhone->SetSQL(
      "select Household_ID, Type, Display_As, Contact_Person, IsPrimary from Communication where Household_ID = "
      ":Household_ID and Category = 'Phone' order by IsPrimary desc top 4");
  qryPhone->Open();
  qryPhoto->SetSQL("select Person_ID, Image from Photo where Person_ID = :Person_ID and IsPrimary = True");
  qryPhoto->Open();
  if (qryMember->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportMemberListWithPhotos::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Member List with Photos";
  FLayout.FindItem("ppLabelFilter")->Caption.clear();
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    admin.First();
    FLayout.FindItem("ppLabelChurchName")->Caption = MemberText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = MemberText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = MemberText(&admin, "City_State_Postal_Code");
  }
}

void TReportMemberListWithPhotos::ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext&) {
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5);
  std::string subtitle = memberStatusCheckComboBox->Text() + " " + MemberTypeWords(memberTypeComboBox->Text()) + " ";
  if (!Trim(memberCodeText->Text()).empty()) subtitle += " Code " + memberCodeText->Text() + " ";
  const std::string teams = teamNameCheckComboBox->Text();
  const bool onRow = qryMember->Active() && !qryMember->IsEmpty();
  const auto value = [&](const char* aField) { return onRow ? MemberText(qryMember, aField) : std::string(); };
  switch (groupBy) {
    case pgClub: subtitle += "  " + teams; break;
    case pgGrade: {
      const std::string grade = value("Grade");
      subtitle += "  Grade " + (grade.empty() ? std::string("<none>") : grade) + "  " + teams;
      break;
    }
    case pgTeamColor: {
      const std::string color = value("Team_Color");
      subtitle += "  " + (color.empty() || color == "None" ? std::string("<no team color>") : color) + " Team   " + teams;
      break;
    }
    case pgTeamName: {
      const std::string team = value("Team_Name");
      subtitle += "  " + (team.empty() || team == "None" ? std::string("<no team name assigned>") : team);
      break;
    }
    case pgLeaderName: {
      const std::string leader = value("Leader_Name");
      subtitle += "  Leader: " + (leader.empty() ? std::string("<no leader assigned>") : leader);
      break;
    }
    default: subtitle += ", " + teams + " Sorted by " + cxRadioGroupSortBy->Items[cxRadioGroupSortBy->ItemIndex()];
  }
  Band.Find("ppLabelSubTitle")->Caption = WithCommaBlanks(subtitle);
  Band.Find("ppLabelClubs")->Caption =
      WithCommaBlanks(groupBy == pgClub ? value("Club_Name") : clubNameCheckComboBox->Text());
}

void TReportMemberListWithPhotos::qryMemberCalcFields(TDataSet* DataSet) {
  TField* birth = DataSet->FindField("Birth_Date");
  if (birth != nullptr && !birth->IsNull())
    DataSet->FieldByName("vAge")->SetAsInteger(TMemberLookups::Age(birth->AsDateTime()));
  const std::string first = MemberText(DataSet, "First_Name"), last = MemberText(DataSet, "Last_Name"),
                    nick = MemberText(DataSet, "Nickname");
  std::string name;
  if (cxRadioGroupSortBy->ItemIndex() == 0) name = nick.empty() ? first + " " + last : first + " (" + nick + ") " + last;
  else name = nick.empty() ? last + ", " + first : last + ", " + first + "  (" + nick + ") ";
  DataSet->FieldByName("vMemberReportName")->SetAsString(name);
  DataSet->FieldByName("vCityStateZip")
      ->SetAsString(MemberText(DataSet, "City") + ", " + MemberText(DataSet, "State") + " " +
                    MemberText(DataSet, "Postal_Code"));
}

void TReportMemberListWithPhotos::ppDetailBand1BeforePrint(TReportBand& Band, TReportContext&) {
  const bool clubber = MemberText(qryMember, "Member_Type") == "Clubber";
  const std::string club = MemberText(qryMember, "Club_Name"), team = MemberText(qryMember, "Team_Name");
  std::string line1, line3;
  if (clubber) {
    TField* birth = qryMember->FindField("Birth_Date");
    line1 = MemberText(qryMember, "Gender") + " age " + MemberText(qryMember, "vAge") + " dob " +
            (birth != nullptr && !birth->IsNull() ? DateToStr(birth->AsDateTime()) : std::string());
    line3 = MemberText(qryMember, "Parent_Name");
  } else {
    line1 = MemberText(qryMember, "Role_Name");
    line3 = MemberText(qryMember, "Mailing_Name");
  }
  const std::string line2 = (clubber ? "Gr " + MemberText(qryMember, "Grade") + "  " : std::string()) + club + "  " + team;
  Band.Find("ppLabelLine1")->Caption = line1;
  Band.Find("ppLabelLine2")->Caption = line2;
  Band.Find("ppLabelLine3")->Caption = line3;
  Band.Find("ppLabelLine4")->Caption = MemberText(qryMember, "Address_Line1");
  Band.Find("ppLabelLine5")->Caption = MemberText(qryMember, "vCityStateZip");
  Band.Find("ppLabelParent")->Visible = clubber;
}

}  // namespace ks
