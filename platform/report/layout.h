// The report layout: a value built by code, copied for every run.
//
// A run works on its own copy, so what one run removes or changes (groups,
// components, heights, margins) is back for the next; the engine copies a
// band again for every instance it prints, so what a handler changes in a
// band instance (a font, a visibility, a colour) lasts for that instance
// only.  Components are found by name, as handlers find them.
//
// Lengths are TUnits (1/10000 inch).  A component's box is relative to its
// band (or to its region).  Explicit column positions are offsets from the
// paper's left edge in a layout and from the sub-report's left edge inside
// a sub-report; without them, columns stand side by side from the left
// margin (from the sub-report's left edge).
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/units.h"
#include "platform/ui/canvas.h"

namespace ks {

class TDataSet;
struct TReportLayout;
struct TReportBand;
struct TReportItem;
struct TReportContext;
class TForm;

// A pointer whose copies are deep copies, so a layout stays a value.
template <class T>
class TValuePtr {
 public:
  TValuePtr() = default;
  explicit TValuePtr(T value) : p_(std::make_unique<T>(std::move(value))) {}
  TValuePtr(const TValuePtr& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  TValuePtr(TValuePtr&&) noexcept = default;
  TValuePtr& operator=(const TValuePtr& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  TValuePtr& operator=(TValuePtr&&) noexcept = default;
  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  std::unique_ptr<T> p_;
};

using TBandEvent = std::function<void(TReportBand& band, TReportContext& ctx)>;
using TItemEvent = std::function<void(TReportItem& item, TReportContext& ctx)>;
using TGetTextEvent = std::function<void(TReportItem& item, std::string& text, TReportContext& ctx)>;
using TReportEvent = std::function<void(TReportLayout& layout, TReportContext& ctx)>;
using TPreviewCreateEvent = std::function<void(TForm& preview)>;
// The print dialog closed with OK; `fileName` is the file chosen when the
// output goes to a file, else empty.
using TPrintDialogCloseEvent = std::function<void(const std::string& fileName)>;

enum class TReportItemKind {
  Label, DBText, DBCalc, Memo, RichText, DBImage, Image, Shape, Line, CheckBox, SystemVar, Hyperlink,
  Region, SubReport, Custom
};
enum class TTextAlignment { Left, Center, Right };
enum class TShapeKind { Rectangle, RoundRect };
enum class TCalcKind { Sum, Count };
enum class TSystemValue {
  PrintDate,      // the short date of the run
  PrintTime,      // hh:nn AM/PM
  PrintDateTime,  // both
  PageNumber,     // within the page set
  PageCount,      // of the report
  PageNoDesc,     // "Page n of m" of the report
  PageSetDesc     // "Page n of m" of the current page set
};

// Draws a custom component (the report chart) into its box on a canvas
// whose pixels are 1/96 inch from the box's top-left corner.
using TCustomPaint = std::function<void(const TReportItem& item, TCanvas& canvas, const TRect& pixelBox)>;

struct TReportItem {
  TReportItemKind Kind = TReportItemKind::Label;
  std::string Name;
  TUnits Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;

  // ---- text (label, DB text, DB calc, memo, rich text, system value, hyperlink)
  TFont Font{"Arial", 10, 0, clBlack};
  TTextAlignment Alignment = TTextAlignment::Left;
  bool WordWrap = false;
  bool AutoSize = false;     // the box takes the text's width (and lines)
  int Angle = 0;             // 0 or 90
  std::string Caption;       // label and hyperlink text; memo and rich text when not bound
  std::string DataField;     // DB text, memo, rich text, image, check box, calc
  TDataSet* Pipeline = nullptr;  // nullptr: the band's pipeline
  std::string DisplayFormat;     // numbers: "$,0.00"; dates: "m/d/yyyy"
  TCalcKind Calc = TCalcKind::Sum;
  std::string ResetGroup;    // calc: the group whose break resets it; empty: never
  TSystemValue SystemValue = TSystemValue::PageNoDesc;
  std::string Url;           // hyperlink

  // ---- shapes and lines
  TShapeKind Shape = TShapeKind::Rectangle;
  TPen Pen{clBlack, Inches(0.01), TPenStyle::psSolid};
  TBrush Brush{clWhite, TBrushStyle::bsSolid};
  TUnits Radius = Inches(0.1);
  bool StretchWithParent = false;  // grows with its band or region
  bool Vertical = false;           // line: down from (Left, Top), else across

  // ---- images
  TPicture Picture;             // image; DB image reads DataField
  bool Stretch = true;          // scaled to the box
  bool KeepProportions = false; // scaled within the box, proportions kept
  bool Center = true;           // centred in the box when smaller

  // ---- check box
  bool Checked = false;  // set by code when DataField is empty

  // ---- region: components kept together with the region
  std::vector<TReportItem> Children;
  bool KeepTogether = false;  // region and sub-report
  bool Grows = true;          // region and sub-report: height follows content

  // ---- sub-report
  TValuePtr<TReportLayout> SubReport;
  bool SkipMasterWithoutDetail = false;  // the band is not printed when the detail is empty
  // Placed below the named component of the same band, keeping its distance.
  std::string ShiftRelativeTo;

  // ---- custom (the report chart)
  std::any Data;
  TCustomPaint Paint;

  TItemEvent OnPrint;
  TGetTextEvent OnGetText;

  // The component of that name among the children (regions), or nullptr.
  TReportItem* Find(const std::string& name);
};

enum class TBandKind { Title, PageHeader, PageFooter, GroupHeader, GroupFooter, Detail, Summary };

struct TReportBand {
  TReportBand() = default;
  explicit TReportBand(TBandKind kind) : Kind(kind) {}
  TBandKind Kind = TBandKind::Detail;
  std::string Name;
  TUnits Height = 0;
  bool Visible = true;
  bool Grows = false;  // height follows content (memos, sub-reports, regions)
  std::vector<TReportItem> Items;
  TBandEvent BeforeGenerate, BeforePrint, AfterPrint;

  // The component of that name (also inside regions), or nullptr.
  TReportItem* Find(const std::string& name);
  // Adds a component and returns it (valid until the next Add).
  TReportItem& Add(TReportItem item);
  bool Present() const { return Height > 0 || !Items.empty(); }
};

struct TReportGroup {
  std::string Name;
  std::string BreakField;  // of the layout's pipeline
  bool KeepTogether = false;
  bool NewPage = false;            // each group starts on a new page
  bool ResetPageNumbers = false;   // and a new page set
  bool ReprintHeader = false;      // on the pages a group continues on
  TReportBand Header{TBandKind::GroupHeader};
  TReportBand Footer{TBandKind::GroupFooter};
};

enum class TPreviewZoom { Actual, PageWidth, WholePage };

struct TReportPageSetup {
  bool Landscape = false;
  // Letter; the orientation swaps them.
  TUnits PaperWidth = Inches(8.5), PaperHeight = Inches(11);
  TUnits LeftMargin = Inches(0.25), TopMargin = Inches(0.25), RightMargin = Inches(0.25), BottomMargin = Inches(0.25);
  std::string PaperBin;
  TUnits Width() const { return Landscape ? PaperHeight : PaperWidth; }
  TUnits Height() const { return Landscape ? PaperWidth : PaperHeight; }
};

struct TReportPreviewOptions {
  bool Modal = true;
  bool Maximized = false;
  TPreviewZoom Zoom = TPreviewZoom::WholePage;
  bool OnePage = true;
  bool PrintButton = true;
};

struct TReportLayout {
  std::string Name;
  TReportPageSetup Page;
  std::string DocumentName;     // the print job and the PDF title
  bool AllowPrintToFile = true; // PDF is the file type
  // The print-to-file proposal: folder + "/" + title (see PrintFileName).
  std::string FileFolder, FileTitle;
  bool TwoPass = false;
  TReportPreviewOptions Preview;
  TPicture Icon;

  TDataSet* Pipeline = nullptr;  // nullptr: the detail prints once
  TReportBand Title{TBandKind::Title};
  TReportBand PageHeader{TBandKind::PageHeader};
  TReportBand PageFooter{TBandKind::PageFooter};
  TReportBand Detail{TBandKind::Detail};
  TReportBand Summary{TBandKind::Summary};
  std::vector<TReportGroup> Groups;  // outermost first, at most eight

  // The detail (and group bands) in 2 to 5 columns, filled down then across.
  int Columns = 1;
  TUnits ColumnWidth = 0;
  std::vector<TUnits> ColumnPositions;

  std::string NoDataText;  // printed where the detail would be when the pipeline is empty

  TReportEvent BeforePrint, AfterPrint;
  TPreviewCreateEvent OnPreviewFormCreate;
  TPrintDialogCloseEvent OnPrintDialogClose;

  TReportGroup* FindGroup(const std::string& name);
  // Removes the group of that name; false when there is none.
  bool RemoveGroup(const std::string& name);
  // The band of that name (groups' bands included), or nullptr.
  TReportBand* FindBand(const std::string& name);
  // The component of that name in any band, or nullptr.
  TReportItem* FindItem(const std::string& name);
};

// ---- builders, so layouts read as declarations ------------------------------
TReportItem MakeLabel(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, std::string caption);
TReportItem MakeDBText(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, std::string field);
TReportItem MakeShape(std::string name, TUnits left, TUnits top, TUnits width, TUnits height,
                      TShapeKind shape = TShapeKind::Rectangle);
TReportItem MakeLine(std::string name, TUnits left, TUnits top, TUnits length, bool vertical = false);
TReportItem MakeSystemValue(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, TSystemValue v);
TReportItem MakeSubReport(std::string name, TUnits left, TUnits top, TUnits width, TReportLayout layout);

}  // namespace ks
