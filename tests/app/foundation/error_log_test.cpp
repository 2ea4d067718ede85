// The error log and the advice for dataset errors, over real engine errors
// where a test can make them and constructed ones otherwise.
#include "app/foundation/error_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Opening the data modules in SetUp gives each of these tests a live Dm1() with its tables. The
// test of logging before that point runs on the bare FoundationTest under another name, because
// this SetUp would spoil its starting state.
class ErrorLogTest : public kstest::foundation::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
  }
  // The descriptions of the log's rows, oldest first.
  std::vector<std::string> Logged() { return kstest::foundation::ErrorLogDescriptions(); }
  // Opens the table only if it is closed, so repeated calls return the same table with its current
  // row and state. The retry test depends on that: it passes Admin() to HandleDataSetError several
  // times and expects the tries to add up.
  ksdb::TKSDBTable& Admin() {
    ksdb::TKSDBTable& t = *Dm1().tblAdministration;
    if (!t.Active()) t.Open();
    return t;
  }
};

TEST_F(ErrorLogTest, ARowBeforeLoginAndAMissingTable) {
  SetVersion("1.2.0.7", 1207);
  WriteErrorLog("TFormTest.Run: it broke");
  ksdb::TKSDBTable& log = *Dm1().tblError_Log;
  log.Last();
  EXPECT_EQ(log.FieldByName("User_Id")->AsInteger(), 0);
  EXPECT_EQ(log.FieldByName("User_Screen_Name")->AsString(), "");
  EXPECT_EQ(log.FieldByName("Error_Description")->AsString(), "TFormTest.Run: it broke");
  EXPECT_EQ(log.FieldByName("Version")->AsString(), "1.2.0.7");
  EXPECT_GT(log.FieldByName("Error_Timestamp")->AsDateTime(), 0);

  // The table is closed before its three files are removed, so the next write has to open it again
  // and meets the missing files.
  log.Close();
  for (const char* ext : {".dat", ".idx", ".blb"}) fs::remove(DataFolder() + "/Error_Log" + ext);
  EXPECT_THROW(WriteErrorLog("lost"), ksdb::EKSDBEngineError);
  // A failed write must not leave the table inserting, or a half-made row would be waiting for
  // whoever uses the table next.
  EXPECT_NE(log.State(), dsInsert);
}

// Every stamp comes from the UI clock (the virtual one here, far from the
// system's); what is logged before the tables module exists goes to
// standard error with its moment instead of being lost.
using ErrorLogClock = kstest::foundation::FoundationTest;
TEST_F(ErrorLogClock, BeforeTheTablesOnStandardErrorAfterInTheTableByTheUiClock) {
  // The check of standard error below means something only while the tables module does not exist,
  // so this is asserted before anything is logged.
  ASSERT_EQ(DM1(), nullptr);
  const TDateTime early = Application->Now();
  testing::internal::CaptureStderr();
  WriteErrorLog("LoadEngineBufferSettings: it broke early");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            FormatDateTime("yyyy-mm-dd hh:nn:ss", early) + " LoadEngineBufferSettings: it broke early\n");

  OpenDataModules();
  const TDateTime late = Application->Now();
  // TDateTime counts in days, so the two clocks must be more than one day apart. If they were
  // close, a stamp wrongly taken from the system clock could pass the comparison at the end.
  ASSERT_GT(std::abs(late - Now()), 1.0) << "the UI clock must differ from the system's for this test";
  WriteErrorLog("TFormTest.Run: it broke later");
  ksdb::TKSDBTable& log = *Dm1().tblError_Log;
  log.Last();
  EXPECT_EQ(log.FieldByName("Error_Description")->AsString(), "TFormTest.Run: it broke later");
  // 1.0 / 86400 of a day is one second, the tolerance between the stored stamp and the moment read
  // just before the write.
  EXPECT_NEAR(log.FieldByName("Error_Timestamp")->AsDateTime(), late, 1.0 / 86400);
}

TEST_F(ErrorLogTest, ConstructedEngineErrorsAndOtherFailures) {
  const std::string twoBreaks = std::string(LineBreak) + LineBreak;
  // Without the database utilities there is no repair to point at.
  const std::string askAdministrator = "Ask your administrator to restore a backup of the database or to repair it.";
  const std::string write =
      "Warning! The database is unable to write data. This may be caused by a damaged file, or you may have run out "
      "of storage space on the drive. First check for available drive space and if that is not the problem, run the "
      "REPAIR utility found under Admin > Database Utilities, then exit and restart KSdb. ";
  enum TOutcome { Fails, Raises };
  // One failure and how HandleDataSetError has to answer it. Raise throws the error, Expect then
  // queues the boxes using the message that was really thrown, Outcome tells a returned daFail
  // from a raised exception, and Logged tells whether exactly one row is added or none.
  struct TCase {
    std::string Name;
    std::function<void(const std::string& Message)> Expect;  // the boxes
    std::function<void()> Raise;
    TOutcome Outcome;
    bool Logged;
  };
  // Returns a function that throws, not an exception object, so the error is created when its case
  // runs and reaches the handler through a real throw and catch.
  auto engine = [](uint16_t code) { return [code] { throw ksdb::EKSDBEngineError(code); }; };
  // The inner lambda copies prefix and withMessage, because these parameters are gone by the time
  // the case runs. With withMessage false the box must hold the prefix alone, so the engine's own
  // message may not leak into it; with an empty prefix and true, the message is the whole text.
  auto warning = [&](std::string prefix, bool withMessage) {
    return [this, prefix, withMessage](const std::string& m) {
      ui().Expect(Box::Warning(withMessage ? prefix + m : prefix));
    };
  };
  std::vector<TCase> cases;
  for (uint16_t code : {8961, 8962, 8963, 8965, 9217}) {
    // The damaged file follows from the code: 8965 names Person.idx, 8963 names Person.blb, and
    // the other three codes name Person.dat.
    const std::string file =
        std::string("/club/Data/Person") + (code == 8965 ? ".idx" : code == 8963 ? ".blb" : ".dat");
    // Raised through KSDBRaiseError because the expected path needs the database and table names,
    // which an error built from a bare code is not given here. For 8961, "/club/Data" and "Person"
    // become /club/Data/Person.dat.
    cases.push_back({"code " + std::to_string(code),
                     warning("The table file " + file + " is damaged." + twoBreaks + askAdministrator, false),
                     [code] { ksdb::KSDBRaiseError(code, {.DatabaseName = "/club/Data", .TableName = "Person"}); },
                     Fails, true});
  }
  // The box joins three parts: the fixed text, two line breaks and the engine's message. This text
  // names the REPAIR utility even though no database utilities are registered here.
  cases.push_back({"code 9218", warning(write + twoBreaks, true), engine(9218), Fails, true});
  cases.push_back({"another engine code", warning("", true), engine(9999), Raises, true});
  // This case and the next are answers to what the user did rather than faults of the program, so
  // they show an information box, end in daFail and leave no row in the log.
  cases.push_back({"EDBEditError", [this](const std::string& m) { ui().Expect(Box::Information(m)); },
                   [] { throw EDBEditError("Values are required for all fields"); }, Fails, false});
  cases.push_back({"ENoRecordsToDisplayError", [this](const std::string& m) { ui().Expect(Box::Information(m)); },
                   [] { throw ENoRecordsToDisplayError("No records match the selection criteria."); }, Fails, false});
  cases.push_back({"any other exception", warning("", true), [] { throw std::runtime_error("out of paper"); }, Raises,
                   true});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Counted anew for each case, since rows logged by earlier cases stay in the table.
    const size_t before = Logged().size();
    try {
      c.Raise();
    } catch (const std::exception& e) {
      // The message is taken from the caught exception, so the table of cases need not repeat the
      // engine's wording. The box, the raised exception and the log row are all compared with this
      // one string.
      const std::string message = e.what();
      c.Expect(message);
      // The hourglass is set first so that the check after the call proves the handler puts the
      // cursor back, both when it returns and when it raises.
      Screen.SetCursor(TCursor::crHourGlass);
      if (c.Outcome == Fails) {
        EXPECT_EQ(HandleDataSetError(&Admin(), e), daFail);
      } else {
        try {
          HandleDataSetError(&Admin(), e);
          ADD_FAILURE() << "nothing raised";
        } catch (const Exception& raised) {
          // The catch clause would also accept any class derived from Exception. Comparing typeid
          // insists on a plain Exception that carries the original message.
          EXPECT_EQ(typeid(raised), typeid(Exception));
          EXPECT_EQ(raised.Message(), message);
        }
      }
      EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
      const std::vector<std::string> logged = Logged();
      // Asserted before back() is read: in a logged case the list then has at least one entry, and
      // its last one is the row this case added.
      ASSERT_EQ(logged.size(), before + (c.Logged ? 1 : 0));
      if (c.Logged) {
        EXPECT_EQ(logged.back(), message);
      }
    }
  }
}

// Where the database utilities exist the advice points at their repair; a
// folder the account may not write is named; errors that retrying may mend
// get no plain words of their own.
TEST_F(ErrorLogTest, ADamagedTableWithTheUtilitiesPointsAtTheirRepair) {
  // The advice depends on whether the dialog class is registered. The factory may return nullptr
  // because this test only asks for the advice and opens no dialog.
  TFormManager::RegisterDialogClass(DatabaseUtilitiesDialogClass, [](TComponent*) -> TForm* { return nullptr; });
  try {
    ksdb::KSDBRaiseError(8962, {.DatabaseName = "/club/Data/", .TableName = "Fee"});
  } catch (const std::exception& e) {
    // The database name ends with a slash here, unlike in the test above, and the path must still
    // have a single one: "/club/Data/" and "Fee" give /club/Data/Fee.dat.
    EXPECT_EQ(PlainEngineErrorAdvice(e), std::string("The table file /club/Data/Fee.dat is damaged.") + LineBreak +
                                             LineBreak +
                                             "Restore a backup, or repair the database under Admin > Database "
                                             "Utilities.");
  }
  // The registration belongs to TFormManager and not to the fixture, so it is taken back here.
  // Left in place, it would change the wording in tests that expect the advice to ask the
  // administrator.
  TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
  // A folder the account may not write is named, with what to do.
  try {
    ksdb::KSDBRaiseError(11013, {.DatabaseName = "/tmp/keystead-7/", .TableName = "17874_0"});
  } catch (const std::exception& e) {
    // The folder is given without the closing slash of the database name, and the file is the
    // table name with .dat added.
    EXPECT_EQ(PlainEngineErrorAdvice(e), std::string("Your account may not write the file 17874_0.dat in the folder "
                                                     "/tmp/keystead-7.") +
                                             LineBreak + LineBreak +
                                             "Ask your administrator to give your account write access to that "
                                             "folder.");
  }
  // An empty string means there is no plain advice. 10258 is the locked record, for which
  // HandleDataSetError asks a question of its own, and the second error does not come from the
  // engine at all.
  EXPECT_EQ(PlainEngineErrorAdvice(ksdb::EKSDBEngineError(10258)), "");
  EXPECT_EQ(PlainEngineErrorAdvice(std::runtime_error("out of paper")), "");
}

// A journal or lock file the account may not read or write is named, with
// the table it keeps from opening or changing.
TEST_F(ErrorLogTest, AFileTheAccountMayNotReadOrWriteIsNamed) {
  const std::string ask = std::string(LineBreak) + LineBreak +
                          "Ask your administrator to give your account read and write access to the files of that "
                          "folder (the program's users share a group that may read and write them).";
  struct TCase {
    uint16_t Code;
    std::string Message, Table, Advice;
  };
  // The message and the code each decide a part of the advice. "For reading" or "for writing" in
  // the message selects read or write, and its path gives the file and the folder; code 11048 ends
  // in "opened" and 11049 in "changed". The third row keeps the two apart: 11048 with "for
  // writing" gives "may not write" and "cannot be opened". With no message and no table the advice
  // falls back to general words.
  const TCase cases[] = {
      {11048, "The lock file /club/Data/ksdb.lck cannot be opened for reading: Permission denied", "Fee",
       "Your account may not read the file ksdb.lck in the folder /club/Data, so the table Fee cannot be opened."},
      {11049, "The lock file /club/Data/ksdb.lck cannot be opened for writing: Permission denied", "Fee",
       "Your account may not write the file ksdb.lck in the folder /club/Data, so the table Fee cannot be changed."},
      {11048, "The journal /club/Data/ksdb.jrn cannot be opened for writing: Permission denied", "Member",
       "Your account may not write the file ksdb.jrn in the folder /club/Data, so the table Member cannot be "
       "opened."},
      {11049, "", "", "Your account may not write a file of the database, so the database's tables cannot be "
                      "changed."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      ksdb::KSDBRaiseError(c.Code, {.DatabaseName = "/club/Data/", .TableName = c.Table, .Message = c.Message});
    } catch (const std::exception& e) {
      EXPECT_EQ(PlainEngineErrorAdvice(e), c.Advice + ask);
    }
  }
}

// Three calls with the same table and the same error get different answers: daRetry, daRetry,
// daFail. The result therefore rests on a count kept between calls and not on the error alone.
TEST_F(ErrorLogTest, AccessDeniedRetriesTwiceThenFails) {
  const std::string advice = "The anti-virus software may have interfered with the database engine's TEMP files.";
  Box box = Box::Warning(advice);
  ui().Expect(box.Prefix());
  ui().Expect(box);
  const ksdb::EKSDBEngineError denied(11013);
  EXPECT_EQ(HandleDataSetError(&Admin(), denied), daRetry);
  EXPECT_EQ(HandleDataSetError(&Admin(), denied), daRetry);
  // Taken after the two retries, so it proves only that the failing third call adds no row; it
  // says nothing about the first two.
  const size_t logged = Logged().size();
  EXPECT_EQ(HandleDataSetError(&Admin(), denied), daFail);
  EXPECT_EQ(Logged().size(), logged);
  // A new operation starts counting afresh.
  ui().Expect(box);
  // An Edit and its Cancel make up the new operation. After them the same error gives daRetry
  // again, where the call just before gave daFail.
  Admin().Edit();
  Admin().Cancel();
  EXPECT_EQ(HandleDataSetError(&Admin(), denied), daRetry);
}

TEST_F(ErrorLogTest, RecordChangedInAPostDropsTheChange) {
  ksdb::TKSDBTable& admin = Admin();
  const std::string city = admin.FieldByName("City")->AsString();
  admin.Edit();
  // This value is never posted. The error is handed straight to the handler, so the handler itself
  // has to leave the edit state and bring back the stored city.
  admin.FieldByName("City")->SetAsString("Nowhere");
  ui().Expect(Box::Information(kstest::foundation::kChangedElsewhere));
  EXPECT_EQ(HandleDataSetError(&admin, ksdb::EKSDBEngineError(8708)), daAbort);
  EXPECT_EQ(admin.State(), dsBrowse);
  EXPECT_EQ(admin.FieldByName("City")->AsString(), city);
  // Not editing: the operation is tried again.
  ui().Expect(Box::Information(kstest::foundation::kChangedElsewhere));
  EXPECT_EQ(HandleDataSetError(&admin, ksdb::EKSDBEngineError(8708)), daRetry);
}

TEST_F(ErrorLogTest, RealEngineErrors) {
  const std::string locked =
      std::string("The record you are trying to edit is currently locked. Do you want to try to edit this record "
                  "again? ") +
      LineBreak + LineBreak +
      "Note:  If you are running the database over a network, you are most likely seeing this message because "
      "another user is currently editing this record.";
  // The other copy stands on the same administration row as Admin(): its Edit takes the lock that
  // admin.Edit runs into, and the city it posts is the one admin reads later.
  kstest::foundation::TOtherCopy other(DataFolder());
  // A locked record fails at once rather than after the usual waits.
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  // Both settings are kept and put back at the end of the test, since the session belongs to the
  // database module and not to this test.
  const uint8_t retries = session.LockRetryCount();
  const uint16_t wait = session.LockWaitTime();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  ksdb::TKSDBTable& admin = Admin();
  const std::string city = admin.FieldByName("City")->AsString();
  // Puts the handler in the path of a real Edit, where its answer decides whether the edit is
  // tried again. The other copy must let go of its lock inside this event, because the retry
  // follows as soon as it returns; otherwise the question would come up again with no answer
  // queued. The state check leaves a copy that is not editing alone.
  admin.OnEditError = [&](TDataSet* d, EDatabaseError& e, TDataAction& a) {
    a = HandleDataSetError(d, e);
    if (a == daRetry && other.Table.State() == dsEdit) other.Table.Cancel();
  };

  // 10258: No leaves the row as it was; Yes retries once the lock is gone.
  other.Table.Edit();
  ui().Expect(Box::Question(locked)).Answer(mrNo);
  // Answering No ends the edit with EAbort. The other copy keeps its lock, so the next Edit meets
  // the same question.
  EXPECT_THROW(admin.Edit(), EAbort);
  EXPECT_EQ(admin.State(), dsBrowse);
  EXPECT_EQ(admin.FieldByName("City")->AsString(), city);
  ui().Expect(Box::Question(locked)).Answer(mrYes);
  admin.Edit();
  EXPECT_EQ(admin.State(), dsEdit);
  admin.Cancel();

  // 8708 in an edit: the other copy changed the row; refreshed and retried.
  other.Table.Edit();
  other.Table.FieldByName("City")->SetAsString("Shelbyville");
  // The post makes the row that admin has already read out of date, which its next Edit discovers.
  other.Table.Post();
  ui().Expect(Box::Information(kstest::foundation::kChangedElsewhere));
  admin.Edit();
  EXPECT_EQ(admin.State(), dsEdit);
  // The other copy's city proves that the row was read again before the retry.
  EXPECT_EQ(admin.FieldByName("City")->AsString(), "Shelbyville");
  admin.Cancel();

  // 9729: logged, the advice only, the row still being inserted.
  ksdb::TKSDBTable& history = *Dm1().tblUpdate_History;
  // Post errors have an event of their own, so the handler is attached here separately from the
  // edit handler above.
  history.OnPostError = [&](TDataSet* d, EDatabaseError& e, TDataAction& a) { a = HandleDataSetError(d, e); };
  history.Open();
  history.Append();
  history.FieldByName("Update_ID")->SetAsInteger(41);
  history.Post();
  history.Append();
  // The same Update_ID as the row just posted, so this second Post breaks the unique key.
  history.FieldByName("Update_ID")->SetAsInteger(41);
  ui().Expect(Box::Warning("A record with the same key value(s) already exists, please change the record to make "
                           "the value(s) unique and re-post the record."));
  EXPECT_THROW(history.Post(), EAbort);
  // The rejected row stays in the insert state, so the user can change the key and post again
  // without typing the rest anew.
  EXPECT_EQ(history.State(), dsInsert);
  EXPECT_NE(Logged().back().find("9729"), std::string::npos);
  history.Cancel();
  session.SetLockRetryCount(retries);
  session.SetLockWaitTime(wait);
}

}  // namespace
}  // namespace ks
