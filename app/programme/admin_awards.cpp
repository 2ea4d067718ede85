#include "app/programme/admin_awards.h"

#include <cctype>
#include <exception>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The last day a new rule applies until it is changed.
TDateTime NewRuleExpiration() { return EncodeDate(2030, 12, 31); }

// A null dataset counts as closed, so callers need no null check of their own.
bool Open(TDataSet* aDataSet) { return aDataSet != nullptr && aDataSet->Active(); }

// Post runs the dataset's BeforePost rules, so a refused row raises here and the caller's next
// steps do not run.
void PostIfEditing(TDataSet* aDataSet) {
  if (Open(aDataSet) && IsEditMode(aDataSet->State())) aDataSet->Post();
}

bool ReadsBibleNotice(const std::string& aClub) { return aClub == "Trek" || aClub == "Journey"; }

// The label has to be opaque for the yellow to show, so transparency and colour change together.
void ShowNotice(TLabel* aLabel, bool aShown) {
  aLabel->SetCaption(aShown ? kBibleReadingNotice : "");
  aLabel->Transparent = !aShown;
  aLabel->SetColor(aShown ? clYellow : clBtnFace);
}

}  // namespace

TFormAdminAwards::TFormAdminAwards(TComponent* Owner) : TFormAdminAwardsLayout(Owner) {
  RegisterProgramComponentClasses();
}

TFormAdminAwards::~TFormAdminAwards() {
  // An exception leaving a destructor would end the program, so a failed drop is only logged.
  try {
    if (FAwardLookup != nullptr) {
      FAwardLookup->Close();
      if (FAwardLookup->Exists()) FAwardLookup->DeleteTable();
    }
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("TFormAdminAwards: dropping the award choices failed: ") + e.what());
  }
  // The pin table belongs to the shared data module and can outlive this window. The handlers set
  // by OpenJourneyPins capture this window, so they are removed before it is gone.
  if (TDM1* dm = DM1())
    if (dm->tblGen_Journey_Pin_Award != nullptr && dm->tblGen_Journey_Pin_Award->Active())
      for (const char* f : {"Award_1_Name", "Award_2_Name"})
        if (TField* field = dm->tblGen_Journey_Pin_Award->FindField(f)) field->OnChange = nullptr;
}

void TFormAdminAwards::Created() {
  FSettingUpForm = true;
  cxPageControlAwards->SetActivePage(tsBookAwards);
  cxPageControlBooks->SetActivePage(tsBookSpecific);
  SetAlign(TAlign::alClient);
  cbBookBaseClub->SetItemIndex(cbBookBaseClub->Items.IndexOf("Cubbies"));
  cb312BaseClub->SetItemIndex(cb312BaseClub->Items.IndexOf("Children"));
  cbPre2BaseClub->SetItemIndex(cbPre2BaseClub->Items.IndexOf("Cubbies"));
  cbPre2Books->SetItemIndex(0);
  cb312Books->SetItemIndex(0);

  FAwardLookup = new ksdb::TKSDBTable(this);
  FAwardLookup->SetName("memTableAwardLookup");
  FAwardLookup->SetDatabaseName(MemoryDatabaseName);
  FAwardLookup->SetTableName(AwardLookupTableName);

  qryBook->SetSQL("select * from Gen_Book where Base_Club = :vBase_Club order by Book_Name");
  qryBookAward->SetSQL("select * from Gen_Book_Award where Book_ID = :Book_ID");
  qryEvent->SetSQL("select Event_Name from Gen_Event order by Event_Name");
  qryEventAward->SetSQL("select * from Gen_Event_Award where Event_Name = :Event_Name");
  qryInventory_Photo->SetSQL("select * from Inventory_Photo where Item_Number = :vItem_Number");
  BindDataSetEvents();

  ConnectAwardLookup(colBookAward_Name);
  FillAwardChoices(true);
  OpenBooks();
  ShowPicture();
  SetNotices();
  ReadServiceRequirement();
  ActOn(cxGridBookAwardsTV, qryBookAward);
  FSettingUpForm = false;
}

// ---- the datasets' rules -----------------------------------------------------------------------

void TFormAdminAwards::BindDataSetEvents() {
  // Book-specific awards.
  qryBookAward->AfterInsert = [this](TDataSet* d) {
    // A new award belongs to the book selected at that moment; with no book in the list, Book_ID
    // is left unset.
    if (Open(qryBook) && !qryBook->IsEmpty())
      d->FieldByName("Book_ID")->SetAsInteger(qryBook->FieldByName("Book_ID")->AsInteger());
    d->FieldByName("Effective")->SetAsDateTime(CurrentClubDate());
    d->FieldByName("Expiration")->SetAsDateTime(NewRuleExpiration());
  };
  // Abort stops the post with no further message, and the row stays in edit so the user can pick
  // an award or cancel.
  qryBookAward->BeforePost = [](TDataSet* d) {
    if (d->FieldByName("Item_Number")->AsString().empty() || d->FieldByName("Award_Name")->AsString().empty()) {
      ShowInformationMessage(kAwardMustBeSelected);
      Abort();
    }
  };
  qryBookAward->AfterPost = [this](TDataSet* d) { FGenericValueAfterEdit = d->FieldByName("Award_Name")->AsString(); };
  qryBookAward->AfterScroll = [this](TDataSet*) {
    if (!FSettingUpForm) ShowPicture();
  };
  // The field handler is attached once the dataset is open and its fields can be found. Clearing
  // the name keeps the old item number, but BeforePost then refuses the row for its empty name.
  qryBookAward->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("Award_Name")->OnChange = [this](TField* f) {
      if (FSettingUpForm || f->AsString().empty()) return;
      f->DataSet()->FieldByName("Item_Number")->SetAsString(GetInventoryItemNumberByDescription(f->AsString()));
    };
  };

  // Cumulative book awards: the page's lists give the club and the count.
  const auto accum = [this](ksdb::TKSDBTable* aTable, TComboBox* aClub, TComboBox* aBooks) {
    aTable->AfterInsert = [](TDataSet* d) {
      d->FieldByName("Effective")->SetAsDateTime(CurrentClubDate());
      d->FieldByName("Expiration")->SetAsDateTime(NewRuleExpiration());
    };
    // Club and count are not typed in the grid: they come from the page's lists when the row is
    // posted. A count text of "3" stores 3, and text that is no number stores 1, the same default
    // as in ApplyAccumFilter.
    aTable->BeforePost = [this, aClub, aBooks](TDataSet* d) {
      d->FieldByName("Base_Club")->SetAsString(aClub->Text());
      d->FieldByName("Books_Completed")->SetAsInteger(StrToIntDef(aBooks->Text(), 1));
      // Here the name is derived from the number, the reverse of the OnChange handler. Without the
      // flag, setting the name would fire that handler and look the number up again from the
      // description.
      FSettingAccumNames = true;
      d->FieldByName("Award_Name")->SetAsString(GetInventoryDescription(d->FieldByName("Item_Number")->AsString()));
      FSettingAccumNames = false;
    };
    aTable->AfterScroll = [this](TDataSet*) {
      if (!FSettingUpForm) ShowPicture();
    };
    aTable->AfterOpen = [this](TDataSet* d) {
      d->FieldByName("Award_Name")->OnChange = [this](TField* f) {
        if (FSettingUpForm || FSettingAccumNames || f->AsString().empty()) return;
        f->DataSet()->FieldByName("Item_Number")->SetAsString(GetInventoryItemNumberByDescription(f->AsString()));
      };
    };
  };
  // Both tables get the same rules. The handlers hold copies of the list pointers, so each table
  // keeps reading its own page's lists after this method returns.
  accum(tblAccumPre2, cbPre2BaseClub, cbPre2Books);
  accum(tblAccum312, cb312BaseClub, cb312Books);

  // Attendance awards: the category by the shown page.
  tblAttendanceAward->AfterInsert = [this](TDataSet* d) {
    // This is the same page test as in ApplyAttendanceFilter, so a new row falls within the filter
    // of the page it was added on.
    d->FieldByName("Category")->SetAsString(cxPageControlAttendance->ActivePage() == tsChurchAttendance ? "SS" : "Club");
  };
  tblAttendanceAward->BeforeEdit = [this](TDataSet* d) { FGenericValueBeforeEdit = d->FieldByName("Award_Name")->AsString(); };
  tblAttendanceAward->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  tblAttendanceAward->AfterOpen = [this](TDataSet* d) {
    // This table stores the number in Award_Item_Number, where the book and event awards use
    // Item_Number.
    d->FieldByName("Award_Name")->OnChange = [this](TField* f) {
      if (FSettingUpForm) return;
      f->DataSet()->FieldByName("Award_Item_Number")->SetAsString(GetInventoryItemNumberByDescription(f->AsString()));
    };
  };

  // Event awards.
  qryEventAward->AfterInsert = [this](TDataSet* d) {
    if (Open(qryEvent) && !qryEvent->IsEmpty())
      d->FieldByName("Event_Name")->SetAsString(qryEvent->FieldByName("Event_Name")->AsString());
    d->FieldByName("Default_AsChecked")->SetAsBoolean(false);
  };
  // Other datasets that read this table are refreshed after each posted row, not only when Save
  // runs.
  qryEventAward->AfterPost = [](TDataSet*) {
    if (TDM1* dm = DM1()) dm->RefreshDataSetsUsingTableName("Gen_Event_Award");
  };
  qryEventAward->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("Award_Name")->OnChange = [this](TField* f) {
      if (FSettingUpForm) return;
      f->DataSet()->FieldByName("Item_Number")->SetAsString(GetInventoryItemNumberByDescription(f->AsString()));
    };
  };
}

// ---- the award choices -------------------------------------------------------------------------

void TFormAdminAwards::FillAwardChoices(bool aBookAwards) {
  // The source is detached and the table closed before the select below rewrites the table, so
  // that nothing bound to it is still reading the old rows. Both are restored once the new table
  // is filled.
  dsAwardLookup->SetDataSet(nullptr);
  FAwardLookup->Close();
  {
    // The statement replaces the table; its query lets go of it when freed.
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    // One memory table serves both kinds of choice, so each call replaces the other kind. Items no
    // longer in use are left out either way.
    q.SetSQL(std::string("select Base_Club, Item_Number, Description into \"\\Memory\\") + AwardLookupTableName +
             "\" from Inventory where " +
             (aBookAwards ? "Is_Book_Award = True and In_Use = True"
                          : "Is_Award = True and Is_Book_Award = False and In_Use = True") +
             " order by Description");
    q.ExecSQL();
  }
  FAwardLookup->Open();
  dsAwardLookup->SetDataSet(FAwardLookup);
}

// The pin columns take plain lists of descriptions instead of the shared lookup table, because
// they offer only the book awards of the Journey club. OpenJourneyPins turns a picked description
// back into its item number.
void TFormAdminAwards::FillJourneyAwardLists() {
  TRavirQuery q(
      "select Item_Number, Description from Inventory where Is_Award = True and Is_Book_Award = True and In_Use = "
      "True and Base_Club = :vBase_Club order by Description");
  q.Str("vBase_Club", "Journey");
  std::vector<std::string> names;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) names.push_back(r.FieldByName("Description")->AsString());
  colPinAward_1_Name->Properties().Items = names;
  colPinAward_2_Name->Properties().Items = names;
}

// ---- pages -------------------------------------------------------------------------------------

void TFormAdminAwards::ConnectAwardLookup(TGridColumn* aShown) {
  for (TGridColumn* c : {colBookAward_Name, colPre2Award_Name, col312Award_Name, colClubAward_Name, colChurchAward_Name})
    c->Properties().ListSource = c == aShown ? dsAwardLookup : nullptr;
}

TGridColumn* TFormAdminAwards::ConnectedAwardLookup() const {
  for (TGridColumn* c : {colBookAward_Name, colPre2Award_Name, col312Award_Name, colClubAward_Name, colChurchAward_Name})
    if (c->Properties().ListSource != nullptr) return c;
  return nullptr;
}

void TFormAdminAwards::ActOn(TGridView* aView, TDataSet* aDataSet) {
  // View and dataset are set as a pair; the pop-up menu later compares the dataset to decide which
  // item number field to read.
  FCurrentTV = aView;
  FDataSet = aDataSet;
}

void TFormAdminAwards::cxPageControlAwardsChange(TPersistent*) {
  if (FSettingUpForm) return;
  TDM1* dm = DM1();
  if (dm != nullptr) {
    if (!dm->tblGen_Base_Club->Active()) dm->tblGen_Base_Club->Open();
    if (!dm->tblOption->Active()) dm->tblOption->Open();
  }
  PostIfEditing(qryEventAward);
  PostIfEditing(tblAttendanceAward);
  qryEventAward->Close();
  tblAttendanceAward->Close();
  ConnectAwardLookup(nullptr);
  TTabSheet* page = cxPageControlAwards->ActivePage();
  if (page == tsBookAwards) {
    cxPageControlBooks->SetActivePage(tsBookSpecific);
    ConnectAwardLookup(colBookAward_Name);
    FillAwardChoices(true);
    OpenBooks();
    ShowPicture();
    ActOn(cxGridBookAwardsTV, qryBookAward);
  } else if (page == tsAttendance) {
    cxPageControlAttendance->SetActivePage(tsClubAttendance);
    ConnectAwardLookup(colClubAward_Name);
    FillAwardChoices(false);
    std::vector<std::string> clubs;
    if (dm != nullptr)
      for (dm->tblGen_Base_Club->First(); !dm->tblGen_Base_Club->Eof(); dm->tblGen_Base_Club->Next())
        clubs.push_back(dm->tblGen_Base_Club->FieldByName("Base_Club")->AsString());
    colClubBase_Club->Properties().Items = clubs;
    colChurchBase_Club->Properties().Items = clubs;
    ApplyAttendanceFilter();
    ActOn(cxGridClubAttendanceTV, tblAttendanceAward);
  } else if (page == tsJourneyPins) {
    OpenJourneyPins();
    ActOn(cxGridJourneyPinsTV, dm != nullptr ? dm->tblGen_Journey_Pin_Award : nullptr);
  } else if (page == tsEvents) {
    OpenEvents();
    ActOn(cxGridEventAwardsTV, qryEventAward);
  } else if (page == tsLeaderService) {
    ReadServiceRequirement();
  }
}

void TFormAdminAwards::cxPageControlBooksChange(TPersistent*) {
  if (FSettingUpForm) return;
  TTabSheet* page = cxPageControlBooks->ActivePage();
  if (page == tsBookSpecific) {
    ConnectAwardLookup(colBookAward_Name);
    if (!qryBookAward->Active()) OpenBooks();
    ActOn(cxGridBookAwardsTV, qryBookAward);
  } else if (page == tsAccumPre2) {
    ConnectAwardLookup(colPre2Award_Name);
    ApplyAccumFilter(tblAccumPre2, cbPre2BaseClub, cbPre2Books);
    ActOn(cxGridAccumPre2TV, tblAccumPre2);
  } else {
    ConnectAwardLookup(col312Award_Name);
    ApplyAccumFilter(tblAccum312, cb312BaseClub, cb312Books);
    ActOn(cxGridAccum312TV, tblAccum312);
  }
  ShowPicture();
}

void TFormAdminAwards::cxPageControlAttendanceChange(TPersistent*) {
  if (FSettingUpForm) return;
  const bool church = cxPageControlAttendance->ActivePage() == tsChurchAttendance;
  ConnectAwardLookup(church ? colChurchAward_Name : colClubAward_Name);
  ApplyAttendanceFilter();
  if (church) ActOn(cxGridChurchAttendanceTV, tblAttendanceAward);
  else ActOn(cxGridClubAttendanceTV, tblAttendanceAward);
}

// ---- book awards -------------------------------------------------------------------------------

void TFormAdminAwards::OpenBooks() {
  TCursorGuard cursor;
  // The awards hang on the current book, so they close before the book list and open after it.
  qryBookAward->Close();
  qryBook->Close();
  qryBook->ParamByName("vBase_Club")->SetAsString(cbBookBaseClub->Text());
  qryBook->Open();
  qryBookAward->Open();
}

void TFormAdminAwards::cbBookBaseClubChange(TPersistent*) {
  if (FSettingUpForm) return;
  // OpenBooks closes the award query, so a pending edit has to be posted before it.
  PostIfEditing(qryBookAward);
  OpenBooks();
  SetNotices();
  ShowPicture();
}

void TFormAdminAwards::ApplyAccumFilter(ksdb::TKSDBTable* aTable, TComboBox* aClub, TComboBox* aBooks) {
  PostIfEditing(aTable);
  // The filter is switched off while its text changes and on again afterwards. With "Cubbies" and
  // "2" in the lists, only rows with that Base_Club and a Books_Completed of 2 remain.
  aTable->SetFilteredValue(false);
  aTable->SetFilter("(Base_Club = " + QuotedSqlText(aClub->Text()) +
                    ") and (Books_Completed = " + IntToStr(StrToIntDef(aBooks->Text(), 1)) + ")");
  aTable->SetFilteredValue(true);
  if (!aTable->Active()) aTable->Open();
}

void TFormAdminAwards::AccumPre2Change(TPersistent*) {
  if (FSettingUpForm) return;
  ApplyAccumFilter(tblAccumPre2, cbPre2BaseClub, cbPre2Books);
  ShowPicture();
}

void TFormAdminAwards::Accum312Change(TPersistent*) {
  if (FSettingUpForm) return;
  ApplyAccumFilter(tblAccum312, cb312BaseClub, cb312Books);
  // This page's club also drives a Bible reading notice; the Pre-2 page has none to update.
  SetNotices();
  ShowPicture();
}

void TFormAdminAwards::SetNotices() {
  ShowNotice(lblBookNotice, ReadsBibleNotice(cbBookBaseClub->Text()));
  ShowNotice(lbl312Notice, ReadsBibleNotice(cb312BaseClub->Text()));
}

void TFormAdminAwards::ShowPicture() {
  TDataSet* d = nullptr;
  TTabSheet* page = cxPageControlBooks->ActivePage();
  if (page == tsBookSpecific) d = qryBookAward;
  else if (page == tsAccumPre2) d = tblAccumPre2;
  else d = tblAccum312;
  // The photo query is closed before the row is checked, so a page with no award shows no photo
  // instead of the last one.
  qryInventory_Photo->Close();
  if (!Open(d) || d->IsEmpty()) return;
  qryInventory_Photo->ParamByName("vItem_Number")->SetAsString(d->FieldByName("Item_Number")->AsString());
  qryInventory_Photo->Open();
}

// ---- attendance, events, Journey pins ----------------------------------------------------------

void TFormAdminAwards::ApplyAttendanceFilter() {
  const bool church = cxPageControlAttendance->ActivePage() == tsChurchAttendance;
  TGridView* view = church ? static_cast<TGridView*>(cxGridChurchAttendanceTV) : cxGridClubAttendanceTV;
  view->DataController().BeginUpdate();
  // BeginUpdate must be matched by EndUpdate even when the post is refused or the table fails to
  // open, or the grid would stay locked. The exception is passed on after the unlock.
  try {
    PostIfEditing(tblAttendanceAward);
    tblAttendanceAward->Close();
    tblAttendanceAward->SetFilter(std::string("Category = ") + QuotedSqlText(church ? "SS" : "Club"));
    tblAttendanceAward->SetFilteredValue(true);
    tblAttendanceAward->Open();
  } catch (...) {
    view->DataController().EndUpdate();
    throw;
  }
  view->DataController().EndUpdate();
}

void TFormAdminAwards::OpenEvents() {
  TDM1* dm = DM1();
  cxGridEventAwardsTV->DataController().BeginUpdate();
  try {
    if (dm != nullptr) {
      // Event awards take their choices from the data module's shared query, not from the memory
      // table that FillAwardChoices fills.
      if (!dm->qryInventoryAward->Active()) dm->qryInventoryAward->Open();
      dsInventoryAward->SetDataSet(dm->qryInventoryAward);
    }
    // Events open first, because the award query selects by Event_Name.
    if (!qryEvent->Active()) qryEvent->Open();
    if (!qryEventAward->Active()) qryEventAward->Open();
  } catch (...) {
    cxGridEventAwardsTV->DataController().EndUpdate();
    throw;
  }
  cxGridEventAwardsTV->DataController().EndUpdate();
}

void TFormAdminAwards::OpenJourneyPins() {
  TDM1* dm = DM1();
  if (dm == nullptr) return;
  ksdb::TKSDBTable* pins = dm->tblGen_Journey_Pin_Award;
  if (!pins->Active()) pins->Open();
  dsJourneyPin->SetDataSet(pins);
  FillJourneyAwardLists();
  // Each name column gets its own handler holding the matching number column: a new Award_2_Name
  // writes Award_2_Item_Number and leaves the first award alone. The destructor removes these
  // handlers.
  for (const auto& [name, item] : {std::pair<const char*, const char*>{"Award_1_Name", "Award_1_Item_Number"},
                                   {"Award_2_Name", "Award_2_Item_Number"}}) {
    const std::string itemField = item;
    pins->FieldByName(name)->OnChange = [this, itemField](TField* f) {
      if (FSettingUpForm || f->AsString().empty()) return;
      f->DataSet()->FieldByName(itemField)->SetAsString(GetInventoryItemNumberByDescription(f->AsString()));
    };
  }
}

// ---- the leadership service requirement ---------------------------------------------------------

void TFormAdminAwards::ReadServiceRequirement() {
  TDM1* dm = DM1();
  if (dm == nullptr) return;
  ksdb::TKSDBTable* option = dm->tblOption;
  if (!option->Active()) option->Open();
  // The requirement is read from the first row of the option table, the same row that
  // edServiceReqExit writes.
  option->First();
  FServiceRequirement = option->FieldByName("LeaderServicePinAttendanceReq")->AsInteger();
  edServiceReq->SetText(IntToStr(FServiceRequirement));
}

// Cleans the typed number and, only if it differs from the last known one, stores it and
// re-evaluates the leaders who have a service row in the current club year.
void TFormAdminAwards::edServiceReqExit(TPersistent*) {
  // Digits only; an emptied field is 0.
  std::string digits;
  for (char c : edServiceReq->Text())
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  // Nine digits at most always fit an int32_t: "12345678901" becomes 123456789, and "1a5" becomes
  // 15.
  const int32_t value = digits.empty() ? 0 : StrToIntDef(digits.substr(0, 9), 0);
  edServiceReq->SetText(IntToStr(value));
  // Leaving the field without a real change stops here, so no record is re-evaluated for nothing.
  if (value == FServiceRequirement) return;
  TDM1* dm = DM1();
  if (dm == nullptr) return;
  ksdb::TKSDBTable* option = dm->tblOption;
  if (!option->Active()) option->Open();
  option->First();
  option->Edit();
  option->FieldByName("LeaderServicePinAttendanceReq")->SetAsInteger(value);
  option->Post();
  // Set only after the post succeeded; if it fails, the old value stays and the next exit tries
  // again.
  FServiceRequirement = value;
  TMainWindowRoutines* main = FormMain();
  // The main window's copy is updated before the loop below calls its UpdateLeaderServiceRecord.
  if (main != nullptr) main->LeaderServicePinAttendanceReq = value;
  ShowInformationMessage(
      "You have made a change to the attendance requirement, therefore all Leader Service records for the current "
      "club year will now be re-evaluated based on the new requirement.");
  // The IDs are collected first, so the query on Leader_Service is finished and freed before the
  // records are updated. The count also sizes the progress display.
  std::vector<int32_t> leaders;
  {
    TRavirQuery q("select Person_ID from Leader_Service where Club_Year = :vClub_Year");
    q.Str("vClub_Year", CurrentClubYear());
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) leaders.push_back(r.Fields().Fields(0)->AsInteger());
  }
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(leaders.size()));
  // The progress display is cleaned up on both paths, so a failed update does not leave it on
  // screen.
  try {
    for (int32_t person : leaders) {
      if (main != nullptr) main->UpdateLeaderServiceRecord(person);
      if (shell != nullptr) shell->LongProcessProgress();
    }
  } catch (...) {
    if (shell != nullptr) shell->LongProcessCleanup(nullptr);
    throw;
  }
  if (shell != nullptr) shell->LongProcessCleanup(nullptr);
  if (TFormManager* manager = FormManager()) manager->RefreshAList(5);
}

// ---- the pop-up menu ---------------------------------------------------------------------------

void TFormAdminAwards::ActionOpenInventoryItemExecute(TPersistent*) {
  if (!Open(FDataSet)) return;
  // The number column depends on the dataset. For a Journey pin row, which holds two awards, the
  // menu opens the first.
  const char* field = "Item_Number";
  if (FDataSet == tblAttendanceAward) field = "Award_Item_Number";
  else if (DM1() != nullptr && FDataSet == DM1()->tblGen_Journey_Pin_Award) field = "Award_1_Item_Number";
  const std::string item = FDataSet->IsEmpty() ? std::string() : FDataSet->FieldByName(field)->AsString();
  // An empty dataset or a blank number becomes -1 and ends in the same message as a lookup that
  // finds nothing; IDs below 2 are not accepted as items.
  const int32_t id = item.empty() ? -1 : GetInventoryIDByItemNumber(item);
  if (id < 2) {
    ShowInformationMessage("No Inventory Item_Number value was found.");
    return;
  }
  // The window class is checked by name first, so a program without it shows a message instead of
  // trying to open it.
  if (!TFormManager::FormClassRegistered("TFormInventory")) {
    ShowInformationMessage("The inventory item window is not available in this version.");
    return;
  }
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormInventory", id);
}

// ---- the administration window's calls ---------------------------------------------------------

void TFormAdminAwards::OpenAllDatasets() {
  // Datasets already open are left as they are, except the 3-12 table, whose filter is set again
  // from its lists.
  if (!qryBook->Active() || !qryBookAward->Active()) OpenBooks();
  ApplyAccumFilter(tblAccum312, cb312BaseClub, cb312Books);
  if (!tblAttendanceAward->Active()) ApplyAttendanceFilter();
  if (!qryEvent->Active()) qryEvent->Open();
  if (!qryEventAward->Active()) qryEventAward->Open();
  ShowPicture();
}

// Each award query closes before the list it depends on. Nothing is posted here, so a caller that
// wants to keep pending edits must call Save first.
void TFormAdminAwards::CloseAllDatasets() {
  qryBookAward->Close();
  qryBook->Close();
  tblAccum312->Close();
  tblAttendanceAward->Close();
  qryInventory_Photo->Close();
  qryEventAward->Close();
  qryEvent->Close();
}

void TFormAdminAwards::PostAndRefresh(TDataSet* aDataSet, const std::string& aTableName) {
  // With no edit pending there is nothing to post and the shared datasets are not refreshed.
  if (!Open(aDataSet) || !IsEditMode(aDataSet->State())) return;
  aDataSet->Post();
  if (TDM1* dm = DM1()) dm->RefreshDataSetsUsingTableName(aTableName);
}

// The posts run one after another, and a refused row raises: a book award without an item stops
// the call before the pins and events are posted.
void TFormAdminAwards::Save() {
  PostAndRefresh(tblAccum312, "Gen_Accum_Book_Award");
  // The grades Pre-2 awards too: their edit would be lost when the
  // administration window closes the datasets.
  PostAndRefresh(tblAccumPre2, "Gen_Accum_Book_Award");
  PostAndRefresh(tblAttendanceAward, "Gen_Attendance_Award");
  PostAndRefresh(qryBookAward, "Gen_Book_Award");
  if (TDM1* dm = DM1()) PostAndRefresh(dm->tblGen_Journey_Pin_Award, "Gen_Journey_Pin_Award");
  PostAndRefresh(qryEvent, "Gen_Event");
  PostAndRefresh(qryEventAward, "Gen_Event_Award");
}

void TFormAdminAwards::Refresh() {
  const bool books = qryBookAward->Active();
  if (books) OpenBooks();
  for (TDataSet* d : {static_cast<TDataSet*>(tblAccumPre2), static_cast<TDataSet*>(tblAccum312)})
    if (d->Active()) d->Refresh();
  if (TDM1* dm = DM1())
    if (dm->tblGen_Journey_Pin_Award->Active()) dm->tblGen_Journey_Pin_Award->Refresh();
  if (qryEvent->Active()) {
    qryEventAward->Close();
    qryEvent->Close();
    qryEvent->Open();
    qryEventAward->Open();
  }
  // The attendance pages choose among the other awards.
  FillAwardChoices(cxPageControlAwards->ActivePage() != tsAttendance);
}

// This must run before the window manager is asked for the window by its class name. The open
// arguments are ignored, as the window needs no record ID.
void RegisterAdminAwardsWindow() {
  TFormManager::RegisterFormClass("TFormAdminAwards", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    return MakeForm<TFormAdminAwards>(Owner);
  });
}

}  // namespace ks
