#include "app/programme/award_message_dialog.h"

#include <algorithm>
#include <exception>
#include <set>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/programme/award_list.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kCubbies = "Cubbies";
const char* const kJourney = "Journey";
// The Ultimate Challenge books, whose group awards may be listed together.
bool IsUltimateChallengeBook(int32_t aBook_ID) { return aBook_ID == 131 || aBook_ID == 132 || aBook_ID == 145; }

// The table belongs to the data module and is left open on its first row, so callers can read or
// edit it at once and must not free it.
ksdb::TKSDBTable* OpenOption() {
  ksdb::TKSDBTable* option = DM1()->tblOption;
  if (!option->Active()) option->Open();
  option->First();
  return option;
}

// The non-empty values of the first column, in the result's order.
void AddColumnValues(TRavirQuery& aQuery, std::vector<std::string>& aOut) {
  for (ksdb::TKSDBQuery& r = aQuery.Open(); !r.Eof(); r.Next()) {
    const std::string v = r.Fields().Fields(0)->AsString();
    if (!v.empty()) aOut.push_back(v);
  }
}

// Distinct non-empty values of the first column, in the result's order.
void AddDistinctValues(TRavirQuery& aQuery, std::vector<std::string>& aOut) {
  // The first occurrence keeps its place: A, B, A gives A, B. Only the values of this query are
  // compared with each other, not those aOut already holds.
  std::vector<std::string> all;
  AddColumnValues(aQuery, all);
  std::set<std::string> seen;
  for (const std::string& v : all)
    if (seen.insert(v).second) aOut.push_back(v);
}

}  // namespace

TFormAwardMessageEditDlg::TFormAwardMessageEditDlg(TComponent* Owner) : TFormAwardMessageEditDlgLayout(Owner) {
  RegisterProgramComponentClasses();
}

// Covers a dialog destroyed without passing through FormClose; after FormClose the second call
// returns at once.
TFormAwardMessageEditDlg::~TFormAwardMessageEditDlg() { Finish(); }

void TFormAwardMessageEditDlg::Created() {
  FSettingUpForm = true;
  SetClientWidth(510);
  SetClientHeight(418);
  const bool reduction = OpenOption()->FieldByName("Inventory_Reduction_Enabled")->AsBoolean();
  lblInventory->SetCaption(reduction
                               ? "Inventory reduction is turned \"On\", therefore the Qty In Stock will be reduced."
                               : "Inventory reduction is turned \"Off\", therefore the Qty In Stock will not be reduced.");
  TFont font = lblInventory->Font();
  font.Style = reduction ? font.Style & ~fsBold : font.Style | fsBold;
  lblInventory->SetFont(font);
  TMainWindowRoutines* main = FormMain();
  if (main != nullptr) main->AwardMessageEditDlgIsOpen = true;
  const bool checking = main != nullptr && main->CheckAllHandbooksForAwardsIsRunning;
  btnCancel->SetVisible(checking);
  if (checking) btnOK->SetLeft(btnCancel->Left() - btnOK->Width() - 6);

  colAward_Name->Properties().DropDownRows = 16;
  ShowZeroDateEmpty(colDate_Received);
  qryAward->SetRequestLive(true);
  qryAward->BeforeEdit = [this](TDataSet* d) {
    FAward_ItemNumberBeforeEdit = d->FieldByName("Item_Number")->AsString();
    FAward_NameBeforeEdit = d->FieldByName("Award_Name")->AsString();
  };
  qryAward->AfterPost = [this](TDataSet*) { AfterAwardPost(); };
  qryAward->AfterScroll = [this](TDataSet*) {
    if (!FSettingUpForm) ShowItemPicture();
  };
  qryInventory_Photo->SetSQL("select * from Inventory_Photo where Item_Number = :vItem_Number");
}

void TFormAwardMessageEditDlg::FormShow(TPersistent*) {
  // The member, book, base club, award set and default date must be set before the dialog is
  // shown, because everything below depends on them.
  FSettingUpForm = true;
  TMainWindowRoutines* main = FormMain();
  const bool cubbies = FBase_Club == kCubbies;
  cbCubbiesDefaultReceived->SetChecked(main != nullptr && main->CubbiesDefaultReceived);
  cbCubbiesDefaultReceived->SetVisible(cubbies);
  cbSuppressCubbies->SetChecked(main != nullptr && main->SuppressAwardMessagesForCubbies);
  cbSuppressCubbies->SetVisible(cubbies);
  cbSuppressAllClubs->SetChecked(main != nullptr && main->SuppressAwardMessagesForAllClubs);
  const bool uc = IsUltimateChallengeBook(FFormBook_ID);
  cbListAllUCAwards->SetVisible(uc);
  // Set before BuildAwardNameList runs, which reads this box to decide which books to include.
  if (uc) cbListAllUCAwards->SetChecked(OpenOption()->FieldByName("AwardMsgDlg_ListAllUCAwards")->AsBoolean());
  lblMemberName->SetCaption(GetPersonMailingName(FFormPerson_ID));

  OpenAwards();
  BuildAwardNameList();
  if (cubbies && cbCubbiesDefaultReceived->Checked()) {
    // Awards from other sources than "Book" are marked received in advance. The set-up flag
    // matters here: otherwise setting Award_Received would run AwardReceivedChange, which posts
    // the row before this loop has finished with it. The item numbers do not change, so these
    // posts move no stock.
    for (qryAward->First(); !qryAward->Eof(); qryAward->Next()) {
      if (qryAward->FieldByName("Award_Source")->AsString() == "Book") continue;
      qryAward->Edit();
      qryAward->FieldByName("Award_Received")->SetAsString("Yes");
      qryAward->FieldByName("Date_Received")->SetAsDateTime(FDefaultDateReceived);
      StampModified(qryAward);
      qryAward->Post();
    }
    qryAward->First();
  }
  FSettingUpForm = false;
  // AfterScroll was silent during set-up, so the first picture has to be asked for.
  ShowItemPicture();
}

void TFormAwardMessageEditDlg::OpenAwards() {
  // The list holds the engine's new Award_IDs; only numbers reach the
  // statement.
  std::string ids;
  if (TMainWindowRoutines* main = FormMain()) {
    for (int i = 0; i < main->aListOfNewAwardIDs.Count(); ++i) {
      const std::string& text = main->aListOfNewAwardIDs[i];
      int32_t id = 0;
      // An entry that is not a number is logged and left out, so "12", "x", "15" gives 12,15.
      if (!TryStrToInt(Trim(text), id)) {
        WriteErrorLog("Award Message: the new award ID \"" + text + "\" is not a number and was skipped.");
        continue;
      }
      ids += (ids.empty() ? "" : ",") + IntToStr(id);
    }
  }
  // An empty "in ()" is not valid SQL, so 0 stands in when there are no new IDs.
  if (ids.empty()) ids = "0";
  qryAward->Close();
  qryAward->SetSQL("select * from Award where Person_ID = :vPerson_ID and Award_ID in (" + ids + ")");
  qryAward->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  qryAward->Open();
  // The handlers are attached after Open, when the fields of the result can be found by name.
  qryAward->FieldByName("Award_Name")->OnChange = [this](TField*) { AwardNameChange(); };
  qryAward->FieldByName("Award_Received")->OnChange = [this](TField*) { AwardReceivedChange(); };
}

// Names are added source by source, and that order is the order of the drop-down. Duplicates are
// removed within a source only, so a name found in two sources appears twice.
void TFormAwardMessageEditDlg::BuildAwardNameList() {
  FAwardNames.clear();
  {
    TRavirQuery q1("select distinct Award_1 from Gen_Section where Book_ID = :vBook_ID");
    q1.Int("vBook_ID", FFormBook_ID);
    AddColumnValues(q1, FAwardNames);
    TRavirQuery q2("select distinct Award_2 from Gen_Section where Book_ID = :vBook_ID");
    q2.Int("vBook_ID", FFormBook_ID);
    AddColumnValues(q2, FAwardNames);
  }
  // Visibility is tested as well because the box means something only for the three books. With it
  // ticked, book 131 also offers the group awards of 132 and 145; unticked, only its own.
  if (cbListAllUCAwards->Visible() && cbListAllUCAwards->Checked()) {
    TRavirQuery q(
        "select distinct Award_Name from Gen_Section_Group_Award where (Book_ID = 131 or Book_ID = 132 or "
        "Book_ID = 145) and Award_Set = :vAward_Set");
    q.Str("vAward_Set", FFormAward_Set);
    AddDistinctValues(q, FAwardNames);
  } else {
    TRavirQuery q("select distinct Award_Name from Gen_Section_Group_Award where Book_ID = :vBook_ID and "
                  "Award_Set = :vAward_Set");
    q.Int("vBook_ID", FFormBook_ID).Str("vAward_Set", FFormAward_Set);
    AddDistinctValues(q, FAwardNames);
  }
  {
    TRavirQuery q("select distinct Award_Name from Gen_Book_Award where Book_ID = :vBook_ID");
    q.Int("vBook_ID", FFormBook_ID);
    AddDistinctValues(q, FAwardNames);
  }
  {
    TRavirQuery q("select distinct Award_Name from Gen_Accum_Book_Award where Base_Club = :vBase_Club");
    q.Str("vBase_Club", GetBookBaseClub(FFormBook_ID));
    AddDistinctValues(q, FAwardNames);
  }
  {
    TRavirQuery club("select count(*) from Gen_Book_Club where Book_ID = :vBook_ID and Base_Club = :vBase_Club");
    club.Int("vBook_ID", FFormBook_ID).Str("vBase_Club", kJourney);
    // The pin awards are offered only when the book is listed for the Journey club.
    if (club.IntScalar() > 0) {
      TRavirQuery q1("select Year_Num, Award_1_Name from Gen_Journey_Pin_Award order by Year_Num");
      std::vector<std::string> first, second;
      for (ksdb::TKSDBQuery& r = q1.Open(); !r.Eof(); r.Next()) first.push_back(r.FieldByName("Award_1_Name")->AsString());
      TRavirQuery q2("select Year_Num, Award_2_Name from Gen_Journey_Pin_Award order by Year_Num");
      for (ksdb::TKSDBQuery& r = q2.Open(); !r.Eof(); r.Next()) second.push_back(r.FieldByName("Award_2_Name")->AsString());
      std::set<std::string> seen1, seen2;
      // The same name can stand in several years. Names A, A, B for years 1 to 3 become A, B, and
      // the names of the first column all come before those of the second.
      for (const std::string& v : first)
        if (!v.empty() && seen1.insert(v).second) FAwardNames.push_back(v);
      for (const std::string& v : second)
        if (!v.empty() && seen2.insert(v).second) FAwardNames.push_back(v);
    }
  }
  {
    // The join turns item numbers into the descriptions that AwardNameChange later looks up again.
    // An item without an Inventory row yields no name.
    TRavirQuery q("select I.Description from Gen_Accum_Section_Award A, Inventory I where A.Book_ID = :vBook_ID "
                  "and I.Item_Number = A.Item_Number order by I.Description");
    q.Int("vBook_ID", FFormBook_ID);
    AddColumnValues(q, FAwardNames);
  }
  colAward_Name->Properties().Items = FAwardNames;
}

void TFormAwardMessageEditDlg::ShowItemPicture() {
  // Closing first means no picture of another award remains when there is no current row.
  qryInventory_Photo->Close();
  if (!qryAward->Active() || qryAward->IsEmpty()) return;
  qryInventory_Photo->ParamByName("vItem_Number")->SetAsString(qryAward->FieldByName("Item_Number")->AsString());
  qryInventory_Photo->Open();
}

void TFormAwardMessageEditDlg::AwardNameChange() {
  if (FSettingUpForm) return;
  const std::string name = qryAward->FieldByName("Award_Name")->AsString();
  // An emptied or unchanged name keeps the present item number.
  if (name.empty() || name == FAward_NameBeforeEdit) return;
  qryAward->FieldByName("Item_Number")->SetAsString(GetInventoryItemNumberByDescription(name));
  // The last name chosen becomes the one to compare with. After going from A to B, picking A again
  // counts as a change and fetches A's item number back.
  FAward_NameBeforeEdit = name;
  ShowItemPicture();
}

void TFormAwardMessageEditDlg::AwardReceivedChange() {
  if (FSettingUpForm) return;
  TField* date = qryAward->FieldByName("Date_Received");
  if (qryAward->FieldByName("Award_Received")->AsString() == "Yes") date->SetAsDateTime(FDefaultDateReceived);
  else date->Clear();
  StampModified(qryAward);
  // The choice is saved at once, together with a name changed in the same edit, and AfterAwardPost
  // then runs for it.
  qryAward->Post();
}

void TFormAwardMessageEditDlg::AfterAwardPost() {
  // The post went through: an award that took a unit of its old item gives
  // it back and takes one of the new.  An unchanged item moves nothing.
  const std::string item = qryAward->FieldByName("Item_Number")->AsString();
  const std::string before = FAward_ItemNumberBeforeEdit;
  // Updated before the test below, even when no stock moves, so posting again with the same item
  // changes nothing.
  FAward_ItemNumberBeforeEdit = item;
  // The flag on the award itself decides, not the present reduction option. Changing from item X
  // to Y then adds 1 to X and takes 1 from Y.
  if (!qryAward->FieldByName("AdjustInventory")->AsBoolean() || item == before) return;
  UpdateInventoryCount(before, 1);
  UpdateInventoryCount(item, -1);
}

void TFormAwardMessageEditDlg::PostPendingEdit() {
  if (qryAward->Active() && IsEditMode(qryAward->State())) qryAward->Post();
}

void TFormAwardMessageEditDlg::OpenRelatedInventoryItem() {
  if (!qryAward->Active() || qryAward->IsEmpty()) return;
  const std::string item = qryAward->FieldByName("Item_Number")->AsString();
  if (!TFormManager::FormClassRegistered("TFormInventory")) {
    ShowInformationMessage("The inventory item window is not available in this version.");
    return;
  }
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormInventory", GetInventoryIDByItemNumber(item));
}

void TFormAwardMessageEditDlg::imgItemDblClick(TPersistent*) { OpenRelatedInventoryItem(); }

void TFormAwardMessageEditDlg::lblMemberNameClick(TPersistent*) {
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormMember", FFormPerson_ID);
}

void TFormAwardMessageEditDlg::cbCubbiesDefaultReceivedClick(TPersistent*) {
  // FormShow sets the boxes from the stored settings, and that must not be taken for a click by
  // the user. A real click changes only the setting that the next dialog reads; the awards now
  // shown stay as they are.
  if (FSettingUpForm) return;
  if (TMainWindowRoutines* main = FormMain()) main->CubbiesDefaultReceived = cbCubbiesDefaultReceived->Checked();
}

void TFormAwardMessageEditDlg::cbListAllUCAwardsClick(TPersistent*) {
  if (FSettingUpForm) return;
  ksdb::TKSDBTable* option = OpenOption();
  option->Edit();
  option->FieldByName("AwardMsgDlg_ListAllUCAwards")->SetAsBoolean(cbListAllUCAwards->Checked());
  // Saved in the option table, so the next dialog for one of these books starts with the same
  // choice. The names are then rebuilt, since they depend on it.
  option->Post();
  BuildAwardNameList();
}

void TFormAwardMessageEditDlg::cbSuppressCubbiesClick(TPersistent*) {
  if (FSettingUpForm) return;
  if (TMainWindowRoutines* main = FormMain()) main->SuppressAwardMessagesForCubbies = cbSuppressCubbies->Checked();
}

void TFormAwardMessageEditDlg::cbSuppressAllClubsClick(TPersistent*) {
  if (FSettingUpForm) return;
  if (TMainWindowRoutines* main = FormMain()) main->SuppressAwardMessagesForAllClubs = cbSuppressAllClubs->Checked();
}

void TFormAwardMessageEditDlg::btnOKClick(TPersistent*) {
  PostPendingEdit();
  SetModalResult(mrOk);
}

// Posts and closes like OK; the check of all handbooks is stopped from the
// window that runs it.
void TFormAwardMessageEditDlg::btnCancelClick(TPersistent*) {
  PostPendingEdit();
  SetModalResult(mrCancel);
}

void TFormAwardMessageEditDlg::FormClose(TPersistent*, TCloseAction& Action) {
  Finish();
  // The form is freed after closing, so callers must not use it afterwards.
  Action = TCloseAction::caFree;
}

void TFormAwardMessageEditDlg::Finish() {
  // FormClose and the destructor both come here. A second pass could empty a list already being
  // filled for the next dialog.
  if (FFinished) return;
  FFinished = true;
  try {
    if (qryAward != nullptr) qryAward->Close();
    // The failure is logged and goes no further, because the list and the flag below must still be
    // reset, and an exception leaving the destructor would end the program.
    if (qryInventory_Photo != nullptr) qryInventory_Photo->Close();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("Award Message: closing the awards failed: ") + e.what());
  }
  if (TMainWindowRoutines* main = FormMain()) {
    // Without this the next dialog would ask for these awards again along with its own.
    main->aListOfNewAwardIDs.Clear();
    main->AwardMessageEditDlgIsOpen = false;
  }
}

void RegisterAwardMessageDialog() {
  TFormManager::RegisterDialogClass(AwardMessageDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormAwardMessageEditDlg>(Owner); });
}

}  // namespace ks
