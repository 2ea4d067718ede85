// The reports' windows with the window manager: the report list (list 16)
// and, by class name, the report windows.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "platform/ui/forms.h"

namespace ks {

void RegisterReportWindows();

// The creator of a report window class: the window made over the names to
// preselect and the member type, owned by the given owner.
template <class T>
TReportCreator ReportWindowCreator() {
  return [](TComponent* Owner, const std::vector<std::string>& aNames, const std::string& aMemberType) -> TForm* {
    return MakeForm<T>(Owner, aMemberType, aNames);
  };
}

}  // namespace ks
