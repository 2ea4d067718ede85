// Content updates 344 to 348: the TeamKID base clubs and items, the book
// awards of the memory-verse pins, the 2019-2020 curriculum and catalogue,
// the single "Any" or "English" translation of the download, Bible and pin
// books, and the custom book of one church with its item and vendor.
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/dm1.h"
#include "app/main/main_routines.h"
#include "app/updates/content_update_items.h"
#include "app/updates/content_update_sql.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/runtime/variant.h"

namespace ks {

namespace {

// ---- the church of the custom book, and its book

const char* const kChurchVendorName = "Cornerstone Community Church";
const char* const kChurchWebsite = "https://www.example.org/curriculum";
const char* const kChurchNote = "Custom curriculum of Cornerstone Community Church (book 920).";
const char* const kCustomItemNumber = "CC920";
constexpr int32_t kChurchVendorID = 101;
constexpr int32_t kLifeWayVendorID = 102;
const char* const kLifeWayName = "LifeWay";

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges344 = {
    "",
    "Fixes:",
    "[] Data Import Utility: Fixed an issue that sometimes allowed duplicate Emergency phone numbers to exist after "
    "an import.",
    "[] Fee and Inventory Quick Reference Dialogs: Fixed problem of having a blank Description if the item selected "
    "had a Status = Discontinued.",
    "[] Registration Window: Saving and Restoring a custom layout now works on the Leaders grid too.",
    "[] Admin > Club Setup > Club Calendars: Adding a new session date mid-year now correctly handles adding the new "
    "date for Leader-in-Training roles.",
    "[] Database Check-out/Check-in: The Person.Yrs_of_Service and Person.Service_Pin_Yrs were not getting updated "
    "reliably during the Check IN of a Secondary Database when attendance was marked for a leader in a Secondary "
    "database.",
    "[] Leader Service History Report: For LIT's, the report now displays the correct attendance ratio for the club "
    "in which they serve as an LIT. (It was previously showing attendance ratio of their primary club instead of the "
    "LIT club.)",
    "[] Removed duplicate record (Section 4:4 Silver) from Grace in Action.",
    "",
    "Enhancements:",
    "[] Registration Window: A new dropdown checklist allows you to select specific Status values in case you want "
    "to display member records of those in the household who are Archived or Graduated.",
    "[] Household List: A new dropdown checklist allows you to select specific Status values.",
    "[] Household Select Dialog (invoked from the \"Assign Hh\" button in the Member form's toolbar): now includes "
    "options to show only Active households, Active and Inactive, or All (regardless of status). A new Status column "
    "has been added. The grid also now supports column filtering.",
    "[] Current Handbook Status Report (Detailed): Now includes the Entrance Booklet sections above the list of "
    "required sections. Note: These sections will only appear if the clubber still has their Entrance Booklet "
    "marked as a \"Current\" book.",
    "[] The New Year Setup now uses the same Weekly and Annual Dues amounts from the prior club year for any Club "
    "Names that exist in the prior year. If no match is found, or there is no prior club year, the Weekly and Annual "
    "Dues amounts will be set to $0.00.",
    "[] The New Year Setup now has options to archive clubbers and/or leaders who have not attended since a specific "
    "date.",
    "[] The New Year Setup now has options to let you select which permission values are reset (e.g. Medical, "
    "Activity, Photo, Travel, Other) for the new club year.",
    "[] The Review sections in the Trek books: \"His Story\", \"His Love\", \"His People\" have been shortened. "
    "(e.g. \"Lesson 1:1-7 Review\" is now \"Lesson 1 Review\")",
    "[] The \"Bring a Friend\" sections in Trek books \"His Love\", \"His People\", \"His Story\" have been changed "
    "to NOT required.",
    "[] To enable book award triggering for leaders assigned to the \"Ravir\" base club and working on curriculum "
    "associated to that club (e.g. Truthscripts, Take it to Heart), we have modified the Admin > Awards > Book "
    "Awards screen and changed Truthscripts awards to trigger when the book is marked completed.",
    "[] To enable KSdb to track LifeWay TeamKID clubs, we have added new base club names of: TeamKID, TeamKID "
    "Preschool, TeamKID Younger, and TeamKID Older. We have also added three TeamKID books to the curriculum and "
    "inventory.",
    "",
};

const std::vector<std::string> kChanges345 = {
    "",
    "Enhancements:",
    "[] The following books are being added: ",
    "   - Sparks \"SkyStormer Essentials\" ",
    "   - T&T \"Start Zone (Yr4)\" ",
    "   - T&T \"Discovery of Grace\" ",
    "   - T&T \"Discovery of Grace Essentials\" ",
    "",
    "[] Inventory records related to the books listed above are also being added. ",
    "   IMPORTANT! Please note that this is not a full update of the Inventory items. We are still working on "
    "updating all of the Inventory items to match the new 2019-2020 Ravir Ministry Guide. Be sure to check for "
    "another update around the second week of August.",
    "",
};

const std::vector<std::string> kChanges346 = {
    "",
    "",
    "Fixes:",
    "[] Now correctly keeping a book's Translation In_Use values in sync between Inventory records and multiple "
    "instances of the Entrance booklets (e.g. Start Zone (Yr1), (Yr2) etc). Therefore, now when you change any "
    "In_Use value, it will update all related records.",
    "",
    "Enhancements:",
    "[] The following books are being added to support the request to display the Start Zone sections within the "
    "main T&T handbook. ",
    "   - T&T \"Grace in Action w/Start Zone\" ",
    "   - T&T \"Evidence of Grace w/Start Zone\" ",
    "   - T&T \"Agents of Grace w/Start Zone\" ",
    "   - T&T \"Discovery of Grace w/Start Zone\" ",
    "[] The following books are being added to support the request for additional Journey curriculum. ",
    "   - Journey Advocates Series: \"Explore Science and Culture\" ",
    "   - Journey Advocates Series: \"Examine Biblical Evidence\" ",
    "   - Journey Advocates Series: \"Speak Truth in Love\" ",
    "   - Journey Advocates Series: \"Search for Meaning\" ",
    "[] \"Disciples Bible Study (Yr2)\" has been added to allow this book to be assigned a second time to support "
    "Ravir HQ's option of repeating this book in Journey clubs.",
    "[] Trek Bible Study review section names have been changed so they are less verbose. For example: 'Lesson "
    "1:1-7 Review' is now simply 'Lesson 1 Review'.",
    "",
};

const std::vector<std::string> kChanges347 = {
    "",
    "Enhancements:",
    "[] This will update Inventory records to match all items from the 2019-2020 Ravir Ministry Catalog. Note: The "
    "prior release of build 5.8.0.1 only included Inventory items related to curriculum, whereas this update "
    "addresses all remaining catalog items.",
    "[] Corrections are being made to three Inventory items: 55263, 82368, and 95004. These are all packages of "
    "Spanish entrance booklets. The 2019-2020 catalog changed the standard package qty to 10 and there is now a "
    "multipack of 25, thus we are correcting the records to use the appropriate values in the \"Item_Number\" and "
    "\"Multipack_Item_Number\" fields. (The related item numbers that will now be used to support book assignments "
    "are: 55264, 82369, and 95005).",
    "[] Handbook Assignment Dialog now has new \"Primary\" and \"Current\" checkboxes so you can easily set the "
    "status of the new book.",
    "[] Clubber and Leader List grids: A message dialog is no longer displayed when you turn Calculations \"On\". ",
    "[] The \"Ravir GO\" section has been added to the T&T Discovery of Grace books (not Essentials). This new "
    "section is displayed under the Review/Extra Credit tab. Note: We selected item 98008 \"Ravir GO Emblem - Red\" "
    "as the applicable award. If you prefer a different award, open the generic book under Admin > Curriculum, then "
    "select the Units and Sections tab and edit the \"1st Award for completing the single section\" value.",
    "",
};

const std::vector<std::string> kChanges348 = {
    "",
    "Fixes:",
    "[] Attendance Report: When running the report for a prior club year, the captions for Subtitle and Averages "
    "will now be accurate.",
    "",
    "Enhancements:",
    "[] The following custom book and related inventory item is being added to support a club that has written "
    "their own curriculum.",
    "[] The \"Mission: Pray & GO\" sections are being added to the T&T \"Discovery of Grace\" book.",
    "",
};

const char* const kToDoTranslations =
    "[] IMPORTANT ToDo for YOU: The new additions to the curriculum will have all translation versions set as \"In "
    "Use\", therefore if your club will not be using one or more translations you will need to open the generic "
    "handbook record under Admin > Curriculum and clear the \"In Use\" checkbox for translations your club does not "
    "use. Remember you can and should set the default translation for all new handbook assignments under Admin > "
    "Options > Misc. Also remember that each individual member's Preferred Translation value will override this club "
    "default value. If you change your club's default translation, the system will ask you if you would like to "
    "update all existing member records (that are currently using the former translation) to the new Default "
    "Translation. ";
const char* const kToDoPointValues =
    "[] IMPORTANT ToDo for YOU: You will need to customize the section point values for the new curriculum just "
    "added to ensure the points awarded are in line with your club standards. Go to Admin > Curriculum and click the "
    "\"Set Point Values\" button in the toolbar. In this Section Point Values dialog you should select the new books "
    "listed above and set the Required and Extra Credit point values.";
const char* const kToDoSellPrices =
    "[] IMPORTANT ToDo for YOU: If you track Fees for books and/or uniforms, be sure to review the Sell Price on "
    "items you use. An easy way to do this is to use the Inventory List grid and apply a filter to show \"Is Book = "
    "True\" so you can have a short list of ONLY those items that represent books. After you have reviewed books, "
    "clear the filter and apply a new filter of \"Is Uniform = True\" to see only those items related to uniforms.";
const char* const kToDoCustomBook =
    "[] IMPORTANT ToDo for YOU: If you will be using the new book(s) listed above, you will need to customize the "
    "section point values for the new curriculum just added to ensure the points awarded are in line with your club "
    "standards. Go to Admin > Curriculum and click the \"Set Point Values\" button in the toolbar. In this Section "
    "Point Values dialog you should select the new book(s) listed above and set the Required and Extra Credit point "
    "values.";

// ---- update 344

const std::vector<std::pair<std::string, std::string>> kTrekReviewNames = {
    {"Lesson 1:1-7 Review", "Lesson 1 Review"},
    {"Lesson 2:1-7 Review", "Lesson 2 Review"},
    {"Lesson 3:1-7 Review", "Lesson 3 Review"},
    {"Lesson 4:1-7 Review", "Lesson 4 Review"},
};

struct TExpiration {
  std::vector<std::string> Items;
  int Year, Month, Day;
};
const std::vector<TExpiration> kBookAwardExpirations344 = {
    {{"96683"}, 2018, 6, 30},
    {{"41494", "41507"}, 2015, 6, 30},
    {{"10751", "12394", "12386", "12378"}, 2009, 6, 30},
    {{"16993", "49234"}, 2010, 6, 30},
    {{"18201"}, 2008, 6, 30},
    {{"41697"}, 2014, 6, 30},
};

constexpr int32_t kDuplicateSection = 5666;
constexpr int32_t kKeptSection = 5355;

const char* const kTeamKIDClubs[] = {"TeamKID", "TeamKID Preschool", "TeamKID Younger", "TeamKID Older"};
constexpr int32_t kFirstTeamKIDOrder = 230;

struct TPinAward {
  int32_t Book;
  const char* Item;
  const char* Name;
};
constexpr TPinAward kPinAwards[] = {
    {500, "46181", "Take It To Heart Pin - Isaiah 53"},
    {510, "44290", "Take It To Heart Pin - Ephesians 2:1-13"},
    {520, "46990", "Take It To Heart Pin - 1 Corinthians 13"},
    {530, "50307", "Take It To Heart Pin - Ephesians 6:10-19"},
    {540, "55976", "Take It To Heart Pin - Philippians 4:1-13"},
    {550, "64266", "Take It To Heart Pin - Proverbs 3:1-13"},
    {560, "65040", "Take It To Heart Pin - John 10:1-15"},
    {570, "70640", "Take It To Heart Pin - Romans 6:1-13"},
    {580, "76566", "Verse Memory Pin - Psalm 1"},
    {590, "76574", "Verse Memory Pin - Psalm 23"},
    {600, "78431", "Verse Memory Pin - Psalm 78"},
    {610, "80282", "Verse Memory Pin - Romans 8"},
    {620, "82551", "Verse Memory Pin - 1 John 1"},
    {630, "90876", "Verse Memory Pin - Philippians 2"},
    {640, "94518", "Verse Memory Pin - James 1"},
};

const std::vector<int32_t> kNotRequiredSections344 = {5630, 5631, 5632, 5633, 6376, 6410, 5634, 5635};

const std::vector<std::pair<std::string, std::string>> kTranslationItemMoves344 = {
    {"92866", "92870"}, {"92832", "92834"}, {"92858", "92860"}, {"92840", "92842"}, {"92950", "92952"},
    {"74105", "74107"}, {"74121", "74123"}, {"74113", "74115"}, {"34162", "34166"}, {"34138", "34140"},
    {"34154", "34156"}, {"34146", "34148"}, {"96254", "96655"}, {"96220", "96621"}, {"96246", "96647"},
    {"96238", "96639"}, {"93743", "93736"}, {"92323", "92128"}, {"92349", "92144"}, {"92331", "92136"},
};

// ---- update 346

// The placeholder item of a download or Bible book, by its books.
struct TPlaceholder {
  int32_t From, To;
  const char* Item;
  bool KJVRowOnly;  // else every row of the books
};
const std::vector<TPlaceholder> kPlaceholders = {
    {580, 640, "PDF-TS", true},      {500, 570, "PDF-Heart", true},  {700, 700, "PDF-Bronze", false},
    {701, 701, "PDF-Silver", false}, {702, 702, "PDF-Gold", false},  {703, 703, "PDF-Bees", false},
    {704, 704, "PDF-ABCs", false},   {705, 705, "PDF-Loves", false}, {706, 706, "PDF-Made", false},
    {707, 707, "PDF-Offers", false}, {708, 708, "PDF-Speaks", false}, {710, 710, "PDF-Ten", true},
    {195, 199, "BIBLE-Trek", true},  {801, 808, "BIBLE-Jrny", true},
};

struct TSpanishRow {
  int32_t Book;
  const char* Item;
};
constexpr TSpanishRow kSpanishRows[] = {{740, "93525"}, {741, "96884"}, {742, "98808"}};

// ---- update 347

constexpr std::pair<int32_t, int32_t> kBookOrders347[] = {
    {237, 120}, {135, 173}, {154, 174}, {145, 175}, {155, 176}, {146, 177}, {148, 178}, {156, 179}, {136, 180},
    {137, 181}, {157, 182}, {138, 183}, {139, 184}, {149, 185}, {707, 186}, {708, 187}, {352, 452}, {351, 453},
};

// ---- update 348

const char* const kTeamKIDItems[][2] = {
    {"005806431", "TeamKID Younger"}, {"005806432", "TeamKID Older"}, {"005806437", "TeamKID Preschool"}};
const std::vector<std::string> kPhotoItems348 = {"82992", "97771", "71634", "71609", "71626", "71617"};

// The Trek review names in Table's rows of Books.
void RenameTrekReviews(const std::string& Table, const std::vector<int32_t>& Books) {
  std::string script;
  std::vector<TScriptValue> values;
  AddIntValues(values, "vBook", Books);
  for (size_t i = 0; i < kTrekReviewNames.size(); ++i) {
    const std::string k = std::to_string(i + 1);
    if (!script.empty()) script += "; ";
    script += "update " + Table + " set Section_Name = :vNew" + k + " where Section_Name = :vOld" + k +
              " and Book_ID in " + ParamList("vBook", Books.size());
    values.push_back(TextValue("vOld" + k, kTrekReviewNames[i].first));
    values.push_back(TextValue("vNew" + k, kTrekReviewNames[i].second));
  }
  RunScript(script, values);
}

bool TranslationExists(int32_t Book, const std::string& Translation) {
  return ScriptCount("select Count(Book_ID) from Gen_Book_Translation where Book_ID = :vBook and Translation = :vTr",
                     {IntValue("vBook", Book), TextValue("vTr", Translation)}) > 0;
}

// Gives Vendor_ID From, and the items of that vendor, the ID To.
void MoveVendor(int32_t From, int32_t To) {
  RunScript("update Vendor set vendor_id = :vTo where vendor_id = :vFrom; "
            "update Inventory set Vendor_ID = :vTo where Vendor_ID = :vFrom",
            {IntValue("vFrom", From), IntValue("vTo", To)});
}

// The vendor ID of the first row named Name (exact match); 0 without one.
int32_t VendorIDOf(const std::string& Name) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select vendor_id from Vendor where vendor_name = :vName order by vendor_id");
  q.ParamByName("vName")->SetAsString(Name);
  q.Open();
  const int32_t id = q.Eof() ? 0 : q.FieldByName("vendor_id")->AsInteger();
  q.Close();
  return id;
}

bool VendorIDTaken(int32_t ID) {
  return ScriptCount("select Count(vendor_id) from Vendor where vendor_id = :vID", {IntValue("vID", ID)}) > 0;
}

}  // namespace

void TFormUpdates::RunUpdate344() {
  RunInUpdateFrame(*this, 344, "(released July 2019)", kChanges344, [this] {
    LetUpdateMessagesThrough();
    const std::vector<int32_t> trekBibleStudies = {186, 188, 190, 192};
    RenameTrekReviews("Gen_Section", trekBibleStudies);
    RenameTrekReviews("Section", trekBibleStudies);

    {
      std::string script;
      std::vector<TScriptValue> values;
      for (size_t i = 0; i < kBookAwardExpirations344.size(); ++i) {
        const TExpiration& e = kBookAwardExpirations344[i];
        const std::string k = std::to_string(i + 1);
        if (!script.empty()) script += "; ";
        script += "update Gen_Book_Award set Expiration = :vDate" + k + " where Item_Number in " +
                  ParamList("vItem" + k + "_", e.Items.size());
        values.push_back(DateValue("vDate" + k, e.Year, e.Month, e.Day));
        AddTextValues(values, "vItem" + k + "_", e.Items);
      }
      RunScript(script, values);
    }
    LetUpdateMessagesThrough();

    // Section 5666 was a duplicate of 5355: its completions move there. A
    // member without a 5355 row gets one; a 5355 already completed keeps
    // its own date.
    {
      struct TCompletion {
        int32_t Person, Book;
        TDateTime Date;
      };
      std::vector<TCompletion> completions;
      ksdb::TKSDBQuery& q = *Query1;
      q.Close();
      q.SetSQL("select Person_ID, Book_ID, Completed_Date from Section where Section_ID = :vDuplicate and Completed "
               "= :vYes");
      q.ParamByName("vDuplicate")->SetAsInteger(kDuplicateSection);
      q.ParamByName("vYes")->SetAsString("Yes");
      q.Open();
      for (; !q.Eof(); q.Next()) {
        completions.push_back({q.FieldByName("Person_ID")->AsInteger(), q.FieldByName("Book_ID")->AsInteger(),
                               q.FieldByName("Completed_Date")->AsDateTime()});
      }
      q.Close();
      // Members whose book's curriculum has no 5355 keep their 5666 row.
      std::vector<int32_t> uncarried;
      for (const TCompletion& c : completions) {
        const std::vector<TScriptValue> who = {IntValue("vPerson", c.Person), IntValue("vKept", kKeptSection)};
        const std::string count = "select Count(Person_ID) from Section where Person_ID = :vPerson and Section_ID = "
                                  ":vKept";
        if (ScriptCount(count, who) == 0) {
          FormMain()->CreateSectionRecord(c.Person, c.Book, kKeptSection);
          if (ScriptCount(count, who) == 0) {
            uncarried.push_back(c.Person);
            continue;
          }
          FormMain()->SetNewSectionAsCompleted(c.Person, c.Book, kKeptSection, c.Date);
          continue;
        }
        ksdb::TKSDBQuery& set = *Query2;
        set.Close();
        set.SetSQL("update Section set Completed = :vYes, Completed_Date = :vDate where Person_ID = :vPerson and "
                   "Section_ID = :vKept and (Completed is null or Completed <> :vYes)");
        set.ParamByName("vYes")->SetAsString("Yes");
        set.ParamByName("vDate")->SetAsDate(c.Date);
        set.ParamByName("vPerson")->SetAsInteger(c.Person);
        set.ParamByName("vKept")->SetAsInteger(kKeptSection);
        set.ExecSQL();
        set.Close();
      }
      std::vector<TScriptValue> values = {IntValue("vDuplicate", kDuplicateSection)};
      AddIntValues(values, "vUncarried", uncarried);
      RunScript("delete from Section where Section_ID = :vDuplicate" +
                    (uncarried.empty() ? std::string() : " and Person_ID not in " + ParamList("vUncarried", uncarried.size())),
                values);
    }

    if (ScriptCount("select Count(Base_Club) from Gen_Base_Club where Base_Club = :vClub",
                    {TextValue("vClub", kTeamKIDClubs[0])}) == 0) {
      TDatabaseTransaction transaction;
      int32_t order = kFirstTeamKIDOrder;
      for (const char* club : kTeamKIDClubs) {
        RunScript("insert into Gen_Base_Club (Base_Club, Logical_Order, Club_Status) values (:vClub, :vOrder, "
                  ":vStatus)",
                  {TextValue("vClub", club), IntValue("vOrder", order++), TextValue("vStatus", "Active")});
      }
      transaction.Commit();
    }
    LetUpdateMessagesThrough();

    std::vector<int32_t> pinBooks;
    for (const TPinAward& a : kPinAwards) pinBooks.push_back(a.Book);
    if (ScriptCount("select Count(Book_ID) from Gen_Book_Award where Book_ID = :vBook",
                    {IntValue("vBook", kPinAwards[0].Book)}) == 0) {
      TDatabaseTransaction transaction;
      for (const TPinAward& a : kPinAwards) {
        RunScript("insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name, Effective, Expiration) values "
                  "(:vBook, :vItem, :vName, :vEffective, :vExpiration)",
                  {IntValue("vBook", a.Book), TextValue("vItem", a.Item), TextValue("vName", a.Name),
                   DateValue("vEffective", 1950, 1, 1), DateValue("vExpiration", 2030, 12, 31)});
      }
      transaction.Commit();
    }
    LetUpdateMessagesThrough();

    {
      std::vector<TScriptValue> values = {BoolValue("vTrue", true), TextValue("vEmpty", ""), TextValue("vNo", "No"),
                                          IntValue("vCount", 33), IntValue("vFirstTrek", 186),
                                          IntValue("vLastTrek", 193)};
      AddIntValues(values, "vPin", pinBooks);
      AddIntValues(values, "vSection", kNotRequiredSections344);
      const std::string pins = ParamList("vPin", pinBooks.size());
      const std::string sections = ParamList("vSection", kNotRequiredSections344.size());
      RunScript("delete from Gen_Section_Group_Award where Book_ID in " + pins +
                    "; update Inventory set Is_Book_Award = :vTrue where Item_Number in (select Item_Number from "
                    "Gen_Book_Award where Book_ID in " + pins +
                    "); update Gen_Section set Group_Name = :vEmpty where Book_ID in " + pins +
                    "; update Gen_Section set Required = :vNo where Section_ID in " + sections +
                    "; update Section set Required = :vNo where Section_ID in " + sections +
                    "; update Gen_Book set Req_Section_Count = :vCount where Book_ID between :vFirstTrek and "
                    ":vLastTrek",
                values);
    }
    LetUpdateMessagesThrough();

    {
      std::string script;
      std::vector<TScriptValue> values;
      for (size_t i = 0; i < kTranslationItemMoves344.size(); ++i) {
        const std::string k = std::to_string(i + 1);
        if (!script.empty()) script += "; ";
        script += "update Gen_Book_Translation set Item_Number = :vNew" + k + " where Item_Number = :vOld" + k;
        values.push_back(TextValue("vOld" + k, kTranslationItemMoves344[i].first));
        values.push_back(TextValue("vNew" + k, kTranslationItemMoves344[i].second));
      }
      RunScript(script, values);
    }

    RequireShippedTable("temp_gen_base_club");
    {
      ksdb::TKSDBTable& clubs = *DM1()->tblGen_Base_Club;
      if (!clubs.Active()) clubs.Open();
      ksdb::TKSDBTable shipped(nullptr);
      shipped.SetDatabaseName(RavirDatabaseName);
      shipped.SetTableName("temp_gen_base_club");
      shipped.Open();
      for (shipped.First(); !shipped.Eof(); shipped.Next()) {
        if (!clubs.Locate("Base_Club", Variant(shipped.FieldByName("Base_Club")->AsString()), {})) continue;
        clubs.Edit();
        clubs.FieldByName("Logo")->SetAsString(shipped.FieldByName("Logo")->AsString());
        clubs.Post();
      }
      shipped.Close();
      clubs.Close();
    }

    {
      std::vector<std::string> olds;
      for (const auto& [from, to] : kTranslationItemMoves344) olds.push_back(from);
      std::vector<TScriptValue> values = {TextValue("vStatus", "Discontinued")};
      AddTextValues(values, "vItem", olds);
      RunScript("update Inventory set Status = :vStatus where Item_Number in " + ParamList("vItem", olds.size()),
                values);
    }
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate345() {
  RunInUpdateFrame(*this, 345, "(released July 2019)", kChanges345, [this] {
    RunInventoryUpdatesForNewCatalog("19");
    RunScript("delete from Gen_Inventory_Category where category_name not in (select Category from Inventory where "
              "Category is not null)");
    ProgressTo(*this, 50);

    SetBookIDList({138, 139, 237, 135, 901, 902, 903});
    ImportShippedCurriculum();
    ProgressTo(*this, 75);

    RunScript("update Gen_Book_Award set Expiration = :vExpiration where Book_ID = :vBook and Item_Number = :vItem",
              {DateValue("vExpiration", 2019, 6, 30), IntValue("vBook", 137), TextValue("vItem", "34726")});
    if (ScriptCount("select Count(Book_ID) from Gen_Book_Award where Book_ID = :vBook and Item_Number = :vItem",
                    {IntValue("vBook", 137), TextValue("vItem", "34727")}) == 0) {
      RunScript("insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name, Effective, Expiration) values (:vBook, "
                ":vItem, :vName, :vEffective, :vExpiration)",
                {IntValue("vBook", 137), TextValue("vItem", "34727"),
                 TextValue("vName", "T&T: Agents of Grace Essentials Certificate"), DateValue("vEffective", 2019, 7, 1),
                 DateValue("vExpiration", 2030, 12, 31)});
    }

    AddLogLine("");
    AddLogLine(kToDoTranslations);
    AddLogLine("");
    AddLogLine(kToDoPointValues);
    AddLogLine("");
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate346() {
  RunInUpdateFrame(*this, 346, "(released September 2019)", kChanges346, [this] {
    // The award corrections.
    RunScript("update Gen_Accum_Book_Award set Expiration = :vDate where Item_Number = :vItem",
              {DateValue("vDate", 2008, 6, 30), TextValue("vItem", "18201")});
    LetUpdateMessagesThrough();
    const std::vector<TScriptValue> unset = {BoolValue("vTrue", true), BoolValue("vFalse", false)};
    for (const char* table : {"Gen_Book_Award", "Gen_Accum_Book_Award"}) {
      RunScript(std::string("update Inventory set Is_Book_Award = :vTrue where (Is_Book_Award = :vFalse or "
                            "Is_Book_Award is null) and Item_Number in (select Item_Number from ") +
                    table + ")",
                unset);
    }
    RunScript("update Award set Note = REPLACE(:vRankSection WITH :vRank IN Note) where Note like :vRankLike; "
              "update Award set Note = REPLACE(:vGreen WITH :vGreenNew IN Note) where Note like :vGreenLike and "
              "Book_ID in (:vGreen1, :vGreen2); "
              "update Award set Note = REPLACE(:vRed WITH :vRedNew IN Note) where Note like :vRedLike and Book_ID = "
              ":vRedBook",
              {TextValue("vRankSection", "Rank Section"), TextValue("vRank", "Rank"),
               TextValue("vRankLike", "%Rank Section%"), TextValue("vGreen", "Green Jewel 2 in"),
               TextValue("vGreenNew", "Green Jewel 2 - Missions in"), TextValue("vGreenLike", "%Green Jewel 2 in%"),
               IntValue("vGreen1", 210), IntValue("vGreen2", 235), TextValue("vRed", "Red Jewel 2 in"),
               TextValue("vRedNew", "Red Jewel 2 - Missions in"), TextValue("vRedLike", "%Red Jewel 2 in%"),
               IntValue("vRedBook", 225)});
    RenameTrekReviews("Gen_Section", {187, 189, 191, 193});
    {
      const std::pair<const char*, const char*> awardItems[] = {
          {"Gen_Accum_Book_Award", "Item_Number"},        {"Gen_Accum_Section_Award", "Item_Number"},
          {"Gen_Book_Award", "Item_Number"},              {"Gen_Event_Award", "Item_Number"},
          {"Gen_Section_Group_Award", "Item_Number"},     {"Gen_Attendance_Award", "Award_Item_Number"},
          {"Gen_Journey_Pin_Award", "Award_1_Item_Number"}, {"Gen_Journey_Pin_Award", "Award_2_Item_Number"},
      };
      for (const auto& [table, column] : awardItems) {
        RunScript(std::string("update Inventory set Is_Award = :vTrue where (Is_Award = :vFalse or Is_Award is null) "
                              "and Item_Number in (select ") +
                      column + " from " + table + " where " + column + " is not null)",
                  unset);
      }
    }
    LetUpdateMessagesThrough();

    RunScript("update Book set Book_Name = :vName where Book_ID = :vBook",
              {TextValue("vName", "Witnesses Bible Study"), IntValue("vBook", 370)});
    ProgressTo(*this, 50);

    SetBookIDList({138, 139, 237, 135, 154, 155, 156, 157, 352, 370, 390, 391, 392, 393, 901, 902, 903});
    const std::vector<TScriptValue> kjv = {TextValue("vKJV", "KJV"), TextValue("vAny", "Any")};
    if (!TranslationExists(80, "Any")) {
      std::vector<TScriptValue> values = kjv;
      AddIntValues(values, "vBook", {80, 81, 85, 86, 90, 91, 94, 95});
      const std::string books = ParamList("vBook", 8);
      RunScript("delete from Gen_Book_Translation where Book_ID in " + books + " and Translation <> :vKJV; "
                "update Gen_Book_Translation set Translation = :vAny where Book_ID in " + books +
                " and Translation = :vKJV",
                values);
    }

    ImportShippedCurriculum();
    ProgressTo(*this, 80);

    auto range = [](int32_t From, int32_t To) {
      return std::vector<TScriptValue>{IntValue("vFrom", From), IntValue("vTo", To)};
    };
    const std::string inRange = "Book_ID between :vFrom and :vTo";
    if (!TranslationExists(580, "Any")) {
      for (const TPlaceholder& p : kPlaceholders) {
        std::vector<TScriptValue> values = range(p.From, p.To);
        values.push_back(TextValue("vItem", p.Item));
        if (p.KJVRowOnly) {
          MoveTranslations(inRange, values, {"KJV"}, "Any", "Note = NULL, Item_Number = :vItem");
        } else {
          RunScript("update Gen_Book_Translation set Item_Number = :vItem where " + inRange, values);
        }
      }
      MoveTranslations(inRange, range(10, 24), {"KJV"}, "Any");
      MoveTranslations(inRange, range(740, 743), {"KJV"}, "English", "Note = NULL");
      for (int32_t book : {149, 709}) {
        // Every row of the book: its translations as they are.
        std::vector<std::string> translations;
        ksdb::TKSDBQuery& q = *Query1;
        q.Close();
        q.SetSQL("select Translation from Gen_Book_Translation where Book_ID = :vBook");
        q.ParamByName("vBook")->SetAsInteger(book);
        q.Open();
        for (; !q.Eof(); q.Next()) translations.push_back(q.FieldByName("Translation")->AsString());
        q.Close();
        if (!translations.empty())
          MoveTranslations("Book_ID = :vBook", {IntValue("vBook", book)}, translations, "Any", "Note = NULL");
      }
      RunScript("update Gen_Book_Translation set Note = NULL where Book_ID = :vBook", {IntValue("vBook", 320)});
      MoveTranslations(inRange, range(410, 412), {"NIV"}, "English");
    }

    // Always: the books keep their one row, and the Spanish booklets theirs.
    {
      std::string script;
      std::vector<TScriptValue> values = {TextValue("vAny", "Any"), TextValue("vEnglish", "English")};
      const std::pair<int32_t, int32_t> anyOnly[] = {{710, 710}, {10, 24}, {500, 640}, {195, 199}, {801, 808}};
      int n = 0;
      for (const auto& [from, to] : anyOnly) {
        const std::string k = std::to_string(++n);
        if (!script.empty()) script += "; ";
        script += "delete from Gen_Book_Translation where Book_ID between :vFrom" + k + " and :vTo" + k +
                  " and Translation <> :vAny";
        values.push_back(IntValue("vFrom" + k, from));
        values.push_back(IntValue("vTo" + k, to));
      }
      script += "; delete from Gen_Book_Translation where Book_ID between :vEnglishFrom and :vEnglishTo and "
                "Translation <> :vEnglish";
      values.push_back(IntValue("vEnglishFrom", 740));
      values.push_back(IntValue("vEnglishTo", 743));
      RunScript(script, values);
    }
    {
      TDatabaseTransaction transaction;
      for (const TSpanishRow& r : kSpanishRows) {
        RunScript("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (:vBook, "
                  ":vSpanish, :vItem, :vTrue)",
                  {IntValue("vBook", r.Book), TextValue("vSpanish", "Spanish"), TextValue("vItem", r.Item),
                   BoolValue("vTrue", true)});
      }
      transaction.Commit();
    }
    for (const TPlaceholder& p : kPlaceholders) {
      std::vector<TScriptValue> values = range(p.From, p.To);
      values.push_back(TextValue("vItem", p.Item));
      RunScript("update Book set Item_Number = :vItem where " + inRange, values);
    }

    if (!TranslationExists(299, "Any")) {
      RunScript("delete from Gen_Book_Translation where Book_ID in (:vBook1, :vBook2) and Translation <> :vKJV; "
                "update Gen_Book_Translation set Translation = :vAny, Note = NULL where Book_ID in (:vBook1, :vBook2) "
                "and Translation = :vKJV",
                {TextValue("vKJV", "KJV"), TextValue("vAny", "Any"), IntValue("vBook1", 299), IntValue("vBook2", 300)});
    }
    RunScript("update Gen_Book_Translation set In_Use = :vFalse where Translation = :vCSB",
              {BoolValue("vFalse", false), TextValue("vCSB", "CSB")});

    AddLogLine("");
    AddLogLine(kToDoTranslations);
    AddLogLine("");
    AddLogLine(kToDoPointValues);
    AddLogLine("");
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate347() {
  RunInUpdateFrame(*this, 347, "(released September 2019)", kChanges347, [this] {
    LetUpdateMessagesThrough();
    RequireShippedTable("temp_Inventory");
    RunScript("update temp_Inventory set Update_Required = :vTrue", {BoolValue("vTrue", true)});
    {
      std::string script;
      std::vector<TScriptValue> values;
      int n = 0;
      for (const auto& [book, order] : kBookOrders347) {
        const std::string k = std::to_string(++n);
        if (!script.empty()) script += "; ";
        script += "update Gen_Book set ClubOrder_BookOrder = :vOrder" + k + " where Book_ID = :vBook" + k;
        values.push_back(IntValue("vBook" + k, book));
        values.push_back(IntValue("vOrder" + k, order));
      }
      RunScript(script, values);
    }
    RunInventoryUpdatesForNewCatalog("19");
    AddLogLine("");
    AddLogLine(kToDoSellPrices);
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

void TFormUpdates::RunUpdate348() {
  RunInUpdateFrame(*this, 348, "(released October 16, 2019)", kChanges348, [this] {
    LetUpdateMessagesThrough();
    RunScript("update Gen_Book_Award set Effective = :vDate where Book_ID = :vBook and Item_Number = :vItem",
              {DateValue("vDate", 2014, 8, 1), IntValue("vBook", 721), TextValue("vItem", "11092")});
    CloseSharedInventoryDataSets();

    // The church's vendor at 101 and LifeWay at 102, each with its own
    // items; a vendor that held one of those IDs moves above the highest.
    {
      TDatabaseTransaction transaction;
      int32_t lifeWay = VendorIDOf(kLifeWayName);
      const int32_t church = VendorIDOf(kChurchVendorName);
      int32_t next = ScriptCount("select Max(vendor_id) from Vendor") + 1;
      if (next <= kLifeWayVendorID) next = kLifeWayVendorID + 1;
      if (church != kChurchVendorID && VendorIDTaken(kChurchVendorID)) {
        if (lifeWay == kChurchVendorID) lifeWay = next;
        MoveVendor(kChurchVendorID, next++);
      }
      if (church == 0) {
        // With its ID at once: an insert without one would store an empty
        // key.
        RunScript("insert into Vendor (vendor_id, vendor_name, Website, Note) values (:vID, :vName, :vWebsite, "
                  ":vNote)",
                  {IntValue("vID", kChurchVendorID), TextValue("vName", kChurchVendorName),
                   TextValue("vWebsite", kChurchWebsite), TextValue("vNote", kChurchNote)});
      } else if (church != kChurchVendorID) {
        MoveVendor(church, kChurchVendorID);
      }
      // Without a LifeWay row no item moves.
      if (lifeWay != 0 && lifeWay != kLifeWayVendorID) {
        if (VendorIDTaken(kLifeWayVendorID)) MoveVendor(kLifeWayVendorID, next++);
        MoveVendor(lifeWay, kLifeWayVendorID);
      }
      transaction.Commit();
    }

    RequireShippedTable("temp_Inventory");
    {
      ksdb::TKSDBTable& items = *Table1;
      items.Close();
      items.SetTableName("Inventory");
      items.SetIndexName("Item_Number_ndx");
      items.Open();
      ksdb::TKSDBQuery& shipped = *Query1;
      shipped.Close();
      shipped.SetSQL("select * from temp_Inventory where Item_Number = :vItem");
      shipped.ParamByName("vItem")->SetAsString(kCustomItemNumber);
      shipped.Open();
      if (!shipped.Eof()) {
        const std::string number = shipped.FieldByName("Item_Number")->AsString();
        try {
          if (!items.Locate("Item_Number", Variant(number), {loCaseInsensitive})) {
            items.Append();
            for (const char* column :
                 {"Item_Number", "group_id", "group_item_order", "Description", "Category", "Sell_Price",
                  "Detailed_Description", "Cost", "Unit", "Pkg_Qty", "Multipack_Available", "Multipack_Item_Number",
                  "Multipack_Description", "Multipack_Qty", "Multipack_Cost", "Multipack_Ordering", "Is_Fee",
                  "Is_Award", "Is_Book", "Is_Book_Award", "Is_Donation_Award", "Is_Uniform", "In_Use", "For_Dues",
                  "Dues_Club_Year", "Obsolete", "Is_Reviewed", "Base_Club", "Expense_Category", "Fee_Category",
                  "Vendor_ID", "Status", "Internal_Use", "Update_Required", "Superseded", "Superseded_By",
                  "Superseded_Date", "Created_By", "Modified_By"}) {
              items.FieldByName(column)->SetValue(shipped.FieldByName(column)->Value());
            }
            for (const char* column : {"qty_in_stock", "Order_Level", "Order_Qty"})
              items.FieldByName(column)->SetAsInteger(0);
            const TDateTime now = UiNow();
            items.FieldByName("Created")->SetAsDateTime(now);
            items.FieldByName("Modified")->SetAsDateTime(now);
            items.Post();
          }
        } catch (const std::exception&) {
          if (IsEditMode(items.State())) items.Cancel();
          AddLogLine("... unable to add new Inventory Item " + number + " \"" +
                     shipped.FieldByName("Description")->AsString() + "\" because this Item Number already exists." +
                     "You should review this Inventory Item and verify its accuracy with the " + "latest catalog.");
        }
      }
      shipped.Close();

      for (const auto& item : kTeamKIDItems) {
        RunScript("update Inventory set Vendor_ID = :vVendor, Base_Club = :vClub where Item_Number = :vItem",
                  {IntValue("vVendor", kLifeWayVendorID), TextValue("vClub", item[1]), TextValue("vItem", item[0])});
      }
      items.FlushBuffers();
      items.Close();
      items.SetIndexName("");
    }

    RequireShippedTable("temp_Inventory_Photo");
    {
      ksdb::TKSDBTable& photos = *Table1;
      photos.Close();
      photos.SetTableName("Inventory_Photo");
      photos.SetExclusive(true);
      photos.SetIndexName("Item_Number_ndx");
      try {
        photos.Open();
        ksdb::TKSDBQuery& shipped = *Query1;
        shipped.Close();
        shipped.SetSQL("select Item_Number, Image_JPG, Created, Created_By, Modified, Modified_By from "
                       "temp_Inventory_Photo where Item_Number in " +
                       ParamList("vItem", kPhotoItems348.size()));
        for (size_t i = 0; i < kPhotoItems348.size(); ++i)
          shipped.ParamByName("vItem" + std::to_string(i + 1))->SetAsString(kPhotoItems348[i]);
        shipped.Open();
        int count = 0;
        for (shipped.First(); !shipped.Eof(); shipped.Next()) ++count;
        cxProgressBar1->SetMax(count);
        cxProgressBar1->SetPosition(0);
        for (shipped.First(); !shipped.Eof(); shipped.Next()) {
          const std::string number = shipped.FieldByName("Item_Number")->AsString();
          if (photos.Locate("Item_Number", Variant(number), {})) {
            photos.Edit();
          } else {
            photos.Append();
            photos.FieldByName("Item_Number")->SetAsString(number);
          }
          for (const char* column : {"Image_JPG", "Created", "Created_By", "Modified", "Modified_By"})
            photos.FieldByName(column)->SetValue(shipped.FieldByName(column)->Value());
          photos.Post();
          cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
          LetUpdateMessagesThrough();
        }
        shipped.Close();
        photos.FlushBuffers();
      } catch (...) {
        if (IsEditMode(photos.State())) photos.Cancel();
        photos.Close();
        photos.SetExclusive(false);
        photos.SetIndexName("");
        cxProgressBar1->SetMax(100);
        throw;
      }
      photos.Close();
      photos.SetExclusive(false);
      photos.SetIndexName("");
      cxProgressBar1->SetMax(100);
      cxProgressBar1->SetPosition(50);
      UpdatePause(1000);
    }

    SetBookIDList({138, 157, 920});
    {
      ksdb::TKSDBTable& translations = *DM1()->tblGen_Book_Translation;
      if (!translations.Active()) translations.Open();
    }
    ImportGenBooks();
    ImportGenSections();
    ImportGenBookTranslations();
    ImportGenBookClubs();
    ImportGenSectionGroups();
    ImportGenSectionGroupAwards();
    ProgressTo(*this, 80);

    AddNewHandbookSection();

    {
      struct TOrder {
        int32_t Section, Unit, Order;
      };
      std::vector<TOrder> orders;
      ksdb::TKSDBQuery& q = *Query1;
      q.Close();
      q.SetSQL("select Section_ID, Unit_Order, Section_Order from Gen_Section where Book_ID in (:vBook1, :vBook2)");
      q.ParamByName("vBook1")->SetAsInteger(138);
      q.ParamByName("vBook2")->SetAsInteger(157);
      q.Open();
      for (; !q.Eof(); q.Next()) {
        orders.push_back({q.FieldByName("Section_ID")->AsInteger(), q.FieldByName("Unit_Order")->AsInteger(),
                          q.FieldByName("Section_Order")->AsInteger()});
      }
      q.Close();
      for (const TOrder& o : orders) {
        RunScript("update Section set Unit_Order = :vUnit, Section_Order = :vOrder where Section_ID = :vSection and "
                  "Book_ID in (:vBook1, :vBook2)",
                  {IntValue("vUnit", o.Unit), IntValue("vOrder", o.Order), IntValue("vSection", o.Section),
                   IntValue("vBook1", 138), IntValue("vBook2", 157)});
      }
    }

    AddLogLine("");
    AddLogLine(kToDoCustomBook);
    AddLogLine("");
    ProgressTo(*this, 100);
    cxProgressBar1->SetPosition(0);
  });
}

}  // namespace ks
