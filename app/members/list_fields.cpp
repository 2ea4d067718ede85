/*
 * Unbinds the grid views a list is not showing, and gives a dataset its fields in code: one for
 * each column definition, then the calculated integers, then the calculated texts.
 */
#include "app/members/list_fields.h"

#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/grid/grid.h"

namespace ks {

void ShowListInView(TGridView* aShown, const std::vector<TGridView*>& aOthers) {
  // aShown keeps whatever source it has; nothing here binds it.
  for (TGridView* v : aOthers)
    if (v != aShown) v->DataController().SetDataSource(nullptr);
}

void CreateListFields(TDataSet& aDataSet, const std::vector<std::pair<std::string, int>>& aCalculatedTexts,
                      const std::vector<std::string>& aCalculatedIntegers) {
  // A dataset that already has fields is left as it is, so a second call adds no duplicates.
  if (aDataSet.FieldCount() > 0) return;
  aDataSet.FieldDefs().Update();
  for (int i = 0; i < aDataSet.FieldDefs().Count(); ++i) aDataSet.FieldDefs()[i]->CreateField(&aDataSet);
  for (const std::string& name : aCalculatedIntegers) {
    auto* field = new TIntegerField(&aDataSet);
    field->SetFieldName(name);
    field->SetFieldKind(fkCalculated);
    field->SetDataSet(&aDataSet);
  }
  for (const auto& [name, size] : aCalculatedTexts) {
    auto* field = new TStringField(&aDataSet);
    field->SetFieldName(name);
    field->SetSize(size);
    field->SetFieldKind(fkCalculated);
    field->SetDataSet(&aDataSet);
  }
}

}  // namespace ks
