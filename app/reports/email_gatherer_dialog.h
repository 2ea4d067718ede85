// TFormGatherEmailAddresses: gathers the e-mail addresses of a group of
// people, or turns their textable phone numbers into e-mail-to-text
// addresses, into a memo from which the user copies them for the BCC field
// of an e-mail program.  Nothing is sent.
//
// The people are the households of a status, or the members of the current
// club year chosen by club, member type, status and code (only contact rows
// linked to a member are found that way).  Each address is followed by the
// user's e-mail separator; with the blank-line option a line holds a group
// of n addresses and a line of one blank follows each full group.  A phone
// number that is not 10 digits, or whose carrier has no known domain, adds
// nothing and is not counted.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/dialog_ancestor.h"
// After the kinds it names.
#include "layouts/TFormGatherEmailAddresses.layout.h"

namespace ks {

inline constexpr const char* GatherEmailAddressesDialogClass = "TFormGatherEmailAddresses";

class TFormGatherEmailAddresses
    : public TFormGatherEmailAddressesLayout<TFormGatherEmailAddresses, TDialogAncestor> {
  friend TFormGatherEmailAddressesLayout;

 public:
  using TFormGatherEmailAddressesLayout::TFormGatherEmailAddressesLayout;

 protected:
  void Created() override;

 private:
  void cxButtonRunClick(TPersistent* Sender);
  void cxButtonCopyToClipboardClick(TPersistent* Sender);
  void cxButtonCutToClipboardClick(TPersistent* Sender);
  void cxCheckBoxBlankLinesClick(TPersistent* Sender);
  void cxMemo1Enter(TPersistent* Sender);
  void cxMemo1KeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxMemo1MouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void cxRadioButtonSelectFromEmailClick(TPersistent* Sender);
  void cxRadioButtonSelectFromPhonesClick(TPersistent* Sender);
  void cxRadioButtonSelectOnHouseholdStatusClick(TPersistent* Sender);
  void cxRadioButtonSelectOnCriteriaClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);

  // The statement of a run for the current choices; its one parameter is
  // :vStatus (by household status) or :vClub_Year (by criteria).
  std::string GatherSql() const;

  // The captions and enabling that follow the four radio buttons.
  void UpdateCaptionsAndEnabling();
  // A change of source or selection: the memo is emptied.
  void ChoiceChanged();
  // The clipboard buttons' captions and the cut button's enabling follow
  // the memo's selection.
  void UpdateClipboardButtons();
  // Copy or cut: the whole memo when fewer than two characters are
  // selected; the caret then goes to the start.
  void ToClipboard(bool aCut);
};

// Registers the gatherer with the window manager's dialog registry.
void RegisterGatherEmailAddressesDialog();

}  // namespace ks
