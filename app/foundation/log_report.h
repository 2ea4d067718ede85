// The logs of the maintenance windows: saved as a text file on request, and
// printed as the one log report (a title, one memo of the lines running
// over as many pages as it needs, and a footer with the print date and time
// and "Page n of m").
#pragma once

#include <string>

#include "platform/report/layout.h"
#include "platform/report/pagemodel.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/stringlist.h"

namespace ks {

// A window's log kept as the text of its memo, the lines parted by CR LF
// (the text itself, so that an empty last line stays): the text with aLine
// added, and the text's lines.
std::string WithLogLine(const std::string& aText, const std::string& aLine);
TStringList LogTextLines(const std::string& aText);

// Writes Lines to FileName, each ended by CR LF, as the program's 8-bit
// text (Windows-1252); an existing file is replaced.  Raises on a failure.
void SaveLogLinesToFile(const TStrings& Lines, const std::string& FileName);

struct TLogReportOptions {
  std::string Title;
  // Paper and margins.
  TReportPageSetup Page;
  TFont TitleFont{"Arial", 14, fsBold, clBlack};
  TFont BodyFont{"Courier New", 9, 0, clBlack};
  TFont FooterFont{"Arial", 8, 0, clBlack};
  // Between the date and the page number (the update log's "Version ...").
  std::string FooterCentreText;
  // 0: now.
  TDateTime PrintDateTime = 0;
};

// The log report's layout over Lines.
TReportLayout LogReportLayout(const TStrings& Lines, const TLogReportOptions& Options);
// Lays the log report out and shows it in the report preview; the pages.
TPageModel PrintLogLines(const TStrings& Lines, const TLogReportOptions& Options);

}  // namespace ks
