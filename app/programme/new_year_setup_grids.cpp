// The new-year wizard's year list, the club rows of the new year (the memory
// table), its dates, the club assignment chart of the new year and the
// controls of Step 2.
#include <exception>
#include <set>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_window.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string QuotedName(const std::string& aText) { return "\"" + aText + "\""; }

const char* const kBlankFieldNote =
    "\r\rNote: If there are records in this grid and you have left any fields blank because you do not want to create "
    "the Club record in the new club year, you should delete the record. To delete a record, select the row and then "
    "use the minus button at the bottom of the grid.";

TDateTime ClubRowDate(TDataSet* aRow, const char* aField) {
  TField* f = aRow->FieldByName(aField);
  return f->IsNull() ? 0 : f->AsDateTime();
}

}  // namespace

std::string NewYearClubTableSql() { return std::string("\"\\") + MemoryDatabaseName + "\\" + NewYearClubTableName + "\""; }

int32_t TFormNewYearSetup::GradeSequenceOf(const std::string& aGrade) {
  static const std::pair<const char*, int32_t> kPreschool[] = {{"N", -2}, {"P0", -1}, {"P1", 0},
                                                               {"P2", 1}, {"TK", 2},  {"K", 3}};
  for (const auto& [grade, sequence] : kPreschool)
    if (aGrade == grade) return sequence;
  return StrToIntDef(aGrade, 0) + 3;
}

bool TFormNewYearSetup::ClubRowsOpen() const { return tblMemTableGenClubforNYS->Active(); }

int TFormNewYearSetup::ClubCount() {
  if (!ClubRowsOpen()) return 0;
  try {
    return TRavirQuery("select count(*) from " + NewYearClubTableSql()).IntScalar();
  } catch (const std::exception&) {
    return 0;
  }
}

TDateTime TFormNewYearSetup::EarliestStartingDate() {
  if (!ClubRowsOpen()) return 0;
  try {
    TRavirQuery q("select min(Starting_Date) from " + NewYearClubTableSql());
    ksdb::TKSDBQuery& r = q.Open();
    return r.Eof() || r.Fields().Fields(0)->IsNull() ? 0 : r.Fields().Fields(0)->AsDateTime();
  } catch (const std::exception&) {
    return 0;
  }
}

// ---- the year list ----------------------------------------------------------------------------

void TFormNewYearSetup::FillNewClubYears() {
  const std::string chosen = NewYear();
  TRavirQuery q(
      "select Club_Year, Logical_Order from Gen_Club_Year where Logical_Order >= :o and Club_Year not in (select "
      "distinct Club_Year from Club_Session) order by Logical_Order");
  q.Int("o", GetClubYearLogicalOrder(CurrentClubYear()));
  std::vector<std::string> years;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) years.push_back(r.Fields().Fields(0)->AsString());
  bool same = static_cast<int>(years.size()) == cxComboBoxNewClubYear->Items.Count();
  for (size_t i = 0; same && i < years.size(); ++i) same = cxComboBoxNewClubYear->Items[static_cast<int>(i)] == years[i];
  if (same) return;
  // A refill keeps the choice: its change would rebuild the year's rows.
  const TNotifyEvent change = cxComboBoxNewClubYear->OnChange;
  cxComboBoxNewClubYear->OnChange = nullptr;
  cxComboBoxNewClubYear->Items.Clear();
  for (const std::string& y : years) cxComboBoxNewClubYear->Items.Add(y);
  cxComboBoxNewClubYear->SetItemIndex(cxComboBoxNewClubYear->Items.IndexOf(chosen));
  cxComboBoxNewClubYear->OnChange = change;
}

void TFormNewYearSetup::cxComboBoxNewClubYearPropertiesInitPopup(TPersistent*) {
  FillNewClubYears();
  if (cxComboBoxNewClubYear->Items.Count() == 0)
    ShowInformationMessage(
        "No new Club Year values have been entered yet. To add a new generic Club Year value, close this New Year "
        "Setup form and go to Admin > Generic Lookups and select the category " +
        QuotedName("Club Years") + ".");
}

void TFormNewYearSetup::cxComboBoxNewClubYearPropertiesCloseUp(TPersistent*) {
  if (cxComboBoxNewClubYear->Items.Count() == 0 || cxComboBoxNewClubYear->ItemIndex() < 0)
    ShowInformationMessage("If the Club Year you need is not in the list, you can add it under Admin > Generic Lookups.");
}

void TFormNewYearSetup::cxComboBoxNewClubYearPropertiesEditValueChanged(TPersistent*) {
  const std::string year = NewYear();
  NewYearMeetingInterval = year.empty() ? 7 : TClubCalendarRoutines::GetClubYearMeetingInterval(year);
  if (TMainWindowRoutines* main = FormMain()) main->NYS_Meeting_Interval = NewYearMeetingInterval;
  if (!year.empty()) {
    cxLabelMeetingInterval->SetCaption(NewYearMeetingInterval == 7
                                           ? "ONE Session Date will be created each week on the same weekday:"
                                           : "Session Dates will be created on CONSECUTIVE days from:");
    cxGroupBoxClubs->SetCaption("b) Establish clubs that will be active in the " + year + " club year:");
  }
  PrepareClubsForNewYear();
  SetBeginProcessingEnabled();
}

// ---- the club rows of the new year ----------------------------------------------------------------

void TFormNewYearSetup::PrepareClubsForNewYear() {
  const std::string year = NewYear();
  if (year.empty()) {
    DeleteClubTable();
    return;
  }
  TRavirQuery first("select Club_Name from Gen_Club_Name where Club_Year = :y and Club_Status = 'Active'");
  ksdb::TKSDBQuery& f = first.Str("y", year).Open();
  const std::string firstClub = f.Eof() ? std::string() : f.Fields().Fields(0)->AsString();
  const int32_t clubs = first.RowCount();
  const int32_t dates = firstClub.empty() ? 0
                                          : TRavirQuery("select count(*) from Club_Session where Club_Year = :y and "
                                                        "Club_Name = :c")
                                                .Str("y", year)
                                                .Str("c", firstClub)
                                                .IntScalar();
  if (clubs > 0 && dates > 0) {
    ShowWarningMessage("It appears the New Year Setup procedure has already been run for the " + year +
                       " club year, therefore this procedure may not be run again.");
    cxButtonBeginProcessing->SetEnabled(false);
    DeleteClubTable();
    return;
  }
  FSettingUpInitialClubNamesInMemTable = true;
  try {
    DeleteClubTable();
    TRavirQuery("select * into " + NewYearClubTableSql() + " from Gen_Club_Name where Club_Year = " +
                QuotedSqlText(TClubCalendarRoutines::GetCalculatedClubYearPrior(year)) +
                " and Club_Status = 'Active' order by Logical_Order")
        .Exec();
    TRavirQuery("update " + NewYearClubTableSql() + " set Starting_Date = NULL, Ending_Date = NULL, Meeting_Day = NULL")
        .Exec();
    if (TRavirQuery("select count(*) from " + NewYearClubTableSql()).IntScalar() == 0) AddDefaultClubs();
    PrepareClubAssignments(year);
    tblMemTableGenClubforNYS->Open();
  } catch (...) {
    FSettingUpInitialClubNamesInMemTable = false;
    throw;
  }
  FSettingUpInitialClubNamesInMemTable = false;
  FillAssignmentLists();
  if (cxDateEditStartingDate->CanFocus()) cxDateEditStartingDate->SetFocus();
}

void TFormNewYearSetup::AddDefaultClubs() {
  const std::string year = NewYear();
  std::string base;
  std::vector<std::string> names;
  if (NewYearMeetingInterval == 7) {
    names = {"Ravir", "Puggles", "Cubbies", "Sparks", "Truth & Training", "Trek", "Journey"};
  } else if (year.find("VBS") != std::string::npos) {
    base = "VBS";
    names = {"VBS", "Pre-School", "Kindergarten", "1st Grade", "2nd Grade", "3rd Grade", "4th Grade", "5th Grade",
             "6th Grade"};
  } else if (UpperCase(year).find("CAMP") != std::string::npos) {
    base = "Camp";
    names = {"Camp", "Kindergarten", "1st Grade", "2nd Grade", "3rd Grade", "4th Grade", "5th Grade", "6th Grade"};
  }
  int order = 0;
  for (const std::string& name : names)
    TRavirQuery("insert into " + NewYearClubTableSql() +
                " (Club_Year, Base_Club, Club_Name, Club_Status, Logical_Order) values (:y, :b, :c, 'Active', :o)")
        .Str("y", year)
        .Str("b", base.empty() ? name : base)
        .Str("c", name)
        .Int("o", order += 10)
        .Exec();
}

void TFormNewYearSetup::PrepareClubAssignments(const std::string& aYear) {
  const std::string prior = TClubCalendarRoutines::GetCalculatedClubYearPrior(aYear);
  tblGenClubAssignmentforNYS->Close();
  TRavirQuery("delete from Gen_Club_Assignment where Club_Year = :y").Str("y", aYear).Exec();
  struct TRow {
    std::string Grade, Gender, Club, Day;
    Variant Book;
  };
  std::vector<TRow> rows;
  {
    TRavirQuery q(
        "select Grade, Gender, Club_Name, Meeting_Day, Entrance_Book_ID, Grade_Sequence from Gen_Club_Assignment "
        "where Club_Year = :p order by Grade_Sequence, Grade");
    for (ksdb::TKSDBQuery& r = q.Str("p", prior).Open(); !r.Eof(); r.Next())
      rows.push_back({r.Fields().Fields(0)->AsString(), r.Fields().Fields(1)->AsString(),
                      r.Fields().Fields(2)->AsString(), r.Fields().Fields(3)->AsString(),
                      r.Fields().Fields(4)->Value()});
  }
  if (rows.empty()) {
    for (const char* gender : {"Female", "Male"})
      for (const char* grade : {"P0", "P1", "P2", "TK", "K", "1", "2", "3", "4", "5", "6"})
        rows.push_back({grade, gender, kSelectAClubName, "", Variant()});
  }
  std::set<std::pair<std::string, std::string>> made;
  for (const TRow& row : rows) {
    if (!made.insert({row.Grade, row.Gender}).second) continue;
    const bool book = !row.Book.IsNull();
    TRavirQuery insert(std::string("insert into Gen_Club_Assignment (Club_Year, Grade, Gender, Club_Name, Meeting_Day, "
                                   "Entrance_Book_ID, Grade_Sequence) values (:y, :g, :s, :c, :d, ") +
                       (book ? ":b" : "NULL") + ", :q)");
    insert.Str("y", aYear).Str("g", row.Grade).Str("s", row.Gender).Str("c", row.Club).Str("d", row.Day);
    insert.Int("q", GradeSequenceOf(row.Grade));
    if (book) insert.Int("b", row.Book.AsInteger());
    insert.Exec();
  }
  tblGenClubAssignmentforNYS->SetFilter("Club_Year = " + QuotedSqlText(aYear));
  tblGenClubAssignmentforNYS->SetFilteredValue(true);
  tblGenClubAssignmentforNYS->Open();
  cxGridClubAssignmentTV1Club_Name->Caption = "Club Name in " + aYear;
  if (TDM1* dm1 = DM1())
    if (dm1->tblGen_Club_Assignment->Active()) dm1->tblGen_Club_Assignment->Refresh();
}

void TFormNewYearSetup::FillAssignmentLists() {
  std::vector<std::string> clubs, days;
  if (ClubRowsOpen()) {
    TRavirQuery c("select distinct Club_Name from " + NewYearClubTableSql() + " where Club_Name is not null order by Club_Name");
    for (ksdb::TKSDBQuery& r = c.Open(); !r.Eof(); r.Next()) clubs.push_back(r.Fields().Fields(0)->AsString());
    TRavirQuery d("select distinct Meeting_Day from " + NewYearClubTableSql() + " where Meeting_Day is not null order by Meeting_Day");
    for (ksdb::TKSDBQuery& r = d.Open(); !r.Eof(); r.Next()) days.push_back(r.Fields().Fields(0)->AsString());
  }
  cxGridClubAssignmentTV1Club_Name->Properties().Items = clubs;
  cxGridClubAssignmentTV1Meeting_Day->Properties().Items = days;
}

// ---- dates ------------------------------------------------------------------------------------

std::string TFormNewYearSetup::MeetingDayOf(TDateTime aStart, TDateTime aEnd) const {
  if (NewYearMeetingInterval == 7) return aStart > 0 ? GetDayOfWeekName(aStart) : std::string();
  if (aStart <= 0 || aEnd <= 0) return {};
  return GetDayOfWeekName(aStart).substr(0, 3) + "-" + GetDayOfWeekName(aEnd).substr(0, 3);
}

void TFormNewYearSetup::SetClubRowMeetingDay(TDataSet* aRow) {
  if (!IsEditMode(aRow->State())) return;
  const std::string day = MeetingDayOf(ClubRowDate(aRow, "Starting_Date"), ClubRowDate(aRow, "Ending_Date"));
  if (!day.empty()) aRow->FieldByName("Meeting_Day")->SetAsString(day);
}

bool TFormNewYearSetup::DatesAreValid(TDateTime aStart, TDateTime aEnd, bool aQuiet, bool aGridRow) {
  TDataSet* row = tblMemTableGenClubforNYS;
  const auto fail = [&](const std::string& aText, TWindowedControl* aField, bool aClearEnd, TGridColumn* aColumn) {
    if (aQuiet) return false;
    const bool wasChecking = FCheckingDates;
    FCheckingDates = true;
    struct TRestore {
      bool& flag;
      bool value;
      ~TRestore() { flag = value; }
    } restore{FCheckingDates, wasChecking};
    ShowErrorMessage(aText);
    ShowPage(tsStep1);
    if (aGridRow) {
      if (aClearEnd) {
        if (!IsEditMode(row->State())) row->Edit();
        row->FieldByName("Ending_Date")->Clear();
      }
      cxGridGenClubForNYSTV1->SetFocusedColumn(aColumn);
      if (cxGridGenClubForNYS->CanFocus()) cxGridGenClubForNYS->SetFocus();
    } else if (aField != nullptr && aField->CanFocus()) {
      aField->SetFocus();
    }
    return false;
  };
  const std::string blankStart =
      "The Starting Date for the new club year must not be blank. Remember to check the date values for each row in "
      "the grid too.";
  if (aStart <= 0)
    return fail(blankStart, cxDateEditStartingDate, false, cxGridGenClubForNYSTV1Starting_Date);
  if (aEnd <= 0)
    return fail("The Ending Date for the new club year must not be blank. Remember to check the date values for each "
                "row in the grid too.",
                cxDateEditEndingDate, false, cxGridGenClubForNYSTV1Ending_Date);
  if (aStart > aEnd)
    return fail("The Starting Date must be prior to the Ending Date.", cxDateEditEndingDate, true,
                cxGridGenClubForNYSTV1Ending_Date);
  if (aEnd - aStart > 365)
    return fail("The range of dates entered cannot span more than one year.", cxDateEditEndingDate, true,
                cxGridGenClubForNYSTV1Ending_Date);
  if (NewYearMeetingInterval == 7 && DayOfWeek(aStart) != DayOfWeek(aEnd))
    return fail(
        "The Starting and Ending Dates in Step 1a must be on the same day of the week. (e.g. Wed-Wed)\r\rNote: If you "
        "will be running more than one club night each week, start by entering matching (e.g. Wednesday to "
        "Wednesday) Starting and Ending dates in in Step 1a.  Then in the Step 1b grid you can edit the Starting and "
        "Ending dates for the club(s) that meet on the alternate night (e.g. Sunday to Sunday).",
        cxDateEditEndingDate, true, cxGridGenClubForNYSTV1Ending_Date);
  return true;
}

bool TFormNewYearSetup::ValidateStartingAndEndingDates() {
  const bool step1a = cxDateEditEndingDate->Focused() || !ClubRowsOpen() || tblMemTableGenClubforNYS->IsEmpty();
  if (step1a) return DatesAreValid(cxDateEditStartingDate->Date(), cxDateEditEndingDate->Date(), false, false);
  TDataSet* row = tblMemTableGenClubforNYS;
  return DatesAreValid(ClubRowDate(row, "Starting_Date"), ClubRowDate(row, "Ending_Date"), false, true);
}

bool TFormNewYearSetup::ClubRowsAreValid() {
  if (!ClubRowsOpen()) return false;
  try {
    TRavirQuery q("select Starting_Date, Ending_Date from " + NewYearClubTableSql());
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const TDateTime start = r.Fields().Fields(0)->IsNull() ? 0 : r.Fields().Fields(0)->AsDateTime();
      const TDateTime end = r.Fields().Fields(1)->IsNull() ? 0 : r.Fields().Fields(1)->AsDateTime();
      if (!DatesAreValid(start, end, true, false)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TFormNewYearSetup::ApplyStep1aDates(bool aStarting) {
  if (!ClubRowsOpen()) return;
  const TDateTime start = cxDateEditStartingDate->Date();
  const TDateTime end = cxDateEditEndingDate->Date();
  ksdb::TKSDBTable* t = tblMemTableGenClubforNYS;
  if (IsEditMode(t->State())) t->Post();
  // The rows take the dates together; the row checks wait for the user's
  // own edits.
  FSettingUpInitialClubNamesInMemTable = true;
  try {
    for (t->First(); !t->Eof(); t->Next()) {
      t->Edit();
      if (aStarting)
        t->FieldByName("Starting_Date")->SetAsDateTime(start);
      else
        t->FieldByName("Ending_Date")->SetAsDateTime(end);
      const std::string day = MeetingDayOf(ClubRowDate(t, "Starting_Date"), ClubRowDate(t, "Ending_Date"));
      if (day.empty())
        t->FieldByName("Meeting_Day")->Clear();
      else
        t->FieldByName("Meeting_Day")->SetAsString(day);
      t->Post();
    }
  } catch (...) {
    FSettingUpInitialClubNamesInMemTable = false;
    throw;
  }
  FSettingUpInitialClubNamesInMemTable = false;
  t->First();
  FillAssignmentLists();
}

void TFormNewYearSetup::cxDateEditStartingDatePropertiesEditValueChanged(TPersistent*) {
  if (cxDateEditStartingDate->Date() > 0) ApplyStep1aDates(true);
}

void TFormNewYearSetup::cxDateEditEndingDatePropertiesEditValueChanged(TPersistent*) {
  if (DatesAreValid(cxDateEditStartingDate->Date(), cxDateEditEndingDate->Date(), true, false)) ApplyStep1aDates(false);
}

void TFormNewYearSetup::cxDateEditEndingDateExit(TPersistent*) {
  if (FCheckingDates) return;
  if (!DatesAreValid(cxDateEditStartingDate->Date(), cxDateEditEndingDate->Date(), false, false)) return;
  if (!NewYear().empty() && (!ClubRowsOpen() || tblMemTableGenClubforNYS->IsEmpty())) PrepareClubsForNewYear();
}

void TFormNewYearSetup::SetDefaultAgeDeadlines() {
  const TDateTime earliest = EarliestStartingDate();
  if (earliest <= 0) return;
  for (TDateEdit* e : {cxDateEditAge3Deadline, cxDateEditAge5Deadline})
    if (e->Date() <= 0 && e->Enabled()) e->SetDate(earliest);
}

// ---- the club rows' rules ------------------------------------------------------------------------

void TFormNewYearSetup::BindDataSetEvents() {
  ksdb::TKSDBTable* clubs = tblMemTableGenClubforNYS;
  clubs->AfterInsert = [this](TDataSet* d) { tblMemTableGenClubforNYSAfterInsert(d); };
  clubs->BeforePost = [this](TDataSet* d) { tblMemTableGenClubforNYSBeforePost(d); };
  clubs->AfterPost = [this](TDataSet* d) { tblMemTableGenClubforNYSAfterPost(d); };
  clubs->BeforeDelete = [this](TDataSet* d) { tblMemTableGenClubforNYSBeforeDelete(d); };
  clubs->AfterDelete = [this](TDataSet* d) { tblMemTableGenClubforNYSAfterDelete(d); };
  clubs->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("Base_Club")->OnChange = [this](TField* f) { BaseClubChanged(f); };
  };
  ksdb::TKSDBTable* chart = tblGenClubAssignmentforNYS;
  chart->AfterInsert = [this](TDataSet* d) { tblGenClubAssignmentforNYSAfterInsert(d); };
  chart->BeforePost = [this](TDataSet* d) { tblGenClubAssignmentforNYSBeforePost(d); };
  chart->AfterPost = [this](TDataSet* d) { tblGenClubAssignmentforNYSAfterPost(d); };
  chart->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("Club_Name")->OnChange = [this](TField* f) { AssignmentClubChanged(f); };
  };
}

void TFormNewYearSetup::tblMemTableGenClubforNYSAfterInsert(TDataSet* DataSet) {
  const TDateTime start = cxDateEditStartingDate->Date();
  const TDateTime end = cxDateEditEndingDate->Date();
  if (start > 0) DataSet->FieldByName("Starting_Date")->SetAsDateTime(start);
  if (end > 0) DataSet->FieldByName("Ending_Date")->SetAsDateTime(end);
  DataSet->FieldByName("Club_Status")->SetAsString("Active");
  SetClubRowMeetingDay(DataSet);
}

void TFormNewYearSetup::tblMemTableGenClubforNYSBeforePost(TDataSet* DataSet) {
  if (FSettingUpInitialClubNamesInMemTable) return;
  if (!DatesAreValid(ClubRowDate(DataSet, "Starting_Date"), ClubRowDate(DataSet, "Ending_Date"), true, false))
    ShowErrorMessage("The Starting and Ending Dates are not valid.");
  else if (DataSet->FieldByName("Base_Club")->AsString().empty())
    ShowErrorMessage(std::string("The Base Club must not be blank.") + kBlankFieldNote);
  else if (DataSet->FieldByName("Club_Name")->AsString().empty())
    ShowErrorMessage(std::string("The Club Name must not be blank.") + kBlankFieldNote);
  SetClubRowMeetingDay(DataSet);
}

void TFormNewYearSetup::tblMemTableGenClubforNYSAfterPost(TDataSet* DataSet) {
  const std::string club = DataSet->FieldByName("Club_Name")->AsString();
  const std::string year = NewYear();
  if (year.empty() || club.empty()) return;
  TRavirQuery("update Gen_Club_Assignment set Meeting_Day = :d where Club_Year = :y and Club_Name = :c")
      .Str("d", DataSet->FieldByName("Meeting_Day")->AsString())
      .Str("y", year)
      .Str("c", club)
      .Exec();
  if (tblGenClubAssignmentforNYS->Active() && !IsEditMode(tblGenClubAssignmentforNYS->State()))
    tblGenClubAssignmentforNYS->Refresh();
}

void TFormNewYearSetup::BaseClubChanged(TField* Field) {
  if (FSettingUpInitialClubNamesInMemTable) return;
  TField* name = Field->DataSet()->FieldByName("Club_Name");
  if (name->AsString().empty() && !Field->AsString().empty()) name->SetAsString(Field->AsString());
}

void TFormNewYearSetup::tblMemTableGenClubforNYSBeforeDelete(TDataSet* DataSet) {
  FNYSDeletedBaseClubName = DataSet->FieldByName("Base_Club")->AsString();
  FRavirDeleteRefused = false;
  if (FNYSDeletedBaseClubName != "Ravir") return;
  const std::string ravir = QuotedName("Ravir");
  FRavirDeleteRefused = !AskYesNo(
      "Important: You should not delete the Base Club of " + ravir +
      ". This club name is used when assigning leaders to clubs. Leaders such as: Pastor, Commander, Secretary, Games "
      "Director, Song Leader, or floaters, serve multiple clubs, so this generic " +
      ravir + " club name is the best choice for them.\r\rFor leaders who serve in a specific single club such as the "
      "Sparks Director, you can assign them to the actual " +
      QuotedName("Sparks") + " club.\r\rBottom line: You can have more than one custom Club Name with a Base Club of " +
      ravir + ", but you do need to keep at least one.\r\rAre you sure you want to delete this record?");
}

void TFormNewYearSetup::tblMemTableGenClubforNYSAfterDelete(TDataSet* DataSet) {
  if (!FRavirDeleteRefused) return;
  FRavirDeleteRefused = false;
  const TDateTime start = cxDateEditStartingDate->Date();
  const TDateTime end = cxDateEditEndingDate->Date();
  FSettingUpInitialClubNamesInMemTable = true;
  try {
    DataSet->First();
    DataSet->Insert();
    DataSet->FieldByName("Base_Club")->SetAsString("Ravir");
    DataSet->FieldByName("Club_Name")->SetAsString("Ravir");
    DataSet->FieldByName("Logical_Order")->SetAsInteger(10);
    if (start > 0) {
      DataSet->FieldByName("Starting_Date")->SetAsDateTime(start);
      DataSet->FieldByName("Meeting_Day")->SetAsString(GetDayOfWeekName(start));
    }
    if (end > 0) DataSet->FieldByName("Ending_Date")->SetAsDateTime(end);
    DataSet->Post();
  } catch (...) {
    FSettingUpInitialClubNamesInMemTable = false;
    throw;
  }
  FSettingUpInitialClubNamesInMemTable = false;
}

void TFormNewYearSetup::cxGridGenClubForNYSExit(TPersistent*) {
  if (FTryingToClose || !ClubRowsOpen() || tblMemTableGenClubforNYS->IsEmpty()) return;
  if (IsEditMode(tblMemTableGenClubforNYS->State())) tblMemTableGenClubforNYS->Post();
  bool startsMissing = false, endsMissing = false;
  TRavirQuery q("select Starting_Date, Ending_Date from " + NewYearClubTableSql());
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    startsMissing |= r.Fields().Fields(0)->IsNull() || r.Fields().Fields(0)->AsDateTime() <= 0;
    endsMissing |= r.Fields().Fields(1)->IsNull() || r.Fields().Fields(1)->AsDateTime() <= 0;
  }
  if (startsMissing) {
    ShowErrorMessage(
        "If you intend to continue with a New Year Setup, all Starting Dates must be filled in. If you do not want to "
        "use a particular club in the new year, delete its row from the grid.");
    ShowPage(tsStep1);
  } else if (endsMissing) {
    ShowErrorMessage(
        "All Ending Dates must be filled in. If you do not want to use a particular club in the new year, delete its "
        "row from the grid.");
    ShowPage(tsStep1);
  }
}

void TFormNewYearSetup::cxGridExcludeDatesExit(TPersistent*) {
  if (TDataSet* d = dsClubDateExclude->DataSet())
    if (d->Active() && IsEditMode(d->State())) d->Post();
}

// ---- the club assignment rows --------------------------------------------------------------------

void TFormNewYearSetup::tblGenClubAssignmentforNYSAfterInsert(TDataSet* DataSet) {
  // Grade_Sequence stays empty until the row's first post checks it.
  DataSet->FieldByName("Club_Year")->SetAsString(NewYear());
}

void TFormNewYearSetup::tblGenClubAssignmentforNYSBeforePost(TDataSet* DataSet) {
  const std::string year = NewYear();
  const std::string club = DataSet->FieldByName("Club_Name")->AsString();
  if (DataSet->FieldByName("Grade_Sequence")->IsNull()) {
    const struct {
      const char* field;
      const char* text;
    } required[] = {{"Grade", "A Grade must be selected before the record can be saved."},
                    {"Gender", "A Gender must be selected before the record can be saved."},
                    {"Club_Name", "A Club Name must be selected before the record can be saved."}};
    for (const auto& r : required)
      if (DataSet->FieldByName(r.field)->AsString().empty()) {
        ShowErrorMessage(r.text);
        Abort();
      }
    if (TRavirQuery("select count(*) from " + NewYearClubTableSql() + " where Club_Name = :c").Str("c", club).IntScalar() ==
        0) {
      ShowErrorMessage(QuotedName(club) + " is not a valid Club Name for the " + year + " Club Year.");
      ShowErrorMessage("A valid Club Name must be selected before the record can be saved.");
      Abort();
    }
    const std::string grade = DataSet->FieldByName("Grade")->AsString();
    TRavirQuery prior("select Grade_Sequence from Gen_Club_Assignment where Club_Year = :p and Grade = :g");
    ksdb::TKSDBQuery& p = prior.Str("p", TClubCalendarRoutines::GetCalculatedClubYearPrior(year)).Str("g", grade).Open();
    DataSet->FieldByName("Grade_Sequence")
        ->SetAsInteger(!p.Eof() && !p.Fields().Fields(0)->IsNull() ? p.Fields().Fields(0)->AsInteger()
                                                                     : GradeSequenceOf(grade));
  }
  TField* day = DataSet->FieldByName("Meeting_Day");
  if (day->AsString().empty() && ClubRowsOpen()) {
    TRavirQuery q("select Meeting_Day from " + NewYearClubTableSql() + " where Club_Name = :c");
    ksdb::TKSDBQuery& r = q.Str("c", club).Open();
    if (!r.Eof() && !r.Fields().Fields(0)->AsString().empty()) day->SetAsString(r.Fields().Fields(0)->AsString());
  }
  if (day->AsString().empty()) ShowErrorMessage("Meeting_Day is blank. Please select the appropriate value.");
}

void TFormNewYearSetup::tblGenClubAssignmentforNYSAfterPost(TDataSet*) { CheckForMissingClubAssignments(); }

void TFormNewYearSetup::AssignmentClubChanged(TField* Field) {
  const std::string club = Field->AsString();
  if (club.empty() || club == kSelectAClubName || !ClubRowsOpen()) return;
  TRavirQuery q("select Meeting_Day from " + NewYearClubTableSql() + " where Club_Name = :c");
  ksdb::TKSDBQuery& r = q.Str("c", club).Open();
  if (!r.Eof())
    Field->DataSet()->FieldByName("Meeting_Day")->SetAsString(r.Fields().Fields(0)->AsString());
  else
    ShowErrorMessage(QuotedName(club) + " is not a valid Club Name for the " + NewYear() + " Club Year.");
}

void TFormNewYearSetup::ResetUnknownAssignmentClubNames() {
  if (!ClubRowsOpen() || !tblGenClubAssignmentforNYS->Active()) return;
  std::string names;
  TRavirQuery q("select distinct Club_Name from " + NewYearClubTableSql() + " where Club_Name is not null");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    const std::string name = r.Fields().Fields(0)->AsString();
    if (name.empty()) continue;
    names += (names.empty() ? "" : ", ") + QuotedSqlText(name);
  }
  if (IsEditMode(tblGenClubAssignmentforNYS->State())) tblGenClubAssignmentforNYS->Post();
  TRavirQuery("update Gen_Club_Assignment set Club_Name = " + QuotedSqlText(kSelectAClubName) +
              " where Club_Year = " + QuotedSqlText(NewYear()) + " and Club_Name <> " +
              QuotedSqlText(kSelectAClubName) + (names.empty() ? "" : " and Club_Name not in (" + names + ")"))
      .Exec();
  tblGenClubAssignmentforNYS->Refresh();
}

void TFormNewYearSetup::CheckForMissingClubAssignments() {
  if (!ClubRowsOpen() || !tblGenClubAssignmentforNYS->Active()) return;
  std::string missing;
  TRavirQuery q("select Base_Club, Club_Name from " + NewYearClubTableSql());
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof() && missing.empty(); r.Next()) {
    const std::string club = r.Fields().Fields(1)->AsString();
    const std::string upper = UpperCase(club);
    if (r.Fields().Fields(0)->AsString() == "Ravir" || upper == "VBS" || upper == "CAMP" || upper == "TEAMKID")
      continue;
    if (TRavirQuery("select count(*) from Gen_Club_Assignment where Club_Year = :y and Club_Name = :c")
            .Str("y", NewYear())
            .Str("c", club)
            .IntScalar() == 0)
      missing = club;
  }
  cxLabelMissingClub->SetCaption(missing.empty() ? std::string()
                                                 : "The club " + QuotedName(missing) +
                                                       " established in Step 1 must be identified in the grid below. "
                                                       "(Add or edit records as needed.)");
  cxLabelMissingClubHeader->SetVisible(!missing.empty());
}

// ---- Step 2 -------------------------------------------------------------------------------------

void TFormNewYearSetup::cxComboBoxGradeLevelBumpPropertiesEditValueChanged(TPersistent*) {
  const bool yes = cxComboBoxGradeLevelBump->Text() == "Yes";
  cxDateEditAge5Deadline->SetEnabled(yes);
  cxCheckBoxAutoSetToGraduatedInGrade->SetEnabled(yes);
  lblGraduationNote->SetEnabled(yes);
  if (!yes) {
    cxDateEditAge3Deadline->SetDate(0);
    cxDateEditAge5Deadline->SetDate(0);
    cxCheckBoxAutoSetToGraduatedInGrade->SetChecked(false);
  }
}

void TFormNewYearSetup::cxCheckBoxAutoSetToGraduatedInGradePropertiesEditValueChanged(TPersistent*) {
  cxComboBoxGraduatedGrade->SetEnabled(cxCheckBoxAutoSetToGraduatedInGrade->Checked());
}

void TFormNewYearSetup::cxDateEditAge3DeadlineExit(TPersistent*) {
  if (ClubRowsOpen() && cxComboBoxGradeLevelBump->Text() == "Yes" && cxDateEditAge3Deadline->Date() <= 0) {
    ShowWarningMessage("The Age 3 Deadline Date is required if you want to promote Grade levels.");
    if (cxDateEditAge3Deadline->CanFocus()) cxDateEditAge3Deadline->SetFocus();
  }
}

void TFormNewYearSetup::cxDateEditAge5DeadlineExit(TPersistent*) {
  if (ClubRowsOpen() && cxComboBoxGradeLevelBump->Text() == "Yes" && cxDateEditAge5Deadline->Date() <= 0) {
    ShowWarningMessage("The Age 5 Deadline Date is required if you want to promote Grade levels.");
    if (cxDateEditAge5Deadline->CanFocus()) cxDateEditAge5Deadline->SetFocus();
  }
}

}  // namespace ks
