#include "app/updates/content_update_sql.h"

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/main/kept_query.h"
#include "app/updates/form_updates.h"
#include "engine/access/database.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fielddefs.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"
#include "platform/ui/application.h"

namespace ks {

TScriptValue TextValue(const std::string& Name, const std::string& Value) {
  return {Name, [Value](ksdb::TKSDBParam& p) { p.SetAsString(Value); }};
}

TScriptValue IntValue(const std::string& Name, int32_t Value) {
  return {Name, [Value](ksdb::TKSDBParam& p) { p.SetAsInteger(Value); }};
}

TScriptValue BoolValue(const std::string& Name, bool Value) {
  return {Name, [Value](ksdb::TKSDBParam& p) { p.SetAsBoolean(Value); }};
}

TScriptValue MoneyValue(const std::string& Name, Currency Value) {
  return {Name, [Value](ksdb::TKSDBParam& p) { p.SetAsCurrency(Value); }};
}

TScriptValue DateValue(const std::string& Name, int Year, int Month, int Day) {
  const TDateTime date = EncodeDate(static_cast<uint16_t>(Year), static_cast<uint16_t>(Month), static_cast<uint16_t>(Day));
  return {Name, [date](ksdb::TKSDBParam& p) { p.SetAsDate(date); }};
}

int32_t RunScript(const std::string& Sql, const std::vector<TScriptValue>& Values) {
  ksdb::TKSDBQuery query(nullptr);
  query.SetDatabaseName(RavirDatabaseName);
  query.SetSQL(Sql);
  // Each statement of the script has its own parameter list, filled by
  // name before it runs.
  auto fill = [&query, &Values] {
    ksdb::TKSDBParams& params = query.Params();
    for (int i = 0; i < params.Count(); ++i) {
      ksdb::TKSDBParam* p = params.Item(i);
      for (const TScriptValue& v : Values) {
        if (SameText(v.Name, p->Name())) v.Set(*p);
      }
    }
  };
  fill();
  query.OnGetParams = [&fill](TPersistent*) { fill(); };
  query.ExecSQL();
  const int32_t rows = query.RowsAffected();
  query.OnGetParams = nullptr;
  query.Close();
  return rows;
}

bool TableExists(const std::string& Table) {
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(RavirDatabaseName);
  table.SetTableName(Table);
  return table.Exists();
}

TColumnShape ColumnShapeOf(const std::string& Table, const std::string& Column) {
  TColumnShape shape;
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(RavirDatabaseName);
  table.SetTableName(Table);
  if (!table.Exists()) return shape;
  table.FieldDefs().Update();
  for (int i = 0; i < table.FieldDefs().Count(); ++i) {
    const auto* def = table.FieldDefs().Items(i);
    if (!SameText(def->Name(), Column)) continue;
    shape.Exists = true;
    shape.Type = def->DataType();
    shape.Size = static_cast<int>(def->Size());
    shape.Required = def->Required();
    break;
  }
  return shape;
}

bool ColumnAtLeast(const std::string& Table, const std::string& Column, TFieldType Type, int Size) {
  const TColumnShape shape = ColumnShapeOf(Table, Column);
  return shape.Exists && shape.Type == Type && shape.Size >= Size;
}

std::string InventoryStockColumn() {
  return ColumnShapeOf("Inventory", "Qty_InStock").Exists ? "Qty_InStock" : "qty_in_stock";
}

void CloseEveryDataSet() {
  if (TDM1* dm = DM1()) dm->CloseAllDataSets();
  TKeptQuery::ReleaseAll();
  if (TDM0* dm0 = DM0()) dm0->KSDBDatabase1->CloseDataSets();
}

namespace {

// The condition on Column that matches Value, null matching null.
std::string SameOrBothNull(const std::string& Column, const std::string& Param, const TField& Value) {
  return Value.IsNull() ? Column + " is null" : Column + " = :" + Param;
}

}  // namespace

void RenameSectionGroupAwards(const std::string& Where, const std::vector<TScriptValue>& Values,
                              const std::string& NewName) {
  struct TRow {
    int32_t ID;
    std::string Match;
    std::vector<TScriptValue> Values;
  };
  std::vector<TRow> rows;
  {
    ksdb::TKSDBQuery query(nullptr);
    query.SetDatabaseName(RavirDatabaseName);
    query.SetSQL("select Section_Group_Award_ID, Book_ID, Award_Set, Item_Number from Gen_Section_Group_Award where (" +
                 Where + ") and Group_Name <> :vNewName");
    for (const TScriptValue& v : Values) {
      if (ksdb::TKSDBParam* p = query.Params().FindParam(v.Name)) v.Set(*p);
    }
    query.ParamByName("vNewName")->SetAsString(NewName);
    query.Open();
    for (; !query.Eof(); query.Next()) {
      TField& set = *query.FieldByName("Award_Set");
      TField& item = *query.FieldByName("Item_Number");
      TRow row{query.FieldByName("Section_Group_Award_ID")->AsInteger(),
               "Book_ID = :vBook and " + SameOrBothNull("Award_Set", "vSet", set) + " and " +
                   SameOrBothNull("Item_Number", "vItem", item),
               {IntValue("vBook", query.FieldByName("Book_ID")->AsInteger()), TextValue("vNewName", NewName)}};
      if (!set.IsNull()) row.Values.push_back(TextValue("vSet", set.AsString()));
      if (!item.IsNull()) row.Values.push_back(TextValue("vItem", item.AsString()));
      rows.push_back(std::move(row));
    }
    query.Close();
  }
  for (TRow& row : rows) {
    row.Values.push_back(IntValue("vID", row.ID));
    ksdb::TKSDBQuery found(nullptr);
    found.SetDatabaseName(RavirDatabaseName);
    found.SetSQL("select Section_Group_Award_ID from Gen_Section_Group_Award where Group_Name = :vNewName and " +
                 row.Match + " and Section_Group_Award_ID <> :vID");
    for (const TScriptValue& v : row.Values) {
      if (ksdb::TKSDBParam* p = found.Params().FindParam(v.Name)) v.Set(*p);
    }
    found.Open();
    const bool collides = !found.Eof();
    found.Close();
    if (collides) {
      RunScript("delete from Gen_Section_Group_Award where Section_Group_Award_ID = :vID", row.Values);
    } else {
      RunScript("update Gen_Section_Group_Award set Group_Name = :vNewName where Section_Group_Award_ID = :vID",
                row.Values);
    }
  }
}

void AddClubYearWhenMissing(const std::string& aClubYear) {
  ksdb::TKSDBTable& years = *DM1()->tblGen_Club_Year;
  if (!years.Active()) years.Open();
  if (!years.Locate("Club_Year", Variant(aClubYear), {})) {
    const int32_t order = GetMaxClubYearLogicalOrder() + 1;
    years.Append();
    years.FieldByName("Club_Year")->SetAsString(aClubYear);
    years.FieldByName("Logical_Order")->SetAsInteger(order);
    years.FieldByName("Meeting_Interval")->SetAsInteger(7);
    years.Post();
  }
  years.Close();
}

void CloseSharedInventoryDataSets() {
  TDM1& dm = *DM1();
  if (dm.memTableInventoryItemNumbers != nullptr) dm.memTableInventoryItemNumbers->Close();
  for (ksdb::TKSDBQuery* q : {dm.qryInventoryItem, dm.qryInventoryFee, dm.qryInventoryAward, dm.qryInventoryItem2}) {
    if (q != nullptr) q->Close();
  }
  for (ksdb::TKSDBTable* t : {dm.tblInventory_Adjustment, dm.tblItem}) {
    if (t != nullptr && t->Active()) {
      if (IsEditMode(t->State())) t->Cancel();
      t->Close();
    }
  }
  dm.CloseAllDataSets();
}

void CloseWorkDataSets(TFormUpdates& Window) {
  for (ksdb::TKSDBTable* t : {Window.Table1, Window.Table2}) {
    if (IsEditMode(t->State())) t->Cancel();
    t->Close();
    t->SetExclusive(false);
    t->SetIndexName("");
  }
  for (ksdb::TKSDBQuery* q : {Window.Query1, Window.Query2, Window.Query3}) {
    q->Close();
    q->UnPrepare();
  }
}

void LetUpdateMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

void UpdatePause(uint32_t Ms) {
  if (Application != nullptr) Application->Sleep(Ms);
}

}  // namespace ks
