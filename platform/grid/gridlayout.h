// Grid layouts: a view's columns, bands, card rows, summaries, filter and
// options saved to and restored from our INI file.
//
//   [Layout]           Format=KSGrid 1, View=<view name>
//   [Options]          GroupByBox, AlternateGroupStyle, EvenRowColoring,
//                      Footer, ColumnAutoWidth, FilterBox (Top, None),
//                      CardWidth
//   [Band.<n>]         Caption, Visible, Width, FixedKind (None, Left, Right)
//   [Column.<name>]    FieldName, Caption, Visible, Width, Band, Index,
//                      SortOrder (None, Ascending, Descending), SortIndex,
//                      GroupIndex, CaptionVisible, Bold
//   [Summary.<n>]      Kind (Count, Sum, Average, Min, Max), Column,
//                      DisplayColumn, Format, Group
//   [Filter], [Filter.<n>]  the view's filter (see gridfilter.h)
//
// Restoring applies the stored items, creates stored columns the view lacks
// (with their stored field; a field the dataset lacks shows empty), removes
// none, and replaces the summaries and the filter when the file holds them.
// The file is outside bytes: a bad item is skipped with a log line; a file
// without our Format key (one an older installation left) is ignored with
// one log line.  Saving writes a temporary file renamed over the target.
#pragma once

#include <string>

#include "platform/grid/grid.h"

namespace ks {

std::string GridLayoutText(const TGridView& view);
// False when the text is not a layout of ours (nothing changed).
bool ApplyGridLayoutText(TGridView& view, const std::string& text, const std::string& source);

void SaveGridLayout(const TGridView& view, const std::string& path);
// False when the file is missing, unreadable or not ours.
bool RestoreGridLayout(TGridView& view, const std::string& path);

}  // namespace ks
