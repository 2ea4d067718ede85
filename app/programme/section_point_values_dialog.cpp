#include "app/programme/section_point_values_dialog.h"

#include <exception>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/session_points.h"
#include "app/programme/section_points_sync.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

TFormSectionPointValuesDlg::TFormSectionPointValuesDlg(TComponent* Owner)
    : TFormSectionPointValuesDlgLayout(Owner) {}

void TFormSectionPointValuesDlg::Created() {
  TFormSectionPointValuesDlgLayout::Created();
  // Named per dialog, so that two open at once keep their own marks.
  static int dialogs = 0;
  memBooks = std::make_unique<ksdb::TKSDBTable>(nullptr);
  memBooks->SetDatabaseName(MemoryDatabaseName);
  memBooks->SetTableName("memSectionPointBooks" + std::to_string(++dialogs));
  memBooks->FieldDefs().Clear();
  memBooks->IndexDefs().Clear();
  memBooks->FieldDefs().Add("Book_ID", ftInteger, 0, true);
  memBooks->FieldDefs().Add("IsSelected", ftBoolean);
  memBooks->FieldDefs().Add("Base_Club", ftString, 20);
  memBooks->FieldDefs().Add("Book_Name", ftString, 30);
  memBooks->FieldDefs().Add("Book_Order", ftInteger);
  memBooks->FieldDefs().Add("Required", ftString, 3);
  memBooks->IndexDefs().Add("", "Book_ID", TIndexOptions{ixPrimary});
  if (memBooks->Exists()) memBooks->DeleteTable();
  memBooks->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  memBooks->Open();
  dsBooks->SetDataSet(memBooks.get());
  const TDateTime today = UiNow();
  deFrom->SetDate(static_cast<int>(today));
  deTo->SetDate(static_cast<int>(today));
}

TFormSectionPointValuesDlg::~TFormSectionPointValuesDlg() {
  if (!memBooks) return;
  if (dsBooks != nullptr) dsBooks->SetDataSet(nullptr);
  try {
    memBooks->Close();
    if (memBooks->Exists()) memBooks->DeleteTable();
  } catch (const std::exception&) {
    // The in-memory database goes with the session.
  }
}

void TFormSectionPointValuesDlg::FillBooks() {
  tvBooks->DataController().BeginUpdate();
  try {
    for (memBooks->First(); !memBooks->IsEmpty(); memBooks->First()) memBooks->Delete();
    TRavirQuery q("select Book_ID, Base_Club, Book_Name, Book_Order, Required from Gen_Book order by Book_Name");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      memBooks->Append();
      for (const char* name : {"Book_ID", "Base_Club", "Book_Name", "Book_Order", "Required"}) {
        TField* from = r.FieldByName(name);
        if (!from->IsNull()) memBooks->FieldByName(name)->SetValue(from->Value());
      }
      memBooks->FieldByName("IsSelected")->SetAsBoolean(false);
      memBooks->Post();
    }
    memBooks->First();
  } catch (...) {
    tvBooks->DataController().EndUpdate();
    throw;
  }
  tvBooks->DataController().EndUpdate();
}

std::vector<int32_t> TFormSectionPointValuesDlg::SelectedBooks() {
  if (IsEditMode(memBooks->State())) memBooks->Post();
  std::vector<int32_t> books;
  // Step 1's order: by book name.
  TRavirQuery q("select Book_ID, Book_Name from Gen_Book order by Book_Name");
  std::vector<int32_t> all;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) all.push_back(r.FieldByName("Book_ID")->AsInteger());
  for (int32_t id : all)
    if (memBooks->Locate("Book_ID", Variant(id), {}) && memBooks->FieldByName("IsSelected")->AsBoolean())
      books.push_back(id);
  return books;
}

void TFormSectionPointValuesDlg::ClearMarks() {
  if (IsEditMode(memBooks->State())) memBooks->Cancel();
  tvBooks->DataController().BeginUpdate();
  for (memBooks->First(); !memBooks->Eof(); memBooks->Next()) {
    if (!memBooks->FieldByName("IsSelected")->AsBoolean()) continue;
    memBooks->Edit();
    memBooks->FieldByName("IsSelected")->SetAsBoolean(false);
    memBooks->Post();
  }
  memBooks->First();
  tvBooks->DataController().EndUpdate();
}

void TFormSectionPointValuesDlg::FormShow(TPersistent*) { FillBooks(); }

void TFormSectionPointValuesDlg::cbRequiredClick(TPersistent*) {
  lblRequiredValue->SetEnabled(cbRequired->Checked());
  seRequired->SetEnabled(cbRequired->Checked());
}

void TFormSectionPointValuesDlg::cbExtraCreditClick(TPersistent*) {
  lblExtraCreditValue->SetEnabled(cbExtraCredit->Checked());
  seExtraCredit->SetEnabled(cbExtraCredit->Checked());
}

void TFormSectionPointValuesDlg::rbSectionsClick(TPersistent*) {
  deFrom->SetEnabled(rbSomeSections->Checked());
  deTo->SetEnabled(rbSomeSections->Checked());
}

void TFormSectionPointValuesDlg::btnRunClick(TPersistent*) {
  TSectionPointsOptions options;
  options.SetRequired = cbRequired->Checked();
  options.RequiredPoints = static_cast<int>(seRequired->Value());
  options.SetExtraCredit = cbExtraCredit->Checked();
  options.ExtraCreditPoints = static_cast<int>(seExtraCredit->Value());
  options.SomeSections = rbSomeSections->Checked();
  options.From = deFrom->Date();
  options.To = deTo->Date();

  TCursorGuard hourglass;
  btnRun->SetEnabled(false);
  lblFootnote->SetCaption("Now updating the generic section records to use the specified point values...");
  const std::vector<int32_t> books = SelectedBooks();
  TSectionPointsFeedback feedback;
  feedback.Footnote = [this](const std::string& aText) {
    lblFootnote->SetCaption(aText);
    if (Application != nullptr) Application->ProcessMessages();
  };
  feedback.Progress = [this](int aPosition, int aMax) {
    ProgressBar1->SetMax(aMax > 0 ? aMax : 1);
    ProgressBar1->SetPosition(aPosition);
  };
  feedback.Pause = [] {
    if (Application != nullptr) Application->Sleep(1000);
  };
  const TSectionPointsResult result = RunSectionPointValues(books, options, feedback);
  if (result.Synchronized) FSynchronized = true;
  ClearMarks();
  if (TFormManager* manager = FormManager()) manager->RefreshAList(19);
  btnRun->SetEnabled(true);
  ProgressBar1->SetPosition(0);
  if (!result.Error.empty()) {
    lblFootnote->SetCaption("");
    WriteErrorLog("FormSectionPointValuesDlg.Run: " + result.Error);
    ShowErrorMessage("An error was encountered and the transaction has been rolled back. \r\rError: " + result.Error);
    return;
  }
  if (Application != nullptr) Application->Sleep(1000);
  ShowInformationMessage(SectionPointsCompleteMessage(options));
  lblFootnote->SetCaption("Process Complete.");
}

void TFormSectionPointValuesDlg::FormClose(TPersistent*, TCloseAction& Action) {
  if (FSynchronized) {
    ShowInformationMessage(
        "Since the section points have been modified, the Total Points earned by each clubber need to be "
        "recalculated. The Point Recalculation utility will now open to handle that task. When you see the next "
        "dialog click Run.");
    if (TForm* recalculation = TFormManager::CreateDialog(RecalculateTotalPointsDialogClass, this))
      ShowModalAndFree(recalculation);
  }
  if (TFormManager* manager = FormManager()) manager->RefreshAList(19);
  Action = TCloseAction::caFree;
}

}  // namespace ks
