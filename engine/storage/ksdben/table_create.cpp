/*
 * Checks a table definition, rewrites it in place into its normalised form, and picks an index
 * page size for result tables. KSDBCheckTableDefinition settles the table options first, then the
 * fields and last the indexes, so the index checks look only at fields already checked and sized.
 * The first failure raises, which can leave a definition partly rewritten. Field renumbering and
 * the page size choice are separate entry points that these checks do not call; the page size
 * choice works on copies and changes nothing.
 */
#include "engine/storage/ksdben/table_create.h"

#include <algorithm>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

constexpr int32_t kMaxFields = 1024;
// Together with the primary index in slot 0 and the full-text index in slot 31, these fill the 32
// slots.
constexpr int32_t kMaxSecondaryIndexes = 30;
constexpr int32_t kMaxPasswordLength = 128;

// Being noreturn, it lets a check go straight on to use what it has just tested, as KeyFieldsSize
// does with its field pointer.
[[noreturn]] void Raise(uint16_t code, const TKSDBDefinitionContext& c, const std::string& field = {},
                        const std::string& index = {}) {
  KSDBRaiseError(code, {.DatabaseName = c.DatabaseName, .TableName = c.TableName, .FieldName = field,
                        .IndexName = index});
}

// Looks at the first byte only: "2nd" fails, "a b" passes. The cast keeps bytes from 128 up from
// comparing as negative where char is signed.
bool StartsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  const auto c = static_cast<uint8_t>(name[0]);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

std::string TrimCut(const std::string& s, size_t length) {
  std::string t = ks::Trim(s);
  if (t.size() > length) t.resize(length);
  return t;
}

bool IsSizedType(uint8_t type) {
  return type == KSDB_TYPE_STRING || type == KSDB_TYPE_BYTES || type == KSDB_TYPE_VARBYTES;
}

const TKSDBFieldDefinition* FindField(const std::vector<TKSDBFieldDefinition>& fields, uint16_t number) {
  for (const auto& f : fields) {
    if (f.FieldNum == number) return &f;
  }
  return nullptr;
}

}  // namespace

void KSDBCheckFieldDefinitions(std::vector<TKSDBFieldDefinition>& fields, bool allowExpressionFields,
                               bool assignOffsets, const TKSDBDefinitionContext& c) {
  // All names are cut before the first check, so that the duplicate search compares final names
  // even for fields the loop has not reached.
  for (auto& f : fields) f.FieldName = TrimCut(f.FieldName, TKSDBFieldDefinition::kFieldNameLength);
  int32_t offset = KSDB_RECORD_HEADER_SIZE;
  for (size_t i = 0; i < fields.size(); ++i) {
    TKSDBFieldDefinition& f = fields[i];
    const std::string& name = f.FieldName;
    if (name.empty() || ks::SameText(name, "RecordID") || ks::SameText(name, "RecordHash") ||
        !StartsIdentifier(name)) {
      Raise(KSDB_INVALIDFIELDNAME, c, name);
    }
    for (size_t j = 0; j < fields.size(); ++j) {
      if (j != i && ks::SameText(name, fields[j].FieldName)) Raise(KSDB_INVALIDFIELDNAME, c, name);
    }
    // Index keys refer to fields by number, so a number may occur once; only pseudo field numbers
    // may repeat.
    if (!KSDBIsPseudoField(f.FieldNum)) {
      for (size_t j = 0; j < fields.size(); ++j) {
        if (j != i && fields[j].FieldNum == f.FieldNum) Raise(KSDB_INVALIDFLDTYPE, c, name);
      }
    }
    if (f.DataType == 0) Raise(KSDB_INVALIDFLDTYPE, c, name);
    if (IsSizedType(f.DataType)) {
      // A length given for a type without one is cleared below, not refused.
      const int32_t limit = f.SubType == KSDB_SUBTYPE_WIDE ? 256 : 512;
      if (f.Length < 1 || f.Length > limit) Raise(KSDB_INVALIDFLDTYPE, c, name);
    } else {
      f.Length = 0;
    }
    if (!KSDBIsValidConstant(f.Default, f.DataType) || !KSDBIsValidConstant(f.Minimum, f.DataType) ||
        !KSDBIsValidConstant(f.Maximum, f.DataType)) {
      Raise(KSDB_INVALIDVCHKSTRUCT, c, name);
    }
    if (f.Compression != 0 && (f.DataType != KSDB_TYPE_BLOB || f.Compression > 9)) {
      Raise(KSDB_INVALIDFLDTYPE, c, name);
    }
    if (f.ExpressionField && !allowExpressionFields) Raise(KSDB_INVALIDFLDTYPE, c, name);
    // Decimals of other types are dropped, not refused. The sizes are derived only now, when type,
    // length and decimals are final, and the offset below needs DataSize.
    if (f.DataType != KSDB_TYPE_BCD) f.Decimals = 0;
    KSDBSetDataSize(f);
    KSDBSetDataDecimals(f);
    // Each stored field takes one byte more than its data: data sizes 4 and 20 put the fields at
    // header size + 0 and + 5, and the next one at + 26. Expression fields take no room and keep
    // their Offset.
    if (assignOffsets && !f.ExpressionField) {
      f.Offset = static_cast<uint16_t>(offset);
      offset += f.DataSize + 1;
    }
  }
}

namespace {

// Walks the key fields of an index; the key size without the record-ID
// suffix, and the field count.
int32_t KeyFieldsSize(const std::vector<TKSDBFieldDefinition>& fields, TKSDBIndexDefinition& d, bool textIndex,
                      const TKSDBDefinitionContext& c, const std::string& indexName, int32_t& count) {
  int32_t size = 0;
  count = 0;
  // A 0 ends the key, and no field may follow it: {3, 5, 0} passes, {3, 0, 5} raises.
  bool ended = false;
  for (int32_t k = 0; k < KSDB_MAX_KEY_FIELDS; ++k) {
    const uint16_t n = d.KeyFields[k];
    if (n == 0) {
      ended = true;
      continue;
    }
    if (ended) Raise(KSDB_INVALIDIDXDESC, c, {}, indexName);
    ++count;
    // The pseudo fields are not in the field list, so their sizes are added here as they stand,
    // without the extra byte of the ordinary fields below.
    if (!textIndex && n == KSDB_RECORDID_FIELDNUM) {
      size += 5;
      continue;
    }
    if (!textIndex && n == KSDB_RECORDHASH_FIELDNUM) {
      size += 17;
      continue;
    }
    const TKSDBFieldDefinition* f = FindField(fields, n);
    if (f == nullptr) Raise(KSDB_INVALIDIDXDESC, c, {}, indexName);
    // Text fields add nothing to the size; the caller ignores the result and stores a fixed key
    // size.
    if (textIndex) {
      const bool memo = f->DataType == KSDB_TYPE_BLOB && f->SubType == KSDB_SUBTYPE_MEMO;
      if (f->DataType != KSDB_TYPE_STRING && !memo) Raise(KSDB_SEARCHCOLREQD, c, f->FieldName, indexName);
      continue;
    }
    if (f->DataType == KSDB_TYPE_BLOB) Raise(KSDB_SEARCHCOLREQD, c, f->FieldName, indexName);
    size += KSDBKeyWidth(*f) + 1;
  }
  return size;
}

}  // namespace

void KSDBCheckIndexDefinitions(const std::vector<TKSDBFieldDefinition>& fields, int32_t numberOfIndexes,
                               std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& indexes, int32_t pageSize,
                               const TKSDBDefinitionContext& c) {
  const int32_t limit = std::min<int32_t>(KSDB_MAX_KEY_FIELDS_SIZE, (pageSize - KSDB_PAGE_HEADER_SIZE) / 3);
  for (int32_t slot = 0; slot <= numberOfIndexes; ++slot) {
    TKSDBIndexDefinition& d = indexes[slot];
    std::string name;
    if (slot == 0) {
      d.IndexName.clear();
      d.KeyUnique = true;
      // An empty first key field replaces the whole slot, with any other setting it had.
      if (d.KeyFields[0] == 0) d = TKSDBIndexDefinition::AutoPrimary();
      name = "Primary";
    } else {
      d.IndexName = TrimCut(d.IndexName, TKSDBIndexDefinition::kIndexNameLength);
      if (!StartsIdentifier(d.IndexName)) Raise(KSDB_INVALIDINDEXNAME, c, {}, d.IndexName);
      // Names of later slots are not cut yet here; the pair is compared again, both cut, when the
      // later slot's turn comes.
      for (int32_t other = 1; other <= numberOfIndexes; ++other) {
        if (other != slot && ks::SameText(d.IndexName, ks::Trim(indexes[other].IndexName))) {
          Raise(KSDB_INDEXEXISTS, c, {}, d.IndexName);
        }
      }
      name = d.IndexName;
    }
    int32_t count = 0;
    int32_t size = KeyFieldsSize(fields, d, false, c, name, count);
    // Size 0 means an index without key fields. The limit applies before the 4 bytes that a
    // non-unique key gets on top: record ID plus a field of key width 20 is 5 + 21 = 26, stored as
    // 30 if not unique.
    if (size == 0 || size > limit) Raise(KSDB_INVALIDKEY, c, {}, name);
    if (!d.KeyUnique) size += 4;
    d.KeyFieldCount = static_cast<uint8_t>(count);
    d.KeySize = static_cast<uint16_t>(size);
  }
  TKSDBIndexDefinition& text = indexes[KSDB_TEXT_INDEX_POS];
  text.IndexName = KSDB_TEXT_INDEX_NAME;
  text.KeySize = KSDB_TEXT_KEY_SIZE;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = true;
  text.KeyUnique = false;
  int32_t count = 0;
  KeyFieldsSize(fields, text, true, c, text.IndexName, count);
  text.KeyFieldCount = static_cast<uint8_t>(count);
}

void KSDBCheckTableDefinition(TKSDBTableDefinition& d, const TKSDBDefinitionContext& c) {
  // Rounding comes before the range checks: 1017 becomes 1024 and passes, 1016 stays and is
  // refused.
  d.NewIndexPageSize = (d.NewIndexPageSize + 7) / 8 * 8;
  d.NewBlobBlockSize = (d.NewBlobBlockSize + 7) / 8 * 8;
  if (d.NewEncrypted) {
    const std::string password = ks::Trim(d.NewPassword);
    if (password.empty() || password.size() > kMaxPasswordLength) Raise(KSDB_INVALIDPASSWORD, c);
  }
  if (d.NewLocaleID != 0 && !KSDBIsValidLocale(static_cast<uint32_t>(d.NewLocaleID))) {
    Raise(KSDB_CANNOTLOADLDDRV, c);
  }
  const auto fieldCount = static_cast<int32_t>(d.FieldDefinitions.size());
  if (fieldCount < 1 || fieldCount > kMaxFields) Raise(KSDB_FLDLIMIT, c);
  if (d.NewIndexPageSize < 1024 || d.NewIndexPageSize > 16384) Raise(KSDB_INDEXLIMIT, c);
  // Must precede the index checks, which step through the fixed slot array by this count.
  if (d.NumberOfIndexes < 0 || d.NumberOfIndexes > kMaxSecondaryIndexes) Raise(KSDB_INDEXLIMIT, c);
  if (d.NewBlobBlockSize < 64 || d.NewBlobBlockSize > 65536) Raise(KSDB_BLOBLIMIT, c);
  KSDBCheckFieldDefinitions(d.FieldDefinitions, false, true, c);
  KSDBCheckIndexDefinitions(d.FieldDefinitions, d.NumberOfIndexes, d.IndexDefinitions, d.NewIndexPageSize, c);
}

void KSDBNumberFieldsByPosition(std::vector<TKSDBFieldDefinition>& fields, int32_t numberOfIndexes,
                                std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& indexes) {
  // Searches the old numbers. With fields numbered 7, 3, 9, the key {9, 7} becomes {3, 1}.
  auto position = [&](uint16_t number) -> uint16_t {
    if (number == 0 || KSDBIsPseudoField(number)) return number;
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].FieldNum == number) return static_cast<uint16_t>(i + 1);
    return number;
  };
  auto renumber = [&](TKSDBIndexDefinition& d) {
    for (uint16_t& number : d.KeyFields) number = position(number);
  };
  for (int32_t slot = 0; slot <= std::min(numberOfIndexes, kMaxSecondaryIndexes); ++slot) renumber(indexes[slot]);
  // The cap above keeps this slot out of the loop, so it is mapped once; a second mapping would
  // take a new number for an old one, as in 9 to 3 to 2.
  renumber(indexes[KSDB_TEXT_INDEX_POS]);
  // Has to come last, since position() needs the old numbers.
  for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNum = static_cast<uint16_t>(i + 1);
}

int32_t KSDBGetMaxPageSize(const std::vector<TKSDBFieldDefinition>& fields, int32_t numberOfIndexes,
                           const std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& indexes) {
  int32_t largest = 0;
  for (int32_t slot = 0; slot <= std::min(numberOfIndexes, kMaxSecondaryIndexes); ++slot) {
    TKSDBIndexDefinition d = indexes[slot];
    if (slot == 0 && d.KeyFields[0] == 0) d = TKSDBIndexDefinition::AutoPrimary();
    if (slot == 0) d.KeyUnique = true;
    int32_t size = 0;
    // Adds up sizes as KeyFieldsSize does, but raises nothing: a number that names no field adds
    // 0, and the walk stops at the first 0.
    for (int32_t k = 0; k < KSDB_MAX_KEY_FIELDS && d.KeyFields[k] != 0; ++k) {
      const uint16_t n = d.KeyFields[k];
      if (n == KSDB_RECORDID_FIELDNUM) {
        size += 5;
      } else if (n == KSDB_RECORDHASH_FIELDNUM) {
        size += 17;
      } else if (const TKSDBFieldDefinition* f = FindField(fields, n)) {
        TKSDBFieldDefinition copy = *f;
        KSDBSetDataSize(copy);
        size += KSDBKeyWidth(copy) + 1;
      }
    }
    if (!d.KeyUnique) size += 4;
    largest = std::max(largest, size);
  }
  // The 4 bytes of a non-unique key count here: 253 bytes become 257 and take the 8192 page.
  if (largest <= 256) return 4096;
  if (largest <= 512) return 8192;
  return 16384;
}

}  // namespace ksdb
