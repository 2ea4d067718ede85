// Guards that nest: a routine's transaction joins the one its caller holds,
// so the caller's commit or rollback decides for all of it.
#include "app/foundation/database_transaction.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

// Checks how transaction guards behave when one is opened inside another, by renaming three
// members and reading back which names were kept. Each member starts as N and its number, so a
// rolled back test reads N9101|N9102|N9103. An inner guard joins the transaction of the outer one,
// and the outer end settles the changes of both.
class NestedTransactionTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    for (int id : {9101, 9102, 9103}) Member(id, "N" + std::to_string(id), "T&T");
  }
  void Rename(int aID, const std::string& aName) {
    Exec("update Person set First_Name = '" + aName + "' where Person_ID = " + std::to_string(aID));
  }
  std::string Names() {
    return Value("select First_Name from Person where Person_ID = 9101") + "|" +
           Value("select First_Name from Person where Person_ID = 9102") + "|" +
           Value("select First_Name from Person where Person_ID = 9103");
  }
};

TEST_F(NestedTransactionTest, TheOuterGuardDecidesForTheJoinedOne) {
  {
    SCOPED_TRACE("outer rollback");
    ks::TDatabaseTransaction outer;
    Rename(9101, "A");
    {
      ks::TDatabaseTransaction inner;
      EXPECT_TRUE(inner.Joined());
      Rename(9102, "B");
      // The inner commit ends nothing by itself: the database is still in the transaction, and the
      // rollback below undoes B as well.
      inner.Commit();
    }
    EXPECT_TRUE(Dm0().KSDBDatabase1->InTransaction());
    Rename(9103, "C");
    outer.Rollback();
    EXPECT_EQ(Names(), "N9101|N9102|N9103");
  }
  {
    SCOPED_TRACE("outer commit");
    ks::TDatabaseTransaction outer;
    // The rollback above restored the names, so this block starts from the same values.
    Rename(9101, "A");
    {
      ks::TDatabaseTransaction inner;
      Rename(9102, "B");
      inner.Commit();
    }
    Rename(9103, "C");
    EXPECT_NO_THROW(outer.Commit());
    EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
    EXPECT_EQ(Names(), "A|B|C");
  }
}

TEST_F(NestedTransactionTest, AnInnerRollbackRollsTheOuterCommitBackAndRaises) {
  // The second pass needs the names unchanged by the first, which the check at the end of the loop
  // confirms.
  for (const bool byException : {false, true}) {
    SCOPED_TRACE(byException ? "inner unwound by an exception" : "inner rolled back");
    ks::TDatabaseTransaction outer;
    Rename(9101, "A");
    try {
      ks::TDatabaseTransaction inner;
      Rename(9102, "B");
      // Leaves the inner guard with neither commit nor rollback called, so its destructor has to
      // mark the failure.
      if (byException) throw std::runtime_error("the inner step failed");
      inner.Rollback("the inner step failed");
    } catch (const std::runtime_error&) {
    }
    // Work after the inner failure still runs, but is lost with the rest.
    Rename(9103, "C");
    try {
      // The outer commit must not pass silently: it rolls back and raises, so the caller learns
      // that nothing was kept.
      outer.Commit();
      ADD_FAILURE() << "the outer commit kept a transaction whose inner part failed";
    } catch (const ks::ENestedTransactionFailed& e) {
      // The message carries the reason given to the inner rollback, or says that an exception was
      // raised.
      EXPECT_NE(std::string(e.what()).find(byException ? "raised" : "the inner step failed"), std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
    EXPECT_EQ(Names(), "N9101|N9102|N9103");
  }
}

TEST_F(NestedTransactionTest, AnInnerGuardsBoxesWaitForTheOuterEnd) {
  // The fixture fails a box shown while the transaction is held.
  ui().Expect(Box::Information("kept by the inner guard"));
  ks::TDatabaseTransaction outer;
  {
    ks::TDatabaseTransaction inner;
    // The box is held back past the inner commit and shown once the outer guard has ended the
    // transaction.
    ks::ShowGuardedInformation("kept by the inner guard");
    inner.Commit();
  }
  outer.Commit();
}

TEST_F(NestedTransactionTest, ATransactionLeftOpenWithoutAGuardIsCommittedFirst) {
  // Started on the database itself, so no guard holds it and there is nothing for a new guard to
  // join.
  Dm0().KSDBDatabase1->StartTransaction(nullptr);
  Rename(9101, "A");
  {
    ks::TDatabaseTransaction guard;
    EXPECT_FALSE(guard.Joined());
    Rename(9102, "B");
    // Undoes B only, because A was committed when the guard was opened.
    guard.Rollback();
  }
  EXPECT_EQ(Names(), "A|N9102|N9103");
}

}  // namespace
}  // namespace kstest::foundation
