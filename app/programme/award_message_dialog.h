// TFormAwardMessageEditDlg ("Award Message"): the awards the award engine
// has just made for one member (the main window's aListOfNewAwardIDs),
// shown modally on top of every window.  Each award may be switched to
// another award of the book, marked received on the completion date, and
// the next messages silenced for the session.  Closing empties the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/award_message_dialog.h"
#include "app/foundation/component_classes.h"
#include "engine/access/query.h"
#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormAwardMessageEditDlg.layout.h"

namespace ks {

class TFormAwardMessageEditDlg : public TFormAwardMessageEditDlgLayout<TFormAwardMessageEditDlg>,
                                 public IAwardMessageDialog {
  friend TFormAwardMessageEditDlgLayout;

 public:
  explicit TFormAwardMessageEditDlg(TComponent* Owner);
  ~TFormAwardMessageEditDlg() override;

  // ---- IAwardMessageDialog
  void SetDefaultDateReceived(TDateTime aDate) override { FDefaultDateReceived = aDate; }
  void SetBase_Club(const std::string& aBaseClub) override { FBase_Club = aBaseClub; }
  void SetFormAward_Set(const std::string& aAwardSet) override { FFormAward_Set = aAwardSet; }
  void SetFormBook_ID(int32_t aBook_ID) override { FFormBook_ID = aBook_ID; }
  void SetFormPerson_ID(int32_t aPerson_ID) override { FFormPerson_ID = aPerson_ID; }
  void SetFormSection_ID(int32_t aSection_ID) override { FFormSection_ID = aSection_ID; }

  // The award names the "Award Name *" cell offers, in their order.
  const std::vector<std::string>& AwardNames() const { return FAwardNames; }
  // Opens the inventory window on the focused award's item.
  void OpenRelatedInventoryItem();

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void lblMemberNameClick(TPersistent* Sender);
  void imgItemDblClick(TPersistent* Sender);
  void cbCubbiesDefaultReceivedClick(TPersistent* Sender);
  void cbListAllUCAwardsClick(TPersistent* Sender);
  void cbSuppressCubbiesClick(TPersistent* Sender);
  void cbSuppressAllClubsClick(TPersistent* Sender);

  void OpenAwards();
  void BuildAwardNameList();
  void ShowItemPicture();
  void AwardNameChange();
  void AwardReceivedChange();
  void AfterAwardPost();
  void PostPendingEdit();
  // Cleans up once: the query, the list of new awards, the open flag.
  void Finish();

  TDateTime FDefaultDateReceived = 0;
  std::string FBase_Club;
  std::string FFormAward_Set;
  int32_t FFormBook_ID = 0;
  int32_t FFormPerson_ID = 0;
  int32_t FFormSection_ID = 0;

  bool FSettingUpForm = false;
  bool FFinished = false;
  std::string FAward_NameBeforeEdit;
  std::string FAward_ItemNumberBeforeEdit;
  std::vector<std::string> FAwardNames;
};

void RegisterAwardMessageDialog();

}  // namespace ks
