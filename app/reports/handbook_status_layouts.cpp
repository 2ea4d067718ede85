// The current handbook status report's three layouts, on US Letter:
//
// - Summary (landscape): a block per member with the books sub-report,
//   each book with its bar, statistics, the awards due upon completion,
//   the Journey pin line and the book credits; the last page holds the
//   projected award counts;
// - Detail (landscape): a page per member and current book, the book's
//   statistics and its sections in five columns;
// - Quick View (portrait): grouped by club, a line per member and book
//   with a progress bar in the chosen colour.
#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/report_item_styles.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/reports/handbook_status_report.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/report/engine.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace handbook_status_layouts {

constexpr double kRow = 0.17;
constexpr double kLandscapeWidth = 10.5;
constexpr double kPortraitWidth = 8.0;
constexpr double kSectionColumn = 2.1;
constexpr double kSectionRow = 0.16;

TReportItem Label(std::string aName, double aLeft, double aTop, double aWidth, std::string aCaption, int aSize = 8) {
  TReportItem i = MakeLabel(std::move(aName), Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(kRow), std::move(aCaption));
  i.Font.Size = aSize;
  return i;
}

TReportItem Field(std::string aName, double aLeft, double aTop, double aWidth, std::string aField,
                  TDataSet* aPipeline = nullptr, int aSize = 8) {
  TReportItem i = MakeDBText(std::move(aName), Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(kRow), std::move(aField));
  i.Pipeline = aPipeline;
  i.Font.Size = aSize;
  return i;
}

TReportItem CheckBox(std::string aName, double aLeft, double aTop) {
  TReportItem c;
  c.Kind = TReportItemKind::CheckBox;
  c.Name = std::move(aName);
  c.Left = Inches(aLeft);
  c.Top = Inches(aTop);
  c.Width = Inches(0.14);
  c.Height = Inches(0.14);
  return c;
}

TReportItem Bar(std::string aName, double aLeft, double aTop, double aHeight, TColor aColor) {
  TReportItem bar = MakeShape(std::move(aName), Inches(aLeft), Inches(aTop), 0, Inches(aHeight));
  bar.Brush.Color = aColor;
  bar.Pen.Style = TPenStyle::psClear;
  return bar;
}

std::string Text(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return "";
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

int32_t Int(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return 0;
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

TDateTime Date(TDataSet* aDataSet, const char* aName) {
  if (aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty()) return 0;
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsDateTime();
}

// A date that is set, as text; the empty date prints blank.
std::string DateText(TDataSet* aDataSet, const char* aName) {
  const TDateTime d = Date(aDataSet, aName);
  return d == 0 ? std::string() : DateToStr(d);
}

void SetCaption(TReportBand& aBand, const char* aName, const std::string& aText) {
  if (TReportItem* i = aBand.Find(aName)) i->Caption = aText;
}

// The church's heading at the right of a title band of width aWidth.
void AddChurch(TReportBand& aBand, double aWidth) {
  aBand.Items.push_back(Right(Bold(Label("ppLabelChurchName", aWidth - 3, 0, 3, ""), 10)));
  aBand.Items.push_back(Right(Label("ppLabelAddressLine1", aWidth - 3, 0.18, 3, "", 9)));
  aBand.Items.push_back(Right(Label("ppLabelCityStatePostal", aWidth - 3, 0.34, 3, "", 9)));
}

void Landscape(TReportLayout& l, TDataSet* aPipeline, const std::string& aName) {
  l.Name = aName;
  l.DocumentName = "Current Handbook Status";
  l.Page.Landscape = true;
  l.Page.LeftMargin = l.Page.RightMargin = l.Page.TopMargin = l.Page.BottomMargin = Inches(0.25);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.Preview.Modal = false;
  l.Pipeline = aPipeline;
}

// The statistics labels of a book: cleared, then filled from the figures.
void ShowStats(TReportBand& aBand, const THandbookBookStats& aStats) {
  SetCaption(aBand, "ppLabelDone", aStats.Done);
  SetCaption(aBand, "ppLabelAvgPerWeek", aStats.Average);
  SetCaption(aBand, "ppLabelNeeded", aStats.Average.empty() ? std::string() : aStats.Needed);
  SetCaption(aBand, "ppLabelFinishDate", aStats.FinishDate);
  if (TReportItem* c = aBand.Find("ppCheckBoxOnSchedule")) {
    c->Checked = aStats.OnSchedule;
    c->Visible = !aStats.Average.empty() || !aStats.Done.empty();
  }
}

// ---- Summary

TReportLayout SummaryBooks(TReportCurrentHandbookStatus& w) {
  TReportLayout sub;
  sub.Name = "ppChildReportBooks";
  sub.Pipeline = w.qryBook;
  TReportBand& d = sub.Detail;
  d.Name = "ppDetailBandBooks";
  d.Height = Inches(0.36);
  d.Grows = true;

  TReportLayout awards;
  awards.Name = "ppChildReportBookAward";
  awards.Pipeline = w.qryGen_Book_Award;
  awards.Detail.Name = "ppDetailBandBookAward";
  awards.Detail.Height = Inches(0.15);
  awards.Detail.Items = {Field("ppDBTextBookAwardName", 0, 0, 2.05, "Award_Name", nullptr, 7)};
  TReportCurrentHandbookStatus* win = &w;
  awards.Detail.AfterPrint = [win](TReportBand&, TReportContext&) {
    win->AddPersonAward(Text(win->qryGen_Book_Award, "Item_Number"), Text(win->qryGen_Book_Award, "Award_Name"));
  };
  TReportLayout accum;
  accum.Name = "ppChildReportAccumAward";
  accum.Pipeline = w.qryGen_Accum_Book_Award;
  accum.Detail.Name = "ppDetailBandAccumAward";
  accum.Detail.Height = Inches(0.15);
  accum.Detail.Items = {Field("ppDBTextAccumAwardName", 0, 0, 2.05, "Award_Name", nullptr, 7)};
  accum.Detail.Items.back().Font.Style = fsItalic;
  accum.Detail.AfterPrint = [win](TReportBand&, TReportContext&) {
    win->AddPersonAward(Text(win->qryGen_Accum_Book_Award, "Item_Number"),
                        Text(win->qryGen_Accum_Book_Award, "Award_Name"));
  };

  TReportItem percent = Right(Field("ppDBTextPercent", 1.5, 0, 0.3, "Percent_Complete"));
  TReportItem awardsItem = MakeSubReport("ppSubReportBookAward", Inches(4.2), 0, Inches(2.05), awards);
  TReportItem accumItem = MakeSubReport("ppSubReportAccumAward", Inches(4.2), Inches(0.15), Inches(2.05), accum);
  accumItem.ShiftRelativeTo = "ppSubReportBookAward";
  TReportItem pin1 = Label("ppLabelPin1", 4.2, 0.3, 2.05, "", 7);
  pin1.ShiftRelativeTo = "ppSubReportAccumAward";
  TReportItem pin2 = Label("ppLabelPin2", 4.2, 0.45, 2.05, "", 7);
  pin2.ShiftRelativeTo = "ppLabelPin1";
  d.Items = {
      Field("ppDBTextBookName", 0, 0, 1.45, "Book_Name"),
      MakeShape("ppShapeBarFrame", Inches(0.02), Inches(0.19), Inches(0.42), Inches(0.1)),
      Bar("ppShapeBar", 0.03, 0.2, 0.08, clSilver),
      percent,
      Centered(Label("ppLabelDone", 1.85, 0, 0.55, "")),
      CheckBox("ppCheckBoxOnSchedule", 2.48, 0.01),
      Centered(Label("ppLabelAvgPerWeek", 2.7, 0, 0.4, "")),
      Centered(Label("ppLabelNeeded", 3.1, 0, 0.4, "")),
      Centered(Label("ppLabelFinishDate", 3.5, 0, 0.7, "")),
      awardsItem,
      accumItem,
      pin1,
      pin2,
      Centered(Label("ppLabelBookCredits", 6.25, 0, 0.45, "")),
  };
  d.BeforePrint = [win](TReportBand& band, TReportContext&) {
    // The statistics of the book before, cleared.
    ShowStats(band, THandbookBookStats{});
    const THandbookCredits credits = win->CalculateBookCredits();
    win->CalculateBookOnScheduleStats();
    ShowStats(band, win->Stats());
    TReportItem* bar = band.Find("ppShapeBar");
    bar->Width = HandbookStatusBarWidth(Int(win->qryBook, "Percent_Complete"), Inches(0.4));
    bar->Visible = bar->Width > 0;
    SetCaption(band, "ppLabelBookCredits", IntToStr(credits.Credits));
    band.Find("ppSubReportAccumAward")->Visible = credits.ShowsAccumAward;
    const std::vector<std::string> pins = win->JourneyPinLine(credits);
    for (size_t i = 0; i < 2; ++i) {
      TReportItem* pin = band.Find(i == 0 ? "ppLabelPin1" : "ppLabelPin2");
      pin->Caption = i < pins.size() ? pins[i] : std::string();
      pin->Visible = i < pins.size();
    }
  };
  return sub;
}

TReportLayout Summary(TReportCurrentHandbookStatus& w) {
  TDataSet* m = w.qryClubber;
  TReportLayout l;
  Landscape(l, m, "ppReport");

  // The title heads every page, above the column headings.
  l.PageHeader.Name = "ppHeaderBand";
  l.PageHeader.Height = Inches(1.45);
  l.PageHeader.Items = {
      Bold(Label("ppLabelTitle", 0, 0, 6, ""), 12),
      Label("ppLabelSubTitle", 0, 0.22, 7, "", 9),
      Label("ppLabelClubs", 0, 0.4, 7, "", 9),
      Label("ppLabelTeams", 0, 0.56, 7, "", 9),
      Label("ppLabelSortBy", 0, 0.72, 4, "", 8),
  };
  l.PageHeader.Items[0].Height = Inches(0.22);
  AddChurch(l.PageHeader, kLandscapeWidth);
  const auto head = [](std::string name, double left, double row, double width, std::string caption) {
    return Bold(Label(std::move(name), left, 0.92 + 0.15 * row, width, std::move(caption), 7), 7);
  };
  for (TReportItem i : {
           head("ppLabelMemberInfo", 0, 2, 1.7, "Member Info"),
           head("ppLabelAttend", 1.7, 1, 0.4, "Attend"),
           head("ppLabelRatio", 1.7, 2, 0.4, "Ratio"),
           head("ppLabelRegistered", 2.1, 1, 0.7, "Registered/"),
           head("ppLabelLastAttend", 2.1, 2, 0.7, "Last Attend"),
           head("ppLabelGr", 2.8, 2, 0.2, "Gr"),
           head("ppLabelClubName", 3.0, 2, 0.8, "Club Name"),
           head("ppLabelBook", 3.8, 2, 1.45, "Book"),
           Right(head("ppLabelComplete", 5.15, 1, 0.45, "Complete")),
           Right(head("ppLabelPct", 5.3, 2, 0.3, "%")),
           Centered(head("ppLabelRequiredSections", 5.5, 0, 0.85, " Required Sections ")),
           Centered(head("ppLabelDoneHead", 5.65, 2, 0.55, "Done")),
           Centered(head("ppLabelOn", 6.2, 1, 0.3, "On")),
           Centered(head("ppLabelSched", 6.2, 2, 0.3, "Sched")),
           Centered(head("ppLabelAvgHead", 6.5, 2, 0.4, "Avg/wk*")),
           Centered(head("ppLabelNeedsHead", 6.9, 2, 0.4, "Needs**")),
           Centered(head("ppLabelEstimated", 7.3, 1, 0.7, "Estimated")),
           Centered(head("ppLabelCompletion", 7.3, 2, 0.7, "Completion")),
           head("ppLabelAwardsDue", 8.0, 2, 2.05, "Award(s) Due Upon Completion"),
           Centered(head("ppLabelBkCr", 10.05, 2, 0.45, "Bk Cr")),
       })
    l.PageHeader.Items.push_back(i);
  l.PageHeader.Items.push_back(MakeLine("ppLineHeader", 0, Inches(1.4), Inches(kLandscapeWidth)));

  TReportGroup member;
  member.Name = "Person_ID";
  member.BreakField = "Person_ID";
  l.Groups.push_back(member);

  TReportBand& d = l.Detail;
  d.Name = "ppDetailBand";
  d.Height = Inches(0.72);
  d.Grows = true;
  TReportItem shade = MakeShape("ppShapeShading", 0, 0, Inches(kLandscapeWidth), Inches(0.7));
  shade.Pen.Style = TPenStyle::psClear;
  shade.StretchWithParent = true;
  TReportItem books = MakeSubReport("ppSubReportBooks", Inches(3.8), 0, Inches(6.7), SummaryBooks(w));
  d.Items = {
      shade,
      Bold(Field("ppDBTextMemberName", 0, 0, 1.7, "vMemberReportName"), 8),
      Label("ppLabelAgeGender", 0, kRow, 1.7, ""),
      Field("ppDBTextTeamName", 0, 2 * kRow, 1.7, "Team_Name"),
      Field("ppDBTextStatus", 0, 3 * kRow, 1.7, "Status"),
      Field("ppDBTextAttendanceRatio", 1.7, 0, 0.4, "vAttendanceRatio"),
      Label("ppLabelRegistrationDate", 2.1, 0, 0.7, ""),
      Label("ppLabelLastAttendDate", 2.1, kRow, 0.7, ""),
      Field("ppDBTextGrade", 2.8, 0, 0.2, "Grade"),
      Field("ppDBTextClubName", 3.0, 0, 0.8, "Club_Name"),
      books,
  };
  TReportCurrentHandbookStatus* win = &w;
  d.BeforePrint = [win, m](TReportBand& band, TReportContext&) {
    const std::string age = Text(m, "vAge");
    SetCaption(band, "ppLabelAgeGender", (age.empty() ? std::string() : "Age " + age + "  ") + Text(m, "Gender"));
    SetCaption(band, "ppLabelRegistrationDate", DateText(m, "Registration_Date"));
    SetCaption(band, "ppLabelLastAttendDate", DateText(m, "Last_Attend"));
    if (TReportItem* club = band.Find("ppDBTextClubName"))
      club->Font.Style = win->cxRadioGroupSortBy->ItemIndex() >= 2 ? fsBold : 0;
  };
  w.ApplyShading(l, "ppShapeShading");

  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.4);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.04), Inches(2), Inches(kRow), TSystemValue::PrintDateTime),
      Label("ppLabelFooterClubDate", 2.2, 0.04, 3, ""),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(8.5), Inches(0.04), Inches(2), Inches(kRow),
                            TSystemValue::PageNoDesc)),
      Label("ppLabelFootnote", 0, 0.21, kLandscapeWidth,
            "* Avg # of sections/wk starting from date of first completed section  **Avg/wk needed to finish in the "
            "current club year",
            7),
  };
  for (TReportItem& i : l.PageFooter.Items) i.Font.Size = std::min(i.Font.Size, 8);

  // The last page: the award counts of the books on schedule.  As high as
  // a page's body, it starts a page of its own.
  l.Summary.Name = "ppSummaryBand";
  l.Summary.Height = Inches(8.5 - 0.5 - 0.4 - 1.45 - 0.05);
  TReportItem counts = MakeLabel("ppMemoAwardCounts", 0, Inches(0.3), Inches(7), Inches(7), "");
  counts.Kind = TReportItemKind::Memo;
  counts.Font = TFont{"Courier New", 9, 0, clBlack};
  counts.WordWrap = true;
  l.Summary.Items = {Bold(Label("ppLabelAwardCounts", 0, 0, 5, "Projected Award Counts for those On Schedule:"), 10),
                     counts};
  l.Summary.BeforePrint = [win](TReportBand& band, TReportContext& ctx) {
    if (ctx.Layout != nullptr) ctx.Layout->PageHeader.Visible = false;
    const std::vector<TAwardCount> c = win->AwardCounts();
    std::string text;
    for (const std::string& line : AwardCountLines(c)) text += (text.empty() ? "" : "\n") + line;
    SetCaption(band, "ppMemoAwardCounts", text);
    TStringList lines;
    for (const std::string& line : AwardCountScreenLines(c)) lines.Add(line);
    win->cxMemoAwardCounts->SetLines(lines);
  };
  l.AfterPrint = [win](TReportLayout&, TReportContext&) { win->SummaryPrinted(); };
  return l;
}

// ---- Detail

// A book's sections in five columns, filled across: the heading at aTop,
// then ceil rows; the bottom of what they took.
double AddSections(TReportBand& aBand, TDataSet* aSections, const std::string& aKey, const std::string& aHeading,
                   double aTop) {
  aBand.Items.push_back(Bold(Label("ppLabel" + aKey, 0, aTop, 5, aHeading), 9));
  int i = 0;
  const double top = aTop + 0.2;
  if (aSections != nullptr && aSections->Active()) {
    for (aSections->First(); !aSections->Eof(); aSections->Next(), ++i) {
      const double left = kSectionColumn * (i % 5);
      const double y = top + kSectionRow * (i / 5);
      const std::string n = aKey + IntToStr(i);
      TReportItem date = MakeLabel("ppLabelDate" + n, Inches(left), Inches(y), Inches(0.6), Inches(kSectionRow),
                                   DateText(aSections, "Completed_Date"));
      TReportItem name = MakeLabel("ppLabelName" + n, Inches(left + 0.65), Inches(y), Inches(kSectionColumn - 0.7),
                                   Inches(kSectionRow), Text(aSections, "Section_Name"));
      for (TReportItem* t : {&date, &name}) t->Font = TFont{"Arial Narrow", 8, 0, clBlack};
      date.Alignment = TTextAlignment::Right;
      aBand.Items.push_back(date);
      aBand.Items.push_back(name);
    }
    aSections->First();
  }
  return top + kSectionRow * (i / 5 + 1);
}

TReportLayout DetailBooks(TReportCurrentHandbookStatus& w) {
  TDataSet* m = w.qryClubber;
  TDataSet* b = w.qryBook;
  TReportLayout sub;
  sub.Name = "ppChildReportDetailBooks";
  sub.Pipeline = b;
  TReportBand& d = sub.Detail;
  d.Name = "ppDetailBandDetailBook";
  // A page's body: each book takes a page of its own.
  d.Height = Inches(8.5 - 0.5 - 0.05);
  d.Items = {
      Bold(Label("ppLabelDetailTitle", 0, 0, 5, "", 12), 12),
      Bold(Field("ppDBTextMemberName", 0, 0.3, 3, "vMemberReportName", m, 10), 10),
      Field("ppDBTextClubTeam", 0, 0.5, 5, "vClubNameTeamName", m, 9),
      Field("ppDBTextGender", 0, 0.68, 0.6, "Gender", m, 9),
      Label("ppLabelAge", 0.65, 0.68, 0.6, "", 9),
      Label("ppLabelGrade", 1.3, 0.68, 0.8, "", 9),
      Label("ppLabelAttendance", 2.2, 0.68, 1.6, "", 9),
      Label("ppLabelRegistered", 3.9, 0.68, 1.6, "", 9),
      Field("ppDBTextStatus", 5.6, 0.68, 1, "Status", m, 9),
      Field("ppDBTextLeaderName", 0, 0.86, 4, "vLeaderName", m, 9),
      Bold(Field("ppDBTextBookName", 0, 1.1, 3, "Book_Name", nullptr, 10), 10),
      Label("ppLabelInventoryDescription", 3.1, 1.1, 5, "", 9),
      Bold(Label("ppLabelPctHead", 0, 1.35, 0.8, "% Complete"), 8),
      Right(Field("ppDBTextPercent", 0, 1.52, 0.35, "Percent_Complete")),
      MakeShape("ppShapeBarFrame", Inches(0.4), Inches(1.55), Inches(0.42), Inches(0.1)),
      Bar("ppShapeBar", 0.41, 1.56, 0.08, clSilver),
      Bold(Label("ppLabelDoneHead", 1.0, 1.35, 1.35, " Required Sections Done"), 8),
      Centered(Label("ppLabelDone", 1.0, 1.52, 1.35, "")),
      Bold(Label("ppLabelSchedHead", 2.45, 1.35, 0.6, "On Sched"), 8),
      CheckBox("ppCheckBoxOnSchedule", 2.65, 1.53),
      Bold(Label("ppLabelAvgHead", 3.15, 1.35, 0.6, "Avg/wk*"), 8),
      Centered(Label("ppLabelAvgPerWeek", 3.15, 1.52, 0.6, "")),
      Bold(Label("ppLabelNeedsHead", 3.85, 1.35, 0.6, "Needs**"), 8),
      Centered(Label("ppLabelNeeded", 3.85, 1.52, 0.6, "")),
      Bold(Label("ppLabelEstimatedHead", 4.55, 1.35, 1.3, "Estimated Completion"), 8),
      Centered(Label("ppLabelFinishDate", 4.55, 1.52, 1.3, "")),
      Label("ppLabelDetailFootnote", 0, 7.7, 8,
            "* Avg # of sections/wk starting from date of first completed section  **Avg/wk needed to finish the book "
            "in the current club year",
            7),
      Label("ppLabelDetailPrinted", 8.0, 7.7, 2.5, "", 7),
  };
  AddChurch(d, kLandscapeWidth);
  TReportCurrentHandbookStatus* win = &w;
  d.BeforePrint = [win, m, b](TReportBand& band, TReportContext& ctx) {
    SetCaption(band, "ppLabelDetailTitle", win->TitleText);
    SetCaption(band, "ppLabelChurchName", win->ChurchName);
    SetCaption(band, "ppLabelAddressLine1", win->ChurchAddress);
    SetCaption(band, "ppLabelCityStatePostal", win->ChurchCityStatePostal);
    const std::string age = Text(m, "vAge");
    SetCaption(band, "ppLabelAge", age.empty() ? std::string() : "Age " + age);
    SetCaption(band, "ppLabelGrade", Text(m, "Grade").empty() ? std::string() : "Grade " + Text(m, "Grade"));
    SetCaption(band, "ppLabelAttendance", "Attendance Ratio: " + Text(m, "vAttendanceRatio"));
    SetCaption(band, "ppLabelRegistered", "Registered: " + DateText(m, "Registration_Date"));
    SetCaption(band, "ppLabelDetailPrinted", DateToStr(ctx.PrintDateTime) + "  " + Text(m, "vMemberReportName"));
    SetCaption(band, "ppLabelInventoryDescription", GetInventoryDescription(Text(b, "Item_Number")));
    ShowStats(band, THandbookBookStats{});
    win->CalculateBookOnScheduleStats();
    ShowStats(band, win->Stats());
    TReportItem* bar = band.Find("ppShapeBar");
    bar->Width = HandbookStatusBarWidth(Int(b, "Percent_Complete"), Inches(0.4));
    bar->Visible = bar->Width > 0;
    double top = AddSections(band, win->qrySectionsReq, "Req", "Required Sections ", 1.9) + 0.1;
    top = AddSections(band, win->qrySectionsExtra, "Extra", "Review/Extra Credit Sections ", top) + 0.1;
    TField* isEntrance = b->FindField("IsEntranceBooklet");
    const bool entranceBook = isEntrance != nullptr && !isEntrance->IsNull() && isEntrance->AsBoolean();
    if (win->cxCheckBoxIncludeEntranceBooklets->Checked() && !entranceBook && win->qryEntranceSections->Active() &&
        !win->qryEntranceSections->IsEmpty())
      AddSections(band, win->qryEntranceSections, "Entrance",
                  "Entrance Book: " + Text(win->qryEntranceSections, "Book_Name") + " ", top);
  };
  return sub;
}

TReportLayout Detail(TReportCurrentHandbookStatus& w) {
  TReportLayout l;
  Landscape(l, w.qryClubber, "ppReportDetails");
  TReportGroup member;
  member.Name = "Person_ID";
  member.BreakField = "Person_ID";
  member.NewPage = true;
  l.Groups.push_back(member);
  l.Detail.Name = "ppDetailBandDetails";
  l.Detail.Grows = true;
  l.Detail.Height = Inches(0.1);
  l.Detail.Items = {MakeSubReport("ppSubReportDetailBooks", 0, 0, Inches(kLandscapeWidth), DetailBooks(w))};
  return l;
}

// ---- Quick View

TReportLayout QuickViewBooks(TReportCurrentHandbookStatus& w) {
  TDataSet* m = w.qryClubber;
  TReportLayout sub;
  sub.Name = "ppChildReportQuickViewBooks";
  sub.Pipeline = w.qryBook;
  TReportBand& d = sub.Detail;
  d.Name = "ppDetailBandQuickViewBook";
  d.Height = Inches(0.2);
  d.Items = {
      Field("ppDBTextMemberName", 0, 0.01, 1.6, "vMemberReportName", m),
      Label("ppLabelBookName", 1.65, 0.01, 1.4, ""),
      Right(Field("ppDBTextPercent", 3.05, 0.01, 0.35, "Percent_Complete")),
      Bar("ppShapeBar", 3.5, 0.03, 0.12, clBlue),
  };
  TReportCurrentHandbookStatus* win = &w;
  d.BeforePrint = [win](TReportBand& band, TReportContext&) {
    SetCaption(band, "ppLabelBookName", QuickViewBookName(Text(win->qryBook, "Book_Name")));
    TReportItem* bar = band.Find("ppShapeBar");
    bar->Width = HandbookStatusBarWidth(Int(win->qryBook, "Percent_Complete"), Inches(4.4));
    bar->Visible = bar->Width > 0;
    bar->Brush.Color = win->graphColorCombo->ColorValue();
  };
  return sub;
}

TReportLayout QuickView(TReportCurrentHandbookStatus& w) {
  TReportLayout l;
  l.Name = "ppReportQuickView";
  l.DocumentName = "Current Handbook Status";
  l.Page.LeftMargin = l.Page.RightMargin = l.Page.TopMargin = l.Page.BottomMargin = Inches(0.25);
  l.TwoPass = true;
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.Preview.Modal = false;
  l.Pipeline = w.qryClubber;

  // The title heads every page, above the column headings.
  l.PageHeader.Name = "ppHeaderBandQuickView";
  l.PageHeader.Height = Inches(1.2);
  l.PageHeader.Items = {
      Bold(Label("ppLabelTitle", 0, 0, 5, ""), 12),
      Label("ppLabelQuickViewSubTitle", 0, 0.22, 5, "", 9),
      Label("ppLabelQuickViewClubDate", 0, 0.4, 3, "", 9),
      Label("ppLabelClubs", 0, 0.56, 5, "", 9),
      Label("ppLabelTeams", 0, 0.72, 5, "", 9),
      Bold(Label("ppLabelClubAndMember", 0, 0.95, 1.6, "Club and Member"), 8),
      Bold(Label("ppLabelCurrentBook", 1.65, 0.95, 1.4, "Current Book"), 8),
      Bold(Label("ppLabelProgress", 3.1, 0.95, 4.9, "% Complete and Progress made in the Required Sections"), 8),
      MakeLine("ppLineQuickView", 0, Inches(1.14), Inches(kPortraitWidth)),
  };
  l.PageHeader.Items[0].Height = Inches(0.22);
  AddChurch(l.PageHeader, kPortraitWidth);

  TReportGroup club;
  club.Name = "Club_Name";
  club.BreakField = "Club_Name";
  club.Header.Name = "ppGroupHeaderClub";
  club.Header.Height = Inches(0.24);
  club.Header.Items = {Bold(Field("ppDBTextGroupClub", 0, 0.04, 3, "Club_Name", nullptr, 9), 9)};
  l.Groups.push_back(club);

  l.Detail.Name = "ppDetailBandQuickView";
  l.Detail.Grows = true;
  l.Detail.Height = Inches(0.2);
  l.Detail.Items = {MakeSubReport("ppSubReportQuickViewBooks", 0, 0, Inches(kPortraitWidth), QuickViewBooks(w))};

  l.PageFooter.Name = "ppFooterBandQuickView";
  l.PageFooter.Height = Inches(0.25);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDateQuickView", 0, Inches(0.04), Inches(2), Inches(kRow),
                      TSystemValue::PrintDateTime),
      Centered(Label("ppLabelReportType", 2.5, 0.04, 3, "Report Type: Quick View")),
      Right(MakeSystemValue("ppSystemVariablePageQuickView", Inches(6), Inches(0.04), Inches(2), Inches(kRow),
                            TSystemValue::PageNoDesc)),
  };
  for (TReportItem& i : l.PageFooter.Items) i.Font.Size = 8;
  return l;
}

}  // namespace handbook_status_layouts

TReportLayout HandbookStatusSummaryLayout(TReportCurrentHandbookStatus& w) { return handbook_status_layouts::Summary(w); }
TReportLayout HandbookStatusDetailLayout(TReportCurrentHandbookStatus& w) { return handbook_status_layouts::Detail(w); }
TReportLayout HandbookStatusQuickViewLayout(TReportCurrentHandbookStatus& w) {
  return handbook_status_layouts::QuickView(w);
}

}  // namespace ks
