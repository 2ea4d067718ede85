// What the numbered content updates share beyond the frame: scripts of
// several statements run as one execution with their values as
// parameters, the shape of a stored column, and the closing of every
// dataset before a change of table structure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/dbtypes.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ksdb {
class TKSDBParam;
}

namespace ks {

// One named value of a script: every statement with a parameter of that
// name takes it.
struct TScriptValue {
  std::string Name;
  std::function<void(ksdb::TKSDBParam&)> Set;
};
TScriptValue TextValue(const std::string& Name, const std::string& Value);
TScriptValue IntValue(const std::string& Name, int32_t Value);
TScriptValue BoolValue(const std::string& Name, bool Value);
TScriptValue MoneyValue(const std::string& Name, Currency Value);
// A calendar date, whatever the PC's date format.
TScriptValue DateValue(const std::string& Name, int Year, int Month, int Day);

// Runs Sql (statements separated by ";") on database "Ravir" as one
// execution; the rows its statements changed.
int32_t RunScript(const std::string& Sql, const std::vector<TScriptValue>& Values = {});

// A stored column as its table defines it; Exists false when the table or
// the column is missing.
struct TColumnShape {
  bool Exists = false;
  TFieldType Type = ftUnknown;
  int Size = 0;
  bool Required = false;
};
TColumnShape ColumnShapeOf(const std::string& Table, const std::string& Column);
bool TableExists(const std::string& Table);
// True when the column already has Type with at least Size: a
// redefinition to that type would gain nothing, and to a smaller size
// would cut values.
bool ColumnAtLeast(const std::string& Table, const std::string& Column, TFieldType Type, int Size = 0);

// The name of Inventory's stock column: a folder before update 330 still
// calls it Qty_InStock.
std::string InventoryStockColumn();

// Closes every shared and kept dataset of the program and every dataset
// of the database, as a change of table structure needs.
void CloseEveryDataSet();

// Gives the Gen_Section_Group_Award rows that Where selects (its values
// in Values) the group name NewName, row by row: a row whose new key is
// already there is deleted, as the same award rule stands under the new
// name.
void RenameSectionGroupAwards(const std::string& Where, const std::vector<TScriptValue>& Values,
                              const std::string& NewName);
// Opens the shared Gen_Club_Year table when closed and adds aClubYear one
// above the highest logical order, meeting every 7 days, unless it is
// there; closes the table.
void AddClubYearWhenMissing(const std::string& aClubYear);
// Closes the shared inventory datasets, then every shared dataset.
void CloseSharedInventoryDataSets();

class TFormUpdates;
// Closes the window's work tables (their exclusive access switched off)
// and queries.
void CloseWorkDataSets(TFormUpdates& Window);

void LetUpdateMessagesThrough();
void UpdatePause(uint32_t Ms);

}  // namespace ks
