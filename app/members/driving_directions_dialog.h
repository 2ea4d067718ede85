// TFormDrivingDirectionsDlg: edits a household's driving directions and
// previews the household sheet (contacts, directions and members) on
// Letter paper.  The caller makes it, calls SetupRecord and shows it
// modally; OK posts the directions, Cancel drops them.  Frees itself when
// it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/component_classes.h"
#include "engine/access/query.h"
#include "platform/report/layout.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormDrivingDirectionsDlg.layout.h"

namespace ks {

inline constexpr const char* DrivingDirectionsDialogClass = "TFormDrivingDirectionsDlg";

// The household sheet over the three datasets (the household's one row, its
// Communication rows, its members with Person_ID, Filing_Name, Gender,
// Member_Type, Status and Allergies) and the Administration row.
TReportLayout DrivingDirectionsLayout(TDataSet* aHousehold, TDataSet* aContacts, TDataSet* aMembers,
                                      TDataSet* aAdministration);

class TFormDrivingDirectionsDlg : public TFormDrivingDirectionsDlgLayout<TFormDrivingDirectionsDlg> {
  friend TFormDrivingDirectionsDlgLayout;

 public:
  explicit TFormDrivingDirectionsDlg(TComponent* Owner) : TFormDrivingDirectionsDlgLayout(Owner) {
    RegisterProgramComponentClasses();
  }

  void SetupRecord(int32_t aHousehold_ID);
  ksdb::TKSDBQuery* qryHousehold = nullptr;
  ksdb::TKSDBQuery* qryCommunication = nullptr;
  ksdb::TKSDBQuery* qryMembers = nullptr;

 protected:
  void Created() override;

 private:
  void FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void btnPrintPreviewClick(TPersistent* Sender);
  int32_t FHousehold_ID = 0;
};

void RegisterDrivingDirectionsDialog();

}  // namespace ks
