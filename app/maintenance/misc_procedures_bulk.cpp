// The bulk resets, each in one transaction: every handbook deleted, the
// inventory counts and orders cleared, every member's net points spent on
// the current club date; and the two walks without one: the fee balances
// recomputed and the Trek guideposts completed with their lessons.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The households list, the check-in list and the inventory list.
constexpr int kMiscHouseholdsList = 10;
constexpr int kMiscCheckInList = 11;
constexpr int kMiscInventoryList = 17;

// The Trek Billboard Series handbook.
constexpr int32_t kTrekBillboardBook = 166;

// Each lesson of book 166 with guideposts, in order: the k-th pairs with
// guideposts 1945 + 2k and 1946 + 2k.
const std::vector<int32_t>& GuidepostLessons() {
  static const std::vector<int32_t> lessons = {1726, 1727, 1728, 1729, 1730, 1731, 1732, 1733, 1734, 1735, 1736,
                                               1737, 1754, 1755, 1756, 1757, 1759, 1760, 1761, 1762, 1764, 1765,
                                               1766, 1767};
  return lessons;
}

// The two guideposts of a lesson, or {0, 0} for a lesson without them.
std::pair<int32_t, int32_t> GuidepostsOfLesson(int32_t aSection_ID) {
  const std::vector<int32_t>& lessons = GuidepostLessons();
  for (size_t k = 0; k < lessons.size(); ++k) {
    if (lessons[k] == aSection_ID) {
      const int32_t first = 1945 + 2 * static_cast<int32_t>(k);
      return {first, first + 1};
    }
  }
  return {0, 0};
}

}  // namespace

void TFormDBMiscUtils::cxButtonDeleteAllHandbooksClick(TPersistent*) {
  RunInTransaction(
      cxButtonDeleteAllHandbooks,
      "Are you sure you want to delete ALL Handbooks for ALL Members and ALL Awards related to those Handbooks and "
      "their Sections?",
      {},
      [this] {
        cxProgressBar1->SetMax(7);
        const char* const statements[] = {"delete from Section",
                                          "delete from Book",
                                          "delete from Award where Award_Source = 'Section'",
                                          "delete from Award where Award_Source = 'Book'",
                                          "update Person set Primary_Book = ''",
                                          "update Person set Primary_Book_ID = 0"};
        int step = 0;
        for (const char* sql : statements) {
          TRavirQuery(sql).Exec();
          cxProgressBar1->SetPosition(++step);
        }
      },
      {kMiscHouseholdsList});
}

void TFormDBMiscUtils::cxButtonResetInventoryClick(TPersistent*) {
  RunInTransaction(cxButtonResetInventory,
                   "Are you sure you want to reset the Qty in Stock, Order Level, and Order Qty to Zero for All "
                   "Inventory Items?  Note: The Qty on Order, Last Order Date and Last Order ID, and On Order values "
                   "will be set to null.",
                   {},
                   [] {
                     for (const char* sql : {"update Inventory set qty_in_stock = 0", "update Inventory set Order_Level = 0",
                                             "update Inventory set Order_Qty = 0",
                                             "update Inventory set Last_Ordered = null",
                                             "update Inventory set Last_Order_ID = null",
                                             "update Inventory set is_on_order = False"})
                       TRavirQuery(sql).Exec();
                   },
                   {kMiscInventoryList});
}

void TFormDBMiscUtils::cxButtonResetInventoryQOOClick(TPersistent*) {
  RunInTransaction(cxButtonResetInventoryQOO,
                   "Are you sure you want to clear the values for \"On Order\", \"Last Order ID\", and \"Last Ordered "
                   "Date\" for All Inventory Items?",
                   {"Inventory"},
                   [] {
                     for (const char* sql : {"update Inventory set Last_Ordered = null",
                                             "update Inventory set Last_Order_ID = null",
                                             "update Inventory set is_on_order = False"})
                       TRavirQuery(sql).Exec();
                   },
                   {kMiscInventoryList});
}

void TFormDBMiscUtils::cxButtonResetMemberPointsToZeroClick(TPersistent*) {
  RunInTransaction(
      cxButtonResetMemberPointsToZero,
      "Are you sure you want to reset the Net Points for All Members to Zero? \r\rNote: This is accomplished by "
      "effectively \"spending\" each member's total net points. The database tracks the number of points spent for "
      "each weekly session, in this case the expenditure will be attributed to the Current Club Date as indicated in "
      "the Current Club Date field in the tool bar of the Main Form.",
      {"Person_Session"},
      [this] {
        const std::string year = CurrentClubYear();
        const TDateTime date = CurrentClubDate();
        // Only a member with a row on the current club date can spend his
        // points there; every other member keeps his spent points, and so
        // his net points.
        std::set<int32_t> onTheDate;
        {
          TRavirQuery rows("select Person_ID from Person_Session where Session_Date = :vSession_Date");
          rows.Date("vSession_Date", date);
          for (ksdb::TKSDBQuery& r = rows.Open(); !r.Eof(); r.Next()) onTheDate.insert(r.Fields().Fields(0)->AsInteger());
        }
        TRavirQuery members("select Person_ID from Person");
        ksdb::TKSDBQuery& m = members.Open();
        cxProgressBar1->SetMax(members.RowCount());
        cxProgressBar1->SetPosition(0);
        TRavirQuery zero(
            "update Person_Session set Points_Spent = 0 where Person_ID = :vPerson_ID and Club_Year = :vClub_Year");
        zero.Query().Prepare();
        TRavirQuery spend(
            "update Person_Session set Points_Spent = :vPoints_Spent where Person_ID = :vPerson_ID and Session_Date "
            "= :vSession_Date");
        spend.Query().Prepare();
        for (m.First(); !m.Eof(); m.Next()) {
          const int32_t person = m.Fields().Fields(0)->AsInteger();
          if (onTheDate.count(person) != 0) {
            zero.Int("vPerson_ID", person).Str("vClub_Year", year).Exec();
            const int32_t net = FormMain()->GetPersonNetPoints(person, year);
            spend.Int("vPoints_Spent", net).Int("vPerson_ID", person).Date("vSession_Date", date).Exec();
          }
          cxProgressBar1->StepIt();
        }
      },
      {kMiscCheckInList, kMiscHouseholdsList});
}

void TFormDBMiscUtils::cxButtonRecalcBalanceOnAllFeesClick(TPersistent*) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo("This procedure will recalculate the Balance Due on All Fee records for All Club Years. The Admin > "
                "Database Utilities > Optimize procedure does this only for the Current Club Year, thus if you have "
                "several Fees from a prior year that are displaying an inaccurate Balance Due and you do not want to "
                "edit them individually, run this procedure.\r\rDo you want to run this procedure?"))
    return;
  cxLabelMessage->SetVisible(true);
  cxProgressBar1->SetPosition(0);
  DisableAllProcedureButtons();
  SetMessage("Recalculating the Balance Due on all Fees...");
  std::vector<int32_t> fees;
  {
    TRavirQuery q("select Fee_ID from Fee");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) fees.push_back(r.Fields().Fields(0)->AsInteger());
  }
  cxProgressBar1->SetMax(static_cast<int>(fees.size()));
  for (int32_t fee : fees) {
    FormMain()->UpdateTheBalanceDueOnFee(fee);
    cxProgressBar1->StepIt();
    if (Application != nullptr) Application->ProcessMessages();
  }
  SetMessage("Done.");
  EnableAllProcedureButtons();
}

void TFormDBMiscUtils::cxButtonSetGuidepostsAsCompletedClick(TPersistent*) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo("This procedure will review all Trek Billboard Series handbooks and set the Guidepost sections as "
                "\"Completed\" if their related main Lesson section has been completed. The completion date used "
                "will be that of the related Lesson.\r\rNote: The new Guidepost sections were added in mid-year and "
                "thus would not have been available to mark as completed through the normal course of recording "
                "handbook progress. This procedure was created to save you the time and trouble of having to go back "
                "and manually edit those newly added sections. It should be noted however that the Guidepost "
                "Completed Date value may not be accurate since the date being used is that of the related "
                "\"Lesson\".\r\rDo you want to run this procedure?"))
    return;
  cxLabelMessage->SetVisible(true);
  cxProgressBar1->SetPosition(0);
  DisableAllProcedureButtons();
  TRavirQuery members(
      "select P.Person_ID, P.Filing_Name from Person P, Book B where P.Person_ID = B.Person_ID and B.Book_ID = "
      ":vBook_ID order by P.Filing_Name");
  members.Int("vBook_ID", kTrekBillboardBook);
  ksdb::TKSDBQuery& m = members.Open();
  const int32_t count = members.RowCount();
  cxProgressBar1->SetMax(count);
  SetMessage(std::to_string(count) + " Trek Billboard Series handbooks will be reviewed...");
  PauseWithMessages(2000);
  TRavirQuery lessons(
      "select Section_ID, Completed, Completed_Date from Section where Person_ID = :vPerson_ID and Book_ID = "
      ":vBook_ID and Section_Name like 'Lesson%'");
  TRavirQuery guidepost(
      "update Section set Completed = 'Yes', Completed_Date = :vCompleted_Date where Person_ID = :vPerson_ID and "
      "Book_ID = :vBook_ID and Section_ID = :vSection_ID");
  guidepost.Query().Prepare();
  for (m.First(); !m.Eof(); m.Next()) {
    const int32_t person = m.FieldByName("Person_ID")->AsInteger();
    SetMessage("Now reviewing Guidepost sections for: " + m.FieldByName("Filing_Name")->AsString());
    lessons.Query().Close();
    lessons.Int("vPerson_ID", person).Int("vBook_ID", kTrekBillboardBook);
    // The lessons read first: the updates change the same table.
    std::vector<std::pair<int32_t, TDateTime>> done;
    for (ksdb::TKSDBQuery& l = lessons.Open(); !l.Eof(); l.Next()) {
      if (l.FieldByName("Completed")->AsString() != "Yes") continue;
      done.emplace_back(l.FieldByName("Section_ID")->AsInteger(), l.FieldByName("Completed_Date")->AsDateTime());
    }
    lessons.Query().Close();
    for (const auto& [lesson, date] : done) {
      const auto [first, second] = GuidepostsOfLesson(lesson);
      if (first == 0) continue;
      for (int32_t section : {first, second}) {
        guidepost.Date("vCompleted_Date", date).Int("vPerson_ID", person).Int("vBook_ID", kTrekBillboardBook);
        guidepost.Int("vSection_ID", section).Exec();
      }
    }
    cxProgressBar1->StepIt();
    PauseWithMessages(1000);
  }
  SetMessage("Done.");
  PauseWithMessages(2000);
  cxProgressBar1->SetPosition(0);
  SetMessage("");
  EnableAllProcedureButtons();
}

}  // namespace ks
