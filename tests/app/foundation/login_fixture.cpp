/*
 * Prepares a database whose users 100, 101 and 102 have known passwords, and drives the login
 * window over it. SetUp opens the data modules, creates the main window routines and stores each
 * password as a hash. RunLogin announces the script and the expected boxes before showing the
 * window, and LogIn is the usual step inside such a script.
 */
#include "tests/app/foundation/login_fixture.h"

#include <sodium.h>

#include <stdexcept>

#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"

namespace kstest::foundation {

// Uses libsodium's lowest cost limits to keep the tests quick. The salt is random, so hashing one
// password twice gives different texts. sodium_init returns 1 when already initialised, hence only
// a negative result is a failure.
std::string FastHashForm(const std::string& Typed) {
  char out[crypto_pwhash_argon2id_STRBYTES];
  if (sodium_init() < 0 ||
      crypto_pwhash_argon2id_str(out, Typed.data(), Typed.size(), crypto_pwhash_argon2id_OPSLIMIT_MIN,
                                 crypto_pwhash_argon2id_MEMLIMIT_MIN) != 0) {
    throw std::runtime_error("no hash form");
  }
  return out;
}

void LoginTest::SetUp() {
  FoundationTest::SetUp();
  OpenDataModules();
  // Process-wide: a case whose main window stopped during its start leaves
  // it set, and the routines then do nothing that waits for the start.
  ks::MainFormIsLoading = false;
  FMain = std::make_unique<ks::TMainWindowRoutines>();
  SetPassword(100, DemoPassword);
  SetPassword(101, LeaderPassword);
  SetPassword(102, KioskPassword);
}

void LoginTest::TearDown() {
  // The routines go before the base class closes the data modules.
  FMain.reset();
  FoundationTest::TearDown();
}

void LoginTest::SetPassword(int UserID, const std::string& Typed, bool AsTyped) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL("update DB_User set Password = :vPassword where User_ID = :vUser_ID");
  // With AsTyped the text goes into the row unhashed.
  q.ParamByName("vPassword")->SetAsString(AsTyped ? Typed : FastHashForm(Typed));
  q.ParamByName("vUser_ID")->SetAsInteger(UserID);
  q.ExecSQL();
  // The update went through a separate query, so an open user table is refreshed to see the new
  // password.
  if (Dm1().tblDB_User->Active()) Dm1().tblDB_User->Refresh();
}

// Sql must contain the parameter :vMoment.
void LoginTest::ExecAt(const std::string& Sql, ks::TDateTime Moment) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  q.ParamByName("vMoment")->SetAsDateTime(Moment);
  q.ExecSQL();
}

std::string LoginTest::Value(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  q.Open();
  // The first field of the first row; no row gives an empty text, just as an empty field does.
  const std::string v = q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
  q.Close();
  return v;
}

ks::TModalResult LoginTest::RunLogin(std::function<void(ks::TFormLogin&, ks::TUiDriver&)> Script,
                                     const std::vector<TAnswer>& Boxes) {
  auto* login = ks::MakeForm<ks::TFormLogin>(ks::Application);
  ui().ExpectModal<ks::TFormLogin>(Script);
  for (const TAnswer& a : Boxes) {
    ks::TExpectation& e = ui().Expect(a.box);
    // With mrNone the box is expected but no answer is set.
    if (a.answer != ks::mrNone) e.Answer(a.answer);
  }
  const ks::TModalResult result = login->ShowModal();
  ui().Pump();  // the window frees itself
  return result;
}

void LoginTest::LogIn(ks::TFormLogin& d, ks::TUiDriver& drv, const std::string& Name, const std::string& Password) {
  drv.Type(d.editUserName, Name);
  drv.Type(d.editPassword, Password);
  drv.Click(d.btnOK);
}

}  // namespace kstest::foundation
