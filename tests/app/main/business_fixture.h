// The main window's business routines over the starting folder's club year
// 2026-2027 (T&T meets on Wednesdays, weekly dues 2.00 and annual 35.00;
// Journey on Sundays, weekly dues 0.00), with the members' session rows,
// fees, payments, journal, handbooks and awards emptied and a household of
// the test's own.
// No box may appear while a whole-database transaction is held.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/currency.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {

// The starting folder without the members' session rows, fees, payments,
// journal, handbooks and awards, made once per test program: deleting the sample activity's
// rows in every test cost most of its start under the sanitizers.
class TEmptiedStartingFolder {
 public:
  static const std::string& Path() {
    static TEmptiedStartingFolder folder;
    return folder.FFolder;
  }

 private:
  TEmptiedStartingFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/kstest-emptied-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern;
    FFolder = FRoot + "/Data";
    // Not through CopyDataFolder: the starting folder's first copy in the
    // program is to be a test's, which verifies it whole.
    std::filesystem::create_directories(FFolder);
    for (const auto& e : std::filesystem::directory_iterator(StartingDataFolder()))
      std::filesystem::copy_file(e.path(), std::filesystem::path(FFolder) / e.path().filename());
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("Emptied");
    db.SetDirectory(FFolder);
    db.Open();
    // Optimised as well: every cursor opened on a table steps over its
    // deleted records, and the sample activity's were thousands.  The
    // last automatic IDs stay.
    for (const char* table :
         {"Person_Session", "Fee", "Payment", "Fee_Payment", "Deletion_Log", "Award", "Book", "Section"}) {
      for (const std::string& sql : {std::string("delete from ") + table, std::string("optimize table ") + table + " nobackup"}) {
        ksdb::TKSDBQuery q(nullptr);
        q.SetDatabaseName("Emptied");
        q.SetSQL(sql);
        q.ExecSQL();
      }
    }
    db.Close();
  }
  ~TEmptiedStartingFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FRoot, ignored);
  }
  std::string FRoot, FFolder;
};

class BusinessTest : public LoginTest {
 protected:
  std::string SourceDataFolder() override { return TEmptiedStartingFolder::Path(); }
  void SetUp() override {
    LoginTest::SetUp();
    ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    ks::SetCurrentClubYear("2026-2027");
    SetClubDate(ks::EncodeDate(2026, 11, 11));
    Exec("update \"Option\" set AutoCheckAttend = True, ProRateAnnualDues = False, SkipDuesForPriorWeeksIfAbsent = "
         "False, PayorNameForWaivedFees = 'Waived', Bal_Due_Days = 30");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9001, 'Tester', 'The Testers')");
    Household = 9001;
    ui().OnBox = [this](const ks::TMessageBoxRequest& r) {
      EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction()) << "a box inside a transaction: " << r.text;
    };
  }
  void TearDown() override {
    ui().OnBox = nullptr;
    LoginTest::TearDown();
  }

  void SetClubDate(ks::TDateTime aDate) {
    ks::SetCurrentClubDate(aDate);
    ks::SetCurrentWeekNumber(ks::TClubCalendarRoutines::GetWeekNumberFromClubDate(aDate));
  }

  // A member of the household with a primary role in the club; its ID.
  int32_t Member(int32_t aID, const std::string& aFirst, const std::string& aClub, const std::string& aType = "Clubber") {
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, "
         "Filing_Name, Member_Type, Status) values (" + std::to_string(aID) + ", " + std::to_string(Household) +
         ", '" + aFirst + "', 'Tester', '" + aFirst + "', '" + aFirst + " Tester', 'Tester, " + aFirst + "', '" +
         aType + "', 'Active')");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (" +
         std::to_string(aID) + ", '2026-2027', '" + aClub + "', '" + aType + "', 'Red', True)");
    return aID;
  }
  // The member's session rows of the club.
  void Sessions(int32_t aPerson, const std::string& aClub) { Main().CreateSessionPointRecords(aPerson, aClub, "Clubber"); }

  // The shared Person_Session table on the member's row of that date.
  ksdb::TKSDBTable& Row(int32_t aPerson, ks::TDateTime aDate) {
    ksdb::TKSDBTable& t = *Dm1().tblPerson_Session;
    if (!t.Active()) t.Open();
    t.Refresh();
    EXPECT_TRUE(t.Locate("Person_ID;Session_Date", ks::VarArrayOf({aPerson, ks::Variant::FromDateTime(aDate)}), {}));
    return t;
  }
  // Checks or unchecks the dues of a date as the session grids do.
  void CheckDues(int32_t aPerson, ks::TDateTime aDate, int aDuesPd, ks::Currency aAmount = {}) {
    ksdb::TKSDBTable& t = Row(aPerson, aDate);
    const int32_t before = t.FieldByName("Dues_Pd")->AsInteger();
    t.Edit();
    t.FieldByName("Dues_Pd")->SetAsInteger(aDuesPd);
    if (aDuesPd == 1) t.FieldByName("Dues_Pd_Amt")->SetAsCurrency(aAmount);
    Main().DuesPaymentIsFromLedger = false;
    Main().CreateOrEditDuesPayment(&t, before);
  }

  ks::Currency Money(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    return q.Eof() || q.Fields().Fields(0)->IsNull() ? ks::Currency() : q.Fields().Fields(0)->AsCurrency();
  }
  int Count(const std::string& aSql) { return std::stoi(Value("select count(*) from " + aSql)); }
  // The rows of Sql joined by "|", the columns of a row by ",".
  std::string Rows(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      if (!out.empty()) out += "|";
      for (int i = 0; i < q.Fields().Count(); ++i) out += (i ? "," : "") + q.Fields().Fields(i)->AsString();
    }
    return out;
  }

  int32_t Household = 0;
};

inline ks::Currency Cur(const char* aText) { return ks::StrToCurr(aText); }
inline ks::TDateTime Day(int y, int m, int d) { return ks::EncodeDate(y, m, d); }

}  // namespace kstest::foundation

namespace kstest::foundation {

// The money invariants over the whole database; each broken one as a line.
inline std::vector<std::string> BrokenMoneyInvariants() {
  const auto walk = [](const std::string& aSql, const std::function<void(ksdb::TKSDBQuery&)>& aRow) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) aRow(q);
  };
  const auto id = [](ksdb::TKSDBQuery& q, const char* aName) {
    ks::TField* f = q.FieldByName(aName);
    return f->IsNull() ? 0 : f->AsInteger();
  };
  const auto money = [](ksdb::TKSDBQuery& q, const char* aName) {
    ks::TField* f = q.FieldByName(aName);
    return f->IsNull() ? ks::Currency() : f->AsCurrency();
  };
  std::map<int32_t, ks::Currency> feeApplied, paymentApplied;
  std::map<int32_t, int32_t> paymentHousehold, personHousehold;
  std::set<int32_t> fees;
  // Each dues fee's member and year; each payment applied to one, with them.
  std::map<int32_t, std::pair<int32_t, std::string>> duesFees;
  std::set<std::tuple<int32_t, int32_t, std::string>> duesPaid;
  std::vector<std::string> broken;
  walk("select Fee_ID, Person_ID, Club_Year, For_Dues from Fee", [&](ksdb::TKSDBQuery& q) {
    fees.insert(id(q, "Fee_ID"));
    ks::TField* dues = q.FieldByName("For_Dues");
    if (!dues->IsNull() && dues->AsBoolean())
      duesFees[id(q, "Fee_ID")] = {id(q, "Person_ID"), q.FieldByName("Club_Year")->AsString()};
  });
  walk("select Payment_ID, Household_ID from Payment",
       [&](ksdb::TKSDBQuery& q) { paymentHousehold[id(q, "Payment_ID")] = id(q, "Household_ID"); });
  walk("select Person_ID, Household_ID from Person",
       [&](ksdb::TKSDBQuery& q) { personHousehold[id(q, "Person_ID")] = id(q, "Household_ID"); });
  walk("select Fee_ID, Payment_ID, Amount from Fee_Payment", [&](ksdb::TKSDBQuery& q) {
    feeApplied[id(q, "Fee_ID")] += money(q, "Amount");
    paymentApplied[id(q, "Payment_ID")] += money(q, "Amount");
    if (const auto d = duesFees.find(id(q, "Fee_ID")); d != duesFees.end())
      duesPaid.emplace(id(q, "Payment_ID"), d->second.first, d->second.second);
    if (!fees.count(id(q, "Fee_ID")) || !paymentHousehold.count(id(q, "Payment_ID")))
      broken.push_back("application of a missing fee or payment: " + std::to_string(id(q, "Fee_ID")) + ";" +
                       std::to_string(id(q, "Payment_ID")));
  });
  walk("select Fee_ID, Amount, Balance_Due from Fee", [&](ksdb::TKSDBQuery& q) {
    if (money(q, "Balance_Due") != money(q, "Amount") - feeApplied[id(q, "Fee_ID")])
      broken.push_back("fee balance: " + std::to_string(id(q, "Fee_ID")));
  });
  walk("select Payment_ID, Amount, Unapplied_Amt from Payment", [&](ksdb::TKSDBQuery& q) {
    if (money(q, "Unapplied_Amt") != money(q, "Amount") - paymentApplied[id(q, "Payment_ID")])
      broken.push_back("unapplied amount: " + std::to_string(id(q, "Payment_ID")));
  });
  walk("select Person_ID, Session_Date, Club_Year, Dues_Pd, Dues_Pd_Amt, Payment_ID from Person_Session",
       [&](ksdb::TKSDBQuery& q) {
         const std::string row = std::to_string(id(q, "Person_ID")) + " " + q.FieldByName("Session_Date")->AsString();
         const int32_t payment = id(q, "Payment_ID");
         if (id(q, "Dues_Pd") == 1) {
           const auto p = paymentHousehold.find(payment);
           if (p == paymentHousehold.end() || p->second != personHousehold[id(q, "Person_ID")])
             broken.push_back("paid date without its household's payment: " + row);
           if (!duesPaid.count({payment, id(q, "Person_ID"), q.FieldByName("Club_Year")->AsString()}))
             broken.push_back("paid date whose payment pays no dues fee of the member and year: " + row);
         } else if (payment != 0 || money(q, "Dues_Pd_Amt") != ks::Currency()) {
           broken.push_back("unpaid date with a payment: " + row);
         }
       });
  return broken;
}

}  // namespace kstest::foundation
