#include "app/maintenance/checkin_id_maps.h"

#include "app/foundation/dm0.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"

namespace ks {

namespace {

const char* const kMapNames[] = {"Household", "Person", "Donation", "Fee", "Payment"};

bool HasNames(TCheckinIdMap aMap) { return aMap == TCheckinIdMap::Household || aMap == TCheckinIdMap::Person; }

}  // namespace

TCheckinIdMaps::~TCheckinIdMaps() {
  try {
    Free();
  } catch (...) {
  }
}

std::string TCheckinIdMaps::TableName(TCheckinIdMap aMap) {
  return std::string("memTable") + kMapNames[static_cast<int>(aMap)] + "IDs";
}
std::string TCheckinIdMaps::OldColumn(TCheckinIdMap aMap) {
  return std::string("Old_") + kMapNames[static_cast<int>(aMap)] + "_ID";
}
std::string TCheckinIdMaps::NewColumn(TCheckinIdMap aMap) {
  return std::string("New_") + kMapNames[static_cast<int>(aMap)] + "_ID";
}

void TCheckinIdMaps::Create() {
  Free();
  for (int i = 0; i < 5; ++i) {
    const auto map = static_cast<TCheckinIdMap>(i);
    auto* table = new ksdb::TKSDBTable(nullptr);
    FTables[i] = table;
    table->SetDatabaseName(MemoryDatabaseName);
    table->SetTableName(TableName(map));
    table->FieldDefs().Clear();
    table->FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
    table->FieldDefs().Add(OldColumn(map), ftInteger);
    table->FieldDefs().Add(NewColumn(map), ftInteger);
    if (HasNames(map)) {
      table->FieldDefs().Add("First_Name", ftString, 25);
      table->FieldDefs().Add("Last_Name", ftString, 25);
    }
    table->IndexDefs().Clear();
    table->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
    if (table->Exists()) table->DeleteTable();
    table->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
    table->Open();
  }
}

void TCheckinIdMaps::Free() {
  for (ksdb::TKSDBTable*& table : FTables) {
    if (table == nullptr) continue;
    ksdb::TKSDBTable* t = table;
    table = nullptr;
    struct TDelete {
      ksdb::TKSDBTable* T;
      ~TDelete() { delete T; }
    } guard{t};
    t->Close();
    if (t->Exists()) t->DeleteTable();
  }
}

void TCheckinIdMaps::Clear() {
  if (!Created()) Create();
  for (ksdb::TKSDBTable* table : FTables) {
    table->Close();
    table->EmptyTable();
    table->Open();
  }
}

ksdb::TKSDBTable& TCheckinIdMaps::Table(TCheckinIdMap aMap) {
  if (!Created()) Create();
  ksdb::TKSDBTable& table = *FTables[static_cast<int>(aMap)];
  if (!table.Active()) table.Open();
  return table;
}

void TCheckinIdMaps::Add(TCheckinIdMap aMap, int32_t aOldID, int32_t aNewID) {
  ksdb::TKSDBTable& table = Table(aMap);
  table.Append();
  table.FieldByName(OldColumn(aMap))->SetAsInteger(aOldID);
  table.FieldByName(NewColumn(aMap))->SetAsInteger(aNewID);
  table.Post();
}

int32_t TCheckinIdMaps::Lookup(TCheckinIdMap aMap, int32_t aOldID) {
  ksdb::TKSDBTable& table = Table(aMap);
  if (!table.Locate(OldColumn(aMap), Variant(aOldID), {})) return -1;
  TField* value = table.FieldByName(NewColumn(aMap));
  return value->IsNull() ? -1 : value->AsInteger();
}

int32_t TCheckinIdMaps::Count(TCheckinIdMap aMap) { return Table(aMap).RecordCount(); }

TCheckinIdMaps::TMark TCheckinIdMaps::Mark() {
  TMark mark{};
  for (int i = 0; i < 5; ++i) {
    ksdb::TKSDBTable& table = Table(static_cast<TCheckinIdMap>(i));
    if (table.IsEmpty()) continue;
    table.Last();
    mark[i] = table.FieldByName("PrimaryKey")->AsInteger();
  }
  return mark;
}

void TCheckinIdMaps::RemoveSince(const TMark& aMark) {
  for (int i = 0; i < 5; ++i) {
    ksdb::TKSDBTable& table = Table(static_cast<TCheckinIdMap>(i));
    for (;;) {
      if (table.IsEmpty()) break;
      table.Last();
      if (table.FieldByName("PrimaryKey")->AsInteger() <= aMark[i]) break;
      table.Delete();
    }
  }
}

}  // namespace ks
