#include "app/maintenance/data_import_mapping_report.h"

#include "app/foundation/ravir_query.h"
#include "platform/report/engine.h"

namespace ks {

TReportLayout ImportMappingReportLayout(TDataSet& aMappingRows) {
  TReportLayout l;
  l.Name = "ImportMappingReport";
  l.DocumentName = "Keystead Database - Import Field Mappings";
  l.FileFolder = ExpandReportFolder("($MyDocuments)");
  l.FileTitle = "KSdb_Import_Field_Mapping";
  l.Pipeline = &aMappingRows;
  const TUnits width = l.Page.Width() - l.Page.LeftMargin - l.Page.RightMargin;
  // Source column, field name, type, size, then the note over the rest.
  const TUnits source = Inches(1.5), field = Inches(1.7), type = Inches(0.6), size = Inches(0.45);
  const TUnits note = width - source - field - type - size;
  const TUnits x[] = {0, source, source + field, source + field + type, source + field + type + size};

  l.Title.Height = Inches(0.45);
  TReportItem title = MakeLabel("lblTitle", 0, 0, width, Inches(0.35), "Keystead Database - Import Field Mappings");
  title.Font = TFont{"Arial", 14, fsBold, clBlack};
  title.Alignment = TTextAlignment::Center;
  l.Title.Add(title);

  l.PageHeader.Height = Inches(0.3);
  const char* captions[] = {"Source Column", "KSdb Field Name", "Type", "Size", "Note"};
  const TUnits widths[] = {source, field, type, size, note};
  for (int i = 0; i < 5; ++i) {
    TReportItem h = MakeLabel(std::string("lblHeader") + std::to_string(i), x[i], Inches(0.05), widths[i], Inches(0.2),
                              captions[i]);
    h.Font = TFont{"Arial", 9, fsBold, clBlack};
    l.PageHeader.Add(h);
  }
  l.PageHeader.Add(MakeLine("lineHeader", 0, Inches(0.27), width));

  l.Detail.Grows = true;
  l.Detail.Height = Inches(0.22);
  const char* fields[] = {"Source_Field_Name", "KSdb_Field_Name", "Data_Type", "Field_Size", "Note"};
  for (int i = 0; i < 5; ++i) {
    TReportItem d = MakeDBText(std::string("db") + fields[i], x[i], Inches(0.02), widths[i] - Inches(0.05),
                               Inches(0.18), fields[i]);
    d.Font = TFont{"Arial", 8, 0, clBlack};
    if (i == 4) {
      d.Kind = TReportItemKind::Memo;
      d.WordWrap = true;
    }
    l.Detail.Add(d);
  }

  l.PageFooter.Height = Inches(0.3);
  TReportItem page = MakeSystemValue("sysPage", 0, Inches(0.05), width, Inches(0.2), TSystemValue::PageNoDesc);
  page.Font = TFont{"Arial", 8, 0, clBlack};
  page.Alignment = TTextAlignment::Right;
  l.PageFooter.Add(page);
  return l;
}

TPageModel PreviewImportMappingReport(TDataSet& aMappingRows) {
  TReportRunOptions run;
  run.PrintDateTime = UiNow();
  return PrintReport(ImportMappingReportLayout(aMappingRows), TReportDevice::Screen, run);
}

}  // namespace ks
