// Content updates 321 to 324: the kiosk table; the 2016-2017 catalogue and
// the pruning of unused discontinued items; the 2016-2017 curriculum with
// its renames and third-book awards; the import field mapping, the dues
// item prices and the check-out groups.
#include <set>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/main/main_routines.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"

namespace ks {

namespace {

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges321 = {
    "",
    "Fixes: ",
    "[] Order Form: The Line Item Descriptions now display for items that have become discontinued and are no longer "
    "in use. (This fixes the bug that caused the Descriptions to be blank on very old orders.)",
    "",
    "Enhancements: ",
    "[] Kiosk Mode: There is a new kiosk mode that allows the application to be launched in a special full-screen mode "
    "with very limited functionality to allow members to do a self check-in. ",
    "   IMPORTANT: If you intend to use this new Kiosk Mode feature, you will need to create additional user accounts "
    "(one for each Kiosk PC you will be using during club time). You can create user accounts under Admin > Users. To "
    "invoke the Kiosk mode, you must login with a Kiosk User Name and Password. If you log in using the name and "
    "password for a regular \"User\" or \"Administrator\" you will not see the Kiosk mode.",
    "   Note: When you create a new kiosk user account, you will need to select the User Account Type of \"Kiosk\".",
    "   Tip: If you have multiple kiosk computers, you may want to create new User Accounts named \"kiosk1\" and "
    "\"kiosk2\", etc.",
    "",
};

const std::vector<std::string> kChanges322 = {
    "",
    "Enhancements:",
    "[] The 2016-2017 Ravir Ministry Catalog items will be integrated into your Inventory records. New items will be "
    "added, and matching items will be updated to reflect relevant changes to the following fields: ",
    "   Short Description, Detailed Description, Cost, Sell_Price*, Status, Pkg_Qty, Multipack_Availability, "
    "Multipack_Item_Number, Multipack_Description, Multipack_Qty, Multipack_Cost, Is_Fee, Is_Award, Is_Book, "
    "Is_Book_Award, Is_Donation_Award, Is_Uniform, Is_Missionary_Only, Obsolete, Superseded, Superseded_By, "
    "Superseded_Date, Base_Club, Vendor_ID, Category, and Photo.",
    "   * Note: Your Sell_Price will only be changed if the Cost has changed and your Sell_Price is currently > $0.00 "
    "(implying you would have charged for the item) and the new Cost is higher than your old Sell Price, in which case "
    "your Sell_Price will be set = the new Cost.",
    "   * Note: The Sell_Price for all Entrance Booklets will be set to $0.00 (zero) because it is widely accepted that "
    "clubs do not charge for Entrance Booklets.",
    "   Values in the following fields will NOT be changed: qty_in_stock, Order_Level, In_Use, Expense_Category, "
    "Fee_Category, and Notes. ",
    "[] Inventory items will be deleted if they are: Discontinued, not In Use, have a Zero Quantity in Stock, and are "
    "not being used as an Award, Book, or Fee. ",
    "   We do our best to accurately perform the data-entry necessary to update the Inventory records that represent "
    "items in the Ravir Ministry Guide, however item prices and availability may change throughout the year and there "
    "is no guarantee the cost or status of items listed in KSdb will be accurate. It is your responsibility to update "
    "your KSdb inventory item records if/when you become aware of changes. ",
    "",
};

const std::vector<std::string> kChanges323 = {
    "",
    "Enhancements:",
    "[] The following books will be added to the curriculum:",
    "   - Sparks \"Flight 3:16 (Yr2)\" (\"Flight 3:16\" will be renamed to \"Flight 3:16 (Yr1)\")",
    "   - T&T \"Start Zone UA (Yr1)\" ",
    "   - T&T \"Start Zone UC (Yr2)\" (\"Start Zone Ultimate Challenge\" will be renamed to \"Start Zone UC (Yr1)\")",
    "   - T&T UA Mission: \"Grace in Action\" ",
    "   - Trek Check (Yr2) (\"Trek Check Entrance Booklet\" will be renamed to \"Trek Check (Yr1)\")",
    "   - Trek 3: \"His People\" Bible Study ",
    "   - Trek 3: \"His People\" Essentials ",
    "   - Journey Disciples Bible Study ",
    "   - Journey Disciples Essentials ",
    "   - Journey On the Rock - ESV ",
    "   - TruthSeekers \"A Foundation of Faith\"",
    "   - TruthSeekers \"A Life of Faith\"",
    "   - Note: TruthSeekers Part 1 has been renamed to \"Roots of Faith Part 1\"",
    "   - Note: TruthSeekers Part 2 has been renamed to \"Roots of Faith\" Part 2",
    "[] The following Spanish Translation item numbers have been added:",
    "   - Ravir: Beginnings 78125 ",
    "   - Ravir: Promise 93149 ",
    "   - Cubbies: Apple Acres Entrance Booklet 95004 ",
    "   - Cubbies: Apple Acres Entrance Booklet(Yr2) 95004 ",
    "   - Cubbies: Appleseed Handbook 94425 ",
    "   - Cubbies: Honeycomb Handbook 96790 ",
    "   - Sparks: Flight 3:16 82368",
    "   - Sparks: HangGlider MV-HG Sp ",
    "   - Sparks: WingRunner MV-WR Sp ",
    "   - Sparks: SkyStormer MV-SS Sp ",
    "[] A new award triggering method has been added to handle the new group-paced T&T UA Mission: Grace in Action "
    "book wherein an award is earned for each four completed sections.",
    "[] A \"Bring a Friend\" section has been added to the Trek 1, 2, and 3 books. Note: This was added as a "
    "not-required section and thus will appear on the Extra Credit/Review tab. If you want this section to be "
    "required, open the generic handbook record under Admin > Curriculum and edit this record.",
    "[] The \"Bring a Friend\" sections for the HangGlider, WingRunner, and SkyStormer books have been modified to "
    "include \"Bring a Friend\" in the section name.",
    "[] The \"Missionary Project\" sections for the HangGlider, WingRunner, and SkyStormer books have been modified to "
    "include \"Missions\" in the section name.",
    "[] The \"Obey your parents chart\" sections for the HangGlider and WingRunner books have been modified to include "
    "\"Obey Chart\" in the section name.",
    "[] The Green Jewel 4:3 section in the WingRunner book has been modified to include \"Attitude\" in the section "
    "name.",
    "[] The Green Jewel 4:1 section in the SkyStormer book has been modified to include \"My Life\" in the section "
    "name.",
    "[] The Green Jewel 4:2 section in the SkyStormer book has been modified to include \"Activity\" in the section "
    "name.",
    "[] IMPORTANT REMINDER! The new additions to the curriculum will have all translation versions set as \"In Use\", "
    "therefore if your club will not be using one or more translations you will need to open the generic handbook "
    "record under Admin > Curriculum and clear the \"In Use\" checkbox for translations your club does not use. "
    "Remember you can and should set the default translation for all new handbook assignments under Admin > Options > "
    "Misc. Also remember that each individual member's Preferred Translation value will override this club default "
    "value. If you change your club's default translation, the system will ask you if you would like to update all "
    "existing member records (that are currently using the former translation) to the new Default Translation. ",
    "[] IMPORTANT REMINDER! You will need to customize the section point values for the new curriculum just added to "
    "ensure the points awarded are in line with your club standards. Go to Admin > Curriculum and click the \"Set "
    "Point Values\" button in the toolbar. In this Section Point Values dialog you should select the new books listed "
    "above and set the Required and Extra Credit point values.",
    "",
};

const std::vector<std::string> kChanges324 = {
    "",
    "Fixes:",
    "[] Registration Window: Fees will now appear immediately when selecting the Step 2 tab.",
    "",
    "Enhancements:",
    "[] Additional fields have been added to the Data Import Field Mapping. The import utility can now handle these "
    "additional fields: Insurance_Company, Policy_Number, Last_Td_Shot, Emergency2Contact_FName, "
    "EmergencyContact2_LName, Emergency2Contact_Name, Emergency2Contact_Phone, EmergencyContact2_Relationship. ",
    "   IMPORTANT: If you have mapped your import fields to any of the original Emergency Contact Name fields, you will "
    "need to re-map them because we changed the field names to \"EmergencyContact1...\" to distinguish them from the "
    "new EmergencyContact2...\".",
};

// The member section names of update 323.
struct TSectionName {
  int32_t SectionID;
  const char* Name;
};
constexpr TSectionName kSectionNames323[] = {
    {2618, "Red Jewel 1:1 Bring Friend"},     {2704, "Green Jewel 2:1 Missions"},  {2643, "Green Jewel 2:2 Missions"},
    {2705, "Green Jewel 2:3 Missions"},       {2706, "Green Jewel 2:4 Missions"},  {2649, "Green Jewel 4:2 Obey Chart"},
    {2708, "Green Jewel 4:3 Obey Chart"},     {2996, "Red Jewel 1:1 Bring Friend"}, {3000, "Red Jewel 2:1 Missions"},
    {3001, "Red Jewel 2:2 Missions"},         {3002, "Red Jewel 2:3 Missions"},    {3003, "Red Jewel 2:4 Missions"},
    {3049, "Green Jewel 4:3 Attitude Chart"}, {3590, "Red Jewel 1:1 Bring Friend"}, {3635, "Green Jewel 2:1 Missions"},
    {3608, "Green Jewel 2:2 Missions"},       {3612, "Green Jewel 4:1 My Life"},   {3613, "Green Jewel 4:1 Activity"},
};

// The item-number columns whose items update 322 keeps.
struct TItemReference {
  const char* Table;
  const char* Column;
};
constexpr TItemReference kItemReferences[] = {
    {"Award", "Item_Number"},
    {"Book", "Item_Number"},
    {"Fee", "Item_Number"},
    {"Gen_Accum_Book_Award", "Item_Number"},
    {"Gen_Book_Award", "Item_Number"},
    {"Gen_Book_Translation", "Item_Number"},
    {"Gen_Section", "Award_1_Item_Number"},
    {"Gen_Section", "Award_2_Item_Number"},
    {"Gen_Section_Group_Award", "Item_Number"},
};

}  // namespace

void TFormUpdates::RunUpdate321() {
  RunInUpdateFrame(*this, 321, kChanges321, [this] {
    LetUpdateMessagesThrough();
    CreateKioskTable();
  });
}

void TFormUpdates::RunUpdate322() {
  RunInUpdateFrame(*this, 322, kChanges322, [this] {
    LetUpdateMessagesThrough();
    AddClubYearWhenMissing("2016-2017");
    CloseSharedInventoryDataSets();
    RunInventoryUpdatesForNewCatalog("16");
    DM1()->CloseAllDataSets();
    CloseWorkDataSets(*this);
    ZeroCheapBookSellPrices();

    // Discontinued items that nothing names: the sub-selects leave empty
    // item numbers out, so that a null never hides every item.
    std::string sql = "select Inventory_ID, Item_Number, Description from Inventory where Status = :vStatus and "
                      "In_Use = False and Is_Book = False and Is_Award = False and " +
                      InventoryStockColumn() + " < 1";
    for (const TItemReference& r : kItemReferences) {
      sql += std::string(" and Item_Number not in (select ") + r.Column + " from " + r.Table + " where " + r.Column +
             " is not null)";
    }
    ksdb::TKSDBQuery& items = *Query1;
    items.Close();
    items.SetSQL(sql);
    items.ParamByName("vStatus")->SetAsString("Discontinued");
    items.Open();
    std::vector<int32_t> doomed;
    if (!items.Eof()) {
      AddLogLine("The following " + std::to_string(items.RecordCount()) + " items are being deleted " +
                 "from Inventory because they are: Discontinued, not In_Use, have a zero Qty_in_Stock " +
                 "and are not being used to reference any Award, Book or Fee...");
      for (; !items.Eof(); items.Next()) {
        AddLogLine("  " + items.FieldByName("Item_Number")->AsString() + " " +
                   items.FieldByName("Description")->AsString());
        doomed.push_back(items.FieldByName("Inventory_ID")->AsInteger());
      }
    }
    items.Close();
    cxProgressBar1->SetMax(static_cast<int>(doomed.size()));
    cxProgressBar1->SetPosition(0);
    for (int32_t id : doomed) {
      FormMain()->DeleteInventory(id, false);
      cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
      LetUpdateMessagesThrough();
    }
    RunScript("delete from Inventory where Item_Number = :vEmpty", {TextValue("vEmpty", "")});
    CloseWorkDataSets(*this);
    AddLogLine("");
    AddLogLine("Inventory updating is complete.");
    LetUpdateMessagesThrough();
  });
}

void TFormUpdates::RunUpdate323() {
  RunInUpdateFrame(*this, 323, kChanges323, [this] {
    LetUpdateMessagesThrough();
    CloseEveryDataSet();
    RunScript("alter table Gen_Book_Translation redefine Item_Number VARCHAR(10) NULLABLE");

    // The books of the shipped curriculum.
    RequireShippedTable("temp_Gen_Book");
    std::vector<int> books;
    {
      ksdb::TKSDBQuery& shipped = *Query1;
      shipped.Close();
      shipped.SetSQL("select distinct Book_ID from temp_Gen_Book where Book_ID is not null");
      shipped.Open();
      for (; !shipped.Eof(); shipped.Next()) books.push_back(shipped.FieldByName("Book_ID")->AsInteger());
      shipped.Close();
    }
    SetBookIDList(books);
    ImportGenBooks();
    ImportGenSections();
    ImportGenBookTranslations();
    ImportGenBookClubs();
    ImportGenBookAwards();
    ImportGenSectionGroups();
    ImportGenSectionGroupAwards();
    LetUpdateMessagesThrough();
    FormMain()->UpdateRequiredSectionCountForAllGenBooks();

    RunScript("delete from Error_Log where Error_Timestamp < :vBefore", {DateValue("vBefore", 2016, 1, 1)});
    RunScript("update Book set Book_Name = :vName1 where Book_ID = :vBook1; "
              "update Book set Book_Name = :vName2 where Book_ID = :vBook2",
              {TextValue("vName1", "Roots of Faith - Part 1"), IntValue("vBook1", 740),
               TextValue("vName2", "Roots of Faith - Part 2"), IntValue("vBook2", 741)});

    // Third-book awards of the base clubs that lack them.
    for (const char* club : {"Truth & Training", "JV", "Trek", "Journey"}) {
      ksdb::TKSDBQuery& found = *Query1;
      found.Close();
      found.SetSQL("select Books_Completed from Gen_Accum_Book_Award where Books_Completed = :vBooks and "
                   "Base_Club = :vClub and Item_Number = :vItem");
      found.ParamByName("vBooks")->SetAsInteger(3);
      found.ParamByName("vClub")->SetAsString(club);
      found.ParamByName("vItem")->SetAsString("57621");
      found.Open();
      const bool there = !found.Eof();
      found.Close();
      if (there) continue;
      RunScript("insert into Gen_Accum_Book_Award (Books_Completed, Base_Club, Item_Number, Award_Name, Effective, "
                "Expiration) values (:vBooks, :vClub, :vItem, :vName, :vEffective, :vExpiration)",
                {IntValue("vBooks", 3), TextValue("vClub", club), TextValue("vItem", "57621"),
                 TextValue("vName", "Third Book Award"), DateValue("vEffective", 1950, 1, 1),
                 DateValue("vExpiration", 2010, 6, 30)});
    }
    LetUpdateMessagesThrough();
    RunScript("update Gen_Accum_Book_Award set Effective = :vEffective where Item_Number = :vItem",
              {DateValue("vEffective", 2010, 7, 1), TextValue("vItem", "79572")});

    RequireShippedTable("temp_Gen_Book_Translation");
    RunScript("update Inventory set Sell_Price = :vZero where Item_Number in (select T.Item_Number from "
              "temp_Gen_Book_Translation T inner join temp_Gen_Book B on B.Book_ID = T.Book_ID where "
              "B.IsEntranceBooklet = True and T.Item_Number is not null)",
              {MoneyValue("vZero", Currency())});

    for (const TSectionName& s : kSectionNames323) {
      RunScript("update Section set Section_Name = :vName where Section_ID = :vSection",
                {TextValue("vName", s.Name), IntValue("vSection", s.SectionID)});
    }
    RunScript("update Gen_Book_Translation set In_Use = False where Book_ID in (:vB1, :vB2, :vB3, :vB4, :vB5)",
              {IntValue("vB1", 10), IntValue("vB2", 21), IntValue("vB3", 22), IntValue("vB4", 23),
               IntValue("vB5", 24)});

    // A folder whose roles no longer have codes (a later update drops the
    // column) takes the role alone.
    ksdb::TKSDBTable& roles = *DM1()->tblGen_Leadership_Role;
    if (!roles.Active()) roles.Open();
    if (!roles.Locate("Leadership_Role", Variant(std::string("Ravir Ministry Director")), {})) {
      roles.Append();
      roles.FieldByName("Leadership_Role")->SetAsString("Ravir Ministry Director");
      if (TField* code = roles.FindField("Code")) code->SetAsString("001");
      roles.Post();
    }
    roles.Close();
    AddLogLine("Curriculum updating is complete.");
    LetUpdateMessagesThrough();
  });
}

void TFormUpdates::RunUpdate324() {
  RunInUpdateFrame(*this, 324, kChanges324, [this] {
    RequireShippedTable("temp_Import_Mapping");
    // Names compared exactly: one that differs in letter case is another.
    std::set<std::string> present;
    ksdb::TKSDBQuery& rows = *Query1;
    rows.Close();
    rows.SetSQL("select KSdb_Field_Name from Import_Mapping");
    rows.Open();
    for (; !rows.Eof(); rows.Next()) present.insert(rows.FieldByName("KSdb_Field_Name")->AsString());
    rows.Close();
    rows.SetSQL("select KSdb_Field_Name, Data_Type, Field_Size, Note, Source_Field_Name from temp_Import_Mapping");
    rows.Open();
    ksdb::TKSDBTable& mapping = *Table1;
    mapping.Close();
    mapping.SetExclusive(false);
    mapping.SetIndexName("");
    mapping.SetTableName("Import_Mapping");
    mapping.Open();
    for (; !rows.Eof(); rows.Next()) {
      const std::string name = rows.FieldByName("KSdb_Field_Name")->AsString();
      if (!present.insert(name).second) continue;
      mapping.Append();
      for (const char* c : {"KSdb_Field_Name", "Data_Type", "Field_Size", "Note", "Source_Field_Name"})
        mapping.FieldByName(c)->SetValue(rows.FieldByName(c)->Value());
      mapping.Post();
    }
    mapping.Close();
    rows.Close();

    RunScript("update Inventory set Cost = :vZero, Sell_Price = :vZero where For_Dues = True",
              {MoneyValue("vZero", Currency())});
    // A group whose copy is still out keeps its row: the check-in releases
    // it by its key, and a Secondary copy reads its own key from it.
    RunScript("delete from Club_Checkout where Checkout_Key is null or Checkout_Key <= :vNone", {IntValue("vNone", 0)});
    AddLogLine("");
    LetUpdateMessagesThrough();
  });
}

}  // namespace ks
