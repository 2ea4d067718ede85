// The text styles the program's report layouts share.
#pragma once

#include "platform/report/layout.h"

namespace ks {

// aItem in bold at aSize points.
inline TReportItem Bold(TReportItem aItem, int aSize = 10) {
  aItem.Font.Style = fsBold;
  aItem.Font.Size = aSize;
  return aItem;
}

// aItem's text against its right edge.
inline TReportItem Right(TReportItem aItem) {
  aItem.Alignment = TTextAlignment::Right;
  return aItem;
}

// aItem's text in its middle.
inline TReportItem Centered(TReportItem aItem) {
  aItem.Alignment = TTextAlignment::Center;
  return aItem;
}

}  // namespace ks
