// TFormHandbookAssignmentDlg ("Assign Handbooks"): a curriculum book for one
// member, or for several selected members at once, through the main
// window's AssignHandbookToMember, with the base dialog's stock reduction
// and fee for each member who gets it.
//
// Each member's book, stock change and fee are one transaction: a failure
// rolls back all three, is shown and stops the run (the members before keep
// theirs).  Every question is asked before the first transaction starts:
// the fee question, the translation question and, for one member, the
// caution before a main handbook that includes the Start Zone sections is
// given to a member who has worked in a Start Zone entrance booklet this
// club year (No assigns nothing and refuses the next close once).  A
// locked member is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/programme/assignment_dialog.h"
#include "layouts/TFormHandbookAssignmentDlg.layout.h"

namespace ks {

class TFormHandbookAssignmentDlg
    : public TFormHandbookAssignmentDlgLayout<TFormHandbookAssignmentDlg, TFormAssignmentDlg> {
  friend TFormHandbookAssignmentDlgLayout;

 public:
  using TFormHandbookAssignmentDlgLayout::TFormHandbookAssignmentDlgLayout;

  void AddPersonID(const std::string& aPerson_ID) override { FListOfPersonIDs.push_back(aPerson_ID); }
  void SetInHistoryMode(bool aInHistoryMode) override { FInHistoryMode = aInHistoryMode; }

  // Reduces by one the stock of the Truth & Training entrance booklet in
  // the translation of the main handbook's item; says why when none or
  // several items answer.
  void ReduceInventoryForRelevantEntranceBook(const std::string& anItem_Number);

  bool FInHistoryMode = false;
  std::vector<std::string> FListOfPersonIDs;
  int SelectedBooksCount = 0;

 protected:
  void Created() override;
  void SetupDialog() override;
  std::string GetItemSelectClause() override;
  std::string GetItemWhereClause() override;
  std::string GetItemOrderClause() override;
  void SetItemParams() override;
  bool AskBeforeAssigning() override;
  void AssignInTransactions() override;
  void CreateFeeForItem(const std::string& anItem_Number, bool aReduced) override;
  void RefreshAfterAssignment() override;
  void CloseQuery(bool& CanClose) override;
  void DisplayOptionChanged() override;

 private:
  void FormShow(TPersistent* Sender);
  void cbTranslationChange(TPersistent* Sender);
  void cbPrimaryClick(TPersistent* Sender);
  void cbCurrentClick(TPersistent* Sender);
  // The members the book goes to: the one member, or those of
  // FListOfPersonIDs who exist.
  std::vector<int32_t> Members();
  // One half of the book list's union: the books with an inventory item
  // (aNoItem false) or those whose translation sells none.
  std::string BookListHalf(bool aNoItem);
  bool StartZoneCaution(int32_t aPerson_ID);

  // Chosen before OK's transactions.
  std::vector<int32_t> FSkipped, FTranslationConfirmed;
  int32_t FBook_ID = 0;
  // The members' count at the last set-up (-1: none yet).
  int FSetUpForCount = -1;
};

}  // namespace ks
