// The member profile's calculated fields and the handbook progress rule.
#include <cmath>
#include <exception>

#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/reports/member_profile_report.h"
#include "platform/data/fields.h"
#include "platform/runtime/formatfloat.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

// Rounds to `aDecimals` places, halves to even; a hair of binary error
// (1.25 held as 1.2499999) is taken as the half it stands for.
double ProfileRoundHalfEven(double aValue, int aDecimals) {
  // Scaling moves the wanted decimal place to the units, so the half test below works on the
  // fraction alone: 1.25 to one place becomes 12.5.
  const double scale = std::pow(10.0, aDecimals);
  const double scaled = aValue * scale;
  const double floor = std::floor(scaled);
  const double frac = scaled - floor;
  double whole;
  // On a half the even neighbour wins: 12.5 has floor 12, which is even, and gives 1.2; 13.5 has
  // floor 13 and goes up to 14, giving 1.4. Other fractions go to plain rounding.
  if (std::fabs(frac - 0.5) < 1e-9) whole = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
  else whole = std::round(scaled);
  return whole / scale;
}

// F must be a field class that can be built on a dataset. Name, size and kind are set before the
// field joins the dataset. A size of 0 leaves the class's own, as for the number, date and boolean
// fields.
template <class F>
void AddProfileCalculated(TDataSet& aDataSet, const std::string& aName, int aSize = 0) {
  auto* field = new F(&aDataSet);
  field->SetFieldName(aName);
  if (aSize > 0) field->SetSize(aSize);
  field->SetFieldKind(fkCalculated);
  field->SetDataSet(&aDataSet);
}

// Has to run before calculated fields are added to a dataset: once a field exists it returns at
// once, and the statement's own columns would never be made.
void MakeProfileFields(TDataSet& aDataSet) {
  if (aDataSet.FieldCount() > 0) return;
  aDataSet.FieldDefs().Update();
  for (int i = 0; i < aDataSet.FieldDefs().Count(); ++i) aDataSet.FieldDefs()[i]->CreateField(&aDataSet);
}

// A missing column and a null value both read as empty text, so a statement that lacks the column
// does not raise an error here.
std::string ProfileText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// Missing and null both read as 0, which the callers take to mean that there is no such record or
// figure.
int32_t ProfileInt(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

}  // namespace

// Works from its input alone, with no queries, so the schedule rule can be followed by hand.
// Figures tells that there was a book with progress; HasAverage tells that the average and the
// finish date were worked out too.
THandbookProgress ComputeHandbookProgress(const THandbookProgressInput& aIn) {
  THandbookProgress out;
  if (aIn.BookID == 0 || aIn.PercentComplete == 0) return out;
  out.Figures = true;
  const int32_t remaining = aIn.RequiredCount - aIn.CompletedRequired;
  // The week of the first section counts as a full week: first week 5 and current week 12 give 12
  // - 4 = 8. The floor of 1 keeps the division below from meeting zero or a negative count.
  out.WeeksElapsed = std::max(1, aIn.CurrentWeek - (aIn.FirstWeekThisYear - 1));
  out.WeeksLeft = aIn.ClubDates - aIn.CurrentWeek;
  // Ten sections in 8 weeks are 1.25, which rounds to 1.2. The schedule test and the finish date
  // use this rounded figure, so they agree with the one printed.
  const double average = ProfileRoundHalfEven(static_cast<double>(aIn.CompletedThisYear) / out.WeeksElapsed, 1);
  out.SummaryText = IntToStr(aIn.CompletedRequired) + " of " + IntToStr(aIn.RequiredCount);
  // Zero also comes from a very slow pace, such as 1 section in 20 weeks (0.05, a half that rounds
  // to even). Leaving here keeps the finish date from dividing by zero; just a book at 100 percent
  // is then on schedule.
  if (average == 0) {
    out.OnSchedule = aIn.PercentComplete == 100;
    return out;
  }
  // WeeksLeft leaves out the current week, so one is added back. With 30 club dates in week 12, 18
  // weeks are left, and 19 * 1.2 = 22.8 covers 20 remaining sections.
  out.OnSchedule = (out.WeeksLeft + 1) * average >= remaining;
  out.HasAverage = true;
  out.AverageSectionsPerWeek = average;
  out.HasFinishDate = true;
  if (aIn.Completed) {
    out.FinishDate = aIn.CompletedDate;
  } else {
    // Whole weeks are counted from the current club date: 20 sections at 1.2 are 16.67, so 17
    // weeks or 119 days. On the last club date of the year one week is taken off.
    const double weeks = ProfileRoundHalfEven(remaining / average, 0);
    out.FinishDate = aIn.CurrentClubDate + 7 * weeks - (aIn.CurrentIsLastClubDate ? 7 : 0);
  }
  return out;
}

std::string FormatSectionsPerWeek(double aAverage) { return FormatFloat("##.#", aAverage); }

std::string FormatSectionsNeeded(double aNeeded) { return FloatToStr(ProfileRoundHalfEven(aNeeded, 4)); }

// Percent of a 0.6 inch bar: 50 gives 0.3 inch and values over 100 stay at full width. Below 1 the
// result is 0, which the layout takes as a sign to hide the bar.
TUnits ProgressBarWidth(double aPercent) {
  if (aPercent < 1) return 0;
  return static_cast<TUnits>(std::lround(std::min(aPercent, 100.0) * Inches(0.6) / 100.0));
}

// The field names made here are the ones the calculation handlers look up and the layout prints,
// so a rename has to be made in all three places.
void TReportMemberProfile::CreateCalculatedFields() {
  if (FFieldsMade) return;
  FFieldsMade = true;
  // The definitions come from the statements, so the member statement
  // needs its parameter set before it is described.
  MakeProfileFields(*qryMember);
  AddProfileCalculated<TSmallintField>(*qryMember, "vAge");
  AddProfileCalculated<TStringField>(*qryMember, "vLeaderName", 50);
  AddProfileCalculated<TStringField>(*qryMember, "vClubNameTeamName", 50);
  AddProfileCalculated<TStringField>(*qryMember, "vAttendanceRatio", 20);
  MakeProfileFields(*qryBookHistory);
  AddProfileCalculated<TStringField>(*qryBookHistory, "vClubYearCompleted", 10);
  MakeProfileFields(*qryBook);
  AddProfileCalculated<TStringField>(*qryBook, "vInventoryDescription", 75);
  AddProfileCalculated<TStringField>(*qryBook, "vSummaryText", 60);
  AddProfileCalculated<TBooleanField>(*qryBook, "vOnSchedule");
  AddProfileCalculated<TDateField>(*qryBook, "vFinishDate");
  AddProfileCalculated<TFloatField>(*qryBook, "vAvgSectionsPerWeek");
  AddProfileCalculated<TStringField>(*qryBook, "vSectionsNeededToFinish", 10);
}

void TReportMemberProfile::qryMemberCalcFields(TDataSet* DataSet) {
  TMainWindowRoutines* main = FormMain();
  TField* birth = DataSet->FindField("Birth_Date");
  // A date of 0 counts as no birth date, like null, and leaves vAge unset instead of printing an
  // age reckoned from day zero.
  if (main != nullptr && birth != nullptr && !birth->IsNull() && birth->AsDateTime() != 0)
    DataSet->FieldByName("vAge")->SetAsInteger(main->Age(birth->AsDateTime()));
  const int32_t leader = ProfileInt(DataSet, "Leader_ID");
  DataSet->FieldByName("vLeaderName")->SetAsString(leader >= 1 ? "Leader: " + GetPersonMailingName(leader) : "");
  const std::string club = ProfileText(DataSet, "Club_Name"), team = ProfileText(DataSet, "Team_Name"),
                    color = ProfileText(DataSet, "Team_Color");
  // A blank team leaves the club name alone; otherwise the parts join as "Club - Team", and a
  // colour other than "None" is added behind them.
  std::string clubTeam = Trim(team).empty() ? club : club + " - " + team;
  if (!color.empty() && color != "None") clubTeam += "   Team Color - " + color;
  DataSet->FieldByName("vClubNameTeamName")->SetAsString(clubTeam);
  if (main != nullptr) {
    const int32_t person = ProfileInt(DataSet, "Person_ID");
    // Calculated fields are worked out again whenever a record is read, so the ratio is kept per
    // person and the lookup is made once for each. A kept ratio does not follow later attendance
    // changes.
    auto it = FAttendanceRatios.find(person);
    if (it == FAttendanceRatios.end())
      it = FAttendanceRatios.emplace(person, main->GetAttendanceRatioByClub(person, CurrentClubYear(), club)).first;
    DataSet->FieldByName("vAttendanceRatio")->SetAsString(it->second);
  }
}

void TReportMemberProfile::qryBookHistoryCalcFields(TDataSet* DataSet) {
  TField* done = DataSet->FindField("Completed_Date");
  if (done != nullptr && !done->IsNull() && done->AsDateTime() != 0)
    DataSet->FieldByName("vClubYearCompleted")->SetAsString(GetClubYearOfSessionDate(done->AsDateTime()));
}

void TReportMemberProfile::qryBookCalcFields(TDataSet* DataSet) {
  try {
    DataSet->FieldByName("vInventoryDescription")
        ->SetAsString("Item " + ProfileText(DataSet, "Item_Number") + "  " + GetInventoryDescription(ProfileText(DataSet, "Item_Number")));
    THandbookProgressInput in;
    in.BookID = ProfileInt(DataSet, "Book_ID");
    in.PercentComplete = ProfileInt(DataSet, "Percent_Complete");
    // The same test as in ComputeHandbookProgress, made early to spare the queries below. The
    // schedule flag is set to false and the other progress fields stay empty.
    if (in.BookID == 0 || in.PercentComplete == 0) {
      DataSet->FieldByName("vOnSchedule")->SetAsBoolean(false);
      return;
    }
    TMainWindowRoutines* main = FormMain();
    if (main == nullptr) return;
    const int32_t person = ProfileInt(DataSet, "Person_ID");
    in.RequiredCount = main->GetRequiredSectionCountFromGenBook(in.BookID);
    in.CompletedRequired = main->GetCompletedRequiredSectionCountInBook(person, in.BookID);
    in.CompletedThisYear = main->GetCompletedRequiredSectionCountThisYearInBook(person, in.BookID);
    in.ClubDates = main->GetNumberOfSessionsByClubYearForClub(CurrentClubYear(), main->GetPrimaryClubNameForMember(person));
    in.CurrentWeek = CurrentWeekNumber();
    in.FirstWeekThisYear = main->GetWeekNumOfFirstCompletedSectionInBookThisYear(person, in.BookID);
    in.Completed = SameText(ProfileText(DataSet, "Completed"), "Yes");
    TField* done = DataSet->FindField("Completed_Date");
    in.CompletedDate = done != nullptr && !done->IsNull() ? done->AsDateTime() : 0;
    in.CurrentClubDate = CurrentClubDate();
    // A last date of 0 means it is not known, and then no week is taken off the finish date.
    in.CurrentIsLastClubDate = FLastDateInClubYear != 0 && CurrentClubDate() == FLastDateInClubYear;
    const THandbookProgress p = ComputeHandbookProgress(in);
    DataSet->FieldByName("vOnSchedule")->SetAsBoolean(p.OnSchedule);
    DataSet->FieldByName("vSummaryText")->SetAsString(p.SummaryText);
    // Without an average, the finish date, the pace and the needed pace stay null and print blank,
    // while the summary and the schedule flag are already set.
    if (!p.HasAverage) return;
    DataSet->FieldByName("vFinishDate")->SetAsDateTime(p.FinishDate);
    DataSet->FieldByName("vAvgSectionsPerWeek")->SetAsFloat(p.AverageSectionsPerWeek);
    DataSet->FieldByName("vSectionsNeededToFinish")
        ->SetAsString(FormatSectionsNeeded(main->GetSectionsPerWeekNeededToFinish(person, in.BookID)));
  } catch (const std::exception& e) {
    // The error ends here, so one book with bad figures does not stop the whole report; the fields
    // set before it keep their values.
    if (Application != nullptr) Application->HandleException(nullptr, e);
    WriteErrorLog(std::string("ReportMemberProfile.qryBookOnCalcFields: ") + e.what());
  }
}

}  // namespace ks
