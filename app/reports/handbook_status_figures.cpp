// The current handbook status report's figures (see handbook_status_figures.h) and
// the window's calculated fields and book statistics.
#include "app/reports/handbook_status_figures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/reports/handbook_status_report.h"
#include "app/reports/member_profile_report.h"
#include "app/reports/report_text.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

THandbookCredits ComputeHandbookCredits(const THandbookCreditInput& aIn) {
  THandbookCredits out;
  const bool complete = aIn.PercentComplete >= 100;
  out.AwardDate = complete ? aIn.CompletedDate : aIn.LastClubDate;
  out.ShowsAccumAward = aIn.CountsInAccumAward && !aIn.IsEntranceBooklet;
  if (SameText(aIn.BaseClub, "Cubbies")) {
    out.Credits = aIn.CompletedRequiredNonEntrance + (complete ? 0 : 1);
  } else if (complete) {
    out.Credits = aIn.EligibleForAccum;
  } else if (!aIn.IsEntranceBooklet) {
    out.Credits = aIn.EligibleForAccum + 1;
  } else {
    out.Credits = 0;
  }
  return out;
}

int32_t JourneyPinYear(int32_t aCompletedAccumBooksFrom350, int32_t aPinsCounted) {
  return aCompletedAccumBooksFrom350 + aPinsCounted + 1;
}

TUnits HandbookStatusBarWidth(double aPercent, TUnits aFullWidth) {
  if (aPercent < 1) return 0;
  return static_cast<TUnits>(std::lround(std::min(aPercent, 100.0) * aFullWidth / 100.0));
}

namespace {

std::string HbkReplaceAll(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}

}  // namespace

std::string QuickViewBookName(const std::string& aBookName) {
  return HbkReplaceAll(HbkReplaceAll(aBookName, "Ultimate", "Ult"), "Frequent Flyer", "FF");
}

void THandbookAwardRows::Clear() {
  FOnSchedule.clear();
  FKept.clear();
}

void THandbookAwardRows::SetOnSchedule(int32_t aPersonID, int32_t aBookID, bool aOnSchedule) {
  FOnSchedule[{aPersonID, aBookID}] = aOnSchedule;
}

bool THandbookAwardRows::OnSchedule(int32_t aPersonID, int32_t aBookID) const {
  auto it = FOnSchedule.find({aPersonID, aBookID});
  return it != FOnSchedule.end() && it->second;
}

bool THandbookAwardRows::Keep(int32_t aPersonID, int32_t aBookID, const std::string& aItemNumber) {
  return FKept.emplace(aPersonID, aBookID, aItemNumber).second;
}

std::vector<std::string> AwardCountLines(const std::vector<TAwardCount>& aCounts) {
  std::vector<std::string> lines{"Qty   Item#    Award Name ", " "};
  for (const TAwardCount& c : aCounts)
    lines.push_back(IntToStr(c.Count) + "      " + c.ItemNumber + "    " + c.AwardName);
  return lines;
}

std::vector<std::string> AwardCountScreenLines(const std::vector<TAwardCount>& aCounts) {
  std::vector<std::string> lines{"Projected Award Counts for those On Schedule: "};
  for (std::string& l : AwardCountLines(aCounts)) lines.push_back(std::move(l));
  return lines;
}

std::string AwardCountCriteria(const std::string& aCriteriaWhereClause) {
  std::string out;
  const std::string& s = aCriteriaWhereClause;
  bool inLiteral = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'') {
      inLiteral = !inLiteral;  // a doubled quote toggles twice
      out += c;
      continue;
    }
    if (!inLiteral && c == 'R' && i + 1 < s.size() && s[i + 1] == '.') {
      const bool startsName = i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_');
      if (startsName) {
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string SpecificNamesCondition(const std::vector<std::string>& aNames) {
  if (aNames.empty()) return std::string();
  std::string list;
  for (const std::string& n : aNames) {
    if (!list.empty()) list += ",";
    list += QuotedSqlText(n);
  }
  return " and (Filing_Name in (" + list + "))";
}

std::string HandbookStatusBookSql(bool aSummary, bool aPercentBound, bool aIncludeEntrance) {
  const std::string columns =
      "select B.Person_ID, B.Book_ID, B.Book_Name, B.Item_Number, B.Book_Order, B.Percent_Complete, B.Completed, "
      "B.Completed_Date, B.IsCurrent, B.IsPrimary, B.Required, B.IsEntranceBooklet, False as vOnSchedule, "
      "GB.IsBibleReading, B.Notes, 'vStringGraph' as vStringGraph from Book B, Gen_Book GB "
      "where GB.Book_ID = B.Book_ID and B.Person_ID = :Person_ID ";
  const std::string percent = aPercentBound ? "and B.Percent_Complete >= :vPercent " : "";
  std::string books = columns +
                      (aSummary ? "and (B.IsCurrent = True or B.Completed_Date >= :vFirstClubDate) "
                                : "and B.IsCurrent = True ") +
                      "and B.IsEntranceBooklet = False " + percent;
  if (!aIncludeEntrance) return books + "order by Book_Order";
  // Each percent has a name of its own: a detail query takes a parameter
  // named twice from its master.
  const std::string entrance =
      columns + "and B.IsCurrent = True and B.IsEntranceBooklet = True " +
      (aPercentBound ? "and B.Percent_Complete >= :vEntrancePercent " : "") +
      "and B.Person_ID not in (select B2.Person_ID from Book B2 where B2.Person_ID = :Person_ID "
      "and B2.IsCurrent = True and B2.IsEntranceBooklet = False and B2.Percent_Complete >= :vMainPercent) ";
  return entrance + "union all " + books + "order by Book_Order";
}

std::string HandbookStatusMemberSql(bool aIncludeEntrance, bool aSpecificNames, const std::string& aCriteriaWhereClause,
                                    const std::vector<std::string>& aNames, THandbookStatusSort aSort) {
  std::string s =
      "select distinct P.Person_ID, P.Filing_Name, P.First_Name, P.Last_Name, P.Preferred_Name, P.Gender, "
      "P.Member_Type, P.Status, P.Date_Joined, P.Last_Attend, R.Club_Name, R.Team_Name, R.Team_Color, P.Leader_ID, "
      "P.Leader_Name, P.Primary_Book, P.Primary_Book_ID, P.Birth_Date, P.Grade, P.Code, P.Registration_Date "
      "from Person P, Role R, Book B where P.Person_ID > 0 and P.Person_ID = R.Person_ID "
      "and R.Club_Year = :vClub_Year and R.IsPrimary = True and B.Person_ID = P.Person_ID and B.IsCurrent = True ";
  if (!aIncludeEntrance) s += "and B.IsEntranceBooklet = False ";
  if (aSpecificNames) {
    // No name checked selects nobody rather than everybody.
    s += aNames.empty() ? std::string(" and (P.Person_ID < 0)") : SpecificNamesCondition(aNames);
    s += " ";
  } else {
    s += "and B.Percent_Complete >= :vPercent " + aCriteriaWhereClause + " ";
  }
  switch (aSort) {
    case THandbookStatusSort::FirstName: return s + "Order by P.Preferred_Name, P.Last_Name ";
    case THandbookStatusSort::LastName: return s + "Order by P.Last_Name, P.Preferred_Name ";
    case THandbookStatusSort::ClubLastName: return s + "Order by R.Club_Name, P.Last_Name, P.Preferred_Name ";
    case THandbookStatusSort::ClubTeamColor: return s + "Order by R.Club_Name, R.Team_Color, P.Last_Name ";
    case THandbookStatusSort::ClubTeamName: return s + "Order by R.Club_Name, R.Team_Name, P.Last_Name ";
    case THandbookStatusSort::ClubLeaderName: return s + "Order by R.Club_Name, P.Leader_Name, P.Last_Name ";
  }
  return s;
}

std::string HandbookStatusPreCheckSql(bool aIncludeEntrance, const std::string& aCriteriaWhereClause) {
  return std::string("select B.Person_ID from Person P, Role R, Book B where P.Person_ID = R.Person_ID "
                     "and B.Person_ID = P.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True "
                     "and (B.IsCurrent = True or B.Completed_Date >= :vFirstClubDate) "
                     "and B.Percent_Complete >= :vPercent ") +
         (aIncludeEntrance ? "" : "and B.IsEntranceBooklet = False ") + aCriteriaWhereClause;
}

namespace {

// A blank after every comma that has none.
}  // namespace

std::string HandbookStatusMemberWords(const std::string& aMemberType) {
  if (aMemberType == "Clubber") return "Clubbers ";
  if (aMemberType == "Leader") return "Leaders ";
  return "Clubbers and Leaders ";
}

std::string HandbookStatusSummarySubtitle(bool aSpecificNames, const std::string& aStatusText,
                                          const std::string& aMemberType, int32_t aPercent,
                                          const std::string& aCode) {
  if (aSpecificNames) return std::string();
  std::string s = aStatusText + " " + HandbookStatusMemberWords(aMemberType) + "who have completed at least " +
                  IntToStr(aPercent) + "% of the required " + "sections in their current handbook";
  if (!Trim(aCode).empty()) s = "Code " + Trim(aCode) + " " + s;
  return CommaBlankOnce(s);
}

std::string HandbookStatusQuickViewSubtitle(const std::string& aStatusText, const std::string& aMemberType,
                                            int32_t aPercent) {
  return CommaBlankOnce(aStatusText + " " + HandbookStatusMemberWords(aMemberType) +
                          "who have completed at least " + IntToStr(aPercent) + "% of" + " the required sections");
}

}  // namespace ks

// ---- the window's calculated fields and the figures of the book printed

namespace ks {

namespace {

template <class F>
void AddHbkCalculated(TDataSet& aDataSet, const std::string& aName, int aSize = 0) {
  auto* field = new F(&aDataSet);
  field->SetFieldName(aName);
  if (aSize > 0) field->SetSize(aSize);
  field->SetFieldKind(fkCalculated);
  field->SetDataSet(&aDataSet);
}

void MakeHbkFields(TDataSet& aDataSet) {
  if (aDataSet.FieldCount() > 0) return;
  aDataSet.FieldDefs().Update();
  for (int i = 0; i < aDataSet.FieldDefs().Count(); ++i) aDataSet.FieldDefs()[i]->CreateField(&aDataSet);
}

std::string HbkText(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return std::string();
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

int32_t HbkInt(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return 0;
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

bool HbkBool(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return false;
  TField* f = aDataSet->FindField(aName);
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}

TDateTime HbkDate(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return 0;
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsDateTime();
}

}  // namespace

void TReportCurrentHandbookStatus::CreateCalculatedFields() {
  if (FFieldsMade) return;
  FFieldsMade = true;
  // The member statement's shape is the same in every mode; its
  // parameters are set before it is described.
  MakeHbkFields(*qryClubber);
  AddHbkCalculated<TStringField>(*qryClubber, "vMemberReportName", 60);
  AddHbkCalculated<TSmallintField>(*qryClubber, "vAge");
  AddHbkCalculated<TStringField>(*qryClubber, "vLeaderName", 50);
  AddHbkCalculated<TStringField>(*qryClubber, "vClubNameTeamName", 80);
  AddHbkCalculated<TStringField>(*qryClubber, "vTeam_Color", 20);
  AddHbkCalculated<TStringField>(*qryClubber, "vAttendanceRatio", 10);
}

void TReportCurrentHandbookStatus::qryClubberCalcFields(TDataSet* DataSet) {
  // The row being calculated: read as it stands, even while the query opens.
  const auto HbkText = [](TDataSet* d, const char* name) {
    TField* f = d->FindField(name);
    return f == nullptr || f->IsNull() ? std::string() : f->AsString();
  };
  const auto HbkInt = [](TDataSet* d, const char* name) {
    TField* f = d->FindField(name);
    return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
  };
  TMainWindowRoutines* main = FormMain();
  TField* birth = DataSet->FindField("Birth_Date");
  if (main != nullptr && birth != nullptr && !birth->IsNull() && birth->AsDateTime() != 0)
    DataSet->FieldByName("vAge")->SetAsInteger(main->Age(birth->AsDateTime()));
  const std::string preferred = HbkText(DataSet, "Preferred_Name"), last = HbkText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
  const int32_t person = HbkInt(DataSet, "Person_ID");
  const std::string club = HbkText(DataSet, "Club_Name"), team = HbkText(DataSet, "Team_Name");
  auto it = FMemberTexts.find(person);
  if (it == FMemberTexts.end()) {
    TMemberTexts texts;
    const int32_t leader = HbkInt(DataSet, "Leader_ID");
    if (leader >= 1) texts.LeaderName = "Leader: " + GetPersonMailingName(leader);
    if (main != nullptr) {
      texts.TeamColor = main->GetPersonTeamColor(person, club);
      texts.AttendanceRatio = main->GetAttendanceRatioByClub(person, CurrentClubYear(), club);
    }
    it = FMemberTexts.emplace(person, std::move(texts)).first;
  }
  const TMemberTexts& texts = it->second;
  DataSet->FieldByName("vLeaderName")->SetAsString(texts.LeaderName);
  std::string clubTeam = Trim(team).empty() ? club : club + " - " + team;
  if (!texts.TeamColor.empty()) clubTeam += "   Team Color - " + texts.TeamColor;
  DataSet->FieldByName("vClubNameTeamName")->SetAsString(clubTeam);
  DataSet->FieldByName("vTeam_Color")->SetAsString(texts.TeamColor);
  DataSet->FieldByName("vAttendanceRatio")->SetAsString(texts.AttendanceRatio);
}

void TReportCurrentHandbookStatus::CalculateBookOnScheduleStats() {
  FStats = THandbookBookStats{};
  const int32_t person = HbkInt(qryBook, "Person_ID"), book = HbkInt(qryBook, "Book_ID");
  FAwardRows.SetOnSchedule(person, book, false);
  try {
    TMainWindowRoutines* main = FormMain();
    if (main == nullptr) return;
    THandbookProgressInput in;
    in.BookID = book;
    in.PercentComplete = HbkInt(qryBook, "Percent_Complete");
    in.RequiredCount = book == 0 ? 0 : main->GetRequiredSectionCountFromGenBook(book);
    FStats.RequiredCount = in.RequiredCount;
    if (in.BookID == 0 || in.PercentComplete == 0) return;
    in.CompletedRequired = main->GetCompletedRequiredSectionCountInBook(person, book);
    in.CompletedThisYear = main->GetCompletedRequiredSectionCountThisYearInBook(person, book);
    in.ClubDates = main->GetNumberOfSessionsByClubYearForClub(CurrentClubYear(), HbkText(qryClubber, "Club_Name"));
    in.CurrentWeek = CurrentWeekNumber();
    in.FirstWeekThisYear = main->GetWeekNumOfFirstCompletedSectionInBookThisYear(person, book);
    in.Completed = SameText(HbkText(qryBook, "Completed"), "Yes");
    in.CompletedDate = HbkDate(qryBook, "Completed_Date");
    in.CurrentClubDate = CurrentClubDate();
    in.CurrentIsLastClubDate = FLastClubDate != 0 && CurrentClubDate() == FLastClubDate;
    const THandbookProgress p = ComputeHandbookProgress(in);
    FStats.OnSchedule = p.OnSchedule;
    FStats.Done = p.SummaryText;
    FAwardRows.SetOnSchedule(person, book, p.OnSchedule);
    if (!p.HasAverage) return;
    FStats.FinishDate = p.HasFinishDate ? DateToStr(p.FinishDate) : std::string();
    FStats.Average = FormatSectionsPerWeek(p.AverageSectionsPerWeek);
    FStats.Needed = FormatSectionsNeeded(main->GetSectionsPerWeekNeededToFinish(person, book));
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->HandleException(nullptr, e);
    WriteErrorLog(std::string("ReportHandbookStatus.CalculateBookOnScheduleStats: ") + e.what());
  }
}

THandbookCredits TReportCurrentHandbookStatus::CalculateBookCredits() {
  TMainWindowRoutines* main = FormMain();
  const int32_t person = HbkInt(qryBook, "Person_ID"), book = HbkInt(qryBook, "Book_ID");
  THandbookCreditInput in;
  in.BaseClub = GetBookBaseClub(book);
  in.PercentComplete = HbkInt(qryBook, "Percent_Complete");
  in.IsEntranceBooklet = HbkBool(qryBook, "IsEntranceBooklet");
  in.CountsInAccumAward = BookCountsInAccumAward(book);
  in.CompletedDate = HbkDate(qryBook, "Completed_Date");
  in.LastClubDate = FLastClubDate;
  const TDateTime date = in.PercentComplete >= 100 ? in.CompletedDate : in.LastClubDate;
  if (main != nullptr) {
    if (SameText(in.BaseClub, "Cubbies"))
      in.CompletedRequiredNonEntrance = main->GetCountOfCompletedRequiredNonEntranceBooks(person, in.BaseClub);
    else
      in.EligibleForAccum = main->GetCountOfCompletedBooksEligibleForAccumAwards(person, book, date);
  }
  const THandbookCredits credits = ComputeHandbookCredits(in);
  qryGen_Accum_Book_Award->Close();
  ksdb::TKSDBParams& params = qryGen_Accum_Book_Award->Params();
  qryGen_Accum_Book_Award->ParamByName("vBase_Club");  // the parameters made from the statement
  for (int i = 0; i < params.Count(); ++i) {
    ksdb::TKSDBParam* p = params.Item(i);
    if (SameText(p->Name(), "vBase_Club")) p->SetAsString(in.BaseClub);
    else if (SameText(p->Name(), "vBooks_Completed")) p->SetAsInteger(credits.Credits);
    else if (SameText(p->Name(), "vCompleted_Date")) p->SetAsDate(credits.AwardDate);
  }
  qryGen_Accum_Book_Award->Open();
  return credits;
}

std::vector<std::string> TReportCurrentHandbookStatus::JourneyPinLine(const THandbookCredits& aCredits) {
  const int32_t person = HbkInt(qryBook, "Person_ID"), book = HbkInt(qryBook, "Book_ID");
  if (!SameText(GetBookBaseClub(book), "Journey") || HbkBool(qryBook, "IsBibleReading")) return {};
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return {};
  // The pins counted with the eligible books of the member.
  main->GetCountOfCompletedBooksEligibleForAccumAwards(person, book, aCredits.AwardDate);
  const int32_t pins = main->CountForCurrentHbkStatusRptJourneyPinAwards;
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select count(*) as aCount from Book B, Gen_Book GB where B.Person_ID = :vPerson_ID "
           "and GB.Book_ID = B.Book_ID and B.Book_ID >= 350 and B.Completed = 'Yes' and GB.CountsInAccumAward = True");
  q.ParamByName("vPerson_ID")->SetAsInteger(person);
  q.Open();
  const int32_t books = q.Fields().Fields(0)->AsInteger();
  q.Close();
  qryJourneyPinAward->Close();
  ksdb::TKSDBParams& params = qryJourneyPinAward->Params();
  qryJourneyPinAward->ParamByName("vDate");  // the parameters made from the statement
  for (int i = 0; i < params.Count(); ++i) {
    ksdb::TKSDBParam* p = params.Item(i);
    if (SameText(p->Name(), "vDate")) p->SetAsDate(aCredits.AwardDate);
    else if (SameText(p->Name(), "vCount")) p->SetAsInteger(JourneyPinYear(books, pins));
  }
  qryJourneyPinAward->Open();
  std::vector<std::string> line;
  if (!qryJourneyPinAward->IsEmpty())
    for (const char* f : {"Award_1_Item_Number", "Award_2_Item_Number"})
      line.push_back(GetInventoryDescription(HbkText(qryJourneyPinAward, f)));
  qryJourneyPinAward->Close();
  return line;
}

void TReportCurrentHandbookStatus::AddPersonAward(const std::string& aItemNumber, const std::string& aAwardName) {
  const int32_t person = HbkInt(qryClubber, "Person_ID"), book = HbkInt(qryBook, "Book_ID");
  if (memTablePersonAward == nullptr || !FAwardRows.Keep(person, book, aItemNumber)) return;
  ksdb::TKSDBTable& t = *memTablePersonAward;
  t.Append();
  t.FieldByName("Person_ID")->SetAsInteger(person);
  t.FieldByName("Member_Name")->SetAsString(HbkText(qryClubber, "vMemberReportName"));
  for (const char* f : {"Status", "Member_Type", "Club_Name", "Team_Name", "Grade", "Code"})
    t.FieldByName(f)->SetAsString(HbkText(qryClubber, f));
  t.FieldByName("Team_Color")->SetAsString(HbkText(qryClubber, "vTeam_Color"));
  t.FieldByName("Leader_Name")->SetAsString(HbkText(qryClubber, "Leader_Name"));
  t.FieldByName("Book_ID")->SetAsInteger(book);
  t.FieldByName("Book_Name")->SetAsString(HbkText(qryBook, "Book_Name"));
  t.FieldByName("Percent_Complete")->SetAsInteger(HbkInt(qryBook, "Percent_Complete"));
  const TDateTime done = HbkDate(qryBook, "Completed_Date");
  if (done != 0) t.FieldByName("Completed_Date")->SetAsString(DateToStr(done));
  t.FieldByName("OnSchedule")->SetAsBoolean(FAwardRows.OnSchedule(person, book));
  t.FieldByName("Item_Number")->SetAsString(aItemNumber);
  t.FieldByName("Award_Name")->SetAsString(aAwardName);
  t.Post();
}

std::vector<TAwardCount> TReportCurrentHandbookStatus::AwardCounts() {
  std::vector<TAwardCount> counts;
  if (memTablePersonAward == nullptr) return counts;
  qryMemTablePersonAward->Close();
  qryMemTablePersonAward->SetSQL("select Item_Number, Award_Name, count(Item_Number) as aCount from " +
                                 memTablePersonAward->TableName() + " where OnSchedule = True and Person_ID > 0 " +
                                 AwardCountCriteria(GetCriteriaWhereClause()) +
                                 " group by Item_Number, Award_Name order by Item_Number");
  qryMemTablePersonAward->Open();
  for (; !qryMemTablePersonAward->Eof(); qryMemTablePersonAward->Next())
    counts.push_back({HbkInt(qryMemTablePersonAward, "aCount"), HbkText(qryMemTablePersonAward, "Item_Number"),
                      HbkText(qryMemTablePersonAward, "Award_Name")});
  qryMemTablePersonAward->Close();
  return counts;
}

}  // namespace ks
