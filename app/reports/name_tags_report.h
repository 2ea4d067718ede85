// TReportNameTags (report 170): name tags for the members of the current
// club year, chosen by the criteria or by name and optionally only those
// present on a club date; several copies a member and skipped positions at
// the start of a used sheet.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "layouts/TReportNameTags.layout.h"

namespace ks {

// The simple tag layout over the tag rows: Letter, three columns of ten
// tags 1 inch high, filled down.
TReportLayout NameTagsLayout(TDataSet* aRows);

// The photo badge layout for a size of 1 to 5 (1 x 2 5/8, 2 x 3 1/2, 2 x 4,
// 2 1/4 x 3 1/2 and 3 x 4 inches); aTeamName: the team name is shown, so
// the allergies wrap beside it.
TReportLayout PhotoTagsLayout(TDataSet* aRows, int aSize, bool aTeamName);

// The team colour's block colour (a BGR TColor); white for any other text.
TColor TeamBlockColor(const std::string& aTeamColor);

class TReportNameTags : public TReportNameTagsLayout<TReportNameTags, TReportDataEntryAncestor> {
  friend TReportNameTagsLayout;

 public:
  using TReportNameTagsLayout::TReportNameTagsLayout;
  ~TReportNameTags() override;

  void SetupReport() override;
  int GetReportID() override { return 170; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  bool CanPrintReport() override;

  void FillTagNames();
  void FillTagRows();
  void OpenTagRows();
  void UpdateNameTagCaptions();
  void UpdateTagControls();
  void ApplyYearsOfServiceRule();
  bool PhotoType() const { return cxRadioGroupType->ItemIndex() == 1; }

 private:
  void FormShow(TPersistent* Sender);
  void memberTypeComboBoxPropertiesChange(TPersistent* Sender);
  void cxRadioGroupTypePropertiesChange(TPersistent* Sender);
  void cxRadioButtonClick(TPersistent* Sender);
  void cxCheckComboBox1PropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxPriorAttendancePropertiesEditValueChanged(TPersistent* Sender);
  void borderCheckBoxPropertiesEditValueChanged(TPersistent* Sender);
  // The per-print and per-tag handlers of the layout.
  void HookLayout(TReportLayout& aLayout);

  ksdb::TKSDBTable* memTablePerson = nullptr;
  // The logos of the tags' clubs, read from the year's clubs.
  std::map<std::string, std::vector<uint8_t>> FLogos;
  // The members' primary photos, by Person_ID.
  std::map<int32_t, std::vector<uint8_t>> FPhotos;
  int FSkip = 0;
  int FLastNameBaseSize = 14;
  TReportLayout FLayout;
};

}  // namespace ks
