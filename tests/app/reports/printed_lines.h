// A report run's text as lines: the text runs of a page that share a
// baseline row (tops within 0.03 in), left to right, joined by " | ".
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/report/pagemodel.h"

namespace kstest::foundation {

inline std::vector<std::string> PageLines(const ks::TPage& aPage) {
  std::vector<const ks::TPageItem*> texts;
  for (const ks::TPageItem& i : aPage.Items)
    if (i.Kind == ks::TPageItemKind::Text && !i.Text.empty()) texts.push_back(&i);
  std::stable_sort(texts.begin(), texts.end(), [](const ks::TPageItem* a, const ks::TPageItem* b) {
    return a->Box.Top < b->Box.Top;
  });
  std::vector<std::vector<const ks::TPageItem*>> rows;
  for (const ks::TPageItem* t : texts) {
    if (rows.empty() || t->Box.Top - rows.back().front()->Box.Top > ks::Inches(0.03)) rows.emplace_back();
    rows.back().push_back(t);
  }
  std::vector<std::string> lines;
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const ks::TPageItem* a, const ks::TPageItem* b) {
      return a->Box.Left < b->Box.Left;
    });
    std::string line;
    for (const ks::TPageItem* t : row) line += (line.empty() ? "" : " | ") + t->Text;
    lines.push_back(line);
  }
  return lines;
}

// Every page's lines, one after the other.
inline std::vector<std::string> ReportLines(const ks::TPageModel& aModel) {
  std::vector<std::string> all;
  for (const ks::TPage& p : aModel.Pages)
    for (std::string& l : PageLines(p)) all.push_back(std::move(l));
  return all;
}

inline bool HasLine(const std::vector<std::string>& aLines, const std::string& aLine) {
  return std::find(aLines.begin(), aLines.end(), aLine) != aLines.end();
}

}  // namespace kstest::foundation
