// The SQL workbench's statement rules: the kind behind comments, each
// refusal with its box and log row, scripts of several statements, the
// generic handbook tables, and no password constant in a log row.
#include <gtest/gtest.h>

#include "app/maintenance/sql_statement_rules.h"

namespace ks {
namespace {

TEST(SqlStatementRules, TheKindIsTheFirstWordAfterComments) {
  const std::pair<const char*, TStatementKind> cases[] = {
      {"select * from Person", TStatementKind::Select},
      {"  \r\n  UPDATE Person set Code = 'x'", TStatementKind::Update},
      {"/* note */ update Gen_Book set Book_Name = 'x'", TStatementKind::Update},
      {"-- a long explanation of what follows, longer than ten characters\ndelete from Award", TStatementKind::Delete},
      {"insert into Person (First_Name) values ('a')", TStatementKind::Insert},
      {"Export table Person", TStatementKind::Export},
      {"selected", TStatementKind::None},
      {"'select'", TStatementKind::None},
      {"optimize table Person", TStatementKind::None},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(WorkbenchStatementKind(text), kind) << text;
  EXPECT_EQ(WorkbenchVerb(TStatementKind::Update), "updated");
  EXPECT_EQ(WorkbenchVerb(TStatementKind::Import), "");
}

TEST(SqlStatementRules, EachRefusalGivesItsBoxAndLogRow) {
  struct Case {
    const char* text;
    std::vector<std::string> boxes;
    const char* firstLogWords;
  };
  const Case cases[] = {
      {"alter table Person add X INTEGER", {"Alter statements are not permitted."}, " Alter statements are not permitted. [ "},
      {"DROP TABLE Person", {"Drop statements are not permitted."}, " Drop statements are not permitted. [ "},
      {"create index X on Person (Code)", {"Create statements are not permitted."}, " Create statements are not permitted. [ "},
      {"insert into Gen_Book (Book_ID) values (1)",
       {"INSERT INTO Gen_Book is not permitted.", "Inserting records in the Generic Handbook is not permitted."},
       " INSERT INTO Gen_Book is not permitted. [ "},
      {"import table Person from 'x.csv'",
       {"IMPORT statements are not permitted because we must maintain the integrity of the relational data model. "
        "Please contact technical support to discuss your needs."},
       " IMPORT statements are not permitted. [ "},
      {"export table Person to 'x.csv'",
       {"EXPORT statements are not permitted. If you need to export data, use the export features that are built "
        "into all of the major grids."},
       " EXPORT statements are not permitted. [ "},
      {"select * from DB_User", {"Access to the User table is not permitted."}, " attempted to access the User file [ "},
      {"select Password as P, Login_ID from db_user", {"Access to the User table is not permitted."},
       " attempted to access the User file [ "},
      // The words match in constants too.
      {"select * from Person where Note = 'drop it'", {"Drop statements are not permitted."},
       " Drop statements are not permitted. [ "},
      {"drop table X; create table X (A INTEGER)",
       {"Drop statements are not permitted.", "Create statements are not permitted.",
        "Only one SQL statement can be run at a time."},
       " Drop statements are not permitted. [ "},
      {"select 1 from Person; update Person set Code = 'x'", {"Only one SQL statement can be run at a time."},
       " Scripts of several statements are not permitted. [ "},
      {"insert into Gen_Book_Club (Book_ID) values (1)", {"Inserting records in the Generic Handbook is not permitted."},
       " inserting records is not permitted. [ "},
      {"update Gen_Book_Club set Club_Name = 'x'", {"Updating records in the Generic Handbook is not permitted."},
       " updating records is not permitted. [ "},
      {"/* note */ update Gen_Book set Book_Name = 'x'", {"Updating records in the Generic Handbook is not permitted."},
       " updating records is not permitted. [ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TWorkbenchCheck check = CheckWorkbenchStatement(c.text, false, "Demo");
    ASSERT_EQ(check.Refusals.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) EXPECT_EQ(check.Refusals[i].BoxText, c.boxes[i]);
    const std::string& log = check.Refusals[0].LogText;
    EXPECT_EQ(log.rfind(std::string("SQLWorkbench: Demo") + c.firstLogWords, 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 2), " ]");
  }
  const TWorkbenchCheck user = CheckWorkbenchStatement("select * from DB_User", false, "Demo");
  EXPECT_TRUE(user.Refusals[0].ClosesResult);
  const TWorkbenchCheck club = CheckWorkbenchStatement("update Gen_Book_Club set Club_Name = 'x'", true, "Demo");
  EXPECT_FALSE(club.Refusals[0].MaySetLock);
  EXPECT_TRUE(club.LiveSwitchOff);
}

TEST(SqlStatementRules, WhatRunsUnrefused) {
  const char* const allowed[] = {
      "select * from Person",
      "update Person set Code = 'A' where Person_ID = 7",
      "select * from Person; ",
      "select * from Person; -- done\n",
      "select * from Person where Note = 'a;b'",
      "select \"Odd;Name\" from Person",
      "delete from Award where Award_ID = 3 /* ; not a second statement */",
  };
  for (const char* text : allowed) EXPECT_FALSE(CheckWorkbenchStatement(text, true, "Demo").Refused()) << text;
  // A live select of a generic handbook table runs read-only.
  const TWorkbenchCheck live = CheckWorkbenchStatement("select * from Gen_Book_Award", true, "Demo");
  EXPECT_FALSE(live.Refused());
  EXPECT_TRUE(live.LiveSwitchOff);
  EXPECT_EQ(live.ReadOnlyNotice, "Access to the Generic Handbook records is read-only.");
  EXPECT_FALSE(CheckWorkbenchStatement("select * from Gen_Book_Award", false, "Demo").LiveSwitchOff);
}

TEST(SqlStatementRules, APasswordTypedIntoAUserTableStatementIsNotLogged) {
  const TWorkbenchCheck check = CheckWorkbenchStatement("update DB_User set Password = 'secret1' where Login_ID = 'it''s'",
                                                        false, "Demo");
  ASSERT_TRUE(check.Refused());
  EXPECT_EQ(check.Refusals[0].LogText,
            "SQLWorkbench: Demo attempted to access the User file [ update DB_User set Password = '***' where Login_ID = "
            "'***' ]");
  EXPECT_EQ(PasswordColumnLogText("select 'pw1' as Password from Person", "Demo"),
            "SQLWorkbench: Demo attempted to access the User file [ select '***' as Password from Person ]");
}

}  // namespace
}  // namespace ks
