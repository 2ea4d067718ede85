// The household finances' and club store's windows, registered with the
// window manager.
#pragma once

namespace ks {

void RegisterFinanceWindows();

}  // namespace ks
