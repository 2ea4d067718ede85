#include "app/programme/handbook_editor.h"

#include <exception>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/programme/section_point_values_dialog.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

int32_t NextLocalSectionID() {
  TRavirQuery q("select max(Section_ID) from Gen_Section where Section_ID >= :vFirst");
  q.Int("vFirst", kFirstLocalSectionID);
  const int32_t highest = q.IntScalar();
  return highest >= kFirstLocalSectionID ? highest + 1 : kFirstLocalSectionID;
}

// ---- creation and set-up ---------------------------------------------------------------------

void TFormHandbook::Created() {
  TFormHandbookLayout::Created();
  FSettingUpForm = true;
  Tag = -1;
  SetClientWidth(900);
  SetClientHeight(590);
  cxPageControl1->SetActivePage(TabSheetGeneral);
  tblBook->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  tblSection->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  tblSection->AfterPost = [this](TDataSet*) {
    if (FSettingUpRecord) return;
    const int32_t count = GetRequiredSectionCount(FFormBook_ID);
    if (tblBook->FieldByName("Req_Section_Count")->AsInteger() != count || tblBook->FieldByName("Req_Section_Count")->IsNull()) {
      if (!IsEditMode(tblBook->State())) tblBook->Edit();
      tblBook->FieldByName("Req_Section_Count")->SetAsInteger(count);
    }
    if (IsEditMode(tblBook->State())) tblBook->Post();
  };
  tblSection->OnNewRecord = [this](TDataSet* d) {
    d->FieldByName("Book_ID")->SetAsInteger(FFormBook_ID);
    d->FieldByName("Section_ID")->SetAsInteger(NextLocalSectionID());
  };
  tblGroupAward->BeforePost = [this](TDataSet* d) { GroupAwardBeforePost(d); };
  tblGroupAward->AfterOpen = [this](TDataSet* d) {
    for (const char* name : {"Award_Name", "Item_Number"})
      d->FieldByName(name)->OnChange = [this](TField* f) { GroupAwardFieldChange(f); };
  };
  tblGroupAward->AfterPost = [this](TDataSet* d) {
    if (d->FieldByName("Award_Set")->AsString() != tblBook->FieldByName("Default_Award_Set")->AsString())
      FillAwardSetLists();
  };
  tblAccumAward->AfterPost = [this](TDataSet*) { FillAwardSetLists(); };
  // Moving to another column posts the row being edited.
  tvGroupAward->OnFocusedItemChanged = [this](TGridView*, TGridColumn*, TGridColumn*) {
    if (tblGroupAward->Active() && IsEditMode(tblGroupAward->State())) tblGroupAward->Post();
  };
  tvAccumAward->OnFocusedItemChanged = [this](TGridView*, TGridColumn*, TGridColumn*) {
    if (tblAccumAward->Active() && IsEditMode(tblAccumAward->State())) tblAccumAward->Post();
  };
  qryClubLink->AfterScroll = [this](TDataSet*) { OpenClubBooks(); };
  qryClubBooks->SetSQL(
      "select b.Book_Name, b.Book_Order, b.Required from Gen_Book b, Gen_Book_Club c where b.Book_ID = c.Book_ID "
      "and c.Base_Club = :vBase_Club order by b.Book_Order");
  tvTranslation->OnDblClick = [this](TPersistent*) { ActionOpenInventoryItem->Execute(); };
  imgTranslation->OnDblClick = [this](TPersistent*) { ActionOpenInventoryItem->Execute(); };
  for (TDBImage* image : {imgGroupAward, imgAccumAward})
    image->OnDblClick = [this, image](TPersistent*) {
      TDataSet* awards = image == imgGroupAward ? static_cast<TDataSet*>(tblGroupAward) : tblAccumAward;
      if (awards->Active() && !awards->IsEmpty()) OpenInventoryItem(awards->FieldByName("Item_Number")->AsString());
    };
  FillSharedLists();
  tblTranslation->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("In_Use")->OnChange = [this](TField* f) { TranslationInUseChange(f); };
  };
  qryClubLink->BeforePost = [this](TDataSet* d) { d->FieldByName("Book_ID")->SetAsInteger(FFormBook_ID); };
  // The name and the translation note belong to the catalogue's own accounts.
  edBookName->SetReadOnly(CurrentUserID() >= 100);
  edTranslationNote->SetReadOnly(CurrentUserID() >= 100);
  FSettingUpForm = false;
}

void TFormHandbook::FillSharedLists() {
  TDM1* dm = DM1();
  if (dm == nullptr) return;
  auto texts = [](ksdb::TKSDBTable* t, const char* field) {
    std::vector<std::string> out;
    if (!t->Active()) t->Open();
    for (t->First(); !t->Eof(); t->Next()) out.push_back(t->FieldByName(field)->AsString());
    return out;
  };
  const std::vector<std::string> clubs = texts(dm->tblGen_Base_Club, "Base_Club");
  cbBaseClub->Items.Clear();
  for (const std::string& club : clubs) cbBaseClub->Items.Add(club);
  tvClubLinkBase_Club->Properties().Items = clubs;
  const std::vector<std::string> groups = texts(dm->tblGen_Section_Group, "Group_Name");
  tvSectionGroup_Name->Properties().Items = groups;
  tvGroupAwardGroup_Name->Properties().Items = groups;
  if (!dm->qryInventoryAward->Active()) dm->qryInventoryAward->Open();
  dsAwardLookup->SetDataSet(dm->qryInventoryAward);
  // The cumulative award's name follows its item number.
  if (tblAccumAward->FieldCount() == 0) {
    tblAccumAward->FieldDefs().Update();
    for (int i = 0; i < tblAccumAward->FieldDefs().Count(); ++i)
      tblAccumAward->FieldDefs().Items(i)->CreateField(tblAccumAward);
    auto* name = new TStringField(tblAccumAward);
    name->SetFieldName("vAward_Name");
    name->SetSize(60);
    name->SetFieldKind(fkLookup);
    name->KeyFields = "Item_Number";
    name->LookupKeyFields = "Item_Number";
    name->LookupResultField = "Description";
    name->SetLookupDataSet(dm->qryInventoryAward);
    name->SetDataSet(tblAccumAward);
  }
}

void TFormHandbook::FillAwardSetLists() {
  auto sets = [this](const char* table) {
    TRavirQuery q(std::string("select distinct Award_Set from ") + table +
                  " where Book_ID = :vBook_ID and Award_Set is not null order by Award_Set");
    q.Int("vBook_ID", FFormBook_ID);
    std::vector<std::string> out;
    ksdb::TKSDBQuery& rows = q.Open();
    for (; !rows.Eof(); rows.Next())
      if (!rows.Fields().Fields(0)->AsString().empty()) out.push_back(rows.Fields().Fields(0)->AsString());
    return out;
  };
  const std::vector<std::string> group = sets("Gen_Section_Group_Award");
  const std::vector<std::string> accum = sets("Gen_Accum_Section_Award");
  cbDefaultAwardSet3->Items.Clear();
  for (const std::string& s : group) cbDefaultAwardSet3->Items.Add(s);
  tvGroupAwardAward_Set->Properties().Items = group;
  cbDefaultAwardSet4->Items.Clear();
  for (const std::string& s : accum) cbDefaultAwardSet4->Items.Add(s);
  tvAccumAwardAward_Set->Properties().Items = accum;
}

void TFormHandbook::OpenClubBooks() {
  qryClubBooks->Close();
  if (!qryClubLink->Active() || qryClubLink->IsEmpty()) return;
  qryClubBooks->ParamByName("vBase_Club")->SetAsString(qryClubLink->FieldByName("Base_Club")->AsString());
  qryClubBooks->Open();
}

void TFormHandbook::OpenClubLinks() {
  qryClubLink->Close();
  qryClubLink->SetSQL("select * from Gen_Book_Club where Book_ID = :vBook_ID");
  qryClubLink->ParamByName("vBook_ID")->SetAsInteger(FFormBook_ID);
  qryClubLink->Open();
  OpenClubBooks();
}

void TFormHandbook::SetupRecord(int aBook_ID) {
  TCursorGuard hourglass;
  FFormBook_ID = aBook_ID;
  FSettingUpRecord = true;
  FillAwardSetLists();
  if (aBook_ID == 0) {
    WriteErrorLog("FormHandbook.SetupRecord was passed a Book_ID of 0. New Handbooks cannot be created this way.");
    ShowErrorMessage("Error: FormHandbook.Setup record was passed a Book_ID of 0. ");
    FSettingUpRecord = false;
    return;
  }
  try {
    tblBook->Open();
    if (!tblBook->Locate("Book_ID", Variant(aBook_ID), {})) {
      ShowErrorMessage("Unable to locate a Handbook record for Book_ID: " + IntToStr(aBook_ID));
      WriteErrorLog("FormHandbook.SetupRecord, unable to locate Gen_Book record " + IntToStr(aBook_ID));
      FSettingUpRecord = false;
      return;
    }
    tblSection->Open();
    tblTranslation->Open();
    tblGroupAward->Open();
    tblAccumAward->Open();
    OpenClubLinks();
    // Before the fields are hooked: it reopens the tables.
    ApplyRights();
    for (ksdb::TKSDBTable* photo : {tblTranslationPhoto, tblGroupAwardPhoto, tblAccumAwardPhoto}) photo->Open();
    for (TField* f : {tblBook->FieldByName("Book_Name"), tblBook->FieldByName("Required"),
                      tblBook->FieldByName("IsEntranceBooklet"), tblBook->FieldByName("CountsInAccumAward"),
                      tblBook->FieldByName("IsBibleReading"), tblBook->FieldByName("Base_Club"),
                      tblBook->FieldByName("Req_Section_Count"), tblBook->FieldByName("Verse_Count"),
                      tblBook->FieldByName("Used_By_Grades"), tblBook->FieldByName("Note"),
                      tblBook->FieldByName("Default_Award_Set")})
      f->OnChange = [this](TField* s) { BookFieldChange(s); };
    for (int i = 0; i < tblSection->FieldCount(); ++i)
      tblSection->Fields().Fields(i)->OnChange = [this](TField* s) { SectionFieldChange(s); };
    Tag = aBook_ID;
    FFormRecordID = aBook_ID;
    FRecordHasChanged = false;
    FNameChanged = false;
    FModifiedSectionList.clear();
    FBook_Name = tblBook->FieldByName("Book_Name")->AsString();
    FSettingUpRecord = false;
    SetStatusBar();
    SetCaptionText();
    SetEntranceNote();
    Show();
    const int32_t count = GetRequiredSectionCount(aBook_ID);
    TField* stored = tblBook->FieldByName("Req_Section_Count");
    if (stored->IsNull() || stored->AsInteger() != count) {
      FSettingUpRecord = true;
      tblBook->Edit();
      stored->SetAsInteger(count);
      tblBook->Post();
      FSettingUpRecord = false;
      ShowInformationMessage("The Required Section Count has been updated.");
    }
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    if (tblBook->Active() && IsEditMode(tblBook->State())) tblBook->Cancel();
    ShowErrorMessage("DataBase Error: Unable to locate Book_ID: " + IntToStr(aBook_ID));
    WriteErrorLog("FormHandbook.SetupRecord, unable to locate Book_ID " + IntToStr(aBook_ID) + ": " + e.what());
    Tag = -1;
  }
}

void TFormHandbook::ApplyRights() {
  FEditable = CurrentAdminAccess() == 2 && IsPrimaryDatabase();
  for (ksdb::TKSDBTable* t : {tblBook, tblSection, tblTranslation, tblGroupAward, tblAccumAward}) {
    const bool active = t->Active();
    if (active) t->Close();
    t->SetReadOnly(!FEditable);
    if (active) t->Open();
  }
  if (!FEditable) {
    qryClubLink->Close();
    qryClubLink->SetRequestLive(false);
    OpenClubLinks();
  }
  for (TGridView* v : {tvTranslation, tvClubLink, tvSection, tvGroupAward, tvAccumAward}) v->Editing = FEditable;
  if (!FEditable) {
    edBookName->SetReadOnly(true);
    edTranslationNote->SetReadOnly(true);
  }
  tblBook->Locate("Book_ID", Variant(FFormBook_ID), {});
}

void TFormHandbook::ActionList1Update(TBasicAction*, bool&) {
  for (TAction* a : {ActionSave, ActionSaveAndClose, ActionDelete, ActionDeleteHandbook, ActionSetPointValues,
                     ActionNewSection, ActionDeleteSection, ActionDeleteClubLink})
    a->SetEnabled(FEditable);
  ActionDelete->SetVisible(false);
  const bool sections = cxPageControl1->ActivePage() == TabSheetSections;
  for (TAction* a : {ActionExpandAll, ActionCollapseAll, ActionPrintGrid}) a->SetEnabled(sections);
  ActionOpenInventoryItem->SetEnabled(tblTranslation->Active() && !tblTranslation->IsEmpty() &&
                                      !tblTranslation->FieldByName("Item_Number")->AsString().empty());
  if (FEditable) {
    ActionDeleteSection->SetEnabled(tblSection->Active() && !tblSection->IsEmpty());
    ActionDeleteClubLink->SetEnabled(qryClubLink->Active() && !qryClubLink->IsEmpty());
  }
}

void TFormHandbook::SetStatusBar() {
  StatusBar->Panels(0)->SetText(FRecordHasChanged ? "Edit" : "Browse");
  const std::string section =
      tblSection->Active() && !tblSection->IsEmpty() ? tblSection->FieldByName("Section_ID")->AsString() : std::string();
  StatusBar->Panels(1)->SetText("Book_ID: " + IntToStr(FFormBook_ID) + "  Section_ID: " + section);
  try {
    TField* modified = tblBook->FieldByName("Modified");
    StatusBar->Panels(3)->SetText(
        modified->IsNull() ? std::string()
                           : "Modified " + DateTimeToStr(modified->AsDateTime()) + " by " +
                                 GetUserScreenName(tblBook->FieldByName("Modified_By")->AsInteger()));
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
    WriteErrorLog(std::string("FormHandbook.SetStatusBarModifiedBy: ") + e.what());
  }
}

void TFormHandbook::SetCaptionText() {
  const std::string club = tblBook->FieldByName("Base_Club")->AsString();
  const std::string name = tblBook->FieldByName("Book_Name")->AsString();
  SetCaption(name.empty() ? "Handbook: " + club + " - New Record " : "Handbook: " + club + " - " + name);
}

void TFormHandbook::SetEntranceNote() {
  if (tblBook->FieldByName("Book_Name")->AsString().find("w/Start Zone") != std::string::npos) {
    lblEntranceNote->SetCaption(
        "NOTE: This book INCLUDES the Entrance Booklet sections as the first two required sections. Thus, the "
        "completed required section count starts at ZERO.");
  } else {
    lblEntranceNote->SetCaption(
        "NOTE: Since completion of an Entrance Booklet is required before working in this main handbook, the "
        "completed required section count starts at TWO to give credit for the two sections that should have been "
        "completed in the separate Entrance Booklet.");
  }
}

// ---- editing ---------------------------------------------------------------------------------

void TFormHandbook::RecordChanged() {
  if (FSettingUpRecord) return;
  FRecordHasChanged = true;
  SetStatusBar();
}

void TFormHandbook::BookFieldChange(TField* Sender) {
  if (FSettingUpRecord) return;
  RecordChanged();
  // A flag is checked once its box has written it.
  const std::string field = Sender->FieldName();
  if (field == "IsEntranceBooklet") chkIsEntranceBookletClick(Sender);
  else if (field == "CountsInAccumAward") chkCountsInAccumAwardClick(Sender);
  else if (field == "IsBibleReading") chkIsBibleReadingClick(Sender);
  if (Sender->FieldName() == "Book_Name") {
    const std::string typed = Sender->AsString();
    const std::string trimmed = Trim(typed);
    if (trimmed != typed) {
      Sender->SetAsString(trimmed);
      return;
    }
    FNameChanged = trimmed != FBook_Name;
  }
}

void TFormHandbook::SectionFieldChange(TField* Sender) {
  if (FSettingUpRecord || FSettingUpForm) return;
  RecordChanged();
  FModifiedSectionList.insert(tblSection->FieldByName("Section_ID")->AsInteger());
  const std::string name = Sender->FieldName();
  if (name == "Required" && Sender->AsString() == "No") tblSection->FieldByName("Group_Name")->Clear();
  if (name == "Award_1" || name == "Award_2") {
    tblSection->FieldByName(name + "_Item_Number")->SetAsString(GetInventoryItemNumberByDescription(Sender->AsString()));
  }
}

void TFormHandbook::TranslationInUseChange(TField* Sender) {
  if (FSettingUpRecord || FInUseChanging) return;
  const std::string item = tblTranslation->FieldByName("Item_Number")->AsString();
  const bool inUse = Sender->AsBoolean();
  FInUseChanging = true;
  try {
    if (IsEditMode(tblTranslation->State())) tblTranslation->Post();
    if (!item.empty()) SetInventoryInUse(item, inUse);
    tblTranslation->Refresh();
  } catch (...) {
    FInUseChanging = false;
    throw;
  }
  FInUseChanging = false;
  if (TFormManager* manager = FormManager()) manager->RefreshInventoryItem();
}

void TFormHandbook::GroupAwardFieldChange(TField* Sender) {
  if (FSettingUpRecord || FAwardFilling) return;
  FAwardFilling = true;
  try {
    if (Sender->FieldName() == "Award_Name") {
      const std::string award = Sender->AsString();
      tblGroupAward->FieldByName("Item_Number")->SetAsString(award.empty() ? std::string()
                                                                           : GetInventoryItemNumberByDescription(award));
    } else {
      const std::string item = Sender->AsString();
      tblGroupAward->FieldByName("Award_Name")->SetAsString(item.empty() ? std::string() : GetInventoryDescription(item));
    }
  } catch (...) {
    FAwardFilling = false;
    throw;
  }
  FAwardFilling = false;
}

void TFormHandbook::GroupAwardBeforePost(TDataSet* d) {
  TField* award = d->FieldByName("Award_Name");
  TField* group = d->FieldByName("Group_Name");
  if (award->AsString().empty() || Trim(group->AsString()).empty()) {
    d->Cancel();
    ShowErrorMessage("You must specify both an Award Name and a Group Name.");
    tvGroupAward->SetFocusedColumn(tvGroupAwardGroup_Name);
    throw EAbort("");
  }
  d->FieldByName("Book_ID")->SetAsInteger(FFormBook_ID);
  group->SetAsString(Trim(group->AsString()));
}

bool TFormHandbook::Flag(const char* aField) { return tblBook->FieldByName(aField)->AsBoolean(); }

void TFormHandbook::UndoFlag(const char* aField, const std::string& aText, bool aInformation) {
  if (!IsEditMode(tblBook->State())) tblBook->Edit();
  FSettingUpRecord = true;
  tblBook->FieldByName(aField)->SetAsBoolean(false);
  // The box writes its state again when the book is posted.
  const std::string field = aField;
  TDBCheckBox* box = field == "IsEntranceBooklet"    ? chkIsEntranceBooklet
                     : field == "CountsInAccumAward" ? chkCountsInAccumAward
                                                     : chkIsBibleReading;
  box->SetChecked(false);
  tblBook->Post();
  FSettingUpRecord = false;
  if (aInformation) ShowInformationMessage(aText);
  else ShowErrorMessage(aText);
}

void TFormHandbook::chkIsEntranceBookletClick(TPersistent*) {
  if (FSettingUpRecord || !Flag("IsEntranceBooklet")) return;
  if (Flag("CountsInAccumAward")) {
    UndoFlag("IsEntranceBooklet",
             "This book is currently marked as one that counts toward the Cumulative Book Awards and therefore cannot "
             "also be marked as an Entrance Booklet.");
  } else if (Flag("IsBibleReading")) {
    UndoFlag("IsEntranceBooklet",
             "This book is currently marked as a Bible Reading Plan book and therefore cannot also be marked as an "
             "Entrance Booklet.");
  }
}

void TFormHandbook::chkCountsInAccumAwardClick(TPersistent*) {
  if (FSettingUpRecord || !Flag("CountsInAccumAward")) return;
  if (Flag("IsEntranceBooklet")) {
    UndoFlag("CountsInAccumAward",
             "This book is currently marked as an Entrance Booklet and therefore cannot be considered one that counts "
             "toward the Cumulative Book Awards.");
  } else if (Flag("IsBibleReading")) {
    UndoFlag("CountsInAccumAward",
             "This book is currently marked as a Bible Reading and therefore cannot be marked as one that counts "
             "toward the Cumulative Book Awards.");
  }
}

void TFormHandbook::chkIsBibleReadingClick(TPersistent*) {
  if (FSettingUpRecord || !Flag("IsBibleReading")) return;
  if (Flag("IsEntranceBooklet")) {
    UndoFlag("IsBibleReading",
             "This book is currently marked as an Entrance Booklet and therefore cannot be marked as one that is a "
             "Bible Reading Plan book.");
  } else if (Flag("CountsInAccumAward")) {
    UndoFlag("IsBibleReading",
             "This book is currently marked as counting toward the Cumulative Book Award and therefore cannot also be "
             "marked as a Bible Reading Plan book.\r\rNote: Bible Reading Plans, though a part of the Cumulative "
             "Award requirement for Trek and Journey, are not included in the count of Study Books.",
             true);
  }
}

// ---- actions ---------------------------------------------------------------------------------

void TFormHandbook::RefreshHandbook() {
  if (!tblBook->Active()) return;
  for (ksdb::TKSDBTable* t : {tblBook, tblSection, tblTranslation, tblAccumAward}) t->Refresh();
  FillAwardSetLists();
  OpenClubLinks();
  SetStatusBar();
}

void TFormHandbook::ActionDeleteHandbookExecute(TPersistent*) {
  if (!FEditable) return;
  if (TMainWindowRoutines* main = FormMain())
    main->DeleteGenericHandbook(FFormBook_ID, tblBook->FieldByName("Book_Name")->AsString());
}

void TFormHandbook::ActionSetPointValuesExecute(TPersistent*) {
  if (!FEditable || !SaveHandbook()) return;
  ShowModalAndFree(MakeForm<TFormSectionPointValuesDlg>(this));
  tblSection->Refresh();
}

void TFormHandbook::ActionNewSectionExecute(TPersistent*) {
  if (!FEditable) return;
  cxPageControl1->SetActivePage(TabSheetSections);
  tblSection->Append();
  tblSection->FieldByName("Required")->SetAsString("Yes");
  tblSection->Post();
}

void TFormHandbook::ActionDeleteSectionExecute(TPersistent*) {
  if (!FEditable || tblSection->IsEmpty()) return;
  if (!AskYesNo("Delete the Section record?")) return;
  FModifiedSectionList.erase(tblSection->FieldByName("Section_ID")->AsInteger());
  tblSection->Delete();
  tblSection->AfterPost(tblSection);
}

void TFormHandbook::ActionDeleteClubLinkExecute(TPersistent*) {
  if (!FEditable || qryClubLink->IsEmpty()) return;
  if (AskYesNo("Delete the link between the this Handbook and the Selected Club?")) qryClubLink->Delete();
}

void TFormHandbook::ActionExpandAllExecute(TPersistent*) { tvSection->FullExpand(); }

void TFormHandbook::ActionCollapseAllExecute(TPersistent*) { tvSection->FullCollapse(); }

void TFormHandbook::ActionPrintGridExecute(TPersistent*) {
  if (cxPageControl1->ActivePage() != TabSheetSections) return;
  if (TMainWindowRoutines* main = FormMain()) main->PrintTheGrid(cxGridSection);
}

void TFormHandbook::OpenInventoryItem(const std::string& aItemNumber) {
  if (aItemNumber.empty()) return;
  const int32_t id = GetInventoryIDByItemNumber(aItemNumber);
  if (id > 0)
    if (TFormManager* manager = FormManager()) manager->OpenForm("TFormInventory", id);
}

void TFormHandbook::ActionOpenInventoryItemExecute(TPersistent*) {
  if (!tblTranslation->Active() || tblTranslation->IsEmpty()) return;
  OpenInventoryItem(tblTranslation->FieldByName("Item_Number")->AsString());
}

void RegisterHandbookEditor() {
  TFormManager::RegisterRecordFormClass<TFormHandbook>("TFormHandbook");
}

}  // namespace ks
