// The completed handbooks layout: Letter portrait, one completed book per
// detail band with the book's awards in a sub-report beside it, the six
// groups outermost first.
#include "app/foundation/report_item_styles.h"
#include "app/reports/completed_handbooks_report.h"
#include "app/reports/report_layout_parts.h"

namespace ks {

namespace completed_handbooks_layout_detail {

constexpr TUnits kRow = Inches(0.22);
constexpr TUnits kWidth = Inches(8);
constexpr TUnits kNameLeft = Inches(0.05), kBookLeft = Inches(2.3), kCompletedLeft = Inches(4.3),
                 kAwardsLeft = Inches(5.05);
// The award columns, from the sub-report's left edge.
constexpr TUnits kReceivedLeft = 0, kAwardNameLeft = Inches(0.45), kDateReceivedLeft = Inches(2.25);

TReportLayout Awards(TDataSet* aAwards) {
  TReportLayout sub;
  sub.Name = "ppChildReportAward";
  sub.Pipeline = aAwards;
  sub.Detail.Name = "ppDetailBandAward";
  sub.Detail.Height = kRow;
  TReportItem received = MakeDBText("ppDBCheckBoxAwardReceived", kReceivedLeft + Inches(0.12), Inches(0.03),
                                    Inches(0.14), Inches(0.14), "Award_Received");
  received.Kind = TReportItemKind::CheckBox;
  TReportItem date = MakeDBText("ppDBTextDate_Received", kDateReceivedLeft, Inches(0.02), Inches(0.7), Inches(0.18),
                                "Date_Received");
  date.DisplayFormat = "m/d/yyyy";
  // No date received prints blank.
  date.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
    TField* f = ctx.Pipeline != nullptr ? ctx.Pipeline->FindField("Date_Received") : nullptr;
    if (text == "12/30/1899" || f == nullptr || f->IsNull() || f->AsDateTime() == 0) text.clear();
  };
  sub.Detail.Items = {
      received,
      MakeDBText("ppDBTextAwardName", kAwardNameLeft, Inches(0.02), kDateReceivedLeft - kAwardNameLeft - Inches(0.05),
                 Inches(0.18), "Award_Name"),
      date,
  };
  return sub;
}


TReportLayout BuildCompletedHandbooksLayout(TDataSet* aBooks, TDataSet* aAwards) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Preview.Modal = false;
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aBooks;

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.75);
  const TUnits c = Inches(4.8);  // the church's block
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.7), Inches(0.3), "Completed Handbooks"), 14),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.7), Inches(0.2), "")),
      MakeLabel("ppLabelSubTitle2", 0, Inches(0.54), Inches(4.7), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.2), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.2), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.2), Inches(0.2), ""),
      MakeLabel("ppLabelClubs", 0, Inches(0.8), Inches(4.7), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelGrouping", c, Inches(0.8), Inches(3.2), Inches(0.2), "")),
      MakeLine("ppLineHeader", 0, Inches(1.1), kWidth),
      Bold(MakeLabel("ppLabelMemberName", kNameLeft, Inches(1.5), Inches(2.2), Inches(0.2), "Club and Member Name")),
      Bold(MakeLabel("ppLabelHandbookName", kBookLeft, Inches(1.5), Inches(1.9), Inches(0.2), "Handbook Name")),
      Bold(MakeLabel("ppLabelDate", kCompletedLeft, Inches(1.3), Inches(0.7), Inches(0.2), "Date")),
      Bold(MakeLabel("ppLabelCompleted", kCompletedLeft, Inches(1.5), Inches(0.8), Inches(0.2), "Completed")),
      Bold(MakeLabel("ppLabelAward", kAwardsLeft, Inches(1.3), Inches(0.45), Inches(0.2), " Award ")),
      Bold(MakeLabel("ppLabelRcvd", kAwardsLeft, Inches(1.5), Inches(0.45), Inches(0.2), "Rcvd")),
      Bold(MakeLabel("ppLabelAwardName", kAwardsLeft + kAwardNameLeft, Inches(1.5), Inches(1.7), Inches(0.2), "Award Name")),
      Bold(MakeLabel("ppLabelDate2", kAwardsLeft + kDateReceivedLeft, Inches(1.3), Inches(0.7), Inches(0.2), "Date")),
      Bold(MakeLabel("ppLabelRcvd2", kAwardsLeft + kDateReceivedLeft, Inches(1.5), Inches(0.7), Inches(0.2), "Rcvd")),
  };

  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRow;
  l.Detail.Grows = true;
  TReportItem shading = MakeShape("ppShapeShading", 0, 0, kWidth, kRow);
  shading.Pen.Style = TPenStyle::psClear;
  shading.StretchWithParent = true;
  shading.Visible = false;
  TReportItem completed =
      MakeDBText("ppDBTextCompleted_Date", kCompletedLeft, Inches(0.02), Inches(0.75), Inches(0.18), "Completed_Date");
  completed.DisplayFormat = "m/d/yyyy";
  l.Detail.Items = {
      shading,
      MakeDBText("ppDBTextMemberName", kNameLeft, Inches(0.02), kBookLeft - kNameLeft - Inches(0.05), Inches(0.18),
                 "vMemberReportName"),
      MakeDBText("ppDBTextBook_Name", kBookLeft, Inches(0.02), kCompletedLeft - kBookLeft - Inches(0.05), Inches(0.18),
                 "Book_Name"),
      completed,
      MakeSubReport("ppSubReportAward", kAwardsLeft, 0, kWidth - kAwardsLeft, Awards(aAwards)),
  };

  TReportItem bar = MakeShape("ppShapeClubBar", 0, Inches(0.02), kWidth, Inches(0.26));
  bar.Brush.Color = clSilver;
  bar.Pen.Style = TPenStyle::psClear;
  l.Groups = {
      HeaderGroup("NoGroup", "ppGroupHeaderBandNoGroup", {}),
      HeaderGroup("Club_Name", "ppGroupHeaderBandClub",
            {bar, Bold(MakeDBText("ppDBTextGroupClubName", Inches(0.1), Inches(0.05), Inches(4), Inches(0.2), "Club_Name"))}),
      LabelledGroup("vClubNameGrade", "ppGroupHeaderBandGrade", "Grade:", "Grade"),
      LabelledGroup("vClubNameTeamColor", "ppGroupHeaderBandTeamColor", "Team Color:", "Team_Color"),
      LabelledGroup("vClubNameTeamName", "ppGroupHeaderBandTeamName", "Team Name:", "Team_Name"),
      LabelledGroup("vClubNameLeaderName", "ppGroupHeaderBandLeaderName", "Leader Name:", "Leader_Name"),
  };

  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Centered(MakeSystemValue("ppSystemVariablePage", Inches(2.75), Inches(0.08), Inches(2.5), Inches(0.18),
                               TSystemValue::PageSetDesc)),
      Right(MakeLabel("ppLabelSortBy", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.18), "")),
  };
  return l;
}

}  // namespace completed_handbooks_layout_detail

TReportLayout CompletedHandbooksLayout(TDataSet* aBooks, TDataSet* aAwards) { return completed_handbooks_layout_detail::BuildCompletedHandbooksLayout(aBooks, aAwards); }

}  // namespace ks
