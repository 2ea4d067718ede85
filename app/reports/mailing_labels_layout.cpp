// The mailing labels' layout: US Letter portrait for the manual feed, three
// columns of ten labels 1 inch high and 2 5/8 inches apart, filled down the
// first column, then the second, then the third; each label four lines of
// Arial 10.
#include "app/reports/mailing_labels_report.h"

namespace ks {

TReportLayout MailingLabelsLayout(TDataSet* aRows, double aTopMarginAdj) {
  TReportLayout l;
  l.Name = "ppReport";
  l.DocumentName = "Mailing Labels";
  l.AllowPrintToFile = true;
  l.Pipeline = aRows;
  l.Page.PaperBin = "Manual Feed (Tray 1)";
  l.Page.TopMargin = Inches(0.5 + aTopMarginAdj);
  // The bottom margin gives way as the top one does, so that a column keeps
  // its ten labels on the sheet.
  l.Page.BottomMargin = Inches(aTopMarginAdj > 0.5 ? 0 : 0.5 - aTopMarginAdj);
  l.Page.LeftMargin = Inches(0.25);
  l.Page.RightMargin = Inches(0.25);
  l.Columns = 3;
  l.ColumnWidth = Millimetres(63.5);
  l.ColumnPositions = {Millimetres(6.35), Millimetres(77.724), Millimetres(147.32)};

  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = Inches(1);
  const double tops[4] = {0.146, 0.323, 0.5, 0.677};
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    l.Detail.Add(MakeDBText("ppDBText" + n, Inches(0.083), Inches(tops[i]), Inches(2.35), Inches(0.17), "vLine" + n));
  }
  return l;
}

}  // namespace ks
