#include "app/foundation/main_window_services.h"

namespace ks {

namespace {
IMainWindowServices* GServices = nullptr;
}

IMainWindowServices* MainWindowServices() { return GServices; }
void RegisterMainWindowServices(IMainWindowServices* Services) { GServices = Services; }

}  // namespace ks
