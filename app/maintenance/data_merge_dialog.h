// The check-out and check-in wizard.  A check-out hands a group of members
// to a Secondary copy of the whole database on another drive, where they
// can be edited while the Primary holds them read-only; a check-in merges
// the copy's changes back.  The wizard leads through four steps (the
// procedure, the drive, what is taken, Run) and lets Run be pressed only
// while the gates allow it.
//
// The routines here keep the check-out data (the member selection and its
// count, the release of a key, the lock and clearing of a checked-in copy),
// verify the tables before a copy is written or merged, and apply the
// drive checks and gates.  The Secondary copy on the chosen drive is the
// database "Import" of the default session; a copy being prepared is
// "CheckedOut".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/foundation/form_manager_windows.h"
#include "app/maintenance/checkin_id_maps.h"
#include "app/maintenance/checkin_rules.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/report/pagemodel.h"
#include "layouts/TFormDataMergeDlg.layout.h"

namespace ks {

// The stored form of a list of names: each name quoted (quotes doubled),
// joined by ", ", as Club_Checkout keeps clubs, team colours and team
// names.
// The wizard refuses a target data folder that is the DATA folder, lies in
// it or holds it (symbolic links followed); the error box's text.
bool OverlapsLiveDataFolder(const std::string& aFolder);
extern const char* const kSameDriveErrorText;

std::string StoredNameList(const std::vector<std::string>& aNames);
// The names of a stored list; false when the text is not such a list.  An
// empty text is the empty list.
bool ParseStoredNameList(const std::string& aText, std::vector<std::string>& aNames);

class TFormDataMergeDlg : public TFormDataMergeDlgLayout<TFormDataMergeDlg>, public IDataMergeDialog {
  friend TFormDataMergeDlgLayout;

 public:
  using TFormDataMergeDlgLayout::TFormDataMergeDlgLayout;

  void SetInterfaceMode(const std::string& aMode) override { FInterfaceMode = aMode; }

  // ---- the window's state
  std::string FInterfaceMode;
  // "Club Names", "Household Names" or empty: the basis of the check-outs
  // that are out.
  std::string FCheckoutBasis;
  bool FInvalidExecutableFileName = false;
  int32_t FNumberOfMembersSelected = 0;
  int32_t FNumberOfHouseholdsSelected = 0;
  bool FUpdatingCheckComboBox = false;
  bool FExiting = false;

  // The check-out key in use (above 0 when valid) and, for a check-in, the
  // time its group was checked out.
  int32_t FCheckoutKey = 0;
  TDateTime FCheckoutTimestamp = 0;
  // The group name and the stored forms of the three lists of the current
  // choice; the run stores them in a new group row.
  std::string FSecondaryDbName;
  std::string FClubNames, FTeamColors, FTeamNames;
  // The Secondary's Administration.Version, or "<no data found>", and
  // whether it differs from the Primary's.
  std::string FSecondaryVersion;
  bool FVersionMismatch = false;
  int FUsersLoggedIn = 0;
  bool FSuppressEvents = false;
  bool FPrimaryVerified = false;
  bool FVersionWarningShown = false;
  bool FBackupWindowOpen = false;
  bool FTargetDriveAccepted = false;
  bool FEnoughSpace = false;
  bool FSecondaryFound = false;
  bool FClubListChanging = false;
  bool FCancelRequested = false;
  // The current club year is the latest one with club dates.
  bool FClubYearGatePassed = false;
  // Between Run and the end of the run.
  bool FRunning = false;
  // The pages of the last print of the log.
  TPageModel FLastLogPrint;

  // ---- the frame
  // Writes FCheckoutBasis into Administration.Checkout_Basis; the basis is
  // blanked first once no key is in use.
  void SaveCheckoutBasis();
  // The texts of the steps for the chosen procedure.
  void ShowStepTexts();
  // Check-out run and step 3
  virtual void RunCheckOut();
  void RecountHouseholdCheckout();
  // The check-in run; the check-in's working tables are made when the
  // window is created and freed when it closes.
  virtual void RunCheckin();
  void CreateCheckinWorkTables();
  void FreeCheckinWorkTables();

  // ---- the check-in context
  // The last IDs the Primary's Household, Person, Payment and Fee tables
  // had handed out when the group was checked out (the copy's
  // Administration row keeps them).  An ID above its mark names a row made
  // in the Secondary.  -1 when the mark could not be read.
  int32_t FHouseholdMark = -1;
  int32_t FPersonMark = -1;
  int32_t FPaymentMark = -1;
  int32_t FFeeMark = -1;
  // The Secondary's Person rows of the key.
  int32_t FCheckinMemberCount = 0;
  // A new member's household differed from the Primary's.
  bool FHouseholdDataDiffers = false;
  // "Show detailed info in the log" is ticked.
  bool ShowDetailsInLog() const;
  // The four marks read from the Secondary; each shows its error box and
  // gives -1 unless the copy holds exactly one Administration row.
  int32_t GetHighest_HHID_At_Checkout();
  int32_t GetHighest_PersonID_At_Checkout();
  int32_t GetHighest_PaymentID_At_Checkout();
  int32_t GetHighest_FeeID_At_Checkout();

  // ---- the run's frame
  // False (after the yellow warning in the status box) when the computer's
  // clock is earlier than the latest Person_Session change of the copy.
  bool CheckComputerClock();
  // With "Check-In": the key of the ticked group and the Secondary's
  // members of it, logged and counted.
  void PrepareCheckinMemberList(const std::string& aProcedure);
  // The first table the run copies whose columns (names, types and sizes
  // in order) differ between the two databases; empty when none does.
  std::string FirstTableOfOtherColumns();
  // The Secondary's members of the key, by Filing_Name.
  ksdb::TKSDBQuery FCheckinMembers{nullptr};
  // SetHousehold met a household deleted in the Primary: the window closes
  // once the run has ended.
  bool FCloseAfterRun = false;
  // The cursors of the run, made at its first use and freed at its end.
  TCheckinCursors& CheckinCursors();
  std::shared_ptr<TCheckinCursors> FCheckinCursors;

  // ---- the member step
  virtual void SyncCheckedOutMembers();
  // A member made in the copy (or gone from the Primary): his new ID.
  int32_t ImportNewMember(int32_t aOldPersonID);
  // The new member's Primary household: the one the map names, the one at
  // his address, or a new one.
  void SetHousehold(int32_t aOldPersonID, int32_t aNewPersonID);
  void AddHouseholdCommunicationRecords(int32_t aSecondaryHouseholdID, int32_t aPrimaryHouseholdID,
                                        int32_t aNewPersonID, int32_t aOldPersonID);
  void SyncPersonAndRelatedRecords(int32_t aPersonID);
  // The Primary household against the copy's household aSecondaryHouseholdID
  // (the same number unless given).
  void SyncHouseholdAndCommunicationRecords(int32_t aPrimaryHouseholdID, int32_t aSecondaryHouseholdID = -1);
  // -1 unless exactly one row answers.
  int32_t GetSecondaryHouseholdIDOfPerson(int32_t aPersonID);
  int32_t GetHouseholdIDByAddress(const std::string& aAddress, const std::string& aPostalCode);
  // Communication rows the member step added that still hold the copy's
  // Person_ID of a member without a translation then: (row, copy's ID).
  std::vector<std::pair<int32_t, int32_t>> FImportedCommunications;
  // After the member loop: those rows take their member's new ID.
  void SetPersonIDsOnImportedCommunications();

  // ---- the ID maps: the Secondary's ID of a row (old) and the ID the same
  // row has in the Primary (new).  The lookups give -1 for an unknown ID.
  TCheckinIdMaps FIdMaps;
  int32_t GetNewHouseholdID(int32_t aOldID) { return FIdMaps.Lookup(TCheckinIdMap::Household, aOldID); }
  int32_t GetNewPersonID(int32_t aOldID) { return FIdMaps.Lookup(TCheckinIdMap::Person, aOldID); }
  int32_t GetNewDonationID(int32_t aOldID) { return FIdMaps.Lookup(TCheckinIdMap::Donation, aOldID); }
  int32_t GetNewFeeID(int32_t aOldID) { return FIdMaps.Lookup(TCheckinIdMap::Fee, aOldID); }
  int32_t GetNewPaymentID(int32_t aOldID) { return FIdMaps.Lookup(TCheckinIdMap::Payment, aOldID); }
  void AddIdMapEntry(TCheckinIdMap aMap, int32_t aOldID, int32_t aNewID) { FIdMaps.Add(aMap, aOldID, aNewID); }

  // ---- the check-in's steps after and beside the members, in the order
  // the run calls them.  Each reads the Secondary ("Import") and writes the
  // Primary.
  virtual void ReplayDeletionLog();
  virtual void SyncFeesAndPayments();
  virtual void SyncFeeRecords();
  virtual void SyncPaymentRecords();
  virtual void SyncFeePaymentRecords();
  virtual void SyncClubSessions();
  virtual void SetDonationIDsOnImportedAwards();
  virtual void SetLeaderIDsOnImportedPersons();
  virtual void SetBroughtByIDsOnImportedVisitors();
  virtual void SetContactByIDsOnImportedContacts();
  virtual void ApplyInventoryAdjustments();
  virtual void ImportUserCustomizations();
  virtual void CopyBackUserIniFiles();

  // ---- check-out data
  // The member selection of the current choice: its text, with its values
  // kept as parameters for CountSelectedMembers.  Empty when nothing can
  // be selected (no club, or a saved group whose lists cannot be read).
  std::string BuildMemberSelectionSql();
  // The selection as a group row keeps it in SQL_Statement: the same
  // conditions with the values written in.  Never run.
  std::string StoredMemberSelectionText() const;
  // Counts the members of the selection and shows the count.  A text other
  // than the selection last built is not run: the selection is built again.
  void CountSelectedMembers(const std::string& aStatement = {});
  // Unlocks the key's members and frees its group rows in the Primary, in
  // one transaction; a failure is logged and raised.
  void ReleaseCheckoutKey(int32_t aKey);
  // In the checked-in copy ("Import"): its members of the key become
  // read-only and its club group free.
  void LockSecondaryCopy();
  // In the checked-in copy: no group row holds a key.
  void ClearSecondaryGroupKeys();

  // ---- the check-out run's parts
  // Creates the copy's folders (raising "Cannot create <folder>") and
  // copies the program file and the data files into them.  False after a
  // copy error, which it has written to the status box and the error log;
  // its text is then in FCopyError.
  bool CreateFoldersAndCopyFiles();
  // Writes the members of the current key to the log.
  void LogCheckedOutMembers();
  // Deletes the files and symbolic links directly in the copy's data
  // folder; sub-folders are not entered.
  void DeleteOldSecondaryDataFiles();
  // The copy's folder of the run: the drive's root path + "Keystead".
  std::string FSecondaryFolder;
  std::string FCopyError;
  // The DATA files of the last copy, sorted by name.
  std::vector<std::string> FFileList;

  // ---- step 3
  // Proposes the group name from the ticked clubs, colours and teams, at
  // most 40 characters, into the name box.
  std::string BuildSecondaryDbName();
  // Step 3's label and choices for the mode and the basis, then its page.
  void ShowStep3Texts();
  void ShowStep3Page();
  // The ticked letters and the sum of their households.
  void CountTickedLetters();
  int32_t FNumberOfLettersSelected = 0;
  void cxRadioButtonClubNamesClick(TPersistent* Sender);
  void cxRadioButtonExistingGroupsClick(TPersistent* Sender);
  void cxRadioButtonHouseholdNamesClick(TPersistent* Sender);
  void cxPageControlStep3Change(TPersistent* Sender);
  void cxCheckListBoxClubNamesEditValueChanged(TPersistent* Sender);
  void cxCheckComboBoxTeamColorsPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckComboBoxTeamNamesPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxExcludePropertiesEditValueChanged(TPersistent* Sender);
  void tblClub_CheckoutAfterPost(TDataSet* DataSet);
  void tblHousehold_CheckoutBeforePost(TDataSet* DataSet);
  void tblHousehold_CheckoutAfterPost(TDataSet* DataSet);
  void cxGrid2DBTV1SummaryText(TGridView* View, TGridSummaryItem* Item, const Variant& Value, std::string& Text);
  void cxGridDBTV1FocusedRecordChanged(TGridView* View, int PreviousRecord, int Record);
  void cxGridDBTV1CellClick(TGridView* View, int Record, TGridColumn* Column);
  void cxGridDBTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void PopupMenuGridPopup(TPersistent* Sender);
  void mnuResetClubAsBeingCheckedInClick(TPersistent* Sender);
  void mnuDeleteSecondaryDbNameClick(TPersistent* Sender);

  // ---- table verification
  bool RunTableVerificationOnPrimaryDB();
  bool RunTableVerificationOnSecondaryDB();

  // ---- drive checks and gates
  void CheckTargetDrive(const std::string& aPath);
  void CheckTargetDriveSpace();
  void CheckUsersAndVersion();
  void UpdateRunButton();
  void ShowCheckedOutGroups();
  void ShowCheckinStatus();
  void FindSecondaryCheckoutKey();
  void SetCheckoutClubValues();
  // The drive box's path (a root path ending in "/", or empty).
  std::string DrivePath() const;
  // Fills the drive box with the drives of this computer.
  void FillDriveList();

  // ---- the check-in's own checks, which its run fills in
  // Opens the Secondary on the drive as "Import"; sets FSecondaryFound.
  virtual void CheckSecondaryDrive(const std::string& aPath);
  // Reads the Secondary's version into FSecondaryVersion and
  // FVersionMismatch.
  virtual void CheckSecondaryVersion();
  virtual TDateTime GetCheckedoutTimestampFromKey(int32_t aKey);

  // A line of the log, and the message line.
  void AddLogLine(const std::string& aLine);
  TStringList LogLines() const;
  void SetMessage(const std::string& aText);
  // The status box's lines.
  TStringList StatusLines() const;

  bool CheckInChosen() const;
  bool CheckOutChosen() const;

  // Handlers of the layout.
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxRadioButtonCheckOutClick(TPersistent* Sender);
  void cxRadioButtonCheckInClick(TPersistent* Sender);
  void cxButtonRunClick(TPersistent* Sender);
  void cxButtonCancelClick(TPersistent* Sender);
  void cxButtonBackupClick(TPersistent* Sender);
  void cxButtonSaveTheLogClick(TPersistent* Sender);
  void cxButtonPrintClick(TPersistent* Sender);
  void cxButtonRefreshClick(TPersistent* Sender);
  void cxDBShellComboBoxDrivePropertiesCloseUp(TPersistent* Sender);
  void cxDBShellComboBoxDriveExit(TPersistent* Sender);
  void cxDBShellComboBoxDrivePropertiesEditValueChanged(TPersistent* Sender);
  void cxGrid1Enter(TPersistent* Sender);
  void tblClub_CheckoutCalcFields(TDataSet* DataSet);
  void tblHousehold_CheckoutCalcFields(TDataSet* DataSet);

 protected:
  void Created() override;

 private:
  // The Administration row of the wizard, opened when closed.
  ksdb::TKSDBTable& Administration();
  // Adds the database's table passwords to the default session.
  void AddTablePasswords();
  void AddStatusLine(const std::string& aLine);
  // Enables or disables the steps below step 1 with their boxes, labels
  // and buttons (the waiting and blocked states).
  void SetStepsEnabled(bool aEnabled);
  // The clean-up of member keys left without a group, at closing.
  void ClearErrantCheckoutKeys();
  // The status box's lines of a Secondary of another version, once.
  void AddVersionMismatchLines();
  void SetDrivePathQuietly(const std::string& aPath);
  // The end of a run that did not complete: Close again, the stop flag
  // cleared, the log can be saved, Run disabled.
  void EndCheckinRun();
  // Unticks every club, colour and team and empties the name box, events
  // suppressed.
  void ClearClubChoices();
  // Runs aSql on the database aDatabase with the parameter
  // :vCheckout_Key; the rows changed.
  int ExecWithKey(const std::string& aDatabase, const std::string& aSql, int32_t aKey, bool aWithKey = true);
  // Builds the selection from its lists (stored forms), into FSelectionSql
  // and FSelectionParams.
  void BuildSelectionFrom(const std::vector<std::string>& aClubs, const std::vector<std::string>& aColors,
                          const std::vector<std::string>& aTeams, bool aExcludeArchived, bool aExcludeLIT);
  // The registry's table names for a verification; a name that is not a
  // plain table name is passed over and logged under aRoutine.
  std::vector<std::string> VerificationTableNames(const std::string& aDatabase, bool aSecondary,
                                                  const std::string& aRoutine);

  // The copy on the drive prepared as a Secondary of key aKey.
  void PrepareSecondaryCopy(int32_t aKey);
  // The three databases closed with their buffers flushed, the copy's lock
  // files deleted, and the Primary opened again.
  void CloseDownAfterCheckOut();
  void ReopenPrimary();

  // A count, the name proposal and the Run rule after a club choice.
  void ClubChoiceChanged();
  std::vector<bool> FColorsBefore, FTeamsBefore;
  bool FPostingGroupTick = false;

  std::string FSelectionSql;
  std::string FStoredSelectionText;
  std::vector<std::pair<std::string, std::string>> FSelectionParams;
  std::string FDrivePath;
  std::string FPreviousDrivePath;
  bool FDriveChanged = false;

  // ---- the check-in's ledger and fix-ups
  // The Primary's fees and payments that the replay or the ledger steps
  // changed; their balances are recomputed after the applications.
  std::set<int32_t> FCheckinTouchedFees, FCheckinTouchedPayments;
  void RecomputeTouchedLedgerBalances();
  // Moves each member's session rows from a payment's old ID to its new
  // one (member, old, new), every row at most once.
  void MoveSessionRowsToNewPayments(const std::set<std::tuple<int32_t, int32_t, int32_t>>& aMoves);
  // The person map: old ID to new ID.
  static std::map<int32_t, int32_t> CheckinPersonMapEntries();
  // Runs one of the steps after the synchronisation.  A failure is
  // written to the error log and shown, the run's stop lines are logged
  // and the run is ended: false, and the caller stops before the group is
  // released or the copy locked.
  bool RunCheckinClosingStep(const char* aName, void (TFormDataMergeDlg::*aStep)());
};

// Registers the wizard with the window manager as "TFormDataMergeDlg".
void RegisterDataMergeDialog();

}  // namespace ks
