/*
 * Builds the conformance table in two steps: it defines and creates the table through the database
 * manager and closes it, then opens a cursor of its own to append the rows. Values that stand for
 * none are not put into the record, so those fields stay as InitRecord left them.
 */
#include "tests/engine/access/cursor_dataset.h"

#include "engine/storage/ksdblb/text_dates.h"

namespace kstest {

using namespace ksdb;
using namespace kstest::tables;

void CreateConformanceTable(TKSDBDatabaseManager& Db, const std::string& Table,
                            const std::vector<TConformanceValues>& Rows) {
  TKSDBTableDefinition definition;
  TKSDBFieldDefinition id = MakeField(1, "ID", KSDB_TYPE_INTEGER);
  id.Required = true;
  definition.FieldDefinitions = {id, MakeField(2, "Name", KSDB_TYPE_STRING, 20),
                                 MakeField(3, "Amount", KSDB_TYPE_FLOAT), MakeField(4, "Born", KSDB_TYPE_DATE),
                                 MakeField(5, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  LayOutFields(definition.FieldDefinitions);
  const auto& f = definition.FieldDefinitions;
  // Slot 0 is the primary index, and the text index has a fixed slot of its own. NumberOfIndexes
  // is 1 although three slots are filled: it counts just ByName.
  definition.IndexDefinitions[0] = MakeIndex("", f[0], true);
  definition.NumberOfIndexes = 1;
  definition.IndexDefinitions[1] = MakeIndex("ByName", f[1], false, false, true);
  definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
  Db.CloseTable(Db.CreateTable(Table, definition, false, true, false), true, false, false, false);

  TKSDBCursor* c = TKSDBCursor::Create(&Db);
  c->SetTableName(Table);
  c->OpenCursor();
  for (const TConformanceValues& row : Rows) {
    std::vector<uint8_t> r(c->RecordSize());
    c->InitRecord(r.data());
    c->PutField(1, r.data(), &row.Id);
    if (!row.Name.empty()) c->PutField(2, r.data(), row.Name.c_str());
    c->PutField(3, r.data(), &row.Amount);
    if (row.Born != 0) {
      // The cursor takes a date field as a 32-bit stored date, so the TDateTime is converted
      // first.
      const int32_t born = KSDBDateTimeToStoredDate(row.Born);
      c->PutField(4, r.data(), &born);
    }
    if (!row.Notes.empty()) {
      KSDBWriteBlobValue(*c, *c->GetFieldDefinition(5), r.data(), reinterpret_cast<const uint8_t*>(row.Notes.data()),
                         static_cast<int32_t>(row.Notes.size()));
    }
    c->AppendRecord(r.data());
    // Runs after the append, which still needs the memo written for this record.
    c->FreeAllBlobs(true, true);
  }
  c->CloseCursor();
  c->Destroy();
}

}  // namespace kstest
