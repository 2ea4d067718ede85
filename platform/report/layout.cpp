/*
 * Finds bands, groups and items of a report layout by name, and builds the items that go into its
 * bands. Lookups compare names exactly, return the first match or nullptr, and point into the
 * layout itself, so a pointer found in one layout does not reach a copy of it. Item searches start
 * at the layout, go through its bands and then down into nested children.
 */
#include "platform/report/layout.h"

#include <algorithm>

namespace ks {

// Searches depth first: a child's whole subtree is tried before its next sibling. The item's own
// name is not tested, and layouts held in SubReport are not entered, only Children.
TReportItem* TReportItem::Find(const std::string& name) {
  for (TReportItem& c : Children) {
    if (c.Name == name) return &c;
    if (TReportItem* f = c.Find(name)) return f;
  }
  return nullptr;
}

TReportItem* TReportBand::Find(const std::string& name) {
  for (TReportItem& c : Items) {
    if (c.Name == name) return &c;
    if (TReportItem* f = c.Find(name)) return f;
  }
  return nullptr;
}

// The reference is to the stored item, so further properties can be set through it. Do that before
// the next Add, which may move the items.
TReportItem& TReportBand::Add(TReportItem item) {
  Items.push_back(std::move(item));
  return Items.back();
}

TReportGroup* TReportLayout::FindGroup(const std::string& name) {
  for (TReportGroup& g : Groups) {
    if (g.Name == name) return &g;
  }
  return nullptr;
}

// Removes only the first group of that name, together with its header and footer bands. Later
// groups move up one place, so indexes and pointers into Groups taken earlier must be looked up
// again.
bool TReportLayout::RemoveGroup(const std::string& name) {
  auto it = std::find_if(Groups.begin(), Groups.end(), [&](const TReportGroup& g) { return g.Name == name; });
  if (it == Groups.end()) return false;
  Groups.erase(it);
  return true;
}

// The fixed bands come before the group bands, so they win when names repeat. An empty name
// matches the first unnamed band.
TReportBand* TReportLayout::FindBand(const std::string& name) {
  for (TReportBand* b : {&Title, &PageHeader, &PageFooter, &Detail, &Summary}) {
    if (b->Name == name) return b;
  }
  for (TReportGroup& g : Groups) {
    if (g.Header.Name == name) return &g.Header;
    if (g.Footer.Name == name) return &g.Footer;
  }
  return nullptr;
}

TReportItem* TReportLayout::FindItem(const std::string& name) {
  for (TReportBand* b : {&Title, &PageHeader, &PageFooter, &Detail, &Summary}) {
    if (TReportItem* i = b->Find(name)) return i;
  }
  for (TReportGroup& g : Groups) {
    if (TReportItem* i = g.Header.Find(name)) return i;
    if (TReportItem* i = g.Footer.Find(name)) return i;
  }
  return nullptr;
}

namespace {
// Sets only what the kinds have in common; other fields keep their TReportItem defaults until the
// calling builder or its user fills them.
TReportItem Make(TReportItemKind kind, std::string name, TUnits left, TUnits top, TUnits width, TUnits height) {
  TReportItem i;
  i.Kind = kind;
  i.Name = std::move(name);
  i.Left = left;
  i.Top = top;
  i.Width = width;
  i.Height = height;
  return i;
}
}  // namespace

TReportItem MakeLabel(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, std::string caption) {
  TReportItem i = Make(TReportItemKind::Label, std::move(name), left, top, width, height);
  i.Caption = std::move(caption);
  return i;
}

TReportItem MakeDBText(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, std::string field) {
  TReportItem i = Make(TReportItemKind::DBText, std::move(name), left, top, width, height);
  i.DataField = std::move(field);
  return i;
}

TReportItem MakeShape(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, TShapeKind shape) {
  TReportItem i = Make(TReportItemKind::Shape, std::move(name), left, top, width, height);
  i.Shape = shape;
  return i;
}

TReportItem MakeLine(std::string name, TUnits left, TUnits top, TUnits length, bool vertical) {
  // The length goes to one axis and the other is 0: length 5000 gives 5000 x 0, or 0 x 5000 when
  // vertical.
  TReportItem i = Make(TReportItemKind::Line, std::move(name), left, top, vertical ? 0 : length, vertical ? length : 0);
  i.Vertical = vertical;
  return i;
}

TReportItem MakeSystemValue(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, TSystemValue v) {
  TReportItem i = Make(TReportItemKind::SystemVar, std::move(name), left, top, width, height);
  i.SystemValue = v;
  return i;
}

TReportItem MakeSubReport(std::string name, TUnits left, TUnits top, TUnits width, TReportLayout layout) {
  // No height is asked for, so the item starts with 0.
  TReportItem i = Make(TReportItemKind::SubReport, std::move(name), left, top, width, 0);
  i.SubReport = TValuePtr<TReportLayout>(std::move(layout));
  return i;
}

}  // namespace ks
