// The ancestors of the program's record windows (TFormDataEntryAncestor)
// and of the administration window (TQuorSysForm).
//
// A record window is opened by the window manager, keeps its record ID in
// its Tag and unregisters from the manager and frees itself when closed.
// The standard actions call the virtual operations below, which each record
// window implements.
#pragma once

#include <string>

#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormDataEntryAncestor.layout.h"
#include "layouts/TQuorSysForm.layout.h"

namespace ks {

// Writes the pending value of every data-aware text, combo, lookup combo,
// check box, date, spin and memo editor aOwner owns (exactly those kinds)
// and the pending cell of every grid it owns.
void PostComponentEditValuesOf(TComponent& aOwner);

class TFormDataEntryAncestor : public TFormDataEntryAncestorLayout<TFormDataEntryAncestor> {
  friend TFormDataEntryAncestorLayout;

 public:
  using TFormDataEntryAncestorLayout::TFormDataEntryAncestorLayout;

  // Writes the pending value of every data-aware text, combo, lookup combo,
  // check box, date, spin and memo editor of the window (exactly those
  // kinds) and the pending cell of every grid.
  void PostComponentEditValues();

 protected:
  void Created() override;
  // The standard actions; empty here.
  virtual void DoRefresh() {}
  virtual void DoClose() { Close(); }
  virtual void DoPrint() {}
  virtual void DoSave() {}
  virtual void DoSaveAndClose() {}
  virtual void DoDelete() {}
  // The close of the window: a descendant's override calls this last.
  virtual void DoFormClose(TCloseAction& Action);

  std::string FFormBaseCaption;
  int FFormRecordID = 0;
  std::string FFormRecordName;
  bool FNeedToSave = false;
  bool FNewRecord = false;
  bool FReadOnlyFlag = false;
  bool FRecordHasChanged = false;
  bool FSettingUpForm = false;
  bool FSettingUpRecord = false;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void dxBarButtonStayOnTopClick(TPersistent* Sender);
  void ActionRefreshExecute(TPersistent*) { DoRefresh(); }
  void ActionCloseExecute(TPersistent*) { DoClose(); }
  void ActionPrintExecute(TPersistent*) { DoPrint(); }
  void ActionSaveExecute(TPersistent*) { DoSave(); }
  void ActionSaveAndCloseExecute(TPersistent*) { DoSaveAndClose(); }
  void ActionDeleteExecute(TPersistent*) { DoDelete(); }
};

class TQuorSysForm : public TQuorSysFormLayout<TQuorSysForm> {
  friend TQuorSysFormLayout;

 public:
  using TQuorSysFormLayout::TQuorSysFormLayout;
  // Empty here; the administration window sets itself up for the record.
  virtual void SetupRecord(int aRecordID) { (void)aRecordID; }

 protected:
  void Created() override;

  bool FRecordHasChanged = false;
  int FFormRecordID = 0;
  bool FNeedToSave = false;
  bool FNewRecord = false;
  bool FReadOnlyFlag = false;
  bool FSettingUpForm = false;
  bool FSettingUpRecord = false;

 private:
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormActivate(TPersistent*) {}
  void ActionCloseExecute(TPersistent*) { Close(); }
};

}  // namespace ks
