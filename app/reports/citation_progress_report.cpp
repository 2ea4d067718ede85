#include "app/reports/citation_progress_report.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/members/list_fields.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace citation_progress_detail {

std::string CitationText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

std::string ReplaceAll(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}

std::string Joined(const std::vector<std::string>& aLines) {
  std::string out;
  for (const std::string& l : aLines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

// The books of one base club: the member's copies, entrance booklets first.
std::string BooksOfClub(const std::string& aBaseClub, bool aBibleReading) {
  return "select Book_ID, Person_ID, Book_Name, IsEntranceBooklet, Book_Order, Percent_Complete, Completed_Date "
         "from Book where Person_ID = :Person_ID and Book_ID in (select Book_ID from Gen_Book where Base_Club = '" +
         aBaseClub + "'" + (aBibleReading ? "" : " and (IsBibleReading = False or IsBibleReading is null)") +
         ") order by Person_ID, IsEntranceBooklet desc, Book_Order";
}

std::string BibleReadingPlans(const std::string& aBaseClub) {
  return "select b.Book_ID, b.Person_ID, b.Book_Name, b.Book_Order, b.Percent_Complete, b.Completed_Date from Book b "
         "where b.Person_ID = :Person_ID and b.Book_ID in (select Book_ID from Gen_Book where IsBibleReading = True "
         "and Base_Club = '" + aBaseClub + "') order by Book_Order";
}

// The member's completed sections of the catalogue's fixed IDs.
std::string FixedSections(const std::string& aIDs, bool aWithName) {
  return std::string("select s.Person_ID, s.Book_ID, b.Book_Name, ") + (aWithName ? "s.Section_Name, " : "") +
         "s.Completed, s.Completed_Date from Section s, Book b where s.Book_ID = b.Book_ID and "
         "b.Person_ID = s.Person_ID and s.Person_ID = :Person_ID and s.Completed = 'Yes' and s.Section_ID in (" +
         aIDs + ") order by Completed_Date";
}

}  // namespace citation_progress_detail

namespace cpd = citation_progress_detail;

const std::vector<std::string>& OldTestamentBooks() {
  static const std::vector<std::string> books = {
      "Genesis",  "Exodus",   "Leviticus",    "Numbers",      "Deuteronomy",  "Joshua",          "Judges",
      "Ruth",     "1 Samuel", "2 Samuel",     "1 Kings",      "2 Kings",      "1 Chronicles",    "2 Chronicles",
      "Ezra",     "Nehemiah", "Esther",       "Job",          "Psalm",        "Proverbs",        "Ecclesiastes",
      "Song of Solomon", "Isaiah", "Jeremiah", "Lamentations", "Ezekiel",     "Daniel",          "Hosea",
      "Joel",     "Amos",     "Obadiah",      "Jonah",        "Micah",        "Nahum",           "Habakkuk",
      "Zephaniah", "Haggai",  "Zechariah",    "Malachi"};
  return books;
}

const std::vector<std::string>& NewTestamentBooks() {
  static const std::vector<std::string> books = {
      "Matthew",   "Mark",      "Luke",     "John",     "Acts",          "Romans",          "1 Corinthians",
      "2 Corinthians", "Galatians", "Ephesians", "Philippians", "Colossians", "1 Thessalonians", "2 Thessalonians",
      "1 Timothy", "2 Timothy", "Titus",    "Philemon", "Hebrews",       "James",           "1 Peter",
      "2 Peter",   "1 John",    "2 John",   "3 John",   "Jude",          "Revelation"};
  return books;
}

TReportCitationAwardProgress::~TReportCitationAwardProgress() {
  for (ksdb::TKSDBQuery* q : {qryTT, qryTrek, qryJourney, qryTrekBibleReadingPlans, qryJourneyBibleReadingPlans,
                              qryTrekFriend, qryShareFaithSections, qryServiceProject, qrySeminarTraining,
                              qryBibleReadingDetail, Query1, qryMember})
    if (q != nullptr) q->Close();
}

void TReportCitationAwardProgress::SetupReport() {
  // The names are of whoever stands at a position now: never restored.
  ExcludeFromSettings(cxCheckComboBoxMembers);
  qryMember->OnCalcFields = [this](TDataSet* d) { qryMemberCalcFields(d); };
  qryTT->SetSQL(cpd::BooksOfClub("Truth & Training", true));
  qryTrek->SetSQL(cpd::BooksOfClub("Trek", false));
  qryJourney->SetSQL(cpd::BooksOfClub("Journey", false));
  qryTrekBibleReadingPlans->SetSQL(cpd::BibleReadingPlans("Trek"));
  qryJourneyBibleReadingPlans->SetSQL(cpd::BibleReadingPlans("Journey"));
  qryTrekFriend->SetSQL(cpd::FixedSections("5630, 5632, 5634", false));
  qryShareFaithSections->SetSQL(cpd::FixedSections("4856, 4886, 4922, 4950, 5462, 5898", false));
  qryServiceProject->SetSQL(cpd::FixedSections("4857, 4887, 4923, 4951, 5464, 5900", true));
  qrySeminarTraining->SetSQL(cpd::FixedSections("4858, 4888, 4924, 4952, 5463, 5899", true));
  FDesign = CitationProgressLayout({qryMember, qryTT, qryTrek, qryJourney, qryTrekBibleReadingPlans,
                                    qryJourneyBibleReadingPlans, qryTrekFriend, qryShareFaithSections,
                                    qryServiceProject, qrySeminarTraining});
}

void TReportCitationAwardProgress::FormShow(TPersistent*) {
  // A saved choice of names finds the list empty: the names to choose from.
  if (cxRadioButtonSpecificNames->Checked() && cxCheckComboBoxMembers->Items.Count() == 0) FillMemberNames();
  UpdateMemberControls();
}

void TReportCitationAwardProgress::cxRadioButtonCriteriaClick(TPersistent*) { UpdateMemberControls(); }

void TReportCitationAwardProgress::cxRadioButtonSpecificNamesClick(TPersistent*) {
  UpdateMemberControls();
  FillMemberNames();
}

void TReportCitationAwardProgress::cxCheckComboBoxMembersPropertiesCloseUp(TPersistent*) { UpdateMemberControls(); }

void TReportCitationAwardProgress::UpdateMemberControls() {
  const bool criteria = cxRadioButtonCriteria->Checked();
  for (TControl* c : std::initializer_list<TControl*>{clubNameLabel, clubNameCheckComboBox, teamNameLabel,
                                                      teamNameCheckComboBox, memberStatusLabel,
                                                      memberStatusCheckComboBox, memberCodeLabel, memberCodeText,
                                                      memberCodeNoteLabel})
    c->SetEnabled(criteria);
  cxCheckComboBoxMembers->SetEnabled(cxRadioButtonSpecificNames->Checked());
  EnablePrintButtons();
}

bool TReportCitationAwardProgress::CanPrintReport() {
  return !cxRadioButtonSpecificNames->Checked() || !cxCheckComboBoxMembers->CheckedItems().empty();
}

void TReportCitationAwardProgress::FillMemberNames() {
  const std::string type = memberTypeComboBox->Text();
  std::string sql = "Select Filing_Name from Person where ";
  if (type == "Clubber" || type == "Leader") sql += "Member_Type = :vMember_Type and ";
  sql += "Status <> 'Archived' Order by Filing_Name";
  TRavirQuery q(sql);
  if (type == "Clubber" || type == "Leader") q.Str("vMember_Type", type);
  ksdb::TKSDBQuery& rows = q.Open();
  cxCheckComboBoxMembers->Items.Clear();
  for (; !rows.Eof(); rows.Next()) cxCheckComboBoxMembers->Items.Add(rows.FieldByName("Filing_Name")->AsString());
  cxCheckComboBoxMembers->CheckOnly({});
  UpdateMemberControls();
}

void TReportCitationAwardProgress::PrepareReport() {
  FLayout = FDesign;
  FPageNo = 1;
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppDetailBand1BeforePrint(band, ctx); };
  // The page header and footer of the page being laid out: its first row
  // is the current one when its header is made.
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext&) {
    TField* page = qryMember->Active() && !qryMember->IsEmpty() ? qryMember->FindField("PageNo") : nullptr;
    FPageNo = page != nullptr && !page->IsNull() ? page->AsInteger() : 1;
    band.Find("ppLabelBibleReadingDetails")->Visible = FPageNo == 2;
    for (const char* name : {"ppLabelReportDate", "ppLabelChurchName", "ppLabelAddressLine1", "ppLabelCityStatePostal"})
      band.Find(name)->Visible = FPageNo == 1;
  };
  FLayout.PageFooter.BeforePrint = [this](TReportBand& band, TReportContext&) {
    band.Find("ppLabelFootnote")->Caption = FPageNo == 2 ? "* other completed curriculum sections were also found "
                                                         : "* includes relevant sections from Service and Training 1, "
                                                           "2a, and 2b";
  };
  TReportDataEntryAncestor::PrepareReport();
}

void TReportCitationAwardProgress::BuildAndOpenQuery() {
  for (ksdb::TKSDBQuery* q : {qryTT, qryTrek, qryJourney, qryTrekBibleReadingPlans, qryJourneyBibleReadingPlans,
                              qryTrekFriend, qryShareFaithSections, qryServiceProject, qrySeminarTraining, qryMember})
    q->Close();
  // Every value is a quoted literal or a parameter.
  std::string where;
  if (cxRadioButtonSpecificNames->Checked()) {
    std::string names;
    for (const std::string& n : cxCheckComboBoxMembers->CheckedItems()) names += (names.empty() ? "" : ",") + QuotedSqlText(n);
    where = " WHERE (P.Filing_Name in (" + names + ")) ";
  } else {
    where = " WHERE (R.Person_ID is not null) " + GetCriteriaWhereClause();
  }
  const auto page = [&](int aPage) {
    return "select P.Person_ID, P.Household_ID, P.First_Name, P.Last_Name, P.Preferred_Name, P.Filing_Name, "
           "P.Leader_Name, R.Club_Name, R.Team_Name, " + std::to_string(aPage) +
           " as PageNo from Person P left outer join Role R on (R.Person_ID = P.Person_ID and R.Club_Year = "
           ":vClub_Year and R.IsPrimary = True) " + where;
  };
  static const char* const kOrders[] = {"Order by First_Name, Last_Name", "Order by Last_Name, First_Name",
                                        "Order by Club_Name, Last_Name, First_Name",
                                        "Order by Club_Name, Team_Name, Last_Name",
                                        "Order by Club_Name, Leader_Name, Last_Name"};
  const int sort = std::max(0, std::min(4, cxRadioGroupSortBy->ItemIndex()));
  const bool details = cxCheckBoxInclBibleReadingDetail->Checked();
  std::string sql = page(1);
  if (details) sql += " union all " + page(2);
  // Within a member the progress page first; the member's ID keeps two
  // members of one name apart.
  sql += std::string(" ") + kOrders[sort] + ", Person_ID, PageNo";
  SortByFirstName = sort == 0;
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  CreateListFields(*qryMember, {{"MemberName", 50}}, {"vPageKey"});
  qryMember->Open();
  if (qryMember->IsEmpty()) throw ENoRecordsToDisplayError("No member records match the selection criteria.");
  for (ksdb::TKSDBQuery* q : {qryTT, qryTrek, qryJourney, qryTrekBibleReadingPlans, qryJourneyBibleReadingPlans,
                              qryTrekFriend, qryShareFaithSections, qryServiceProject, qrySeminarTraining})
    q->Open();
}

void TReportCitationAwardProgress::SetReportTitles() {
  FLayout.FindItem("ppLabelReportDate")->Caption =
      "prepared on " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())));
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) {
    FLayout.FindItem("ppLabelChurchName")->Caption = cpd::CitationText(&admin, "Club_Name");
    FLayout.FindItem("ppLabelAddressLine1")->Caption = cpd::CitationText(&admin, "Address_Line1");
    FLayout.FindItem("ppLabelCityStatePostal")->Caption = cpd::CitationText(&admin, "City_State_Postal_Code");
  }
}

void TReportCitationAwardProgress::qryMemberCalcFields(TDataSet* DataSet) {
  // Preferred name, blank, last name, whatever the sort; without a
  // preferred name the last name alone.
  DataSet->FieldByName("MemberName")
      ->SetAsString(Trim(cpd::CitationText(DataSet, "Preferred_Name") + " " + cpd::CitationText(DataSet, "Last_Name")));
  // A page of its own for each member's each page.
  DataSet->FieldByName("vPageKey")
      ->SetAsInteger(DataSet->FieldByName("Person_ID")->AsInteger() * 10 + DataSet->FieldByName("PageNo")->AsInteger());
}

void TReportCitationAwardProgress::ppDetailBand1BeforePrint(TReportBand& Band, TReportContext&) {
  const int32_t person = qryMember->FieldByName("Person_ID")->AsInteger();
  TField* pageField = qryMember->FindField("PageNo");
  const bool details = pageField != nullptr && pageField->AsInteger() == 2;
  Band.Find("ppRegionProgress")->Visible = !details;
  TReportItem* region = Band.Find("ppRegionBibleReadingDetails");
  region->Visible = details;
  if (!details) {
    FillJourneyBibleReadings(Band, person);
    return;
  }
  const auto fill = [&](const std::vector<std::string>& aBooks, const std::string& aPrefix) {
    std::vector<std::string> books, completed, in;
    for (const TBibleLine& l : FillBibleReadingDetails(person, aBooks)) {
      books.push_back(l.Book);
      completed.push_back(l.Completed);
      in.push_back(l.In);
    }
    region->Find("ppMemo" + aPrefix + "1")->Caption = cpd::Joined(books);
    region->Find("ppMemo" + aPrefix + "2")->Caption = cpd::Joined(completed);
    region->Find("ppMemo" + aPrefix + "3")->Caption = cpd::Joined(in);
  };
  fill(OldTestamentBooks(), "OT");
  fill(NewTestamentBooks(), "NT");
}

void TReportCitationAwardProgress::FillJourneyBibleReadings(TReportBand& Band, int32_t aPersonID) {
  std::vector<std::string> names, dates;
  for (const int32_t book : {350, 360}) {
    TRavirQuery all("select count(Section_ID) as aCount from Gen_Section where Book_ID = :vBook_ID and "
                    "Group_Name = 'Bible Reading'");
    all.Int("vBook_ID", book);
    const int32_t sections = all.IntScalar();
    TRavirQuery done("select Person_ID, Book_ID, Completed, Completed_Date from Section where Book_ID = :vBook_ID and "
                     "Person_ID = :vPerson_ID and Group_Name = 'Bible Reading' and Completed = 'Yes' "
                     "order by Completed_Date desc");
    done.Int("vBook_ID", book).Int("vPerson_ID", aPersonID);
    ksdb::TKSDBQuery& rows = done.Open();
    int32_t completed = 0;
    std::string latest;
    for (; !rows.Eof(); rows.Next()) {
      if (completed++ == 0) latest = DateToStr(rows.FieldByName("Completed_Date")->AsDateTime());
    }
    // A book without Bible reading sections is no completed book.
    if (sections > 0 && completed == sections) {
      names.push_back(GetBookName(book));
      dates.push_back(latest);
    }
  }
  TReportItem* plans = Band.Find("ppSubReportJourneyBibleReadingPlans");
  if (plans == nullptr || !plans->SubReport) return;
  plans->SubReport->Summary.Find("ppMemoBibleReadingSections")->Caption = cpd::Joined(names);
  plans->SubReport->Summary.Find("ppMemoBibleReadingSections2")->Caption = cpd::Joined(dates);
}

std::vector<TReportCitationAwardProgress::TBibleLine> TReportCitationAwardProgress::FillBibleReadingDetails(
    int32_t aPersonID, const std::vector<std::string>& aBooks) {
  std::vector<TBibleLine> lines;
  for (const std::string& name : aBooks) {
    // The name's condition on the section name; its text goes as parameters.
    std::string clause;
    std::vector<std::pair<std::string, std::string>> patterns;
    const bool numbered = name.size() > 2 && (name[0] == '1' || name[0] == '2' || name[0] == '3') && name[1] == ' ';
    const std::string rest = numbered ? name.substr(2) : name;
    if (numbered && (rest == "Timothy" || rest == "John")) {
      clause = " and s.Section_Name like :vPattern1 and s.Section_Name like :vPattern2 ";
      patterns = {{"vPattern1", "%" + name.substr(0, 1) + "%"}, {"vPattern2", "%" + rest + "%"}};
    } else if (name == "John") {
      clause = " and s.Section_Name like :vPattern ";
      patterns = {{"vPattern", "John"}};
    } else {
      clause = " and s.Section_Name like :vPattern ";
      patterns = {{"vPattern", "%" + name + "%"}};
    }
    qryBibleReadingDetail->Close();
    qryBibleReadingDetail->SetSQL(
        "select s.Person_ID, b.Book_ID, b.Book_Name, s.Section_ID, s.Section_Name, s.Completed, s.Completed_Date "
        "from Section s, Gen_Section gs, Book b where s.Person_ID = :vPerson_ID and b.Person_ID = s.Person_ID and "
        "s.Book_ID = b.Book_ID and s.Completed = 'Yes' and gs.Section_ID = s.Section_ID and "
        "gs.Unit_Name = 'Bible Reading' " + clause + "order by Section_ID");
    qryBibleReadingDetail->ParamByName("vPerson_ID")->SetAsInteger(aPersonID);
    for (const auto& [param, value] : patterns) qryBibleReadingDetail->ParamByName(param)->SetAsString(value);
    qryBibleReadingDetail->Open();
    TBibleLine line{name, " ", " "};
    if (!qryBibleReadingDetail->Eof() && cpd::CitationText(qryBibleReadingDetail, "Completed") == "Yes") {
      line.Completed = DateToStr(qryBibleReadingDetail->FieldByName("Completed_Date")->AsDateTime());
      line.In = cpd::ReplaceAll(cpd::ReplaceAll(cpd::CitationText(qryBibleReadingDetail, "Book_Name"), "Readings", "Reading"),
                                "Bible Reading", "B.R.");
      if (qryBibleReadingDetail->RecordCount() > 1) line.In += " *";
    }
    qryBibleReadingDetail->Close();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace ks
