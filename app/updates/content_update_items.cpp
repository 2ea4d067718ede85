#include "app/updates/content_update_items.h"

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/updates/form_updates.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"

namespace ks {

TScriptValue DateTimeValue(const std::string& Name, TDateTime Value) {
  return {Name, [Value](ksdb::TKSDBParam& p) { p.SetAsDateTime(Value); }};
}

TDateTime FixedDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  return EncodeDate(static_cast<uint16_t>(Year), static_cast<uint16_t>(Month), static_cast<uint16_t>(Day)) +
         EncodeTime(Hour, Minute, Second, 0);
}

std::string ParamList(const std::string& Prefix, size_t Count) {
  std::string list = "(";
  for (size_t i = 0; i < Count; ++i) list += (i ? ", :" : ":") + Prefix + std::to_string(i + 1);
  return list + ")";
}

void AddTextValues(std::vector<TScriptValue>& Values, const std::string& Prefix,
                   const std::vector<std::string>& Texts) {
  for (size_t i = 0; i < Texts.size(); ++i) Values.push_back(TextValue(Prefix + std::to_string(i + 1), Texts[i]));
}

void AddIntValues(std::vector<TScriptValue>& Values, const std::string& Prefix, const std::vector<int32_t>& Numbers) {
  for (size_t i = 0; i < Numbers.size(); ++i) Values.push_back(IntValue(Prefix + std::to_string(i + 1), Numbers[i]));
}

int32_t ScriptCount(const std::string& Sql, const std::vector<TScriptValue>& Values) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(Sql);
  for (const TScriptValue& v : Values) {
    if (ksdb::TKSDBParam* p = q.Params().FindParam(v.Name)) v.Set(*p);
  }
  q.Open();
  const int32_t n = q.Eof() || q.Fields().Fields(0)->IsNull() ? 0 : q.Fields().Fields(0)->AsInteger();
  q.Close();
  return n;
}

void MoveTranslations(const std::string& BookWhere, std::vector<TScriptValue> Values,
                      const std::vector<std::string>& From, const std::string& To, const std::string& AlsoSet) {
  std::vector<std::pair<int32_t, std::string>> rows;
  {
    std::vector<TScriptValue> select = Values;
    AddTextValues(select, "vFromTr", From);
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Book_ID, Translation from Gen_Book_Translation where (" + BookWhere + ") and Translation in " +
             ParamList("vFromTr", From.size()) + " order by Book_ID");
    for (const TScriptValue& v : select) {
      if (ksdb::TKSDBParam* p = q.Params().FindParam(v.Name)) v.Set(*p);
    }
    q.Open();
    for (; !q.Eof(); q.Next())
      rows.emplace_back(q.FieldByName("Book_ID")->AsInteger(), q.FieldByName("Translation")->AsString());
    q.Close();
  }
  Values.push_back(TextValue("vToTr", To));
  const std::string also = AlsoSet.empty() ? "" : ", " + AlsoSet;
  for (const auto& [book, translation] : rows) {
    std::vector<TScriptValue> values = Values;
    values.push_back(IntValue("vRowBook", book));
    values.push_back(TextValue("vRowTr", translation));
    if (translation == To) {
      if (!AlsoSet.empty())
        RunScript("update Gen_Book_Translation set " + AlsoSet + " where Book_ID = :vRowBook and Translation = :vToTr",
                  values);
      continue;
    }
    const bool taken = ScriptCount("select Count(Book_ID) from Gen_Book_Translation where Book_ID = :vRowBook and "
                                   "Translation = :vToTr",
                                   values) > 0;
    if (!taken) {
      RunScript("update Gen_Book_Translation set Translation = :vToTr" + also +
                    " where Book_ID = :vRowBook and Translation = :vRowTr",
                values);
      continue;
    }
    if (!AlsoSet.empty())
      RunScript("update Gen_Book_Translation set " + AlsoSet + " where Book_ID = :vRowBook and Translation = :vToTr",
                values);
    RunScript("delete from Gen_Book_Translation where Book_ID = :vRowBook and Translation = :vRowTr", values);
  }
}

bool InventoryItemExists(const std::string& Number) {
  ksdb::TKSDBQuery found(nullptr);
  found.SetDatabaseName(RavirDatabaseName);
  found.SetSQL("select Inventory_ID from Inventory where Upper(Item_Number) = Upper(:vItem)");
  found.ParamByName("vItem")->SetAsString(Number);
  found.Open();
  const bool there = !found.Eof();
  found.Close();
  return there;
}

bool CanRenumberItem(TFormUpdates& Window, const std::string& Old, const std::string& New) {
  auto exists = [](const std::string& Number) {
    ksdb::TKSDBQuery found(nullptr);
    found.SetDatabaseName(RavirDatabaseName);
    found.SetSQL("select Inventory_ID from Inventory where Item_Number = :vItem");
    found.ParamByName("vItem")->SetAsString(Number);
    found.Open();
    const bool there = !found.Eof();
    found.Close();
    return there;
  };
  if (!exists(Old)) return false;
  if (!exists(New)) return true;
  Window.AddLogLine("... Inventory item " + Old + " was not renumbered to " + New + " because item " + New +
                    " already exists.");
  return false;
}

void MoveItemNumbersInNamingTables(const std::vector<std::pair<std::string, std::string>>& Moves) {
  std::string script;
  std::vector<TScriptValue> values;
  int n = 0;
  for (const auto& [from, to] : Moves) {
    ++n;
    const std::string o = "vOld" + std::to_string(n), w = "vNew" + std::to_string(n);
    for (const char* table : {"Book", "Gen_Book_Translation", "Fee"}) {
      if (!script.empty()) script += "; ";
      script += std::string("update ") + table + " set Item_Number = :" + w + " where Item_Number = :" + o;
    }
    values.push_back(TextValue(o, from));
    values.push_back(TextValue(w, to));
  }
  if (!script.empty()) RunScript(script, values);
}

namespace {

const char* const kDuesDetail =
    "This item is used to represent the Annual or \"Annualized\" Dues amount and will appear as an item in the Fee "
    "Description drop down list of the Fee dialog. The actual amount of the Fee will be dynamically calculated based "
    "on which club the member is assigned to, and the options you customize under Admin > Club Setup, and Admin > "
    "Options > Fees and Dues.";

const char* const kDuesPhotoSource = "Fee1617";

void InsertDuesRow(const TDuesItem& Item) {
  std::string columns =
      "Item_Number, Description, Detailed_Description, Category, Sell_Price, Cost, Unit, Pkg_Qty, qty_in_stock, "
      "Order_Level, Order_Qty, Is_Fee, In_Use, For_Dues, Is_Reviewed, Multipack_Available, Multipack_Ordering, "
      "Is_Award, Is_Book, Is_Book_Award, Is_Donation_Award, Is_Uniform, Obsolete, Base_Club, Fee_Category, "
      "Expense_Category, Vendor_ID, Dues_Club_Year, Internal_Use, Created, Modified, Created_By, Modified_By";
  std::string params =
      ":vItem, :vDescription, :vDetail, :vCategory, :vZeroMoney, :vZeroMoney, :vUnit, :vOne, :vZero, :vZero, :vZero, "
      ":vTrue, :vTrue, :vTrue, :vTrue, :vFalse, :vFalse, :vFalse, :vFalse, :vFalse, :vFalse, :vFalse, :vFalse, "
      ":vBaseClub, :vFeeCategory, :vExpense, :vVendor, :vClubYear, :vInternal, :vNow, :vNow, :vOne, :vOne";
  if (Item.SetsMissionaryAndPhoto) {
    columns += ", is_missionary_only, photo_id";
    params += ", :vFalse, :vPhoto";
  }
  const TDateTime now = UiNow();
  RunScript("insert into Inventory (" + columns + ") values (" + params + ")",
            {TextValue("vItem", Item.Number), TextValue("vDescription", "Dues for the " + Item.ClubYear + " Club Year"),
             TextValue("vDetail", kDuesDetail), TextValue("vCategory", "Fees"), MoneyValue("vZeroMoney", Currency()),
             TextValue("vUnit", "EA"), IntValue("vOne", 1), IntValue("vZero", 0), BoolValue("vTrue", true),
             BoolValue("vFalse", false), TextValue("vBaseClub", "Ravir"), TextValue("vFeeCategory", "Dues"),
             TextValue("vExpense", "General"), IntValue("vVendor", 100), TextValue("vClubYear", Item.ClubYear),
             TextValue("vInternal", Item.InternalUse), DateTimeValue("vNow", now), IntValue("vPhoto", 5090)});
}

}  // namespace

bool AddDuesItem(const TDuesItem& Item, const std::vector<TPhotoCopy>& PhotoRows) {
  if (InventoryItemExists(Item.Number)) return false;
  TDatabaseTransaction transaction;
  InsertDuesRow(Item);
  {
    ksdb::TKSDBTable source(nullptr);
    source.SetDatabaseName(RavirDatabaseName);
    source.SetTableName("Inventory_Photo");
    source.Open();
    ksdb::TKSDBTable target(nullptr);
    target.SetDatabaseName(RavirDatabaseName);
    target.SetTableName("Inventory_Photo");
    target.Open();
    if (source.Locate("Item_Number", Variant(std::string(kDuesPhotoSource)), {loCaseInsensitive})) {
      const std::string image = source.FieldByName("Image_JPG")->AsString();
      for (const TPhotoCopy& row : PhotoRows) {
        const TDateTime now = UiNow();
        if (target.Locate("Item_Number", Variant(row.Number), {loCaseInsensitive})) {
          if (!row.ReplaceExisting) continue;
          target.Edit();
        } else {
          target.Append();
          target.FieldByName("Item_Number")->SetAsString(row.Number);
          target.FieldByName("Created")->SetAsDateTime(now);
          target.FieldByName("Created_By")->SetAsInteger(1);
        }
        target.FieldByName("Image_JPG")->SetAsString(image);
        target.FieldByName("Modified")->SetAsDateTime(now);
        target.FieldByName("Modified_By")->SetAsInteger(1);
        target.Post();
      }
    }
    target.Close();
    source.Close();
  }
  transaction.Commit();
  return true;
}

void ProgressTo(TFormUpdates& Window, int Position) {
  Window.cxProgressBar1->SetMax(100);
  Window.cxProgressBar1->SetPosition(Position);
  LetUpdateMessagesThrough();
  UpdatePause(1000);
}

}  // namespace ks
