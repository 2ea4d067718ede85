// The Check-in tab's list (list 11): one row per Person_Session row of the
// current club date, narrowed by member type, status, clubs and a name
// search.  On a row the user ticks the attendance categories, records the
// dues and an offering, enters points, excuses absences and changes the
// week's team; every change recounts the row's points, and each post
// carries the row to the dues payment, the offering donation, the club
// date's attendance count, the member's last attendance and a leader's
// service record.
//
// The list never inserts or deletes rows.  While one of its own change
// handlers runs (a question, the payment rebuild, the overpayment) the
// minute timer's post and the manager's save do nothing: the row is posted
// when the handler ends.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/currency.h"
#include "layouts/TFormCheckInList.layout.h"

namespace ks {

class TMainWindowRoutines;

// The clubs condition the list's filter last built (" and Club_Name in
// (...) " or empty), which the offering-fund caption and the week's team
// colour actions reuse.
const std::string& CheckInListClubsCondition();

// The information a filter without rows shows at set-up.
extern const char* const EmptyCheckInListHint;

class TFormCheckInList : public TFormCheckInListLayout<TFormCheckInList, TFormListAncestor>,
                         public ICheckInList,
                         public IClubDateList {
  friend TFormCheckInListLayout;

 public:
  using TFormCheckInListLayout::TFormCheckInListLayout;
  ~TFormCheckInList() override;

  // ---- ICheckInList
  void SetRelevantClubYear() override;
  void SetCurrentPersonID() override;
  void PopulateComboBoxes() override;
  void PostCheckInChanges() override;
  void SaveAllChanges() override;
  void SetCustomFieldDisplayName() override;
  bool NeedToClose() const override { return FNeedToClose; }
  // ---- IClubDateList: reloads for the new club date, back on the member.
  void SetClubDate() override;

  // Rebuilds the row filter from the date, the "Show" choices and the
  // search.
  void GetPersonSessionPointRecords();
  const std::string& RelevantClubYear() const { return FRelevantClubYear; }
  int32_t CurrentPersonID() const { return FCurrentPerson_ID; }
  // The lock icon shows closed.
  bool LockIsClosed() const { return FLockIsClosed; }
  // The title the grid prints under.
  std::string PrintTitle() {
    SetPrintLinkTitles();
    return PrinterLink->ReportTitle;
  }
  // True while one of the list's own change handlers runs.
  bool InOwnHandler() const { return FOwnHandlers > 0; }

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void SetPrintLinkTitles() override;
  void DoOpen() override;

 private:
  struct TPersonValues {
    int32_t Household_ID = 0;
    std::string Filing_Name, Last_Name, Preferred_Name, Gender, Grade, Code, Flag, Leader_Name, Registration_Current,
        Primary_Book;
    TDateTime Date_Joined = 0, Registration_Date = 0;
    int32_t Checkout_Key = 0;
  };
  // Counts the list's own handlers while one runs (see the header); the
  // handler posts the row itself once the count is back at 0.
  struct TOwnHandler {
    explicit TOwnHandler(TFormCheckInList& aList) : List(aList) { ++List.FOwnHandlers; }
    ~TOwnHandler();
    TFormCheckInList& List;
  };

  // ---- set-up, filter, reload (checkin_list.cpp)
  void CreateFields();
  void ReadPersonLookup();
  void ReadDuesBalances();
  // The section panel's queries, while the panel shows.
  void OpenSectionDatasets();
  // The one member's dues balance read again.
  void ReadDuesBalanceOf(int32_t aPerson_ID);
  void tblCheckInCalcFields(TDataSet* DataSet);
  void ShowTheme();
  void ShowOfferingFunds();
  void SetStatusBarMessage();
  bool ClubDateSelected() const;
  void ShowEmptyGridHint();
  std::string MemberTypeText() const;
  void ReloadKeepingMember();
  void ApplyLockRule();
  void cxCheckComboBoxStatusChange(TPersistent* Sender);
  void cxComboBoxMemberTypeChange(TPersistent* Sender);
  void cxCheckComboBoxClubsChange(TPersistent* Sender);
  void cxTextEditSearchKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void FilterBoxKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void ActionSearchExecute(TPersistent* Sender);
  void ActionShowHideSectionsExecute(TPersistent* Sender);
  void StatusBarClick(TPersistent* Sender);
  void StatusBarDrawPanel(TStatusBar* Sender, TStatusPanel* Panel, const TRect& Rect, TCanvas& Canvas);
  void cxCheckBoxSuppressAwardMessagesClick(TPersistent* Sender);
  void cxGridBandedTVFocusedRecordChanged(TGridView* View, int PreviousRecord, int Record);
  void cxGridEnter(TPersistent* Sender);
  void cxGridExit(TPersistent* Sender);
  void FormKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);

  // ---- editing (checkin_list_editing.cpp)
  void BindRowEvents();
  void cxGridBandedTVEditing(TGridView* View, int Record, TGridColumn* Column, bool& Allow);
  void tblCheckInBeforeEdit(TDataSet* DataSet);
  void tblCheckInAfterEdit(TDataSet* DataSet);
  void tblCheckInBeforePost(TDataSet* DataSet);
  void tblCheckInAfterPost(TDataSet* DataSet);
  void tblCheckInEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);
  void RecalculateRowPoints();
  void PostRowNow();
  void MarkChange(TField* Sender);
  void AttendChange(TField* Sender);
  void VisitorsChange(TField* Sender);
  void DuesPdChange(TField* Sender);
  void DuesPdAmtChange(TField* Sender);
  void DuesPdAmtValidate(TGridColumn* Column, Variant& Value, std::string& ErrorText, bool& Error);
  void DuesPaidChanged();
  void RecreateDuesPayment();
  void AttendExcusedChange(TField* Sender);
  void SSAttendExcusedChange(TField* Sender);
  void TeamChange(TField* Sender);
  void RunSpeedCheck();
  bool DuesPdIsFromLedger() const;
  void ShowReminders();
  void ActionSpeedCheckExecute(TPersistent* Sender);
  std::string RowWho() const;
  int32_t RowInt(const char* aField) const;

  // ---- the section panel (checkin_list_sections.cpp)
  void SetupSectionPanel();
  void panelClientRightResize(TPersistent* Sender);
  void SizeBookGrid();
  void ShowNotesIcon();
  // On the book's last done required section's successor, or the nearest
  // done one above the last open section.
  void FocusUsefulSection();
  void cxPageControlHandbookSectionsChange(TPersistent* Sender);
  void cxMemoNotesExit(TPersistent* Sender);
  void SectionGridEditing(TGridView* View, int Record, TGridColumn* Column, bool& Allow);
  void SectionGridKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void qrySectionBeforeEdit(TDataSet* DataSet);
  void qrySectionBeforePost(TDataSet* DataSet);
  void qrySectionAfterPost(TDataSet* DataSet);
  void tblBookBeforePost(TDataSet* DataSet);
  void ReqSectionCompletedChange(TField* Sender);
  void ExtraSectionCompletedChange(TField* Sender);
  // One member's section marked; false when its row could not be posted
  // (the member's name then goes to aFailed).
  bool UpdateRequiredSection(int32_t aPerson_ID, int32_t aBook_ID, TDateTime aDate, const std::string& aCompleted,
                             int32_t aSection_ID, int aSelectedCount, std::vector<std::string>& aFailed);
  void MoveRequiredSectionDate(TDateTime aOld, TDateTime aNew);
  void MoveExtraSectionDate(TDateTime aOld, TDateTime aNew);
  // Back on the member after tblCheckIn was reopened.
  void ReturnToMember(int32_t aPerson_ID);
  TDateTime FSectionDateBeforeEdit = 0;
  // Set while the list writes a section row itself.
  bool FChangingSection = false;

  // ---- the actions (checkin_list_actions.cpp)
  void BindActions();
  void UpdateActionStates();
  // Selects the focused row when none is; the selected count.
  int SelectFocusedWhenNone();
  void SetAttendanceOfSelected(int aAttend);
  void SetExcusedOfSelected(bool aClub, bool aSS, int aValue);
  void ActionClearTeamColorsExecute(TPersistent* Sender);
  void ActionResetTeamColorsExecute(TPersistent* Sender);
  void ActionAssignHandbookExecute(TPersistent* Sender);
  void ActionAssignUniformExecute(TPersistent* Sender);
  void ActionAddVisitorExecute(TPersistent* Sender);
  void ActionRegisterAndPayExecute(TPersistent* Sender);
  void ActionPhotosExecute(TPersistent* Sender);
  void ActionPrintMemberProfileExecute(TPersistent* Sender);
  void ActionPrintRegistrationFormExecute(TPersistent* Sender);
  void ActionOpenInventoryItemExecute(TPersistent* Sender);
  void ActionSetBookNotCurrentExecute(TPersistent* Sender);
  void ActionRecalculatePointsExecute(TPersistent* Sender);
  bool FSectionUpdateRunning = false;

  // ---- state
  bool FInitialLoadingIsComplete = false;
  bool FRecordsAreLoading = false;
  bool FLoadingComboBoxes = false;
  std::string FSearchString;
  std::string FRelevantClubYear;
  int32_t FCurrentPerson_ID = 0;
  int32_t FStartingDuesPdValue = 0;
  Currency FStartingDuesPdAmt, FStartingOfferingAmt;
  bool FNeedToDeleteAndRecreateDuesPayment = false;
  bool FOkToOpenSectionDatasets = true;
  bool FNeedToClose = false;
  bool FRefreshingTheList = false;
  bool FTheCheckDateMsgHasBeenShown = false;
  bool FTheLastWeekInQtrMsgHasBeenShown = false;
  bool FLockIsClosed = false;
  // Set while the list writes a row's fields itself.
  bool FChangingRow = false;
  int FOwnHandlers = 0;
  // A post asked for while a handler ran.
  bool FPostWhenHandlerEnds = false;
  int32_t FLastFocusedPerson = -1;
  // The calculated fields and the key, found once: each reload computes
  // them for every row.
  struct TCalcFields {
    TField *Person_ID = nullptr, *Club_Name = nullptr, *Team_Name = nullptr, *Net_Points = nullptr,
           *Team_Location = nullptr, *Dues_Balance = nullptr, *Filing_Name = nullptr, *Preferred_Name = nullptr,
           *Last_Name = nullptr, *Grade = nullptr, *Gender = nullptr, *Leader_Name = nullptr, *Primary_Book = nullptr,
           *Reg_Current = nullptr, *Code = nullptr, *Flag = nullptr, *Household_ID = nullptr, *Checkout_Key = nullptr,
           *Date_Joined = nullptr, *Registration_Date = nullptr;
  } FCalc;
  std::unordered_map<int32_t, TPersonValues> FPersons;
  std::unordered_map<int32_t, Currency> FDuesBalances;
};

}  // namespace ks
