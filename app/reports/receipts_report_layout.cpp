// The receipts layout: portrait Letter, the title band, the payments in
// groups by date received and, within each date, by type, and the summary
// in its frame with the offerings sub-report.
#include "app/reports/receipts_report.h"
#include "app/foundation/report_item_styles.h"

namespace ks {

namespace {

constexpr TUnits kWidth = Inches(8.0);
constexpr TUnits kRow = Inches(0.2);
constexpr const char* kMoneyFormat = "$0.00";
// The payment columns.
constexpr TUnits kIDLeft = Inches(0.05), kHouseholdLeft = Inches(0.6), kTypeLeft = Inches(2.25),
                 kRefLeft = Inches(3.1), kAmountLeft = Inches(3.85), kUnappliedLeft = Inches(4.7),
                 kPayorLeft = Inches(5.6), kNoteLeft = Inches(6.85);
constexpr TUnits kMoneyWidth = Inches(0.8);
// The summary's figure columns.
constexpr TUnits kFigureAmountLeft = Inches(4.2), kFigureUnappliedLeft = Inches(5.5), kFigureWidth = Inches(1.2);
constexpr double kSummaryHeight = 3.8;

TReportItem Calc(std::string name, TUnits left, TUnits top, std::string field, TCalcKind kind, std::string group) {
  TReportItem c = MakeDBText(std::move(name), left, top, kMoneyWidth, kRow, std::move(field));
  c.Kind = TReportItemKind::DBCalc;
  c.Calc = kind;
  c.ResetGroup = std::move(group);
  if (kind == TCalcKind::Sum) c.DisplayFormat = kMoneyFormat;
  return Right(std::move(c));
}

// A group footer's count and sums, for the group named aGroup.
std::vector<TReportItem> Totals(const std::string& aPrefix, const std::string& aGroup) {
  return {Bold(Calc("ppDBCalcCount" + aPrefix, kIDLeft, Inches(0.03), "Payment_ID", TCalcKind::Count, aGroup)),
          Bold(Calc("ppDBCalcAmount" + aPrefix, kAmountLeft, Inches(0.03), "Amount", TCalcKind::Sum, aGroup)),
          Bold(Calc("ppDBCalcUnapplied" + aPrefix, kUnappliedLeft, Inches(0.03), "Unapplied_Amt", TCalcKind::Sum, aGroup))};
}

TReportItem SummaryLabel(std::string name, TUnits left, double top, TUnits width, std::string caption) {
  return MakeLabel(std::move(name), left, Inches(top), width, kRow, std::move(caption));
}

TReportItem Figure(std::string name, TUnits left, double top) {
  return Right(MakeLabel(std::move(name), left, Inches(top), kFigureWidth, kRow, ""));
}

TReportLayout Offerings(TDataSet* aOfferings) {
  TReportLayout sub;
  sub.Name = "ppChildReportOffering";
  sub.Pipeline = aOfferings;
  sub.Title.Name = "ppTitleBandOffering";
  sub.Title.Height = Inches(0.25);
  sub.Title.Items = {
      Bold(MakeLabel("ppLabelFundID", 0, Inches(0.02), Inches(0.7), kRow, "Fund ID")),
      Bold(MakeLabel("ppLabelFundName", Inches(0.8), Inches(0.02), Inches(3), kRow, "Offering/Donation Fund Name")),
      Right(Bold(MakeLabel("ppLabelOfferingAmount", Inches(3.9), Inches(0.02), Inches(1), kRow, "Amount"))),
  };
  sub.Detail.Name = "ppDetailBandOffering";
  sub.Detail.Height = kRow;
  TReportItem amount = Right(MakeDBText("ppDBTextOfferingAmount", Inches(3.9), 0, Inches(1), kRow, "Amount"));
  amount.DisplayFormat = kMoneyFormat;
  sub.Detail.Items = {MakeDBText("ppDBTextFundID", 0, 0, Inches(0.7), kRow, "Fund_ID"),
                      MakeDBText("ppDBTextFund", Inches(0.8), 0, Inches(3), kRow, "Fund"), std::move(amount)};
  sub.Summary.Name = "ppSummaryBandOffering";
  sub.Summary.Height = Inches(0.25);
  sub.Summary.Items = {MakeLine("ppLineOfferingSum", Inches(3.9), Inches(0.02), Inches(1)),
                       Right(Bold(MakeLabel("ppLabelOfferingSum", Inches(3.6), Inches(0.04), Inches(1.3), kRow, "")))};
  return sub;
}

}  // namespace

TReportLayout ReceiptsLayout(TDataSet* aPayments, TDataSet* aOfferings) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.4);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aPayments;

  // ---- title
  TReportBand& t = l.Title;
  t.Name = "ppTitleBand";
  t.Height = Inches(1.0);
  const TUnits c = Inches(4.6);  // the church's block
  t.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.4), Inches(0.3), "Receipts Report"), 16),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.34), Inches(4.4), kRow, "")),
      MakeLabel("ppLabelClubName", 0, Inches(0.56), Inches(4.4), kRow, ""),
      MakeLabel("ppLabelReportType", 0, Inches(0.56), Inches(4.4), kRow, ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), kRow, "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), kRow, ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), kRow, ""),
      MakeLine("ppLineTitle", 0, Inches(0.85), kWidth),
  };

  // ---- detail: one payment
  l.Detail.Name = "ppDetailBand";
  l.Detail.Height = kRow;
  TReportItem amount = Right(MakeDBText("ppDBTextAmount", kAmountLeft, 0, kMoneyWidth, kRow, "Amount"));
  amount.DisplayFormat = kMoneyFormat;
  TReportItem unapplied = Right(MakeDBText("ppDBTextUnapplied", kUnappliedLeft, 0, kMoneyWidth, kRow, "Unapplied_Amt"));
  unapplied.DisplayFormat = kMoneyFormat;
  TReportItem note = MakeDBText("ppDBTextNote", kNoteLeft, 0, kWidth - kNoteLeft, kRow, "Note");
  note.Font.Size = 8;
  l.Detail.Items = {
      Right(MakeDBText("ppDBTextPaymentID", kIDLeft, 0, Inches(0.45), kRow, "Payment_ID")),
      MakeDBText("ppDBTextFilingName", kHouseholdLeft, 0, Inches(1.6), kRow, "Filing_Name"),
      MakeDBText("ppDBTextType", kTypeLeft, 0, Inches(0.8), kRow, "Type"),
      MakeDBText("ppDBTextReference", kRefLeft, 0, Inches(0.7), kRow, "Reference"),
      std::move(amount),
      std::move(unapplied),
      MakeDBText("ppDBTextPayor", kPayorLeft, 0, Inches(1.2), kRow, "Payor"),
      std::move(note),
  };

  // ---- groups: the date received, then the type
  TReportGroup date;
  date.Name = "Date_Received";
  date.BreakField = "Date_Received";
  date.Header.Name = "ppGroupHeaderBandDate";
  date.Header.Height = Inches(0.1);
  date.Footer.Name = "ppGroupFooterBandDate";
  date.Footer.Height = Inches(0.35);
  date.Footer.Items = Totals("Date", "Date_Received");
  date.Footer.Items.push_back(MakeLine("ppLineDate", 0, Inches(0.01), kWidth));
  TReportItem dateText = Bold(MakeLabel("ppLabelDateFooter", kHouseholdLeft, Inches(0.03), Inches(3), kRow, ""));
  // A footer prints once its group has ended: the group's own value is
  // the context's, the pipeline already stands on the next row.
  dateText.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
    const std::string date = ctx.GroupValues.empty() ? std::string() : ctx.GroupValues[0];
    text = date.empty() ? "payment records" : "payment records for " + date;
  };
  date.Footer.Items.push_back(std::move(dateText));

  TReportGroup type;
  type.Name = "Type";
  type.BreakField = "Type";
  type.Header.Name = "ppGroupHeaderBandType";
  type.Header.Height = Inches(0.5);
  type.Header.Items = {
      Bold(MakeDBText("ppDBTextGroupType", kIDLeft, Inches(0.04), Inches(2), kRow, "Type"), 11),
      Right(Bold(MakeLabel("ppLabelID", kIDLeft, Inches(0.28), Inches(0.45), kRow, "ID"))),
      Bold(MakeLabel("ppLabelHousehold", kHouseholdLeft, Inches(0.28), Inches(1.6), kRow, "Household")),
      Bold(MakeLabel("ppLabelType", kTypeLeft, Inches(0.28), Inches(0.8), kRow, "Type")),
      Bold(MakeLabel("ppLabelRef", kRefLeft, Inches(0.28), Inches(0.7), kRow, "Ref")),
      Right(Bold(MakeLabel("ppLabelAmount", kAmountLeft, Inches(0.28), kMoneyWidth, kRow, "Amount"))),
      Right(Bold(MakeLabel("ppLabelUnapplied", kUnappliedLeft, Inches(0.28), kMoneyWidth, kRow, "Unapplied"))),
      Bold(MakeLabel("ppLabelPayor", kPayorLeft, Inches(0.28), Inches(1.2), kRow, "Payor")),
      Bold(MakeLabel("ppLabelNote", kNoteLeft, Inches(0.28), Inches(1), kRow, "Note")),
  };
  type.Footer.Name = "ppGroupFooterBandType";
  type.Footer.Height = Inches(0.3);
  type.Footer.Items = Totals("Type", "Type");
  TReportItem typeText = Bold(MakeLabel("ppLabelTypeFooter", kHouseholdLeft, Inches(0.03), Inches(1.6), kRow, ""));
  typeText.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
    text = ctx.GroupValues.size() > 1 ? ctx.GroupValues[1] : std::string();
    if (text == "Check") text += "s";
  };
  type.Footer.Items.push_back(std::move(typeText));
  l.Groups = {std::move(date), std::move(type)};

  // ---- summary
  TReportBand& s = l.Summary;
  s.Name = "ppSummaryBand";
  s.Height = Inches(kSummaryHeight);
  s.Grows = true;
  TReportItem frame = MakeShape("ppShapeSummaryFrame", 0, Inches(0.05), kWidth, Inches(kSummaryHeight - 0.175));
  frame.Brush.Style = TBrushStyle::bsClear;
  frame.StretchWithParent = true;
  const TUnits in = Inches(0.15), countWidth = Inches(0.5), textLeft = Inches(0.75);
  const std::string actual = "\"Actual\"";
  s.Items = {
      std::move(frame),
      Bold(SummaryLabel("ppLabelSummaryHeading", in, 0.12, Inches(6), ""), 12),
      Bold(SummaryLabel("ppLabelPaymentInformation", in, 0.45, Inches(3), "Payment Information")),
      Right(Bold(SummaryLabel("ppLabelSummaryAmount", kFigureAmountLeft, 0.45, kFigureWidth, "Amount"))),
      Right(Bold(SummaryLabel("ppLabelSummaryUnapplied", kFigureUnappliedLeft, 0.45, kFigureWidth, "Unapplied"))),
      Right(MakeLabel("ppLabelActualCount", in, Inches(0.7), countWidth, kRow, "")),
      SummaryLabel("ppLabelActualCaption", textLeft, 0.7, Inches(3), "actual* payments received"),
      Figure("ppLabelActualAmount", kFigureAmountLeft, 0.7),
      Figure("ppLabelActualUnapplied", kFigureUnappliedLeft, 0.7),
      Right(MakeLabel("ppLabelAllCount", in, Inches(0.95), countWidth, kRow, "")),
      SummaryLabel("ppLabelAllCaption", textLeft, 0.95, Inches(3), "payment records in total"),
      Figure("ppLabelAllAmount", kFigureAmountLeft, 0.95),
      Figure("ppLabelAllUnapplied", kFigureUnappliedLeft, 0.95),
      Bold(SummaryLabel("ppLabelDistribution", in, 1.3, Inches(4), "Distribution of Actual* Payments Received:")),
      SummaryLabel("ppLabelDuesCaption", textLeft, 1.55, Inches(4.7), "Amount applied to Dues:"),
      Figure("ppLabelAppliedToDues", kFigureUnappliedLeft, 1.55),
      SummaryLabel("ppLabelOtherCaption", textLeft, 1.8, Inches(4.7),
                   "Amount applied to Books, Uniforms and other non-dues related Fees:"),
      Figure("ppLabelAppliedToOther", kFigureUnappliedLeft, 1.8),
      Bold(SummaryLabel("ppLabelSumCaption", in, 2.1, Inches(4.7), "Sum of Actual* Payments and Offerings:")),
      Bold(Figure("ppLabelActualAndOfferings", kFigureUnappliedLeft, 2.1)),
      Bold(SummaryLabel("ppLabelNotes", in, 2.45, Inches(1), " Notes ")),
      SummaryLabel("ppLabelFootnote", in, 2.7, kWidth - 2 * in,
                   "* " + actual + " payment records are those that represent money received. This excludes \"Waived\" "
                   "and \"Discount\" payment types since those represent uncollectable amounts absorbed by the church."),
      SummaryLabel("ppLabelOfferingNote", in, 3.05, kWidth - 2 * in,
                   "Note: Offering/Donation amounts are tracked separately from payment records. "),
      Bold(SummaryLabel("ppLabelOfferings", in, 3.3, Inches(4), "Offerings/Donations Received:")),
      MakeSubReport("ppSubReportOffering", Inches(0.75), Inches(3.55), Inches(5), Offerings(aOfferings)),
  };
  TReportItem* footnote = s.Find("ppLabelFootnote");
  footnote->WordWrap = true;
  footnote->Height = Inches(0.34);
  footnote->Font.Size = 8;

  // ---- page footer
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, 0, kWidth),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.18),
                            TSystemValue::PageSetDesc)),
  };
  return l;
}

}  // namespace ks
