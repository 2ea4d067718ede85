/*
 * Looks up a login in two steps: SQL narrows the rows by name, then VerifyPassword tests each
 * row's stored password. The loop runs through all rows even after a match, because a second match
 * makes the login ambiguous.
 */
#include "app/foundation/login_accounts.h"

#include "app/foundation/passwords.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

TLoginAccount FindLoginAccount(ksdb::TKSDBQuery& Query, const std::string& UserName, const std::string& Password) {
  TLoginAccount match;
  // The caller's query may still be open from earlier use.
  Query.Close();
  Query.SetSQL("select * from DB_User where UPPER(Login_ID) = :vLogin_ID");
  // Both sides are upper-cased, so "Anna" finds "ANNA".
  Query.ParamByName("vLogin_ID")->SetAsString(UpperCase(UserName));
  Query.Open();
  for (Query.First(); !Query.Eof(); Query.Next()) {
    const std::string stored = Query.FieldByName("Password")->AsString();
    if (!VerifyPassword(stored, Password)) continue;
    ++match.Count;
    match.UserID = Query.FieldByName("User_ID")->AsInteger();
    match.StoredPassword = stored;
    match.ActiveInd = Query.FieldByName("Active_Ind")->AsString();
    match.FullName = Query.FieldByName("User_Full_Name")->AsString();
    match.ScreenName = Query.FieldByName("Screen_Name")->AsString();
    match.AccountType = Query.FieldByName("Account_Type")->AsString();
    match.AdminAccess = Query.FieldByName("Admin_Access")->AsInteger();
    match.IsLoggedIn = Query.FieldByName("Is_Logged_In")->AsBoolean();
  }
  Query.Close();
  // Two matches leave Count at 2 and UserID at 0, though the other fields stay filled.
  if (match.Count != 1) match.UserID = 0;
  return match;
}

}  // namespace ks
