// Content updates 335 to 338: the event-award clean-up of 335; the
// reminder items Rem04 and Rem05 and the index of Gen_Leadership_Role of
// 336; the text corrections and the last column changes of 337; the
// registration-form texts, the carrier row and the reminder items Rem10 to
// Rem12 of 338.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/kept_query.h"
#include "app/updates/content_update_items.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"
#include "platform/ui/dialogs.h"

namespace ks {

// The e-mail-to-text gateway of the carrier "Straight Talk".
extern const char* const kStraightTalkDomain;
const char* const kStraightTalkDomain = "vtext.com";

namespace {

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges335 = {
    "",
    "Fixes:",
    "[] This update resolves minor defects found in version 5.6.0.5.",
    "[] The Current Handbook Status report (Summary) now properly displays projected Journey Awards. ",
    "[] The Current Handbook Status report now properly ignores percentage complete when specific member names are "
    "selected.",
    "[] The Completed Handbooks report now includes Journey Pin Awards. ",
    "[] The Import Module: Errant (non-numbered) \"Emergency Contact\" references have been removed since the correct "
    "mapping fields to be used specify Emergency Contact 1..., or Emergency Contact 2.",
    "[] The Import Module: Duplicate Emergency Phone numbers will now be removed if the same Emergency phone number "
    "applies to all members of the household.",
    "[] Outdated records will be removed from the Gen_Event and Gen_Event_Award tables.",
};

const std::vector<std::string> kChanges336 = {
    "",
    "Fixes:",
    "[] This update resolves minor defects found in version 5.6.1.0.",
    "[] Fixed a defect in the Role dialog that caused an error when changing a Leader's Club Name.",
    "[] The Club Store dialog now properly locks records of members who are currently checked-out in a secondary "
    "database.",
    "[] Fixed a defect in the Mailing Labels Report that caused a Leader to be omitted if there was a blank Parent "
    "Name.",
    "[] Order Form: When a valid item number is manually entered for a new line item, the description is now properly "
    "populated even if the item is currently not \"in-use\" by the club. ",
    "[] Member Form > Handbooks: Inventory quantities will no longer be affected when you are working in \"History\" "
    "mode and an award is triggered after marking a book as \"Done\".",
    "[] Member Form > Handbooks: Correcting a book's Completed_Date will now update the matching Section "
    "Completed_Date values when the change is posted.",
    "[] Check-in Grid: Fixed defect that caused an error when club attendance has been excused and another action "
    "like marking a handbook section tries to auto-check club attendance.",
    "[] Leader List > Service History: If records are grouped, they remain grouped and focus returns to the most "
    "recent selection after editing an existing record.",
    "",
    "Enhancement:",
    "[] The Attendance and Dues Worksheet report now displays a rotated Club Date label above each column of "
    "checkboxes.",
    "[] The system will now automatically create the appropriate Sparky Wing badge award if needed when a red, green, "
    "or blue jewel is earned.",
    "",
};

const std::vector<std::string> kChanges337 = {
    "",
    "Fixes:",
    "[] Misc internal updates are being made to facilitate data-migration efforts if you decide to switch from this "
    "desktop version to our cloud-based version.",
};

const std::vector<std::string> kChanges338 = {
    "",
    "Enhancements:",
    "[] Registration Form Report: The two Blank versions of the report now have customizable instructions at the top "
    "of the form. Note: You may customize the generic default text under Admin > Options > Registration Form and "
    "Reports.",
    "[] Registration Form Report: The two Blank versions of the report now have checkboxes next to each phone field "
    "with a column heading of \"Text?\". These may be used for obtaining permission to send text messages. ",
    "   Tip: You may want to include a \"Cell Carrier ________\" question in the Instructions or Signature section "
    "because you will need to know what cell carrier families use if you want to use the KSdb feature that allows you "
    "to send text messages via email addresses.",
    "[] New \"Reminder\" type entries have been made so that when entrance booklets are finished in the second and "
    "subsequent years within the same club, the award message will not mention \"uniform\".",
    "[] Added record for \"Straight Talk\" wireless in the generic domain name table.",
};

// ---- update 335

constexpr const char* kUnnumberedContactFields[] = {"Emergency_Contact_FName", "Emergency_Contact_LName",
                                                    "Emergency_Contact_Name", "Emergency_Contact_Phone",
                                                    "Emergency_Contact_Relationship"};
constexpr std::pair<const char*, int32_t> kJourneyPinYears[] = {{"81613", 1}, {"81621", 2}, {"81630", 3}, {"81648", 4}};
constexpr const char* kNewEvents335[] = {"Trek RavirGames", "Leadership Basic Training"};

struct TEventRename {
  const char* Old;
  const char* New;
  bool AwardsOnly;
};
constexpr TEventRename kEventRenames335[] = {
    {"JV RavirGames", "Trek RavirGames", true},
    {"Spark-A-Rama", "Sparks-A-Rama", false},
    {"JV Quizzing", "Trek Quizzing", false},
    {"RavirGames", "T&T RavirGames", false},
};

constexpr std::pair<const char*, const char*> kEventItemReplacements335[] = {
    {"M110", "62703"}, {"M072", "63028"}, {"M033", "62891"}, {"M068", "62990"}, {"M069", "63001"}, {"M070", "63010"},
    {"M100", "62720"}, {"M026", "62738"}, {"M011", "62746"}, {"M027", "62754"}, {"M022", "18315"}, {"M023", "20642"},
    {"M003", "63044"}, {"M010", "63036"}, {"M032", "52281"}, {"M063", "71394"}, {"M065", "71407"}, {"M064", "71386"},
    {"M066", "71415"}, {"M047", "62914"}, {"M050", "62922"}, {"M053", "62906"}, {"M056", "62931"}, {"M045", "62834"},
    {"M048", "62842"}, {"M051", "62826"}, {"M054", "62851"}, {"M046", "62877"}, {"M049", "62885"}, {"M052", "62869"},
    {"M055", "62893"},
};

struct TEventAwards {
  const char* Event;
  std::vector<const char*> Items;
};
const std::vector<TEventAwards>& EventAwards335() {
  static const std::vector<TEventAwards> all = {
      {"T&T RavirGames", {"83627", "83635", "83619", "51713", "52193", "52177", "52185", "83643"}},
      {"Grand Prix", {"95165", "95157", "95149", "47108", "47095", "47087"}},
      {"Journey RavirGames", {"62674", "62686", "62691"}},
      {"T&T Quizzing", {"83651", "83660", "83678", "83686"}},
      {"Trek Quizzing", {"71511", "71466", "71503", "71482", "71491", "71474"}},
      {"Leadership Basic Training",
       {"80178", "80021", "94647", "69016", "72813", "68937", "69024", "68970", "68996", "69008"}},
      {"Trek RavirGames", {"83627", "83635", "83619", "71360", "71301", "71343", "71298", "71351", "83643"}},
  };
  return all;
}
constexpr const char* kRetiredEventItems335[] = {"68953", "68945", "68961", "68988", "46922",
                                                 "15982", "67694", "71431", "71440", "71423"};

// ---- updates 336 and 338: the reminder items

struct TReminder {
  const char* Item;
  const char* Description;
  const char* Club;  // Category and Base_Club
  const char* ExpenseCategory;
  const char* Warned;  // the description as the warning names it (338)
};
constexpr TReminder kRem04 = {"Rem04", "Now eligible for T&T UA uniform and book", "Truth & Training", "Designated", ""};
constexpr TReminder kRem05 = {"Rem05", "Now eligible for T&T UC uniform and book", "Truth & Training", "Designated", ""};
constexpr TReminder kReminders338[] = {
    {"Rem10", "Now eligible for Cubbies book", "Cubbies", "General", "\"Rem10\""},
    {"Rem11", "Now eligible for Sparks book", "Sparks", "General", "\"Rem11\""},
    {"Rem12", "Now eligible for T&T book", "Truth & Training", "General", "\"Rem12"},
};
const char* const kReminderDetail =
    "This record is being used as a \"Reminder\" as part of the trigger that displays the award(s) earned when "
    "completing the entrance booklet.";

// One Gen_Book_Award row to add when missing.
struct TBookAward {
  int32_t BookID;
  const char* Item;
  const char* Name;
  int EffectiveYear, EffectiveMonth, EffectiveDay;
  int ExpirationYear, ExpirationMonth, ExpirationDay;
};

const std::vector<TBookAward>& BookAwards338() {
  static const std::vector<TBookAward> all = {
      {721, "Rem03", "Now eligible for Cubbies uniform and book", 2014, 8, 1, 2030, 12, 31},
      {721, "11092", "Cubbies Green Apple Achievement Emblem", 2018, 7, 1, 2030, 12, 31},
      {202, "Rem11", "Now eligible for Sparks book", 2018, 7, 1, 2020, 12, 31},
      {203, "Rem11", "Now eligible for Sparks book", 2018, 7, 1, 2020, 12, 31},
      {141, "Rem12", "Now eligible for T&T book", 2018, 7, 1, 2020, 12, 31},
      {133, "Rem12", "Now eligible for T&T book", 2018, 7, 1, 2020, 12, 31},
      {134, "Rem12", "Now eligible for T&T book", 2018, 7, 1, 2020, 12, 31},
  };
  return all;
}
const std::vector<TBookAward>& MilestoneAwards338() {
  static const std::vector<TBookAward> all = {
      {188, "79513", "Trek Milestone Award", 2018, 7, 1, 2020, 12, 31},
      {190, "79513", "Trek Milestone Award", 2018, 7, 1, 2020, 12, 31},
      {192, "79513", "Trek Milestone Award", 2018, 7, 1, 2020, 12, 31},
  };
  return all;
}
constexpr int32_t kExpiringBooks338[] = {166, 167, 168, 188, 190, 192};

const char* const kBlankFormText =
    "Please complete and sign this form. You may use the back side if you require more space. If you grant permission "
    "for us to send text messages, please provide your Cell Phone Carrier's Name here: _______________ (e.g. AT&T, "
    "Verizon, etc.) ";

// ---- update 337

struct TSectionOrder {
  int32_t SectionID, Order;
};
constexpr TSectionOrder kSectionOrders337[] = {{5702, 13}, {5703, 16}, {5704, 19}, {5747, 15},
                                               {5748, 14}, {5749, 18}, {5750, 17}};
constexpr const char* kBookNotes337[] = {
    "Replaced by Evidence of Grace in 2017-2018",
    "Replaced by HangGlider",
    "Replaced by HangGlider Frequent Flyer",
    "Replaced by Guide: Gaining and Training",
    "A parent handbook that parallels HangGlider",
    "Download the Service Idea List from the Ravir Ministry web site.",
};

// The note as it read once every "id" in it (of any case when AnyCase)
// had become "book_id".
std::string WithBookId(const std::string& Note, bool AnyCase) {
  std::string out;
  for (size_t i = 0; i < Note.size(); ++i) {
    const std::string two = Note.substr(i, 2);
    if (two == "id" || (AnyCase && SameText(two, "id"))) {
      out += "book_" + two;
      ++i;
    } else {
      out += Note[i];
    }
  }
  return out;
}

// ---- shared pieces

int32_t CountOf(const std::string& Table, const std::string& Where, const std::vector<TScriptValue>& Values) {
  return ScriptCount("select count(*) as N from " + Table + " where " + Where, Values);
}

TDateTime Date(int Y, int M, int D) { return EncodeDate(Y, M, D); }

// Opens Table on TableName, closed first, without an index.
void OpenWorkTable(ksdb::TKSDBTable& Table, const std::string& TableName) {
  Table.Close();
  Table.SetIndexName("");
  Table.SetTableName(TableName);
  Table.Open();
}

bool FindItemAnyCase(ksdb::TKSDBTable& Inventory, const std::string& Item) {
  return Inventory.Locate("Item_Number", Variant(Item), {loCaseInsensitive});
}

// Appends the reminder item R to the open Inventory table.
void AppendReminder(ksdb::TKSDBTable& T, const TReminder& R, bool Priced) {
  T.Append();
  T.FieldByName("Item_Number")->SetAsString(R.Item);
  T.FieldByName("Description")->SetAsString(R.Description);
  T.FieldByName("Detailed_Description")->SetAsString(kReminderDetail);
  T.FieldByName("Category")->SetAsString(R.Club);
  T.FieldByName("Base_Club")->SetAsString(R.Club);
  T.FieldByName("Expense_Category")->SetAsString(R.ExpenseCategory);
  for (const char* f : {"Is_Award", "Is_Book_Award", "In_Use", "Is_Reviewed"}) T.FieldByName(f)->SetAsBoolean(true);
  for (const char* f : {"Multipack_Available", "Multipack_Ordering", "Is_Fee", "Is_Book", "Is_Donation_Award",
                        "Is_Uniform", "For_Dues", "Obsolete", "is_missionary_only"})
    T.FieldByName(f)->SetAsBoolean(false);
  T.FieldByName("Pkg_Qty")->SetAsInteger(1);
  // A folder before update 330 still has the older names.
  for (const std::string& f : {InventoryStockColumn(), std::string("Order_Level"), std::string("Order_Qty")})
    T.FieldByName(f)->SetAsInteger(0);
  T.FieldByName("Vendor_ID")->SetAsInteger(100);
  if (Priced) {
    T.FieldByName("Sell_Price")->SetAsCurrency(Currency());
    T.FieldByName("Cost")->SetAsCurrency(Currency());
    T.FieldByName("Unit")->SetAsString("EA");
    const TDateTime now = UiNow();
    T.FieldByName("Created")->SetAsDateTime(now);
    T.FieldByName("Modified")->SetAsDateTime(now);
    T.FieldByName("Created_By")->SetAsInteger(1);
    T.FieldByName("Modified_By")->SetAsInteger(1);
  } else {
    T.FieldByName("Fee_Category")->SetAsString("Other");
    T.FieldByName(T.FindField("Is_OnOrder") != nullptr ? "Is_OnOrder" : "is_on_order")->SetAsBoolean(false);
    StampCreatedAndModified(&T);
  }
  T.Post();
}

// Adds each row of Awards that the open Gen_Book_Award table lacks, by a
// case-insensitive search on (Book_ID, Item_Number).
void AddBookAwardsWhenMissing(ksdb::TKSDBTable& T, const std::vector<TBookAward>& Awards) {
  for (const TBookAward& a : Awards) {
    if (T.Locate("Book_ID;Item_Number", VarArrayOf({Variant(a.BookID), Variant(std::string(a.Item))}),
                 {loCaseInsensitive}))
      continue;
    T.Append();
    T.FieldByName("Book_ID")->SetAsInteger(a.BookID);
    T.FieldByName("Item_Number")->SetAsString(a.Item);
    T.FieldByName("Award_Name")->SetAsString(a.Name);
    T.FieldByName("Effective")->SetAsDateTime(Date(a.EffectiveYear, a.EffectiveMonth, a.EffectiveDay));
    T.FieldByName("Expiration")->SetAsDateTime(Date(a.ExpirationYear, a.ExpirationMonth, a.ExpirationDay));
    T.Post();
  }
}

bool HasPrimaryIndex(ksdb::TKSDBTable& T, const std::string& TableName, const std::string& Fields = {}) {
  OpenWorkTable(T, TableName);
  bool found = false;
  for (int i = 0; i < T.IndexDefs().Count(); ++i) {
    const auto* x = T.IndexDefs().Items(i);
    if (x->Options().Contains(ixPrimary) && (Fields.empty() || SameText(x->Fields(), Fields))) found = true;
  }
  T.Close();
  return found;
}

// Step 6 of update 335: every statement of the clean-up, in order.
void CleanUpEventAwards(TFormUpdates& W) {
  ksdb::TKSDBTable& awards = *W.Table1;
  if (HasPrimaryIndex(awards, "Gen_Event_Award")) RunScript("drop index Gen_Event_Award.PRIMARY");
  for (const TEventRename& r : kEventRenames335) {
    const std::vector<TScriptValue> names = {TextValue("vOld", r.Old), TextValue("vNew", r.New)};
    RunScript("update Gen_Event_Award set Event_Name = :vNew where Event_Name = :vOld", names);
    if (r.AwardsOnly) continue;
    // Gen_Event's key ignores case: an event whose new name is there goes.
    if (CountOf("Gen_Event", "Upper(Event_Name) = Upper(:vNew)", names) > 0)
      RunScript("delete from Gen_Event where Event_Name = :vOld", names);
    else
      RunScript("update Gen_Event set Event_Name = :vNew where Event_Name = :vOld", names);
  }
  {
    std::string script;
    std::vector<TScriptValue> values;
    int n = 0;
    for (const auto& [from, to] : kEventItemReplacements335) {
      const std::string p = "vI" + std::to_string(++n);
      script += "update Gen_Event_Award set Item_Number = :" + p + "New where Item_Number = :" + p + "Old; ";
      values.push_back(TextValue(p + "New", to));
      values.push_back(TextValue(p + "Old", from));
    }
    RunScript(script, values);
  }
  RunScript("delete from Gen_Event_Award where Item_Number like :vM", {TextValue("vM", "M%")});
  {
    std::set<std::pair<std::string, std::string>> present;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Event_Name, Item_Number from Gen_Event_Award");
    q.Open();
    for (; !q.Eof(); q.Next())
      present.insert({UpperCase(q.FieldByName("Event_Name")->AsString()), q.FieldByName("Item_Number")->AsString()});
    q.Close();
    for (const TEventAwards& e : EventAwards335())
      for (const char* item : e.Items) {
        if (!present.insert({UpperCase(e.Event), item}).second) continue;
        RunScript("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Default_AsChecked) values "
                  "(:vEvent, :vItem, :vItem, :vFalse)",
                  {TextValue("vEvent", e.Event), TextValue("vItem", item), BoolValue("vFalse", false)});
      }
  }
  {
    std::string script;
    std::vector<TScriptValue> values;
    int n = 0;
    for (const char* item : kRetiredEventItems335) {
      const std::string p = "vR" + std::to_string(++n);
      script += "delete from Gen_Event_Award where Item_Number = :" + p + "; ";
      values.push_back(TextValue(p, item));
    }
    RunScript(script, values);
  }
  // The award names from the items, kept distinct within an event without
  // regard to case: a row whose new name another row of its event already
  // has keeps its own.
  {
    std::map<std::string, std::string> descriptions;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select I.Item_Number, I.Description from Inventory I inner join Gen_Event_Award A on A.Item_Number = "
             "I.Item_Number");
    q.Open();
    for (; !q.Eof(); q.Next())
      descriptions[q.FieldByName("Item_Number")->AsString()] = q.FieldByName("Description")->AsString();
    q.Close();
    OpenWorkTable(awards, "Gen_Event_Award");
    std::map<std::string, std::set<std::string>> taken;
    for (awards.First(); !awards.Eof(); awards.Next())
      taken[UpperCase(awards.FieldByName("Event_Name")->AsString())].insert(
          UpperCase(awards.FieldByName("Award_Name")->AsString()));
    for (awards.First(); !awards.Eof(); awards.Next()) {
      const auto d = descriptions.find(awards.FieldByName("Item_Number")->AsString());
      if (d == descriptions.end() || d->second.empty()) continue;
      const std::string own = awards.FieldByName("Award_Name")->AsString();
      if (own == d->second) continue;
      std::set<std::string>& names = taken[UpperCase(awards.FieldByName("Event_Name")->AsString())];
      if (!SameText(own, d->second) && names.count(UpperCase(d->second))) continue;
      names.erase(UpperCase(own));
      names.insert(UpperCase(d->second));
      awards.Edit();
      awards.FieldByName("Award_Name")->SetAsString(d->second);
      awards.Post();
    }
    awards.Close();
  }
  RunScript("delete from Gen_Event where Event_Name not in (select Event_Name from Gen_Event_Award where Event_Name "
            "is not null)");
}

}  // namespace

void TFormUpdates::RunUpdate335() {
  RunInUpdateFrame(
      *this, 335, kChanges335,
      [this] {
        LetUpdateMessagesThrough();
        CloseWorkDataSets(*this);
        {
          std::string script;
          std::vector<TScriptValue> values;
          int n = 0;
          for (const char* field : kUnnumberedContactFields) {
            const std::string p = "vF" + std::to_string(++n);
            script += "delete from Import_Mapping where KSdb_Field_Name = :" + p + "; ";
            values.push_back(TextValue(p, field));
          }
          RunScript(script, values);
        }
        for (const auto& [item, year] : kJourneyPinYears)
          RunScript("update Gen_Journey_Pin_Award set Year_Num = :vYear where Award_1_Item_Number = :vItem",
                    {IntValue("vYear", year), TextValue("vItem", item)});
        for (const char* event : kNewEvents335) {
          if (CountOf("Gen_Event", "Upper(Event_Name) = Upper(:vEvent)", {TextValue("vEvent", event)}) == 0)
            RunScript("insert into Gen_Event (Event_Name) values (:vEvent)", {TextValue("vEvent", event)});
        }
        AddLogLine(" ");
        AddLogLine("... now working on cleaning up old Gen_Event and Gen_Event_Award records, please wait...");
        LetUpdateMessagesThrough();

        CloseEveryDataSet();
        try {
          CleanUpEventAwards(*this);
        } catch (const std::exception& e) {
          const std::string message = e.what();
          AddLogLine(message);
          HandleDataSetError(Query1, e);
          throw Exception(message);
        }

        if (TableExists("Gen_Event_Award") && !HasPrimaryIndex(*Table1, "Gen_Event_Award", "Event_Name;Award_Name")) {
          try {
            RunScript("alter table if exists Gen_Event_Award add unique nocase primary key (Event_Name, Award_Name)");
          } catch (const std::exception& e) {
            const std::string line = std::string("Update 335: the primary key of Gen_Event_Award could not be added: ") +
                                     e.what();
            AddLogLine(line);
            WriteErrorLog(line);
          }
        }
        Table1->Close();
        AddClubYearWhenMissing("2018-2019");
        AddLogLine("");
        ProgressTo(*this, 100);
        cxProgressBar1->SetPosition(0);
        AddLogLine("Done. ");
        AddLogLine(" ");
      },
      TUpdateClosing::WithoutBlankLine);
}

void TFormUpdates::RunUpdate336() {
  RunInUpdateFrame(*this, 336, kChanges336, [this] {
    LetUpdateMessagesThrough();
    CloseWorkDataSets(*this);
    RunScript("update Update_History set Update_Description = REPLACE(:vOld WITH :vNew IN Update_Description) where "
              "Update_ID = :vID",
              {TextValue("vOld", "334"), TextValue("vNew", "335"), IntValue("vID", 335)});
    RunScript("update Person set Last_Attend = NULL where Last_Attend < :vFirst", {DateValue("vFirst", 1900, 1, 1)});

    // The reminders, each with its award rows in one transaction: a failure
    // leaves none of it, and the next start adds it whole.
    CloseSharedInventoryDataSets();
    struct TStep {
      const TReminder& Reminder;
      std::vector<TBookAward> Awards;
      std::vector<int32_t> Rem02Books;
    };
    const TStep steps[] = {
        {kRem04,
         {{120, "Rem04", kRem04.Description, 2000, 1, 1, 2020, 12, 31},
          {140, "Rem04", kRem04.Description, 2000, 1, 1, 2020, 12, 31}},
         {120, 130, 133, 140}},
        {kRem05, {{130, "Rem05", kRem05.Description, 2000, 1, 1, 2020, 12, 31}}, {}},
    };
    for (const TStep& s : steps) {
      if (CountOf("Inventory", "Item_Number = :vItem", {TextValue("vItem", s.Reminder.Item)}) > 0) continue;
      OpenWorkTable(*Table1, "Inventory");
      if (FindItemAnyCase(*Table1, s.Reminder.Item)) {
        Table1->Close();
        continue;
      }
      TDatabaseTransaction transaction;
      AppendReminder(*Table1, s.Reminder, false);
      OpenWorkTable(*Table1, "Gen_Book_Award");
      AddBookAwardsWhenMissing(*Table1, s.Awards);
      for (int32_t book : s.Rem02Books) {
        if (Table1->Locate("Book_ID;Item_Number", VarArrayOf({Variant(book), Variant(std::string("Rem02"))}),
                           {loCaseInsensitive}))
          Table1->Delete();
      }
      Table1->Close();
      transaction.Commit();
      AddLogLine(std::string("   - a new inventory record \"") + s.Reminder.Item +
                 "\" was created for use with an award trigger reminder.");
    }
    Table1->Close();

    // The roles' key and index as a new folder has them; names equal but
    // for case are one role first.
    AddLogLine("");
    CloseEveryDataSet();
    {
      std::vector<std::string> kept;
      std::set<std::string> seen;
      int rows = 0;
      {
        ksdb::TKSDBQuery q(nullptr);
        q.SetDatabaseName(RavirDatabaseName);
        q.SetSQL("select Leadership_Role from Gen_Leadership_Role");
        q.Open();
        for (; !q.Eof(); q.Next(), ++rows) {
          const std::string role = q.FieldByName("Leadership_Role")->AsString();
          if (seen.insert(UpperCase(role)).second) kept.push_back(role);
        }
        q.Close();
      }
      // The roles the table keeps once more, each spelling once.
      if (rows > static_cast<int>(kept.size())) {
        RunScript("delete from Gen_Leadership_Role");
        for (const std::string& role : kept)
          RunScript("insert into Gen_Leadership_Role (Leadership_Role) values (:vRole)", {TextValue("vRole", role)});
      }
      OpenWorkTable(*Table1, "Gen_Leadership_Role");
      std::vector<std::string> secondary;
      for (int i = 0; i < Table1->IndexDefs().Count(); ++i) {
        const auto* x = Table1->IndexDefs().Items(i);
        if (!x->Options().Contains(ixPrimary) && !x->Name().empty()) secondary.push_back(x->Name());
      }
      Table1->Close();
      std::string script;
      for (const std::string& name : secondary) script += "drop index if exists Gen_Leadership_Role.\"" + name + "\"; ";
      script += "alter table Gen_Leadership_Role redefine nocase primary key (Leadership_Role); "
                "create index if not exists Leadership_Role_ndx on Gen_Leadership_Role (Leadership_Role); "
                "alter table if exists Gen_Leadership_Role drop if exists Code";
      RunScript(script);
    }
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate337() {
  RunInUpdateFrame(*this, 337, kChanges337, [this] {
    ProgressTo(*this, 50);
    // The engine off and on: no table of the database stays open.
    DM1()->CloseAllDataSets();
    CloseWorkDataSets(*this);
    TKeptQuery::ReleaseAll();
    {
      TDM0& dm0 = *DM0();
      dm0.KSDBDatabase1->Close();
      dm0.KSDBEngine1->SetActive(false);
      dm0.KSDBEngine1->SetActive(true);
      dm0.KSDBDatabase1->Open();
    }

    // The curriculum and award texts.
    {
      std::vector<TScriptValue> values = {TextValue("vNote", "There is no actual book, clubbers use their Bible")};
      std::string in;
      for (int32_t b = 195; b <= 199; ++b) {
        values.push_back(IntValue("vB" + std::to_string(b), b));
        in += std::string(in.empty() ? ":vB" : ", :vB") + std::to_string(b);
      }
      RunScript("update Gen_Book set Note = :vNote where Book_ID in (" + in + ")", values);
    }
    for (const auto& [name, book] : {std::pair<const char*, int32_t>{"AppleSeed", 725}, {"HoneyComb", 728}}) {
      for (const char* tail : {" Handbook", " Handboo", " Handbo", " Han"})
        RunScript("update Award set Note = REPLACE(:vOld WITH :vNew IN Note) where Note like :vLike",
                  {TextValue("vOld", std::string(name) + tail), TextValue("vNew", name),
                   TextValue("vLike", "%" + std::string(name) + tail + "%")});
      RunScript("update Gen_Book set Book_Name = :vName where Book_ID = :vBook; update Book set Book_Name = :vName "
                "where Book_ID = :vBook",
                {TextValue("vName", name), IntValue("vBook", book)});
    }
    RunScript("update Award set Note = :vNote where Note like :vLike",
              {TextValue("vNote", "Adopt-a-Club donation"), TextValue("vLike", "Adopt-a-Club donation %")});
    for (const TSectionOrder& o : kSectionOrders337)
      RunScript("update Gen_Section set Section_Order = :vOrder where Section_ID = :vSection; update Section set "
                "Section_Order = :vOrder where Section_ID = :vSection",
                {IntValue("vOrder", o.Order), IntValue("vSection", o.SectionID)});

    RunScript("alter table if exists Person_Session drop if exists Paid_Date");
    RunScript("update Inventory set Fee_Category = :vBook where Is_Book = True and Is_Fee = True",
              {TextValue("vBook", "Book")});
    for (const auto& [prefix, text] : {std::pair<const char*, const char*>{"EmergencyContact1_", "The first Emergency Contact"},
                                       {"EmergencyContact2_", "The second Emergency Contact"}})
      RunScript("update Import_Mapping set Note = REPLACE(:vOld WITH :vNew IN Note) where KSdb_Field_Name like :vLike "
                "and Note like :vHas",
                {TextValue("vOld", "The Emergency Contact"), TextValue("vNew", text),
                 TextValue("vLike", std::string(prefix) + "%"), TextValue("vHas", "%The Emergency Contact%")});
    // The book notes in which "id" had become "book_id".
    for (const char* note : kBookNotes337) {
      std::set<std::string> olds;
      for (bool anyCase : {false, true}) {
        const std::string old = WithBookId(note, anyCase);
        if (old != note) olds.insert(old);
      }
      for (const std::string& old : olds)
        RunScript("update Gen_Book set Note = :vNew where Note = :vOld", {TextValue("vNew", note), TextValue("vOld", old)});
    }

    // The catalogue's last column changes; a wider Internal_Use is kept.
    CloseEveryDataSet();
    if (!ColumnAtLeast("Inventory", "Internal_Use", ftString, 100))
      RunScript("alter table if exists Inventory redefine if exists Internal_Use VARCHAR(100)");
    if (!ColumnShapeOf("Inventory", "Update_Required").Exists) {
      RunScript("alter table if exists Inventory add if not exists Update_Required BOOLEAN AT 44 DEFAULT FALSE");
      RunScript("update Inventory set Update_Required = :vFalse where Update_Required is null",
                {BoolValue("vFalse", false)});
    }
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate338() {
  RunInUpdateFrame(*this, 338, kChanges338, [this] {
    LetUpdateMessagesThrough();
    CloseWorkDataSets(*this);
    // The registration-form texts.
    OpenWorkTable(*Table1, "Report_Text");
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"Reg_Instructions_Text",
                                                                       "Instructions_Prefilled_Clubber"},
                                   {"Reg_Instructions_Text_Ldr", "Instructions_Prefilled_Leader"}}) {
      if (!Table1->Locate("ReportID;Text_Name", VarArrayOf({Variant(int32_t{200}), Variant(std::string(from))}), {}))
        continue;
      if (Table1->FieldByName("Text_Name")->AsString() != from) continue;
      // The key holds the name: the old row goes where the new one is
      // there already.
      if (CountOf("Report_Text", "ReportID = :vID and Text_Name = :vName",
                  {IntValue("vID", 200), TextValue("vName", to)}) > 0) {
        Table1->Delete();
        continue;
      }
      Table1->Edit();
      Table1->FieldByName("Text_Name")->SetAsString(to);
      StampCreatedAndModified(Table1);
      Table1->Post();
    }
    for (const char* name : {"Instructions_Blank_Clubber", "Instructions_Blank_Leader"}) {
      if (CountOf("Report_Text", "ReportID = :vID and Text_Name = :vName",
                  {IntValue("vID", 200), TextValue("vName", name)}) > 0)
        continue;
      Table1->Append();
      Table1->FieldByName("ReportID")->SetAsInteger(200);
      Table1->FieldByName("Text_Name")->SetAsString(name);
      Table1->FieldByName("Text_Value")->SetAsString(kBlankFormText);
      StampCreatedAndModified(Table1);
      Table1->Post();
    }
    // The carrier.
    OpenWorkTable(*Table1, "Gen_Carrier_Domain");
    if (!Table1->Locate("Carrier", Variant(std::string("Straight Talk")), {loCaseInsensitive})) {
      Table1->Append();
      Table1->FieldByName("Carrier")->SetAsString("Straight Talk");
      Table1->FieldByName("Domain")->SetAsString(kStraightTalkDomain);
      Table1->Post();
    }
    Table1->Close();
    ProgressTo(*this, 25);

    // The reminders; one whose number is in use is left for the user to
    // free, and the update runs again at the next start.
    CloseSharedInventoryDataSets();
    std::vector<std::string> notAdded;
    OpenWorkTable(*Table1, "Inventory");
    for (const TReminder& r : kReminders338) {
      if (!FindItemAnyCase(*Table1, r.Item)) {
        AppendReminder(*Table1, r, true);
        continue;
      }
      // The reminder an earlier run added is no item of the user's.
      if (Table1->FieldByName("Item_Number")->AsString() == r.Item &&
          Table1->FieldByName("Description")->AsString() == r.Description)
        continue;
      notAdded.push_back(r.Item);
      const std::string warning =
          std::string("WARNING: The update was unable to add the new \"") + r.Item + "\" \"" + r.Description +
          "\" Inventory item because that item_number value is already in use. \nPlease examine the inventory records "
          "and if the current " + r.Warned +
          " item is being used for something other than this specific reminder, edit the item_number of the existing "
          "record and change it to a different unused Rem__ number greater than 12, then TAB out of the field, save "
          "changes and allow the system to globally update records curently using the old item number to the new "
          "one. Then, exit and restart the application so this internal update may try again.";
      AddLogLine("");
      AddLogLine(warning);
      ShowWarningMessage(warning);
    }
    Table1->Close();
    ProgressTo(*this, 50);

    // The book awards.
    RunScript("delete from Gen_Book_Award where Book_ID = :vBook", {IntValue("vBook", 721)});
    OpenWorkTable(*Table1, "Gen_Book_Award");
    AddBookAwardsWhenMissing(*Table1, BookAwards338());
    Table1->Close();
    {
      std::vector<TScriptValue> values = {DateValue("vDate", 2018, 6, 30), TextValue("vItem", "67272")};
      std::string in;
      for (size_t i = 0; i < std::size(kExpiringBooks338); ++i) {
        values.push_back(IntValue("vB" + std::to_string(i), kExpiringBooks338[i]));
        in += std::string(in.empty() ? ":vB" : ", :vB") + std::to_string(i);
      }
      RunScript("update Gen_Book_Award set Expiration = :vDate where Item_Number = :vItem and Book_ID in (" + in + ")",
                values);
    }
    OpenWorkTable(*Table1, "Gen_Book_Award");
    AddBookAwardsWhenMissing(*Table1, MilestoneAwards338());
    Table1->Close();
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);

    if (!notAdded.empty()) {
      std::string list;
      for (const std::string& n : notAdded) list += (list.empty() ? "" : ", ") + n;
      throw Exception("The reminder item(s) " + list + " could not be added because the item number is already in use.");
    }
  });
}

}  // namespace ks
