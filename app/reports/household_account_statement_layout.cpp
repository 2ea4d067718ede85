// The household account statement's layout: Letter, margins of one inch
// at the top and three quarters elsewhere; one household per group, each
// on new pages numbered on their own; the household's letter in the detail
// with its fees and members in two sub-reports.
#include "app/reports/household_account_statement.h"
#include "app/foundation/report_item_styles.h"

namespace ks {

// Named, so these builders stay apart from the other layouts' in a unity build.
namespace statement_layout {

// Letter paper is 8.5 inches wide, and the side margins set in Build take 0.75 each, which leaves
// 7.0.
constexpr TUnits kWidth = Inches(7.0);
constexpr TUnits kRow = Inches(0.2);
// The fee columns, from the sub-report's left edge.
constexpr TUnits kMemberLeft = 0, kDescriptionLeft = Inches(0.95), kAmountLeft = Inches(3.0), kPaidLeft = Inches(3.75),
                 kBalanceLeft = Inches(4.5), kAsteriskLeft = Inches(5.27), kNoteLeft = Inches(5.4),
                 kReceivedLeft = Inches(6.25);
// Money columns start 0.75 apart, so this width leaves a gap of 0.05 between them; the last one
// ends at 5.2, just before the asterisk at 5.27.
constexpr TUnits kMoneyWidth = Inches(0.7);
// Shows 1234.5 as $1,234.50.
constexpr const char* kMoney = "$,0.00";

TReportItem Money(TReportItem item) {
  item.DisplayFormat = kMoney;
  return Right(std::move(item));
}

// Adds up a field over the rows of the sub-report's data. It has the width and format of the money
// columns, so with the same left edge its figure lines up under them. As memFee is narrowed to one
// household, the total is that household's.
TReportItem Sum(std::string name, TUnits left, TUnits top, std::string field) {
  TReportItem s = MakeDBText(std::move(name), left, top, kMoneyWidth, kRow, std::move(field));
  s.Kind = TReportItemKind::DBCalc;
  s.Calc = TCalcKind::Sum;
  return Money(std::move(s));
}

// Builds the fee table: headings, one line per fee, then totals and notes. PrepareReport looks up
// several items by these names, and the field names are columns of memFee, so a rename has to be
// made on both sides.
TReportLayout Fees(TDataSet* aFees) {
  TReportLayout sub;
  sub.Name = "ppChildReportFees";
  sub.Pipeline = aFees;
  sub.Title.Name = "ppTitleBandFees";
  sub.Title.Height = Inches(0.3);
  sub.Title.Items = {
      Bold(MakeLabel("ppLabelMember", kMemberLeft, Inches(0.04), Inches(0.9), kRow, "Member")),
      Bold(MakeLabel("ppLabelDescription", kDescriptionLeft, Inches(0.04), Inches(2.0), kRow, "Description")),
      Right(Bold(MakeLabel("ppLabelAmount", kAmountLeft, Inches(0.04), kMoneyWidth, kRow, "Amount"))),
      Right(Bold(MakeLabel("ppLabelTotalPd", kPaidLeft, Inches(0.04), kMoneyWidth, kRow, "Total Pd"))),
      Right(Bold(MakeLabel("ppLabelBalance", kBalanceLeft, Inches(0.04), kMoneyWidth, kRow, "Balance"))),
      Bold(MakeLabel("ppLabelNote", kNoteLeft, Inches(0.04), Inches(0.8), kRow, "Note")),
      Bold(MakeLabel("ppLabelItemRcvd", kReceivedLeft, Inches(0.04), Inches(0.75), kRow, "Item Rcvd")),
      MakeLine("ppLineFees", 0, Inches(0.27), kWidth),
  };
  sub.Detail.Name = "ppDetailBandFees";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      MakeDBText("ppDBTextMemberName", kMemberLeft, Inches(0.01), Inches(0.9), Inches(0.18), "vMember_Name"),
      MakeDBText("ppDBTextDescription", kDescriptionLeft, Inches(0.01), Inches(2.0), Inches(0.18), "Fee_Description"),
      Money(MakeDBText("ppDBTextAmount", kAmountLeft, Inches(0.01), kMoneyWidth, Inches(0.18), "Amount")),
      Money(MakeDBText("ppDBTextTotalPaid", kPaidLeft, Inches(0.01), kMoneyWidth, Inches(0.18), "vTotal_Paid")),
      Money(MakeDBText("ppDBTextBalance", kBalanceLeft, Inches(0.01), kMoneyWidth, Inches(0.18), "Balance_Due")),
      MakeLabel("ppLabelAsterisk", kAsteriskLeft, Inches(0.01), Inches(0.1), Inches(0.18), "*"),
      MakeDBText("ppDBTextNote", kNoteLeft, Inches(0.01), Inches(0.82), Inches(0.18), "Note"),
      MakeDBText("ppDBTextDateReceived", kReceivedLeft, Inches(0.01), Inches(0.75), Inches(0.18), "Date_Received"),
  };
  sub.Detail.Find("ppDBTextNote")->Font.Size = 8;
  sub.Detail.Find("ppDBTextDateReceived")->DisplayFormat = "m/d/yyyy";
  // Hidden by default; the handler of this band shows it for each marked fee.
  sub.Detail.Find("ppLabelAsterisk")->Visible = false;
  sub.Summary.Name = "ppSummaryBandFees";
  // The totals end at 0.07 + 0.2 = 0.27 inches and fit this height. The two notes start lower, at
  // 0.32 and 0.56, so the band has to grow when they are shown.
  sub.Summary.Height = Inches(0.3);
  sub.Summary.Grows = true;
  TReportItem unapplied = MakeLabel("ppLabelUnapplied", 0, Inches(0.32), kWidth, kRow, "");
  unapplied.Visible = false;
  TReportItem footnote =
      MakeLabel("ppLabelFootnote", 0, Inches(0.56), kWidth, kRow,
                "* The Total Pd amount includes funds contributed by the church to cover discounted and/or waived fees");
  footnote.Font.Size = 8;
  footnote.Visible = false;
  // Ties the footnote's position to the unapplied line instead of fixing it at 0.56, as either
  // note can be shown without the other.
  footnote.ShiftRelativeTo = "ppLabelUnapplied";
  sub.Summary.Items = {
      MakeLine("ppLineAmount", kAmountLeft, Inches(0.03), kMoneyWidth),
      MakeLine("ppLineTotalPd", kPaidLeft, Inches(0.03), kMoneyWidth),
      MakeLine("ppLineBalance", kBalanceLeft, Inches(0.03), kMoneyWidth),
      Bold(Sum("ppDBCalcAmount", kAmountLeft, Inches(0.07), "Amount")),
      Bold(Sum("ppDBCalcTotalPaid", kPaidLeft, Inches(0.07), "vTotal_Paid")),
      Bold(Sum("ppDBCalcBalance", kBalanceLeft, Inches(0.07), "Balance_Due")),
      std::move(unapplied),
      std::move(footnote),
  };
  return sub;
}

// Builds the member list from the rows of memMember. Its columns end at 4.1 + 0.9 = 5.0 inches,
// the length of the line under the title. PrepareReport hides the whole sub-report when members
// are not asked for.
TReportLayout Members(TDataSet* aMembers) {
  TReportLayout sub;
  sub.Name = "ppChildReportMembers";
  sub.Pipeline = aMembers;
  sub.Title.Name = "ppTitleBandMembers";
  sub.Title.Height = Inches(0.32);
  sub.Title.Items = {
      Bold(MakeLabel("ppLabelHouseholdMembers", 0, Inches(0.04), Inches(3), kRow, "Household Members")),
      MakeLine("ppLineMembers", 0, Inches(0.27), Inches(5.0)),
  };
  sub.Detail.Name = "ppDetailBandMembers";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      MakeDBText("ppDBTextMemberMailingName", 0, Inches(0.01), Inches(2.5), Inches(0.18), "Mailing_Name"),
      MakeDBText("ppDBTextMemberClub", Inches(2.6), Inches(0.01), Inches(1.4), Inches(0.18), "Club_Name"),
      MakeDBText("ppDBTextMemberType", Inches(4.1), Inches(0.01), Inches(0.9), Inches(0.18), "Member_Type"),
  };
  return sub;
}

TReportLayout Build(TDataSet* aHouseholds, TDataSet* aFees, TDataSet* aMembers) {
  TReportLayout l;
  l.Name = "ppReport";
  // PlaceAddressBlock subtracts the top and left margins and the header height from the envelope
  // position, using constants of its own. A change to these values has to be made there as well.
  l.Page.TopMargin = Inches(1.0);
  l.Page.LeftMargin = l.Page.RightMargin = l.Page.BottomMargin = Inches(0.75);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.Pipeline = aHouseholds;

  // ---- header: one inch, so the detail starts two inches from the top
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand";
  h.Height = Inches(1.0);
  // The block takes the right half, 7.0 - 3.5 = 3.5 inches; the title on the left is 3.4 wide and
  // so stops short of it. Its captions stay empty until PrepareReport fills them from the
  // administration table.
  const TUnits c = Inches(3.5);  // the church's block, right-aligned
  h.Items = {
      MakeLine("ppLineHeader", 0, 0, kWidth),
      Bold(MakeLabel("ppLabelTitle", 0, Inches(0.08), Inches(3.4), Inches(0.3), "Household Account Statement"), 14),
      Right(Bold(MakeLabel("ppLabelClubName", c, Inches(0.08), kWidth - c, kRow, ""))),
      Right(MakeLabel("ppLabelChurchName", c, Inches(0.28), kWidth - c, kRow, "")),
      Right(MakeLabel("ppLabelAddressLine1", c, Inches(0.48), kWidth - c, kRow, "")),
      Right(MakeLabel("ppLabelCityStatePostal", c, Inches(0.68), kWidth - c, kRow, "")),
  };

  // ---- detail: the household's letter (the address block is placed per run)
  l.Detail.Name = "ppDetailBand";
  l.Detail.Height = Inches(2.0);
  l.Detail.Grows = true;
  // The tops given here match PlaceAddressBlock without an envelope: 0.26 + 0.75 = 1.01 for the
  // paragraph, and 1.01 + 0.2 + 0.2 = 1.41 for the fees.
  TReportItem paragraph = MakeLabel("ppMemoParagraph", 0, Inches(1.01), kWidth, kRow, "");
  paragraph.Kind = TReportItemKind::Memo;
  TReportItem fees = MakeSubReport("ppSubReportFees", 0, Inches(1.41), kWidth, Fees(aFees));
  // The paragraph's printed height depends on its text, so the fees move with it and the members
  // in turn with the fees; otherwise a long text would run into the table.
  fees.ShiftRelativeTo = "ppMemoParagraph";
  TReportItem members = MakeSubReport("ppSubReportMembers", 0, Inches(1.91), kWidth, Members(aMembers));
  members.ShiftRelativeTo = "ppSubReportFees";
  l.Detail.Items = {
      MakeDBText("ppDBTextMailingName", 0, Inches(0.26), Inches(4), Inches(0.18), "Mailing_Name"),
      MakeDBText("ppDBTextAddressLine1", 0, Inches(0.45), Inches(4), Inches(0.18), "Address_Line1"),
      MakeLabel("ppLabelCityLine", 0, Inches(0.64), Inches(4), Inches(0.18), ""),
      std::move(paragraph),
      std::move(fees),
      std::move(members),
  };

  // ---- one household per group, on pages of its own
  TReportGroup g;
  g.Name = "Household_ID";
  // The households query gives one row per household, so each row starts a new group and with it a
  // new page. Page numbers restart there too, so the footer counts the pages of one household's
  // statement.
  g.BreakField = "Household_ID";
  g.NewPage = true;
  g.ResetPageNumbers = true;
  g.Header.Name = "ppGroupHeaderBandHousehold";
  l.Groups = {g};

  // ---- footer
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.35);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, Inches(0.02), kWidth),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.1), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(4.5), Inches(0.1), Inches(2.5), Inches(0.18),
                            TSystemValue::PageSetDesc)),
  };
  return l;
}

}  // namespace statement_layout

// The layout keeps the dataset pointers it is given, so the datasets have to exist for as long as
// the layout is used.
TReportLayout HouseholdAccountStatementLayout(TDataSet* aHouseholds, TDataSet* aFees, TDataSet* aMembers) {
  return statement_layout::Build(aHouseholds, aFees, aMembers);
}

}  // namespace ks
