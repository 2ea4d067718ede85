// Content updates 330 and 331, the two that change the structure of
// tables: the item catalogue's columns, the 2017-2018 catalogue, the pack
// items and the blank values of 330; the award-set columns and key, the
// 2017-2018 curriculum and the award group names of 331.
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/main/main_routines.h"
#include "app/updates/content_update_items.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"

namespace ks {

namespace {

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges330 = {
    "",
    "Enhancements:",
    "[] The 2017-2018 Ravir Ministry Catalog items will be integrated into your Inventory records. New items "
    "will be added, and matching items will be updated to reflect relevant changes to the following fields: ",
    "   Short Description, Detailed Description, Cost, Sell_Price*, Status, Pkg_Qty, Multipack_Availability, "
    "Multipack_Item_Number, Multipack_Description, Multipack_Qty, Multipack_Cost, Is_Fee, Is_Award, Is_Book, "
    "Is_Book_Award, Is_Donation_Award, Is_Uniform, Is_Missionary_Only, Obsolete, Superseded, Superseded_By, "
    "Superseded_Date, Base_Club, Vendor_ID, Category, and Photo.",
    "   * Note: Your Sell_Price will only be changed if the Cost has changed and your Sell_Price is "
    "currently > $0.01 (implying you would have charged for the item) and the new Cost is higher than your "
    "old Sell Price, in which case your Sell_Price will be set = the new Cost.",
    "   * Note: The Sell_Price for all Entrance Booklets will be set to $0.00 because it is widely accepted "
    "that clubs do not charge for Entrance Booklets.",
    "   Values in the following fields will NOT be changed: qty_in_stock, Order_Level, In_Use, "
    "Expense_Category, Fee_Category, and Notes. ",
    "[] Inventory items will be deleted if they are: Discontinued, not In Use, have a Zero Quantity in "
    "Stock, and are not being used as an Award, Book, or Fee. ",
    "   We do our best to accurately perform the data-entry necessary to update the Inventory records that "
    "represent items in the Ravir Ministry Guide, however item prices and availability may change throughout "
    "the year and there is no guarantee the cost or status of items listed in KSdb will be accurate. It is "
    "your responsibility to update your KSdb inventory item records if/when you become aware of changes. ",
    "",
};

const std::vector<std::string> kChanges331 = {
    "",
    "Enhancements:",
    "[] The following books will be added to the curriculum:",
    "   - T&T: \"Evidence of Grace\" ",
    "   - T&T: \"Start Zone UA (Yr2)\" ",
    "   - Sparks: \"Flight 3:16 (Yr3)\" ",
    "   - Trek: \"Trek Check (Yr3)\" ",
    "   - Journey: \"Advocates Bible Study\" ",
    "   - Journey: \"Advocates Essentials\" ",
    "   - \"Bible Readings - Luke..1 Peter\" ",
    "   - \"Bible Readings - John..2 Peter\" ",
    "   - \"Bible Readings - Matthew..3 John\" ",
    "   - \"Bible Readings - Mark..Revelation\" ",
    " ",
    "[] T&T: New Award Sets using the popular UC Emblems (sets 1&2) are being added to the \"Evidence of "
    "Grace\" and \"Grace in Action\" books. This allows you the option of using a different award set "
    "instead of repeating the Emblems (chevrons) that would have been earned from completing T&T book "
    "\"Grace in Action\" last year. The new Award Set names are: \"UC1 Emblems\" and \"UC2 Emblems\".",
    "   To change the default Award Set, go to Admin > Curriculum and open the generic book. Select the "
    "Section Groups and Awards tab, then select the desired Award Set value, then click Save and Close. When "
    "the book is assigned from that point on, the new default Award Set will be used.",
    "   Note: If you want to change the Award Set on a book already assigned to a clubber, open their Member "
    "record, click the Handbooks tab and change the Award Set value shown for the book. From that point on, "
    "completed sections will trigger awards based on the new set.",
    "",
    "[] IMPORTANT REMINDER! The new additions to the curriculum will have all translation versions set as "
    "\"In Use\", therefore if your club will not be using one or more translations you will need to open the "
    "generic handbook record under Admin > Curriculum and clear the \"In Use\" checkbox for translations "
    "your club does not use. Remember you can and should set the default translation for all new handbook "
    "assignments under Admin > Options > Misc. Also remember that each individual member's Preferred "
    "Translation value will override this club default value. If you change your club's default translation, "
    "the system will ask you if you would like to update all existing member records (that are currently "
    "using the former translation) to the new Default Translation. ",
    "",
    "[] IMPORTANT REMINDER! You will need to customize the section point values for the new curriculum just "
    "added to ensure the points awarded are in line with your club standards. Go to Admin > Curriculum and "
    "click the \"Set Point Values\" button in the toolbar. In this Section Point Values dialog you should "
    "select the new books listed above and set the Required and Extra Credit point values.",
    "",
};

// A pack item of update 330 that becomes a single item with a multipack.
struct TPackItem {
  const char* Old;
  const char* New;
  int64_t PriceScaled;  // Sell_Price and Cost, in ten-thousandths
  const char* Multipack;
  const char* MultipackDescription;
  int32_t MultipackQty;
  int64_t MultipackCostScaled;
};
constexpr TPackItem kPackItems[] = {
    {"34163", "34162", 3900, "34163", "T&T Ultimate Adventure Start Zone ESV", 25, 89900},
    {"34139", "34138", 3900, "34139", "T&T Ultimate Adventure Start Zone KJV", 25, 89900},
    {"34155", "34154", 3900, "34155", "T&T Ultimate Adventure Start Zone NIV 1984", 25, 89900},
    {"34147", "34146", 3900, "34147", "T&T Ultimate Adventure Start Zone NKJV", 25, 89900},
    {"MV - HG Sp", "82376", 129500, "82384", "Spanish: HangGlider Handbooks with Audio CD", 5, 584500},
    {"MV - WR Sp", "82392", 129500, "82401", "Spanish: WingRunner Handbooks with Audio CD", 5, 584500},
};

// The translations' item numbers after the pack items.
constexpr std::pair<const char*, const char*> kTranslationRemaps[] = {
    {"34163", "34162"}, {"34139", "34138"}, {"34155", "34154"}, {"34147", "34146"},
    {"MV - HG Sp", "82376"}, {"MV - WR Sp", "82392"}, {"MV - SS Sp", "82419"},
};

// A redefinition of update 330: applied unless the column already has
// the type with at least the size, so that a column a later update widened
// is never cut.
struct TRedefinition {
  const char* Column;
  const char* Definition;
  TFieldType Type;
  int Size;
};
constexpr TRedefinition kDescriptionRedefinition = {"Detailed_Description", "MEMO AT 6", ftMemo, 0};
constexpr TRedefinition kStatusRedefinitions[] = {
    {"Status", "VARCHAR(12) AT 42", ftString, 12},        {"Internal_Use", "VARCHAR(30) AT 43", ftString, 30},
    {"Superseded", "VARCHAR(10) AT 44", ftString, 10},    {"Superseded_By", "VARCHAR(10) AT 45", ftString, 10},
    {"Superseded_Date", "DATE AT 46", ftDate, 0},
};

// The uniform items of update 330.
constexpr const char* kUniformItems[] = {
    "99004", "98996", "98988", "98970", "98969", "98951", "99531", "99523", "99514", "99506", "99498",
    "99480", "99472", "99463", "99455", "99447", "99439", "94209", "93969", "94221", "94212", "93982",
    "93974", "49912", "49904", "49891", "49883", "49875", "49867", "49859", "49841", "49832", "49824",
    "49816", "49808", "49795", "49787", "49779", "49761", "49752", "49744", "49736", "49728", "49710",
    "49701", "49699", "49681", "49672", "49664", "49656", "49648", "49630", "49621", "49613", "49605",
    "49592", "49584", "49576", "49568", "49550", "49541", "49533", "49525",
};

// The award group names of update 331: the rows Where selects take
// NewName.
struct TGroupRename {
  const char* NewName;
  int32_t BookID;  // 0: every book
  std::vector<const char*> OldNames;
};
const std::vector<TGroupRename>& GroupRenames331() {
  static const std::vector<TGroupRename> renames = {
      {"Trail", 0, {"AppleSeed Trail", "HoneyComb Trail"}},
      {"Rank", 0, {"Rank Section"}},
      {"Green Jewel 2 - Missions", 210, {"Green Jewel 2"}},
      {"Red Jewel 2 - Missions", 225, {"Red Jewel 2"}},
      {"Green Jewel 2 - Missions", 235, {"Green Jewel 2"}},
      {"Book Review", 0, {"HangGlider Review", "WingRunner Review", "SkyStormer Review"}},
      {"Silver 1", 0, {"UA 1 Silver 1", "UA 2 Silver 1", "UC 1 Silver 1", "UC 2 Silver 1", "Unit 1 Silver"}},
      {"Silver 2", 0, {"UA 1 Silver 2", "UA 2 Silver 2", "UC 1 Silver 2", "UC 2 Silver 2", "Unit 2 Silver"}},
      {"Silver 3", 0, {"UA 1 Silver 3", "UA 2 Silver 3", "UC 1 Silver 3", "UC 2 Silver 3", "Unit 3 Silver"}},
      {"Silver 4", 0, {"UA 1 Silver 4", "UA 2 Silver 4", "UC 1 Silver 4", "UC 2 Silver 4", "Unit 4 Silver"}},
      {"Gold 1", 0, {"UA 1 Gold 1", "UA 2 Gold 1", "UC 1 Gold 1", "UC 2 Gold 1", "Unit 1 Gold"}},
      {"Gold 2", 0, {"UA 1 Gold 2", "UA 2 Gold 2", "UC 1 Gold 2", "UC 2 Gold 2", "Unit 2 Gold"}},
      {"Gold 3", 0, {"UA 1 Gold 3", "UA 2 Gold 3", "UC 1 Gold 3", "UC 2 Gold 3", "Unit 3 Gold"}},
      {"Gold 4", 0, {"UA 1 Gold 4", "UA 2 Gold 4", "UC 1 Gold 4", "UC 2 Gold 4", "Unit 4 Gold"}},
      {"Group 1", 0, {"Memory Pack - Bronze Group 1", "Silver Memory Packet Group 1", "Gold Memory Packet Group 1"}},
      {"Group 2", 0, {"Memory Pack - Bronze Group 2", "Silver Memory Packet Group 2", "Gold Memory Packet Group 2"}},
      {"Group 3", 0, {"Memory Pack - Bronze Group 3", "Silver Memory Packet Group 3", "Gold Memory Packet Group 3"}},
      {"Group 4", 0, {"Memory Pack - Bronze Group 4", "Silver Memory Packet Group 4", "Gold Memory Packet Group 4"}},
      // And every row of book 710 (below).
      {"Memory Work",
       0,
       {"Bible Bees", "Bible ABC's", "God Loves Me", "God Made Me", "God Offers Me Eternal Life", "God Speaks to Me",
        "1 Cor 13:1-13", "1 John 1:1-10", "Eph 2:1-13", "Eph 6:10-19", "Isaiah 53:1-12", "James 1:2-12",
        "John 10:1-15", "Phil 2:12-18", "Phil 4:1-13", "Proverbs 3:1-13", "Psalm 1", "Psalm 23", "Psalm 78",
        "Romans 6:1-13", "Romans 8:28-39"}},
  };
  return renames;
}
constexpr int32_t kMemoryWorkBook = 710;

constexpr int32_t kBooks331[] = {141, 145, 146, 169, 203, 360, 361, 805, 806, 807, 808};

std::string InList(const std::string& Prefix, size_t Count) {
  std::string list = "(";
  for (size_t i = 0; i < Count; ++i) list += (i ? ", :" : ":") + Prefix + std::to_string(i + 1);
  return list + ")";
}

}  // namespace

void TFormUpdates::RunUpdate330() {
  RunInUpdateFrame(*this, 330, kChanges330, [this] {
    LetUpdateMessagesThrough();
    AddClubYearWhenMissing("2017-2018");
    LetUpdateMessagesThrough();
    CloseSharedInventoryDataSets();

    if (CanRenumberItem(*this, "78828", "78825")) {
      RunScript("update Inventory set Item_Number = :vNew where Item_Number = :vOld",
                {TextValue("vNew", "78825"), TextValue("vOld", "78828")});
    }
    for (const TPackItem& p : kPackItems) {
      if (!CanRenumberItem(*this, p.Old, p.New)) continue;
      const Currency price = Currency::FromScaled(p.PriceScaled);
      RunScript("update Inventory set Item_Number = :vNew, Sell_Price = :vPrice, Cost = :vPrice, Multipack_Item_Number "
                "= :vMultipack, Multipack_Description = :vDescription, Multipack_Qty = :vQty, Multipack_Cost = "
                ":vMultipackCost, Unit = :vUnit, Pkg_Qty = :vOne, Is_Book = :vTrue, Multipack_Available = :vTrue, "
                "Multipack_Ordering = :vTrue where Item_Number = :vOld",
                {TextValue("vNew", p.New), MoneyValue("vPrice", price), TextValue("vMultipack", p.Multipack),
                 TextValue("vDescription", p.MultipackDescription), IntValue("vQty", p.MultipackQty),
                 MoneyValue("vMultipackCost", Currency::FromScaled(p.MultipackCostScaled)), TextValue("vUnit", "EA"),
                 IntValue("vOne", 1), BoolValue("vTrue", true), TextValue("vOld", p.Old)});
    }
    {
      std::string script;
      std::vector<TScriptValue> values;
      int n = 0;
      for (const auto& [from, to] : kTranslationRemaps) {
        ++n;
        const std::string o = "vOld" + std::to_string(n), w = "vNew" + std::to_string(n);
        if (!script.empty()) script += "; ";
        script += "update Gen_Book_Translation set Item_Number = :" + w + " where Item_Number = :" + o;
        values.push_back(TextValue(o, from));
        values.push_back(TextValue(w, to));
      }
      RunScript(script, values);
    }

    CloseWorkDataSets(*this);
    CloseEveryDataSet();
    AddLogLine("Now altering Inventory table structure... ");
    LetUpdateMessagesThrough();
    RunScript("alter table if exists Inventory drop if exists Stock_Cost");
    RunScript("alter table if exists Inventory drop if exists Default_AsChecked");
    {
      std::string script = "alter table if exists Inventory redefine if exists Is_OnOrder is_on_order BOOLEAN; "
                           "alter table if exists Inventory redefine if exists Qty_InStock qty_in_stock INTEGER; ";
      const TRedefinition& d = kDescriptionRedefinition;
      if (!ColumnAtLeast("Inventory", d.Column, d.Type, d.Size))
        script += std::string("alter table if exists Inventory redefine if exists ") + d.Column + " " + d.Definition +
                  "; ";
      script += "alter table if exists Inventory add if not exists photo_id INTEGER AT 40";
      RunScript(script);
    }
    {
      std::string script;
      for (const TRedefinition& d : kStatusRedefinitions) {
        if (ColumnAtLeast("Inventory", d.Column, d.Type, d.Size)) continue;
        if (!script.empty()) script += "; ";
        script += std::string("alter table if exists Inventory redefine if exists ") + d.Column + " " + d.Definition;
      }
      if (!script.empty()) RunScript(script);
    }
    AddLogLine("Done. ");
    LetUpdateMessagesThrough();

    RunInventoryUpdatesForNewCatalog("17");

    const std::vector<TScriptValue> blanks = {TextValue("vEmpty", ""), DateValue("vZeroDate", 1899, 12, 30)};
    auto nullWhereEmpty = [](std::initializer_list<const char*> Columns) {
      std::string script;
      for (const char* c : Columns)
        script += std::string("update Inventory set ") + c + " = NULL where " + c + " = :vEmpty; ";
      return script;
    };
    {
      std::string script = nullWhereEmpty({"Detailed_Description", "Multipack_Item_Number", "Multipack_Description",
                                           "Dues_Club_Year", "Notes", "Status", "Superseded", "Superseded_By"});
      script += "update Inventory set Superseded_Date = NULL where Superseded_Date = :vZeroDate; "
                "update Inventory set Fee_Category = :vBook where Is_Book = True; "
                "delete from Inventory where Item_Number like :vMV";
      std::vector<TScriptValue> values = blanks;
      values.push_back(TextValue("vBook", "Book"));
      values.push_back(TextValue("vMV", "MV%"));
      RunScript(script, values);
    }
    DM1()->CloseAllDataSets();
    CloseWorkDataSets(*this);
    ZeroCheapBookSellPrices();

    RunScript("delete from Inventory where Item_Number = :vEmpty", {TextValue("vEmpty", "")});
    RunScript("delete from Inventory where Item_Number = :vItem1; delete from Inventory where Item_Number = :vItem2; "
              "delete from Inventory where Item_Number = :vItem3",
              {TextValue("vItem1", "MV - SS Sp"), TextValue("vItem2", "MV-JrnyAch"), TextValue("vItem3", "MV-TTAlpha")});

    if (CanRenumberItem(*this, " 94441", "94441")) {
      RunScript("update Inventory set Item_Number = :vNew where Item_Number = :vOld",
                {TextValue("vNew", "94441"), TextValue("vOld", " 94441")});
    }
    {
      std::string script = nullWhereEmpty({"Detailed_Description", "Multipack_Description", "Dues_Club_Year",
                                           "Fee_Category", "Notes", "Status", "Superseded", "Superseded_By"});
      script += "update Inventory set Superseded_Date = NULL where Superseded_Date = :vZeroDate; "
                "update Inventory set Is_Uniform = False where Item_Number in (:vNotUniform1, :vNotUniform2); "
                "update Inventory set Category = :vApparel where Is_Uniform = True and Category in (:vClub1, :vClub2, "
                ":vClub3); "
                "update Inventory set Expense_Category = :vDesignated where Is_Book = True and Expense_Category is "
                "NULL; "
                "update Inventory set Fee_Category = :vBook where Is_Book = True; "
                "update Inventory set Is_Uniform = True, Fee_Category = :vUniform, Category = :vApparel where "
                "Item_Number in " +
                InList("vU", std::size(kUniformItems));
      std::vector<TScriptValue> values = blanks;
      for (const TScriptValue& v :
           {TextValue("vNotUniform1", "57541"), TextValue("vNotUniform2", "12722"), TextValue("vApparel", "Apparel"),
            TextValue("vClub1", "Cubbies"), TextValue("vClub2", "Trek"), TextValue("vClub3", "Truth & Training"),
            TextValue("vDesignated", "Designated"), TextValue("vBook", "Book"), TextValue("vUniform", "Uniform")})
        values.push_back(v);
      for (size_t i = 0; i < std::size(kUniformItems); ++i)
        values.push_back(TextValue("vU" + std::to_string(i + 1), kUniformItems[i]));
      RunScript(script, values);
    }
    CloseSharedInventoryDataSets();
    CloseWorkDataSets(*this);
    AddLogLine("");
    AddLogLine("Inventory updating is complete.");
    LetUpdateMessagesThrough();
  });
}

void TFormUpdates::RunUpdate331() {
  RunInUpdateFrame(*this, 331, kChanges331, [this] {
    LetUpdateMessagesThrough();
    CloseWorkDataSets(*this);
    CloseEveryDataSet();

    // (a) The section flag, at its place in the table, False in the rows
    // already there; the group awards' award set.
    {
      const bool flagMissing =
          TableExists("Gen_Section") && !ColumnShapeOf("Gen_Section", "Counts_In_Accum_Award").Exists;
      std::string script;
      if (flagMissing)
        script = "alter table if exists Gen_Section add if not exists Counts_In_Accum_Award BOOLEAN AT 11 DEFAULT "
                 "FALSE";
      // Without "if exists": a folder lacking the table or the column
      // fails here.
      if (!ColumnAtLeast("Gen_Section_Group_Award", "Award_Set", ftString, 15))
        script += std::string(script.empty() ? "" : "; ") + "alter table Gen_Section_Group_Award redefine Award_Set "
                  "VARCHAR(15)";
      if (!script.empty()) RunScript(script);
      if (flagMissing) {
        RunScript("update Gen_Section set Counts_In_Accum_Award = :vFalse where Counts_In_Accum_Award is null",
                  {BoolValue("vFalse", false)});
      }
    }
    // (b) The accumulated section awards by award set.
    if (TableExists("Gen_Accum_Section_Award")) {
      RunScript("alter table if exists Gen_Accum_Section_Award add if not exists Award_Set VARCHAR(15) AT 3; "
                "alter table if exists Gen_Accum_Section_Award redefine primary key (Book_ID, Section_Count, "
                "Award_Set)");
    }
    // (c) The books' award sets.
    {
      std::string script;
      if (TableExists("Gen_Book") && !ColumnAtLeast("Gen_Book", "Default_Award_Set", ftString, 15))
        script = "alter table if exists Gen_Book redefine Default_Award_Set VARCHAR(15)";
      if (TableExists("Book") && !ColumnAtLeast("Book", "Award_Set", ftString, 15))
        script += std::string(script.empty() ? "" : "; ") + "alter table if exists Book redefine Award_Set VARCHAR(15)";
      if (!script.empty()) RunScript(script);
    }

    RunScript("update Gen_Accum_Section_Award set Award_Set = :vSet where Book_ID = :vBook and (Award_Set is null or "
              "Award_Set = :vEmpty)",
              {TextValue("vSet", "Emblems"), IntValue("vBook", 145), TextValue("vEmpty", "")});

    // The book awards' key holds the item number: a book that already has
    // the new item loses the old row.
    {
      std::vector<int32_t> books;
      ksdb::TKSDBQuery& rows = *Query1;
      rows.Close();
      rows.SetSQL("select Book_ID from Gen_Book_Award where Item_Number = :vOld");
      rows.ParamByName("vOld")->SetAsString("78828");
      rows.Open();
      for (; !rows.Eof(); rows.Next()) books.push_back(rows.FieldByName("Book_ID")->AsInteger());
      rows.Close();
      for (int32_t book : books) {
        rows.SetSQL("select Book_ID from Gen_Book_Award where Book_ID = :vBook and Item_Number = :vNew");
        rows.ParamByName("vBook")->SetAsInteger(book);
        rows.ParamByName("vNew")->SetAsString("78825");
        rows.Open();
        const bool taken = !rows.Eof();
        rows.Close();
        RunScript(taken ? "delete from Gen_Book_Award where Book_ID = :vBook and Item_Number = :vOld"
                        : "update Gen_Book_Award set Item_Number = :vNew where Book_ID = :vBook and Item_Number = :vOld",
                  {IntValue("vBook", book), TextValue("vOld", "78828"), TextValue("vNew", "78825")});
      }
      RunScript("update Award set Item_Number = :vNew where Item_Number = :vOld",
                {TextValue("vNew", "78825"), TextValue("vOld", "78828")});
    }

    LetUpdateMessagesThrough();
    SetBookIDList(std::vector<int>(std::begin(kBooks331), std::end(kBooks331)));
    ImportShippedCurriculum();
    LetUpdateMessagesThrough();
    FormMain()->UpdateRequiredSectionCountForAllGenBooks();
    RunScript("delete from Error_Log where Error_Timestamp < :vBefore", {DateValue("vBefore", 2017, 1, 1)});
    LetUpdateMessagesThrough();

    RunScript("update Inventory set Is_Book = :vTrue where Item_Number in (select Item_Number from "
              "Gen_Book_Translation where Item_Number is not null)",
              {BoolValue("vTrue", true)});
    // A blank category is null or the empty text.
    RunScript("update Inventory set Fee_Category = :vBook where Is_Book = True; "
              "update Inventory set Fee_Category = :vUniform where Is_Uniform = True and (Fee_Category is null or "
              "Fee_Category = :vEmpty); "
              "update Inventory set Fee_Category = :vDues where For_Dues = True; "
              "update Inventory set Fee_Category = :vOther where Fee_Category is null or Fee_Category = :vEmpty",
              {TextValue("vBook", "Book"), TextValue("vUniform", "Uniform"), TextValue("vDues", "Dues"),
               TextValue("vOther", "Other"), TextValue("vEmpty", "")});
    RunScript("update Inventory set In_Use = :vTrue where Status = :vNew",
              {BoolValue("vTrue", true), TextValue("vNew", "New")});
    RunScript("update Inventory set Expense_Category = :vDesignated where Is_Book = True or Is_Uniform = True or "
              "Is_Award = True",
              {TextValue("vDesignated", "Designated")});
    RunScript("update Inventory set Sell_Price = :vZero where Item_Number in (select T.Item_Number from "
              "Gen_Book_Translation T inner join Gen_Book B on B.Book_ID = T.Book_ID where B.IsEntranceBooklet = True "
              "and T.Item_Number is not null)",
              {MoneyValue("vZero", Currency())});

    for (const TGroupRename& r : GroupRenames331()) {
      std::vector<TScriptValue> values;
      for (size_t i = 0; i < r.OldNames.size(); ++i) values.push_back(TextValue("vOld" + std::to_string(i + 1), r.OldNames[i]));
      std::string where = "Group_Name in " + InList("vOld", r.OldNames.size());
      if (r.BookID != 0) {
        where = "Book_ID = :vBook and " + where;
        values.push_back(IntValue("vBook", r.BookID));
      } else if (std::string(r.NewName) == "Memory Work") {
        where = "Book_ID = :vBook or " + where;
        values.push_back(IntValue("vBook", kMemoryWorkBook));
      }
      RenameSectionGroupAwards(where, values, r.NewName);
    }

    // Groups that neither a generic section nor a group award names; an
    // empty name keeps no group.
    RunScript("delete from Gen_Section_Group where Group_Name not in (select Group_Name from Gen_Section where "
              "Group_Name is not null and Group_Name <> :vEmpty) and Group_Name not in (select Group_Name from "
              "Gen_Section_Group_Award where Group_Name is not null and Group_Name <> :vEmpty)",
              {TextValue("vEmpty", "")});
    AddLogLine("Curriculum updating is complete.");
    LetUpdateMessagesThrough();
  });
}

}  // namespace ks
