// Content updates 332 to 334: the item and jewel-group corrections and the
// emblem award sets of 332; the quarter groups, book orders, item remaps,
// the 5604 script files, the required-section recount and the section
// resynchronisation of 333; the citation report, item 74625, the 5605
// script files with their completion mark and the "Bring a Friend"
// sections of 334.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/updates/content_update_items.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "app/updates/update_script_files.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"

namespace ks {

namespace {

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges332 = {
    "", "Fixes:", "[] This update resolves minor defects found in version 5.6.0.1.", "",
};

const std::vector<std::string> kChanges333 = {
    "",
    "Fixes:",
    "[] This update resolves minor defects found in version 5.6.0.2.",
    "[] All Section records are being synchronized with the set of generic section records to ensure matching Unit "
    "and Section Order, Section Name, and Section Group values.",
    "[] Errant section records (1.7) are being removed, and one missing section (4.8) is being added to the Evidence "
    "of Grace book. ",
    "[] New Year Setup will no longer create blank Role records for LITs when the LIT Club Names are cleared.",
    "[] The errant Service/Training sections have been removed from the recently added Journey New Testament Bible "
    "Reading books.",
    "[] Cubbies Special Days Under the Appletree section records Group_Name is being corrected to null.",
    "[] Trek Books: All \"Bring a Friend\" sections are being set to Required.",
    "[] Registration Window: Fixed bug that caused an error if the clubber's member record is open at the same time "
    "the \"Register\" checkbox is selected on the Registration form.",
    "",
    "Enhancements:",
    "[] The HangGlider Essentials book is being added to the curriculum.",
    "[] The Evidence of Grace Essentials book is being added to the curriculum.",
    "[] The Journey NT \"Bible Readings - Matthew - 3 John\" book has been restructured to match Ravir's recent "
    "change. ",
    "IMPORTANT: If you have clubbers working in this book you must review and possibly adjust their completed "
    "sections.",
    "[] The Delete Member confirmation dialog now only appears once when you have multiple persons selected for "
    "deletion.",
    "[] The Data Import dialog is no longer modal and it is now sizeable.",
    "",
};

const std::vector<std::string> kChanges334 = {
    "",
    "Fixes:",
    "[] This update resolves minor defects found in version 5.6.0.4.",
    "[] Errant Silver section 4.4 is being removed from the Grace in Action book. ",
    "[] Errant Silver and Gold section records (1.6, 2.8, 3.8, 4.8) are being removed from the Evidence of Grace "
    "book. ",
    "[] The Check-out/Check-in procedure now preserves customized grid layouts saved by users of a Secondary Db.",
    "[] New Year Setup: Role records will no longer be created for leaders if their club name from the prior year "
    "does not exist in the new club year.",
    "[] Photo List dialog: Editing the description of a photo no longer sets that specific photo as the primary "
    "photo.",
    "",
    "Enhancements:",
    "[] A new \"Citation Award Progress\" report has been added.",
    "[] The Check-in and Progress Report Worksheet now lists skipped sections more concisely.",
    "[] Leadership Roles dialog: A new right-click popup menu item allows user to verify that all session records "
    "exist for the selected role, and missing weeks will be added.",
    "",
};

// ---- update 332

// One correction of 332: its statement (or, with a group name, a rename
// of Gen_Section_Group_Award rows), and its report line around the count.
struct TCorrection332 {
  const char* Sql;             // a statement, or the selection of a group-award rename
  const char* NewGroupName;    // set: the rows Sql selects are renamed
  std::vector<TScriptValue> Values;
  const char* Before;          // the line up to the count
  const char* After;           // the line after it; null: no count in the line
};
const std::vector<TCorrection332>& Corrections332() {
  static const std::vector<TCorrection332> all = {
      {"delete from Gen_Book_Award where Item_Number = :vOld", nullptr, {TextValue("vOld", "78828")},
       "- Gen_Book_Award: an errant record referencing item_number 78828 was deleted ", nullptr},
      {"update Gen_Section set Unit_Name = :vNew where Book_ID = :vBook and Unit_Name = :vOld", nullptr,
       {TextValue("vNew", "Red Jewel 2"), IntValue("vBook", 210), TextValue("vOld", "Red Jewel 2 - Missions")},
       "- Book_ID 210: ", " records in gen_section had unit_name and group_name corrected to \"Red Jewel 2\""},
      {"update Gen_Section set Group_Name = :vNew where Book_ID = :vBook and Group_Name = :vOld", nullptr,
       {TextValue("vNew", "Red Jewel 2"), IntValue("vBook", 210), TextValue("vOld", "Red Jewel 2 - Missions")},
       "- Book_ID 210: ", " records in gen_section had group_name corrected to \"Red Jewel 2\""},
      {"update Gen_Section set Unit_Name = :vNew where Book_ID = :vBook and Unit_Name = :vOld", nullptr,
       {TextValue("vNew", "Green Jewel 2 - Missions"), IntValue("vBook", 210), TextValue("vOld", "Green Jewel 2")},
       "- Book_ID 210: ", " records in gen_section had unit_name corrected to \"GreenJewel 2 - Missions\""},
      {"update Gen_Section set Group_Name = :vNew where Book_ID = :vBook and Group_Name = :vOld", nullptr,
       {TextValue("vNew", "Green Jewel 2 - Missions"), IntValue("vBook", 210), TextValue("vOld", "Green Jewel 2")},
       "- Book_ID 210: ", " records in gen_section had group_name corrected to \"GreenJewel 2 - Missions\""},
      {"Book_ID = :vBook and Group_Name = :vOld", "Red Jewel 2",
       {IntValue("vBook", 210), TextValue("vOld", "Red Jewel 2 - Missions")}, "- Book_ID 210: ",
       " records in gen_section_group_award had group_name corrected to \"Red Jewel 2\""},
      {"Book_ID = :vBook and Group_Name = :vOld", "Green Jewel 2 - Missions",
       {IntValue("vBook", 210), TextValue("vOld", "Green Jewel 2")}, "- Book_ID 210: ",
       " records in gen_section_group_award had group_name corrected to \"Green Jewel 2 - Missions\""},
      {"delete from Inventory where Item_Number = :vOld", nullptr, {TextValue("vOld", "78828")},
       "- Inventory item_number 78828 was deleted ", nullptr},
      {"update Award set Item_Number = :vNew where Item_Number = :vOld", nullptr,
       {TextValue("vNew", "78825"), TextValue("vOld", "78828")}, "- ",
       " award records referencing item_number 78828 were corrected to item_number 78825."},
  };
  return all;
}

int32_t CountWhere(const std::string& Table, const std::string& Where, const std::vector<TScriptValue>& Values) {
  return ScriptCount("select count(*) as N from " + Table + " where " + Where, Values);
}

// The emblem award sets: for book 146 and then 145, "UC1 Emblems" and
// then "UC2 Emblems", the groups from "Gold 4" down to "Silver 1".
constexpr int32_t kEmblemBooks[] = {146, 145};
constexpr const char* kEmblemSets[] = {"UC1 Emblems", "UC2 Emblems"};
constexpr const char* kEmblemGroups[] = {"Gold 4", "Silver 4", "Gold 3", "Silver 3",
                                         "Gold 2", "Silver 2", "Gold 1", "Silver 1"};
constexpr const char* kGoldEmblem = "96272";
constexpr const char* kSilverEmblem = "96263";

const char* const kReminder332 =
    "REMINDER! If you track Fees for books and/or uniforms, be sure to review the Sell Price on items you use. An "
    "easy way to do this is to use the Inventory List grid and apply a filter to show \"Is Book = True\" so you can "
    "have a short list of ONLY those items that represent books. After you have reviewed books, clear the filter and "
    "apply a new filter of \"Is Uniform = True\" to see only those items related to uniforms.";

// ---- update 333

struct TQuarter {
  int32_t BookID;
  int From, To;
  const char* Group;
};
constexpr TQuarter kQuarters333[] = {
    {701, 1, 16, "First Quarter"},  {701, 17, 33, "Second Quarter"}, {701, 34, 48, "Third Quarter"},
    {701, 49, 60, "Fourth Quarter"}, {702, 1, 16, "First Quarter"},  {702, 17, 33, "Second Quarter"},
    {702, 34, 46, "Third Quarter"},  {702, 47, 63, "Fourth Quarter"},
};

struct TBookOrder {
  int32_t BookID, ClubOrder, BookOrder;
};
constexpr TBookOrder kBookOrders333[] = {{351, 431, 23}, {360, 432, 24}, {361, 433, 25}};

constexpr std::pair<const char*, const char*> kMemberBookRemaps333[] = {
    {"34163", "34162"}, {"34139", "34138"}, {"34155", "34154"}, {"34147", "34146"}};

constexpr int32_t kTrekBooks[] = {188, 189, 190, 191, 192, 193};
constexpr int32_t kNullGroupSections333[] = {5083, 5084, 5085, 5086, 5087, 5088, 5089, 5090};
constexpr int32_t kRestructuredBook333 = 807;

const std::vector<std::string> kScriptFiles333 = {"5604_sql_run_1st.txt", "5604_sql_run_2nd.txt",
                                                  "5604_sql_run_3rd.txt"};

// ---- update 334

const std::vector<std::string> kScriptFiles334 = {"5605_sql_fix_run_1st_if_needed.txt", "5605_sql_1.txt",
                                                  "5605_sql_2.txt"};

const char* const kCompassDescription =
    "Use the 24 teaching cards as an alternative for students having difficulty working through their books. These "
    "Compass Points offer condensed versions of each Dashboard Series Bible study. Packages include five each of six "
    "cards (30 total). 5 1/2\" x 8 1/2\". See Compass Points awards and Locator Chart and Stickers.  RECOMMENDED: All "
    "Trek Ministries work with Roadsign Series during the 2013-2014 ministry season.";

template <size_t N>
void AddIntValues(std::vector<TScriptValue>& Values, const std::string& Prefix, const int32_t (&Numbers)[N]) {
  for (size_t i = 0; i < N; ++i) Values.push_back(IntValue(Prefix + std::to_string(i + 1), Numbers[i]));
}

std::string AdministrationSerialNumber() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Serial_Number from Administration");
  q.Open();
  const std::string value = q.Eof() ? std::string() : q.FieldByName("Serial_Number")->AsString();
  q.Close();
  return value;
}

void SetAdministrationSerialNumber(const std::string& Value) {
  if (Value.empty()) {
    RunScript("update Administration set Serial_Number = NULL");
  } else {
    RunScript("update Administration set Serial_Number = :vValue", {TextValue("vValue", Value)});
  }
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active()) admin.Refresh();
}

}  // namespace

void TFormUpdates::RunUpdate332() {
  RunInUpdateFrame(*this, 332, kChanges332, [this] {
    LetUpdateMessagesThrough();
    CloseWorkDataSets(*this);
    CloseSharedInventoryDataSets();
    for (const TCorrection332& c : Corrections332()) {
      int32_t n = 0;
      if (c.NewGroupName != nullptr) {
        std::vector<TScriptValue> values = c.Values;
        values.push_back(TextValue("vNewName", c.NewGroupName));
        n = CountWhere("Gen_Section_Group_Award", std::string("(") + c.Sql + ") and Group_Name <> :vNewName", values);
        if (n > 0) RenameSectionGroupAwards(c.Sql, c.Values, c.NewGroupName);
      } else {
        n = RunScript(c.Sql, c.Values);
      }
      if (n <= 0) continue;
      AddLogLine(c.After == nullptr ? std::string(c.Before) : c.Before + std::to_string(n) + c.After);
    }
    cxProgressBar1->SetPosition(50);
    LetUpdateMessagesThrough();

    if (CountWhere("Gen_Section_Group_Award", "Book_ID in (:vBook1, :vBook2) and Award_Set = :vSet",
                   {IntValue("vBook1", 145), IntValue("vBook2", 146), TextValue("vSet", "UC1 Emblems")}) == 0) {
      std::string script;
      std::vector<TScriptValue> values = {TextValue("vGold", kGoldEmblem), TextValue("vSilver", kSilverEmblem)};
      for (size_t b = 0; b < std::size(kEmblemBooks); ++b) values.push_back(IntValue("vB" + std::to_string(b), kEmblemBooks[b]));
      for (size_t s = 0; s < std::size(kEmblemSets); ++s) values.push_back(TextValue("vS" + std::to_string(s), kEmblemSets[s]));
      for (size_t g = 0; g < std::size(kEmblemGroups); ++g)
        values.push_back(TextValue("vG" + std::to_string(g), kEmblemGroups[g]));
      for (size_t b = 0; b < std::size(kEmblemBooks); ++b)
        for (size_t s = 0; s < std::size(kEmblemSets); ++s)
          for (size_t g = 0; g < std::size(kEmblemGroups); ++g) {
            const bool gold = std::string(kEmblemGroups[g]).rfind("Gold", 0) == 0;
            script += "insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (:vB" +
                      std::to_string(b) + ", :vS" + std::to_string(s) + ", :vG" + std::to_string(g) +
                      (gold ? ", :vGold); " : ", :vSilver); ");
          }
      // All 32 or none: a failure leaves the sets missing, so that the
      // next start adds them whole.
      TDatabaseTransaction transaction;
      RunScript(script, values);
      transaction.Commit();
      AddLogLine("Section_Group_Award records were added for T&T books: \"Grace in Action\" and \"Evidence of Grace\" "
                 "to populate the \"UC1 Emblems\" and \"UC2 Emblems\" award sets.");
    }
    AddLogLine(" ");
    AddLogLine(kReminder332);
    cxProgressBar1->SetPosition(100);
    LetUpdateMessagesThrough();
    UpdatePause(1000);
  });
}

void TFormUpdates::RunUpdate333() {
  RunInUpdateFrame(*this, 333, kChanges333, [this] {
    LetUpdateMessagesThrough();
    CloseWorkDataSets(*this);
    // 1. The quarter groups, by the section number read as a whole number.
    {
      std::map<size_t, std::vector<int32_t>> sectionsOf;
      ksdb::TKSDBQuery& rows = *Query1;
      rows.Close();
      rows.SetSQL("select Section_ID, Book_ID, Section_Num from Gen_Section where Book_ID in (:vBook1, :vBook2)");
      rows.ParamByName("vBook1")->SetAsInteger(701);
      rows.ParamByName("vBook2")->SetAsInteger(702);
      rows.Open();
      for (; !rows.Eof(); rows.Next()) {
        const int32_t book = rows.FieldByName("Book_ID")->AsInteger();
        const int num = StrToIntDef(Trim(rows.FieldByName("Section_Num")->AsString()), -1);
        for (size_t q = 0; q < std::size(kQuarters333); ++q) {
          const TQuarter& r = kQuarters333[q];
          if (r.BookID == book && num >= r.From && num <= r.To)
            sectionsOf[q].push_back(rows.FieldByName("Section_ID")->AsInteger());
        }
      }
      rows.Close();
      std::string script;
      std::vector<TScriptValue> values;
      for (const auto& [q, sections] : sectionsOf) {
        const std::string p = "vQ" + std::to_string(q) + "_";
        script += "update Gen_Section set Group_Name = :" + p + "Group where Book_ID = :" + p + "Book and Section_ID in " +
                  ParamList(p, sections.size()) + "; ";
        values.push_back(TextValue(p + "Group", kQuarters333[q].Group));
        values.push_back(IntValue(p + "Book", kQuarters333[q].BookID));
        for (size_t i = 0; i < sections.size(); ++i) values.push_back(IntValue(p + std::to_string(i + 1), sections[i]));
      }
      if (!script.empty()) RunScript(script, values);
    }
    LetUpdateMessagesThrough();
    // 2. The book orders.
    {
      std::string script;
      std::vector<TScriptValue> values;
      int n = 0;
      for (const TBookOrder& o : kBookOrders333) {
        const std::string p = "vO" + std::to_string(++n);
        script += "update Gen_Book set ClubOrder_BookOrder = :" + p + "Club, Book_Order = :" + p + "Order where Book_ID = :" +
                  p + "Book; ";
        values.push_back(IntValue(p + "Club", o.ClubOrder));
        values.push_back(IntValue(p + "Order", o.BookOrder));
        values.push_back(IntValue(p + "Book", o.BookID));
      }
      RunScript(script, values);
    }
    // 3. The member books' items.
    {
      std::string script;
      std::vector<TScriptValue> values;
      int n = 0;
      for (const auto& [from, to] : kMemberBookRemaps333) {
        const std::string p = "vR" + std::to_string(++n);
        script += "update Book set Item_Number = :" + p + "New where Item_Number = :" + p + "Old; ";
        values.push_back(TextValue(p + "New", to));
        values.push_back(TextValue(p + "Old", from));
      }
      RunScript(script, values);
    }
    LetUpdateMessagesThrough();
    // 4. The 5604 script files, for a folder without book 148.
    {
      ksdb::TKSDBTable& books = *DM1()->tblGen_Book;
      if (books.Active()) books.Refresh(); else books.Open();
      const bool has148 = books.Locate("Book_ID", Variant(int32_t{148}), {});
      if (!has148) {
        for (const std::string& file : kScriptFiles333) {
          RunUpdateScriptFile(*this, file);
          LetUpdateMessagesThrough();
        }
        if (books.Active()) books.Refresh();
      }
    }
    // 5. The Trek books' "Bring a Friend" sections are required.
    {
      std::vector<TScriptValue> values = {TextValue("vYes", "Yes"), TextValue("vFriend", "%Friend%")};
      AddIntValues(values, "vT", kTrekBooks);
      RunScript("update Gen_Section set Required = :vYes where Book_ID in " + ParamList("vT", std::size(kTrekBooks)) +
                    " and Section_Name like :vFriend",
                values);
    }
    // 6. No group for the Under the Appletree special days.
    {
      std::vector<TScriptValue> values;
      AddIntValues(values, "vS", kNullGroupSections333);
      const std::string in = ParamList("vS", std::size(kNullGroupSections333));
      RunScript("update Gen_Section set Group_Name = NULL where Section_ID in " + in +
                    "; update Section set Group_Name = NULL where Section_ID in " + in,
                values);
    }
    cxProgressBar1->SetPosition(100);
    LetUpdateMessagesThrough();
    UpdatePause(1000);
    cxProgressBar1->SetPosition(0);

    // 8. The required-section counts of every generic book.
    AddLogLine("... Now updating the required section count for all generic handbooks. Please wait...");
    LetUpdateMessagesThrough();
    {
      std::vector<int32_t> ids;
      ksdb::TKSDBQuery& rows = *Query1;
      rows.Close();
      rows.SetSQL("select Book_ID from Gen_Book");
      rows.Open();
      for (; !rows.Eof(); rows.Next()) ids.push_back(rows.FieldByName("Book_ID")->AsInteger());
      rows.Close();
      cxProgressBar1->SetMax(static_cast<int>(ids.size()));
      cxProgressBar1->SetPosition(0);
      ksdb::TKSDBTable& books = *DM1()->tblGen_Book;
      if (!books.Active()) books.Open();
      for (int32_t id : ids) {
        if (books.Locate("Book_ID", Variant(id), {})) {
          const int32_t stored = books.FieldByName("Req_Section_Count")->AsInteger();
          const int32_t counted = GetRequiredSectionCount(id);
          if (stored != counted || books.FieldByName("Req_Section_Count")->IsNull()) {
            books.Edit();
            books.FieldByName("Req_Section_Count")->SetAsInteger(counted);
            books.Post();
            AddLogLine("    The required section count was updated from " + std::to_string(stored) + " to " +
                       std::to_string(counted) + " for " + GetBookName(id));
          }
        }
        cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
        LetUpdateMessagesThrough();
      }
    }
    // 9. Award names from the items where they are missing.
    AddLogLine("");
    RunScript("update Gen_Section_Group_Award set Award_Name = I.Description from Gen_Section_Group_Award inner join "
              "Inventory I on I.Item_Number = Gen_Section_Group_Award.Item_Number where "
              "Gen_Section_Group_Award.Award_Name is null; "
              "update Gen_Book_Award set Award_Name = I.Description from Gen_Book_Award inner join Inventory I on "
              "I.Item_Number = Gen_Book_Award.Item_Number where Gen_Book_Award.Award_Name is null");
    // 10. The restructured book: only the member rows of sections the
    // generic book no longer holds go; the others keep their completions.
    RunScript("delete from Section where Book_ID = :vBook and Section_ID not in (select Section_ID from Gen_Section "
              "where Book_ID = :vBook and Section_ID is not null)",
              {IntValue("vBook", kRestructuredBook333)});
    // 11. The sections members lack.
    VerifyAllHandbookSections();
    // 12-13. Every member section takes its generic section's values.
    AddLogLine("");
    AddLogLine("... Now synchronizing section records with gen_section records to ensure accurate unit_order, "
               "section_order, section_name, and group_name values. Please wait...");
    cxProgressBar1->SetMax(100);
    cxProgressBar1->SetPosition(75);
    LetUpdateMessagesThrough();
    RunScript("update Section set Group_Name = G.Group_Name, Section_Name = G.Section_Name, Section_Order = "
              "G.Section_Order, Unit_Order = G.Unit_Order from Section inner join Gen_Section G on G.Book_ID = "
              "Section.Book_ID and G.Section_ID = Section.Section_ID");
    LetUpdateMessagesThrough();
    // 14. The script files go once the update has done its work.
    cxProgressBar1->SetPosition(100);
    LetUpdateMessagesThrough();
    UpdatePause(1000);
    DeleteUpdateScriptFiles(kScriptFiles333);
    cxProgressBar1->SetMax(100);
    cxProgressBar1->SetPosition(100);
    LetUpdateMessagesThrough();
    UpdatePause(1000);
    cxProgressBar1->SetPosition(0);
    AddLogLine("Done. ");
  });
}

void TFormUpdates::RunUpdate334() {
  RunInUpdateFrame(*this, 334, kChanges334, [this] {
    LetUpdateMessagesThrough();
    CloseWorkDataSets(*this);
    // 1. The citation report; a folder whose descriptions are still short
    // texts gets the memo first.
    if (!ColumnAtLeast("Report", "Description", ftMemo)) {
      CloseEveryDataSet();
      RunScript("alter table Report redefine Description MEMO");
    }
    if (CountWhere("Report", "ReportID = :vID", {IntValue("vID", 120)}) == 0) {
      RunScript("insert into Report (ReportID, ReportGroup, UnitName, Title, Description) values (:vID, :vGroup, "
                ":vUnit, :vTitle, :vDescription)",
                {IntValue("vID", 120), TextValue("vGroup", "General Lists"),
                 TextValue("vUnit", "TReportCitationAwardProgress"), TextValue("vTitle", "Citation Award Progress"),
                 TextValue("vDescription",
                           "A report that displays a member's achievements relevant to the Citation Award "
                           "requirements.")});
    }
    // 2. Item 74625.
    if (CountWhere("Inventory", "Item_Number = :vItem", {TextValue("vItem", "74625")}) == 0) {
      CloseSharedInventoryDataSets();
      // A folder before update 330 still has the older column names.
      const std::string onOrder = ColumnShapeOf("Inventory", "Is_OnOrder").Exists ? "Is_OnOrder" : "is_on_order";
      RunScript(
          "insert into Inventory (Item_Number, group_id, group_item_order, Description, Detailed_Description, "
          "Category, Base_Club, Sell_Price, Cost, Unit, Pkg_Qty, " + InventoryStockColumn() + ", Order_Level, Order_Qty, "
          "Multipack_Available, Multipack_Item_Number, Multipack_Description, Multipack_Qty, Multipack_Cost, "
          "Multipack_Ordering, Last_Ordered, Last_Order_ID, " + onOrder + ", Is_Fee, Is_Award, Is_Book, Is_Book_Award, "
          "Is_Donation_Award, Is_Uniform, In_Use, For_Dues, Dues_Club_Year, Obsolete, is_missionary_only, "
          "Is_Reviewed, Expense_Category, Fee_Category, Vendor_ID, Notes, Status, Internal_Use, "
          "Superseded, Superseded_By, Superseded_Date, Created, Created_By, Modified, Modified_By) values (:vItem, "
          ":vZero, :vZero, :vDescription, :vDetailed, :vTrek, :vTrek, :vSell, :vCost, :vUnit, :vPkg, :vZero, :vZero, "
          ":vZero, :vFalse, NULL, NULL, :vZero, :vNoMoney, :vFalse, NULL, :vZero, :vFalse, :vTrue, :vFalse, :vTrue, "
          ":vFalse, :vFalse, :vFalse, :vFalse, :vFalse, NULL, :vTrue, :vFalse, :vTrue, :vDesignated, :vBook, :vOne, "
          "NULL, :vStatus, :vInternal, NULL, NULL, NULL, :vCreated, :vOne, :vModified, :vOne)",
          {TextValue("vItem", "74625"), IntValue("vZero", 0),
           TextValue("vDescription", "Dashboard Series Compass Pts - 2.1-2.6 KJV"),
           TextValue("vDetailed", kCompassDescription), TextValue("vTrek", "Trek"),
           MoneyValue("vSell", Currency::FromScaled(6000)), MoneyValue("vCost", Currency::FromScaled(29900)),
           TextValue("vUnit", "PK"), IntValue("vPkg", 5), BoolValue("vFalse", false), BoolValue("vTrue", true),
           MoneyValue("vNoMoney", Currency::FromScaled(0)), TextValue("vDesignated", "Designated"),
           TextValue("vBook", "Book"), IntValue("vOne", 1), TextValue("vStatus", "Discontinued"),
           TextValue("vInternal", "14"),
           {"vCreated", [](ksdb::TKSDBParam& p) { p.SetAsDateTime(EncodeDate(2017, 9, 24) + EncodeTime(17, 49, 2, 0)); }},
           {"vModified",
            [](ksdb::TKSDBParam& p) { p.SetAsDateTime(EncodeDate(2017, 9, 24) + EncodeTime(17, 50, 47, 0)); }}});
      AddLogLine("SQL statement to insert inventory item 74625 was executed.");
    }
    // 3. Serial_Number is the scripts' completion mark.  It may hold a
    // value of the club's own: that value is kept and written back however
    // the update ends.
    if (!ColumnShapeOf("Administration", "Serial_Number").Exists) {
      CloseEveryDataSet();
      RunScript("alter table Administration add if not exists Serial_Number VARCHAR(50)");
    }
    const std::string kept = AdministrationSerialNumber();
    try {
      // 4. The fix file, for a folder without the ESV translation of book
      // 148.
      const bool hasTranslation =
          CountWhere("Gen_Book_Translation", "Book_ID = :vBook and Translation = :vTranslation and Item_Number = :vItem",
                     {IntValue("vBook", 148), TextValue("vTranslation", "ESV"), TextValue("vItem", "34718")}) > 0;
      if (!hasTranslation) {
        SetAdministrationSerialNumber("");
        RunMarkedUpdateScriptFile(*this, kScriptFiles334[0], "RunUpdate334: ");
        VerifyAllHandbookSections();
      }
      // 5. "Bring a Friend" required in the members' unfinished Trek books.
      {
        std::vector<TScriptValue> values = {TextValue("vYes", "Yes"), TextValue("vFriend", "%Friend%"),
                                            TextValue("vNo", "No")};
        AddIntValues(values, "vT", kTrekBooks);
        const int32_t n = RunScript(
            "update Section set Required = :vYes from Section inner join Book B on B.Person_ID = Section.Person_ID and "
            "B.Book_ID = Section.Book_ID where Section.Book_ID in " +
                ParamList("vT", std::size(kTrekBooks)) +
                " and Section.Section_Name like :vFriend and B.Completed = :vNo and (Section.Required is null or "
                "Section.Required <> :vYes)",
            values);
        if (n > 0)
          AddLogLine("The \"Bring a Friend\" sections were set to \"Required\" in all incompleted Trek books. " +
                     std::to_string(n) + " records were updated.");
      }
      // 6. The two script files, each started with the mark empty.
      for (size_t i = 1; i < kScriptFiles334.size(); ++i) {
        SetAdministrationSerialNumber("");
        RunMarkedUpdateScriptFile(*this, kScriptFiles334[i], "RunUpdate334: ");
      }
    } catch (...) {
      SetAdministrationSerialNumber(kept);
      throw;
    }
    SetAdministrationSerialNumber(kept);
    // 7. The script files go once the update has done its work.
    cxProgressBar1->SetPosition(100);
    LetUpdateMessagesThrough();
    UpdatePause(1000);
    DeleteUpdateScriptFiles(kScriptFiles334);
    cxProgressBar1->SetMax(100);
    cxProgressBar1->SetPosition(100);
    LetUpdateMessagesThrough();
    UpdatePause(1000);
    cxProgressBar1->SetPosition(0);
    AddLogLine("Done. ");
  });
}

}  // namespace ks
