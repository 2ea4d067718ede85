/*
 * Runs the member profile report from its dialog to its open queries. The dialog handlers switch
 * between choosing members by criteria and by checked names, and refill the name list when the
 * member type changes. For a run, PrepareReport builds a fresh layout into FLayout,
 * SetReportTitles looks up items in that layout to write the captions, and BuildAndOpenQuery
 * composes the member and award statements and opens them with the detail queries whose text
 * SetupReport set. The logo query and the student leader answers are kept between calls and
 * renewed with each run.
 */
#include "app/reports/member_profile_report.h"

#include <algorithm>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// The order of each Sort By choice.
const char* const kProfileSortOrders[] = {
    " order by First_Name, Last_Name",
    " order by Last_Name, First_Name",
    " order by Club_Name, Last_Name, First_Name",
    " order by Club_Name, Team_Color, Last_Name",
    " order by Club_Name, Team_Name, Last_Name",
    " order by Club_Name, Leader_Name, Last_Name",
};

}  // namespace

void TReportMemberProfile::Created() {
  // A saved check means whoever now stands at that position of the list,
  // so the names are not kept; nor is the choice of names over criteria,
  // which would open on an empty choice.
  ExcludeFromSettings(cxCheckComboBoxMembers);
  ExcludeFromSettings(cxRadioButtonCriteria);
  ExcludeFromSettings(cxRadioButtonSpecificNames);
  TReportMemberProfileLayout::Created();
  // Both attendance boxes start checked on every opening.
  cxCheckBoxIncludeAttendance->SetChecked(true);
  // Comes after the attendance box, whose change handler can clear this one; enabling it last
  // leaves the pair checked and usable whatever the handler did.
  cxCheckBoxIncludeChurchAttendance->SetChecked(true);
  cxCheckBoxIncludeChurchAttendance->SetEnabled(true);
}

// Sets the statements whose text is the same in every run. The member and award statements depend
// on the dialog, so BuildAndOpenQuery writes those.
void TReportMemberProfile::SetupReport() {
  // P must stay the alias of Person in the member statement of BuildAndOpenQuery, because the
  // criteria clause is appended to that statement.
  statusDBFieldName = "P.Status";
  memberTypeDBFieldName = "P.Member_Type";
  memberCodeDBFieldName = "P.Code";
  FLastDateInClubYear = TClubCalendarRoutines::GetLastDateInClubYear(CurrentClubYear());
  qryHousehold->SetSQL("select * from Household where Household_ID = :Household_ID");
  qryComm->SetSQL(
      "select Household_ID, Type, Display_As, Contact_Person, Category from Communication "
      "where Household_ID = :Household_ID order by Type");
  qryLogo->SetSQL("select Club_Name, Logo from Gen_Club_Name where Club_Year = :vClub_Year and Club_Name = :vClub_Name");
  // OpenAttendanceQuery supplies vClub_Year just before it opens this query.
  qryAttendance->SetSQL(
      "select Person_ID, Club_Year, Session_Date, Week_Number, Member_Type, Attend, Attend_Excused, SS_Attend, "
      "SS_Attend_Excused from Person_Session where Person_ID = :Person_ID and Club_Year = :vClub_Year "
      "order by Session_Date");
  qryBookHistory->SetSQL(
      "select Person_ID, Book_ID, Book_Name, Item_Number, ClubOrder_BookOrder, Percent_Complete, Completed, "
      "Completed_Date, IsCurrent, IsPrimary, Required, IsEntranceBooklet, Award_Set, Notes from Book "
      "where Person_ID = :Person_ID order by ClubOrder_BookOrder");
  qryBookAward->SetSQL(
      "select Award_Name from Award where Person_ID = :Person_ID and Book_ID = :Book_ID and Award_Source = 'Book' "
      "order by Award_Name");
  // Unlike the history query above, this one keeps to books marked IsCurrent, which drive the
  // status pages.
  qryBook->SetSQL(
      "select Person_ID, Book_ID, Book_Name, Book_Order, Item_Number, Percent_Complete, Completed, Completed_Date, "
      "IsCurrent, Notes from Book where Person_ID = :Person_ID and IsCurrent = True order by Book_Order");
  // The shared text stops at the comparison so that both section queries read the same columns and
  // differ just in the value. Required is compared as text here, so a section holding neither
  // 'Yes' nor 'No' appears in neither query.
  const char* sections =
      "select Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, Required, Completed, "
      "Completed_Date from Section where Person_ID = :Person_ID and Book_ID = :Book_ID and Required = ";
  qrySectionsReq->SetSQL(std::string(sections) + "'Yes' order by Unit_Order, Section_Order");
  qrySectionsExtra->SetSQL(std::string(sections) + "'No' order by Unit_Order, Section_Order");
  qryMember->OnCalcFields = [this](TDataSet* d) { qryMemberCalcFields(d); };
  qryBookHistory->OnCalcFields = [this](TDataSet* d) { qryBookHistoryCalcFields(d); };
  qryBook->OnCalcFields = [this](TDataSet* d) { qryBookCalcFields(d); };
}

// ---- the dialog

void TReportMemberProfile::FormShow(TPersistent*) {
  applyShadingCheckBox->SetVisible(false);
  applyShadingColorCombo->SetVisible(false);
  UpdateMemberControls();
  // Fills in the defaults only when nothing is checked by now, so an existing choice of sources
  // survives.
  SetDefaultAwardSources();
}

// Printing is refused in one case: specific names are chosen and none is checked. Criteria mode
// may print with no criterion set, and an empty result is then reported by BuildAndOpenQuery.
bool TReportMemberProfile::CanPrintReport() {
  return !(cxRadioButtonSpecificNames->Checked() && cxCheckComboBoxMembers->CheckedItems().empty());
}

// Enables the criteria controls or the name list to match the radio buttons, then has the print
// buttons re-evaluated, since CanPrintReport depends on the same buttons. It does not fill the
// name list; callers that need fresh names call FillMemberNames themselves.
void TReportMemberProfile::UpdateMemberControls() {
  const bool criteria = cxRadioButtonCriteria->Checked();
  for (TControl* c : std::initializer_list<TControl*>{clubNameLabel, clubNameCheckComboBox, teamNameLabel,
                                                      teamNameCheckComboBox, memberStatusLabel,
                                                      memberStatusCheckComboBox, memberCodeLabel, memberCodeText,
                                                      memberCodeNoteLabel})
    c->SetEnabled(criteria);
  cxCheckComboBoxMembers->SetEnabled(cxRadioButtonSpecificNames->Checked());
  EnablePrintButtons();
}

void TReportMemberProfile::FillMemberNames() {
  cxCheckComboBoxMembers->Items.Clear();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Filing_Name from Person where Member_Type = :vMember_Type and Status <> 'Archived' "
           "order by Filing_Name");
  // Any text other than "Leader", an empty one included, lists the clubbers.
  q.ParamByName("vMember_Type")->SetAsString(memberTypeComboBox->Text() == "Leader" ? "Leader" : "Clubber");
  q.Open();
  for (; !q.Eof(); q.Next()) cxCheckComboBoxMembers->Items.Add(q.FieldByName("Filing_Name")->AsString());
  q.Close();
}

// Checks all sources but "Section", and does so only while none is checked.
void TReportMemberProfile::SetDefaultAwardSources() {
  if (!cxCheckComboBoxAwardSource->CheckedItems().empty()) return;
  std::vector<std::string> sources;
  for (int i = 0; i < cxCheckComboBoxAwardSource->Items.Count(); ++i)
    if (cxCheckComboBoxAwardSource->Items[i] != "Section") sources.push_back(cxCheckComboBoxAwardSource->Items[i]);
  cxCheckComboBoxAwardSource->CheckOnly(sources);
}

// Lets another window open the dialog with members already chosen. The order matters: the member
// type decides which names FillMemberNames loads, and only loaded names can be checked. A passed
// name that is not in the list is skipped, and an empty list leaves the dialog as it was.
void TReportMemberProfile::PopulateCheckComboBoxSelections(const std::vector<std::string>& aList,
                                                           const std::string& aMemberType) {
  if (aList.empty()) return;
  memberTypeComboBox->SetItemIndex(memberTypeComboBox->Items.IndexOf(aMemberType == "Clubber" ? "Clubber" : "Leader"));
  cxRadioButtonSpecificNames->SetChecked(true);
  FillMemberNames();
  // Drops earlier checks first, so that the choice ends up as just the passed names.
  cxCheckComboBoxMembers->CheckOnly({});
  for (int i = 0; i < cxCheckComboBoxMembers->Items.Count(); ++i)
    if (std::find(aList.begin(), aList.end(), cxCheckComboBoxMembers->Items[i]) != aList.end())
      cxCheckComboBoxMembers->SetChecked(i, true);
  UpdateMemberControls();
  EnablePrintButtons();
}

void TReportMemberProfile::memberTypeComboBoxPropertiesEditValueChanged(TPersistent*) {
  FillMemberNames();
  EnablePrintButtons();
}

void TReportMemberProfile::cxRadioButtonCriteriaClick(TPersistent*) { UpdateMemberControls(); }

void TReportMemberProfile::cxRadioButtonSpecificNamesClick(TPersistent*) {
  UpdateMemberControls();
  FillMemberNames();
  EnablePrintButtons();
}

void TReportMemberProfile::cxCheckComboBox1PropertiesCloseUp(TPersistent*) { UpdateMemberControls(); }

void TReportMemberProfile::cxCheckBoxIncludeAttendancePropertiesChange(TPersistent*) {
  const bool attendance = cxCheckBoxIncludeAttendance->Checked();
  // Turning attendance off clears and disables the church box. Turning it on again finds that box
  // still disabled, so it comes back enabled but unchecked. If the church box was already enabled
  // while attendance is on, its check is left alone.
  if (!attendance || !cxCheckBoxIncludeChurchAttendance->Enabled()) cxCheckBoxIncludeChurchAttendance->SetChecked(false);
  cxCheckBoxIncludeChurchAttendance->SetEnabled(attendance);
}

// ---- the run

void TReportMemberProfile::PrepareReport() {
  // The layout is replaced before the ancestor runs, because SetReportTitles writes into FLayout
  // and GetReportToPrint returns it. Captions and visibility from the previous run go with the old
  // layout.
  FLayout = MemberProfileLayout(*this);
  TReportDataEntryAncestor::PrepareReport();
}

void TReportMemberProfile::SetReportTitles() {
  // The cast drops the fraction of the day, so 45000.75 becomes 45000 and the text is made from a
  // plain date.
  PreparedOnText = "prepared on " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())));
  std::string sources = cxCheckComboBoxAwardSource->Text();
  // Turns the combo's separator into readable text: "A;B" becomes "A, B".
  std::string joined;
  for (char c : sources) joined += c == ';' ? std::string(", ") : std::string(1, c);
  AwardSourcesText = "Award Source(s): " + joined;
  ExcludingText = cxCheckBoxExcludeEntranceBooklets->Checked() ? " (excluding entrance booklets) " : "";
  AttendanceHeadingText = CurrentClubYear() + " Attendance ";
  for (const char* name : {"ppLabelPreparedOn", "ppLabelPreparedOnBook"})
    if (TReportItem* i = FLayout.FindItem(name)) i->Caption = PreparedOnText;
  if (TReportItem* i = FLayout.FindItem("ppLabelAwardSources")) i->Caption = AwardSourcesText;
  if (TReportItem* i = FLayout.FindItem("ppLabelExcluding")) {
    i->Caption = ExcludingText;
    i->Visible = !ExcludingText.empty();
  }
  if (TReportItem* i = FLayout.FindItem("ppLabelAttendanceHeading")) i->Caption = AttendanceHeadingText;
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  // Gives an empty text when the table is closed, the field does not exist or its value is null,
  // so the heading prints blank instead of stopping the report.
  const auto text = [&admin](const char* aField) {
    TField* f = admin.Active() ? admin.FindField(aField) : nullptr;
    return f == nullptr || f->IsNull() ? std::string() : f->AsString();
  };
  ChurchName = text("Club_Name");
  ChurchAddress = text("Address_Line1");
  ChurchCityStatePostal = text("City_State_Postal_Code");
  if (TReportItem* i = FLayout.FindItem("ppLabelChurchName")) i->Caption = ChurchName;
  if (TReportItem* i = FLayout.FindItem("ppLabelAddressLine1")) i->Caption = ChurchAddress;
  if (TReportItem* i = FLayout.FindItem("ppLabelCityStatePostal")) i->Caption = ChurchCityStatePostal;
}

// Closes what the last run left open, forgets its cached answers, then writes the statements and
// opens the queries. The year and primary role tests stand in the join's on clause; moved to the
// where clause they would drop the members without such a role.
void TReportMemberProfile::BuildAndOpenQuery() {
  for (ksdb::TKSDBQuery* q : {qryMember, qryHousehold, qryComm, qryAttendance, qryBookHistory, qryBookAward, qryAward,
                              qryBook, qrySectionsReq, qrySectionsExtra, qryLogo})
    q->Close();
  tblPhoto->Close();
  FStudentLeaders.clear();
  FAttendanceRatios.clear();

  // A member without a primary role of the year prints with an empty club
  // and team; a club or team criterion still needs a matching role.
  std::string sql =
      "select P.Person_ID, P.Household_ID, P.First_Name, P.Last_Name, P.Suffix, P.Preferred_Name, P.Gender, "
      "P.Member_Type, P.Status, P.Nickname, P.Filing_Name, P.Mailing_Name, P.LIT, P.School_Name, P.Translation, "
      "P.Christian, P.ReBirth_Date, P.Baptism_Date, P.Allergies, P.Medical_Information, P.Notes, P.Date_Joined, "
      "P.Leader_ID, P.Leader_Name, P.Primary_Book, P.Primary_Book_ID, P.Birth_Date, P.Grade, P.Code, "
      "P.Registration_Date, R.Club_Name, R.Team_Name, R.Team_Color from Person P left outer join Role R on "
      "R.Person_ID = P.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True where ";
  if (cxRadioButtonSpecificNames->Checked()) {
    const std::string names = GetCheckComboQuotedList(cxCheckComboBoxMembers);
    // SQL does not accept an empty in (), so an empty choice still gets one quoted element.
    // Selection is by filing name, so all persons sharing a chosen name are printed.
    sql += "P.Filing_Name in (" + (names.empty() ? std::string("''") : names) + ")";
  } else {
    // The test on the key completes the where clause by itself, so the statement stays valid when
    // no criterion is set.
    sql += "(P.Person_ID is not null)" + GetCriteriaWhereClause();
  }
  // An ItemIndex of -1, meaning no choice, becomes 0. The upper limit is the last index of
  // kProfileSortOrders and must grow with that table.
  const int sort = std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 5);
  sql += kProfileSortOrders[sort];
  SortByFirstName = sort == 0;
  FMemberSql = sql;
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  // Stands between setting the member SQL and the first Open, while the queries are closed; fields
  // cannot be added to an open dataset.
  CreateCalculatedFields();

  std::string award = "select * from Award A where A.Person_ID = :Person_ID ";
  // With no source checked the filter is left out, so awards of all sources are listed.
  if (!cxCheckComboBoxAwardSource->CheckedItems().empty())
    award += "and A.Award_Source in (" + GetCheckComboQuotedList(cxCheckComboBoxAwardSource) + ") ";
  if (cxCheckBoxExcludeEntranceBooklets->Checked()) {
    // Only the awards of an entrance booklet go; those of no book stay.
    const std::string books = GetEntranceBookIDString();
    // In SQL a null Book_ID makes "not in" neither true nor false, and the row would be dropped;
    // the null test is what keeps it.
    if (!books.empty()) award += "and (A.Book_ID is null or A.Book_ID not in (" + books + ")) ";
  }
  award += "order by Club_Year, Date_Received";
  FAwardSql = award;
  qryAward->SetSQL(award);

  // The member query opens first because the details follow its current row.
  qryMember->Open();
  qryHousehold->Open();
  qryComm->Open();
  qryBookHistory->Open();
  qryBookAward->Open();
  qryAward->Open();
  // The current books and their sections follow each member only for the
  // status pages, the attendance rows only for the grid: a closed detail
  // is not read again at every member.
  if (cxCheckBoxIncludeSectionDetails->Checked()) {
    qryBook->Open();
    qrySectionsReq->Open();
    qrySectionsExtra->Open();
  }
  tblPhoto->Open();
  if (cxCheckBoxIncludeAttendance->Checked()) OpenAttendanceQuery();
  if (qryMember->IsEmpty()) throw ENoRecordsToDisplayError("No member records match the selection criteria.");
}

void TReportMemberProfile::OpenAttendanceQuery() {
  qryAttendance->Close();
  qryAttendance->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryAttendance->Open();
}

void TReportMemberProfile::OpenLogoQuery(const std::string& aClubName) {
  // The Active test is needed beside the name: BuildAndOpenQuery closes qryLogo, so a new run
  // reads the logo again even when its first club is the last one of the run before.
  if (qryLogo->Active() && FLogoClub == aClubName) return;
  FLogoClub = aClubName;
  qryLogo->Close();
  qryLogo->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryLogo->ParamByName("vClub_Name")->SetAsString(aClubName);
  qryLogo->Open();
}

bool TReportMemberProfile::StudentLeader(int32_t aPersonID) {
  const auto it = FStudentLeaders.find(aPersonID);
  if (it != FStudentLeaders.end()) return it->second;
  // A false answer is stored as well, so a member without the role is not asked about twice
  // either.
  return FStudentLeaders[aPersonID] = GetLITRoleCount(aPersonID) > 0;
}

}  // namespace ks
