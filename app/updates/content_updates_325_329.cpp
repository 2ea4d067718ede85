// Content updates 325 to 329: blank inventory categories, the section
// names and the bonus sections of Grace in Action; the registry row of the
// accumulated section awards; the photo recount, the section group names,
// the book-award items and the fees' expense categories; and two updates
// that only tell their changes.
#include <map>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/main/main_routines.h"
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

// ---- the change lists, as each update writes them after its heading

const std::vector<std::string> kChanges325 = {
    "",
    "Fixes:",
    "[] Some multi-page reports (e.g. Clubber List, Leader List, Medical List) had an intermittent problem "
    "causing the first name at the top of the second and some subsequent pages to be missing. This problem "
    "has been fixed.",
    "[] The Check-in and Progress Report now includes multiple current handbooks. (A prior defect was "
    "limiting output to a single book.)",
    "[] The Award List Report, when grouped by Leader Name now keeps the entire group together and does a "
    "page break when necessary.",
    "[] All Inventory records representing a book or uniform will have the \"Expense Category\" value set to "
    "\"Designated\" if the value is blank.",
    "[] All Inventory records not related to a book or uniform will have the \"Expense Category\" value set "
    "to \"General\" if the value is blank.",
    "[] All Inventory records representing a book will have the \"Fee Category\" value set to \"Book\" if "
    "the value is blank.",
    "[] The Handbook Date Completion dialog now properly posts the date entered by keyboard (as opposed to "
    "selecting a date by mouse click).",
    "[] The Admin Book Awards grid now properly posts data when the keyboard is used to select the target "
    "award (as opposed to selecting an award by mouse click).",
    "[] The Check-in/Check-out Module: When selecting an Existing Group to create a Secondary database, LITs "
    "are now properly included or excluded based on the stored criteria and not the current checkbox "
    "settings. Also the check-out log now reflects accurate information about LITs.",
    "[] The Current Handbook Status Report: printing a second time from the Preview dialog no longer causes "
    "the message \"No data to display\".",
    "[] All contact information (e.g. phones and email) now prints on the Contact List reports for Clubber, "
    "Leader, and Household. A previous version only showed 3 records.",
    "[] Member Form: Checking the \"Registered\" checkbox on the Misc tab now correctly creates the Fee "
    "record for annual dues.",
    "",
    "Enhancements:",
    "[] T&T handbook sections related to \"Bring a Friend\" and \"Missions\" are now labeled as such to make "
    "it easy to identify those particular sections.",
    "[] Sparks Flight 3:16 booklets, the last section is renamed to \"Section 6 Attend Twice\"",
    "[] T&T book Grace in Action: The \"Bonus\" sections have been added.",
    "[] T&T book Grace in Action: Sections 1.6, 2.7, 3.7, and 4.7 have \"Review\" added to their names.",
    "[] T&T book Grace in Action: Sections 1.7, 2.8, 3.8 have \"GO!\" added to their names.",
    "[] All Truthscripts curriculum now have an additional section at the end to track having recited the "
    "entire passage in one sitting.",
    "[] The Award Message Dialog now allows on-the-fly selection of UA and UC awards for the Grace in Action "
    "book.",
    "",
};

const std::vector<std::string> kChanges327 = {
    "",
    "Fixes:",
    "[] The Member form's Unlock feature has been fixed (it was broken by the prior update)",
    "[] The Photo count is now properly updated when photos are added in a Secondary database. Note: This "
    "internal update will recount all photos to ensure accurate counts.",
    "[] Corrections are being made to the following Section records:  ",
    "   Section_ID 5355 Group_Name is corrected to \"Unit 4 Gold\"",
    "   Section_ID 5356 Group_Name is corrected to blank",
    "   Section_ID 5650 Group_Name value is corrected to \"Unit 1 Gold\"",
    "[] TruthScripts Philippians 2:12-18: All sections will have the Group_Name corrected to \"Phil "
    "2:12-18\" ",
    "[] Fee records with a blank Expense_Category will be updated to the expense_category value of the "
    "corresponding Inventory item record.",
    "[] The Award List grid and Ledger Fees List grid will now keep focus on the selected row and maintain "
    "expanded groups whenever the grid is refreshed after a record has been edited.",
    "[] The Award List and Ledger Fees List will now properly update timestamps when an item is marked as "
    "\"Received\" in a secondary database.",
    "[] The Check-in Grid: Fixed error that appeared when Dues Pd was checked first, before Attendance, and "
    "when no Fee for Dues existed.",
};

const std::vector<std::string> kChanges328 = {
    "",
    "Fixes:",
    "[] The Current Handbook Status Report - Detail type, now displays all of the sections in the Grace in "
    "Action book.",
    "[] Book completion percentages updated in a Secondary database will now be properly updated in the "
    "Primary database during the check-in processing.",
    "",
    "Enhancements:",
    "[] The Current Handbook Status Report - Summary type, now includes an additional page to show a count "
    "of each distinct award along with its Item Number. This may be helpful when planning your end-of-year "
    "supply order.",
    "[] The Current Handbook Status Report - Summary type, now includes a new \"Show Data\" button which "
    "will show you, right on the report dialog, a count of each distinct award along with its Item Number. "
    "This button is enabled only AFTER you have printed or previewed the complete report output. ",
    "[] The Current Handbook Status Report - Summary type, now includes a new grid that you may use to print "
    "or export the actual data derived by the Summary report processing. You must first print or preview the "
    "summary report in its entirety before the \"Show Data\" button is enabled.",
    "",
};

const std::vector<std::string> kChanges329 = {
    "",
    "Fixes:",
    "[] The Current Handbook Status Report - Summary type, now produces accurate information regarding the "
    "projected book award counts for Trek",
    "[] Ledger > Fees: Fixed a defect that could sometimes cause an error when this module was being opened.",
    "[] Photo List: The count of photos for each member is now automatically recalculated when the Resize or "
    "Resize All procedure is run.",
    "[] Member Form: Handbooks tab: Selecting a \"Primary\" checkbox now also automatically marks the same "
    "book as \"Current\".",
    "[] Trek 3 Bible Study and Essentials books: \"Bible Readings\" section now gets updated correctly when "
    "a separate Trek Bible Reading plan is completed.",
    "   IMPORTANT: If you have a Trek club, you should run the Completed Handbook report for your Trek club "
    "to get a list of clubbers who have already completed a Bible Reading plan. Then review that list and "
    "manually mark the \"Bible Readings\" section in their main Trek handbook as completed.",
    "[] Admin > Copy Themes Dialog now handles all non-club date records accurately.",
    "",
    "Enhancements:",
    "[] Member Form: Attendance grid has new popup menu items to make duplicate record cleanup easier.",
    "[] Optimize procedure: Now lists the name of any members that have more than one book designated as "
    "\"Primary\". (There should never be more than one primary book.)",
    "[] Optimize procedure: Now lists the name of any members with a null gender value. (Gender is a "
    "required field and is used for club assignments.)",
    "",
};

const std::vector<std::string> kChanges326 = {
    "",
    "Fixes:",
    "[] Added Gen_Accum_Section_Award to SystemTable.",
};
// The section names of update 325: the generic row where it exists, and
// every member row of the Section_ID.
struct TGenericSectionName {
  int32_t BookID;
  int32_t SectionID;
  const char* Name;
};
constexpr TGenericSectionName kSectionNames325[] = {
    {121, 3765, "Discovery 5:7 Bring a Friend"}, {122, 3861, "Discovery 6:5 Bring a Friend"},
    {131, 3901, "Challenge 1:7 Bring a Friend"}, {132, 3988, "Challenge 1:7 Bring a Friend"},
    {121, 3792, "Discovery 8:4 Missions"},       {122, 3859, "Discovery 6:3 Missions"},
    {122, 3860, "Discovery 6:4 Missions"},       {131, 3941, "Challenge 5:7 Missions"},
    {131, 3947, "Challenge 6:3 Missions"},       {201, 2856, "Section 6 Attend Twice"},
    {202, 5629, "Section 6 Attend Twice"},
};

// The books whose required-section count update 325 recounts.
constexpr int32_t kRecountedBooks325[] = {145, 580, 590, 600, 610, 620, 630, 640};

constexpr int32_t kGraceInAction = 145;

}  // namespace

void TFormUpdates::RunUpdate325() {
  RunInUpdateFrame(*this, 325, kChanges325, [this] {
    const char* const blankExpense = "(Expense_Category is null or Expense_Category = :vEmpty)";
    RunScript(std::string("update Inventory set Expense_Category = :vCategory where Is_Book = True and ") + blankExpense,
              {TextValue("vCategory", "Designated"), TextValue("vEmpty", "")});
    RunScript(std::string("update Inventory set Expense_Category = :vCategory where Is_Uniform = True and ") +
                  blankExpense,
              {TextValue("vCategory", "Designated"), TextValue("vEmpty", "")});
    RunScript(std::string("update Inventory set Expense_Category = :vCategory where Is_Uniform = False and Is_Book = "
                          "False and ") +
                  blankExpense,
              {TextValue("vCategory", "General"), TextValue("vEmpty", "")});
    RunScript("update Inventory set Fee_Category = :vCategory where Is_Book = True and (Fee_Category is null or "
              "Fee_Category = :vEmpty)",
              {TextValue("vCategory", "Book"), TextValue("vEmpty", "")});

    ksdb::TKSDBTable& generic = *DM1()->tblGen_Section;
    if (!generic.Active()) generic.Open();
    for (const TGenericSectionName& s : kSectionNames325) {
      if (!generic.Locate("Book_ID;Section_ID", VarArrayOf({Variant(s.BookID), Variant(s.SectionID)}), {})) continue;
      generic.Edit();
      generic.FieldByName("Section_Name")->SetAsString(s.Name);
      generic.Post();
    }
    for (const TGenericSectionName& s : kSectionNames325) {
      RunScript("update Section set Section_Name = :vName where Section_ID = :vSection",
                {TextValue("vName", s.Name), IntValue("vSection", s.SectionID)});
    }

    AddLogLine("Now adding the new Bonus sections to the generic Grace in Action book...");
    SetBookIDList({kGraceInAction});
    ImportGenSections();
    AddLogLine("Done.");

    ksdb::TKSDBTable& section = *DM1()->tblSection;
    section.Close();
    section.Open();
    ksdb::TKSDBQuery& sections = *Query2;
    if (!sections.Prepared()) {
      sections.Close();
      sections.SetSQL("select Book_ID, Section_ID, Section_Name from Gen_Section where Book_ID = :vBook_ID order by "
                      "Section_ID");
      sections.Prepare();
    }
    AddLogLine("Now adding the new Bonus sections to assigned Handbooks...");
    LetUpdateMessagesThrough();
    // Members of every status.
    AddMissingSections("select B.Person_ID, B.Book_ID, P.Filing_Name from Book B inner join Person P on P.Person_ID "
                       "= B.Person_ID where B.Book_ID = :vBook1 order by P.Filing_Name",
                       false, {kGraceInAction});
    Query1->Close();
    Query2->Close();
    Query2->UnPrepare();
    Query3->Close();
    cxProgressBar1->SetPosition(0);
    AddLogLine("Done.");

    AddLogLine("Now updating Unit_Order and Section_Order values to match generic the handbook...");
    LetUpdateMessagesThrough();
    UpdatePause(1000);
    ksdb::TKSDBQuery& rows = *Query1;
    rows.Close();
    rows.SetSQL("select Section_ID, Unit_Order, Section_Order, Section_Name from Gen_Section where Book_ID = :vBook");
    rows.ParamByName("vBook")->SetAsInteger(kGraceInAction);
    rows.Open();
    cxProgressBar1->SetMax(rows.RecordCount());
    cxProgressBar1->SetPosition(0);
    ksdb::TKSDBQuery& order = *Query3;
    order.Close();
    order.SetSQL("update Section set Unit_Order = :vUnit, Section_Order = :vOrder, Section_Name = :vName where "
                 "Section_ID = :vSection");
    order.Prepare();
    for (; !rows.Eof(); rows.Next()) {
      order.ParamByName("vUnit")->SetValue(rows.FieldByName("Unit_Order")->Value());
      order.ParamByName("vOrder")->SetValue(rows.FieldByName("Section_Order")->Value());
      order.ParamByName("vName")->SetValue(rows.FieldByName("Section_Name")->Value());
      order.ParamByName("vSection")->SetAsInteger(rows.FieldByName("Section_ID")->AsInteger());
      order.ExecSQL();
      cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    }
    order.UnPrepare();
    rows.Close();

    ksdb::TKSDBTable& books = *DM1()->tblGen_Book;
    if (!books.Active()) books.Open();
    for (int32_t id : kRecountedBooks325) {
      if (!books.Locate("Book_ID", Variant(id), {})) continue;
      books.Edit();
      books.FieldByName("Req_Section_Count")->SetAsInteger(GetRequiredSectionCount(id));
      books.Post();
    }
    books.Close();
    cxProgressBar1->SetPosition(0);
    AddLogLine("Done.");
    AddLogLine("");
    LetUpdateMessagesThrough();
  });
}

void TFormUpdates::RunUpdate326() {
  RunInUpdateFrame(*this, 326, kChanges326, [this] {
    ksdb::TKSDBTable& registry = *DM1()->tblSystemTable;
    if (!registry.Active()) registry.Open();
    if (!registry.Locate("PhysicalTableName", Variant(std::string("Gen_Accum_Section_Award")), {})) {
      registry.Append();
      registry.FieldByName("PhysicalTableName")->SetAsString("Gen_Accum_Section_Award");
      registry.FieldByName("DisplayName")->SetAsString("Generic Accum Section Award");
      registry.FieldByName("IncludeInPurge")->SetAsBoolean(false);
      registry.Post();
    }
    registry.Close();
    LetUpdateMessagesThrough();
    AddLogLine("");
  });
}

void TFormUpdates::RunUpdate327() {
  RunInUpdateFrame(
      *this, 327, kChanges327,
      [this] {
        LetUpdateMessagesThrough();
        // Every member's count from his Photo rows; one without any has 0.
        std::map<int32_t, int32_t> counts;
        {
          ksdb::TKSDBQuery& photos = *Query1;
          photos.Close();
          photos.SetSQL("select Person_ID, Count(Photo_ID) as Photo_Count from Photo where Person_ID is not null "
                        "group by Person_ID");
          photos.Open();
          for (; !photos.Eof(); photos.Next())
            counts[photos.FieldByName("Person_ID")->AsInteger()] = photos.FieldByName("Photo_Count")->AsInteger();
          photos.Close();
        }
        std::vector<std::pair<int32_t, int32_t>> changed;
        {
          ksdb::TKSDBQuery& people = *Query1;
          people.SetSQL("select Person_ID, Photos from Person");
          people.Open();
          for (; !people.Eof(); people.Next()) {
            const int32_t id = people.FieldByName("Person_ID")->AsInteger();
            const auto it = counts.find(id);
            const int32_t n = it == counts.end() ? 0 : it->second;
            TField* photos = people.FieldByName("Photos");
            if (photos->IsNull() || photos->AsInteger() != n) changed.emplace_back(id, n);
          }
          people.Close();
        }
        for (const auto& [id, n] : changed) {
          RunScript("update Person set Photos = :vCount where Person_ID = :vPerson",
                    {IntValue("vCount", n), IntValue("vPerson", id)});
        }
        AddLogLine("   The photo count has been redervied for all members.");

        RunScript("update Gen_Section set Group_Name = :vGold4 where Section_ID = :vS1; "
                  "update Gen_Section set Group_Name = :vEmpty where Section_ID = :vS2; "
                  "update Gen_Section set Group_Name = :vGold1 where Section_ID = :vS3; "
                  "update Section set Group_Name = :vGold4 where Section_ID = :vS1; "
                  "update Section set Group_Name = :vEmpty where Section_ID = :vS2; "
                  "update Section set Group_Name = :vGold1 where Section_ID = :vS3; "
                  "update Gen_Section set Group_Name = :vPhil where Book_ID = :vBook; "
                  "update Section set Group_Name = :vPhil where Book_ID = :vBook",
                  {TextValue("vGold4", "Unit 4 Gold"), TextValue("vEmpty", ""), TextValue("vGold1", "Unit 1 Gold"),
                   IntValue("vS1", 5355), IntValue("vS2", 5356), IntValue("vS3", 5650),
                   TextValue("vPhil", "Phil 2:12-18"), IntValue("vBook", 630)});
        RenameSectionGroupAwards("Group_Name = :vOld", {TextValue("vOld", "Philippians 2:12-18")}, "Phil 2:12-18");

        RunScript("update Inventory set Is_Book_Award = :vTrue where Item_Number = :vItem1; "
                  "update Inventory set Is_Book_Award = :vTrue where Item_Number = :vItem2; "
                  "update Inventory set Is_Book_Award = :vTrue where Item_Number = :vItem3",
                  {BoolValue("vTrue", true), TextValue("vItem1", "41494"), TextValue("vItem2", "41507"),
                   TextValue("vItem3", "11092")});

        // Fees without an expense category take their item's, when it has
        // one.
        std::vector<std::pair<int32_t, std::string>> fees;
        {
          ksdb::TKSDBQuery& rows = *Query1;
          rows.Close();
          rows.SetSQL("select F.Fee_ID, I.Expense_Category from Fee F inner join Inventory I on I.Item_Number = "
                      "F.Item_Number where (F.Expense_Category is null or F.Expense_Category = :vEmpty) and "
                      "I.Expense_Category is not null and I.Expense_Category <> :vEmpty");
          rows.ParamByName("vEmpty")->SetAsString("");
          rows.Open();
          for (; !rows.Eof(); rows.Next())
            fees.emplace_back(rows.FieldByName("Fee_ID")->AsInteger(), rows.FieldByName("Expense_Category")->AsString());
          rows.Close();
        }
        for (const auto& [id, category] : fees) {
          RunScript("update Fee set Expense_Category = :vCategory where Fee_ID = :vFee",
                    {TextValue("vCategory", category), IntValue("vFee", id)});
        }
        AddLogLine("");
        LetUpdateMessagesThrough();
      },
      TUpdateClosing::WithoutBlankLine);
}

void TFormUpdates::RunUpdate328() { RunInUpdateFrame(*this, 328, kChanges328, {}, TUpdateClosing::WithoutBlankLine); }

void TFormUpdates::RunUpdate329() { RunInUpdateFrame(*this, 329, kChanges329, {}, TUpdateClosing::WithoutBlankLine); }

}  // namespace ks
