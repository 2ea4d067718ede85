#include "app/foundation/log_report.h"

#include <fstream>

#include "platform/report/engine.h"
#include "platform/report/output.h"
#include "platform/runtime/sysutils.h"

namespace ks {

std::string WithLogLine(const std::string& aText, const std::string& aLine) {
  return aText.empty() ? aLine : aText + "\r\n" + aLine;
}

TStringList LogTextLines(const std::string& aText) {
  TStringList lines;
  if (aText.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = aText.find("\r\n", start);
    lines.Add(aText.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

void SaveLogLinesToFile(const TStrings& Lines, const std::string& FileName) {
  // Binary mode keeps the CR LF written below unchanged.
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) throw Exception("Cannot create the file " + FileName);
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string line = Lines[i];
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.write("\r\n", 2);
  }
  // Closing flushes the buffer, so the test after it also catches a late failure such as a full
  // disk.
  out.close();
  if (!out) throw Exception("Cannot write the file " + FileName);
}

TReportLayout LogReportLayout(const TStrings& Lines, const TLogReportOptions& Options) {
  TReportLayout l;
  l.Name = "LogReport";
  l.DocumentName = Options.Title;
  l.Page = Options.Page;
  const TUnits width = l.Page.Width() - l.Page.LeftMargin - l.Page.RightMargin;

  l.Title.Height = Inches(0.45);
  TReportItem title = MakeLabel("lblTitle", 0, 0, width, Inches(0.35), Options.Title);
  title.Font = Options.TitleFont;
  title.Alignment = TTextAlignment::Center;
  l.Title.Add(title);

  std::string text;
  // The break goes before each line but the first, so the memo has no empty last line: "a" and "b"
  // give "a\nb".
  for (int i = 0; i < Lines.Count(); ++i) text += (i > 0 ? "\n" : "") + Lines[i];
  // The heights here are only a start; the band grows with the text.
  l.Detail.Grows = true;
  l.Detail.Height = Inches(0.2);
  TReportItem memo = MakeLabel("memoLog", 0, 0, width, Inches(0.2), text);
  memo.Kind = TReportItemKind::Memo;
  memo.Font = Options.BodyFont;
  l.Detail.Add(memo);

  l.PageFooter.Height = Inches(0.3);
  const TUnits third = width / 3;
  TReportItem printed = MakeSystemValue("sysPrinted", 0, Inches(0.05), third, Inches(0.2), TSystemValue::PrintDateTime);
  printed.Font = Options.FooterFont;
  l.PageFooter.Add(printed);
  TReportItem centre = MakeLabel("lblFooterCentre", third, Inches(0.05), third, Inches(0.2), Options.FooterCentreText);
  centre.Font = Options.FooterFont;
  centre.Alignment = TTextAlignment::Center;
  l.PageFooter.Add(centre);
  // Takes what two thirds leave, so the parts fill the width exactly: in whole units, 100 splits
  // into 33, 33 and 34.
  TReportItem page = MakeSystemValue("sysPage", 2 * third, Inches(0.05), width - 2 * third, Inches(0.2),
                                     TSystemValue::PageNoDesc);
  page.Font = Options.FooterFont;
  page.Alignment = TTextAlignment::Right;
  l.PageFooter.Add(page);
  return l;
}

TPageModel PrintLogLines(const TStrings& Lines, const TLogReportOptions& Options) {
  TReportRunOptions run;
  run.PrintDateTime = Options.PrintDateTime;
  return PrintReport(LogReportLayout(Lines, Options), TReportDevice::Screen, run);
}

}  // namespace ks
