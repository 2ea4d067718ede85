// The citation award progress layout: Letter portrait with half-inch
// margins, two passes for the page count.  Each member's row of the first
// kind is a page of two columns, his books on the left and the other
// requirements on the right, each list a sub-report moving down with the
// one above it; a row of the second kind is his Bible reading page, the
// Old and the New Testament side by side in three memos each.
#include "app/foundation/report_item_styles.h"
#include "app/reports/citation_progress_report.h"

namespace ks {

namespace citation_progress_layout_detail {

constexpr TUnits kWidth = Inches(7.5);
constexpr TUnits kRow = Inches(0.2);
constexpr TUnits kRight = Inches(3.9);  // the other requirements' column
constexpr TUnits kLeftWidth = Inches(3.7), kRightWidth = kWidth - kRight;

TReportItem Small(TReportItem aItem, int aSize = 9) {
  aItem.Font.Size = aSize;
  return aItem;
}

// A list of the member's rows under its caption: Book_Name and
// Completed_Date, and with aPercent the percent complete.
TReportLayout List(const std::string& aName, TDataSet* aRows, const std::string& aCaption, TUnits aWidth, bool aPercent) {
  TReportLayout sub;
  sub.Name = aName;
  sub.Pipeline = aRows;
  sub.Title.Name = aName + "Title";
  sub.Title.Height = Inches(0.22);
  sub.Title.Items = {Bold(MakeLabel(aName + "Caption", 0, Inches(0.02), aWidth, Inches(0.18), aCaption))};
  sub.Detail.Name = aName + "Detail";
  sub.Detail.Height = kRow;
  const TUnits dateLeft = aPercent ? Inches(2.35) : Inches(2.6);
  TReportItem date = Small(MakeDBText(aName + "Completed_Date", dateLeft, Inches(0.01), Inches(0.85), Inches(0.18),
                                      "Completed_Date"));
  date.DisplayFormat = "m/d/yyyy";
  sub.Detail.Items = {
      Small(MakeDBText(aName + "Book_Name", Inches(0.15), Inches(0.01), dateLeft - Inches(0.2), Inches(0.18), "Book_Name")),
      date};
  if (aPercent)
    sub.Detail.Items.push_back(
        Right(Small(MakeDBText(aName + "Percent_Complete", Inches(3.2), Inches(0.01), Inches(0.45), Inches(0.18),
                               "Percent_Complete"))));
  return sub;
}

TReportItem Below(TReportItem aItem, const std::string& aAbove) {
  aItem.ShiftRelativeTo = aAbove;
  return aItem;
}

TReportItem Memo(std::string aName, TUnits aLeft, TUnits aWidth) {
  TReportItem m = MakeLabel(std::move(aName), aLeft, Inches(0.28), aWidth, Inches(0.15), "");
  m.Kind = TReportItemKind::Memo;
  m.Font.Size = 8;
  return m;
}

// One testament's block from aLeft: its caption, the headings and the
// three memos.
std::vector<TReportItem> Testament(const std::string& aCaption, const std::string& aPrefix, TUnits aLeft) {
  return {
      Bold(MakeLabel("ppLabel" + aPrefix, aLeft, Inches(0.05), Inches(1.5), Inches(0.2), aCaption)),
      Bold(MakeLabel("ppLabel" + aPrefix + "Completed", aLeft + Inches(1.2), Inches(0.05), Inches(0.8), Inches(0.2), "Completed"), 8),
      Bold(MakeLabel("ppLabel" + aPrefix + "In", aLeft + Inches(2.0), Inches(0.05), Inches(0.5), Inches(0.2), "In"), 8),
      Memo("ppMemo" + aPrefix + "1", aLeft, Inches(1.15)),
      Memo("ppMemo" + aPrefix + "2", aLeft + Inches(1.2), Inches(0.75)),
      Memo("ppMemo" + aPrefix + "3", aLeft + Inches(2.0), Inches(1.65)),
  };
}

TReportItem Region(std::string aName, std::vector<TReportItem> aChildren) {
  TReportItem r;
  r.Kind = TReportItemKind::Region;
  r.Name = std::move(aName);
  r.Width = kWidth;
  r.Height = Inches(0.3);
  r.Children = std::move(aChildren);
  return r;
}


TReportLayout BuildCitationProgressLayout(const TCitationQueries& q) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Page.LeftMargin = l.Page.RightMargin = l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.TwoPass = true;
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = q.Members;

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.05);
  const TUnits c = Inches(4.5);
  h.Items = {
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.4), Inches(0.3), "Citation Award Progress Report"), 14),
      MakeLabel("ppLabelReportDate", 0, Inches(0.3), Inches(4.4), Inches(0.2), "prepared on "),
      MakeLabel("ppLabelFor", 0, Inches(0.55), Inches(0.3), Inches(0.22), "for"),
      Bold(MakeDBText("ppDBTextMemberName", Inches(0.35), Inches(0.53), Inches(4), Inches(0.24), "MemberName"), 12),
      Bold(MakeLabel("ppLabelBibleReadingDetails", c, Inches(0.55), Inches(3), Inches(0.22), "Bible Reading Details"), 12),
      MakeLine("ppLineHeader", 0, Inches(0.9), kWidth),
  };
  h.Find("ppLabelBibleReadingDetails")->Visible = false;

  // ---- the progress page
  TReportItem trek = Bold(MakeLabel("ppLabelTrek", kRight, Inches(0.3), Inches(1), Inches(0.2), "Trek"));
  trek.Font.Style = fsBold | fsUnderline;
  TReportItem journey = Bold(MakeLabel("ppLabelJourney", kRight, Inches(0.1), Inches(1), Inches(0.2), "Journey"));
  journey.Font.Style = fsBold | fsUnderline;
  TReportLayout journeyPlans = List("ppChildReportJourneyBibleReadingPlans", q.JourneyPlans, "Bible Readings", kRightWidth, false);
  // The Journey books whose every Bible reading section is completed.
  journeyPlans.Summary.Name = "ppGroupFooterBandJourneyPlans";
  journeyPlans.Summary.Height = Inches(0.05);
  journeyPlans.Summary.Items = {Memo("ppMemoBibleReadingSections", Inches(0.15), Inches(2.4)),
                                Memo("ppMemoBibleReadingSections2", Inches(2.6), Inches(0.9))};
  for (TReportItem& m : journeyPlans.Summary.Items) m.Top = 0, m.Font.Size = 9;
  const auto sub = [](std::string aName, TUnits aLeft, TUnits aTop, TUnits aWidth, TReportLayout aList) {
    TReportItem s = MakeSubReport(std::move(aName), aLeft, aTop, aWidth, std::move(aList));
    s.Height = Inches(0.22);
    return s;
  };
  std::vector<TReportItem> progress = {
      Bold(MakeLabel("ppLabelBooks", 0, Inches(0.05), Inches(2), Inches(0.2), "Books")),
      Bold(MakeLabel("ppLabelBooksCompleted", Inches(2.35), Inches(0.05), Inches(0.85), Inches(0.2), "Completed")),
      Right(Bold(MakeLabel("ppLabelPercent", Inches(3.2), Inches(0.05), Inches(0.45), Inches(0.2), "%"))),
      sub("ppSubReportTT", 0, Inches(0.3), kLeftWidth, List("ppChildReportTT", q.TT, "Truth & Training ", kLeftWidth, true)),
      Below(sub("ppSubReportTrek", 0, Inches(0.62), kLeftWidth, List("ppChildReportTrek", q.Trek, "Trek ", kLeftWidth, true)),
            "ppSubReportTT"),
      Below(sub("ppSubReportJourney", 0, Inches(0.94), kLeftWidth,
                List("ppChildReportJourney", q.Journey, "Journey ", kLeftWidth, true)),
            "ppSubReportTrek"),
      Bold(MakeLabel("ppLabelOtherRequirements", kRight, Inches(0.05), Inches(2.4), Inches(0.2), "Other Requirements")),
      Bold(MakeLabel("ppLabelOtherCompleted", kRight + Inches(2.6), Inches(0.05), Inches(0.9), Inches(0.2), "Completed")),
      trek,
      sub("ppSubReportTrekBibleReadingPlans", kRight, Inches(0.5), kRightWidth,
          List("ppChildReportTrekBibleReadingPlans", q.TrekPlans, "Bible Readings", kRightWidth, false)),
      Below(sub("ppSubReportTrekFriend", kRight, Inches(0.82), kRightWidth,
                List("ppChildReportTrekFriend", q.Friend, "Bring a Friend", kRightWidth, false)),
            "ppSubReportTrekBibleReadingPlans"),
      Below(journey, "ppSubReportTrekFriend"),
      Below(sub("ppSubReportJourneyBibleReadingPlans", kRight, Inches(0.1), kRightWidth, journeyPlans), "ppLabelJourney"),
      Below(sub("ppSubReportShareFaith", kRight, Inches(0.1), kRightWidth,
                List("ppChildReportShareFaith", q.ShareFaith, "Share Your Faith*", kRightWidth, false)),
            "ppSubReportJourneyBibleReadingPlans"),
      Below(sub("ppSubReportServiceProject", kRight, Inches(0.1), kRightWidth,
                List("ppChildReportServiceProject", q.Service, "Service Projects*", kRightWidth, false)),
            "ppSubReportShareFaith"),
      Below(sub("ppSubReportSeminarTraining", kRight, Inches(0.1), kRightWidth,
                List("ppChildReportSeminarTraining", q.Seminar, "Attend Christian Seminars*", kRightWidth, false)),
            "ppSubReportServiceProject"),
  };
  // Each list a little below the one above it.
  for (TReportItem& i : progress) {
    if (i.ShiftRelativeTo.empty()) continue;
    for (const TReportItem& above : progress)
      if (above.Name == i.ShiftRelativeTo)
        i.Top = above.Top + above.Height +
                (above.Name == "ppSubReportJourneyBibleReadingPlans" ? Inches(0.15) : Inches(0.08));
  }

  // ---- the Bible reading page
  std::vector<TReportItem> details = Testament("Old Testament", "OT", 0);
  for (TReportItem& i : Testament("New Testament", "NT", Inches(3.8))) details.push_back(std::move(i));

  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = Inches(0.3);
  l.Detail.Grows = true;
  l.Detail.Items = {Region("ppRegionProgress", std::move(progress)), Region("ppRegionBibleReadingDetails", std::move(details))};

  // Each member, and each of his pages, on a page of its own.
  TReportGroup page;
  page.Name = "vPageKey";
  page.BreakField = "vPageKey";
  page.NewPage = true;
  l.Groups = {page};

  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.35);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, Inches(0.02), kWidth),
      Small(MakeSystemValue("ppSystemVariableDate", 0, Inches(0.1), Inches(2), Inches(0.18), TSystemValue::PrintDateTime), 8),
      Centered(Small(MakeSystemValue("ppSystemVariablePage", Inches(2.2), Inches(0.1), Inches(1.4), Inches(0.18),
                                     TSystemValue::PageNoDesc), 8)),
      Right(Small(MakeLabel("ppLabelFootnote", Inches(3.7), Inches(0.1), Inches(3.8), Inches(0.18),
                            "* includes relevant sections from Service and Training 1, 2a, and 2b"), 8)),
  };
  return l;
}

}  // namespace citation_progress_layout_detail

TReportLayout CitationProgressLayout(const TCitationQueries& q) { return citation_progress_layout_detail::BuildCitationProgressLayout(q); }

}  // namespace ks
