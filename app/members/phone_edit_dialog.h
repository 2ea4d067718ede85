// TFormPhoneEditDlg: every Communication row of one household in one grid
// (phones, e-mail addresses, other contacts), each with its member link,
// contact person, carrier, "Ok to Text", "Primary" and "Private" marks.
// The member and registration windows make it, call SetupRecord and show it
// modally; it frees itself when it closes.
//
// A row is checked before every post (type, e-mail form, the carrier and
// the ten digits a text message needs); a household's only phone and only
// e-mail address are its primary ones after a save.  The member-link list
// lives in the in-memory table "MemoryTable" while the window is open.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/component_classes.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormPhoneEditDlg.layout.h"

namespace ks {

inline constexpr const char* PhoneEditDialogClass = "TFormPhoneEditDlg";
inline constexpr const char* PhoneEditMemoryTableName = "MemoryTable";

class TFormPhoneEditDlg : public TFormPhoneEditDlgLayout<TFormPhoneEditDlg> {
  friend TFormPhoneEditDlgLayout;

 public:
  explicit TFormPhoneEditDlg(TComponent* Owner) : TFormPhoneEditDlgLayout(Owner) {
    RegisterProgramComponentClasses();
  }

  // aCommunication_ID <= 0 starts a new row; otherwise the grid is on it.
  void SetupRecord(int32_t aHousehold_ID, int32_t aCommunication_ID);
  // The save of the toolbar; a check that fails raises EDBEditError.
  void Save();
  ksdb::TKSDBTable* MemoryTable = nullptr;

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void dxBarButtonNewClick(TPersistent* Sender);
  void dxBarButtonDeleteClick(TPersistent* Sender);
  void dxBarButtonSaveClick(TPersistent* Sender);
  void dxBarButtonSaveAndCloseClick(TPersistent* Sender);
  void dxBarButtonCloseClick(TPersistent* Sender);
  void dxBarButtonInfoClick(TPersistent* Sender);

  void BindFieldEvents();
  void qryCommBeforePost(TDataSet* DataSet);
  void TypeChanged(TField* Sender);
  void MemberLinkChanged(TField* Sender);
  void PrimaryChanged(TField* Sender);
  void FocusedItemChanged(TGridView* View, TGridColumn* Previous, TGridColumn* Column);
  void Editing(TGridView* View, int Record, TGridColumn* Column, bool& Allow);
  // The checks of the current row, in order; each failure focuses its
  // column and raises EDBEditError.
  void ValidateRow();
  [[noreturn]] void Refuse(TGridColumn* Column, const std::string& Text);
  void FormatPhoneOfRow();
  // Makes the row aCommunication_ID the only primary row of aCategory.
  void ApplyPrimaryRule(const std::string& aCategory, int32_t aCommunication_ID);
  void Reopen(int32_t aCommunication_ID);
  void ApplyInfoState();
  // Runs the save; a failed check shows its text and returns false.
  bool TrySave();
  bool Editing() const;
  std::string Category() const;

  int32_t FHousehold_ID = 0;
  int32_t FCommunication_ID = 0;
  std::string FHouseholdName;
  bool FSettingUp = true;
  bool FNeedToUpdatePhoneEdit_BtnInfo_Down = false;
  bool FInfoDownAtStart = false;
};

void RegisterPhoneEditDialog();

}  // namespace ks
