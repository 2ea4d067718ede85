// Field and index definitions, parameters, the connection base and the
// session's dialog hooks.
#include <gtest/gtest.h>

#include "tests/platform/data/memory_dataset.h"

namespace kstest {
namespace {

using namespace ks;

TEST(FieldDefs, NamesAreUniqueAndFieldsAreCreatedFromThem) {
  TMemoryDataSet ds;
  ds.SetName("Table1");
  TFieldDefs& defs = ds.FieldDefs();
  // The arguments are name, type, size and whether a value is required.
  defs.Add("ID", ftInteger, 0, true);
  defs.Add("Name", ftString, 30);
  try {
    // Names are compared without regard to case, so "name" collides with "Name".
    defs.Add("name", ftString, 10);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Duplicate name 'name' in TFieldDefs");
  }
  EXPECT_EQ(defs.Count(), 2);  // the failed definition is not kept
  try {
    defs.Add("", ftString, 10);
    FAIL();
  } catch (const EDatabaseError& e) {
    // This message starts with the dataset's name, while the one for a duplicate names the
    // collection's class.
    EXPECT_EQ(e.Message(), "Table1: Field name missing");
  }
  // Find throws for an unknown name, so its result can be used without a null check.
  EXPECT_THROW(defs.Find("Missing"), EDatabaseError);
  EXPECT_EQ(defs.Find("NAME")->Size(), 30);
  EXPECT_TRUE(defs.Find("id")->Required());

  // Declared after ds and so destroyed before it.
  TComponent owner;
  // The new field takes its class, size and dataset from the definition. It is attached at once,
  // though ds has never been opened.
  TField* name = defs.Find("Name")->CreateField(&owner);
  EXPECT_EQ(name->ClassName(), "TStringField");
  EXPECT_EQ(name->Size(), 30);
  EXPECT_EQ(name->DataSet(), &ds);
  TField* id = defs.Find("ID")->CreateField(&owner);
  EXPECT_TRUE(id->Required);
  // Adds a blank definition that is filled in afterwards, unlike Add, which takes everything at
  // once.
  TFieldDef* adt = defs.AddFieldDef();
  adt->SetName("Shape");
  // ftVariant is a valid type for a definition but has no field class, so the error comes only
  // from CreateField.
  adt->SetDataType(ftVariant);
  try {
    adt->CreateField(&owner);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'Shape' is of an unknown type");
  }
  TStringList names;
  defs.GetItemNames(names);
  // Shape is listed although no field could be made from it: the definitions do not depend on the
  // fields.
  EXPECT_EQ(names.CommaText(), "ID,Name,Shape");
  // Fields hold their dataset: the dataset lists them while they live.
  EXPECT_EQ(ds.FieldCount(), 2);
  // Deleting a field takes it off the dataset's list, so the count drops from 2 to 1.
  delete name;
  EXPECT_EQ(ds.FieldCount(), 1);
}

TEST(FieldDefs, ClosedDataSetReadsItsDefinitionsWithoutOpening) {
  TMemoryDataSet ds;
  ds.SetColumns({{"A", ftInteger}, {"B", ftMemo}});
  // Update opens a cursor for information only, reads the definitions and closes it again, as the
  // log below shows. Active stays false throughout.
  ds.FieldDefs().Update();
  EXPECT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_EQ(ds.FieldDefs()[1]->DataType(), ftMemo);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.Calls(), (std::vector<std::string>{"OpenCursor(info)", "InternalInitFieldDefs", "InternalClose"}));
  TStringList names;
  // The names can be had from the closed dataset, as no field objects have been created.
  ds.GetFieldNames(names);
  EXPECT_EQ(names.CommaText(), "A,B");
}

TEST(IndexDefs, LookupByFields) {
  TMemoryDataSet ds;
  TIndexDefs defs(&ds);
  // The primary index has no name, so it can be found by its fields but not by a name.
  defs.Add("", "ID", {ixPrimary});
  defs.Add("ByName", "Last;First", {});
  defs.Add("ByNameCI", "Last;First;Middle", {ixCaseInsensitive});
  defs.Add("ByLastNameX", "LastNameX", {});
  // Index names, like field names, are unique without regard to case.
  EXPECT_THROW(defs.Add("byname", "X", {}), EDatabaseError);
  EXPECT_EQ(defs.GetIndexForFields("last;first", false)->Name(), "ByName");  // exact first
  // No index covers exactly "Last". ByName starts with that field, so it is taken.
  EXPECT_EQ(defs.GetIndexForFields("Last", false)->Name(), "ByName");        // then by prefix
  // Asking for a case-insensitive index passes over ByName, which lacks the option, though it
  // comes first.
  EXPECT_EQ(defs.GetIndexForFields("Last", true)->Name(), "ByNameCI");
  // "LastName" is the start of the text "LastNameX" but not a whole field of it, so the prefix
  // rule compares field by field.
  EXPECT_EQ(defs.GetIndexForFields("LastName", false), nullptr);  // never a mere name prefix
  try {
    // The throwing form of the search: where GetIndexForFields returns null, this one raises an
    // error with the fields in it.
    defs.FindIndexForFields("Age");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "No index for fields 'Age'");
  }
  EXPECT_EQ(defs.Find("BYNAME")->Fields, "Last;First");
  EXPECT_THROW(defs.Find("Nope"), EDatabaseError);
  // ExtractFieldName moves pos past the field it returns, so repeated calls walk the list. Blanks
  // around the semicolon are trimmed.
  size_t pos = 0;
  EXPECT_EQ(ExtractFieldName(" Last ; First", pos), "Last");
  EXPECT_EQ(ExtractFieldName(" Last ; First", pos), "First");
}

TEST(Params, TypedSettersGettersAndAssignValues) {
  TComponent query;
  query.SetName("Query1");
  // The owner's name becomes the prefix of error messages, as in "Query1: Parameter 'Missing' not
  // found".
  TParams params(&query);
  // The type is left unknown here. The typed setters below fix it, so SetAsInteger makes this an
  // ftInteger parameter.
  params.CreateParam(ftUnknown, "ID", ptInput);
  params.CreateParam(ftUnknown, "Name", ptInput);
  params.CreateParam(ftUnknown, "Since", ptInput);
  params.CreateParam(ftUnknown, "Active", ptInput);

  EXPECT_TRUE(params.ParamByName("id")->IsNull());
  // A null parameter reads as zero or as an empty string and does not throw.
  EXPECT_EQ(params.ParamByName("ID")->AsInteger(), 0);
  EXPECT_EQ(params.ParamByName("Name")->AsString(), "");
  EXPECT_FALSE(params.ParamByName("ID")->Bound);

  params.ParamByName("ID")->SetAsInteger(42);
  params.ParamByName("Name")->SetAsString("Smith");
  params.ParamByName("Since")->SetAsDate(EncodeDate(2020, 9, 1));
  params.ParamByName("Active")->SetAsBoolean(true);
  EXPECT_EQ(params.ParamByName("ID")->DataType(), ftInteger);
  EXPECT_EQ(params.ParamByName("Name")->DataType(), ftString);
  EXPECT_EQ(params.ParamByName("Since")->DataType(), ftDate);
  EXPECT_EQ(params.ParamByName("Active")->DataType(), ftBoolean);
  // Setting a value marks the parameter as bound; creating it did not.
  EXPECT_TRUE(params.ParamByName("ID")->Bound);
  EXPECT_EQ(params.ParamByName("ID")->AsString(), "42");
  EXPECT_EQ(params.ParamByName("Active")->AsString(), "True");
  EXPECT_DOUBLE_EQ(params.ParamByName("Since")->AsDateTime(), EncodeDate(2020, 9, 1));
  // The value is kept as a variant, so text that is no number fails with the variant's cast error
  // and not with EDatabaseError.
  EXPECT_THROW(params.ParamByName("Name")->AsInteger(), EVariantTypeCastError);
  try {
    params.ParamByName("Missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Query1: Parameter 'Missing' not found");
  }

  TParams other;
  other.CreateParam(ftUnknown, "name", ptInput)->SetAsString("Jones");
  other.CreateParam(ftUnknown, "Extra", ptInput)->SetAsInteger(1);
  // Values are matched by name without regard to case, so "name" fills "Name". Extra has no
  // counterpart here and is not added.
  params.AssignValues(other);
  EXPECT_EQ(params.ParamByName("Name")->AsString(), "Jones");
  EXPECT_EQ(params.ParamByName("ID")->AsInteger(), 42);  // no counterpart: kept
  EXPECT_EQ(params.FindParam("Extra"), nullptr);

  // A list of names gives an array in the order of the list: element 0 is ID and element 1 is
  // Name.
  Variant both = params.ParamValues("ID;Name");
  EXPECT_EQ(both[0].AsInteger(), 42);
  // A null element sets its parameter to null; it does not leave the old value in place.
  params.SetParamValues("ID;Name", VarArrayOf({Variant(int32_t(7)), Variant::Null()}));
  EXPECT_EQ(params.ParamByName("ID")->AsInteger(), 7);
  EXPECT_TRUE(params.ParamByName("Name")->IsNull());

  TParams copy;
  copy.Assign(params);
  EXPECT_TRUE(copy.IsEqual(params));

  // From a field: its type and value.
  TMemoryDataSet ds;
  ds.SetColumns({{"Amount", ftCurrency}});
  ds.AddRow({Variant(12.5)});
  ds.Open();
  TParam* p = params.AddParam();
  p->AssignField(*ds.FieldByName("Amount"));
  EXPECT_EQ(p->Name(), "Amount");
  EXPECT_EQ(p->DataType(), ftCurrency);
  EXPECT_DOUBLE_EQ(p->AsFloat(), 12.5);
}

// A connection whose state is just a flag. The base class decides when the overrides run, and they
// log each call.
class Connection : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
  // Must be set before the first connect, since DoConnect and DoDisconnect write through it
  // unchecked.
  std::vector<std::string>* log = nullptr;
  bool connected = false;

 protected:
  void DoConnect() override {
    log->push_back("DoConnect");
    // GetConnected reports this flag, which is how the base class knows that a second Open has
    // nothing to do.
    connected = true;
  }
  void DoDisconnect() override {
    log->push_back("DoDisconnect");
    connected = false;
  }
  bool GetConnected() const override { return connected; }
};

TEST(Connections, OrderOfConnectAndDisconnect) {
  // Declared first and so destroyed last: the handlers and the connection keep references to it.
  std::vector<std::string> log;
  TComponent form;
  auto* db = new Connection(&form);
  db->log = &log;
  // Makes a handler that logs one fixed text. The text is captured by value because the parameter
  // is gone once note returns.
  auto note = [&log](const char* what) { return [&log, what](TPersistent*) { log.push_back(what); }; };
  db->BeforeConnect = note("BeforeConnect");
  db->AfterConnect = note("AfterConnect");
  db->BeforeDisconnect = note("BeforeDisconnect");
  db->AfterDisconnect = note("AfterDisconnect");
  TMemoryDataSet ds;
  db->RegisterClient(&ds, [&log](TPersistent*, bool connecting) {
    log.push_back(connecting ? "client connect" : "client disconnect");
  });
  EXPECT_EQ(db->DataSetCount(), 1);
  EXPECT_EQ(db->DataSets(0), &ds);
  db->Open();
  db->Open();  // already open: nothing
  db->Close();
  // Clients hear of a connect after DoConnect, when the connection is up, and of a disconnect
  // before DoDisconnect, while it still is.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeConnect", "DoConnect", "client connect", "AfterConnect",
                                           "BeforeDisconnect", "client disconnect", "DoDisconnect",
                                           "AfterDisconnect"}));
  db->UnRegisterClient(&ds);
  EXPECT_EQ(db->DataSetCount(), 0);

  log.clear();
  form.BeginLoading();
  db->SetConnected(true);  // recorded while loading
  EXPECT_TRUE(log.empty());
  form.EndLoading();
  // EndLoading carries out the connect that was put off.
  EXPECT_TRUE(db->Connected());
}

class Session : public IDBSession {
 public:
  std::vector<std::string> passwords;
  void AddPassword(const std::string& p) override { passwords.push_back(p); }
  // Does nothing, as the test never removes a single password.
  void RemovePassword(const std::string&) override {}
  void RemoveAllPasswords() override { passwords.clear(); }
};

TEST(SessionDialogs, NoDialogUnlessOneIsInstalled) {
  Session session;
  std::string user = "u", password = "p";
  // The hooks are global to the process, so this holds only if whatever ran before has taken its
  // hooks out again.
  EXPECT_FALSE(PasswordDialogInstalled());
  EXPECT_FALSE(ShowPasswordDialog(session));
  EXPECT_FALSE(ShowRemoteLoginDialog(user, password));
  SetPasswordDialogHook([](IDBSession& s) {
    s.AddPassword("secret");
    return true;
  });
  // The hook gets the caller's strings by reference. Its changes reach the caller even when it
  // returns false, so user reads "admin" after a cancelled login.
  SetRemoteLoginDialogHook([](std::string& u, std::string& p) {
    u = "admin";
    p.clear();
    return false;  // cancelled
  });
  EXPECT_TRUE(ShowPasswordDialog(session));
  EXPECT_EQ(session.passwords, std::vector<std::string>{"secret"});
  EXPECT_FALSE(ShowRemoteLoginDialog(user, password));
  EXPECT_EQ(user, "admin");
  // Takes both hooks out, so later tests start without a dialog.
  SetPasswordDialogHook(nullptr);
  SetRemoteLoginDialogHook(nullptr);
  EXPECT_FALSE(ShowPasswordDialog(session));
}

}  // namespace
}  // namespace kstest
