/*
 * Builds forms over in-memory datasets and fills them with values worked out from row indexes, so
 * that tests can predict what a grid shows. TGridTest::SetUp has to run before a form is opened,
 * because it registers the component classes and the folder of form layouts. The functions that
 * open a form then go the same way: make it, define the columns, add the rows, open the datasets
 * and show it. MakeWideGrid takes another route, creating its components in code and writing cell
 * values straight into the data controller. The remaining helpers look up columns and shown rows
 * by name or text.
 */
#include "tests/platform/grid/grid_fixture.h"

#include "platform/ui/formloader.h"

namespace kstest {

using namespace ks;

void TFormCheckInGrid::Bind(TFormBinder& b) {
  // The layout's own fields are bound first; the extra line then points tv at the component named
  // cxGridBandedTV. Until binding has run, tv is null.
  TFormCheckInGridLayout::Bind(b);
  b.Field("cxGridBandedTV", tv);
}

void TFormReportCards::Bind(TFormBinder& b) {
  TFormReportCardsLayout::Bind(b);
  b.Field("cxGridCardView", cards);
}

// Every value follows from i, with different periods so that columns vary independently. Row 7,
// for example, is "Zane, Finn 7", Cubbies, Green, Lions, not attending, 7 points.
std::vector<CheckInRow> CheckInRows(int n) {
  // In "\xC1vila" the escape ends before the v, which is no hex digit, so the name starts with the
  // single byte 0xC1. Baker is listed twice, which gives equal last names under different first
  // names.
  static const char* lasts[] = {"Smith", "Baker", "\xC1vila", "smith", "Carter", "Avery", "Young", "Zane", "Evans",
                                "Olsen", "Miller", "Baker", "Nunez", "Ortiz", "Quinn", "Reyes", "Stone", "Tate"};
  static const char* firsts[] = {"Ann", "Ben", "Cara", "Dan", "Eve", "Finn", "Gus", "Hope", "Ivy", "Jon", "Kim"};
  static const char* clubs[] = {"Sparks", "Cubbies", "T&T"};
  static const char* colors[] = {"None", "Red", "Blue", "Green"};
  std::vector<CheckInRow> out;
  for (int i = 0; i < n; ++i) {
    CheckInRow r;
    r.personId = 1000 + i;
    r.sessionId = 77;
    // The divisors here and below are the array lengths written out, so adding or removing a name
    // means changing them too.
    r.last = lasts[i % 18];
    // Since 7 and 11 share no factor, the steps 0, 7, 3, 10, 6 and so on reach all eleven names
    // before repeating.
    r.first = firsts[(i * 7) % 11];
    // The index at the end makes the filing text unique, which lets tests use it as a key.
    r.filing = r.last + ", " + r.first + " " + IntToStr(i);
    // Integer division keeps a club for seven rows running: 0-6 Sparks, 7-13 Cubbies, 14-20 T&T,
    // then Sparks again from 21.
    r.club = clubs[(i / 7) % 3];
    r.color = colors[i % 4];
    r.team = i % 2 ? "Lions" : "Bears";
    r.attend = i % 3 != 1 ? 1 : 0;
    r.ssAttend = i % 4 == 0 ? 1 : 0;
    r.duesPd = i % 5 == 0 ? 1 : 0;
    r.duesAmt = r.duesPd ? 2.5 : 0;
    r.offering = (i % 7) * 0.25;
    r.points = i % 10;
    // Four rows carry characters that markup, quoted text or separators could trip over; the
    // others stay empty and become Null in FillCheckIn.
    r.note = i == 7 ? "<b>&\"" : i == 8 ? "comma, \"quoted\"|tilde~" : i == 9 ? "a~b" : i == 12 ? "c|d" : "";
    // The day stays within 1 to 28, so the date is valid for any index; row 30 falls on day 3.
    r.modified = EncodeDate(2026, 12, 1 + i % 28) + EncodeTime(10, 30, 0, 0);
    out.push_back(r);
  }
  return out;
}

void FillCheckIn(TMemoryDataSet& ds, const std::vector<CheckInRow>& rows) {
  // AddRow passes values by position, so the 17 columns here and the 17 values below must keep the
  // same order. Opening the dataset is left to the caller.
  ds.SetColumns({{"Person_ID", ftInteger},    {"Session_ID", ftInteger},     {"vLast_Name", ftString, 30},
                 {"vPreferred_Name", ftString, 30}, {"vFiling_Name", ftString, 60}, {"Club_Name", ftString, 20},
                 {"Team_Color", ftString, 10}, {"Team_Name", ftString, 20},   {"Attend", ftSmallint},
                 {"SS_Attend", ftSmallint},    {"Dues_Pd", ftSmallint},       {"Dues_Pd_Amt", ftCurrency},
                 {"Offering", ftCurrency},     {"Points", ftSmallint},        {"Note", ftString, 60},
                 {"Modified", ftDateTime},     {"Modified_By", ftString, 20}});
  for (const CheckInRow& r : rows) {
    ds.AddRow({Variant(r.personId), Variant(r.sessionId), Variant(r.last), Variant(r.first), Variant(r.filing),
               Variant(r.club), Variant(r.color), Variant(r.team), Variant(r.attend), Variant(r.ssAttend),
               Variant(r.duesPd), Variant(r.duesAmt), Variant(r.offering), Variant(r.points),
               r.note.empty() ? Variant::Null() : Variant(r.note), Variant::FromDateTime(r.modified),
               Variant("ann")});
  }
}

void TGridTest::SetUp() {
  TUiTest::SetUp();
  RegisterGridClasses(TClassRegistry::Instance());
  // The registry is one shared instance that outlives a single test, so the class is registered
  // only the first time.
  if (TClassRegistry::Instance().Find("TMemoryDataSet") == nullptr)
    TClassRegistry::Instance().Register<TMemoryDataSet>("TMemoryDataSet", "TDataSet");
  TLayoutStore::Instance().AddFolder(RepoRoot() + "/tests/platform/grid/forms");
  // The handler holds a pointer to this fixture, so TearDown has to take it away before the
  // fixture is gone.
  SetGridLogHandler([this](const std::string& line) { log.push_back(line); });
}

void TGridTest::TearDown() {
  SetGridLogHandler({});
  TUiTest::TearDown();
}

TFormCheckInGrid* TGridTest::OpenCheckIn(int n) {
  auto* f = MakeForm<TFormCheckInGrid>(Application);
  // Kept in the fixture so tests can compute expected results; opening another window replaces the
  // rows.
  rows = CheckInRows(n);
  FillCheckIn(*f->tblCheckIn, rows);
  f->qryTeamNames->SetColumns({{"Team_Name", ftString, 20}});
  // Tigers is offered in the lookup although the generated rows use only Bears and Lions.
  for (const char* t : {"Bears", "Lions", "Tigers"}) f->qryTeamNames->AddRow({Variant(t)});
  f->qryTeamNames->Open();
  f->tblCheckIn->Open();
  f->Show();
  return f;
}

TFormReportCards* TGridTest::OpenReports() { return OpenReportCards(); }

TFormPayments* TGridTest::OpenPayments(bool openApplied) { return OpenPaymentsGrid(openApplied); }

TFormReportCards* OpenReportCards() {
  auto* f = MakeForm<TFormReportCards>(Application);
  f->qryReports->SetColumns({{"Report_ID", ftInteger}, {"Title", ftString, 40}, {"Category", ftString, 20},
                             {"Description", ftString, 200}});
  // The descriptions cover five lines, one line and Null, so cards meet long, short and missing
  // text.
  f->qryReports->AddRow({Variant(1), Variant("Member Roster"), Variant("Members"),
                         Variant("All members\r\nby club\r\nwith phones\r\nand e-mail\r\nand more")});
  f->qryReports->AddRow({Variant(2), Variant("Attendance Summary"), Variant("Attendance"), Variant("Weekly counts")});
  f->qryReports->AddRow({Variant(3), Variant("Dues Owed"), Variant("Ledger"), Variant::Null()});
  f->qryReports->Open();
  f->Show();
  return f;
}

TFormPayments* OpenPaymentsGrid(bool openApplied) {
  auto* f = MakeForm<TFormPayments>(Application);
  f->qryPayments->SetColumns({{"Payment_ID", ftInteger}, {"Payment_Date", ftDate}, {"Amount", ftCurrency}});
  f->qryPayments->AddRow({Variant(11), Variant::FromDateTime(EncodeDate(2026, 9, 1)), Variant(30.0)});
  f->qryPayments->AddRow({Variant(12), Variant::FromDateTime(EncodeDate(2026, 9, 8)), Variant(12.5)});
  f->qryPayments->AddRow({Variant(13), Variant::FromDateTime(EncodeDate(2026, 9, 15)), Variant(5.0)});
  f->qryApplied->SetColumns(
      {{"Applied_ID", ftInteger}, {"Payment_ID", ftInteger}, {"Fee_Name", ftString, 30}, {"Applied_Amount", ftCurrency}});
  // The fees of payment 11 add up to its 30.00 and the one of payment 12 to its 12.50, while
  // payment 13 has none.
  f->qryApplied->AddRow({Variant(1), Variant(11), Variant("Registration"), Variant(20.0)});
  f->qryApplied->AddRow({Variant(2), Variant(11), Variant("Book"), Variant(10.0)});
  f->qryApplied->AddRow({Variant(3), Variant(12), Variant("Uniform"), Variant(12.5)});
  f->qryPayments->Open();
  // The rows are added either way, so a test that leaves the dataset closed can open it later and
  // find them.
  if (openApplied) f->qryApplied->Open();
  f->Show();
  return f;
}

void AddAppliedFees(TFormPayments* f, int paymentId, int count) {
  // The dataset is closed while rows are added and opened afterwards, even if it was closed before
  // the call. New ids run from 101 to 100 + count, clear of the first three, but a second call
  // would use them again.
  f->qryApplied->Close();
  for (int i = 1; i <= count; ++i)
    f->qryApplied->AddRow({Variant(100 + i), Variant(paymentId), Variant("Extra " + IntToStr(i)), Variant(1.0)});
  f->qryApplied->Open();
}

TGridColumn* Col(TGridView* v, const std::string& name) {
  TGridColumn* c = v->FindColumn(name);
  // EXPECT records the failure and carries on, so a missing column still comes back as null to the
  // caller.
  EXPECT_NE(c, nullptr) << name;
  return c;
}

std::string Names(const std::vector<TGridColumn*>& columns) {
  std::string out;
  for (TGridColumn* c : columns) out += (out.empty() ? "" : " ") + c->Name();
  return out;
}

int RowWhere(TGridView* v, const std::string& column, const std::string& text) {
  TGridColumn* c = v->FindColumn(column);
  for (int i = 0; i < v->RowCount(); ++i)
    if (v->Row(i).kind == TGridRow::Data && v->CellText(v->Row(i).record, c) == text) return i;
  return -1;
}

TWideGrid MakeWideGrid(TForm* form, int bands, int perBand, int rows) {
  TWideGrid w;
  w.grid = new TGrid(form);
  w.grid->SetName("gridWide");
  w.grid->SetParent(form);
  w.grid->SetBounds(0, 0, 600, 300);
  w.view = new TGridBandedTableView(form);
  w.view->SetName("tvWide");
  w.view->GroupByBox = false;
  auto* level = new TGridLevel(form);
  level->SetGridView(w.view);
  w.grid->AddLevel(level);
  auto band = [&](const std::string& caption, TGridBand::TFixedKind kind) {
    TGridBand* b = w.view->AddBand();
    b->Caption = caption;
    b->FixedKind = kind;
    // The new band is the last one, so its index is the count less one; columns are assigned by
    // that index.
    return w.view->BandCount() - 1;
  };
  auto column = [&](const std::string& name, int bandIndex, int width) {
    TGridColumn* c = w.view->CreateColumn();
    c->SetName(name);
    // Drops the "col" prefix, so "colB1C2" is captioned "B1C2"; names passed here need at least
    // three characters.
    c->Caption = name.substr(3);
    c->SetBandIndex(bandIndex);
    c->SetWidth(width);
  };
  const int name = band("Name", TGridBand::fkLeft);
  column("colLast", name, 90);
  column("colFirst", name, 90);
  for (int b = 0; b < bands; ++b) {
    const int index = band("Band " + IntToStr(b + 1), TGridBand::fkNone);
    for (int c = 0; c < perBand; ++c) column("colB" + IntToStr(b + 1) + "C" + IntToStr(c + 1), index, 80);
  }
  column("colFlag", band("Flags", TGridBand::fkRight), 60);
  TGridDataController& data = w.view->DataController();
  // The record count is set before the cells are written. With the defaults there are 2 + 9 * 10 +
  // 1 = 93 columns and 40 rows, so 3720 values.
  data.SetRecordCount(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < w.view->ColumnCount(); ++c)
      data.SetValue(r, w.view->Columns(c), Variant("r" + IntToStr(r) + "c" + IntToStr(c)));
  // The cells were written directly to the controller, so the view is rebuilt once at the end.
  w.view->Rebuild();
  return w;
}

}  // namespace kstest
