/*
 * Turns a view's options, bands, columns, summaries and filter into INI text and applies such text
 * back to a view. Applying checks the format mark first, then changes the view piece by piece
 * inside one BeginUpdate and EndUpdate pair. Columns come before summaries and filter because
 * those refer to columns by name, including columns the layout itself has just created. A setting
 * that is missing or does not read leaves the view's present one alone in most cases, so partial
 * layouts can be applied.
 */
#include "platform/grid/gridlayout.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/runtime/inifile.h"

namespace ks {

namespace {

// Written by GridLayoutText and compared exactly on reading; changing it makes every layout saved
// before unreadable.
const char* kFormat = "KSGrid 1";

const char* SortName(TGridSortOrder o) {
  return o == TGridSortOrder::soAscending ? "Ascending" : o == TGridSortOrder::soDescending ? "Descending" : "None";
}

// Used in both directions. skNone has no entry, so the "None" that KindName falls back to is
// skipped as an unknown kind on reading.
const std::pair<const char*, TGridSummaryKind> kKinds[] = {{"Count", TGridSummaryKind::skCount},
                                                           {"Sum", TGridSummaryKind::skSum},
                                                           {"Average", TGridSummaryKind::skAverage},
                                                           {"Min", TGridSummaryKind::skMin},
                                                           {"Max", TGridSummaryKind::skMax}};

const char* KindName(TGridSummaryKind k) {
  for (const auto& [n, v] : kKinds)
    if (v == k) return n;
  return "None";
}

// Decides whether a section name from a file may become a component name: a letter or underscore,
// then letters, digits and underscores, 128 characters at most. The casts are needed because
// isalpha and isalnum are undefined for negative char values.
bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > 128) return false;
  if (!(isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
  for (char c : n)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A whole number within [lo, hi], or false.
bool ReadInt(const TMemIniFile& ini, const std::string& s, const std::string& key, int lo, int hi, int& out) {
  // A missing key is normal and passes silently; only a present but unusable value is logged.
  // Either way `out` is untouched, so callers assign only on true.
  if (!ini.ValueExists(s, key)) return false;
  int64_t v;
  // The range is checked on the 64-bit value, before the cast, so a huge number is refused instead
  // of being cut down to a valid-looking int.
  if (!TryStrToInt64(Trim(ini.ReadString(s, key, "")), v) || v < lo || v > hi) {
    GridLog("layout: [" + s + "] " + key + " skipped: not a number in range");
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool ReadFlag(const TMemIniFile& ini, const std::string& s, const std::string& key, bool& out) {
  if (!ini.ValueExists(s, key)) return false;
  const std::string v = Trim(ini.ReadString(s, key, ""));
  if (v != "0" && v != "1") {
    GridLog("layout: [" + s + "] " + key + " skipped: not 0 or 1");
    return false;
  }
  out = v == "1";
  return true;
}

}  // namespace

std::string GridLayoutText(const TGridView& view) {
  TMemIniFile ini;
  ini.WriteString("Layout", "Format", kFormat);
  ini.WriteString("Layout", "View", view.Name());
  ini.WriteBool("Options", "GroupByBox", view.GroupByBox);
  ini.WriteBool("Options", "AlternateGroupStyle", view.AlternateGroupStyle);
  ini.WriteBool("Options", "EvenRowColoring", view.EvenRowColoring);
  ini.WriteBool("Options", "Footer", view.Footer);
  ini.WriteBool("Options", "ColumnAutoWidth", view.ColumnAutoWidth);
  ini.WriteString("Options", "FilterBox", view.FilterBoxPosition == TGridFilterBoxPosition::fpTop ? "Top" : "None");
  if (auto* card = dynamic_cast<const TGridCardView*>(&view)) ini.WriteInteger("Options", "CardWidth", card->CardWidth);
  for (int b = 0; b < view.BandCount(); ++b) {
    const TGridBand* band = view.Bands(b);
    const std::string s = "Band." + IntToStr(b);
    ini.WriteString(s, "Caption", band->Caption);
    ini.WriteBool(s, "Visible", band->Visible);
    ini.WriteInteger(s, "Width", band->Width);
    ini.WriteString(s, "FixedKind", band->FixedKind == TGridBand::fkLeft    ? "Left"
                                    : band->FixedKind == TGridBand::fkRight ? "Right"
                                                                            : "None");
  }
  for (int i = 0; i < view.ColumnCount(); ++i) {
    const TGridColumn* c = view.Columns(i);
    // Columns are matched by name on reading, so an unnamed one could not be found again.
    if (c->Name().empty()) continue;
    const std::string s = "Column." + c->Name();
    ini.WriteString(s, "FieldName", c->FieldName());
    ini.WriteString(s, "Caption", c->Caption);
    ini.WriteBool(s, "Visible", c->Visible());
    ini.WriteInteger(s, "Width", c->Width());
    ini.WriteInteger(s, "Band", c->BandIndex());
    // The position counts unnamed columns as well, so the stored indexes may have gaps.
    ini.WriteInteger(s, "Index", i);
    ini.WriteString(s, "SortOrder", SortName(c->SortOrder()));
    ini.WriteInteger(s, "SortIndex", c->SortIndex());
    ini.WriteInteger(s, "GroupIndex", c->GroupIndex());
    ini.WriteBool(s, "CaptionVisible", c->CaptionVisible);
    ini.WriteBool(s, "Bold", c->Bold);
  }
  int n = 0;
  for (const TGridSummaryItem* item : view.SummaryItems()) {
    // Skipped before the counter moves, so the section numbers stay consecutive.
    if (item->Column() == nullptr) continue;
    const std::string s = "Summary." + IntToStr(n++);
    ini.WriteString(s, "Kind", KindName(item->Kind));
    ini.WriteString(s, "Column", item->Column()->Name());
    ini.WriteString(s, "DisplayColumn", item->DisplayColumn()->Name());
    ini.WriteString(s, "Format", item->Format);
    ini.WriteBool(s, "Group", item->Group);
  }
  view.Filter().Save(ini, "Filter");
  return ini.GetText();
}

// Returns false only for a foreign format, before anything in the view has changed. Every later
// problem skips one entry, logs it where a check failed, and still ends in true.
bool ApplyGridLayoutText(TGridView& view, const std::string& text, const std::string& source) {
  TMemIniFile ini;
  ini.SetText(text);
  if (ini.ReadString("Layout", "Format", "") != kFormat) {
    GridLog("layout " + source + " is not a KSGrid layout; ignored");
    return false;
  }
  if (ini.SkippedLines() > 0) GridLog("layout " + source + ": " + IntToStr(ini.SkippedLines()) + " lines skipped");
  TGridDataController& dc = view.DataController();
  dc.BeginUpdate();
  try {
    bool flag;
    int number;
    if (ReadFlag(ini, "Options", "GroupByBox", flag)) view.GroupByBox = flag;
    if (ReadFlag(ini, "Options", "AlternateGroupStyle", flag)) view.AlternateGroupStyle = flag;
    if (ReadFlag(ini, "Options", "EvenRowColoring", flag)) view.EvenRowColoring = flag;
    if (ReadFlag(ini, "Options", "Footer", flag)) view.Footer = flag;
    if (ReadFlag(ini, "Options", "ColumnAutoWidth", flag)) view.ColumnAutoWidth = flag;
    // Any text other than "None" puts the box on top, so an unknown word here is not ignored as it
    // is elsewhere.
    if (ini.ValueExists("Options", "FilterBox"))
      view.FilterBoxPosition = SameText(ini.ReadString("Options", "FilterBox", ""), "None")
                                   ? TGridFilterBoxPosition::fpNone
                                   : TGridFilterBoxPosition::fpTop;
    if (auto* card = dynamic_cast<TGridCardView*>(&view))
      if (ReadInt(ini, "Options", "CardWidth", 20, 5000, number)) card->CardWidth = number;
    // Goes by the view's bands, not the file's: a layout never adds a band, and sections for bands
    // the view lacks are not looked at.
    for (int b = 0; b < view.BandCount(); ++b) {
      const std::string s = "Band." + IntToStr(b);
      if (!ini.SectionExists(s)) continue;
      TGridBand* band = view.Bands(b);
      if (ini.ValueExists(s, "Caption")) band->Caption = ini.ReadString(s, "Caption", band->Caption);
      if (ReadFlag(ini, s, "Visible", flag)) band->Visible = flag;
      if (ReadInt(ini, s, "Width", 0, 10000, number)) band->Width = number;
      const std::string fixed = ini.ReadString(s, "FixedKind", "");
      if (SameText(fixed, "Left")) band->FixedKind = TGridBand::fkLeft;
      else if (SameText(fixed, "Right")) band->FixedKind = TGridBand::fkRight;
      else if (SameText(fixed, "None")) band->FixedKind = TGridBand::fkNone;
    }
    std::vector<std::pair<int, TGridColumn*>> order;
    for (const std::string& s : ini.ReadSections()) {
      if (LowerCase(s).rfind("column.", 0) != 0) continue;
      // Seven is the length of "column.", so "Column.colClub" gives "colClub".
      const std::string name = s.substr(7);
      TGridColumn* c = view.FindColumn(name);
      if (c == nullptr) {
        TComponent* owner = view.Owner() != nullptr ? view.Owner() : &view;
        // An unknown column is created only under a well-formed name that no component of the
        // owner holds yet.
        if (!ValidName(name) || owner->FindComponent(name) != nullptr) {
          GridLog("layout: [" + s + "] skipped: the name cannot be a column of " + view.Name());
          continue;
        }
        c = view.CreateColumn();
        c->SetName(name);
        // A fallback for a section without a Caption key; a stored caption replaces it below.
        c->Caption = name;
      }
      if (ini.ValueExists(s, "FieldName")) c->SetFieldName(ini.ReadString(s, "FieldName", ""));
      if (ini.ValueExists(s, "Caption")) c->Caption = ini.ReadString(s, "Caption", c->Caption);
      if (ReadFlag(ini, s, "Visible", flag)) c->SetVisible(flag);
      if (ReadInt(ini, s, "Width", 0, 10000, number)) c->SetWidth(number);
      if (ReadInt(ini, s, "Band", -1, 1000, number)) {
        // With two bands, 0 and 1 are accepted and 2 is skipped. A view without bands takes the
        // number as it is, and -1 passes in both cases.
        if (number >= view.BandCount() && view.BandCount() > 0) GridLog("layout: [" + s + "] Band skipped: no such band");
        else c->SetBandIndex(number);
      }
      // Positions are only collected here. Moving a column at once would shift others whose
      // sections are still to come.
      if (ReadInt(ini, s, "Index", 0, 100000, number)) order.emplace_back(number, c);
      const std::string so = ini.ReadString(s, "SortOrder", "");
      if (!so.empty()) {
        if (SameText(so, "Ascending")) c->SetSortOrder(TGridSortOrder::soAscending);
        else if (SameText(so, "Descending")) c->SetSortOrder(TGridSortOrder::soDescending);
        else if (SameText(so, "None")) c->SetSortOrder(TGridSortOrder::soNone);
        else GridLog("layout: [" + s + "] SortOrder skipped: unknown order");
      }
      if (ReadInt(ini, s, "SortIndex", -1, 1000, number)) c->SetSortIndex(number);
      if (ReadInt(ini, s, "GroupIndex", -1, 1000, number)) c->SetGroupIndex(number);
      if (ReadFlag(ini, s, "CaptionVisible", flag)) c->CaptionVisible = flag;
      if (ReadFlag(ini, s, "Bold", flag)) c->Bold = flag;
    }
    // Placing columns from the lowest index up keeps those already placed where they are. The
    // stable sort leaves columns with the same index in file order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, c] : order) c->SetIndex(index);
    // Summaries: the stored ones replace the view's when the file has any.
    std::vector<std::string> sums;
    for (const std::string& s : ini.ReadSections())
      if (LowerCase(s).rfind("summary.", 0) == 0) sums.push_back(s);
    if (!sums.empty()) {
      // The old summaries go before the stored ones are checked, so if every stored one is skipped
      // the view ends up with none.
      view.RemoveSummaries();
      for (const std::string& s : sums) {
        TGridSummaryKind kind = TGridSummaryKind::skNone;
        for (const auto& [n, k] : kKinds)
          if (SameText(ini.ReadString(s, "Kind", ""), n)) kind = k;
        TGridColumn* col = view.FindColumn(ini.ReadString(s, "Column", ""));
        if (kind == TGridSummaryKind::skNone || col == nullptr) {
          GridLog("layout: [" + s + "] skipped: unknown kind or column");
          continue;
        }
        bool group = false;
        // The result is ignored on purpose: a missing or bad flag leaves `group` false.
        ReadFlag(ini, s, "Group", group);
        TGridSummaryItem* item = view.AddSummary(kind, col, ini.ReadString(s, "Format", ""), group);
        if (TGridColumn* d = view.FindColumn(ini.ReadString(s, "DisplayColumn", ""))) item->SetDisplayColumn(d);
      }
    }
    if (ini.SectionExists("Filter")) {
      TGridFilter f;
      if (f.Load(ini, "Filter", [&view](const std::string& n) { return view.FindColumn(n) != nullptr; })) {
        // Assigned only after Load succeeds; a layout without a Filter section, or with a foreign
        // one, keeps the view's filter.
        view.Filter() = f;
      } else {
        GridLog("layout " + source + ": the stored filter is not ours; skipped");
      }
    }
  } catch (...) {
    // Keeps the update count balanced when a step throws, since otherwise the controller would
    // stay in its update state. Settings applied up to that point are not rolled back.
    dc.EndUpdate();
    throw;
  }
  dc.EndUpdate();
  return true;
}

void SaveGridLayout(const TGridView& view, const std::string& path) { WriteFileReplacing(path, GridLayoutText(view)); }

// A file that cannot be opened or is not a layout leaves the view as it was. The path is also
// passed on as the source name for log lines.
bool RestoreGridLayout(TGridView& view, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    GridLog("layout " + path + " could not be read; ignored");
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ApplyGridLayoutText(view, ss.str(), path);
}

}  // namespace ks
