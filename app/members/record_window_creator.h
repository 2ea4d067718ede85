// Registers a window of class T with the window manager's creation table:
// the creation runs T's SetupRecord with the record ID and frees the window
// when that raises.
#pragma once

#include <string>

#include "app/foundation/form_manager.h"

namespace ks {

template <class T>
void RegisterRecordFormClass(const std::string& aClassName) {
  TFormManager::RegisterFormClass(aClassName, [](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    auto* f = MakeForm<T>(Owner);
    try {
      f->SetupRecord(Args.RecordID);
    } catch (...) {
      delete f;
      throw;
    }
    return f;
  });
}

}  // namespace ks
