/*
 * Narrows the base item assignment to uniforms and records the result on the member. SetupDialog
 * works out the member type and LIT club first; GetItemWhereClause then picks its conditions from
 * that type, and SetItemParams binds the values those conditions name. AssignItem and
 * RefreshAfterAssignment run the base step before adding the uniform's own.
 */
#include "app/programme/uniform_assignment_dialog.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"

namespace ks {

void TFormUniformAssignmentDlg::SetupDialog() {
  TRavirQuery q("select Member_Type, LIT from Person where Person_ID = :vPerson_ID");
  ksdb::TKSDBQuery& r = q.Int("vPerson_ID", PersonID).Open();
  MemberType = r.Eof() ? std::string() : r.FieldByName("Member_Type")->AsString();
  // The LIT flag outranks Member_Type: a "Leader" with LIT "Yes" is handled as "LIT". An unknown
  // person gives an empty type, which adds no name condition later.
  const bool lit = !r.Eof() && r.FieldByName("LIT")->AsString() == "Yes";
  r.Close();
  LITClubName.clear();
  if (lit) {
    MemberType = "LIT";
    LITClubName = GetLITClubName(PersonID, CurrentClubYear());
  }
  TFormAssignmentDlg::SetupDialog();
  const std::string inUse = " uniforms marked as \"In Use\"";
  rgDisplayOptions->Items.Put(
      0, Shown(lit ? "Show \"" + ClubName + "\" Clubber and \"" + LITClubName + "\" LIT" + inUse
                   : "Show \"" + ClubName + "\" " + MemberType + inUse));
  cbReduceInventory->SetChecked(AssignmentOption("AssignUniformInventoryReductionDefault"));
  cbCreateFee->SetChecked(AssignmentOption("AssignUniformFeeDefault"));
  cbItemReceived->SetChecked(AssignmentOption("AssignUniformFeeDlg_Item_Received"));
  cbItemReceived->SetEnabled(cbCreateFee->Checked());
}

std::string TFormUniformAssignmentDlg::GetItemWhereClause() {
  const int choice = rgDisplayOptions->ItemIndex();
  std::string where = " where Is_Uniform = True ";
  if (choice == 0 || choice == 1) where += " and In_Use = True ";
  // Choice 0 goes on to club and type, choice 1 stops at the uniforms in use, and another choice
  // lists the uniforms in use or not.
  if (choice != 0) return where;
  const std::string notLeader = " Description not like :vLeader and Description not like :vCommander";
  // "Student Leader" also matches the leader pattern, so the first half drops such items and the
  // second brings them back from the LIT club.
  if (MemberType == "LIT") {
    where += " and ((Base_Club = :vBase_Club and" + notLeader +
             ") or (Base_Club = :vLITClub and Description like :vStudentLeader)) ";
  } else {
    where += " and (Base_Club = :vBase_Club) ";
    if (MemberType == "Leader") where += " and (Description like :vLeader or Description like :vCommander) ";
    else if (MemberType == "Clubber") where += " and" + notLeader;
  }
  return where;
}

void TFormUniformAssignmentDlg::SetItemParams() {
  TFormAssignmentDlg::SetItemParams();
  const auto set = [this](const char* aName, const std::string& aValue) {
    // The clause varies with choice and type, so a parameter is set when the current SQL has it.
    if (qryItems->Params().FindParam(aName) != nullptr) qryItems->ParamByName(aName)->SetAsString(aValue);
  };
  set("vLeader", "%Leader%");
  set("vCommander", "%Commander%");
  set("vStudentLeader", "%Student Leader%");
  set("vLITClub", LITClubName);
}

void TFormUniformAssignmentDlg::AssignItem() {
  // Read before the base step, so the text belongs to the row chosen even if that step moves or
  // reopens qryItems. An empty item list gives an empty description.
  const std::string description =
      qryItems->Active() && !(qryItems->Eof() && qryItems->Bof()) ? qryItems->FieldByName("Description")->AsString()
                                                                  : std::string();
  TFormAssignmentDlg::AssignItem();
  SetPersonUniformValues(PersonID, cbItemReceived->Checked() ? "Yes" : "No", description);
}

void TFormUniformAssignmentDlg::RefreshAfterAssignment() {
  TFormAssignmentDlg::RefreshAfterAssignment();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshMemberData();
    manager->RefreshAList(MemberType == "Clubber" ? 8 : 9, true);
  }
}

}  // namespace ks
