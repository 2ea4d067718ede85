// The field mapping report of the data import: one band per Import_Mapping
// row of the pipeline (ordered by field name by its query), with page
// numbers; the preview proposes a PDF in the user's documents folder.
#pragma once

#include "platform/report/layout.h"
#include "platform/report/output.h"

namespace ks {

class TDataSet;

TReportLayout ImportMappingReportLayout(TDataSet& aMappingRows);
// Previews the report; returns the pages shown.
TPageModel PreviewImportMappingReport(TDataSet& aMappingRows);

}  // namespace ks
