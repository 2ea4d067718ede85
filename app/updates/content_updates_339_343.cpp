// Content updates 339 to 343: the 2018-2019 catalogue and curriculum, the
// dues items of 2018-2019 and 2019-2020, the single item numbers of the
// Apple Acres and Sparks entrance booklets, the Journey "Witnesses"
// reading plan, the award expirations of 2030 and the WingRunner
// Essentials sections and group awards.
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/main/main_routines.h"
#include "app/updates/content_update_items.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges339 = {
    "",
    "Enhancements:",
    "[] The following books are being added: ",
    "   - Sparks \"WingRunner Essentials\" ",
    "   - T&T \"Start Zone (Yr3)\" ",
    "   - T&T \"Agents of Grace\" ",
    "   - T&T \"Agents of Grace Essentials\" ",
    "   - Trek \"His Love\" Bible Study (2018) ",
    "   - Trek \"His Love\" Essentials (2018)",
    "   - Journey \"Witnesses\" ",
    "   - Journey \"Witnesses Essentials\" ",
    "",
    "[] Inventory records related to the books listed above are also being added. ",
    "",
    "IMPORTANT! Please note that this is not a full update of the Inventory items. We are still working on updating "
    "all of the Inventory items to match the new 2018-2019 Ravir Ministry Guide. Be sure to check for another update "
    "around the second week of August.",
    "",
};

const std::vector<std::string> kChanges340 = {
    "",
    "Fixes:",
    "[] Corrections are being made to handle Ravir HQ's misprinting of the Old Testament Reading Plan in the new "
    "Journey \"Witnesses\" books.",
    "[] Attendance and Dues Worksheet report no longer causing an error when Leaders are included or when leader has "
    "two roles.",
    "[] Attendance and Dues Worksheet report no longer creating excess checkboxes when there is more than one club "
    "night per week. ",
    "[] Fixed defect in the Registration Form report that caused error when using the label feature.",
    "[] The TEMP PATH now defaults to the EXE PATH if the current TEMP PATH is blank. This should prevent any 11013 "
    "Access Denied errors related to temp files when running Optimize.",
    "[] The Current Handbook Status Report has been fixed so that labels in the heading do not show errant text when "
    "they should be blank.",
    "",
    "Enhancements:",
    "[] The remaining* Inventory records are being updated to match the 2018-2019 Ravir Ministry catalog. ",
    "   * A previous update already handled inventory records needed to support the new curriculum.",
    "[] Adding the Witnesses Essentials Certificate to the Book-Specific Awards. ",
    "[] The Start Zone UA (Yr1) and Start Zone UA (Yr2) booklets are being renamed to remove reference to \"UA\" so "
    "it is less confusing now that these are used for all grades in T&T.",
    "",
};

const std::vector<std::string> kChanges341 = {
    "",
    "Fixes:",
    "[] A defect was fixed in the Attendance and Dues Worksheet report.",
    "[] Item 24723-x is being added to Inventory. Item 24723 used to be \"NT Survey\" (a Journey handbook). Ravir "
    "re-used the part number for something new (a pocket guide for special needs). In our annual update, we wrongly "
    "updated the record for 24723 instead of changing it to 24723-x like we should have before creating the new "
    "24723 record.",
    "[] Corrections are being made to Inventory items: 74106, 74122, 74114 and 92951. These are packages of Sparks "
    "entrance booklets. The 2018-2019 catalog now includes new item numbers for ordering either a single item or a "
    "multipack, thus we are correcting the records to use the appropriate values in the \"Item_Number\" and "
    "\"Multipack_Item_Number\" fields. (The related single item numbers are: 74105, 74121, 74113, 92950).",
    "",
};

const std::vector<std::string> kChanges342 = {
    "",
    "Fixes:",
    "[] The Attendance and Dues Worksheet report now shows an \"X\" for excused absences.",
    "[] Member Form: Fixed defect that prevented the creation of session records when a new member was being added "
    "and the address matched an existing (but different) household.",
    "[] The Contact List now shows all columns of data as expected when a new record is created.",
    "[] Altering Award.Award_Info text to display \"Green Jewel 2 - Missions\" so it matches the group_name for the "
    "Green Jewel 2 section group award triggered in books 210 and 235.",
    "[] Altering Award.Award_Info text to display \"Red Jewel 2 - Missions\" so it matches the group name for the "
    "Red Jewel 2 section group award triggered in book 225.",
    "",
    "Enhancements:",
    "[] The Leader List grid has new Action menu items to allow you to select multiple leaders and set Training as "
    "either \"Completed\", or \"Not Completed\".",
    "[] The Leader List grid has new Action menu items to allow you to select multiple leaders and set Approved for "
    "Leadership as either \"Approved\", or \"Not Approved\".",
    "[] The Home Page Birthday List now shows only those members who have a session record matching the Current "
    "Club Date. (This will be helpful to those clubs that have more than one club night per week.)",
    "[] A new generic club year record of \"2019-2020\" has been added.",
    "[] A new Inventory item \"Fee1920\" representing \"Dues for the 2019-2020 Club Year\" has been added.",
    "",
};

const std::vector<std::string> kChanges343 = {
    "",
    "Fixes:",
    "[] Corrections made to a few section names in the WingRunner Essentials book.",
    "[] Section Group Award records were added for the WingRunner Essentials book.",
    "[] Current Handbook Status report: The \"Finish Date\" is now showing correctly for completed books.",
    "[] Check-in List Grid columns of: Reg, Code, Flag now display only distinct values for their drop down filter "
    "lists.",
    "",
    "Enhancements:",
    "[] Changing a Leader's Status to Active now automatically creates a Leader Service History record.",
    "[] Household Ledger > Unapplied Payments tab: There is a new toolbar button and popup menu item that enables a "
    "user to apply the selected unapplied payment amount as a donation. This will automatically create the proper "
    "Fee record using \"Donation\" as the Item_Number value.",
    "[] Fee Dialog: A Household Name drop down list has been added to the dialog. Selecting a household name first "
    "will now cause the Member Name drop down list to show only members of the selected household.",
    "[] Fee Dialog: You may now save a Fee for a Household without specifying a particular member.",
    "",
};

// ---- update 339

const std::vector<int> kBooks339 = {134, 136, 137, 186, 187, 360, 361, 370, 371, 805, 806, 807, 808};
const std::vector<std::string> kTrekPrefixes = {"Trek 1: ", "Trek 2: ", "Trek 3: "};

// ---- update 340

struct TEntranceBooklet {
  const char* Multipack;  // the number the row carries before
  const char* Single;
  const char* MultipackDescription;
};
constexpr TEntranceBooklet kAppleAcresBooklets[] = {
    {"92833", "92832", "Apple Acres Entrance Booklet - KJV"},
    {"92841", "92840", "Apple Acres Entrance Booklet - NKJV"},
    {"92859", "92858", "Apple Acres Entrance Booklet - NIV 1984"},
    {"92867", "92866", "Apple Acres Entrance Booklet - ESV"},
};

// The "Witnesses" reading plan: both books' sections by name.
struct TReadingName {
  std::vector<int32_t> Sections;
  const char* Name;
};
const std::vector<TReadingName> kWitnessesReadings = {
    {{6243, 6290}, "Leviticus"}, {{6244, 6291}, "Ruth"},  {{6245, 6292}, "Isaiah"},
    {{6246, 6293}, "Daniel"},    {{6247, 6294}, "Hosea"}, {{6248, 6295}, "Amos"},
    {{6249, 6296}, "Nahum"},     {{6253, 6300}, "Habakkuk"}, {{6254, 6301}, "Malachi"},
};
const std::vector<int32_t> kWitnessesDroppedSections = {6255, 6302};

// ---- update 341

struct TSparksPack {
  const char* Pack;
  const char* Single;
};
constexpr TSparksPack kSparksPacks[] = {
    {"74106", "74105"}, {"74122", "74121"}, {"74114", "74113"}, {"92951", "92950"}};

// ---- update 343

struct TWingRunnerSection {
  int32_t SectionID;
  const char* UnitName;
  const char* SectionName;
  const char* GroupName;  // nullptr: unchanged
};
constexpr TWingRunnerSection kWingRunnerSections[] = {
    {6315, "Red Jewel 2 - Missions", "Red Jewel 2:1 Missions", "Red Jewel 2 - Missions"},
    {6316, "Red Jewel 2 - Missions", "Red Jewel 2:2 Missions", "Red Jewel 2 - Missions"},
    {6317, "Red Jewel 2 - Missions", "Red Jewel 2:3 Missions", "Red Jewel 2 - Missions"},
    {6318, "Red Jewel 2 - Missions", "Red Jewel 2:4 Missions", "Red Jewel 2 - Missions"},
    {6340, "Green Jewel 4", "Green Jewel 4:2", nullptr},
    {6341, "Green Jewel 4", "Green Jewel 4:3 Attitude Chart", nullptr},
    {6331, "Green Jewel 2", "Green Jewel 2:1", "Green Jewel 2"},
    {6332, "Green Jewel 2", "Green Jewel 2:2", "Green Jewel 2"},
    {6333, "Green Jewel 2", "Green Jewel 2:3", "Green Jewel 2"},
    {6334, "Green Jewel 2", "Green Jewel 2:4", "Green Jewel 2"},
};

struct TGroupAward {
  const char* Group;
  const char* Item;
  const char* Name;
};
constexpr int32_t kWingRunnerEssentials = 227;
constexpr TGroupAward kWingRunnerGroupAwards[] = {
    {"Rank", "78318", "WingRunner Emblem (Blue)"},
    {"Red Jewel 1", "83042", "WingRunner Pilot Wing Badge (Blue)"},
    {"Green Jewel 1", "83077", "Achievement Jewel - Green"},
    {"Green Jewel 2", "83077", "Achievement Jewel - Green"},
    {"Green Jewel 3", "83077", "Achievement Jewel - Green"},
    {"Green Jewel 4", "83077", "Achievement Jewel - Green"},
    {"Red Jewel 1", "83085", "Achievement Jewel - Red"},
    {"Red Jewel 2 - Missions", "83085", "Achievement Jewel - Red"},
    {"Red Jewel 3", "83085", "Achievement Jewel - Red"},
    {"Red Jewel 4", "83085", "Achievement Jewel - Red"},
};

}  // namespace

void TFormUpdates::RunUpdate339() {
  RunInUpdateFrame(*this, 339, kChanges339, [this] {
    // The lookup tables take the new names; the catalogue brings them to
    // its items.
    FormMain()->GlobalUpdateOfGenericValue("Inventory", "Category", "Ministry Opportunities", "Outreach and Events",
                                           false);
    FormMain()->GlobalUpdateOfGenericValue("Inventory", "Category", "Training", "Leader Development", false);

    RunInventoryUpdatesForNewCatalog("18");
    ProgressTo(*this, 50);

    SetBookIDList(kBooks339);
    ImportShippedCurriculum();
    ProgressTo(*this, 75);

    RunScript("update Gen_Book set Created = :vStamp, Modified = :vStamp where Book_ID = :vBook",
              {DateTimeValue("vStamp", FixedDateTime(2014, 8, 16, 14, 14, 1)), IntValue("vBook", 710)});
    {
      // Each prefix is the name's first characters.
      std::string script;
      std::vector<TScriptValue> values;
      for (size_t i = 0; i < kTrekPrefixes.size(); ++i) {
        const std::string l = "vLike" + std::to_string(i + 1);
        for (const char* table : {"Gen_Book", "Book"}) {
          if (!script.empty()) script += "; ";
          script += std::string("update ") + table + " set Book_Name = SUBSTRING(Book_Name FROM :vRest) where "
                    "Book_Name like :" + l;
        }
        values.push_back(TextValue(l, kTrekPrefixes[i] + "%"));
      }
      values.push_back(IntValue("vRest", static_cast<int32_t>(kTrekPrefixes[0].size()) + 1));
      script += "; delete from Gen_Book_Translation where Translation = :vNIV and Book_ID in " + ParamList("vBook", 4);
      values.push_back(TextValue("vNIV", "NIV"));
      AddIntValues(values, "vBook", {404, 405, 406, 407});
      RunScript(script, values);
    }

    if (AddDuesItem({"Fee1819", "2018-2019", "18; new", true}, {{"Fee1718", true}, {"Fee1819", false}})) {
      AddLogLine("  - A \"Fee1819\" record representing \"Dues for the 2018-2019 Club Year\" was added to Inventory.");
    }
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate340() {
  RunInUpdateFrame(*this, 340, kChanges340, [this] {
    LetUpdateMessagesThrough();
    ProgressTo(*this, 25);
    CloseSharedInventoryDataSets();

    for (const TEntranceBooklet& b : kAppleAcresBooklets) {
      if (!CanRenumberItem(*this, b.Multipack, b.Single)) continue;
      RunScript("update Inventory set Item_Number = :vNew, Sell_Price = :vPrice, Cost = :vCost, Unit = :vUnit, "
                "Pkg_Qty = :vOne, Multipack_Available = :vTrue, Multipack_Item_Number = :vOld, Multipack_Description "
                "= :vDescription, Multipack_Qty = :vQty, Multipack_Cost = :vMultipackCost, Multipack_Ordering = :vTrue "
                "where Item_Number = :vOld",
                {TextValue("vNew", b.Single), TextValue("vOld", b.Multipack), MoneyValue("vPrice", Currency()),
                 MoneyValue("vCost", Currency::FromScaled(3900)), TextValue("vUnit", "EA"), IntValue("vOne", 1),
                 BoolValue("vTrue", true), TextValue("vDescription", b.MultipackDescription), IntValue("vQty", 25),
                 MoneyValue("vMultipackCost", Currency::FromScaled(89900))});
    }
    {
      std::vector<std::pair<std::string, std::string>> moves;
      for (const TEntranceBooklet& b : kAppleAcresBooklets) moves.emplace_back(b.Multipack, b.Single);
      MoveItemNumbersInNamingTables(moves);
    }

    MoveTranslations("Book_ID in " + ParamList("vBook", 7), [] {
      std::vector<TScriptValue> v;
      AddIntValues(v, "vBook", {410, 411, 412, 740, 741, 742, 743});
      return v;
    }(), {"NIV", "Any"}, "English");
    {
      std::vector<TScriptValue> values;
      AddIntValues(values, "vBook", {740, 741, 742, 743});
      AddTextValues(values, "vTr", {"ESV", "KJV", "NKJV"});
      RunScript("delete from Gen_Book_Translation where Book_ID in " + ParamList("vBook", 4) + " and Translation in " +
                    ParamList("vTr", 3),
                values);
    }
    // A section without a group name keeps no group.
    RunScript("delete from Gen_Section_Group where Group_Name not in (select Group_Name from Gen_Section where "
              "Group_Name is not null and Group_Name <> :vEmpty)",
              {TextValue("vEmpty", "")});
    ProgressTo(*this, 50);

    RunInventoryUpdatesForNewCatalog("18");

    {
      std::string script;
      std::vector<TScriptValue> values;
      int n = 0;
      for (const TReadingName& s : kWitnessesReadings) {
        ++n;
        const std::string name = "vName" + std::to_string(n), a = "vA" + std::to_string(n),
                          b = "vB" + std::to_string(n);
        for (const char* table : {"Gen_Section", "Section"}) {
          if (!script.empty()) script += "; ";
          script += std::string("update ") + table + " set Section_Name = :" + name + " where Section_ID in (:" + a +
                    ", :" + b + ")";
        }
        values.push_back(TextValue(name, s.Name));
        values.push_back(IntValue(a, s.Sections[0]));
        values.push_back(IntValue(b, s.Sections[1]));
      }
      script += "; delete from Gen_Section where Section_ID in (:vDrop1, :vDrop2)"
                "; delete from Section where Section_ID in (:vDrop1, :vDrop2)"
                "; update Gen_Book set Req_Section_Count = :vCount where Book_ID in (:vWitnesses1, :vWitnesses2)";
      AddIntValues(values, "vDrop", kWitnessesDroppedSections);
      values.push_back(IntValue("vCount", 44));
      AddIntValues(values, "vWitnesses", {370, 371});
      RunScript(script, values);
    }

    if (ScriptCount("select Count(Book_ID) from Gen_Book_Award where Book_ID = :vBook and Item_Number = :vItem",
                {IntValue("vBook", 371), TextValue("vItem", "54241")}) == 0) {
      RunScript("insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name, Effective, Expiration) values (:vBook, "
                ":vItem, :vName, :vEffective, :vExpiration)",
                {IntValue("vBook", 371), TextValue("vItem", "54241"),
                 TextValue("vName", "Journey Witnesses Essentials Certificate"), DateValue("vEffective", 2018, 7, 1),
                 DateValue("vExpiration", 2020, 12, 31)});
    }

    RunScript("update Gen_Book set Note = :vNote where Book_ID in (:vWitnesses1, :vWitnesses2); "
              "update Gen_Book set Book_Name = :vName1, Used_By_Grades = :vGrades, Note = :vGradesNote where Book_ID "
              "= :vStart1; "
              "update Gen_Book set Book_Name = :vName2, Used_By_Grades = :vGrades, Note = :vGradesNote where Book_ID "
              "= :vStart2; "
              "update Book set Book_Name = :vName1 where Book_ID = :vStart1; "
              "update Book set Book_Name = :vName2 where Book_ID = :vStart2",
              {TextValue("vNote", "New in 2018-2019"), IntValue("vWitnesses1", 370), IntValue("vWitnesses2", 371),
               TextValue("vName1", "Start Zone (Yr1)"), TextValue("vName2", "Start Zone (Yr2)"),
               TextValue("vGrades", "3,4,5,6"), TextValue("vGradesNote", "Use for grades 3-6"),
               IntValue("vStart1", 140), IntValue("vStart2", 141)});
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate341() {
  RunInUpdateFrame(*this, 341, kChanges341, [this] {
    LetUpdateMessagesThrough();
    cxProgressBar1->SetPosition(25);
    LetUpdateMessagesThrough();
    UpdatePause(500);
    CloseSharedInventoryDataSets();

    RunScript("update Inventory set Multipack_Item_Number = :vNew where Multipack_Item_Number = :vOld",
              {TextValue("vNew", "92951"), TextValue("vOld", "72951")});

    std::vector<std::string> packs;
    for (const TSparksPack& p : kSparksPacks) packs.push_back(p.Pack);
    {
      const std::string stock = InventoryStockColumn();
      ksdb::TKSDBQuery& q = *Query1;
      q.Close();
      q.SetSQL("select Item_Number, Description, " + stock + " from Inventory where " + stock +
               " > 0 and Item_Number in " + ParamList("vPack", packs.size()));
      for (size_t i = 0; i < packs.size(); ++i) q.ParamByName("vPack" + std::to_string(i + 1))->SetAsString(packs[i]);
      q.Open();
      if (!q.Eof()) {
        AddLogLine("   Following is a list of the records that will be deleted but have a current Qty_in_Stock value "
                   "> 0. If you care about accurate Qty_in_Stock values, you should manually edit the corresponding "
                   "single-item records to reflect the correct Qty_in_Stock values. Also, if you have a Re-order "
                   "Level set, you should review/edit that field too.");
        AddLogLine("For Reference: ");
        for (const TSparksPack& p : kSparksPacks)
          AddLogLine(std::string("  ") + p.Pack + " Qty_in_Stock values should be added to " + p.Single);
        AddLogLine(" ");
        for (; !q.Eof(); q.Next()) {
          AddLogLine("  _ Item: " + q.FieldByName("Item_Number")->AsString() + " " +
                     q.FieldByName("Description")->AsString() + "   Qty_in_Stock: " +
                     std::to_string(q.FieldByName(stock)->AsInteger()));
        }
      }
      q.Close();
    }
    {
      std::vector<TScriptValue> values;
      AddTextValues(values, "vPack", packs);
      RunScript("delete from Inventory where Item_Number in " + ParamList("vPack", packs.size()), values);
      std::vector<std::pair<std::string, std::string>> moves;
      for (const TSparksPack& p : kSparksPacks) moves.emplace_back(p.Pack, p.Single);
      MoveItemNumbersInNamingTables(moves);
    }

    if (!InventoryItemExists("24723-x")) {
      const TDateTime stamp = FixedDateTime(2018, 5, 21, 19, 55, 30);
      RunScript(
          "insert into Inventory (Item_Number, group_id, group_item_order, Description, Detailed_Description, "
          "Category, Sell_Price, Cost, Unit, Pkg_Qty, qty_in_stock, Order_Level, Order_Qty, Multipack_Qty, "
          "Multipack_Cost, Multipack_Available, Multipack_Ordering, is_on_order, Is_Award, Is_Book_Award, "
          "Is_Donation_Award, Is_Uniform, In_Use, For_Dues, is_missionary_only, Is_Fee, Is_Book, Obsolete, "
          "Is_Reviewed, Base_Club, Expense_Category, Fee_Category, Vendor_ID, Status, Internal_Use, Created, Modified, "
          "Created_By, Modified_By) values (:vItem, :vZero, :vZero, :vDescription, :vDetail, :vCategory, :vPrice, "
          ":vPrice, :vUnit, :vOne, :vZero, :vZero, :vZero, :vZero, :vZeroMoney, :vFalse, :vFalse, :vFalse, :vFalse, "
          ":vFalse, :vFalse, :vFalse, :vFalse, :vFalse, :vFalse, :vTrue, :vTrue, :vTrue, :vTrue, :vClub, :vExpense, "
          ":vFeeCategory, :vOne, :vStatus, :vInternal, :vStamp, :vStamp, :vOne, :vOne)",
          {TextValue("vItem", "24723-x"), IntValue("vZero", 0), TextValue("vDescription", "New Testament Survey"),
           TextValue("vDetail",
                     "These electives and leader guides are from the Varsity program and have not yet been updated to "
                     "the Journey 24-7 look and feel. We are offering them to give you a larger variety of electives "
                     "to choose from. Available in the King James Version only."),
           TextValue("vCategory", "Journey"), MoneyValue("vPrice", Currency::FromScaled(79500)),
           TextValue("vUnit", "EA"), IntValue("vOne", 1), MoneyValue("vZeroMoney", Currency()),
           BoolValue("vFalse", false), BoolValue("vTrue", true), TextValue("vClub", "Journey"),
           TextValue("vExpense", "Designated"), TextValue("vFeeCategory", "Book"),
           TextValue("vStatus", "Discontinued"), TextValue("vInternal", "08"), DateTimeValue("vStamp", stamp)});
    }
    RunScript("update Gen_Book_Translation set Item_Number = :vItem where Book_ID = :vBook",
              {TextValue("vItem", "24723-x"), IntValue("vBook", 338)});
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate342() {
  RunInUpdateFrame(*this, 342, kChanges342, [this] {
    LetUpdateMessagesThrough();
    // "Rank Section" wherever it stands; the jewel names as whole values,
    // so that a second run leaves them as they are.
    RunScript("update Award set Award_Info = REPLACE(:vRankSection WITH :vRank IN Award_Info) where Award_Info like "
              ":vRankLike; "
              "update Award set Award_Info = :vGreenNew where Award_Info = :vGreen and Book_ID in (:vGreen1, "
              ":vGreen2); "
              "update Award set Award_Info = :vRedNew where Award_Info = :vRed and Book_ID = :vRedBook",
              {TextValue("vRankSection", "Rank Section"), TextValue("vRank", "Rank"),
               TextValue("vRankLike", "%Rank Section%"), TextValue("vGreen", "Green Jewel 2"),
               TextValue("vGreenNew", "Green Jewel 2 - Missions"), IntValue("vGreen1", 210), IntValue("vGreen2", 235),
               TextValue("vRed", "Red Jewel 2"), TextValue("vRedNew", "Red Jewel 2 - Missions"),
               IntValue("vRedBook", 225)});
    RunScript("update Gen_Accum_Book_Award set Expiration = :vNew where Expiration = :vOld; "
              "update Gen_Book_Award set Expiration = :vNew where Expiration = :vOld; "
              "update Gen_Journey_Pin_Award set Expiration = :vNew where Expiration = :vOld",
              {DateValue("vNew", 2030, 12, 31), DateValue("vOld", 2020, 12, 31)});
    AddClubYearWhenMissing("2019-2020");
    AddDuesItem({"Fee1920", "2019-2020", "19; new", false}, {{"Fee1920", false}});
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate343() {
  RunInUpdateFrame(*this, 343, kChanges343, [this] {
    LetUpdateMessagesThrough();
    {
      std::string script;
      std::vector<TScriptValue> values;
      int n = 0;
      for (const TWingRunnerSection& s : kWingRunnerSections) {
        ++n;
        const std::string k = std::to_string(n);
        const std::string group = s.GroupName ? ", Group_Name = :vGroup" + k : "";
        if (!script.empty()) script += "; ";
        script += "update Gen_Section set Unit_Name = :vUnit" + k + ", Section_Name = :vName" + k + group +
                  " where Section_ID = :vID" + k + "; update Section set Section_Name = :vName" + k + group +
                  " where Section_ID = :vID" + k;
        values.push_back(TextValue("vUnit" + k, s.UnitName));
        values.push_back(TextValue("vName" + k, s.SectionName));
        if (s.GroupName) values.push_back(TextValue("vGroup" + k, s.GroupName));
        values.push_back(IntValue("vID" + k, s.SectionID));
      }
      RunScript(script, values);
    }
    LetUpdateMessagesThrough();
    std::vector<TScriptValue> guard = {IntValue("vBook", kWingRunnerEssentials)};
    AddTextValues(guard, "vItem", {"78318", "83077", "83085", "83042"});
    if (ScriptCount("select Count(Book_ID) from Gen_Section_Group_Award where Book_ID = :vBook and Item_Number in " +
                    ParamList("vItem", 4),
                guard) == 0) {
      TDatabaseTransaction transaction;
      for (const TGroupAward& a : kWingRunnerGroupAwards) {
        RunScript("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number, Award_Name) "
                  "values (:vBook, :vSet, :vGroup, :vItem, :vName)",
                  {IntValue("vBook", kWingRunnerEssentials), TextValue("vSet", "Jewels"), TextValue("vGroup", a.Group),
                   TextValue("vItem", a.Item), TextValue("vName", a.Name)});
      }
      transaction.Commit();
    }
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

}  // namespace ks
