// The page engine: lays a layout out into a page model.
//
// RunReport promises:
// - It copies the layout, runs the report's BeforePrint on the copy (which
//   may change it: add components, remove groups, set margins), walks the
//   pipeline from first to last and lays the bands out; AfterPrint ends the
//   run.  A two-pass layout runs everything twice, the context saying which
//   pass; only the second pass's pages are kept.
// - Band events come in this order for each band instance: BeforeGenerate,
//   BeforePrint, then each component's OnPrint and OnGetText, then the band
//   is measured and placed, then AfterPrint.  A handler gets the instance (a
//   fresh copy of the run's band) and the context.  A band made invisible by
//   its handler is not printed and gets no AfterPrint.
// - Bands are measured with the font width table.  A band that does not fit
//   above the page footer (or the column's bottom) goes to the next column
//   or page; the new page gets its page header and the headers of the open
//   groups that reprint.  A group header goes with its first detail.  A
//   kept-together group, region or sub-report that does not fit moves to
//   the next column or page; one taller than a page starts on a fresh page
//   and then breaks between its lines, never leaving an empty page.
// - Page numbers and counts are resolved after layout.
//
// ReportContext is what handlers see: pass, page, page set, group values
// and the pipeline's current record (through the pipeline itself).
#pragma once

#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/pagemodel.h"
#include "platform/runtime/datetime.h"

namespace ks {

struct TReportContext {
  int Pass = 1;          // 1, or 2 in the second pass of a two-pass layout
  bool TwoPass = false;
  bool FirstPass() const { return Pass == 1; }
  // Side effects (scratch-table writes) belong in the last pass only.
  bool LastPass() const { return !TwoPass || Pass == 2; }
  int Page = 1;          // absolute page number being filled
  int PageNumber = 1;    // within the page set
  int PageSet = 1;
  int PageCount = 0;     // the report's page count, known in the second pass
  std::vector<std::string> GroupValues;  // of the open groups, outermost first
  TDataSet* Pipeline = nullptr;          // the pipeline of the band being laid out
  TDateTime PrintDateTime = 0;
  TReportLayout* Layout = nullptr;       // the run's copy
};

struct TReportRunOptions {
  TDateTime PrintDateTime = 0;  // 0: now
};

// Lays out a copy of `layout`.  Exceptions of handlers and datasets pass on.
TPageModel RunReport(const TReportLayout& layout, const TReportRunOptions& options = {});

// The text a DB text component shows for `field` with `displayFormat`.
class TField;
std::string FormatFieldText(const TField* field, const std::string& displayFormat);

}  // namespace ks
