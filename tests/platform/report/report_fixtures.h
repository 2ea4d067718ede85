// Small layouts and datasets for the report tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/db.h"
#include "platform/report/engine.h"
#include "platform/runtime/sysutils.h"
#include "tests/platform/data/memory_dataset.h"

namespace kstest {

// A dataset of the given columns and rows, open.
inline std::unique_ptr<TMemoryDataSet> Table(std::vector<MemoryColumn> columns,
                                             const std::vector<std::vector<ks::Variant>>& rows) {
  auto ds = std::make_unique<TMemoryDataSet>();
  ds->SetColumns(std::move(columns));
  for (const auto& r : rows) ds->AddRow(r);
  ds->Open();
  return ds;
}

// One column "Name" with the given names, in order (an integer key keeps it).
inline std::unique_ptr<TMemoryDataSet> Names(const std::vector<std::string>& names) {
  std::vector<std::vector<ks::Variant>> rows;
  for (size_t i = 0; i < names.size(); ++i) rows.push_back({ks::Variant(int32_t(i + 1)), ks::Variant(names[i].c_str())});
  return Table({{"ID", ks::ftInteger}, {"Name", ks::ftString, 40}}, rows);
}

// A Letter page with the given margins (inches).
inline ks::TReportLayout Page(double top = 0.5, double bottom = 0.5, double left = 0.25, double right = 0.25) {
  ks::TReportLayout l;
  l.Page.TopMargin = ks::Inches(top);
  l.Page.BottomMargin = ks::Inches(bottom);
  l.Page.LeftMargin = ks::Inches(left);
  l.Page.RightMargin = ks::Inches(right);
  return l;
}

// The text runs of a model, one line each: "page top left text".
inline std::string Texts(const ks::TPageModel& m) {
  std::string out;
  for (size_t p = 0; p < m.Pages.size(); ++p) {
    for (const ks::TPageItem& i : m.Pages[p].Items) {
      if (i.Kind != ks::TPageItemKind::Text) continue;
      out += std::to_string(p + 1) + " " + ks::UnitsText(i.Box.Top) + " " + ks::UnitsText(i.Box.Left) + " " + i.Text +
             "\n";
    }
  }
  return out;
}

// The first text run equal to `text`, or nullptr.
inline const ks::TPageItem* FindText(const ks::TPageModel& m, const std::string& text, size_t* page = nullptr) {
  for (size_t p = 0; p < m.Pages.size(); ++p) {
    for (const ks::TPageItem& i : m.Pages[p].Items) {
      if (i.Kind == ks::TPageItemKind::Text && i.Text == text) {
        if (page != nullptr) *page = p + 1;
        return &i;
      }
    }
  }
  return nullptr;
}

}  // namespace kstest

#include <turbojpeg.h>

namespace kstest {

// A JPEG of w x h grey pixels at quality 90.
inline std::vector<uint8_t> MakeJpeg(int w, int h, uint8_t shade = 128) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3), shade);
  for (size_t i = 0; i < rgb.size(); i += 7) rgb[i] = static_cast<uint8_t>(i * 31);  // some detail
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(t);
  return bytes;
}

}  // namespace kstest
