#pragma once
// Pieces of report layouts that several reports build alike.

#include <string>
#include <utility>
#include <vector>

#include "app/foundation/report_item_styles.h"
#include "platform/report/layout.h"

namespace ks {

// A group breaking on the field, named after it, with the header band's
// items (a 0.3 in header when there are any).
inline TReportGroup HeaderGroup(std::string aBreakField, std::string aBandName, std::vector<TReportItem> aHeader) {
  TReportGroup g;
  g.Name = aBreakField;
  g.BreakField = std::move(aBreakField);
  g.Header.Name = std::move(aBandName);
  if (!aHeader.empty()) g.Header.Height = Inches(0.3);
  g.Header.Items = std::move(aHeader);
  return g;
}

// The same with a bold caption and the field's bold value in its header.
inline TReportGroup LabelledGroup(std::string aBreakField, std::string aBandName, std::string aCaption,
                                  std::string aField) {
  const std::string name = aField;
  return HeaderGroup(
      std::move(aBreakField), std::move(aBandName),
      {Bold(MakeLabel("ppLabel" + name, Inches(0.1), Inches(0.05), Inches(1.1), Inches(0.2), std::move(aCaption))),
       Bold(MakeDBText("ppDBText" + name, Inches(1.25), Inches(0.05), Inches(3), Inches(0.2), std::move(aField)))});
}

}  // namespace ks
