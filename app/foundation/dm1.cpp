/*
 * Holds the program's shared tables and queries on the "Ravir" database, with the rules that run
 * when their rows are edited, posted or opened. The constructor builds each dataset through
 * AddTable or AddQuery, which also enter it in FTables or FQueries; closing and refreshing by
 * table name walk those lists. It then attaches filters, indexes and event handlers, publishes the
 * module through DM1() and fills an in-memory list of inventory item numbers. That list lives
 * outside both lists and is owned and freed by the module itself. The engine module should exist
 * first, because its session receives the table passwords.
 */
#include "app/foundation/dm1.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Set by the constructor and cleared by the destructor of the module it points to; DM1() returns
// it, so callers get null before and after that time.
TDM1* GDM1 = nullptr;

// Runs a statement with named parameters on database "Ravir".
void ExecOnRavir(const std::string& Sql, const std::vector<std::pair<std::string, std::string>>& Params) {
  // The query has no owner and ends with this call. The statement is set before the values,
  // because the parameters are found by the names that appear in it.
  ksdb::TKSDBQuery query(nullptr);
  query.SetDatabaseName(RavirDatabaseName);
  query.SetSQL(Sql);
  for (const auto& [name, value] : Params) query.ParamByName(name)->SetAsString(value);
  query.ExecSQL();
}

}  // namespace

TDM1::TDM1(TComponent* Owner) : TDataModule(Owner) {
  SetName("DM1");
  tblPerson = AddTable("Person", "Person", dsPerson);
  tblGen_Club_Name = AddTable("Gen_Club_Name", "Gen_Club_Name", dsGen_Club_Name);
  tblGen_Contact_Purpose = AddTable("Gen_Contact_Purpose", "Gen_Contact_Purpose", dsGen_Contact_Purpose);
  tblGen_Contact_Type = AddTable("Gen_Contact_Type", "Gen_Contact_Type", dsGen_Contact_Type);
  tblGen_Leadership_Role = AddTable("Gen_Leadership_Role", "Gen_Leadership_Role", dsGen_Leadership_Role);
  tblGen_Language = AddTable("Gen_Language", "Gen_Language", dsGen_Language);
  tblAdministration = AddTable("Administration", "Administration", dsAdministration);
  tblNext_ID = AddTable("Next_ID", "Next_ID", dsNext_ID);
  tblDefault_CSZ = AddTable("Default_CSZ", "Default_CSZ", dsDefault_CSZ);
  tblGen_Title = AddTable("Gen_Title", "Gen_Title", dsGen_Title);
  tblGen_Club_Year = AddTable("Gen_Club_Year", "Gen_Club_Year", dsGen_Club_Year);
  tblGen_Church_Name = AddTable("Gen_Church_Name", "Gen_Church_Name", dsGen_Church_Name);
  tblGen_State = AddTable("Gen_State", "Gen_State", dsGen_State);
  tblLeader_Service = AddTable("Leader_Service", "Leader_Service", dsLeader_Service);
  tblClub_Session = AddTable("Club_Session", "Club_Session", dsClub_Session);
  tblPerson_Session = AddTable("Person_Session", "Person_Session", dsPerson_Session);
  tblError_Log = AddTable("Error_Log", "Error_Log", dsError_Log);
  tblCommunication = AddTable("Communication", "Communication", dsCommunication);
  // The component name and the table name differ here: the component is tblGen_CommType, the table
  // Gen_Comm_Type. RefreshDataSetsUsingTableName needs the table's name.
  tblGen_CommType = AddTable("Gen_CommType", "Gen_Comm_Type", dsGen_CommType);
  // Leader and Member are further cursors on the Person table. Each has its own position, filter
  // and index, so moving or filtering one leaves tblPerson where it is.
  tblLeader = AddTable("Leader", "Person", dsLeader);
  tblMember = AddTable("Member", "Person", dsMember);
  tblEvent = AddTable("Event", "Event", dsEvent);
  tblGen_Event = AddTable("Gen_Event", "Gen_Event", dsGen_Event);
  tblGen_Book = AddTable("Gen_Book", "Gen_Book", dsGen_Book);
  tblGen_Section = AddTable("Gen_Section", "Gen_Section", dsGen_Section);
  tblBook = AddTable("Book", "Book", dsBook);
  tblSection = AddTable("Section", "Section", dsSection);
  tblDB_User = AddTable("DB_User", "DB_User", dsDB_User);
  tblReport = AddTable("Report", "Report", dsReport);
  tblGen_Club_Assignment = AddTable("Gen_Club_Assignment", "Gen_Club_Assignment", dsGen_Club_Assignment);
  tblClub_Date_Exclude = AddTable("Club_Date_Exclude", "Club_Date_Exclude", dsClub_Date_Exclude);
  tblUser_Club_Access = AddTable("User_Club_Access", "User_Club_Access", dsUser_Club_Access);
  tblAward = AddTable("Award", "Award", dsAward);
  tblGen_Section_Group = AddTable("Gen_Section_Group", "Gen_Section_Group", dsGen_Section_Group);
  tblGen_Section_Group_Award = AddTable("Gen_Section_Group_Award", "Gen_Section_Group_Award", dsGen_Section_Group_Award);
  tblVisitor = AddTable("Visitor", "Visitor", dsVisitor);
  tblMetaDataSupport = AddTable("MetaDataSupport", "MetaDataSupport", dsMetaDataSupport);
  tblPhoto_Home = AddTable("Photo_Home", "Photo_Home", dsPhoto_Home);
  tblOption = AddTable("Option", "Option", dsOption);
  tblAdoptAClub = AddTable("AdoptAClub", "AdoptAClub", dsAdoptAClub);
  tblDonation = AddTable("Donation", "Donation", dsDonation);
  tblUpdate_History = AddTable("Update_History", "Update_History", dsUpdate_History);
  tblSystemTable = AddTable("SystemTable", "SystemTable", dsSystemTable);
  tblGen_Event_Award = AddTable("Gen_Event_Award", "Gen_Event_Award", dsGen_Event_Award);
  tblGen_Book_Award = AddTable("Gen_Book_Award", "Gen_Book_Award", dsGen_Book_Award);
  tblGen_Journey_Pin_Award = AddTable("Gen_Journey_Pin_Award", "Gen_Journey_Pin_Award", dsGen_Journey_Pin_Award);
  tblOrder_Default = AddTable("Order_Default", "Order_Default", dsOrder_Default);
  tblGen_Inventory_Category = AddTable("Gen_Inventory_Category", "Gen_Inventory_Category", dsGen_Inventory_Category);
  tblOrder = AddTable("Order", "Order", dsOrder);
  tblItem = AddTable("Item", "Item", dsItem);
  tblVendor = AddTable("Vendor", "Vendor", dsVendor);
  tblGen_School_Name = AddTable("Gen_School_Name", "Gen_School_Name", dsGen_School_Name);
  tblGen_Club_Team_Name = AddTable("Gen_Club_Team_Name", "Gen_Club_Team_Name", dsGen_Club_Team_Name);
  tblHousehold = AddTable("Household", "Household", dsHousehold);
  tblMRU_Path = AddTable("MRU_Path", "MRU_Path", dsMRU_Path);
  tblInventory_Adjustment = AddTable("Inventory_Adjustment", "Inventory_Adjustment", dsInventory_Adjustment);
  tblGen_Training = AddTable("Gen_Training", "Gen_Training", dsGen_Training);
  tblGen_Trek_Compass_Award = AddTable("Gen_Trek_Compass_Award", "Gen_Trek_Compass_Award", dsGen_Trek_Compass_Award);
  tblGen_Base_Club = AddTable("Gen_Base_Club", "Gen_Base_Club", dsGen_Base_Club);
  tblRole = AddTable("Role", "Role", dsRole);
  tblPayment = AddTable("Payment", "Payment", dsPayment);
  tblFee = AddTable("Fee", "Fee", dsFee);
  tblFee_Payment = AddTable("Fee_Payment", "Fee_Payment", dsFee_Payment);
  tblDeletion_Log = AddTable("Deletion_Log", "Deletion_Log", dsDeletion_Log);
  tblReport_Mod = AddTable("Report_Mod", "Report_Mod", dsReport_Mod);
  tblGen_Grade_Assignment = AddTable("Gen_Grade_Assignment", "Gen_Grade_Assignment", dsGen_Grade_Assignment);
  tblGen_Donation_Fund = AddTable("Gen_Donation_Fund", "Gen_Donation_Fund", dsGen_Donation_Fund);
  tblGen_Book_Translation = AddTable("Gen_Book_Translation", "Gen_Book_Translation", dsGen_Book_Translation);
  tblCustom_Field = AddTable("Custom_Field", "Custom_Field", dsCustom_Field);
  tblGen_Expense_Category = AddTable("Gen_Expense_Category", "Gen_Expense_Category", dsGen_Expense_Category);
  tblHousehold_Checkout = AddTable("Household_Checkout", "Household_Checkout", dsHousehold_Checkout);
  tblReport_Text = AddTable("Report_Text", "Report_Text", dsReport_Text);
  tblGen_Carrier_Domain = AddTable("Gen_Carrier_Domain", "Gen_Carrier_Domain", dsGen_Carrier_Domain);
  TDataSource* unused = nullptr;
  // The empty suffix makes AddTable skip the component name and the data source, so "unused" stays
  // null and the name is set by hand below. The table name is empty too and must be set before
  // Table1 is opened. It still enters FTables, so CloseAllDataSets closes it.
  Table1 = AddTable("", "", unused);
  Table1->SetName("Table1");

  tblAdministration->BeforePost = [this](TDataSet* d) { tblAdministrationBeforePost(d); };
  tblAdministration->OnEditError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) {
    tblAdministrationEditError(d, e, a);
  };
  // Users marked as deleted stay in the table but are hidden from whatever reads it through this
  // component.
  tblDB_User->SetFilter("Deleted = 'No'");
  tblDB_User->SetFilteredValue(true);
  tblMember->SetIndexName("Filing_Name_ndx");
  // Filtering is switched on here without a filter text; SetMemberFilter supplies the text.
  tblMember->SetFilteredValue(true);
  // Rows with an ID of zero or below are kept out of the leader list, as SetMemberFilter does for
  // members.
  tblLeader->SetFilter("Member_Type = 'Leader' and Person_ID > 0");
  tblLeader->SetFilteredValue(true);
  tblClub_Session->SetIndexName("Session_Date_ndx");
  tblClub_Session->BeforeEdit = [this](TDataSet* d) { tblClub_SessionBeforeEdit(d); };
  tblGen_Club_Year->SetIndexName("Logical_Order_ndx");
  tblGen_Club_Assignment->SetIndexName("ClubYear_GradeSeq_Grade");
  tblRole->SetIndexName("PersonID_ClubYear_ndx");
  tblGen_Club_Name->SetIndexFieldNames("Club_Name");
  tblGen_Church_Name->SetIndexFieldNames("Church_Name");
  tblGen_State->SetIndexFieldNames("State");
  tblHousehold_Checkout->SetIndexFieldNames("Letter");
  tblReport->SetFilteredValue(true);
  tblReport_Mod->SetFilteredValue(true);
  tblReport_Text->SetFilteredValue(true);
  tblReport_Text->BeforePost = [this](TDataSet* d) { tblReport_TextBeforePost(d); };
  tblBook->BeforePost = [this](TDataSet* d) { tblBookBeforePost(d); };
  tblSection->BeforePost = [this](TDataSet* d) { tblSectionBeforePost(d); };
  // The calculated fields must exist before the table opens, since OnCalcFields looks them up by
  // name for the rows it fills.
  tblSection->BeforeOpen = [this](TDataSet* d) { AddCalculatedFields(d, {{"vUnit_Name", 30}, {"vSection_Num", 4}}); };
  tblSection->OnCalcFields = [this](TDataSet* d) { tblSectionCalcFields(d); };
  tblClub_Date_Exclude->OnPostError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) {
    tblClub_Date_ExcludePostError(d, e, a);
  };
  tblUser_Club_Access->AfterInsert = [this](TDataSet* d) { tblUser_Club_AccessAfterInsert(d); };
  tblGen_Journey_Pin_Award->AfterInsert = [this](TDataSet* d) { tblGen_Journey_Pin_AwardAfterInsert(d); };
  tblGen_Training->BeforeEdit = [this](TDataSet* d) { tblGen_TrainingBeforeEdit(d); };
  tblGen_Training->BeforePost = [this](TDataSet* d) { tblGen_TrainingBeforePost(d); };
  tblGen_Training->AfterPost = [this](TDataSet* d) { tblGen_TrainingAfterPost(d); };
  // A new row renames nothing, even after an edit that was cancelled.
  tblGen_Training->BeforeInsert = [this](TDataSet*) { FGenericTrainingValueBeforeEdit.clear(); };
  tblCustom_Field->BeforePost = [this](TDataSet* d) { tblCustom_FieldBeforePost(d); };
  tblCustom_Field->AfterPost = [this](TDataSet* d) { tblCustom_FieldAfterPost(d); };

  Query1 = AddQuery("Query1", {});
  Query2 = AddQuery("Query2", {});
  qryGetLastAttend = AddQuery("qryGetLastAttend", {});
  const std::vector<std::string> inventoryItem = {
      "select Inventory_ID, Item_Number, Cost, Sell_Price, Description, Category,",
      "Expense_Category, Fee_Category, Qty_In_Stock, Order_Level, Order_Qty, Pkg_Qty,",
      "Unit, Multipack_Available, Multipack_Item_Number, Multipack_Qty,",
      "Multipack_Cost, Multipack_Ordering, Multipack_Description, Last_Ordered,",
      "Last_Order_ID, Is_On_Order, Obsolete, Vendor_ID, Is_Fee, Is_Award, Is_Book,",
      "Is_Book_Award, Is_Uniform, For_Dues, In_Use, Modified, Modified_By",
      "from Inventory"};
  // The same statement feeds two live queries, so two places can stand on different inventory rows
  // at once and both can edit.
  qryInventoryItem = AddQuery("qryInventoryItem", inventoryItem);
  qryInventoryItem->SetRequestLive(true);
  qryInventoryItem2 = AddQuery("qryInventoryItem2", inventoryItem);
  qryInventoryItem2->SetRequestLive(true);
  qryInventoryFee = AddQuery("qryInventoryFee", {"select Item_Number, Description, Sell_Price, Category, Expense_Category,",
                                                 "Fee_Category, Status, Notes, For_Dues, Dues_Club_Year, In_Use,",
                                                 "Obsolete, Is_Book, Is_Uniform", "from Inventory",
                                                 "where Is_Fee = True", "order by Description"});
  qryInventoryAward = AddQuery("qryInventoryAward",
                               {"select Item_Number, Description, Category, Expense_Category, Is_Book_Award, In_Use,",
                                "Obsolete, Base_Club, Status, Notes", "from Inventory", "where Is_Award = True",
                                "order by Description"});
  qryInventoryAward->BeforeOpen = [this](TDataSet* d) { qryInventoryAwardBeforeOpen(d); };
  // Finds the last session a person attended in one club year. Both parameters have to be set by
  // the caller before opening; no handler fills them.
  qryLastAttend = AddQuery("qryLastAttend", {"select Max (Session_Date) as Session_Date", "from Person_Session",
                                             "where  Person_ID = :vPerson_ID and Attend = 1",
                                             "and Club_Year = :vClub_Year"});
  // Lists active people who are leaders or have LIT set to 'Yes', with their primary role in the
  // club year. The join on Role drops a person who has no primary role in that year. The club year
  // is filled in by the BeforeOpen handler.
  qryLeaderLookup = AddQuery("qryLeaderLookup",
                             {"select P.Filing_Name, P.LIT, R.Club_Name, R.Team_Color, P.Person_ID", "from Person P, Role R",
                              "where (P.Person_ID=R.Person_ID) and (R.Club_Year=:vClub_Year)",
                              "and (R.IsPrimary=True) and (P.Member_Type = 'Leader' or",
                              "P.Person_ID in (select Person_ID from Person where LIT = 'Yes'))",
                              "and P.Status = 'Active'", "order by P.Filing_Name"});
  qryLeaderLookup->BeforeOpen = [this](TDataSet* d) { qryLeaderLookupBeforeOpen(d); };
  // The caller sets all three parameters before opening, as BeforeOpen only adds the calculated
  // field. The range is tested on BDate_Hidden, while the text shown is worked out from
  // Birth_Date, so both columns have to agree for a row to make sense.
  qryBirthdays = AddQuery("qryBirthdays",
                          {"select P.Filing_Name, R.Club_Name, P.Member_Type, P.Birth_Date, P.Person_ID",
                           "from Person P, Role R", "where (P.BDate_Hidden between :vFromDate and :vToDate) and",
                           "(P.Status = 'Active') and (R.Club_Year = :vClub_Year) and (R.IsPrimary=True) and",
                           "(R.Person_ID = P.Person_ID)", "order by Filing_Name"});
  qryBirthdays->BeforeOpen = [this](TDataSet* d) { AddCalculatedFields(d, {{"vPartialBday", 10}}); };
  qryBirthdays->OnCalcFields = [this](TDataSet* d) { qryBirthdaysCalcFields(d); };
  qryFeeBalance = AddQuery("qryFeeBalance", {"select Fee_ID, Person_ID, Club_Year, For_Dues, Balance_Due", "from Fee"});

  dsInventoryItemAndMultipackNumbers = new TDataSource(this);
  dsInventoryItemAndMultipackNumbers->SetName("dsInventoryItemAndMultipackNumbers");
  // Published before DataModuleCreate, so code reached while the item list is being filled can
  // already use DM1().
  GDM1 = this;
  DataModuleCreate(this);
}

// The in-memory table has no owner, so it is deleted here. The data source is owned by the module
// and outlives this body, so it is detached first and never points at a deleted table.
TDM1::~TDM1() {
  if (GDM1 == this) GDM1 = nullptr;
  if (dsInventoryItemAndMultipackNumbers != nullptr) dsInventoryItemAndMultipackNumbers->SetDataSet(nullptr);
  delete memTableInventoryItemNumbers;
}

// Creates a table owned by this module and, if there is a suffix, a data source bound to it,
// returned through Source. The suffix "Person" gives tblPerson and dsPerson. Joining FTables is
// what lets the bulk close and refresh reach the table, so new tables should be added through
// here.
ksdb::TKSDBTable* TDM1::AddTable(const std::string& Suffix, const std::string& TableName, TDataSource*& Source) {
  auto* table = new ksdb::TKSDBTable(this);
  if (!Suffix.empty()) {
    table->SetName("tbl" + Suffix);
    Source = new TDataSource(this);
    Source->SetName("ds" + Suffix);
    Source->SetDataSet(table);
  }
  table->SetDatabaseName(RavirDatabaseName);
  table->SetTableName(TableName);
  FTables.push_back(table);
  return table;
}

// Creates a query owned by this module, with one SQL line per list entry. An empty list leaves the
// statement to be set by the user of the query. Line breaks separate the entries, so words at
// their ends don't run together.
ksdb::TKSDBQuery* TDM1::AddQuery(const std::string& Name, const std::vector<std::string>& Sql) {
  auto* query = new ksdb::TKSDBQuery(this);
  query->SetName(Name);
  query->SetDatabaseName(RavirDatabaseName);
  for (const std::string& line : Sql) query->SQL().Add(line);
  FQueries.push_back(query);
  return query;
}

// The passwords are registered before the item list is filled, because filling it reads the
// Inventory table. The data source is attached last, so controls bound to it don't follow the
// table through its creation and filling.
void TDM1::DataModuleCreate(TPersistent*) {
  if (TRegistryIniFile* settings = SettingsIniFile()) {
    ksdb::TKSDBSession* session = DM0() != nullptr ? DM0()->KSDBDatabase1->Session() : nullptr;
    // Without the engine module, or while its database has no session, the passwords go to the
    // default session instead.
    if (session == nullptr) session = ksdb::GetDefaultSession();
    for (const char* key : {"TablePassword1", "TablePassword2"}) {
      // Each key is optional: a missing or empty entry is skipped and the other one is still
      // added.
      const std::string password = settings->ReadString(SettingsSection, key, "");
      if (!password.empty()) session->AddPassword(password);
    }
  }
  CreateMemTableInventoryItemNumbers();
  PopulateMemTableInventoryItemNumbers();
  dsInventoryItemAndMultipackNumbers->SetDataSet(memTableInventoryItemNumbers);
}

// Builds the scratch table afresh in the engine's memory database and leaves it open, not
// exclusive and empty. An earlier table object is deleted first and the pointer cleared, so a
// failure before the new one is assigned doesn't leave it pointing at freed memory.
void TDM1::CreateMemTableInventoryItemNumbers() {
  delete memTableInventoryItemNumbers;
  memTableInventoryItemNumbers = nullptr;
  auto* table = new ksdb::TKSDBTable(nullptr);
  memTableInventoryItemNumbers = table;
  table->SetDatabaseName(MemoryDatabaseName);
  table->SetTableName("memTableInventoryItemNumbers");
  table->FieldDefs().Clear();
  // The key is an automatic number because the same item number may turn up twice, once as a
  // single item and once as a multipack. Nothing assigns it when rows are added.
  table->FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
  table->FieldDefs().Add("Item_Number", ftString, 10);
  table->FieldDefs().Add("Description", ftString, 55);
  table->FieldDefs().Add("Pkg_Qty", ftInteger);
  table->FieldDefs().Add("Cost", ftCurrency);
  table->FieldDefs().Add("Status", ftString, 12);
  table->IndexDefs().Clear();
  table->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  // A table of this name may still be in the memory database from an earlier object, and creating
  // over it would fail.
  if (table->Exists()) table->DeleteTable();
  table->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  table->SetExclusive(true);
  table->Open();
  table->Close();
  table->SetExclusive(false);
  table->Open();
}

// Refills the list from Inventory. The table must have been created before, as the pointer is used
// unchecked. Rows are emptied and copied again, so the call can be repeated, but the automatic key
// of an item is no lasting reference to it.
void TDM1::PopulateMemTableInventoryItemNumbers() {
  ksdb::TKSDBTable& table = *memTableInventoryItemNumbers;
  table.DisableControls();
  // Turns the controls back on however the method ends, including when a query or a post throws,
  // so the bound lists don't stay frozen.
  struct TResume {
    ksdb::TKSDBTable& T;
    ~TResume() { T.EnableControls(); }
  } resume{table};
  // The table is closed around each change of the exclusive setting: exclusive while it is
  // emptied, shared again once it is filled and read.
  table.Close();
  table.SetExclusive(true);
  table.EmptyTable();
  table.SetExclusive(false);
  table.Open();
  ksdb::TKSDBQuery query(nullptr);
  query.SetDatabaseName(RavirDatabaseName);
  // Runs one select and appends a row for each result. The column names are arguments because
  // single items and multipacks keep number, text, quantity and cost in different columns; both
  // selects must also return Status, which is read by that fixed name.
  auto copy = [&](const std::string& Sql, const char* Number, const char* Description, const char* Qty,
                  const char* Cost) {
    query.Close();
    query.SetSQL(Sql);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      table.Append();
      table.FieldByName("Item_Number")->SetAsString(query.FieldByName(Number)->AsString());
      table.FieldByName("Description")->SetAsString(query.FieldByName(Description)->AsString());
      table.FieldByName("Pkg_Qty")->SetValue(query.FieldByName(Qty)->Value());
      table.FieldByName("Cost")->SetValue(query.FieldByName(Cost)->Value());
      table.FieldByName("Status")->SetAsString(query.FieldByName("Status")->AsString());
      table.Post();
    }
    query.Close();
  };
  copy("select Item_Number, Cost, Description, Pkg_Qty, Status from Inventory where Status <> 'Discontinued' "
       "order by Item_Number",
       "Item_Number", "Description", "Pkg_Qty", "Cost");
  // Adds a second row for an item that also comes as a multipack. An item numbered 100 with
  // multipack number 100M gives one row for 100 from the first pass and one for 100M from this
  // one, each with its own quantity and cost. Items with an empty multipack number are left out.
  copy("select Multipack_Item_Number, Multipack_Cost, Multipack_Description, Multipack_Qty, Status from Inventory "
       "where Status <> 'Discontinued' and Multipack_Item_Number <> '' order by Multipack_Item_Number",
       "Multipack_Item_Number", "Multipack_Description", "Multipack_Qty", "Multipack_Cost");
  // Cleared only after both passes are complete; if one throws, the flag keeps its earlier value.
  FNeedToRefreshDM1MemTableInventoryItemNumbers = false;
}

// Hands out the number stored in the table and stores the next one: with 41 in ID the caller gets
// 41 and the table then holds 42. A failure is logged and shown to the user, and the result is -1,
// which callers must check before using it as a key.
int32_t TDM1::GetNextID() {
  ksdb::TKSDBTable& table = *tblNext_ID;
  try {
    if (table.Active()) {
      // An open table may hold a row another user has since changed, so it is read again before
      // the number is taken.
      table.Refresh();
    } else {
      table.Open();
    }
    table.Edit();
    const int32_t id = table.FieldByName("ID")->AsInteger();
    table.FieldByName("ID")->SetAsInteger(id + 1);
    // The number is returned only after the post succeeds, so a failed post doesn't give out a
    // number that the table still holds.
    table.Post();
    return id;
  } catch (const std::exception& e) {
    // A failed step can leave the row in edit state. Cancelling drops the half-made change, so the
    // Close below doesn't have to deal with it.
    if (table.Active() && (table.State() == dsEdit || table.State() == dsInsert)) table.Cancel();
    try {
      WriteErrorLog(std::string("GetNextID: ") + e.what());
    } catch (const std::exception&) {
      // The message below still tells the user.
    }
    ShowErrorMessage(std::string("An error occurred while attempting to get the Next_ID number. ") + LineBreak +
                     "You may try your previous action again. If you get this message again, " + LineBreak +
                     "please exit and then restart the application." + LineBreak + LineBreak + e.what());
    // Closing makes the next call start from a fresh Open instead of a Refresh on a table that has
    // just failed.
    table.Close();
    return -1;
  }
}

// Closes and unprepares the module's queries, then closes its tables, writing out buffers before
// each close. Only datasets in the two lists are reached, so the in-memory item list stays open.
// Nothing is opened again here; the callers reopen what they need.
void TDM1::CloseAllDataSets() {
  for (ksdb::TKSDBQuery* query : FQueries) {
    if (query->Active()) {
      query->FlushBuffers();
      query->Close();
    }
    if (query->Prepared()) query->SetPrepared(false);
  }
  // Query1 takes any statement, so its text and parameters are emptied to keep an old statement
  // from being run by a later Open.
  Query1->SQL().Clear();
  Query1->Params().Clear();
  for (ksdb::TKSDBTable* table : FTables) {
    if (table->Active()) {
      table->FlushBuffers();
      table->Close();
    }
  }
}

void TDM1::RefreshDataSetsUsingTableName(const std::string& aTableName) {
  for (ksdb::TKSDBTable* table : FTables) {
    // The name must match exactly, including case. One name can reach several components: "Person"
    // refreshes tblPerson, tblLeader and tblMember, as far as they are open.
    if (table->Active() && table->TableName() == aTableName) table->Refresh();
  }
}

void TDM1::RefreshInventoryDatasets() {
  // All four are closed before the first is reopened, so none is still showing old rows while
  // another reloads. They end up open even if they were closed before the call.
  for (ksdb::TKSDBQuery* query : {qryInventoryAward, qryInventoryFee, qryInventoryItem, qryInventoryItem2}) {
    query->Close();
  }
  for (ksdb::TKSDBQuery* query : {qryInventoryAward, qryInventoryFee, qryInventoryItem, qryInventoryItem2}) {
    query->Open();
  }
}

// Leaves the member table open with current rows in either case, so callers needn't check its
// state first.
void TDM1::RefreshMemberLookupTable() {
  if (tblMember->Active()) {
    tblMember->Refresh();
  } else {
    tblMember->Open();
  }
}

// True admits every person with a positive ID; false narrows that to the statuses Active and
// Visitor. Only the text changes, since filtering was switched on in the constructor.
void TDM1::SetMemberFilter(bool SelectAll) {
  const std::string filter =
      SelectAll ? "Person_ID > 0" : "Person_ID > 0 and (Status = 'Active' or Status = 'Visitor')";
  // The same filter again would refilter the table and refill every list
  // over it for nothing.
  if (tblMember->Filter() != filter) tblMember->SetFilter(filter);
}

void TDM1::tblAdministrationBeforePost(TDataSet* DataSet) {
  // The combined address line is rebuilt on each post, so it follows its three parts. "Austin ",
  // "TX" and "78701" give "Austin, TX  78701", with two spaces before the postal code.
  DataSet->FieldByName("City_State_Postal_Code")
      ->SetAsString(Trim(DataSet->FieldByName("City")->AsString()) + ", " +
                    Trim(DataSet->FieldByName("State")->AsString()) + "  " +
                    Trim(DataSet->FieldByName("Postal_Code")->AsString()));
  StampCreatedAndModified(DataSet);
}

void TDM1::tblAdministrationEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
  Action = HandleDataSetError(DataSet, E);
}

void TDM1::tblBookBeforePost(TDataSet* DataSet) { StampCreatedAndModified(DataSet); }

void TDM1::tblSectionBeforePost(TDataSet* DataSet) { StampCreatedAndModified(DataSet); }

void TDM1::tblReport_TextBeforePost(TDataSet* DataSet) { StampCreatedAndModified(DataSet); }

// Any error while posting gets this one message. The row is cancelled, so the entered date is
// lost, and daAbort ends the post without a second message.
void TDM1::tblClub_Date_ExcludePostError(TDataSet* DataSet, EDatabaseError&, TDataAction& Action) {
  ShowErrorMessage(std::string("The date you are trying to enter is invalid, ") + LineBreak +
                   "or is already in the list.");
  DataSet->Cancel();
  Action = daAbort;
}

void TDM1::tblUser_Club_AccessAfterInsert(TDataSet* DataSet) {
  // The new row belongs to the user on whom tblDB_User currently stands, so that table must be
  // open and on the right row. Access starts as denied until someone grants it.
  DataSet->FieldByName("User_ID")->SetValue(tblDB_User->FieldByName("User_ID")->Value());
  DataSet->FieldByName("Allow_Access")->SetAsBoolean(false);
}

void TDM1::tblClub_SessionBeforeEdit(TDataSet* DataSet) {
  // Kept because the field holds the new date once the edit is under way.
  FClubSessionDateBeforeEdit = DataSet->FieldByName("Session_Date")->AsDateTime();
}

void TDM1::tblCustom_FieldBeforePost(TDataSet* DataSet) {
  if (DataSet->FieldByName("Display_Name")->AsString().empty()) {
    ShowErrorMessage("The Display Name is required.");
    // Cancel discards what was typed, and Abort then raises the silent exception that stops the
    // post. Without Abort the post would go on after the message.
    DataSet->Cancel();
    Abort();
  }
}

void TDM1::tblCustom_FieldAfterPost(TDataSet* DataSet) {
  // Report columns carry their own copy of the display name, matched by field name, so a renamed
  // custom field is copied there before the open forms are told to update their labels.
  ExecOnRavir("update Report_Column set DisplayName = :vNewDisplayName where FieldName = :vFieldName ",
              {{"vNewDisplayName", DataSet->FieldByName("Display_Name")->AsString()},
               {"vFieldName", DataSet->FieldByName("Field_Name")->AsString()}});
  if (FormManager() != nullptr) FormManager()->SetCustomFieldDisplayNamesOnForms();
}

void TDM1::tblGen_Journey_Pin_AwardAfterInsert(TDataSet* DataSet) {
  // The key is a plain integer: the next one after the highest.
  TRavirQuery next("select max(Journey_Award_Pin_ID) from Gen_Journey_Pin_Award");
  // With a highest number of 12 the new row gets 13.
  DataSet->FieldByName("Journey_Award_Pin_ID")->SetAsInteger(next.IntScalar() + 1);
  DataSet->FieldByName("Effective")->SetAsDateTime(CurrentClubDate());
  // A rule is granted only while a date lies between its two dates.
  DataSet->FieldByName("Expiration")->SetAsDateTime(EncodeDate(2030, 12, 31));
}

// Returns the text that names a training row. If the first column is an integer and another
// follows, it is taken for a key and the second column is used: 7, "First Aid" gives "First Aid".
// Otherwise the first column's text is returned, and a dataset without fields gives an empty
// string.
std::string TDM1::TrainingText(TDataSet* DataSet) const {
  if (DataSet->FieldCount() == 0) return std::string();
  TField* first = DataSet->Fields().Fields(0);
  const bool integer = first->DataType() == ftInteger || first->DataType() == ftSmallint ||
                       first->DataType() == ftAutoInc || first->DataType() == ftWord ||
                       first->DataType() == ftLargeint;
  if (integer && DataSet->FieldCount() > 1) return DataSet->Fields().Fields(1)->AsString();
  return first->AsString();
}

// First step of a rename: the old text is kept here, BeforePost rejects an empty description, and
// AfterPost compares old with new.
void TDM1::tblGen_TrainingBeforeEdit(TDataSet* DataSet) { FGenericTrainingValueBeforeEdit = TrainingText(DataSet); }

void TDM1::tblGen_TrainingBeforePost(TDataSet* DataSet) {
  if (DataSet->FieldByName("Description")->AsString().empty()) {
    ShowErrorMessage("The Description is required.");
    DataSet->Cancel();
    Abort();
  }
}

void TDM1::tblGen_TrainingAfterPost(TDataSet* DataSet) {
  FGenericTrainingValueAfterEdit = TrainingText(DataSet);
  // Both values are moved into locals and the members cleared at once, so the next post can't take
  // this edit's old text for its own, even when the method returns early.
  const std::string before = FGenericTrainingValueBeforeEdit, after = FGenericTrainingValueAfterEdit;
  FGenericTrainingValueBeforeEdit.clear();
  FGenericTrainingValueAfterEdit.clear();
  // An empty old text means a new row, and equal texts mean another column was edited; neither
  // needs a rename elsewhere.
  if (before.empty() || before == after) return;
  // The posted row is written out and the open windows are closed before the old text is replaced
  // through the main window. The refresh comes last, so the open training tables show the result.
  tblGen_Training->FlushBuffers();
  if (FormManager() != nullptr) FormManager()->CloseAllWindows();
  if (IMainWindowServices* main = MainWindowServices())
    main->GlobalUpdateOfGenericValue("Gen_Training", "Description", before, after, true);
  RefreshDataSetsUsingTableName("Gen_Training");
}

void TDM1::qryInventoryAwardBeforeOpen(TDataSet*) { qryInventoryAward->SetRemoteReadSize(1000); }

void TDM1::qryLeaderLookupBeforeOpen(TDataSet*) {
  // Filled in at each open, so after a change of club year the query has to be closed and opened
  // again to show the new leaders.
  qryLeaderLookup->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
}

// Gives a dataset fixed fields for its own columns plus the named calculated text fields. Once a
// dataset has fixed fields it no longer makes its own on opening, so the real columns have to be
// created here as well, or only the calculated ones would show.
void TDM1::AddCalculatedFields(TDataSet* DataSet, const std::vector<std::pair<std::string, int>>& Calculated) {
  // Fields from an earlier open are still there, and adding the same names again would clash.
  if (DataSet->FieldCount() > 0) return;
  DataSet->FieldDefs().Update();
  for (int i = 0; i < DataSet->FieldDefs().Count(); ++i) DataSet->FieldDefs()[i]->CreateField(this);
  for (const auto& [name, size] : Calculated) {
    auto* field = new TStringField(this);
    field->SetFieldName(name);
    field->SetSize(size);
    field->SetFieldKind(fkCalculated);
    field->SetDataSet(DataSet);
  }
}

// Day and month without the year. For 4 March the two locale codes tested below give "4/3"; any
// other code, including an empty one, gives "3/4". The comparison is exact, so the codes must
// arrive in lower case.
std::string TDM1::PartialBirthday(TDateTime BirthDate, const std::string& LocaleCode) {
  int year = 0, month = 0, day = 0;
  DecodeDate(BirthDate, year, month, day);
  if (LocaleCode == "0c09" || LocaleCode == "1009") return IntToStr(day) + "/" + IntToStr(month);
  return IntToStr(month) + "/" + IntToStr(day);
}

void TDM1::qryBirthdaysCalcFields(TDataSet* DataSet) {
  TField* birth = DataSet->FieldByName("Birth_Date");
  IMainWindowServices* main = MainWindowServices();
  DataSet->FieldByName("vPartialBday")
      ->SetAsString(birth->IsNull() ? std::string()
                                    : PartialBirthday(birth->AsDateTime(), main != nullptr ? main->LocaleCode() : ""));
}

void TDM1::tblSectionCalcFields(TDataSet* DataSet) {
  IMainWindowServices* main = MainWindowServices();
  // Unit name and section number come from the main window, so without it, or without a section
  // ID, both calculated fields are left unset.
  if (main == nullptr) return;
  TField* section = DataSet->FieldByName("Section_ID");
  if (section->IsNull()) return;
  const int32_t id = section->AsInteger();
  DataSet->FieldByName("vUnit_Name")->SetAsString(main->GetSectionUnitName(id));
  DataSet->FieldByName("vSection_Num")->SetAsString(main->GetSectionNum(id));
}

TDM1* DM1() { return GDM1; }

}  // namespace ks
