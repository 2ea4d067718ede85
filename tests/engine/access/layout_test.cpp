// The access components in layouts, and the layer's teardown at exit.
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "platform/ui/forms.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using ksdb::TKSDBDatabase;
using ksdb::TKSDBSession;

TEST_F(AccessTest, LayoutConnectsTheDatabaseAfterLoading) {
  // The class names in the layout text can only be resolved once the classes are registered.
  ksdb::RegisterAccessClasses(ks::TClassRegistry::Instance());
  ksdb::RegisterAccessClasses(ks::TClassRegistry::Instance());  // twice is harmless
  kstest::TempDir dir;
  ks::TDataModule root(nullptr);
  root.SetName("DM0");
  // Active and Connected come before the settings and names they need.
  ks::LoadLayoutText(root,
                     "TDataModule DM0 {\n"
                     "  TKSDBEngine Engine1 { Active = true; MaxTableDataBufferSize = 65536; TableDataTempExtension = \"tmpd\" }\n"
                     "  TKSDBSession SessionMain { Active = true; SessionName = \"Main\"; PrivateDir = \"" + dir.path() + "\" }\n"
                     "  TKSDBDatabase DatabaseMain {\n"
                     "    Connected = true; SessionName = \"Main\"\n"
                     "    DatabaseName = \"Ravir\"; Directory = \"" + dir.path() + "\"\n"
                     "  }\n"
                     "  TKSDBQuery qryLastAttend {\n"
                     "    SessionName = \"Main\"; DatabaseName = \"Ravir\"; RequestLive = true; MaxRowCount = 5\n"
                     "    SQL = [\"select Max (Session_Date) as Session_Date from Person_Session\",\n"
                     "      \"where Person_ID = :vPerson_ID and Club_Year = :vClub_Year\"]\n"
                     "  }\n"
                     "}\n",
                     "dm0.form");
  auto* db = dynamic_cast<TKSDBDatabase*>(root.FindComponent("DatabaseMain"));
  ASSERT_NE(db, nullptr);
  // The text has already set Connected to true, but while the root is still loading the database
  // does not act on it.
  EXPECT_FALSE(db->Connected());
  // Ends the loading state, and the requested connection is made now that the session, the names
  // and the directory are all known.
  root.EndLoading();
  auto* session = dynamic_cast<TKSDBSession*>(root.FindComponent("SessionMain"));
  EXPECT_TRUE(Engine().Active());
  EXPECT_EQ(ksdb::KSDBGetEngineManager()->MaxDataBufferSize(), 65536);
  // The extension was given without a dot, and the engine's copy has one in front. The directories
  // below likewise gain a trailing slash.
  EXPECT_EQ(ksdb::KSDBGetEngineManager()->DataTempExtension(), ".tmpd");
  ASSERT_TRUE(db->Connected());
  // The database finds its session through the SessionName text Main, not through the component
  // name SessionMain.
  EXPECT_EQ(db->Session(), session);
  EXPECT_TRUE(session->Active());
  EXPECT_EQ(session->Handle()->GetPrivateDirectory(), dir.path() + "/");
  EXPECT_EQ(db->Handle()->Directory(), dir.path() + "/");
  auto* query = dynamic_cast<ksdb::TKSDBQuery*>(root.FindComponent("qryLastAttend"));
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->SQL().Count(), 2);
  // The SQL lines are joined with a newline and each named parameter becomes a question mark. The
  // names survive in Params in order of appearance, so item 1 is vClub_Year.
  EXPECT_EQ(query->Text(),
            "select Max (Session_Date) as Session_Date from Person_Session\nwhere Person_ID = ? and Club_Year = ?");
  ASSERT_EQ(query->ParamCount(), 2);
  EXPECT_EQ(query->Params().Item(1)->Name(), "vClub_Year");
  EXPECT_TRUE(query->RequestLive());
  EXPECT_EQ(query->MaxRowCount(), 5);

  ks::TDataModule bad(nullptr);
  bad.SetName("Bad");
  const std::string error =
      ErrorOf([&] { ks::LoadLayoutText(bad, "TDataModule Bad {\n  TKSDBDatabase D { Colour = 3 }\n}\n", "bad.form"); });
  // The unknown property stands on the second line of the text, and the error has to name both
  // that place and the property.
  EXPECT_NE(error.find("bad.form:2"), std::string::npos) << error;
  EXPECT_NE(error.find("Colour"), std::string::npos) << error;
}

// Runs in a child process started by the test below. It returns with its components neither closed
// nor deleted, so ending them is left to the process exit.
KS_CHILD(access_leftovers) {
  kstest::TempDir dir;
  // What a program may leave at exit: its own engine component, two
  // sessions and open databases.
  static ksdb::TKSDBEngine* engine = new ksdb::TKSDBEngine(nullptr);
  engine->SetActive(true);
  auto* first = new TKSDBSession(nullptr);
  first->SetSessionName("First");
  first->Open();
  auto* second = new TKSDBSession(nullptr);
  second->SetSessionName("Second");
  // This database has the second session as its owner, while the loose one further down has no
  // owner at all.
  auto* db = new TKSDBDatabase(second);
  db->SetDatabaseName("Left");
  db->SetDirectory(dir.path());
  db->Open();
  // And one of its own on the default session, which goes before it.
  static TKSDBDatabase* loose = new TKSDBDatabase(nullptr);
  loose->SetDatabaseName("Loose");
  loose->SetDirectory(dir.path());
  loose->Open();
  // Reported before the exit begins, so the parent knows that both databases really were open.
  // Without that, a clean exit would prove nothing about leftovers.
  kstest::ChildWriteLine(db->Connected() && loose->Connected() ? "open" : "closed");
  return 0;
}

TEST(AccessTeardown, LeftoverComponentsEndCleanly) {
  kstest::ChildProcess child("access_leftovers");
  EXPECT_EQ(child.ReadLine(), "open");
  // The exit code covers what happens after the child's body has returned, so a crash during
  // teardown shows up here even though the line was read correctly.
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace kstest::access
