#include "app/reports/email_gatherer_dialog.h"

#include <algorithm>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"

namespace ks {

void TFormGatherEmailAddresses::Created() {
  SetWidth(755);
  SetHeight(558);
  FillCheckComboWithActiveClubNames(clubNameCheckComboBox, CurrentClubYear());
  UpdateCaptionsAndEnabling();
}

void TFormGatherEmailAddresses::UpdateCaptionsAndEnabling() {
  const bool email = cxRadioButtonSelectFromEmail->Checked();
  cxRadioButtonSelectOnHouseholdStatus->SetCaption(email ? "Select e-mail addresses based on Household Status of:"
                                                         : "Select textible numbers based on Household Status of:");
  cxRadioButtonSelectOnCriteria->SetCaption(email ? "Select e-mail addresses based on:"
                                                  : "Select textible phone numbers based on:");
  cxGroupResults->SetCaption(email ? " E-mail Addresses " : " Textible Phone Numbers ");
  const bool byStatus = cxRadioButtonSelectOnHouseholdStatus->Checked();
  cxComboBoxHHStatus->SetEnabled(byStatus);
  TControl* const criteria[] = {clubNameLabel,      clubNameCheckComboBox,     memberTypeLabel, memberTypeComboBox,
                                memberStatusLabel,  memberStatusCheckComboBox, memberCodeLabel, memberCodeText,
                                memberCodeNoteLabel};
  for (TControl* c : criteria) c->SetEnabled(!byStatus);
  // The tip on linking contact rows to members stands out while it matters.
  cxLabelTip1->Transparent = byStatus;
  cxLabelTip1->SetColor(byStatus ? clBtnFace : clYellow);
}

void TFormGatherEmailAddresses::ChoiceChanged() {
  cxMemo1->Clear();
  cxButtonCopyToClipboard->SetEnabled(false);
  UpdateCaptionsAndEnabling();
  UpdateClipboardButtons();
}

std::string TFormGatherEmailAddresses::GatherSql() const {
  std::string sql = "select distinct C.Display_As, C.Carrier, C.OkToText ";
  if (cxRadioButtonSelectOnHouseholdStatus->Checked()) {
    sql += "from Communication C, Household H where H.Status = :vStatus and C.Household_ID = H.Household_ID ";
  } else {
    sql += "from Person P, Communication C, Role R where P.Person_ID = C.Person_ID and P.Person_ID = R.Person_ID "
           "and R.Club_Year = :vClub_Year and R.IsPrimary = True ";
    sql += BuildCheckComboAndInClause(clubNameCheckComboBox, "R.Club_Name");
    sql += BuildCheckComboAndInClause(memberStatusCheckComboBox, "Status");
    if (memberStatusCheckComboBox->CheckedItems().empty()) sql += " and Status <> 'Archived'";
    if (memberTypeComboBox->Text() != "Clubbers and Leaders")
      sql += " and (Member_Type = " + QuotedSqlText(memberTypeComboBox->Text()) + ") ";
    if (!Trim(memberCodeText->Text()).empty()) sql += " and (Code = " + QuotedSqlText(memberCodeText->Text()) + ") ";
  }
  if (cxRadioButtonSelectFromEmail->Checked()) sql += " and C.Category = 'E-mail'";
  else sql += " and C.Category = 'Phone' and C.Carrier <> '' and C.OkToText = True";
  return sql + " order by C.Display_As";
}

void TFormGatherEmailAddresses::cxButtonRunClick(TPersistent*) {
  // A typed size below the editor's minimum counts as the minimum.
  const int groupSize = std::max(5, static_cast<int>(cxSpinEdit1->Value()));
  cxLabelNumberOfAddresses->SetVisible(true);
  cxMemo1->Clear();
  TRavirQuery q(GatherSql());
  if (cxRadioButtonSelectOnHouseholdStatus->Checked()) q.Str("vStatus", cxComboBoxHHStatus->Text());
  else q.Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& rows = q.Open();
  if (rows.Eof()) {
    ShowInformationMessage("No records match the selection criteria.");
    cxLabelNumberOfAddresses->SetCaption("No records match the selection criteria");
    cxButtonCopyToClipboard->SetEnabled(false);
    UpdateClipboardButtons();
    return;
  }
  const bool email = cxRadioButtonSelectFromEmail->Checked();
  const bool groups = cxCheckBoxBlankLines->Checked();
  const std::string separator = GetEmailSeparator();
  TStringList lines;
  std::string line;
  int found = 0, inGroup = 0;
  for (; !rows.Eof(); rows.Next()) {
    std::string address;
    if (email) {
      address = rows.FieldByName("Display_As")->AsString();
    } else {
      // A number that is not 10 digits, or a carrier without a domain, gives
      // no usable address.
      const std::string number = NormalizePhoneNumber(rows.FieldByName("Display_As")->AsString());
      const std::string domain = GetCarrierDomain(rows.FieldByName("Carrier")->AsString());
      if (number.size() == 10 && !domain.empty()) address = number + "@" + domain;
    }
    if (address.empty()) continue;
    line += address + separator;
    ++found;
    if (groups && ++inGroup == groupSize) {
      lines.Add(line);
      lines.Add(" ");
      line.clear();
      inGroup = 0;
    }
  }
  lines.Add(line);
  cxMemo1->SetLines(lines);
  cxLabelNumberOfAddresses->SetCaption(IntToStr(found) + " e-mail addresses found");
  cxButtonCopyToClipboard->SetEnabled(found > 0);
  cxMemo1->SetSelStart(0);
  UpdateClipboardButtons();
}

void TFormGatherEmailAddresses::UpdateClipboardButtons() {
  const bool selection = cxMemo1->SelLength() >= 2;
  cxButtonCutToClipboard->SetCaption(selection ? "Cut Selection to Clipboard" : "Cut All to Clipboard");
  cxButtonCopyToClipboard->SetCaption(selection ? "Copy Selection to Clipboard" : "Copy All to Clipboard");
  cxButtonCutToClipboard->SetEnabled(selection);
}

void TFormGatherEmailAddresses::ToClipboard(bool aCut) {
  if (cxMemo1->SelLength() < 2) cxMemo1->SelectAll();
  if (aCut) cxMemo1->CutToClipboard();
  else cxMemo1->CopyToClipboard();
  Application->ProcessMessages();
  cxMemo1->SetSelStart(0);
  UpdateClipboardButtons();
}

void TFormGatherEmailAddresses::cxButtonCopyToClipboardClick(TPersistent*) { ToClipboard(false); }
void TFormGatherEmailAddresses::cxButtonCutToClipboardClick(TPersistent*) { ToClipboard(true); }

void TFormGatherEmailAddresses::cxCheckBoxBlankLinesClick(TPersistent*) {
  cxSpinEdit1->SetEnabled(cxCheckBoxBlankLines->Checked());
}

void TFormGatherEmailAddresses::cxMemo1Enter(TPersistent*) { UpdateClipboardButtons(); }
void TFormGatherEmailAddresses::cxMemo1KeyUp(TPersistent*, TKey&, TShiftState) { UpdateClipboardButtons(); }
void TFormGatherEmailAddresses::cxMemo1MouseUp(TPersistent*, TMouseButton, TShiftState, int, int) {
  UpdateClipboardButtons();
}

void TFormGatherEmailAddresses::cxRadioButtonSelectFromEmailClick(TPersistent*) { ChoiceChanged(); }
void TFormGatherEmailAddresses::cxRadioButtonSelectFromPhonesClick(TPersistent*) { ChoiceChanged(); }
void TFormGatherEmailAddresses::cxRadioButtonSelectOnHouseholdStatusClick(TPersistent*) { ChoiceChanged(); }
void TFormGatherEmailAddresses::cxRadioButtonSelectOnCriteriaClick(TPersistent*) { ChoiceChanged(); }

void TFormGatherEmailAddresses::btnCloseClick(TPersistent*) { Close(); }

void RegisterGatherEmailAddressesDialog() {
  TFormManager::RegisterDialogClass(GatherEmailAddressesDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormGatherEmailAddresses>(Owner);
  });
}

}  // namespace ks
