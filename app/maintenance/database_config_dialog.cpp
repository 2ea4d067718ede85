#include "app/maintenance/database_config_dialog.h"

#include <cmath>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/main/kept_query.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The engine's six limits, in the order of the editors.
struct TEngineLimit {
  int32_t (ksdb::TKSDBEngine::*Get)() const;
  void (ksdb::TKSDBEngine::*Set)(int32_t);
};
const TEngineLimit kEngineLimits[] = {
    {&ksdb::TKSDBEngine::MaxTableDataBufferCount, &ksdb::TKSDBEngine::SetMaxTableDataBufferCount},
    {&ksdb::TKSDBEngine::MaxTableDataBufferSize, &ksdb::TKSDBEngine::SetMaxTableDataBufferSize},
    {&ksdb::TKSDBEngine::MaxTableIndexBufferCount, &ksdb::TKSDBEngine::SetMaxTableIndexBufferCount},
    {&ksdb::TKSDBEngine::MaxTableIndexBufferSize, &ksdb::TKSDBEngine::SetMaxTableIndexBufferSize},
    {&ksdb::TKSDBEngine::MaxTableBlobBufferCount, &ksdb::TKSDBEngine::SetMaxTableBlobBufferCount},
    {&ksdb::TKSDBEngine::MaxTableBlobBufferSize, &ksdb::TKSDBEngine::SetMaxTableBlobBufferSize},
};

const char* const kRecordWindowsOpen = "Close the open record windows before changing the database configuration.";

ksdb::TKSDBEngine& Engine() { return *DM0()->KSDBEngine1; }

// The editor's value within its range, as a whole number.
int32_t EditorValue(TSpinEdit& anEditor) {
  anEditor.SetValue(std::round(anEditor.Value()));
  return static_cast<int32_t>(anEditor.Value());
}

}  // namespace

std::vector<TSpinEdit*> TFormDatabaseConfigDlg::Editors() const {
  return {cxSpinEditDataCount,  cxSpinEditDataSize, cxSpinEditIndexCount,
          cxSpinEditIndexSize,  cxSpinEditBlobCount, cxSpinEditBlobSize};
}

void TFormDatabaseConfigDlg::Created() {
  const std::vector<TSpinEdit*> editors = Editors();
  for (size_t i = 0; i < editors.size(); ++i) editors[i]->SetValue((Engine().*kEngineLimits[i].Get)());
}

void TFormDatabaseConfigDlg::SpinEditExit(TPersistent* Sender) {
  if (auto* editor = dynamic_cast<TSpinEdit*>(Sender)) EditorValue(*editor);
}

void TFormDatabaseConfigDlg::btnOKClick(TPersistent*) {
  // A record window whose user kept it open (or whose save failed) keeps
  // the engine as it is.
  if (TFormManager* manager = FormManager()) {
    manager->CloseAllWindows();
    for (TForm* window : manager->Windows()) {
      if (window->Visible()) {
        ShowInformationMessage(kRecordWindowsOpen);
        return;
      }
    }
  }
  std::vector<int32_t> values;
  for (TSpinEdit* editor : Editors()) values.push_back(EditorValue(*editor));
  {
    TCursorGuard hourglass;
    if (DM1() != nullptr) DM1()->CloseAllDataSets();
    // A prepared statement must not outlive the engine that made it.
    TKeptQuery::ReleaseAll();
    ksdb::TKSDBEngine& engine = Engine();
    engine.SetActive(false);
    for (size_t i = 0; i < values.size(); ++i) (engine.*kEngineLimits[i].Set)(values[i]);
    engine.SetActive(true);
    // The database's after-connect handler adds its table password again.
    DM0()->KSDBDatabase1->Open();
    SaveEngineBufferSettings();
    if (TFormManager* manager = FormManager()) {
      manager->RefreshAllOpenLists();
      manager->RefreshAdminForm();
    }
  }
  SetModalResult(mrOk);
}

void TFormDatabaseConfigDlg::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

void RegisterDatabaseConfigDialog() {
  TFormManager::RegisterDialogClass(DatabaseConfigDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormDatabaseConfigDlg>(Owner); });
}

}  // namespace ks
