// The check-in list's handbook panel: the focused member's current books
// and the sections of the chosen book.  "Done" on a required section marks
// it for every selected member who has the book, each on the current club
// date, with the week's counts, the awards, the book's percentage and the
// offers of the next handbook and a uniform; an extra section is marked for
// the focused member.  A completed section moved to another date recounts
// both dates.
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/people_list_seams.h"
#include "app/programme/checkin_list.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The panel shows sections only while it is wider than this.
constexpr int kSectionPanelMinWidth = 130;
// Must stay above kSectionPanelMinWidth, or showing the panel would not open its datasets.
constexpr int kSectionPanelWidth = 285;
// The engine error code that, in the code below, brings up kSectionChangedText instead of counting
// as a failure.
constexpr uint16_t kSectionChangedByAnother = 8708;

// A null date is returned as 0, so callers can compare dates without a null test of their own.
TDateTime SectionDateOf(TDataSet* aDataSet, const char* aField) {
  TField* f = aDataSet->FieldByName(aField);
  return f->IsNull() ? TDateTime(0) : f->AsDateTime();
}

// The counterpart of SectionDateOf: 0 clears the field, so "not completed" is stored as null and
// not as a day zero.
void SetSectionDateOrNull(TDataSet* aDataSet, const char* aField, TDateTime aDate) {
  if (aDate > 0)
    aDataSet->FieldByName(aField)->SetAsDateTime(aDate);
  else
    aDataSet->FieldByName(aField)->Clear();
}

void PostSectionIfEditing(TDataSet* aDataSet) {
  if (aDataSet->Active() && IsEditMode(aDataSet->State())) aDataSet->Post();
}

// Puts the earlier value back, so it can be nested. It guards the section flags, the row flag and
// the main routines' updating flag alike.
struct TSectionFlagOn {
  explicit TSectionFlagOn(bool& aFlag) : Flag(aFlag), Was(aFlag) { Flag = true; }
  ~TSectionFlagOn() { Flag = Was; }
  bool& Flag;
  bool Was;
};

void SetMinuteTimerForSections(bool aOn) {
  if (IMainWindowServices* s = MainWindowServices()) s->SetMinuteTimerEnabled(aOn);
}

const char* const kSectionChangedText =
    "This member's handbook section records were recently changed by another user or by you while using a "
    "different screen. This new data will be posted and the grid's data will be refreshed.";

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------

void TFormCheckInList::SetupSectionPanel() {
  for (TGridTableView* tv : {cxGridReqSectionsTV1, cxGridExtraSectionsTV1}) {
    TGridEditorProperties& done = tv->ColumnByFieldName("Completed")->Properties();
    done.Kind = TGridEditorKind::ekCheckBox;
    done.ImmediatePost = true;
    done.ValueChecked = "Yes";
    done.ValueUnchecked = "No";
    TGridEditorProperties& date = tv->ColumnByFieldName("Completed_Date")->Properties();
    date.Kind = TGridEditorKind::ekDate;
    date.ImmediatePost = true;
    tv->OnEditing = [this](TGridView* v, int r, TGridColumn* c, bool& a) { SectionGridEditing(v, r, c, a); };
  }
  cxGridBookTV->Editing = false;
  for (ksdb::TKSDBQuery* q : {static_cast<ksdb::TKSDBQuery*>(qrySectionReq), static_cast<ksdb::TKSDBQuery*>(qrySectionExtra)}) {
    const bool required = q == qrySectionReq;
    q->AfterOpen = [this, required](TDataSet* d) {
      d->FieldByName("Completed")->OnChange = [this, required](TField* f) {
        if (required) ReqSectionCompletedChange(f);
        else ExtraSectionCompletedChange(f);
      };
      d->FieldByName("Completed_Date")->OnChange = [this](TField* f) {
        if (FChangingSection || FSectionUpdateRunning) return;
        TDataSet* ds = f->DataSet();
        PostSectionIfEditing(ds);
        PostRowNow();
      };
    };
    q->BeforeEdit = [this](TDataSet* d) { qrySectionBeforeEdit(d); };
    q->BeforePost = [this](TDataSet* d) { qrySectionBeforePost(d); };
    q->AfterPost = [this](TDataSet* d) { qrySectionAfterPost(d); };
  }
  tblBook->BeforePost = [this](TDataSet* d) { tblBookBeforePost(d); };
  tblBook->AfterScroll = [this](TDataSet*) { ShowNotesIcon(); };
  tblBook->AfterOpen = [this](TDataSet*) { ShowNotesIcon(); };
  panelClientRight->OnResize = [this](TPersistent* s) { panelClientRightResize(s); };
  // Closing the panel by its splitter puts the toggle up, opening it down.
  cxSplitter3->OnAfterClose = [this](TPersistent*) { ActionShowHideSections->SetChecked(false); };
  cxSplitter3->OnAfterOpen = [this](TPersistent*) { ActionShowHideSections->SetChecked(true); };
  cxPageControlHandbookSections->OnChange = [this](TPersistent* s) { cxPageControlHandbookSectionsChange(s); };
  cxMemoNotes->OnExit = [this](TPersistent* s) { cxMemoNotesExit(s); };
  cxGridReqSectionsTV1->OnKeyDown = [this](TPersistent* s, TKey& k, TShiftState sh) { SectionGridKeyDown(s, k, sh); };
  // A click on a book (a new focus or selection) shows a useful section.
  cxGridBookTV->OnFocusedRecordChanged = [this](TGridView*, int, int) { FocusUsefulSection(); };
  cxGridBookTV->OnSelectionChanged = [this](TGridView*) { FocusUsefulSection(); };
}

// ---- the panel ---------------------------------------------------------------------------------

void TFormCheckInList::panelClientRightResize(TPersistent*) {
  const bool wide = panelClientRight->Width() > kSectionPanelMinWidth;
  // Nothing to do while the width stays on the same side of the limit, except that a wide panel
  // whose required sections are still closed tries again to open them. A width of exactly 130
  // counts as narrow.
  if (wide == FOkToOpenSectionDatasets && (!wide || qrySectionReq->Active())) return;
  FOkToOpenSectionDatasets = wide;
  if (wide) {
    if (tblCheckIn->Active()) OpenSectionDatasets();
    return;
  }
  for (TDataSet* q : {static_cast<TDataSet*>(qrySectionReq), static_cast<TDataSet*>(qrySectionExtra)}) {
    // Posted before the close, or an edit still open in the section would be lost.
    PostSectionIfEditing(q);
    q->Close();
  }
}

void TFormCheckInList::ActionShowHideSectionsExecute(TPersistent*) {
  const bool shown = ActionShowHideSections->Checked();
  panelClientRight->SetWidth(shown ? kSectionPanelWidth : 0);
  // Called directly so the datasets follow even if setting the width raises no resize event. If
  // one did come, the second call changes nothing.
  panelClientRightResize(panelClientRight);
}

void TFormCheckInList::SizeBookGrid() {
  if (!tblBook->Active()) return;
  const int books = tblBook->RecordCount();
  if (books <= 0) return;
  // Room for one, two, or three and more books; from the fourth book on the height stays at 79.
  // Afterwards the primary book gets the focus, or the first one if none is primary.
  cxGridBook->SetHeight(books == 1 ? 41 : books == 2 ? 59 : 79);
  if (!tblBook->Locate("IsPrimary", Variant(true), {})) tblBook->First();
}

void TFormCheckInList::ShowNotesIcon() {
  const bool any = tblBook->Active() && !tblBook->IsEmpty() && !tblBook->FieldByName("Notes")->AsString().empty();
  cxTabSheetNotes->ImageIndex = any ? 0 : -1;
  // While the user is typing in the memo its text is left alone, or a refresh of the book would
  // wipe out notes not yet saved.
  if (cxMemoNotes->Focused()) return;
  cxMemoNotes->SetText(tblBook->Active() && !tblBook->IsEmpty() ? tblBook->FieldByName("Notes")->AsString()
                                                                 : std::string());
}

// Picks the row by the state of the last section. If that is done, the focus goes to the first
// open section, or to the top when all are done. If it is open, the focus climbs to the nearest
// done one. Yes, Yes, No, No ends on the second; Yes, No, Yes also ends on the second, this time
// as the first open one.
void TFormCheckInList::FocusUsefulSection() {
  if (!qrySectionReq->Active() || qrySectionReq->IsEmpty()) return;
  ksdb::TKSDBQuery& q = *qrySectionReq;
  q.Last();
  if (q.FieldByName("Completed")->AsString() == "Yes") {
    // The first open section.
    for (q.First(); !q.Eof(); q.Next())
      if (q.FieldByName("Completed")->AsString() != "Yes") return;
    q.First();
    return;
  }
  // The nearest done section above the last open one.
  while (!q.Bof()) {
    q.Prior();
    if (q.FieldByName("Completed")->AsString() == "Yes") return;
  }
  // Reached when no section is done at all.
  q.First();
}

void TFormCheckInList::cxPageControlHandbookSectionsChange(TPersistent*) {
  TTabSheet* page = cxPageControlHandbookSections->ActivePage();
  // The extra sections are opened when their page is first shown, not together with the panel, and
  // not while the panel is too narrow.
  if (page == cxTabSheetExtra && FOkToOpenSectionDatasets && !qrySectionExtra->Active() && tblBook->Active())
    qrySectionExtra->Open();
  if (page == cxTabSheetNotes) {
    const bool book = tblBook->Active() && !tblBook->IsEmpty() && tblBook->FieldByName("Book_ID")->AsInteger() > 0;
    cxMemoNotes->SetEnabled(book && !PersonIsLocked(RowInt("Person_ID")));
    ShowNotesIcon();
  }
}

void TFormCheckInList::cxMemoNotesExit(TPersistent*) {
  if (!tblBook->Active() || tblBook->IsEmpty()) return;
  const std::string text = cxMemoNotes->Text();
  // Leaving the memo without a change writes nothing, so the book gets no new modified stamp and
  // no other window is refreshed.
  if (text == tblBook->FieldByName("Notes")->AsString()) return;
  tblBook->Edit();
  tblBook->FieldByName("Notes")->SetAsString(text);
  tblBook->Post();
  ShowNotesIcon();
  if (FormManager() != nullptr) FormManager()->RefreshMemberHandbookData();
}

void TFormCheckInList::SectionGridEditing(TGridView* View, int Record, TGridColumn* Column, bool& Allow) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty() || PersonIsLocked(RowInt("Person_ID"))) {
    Allow = false;
    return;
  }
  if (Column->FieldName() != "Completed_Date") return;
  // A date can be changed only on a completed section; an open one gets its date by being marked.
  // The old date is then handed to the main routines before the editor can replace it, with 0 for
  // an empty cell.
  Allow = VarToStr(View->DataController().Value(Record, View->ColumnByFieldName("Completed"))) == "Yes";
  if (Allow)
    if (TMainWindowRoutines* main = FormMain())
      main->aSectionCompletedDate_BeforePost =
          VarToStr(View->DataController().Value(Record, Column)).empty()
              ? TDateTime(0)
              : View->DataController().Value(Record, Column).AsDateTime();
}

void TFormCheckInList::SectionGridKeyDown(TPersistent*, TKey& Key, TShiftState Shift) {
  // Either modifier is enough, as the mask test accepts Ctrl or Alt. Setting the key to 0 keeps
  // the letter from being handled further.
  if ((Key == 'E' || Key == 'e') && (Shift & (ssCtrl | ssAlt)) != 0) {
    Key = 0;
    cxTextEditSearch->SetFocus();
  }
}

// Remembers the date for qrySectionAfterPost. For an extra section the check-in row is posted
// first, so no edit of the row is pending while the section changes.
void TFormCheckInList::qrySectionBeforeEdit(TDataSet* DataSet) {
  if (FChangingSection) return;
  if (DataSet == qrySectionExtra) PostRowNow();
  FSectionDateBeforeEdit = SectionDateOf(DataSet, "Completed_Date");
}

void TFormCheckInList::qrySectionBeforePost(TDataSet* DataSet) { StampModified(DataSet); }

void TFormCheckInList::tblBookBeforePost(TDataSet* DataSet) { StampModified(DataSet); }

void TFormCheckInList::qrySectionAfterPost(TDataSet* DataSet) {
  if (FChangingSection || FSectionUpdateRunning) return;
  const TDateTime before = FSectionDateBeforeEdit, after = SectionDateOf(DataSet, "Completed_Date");
  // Only a move from one real date to another goes on. Marking or unmarking has 0 on one side and
  // is dealt with by the Completed handlers: 45000 to 45007 is a move, 0 to 45007 is not.
  if (before <= 1 || after <= 1 || before == after) return;
  // Set before the move, so a further post of the same record finds no difference and does not
  // move it again.
  FSectionDateBeforeEdit = after;
  if (DataSet == qrySectionReq)
    MoveRequiredSectionDate(before, after);
  else
    MoveExtraSectionDate(before, after);
}

void TFormCheckInList::ReturnToMember(int32_t aPerson_ID) {
  if (aPerson_ID > 0 && tblCheckIn->Active()) tblCheckIn->Locate("Person_ID", Variant(aPerson_ID), {});
}

// ---- moving a completed section to another date ------------------------------------------------

void TFormCheckInList::MoveRequiredSectionDate(TDateTime aOld, TDateTime aNew) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  const int32_t person = RowInt("Person_ID");
  const int32_t section = qrySectionReq->FieldByName("Section_ID")->AsInteger();
  const std::string club = tblCheckIn->FieldByName("Club_Name")->AsString();
  {
    TSectionFlagOn updating(main->UpdatingASectionCompletedValue);
    TCursorGuard cursor;
    PostRowNow();
    // The section leaves one session and joins another, so both dates are flagged.
    main->SetClubSessionNeedsToBeUpdatedFlag(aOld, club);
    main->SetClubSessionNeedsToBeUpdatedFlag(aNew, club);
    main->RecalculateMemberPoints(person);
    tblCheckIn->Refresh();
    ReturnToMember(person);
    CurrentTV->DataController().Refresh();
  }
  // Done after the block, when the updating flag has its earlier value again and the member is
  // back in focus, since the sections shown are those of that member.
  qrySectionReq->Locate("Section_ID", Variant(section), {});
  Application->ProcessMessages();
}

void TFormCheckInList::MoveExtraSectionDate(TDateTime aOld, TDateTime aNew) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  const int32_t person = RowInt("Person_ID");
  const int32_t section = qrySectionExtra->FieldByName("Section_ID")->AsInteger();
  const std::string club = tblCheckIn->FieldByName("Club_Name")->AsString();
  TCursorGuard cursor;
  // Both grids are closed to input while the year's points are recounted, so the user cannot move
  // to another member or section meanwhile. The destructor below opens them again also after an
  // exception.
  cxGrid->SetEnabled(false);
  cxGridExtraSections->SetEnabled(false);
  struct TEnable {
    TFormCheckInList& List;
    ~TEnable() {
      List.cxGrid->SetEnabled(true);
      List.cxGridExtraSections->SetEnabled(true);
    }
  } enable{*this};
  PostRowNow();
  main->SetClubSessionNeedsToBeUpdatedFlag(aOld, club);
  main->SetClubSessionNeedsToBeUpdatedFlag(aNew, club);
  {
    TSectionFlagOn updating(main->UpdatingASectionCompletedValue);
    // Covers the whole club year for this one member, where a moved required section uses
    // RecalculateMemberPoints instead.
    main->RecalculatePointsOfYear(CurrentClubYear(), person, nullptr, [](const std::string& l) { WriteErrorLog(l); },
                                  false);
  }
  tblCheckIn->Refresh();
  ReturnToMember(person);
  CurrentTV->DataController().Refresh();
  qrySectionExtra->Locate("Section_ID", Variant(section), {});
}

// ---- marking a required section ----------------------------------------------------------------

void TFormCheckInList::ReqSectionCompletedChange(TField* Sender) {
  if (FChangingSection || FSectionUpdateRunning) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  ksdb::TKSDBQuery* q = qrySectionReq;
  const bool done = Sender->AsString() == "Yes";
  const std::string value = done ? "Yes" : "No";
  const int32_t book = q->FieldByName("Book_ID")->AsInteger();
  const int32_t section = q->FieldByName("Section_ID")->AsInteger();
  const std::string sectionName = q->FieldByName("Section_Name")->AsString();
  const TDateTime before = SectionDateOf(q, "Completed_Date");

  const int n = SelectFocusedWhenNone();
  if (n > 1) {
    const std::string verb = done ? "\"Done\"" : "\"NOT Done\"";
    std::string question;
    if (n == 2)
      question = "Do you want to mark this \"" + sectionName + "\" section for both of the selected members as " + verb +
                 "?";
    else
      question = std::string(n > 12 ? "Wait! Are you SURE" : "Are you sure") + " you want to mark this \"" +
                 sectionName + "\" section for all " + IntToStr(n) + " members to " + verb + "?";
    question += "\r\rNote: Only those selected members that have the " +
                (tblBook->Active() && !tblBook->IsEmpty() ? tblBook->FieldByName("Book_Name")->AsString()
                                                         : std::string()) +
                " assigned will have this section updated.";
    if (!AskYesNo(question)) {
      TSectionFlagOn changing(FChangingSection);
      if (IsEditMode(q->State())) q->Cancel();
      return;
    }
  }
  const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
  const int32_t focusedPerson = RowInt("Person_ID");
  IMainWindowShell* shell = MainWindowShell();
  TSectionFlagOn running(FSectionUpdateRunning);
  TOwnHandler handler(*this);
  TCursorGuard cursor;
  SetMinuteTimerForSections(false);
  if (shell != nullptr) shell->LongProcessPrepare(tblCheckIn, n * 2);
  int32_t lastPerson = focusedPerson;
  std::vector<std::string> failed;
  // Whatever way the run ends, the window is back in a consistent state.
  struct TRestore {
    TFormCheckInList& List;
    TMainWindowRoutines& Main;
    IMainWindowShell* Shell;
    int32_t& Person;
    int32_t Book;
    int32_t Section;
    int Count;
    ~TRestore() {
      Main.UpdatingASectionCompletedValue = false;
      const auto log = [](const std::exception& e) {
        WriteErrorLog(std::string("CheckInList.cxGridReqSectionsTV1CompletedPropertiesEditValueChanged: ") + e.what());
      };
      // The rows are read again while the grid is still detached from
      // them, so that it loads them once, when its controls come back.
      try {
        if (Count > 1) List.CurrentTV->ClearSelection();
        List.tblCheckIn->Refresh();
        List.ReturnToMember(Person);
      } catch (const std::exception& e) {
        log(e);
      }
      List.tblCheckIn->EnableControls();
      List.tblBook->EnableControls();
      List.qrySectionReq->EnableControls();
      try {
        // Back on the book marked, not on the member's first one.
        if (List.tblBook->Active()) {
          List.tblBook->Refresh();
          List.tblBook->Locate("Book_ID", Variant(Book), {});
        }
        if (List.FOkToOpenSectionDatasets) {
          List.qrySectionReq->Close();
          List.qrySectionReq->Open();
          List.qrySectionReq->Locate("Section_ID", Variant(Section), {});
        }
      } catch (const std::exception& e) {
        log(e);
      }
      if (Shell != nullptr) Shell->LongProcessCleanup(List.tblCheckIn);
      SetMinuteTimerForSections(true);
    }
  } restore{*this, *main, shell, lastPerson, book, section, n};
  try {
    main->UpdatingASectionCompletedValue = true;
    main->aSectionCompletedDate_BeforePost = before;
    const TDateTime date = done ? CurrentClubDate() : TDateTime(0);
    {
      TSectionFlagOn changing(FChangingSection);
      if (IsEditMode(q->State())) q->Cancel();
    }
    tblCheckIn->DisableControls();
    tblBook->DisableControls();
    qrySectionReq->DisableControls();
    ksdb::TKSDBTable& books = *DM1()->tblBook;
    if (!books.Active()) books.Open();
    for (int32_t person : ids) {
      if (!tblCheckIn->Locate("Person_ID", Variant(person), {})) continue;
      lastPerson = person;
      if (shell != nullptr) shell->LongProcessProgress();
      if (PersonIsLocked(person)) {
        ShowWarningMessage(RowWho() + " is currently checked out, so you cannot change the handbook Section at this time.");
      } else {
        books.Refresh();
        if (books.Locate("Person_ID;Book_ID", VarArrayOf({person, book}), {})) {
          UpdateRequiredSection(person, book, date, value, section, n, failed);
        }
      }
      if (shell != nullptr) shell->LongProcessProgress();
    }
  } catch (const std::exception& e) {
    const std::string text = e.what();
    WriteErrorLog("CheckInList.cxGridReqSectionsTV1CompletedPropertiesEditValueChanged: " + text);
    ShowErrorMessage(text);
  }
  if (!failed.empty()) {
    std::string text = "The section could not be updated for:";
    for (const std::string& name : failed) text += "\r" + name;
    ShowErrorMessage(text);
  }
}

// Writes the section for one member, then updates what depends on it: the week's counts, the
// awards, the book's percentage and, when the book is finished, the follow-up offers. The caller
// must have the check-in table on this member. False means the engine refused the write and the
// name is in aFailed; a section that cannot be found is reported here and gives true.
bool TFormCheckInList::UpdateRequiredSection(int32_t aPerson_ID, int32_t aBook_ID, TDateTime aDate,
                                             const std::string& aCompleted, int32_t aSection_ID, int aSelectedCount,
                                             std::vector<std::string>& aFailed) {
  TMainWindowRoutines* main = FormMain();
  const std::string baseClub = GetBookBaseClub(aBook_ID);
  ksdb::TKSDBTable& sections = *DM1()->tblSection;
  ksdb::TKSDBTable& books = *DM1()->tblBook;
  if (!sections.Active()) sections.Open();
  sections.Refresh();
  if (!sections.Locate("Person_ID;Book_ID;Section_ID", VarArrayOf({aPerson_ID, aBook_ID, aSection_ID}), {})) {
    const std::string text = "Could not locate PersonID;BookID;SectionID: " + IntToStr(aPerson_ID) + ";" +
                             IntToStr(aBook_ID) + ";" + IntToStr(aSection_ID);
    WriteErrorLog("TFormCheckInList.UpdateRequiredSection: " + text);
    ShowErrorMessage(text +
                     "\r\rThis should not happen. Run the Optimize procedure with the option to \"Verify Handbook "
                     "Integrity\" which should resolve any missing section. If you see this error more than once "
                     "contact Tech Support.");
    return true;
  }
  const bool done = aCompleted == "Yes";
  // Shared by the first attempt and the one repeat, so both write the same values.
  const auto write = [&] {
    sections.Edit();
    sections.FieldByName("Completed")->SetAsString(aCompleted);
    SetSectionDateOrNull(&sections, "Completed_Date", done ? aDate : TDateTime(0));
    StampModified(&sections);
    sections.Post();
  };
  try {
    // The inner handler deals with code 8708 once: cancel, tell the user, reread, find the section
    // again and write. Any other code, or a failure of the repeat, goes to the outer handler,
    // which logs it and notes the name.
    try {
      write();
    } catch (const ksdb::EKSDBEngineError& e) {
      if (e.ErrorCode() != kSectionChangedByAnother) throw;
      if (IsEditMode(sections.State())) sections.Cancel();
      ShowInformationMessage(kSectionChangedText);
      FNeedsRefreshing = true;
      sections.Refresh();
      // After the reread the section may be gone; then there is nothing left to write, and it does
      // not count as a failure.
      if (!sections.Locate("Person_ID;Book_ID;Section_ID", VarArrayOf({aPerson_ID, aBook_ID, aSection_ID}), {}))
        return true;
      write();
    }
  } catch (const ksdb::EKSDBEngineError& e) {
    if (IsEditMode(sections.State())) sections.Cancel();
    WriteErrorLog(std::string("TFormCheckInList.UpdateRequiredSection: ") + e.what());
    aFailed.push_back(RowWho());
    return false;
  }
  const std::string group = sections.FieldByName("Group_Name")->AsString();
  // The week's counts on the member's check-in row.
  PostSectionIfEditing(tblCheckIn);
  {
    // The counts are written by code, so the row's change handlers and AfterPost must stay quiet.
    // The user's own pending edit was posted just before, outside the flag, and so had its normal
    // treatment.
    TSectionFlagOn changing(FChangingRow);
    main->UpdateCompletedSection(&sections, tblCheckIn);
    PostSectionIfEditing(tblCheckIn);
  }
  // The award set is read from this record, so the cursor has to be on this member's book first.
  books.Locate("Person_ID;Book_ID", VarArrayOf({aPerson_ID, aBook_ID}), {});
  main->UpdateSectionAwards(aBook_ID, aSection_ID, aPerson_ID, done ? aDate : TDateTime(0),
                            books.FieldByName("Award_Set")->AsString(), group, true, false);
  // The book is reread and found again after the awards step, so the percentage is worked out on
  // its current record.
  books.Refresh();
  books.Locate("Person_ID;Book_ID", VarArrayOf({aPerson_ID, aBook_ID}), {});
  main->UpdateBookPercentComplete(&books, true, false);
  if (baseClub == "Trek" && BookIsBibleReading(aBook_ID))
    main->UpdateTrekBibleReadingsSection(aPerson_ID, aBook_ID, done ? aDate : TDateTime(0), false);
  if (done && main->AllRequiredSectionsInTheBookCompleted(aPerson_ID, aBook_ID)) {
    books.Refresh();
    books.Locate("Person_ID;Book_ID", VarArrayOf({aPerson_ID, aBook_ID}), {});
    const bool entrance = books.FieldByName("IsEntranceBooklet")->AsBoolean();
    // An entrance booklet never counts as having extras, whatever sections it holds.
    const bool extras = !entrance && GetNonRequiredSectionCount(aBook_ID) > 0;
    {
      // The caller shows a busy cursor for the whole run; the questions need the normal one.
      TCursorGuard normal(TCursor::crDefault);
      std::string text = "All \"Required\" sections have been completed, therefore this \"" + GetBookName(aBook_ID) +
                         "\" book will be marked as \"Done\".  ";
      if (extras) text += "The clubber may of course continue working in this book on the Review and/or Extra Credit sections.";
      ShowInformationMessage(text);
      // The offer is made if no other book has taken over. If book 12 is primary and
      // SetCurrentHandbook gives 15, nothing is asked; if it gives 0 or 12, the question comes. A
      // book that is not primary leaves next at 12 and is asked about too. With several members
      // selected there is no offer.
      int32_t next = aBook_ID;
      if (GetPrimaryBookID(aPerson_ID) == aBook_ID) next = main->SetCurrentHandbook(aPerson_ID);
      if (aSelectedCount == 1 && (next == 0 || next == aBook_ID)) {
        std::string question = "Would you like to assign the next handbook?";
        if (extras)
          question +=
              "\r\rNote: Depending on the Clubber's grade, you may want them to continue working in the Extra "
              "Credit/Review sections instead of assigning the next book.";
        if (AskYesNo(question)) ActionAssignHandbookExecute(nullptr);
      }
      if (FormManager() != nullptr) FormManager()->RefreshMemberHandbookDataForPersonID(aPerson_ID);
      if (entrance && aSelectedCount == 1) {
        TRavirQuery uniform("select Has_Uniform from Person where Person_ID = :vPerson_ID");
        uniform.Int("vPerson_ID", aPerson_ID);
        // Any value but "Yes", an empty one included, leads to the question.
        if (VarToStr(uniform.Scalar()) != "Yes" &&
            AskYesNo("Would you like to assign a uniform to " + GetPersonMailingName(aPerson_ID) + "?"))
          ActionAssignUniformExecute(nullptr);
      }
    }
  }
  cxCheckBoxSuppressAwardMessages->SetChecked(main->SuppressAwardMessagesForAllClubs);
  return true;
}

// ---- marking an extra section ------------------------------------------------------------------

void TFormCheckInList::ExtraSectionCompletedChange(TField* Sender) {
  if (FChangingSection || FSectionUpdateRunning) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  ksdb::TKSDBQuery* q = qrySectionExtra;
  IMainWindowShell* shell = MainWindowShell();
  const bool done = Sender->AsString() == "Yes";
  const int32_t person = RowInt("Person_ID");
  const int32_t book = q->FieldByName("Book_ID")->AsInteger();
  const int32_t section = q->FieldByName("Section_ID")->AsInteger();
  const std::string group = q->FieldByName("Group_Name")->AsString();
  const std::string awardSet = tblBook->Active() && !tblBook->IsEmpty() ? tblBook->FieldByName("Award_Set")->AsString()
                                                                       : std::string();
  TSectionFlagOn running(FSectionUpdateRunning);
  TOwnHandler handler(*this);
  if (shell != nullptr) {
    // The bar runs to 100, and the later calls report the share done: 20, 40, 50, 75 and 100.
    shell->LongProcessPrepare(nullptr, 100);
    shell->LongProcessProgress(20);
  }
  struct TRestore {
    TMainWindowRoutines& Main;
    IMainWindowShell* Shell;
    ~TRestore() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
      Main.UpdatingASectionCompletedValue = false;
    }
  } restore{*main, shell};
  main->UpdatingASectionCompletedValue = true;
  // Taken before the field is overwritten below, as the old date is gone after that.
  main->aSectionCompletedDate_BeforePost = SectionDateOf(q, "Completed_Date");
  const TDateTime date = done ? CurrentClubDate() : TDateTime(0);
  {
    TSectionFlagOn changing(FChangingSection);
    // Written into the same edit as the mark, so both are stored by one post. The flag keeps the
    // date's own handler and qrySectionAfterPost from reacting.
    SetSectionDateOrNull(q, "Completed_Date", date);
    try {
      PostSectionIfEditing(q);
    } catch (const ksdb::EKSDBEngineError& e) {
      if (e.ErrorCode() != kSectionChangedByAnother) throw;
      ShowInformationMessage(kSectionChangedText);
      FNeedsRefreshing = true;
    }
  }
  if (shell != nullptr) shell->LongProcessProgress(40);
  q->DisableControls();
  struct TEnable {
    ksdb::TKSDBQuery* Q;
    ~TEnable() { Q->EnableControls(); }
  } enable{q};
  PostSectionIfEditing(tblCheckIn);
  if (shell != nullptr) shell->LongProcessProgress(50);
  {
    // As with a required section, the counts are written quietly, after any pending edit of the
    // row has been posted.
    TSectionFlagOn changing(FChangingRow);
    main->UpdateCompletedSection(q, tblCheckIn);
    PostSectionIfEditing(tblCheckIn);
  }
  if (shell != nullptr) shell->LongProcessProgress(75);
  main->UpdateSectionAwards(book, section, person, date, awardSet, group, true, false);
  if (shell != nullptr) shell->LongProcessProgress(100);
  // Puts the focus back on the marked section in case the steps above moved the query's cursor;
  // the controls are still off, so the grid does not jump about.
  q->Locate("Section_ID", Variant(section), {});
  CurrentTV->DataController().Refresh();
}

}  // namespace ks
