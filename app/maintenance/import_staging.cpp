// The import's staging: the Step 1 grid copied into table Imported through
// the field mapping, each value converted on the way.
#include <map>

#include "app/foundation/error_log.h"
#include "app/maintenance/data_import_dialog.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

bool IsDateField(const std::string& aField) {
  return aField.find("_Date") != std::string::npos || aField.find("Last_Td_Shot") != std::string::npos;
}

bool StartsWithText(const std::string& aText, const std::string& aStart) {
  return aText.size() >= aStart.size() && SameText(aText.substr(0, aStart.size()), aStart);
}

}  // namespace

bool ImportDateOfText(const std::string& aText, TDateTime& aDate) {
  const std::string text = Trim(aText);
  if (TryStrToDate(text, aDate, DefaultFormatSettings())) return true;
  TFormatSettings iso = DefaultFormatSettings();
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.DateSeparator = '-';
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && TryStrToDate(text, aDate, iso);
}

void TFormDataImportDlg::ExtractSourceData() {
  ksdb::TKSDBTable& staged = *tblImported;
  staged.Close();
  staged.EmptyTable();
  staged.Open();
  const std::vector<std::vector<std::string>> rows = GridTexts();
  cxProgressBar1->SetMax(static_cast<int>(rows.size()));
  cxProgressBar1->SetPosition(0);
  if (rows.empty()) return;
  // The mapping of each header: the first row that names it exactly.
  std::map<std::string, std::string> fieldOfHeader;
  OpenMappingTable();
  TDataSet& map = *tblImport_Mapping;
  for (map.First(); !map.Eof(); map.Next()) {
    const std::string column = map.FieldByName("Source_Field_Name")->AsString();
    if (!column.empty()) fieldOfHeader.emplace(column, map.FieldByName("KSdb_Field_Name")->AsString());
  }
  map.First();
  const std::vector<std::string>& headers = rows.front();
  struct TTarget {
    TField* field = nullptr;
    std::string name;
  };
  std::vector<TTarget> targets(headers.size());
  for (size_t c = 0; c < headers.size(); ++c) {
    if (Trim(headers[c]).empty()) continue;
    const auto m = fieldOfHeader.find(headers[c]);
    if (m == fieldOfHeader.end()) continue;
    targets[c].field = staged.FindField(m->second);
    targets[c].name = m->second;
  }
  TField* firstName = staged.FieldByName("First_Name");
  TField* lastName = staged.FieldByName("Last_Name");
  TField* filingName = staged.FieldByName("Filing_Name");
  TField* laterNotes[] = {staged.FieldByName("Notes_2"), staged.FieldByName("Notes_3"), staged.FieldByName("Notes_4")};
  cxProgressBar1->StepIt();
  int skipped = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    staged.Insert();
    try {
      std::vector<std::pair<std::string, int>> cut;
      for (size_t c = 0; c < headers.size() && c < rows[r].size(); ++c) {
        TField* field = targets[c].field;
        if (field == nullptr) continue;
        const std::string& header = headers[c];
        const std::string& value = rows[r][c];
        const std::string& name = targets[c].name;
        std::string stored;
        if (!StartsWithText(name, "Notes")) {
          if (value.empty()) continue;
          if (IsDateField(name)) {
            TDateTime date;
            if (!ImportDateOfText(value, date)) {
              AddLogLine(" - Warning: The source column \"" + header + "\" for Row " + std::to_string(r) +
                         " contains an invalid date of \"" + value + "\". This field will be set to blank.");
              continue;
            }
            try {
              field->SetAsDateTime(date);
            } catch (const std::exception& e) {
              HandleDataSetError(&staged, e);
            }
            continue;
          }
          stored = value;
        } else {
          const bool laterNotesEmpty = laterNotes[0]->AsString().empty() && laterNotes[1]->AsString().empty() &&
                                       laterNotes[2]->AsString().empty();
          if (StartsWithText(header, "Note") && laterNotesEmpty)
            stored = value;
          else if (!Trim(value).empty())
            stored = header + ": " + value;
          else
            continue;
        }
        try {
          field->SetAsString(stored);
          if (field->DataType() == ftString && static_cast<int>(stored.size()) > field->Size())
            cut.emplace_back(name, field->Size());
        } catch (const std::exception& e) {
          HandleDataSetError(&staged, e);
        }
      }
      if (firstName->AsString().empty()) {
        staged.Cancel();
        ++skipped;
      } else {
        filingName->SetAsString(lastName->AsString() + ", " + firstName->AsString());
        staged.Post();
        for (const auto& [name, size] : cut)
          AddLogLine(" - Note: " + name + " of " + filingName->AsString() + " was cut to " + std::to_string(size) +
                     " characters.");
      }
    } catch (...) {
      if (staged.State() == dsInsert) staged.Cancel();
      throw;
    }
    cxProgressBar1->StepIt();
  }
  if (skipped > 0)
    AddLogLine(" - Note: There were " + std::to_string(skipped) + " row(s) skipped " +
               "because the source column mapped to the First_Name field had a blank value.");
}

}  // namespace ks
