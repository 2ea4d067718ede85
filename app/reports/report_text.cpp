#include "app/reports/report_text.h"

#include "platform/data/fields.h"

namespace ks {

std::string ReportFieldText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

int32_t ReportFieldInt(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

std::string CommaBlank(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

std::string CommaBlankOnce(const std::string& aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    out += aText[i];
    if (aText[i] == ',' && (i + 1 >= aText.size() || aText[i + 1] != ' ')) out += ' ';
  }
  return out;
}

}  // namespace ks
