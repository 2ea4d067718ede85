// The tables data module: one shared table component for most of the
// program's tables (each with its data source), the shared queries, the
// in-memory table of item numbers, the program-wide counter GetNextID and
// the handlers that keep some shared tables consistent.  Created once by
// the start-up after the database opened, owned by the application object
// and reached through DM1().  Every component names the database "Ravir";
// each opens where it is first needed and stays open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/datasource.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/forms.h"

namespace ksdb {
// Declared only, so that including this header does not pull in the engine. A file that calls a
// method of a table or query includes engine/access/table.h or engine/access/query.h itself, as
// the error log sources do.
class TKSDBTable;
class TKSDBQuery;
}  // namespace ksdb

namespace ks {

// The components are shared, and with them their open state, current row and pending edit. When
// the error log window moves tblError_Log to its last row, WriteErrorLog finds it there too. Code
// that leaves a table in insert or edit state leaves it that way for the next user, so every path
// out, including an exception, has to post or cancel.
class TDM1 : public TDataModule {
 public:
  explicit TDM1(TComponent* Owner);
  ~TDM1() override;
  std::string ClassName() const override { return "TDM1"; }

  // Each table pointer is followed by the data source through which forms bind to it. All start as
  // null, so a read before the assignment gives null and not a random address. Tables() promises
  // the order of these declarations: a pair added here needs the same place in that list.
  ksdb::TKSDBTable* tblPerson = nullptr;
  TDataSource* dsPerson = nullptr;
  ksdb::TKSDBTable* tblGen_Club_Name = nullptr;
  TDataSource* dsGen_Club_Name = nullptr;
  ksdb::TKSDBTable* tblGen_Contact_Purpose = nullptr;
  TDataSource* dsGen_Contact_Purpose = nullptr;
  ksdb::TKSDBTable* tblGen_Contact_Type = nullptr;
  TDataSource* dsGen_Contact_Type = nullptr;
  ksdb::TKSDBTable* tblGen_Leadership_Role = nullptr;
  TDataSource* dsGen_Leadership_Role = nullptr;
  ksdb::TKSDBTable* tblGen_Language = nullptr;
  TDataSource* dsGen_Language = nullptr;
  ksdb::TKSDBTable* tblAdministration = nullptr;
  TDataSource* dsAdministration = nullptr;
  // Holds the counter behind GetNextID. A value written here by other code changes the numbers
  // handed out afterwards.
  ksdb::TKSDBTable* tblNext_ID = nullptr;
  TDataSource* dsNext_ID = nullptr;
  ksdb::TKSDBTable* tblDefault_CSZ = nullptr;
  TDataSource* dsDefault_CSZ = nullptr;
  ksdb::TKSDBTable* tblGen_Title = nullptr;
  TDataSource* dsGen_Title = nullptr;
  ksdb::TKSDBTable* tblGen_Club_Year = nullptr;
  TDataSource* dsGen_Club_Year = nullptr;
  ksdb::TKSDBTable* tblGen_Church_Name = nullptr;
  TDataSource* dsGen_Church_Name = nullptr;
  ksdb::TKSDBTable* tblGen_State = nullptr;
  TDataSource* dsGen_State = nullptr;
  ksdb::TKSDBTable* tblLeader_Service = nullptr;
  TDataSource* dsLeader_Service = nullptr;
  ksdb::TKSDBTable* tblClub_Session = nullptr;
  TDataSource* dsClub_Session = nullptr;
  ksdb::TKSDBTable* tblPerson_Session = nullptr;
  TDataSource* dsPerson_Session = nullptr;
  // WriteErrorLog uses this pointer without a null test as soon as DM1() returns a module, so it
  // has to be assigned before DM1() does. The error log window shows this same component, not a
  // copy with a cursor of its own.
  ksdb::TKSDBTable* tblError_Log = nullptr;
  TDataSource* dsError_Log = nullptr;
  ksdb::TKSDBTable* tblCommunication = nullptr;
  TDataSource* dsCommunication = nullptr;
  ksdb::TKSDBTable* tblGen_CommType = nullptr;
  TDataSource* dsGen_CommType = nullptr;
  ksdb::TKSDBTable* tblLeader = nullptr;
  TDataSource* dsLeader = nullptr;
  ksdb::TKSDBTable* tblMember = nullptr;
  TDataSource* dsMember = nullptr;
  ksdb::TKSDBTable* tblEvent = nullptr;
  TDataSource* dsEvent = nullptr;
  ksdb::TKSDBTable* tblGen_Event = nullptr;
  TDataSource* dsGen_Event = nullptr;
  ksdb::TKSDBTable* tblGen_Book = nullptr;
  TDataSource* dsGen_Book = nullptr;
  ksdb::TKSDBTable* tblGen_Section = nullptr;
  TDataSource* dsGen_Section = nullptr;
  ksdb::TKSDBTable* tblBook = nullptr;
  TDataSource* dsBook = nullptr;
  ksdb::TKSDBTable* tblSection = nullptr;
  TDataSource* dsSection = nullptr;
  ksdb::TKSDBTable* tblDB_User = nullptr;
  TDataSource* dsDB_User = nullptr;
  ksdb::TKSDBTable* tblReport = nullptr;
  TDataSource* dsReport = nullptr;
  ksdb::TKSDBTable* tblGen_Club_Assignment = nullptr;
  TDataSource* dsGen_Club_Assignment = nullptr;
  ksdb::TKSDBTable* tblClub_Date_Exclude = nullptr;
  TDataSource* dsClub_Date_Exclude = nullptr;
  ksdb::TKSDBTable* tblUser_Club_Access = nullptr;
  TDataSource* dsUser_Club_Access = nullptr;
  ksdb::TKSDBTable* tblAward = nullptr;
  TDataSource* dsAward = nullptr;
  ksdb::TKSDBTable* tblGen_Section_Group = nullptr;
  TDataSource* dsGen_Section_Group = nullptr;
  ksdb::TKSDBTable* tblGen_Section_Group_Award = nullptr;
  TDataSource* dsGen_Section_Group_Award = nullptr;
  ksdb::TKSDBTable* tblVisitor = nullptr;
  TDataSource* dsVisitor = nullptr;
  ksdb::TKSDBTable* tblMetaDataSupport = nullptr;
  TDataSource* dsMetaDataSupport = nullptr;
  ksdb::TKSDBTable* tblPhoto_Home = nullptr;
  TDataSource* dsPhoto_Home = nullptr;
  ksdb::TKSDBTable* tblOption = nullptr;
  TDataSource* dsOption = nullptr;
  ksdb::TKSDBTable* tblAdoptAClub = nullptr;
  TDataSource* dsAdoptAClub = nullptr;
  ksdb::TKSDBTable* tblDonation = nullptr;
  TDataSource* dsDonation = nullptr;
  ksdb::TKSDBTable* tblUpdate_History = nullptr;
  TDataSource* dsUpdate_History = nullptr;
  ksdb::TKSDBTable* tblSystemTable = nullptr;
  TDataSource* dsSystemTable = nullptr;
  ksdb::TKSDBTable* tblGen_Event_Award = nullptr;
  TDataSource* dsGen_Event_Award = nullptr;
  ksdb::TKSDBTable* tblGen_Book_Award = nullptr;
  TDataSource* dsGen_Book_Award = nullptr;
  ksdb::TKSDBTable* tblGen_Journey_Pin_Award = nullptr;
  TDataSource* dsGen_Journey_Pin_Award = nullptr;
  ksdb::TKSDBTable* tblOrder_Default = nullptr;
  TDataSource* dsOrder_Default = nullptr;
  ksdb::TKSDBTable* tblGen_Inventory_Category = nullptr;
  TDataSource* dsGen_Inventory_Category = nullptr;
  ksdb::TKSDBTable* tblOrder = nullptr;
  TDataSource* dsOrder = nullptr;
  ksdb::TKSDBTable* tblItem = nullptr;
  TDataSource* dsItem = nullptr;
  ksdb::TKSDBTable* tblVendor = nullptr;
  TDataSource* dsVendor = nullptr;
  ksdb::TKSDBTable* tblGen_School_Name = nullptr;
  TDataSource* dsGen_School_Name = nullptr;
  ksdb::TKSDBTable* tblGen_Club_Team_Name = nullptr;
  TDataSource* dsGen_Club_Team_Name = nullptr;
  ksdb::TKSDBTable* tblHousehold = nullptr;
  TDataSource* dsHousehold = nullptr;
  ksdb::TKSDBTable* tblMRU_Path = nullptr;
  TDataSource* dsMRU_Path = nullptr;
  ksdb::TKSDBTable* tblInventory_Adjustment = nullptr;
  TDataSource* dsInventory_Adjustment = nullptr;
  ksdb::TKSDBTable* tblGen_Training = nullptr;
  TDataSource* dsGen_Training = nullptr;
  ksdb::TKSDBTable* tblGen_Trek_Compass_Award = nullptr;
  TDataSource* dsGen_Trek_Compass_Award = nullptr;
  ksdb::TKSDBTable* tblGen_Base_Club = nullptr;
  TDataSource* dsGen_Base_Club = nullptr;
  ksdb::TKSDBTable* tblRole = nullptr;
  TDataSource* dsRole = nullptr;
  ksdb::TKSDBTable* tblPayment = nullptr;
  TDataSource* dsPayment = nullptr;
  ksdb::TKSDBTable* tblFee = nullptr;
  TDataSource* dsFee = nullptr;
  ksdb::TKSDBTable* tblFee_Payment = nullptr;
  TDataSource* dsFee_Payment = nullptr;
  ksdb::TKSDBTable* tblDeletion_Log = nullptr;
  TDataSource* dsDeletion_Log = nullptr;
  ksdb::TKSDBTable* tblReport_Mod = nullptr;
  TDataSource* dsReport_Mod = nullptr;
  ksdb::TKSDBTable* tblGen_Grade_Assignment = nullptr;
  TDataSource* dsGen_Grade_Assignment = nullptr;
  ksdb::TKSDBTable* tblGen_Donation_Fund = nullptr;
  TDataSource* dsGen_Donation_Fund = nullptr;
  ksdb::TKSDBTable* tblGen_Book_Translation = nullptr;
  TDataSource* dsGen_Book_Translation = nullptr;
  ksdb::TKSDBTable* tblCustom_Field = nullptr;
  TDataSource* dsCustom_Field = nullptr;
  ksdb::TKSDBTable* tblGen_Expense_Category = nullptr;
  TDataSource* dsGen_Expense_Category = nullptr;
  ksdb::TKSDBTable* tblHousehold_Checkout = nullptr;
  TDataSource* dsHousehold_Checkout = nullptr;
  ksdb::TKSDBTable* tblReport_Text = nullptr;
  TDataSource* dsReport_Text = nullptr;
  ksdb::TKSDBTable* tblGen_Carrier_Domain = nullptr;
  TDataSource* dsGen_Carrier_Domain = nullptr;
  // A scratch table without a table name.
  ksdb::TKSDBTable* Table1 = nullptr;

  // A general query whose SQL belongs to whoever used it last. The error log window closes it,
  // clears the text and adds its own statement before ExecSQL; another user has to do the same and
  // cannot expect its text or result set to survive a call into other code.
  ksdb::TKSDBQuery* Query1 = nullptr;
  ksdb::TKSDBQuery* Query2 = nullptr;
  ksdb::TKSDBQuery* qryGetLastAttend = nullptr;
  ksdb::TKSDBQuery* qryInventoryItem = nullptr;
  ksdb::TKSDBQuery* qryInventoryItem2 = nullptr;
  ksdb::TKSDBQuery* qryInventoryFee = nullptr;
  ksdb::TKSDBQuery* qryInventoryAward = nullptr;
  ksdb::TKSDBQuery* qryLastAttend = nullptr;
  ksdb::TKSDBQuery* qryLeaderLookup = nullptr;
  ksdb::TKSDBQuery* qryBirthdays = nullptr;
  ksdb::TKSDBQuery* qryFeeBalance = nullptr;

  // The item numbers of the inventory (database "Memory"), owned by the
  // application object.
  ksdb::TKSDBTable* memTableInventoryItemNumbers = nullptr;
  // Unlike the pairs above, this name does not repeat that of its table, so a search for the
  // common suffix misses it.
  TDataSource* dsInventoryItemAndMultipackNumbers = nullptr;

  // Every table component, in the order above, and every query.
  const std::vector<ksdb::TKSDBTable*>& Tables() const { return FTables; }
  // Like Tables(), this returns a reference to the module's own list, valid only as long as the
  // module. The list is constant but the components are not: a caller may open, close or refresh
  // them, but cannot add or remove an entry.
  const std::vector<ksdb::TKSDBQuery*>& Queries() const { return FQueries; }

  void DataModuleCreate(TPersistent* Sender);
  // The counter of table Next_ID, raised by one; -1 (logged and shown) on
  // failure.
  int32_t GetNextID();
  // Because a shared table can be closed between two uses, WriteErrorLog and the error log window
  // test Active() and open the table when needed, instead of relying on an earlier open. Other
  // users need the same test.
  void CloseAllDataSets();
  void PopulateMemTableInventoryItemNumbers();
  void RefreshDataSetsUsingTableName(const std::string& aTableName);
  void RefreshInventoryDatasets();
  void RefreshMemberLookupTable();
  void SetMemberFilter(bool SelectAll);
  // Set by inventory changes elsewhere; cleared by each refill.
  void SetNeedToRefreshMemTableInventoryItemNumbers(bool Value) { FNeedToRefreshDM1MemTableInventoryItemNumbers = Value; }
  // Reading the flag does not clear it, and setting it only stores the value: the refill itself is
  // the separate call PopulateMemTableInventoryItemNumbers.
  bool NeedToRefreshMemTableInventoryItemNumbers() const { return FNeedToRefreshDM1MemTableInventoryItemNumbers; }

  // The handlers take the general TDataSet because that is the signature of dataset events. A
  // BeforePost handler runs while the row is still being edited: it can still set fields, and an
  // exception from it stops the post.
  void tblAdministrationBeforePost(TDataSet* DataSet);
  // The handler answers through Action: daRetry runs the failed operation again, daAbort gives it
  // up without a further message, and daFail lets the error reach the caller. HandleDataSetError
  // returns a value of this same type.
  void tblAdministrationEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);
  void tblBookBeforePost(TDataSet* DataSet);
  void tblSectionBeforePost(TDataSet* DataSet);
  void tblReport_TextBeforePost(TDataSet* DataSet);
  // When a post fails the row is still in edit or insert state. The shared error advice relies on
  // this to tell a failed post from a failed edit or delete.
  void tblClub_Date_ExcludePostError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);
  // Runs when the new row is ready for input but not yet stored, so values set here still
  // disappear with a Cancel.
  void tblUser_Club_AccessAfterInsert(TDataSet* DataSet);
  // Runs before the row enters edit state, while its fields still hold the stored values. A date
  // needed for comparison has to be taken here, since later the field shows what the user typed.
  void tblClub_SessionBeforeEdit(TDataSet* DataSet);
  void tblCustom_FieldBeforePost(TDataSet* DataSet);
  // The row is already stored at this point, so an exception raised here does not undo the post. A
  // check that must prevent storing belongs in the BeforePost handler.
  void tblCustom_FieldAfterPost(TDataSet* DataSet);
  void tblGen_Journey_Pin_AwardAfterInsert(TDataSet* DataSet);
  // BeforeEdit and BeforePost enclose one change: the first sees the stored text, the second the
  // text about to be stored. An insert raises no BeforeEdit.
  void tblGen_TrainingBeforeEdit(TDataSet* DataSet);
  void tblGen_TrainingBeforePost(TDataSet* DataSet);
  // Runs before the query executes, the last moment at which its SQL or parameters can affect the
  // result about to be fetched.
  void qryInventoryAwardBeforeOpen(TDataSet* DataSet);
  // Called by the dataset as it loads rows. It may assign calculated fields only and must not move
  // the dataset, as a move loads rows and calls it again.
  void qryBirthdaysCalcFields(TDataSet* DataSet);
  // vUnit_Name and vSection_Num of the row's curriculum section, through
  // the main window; empty without one.
  void tblSectionCalcFields(TDataSet* DataSet);
  // "3/5" for 5 March; "5/3" for the locale codes "0c09" and "1009".
  static std::string PartialBirthday(TDateTime BirthDate, const std::string& LocaleCode);
  void qryLeaderLookupBeforeOpen(TDataSet* DataSet);

  // There is one value for the whole module: it starts as 0 and a later edit of a session can
  // replace it, so read it while the edit it belongs to is being handled.
  TDateTime ClubSessionDateBeforeEdit() const { return FClubSessionDateBeforeEdit; }

 private:
  // Source is a reference to the caller's pointer, so one call can supply both halves of a pair:
  // the table as the result, the data source through the parameter.
  ksdb::TKSDBTable* AddTable(const std::string& Suffix, const std::string& TableName, TDataSource*& Source);
  // Sql takes the statement as a list of lines, matching the line list that a query exposes as
  // SQL().
  ksdb::TKSDBQuery* AddQuery(const std::string& Name, const std::vector<std::string>& Sql);
  void CreateMemTableInventoryItemNumbers();
  // Being const, it cannot store the text in the module: the caller keeps the result.
  std::string TrainingText(TDataSet* DataSet) const;
  // Before the first open: persistent fields for the dataset's columns
  // and the calculated text fields Calculated (name and size).
  void AddCalculatedFields(TDataSet* DataSet, const std::vector<std::pair<std::string, int>>& Calculated);

  // Plain pointers to the components declared above. Destroying or clearing the lists frees none
  // of them, and an entry must not be used after its component is gone.
  std::vector<ksdb::TKSDBTable*> FTables;
  std::vector<ksdb::TKSDBQuery*> FQueries;
  TDateTime FClubSessionDateBeforeEdit = 0;
  // The two texts of one change to a training entry. They keep their values between events, so
  // they describe the latest change only.
  std::string FGenericTrainingValueBeforeEdit;
  std::string FGenericTrainingValueAfterEdit;
  bool FNeedToRefreshDM1MemTableInventoryItemNumbers = false;
};

// The tables data module, or null before it is created.
TDM1* DM1();

}  // namespace ks
