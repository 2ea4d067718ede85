// The member profile's layout: US Letter portrait, margins of 0.5 in, one
// group per member starting a new page and a page set of its own.  The
// member page is the detail band; the status pages of the current books
// are the group footer's sub-report, each book's band as high as a page's
// body, so every book takes a page of its own.
//
// The attendance grid and the section columns are made per member and per
// book in the BeforePrint of their band instance: they go with that
// instance, so nothing of one member reaches the next.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/foundation/session_state.h"
#include "app/foundation/report_item_styles.h"
#include "app/reports/member_profile_report.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

// The helpers have a namespace of their own: the files of a batch share
// their file scope.
namespace member_profile_layout {

// Measures in this block are inches; the helpers below turn them into report units with Inches().
// kRow is the line pitch that most text items and AddRows build on.
constexpr double kRow = 0.18;
constexpr double kBodyWidth = 7.5;
// Part of the sum for kBookPageHeight: 11 - 1 - 0.3 = 9.7. A higher footer makes the book band
// lower by itself, which keeps it to one page.
constexpr double kFooterHeight = 0.3;
// A page's body: Letter less the margins and the footer.
constexpr double kBookPageHeight = 11 - 0.5 - 0.5 - kFooterHeight;
// Four columns of 1.875 fill the 7.5 inch body exactly; AddSections divides its entries by four to
// match.
constexpr double kSectionColumn = 1.875;
constexpr double kSectionRow = 0.16;
// Leaves room under the notes, which start at 2.5 and are 0.4 high, so they end at 2.9.
constexpr double kSectionsTop = 3.2;

// Takes inches, where MakeLabel takes report units; passing a value already converted would scale
// it twice.
TReportItem Label(std::string aName, double aLeft, double aTop, double aWidth, std::string aCaption) {
  return MakeLabel(std::move(aName), Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(kRow), std::move(aCaption));
}

// Callers leave aPipeline null where the field belongs to the dataset their layout runs on, and
// name a dataset where it does not, such as member fields on a book's page.
TReportItem Field(std::string aName, double aLeft, double aTop, double aWidth, std::string aField,
                  TDataSet* aPipeline = nullptr) {
  TReportItem i = MakeDBText(std::move(aName), Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(kRow), std::move(aField));
  i.Pipeline = aPipeline;
  return i;
}

TReportItem Sized(TReportItem aItem, int aSize) {
  aItem.Font.Size = aSize;
  return aItem;
}

// Replaces the whole style, so an item that was bold before comes out underlined and no longer
// bold.
TReportItem Underlined(TReportItem aItem) {
  aItem.Font.Style = fsUnderline;
  return aItem;
}

// Ties the item's place to the one named in aBelow. The link is by name, so a renamed item has to
// be renamed here too.
TReportItem Shifted(TReportItem aItem, std::string aBelow) {
  aItem.ShiftRelativeTo = std::move(aBelow);
  return aItem;
}

// With a field name the box follows the data; without one the caller sets Checked itself, as the
// attendance grid does.
TReportItem CheckBox(std::string aName, double aLeft, double aTop, std::string aField = "",
                     TDataSet* aPipeline = nullptr) {
  TReportItem c;
  c.Kind = TReportItemKind::CheckBox;
  c.Name = std::move(aName);
  c.Left = Inches(aLeft);
  c.Top = Inches(aTop);
  c.Width = Inches(0.156);
  c.Height = Inches(0.177);
  c.DataField = std::move(aField);
  c.Pipeline = aPipeline;
  return c;
}

// The picture keeps its proportions and is centred in the given box, so a narrow photo leaves
// space at the sides instead of being stretched.
TReportItem Image(std::string aName, double aLeft, double aTop, double aWidth, double aHeight, TDataSet* aPipeline,
                  std::string aField) {
  TReportItem i;
  i.Kind = TReportItemKind::DBImage;
  i.Name = std::move(aName);
  i.Left = Inches(aLeft);
  i.Top = Inches(aTop);
  i.Width = Inches(aWidth);
  i.Height = Inches(aHeight);
  i.Pipeline = aPipeline;
  i.DataField = std::move(aField);
  i.KeepProportions = true;
  i.Center = true;
  return i;
}

// The heading captions and the value fields of a block, one per row.
void AddRows(std::vector<TReportItem>& aItems, const std::string& aPrefix, double aLeft, double aValueLeft,
             double aTop, double aValueWidth,
             const std::vector<std::pair<std::string, std::string>>& aRows, TDataSet* aPipeline) {
  // Item names are built from prefix and field name, and Find goes by name. The household block
  // needs its prefix because Filing_Name and Mailing_Name also stand in the member block.
  double top = aTop;
  for (const auto& [caption, field] : aRows) {
    // The caption takes the space up to the value less a gap of 0.05: with the values at 0.95 it
    // is 0.9 wide.
    aItems.push_back(Label("ppLabel" + aPrefix + field, aLeft, top, aValueLeft - aLeft - 0.05, caption));
    aItems.push_back(Underlined(Field("ppDBText" + aPrefix + field, aValueLeft, top, aValueWidth, field, aPipeline)));
    top += kRow;
  }
}

// Reads the current record. A null, closed or empty dataset gives empty text, so the print
// handlers need no checks for a member without a household, for example.
std::string Text(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return "";
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// The same rule as Text with 0 for nothing, which the footer's way back to a member relies on: 0
// means no record to return to.
int32_t Int(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return 0;
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

// The church's name and address at the right of a heading.
void AddChurch(std::vector<TReportItem>& aItems, const std::string& aSuffix) {
  // The captions start empty. The suffix keeps the names of the two headings apart, and the status
  // page uses it to find and fill its own three labels.
  aItems.push_back(Right(Bold(Label("ppLabelChurchName" + aSuffix, 4.5, 0, 3, ""))));
  aItems.push_back(Right(Label("ppLabelAddressLine1" + aSuffix, 4.5, kRow, 3, "")));
  aItems.push_back(Right(Label("ppLabelCityStatePostal" + aSuffix, 4.5, 2 * kRow, 3, "")));
}

// Rows of 0.16 at 8 points; the member page gives this list a fixed box, so the row height decides
// how many contacts it holds.
TReportLayout Contacts(TDataSet* aComm) {
  TReportLayout sub;
  sub.Name = "ppChildReportComm";
  sub.Pipeline = aComm;
  sub.Detail.Name = "ppDetailBandComm";
  sub.Detail.Height = Inches(0.16);
  sub.Detail.Items = {Sized(Field("ppDBTextCommType", 0, 0, 0.95, "Type"), 8),
                      Sized(Field("ppDBTextCommDisplayAs", 1.0, 0, 1.75, "Display_As"), 8),
                      Sized(Field("ppDBTextCommContactPerson", 2.8, 0, 1.2, "Contact_Person"), 8)};
  return sub;
}

// The attendance grid's band: made per member from the attendance rows.
void BuildAttendanceGrid(TReportMemberProfile& w, TReportBand& aBand) {
  // Walks the attendance rows once and adds one column for each: a date label, a club box and, if
  // church attendance is wanted, a church box. Dates with an excuse are gathered for the line
  // underneath.
  const bool church = w.cxCheckBoxIncludeChurchAttendance->Checked();
  TDataSet* rows = w.qryAttendance;
  std::string excused;
  int i = 0;
  if (rows->Active()) {
    for (rows->First(); !rows->Eof(); rows->Next(), ++i) {
      // Columns are 0.175 apart from 0.5: the first stands at 0.5, the eleventh at 2.25. The
      // fortieth starts at 7.325 and is the last whose box still ends inside the 7.5 inch body.
      const double left = 0.5 + 0.175 * i;
      const TDateTime date = rows->FieldByName("Session_Date")->AsDateTime();
      const std::string n = IntToStr(i);
      TReportItem label = Label("ppLabelAttendDate" + n, left, 0.22, 0.15, FormatDateTime("m/d", date));
      // The date is turned on its side, so the height of 0.33 has to hold the length of the text.
      // It ends at 0.55, just above the club box at 0.57.
      label.Angle = 90;
      label.Height = Inches(0.33);
      label.Font.Size = 8;
      aBand.Items.push_back(label);
      TReportItem club = CheckBox("ppCheckBoxClub" + n, left, 0.57);
      // The value is fixed now, because the columns come from different rows and the dataset will
      // have moved on. Null reads as 0, so the box stays empty.
      club.Checked = Int(rows, "Attend") == 1;
      aBand.Items.push_back(club);
      if (church) {
        TReportItem sunday = CheckBox("ppCheckBoxChurch" + n, left, 0.75);
        sunday.Checked = Int(rows, "SS_Attend") == 1;
        aBand.Items.push_back(sunday);
      }
      if (Int(rows, "Attend_Excused") == 1) excused += " " + DateToStr(date) + "(club)";
      if (church && Int(rows, "SS_Attend_Excused") == 1) excused += " " + DateToStr(date) + "(church)";
    }
    // The loop ends past the last row; going back to the first leaves the dataset on a record for
    // whoever reads it next.
    rows->First();
  }
  aBand.Find("ppLabelAttendanceHeading")->Caption = w.AttendanceHeadingText;
  // Looked up after the loop on purpose: adding items can move the vector's storage, and a pointer
  // taken earlier would then dangle.
  TReportItem* line = aBand.Find("ppLabelExcused");
  line->Caption = excused.empty() ? std::string() : "Attendance was excused on: " + excused;
  // The excused line stands at 0.98 and is 0.2 high, so the band needs 1.25 to hold it and gives
  // the space back when nobody was excused.
  aBand.Height = Inches(excused.empty() ? 1.0 : 1.25);
  aBand.Find("ppLabelAttendanceRatio")->Visible = church;
  aBand.Find("ppLabelChurchRow")->Visible = church;
  aBand.Find("ppLabelAttendanceRatio")->Caption = "(club attendance ratio: " + Text(w.qryMember, "vAttendanceRatio") + ")";
}

// No Pipeline is set, because one band holds the whole grid and its BeforePrint walks
// qryAttendance itself. A pipeline would bring the band, and so the full grid, once per row.
TReportLayout Attendance(TReportMemberProfile& w) {
  TReportLayout sub;
  sub.Name = "ppChildReportAttendance";
  sub.Detail.Name = "ppDetailBandAttendance";
  sub.Detail.Height = Inches(1.0);
  sub.Detail.Items = {
      Bold(Label("ppLabelAttendanceHeading", 0, 0, 2.2, "")),
      Label("ppLabelAttendanceRatio", 2.3, 0, 3, ""),
      Label("ppLabelClubRow", 0, 0.57, 0.48, "Club:"),
      Label("ppLabelChurchRow", 0, 0.75, 0.48, "Church:"),
      Sized(MakeLabel("ppLabelExcused", 0, Inches(0.98), Inches(kBodyWidth), Inches(0.2), ""), 8),
  };
  for (const char* n : {"ppLabelClubRow", "ppLabelChurchRow"}) sub.Detail.Find(n)->Font.Size = 8;
  // The handler keeps a plain pointer to the window, so the window has to live at least as long as
  // the layout.
  TReportMemberProfile* win = &w;
  sub.Detail.BeforePrint = [win](TReportBand& band, TReportContext&) { BuildAttendanceGrid(*win, band); };
  return sub;
}

TReportLayout BookHistory(TReportMemberProfile& w) {
  TReportLayout sub;
  sub.Name = "ppChildReportBookHistory";
  sub.Pipeline = w.qryBookHistory;
  sub.Title.Name = "ppTitleBandBookHistory";
  sub.Title.Height = Inches(0.38);
  // Headings run over two lines, the upper at 0 and the lower at kRow; the title height of 0.38
  // holds both.
  auto head = [](std::string name, double left, double top, double width, std::string caption) {
    return Bold(Label(std::move(name), left, top, width, std::move(caption)), 8);
  };
  sub.Title.Items = {
      head("ppLabelCurrent", 0, kRow, 0.5, "Current"),      head("ppLabelItemNumber", 0.55, kRow, 0.7, "Item #"),
      head("ppLabelBookName", 1.3, kRow, 2.1, "Book Name"),  head("ppLabelPercent", 3.5, 0, 0.55, "%"),
      head("ppLabelComplete", 3.5, kRow, 0.55, "Complete"),  head("ppLabelDate", 4.1, 0, 0.7, "Date"),
      head("ppLabelCompleted", 4.1, kRow, 0.7, "Completed"), head("ppLabelClubYear", 4.85, 0, 0.7, "Club Year"),
      head("ppLabelClubYearCompleted", 4.85, kRow, 0.7, "Completed"),
      head("ppLabelBookAwards", 5.6, kRow, 1.9, "Book Awards Earned"),
  };
  sub.Detail.Name = "ppDetailBandBookHistory";
  sub.Detail.Height = Inches(kRow);
  // Lets a book with several awards take more than one row; the nested award list at the right
  // sets the height.
  sub.Detail.Grows = true;
  TReportLayout awards;
  awards.Name = "ppChildReportBookAward";
  // The award list runs for each history row, so qryBookAward has to follow the current record of
  // qryBookHistory.
  awards.Pipeline = w.qryBookAward;
  awards.Detail.Height = Inches(0.16);
  awards.Detail.Items = {Sized(Field("ppDBTextBookAwardName", 0, 0, 1.9, "Award_Name"), 8)};
  // Held in a variable because alignment has to be set before the item is copied into the band's
  // list. The completed date's format is handled the same way.
  TReportItem percent = Field("ppDBTextPercentComplete", 3.5, 0, 0.4, "Percent_Complete");
  percent.Alignment = TTextAlignment::Right;
  TReportItem completed = Field("ppDBTextCompletedDate", 4.1, 0, 0.7, "Completed_Date");
  completed.DisplayFormat = "m/d/yyyy";
  sub.Detail.Items = {
      CheckBox("ppDBCheckBoxIsCurrent", 0.15, 0, "IsCurrent"),
      Field("ppDBTextItemNumber", 0.55, 0, 0.7, "Item_Number"),
      Field("ppDBTextBookName", 1.3, 0, 2.15, "Book_Name"),
      percent,
      completed,
      Field("ppDBTextClubYearCompleted", 4.85, 0, 0.7, "vClubYearCompleted"),
      MakeSubReport("ppSubReportBookAward", Inches(5.6), 0, Inches(1.9), awards),
  };
  // Runs after the list is built and touches just the text fields; the check box and the award
  // list keep their own settings.
  for (TReportItem& i : sub.Detail.Items)
    if (i.Kind == TReportItemKind::DBText) i.Font.Size = 9;
  return sub;
}

TReportLayout Awards(TReportMemberProfile& w) {
  TReportLayout sub;
  sub.Name = "ppChildReportAward";
  sub.Pipeline = w.qryAward;
  sub.Title.Name = "ppTitleBandAward";
  sub.Title.Height = Inches(0.2);
  sub.Title.Items = {Bold(Label("ppLabelAwardClubYear", 0, 0, 0.85, "Club Year"), 8),
                     Bold(Label("ppLabelAwardItemNumber", 0.9, 0, 0.75, "Item #"), 8),
                     Bold(Label("ppLabelAwardName", 1.7, 0, 2.45, "Award Name"), 8),
                     Bold(Label("ppLabelAwardReceived", 4.2, 0, 0.85, " Received"), 8),
                     Bold(Label("ppLabelAwardNote", 5.1, 0, 2.4, "Note"), 8)};
  sub.Detail.Name = "ppDetailBandAward";
  sub.Detail.Height = Inches(0.17);
  // The format is set before the copy into Items below; a change to this variable afterwards would
  // not reach the band.
  TReportItem received = Field("ppDBTextAwardDateReceived", 4.2, 0, 0.85, "Date_Received");
  received.DisplayFormat = "m/d/yyyy";
  sub.Detail.Items = {Field("ppDBTextAwardClubYear", 0, 0, 0.85, "Club_Year"),
                      Field("ppDBTextAwardItemNumber", 0.9, 0, 0.75, "Item_Number"),
                      Field("ppDBTextAwardAwardName", 1.7, 0, 2.45, "Award_Name"), received,
                      Field("ppDBTextAwardNote", 5.1, 0, 2.4, "Note")};
  for (TReportItem& i : sub.Detail.Items) i.Font.Size = 9;
  return sub;
}

// One book's sections in four columns, filled down: the heading at aTop,
// then the rows; the bottom of what they took.
double AddSections(TReportBand& aBand, TDataSet* aSections, const std::string& aKey, const std::string& aHeading,
                   double aTop) {
  aBand.Items.push_back(Bold(Label("ppLabel" + aKey, 0, aTop, 3, aHeading)));
  // The entries are gathered first because the number of rows, and with it the place of the first
  // column break, depends on the total.
  std::vector<std::pair<std::string, std::string>> entries;
  if (aSections->Active()) {
    for (aSections->First(); !aSections->Eof(); aSections->Next()) {
      TField* done = aSections->FindField("Completed_Date");
      // A null date and a date of 0 both mean not completed: the section is still listed, with an
      // empty date in front of its name.
      const bool dated = done != nullptr && !done->IsNull() && done->AsDateTime() != 0;
      entries.push_back({dated ? DateToStr(done->AsDateTime()) : std::string(), Text(aSections, "Section_Name")});
    }
  }
  // Rounds up: 10 sections give 13 / 4 = 3 rows, filled as 3, 3, 3 and 1. Five give 2 rows and
  // leave the fourth column empty. No sections give 0 rows.
  const size_t rows = (entries.size() + 3) / 4;
  const double top = aTop + 0.2;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Quotient and remainder turn the index into column and row: with 3 rows, entry 7 goes to
    // column 2 at 3.75 inches, row 1. The floor of 1 keeps the divisor from being zero.
    const double left = kSectionColumn * static_cast<double>(i / std::max<size_t>(rows, 1));
    const double y = top + kSectionRow * static_cast<double>(i % std::max<size_t>(rows, 1));
    const std::string n = aKey + IntToStr(static_cast<int>(i));
    TReportItem date = MakeLabel("ppLabelDate" + n, Inches(left), Inches(y), Inches(0.62), Inches(kSectionRow),
                                 entries[i].first);
    // The date takes 0.62 and the name starts at 0.67, ending 0.03 before the next column so that
    // neighbours do not touch.
    TReportItem name = MakeLabel("ppLabelName" + n, Inches(left + 0.67), Inches(y), Inches(kSectionColumn - 0.7),
                                 Inches(kSectionRow), entries[i].second);
    // Goes through pointers so that the font reaches the two items themselves, and comes before
    // they are copied into the band.
    for (TReportItem* t : {&date, &name}) t->Font = TFont{"Arial Narrow", 8, 0, clBlack};
    date.Alignment = TTextAlignment::Right;
    aBand.Items.push_back(date);
    aBand.Items.push_back(name);
  }
  // With no sections this is just below the heading, so the next block still follows at the right
  // place.
  return top + kSectionRow * static_cast<double>(rows);
}

TReportLayout BookDetails(TReportMemberProfile& w) {
  // The sub-report runs on the books, so the member's fields in the heading name this dataset
  // themselves; fields without one belong to the book.
  TDataSet* m = w.qryMember;
  TDataSet* b = w.qryBook;
  TReportLayout sub;
  sub.Name = "ppChildReportBookDetails";
  sub.Pipeline = b;
  TReportBand& d = sub.Detail;
  d.Name = "ppDetailBandBookDetails";
  d.Height = Inches(kBookPageHeight);
  d.Items = {
      Bold(Label("ppLabelStatusTitle", 0, 0, 4, "Current Handbook Status Report"), 12),
      Label("ppLabelPreparedOnBook", 0, 0.25, 3, ""),
      Label("ppLabelBookFor", 0, 0.45, 0.3, "for"),
      Bold(Field("ppDBTextBookMailingName", 0.3, 0.45, 4, "Mailing_Name", m)),
      Field("ppDBTextBookFilingName", 0, 0.65, 2.1, "Filing_Name", m),
      Field("ppDBTextBookGender", 2.2, 0.65, 0.65, "Gender", m),
      Label("ppLabelBookAge", 2.9, 0.65, 0.35, "age:"),
      Field("ppDBTextBookAge", 3.25, 0.65, 0.3, "vAge", m),
      Label("ppLabelBookGrade", 3.6, 0.65, 0.45, "Grade:"),
      Field("ppDBTextBookGrade", 4.05, 0.65, 0.4, "Grade", m),
      Label("ppLabelBookClub", 0, 0.85, 0.45, "Club:"),
      Field("ppDBTextBookClub", 0.45, 0.85, 4.5, "vClubNameTeamName", m),
      Label("ppLabelRegistered", 0, 1.05, 0.8, "Registered:"),
      Field("ppDBTextRegistered", 0.8, 1.05, 1.2, "Registration_Date", m),
      Label("ppLabelBookAttendance", 2.2, 1.05, 1.2, "Attendance Ratio:"),
      Field("ppDBTextBookAttendance", 3.4, 1.05, 0.7, "vAttendanceRatio", m),
      Label("ppLabelBookStatus", 4.2, 1.05, 0.5, "Status:"),
      Field("ppDBTextBookStatus", 4.7, 1.05, 1, "Status", m),
      Field("ppDBTextLeaderName", 0, 1.25, 4, "vLeaderName", m),
      Bold(Field("ppDBTextBookBookName", 0, 1.55, 2.9, "Book_Name")),
      Field("ppDBTextInventoryDescription", 3.0, 1.55, 4.5, "vInventoryDescription"),
      Bold(Label("ppLabelPctHeading", 0, 1.85, 0.5, "%"), 8),
      Bold(Label("ppLabelPctComplete", 0, 2.0, 0.75, " Complete "), 8),
      Right(Field("ppDBTextBookPercent", 0, 2.2, 0.45, "Percent_Complete")),
      Bold(Label("ppLabelRequiredSections", 1.4, 1.85, 1.4, " Required Sections "), 8),
      Bold(Label("ppLabelDone", 1.4, 2.0, 0.7, "Done      "), 8),
      Field("ppDBTextSummary", 1.4, 2.2, 1.4, "vSummaryText"),
      Bold(Label("ppLabelAvgPerWeek", 2.9, 2.0, 0.7, "Avg/wk*"), 8),
      Field("ppDBTextAvgPerWeek", 2.9, 2.2, 0.7, "vAvgSectionsPerWeek"),
      Bold(Label("ppLabelNeeded", 3.7, 2.0, 0.7, "Needed**"), 8),
      Field("ppDBTextNeeded", 3.7, 2.2, 0.7, "vSectionsNeededToFinish"),
      Bold(Label("ppLabelOn", 4.5, 1.85, 0.7, "On"), 8),
      Bold(Label("ppLabelSchedule", 4.5, 2.0, 0.7, "Schedule"), 8),
      CheckBox("ppDBCheckBoxOnSchedule", 4.7, 2.2, "vOnSchedule"),
      Bold(Label("ppLabelEstimated", 5.4, 1.85, 0.9, "Estimated"), 8),
      Bold(Label("ppLabelCompletion", 5.4, 2.0, 0.9, "Completion"), 8),
      Field("ppDBTextFinishDate", 5.4, 2.2, 0.9, "vFinishDate"),
      Label("ppLabelNotes", 0, 2.5, 0.5, "Notes:"),
      Field("ppDBMemoNotes", 0.5, 2.5, 7.0, "Notes"),
      Sized(Label("ppLabelStatusFootnote", 0, kBookPageHeight - 0.25, kBodyWidth,
                  "* Avg # of sections/wk starting from date of first completed section  **Avg/wk needed to finish the "
                  "book in the current club year"),
            7),
  };
  d.Find("ppDBTextAvgPerWeek")->DisplayFormat = "##.#";
  d.Find("ppDBTextFinishDate")->DisplayFormat = "m/d/yyyy";
  // Built as a text field and then made a memo for longer notes. The pointer must not be used past
  // AddChurch, which adds items and may move them.
  TReportItem* notes = d.Find("ppDBMemoNotes");
  notes->Kind = TReportItemKind::Memo;
  notes->Height = Inches(0.4);
  AddChurch(d.Items, "Book");
  // The progress bar in its frame.
  TReportItem frame = MakeShape("ppShapeProgressFrame", Inches(0.55), Inches(2.22), Inches(0.646), Inches(0.14));
  d.Items.push_back(frame);
  // The bar starts with no width. At its full 0.6 it runs from 0.573 to 1.173 inside a frame from
  // 0.55 to 1.196, which leaves 0.023 at both ends.
  TReportItem bar = MakeShape("ppShapeProgressBarPercent", Inches(0.573), Inches(0.0) + Inches(2.24), 0, Inches(0.10));
  bar.Brush.Color = clSilver;
  // No outline is drawn, so the grey area alone shows the percentage.
  bar.Pen.Style = TPenStyle::psClear;
  d.Items.push_back(bar);
  TReportMemberProfile* win = &w;
  // Fills the band instance about to print. Items are found by name in that instance, since
  // pointers into the layout's own band would not reach it.
  d.BeforePrint = [win, b](TReportBand& band, TReportContext&) {
    band.Find("ppLabelPreparedOnBook")->Caption = win->PreparedOnText;
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{"ppLabelChurchNameBook", &win->ChurchName},
                                     {"ppLabelAddressLine1Book", &win->ChurchAddress},
                                     {"ppLabelCityStatePostalBook", &win->ChurchCityStatePostal}})
      band.Find(name)->Caption = *text;
    // Finished before AddSections is called, because that adds items and could leave this pointer
    // dangling.
    TReportItem* shape = band.Find("ppShapeProgressBarPercent");
    shape->Width = ProgressBarWidth(Int(b, "Percent_Complete"));
    shape->Visible = shape->Width > 0;
    // The second block follows the first: 10 required sections take 3 rows, so 3.2 + 0.2 + 0.48 =
    // 3.88 is the bottom, and the extra sections start at 4.08.
    const double extraTop = AddSections(band, win->qrySectionsReq, "Req", "Required Sections ", kSectionsTop) + 0.2;
    AddSections(band, win->qrySectionsExtra, "Extra", "Review/Extra Credit Sections ", extraTop);
  };
  return sub;
}

TReportLayout Build(TReportMemberProfile& w) {
  TDataSet* m = w.qryMember;
  TDataSet* h = w.qryHousehold;
  TReportLayout l;
  l.Name = "ppReport";
  l.DocumentName = "Member Profile";
  l.Page.LeftMargin = l.Page.RightMargin = l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  // The size of a member's page set, used by the page description in the footer, is known only
  // after the pages have been laid out once.
  l.TwoPass = true;
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.Pipeline = m;

  TReportGroup member;
  member.Name = "Person_ID";
  // A new group starts when this value changes, so the member rows have to arrive with the same
  // person's rows together.
  member.BreakField = "Person_ID";
  member.NewPage = true;
  member.ResetPageNumbers = true;
  member.Footer.Name = "ppGroupFooterBand2";
  member.Footer.Grows = true;
  TReportItem details = MakeSubReport("ppSubReportBookDetails", 0, 0, Inches(kBodyWidth), BookDetails(w));
  member.Footer.Items = {details};
  TReportMemberProfile* win = &w;
  // A group footer is made once the pipeline has moved on to the next
  // member: the status pages go back to the member of the group for their
  // books and forward again after them.
  auto back = std::make_shared<int32_t>(0);
  // A person of 0 means stay where you are; otherwise the member query goes to that record, and
  // the queries that depend on it are read from there.
  const auto moveTo = [win](int32_t aPerson) {
    if (aPerson != 0) win->qryMember->Locate("Person_ID", Variant(aPerson), {});
  };
  // Say the footer of member 12 prints while the query stands on 15: it goes to 12, keeps 15 in
  // back, and AfterPrint returns to 15. After the last member the query has not left that record,
  // so no move is made and back stays 0.
  member.Footer.BeforePrint = [win, back, moveTo](TReportBand& band, TReportContext& ctx) {
    *back = 0;
    band.Visible = false;
    // The band was hidden just above, so leaving here, when section details are not wanted or
    // there is no group value, prints no status pages.
    if (!win->cxCheckBoxIncludeSectionDetails->Checked() || ctx.GroupValues.empty()) return;
    const int32_t printed = std::atoi(ctx.GroupValues.front().c_str());
    const int32_t current = Int(win->qryMember, "Person_ID");
    if (current != printed) {
      moveTo(printed);
      *back = current;
    }
    // Tested after the move, because qryBook has to show the books of the printed member and not
    // those of the next one.
    band.Visible = win->qryBook->Active() && !win->qryBook->IsEmpty();
    if (!band.Visible) {
      // A hidden band goes back at once instead of waiting for AfterPrint; clearing back then
      // makes a later AfterPrint harmless, as 0 moves nothing.
      moveTo(*back);
      *back = 0;
    }
  };
  // Without this return the report would go on from the printed member again. The value is shared
  // through the pointer, so both handlers see it even when the group is copied.
  member.Footer.AfterPrint = [back, moveTo](TReportBand&, TReportContext&) {
    moveTo(*back);
    *back = 0;
  };
  // Adds a copy, so the group has to be complete by now; later changes to the local variable would
  // not reach the report.
  l.Groups.push_back(member);

  // ---- the member page
  TReportBand& d = l.Detail;
  d.Name = "ppDetailBandMember";
  d.Height = Inches(6.0);
  d.Grows = true;
  std::vector<TReportItem>& items = d.Items;
  items = {
      Bold(Label("ppLabelTitle", 0, 0, 3.5, "Handbook and Award History")),
      Label("ppLabelFor", 0, 0.2, 0.3, "for"),
      Bold(Field("ppDBTextMailingName", 0.3, 0.2, 3, "Mailing_Name")),
      Label("ppLabelPreparedOn", 0, 0.4, 3, ""),
      Bold(Label("ppLabelConfidential", 2.75, 0.55, 2, "- CONFIDENTIAL -")),
      Bold(Label("ppLabelMemberHeading", 0, 0.8, 1, "Member ")),
      MakeLine("ppLineMember", Inches(0.8), Inches(0.89), Inches(5.3)),
  };
  // back() and the fixed indexes rely on the order of the list above: 3 is the prepared-on line, 4
  // the confidential mark and the last the ruled line. An item put in before them shifts the
  // count.
  items.back().Pen.Width = Inches(0.01);
  items[3].Font.Style = fsItalic;
  items[4].Alignment = TTextAlignment::Center;
  AddChurch(items, "");
  AddRows(items, "", 0, 0.95, 1.0, 2.0,
          {{"Member Type:", "Member_Type"}, {"Status:", "Status"}, {"First Name:", "First_Name"},
           {"Last Name:", "Last_Name"}, {"Suffix:", "Suffix"}, {"Nickname:", "Nickname"},
           {"Preferred:", "Preferred_Name"}, {"Filing Name:", "Filing_Name"}},
          nullptr);
  AddRows(items, "", 3.05, 4.05, 1.0, 2.1,
          {{"Mailing Name:", "Mailing_Name"}, {"Gender:", "Gender"}, {"Grade:", "Grade"}, {"Birth Date:", "Birth_Date"},
           {"Age:", "vAge"}, {"Current Club:", "Club_Name"}, {"Current Team:", "Team_Name"}},
          nullptr);
  // The name is the one AddRows builds from an empty prefix and the field name; if that row is
  // taken out, the check leaves the format undone.
  if (TReportItem* birth = d.Find("ppDBTextBirth_Date")) birth->DisplayFormat = "m/d/yyyy";
  items.push_back(MakeShape("ppShapePhotoFrame", Inches(6.3), Inches(1.0), Inches(1.06), Inches(1.28)));
  items.push_back(Image("ppDBImagePhoto", 6.3, 1.0, 1.06, 1.28, w.tblPhoto, "Image"));
  items.push_back(Image("ppDBImageLogo", 6.335, 2.35, 0.99, 0.51, w.qryLogo, "Logo"));
  items.push_back(Sized(Field("ppDBTextTeamColor", 6.3, 2.9, 1.06, "Team_Color"), 8));
  // Centres the team colour under the logo and has to stay right behind the line that adds it.
  items.back().Alignment = TTextAlignment::Center;

  // ---- the household
  items.push_back(Bold(Label("ppLabelHouseholdHeading", 0, 3.1, 1, "Household ")));
  items.push_back(MakeLine("ppLineHousehold", Inches(0.9), Inches(3.19), Inches(2.5)));
  AddRows(items, "Household", 0, 0.95, 3.3, 2.5,
          {{"Filing Name:", "Filing_Name"}, {"Mailing Name:", "Mailing_Name"}, {"Parent(s):", "Parent_Name"},
           {"Address:", "Address_Line1"}},
          h);
  // Takes the fifth slot, 3.3 + 4 * 0.18 = 4.02, straight after the four rows of AddRows. It is a
  // label because it joins city, state and postal code, which BeforePrint puts in.
  items.push_back(Underlined(Label("ppLabelCityLine", 0.95, 3.3 + 4 * kRow, 2.5, "")));
  items.push_back(Label("ppLabelFamilyChurch", 0, 3.3 + 5 * kRow, 0.9, "Family Church:"));
  items.push_back(Underlined(Field("ppDBTextFamilyChurch", 0.95, 3.3 + 5 * kRow, 2.5, "Church_Name", h)));
  items.push_back(Bold(Label("ppLabelContactHeading", 3.6, 3.1, 1.2, "Contact Info ")));
  TReportItem contacts = MakeSubReport("ppSubReportComm", Inches(3.6), Inches(3.3), Inches(3.9), Contacts(w.qryComm));
  // A fixed height of 1.29 holds eight contact rows of 0.16 and ends at 4.59, above the allergy
  // line at 4.65. Growing would run into the items below, which are not tied to it.
  contacts.Height = Inches(1.29);
  contacts.Grows = false;
  items.push_back(contacts);

  // This line and the next start empty and get their text per member, so a member without
  // allergies or leader service shows nothing there.
  items.push_back(Label("ppLabelAllergies", 0, 4.65, kBodyWidth, ""));
  items.push_back(Label("ppLabelStudentLeader", 0, 4.85, kBodyWidth, ""));

  // ---- attendance, handbooks, awards
  TReportItem attendance = MakeSubReport("ppSubReportAttendance", 0, Inches(5.1), Inches(kBodyWidth), Attendance(w));
  attendance.Height = Inches(1.0);
  attendance.KeepTogether = true;
  items.push_back(attendance);
  // From here the items hang on one another by name: the heading on the attendance grid, the
  // history on its heading, the awards heading on the history, and the award list on the awards
  // heading. A broken link leaves the rest at its design position.
  items.push_back(Shifted(Bold(Label("ppLabelHandbookHistory", 0, 5.2, 2, "Handbook History ")), "ppSubReportAttendance"));
  TReportItem books = MakeSubReport("ppSubReportBookHistory", 0, Inches(5.4), Inches(kBodyWidth), BookHistory(w));
  items.push_back(Shifted(books, "ppLabelHandbookHistory"));
  items.push_back(Shifted(Bold(Label("ppLabelAwardsHeading", 0, 5.55, 0.7, "Awards ")), "ppSubReportBookHistory"));
  // The two small lines beside the awards heading hang on the book history as the heading does, so
  // the three keep their places to one another.
  items.push_back(Shifted(Sized(Label("ppLabelAwardSources", 0.75, 5.57, 4.4, ""), 8), "ppSubReportBookHistory"));
  items.push_back(Shifted(Sized(Label("ppLabelExcluding", 0.75, 5.73, 4.4, ""), 8), "ppSubReportBookHistory"));
  TReportItem awards = MakeSubReport("ppSubReportAward", 0, Inches(5.93), Inches(kBodyWidth), Awards(w));
  items.push_back(Shifted(awards, "ppLabelAwardsHeading"));

  d.BeforePrint = [win, m, h](TReportBand& band, TReportContext&) {
    band.Find("ppLabelCityLine")->Caption =
        Text(h, "City") + ", " + Text(h, "State") + " " + Text(h, "Postal_Code");
    const int32_t person = Int(m, "Person_ID");
    // The lookup goes by the person's number; the name in the note is the preferred one.
    band.Find("ppLabelStudentLeader")->Caption =
        win->StudentLeader(person) ? "Note: " + Text(m, "Preferred_Name") + " has served as a Student Leader"
                                            : std::string();
    const std::string allergies = Text(m, "Allergies");
    // A value of blanks counts as none, so the word "Allergies:" does not stand there with nothing
    // after it.
    band.Find("ppLabelAllergies")->Caption = Trim(allergies).empty() ? std::string() : "Allergies: " + allergies;
    // Hides the grid as a whole; which rows stand inside it is settled in its own BeforePrint.
    band.Find("ppSubReportAttendance")->Visible = win->cxCheckBoxIncludeAttendance->Checked();
    // The logo depends on the member's club, so its query is opened here, before the band and its
    // logo image are printed.
    win->OpenLogoQuery(Text(m, "Club_Name"));
  };

  // ---- footer
  l.PageFooter.Name = "ppFooterBand";
  // Shares its constant with the book page height, so the two must go on adding up to the page's
  // body.
  l.PageFooter.Height = Inches(kFooterHeight);
  TReportItem confidential = Label("ppLabelFooterConfidential", 2.5, 0.08, 2.5, "- CONFIDENTIAL -");
  // Replaces the whole font, including the default size and style given by Label.
  confidential.Font = TFont{"Courier New", 10, fsBold, clBlack};
  confidential.Alignment = TTextAlignment::Center;
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.4), Inches(kRow), TSystemValue::PrintDateTime),
      confidential,
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2), Inches(kRow),
                            TSystemValue::PageSetDesc)),
  };
  return l;
}

}  // namespace member_profile_layout

// The layout's handlers hold plain pointers to w and to its datasets, so w must outlive the
// returned layout and the datasets must not be replaced in between.
TReportLayout MemberProfileLayout(TReportMemberProfile& w) { return member_profile_layout::Build(w); }

}  // namespace ks
