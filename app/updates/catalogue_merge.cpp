// The catalogue merge of the content updates: temp_Inventory and
// temp_Inventory_Photo, shipped in the DATA folder, merged into Inventory,
// Inventory_Photo and Gen_Inventory_Category; and the cheap-book price rule.
#include <cctype>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

const char* const kMergeName = "RunInventoryUpdatesForNewCatalog: ";
const char* const kDescriptionQueue = "temp_Inventory_Desc_que";
// What the queue rows name: the item description of the lookup register
// (plain "Description" is a leader's training).
const char* const kQueueTable = "Inventory";
const char* const kQueueField = "Inventory.Description";

// Columns an existing item takes from the catalogue, and a new one too.
const std::vector<std::string>& ReplacedColumns() {
  static const std::vector<std::string> columns = {
      "Description", "Category", "Detailed_Description", "Unit", "Pkg_Qty", "Multipack_Available",
      "Multipack_Item_Number", "Multipack_Description", "Multipack_Qty", "Multipack_Cost", "Is_Fee", "Is_Award",
      "Is_Book", "Is_Book_Award", "Is_Donation_Award", "Is_Uniform", "Obsolete", "Is_Reviewed", "Base_Club",
      "Fee_Category", "Vendor_ID", "Status", "Internal_Use", "Update_Required", "Superseded", "Superseded_By",
      "Superseded_Date"};
  return columns;
}

// Columns only a new item takes from the catalogue.
const std::vector<std::string>& NewItemColumns() {
  static const std::vector<std::string> columns = {"Item_Number", "Group_ID",  "Group_Item_Order",
                                                   "Multipack_Ordering", "In_Use", "For_Dues",
                                                   "Dues_Club_Year", "Expense_Category", "Cost", "Sell_Price"};
  return columns;
}

// The retired item numbers and their successors.
struct TRetiredItem {
  const char* Old;
  const char* New;
};
constexpr TRetiredItem kRetiredItems[] = {{"95004", "95005"}, {"82368", "82369"}, {"55263", "55264"}};

void LetMergeMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

void MergePause(uint32_t Ms) {
  if (Application != nullptr) Application->Sleep(Ms);
}

std::string UpperItemNumber(const std::string& Text) {
  std::string upper = Text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Runs Sql on Query, its parameters set by Bind; the rows it changed.
int32_t RunStatement(ksdb::TKSDBQuery& Query, const std::string& Sql,
                     const std::function<void(ksdb::TKSDBQuery&)>& Bind = {}) {
  Query.Close();
  Query.SetSQL(Sql);
  if (Bind) Bind(Query);
  Query.ExecSQL();
  const int32_t rows = Query.RowsAffected();
  Query.Close();
  return rows;
}

// Copies Column from the catalogue row to the item row; a column the item
// table lacks (a folder before the update that adds it) is left out.
void CopyColumn(TDataSet& From, TDataSet& To, const std::string& Column) {
  TField* target = To.FindField(Column);
  if (target == nullptr) return;
  TField* source = From.FindField(Column);
  if (source == nullptr && Column == "Update_Required") return;
  if (source == nullptr) source = From.FieldByName(Column);
  target->SetValue(source->Value());
}

// The fee categories by the order of precedence: a later statement wins.
void SetFeeCategories(ksdb::TKSDBQuery& Query, const std::string& Table) {
  const std::pair<const char*, const char*> rules[] = {
      {"Is_Book", "Book"}, {"Is_Uniform", "Uniform"}, {"For_Dues", "Dues"}};
  for (const auto& [flag, category] : rules) {
    RunStatement(Query,
                 "update " + Table + " set Fee_Category = :vCategory where " + flag +
                     " = True and (Fee_Category is null or Fee_Category <> :vSame)",
                 [category](ksdb::TKSDBQuery& q) {
                   q.ParamByName("vCategory")->SetAsString(category);
                   q.ParamByName("vSame")->SetAsString(category);
                 });
  }
  RunStatement(Query, "update " + Table + " set Fee_Category = :vCategory where Fee_Category is null or Fee_Category = ''",
               [](ksdb::TKSDBQuery& q) { q.ParamByName("vCategory")->SetAsString("Other"); });
}

}  // namespace

void TFormUpdates::RunInventoryUpdatesForNewCatalog(const std::string& /*aYear*/) {
  try {
    RequireShippedTable("temp_Inventory");
    RequireShippedTable("temp_Inventory_Photo");
    Table1->Close();
    Table2->Close();
    Table1->SetExclusive(false);
    Table2->SetExclusive(false);
    DM1()->CloseAllDataSets();
    // A kept query of the main window would hold Inventory_Photo open
    // against the exclusive opening of the picture step.
    TKeptQuery::ReleaseAll();

    MergeRetiredItemNumbers();
    PrepareCatalogue();
    MergeCatalogueRows();
    MergeCataloguePictures();
    CarryDescriptionChanges();
    MergeCategoriesAndSupersessions();
  } catch (const std::exception& E) {
    if (IsEditMode(Table1->State())) Table1->Cancel();
    Table1->Close();
    Table1->SetExclusive(false);
    Table2->Close();
    Query1->Close();
    Query2->Close();
    cxProgressBar1->SetPosition(0);
    WriteErrorLog(kMergeName + std::string(E.what()));
    throw;
  }
}

void TFormUpdates::MergeRetiredItemNumbers() {
  ksdb::TKSDBQuery& q = *Query1;
  q.Close();
  // The stock column under its name of the folder's version, as "Stock".
  const std::string stock = InventoryStockColumn();
  q.SetSQL("select Item_Number, Description, " + stock + " as Stock from Inventory where Item_Number in (:v1, :v2, "
           ":v3) and " + stock + " > 0 order by Item_Number");
  for (int i = 0; i < 3; ++i) q.ParamByName("v" + std::to_string(i + 1))->SetAsString(kRetiredItems[i].Old);
  q.Open();
  if (!q.Eof()) {
    AddLogLine("   Following is a list of the Inventory Item records that will be deleted but have a current "
               "Qty_in_Stock value > 0. If you care about accurate Qty_in_Stock values, you should manually edit "
               "the corresponding single-item records to reflect the correct Qty_in_Stock values. Also, if you "
               "have a Re-order Level set, you should review/edit that field too.");
    AddLogLine("For Reference: ");
    for (const TRetiredItem& item : kRetiredItems)
      AddLogLine(std::string("  ") + item.Old + " Qty_in_Stock values should be added to " + item.New);
    AddLogLine(" ");
    for (; !q.Eof(); q.Next()) {
      AddLogLine("  _ Item: " + q.FieldByName("Item_Number")->AsString() + " " +
                 q.FieldByName("Description")->AsString() + "   Qty_in_Stock: " +
                 q.FieldByName("Stock")->AsString());
    }
  }
  q.Close();

  // The references follow the successor whenever an old number is still
  // about, with stock or without: the items are deleted below in any case.
  int references = 0;
  for (const char* table : {"Inventory", "Book", "Gen_Book_Translation", "Fee"}) {
    TRavirQuery count(std::string("select count(*) from ") + table + " where Item_Number in (:v1, :v2, :v3)");
    for (int i = 0; i < 3; ++i) count.Str("v" + std::to_string(i + 1), kRetiredItems[i].Old);
    references += count.IntScalar();
  }
  if (references == 0) return;
  for (const char* table : {"Book", "Gen_Book_Translation", "Fee"}) {
    for (const TRetiredItem& item : kRetiredItems) {
      RunStatement(*Query2, std::string("update ") + table + " set Item_Number = :vNew where Item_Number = :vOld",
                   [&item](ksdb::TKSDBQuery& s) {
                     s.ParamByName("vNew")->SetAsString(item.New);
                     s.ParamByName("vOld")->SetAsString(item.Old);
                   });
    }
  }
  q.SetSQL("select Item_Number, In_Use from Gen_Book_Translation where Item_Number in (:v1, :v2, :v3)");
  for (int i = 0; i < 3; ++i) q.ParamByName("v" + std::to_string(i + 1))->SetAsString(kRetiredItems[i].New);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string number = q.FieldByName("Item_Number")->AsString();
    const bool inUse = q.FieldByName("In_Use")->AsBoolean();
    RunStatement(*Query2, "update Inventory set In_Use = :vInUse where Item_Number = :vItem",
                 [&](ksdb::TKSDBQuery& s) {
                   s.ParamByName("vInUse")->SetAsBoolean(inUse);
                   s.ParamByName("vItem")->SetAsString(number);
                 });
  }
  q.Close();
  for (const TRetiredItem& item : kRetiredItems) {
    RunStatement(*Query2, "delete from Inventory where Item_Number = :vOld",
                 [&item](ksdb::TKSDBQuery& s) { s.ParamByName("vOld")->SetAsString(item.Old); });
  }
}

void TFormUpdates::PrepareCatalogue() {
  AddLogLine("Now updating the Inventory Item records...");
  LetMergeMessagesThrough();

  // The description queue, new and empty.
  ksdb::TKSDBTable& queue = *Table2;
  queue.Close();
  queue.SetTableName(kDescriptionQueue);
  if (queue.Exists()) queue.DeleteTable();
  ksdb::TKSDBFieldDefs& f = queue.FieldDefs();
  f.Clear();
  f.Add("ID", ftAutoInc, 0, true);
  f.Add("TableName", ftString, 30);
  f.Add("FieldName", ftString, 30);
  // As wide as the item description, so that no text is cut.
  f.Add("BeforeValue", ftString, 55);
  f.Add("AfterValue", ftString, 55);
  queue.IndexDefs().Clear();
  queue.IndexDefs().Add("", "ID", TIndexOptions{ixPrimary});
  queue.CreateTable(0, 1, 0);
  cxProgressBar1->SetPosition(0);

  ksdb::TKSDBQuery& s = *Query2;
  // A pack of 0 or none sells as one item.
  RunStatement(s, "update temp_Inventory set Sell_Price = ROUND(Cost / Pkg_Qty, 2) where Pkg_Qty <> 0");
  RunStatement(s, "update temp_Inventory set Sell_Price = Cost where Pkg_Qty is null or Pkg_Qty = 0");
  SetFeeCategories(s, "temp_Inventory");
  RunStatement(s,
               "update temp_Inventory set Category = :vApparel where Is_Uniform = True and Category in (:v1, :v2, :v3)",
               [](ksdb::TKSDBQuery& q) {
                 q.ParamByName("vApparel")->SetAsString("Apparel");
                 q.ParamByName("v1")->SetAsString("Cubbies");
                 q.ParamByName("v2")->SetAsString("Trek");
                 q.ParamByName("v3")->SetAsString("Truth & Training");
               });
  RunStatement(s, "update temp_Inventory set In_Use = True where Status = :vNew",
               [](ksdb::TKSDBQuery& q) { q.ParamByName("vNew")->SetAsString("New"); });
  RunStatement(s,
               "update temp_Inventory set Expense_Category = :vDesignated where Is_Book = True or Is_Uniform = True "
               "or Is_Award = True",
               [](ksdb::TKSDBQuery& q) { q.ParamByName("vDesignated")->SetAsString("Designated"); });
  // The entrance booklets are given away.
  std::vector<std::string> booklets;
  {
    TRavirQuery list(
        "select T.Item_Number from Gen_Book_Translation T inner join Gen_Book B on B.Book_ID = T.Book_ID where "
        "B.IsEntranceBooklet = True");
    for (ksdb::TKSDBQuery& q = list.Open(); !q.Eof(); q.Next()) booklets.push_back(q.FieldByName("Item_Number")->AsString());
  }
  for (const std::string& number : booklets) {
    RunStatement(s, "update temp_Inventory set Sell_Price = 0 where Item_Number = :vItem",
                 [&number](ksdb::TKSDBQuery& q) { q.ParamByName("vItem")->SetAsString(number); });
  }
}

void TFormUpdates::MergeCatalogueRows() {
  const std::string stockColumn = InventoryStockColumn();
  ksdb::TKSDBTable& items = *Table1;
  items.Close();
  items.SetTableName("Inventory");
  items.SetIndexName("");
  items.Open();
  if (items.FindField("Update_Required") != nullptr)
    RunStatement(*Query2, "update Inventory set Update_Required = False where Update_Required = True");
  items.Refresh();
  ksdb::TKSDBTable& queue = *Table2;
  queue.Open();

  // The stored item numbers, exactly and in upper case, to their IDs: the
  // catalogue row finds its item without regard to case, one keyed read.
  std::unordered_map<std::string, int32_t> exact, upper;
  for (items.First(); !items.Eof(); items.Next()) {
    const std::string number = items.FieldByName("Item_Number")->AsString();
    const int32_t id = items.FieldByName("Inventory_ID")->AsInteger();
    exact.emplace(number, id);
    upper.emplace(UpperItemNumber(number), id);
  }

  ksdb::TKSDBQuery& catalogue = *Query1;
  catalogue.Close();
  catalogue.SetSQL("select * from temp_Inventory order by Item_Number");
  catalogue.Open();
  cxProgressBar1->SetMax(catalogue.RecordCount());
  cxProgressBar1->SetPosition(0);
  for (; !catalogue.Eof(); catalogue.Next()) {
    const std::string number = catalogue.FieldByName("Item_Number")->AsString();
    try {
      int32_t id = -1;
      if (auto e = exact.find(number); e != exact.end()) {
        id = e->second;
      } else if (auto u = upper.find(UpperItemNumber(number)); u != upper.end()) {
        id = u->second;
      }
      if (id >= 0 && items.FindKey({Variant(id)})) {
        const std::string before = items.FieldByName("Description")->AsString();
        const std::string after = catalogue.FieldByName("Description")->AsString();
        if (before != after) {
          queue.Append();
          queue.FieldByName("TableName")->SetAsString(kQueueTable);
          queue.FieldByName("FieldName")->SetAsString(kQueueField);
          queue.FieldByName("BeforeValue")->SetAsString(before);
          queue.FieldByName("AfterValue")->SetAsString(after);
          queue.Post();
        }
        items.Edit();
        for (const std::string& column : ReplacedColumns()) CopyColumn(catalogue, items, column);
        // The cost rule: a new cost lifts a price below it, per item of
        // the pack; a price of 0.00 or 0.01 is kept.
        TField* cost = items.FieldByName("Cost");
        TField* price = items.FieldByName("Sell_Price");
        const Currency newCost = catalogue.FieldByName("Cost")->AsCurrency();
        if (cost->IsNull() || cost->AsCurrency() != newCost) {
          cost->SetAsCurrency(newCost);
          const Currency stored = price->AsCurrency();
          if (!price->IsNull() && stored > Currency::FromScaled(100) && stored < newCost) {
            const int32_t pack = catalogue.FieldByName("Pkg_Qty")->AsInteger();
            price->SetAsCurrency(pack <= 1 ? newCost : newCost / pack);
          }
        }
        if (price->IsNull()) price->SetAsCurrency(Currency());
        items.FieldByName("Modified")->SetAsDateTime(UiNow());
        items.FieldByName("Modified_By")->SetValue(catalogue.FieldByName("Modified_By")->Value());
        items.Post();
      } else {
        items.Append();
        for (const std::string& column : ReplacedColumns()) CopyColumn(catalogue, items, column);
        for (const std::string& column : NewItemColumns()) CopyColumn(catalogue, items, column);
        for (const std::string& column : {stockColumn, std::string("Order_Level"), std::string("Order_Qty")})
          items.FieldByName(column)->SetAsInteger(0);
        const TDateTime now = UiNow();
        items.FieldByName("Created")->SetAsDateTime(now);
        items.FieldByName("Modified")->SetAsDateTime(now);
        items.FieldByName("Created_By")->SetValue(catalogue.FieldByName("Created_By")->Value());
        items.FieldByName("Modified_By")->SetValue(catalogue.FieldByName("Modified_By")->Value());
        try {
          items.Post();
          const int32_t id = items.FieldByName("Inventory_ID")->AsInteger();
          exact.emplace(number, id);
          upper.emplace(UpperItemNumber(number), id);
        } catch (const std::exception&) {
          AddLogLine("... unable to add new Inventory Item " + number + " \"" +
                     catalogue.FieldByName("Description")->AsString() +
                     "\" because this Item Number already exists.You should review this Inventory Item and verify "
                     "its accuracy with the latest catalog.");
          items.Cancel();
        }
      }
    } catch (const std::exception& E) {
      if (IsEditMode(items.State())) items.Cancel();
      if (IsEditMode(queue.State())) queue.Cancel();
      const std::string line = kMergeName + std::string(E.what());
      WriteErrorLog(line);
      AddLogLine(line);
    }
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    LetMergeMessagesThrough();
  }
  catalogue.Close();
  queue.Close();

  ksdb::TKSDBQuery& s = *Query2;
  RunStatement(s, "update Inventory set Created_By = 1 where Created_By <= 100");
  RunStatement(s, "update Inventory set Modified_By = 1 where Modified_By <= 100");
  SetFeeCategories(s, "Inventory");
  AddLogLine("Done.");
}

void TFormUpdates::MergeCataloguePictures() {
  AddLogLine("Now updating Inventory_Photo records...");
  cxProgressBar1->SetPosition(0);
  LetMergeMessagesThrough();
  MergePause(1000);
  ksdb::TKSDBTable& pictures = *Table1;
  if (pictures.Active()) pictures.FlushBuffers();
  pictures.Close();
  pictures.SetTableName("Inventory_Photo");
  pictures.SetExclusive(true);
  try {
    pictures.SetIndexName("Item_Number_ndx");
    pictures.Open();
    ksdb::TKSDBQuery& shipped = *Query1;
    shipped.Close();
    shipped.SetSQL("select * from temp_Inventory_Photo order by Item_Number");
    shipped.Open();
    cxProgressBar1->SetMax(shipped.RecordCount());
    for (; !shipped.Eof(); shipped.Next()) {
      const std::string number = shipped.FieldByName("Item_Number")->AsString();
      if (pictures.FindKey({Variant(number)})) {
        pictures.Edit();
      } else {
        pictures.Append();
        pictures.FieldByName("Item_Number")->SetAsString(number);
      }
      for (const char* column : {"Image_JPG", "Created", "Created_By", "Modified", "Modified_By"})
        pictures.FieldByName(column)->SetValue(shipped.FieldByName(column)->Value());
      pictures.Post();
      cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
      LetMergeMessagesThrough();
    }
    shipped.Close();
    pictures.FlushBuffers();
  } catch (...) {
    if (IsEditMode(pictures.State())) pictures.Cancel();
    pictures.Close();
    pictures.SetIndexName("");
    pictures.SetExclusive(false);
    throw;
  }
  pictures.Close();
  pictures.SetIndexName("");
  pictures.SetExclusive(false);
  AddLogLine("Done.");
  cxProgressBar1->SetPosition(0);
}

void TFormUpdates::CarryDescriptionChanges() {
  AddLogLine("Now updating tables with a dependency on the Inventory.Description values...");
  LetMergeMessagesThrough();
  MergePause(500);
  ksdb::TKSDBQuery& queue = *Query1;
  queue.Close();
  queue.SetSQL(std::string("select ID, TableName, FieldName, BeforeValue, AfterValue from ") + kDescriptionQueue +
               " order by ID");
  queue.Open();
  cxProgressBar1->SetMax(queue.RecordCount());
  cxProgressBar1->SetPosition(0);
  for (; !queue.Eof(); queue.Next()) {
    // The rename shows and logs its own failure; the next row goes on.
    FormMain()->GlobalUpdateOfGenericValue(
        queue.FieldByName("TableName")->AsString(), queue.FieldByName("FieldName")->AsString(),
        queue.FieldByName("BeforeValue")->AsString(), queue.FieldByName("AfterValue")->AsString(), false);
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    LetMergeMessagesThrough();
  }
  queue.Close();
  AddLogLine("Done.");
}

void TFormUpdates::MergeCategoriesAndSupersessions() {
  AddLogLine("Now updating Inventory Categories and setting Superseded Dates...");
  LetMergeMessagesThrough();
  ksdb::TKSDBQuery& q = *Query1;
  q.Close();
  q.SetSQL("select distinct Category from temp_Inventory where Category is not null and Category <> '' order by "
           "Category");
  q.Open();
  std::vector<std::string> categories;
  for (; !q.Eof(); q.Next()) categories.push_back(q.FieldByName("Category")->AsString());
  q.Close();
  ksdb::TKSDBTable& list = *Table1;
  list.Close();
  list.SetTableName("Gen_Inventory_Category");
  list.SetIndexName("");
  list.Open();
  for (const std::string& name : categories) {
    // The list's key ignores case: a name it holds in another case is
    // the same category.
    if (list.FindKey({Variant(name)})) continue;
    list.Append();
    list.FieldByName("category_name")->SetAsString(name);
    list.Post();
  }
  list.Close();

  ksdb::TKSDBQuery& s = *Query2;
  const std::string stock = InventoryStockColumn();
  RunStatement(s, "update Inventory set " + stock + " = 0 where " + stock + " is null");
  q.SetSQL("select Item_Number, Superseded_By, Superseded_Date from temp_Inventory where Superseded_By is not null and "
           "Superseded_By <> ''");
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string number = q.FieldByName("Item_Number")->AsString();
    const std::string by = q.FieldByName("Superseded_By")->AsString();
    TField* date = q.FieldByName("Superseded_Date");
    RunStatement(s,
                 "update Inventory set Superseded_By = :vBy, Superseded_Date = :vDate where Item_Number = :vItem",
                 [&](ksdb::TKSDBQuery& u) {
                   u.ParamByName("vBy")->SetAsString(by);
                   if (date->IsNull()) {
                     u.ParamByName("vDate")->SetDataType(ftDate);
                     u.ParamByName("vDate")->Clear();
                   } else {
                     u.ParamByName("vDate")->SetAsDate(date->AsDateTime());
                   }
                   u.ParamByName("vItem")->SetAsString(number);
                 });
  }
  q.Close();
  RunStatement(s, "update Inventory set Superseded_Date = NULL where Superseded_Date = :vZero",
               [](ksdb::TKSDBQuery& u) { u.ParamByName("vZero")->SetAsDate(TDateTime(0)); });
  AddLogLine("Done.");
  MergePause(500);
  cxProgressBar1->SetPosition(0);
  LetMergeMessagesThrough();
}

void TFormUpdates::ZeroCheapBookSellPrices() {
  RunStatement(*Query2, "update Inventory set Sell_Price = :vZero where Is_Book = True and Sell_Price < :vLimit",
               [](ksdb::TKSDBQuery& q) {
                 q.ParamByName("vZero")->SetAsCurrency(Currency());
                 q.ParamByName("vLimit")->SetAsCurrency(Currency::FromScaled(9900));
               });
}

}  // namespace ks
