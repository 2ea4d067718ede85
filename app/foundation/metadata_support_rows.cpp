#include "app/foundation/metadata_support_rows.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// A lookup whose values other tables keep under a column of the same name.
struct TSameName {
  const char* Column;
  const char* LookupTable;
  // Tables whose column of that name holds something else, or keeps its
  // history on purpose.
  std::vector<const char*> Except;
};

const std::vector<TSameName>& SameNameLookups() {
  static const std::vector<TSameName> lookups = {
      {"Carrier", "Gen_Carrier_Domain", {}},
      {"Church_Name", "Gen_Church_Name", {}},
      {"Club_Name", "Gen_Club_Name", {}},
      {"Club_Year", "Gen_Club_Year", {}},
      {"Contact_Purpose", "Gen_Contact_Purpose", {}},
      {"Contact_Relationship", "Gen_Contact_Relationship", {}},
      {"Contact_Type", "Gen_Contact_Type", {}},
      {"Event_Name", "Gen_Event", {}},
      // Fees and order lines keep the category they were made with.
      {"Expense_Category", "Gen_Expense_Category", {"Fee", "Item"}},
      {"Group_Name", "Gen_Section_Group", {}},
      {"Leadership_Role", "Gen_Leadership_Role", {}},
      {"School_Name", "Gen_School_Name", {}},
      {"Shipping_Method", "Gen_Shipping_Method", {}},
      {"State", "Gen_State", {}},
      // A report's Title is its heading, not a person's title.
      {"Title", "Gen_Title", {"Report"}},
  };
  return lookups;
}

// Lookups whose values live under other column names.
struct TNamed {
  const char* Support;
  std::vector<std::pair<const char*, const char*>> Columns;
};

const std::vector<TNamed>& NamedLookups() {
  static const std::vector<TNamed> lookups = {
      {"Comm_Type", {{"Communication", "Type"}}},
      {"Language_Name", {{"Person", "Primary_Language"}, {"Person", "Second_Language"}}},
      {"Fund", {{"Donation", "Fund"}, {"Club_Session", "Offering_Fund"}}},
      // The inventory category: the lookup window names its column, the
      // content updates the inventory's.
      {"category_name", {{"Inventory", "Category"}}},
      {"Category", {{"Gen_Inventory_Category", "category_name"}, {"Inventory", "Category"}}},
      // The training's own name: "Description" alone would cover every
      // description of the database.
      {"Description", {{"Leader_Training", "Description"}}},
      {"Inventory.Description", {{"Item", "Description"}}},
  };
  return lookups;
}

}  // namespace

std::vector<TMetaDataSupportRow> MetaDataSupportRows(const std::vector<std::string>& aTables,
                                                     const THasColumn& aHasColumn) {
  std::vector<TMetaDataSupportRow> rows;
  const auto sameName = [&](const std::string& aSupport, const std::string& aColumn, const std::string& aLookup,
                            const std::vector<const char*>& aExcept) {
    for (const std::string& table : aTables) {
      if (SameText(table, aLookup) || !aHasColumn(table, aColumn)) continue;
      if (std::any_of(aExcept.begin(), aExcept.end(), [&](const char* e) { return SameText(table, e); })) continue;
      // A club keeps its name in the club years before the rename.
      const bool yearOnly = aColumn == "Club_Name" && aHasColumn(table, "Club_Year");
      rows.push_back({aSupport, table, aColumn, yearOnly});
    }
  };
  for (const TSameName& l : SameNameLookups()) sameName(l.Column, l.Column, l.LookupTable, l.Except);
  // An item number is kept wherever a row names an item.
  sameName("Inventory.Item_Number", "Item_Number", "Inventory", {});
  for (const TNamed& l : NamedLookups())
    for (const auto& holder : l.Columns) {
      const std::string table = holder.first, column = holder.second;
      const bool exists =
          std::any_of(aTables.begin(), aTables.end(), [&](const std::string& t) { return SameText(t, table); });
      if (exists && aHasColumn(table, column)) rows.push_back({l.Support, table, column, false});
    }
  return rows;
}

}  // namespace ks
