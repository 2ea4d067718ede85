#include "app/maintenance/checkin_rules.h"

#include <algorithm>

#include "app/foundation/dm0.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

bool Named(const std::vector<std::string>& aNames, const std::string& aName) {
  return std::any_of(aNames.begin(), aNames.end(), [&](const std::string& n) { return SameText(n, aName); });
}

}  // namespace

std::string CheckinValueText(const TField& aField) { return aField.IsNull() ? std::string() : aField.AsString(); }

std::string ChangedFromText(const std::string& aColumn, const std::string& aOld, const std::string& aNew) {
  return aColumn + " changed from \"" + aOld + "\" to \"" + aNew + "\"";
}

bool CheckinValuesDiffer(const TField& aPrimary, const TField& aSecondary) {
  const bool primaryNull = aPrimary.IsNull();
  const bool secondaryNull = aSecondary.IsNull();
  if (primaryNull || secondaryNull) return primaryNull != secondaryNull;
  if (aPrimary.IsBlob() || aSecondary.IsBlob()) return aPrimary.AsBytes() != aSecondary.AsBytes();
  return !VarSameValue(aPrimary.Value(), aSecondary.Value());
}

bool SecondaryIsNewer(TDataSet& aSecondary, TDataSet& aPrimary) {
  TField* secondary = aSecondary.FindField("Modified");
  if (secondary == nullptr || secondary->IsNull()) return false;
  TField* primary = aPrimary.FindField("Modified");
  if (primary == nullptr || primary->IsNull()) return true;
  return secondary->AsDateTime() > primary->AsDateTime();
}

void CopyFieldValue(const TField& aFrom, TField& aTo) {
  if (aFrom.IsNull()) {
    aTo.Clear();
  } else if (aFrom.IsBlob() || aTo.IsBlob()) {
    aTo.SetAsBytes(aFrom.AsBytes());
  } else {
    aTo.SetValue(aFrom.Value());
  }
}

void CopyRowByPosition(TDataSet& aFrom, TDataSet& aTo, const std::vector<std::string>& aSkip,
                       std::string* aColumn) {
  const int count = std::min(aFrom.FieldCount(), aTo.FieldCount());
  for (int i = 1; i < count; ++i) {
    TField* to = aTo.Fields()[i];
    if (Named(aSkip, to->FieldName())) continue;
    if (aColumn != nullptr) *aColumn = to->FieldName();
    CopyFieldValue(*aFrom.Fields()[i], *to);
  }
}

int CopyDifferingColumns(TDataSet& aSecondary, TDataSet& aPrimary, const std::vector<std::string>& aSkip,
                         const std::function<void(const TField&, const TField&)>& aChanged) {
  const int count = std::min(aSecondary.FieldCount(), aPrimary.FieldCount());
  int written = 0;
  for (int i = 1; i < count; ++i) {
    TField* primary = aPrimary.Fields()[i];
    const TField* secondary = aSecondary.Fields()[i];
    if (Named(aSkip, primary->FieldName()) || !CheckinValuesDiffer(*primary, *secondary)) continue;
    if (aChanged) aChanged(*primary, *secondary);
    CopyFieldValue(*secondary, *primary);
    ++written;
  }
  return written;
}

const std::vector<std::string>& CheckinRelatedTables() {
  static const std::vector<std::string> tables = {"Donation",       "Book",           "Section",         "Contact",
                                                  "Event",          "Award",          "Leader_Service",  "Leader_Training",
                                                  "Person_Session", "Photo",          "Role",            "Visitor"};
  return tables;
}

const std::vector<std::string>& CheckinCopiedTables() {
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> t = {"Person", "Household", "Communication"};
    t.insert(t.end(), CheckinRelatedTables().begin(), CheckinRelatedTables().end());
    return t;
  }();
  return tables;
}

bool IsUnloggedColumn(const std::string& aColumn) {
  return SameText(aColumn, "BDate_Hidden") || SameText(aColumn, "Modified") || SameText(aColumn, "Modified_By");
}

TCheckinCursors::TCheckinCursors() = default;
TCheckinCursors::~TCheckinCursors() = default;

ksdb::TKSDBQuery& TCheckinCursors::Secondary(const std::string& aSql) {
  std::unique_ptr<ksdb::TKSDBQuery>& q = FSecondary[aSql];
  if (q == nullptr) {
    q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    q->SetDatabaseName("Import");
    q->SetSQL(aSql);
    q->Prepare();
  }
  q->Close();
  return *q;
}

ksdb::TKSDBTable& TCheckinCursors::Primary(const std::string& aTable) {
  std::unique_ptr<ksdb::TKSDBTable>& t = FPrimary[aTable];
  if (t == nullptr) {
    t = std::make_unique<ksdb::TKSDBTable>(nullptr);
    t->SetDatabaseName(RavirDatabaseName);
    t->SetTableName(aTable);
  }
  if (!t->Active()) t->Open();
  return *t;
}

std::string TCheckinCursors::PrimaryKeyFields(const std::string& aTable) {
  auto found = FKeys.find(aTable);
  if (found != FKeys.end()) return found->second;
  ksdb::TKSDBTable& t = Primary(aTable);
  std::string fields;
  ksdb::TKSDBIndexDefs& indexes = t.IndexDefs();
  for (int i = 0; i < indexes.Count(); ++i) {
    if (indexes.Items(i)->Options().Contains(ixPrimary)) {
      fields = indexes.Items(i)->Fields();
      break;
    }
  }
  if (fields.empty()) fields = t.Fields()[0]->FieldName();
  FKeys[aTable] = fields;
  return fields;
}

void TCheckinCursors::CancelPrimaryEdits() {
  for (auto& [name, t] : FPrimary) {
    if (!t->Active()) continue;
    if (t->State() == dsEdit || t->State() == dsInsert) t->Cancel();
    t->Refresh();
  }
}

}  // namespace ks
