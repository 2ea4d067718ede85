#include "tests/app/updates/shipped_tables.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/updates/content_update_sql.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/pictures.h"

namespace kstest::foundation {

namespace {

void Create(const std::string& Db, const std::string& Name, const std::vector<TShippedColumn>& Columns) {
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(Db);
  table.SetTableName(Name);
  if (table.Exists()) table.DeleteTable();
  ksdb::TKSDBFieldDefs& defs = table.FieldDefs();
  defs.Clear();
  for (const TShippedColumn& c : Columns) defs.Add(c.Name, c.Type, static_cast<uint32_t>(c.Size));
  table.IndexDefs().Clear();
  table.CreateTable();
}

}  // namespace

void MakeShippedTable(const std::string& Db, const std::string& Name, const std::string& Target,
                      const std::vector<TShippedRow>& Rows) {
  std::vector<TShippedColumn> columns;
  {
    ksdb::TKSDBTable target(nullptr);
    target.SetDatabaseName(Db);
    target.SetTableName(Target);
    target.Open();
    const ksdb::TKSDBFieldDefs& defs = target.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const ksdb::TKSDBFieldDef& d = *defs.Items(i);
      columns.push_back({d.Name(), d.DataType() == ks::ftAutoInc ? ks::ftInteger : d.DataType(),
                         static_cast<int>(d.Size())});
    }
    target.Close();
  }
  MakeShippedTable(Db, Name, columns, Rows);
}

void MakeShippedTable(const std::string& Db, const std::string& Name, const std::vector<TShippedColumn>& Columns,
                      const std::vector<TShippedRow>& Rows) {
  Create(Db, Name, Columns);
  AddShippedRows(Db, Name, Rows);
}

void AddShippedRows(const std::string& Db, const std::string& Name, const std::vector<TShippedRow>& Rows) {
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(Db);
  table.SetTableName(Name);
  table.Open();
  for (const TShippedRow& row : Rows) {
    table.Append();
    if (ks::TField* picture = table.FindField("Image_JPG"); picture != nullptr && row.count("Image_JPG") == 0)
      picture->SetAsString(OneByOneJpeg());
    for (const auto& [column, value] : row) {
      ks::TField* field = table.FieldByName(column);
      if (field->IsBlob()) field->SetAsString(value.AsString());
      else field->SetValue(value);
    }
    table.Post();
  }
  table.Close();
}

std::string OneByOneJpeg() {
  ks::TBitmap bitmap(1, 1);
  bitmap.SetPixelColor(0, 0, 0x336699);
  const std::vector<uint8_t> bytes = ks::EncodeJpeg(bitmap, 90);
  return std::string(bytes.begin(), bytes.end());
}

std::string TableShapeOf(const std::string& Db, const std::string& Table) {
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(Db);
  t.SetTableName(Table);
  t.Open();
  std::string shape;
  for (int i = 0; i < t.FieldDefs().Count(); ++i) {
    const auto* f = t.FieldDefs().Items(i);
    shape += f->Name() + ":" + std::to_string(static_cast<int>(f->DataType())) + ":" + std::to_string(f->Size()) +
             (f->Required() ? ":required" : "") + "\n";
  }
  std::vector<std::string> indexes;
  for (int i = 0; i < t.IndexDefs().Count(); ++i) {
    const auto* x = t.IndexDefs().Items(i);
    indexes.push_back(x->Name() + "(" + x->Fields() + ")" + (x->Options().Contains(ks::ixPrimary) ? " primary" : "") +
                      (x->Options().Contains(ks::ixUnique) ? " unique" : "") +
                      (x->Options().Contains(ks::ixCaseInsensitive) ? " nocase" : ""));
  }
  std::sort(indexes.begin(), indexes.end());
  for (const std::string& x : indexes) shape += x + "\n";
  t.Close();
  return shape;
}

std::string RowsSnapshot(const std::vector<std::string>& aTables) {
  std::string all;
  for (const std::string& table : aTables) {
    if (!ks::TableExists(table)) continue;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select * from " + table);
    q.Open();
    all += "== " + table + "\n";
    for (; !q.Eof(); q.Next()) {
      for (int i = 0; i < q.Fields().Count(); ++i) {
        ks::TField* f = q.Fields().Fields(i);
        if (f->FieldName() == "Modified" || f->FieldName() == "Modified_By") continue;
        all += f->AsString() + "|";
      }
      all += "\n";
    }
    q.Close();
  }
  return all;
}

}  // namespace kstest::foundation
